// A model run handed to a calibration mode, and whether it ran to its end.
#include "calibration/model_run.hpp"

#include "common/error_state.hpp"

namespace pluvo {

bool model_run_completed(model_run_function run, const char* project_file, calibration_results* results,
                         const char* mode_text, run_context& context) {
  const bool stopped_before = run_stopped_on_error;
  run_stopped_on_error = false;
  const int code = run(project_file, results, mode_text, context);
  const bool stopped = run_stopped_on_error;
  run_stopped_on_error = stopped_before || stopped;
  return code == 0 && !stopped;
}

}  // namespace pluvo
