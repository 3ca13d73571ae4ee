// Monte Carlo sampling: uniform draws between the bounds of each parameter, one model run each.
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

#include "calibration/calibration_modes.hpp"
#include "calibration/file_clash.hpp"
#include "common/error_state.hpp"
#include "common/line_reader.hpp"
#include "common/replace_params.hpp"
#include "common/written_files.hpp"

namespace pluvo {

namespace {

// The first token of the next line (a quoted one whole); false at the end of the file.
bool read_first_token(checked_file& file, std::vector<char>& line, std::string& token) {
  if (!read_line(line.data(), file)) return false;
  next_token(line.data(), token);
  return true;
}

}  // namespace

montecarlo::montecarlo(int runs, const char* input_file, row_decomposition_record& rows, model_run_function run)
    : process_record(&rows), input_name(input_file ? input_file : ""), run_count(runs), run_function(run) {
  read_input(input_file);
  if (!input_ok) return;
  process_number = rows.this_process;
  draws.seed(uint32_t(std::time(nullptr)) + uint32_t(process_index));
  sampling_on = rows.this_process == 0;
  best_parameters.assign(size_t(parameter_count) + 1, 0.0);
  observations_ok = load_calibration_observations(objective, observation_file) == 1;
}

montecarlo::~montecarlo() = default;

void montecarlo::read_input(const char* input_file) {
  input_ok = 0;
  checked_file file;
  if (!checked_file_open(file, input_file, 'r')) return;
  std::vector<char> line(line_buffer_size + token_buffer_size, 0);
  if (!read_first_token(file, line, project_file) || !read_first_token(file, line, pair_file) ||
      !read_first_token(file, line, observation_file) || !read_line(line.data(), file))
    return;
  int32_t n = 0;
  std::string text;
  // Every number read whole: "5x" would be read as 5, a word as 0.
  const auto not_a_number = [&](const char* what, int line_number, bool whole) {
    std::printf("Error: the Monte Carlo input file %s gives \"%s\" as %s on line %d, which is not a %s.\n",
                input_file, text.c_str(), what, line_number, whole ? "whole number" : "number");
  };
  if (next_whole_int(line.data(), n, text) < 0) return not_a_number("the parameter count", 4, true);
  if (n < 0) return;
  parameter_count = n;
  lower.assign(1, 0.0);
  upper.assign(1, 0.0);
  // A parameter whose line is missing leaves the input unread, as a missing file does.
  for (int i = 1; i <= n; ++i) {
    if (!read_line(line.data(), file)) return;
    double low = 0.0, high = 0.0;
    if (next_whole_double(line.data(), low, text, false) < 0) return not_a_number("a lower bound", 4 + i, false);
    // A '#' after the lower bound, or no second number, fixes the parameter.
    const int got = line[0] == '#' ? 0 : next_whole_double(line.data(), high, text, false);
    if (got < 0) return not_a_number("an upper bound", 4 + i, false);
    if (got == 0) high = low;
    if (!(std::isfinite(low) && std::isfinite(high) && low <= high)) {
      std::printf("Error: the Monte Carlo input file %s: parameter %d has the bounds %g and %g; they must be "
                  "finite, the lower no greater than the upper.\n",
                  input_file, i, low, high);
      return;
    }
    lower.push_back(low);
    upper.push_back(high);
  }
  parameters.assign(size_t(n) + 1, 0.0);
  input_ok = 1;
}

void montecarlo::sample_parameters() {
  if (!sampling_on) {
    parameters.assign(size_t(parameter_count) + 1, 0.0);
    return;
  }
  for (int i = 1; i <= parameter_count; ++i)
    parameters[size_t(i)] =
        lower[size_t(i)] + (upper[size_t(i)] - lower[size_t(i)]) * (draws.next() * 3.0517578125e-5);
}

int montecarlo::run() {
  if (!input_ok) {
    std::printf("Error: unable to read the input monte carlo file.\n");
    return 0;
  }
  // Without observations every run would score the no-comparison cost and one of them be called
  // the best; the message was given as the file was read.
  if (!observations_ok) return 0;
  if (run_count < 1) {
    std::printf("Error: the Monte Carlo run count is %d; no run was made.\n", run_count);
    return 0;
  }
  std::vector<calibration_file> files =
      evaluation_files("the Monte Carlo input file", input_name, project_file, pair_file, observation_file);
  char log_name[48];
  std::snprintf(log_name, sizeof log_name, "log_file_p%d.log", process_number);
  for (const char* name : {static_cast<const char*>(log_name), "best.out"}) {
    const std::string path = planned_calibration_output(name, true);
    files.push_back({"an output of the calibration", path, path, true});
  }
  if (calibration_files_clash(files, "the Monte Carlo input file " + input_name)) return 0;
  const run_context_binding bound(context);
  if (load_calibration_pairs(context, pair_file.c_str(), parameters.data(), parameter_count) != 0) return 0;
  const bool fit = pair_values_fit(context, pair_file.c_str(), lower.data(), upper.data(), parameter_count);
  free_replace_params(context);
  if (!fit) return 0;
  bool any_succeeded = false;
  int runs = 0;
  while (runs < run_count) {
    ++runs;
    sample_parameters();
    const double cost = model_run(run_function, context, pair_file.c_str(), project_file.c_str(), parameters.data(),
                                  objective, parameter_count, "temp");
    log_run(cost);
    if (!evaluation_failed(cost) && (!any_succeeded || std::fabs(best_cost) > std::fabs(cost))) {
      any_succeeded = true;
      best_cost = cost;
      for (int k = 1; k <= parameter_count; ++k) best_parameters[size_t(k)] = parameters[size_t(k)];
    }
    collect_calibration_results(objective, process_index);
    // A lost log or result ends the sampling once this run's lines are out: the calibration has
    // failed as the loss was reported.
    if (result_write_failed || objective.entries_refused) return 0;
    // A signal cut this run, scored as failed: no further run starts.
    if (stop_signal != 0) break;
  }
  calibration_stopped_by_signal("Monte Carlo", runs);
  if (!any_succeeded) {
    std::printf("Error: none of the %d model runs of the Monte Carlo calibration succeeded; there is no best "
                "result.\n",
                runs);
    return 0;
  }
  return 1;
}

void montecarlo::log_run(double cost) {
  if (!sampling_on) return;
  if (!log_file.is_open()) {
    char name[48];
    std::snprintf(name, sizeof name, "log_file_p%d.log", process_number);
    // The log stays open for the sampler's life: this is its calibration's first open.
    bool begun = false, created = false;
    if (!open_appending(log_file, name, begun, created)) return;
    if (created) {
      // The run has released its pairs with its record: the keys come from the pair file.
      std::fputs("Cost  \t", log_file.stream);
      if (read_replace_param_file(context, pair_file.c_str()) == 0)
        for (const replace_pair& pair : context.replace_pair_list)
          std::fprintf(log_file.stream, "%s\t", pair.key.c_str());
      free_replace_params(context);
      std::fputc('\n', log_file.stream);
    }
  }
  std::fprintf(log_file.stream, "%lf\t", cost);
  for (int i = 1; i <= parameter_count; ++i) std::fprintf(log_file.stream, "%le\t", parameters[size_t(i)]);
  std::fputc('\n', log_file.stream);
  checked_file_flush(log_file);
}

void montecarlo::write_best() {
  // Numbered as the runs numbered their files.
  const run_context_binding bound(context);
  std::fflush(stdout);
  std::printf("\n\nBest objective function value: %lf\nParameters:\n ", best_cost);
  for (int i = 1; i <= parameter_count; ++i) std::printf("%lf ", best_parameters[size_t(i)]);
  std::printf("\n");
  checked_file best;
  if (checked_file_open(best, "best.out", 'w')) {
    std::fprintf(best.stream, "%lf:  ", best_cost);
    for (int i = 1; i <= parameter_count; ++i) std::fprintf(best.stream, "%le ", best_parameters[size_t(i)]);
    std::fputc('\n', best.stream);
    checked_file_close(best);
  } else {
    std::printf("Warning: Unable to open the best.out file. Only printing results to stdout.\n");
  }
}

int run_monte_carlo(row_decomposition_record& rows, int count, const char* file, model_run_function run) {
  montecarlo sampler(count / parallel_run_count, file, rows, run);
  sampler.set_model_run(calibration_objective);
  const bool sampled = sampler.run() == 1;
  if (sampled) sampler.write_best();
  checked_file_close(sampler.log_file);
  return sampled ? 1 : 0;
}

}  // namespace pluvo
