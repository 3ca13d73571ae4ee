/*
 * Checks how error codes become messages on the console, in the log and on the error stream, and
 * what the reporter leaves in the code and flags. Most tests fill a record of their own and pass
 * it to report_error, while set_error and stop_run work on the shared error_state. The log is
 * reached through the global pointer error_log_file, which the tests aim at a temporary file and
 * reset before closing it. Two tests report from parallel loops to check that messages stay whole.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/checked_file.hpp"
#include "common/error_state.hpp"

namespace {

// Reads the stream from its start and leaves it at the end. The rewind also permits the change
// from writing to reading on the same stream. The int c keeps EOF distinct from a byte of value
// 255.
std::string contents(std::FILE* f) {
  std::string text;
  std::rewind(f);
  for (int c; (c = std::fgetc(f)) != EOF;) text.push_back(char(c));
  return text;
}

// One report: the record and settings going in, then the three outputs and the fields expected
// afterwards. Console and log are separate because a fatal error adds its closing line to the
// console only, and the pause prompt goes to the error stream.
struct report_case {
  const char* label;
  int code;
  const char* kind;
  const char* name;
  int arg1, arg2;
  int terminate_before;
  bool pause;
  bool log_open;
  const char* console;
  const char* log;
  const char* error_stream;
  int code_after, terminate_after, fatal_after;
};

const char* const w55 = "\nWarning: Write hydrograph time step not specified, defaulting to 1 hour.\n";
const char* const e200 = "\nProgram termanated due to invalid channel input file chan.dat\n";
const char* const pause_line = "Program terminated.  Hit any key to continue.\n";

// A warning leaves the stop flag at 0 and an ordinary error sets it to 1; both reset the code to
// 0. Fatal codes 200 and 300 stay in the record and set the fatal flag too. An unlisted positive
// code still stops the run, printing just an empty line. Zero and negative codes print nothing,
// and zero leaves a flag that was already 1 as it was.
TEST(ReportError, CodesFlagsConsoleAndLog) {
  const report_case cases[] = {
      {"warning", 55, "", "", 0, 0, 0, false, true, w55, w55, "", 0, 0, 0},
      {"warning before the log is open", 55, "", "", 0, 0, 0, false, false, w55, "", "", 0, 0, 0},
      {"already printed", 4000, "", "", 0, 0, 0, false, true, "\n", "\n", "", 0, 1, 0},
      {"warning already printed", 301, "", "", 0, 0, 0, false, true, "\n", "\n", "", 0, 0, 0},
      {"unlisted", 250, "", "", 0, 0, 0, false, true, "\n", "\n", "", 0, 1, 0},
      {"unlisted gap", 129, "", "", 0, 0, 0, false, true, "\n", "\n", "", 0, 1, 0},
      {"no code keeps the flag", 0, "", "", 0, 0, 1, false, true, "", "", "", 0, 1, 0},
      {"negative code", -3, "", "", 0, 0, 0, false, true, "", "", "", 0, 0, 0},
      {"percent in the names", 4, "elev%s", "100%d_%n.asc", 0, 0, 0, false, true,
       "\nError: Unable to open elev%s file.\n  (File: 100%d_%n.asc)\n",
       "\nError: Unable to open elev%s file.\n  (File: 100%d_%n.asc)\n", "", 0, 1, 0},
      {"the messages' field marks in the names", 49, "{name}.out", "{kind}{arg1}.loc", 7, 0, 0, false, true,
       "\nError: Can't open concentration location output file: {name}.out\nYou specify the name of the output file "
       "which will contain the concentration\nordinates at the points specified in the file {kind}{arg1}.loc\nThis is "
       "done by using the OUT_CON_LOCATION card in the project file.\n",
       "\nError: Can't open concentration location output file: {name}.out\nYou specify the name of the output file "
       "which will contain the concentration\nordinates at the points specified in the file {kind}{arg1}.loc\nThis is "
       "done by using the OUT_CON_LOCATION card in the project file.\n",
       "", 0, 1, 0},
      {"two numbers", 71, "", "map.asc", 3, -4, 0, false, true,
       "\nIndex ID exceeds table limit, file: map.asc [row 3:col -4]\n",
       "\nIndex ID exceeds table limit, file: map.asc [row 3:col -4]\n", "", 0, 1, 0},
      {"fatal without pause", 200, "", "chan.dat", 0, 0, 0, false, true,
       "\nProgram termanated due to invalid channel input file chan.dat\nPLUVO Terminated.\n", e200, "", 200, 1, 1},
      {"fatal with pause", 300, "", "drains", 0, 0, 0, true, true,
       "\nProgram termanated due to NaN in the non-SUPERLINK drain system drains\nPLUVO Terminated.\n",
       "\nProgram termanated due to NaN in the non-SUPERLINK drain system drains\n", pause_line, 300, 1, 1},
  };
  for (const auto& c : cases) {
    pluvo::error_state_record state;
    state.error_code = c.code;
    state.error_terminate = c.terminate_before;
    state.error_file_kind = c.kind;
    state.error_file_name = c.name;
    state.error_arg1 = c.arg1;
    state.error_arg2 = c.arg2;
    pluvo::pause_on_exit = c.pause;
    pluvo::checked_file log;
    // The temporary file vanishes by itself once closed, so the cases leave nothing on disk.
    log.stream = log.guard = std::tmpfile();
    // A null pointer stands for a log that is not open yet. The temporary file then stays empty,
    // and the same comparison below serves both situations.
    pluvo::error_log_file = c.log_open ? &log : nullptr;

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    pluvo::report_error(state);  // standard input is not a terminal here: no wait
    const std::string error_stream = testing::internal::GetCapturedStderr();
    const std::string console = testing::internal::GetCapturedStdout();

    EXPECT_EQ(console, c.console) << c.label;
    EXPECT_EQ(contents(log.stream), c.log) << c.label;
    EXPECT_EQ(error_stream, c.error_stream) << c.label;
    EXPECT_EQ(state.error_code, c.code_after) << c.label;
    EXPECT_EQ(state.error_terminate, c.terminate_after) << c.label;
    EXPECT_EQ(state.error_fatal, c.fatal_after) << c.label;
    // The log is local to this pass of the loop, so the global pointer must let go of it before it
    // is closed and goes out of scope.
    pluvo::error_log_file = nullptr;
    pluvo::checked_file_close(log);
  }
  // The last case turned the pause on; left so, it would change fatal reports in later tests.
  pluvo::pause_on_exit = false;
}

TEST(ReportError, EveryWarningClearsTheStopFlag) {
  for (int code : {14, 16, 17, 39, 41, 55, 95, 96, 301}) {
    pluvo::error_state_record state;
    state.error_code = code;
    testing::internal::CaptureStdout();
    pluvo::report_error(state);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(state.error_terminate, 0) << code;
    EXPECT_EQ(state.error_code, 0) << code;
    // Code 301 stands for a warning whose text was printed earlier, so its report is an empty line
    // with no word to find.
    if (code != 301) {
      EXPECT_NE(out.find("Warning"), std::string::npos) << code;
    }
  }
}

TEST(ReportError, ReportsFromAParallelLoopPrintWhole) {
  testing::internal::CaptureStdout();
#pragma omp parallel for schedule(static) num_threads(8)
  // Each pass has its own record, so the threads meet only in the reporter's output.
  for (int i = 0; i < 64; i++) {
    pluvo::error_state_record state;
    state.error_code = 59;
    state.error_file_name = "out.txt";
    pluvo::report_error(state);
  }
  const std::string out = testing::internal::GetCapturedStdout();
  std::string expected;
  // The 64 messages are identical, so their order does not matter, but a message split by another
  // thread's text would break the equality.
  for (int i = 0; i < 64; i++) expected += "\nError: Can't open output file: out.txt\n";
  EXPECT_EQ(out, expected);
}

// The stop flag is already 1 before any report is made. The message text lacks the empty line that
// report_error prints ahead of it.
TEST(SetError, StoresCodeStopFlagAndNames) {
  pluvo::set_error(4, "elevation data", "dem.asc");
  EXPECT_EQ(pluvo::error_state.error_code, 4);
  EXPECT_EQ(pluvo::error_state.error_terminate, 1);
  EXPECT_EQ(pluvo::error_message_text(pluvo::error_state),
            "Error: Unable to open elevation data file.\n  (File: dem.asc)\n");
}

}  // namespace

namespace {

// The one way to stop a run with a message: on the console and in the log, the reporter's line
// after it, the run stopped; data is never a format, and workers of a loop print whole lines.
TEST(StopRun, PrintsLogsAndStopsTheRun) {
  pluvo::checked_file log;
  log.stream = log.guard = std::tmpfile();
  pluvo::error_log_file = &log;
  testing::internal::CaptureStdout();
  // Only the first argument is a format: its doubled percent prints as one, while the %s inside
  // the file name comes out unchanged.
  pluvo::stop_run("Cell %d of %s is 100%% wet\n", 7, "w%s.msk");
#pragma omp parallel for schedule(static) num_threads(8)
  for (int i = 0; i < 16; i++) pluvo::stop_run("worker stop\n");
  const std::string console = testing::internal::GetCapturedStdout();
  // The first call finishes before the loop starts, so its text leads. The second line end is the
  // one the reporter adds after the message.
  std::string expected = "Cell 7 of w%s.msk is 100% wet\n\n";
  for (int i = 0; i < 16; i++) expected += "worker stop\n\n";
  EXPECT_EQ(console, expected);
  EXPECT_EQ(contents(log.stream), expected);
  EXPECT_EQ(pluvo::error_state.error_terminate, 1);
  pluvo::error_log_file = nullptr;
  pluvo::checked_file_close(log);
}

}  // namespace
