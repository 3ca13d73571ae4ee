// Start-up checks and files shared by the toolbox modes.
#include "calibration/toolbox/session.hpp"

#include <cstdio>
#include <cstring>

#include "calibration/file_clash.hpp"

namespace pluvo::toolbox {

// Carries a mode from its command line to its open files and back. check_toolbox_arguments comes
// first, since the opening step uses argv[2] and the optional "/r". open_toolbox_session then
// loads the control record, on which the checks of template and instruction files depend, and
// creates the output files last, so a refused start leaves earlier results untouched. Closing also
// suits a session that was opened only in part.
void close_toolbox_session(toolbox_control& c, toolbox_session& s) {
  close_template_files(c, s.templates);
  close_instruction_files(c, s.instructions);
  for (toolbox_output* f : {&s.files.rec, &s.files.sen, &s.files.mtt, &s.files.par}) f->close();
}

int check_toolbox_arguments(int argc, char** argv, const char* mode) {
  if (argc < 3 || !argv[2] || !*argv[2]) {
    std::printf("Error: no control file was named after %s\n", mode);
    return 1;
  }
  if (argc > 3 && std::strcmp(argv[3], "/r") != 0) {
    std::printf("Error: %s after the control file is not known; \"/r\" continues an estimation "
                "from its restart file\n",
                argv[3]);
    return 1;
  }
  return 0;
}

int open_toolbox_session(int argc, char** argv, toolbox_control& c, toolbox_session& s,
                         const char* const* prediction_lines) {
  // Cleared before anything can fail, so that close_toolbox_session can tell opened handles from
  // unused ones.
  s.templates.fill(nullptr);
  s.instructions.fill(nullptr);
  int status = read_control_file(c, argc, argv);
  if (status == 0) status = open_template_files(c, s.templates);
  if (status == 0) status = check_template_files(c, s.templates);
  if (status == 0) status = open_instruction_files(c, s.instructions);
  if (status == 0) status = check_instruction_files(c, s.instructions);
  if (status != 0) return status;
  // A stop file left from an earlier run would otherwise end this one at its first poll.
  remove_toolbox_file("pest.stp");
  if (c.pestmode == "prediction") {
    // The list has no count; its closing nullptr ends the loop.
    for (const char* const* line = prediction_lines; *line; ++line) std::fputs(*line, stdout);
    return 1;
  }
  count_parameter_kinds(c);
  if (c.adjustable_count == 0) {
    std::printf("\n\nThe number of adjustable model parameters is zero. \n");
    std::printf("Modify the input control file and try again. \n\n\n");
    return 1;
  }
  int outside = 0;
  for (int k = 1; k <= c.npar; ++k) {
    const toolbox_parameter& p = c.parameters[size_t(k)];
    // A value equal to a bound is accepted. The loop goes on after a hit so that one run names
    // every offending parameter.
    if (p.lower > p.value || p.value > p.upper) {
      std::printf("\nThe intial value for the following parameter is outside of its specified "
                  "bounds: %s",
                  p.name.c_str());
      ++outside;
    }
  }
  if (outside) {
    std::printf("\nModify the input control file and try again.");
    return 1;
  }
  // Every iteration needs room for one lambda trial at least.
  if (c.numlam < 1) {
    std::printf("\nNUMLAM, the number of lambdas per iteration, is %d in the control file; it must "
                "be at least 1.\n",
                c.numlam);
    return 1;
  }
  set_tied_ratios(c);
  FilesNamesForWrite(argv, s.names);
  const bool restart = argc > 3 && argv[3] && std::strcmp(argv[3], "/r") == 0;
  // A restart appends to the record and sensitivity files, keeping the earlier iterations, while
  // the other two start empty in either case.
  const bool opened = s.files.rec.open(s.names.rec, restart ? "a" : "w") &&
                      s.files.sen.open(s.names.sen, restart ? "a" : "w") && s.files.mtt.open(s.names.mtt, "w") &&
                      s.files.par.open(s.names.par, "w");
  if (!opened) {
    std::printf("Error: cannot create the output files of case %s\n", s.names.case_name.c_str());
    return 1;
  }
  return 0;
}

}  // namespace pluvo::toolbox
