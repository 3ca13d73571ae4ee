// The toolbox control file read into its record, the pair file it writes, and refused files.
#include "calibration/toolbox/control_file.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "run/scratch_dir.hpp"

namespace pluvo::toolbox {
namespace {

using pluvo_test::read_file;
using pluvo_test::write_file;

// The fourth line gives the counts the later sections must meet: 4 parameters, 3 observations, 2
// parameter groups, 1 prior item and 2 observation groups. A change to the sections below needs
// the same change here, or the reader runs past or stops short of a section. The last line is the
// toolbox's own: method 1, full update 1, threshold 0.9, 2 cyclic columns, repulsion 0.5 and the
// project file.
const char* control_data =
    "pcf\n"
    "* control data\n"
    "restart estimation\n"
    "4 3 2 1 2\n"
    "1 1 single point 1 0 0\n"
    "5.0 2.0 0.3 0.03 10\n"
    "3.0 3.0 0.001 0\n"
    "0.1 noaptmax\n"
    "30 0.01 3 3 0.01 3\n"
    "1 1 1\n"
    "1 1 0.9 2 0.5 project.prj\n";

// An optional section that stands between the control data and the parameter groups. Its 5 is what
// the test reads back as svd_maxsing; without the block that field stays 0.
const char* svd_block =
    "* singular value decomposition\n"
    "1\n"
    "5 5e-7\n"
    "0\n";

// The four parameters take one kind each: K1 is log transformed, iw_rate is untransformed and
// starts on its lower bound, K2 is tied and n is fixed. The line "K2 K1" after them names the
// parent of the tied one, so it is there only because a tied parameter exists.
const char* after_control =
    "* parameter groups\n"
    "soil relative 0.01 0.0 switch 2.0 parabolic\n"
    "chan relative 0.01 0.0 always_2 2.0 parabolic\n"
    "* parameter data\n"
    "K1 log factor 10.0 1.0 100.0 soil 1.0 0.0 1\n"
    "iw_rate none relative 0.5 0.5 2.0 soil 1.0 0.0 1\n"
    "K2 tied factor 20.0 1.0 200.0 soil 1.0 0.0 1\n"
    "n fixed factor 0.035 0.01 0.1 chan 1.0 0.0 1\n"
    "K2 K1\n"
    "* observation groups\n"
    "peaks\n"
    "regul\n"
    "* observation data\n"
    "q1 12.5 1.0 peaks\n"
    "q2 30.0 0.5 peaks\n"
    "v1 100.0 0.0 peaks\n"
    "* model command line\n"
    "pre.bat post.bat\n"
    "* model input/output\n"
    "k.tpl k.in\n"
    "q.ins q.out\n"
    "* prior information\n"
    "pi1 1.0 * K1 - 2.0 * log(iw_rate) = 0.5 1.0 regul\n";

std::string full(bool svd) { return std::string(control_data) + (svd ? svd_block : "") + after_control; }

// Builds the argument list as a command line would give it, closed by a null pointer that the
// count 3 leaves out. The strings are local arrays and a copy of the name because argv needs
// writable characters; they live until the call returns. The result is 0 for a file that was read
// and 1 for a refused one.
int read(toolbox_control& c, const char* name) {
  char prog[] = "pluvo", mode[] = "-slm";
  std::string n = name;
  std::vector<char*> argv = {prog, mode, n.data(), nullptr};
  return read_control_file(c, 3, argv.data());
}

// The same expectations hold for both layouts apart from svd_maxsing, which shows that the
// optional block does not shift the sections read after it.
TEST(ToolboxControlFile, ReadsEverySectionWithAndWithoutTheSvdBlock) {
  for (bool svd : {false, true}) {
    pluvo_test::scratch_dir dir;
    write_file("case.pst", full(svd));
    toolbox_control c;
    ASSERT_EQ(read(c, "case"), 0) << svd;
    EXPECT_EQ(c.rstfle, "restart");
    EXPECT_EQ(c.npar, 4);
    EXPECT_EQ(c.numlam, 10);
    EXPECT_EQ(c.noptmax, 30);
    EXPECT_EQ(c.method, 1);
    EXPECT_EQ(c.full_update_threshold, 0.9);
    EXPECT_EQ(c.project_file, "project.prj");
    EXPECT_EQ(c.svd_maxsing, svd ? 5 : 0);
    // Records are numbered from 1 as in the file, so groups[2] is chan, the second group line;
    // element 0 is a placeholder.
    EXPECT_EQ(c.groups[2].forcen, "always_2");
    // The log parameter is held as logarithms, and sits at neither bound.
    EXPECT_DOUBLE_EQ(c.parameters[1].value, 1.0);
    // The file's bound of 100 is held as log10(100) = 2, as its value 10 is held as 1.
    EXPECT_DOUBLE_EQ(c.parameters[1].upper, 2.0);
    EXPECT_EQ(c.parameters[1].at_lower + c.parameters[1].at_upper, 0);
    EXPECT_EQ(c.parameters[2].at_lower, 1);  // 0.5 at its lower bound 0.5
    EXPECT_EQ(c.parameters[3].tied_parent, "K1");
    EXPECT_EQ(c.observations[2].weight, 0.5);
    EXPECT_EQ(c.post_batch, "post.bat");
    EXPECT_EQ(c.instructions[1].model_output_file, "q.out");
    // The item is "1.0 * K1 - 2.0 * log(iw_rate) = 0.5 1.0 regul". The minus sign becomes part of
    // the second coefficient, and the log( ) around a name is taken off before the name is stored.
    const toolbox_prior_item& pi = c.prior[1];
    EXPECT_EQ(pi.term_count, 2);
    EXPECT_EQ(pi.coefficients[1], 1.0);
    EXPECT_EQ(pi.coefficients[2], -2.0);
    EXPECT_EQ(pi.term_names[1], "K1");
    EXPECT_EQ(pi.term_names[2], "iw_rate");
    EXPECT_EQ(pi.provided, 0.5);
    EXPECT_EQ(pi.group, "regul");
    // Reading the control file also writes the pair file: the number of parameters, then each name
    // in brackets with its number format. Tied and fixed parameters are listed too, since the
    // model needs their values as well.
    EXPECT_EQ(read_file("pluvo.in"),
              "4\n[K1] \"%16.8lf\"\n[iw_rate] \"%16.8lf\"\n[K2] \"%16.8lf\"\n[n] \"%16.8lf\"\n");

    // K1 and iw_rate count as adjustable, K2 as tied and n as fixed, which adds up to npar. The
    // iw_ prefix shows as a flag, with the rest of the name kept apart.
    count_parameter_kinds(c);
    EXPECT_EQ(c.adjustable_count, 2);
    EXPECT_EQ(c.tied_count, 1);
    EXPECT_EQ(c.fixed_count, 1);
    EXPECT_EQ(c.parameters[2].iw_flag, 1);
    EXPECT_EQ(c.parameters[2].iw_name, "rate");
    // The parent's held value has to be taken back from its logarithm first: dividing 20 by the
    // held 1.0 would give a ratio of 20 instead of 2.
    set_tied_ratios(c);
    EXPECT_EQ(c.parameters[3].parent_index, 1);
    EXPECT_DOUBLE_EQ(c.parameters[3].tied_ratio, 2.0);  // 20 over the untransformed 10
    std::vector<int> list;
    list_adjustable_parameters(c, list);
    // Element 0 is a placeholder, so the first adjustable parameter is list[1]. The values are
    // record numbers: 1 for K1 and 2 for iw_rate.
    EXPECT_EQ(list, (std::vector<int>{0, 1, 2}));
  }
}

// The text appended here works only because the prior information is the last section of the base
// file.
TEST(ToolboxControlFile, RegularisationValuesFollowThePriorSection) {
  pluvo_test::scratch_dir dir;
  write_file("case.pst", full(false) + "* regularisation\n1.0 1.05 0.1\n2.5 1e-10 1e10\n1.3 1e-2\n");
  toolbox_control c;
  ASSERT_EQ(read(c, "case.pst"), 0);
  // This array counts from 0, unlike the records: index 7 is the last of the 3 + 3 + 2 values.
  EXPECT_EQ(c.regularisation[7], 1e-2);
  // The first value of the section's second line, which is also kept under a name of its own.
  EXPECT_EQ(c.weight_factor, 2.5);
}

// "run.1" holds a dot and is opened as it stands, while "missing" gets .pst, as the message shows.
// The pair file of the first, successful read is kept as text so that the failed second read can
// be shown to leave it alone.
TEST(ToolboxControlFile, NamesAreOpenedWithPstOnlyWhenTheyHoldNoDot) {
  pluvo_test::scratch_dir dir;
  write_file("run.1", full(false));
  toolbox_control c;
  EXPECT_EQ(read(c, "run.1"), 0);
  const std::string pairs = read_file("pluvo.in");
  toolbox_control d;
  // A file that cannot be opened is reported on standard error, whereas the refusals of a file's
  // contents in the tests below go to standard output.
  testing::internal::CaptureStderr();
  EXPECT_EQ(read(d, "missing"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot open missing.pst \n");
  EXPECT_EQ(read_file("pluvo.in"), pairs);  // a control file not read writes nothing
}

// The text is a whole control file, and the message is everything the reader may print for it,
// line ends included.
struct refusal {
  std::string text;
  std::string message;
};

// Changes the first occurrence only, so the pattern must be long enough to hit the intended line.
// If it does not occur at all, find gives npos and replace throws, so a pattern that no longer
// fits the base text fails the test instead of leaving the file unchanged.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  return text.replace(text.find(from), from.size(), to);
}

// Each control file is refused with exactly its message.
void expect_refused(const std::vector<refusal>& cases) {
  for (const refusal& k : cases) {
    // Every case gets a directory of its own, so no case can read a file that an earlier one left.
    pluvo_test::scratch_dir dir;
    write_file("case.pst", k.text);
    toolbox_control c;
    // The capture closes before the expectations run; otherwise their failure text could end up in
    // the captured output.
    testing::internal::CaptureStdout();
    const int status = read(c, "case");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 1) << k.message;
    EXPECT_EQ(out, k.message);
  }
}

// Every case departs from a good file in one place, so its message has a single cause.
TEST(ToolboxControlFile, BadFilesAreRefusedWithTheirMessage) {
  // The SVD block is left out, which fixes the line numbers in the messages: 11 lines of control
  // data and then 18 more make the model command line number 29.
  const std::string good = full(false);
  auto replace = [&](const std::string& from, const std::string& to) { return replaced(good, from, to); };
  // One character more than the 103 that an observation line's name may hold.
  const std::string long_name(104, 'x');
  // The two prior cases have the same eleven terms and differ in spacing. Spelled out with blanks
  // the item comes to 105 characters and fails on its length; packed as 1*a it has only 61, passes
  // that check and reaches the limit of 10 terms. The count of 400000000 must likewise end in a
  // message about the file's end.
  expect_refused({
      {replace("10.0 1.0 100.0 soil", "10.0 0.0 100.0 soil"),
       "\nThe log transformed parameter K1 has an input value less than zero!\nProgram terminating.\n"},
      {replace("- 2.0 * log(iw_rate)", "- 2.0 log(iw_rate) *"), "Error reading prior information"},
      {good.substr(0, good.find("q2 30.0")),
       "Error: the control file case.pst ends before observation 2\n"},
      {replace("q1 12.5", long_name + " 12.5"),
       "Error: the control file case.pst: observation 1 is longer than 103 characters\n"},
      {replace("K1 log factor 10.0", "K1 log factor ten"),
       "Error: the control file case.pst: parameter 1 is not a number: ten\n"},
      {replace("pi1 1.0 * K1 - 2.0 * log(iw_rate) =",
               "pi1 1 * a + 1 * b + 1 * c + 1 * d + 1 * e + 1 * f + 1 * g + 1 * h + 1 * i + 1 * j "
               "+ 1 * k ="),
       "Error: the control file case.pst: prior information item 1 is longer than 99 characters\n"},
      {replace("pi1 1.0 * K1 - 2.0 * log(iw_rate) =",
               "p 1*a 1*b 1*c 1*d 1*e 1*f 1*g 1*h 1*i 1*j 1*k ="),
       "Error: the control file case.pst: prior information item 1 has more than 10 terms\n"},
      {replace("4 3 2 1 2", "400000000 3 2 1 2"),
       "Error: the control file case.pst ends before its 400000000 items of NPAR\n"},
      // PEST's one-word model command line.
      {replace("pre.bat post.bat\n", "model.bat\n"),
       "Error: the control file case.pst, line 29: the model command line holds 1 word (\"model.bat\"); it must hold "
       "two: PEST's model command, which is read and not run (the toolbox runs PLUVO itself), then the command handed "
       "to the system shell after every model run (true for nothing)\n"},
  });
}

// PEST's own layout: the optional values of each control-data line may be left out or given, and
// the toolbox's line follows the eighth.
const char* pest_control_data =
    "pcf\n"
    "* control data\n"
    "restart estimation\n"
    "4 3 2 1 2\n"
    "1 1 single point\n"
    "5.0 2.0 0.3 0.03 10\n"
    "3.0 3.0 0.001\n"
    "0.1\n"
    "30 0.01 3 3 0.01 3\n"
    "1 1 1\n"
    "1 1 0.9 2 0.5 project.prj\n";

// Reads the shortest layout and one with optional values added to six lines, and expects the same
// record from both.
TEST(ToolboxControlFile, ReadsPestsLayoutWithOrWithoutItsOptionalValues) {
  const std::string bare = std::string(pest_control_data) + after_control;
  std::string given = bare;
  // The edits are applied one after another to the same text, each to its first match. All the
  // matches lie in the control data, which comes before the other sections.
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"4 3 2 1 2\n", "4 3 2 1 2 0\n"},
                                 {"single point\n", "single point 1 0 0\n"},
                                 {"0.03 10\n", "0.03 10 999\n"},
                                 {"0.001\n", "0.001 0 1 3\n"},
                                 {"0.1\n", "0.1 0 2.0 noautomate\n"},
                                 {"1 1 1\n", "1 1 1 0 1 1\n"}})
    given.replace(given.find(from), from.size(), to);
  // A reader that took values one after another without regard to line ends would read the first
  // optional value as the start of the next line. The fields checked below therefore come from
  // lines on either side of the extended ones.
  for (const std::string& text : {bare, given}) {
    pluvo_test::scratch_dir dir;
    write_file("case.pst", text);
    toolbox_control c;
    ASSERT_EQ(read(c, "case"), 0) << text;
    EXPECT_EQ(c.npar, 4);
    EXPECT_EQ(c.ninsfle, 1);
    EXPECT_EQ(c.numlam, 10);
    EXPECT_DOUBLE_EQ(c.facorig, 0.001);
    EXPECT_DOUBLE_EQ(c.phiredswh, 0.1);
    EXPECT_EQ(c.nrelpar, 3);
    EXPECT_EQ(c.ieig, 1);
    EXPECT_EQ(c.method, 1);
    EXPECT_EQ(c.cyclic_columns, 2);
    EXPECT_EQ(c.project_file, "project.prj");
    // The last parameter has the right name only if the reader was still in step with the file
    // after the control data.
    EXPECT_EQ(c.parameters[4].name, "n");
  }
}

