#pragma once
// The model run of a calibration or estimation during whose n-th run SIGTERM comes, as the signal
// handler records it: that run is cut at its first step.
#include <csignal>

#include "common/process.hpp"
#include "record/run_state.hpp"
#include "run/driver.hpp"

namespace pluvo_test {

inline int runs_started = 0;
inline int signal_at_run = 0;

inline int run_cut_by_signal(const char* project_file, pluvo::calibration_results* results, const char* mode_text,
                             pluvo::run_context& context) {
  if (++runs_started == signal_at_run) pluvo::stop_signal = SIGTERM;
  return pluvo::run_pluvo(project_file, results, mode_text, context);
}

// Arms the signal for run n of the next mode; the signal itself is cleared.
inline void signal_during_run(int n) {
  runs_started = 0;
  signal_at_run = n;
  pluvo::stop_signal = 0;
}

}  // namespace pluvo_test
