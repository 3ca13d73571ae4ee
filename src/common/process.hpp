#pragma once
// Process-wide values that outlive a single run.
#include <csignal>
#include <cstdint>

namespace pluvo {

extern int thread_count;          // parallel-loop threads: NUM_THREADS, else OMP_NUM_THREADS, else processors
extern int process_index;         // index among cooperating calibration processes (always 0)
extern int parallel_run_count;    // number of cooperating calibration processes (always 1)
extern bool web_mode;             // program name contains "web"
extern bool quiet_console;        // SUPER_QUIET: never cleared for the rest of the process

// Splits the mask rows among cooperating processes; a run always holds every row.
struct row_decomposition_record {
  int32_t process_count = 1;
  int32_t this_process = 0;
};
extern row_decomposition_record row_decomposition;

// Sets the number of threads of the parallel loops for the rest of the process.
void set_thread_count(int n);

// SIGINT or SIGTERM asked the process to stop: the signal's number, 0 until one comes. The handler
// only sets it; the time loop ends the run at the end of the step under way, closing its outputs
// with what they hold, and the process exits 128 + the number. It holds for the rest of the process:
// a batch starts no run after it.
extern volatile std::sig_atomic_t stop_signal;

// Installs the handler of SIGINT and SIGTERM (the program's, once); a second signal of either
// kills the process at once.
void catch_stop_signals();

// "SIGINT" or "SIGTERM", the signals the handler takes.
const char* stop_signal_name(int signal);

}  // namespace pluvo
