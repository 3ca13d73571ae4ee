// The -slm mode: one local estimation driven by a control file.
#include <cstdio>

#include "calibration/calibration_modes.hpp"
#include "calibration/toolbox/record_files.hpp"
#include "calibration/toolbox/session.hpp"
#include "calibration/toolbox/slm_mode.hpp"

namespace pluvo {

using namespace toolbox;

// Runs one local estimation from command line to exit status. The model run function goes into the
// control record first, then the arguments are checked, the session opened, the record header
// written and lm_optimise started. The record belongs to the caller, who can still read the
// estimates afterwards; slm_vyn_main keeps its own and passes on just the status.
int toolbox::run_slm_mode(int argc, char** argv, model_run_function run, toolbox_control& c) {
  c.run_function = run;
  if (argc <= 1) {
    std::printf("\n");
    std::printf("No command line arguments.\n");
    std::printf("At the command prompt, please also enter the name\n");
    std::printf("of the input control file following the program name, slm_vyn.\n");
    return 1;
  }
  std::printf("\nUsing the (Secant) Levenberg-Marquardt local search method,\n");
  std::printf("as implemented directly in PLUVO, to calibrate the current PLUVO model.\n");
  // Returning here needs no cleanup, as no session exists yet.
  if (int status = check_toolbox_arguments(argc, argv, "-slm")) return status;
  static const char* const prediction[] = {
      "\n",
      "Currently, slm_vyn does not support prediction capabilities similar to that within the "
      "PEST.\n",
      "Please change the MODE parameter in the control\n",
      "file to 'estimation' or 'regularization' and recommence execution of slm_vyn.\n",
      "\n",
      nullptr};
  toolbox_session s;
  int status = open_toolbox_session(argc, argv, c, s, prediction);
  if (status == 0) {
    write_record_header(argv, c, s.files.rec.get());
    if (c.pestmode == "estimation")
      status = lm_optimise(argc, argv, c, s.names, s.files, s.templates, s.instructions);
  }
  // Reached after a failed opening as well, which releases whatever had been opened by then.
  close_toolbox_session(c, s);
  return status;
}

int slm_vyn_main(int argc, char** argv, model_run_function run) {
  toolbox_control c;
  return run_slm_mode(argc, argv, run, c);
}

}  // namespace pluvo
