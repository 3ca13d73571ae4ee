// One calibration evaluation: the parameter values into the replacement pairs, one model run in
// this process, and its event peaks and volumes scored against the observations.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "calibration/calibration_modes.hpp"
#include "common/error_state.hpp"
#include "common/process.hpp"
#include "common/replace_params.hpp"
#include "record/run_state.hpp"

namespace pluvo {

int load_calibration_observations(objective_record& record, const std::string& file_name) {
  std::string problem;
  if (read_calibration_observations(record, file_name.c_str(), &problem) != 1) {
    // What was wrong with a file that opened; the lines as they always were for one that did not.
    if (!problem.empty())
      std::fputs(problem.c_str(), stdout);
    else
      std::printf("Error: unable to open the observation file for reading or problem while reading it.\n"
                  "Attempted to read file: %s\n",
                  file_name.c_str());
    return -1;
  }
  // With every comparison switched off each run scores the no-comparison cost, and one of them
  // would be reported as the best.
  if (weighted_comparisons(record) == 0) {
    std::printf("Error: the observation file %s weights none of its %d entries: every peak and volume weight is at "
                "most 1e-06, which switches its comparison off, so no run could be scored. No run was made.\n",
                file_name.c_str(), record.entry_count);
    error_state.error_code = 135;
    return -1;
  }
  return 1;
}

int load_calibration_pairs(run_context& context, const char* pair_file, const double* x, int n) {
  int bad_line = 0;
  if (read_replace_param_file(context, pair_file, &bad_line) != 0) {
    std::printf("Error: unable to read the replacement parameter file %s; the calibration ends.\n", pair_file);
    return -1;
  }
  const int pairs = int(context.replace_pair_list.size());
  // A skipped line would shift every later value onto the wrong key.
  if (bad_line > 0) {
    std::printf("Error: the replacement parameter file %s: line %d is not a well-formed pair; the calibration "
                "ends.\n",
                pair_file, bad_line);
    free_replace_params(context);
    return -1;
  }
  if (pairs < n) {
    std::printf("Error: the replacement parameter file %s: line 1 gives %d pairs, but the calibration has %d "
                "parameters; the calibration ends.\n",
                pair_file, pairs, n);
    free_replace_params(context);
    return -1;
  }
  if (pairs > n) {
    std::printf("Error: the replacement parameter file %s holds %d parameters, but the calibration gives "
                "values for only %d; the model is not run.\n",
                pair_file, pairs, n);
    free_replace_params(context);
    return -1;
  }
  for (int k = 1; k <= pairs; ++k) {
    replace_pair& pair = context.replace_pair_list[size_t(k - 1)];
    pair.double_value = x[k];
    // A count or a class number takes the nearest whole value.
    const double rounded = std::round(x[k]);
    pair.int_value = rounded >= double(INT_MAX) ? INT_MAX : rounded <= double(INT_MIN) ? INT_MIN : int(rounded);
  }
  context.replace_pairs_active = true;
  context.pairs_from_caller = true;
  return 0;
}

bool pair_values_fit(const run_context& context, const char* pair_file, const double* lower, const double* upper,
                     int n) {
  const int pairs = std::min(n, int(context.replace_pair_list.size()));
  for (int k = 1; k <= pairs; ++k) {
    replace_pair pair = context.replace_pair_list[size_t(k - 1)];
    if (pair.type != replace_double) continue;  // whole numbers and texts are short
    for (double bound : {lower[k], upper[k]}) {
      pair.double_value = bound;
      const int width = int(format_replace_value(pair).size());
      if (width <= replaced_value_room) continue;
      std::printf("Error: the pair file %s writes parameter %d, key %s, at its bound %g as %d characters with the "
                  "format %s; a value may take at most %d. Narrow the bounds or give a format such as \"%%.8g\".\n",
                  pair_file, k, pair.key.c_str(), bound, width, pair.format.c_str(), replaced_value_room);
      return false;
    }
  }
  return true;
}

namespace {

// The entries of the observation file matched to the run's events by storm number. The file
// holds one entry per place (the outlet, then each hydrograph point) either for every storm of the
// rain file, of which those the run did not simulate are not scored, or for every storm the run
// simulated, in the order of their numbers. scored takes the matched observations and peaks and
// volumes the simulated values beside them; false when the entries fit neither layout.
bool match_observations(const objective_record& record, const calibration_results& results, objective_record& scored,
                        std::vector<double>& peaks, std::vector<double>& volumes) {
  const int places = results.num_columns;
  std::vector<int32_t> storms = results.storms_run;
  std::sort(storms.begin(), storms.end());
  const bool per_file_storm = record.entry_count == results.num_events * places;
  const bool per_run_storm = record.entry_count == int(storms.size()) * places;
  if (!per_file_storm && !per_run_storm) return false;
  for (std::vector<double>* v : {&scored.observed_peak, &scored.peak_weight, &scored.observed_volume,
                                 &scored.volume_weight, &peaks, &volumes})
    v->assign(1, 0.0);
  scored.entry_storm.assign(1, 0);
  for (size_t j = 0; j < storms.size(); ++j)
    for (int place = 0; place < places; ++place) {
      const size_t entry = size_t(per_file_storm ? (storms[j] - 1) * places : int(j) * places) + size_t(place) + 1;
      const size_t simulated = size_t(storms[j] - 1) * size_t(places) + size_t(place) + 1;
      scored.observed_peak.push_back(record.observed_peak[entry]);
      scored.peak_weight.push_back(record.peak_weight[entry]);
      scored.observed_volume.push_back(record.observed_volume[entry]);
      scored.volume_weight.push_back(record.volume_weight[entry]);
      peaks.push_back(results.event_peaks[simulated]);
      volumes.push_back(results.event_volumes[simulated]);
      scored.entry_storm.push_back(storms[j]);
    }
  scored.entry_count = int(storms.size()) * places;
  return true;
}

// The criteria of the matched entries, kept in the record with the run's result.
double evaluate_matched(objective_record& record, objective_record& scored, const std::vector<double>& peaks,
                        const std::vector<double>& volumes, int run, int n, const double* x) {
  std::swap(scored.results, record.results);  // the lists keep their nodes: the order lists stay valid
  scored.files_begun = record.files_begun;
  const double cost = evaluate_objectives(scored, peaks.data(), volumes.data(), run, n, x);
  std::swap(scored.results, record.results);
  record.files_begun = scored.files_begun;
  record.hmle = scored.hmle;
  record.rmse = scored.rmse;
  record.cost = scored.cost;
  record.max_peak = scored.max_peak;
  record.max_volume = scored.max_volume;
  record.log_error = scored.log_error;
  record.volume_scale = scored.volume_scale;
  return cost;
}

}  // namespace

double calibration_objective(model_run_function run, run_context& context, const char* pair_file,
                             const char* project_file, const double* x, objective_record& record, int n,
                             const char* mode_name) {
  context.run_number = process_index;
  context.run_number_prefix_on = 1;
  if (load_calibration_pairs(context, pair_file, x, n) != 0) return bad_criterion;
  // Entries that match no run's events were said once: the calibration runs no more.
  if (record.entries_refused) return bad_criterion;
  calibration_results results;
  // A run that stopped on an error has no results worth scoring, whatever its record holds; nor
  // has a run that simulated no storm.
  const bool ran = run && model_run_completed(run, project_file, &results, mode_name, context) &&
                   !results.event_peaks.empty() && !results.event_volumes.empty() && !results.storms_run.empty();
  if (!ran) return evaluate_objectives(record, nullptr, nullptr, context.run_number, n, x);
  objective_record scored;
  std::vector<double> peaks, volumes;
  if (!match_observations(record, results, scored, peaks, volumes)) {
    const int places = results.num_columns;
    std::printf("Error: the observation file holds %d entries, but the run simulated %d of the %d storms of its "
                "rain file at %d places each (the outlet and the hydrograph points): one entry per place of every "
                "storm simulated gives %d, of every storm of the file %d; the calibration ends.\n",
                record.entry_count, int(results.storms_run.size()), int(results.num_events), places,
                int(results.storms_run.size()) * places, int(results.num_events) * places);
    record.entries_refused = true;
    run_stopped_on_error = true;
    return evaluate_objectives(record, nullptr, nullptr, context.run_number, n, x);
  }
  return evaluate_matched(record, scored, peaks, volumes, context.run_number, n, x);
}

bool evaluation_failed(double cost) { return !std::isfinite(cost) || std::fabs(cost) == bad_criterion; }

bool calibration_stopped_by_signal(const char* mode, int runs) {
  if (stop_signal == 0) return false;
  std::printf("Warning: The %s calibration was stopped by signal %s after %d model runs; the last counts as failed, "
              "and no further run was started.\n",
              mode, stop_signal_name(stop_signal), runs);
  return true;
}

}  // namespace pluvo
