#pragma once
// The single-run driver: one complete model run.
#include <functional>

#include "record/run_state.hpp"

namespace pluvo {

struct model_state;
struct run_context;

// One run of the project file with the context its caller made (replacement pairs, value line,
// output prefix), current for the whole run. mode_text is the first command-line argument.
// Returns error_code when the run is over.
int run_pluvo(const char* project_file, calibration_results* results, const char* mode_text, run_context& context);

// One run with a fresh context of its own: a single run of the project file.
int run_pluvo(const char* project_file, calibration_results* results, const char* mode_text);

// A run that stops once its input grids are set up, for a caller that looks at the record there
// rather than running the time loop (the readers' tests): started, set up and cleaned up as every
// run. What the option checks refuse is set aside (refused says when it is a process not
// offered), so that the readers of its inputs run as they will once it is built. Returns
// error_code when the set-up is over.
struct set_up_only {
  std::function<void(model_state&)> inspect;  // sees the record once the grids are set up
  bool refused = false;  // the option checks named a process not offered
};
int run_set_up_only(const char* project_file, set_up_only& request);

// What a run leaves in the process that the next must not meet (the plan of its files, the
// series and pumps it read, the readers' counters, a pending error), forgotten before any run,
// however it is started, so that run N of a batch gives what a single run gives; every test
// begins here too. The directories, the thread count and the quiet switches stay.
void start_run();

// Sizes the caller's results record for an optimisation run.
void alloc_external_results(model_state& m);

// Called before each phase the driver runs, with the phase's name, and with
// "run_analyzers" and the event value; tests use it to follow and steer a run.
using phase_observer = std::function<void(const char* phase, int value, model_state& m)>;
void set_phase_observer(phase_observer observer);

}  // namespace pluvo
