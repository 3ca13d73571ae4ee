/*
 * Checks the program's entry from two sides. The parser, the index printer and the message
 * functions are called directly with captured output, while the PluvoProgram tests start the built
 * binary through a shell and compare its text and exit status. Both sides share the usage text and
 * the banner, so a change to either in the program must be repeated here. The parser accepts some
 * counts that the program then refuses, which is why the two sides expect different things of
 * options such as -b0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "common/cpu_cores.hpp"
#include "common/process.hpp"
#include "run/entry.hpp"
#include "run/scratch_dir.hpp"

namespace {

using pluvo_test::run_command;
using pluvo_test::scratch_dir;
using pluvo_test::write_file;

// Every mode the command line knows, and nothing else.
const char* const usage_text =
    "\nUsage: pluvo [-option] inputfile\n\n"
    " A single argument is a project file, run once; an option takes effect only with the\n"
    " input file after it:\n\n"
    "      pluvo project_file           one run of the project file\n"
    "      pluvo -b[N] project_file     batch mode: N runs of the project file, numbered 0000_ on\n"
    "      pluvo -c sce_inputfile       SCE-UA calibration\n"
    "      pluvo -m[N] mc_inputfile     Monte Carlo calibration: N runs\n"
    "      pluvo -s sen_inputfile       sensitivity mode: 500 Monte Carlo runs\n"
    "      pluvo -slm control_file      estimation toolbox: Levenberg-Marquardt (/r after the\n"
    "                                   control file continues from its restart file)\n"
    "      pluvo -ms control_file       estimation toolbox: multistart\n"
    "      pluvo -tr control_file       estimation toolbox: trajectory repulsion\n"
    "      pluvo -mlsl control_file     estimation toolbox: multi-level single linkage\n"
    "      pluvo -v x                   version information (nothing is run)\n"
    "      pluvo -h x                   nothing is run\n\n"
    "  N is a count of runs (1 when left out); the calibration and control files are described\n"
    "  in README.md.\n\n";

// Built from the same process values the binary would use, since the thread total depends on the
// machine: with a thread_count of 8 on 4 usable cores the line says 4.
std::string banner() {
  char line[160];
  std::snprintf(line, sizeof line, "Parallel version of PLUVO (7.0 ) with SCE (OpenMP), %d total threads.\n",
                std::min(pluvo::thread_count, pluvo::usable_cores()));
  return line;
}

// The search resumes one character after each hit, so overlapping occurrences count too: "aa" is
// found twice in "aaa".
size_t count_of(const std::string& text, const std::string& token) {
  size_t n = 0;
  for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + 1)) n++;
  return n;
}

// One command line with what the parser must return and leave in its record. The result is the run
// count, or -1 when no mode fits, and mode 0 goes with that -1.
struct parse_case {
  std::vector<std::string> args;  // after the program name
  int result;
  int mode;
  const char* file_name;
  bool prints_usage;
};

TEST(ParseCommandLine, ModesInTheirOrderOfComparison) {
  // The near misses pin down how closely an option is compared: -slmx still selects mode 8 as a
  // prefix match, while -msx falls through to mode 6. A count that is not a number, as in -bx,
  // gives 1 here, and -b0 gives 0; refusing these is left to the program.
  const parse_case cases[] = {
      {{}, -1, 0, "", true},
      {{"-v"}, 1, 1, "-v", false},  // a single argument is always a project file
      {{"p.prj"}, 1, 1, "p.prj", false},
      {{"-v", "x"}, 1, 4, "", false},  // version: the name is not copied
      {{"-h", "x"}, 1, 5, "x", false},
      {{"-c", "sce.in"}, 1, 2, "sce.in", false},
      {{"-b", "p.prj"}, 1, 3, "p.prj", false},
      {{"-b3", "p.prj"}, 3, 3, "p.prj", false},
      {{"-bx", "p.prj"}, 1, 3, "p.prj", false},
      {{"-b0", "p.prj"}, 0, 3, "p.prj", false},
      {{"-m", "mc.in"}, 1, 6, "mc.in", false},
      {{"-m25", "mc.in"}, 25, 6, "mc.in", false},
      {{"-s", "sen.in"}, 1, 7, "sen.in", false},
      {{"-slm", "pest.in"}, 1, 8, "pest.in", false},
      {{"-slmx", "pest.in"}, 1, 8, "pest.in", false},
      {{"-ms", "ms.in"}, 1, 9, "ms.in", false},
      {{"-msx", "ms.in"}, 1, 6, "ms.in", false},  // only "-ms" exactly is multistart
      {{"-tr", "tr.in"}, 1, 10, "tr.in", false},
      {{"-tv", "tr.in"}, 1, 10, "tr.in", false},
      {{"-mlsl", "ml.in"}, 1, 11, "ml.in", false},
      {{"-mlsx", "ml.in"}, 1, 11, "ml.in", false},
      {{"-x", "p.prj"}, -1, 0, "", true},
      {{"p.prj", "extra"}, -1, 0, "", true},
  };
  for (const auto& c : cases) {
    std::vector<std::string> storage = {"pluvo"};
    storage.insert(storage.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    // The parser takes writable C strings, so the pointers go into the strings themselves. They
    // are collected after storage is complete, because a later insertion could move the strings
    // and leave the pointers dangling.
    for (auto& s : storage) argv.push_back(s.data());
    pluvo::command_line cl;
    // A mode that no case expects, so a parser that leaves the field untouched is noticed, also
    // where 0 is expected.
    cl.mode = 99;
    testing::internal::CaptureStdout();
    const int result = pluvo::parse_command_line(int(argv.size()), argv.data(), cl);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string label = storage.size() > 1 ? storage[1] : std::string("(none)");
    EXPECT_EQ(result, c.result) << label;
    EXPECT_EQ(cl.mode, c.mode) << label;
    EXPECT_STREQ(cl.file_name, c.file_name) << label;
    EXPECT_EQ(out, c.prints_usage ? std::string(usage_text) : std::string()) << label;
  }
}

// Each command line the usage text shows selects a mode, and together they select all eleven.
TEST(ParseCommandLine, TheUsageTextShowsEveryModeOnce) {
  std::set<int> modes;
  const std::string text = usage_text;
  // The six leading spaces pick out the example lines; the "Usage: pluvo" heading has a single
  // space before the name and does not match.
  const std::string lead = "      pluvo ";
  for (size_t at = text.find(lead); at != std::string::npos; at = text.find(lead, at + 1)) {
    // Cuts out the rest of the example line after the program name, so the first two words are the
    // option and its file, or the project file and the first word of its description.
    std::istringstream line(text.substr(at + lead.size(), text.find('\n', at) - at - lead.size()));
    std::string first, second;
    line >> first >> second;
    std::vector<std::string> storage = {"pluvo", first};
    // A line without an option is run with its file name alone, since a second argument would turn
    // it into an unknown option.
    if (first[0] == '-') {
      const size_t count = first.find("[N]");
      // The placeholder is replaced by a real count, so "-b[N]" is parsed as "-b2".
      if (count != std::string::npos) storage[1] = first.substr(0, count) + "2";
      storage.push_back(second);
    }
    std::vector<char*> argv;
    for (auto& a : storage) argv.push_back(a.data());
    pluvo::command_line cl;
    testing::internal::CaptureStdout();
    pluvo::parse_command_line(int(argv.size()), argv.data(), cl);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << first;
    // insert reports false for a mode already in the set, which catches two usage lines leading to
    // the same mode.
    EXPECT_TRUE(modes.insert(cl.mode).second) << first << " shows mode " << cl.mode << " twice";
  }
  EXPECT_EQ(modes, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST(ParseCommandLine, OverlongFileNameIsCut) {
  // Of the 3000 characters the first 2055 are kept and terminated; the cut is silent, and the
  // parser still reports one run.
  std::string prog = "pluvo", name(3000, 'a');
  char* argv[] = {prog.data(), name.data()};
  pluvo::command_line cl;
  EXPECT_EQ(pluvo::parse_command_line(2, argv, cl), 1);
  EXPECT_EQ(std::string(cl.file_name), std::string(2055, 'a'));
}

TEST(PrintIndexTriples, NumberOfAPositionAmongNonZeroCells) {
  // Row 0 and column 0 are padding, as positions count from 1. Row by row, the non-zero cells are
  // (1,2), (1,4), (2,1) and (2,4), numbered 1 to 4, so position (2,1) gets 3 and (1,4) gets 2.
  int r0[] = {0, 0, 0, 0, 0}, r1[] = {0, 0, 5, 0, 7}, r2[] = {0, 3, 0, 0, 9};
  int* grid[] = {r0, r1, r2};
  const int rows[] = {2, 1, 1}, cols[] = {1, 4, 1};
  // Starting from -1 tells an entry that was not written from one that was; the third position,
  // (1,1), is a zero cell and also prints nothing.
  int numbers[] = {-1, -1, -1};
  testing::internal::CaptureStdout();
  for (int k = 0; k < 3; k++) pluvo::print_index_triples(grid, 2, 4, 3, rows, cols, numbers, k);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "2  1   3 \n1  4   2 \n");
  EXPECT_EQ(numbers[0], 3);
  EXPECT_EQ(numbers[1], 2);
  EXPECT_EQ(numbers[2], -1);  // a zero cell leaves its entry alone
}

TEST(MessageOut, FormatsUnlessQuiet) {
  testing::internal::CaptureStdout();
  const int n = pluvo::message_out("\nTotal times a value was replaced: %d\n\n", 7);
  const std::string expected = "\nTotal times a value was replaced: 7\n\n";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
  // The return value is the number of characters printed, as with printf, and it is 0 when the
  // console is quiet.
  EXPECT_EQ(n, int(expected.size()));
  pluvo::quiet_console = true;
  testing::internal::CaptureStdout();
  EXPECT_EQ(pluvo::message_out("%d\n", 7), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // The flag is process-wide; left on, it would silence the output that later tests in the same
  // process look for.
  pluvo::quiet_console = false;
}

TEST(WriteLogMessage, TextIsNeverAFormat) {
  std::FILE* log = std::tmpfile();
  testing::internal::CaptureStdout();
  // Used as a format, the text would make printf read arguments that were not passed. It must
  // reach both the console and the log with its percent signs intact.
  pluvo::write_log_message(log, "100%s done %d\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "100%s done %d\n");
  // A stream open for both reading and writing has to be repositioned before it is read after a
  // write.
  std::rewind(log);
  // The buffer starts zeroed and one byte is held back from the read, so the 14 bytes of text are
  // followed by a terminator for the string comparison.
  char buffer[64] = {};
  EXPECT_EQ(std::fread(buffer, 1, sizeof buffer - 1, log), 14u);
  EXPECT_STREQ(buffer, "100%s done %d\n");
  std::fclose(log);
}

// The built program, as a user starts it.
TEST(PluvoProgram, UsageAndVersion) {
  scratch_dir dir;
  int status = -1;
  // Without arguments the usage text is an answer and the exit status is 0; an unknown option
  // prints the same text but ends with 1.
  EXPECT_EQ(run_command(std::string(PLUVO_BINARY), status), banner() + usage_text);
  EXPECT_EQ(status, 0);
  const std::string version = run_command(std::string(PLUVO_BINARY) + " -v x", status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(version.rfind(banner() + "\n    -- PLUVO version 7.00  --\n \n", 0), 0u) << version;
  const std::string tail = "Intended for use with VOK Version 9.0 or higher\n \n";
  // Guards the subtraction below: with output shorter than the tail, the unsigned difference would
  // wrap round and substr would throw.
  ASSERT_GE(version.size(), tail.size());
  EXPECT_EQ(version.substr(version.size() - tail.size()), tail);
  EXPECT_EQ(run_command(std::string(PLUVO_BINARY) + " -h x", status), banner());
}

TEST(PluvoProgram, BatchAnnouncesItsRunsAndStopsWhenEveryRunWouldBeRefused) {
  scratch_dir dir;
  write_file("p.prj", "PLUVOPROJECT\nTIMESTEP 10\nOUTSLOPE 0.01\nHYD_FREQ 1\nMAP_FREQ 60\nSTART_DATE 2020 6 1\nSTART_TIME 10 0\nOVERTYPE 1\nRAIN_INTENSITY 10\nRAIN_DURATION 30\n");
  const struct {
    const char* option;
    size_t runs;
  } cases[] = {{"-b3", 3}, {"-b", 1}};
  for (const auto& c : cases) {
    int status = -1;
    const std::string out = run_command(std::string(PLUVO_BINARY) + " " + c.option + " p.prj", status);
    char line[96];
    std::snprintf(line, sizeof line, "PLUVO is running in batch mode, and is running %d runs...\n", int(c.runs));
    EXPECT_EQ(out.rfind(banner() + line, 0), 0u) << out;
    // This project lacks its mask, so run 0 is refused before any replacement value is read:
    // every later run would meet the same fault, and the batch stops after the first.
    EXPECT_EQ(count_of(out, "Run time: "), 1u) << c.option;
    // With -b there is no later run to save, so the message about the batch is expected for -b3
    // alone.
    EXPECT_EQ(count_of(out, "Error: Run 0 of the batch was refused before it started"), c.runs > 1 ? 1u : 0u) << out;
  }
}

// A count that cannot be run or an option that names no mode stops before any run, with exit 1.
TEST(PluvoProgram, RefusesBadCountsAndUnknownOptions) {
  scratch_dir dir;
  write_file("p.prj", "PLUVOPROJECT\n");
  // Both ends of the range are tried, as are counts that are only partly numbers: "2x" is refused
  // as a whole and not read as 2. The message repeats the option as it was typed.
  const struct {
    const char* option;
    std::string message;
  } cases[] = {
      {"-b-1", "Error: The run count -1 of option -b-1 is outside 1 to 1000000; nothing was run.\n"},
      {"-b0", "Error: The run count 0 of option -b0 is outside 1 to 1000000; nothing was run.\n"},
      {"-b2000000", "Error: The run count 2000000 of option -b2000000 is outside 1 to 1000000; nothing was run.\n"},
      {"-m-5", "Error: The run count -5 of option -m-5 is outside 1 to 1000000; nothing was run.\n"},
      {"-b2x", "Error: The run count \"2x\" of option -b2x is not a whole number; nothing was run.\n"},
      {"-mten", "Error: The run count \"ten\" of option -mten is not a whole number; nothing was run.\n"},
      {"-z", std::string(usage_text) + "Error: Unknown option -z on the command line; nothing was run.\n"},
  };
  for (const auto& c : cases) {
    int status = -1;
    const std::string out = run_command(std::string(PLUVO_BINARY) + " " + c.option + " p.prj", status);
    // The whole output is compared, so any line from a run that had started after all would make
    // the test fail.
    EXPECT_EQ(out, banner() + c.message) << c.option;
    EXPECT_EQ(status, 1) << c.option;
  }
}

TEST(PluvoProgram, WebModeHeaderAndFormEcho) {
  scratch_dir dir;
  const std::string web = dir.path("pluvo_web");
  // The web mode follows from the name the program is started under. A link with another name
  // gives the same binary a second behaviour without a copy.
  ASSERT_EQ(symlink(PLUVO_BINARY, web.c_str()), 0);
  const std::string head =
      "Content-Type:text/text;charset=iso-8859-1\r\n\n"
      "<title>PLUVO Test Case</title><body><P> Web version of PLUVO (7.0 ) with SCE starting...</P><P>";
  // CONTENT_LENGTH says how much form data to read: 5 gives the first five characters, "name=",
  // and 40 goes beyond the line and stops at its end. A length that is too large, negative or not
  // a number gets the error paragraph, and the page is still closed with status 0.
  const struct {
    const char* length;
    const char* echo;
  } cases[] = {
      {"5", "name="},
      {"40", "name=value"},  // the form data stops at its line end
      {"2000", "<P>Error in invocation - wrong FORM probably."},
      {"-1", "<P>Error in invocation - wrong FORM probably."},
      {"x", "<P>Error in invocation - wrong FORM probably."},
  };
  for (const auto& c : cases) {
    int status = -1;
    const std::string out = run_command(std::string("printf 'name=value\\nrest' | CONTENT_LENGTH=") + c.length +
                                            " " + web + " -h x",
                                        status);
    EXPECT_EQ(out, head + c.echo + "</P></body>\n") << c.length;
    EXPECT_EQ(status, 0);
  }
  int status = -1;
  // An absent length is treated like an unusable one.
  EXPECT_EQ(run_command("unset CONTENT_LENGTH; " + web + " -h x", status),
            head + "<P>Error in invocation - wrong FORM probably.</P></body>\n");
}

}  // namespace

namespace {

TEST(PluvoProgram, ReportedErrorsSetTheExitStatus) {
  // A complete one-cell project, so each case fails or warns through the cards it adds. The added
  // HYD_FREQ 0 comes after the 1 given here and takes its place, which brings up the warning.
  const std::string base =
      "PLUVOPROJECT\nTIMESTEP 10\nTOT_TIME 10\nOUTSLOPE 0.01\nHYD_FREQ 1\nMAP_FREQ 60\nSTART_DATE 2020 6 1\nSTART_TIME 10 0\nOVERTYPE 1\nRAIN_INTENSITY 10\nRAIN_DURATION 30\n"
      "WATERSHED_MASK one.msk\nELEVATION one.ele\nGRIDSIZE 10\nROWS 1\nCOLS 1\nOUTROW 1\nOUTCOL 1\n"
      "SUMMARY one.sum\nOUTLET_HYDRO one.hyd\n";
  const std::string one_cell = "north: 10\nsouth: 0\neast: 10\nwest: 0\nrows: 1\ncols: 1\n";
  const struct {
    const char* label;
    std::string project;  // empty: no project file at all
    const char* message;
    int status;
  } cases[] = {
      {"roughness twice", base + "ROUGHNESS n.asc\nMANNING_N 0.03\n",
       "\nError: You have specified both spatially-varied and uniform Manning roughness\nusing both the ROUGHNESS "
       "and MANNING_N project file cards.  Only one of\nthese may be specified.  Select only one option.\n",
       1},
      {"no hydrograph interval", base + "HYD_FREQ 0\nMANNING_N 0.03\n",
       "\nWarning: Write hydrograph time step not specified, defaulting to 1 hour.\n", 0},
      {"no project file", "", "\nError: The specified project file was not found.\n", 1},
  };
  for (const auto& c : cases) {
    scratch_dir dir;
    // An empty text stands for no file, which differs from writing an empty project file.
    if (!c.project.empty()) write_file("p.prj", c.project);
    write_file("one.msk", one_cell + "1\n");
    write_file("one.ele", one_cell + "5\n");
    int status = -1;
    const std::string out = run_command(std::string(PLUVO_BINARY) + " p.prj 2>/dev/null", status);
    EXPECT_NE(out.find(c.message), std::string::npos) << c.label << "\n" << out;
    // The warning lets the run start and exit with 0, while both errors stop it before the loop
    // and exit with 1; so the expected status also tells whether the loop's line must appear.
    EXPECT_EQ(out.find("Running....") != std::string::npos, c.status == 0) << c.label;
    EXPECT_EQ(status, c.status) << c.label;
    // Only a run that started keeps its run time.
    EXPECT_EQ(pluvo_test::read_file("out_time.out").rfind("total time (s): ", 0) == 0, c.status == 0) << c.label;
  }
}

}  // namespace
