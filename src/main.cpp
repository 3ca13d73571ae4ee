#include <csignal>

#include "common/error_state.hpp"
#include "common/process.hpp"
#include "common/program_pages.hpp"
#include "run/entry.hpp"

namespace {

void map_code_first(int, char**, char**) { pluvo::map_program_code(); }

}  // namespace

// Before the library's and the program's own start-up code, which would fault the pages in first.
__attribute__((section(".preinit_array"), used)) static void (*const map_code_at_start)(int, char**, char**) =
    map_code_first;

int main(int argc, char** argv) {
  // A write past a file-size limit then fails with EFBIG, and the run names the file it lost
  // instead of being killed without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  pluvo::catch_stop_signals();
  pluvo::pluvo_main(argc, argv);
  // A run stopped by SIGINT or SIGTERM exits as a process the signal ended would (130, 143).
  if (pluvo::stop_signal != 0) return 128 + pluvo::stop_signal;
  // The shell learns of a run that stopped on a reported error, and of a result that was lost.
  return pluvo::run_stopped_on_error || pluvo::result_write_failed ? 1 : 0;
}
