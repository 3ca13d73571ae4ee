// Pieces the global modes share.
#include "calibration/toolbox/global_common.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "calibration/toolbox/lm_engine.hpp"
#include "calibration/toolbox/model_runs.hpp"
#include "common/line_reader.hpp"
#include "common/text_numbers.hpp"

namespace pluvo::toolbox {

int no_command_line_arguments() {
  std::printf("\n");
  std::printf("No command line arguments.\n");
  std::printf("At the command prompt, please enter appropriate additional information.\n");
  std::printf("Review the PLUVO user's manual as needed.\n");
  return 1;
}

void announce_global_mode(const char* method, const char* short_name) {
  std::printf("\nUsing the %s stochastic global optimization method,\n", method);
  std::printf("as implemented directly in PLUVO, to calibrate the current PLUVO model.\n");
  std::printf("%s uses the (Secant) Levenberg-Marquardt local search method,\n", short_name);
  std::printf("as implemented directly in PLUVO, for local search.\n\n");
}

void announce_seed_choice() {
  std::printf("This program will either generate or read seeds associated with\n");
  std::printf("random sampling - the ability to read thus precludes having\n");
  std::printf("to recompute previously computed pre-inversion runs.\n\n");
}

// Takes blank-separated words in the order of the table, so the order of `settings` is the file
// format. Returns 1 when all were read, 0 when the file is absent or ends early, and -1 after
// printing a message about a bad number. Settings stored before a failure keep their new values.
int read_mode_settings(std::FILE* f, const char* file, mode_setting* settings, int count) {
  for (int k = 0; k < count; ++k) {
    const mode_setting& s = settings[k];
    char word[256];
    if (!f || std::fscanf(f, "%255s", word) != 1) return 0;
    const char* end = word + std::strlen(word);
    // Seeds are read through a double because values up to 4294967295 do not fit an int, while a
    // double holds them exactly.
    double real = 0.0;
    int whole = 0;
    // A seed is any whole number %u takes, a negative one wrapped as %u wraps it.
    const bool read = s.word  ? true
                      : s.seed ? read_whole_real(word, end, real) && real == std::floor(real) &&
                                     real >= -2147483648.0 && real <= 4294967295.0
                      : s.whole ? read_whole_int(word, end, whole)
                                : read_whole_real(word, end, real);  // nan and inf: the ranges name them
    if (!read) {
      // The scan stops just behind the word, possibly at a line end, so one position back is still
      // on the word's own line.
      const long line = line_at_position(f, std::ftell(f) - 1);
      std::fputs(not_a_number_text(s.name, line, "toolbox input file", file, word, s.real == nullptr).c_str(), stdout);
      return -1;
    }
    if (s.word) {
      // A longer word is cut to 15 characters, and the target needs 16 bytes to take the closing
      // zero.
      const size_t n = std::min<size_t>(size_t(end - word), 15);  // the seed mode's room
      std::memcpy(s.word, word, n);
      s.word[n] = 0;
    }
    // Converting a negative double straight to unsigned is undefined; going through long long
    // makes it wrap, so -1 becomes 4294967295.
    if (s.seed) *s.seed = unsigned(static_cast<long long>(real));
    if (s.whole) *s.whole = whole;
    if (s.real) *s.real = real;
  }
  return 1;
}

// Appends to `stored`, and `limit` counts what was already in it. A null file or an early end
// still returns true, so the caller has to check the size when it needs a certain number of seeds.
// False comes after a message about an unreadable seed.
bool read_seed_file(std::FILE* f, long limit, std::vector<int32_t>& stored) {
  while (f && long(stored.size()) < limit) {
    int32_t v = 0;
    std::string text;
    const int got = scan_whole_int(f, v, text);
    if (got == EOF) break;
    if (got == 1) {
      stored.push_back(v);
      continue;
    }
    // Seeds are numbered from 1 in the message: with four stored, the bad one is "Seed 5".
    const std::string what = "Seed " + std::to_string(stored.size() + 1);
    const long line = line_at_position(f, std::ftell(f) - 1);
    std::fputs(not_a_number_text(what.c_str(), line, "toolbox input file", "RandomNumberSeeds.prn", text, true).c_str(),
               stdout);
    return false;
  }
  return true;
}

bool count_in_range(const char* file, const char* what, long value, long low, long high) {
  if (value >= low && value <= high) return true;
  std::printf("Error: %s: %s is %ld; it must lie between %ld and %ld\n", file, what, value, low, high);
  return false;
}

// Both ends are allowed. NaN fails both comparisons and is reported here, which is why
// read_mode_settings can let it through.
bool real_in_range(const char* file, const char* what, double value, double low, double high) {
  if (value >= low && value <= high) return true;
  std::printf("Error: %s: %s is %lf; it must lie between %g and %g\n", file, what, value, low, high);
  return false;
}

bool trajectory_fits(const toolbox_control& c, long searches, const char* file) {
  // 16 M values (128 MB) hold any sensible search.
  constexpr double room = 16.0 * 1024 * 1024;
  // Computed in double so that large counts cannot overflow an integer. NOPTMAX 30 with 10
  // parameters needs 31 * 11 = 341 values per search: 1000 searches need 341000 and fit, 50000
  // need 17050000 and are refused. A negative NOPTMAX counts as 0.
  const double values = (std::max(c.noptmax, 0) + 1.0) * double(searches) * (c.npar + 1.0);
  if (values <= room) return true;
  std::printf("Error: %s: %ld searches of up to NOPTMAX %d iterations over %d parameters would keep %.0f "
              "points; at most %.0f fit\n",
              file, searches, c.noptmax, c.npar, values, room);
  return false;
}

// The closing null pointer marks the end of the list, so new lines go before it.
const char* const ms2_prediction_lines[] = {
    "\n", "Currently, the slm_vyn_ms2 does not support prediction capabilities.\n",
    "Please change the PESTMODE parameter in the input control\n",
    "file to 'estimation' and recommence execution of slm_vyn_ms2.\n", "\n", nullptr};

// Turns a stored value into the one for display: a "log" parameter stored as 2 shows as 100. Scale
// and offset are not applied.
double shown(const toolbox_parameter& p, double stored) {
  return p.partrans == "log" ? std::pow(10.0, stored) : stored;
}

// Holds all parameters, fixed and tied ones included, in stored form with position 0 unused.
// finish_at_best_point expects the same layout for `best`.
std::vector<double> current_point(const toolbox_control& c) {
  std::vector<double> v(size_t(c.npar) + 1, 0.0);
  for (int k = 1; k <= c.npar; ++k) v[size_t(k)] = c.parameters[size_t(k)].value;
  return v;
}

// Position 0 is the total and the groups follow from 1. The contributions are taken as the last
// evaluation left them, so call this before another one overwrites them. After a failure each
// position, the total too, holds `failed_objective`.
std::vector<double> objectives_of(const toolbox_control& c, bool failed) {
  std::vector<double> v(size_t(c.nobsgp) + 1, failed ? failed_objective : 0.0);
  if (failed) return v;
  for (int g = 1; g <= c.nobsgp; ++g) {
    v[size_t(g)] = c.observation_groups[size_t(g)].contribution;
    v[0] += v[size_t(g)];
  }
  return v;
}

// The optimised parameters come from `c` itself, so it must still hold the search's end point,
// while the start values and both sets of objectives are passed in. The vectors use the layouts of
// current_point and objectives_of.
void write_search_results(std::FILE* rec, const toolbox_control& c, const std::vector<double>& start_point,
                          const std::vector<double>& start_objectives, const std::vector<double>& end_objectives,
                          record_numbers form) {
  const bool fixed = form == record_numbers::fixed;
  std::fputs("     Parameter values:-\n\n", rec);
  std::fputs("         Parameter           Starting parameter  Optimised parameter\n", rec);
  std::fputs("         name                value               value\n", rec);
  for (int k = 1; k <= c.npar; ++k) {
    const toolbox_parameter& p = c.parameters[size_t(k)];
    // Fixed and tied parameters get no row in the table.
    if (!is_adjustable(p)) continue;
    std::fprintf(rec, fixed ? "\t%s\t%lf\t%lf\n" : "\t%s\t%.10E\t%.10E\n", p.name.c_str(),
                 shown(p, start_point[size_t(k)]), shown(p, p.value));
  }
  std::fputs("\n\n     Objective function(s):-\n\n", rec);
  std::fputs("         Observation         Starting objective  Optimised objective\n", rec);
  std::fputs("         group name          function value      function value\n", rec);
  // Row 0 is the total, matching position 0 of the objective vectors.
  for (int g = 0; g <= c.nobsgp; ++g)
    std::fprintf(rec, fixed ? "\t%s\t%lf\t%lf\n" : "\t%s\t%lE\t%lE\n",
                 g == 0 ? "total" : c.observation_groups[size_t(g)].name.c_str(), start_objectives[size_t(g)],
                 end_objectives[size_t(g)]);
  std::fputs("\n\n", rec);
}

int no_successful_search(const char* mode, int searches) {
  std::printf("Error: none of the %d local searches of the %s estimation succeeded; there is no best result.\n",
              searches, mode);
  return 1;
}

// `runs` covers just the latest search and `model_calls` the running total; the caller keeps both
// counts.
void write_search_runs(std::FILE* rec, const char* search, int runs, int model_calls) {
  std::fprintf(rec, " Number of model runs for latest %s   = %d\n", search, runs);
  std::fprintf(rec, " Total number of model calls so far       = %d\n", model_calls);
  std::fputs("\n\n\n\n", rec);
}

// `best` holds stored values, logarithms for "log" parameters, and needs npar + 1 elements. The
// result is that of the final model run.
int finish_at_best_point(toolbox_control& c, toolbox_session& s, const std::vector<double>& best, char** argv) {
  // Each local search rewrote the ".par" file and ran the model with its own end.
  rewrite_par(s.files.par, c, best);
  // The values must be in `c` before the run below, which takes its parameters from there.
  for (int k = 1; k <= c.npar; ++k) c.parameters[size_t(k)].value = best[size_t(k)];
  std::printf("\nRunning model one last time with best parameters...\n\n\n");
  // This count is local, so the final run is not added to the caller's total.
  int model_calls = 0;
  return run_toolbox_model(c, value_field::stored, 0, s.names, s.instructions, argv, model_calls, true);
}

}  // namespace pluvo::toolbox
