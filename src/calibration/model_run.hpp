#pragma once
// The one model run a calibration mode makes for each evaluation. The run driver sits above the
// calibration drivers, so whoever starts a mode hands it the run as an argument.
#include "common/run_context.hpp"

namespace pluvo {

struct calibration_results;

// One complete model run in this process (project file, results record or null, mode word, the
// context the driver made for it); gives the run's error code.
using model_run_function = int (*)(const char* project_file, calibration_results* results,
                                   const char* mode_text, run_context& context);

// One model run with the given run function; true when it ran to its end. A run that stopped on
// a reported error may return 0, so the process-wide stop flag is read as well; the flag keeps
// what it held for the exit status. A run cut by SIGINT or SIGTERM has not run to its end, and
// after the signal no run is started (false).
bool model_run_completed(model_run_function run, const char* project_file, calibration_results* results,
                         const char* mode_text, run_context& context);

}  // namespace pluvo
