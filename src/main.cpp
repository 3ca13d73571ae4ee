#include "common/error_state.hpp"
#include "run/entry.hpp"

int main(int argc, char** argv) {
  pluvo::pluvo_main(argc, argv);
  // The shell learns of a run that stopped on a reported error, and of a result that was lost.
  return pluvo::run_stopped_on_error || pluvo::result_write_failed ? 1 : 0;
}