TEST(ToolboxControlFile, ControlDataAreRefusedNamingTheLineAndTheValue) {
  const std::string good = std::string(pest_control_data) + after_control;
  auto replace = [&](const std::string& from, const std::string& to) { return replaced(good, from, to); };
  expect_refused({
      // A PEST file without the toolbox's own line.
      {replace("1 1 0.9 2 0.5 project.prj\n", ""),
       "Error: the control file case.pst, line 11: found the section header \"* parameter groups\" where control "
       "data line 9 (the toolbox's own line) was expected: METHOD FULLUPDATE FULLTHRESH NCYCLIC REPULSION PROJECT\n"},
      {replace("1 1 single point\n", "1 1 single point 5.0\n"),
       "Error: the control file case.pst, line 5: control data value NUMCOM is not a whole number: 5.0\n"},
      {replace("3.0 3.0 0.001\n", "3.0 3.0 0.001 0.1\n"),
       "Error: the control file case.pst, line 7: control data value IBOUNDSTICK is not a whole number: 0.1\n"},
      {replace("0.03 10\n", "0.03\n"),
       "Error: the control file case.pst, line 6: control data line 4 ends before NUMLAM; PEST's line holds "
       "RLAMBDA1 RLAMFAC PHIRATSUF PHIREDLAM NUMLAM [JACUPDATE] [LAMFORGIVE] [DERFORGIVE]\n"},
      {replace("restart estimation\n", "restart estimation 4\n"),
       "Error: the control file case.pst, line 3: control data line 1 has 3 values; PEST's line holds at most 2: "
       "RSTFLE PESTMODE\n"},
      {replace("30 0.01 3 3 0.01 3\n", "30 0.01 3 3 0.01 x\n"),
       "Error: the control file case.pst, line 9: control data value NRELPAR is not a whole number: x\n"},
      {replace("0.1\n", "1.5\n"),
       "Error: the control file case.pst, line 8: control data value PHIREDSWH is 1.5; it must lie between 0 and 1\n"},
      {replace("1 1 0.9 2", "2 1 0.9 2"),
       "Error: the control file case.pst, line 11: control data value METHOD is 2; it must be 0 "
       "(Levenberg-Marquardt) or 1 (secant Levenberg-Marquardt)\n"},
      {replace("0.5 project.prj\n", "0.5\n"),
       "Error: the control file case.pst, line 11: control data line 9 ends before PROJECT; the toolbox's own line "
       "holds METHOD FULLUPDATE FULLTHRESH NCYCLIC REPULSION PROJECT\n"},
      {good.substr(0, good.find("1 1 1\n")),
       "Error: the control file case.pst ends before control data line 8 (ICOV ICOR IEIG [IRES] [JCOSAVE] "
       "[VERBOSEREC] [JCOSAVEITN] [REISAVEITN] [PARSAVEITN] [PARSAVERUN])\n"},
  });
}

}  // namespace
}  // namespace pluvo::toolbox
