#include "common/process.hpp"

#include <omp.h>

namespace pluvo {


// Read, never forced: the OpenMP runtime has taken OMP_NUM_THREADS when it is set, and the
// processor count otherwise, before any of this program's code runs.
int thread_count = omp_get_max_threads();
int process_index = 0;
int parallel_run_count = 1;
bool web_mode = false;
bool quiet_console = false;
row_decomposition_record row_decomposition;

void set_thread_count(int n) {
  if (n < 1) return;
  thread_count = n;
  omp_set_num_threads(n);
}

volatile std::sig_atomic_t stop_signal = 0;

namespace {

// Async-signal-safe: one store. SA_RESETHAND leaves the second signal to its default action.
void record_stop_signal(int signal) { stop_signal = signal; }

}  // namespace

void catch_stop_signals() {
  struct sigaction action {};
  action.sa_handler = record_stop_signal;
  sigemptyset(&action.sa_mask);
  // Reads and writes interrupted by the signal go on: the run stops at its step's end.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

const char* stop_signal_name(int signal) {
  if (signal == SIGINT) return "SIGINT";
  if (signal == SIGTERM) return "SIGTERM";
  return "of another kind";
}

}  // namespace pluvo
