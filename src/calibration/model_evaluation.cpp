// One calibration evaluation: the parameter values into the replacement pairs, one model run in
// this process, and its event peaks and volumes scored against the observations.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "calibration/calibration_modes.hpp"
#include "common/process.hpp"
#include "common/replace_params.hpp"
#include "record/run_state.hpp"

namespace pluvo {

int load_calibration_observations(objective_record& record, const std::string& file_name) {
  if (read_calibration_observations(record, file_name.c_str()) == 1) return 1;
  std::printf("Error: unable to open the observation file for reading or problem while reading it.\n"
              "Attempted to read file: %s\n",
              file_name.c_str());
  return -1;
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

double calibration_objective(model_run_function run, run_context& context, const char* pair_file,
                             const char* project_file, const double* x, objective_record& record, int n,
                             const char* mode_name) {
  context.run_number = process_index;
  context.run_number_prefix_on = 1;
  if (load_calibration_pairs(context, pair_file, x, n) != 0) return bad_criterion;
  calibration_results results;
  // A run that stopped on an error has no results worth scoring, whatever its record holds.
  const bool ran = run && model_run_completed(run, project_file, &results, mode_name, context);
  const double* peaks = ran && !results.event_peaks.empty() ? results.event_peaks.data() : nullptr;
  const double* volumes = ran && !results.event_volumes.empty() ? results.event_volumes.data() : nullptr;
  const long held = long(results.num_events) * long(results.num_columns);
  if (peaks && volumes && record.entry_count > held) {
    std::printf("Error: the observation file holds %d entries, but the run gave simulated peaks and volumes "
                "for only %ld; the run is scored as bad data.\n",
                record.entry_count, held);
    peaks = volumes = nullptr;
  }
  return evaluate_objectives(record, peaks, volumes, context.run_number, n, x);
}

bool evaluation_failed(double cost) { return !std::isfinite(cost) || std::fabs(cost) == bad_criterion; }

}  // namespace pluvo
