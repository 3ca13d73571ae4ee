// Whole toolbox runs through the program on inputs it must refuse (numbers that are not numbers,
// counts that would take the machine's memory, outputs named after inputs), and the answers of the
// global modes where they are exact: -tr keeps its best minimum, -ms writes no NaN for a perfect fit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "calibration/file_clash.hpp"
#include "calibration/refusals.hpp"
#include "calibration/toolbox/estimation_fixture.hpp"
#include "common/checked_file.hpp"
#include "common/error_state.hpp"
#include "common/file_plan.hpp"

namespace pluvo_test {
namespace {

void replace_in(const std::string& file, const std::string& from, const std::string& to) {
  std::string text = read_file(file);
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << file << ": " << from;
  write_file(file, text.replace(at, from.size(), to));
}

std::string run_mode(const char* mode, const char* control = "case.pst") {
  int status = 0;
  return run_command(std::string(PLUVO_BINARY) + " " + mode + " " + control + " 2>&1 </dev/null", status);
}

TEST(ToolboxInputs, TrajectoryRepulsionWritesTheBestMinimumItFound) {
  scratch_dir dir;
  write_estimation_case(two_minima());
  // Six samples, three inversions: the later inversions start far from the first one's end.
  write_file("tr.in", "Y 3 6 3 5 0.0\n");
  run_mode("-tr");
  const std::string rec = read_file("slm_vyn_ms2.rec");
  ASSERT_LT(number_after(rec, "The global search process yielded a total objective function value of "), 1e-6)
      << rec;
  const std::string par = read_file("case.par");
  char* end = nullptr;
  const double p1 = std::strtod(par.c_str(), &end);
  const double p2 = std::strtod(end, nullptr);
  EXPECT_NEAR(p1, 1.0, 1e-3) << par;
  EXPECT_NEAR(p2, 0.5, 1e-3) << par;
}

TEST(ToolboxInputs, MultistartOnAnExactFitWritesNoNaN) {
  scratch_dir dir;
  write_estimation_case(two_minima());
  write_file("ms.in", "0 2\n");
  run_mode("-ms");
  // The second inversion fits exactly: its covariance is 0, and so are its correlations.
  const std::string rec = read_file("case.rec");
  ASSERT_NE(rec.find("Sum of squared weighted residuals (ie phi)\t\t: 0.000000E+00\n"), std::string::npos) << rec;
  EXPECT_NE(rec.find("Parameter correlation coefficient matrix ----->\n\t\tp1\tp2\np1\t0.000000\t0.000000\n"
                     "p2\t0.000000\t0.000000\n"),
            std::string::npos)
      << rec;
  for (const char* file : {"case.rec", "case.par", "case.sen", "slm_vyn_ms1.rec", "jac.txt"})
    EXPECT_EQ(read_file(file).find("nan"), std::string::npos) << file;
}

TEST(ToolboxInputs, BadNumbersAndHugeCountsAreRefusedBeforeAnyRun) {
  const std::string control_line = "5.0 2.0 0.3 0.03 10\n";
  const struct {
    const char* mode;
    const char* file;
    std::string from, to;
    const char* message;
  } cases[] = {
      {"-slm", "case.pst", control_line, "nan 2.0 0.3 0.03 10\n",
       "control data value RLAMBDA1 is nan; it must be a finite number\n"},
      {"-slm", "case.pst", control_line, "5.0 0 0.3 0.03 10\n", "RLAMFAC is 0; it must be greater than 1\n"},
      {"-slm", "case.pst", control_line, "5.0 2.0 0.3 0.03 2000000000\n",
       "NUMLAM is 2000000000; it must lie between 1 and 1000\n"},
      {"-slm", "case.pst", "\n10 0.005", "\n2000000000 0.005", "NOPTMAX is 2000000000; it must lie between -1 and"},
      {"-slm", "case.pst", "0 0 0.9 1 0.02", "1 0 0.9 2000000000 0.02",
       "control data value NCYCLIC is 2000000000; it must lie between 0 and NPAR, 2\n"},
      {"-slm", "case.pst", "p1 none factor 0.0 -2.0 2.0", "p1 none factor nan -2.0 2.0",
       "parameter 1 is nan; it must be a finite number\n"},
      {"-slm", "case.pst", "p2 none factor 0.0 -2.0 2.0", "p2 none factor 0.0 -2.0 inf",
       "parameter 2 is inf; it must be a finite number\n"},
      {"-slm", "case.pst", "p2 none factor 0.0 -2.0 2.0", "p2 none factor 0.0 2.0 -2.0",
       "parameter p2 has the lower bound 2 above its upper bound -2\n"},
      {"-slm", "case.pst", "y1 0 1.0 obs", "y1 0 nan obs", "observation 1 is nan; it must be a finite number\n"},
      {"-slm", "case.pst", "y2 0 1.0 obs", "y2 0 -1.0 obs", "observation y2 has the weight -1; a weight must not"},
      {"-ms", "ms.in", "", "0 2000000000\n",
       "Error: ms.in: the number of pre-inversion runs is 2000000000; it must lie between 1 and 100000\n"},
      // No start at all: nothing would run, yet the mode would end as a success.
      {"-ms", "ms.in", "", "0 0\n",
       "Error: ms.in: the number of pre-inversion runs is 0; it must lie between 1 and 100000\n"},
      {"-tr", "tr.in", "", "Y 3 2000000000 3 2 0.01\n",
       "Error: tr.in: the number of samples N is 2000000000; it must lie between 1 and 100000\n"},
      {"-tr", "tr.in", "", "Y 3 6 3 2 nan\n", "Error: tr.in: the improvement fraction f is nan; it must be finite\n"},
      {"-mlsl", "mlsl.in", "", "6 0.5 2.0 0.01 Y 5 2000000000 4 3 2 0.01\n",
       "Error: mlsl.in: the maximum number of iterations is 2000000000; it must lie between 1 and 100000\n"},
      // Values out of their range, one of each kind: a control value, a group's increment and
      // word, a parameter's scale, tie and bound.
      {"-slm", "case.pst", "3.0 3.0 0.001 0\n", "-1 3.0 0.001 0\n",
       "Error: the control file case.pst, line 7: control data value RELPARMAX is -1; it must be greater than 0\n"},
      {"-slm", "case.pst", "g relative 0.01", "g relative 0",
       "Error: the control file case.pst: parameter group g has DERINC 0; it must be greater than 0\n"},
      {"-slm", "case.pst", "always_2", "always_9",
       "Error: the control file case.pst: parameter group g has FORCEN always_9; it must be switch, always_2 or "
       "always_3\n"},
      {"-slm", "case.pst", "p1 none factor 0.0 -2.0 2.0 g 1.0", "p1 none factor 0.0 -2.0 2.0 g 0",
       "Error: the control file case.pst: parameter p1 has SCALE 0; it must not be 0\n"},
      {"-slm", "case.pst", "p2 none factor 0.0 -2.0 2.0 g 1.0 0.0 1\n",
       "p2 tied factor 0.0 -2.0 2.0 g 1.0 0.0 1\np2 p2\n",
       "Error: the control file case.pst: parameter p2 is tied to itself; it must be tied to an adjustable "
       "parameter\n"},
      {"-slm", "case.pst", "p2 none factor 0.0 -2.0 2.0", "p2 none factor 0.0 -2.0 1e300",
       "Error: the control file case.pst: parameter p2 has the bound 1e+300, which pluvo.in's format %16.8lf writes "
       "as 310 characters; a value may take at most 100\n"},
      // Instruction files that leave an observation to its slot's 0, or read one twice.
      {"-slm", "m.ins", "l1 !y3!\n", "",
       "Error: no instruction file reads observation y3 of the control file; each observation must be read once\n"},
      {"-slm", "m.ins", "l1 !y3!\n", "l1 !y2!\n",
       "Error: the instruction files read observation y2 2 times; each observation must be read once\n"},
      // A line advance below 1 would be taken as l1.
      {"-slm", "m.ins", "l1 !y3!\n", "l0 !y3!\n",
       "Error: m.ins: the line advance l0 is not a whole number from 1 (l1 reads on in the current line, l2 from the "
       "next)\n"},
      // A NUL in a count would end it as C text does, and other lines or columns be read.
      {"-slm", "m.ins", "l1 !y3!\n", std::string("l1\0" "0 !y3!\n", 10),
       "Error: m.ins: line 4 holds a NUL byte at column 3; an instruction file is text, and a NUL is no part of an "
       "instruction\n"},
      // Settings of the global modes that give no distance or stop.
      {"-tr", "tr.in", "", "Y 3 6 3 -2 0.01\n",
       "Error: tr.in: the number K of inversions without improvement is -2; it must lie between 0 and 100000\n"},
      {"-tr", "tr.in", "", "Y 3 6 3 2 -1\n",
       "Error: tr.in: the improvement fraction f is -1.000000; it must lie between 0 and 1\n"},
      {"-mlsl", "mlsl.in", "", "6 0.5 -4 0.01 Y 5 3 4 3 2 0.01\n",
       "Error: mlsl.in: sigma is -4.000000; it must be greater than 0\n"},
  };
  for (const auto& k : cases) {
    scratch_dir dir;
    write_estimation_case(two_minima());
    if (k.from.empty()) write_file(k.file, k.to);
    else replace_in(k.file, k.from, k.to);
    std::remove("runs.txt");
    expect_refused(std::string(k.mode) + " case.pst", k.message);
    EXPECT_EQ(read_file("runs.txt"), "") << k.message;  // no model run was made
  }
}

// Outputs named after inputs: the refusal comes before any file is written.
TEST(ToolboxInputs, NoOutputOverwritesAnInput) {
  const struct {
    const char* control;
    const char* rename_from;
    const char* rename_to;
    const char* message;
  } cases[] = {
      {"pluvo.in", "case.pst", "pluvo.in",
       "Error: a file of the toolbox, pluvo.in, would overwrite the control file, pluvo.in;"},
      {"case.rec", "case.pst", "case.rec",
       "Error: a file of the case, case.rec, would overwrite the control file, case.rec;"},
      {"case.pst", "m.tpl", "case.sen", "Error: a file of the case, case.sen, would overwrite a template file, case.sen;"},
      {"case.pst", "m.ins", "case.mtt",
       "Error: a file of the case, case.mtt, would overwrite an instruction file, case.mtt;"},
      {"case.pst", "w.prj", "values.in",
       "Error: a file of the toolbox, values.in, would overwrite the project file, values.in;"},
      {"case.pst", "w.prj", "pluvo.in",
       "Error: a file of the toolbox, pluvo.in, would overwrite the project file, pluvo.in;"},
      {"case.pst", "w.prj", "pest.stp",
       "Error: a file of the toolbox, pest.stp, would overwrite the project file, pest.stp;"},
  };
  for (const auto& k : cases) {
    scratch_dir dir;
    write_estimation_case(two_minima());
    const std::string control = read_file("case.pst");
    std::rename(k.rename_from, k.rename_to);
    const std::string moved = std::string(k.rename_from) + (std::string(k.rename_from) == "w.prj" ? "\n" : " ");
    if (std::string(k.rename_from) != "case.pst") replace_in("case.pst", moved, std::string(k.rename_to) + moved.back());
    expect_refused(std::string("-slm ") + k.control, k.message);
  }
  // "./case.pst" names the case "case".
  scratch_dir dir;
  write_estimation_case(two_minima());
  run_mode("-slm", "./case.pst");
  EXPECT_NE(read_file("case.rec"), "");
  EXPECT_FALSE(std::filesystem::exists(".rec"));
}

// A fixed observation whose columns lie past the end of its line in the model's output stops the
// estimation after that model run, naming the file, the observation and the columns: the next
// line's number is not taken for it.
TEST(ToolboxInputs, ColumnsPastTheirLineEndStopTheEstimation) {
  scratch_dir dir;
  write_estimation_case(two_minima());
  no_numbers_from_run(1, "1.0");
  replace_in("m.ins", "l1 !y1!\n", "l1 [y1]6:12\n");
  expect_refused("-slm case.pst",
                 "Error: m.ins: observation y1 is read from the columns 6 to 12, past the end of line 1 of out.txt, "
                 "which holds 3 characters\n");
  EXPECT_EQ(read_file("runs.txt"), "run\n");
}

// The toolbox's own outputs held to a size (a file-size limit in blocks of 512 bytes, its signal
// ignored by the shell or left to its default action, which the program ignores itself): a write
// past it fails as on a full disk. With nothing at all the pair file is lost and
// the estimation ends before its first model run; with one block the record outgrows it, and an
// estimation asked by its stop file to end at once still exits 1, naming the record it lost.
TEST(ToolboxInputs, AResultThatCannotBeWrittenFailsTheEstimation) {
  const struct {
    int blocks;
    const char* lost;  // the file, and what it is
  } cases[] = {
      {0, "pluvo.in of a file of the toolbox"},
      {1, "case.rec of a file of the case"},
  };
  for (const auto& k : cases)
    for (const char* signal : {"trap '' XFSZ; ", ""}) {
      scratch_dir dir;
      estimation_case e = two_minima();
      e.stop_at_run = 1;
      write_estimation_case(e);
      int status = -1;
      const std::string out = run_bounded("ulimit -f " + std::to_string(k.blocks) + "; " + signal +
                                              "exec timeout -s KILL 10 " + std::string(PLUVO_BINARY) +
                                              " -slm case.pst 2>&1 </dev/null",
                                          status);
      EXPECT_EQ(status, 1) << signal << out;
      const std::string message = std::string("Error: The output file ") + k.lost +
                                  " could not be written whole (a write or its close failed: a full disk, a file-size "
                                  "limit or a lost device); what the run wrote to it is lost or cut short.\n";
      EXPECT_NE(out.find(message), std::string::npos) << signal << message << out;
    }
}

// The toolbox's own opens pass the gate of the model's: a file it read, or one its control file
// names as an input, is neither written nor removed, and keeps its bytes.
TEST(ToolboxInputs, NoToolboxFileIsWrittenOrRemovedOverAnInput) {
  scratch_dir dir;
  pluvo::forget_standing_files();
  write_file("case.pst", "the control file\n");
  write_file("tr.in", "Y 3 6 3 2 0.01\n");
  pluvo::plan_standing_file("the settings file", "tr.in", "", false);
  std::string text;
  ASSERT_TRUE(pluvo::read_toolbox_file("case.pst", text));
  EXPECT_EQ(text, "the control file\n");
  std::FILE* written = nullptr;
  const std::string out = pluvo::printed_by([&] {
    written = pluvo::open_toolbox_file("case.pst", "w");
    pluvo::remove_toolbox_file("tr.in");
  });
  EXPECT_EQ(written, nullptr);
  EXPECT_EQ(out,
            "Error: The output file case.pst would overwrite the input file case.pst of (read by the run) (" +
                pluvo::file_identity("case.pst") + "); it was not opened.\n\n" +
                "Error: The output file tr.in would overwrite the input file tr.in of the settings file (" +
                pluvo::file_identity("tr.in") + "); it was not opened.\n\n");
  EXPECT_EQ(read_file("case.pst"), "the control file\n");
  EXPECT_EQ(read_file("tr.in"), "Y 3 6 3 2 0.01\n");
  pluvo::run_stopped_on_error = false;
  pluvo::forget_standing_files();
}

}  // namespace
}  // namespace pluvo_test
