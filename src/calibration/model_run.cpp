// A model run handed to a calibration mode, and whether it ran to its end.
#include "calibration/model_run.hpp"

#include "common/error_state.hpp"
#include "common/process.hpp"

namespace pluvo {

bool model_run_completed(model_run_function run, const char* project_file, calibration_results* results,
                         const char* mode_text, run_context& context) {
  // Once SIGINT or SIGTERM has come no run starts: the mode ends with the runs it has made.
  if (stop_signal != 0) return false;
  const bool stopped_before = run_stopped_on_error;
  run_stopped_on_error = false;
  const int code = run(project_file, results, mode_text, context);
  const bool stopped = run_stopped_on_error;
  run_stopped_on_error = stopped_before || stopped;
  // A run the signal cut ends at its step with what it holds: nothing worth weighing.
  return code == 0 && !stopped && stop_signal == 0;
}

}  // namespace pluvo
