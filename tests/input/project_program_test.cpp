/*
 * Runs the built program as a separate process on small project files and checks what it prints,
 * its exit status and the files it leaves. Each test first enters a scratch folder, because the
 * project file and the outputs are named relative to the current directory. A project text is a
 * first line plus cards; it goes through run_project, and the captured text is then searched for
 * messages in their expected order.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "run/scratch_dir.hpp"
#include "run/whole_project.hpp"

namespace {

using pluvo_test::read_file;
using pluvo_test::run_command;
using pluvo_test::scratch_dir;
using pluvo_test::write_file;

const std::string cards =
    "TIMESTEP 10\nTOT_TIME 60\nOUTSLOPE 0.01\nHYD_FREQ 1\nMAP_FREQ 60\nSTART_DATE 2020 6 1\nSTART_TIME 10 0\nOVERTYPE 1\nRAIN_INTENSITY 10\nRAIN_DURATION 30\n";

struct program_output {
  std::string out;  // standard output and error together
  int status = 0;
};

// The redirection folds standard error into the captured text, so messages of both streams can be
// searched together. Each call overwrites p.prj.
program_output run_project(const std::string& text) {
  write_file("p.prj", text);
  program_output r;
  r.out = run_command(std::string(PLUVO_BINARY) + " p.prj 2>&1", r.status);
  return r;
}

// Each search starts where the previous part was found, so the parts must begin in the given
// order, though neighbours may share characters.
bool holds_in_order(const std::string& text, std::initializer_list<const char*> parts) {
  std::size_t at = 0;
  for (const char* p : parts) {
    at = text.find(p, at);
    if (at == std::string::npos) return false;
  }
  return true;
}

TEST(PluvoProject, AWrongFormatLineStopsTheRun) {
  scratch_dir dir;
  for (const std::string first : {"PLUVOPROJECT \n", "pluvoproject\n"}) {
    // Both cases share one folder, so a leftover timing file would spoil the check at the end of
    // the loop.
    std::remove("out_time.out");
    const program_output r = run_project(first + cards);
    // Only the line end is cut: the blank after PLUVOPROJECT stays and must appear inside the
    // quotes of the message.
    const std::string line = first.substr(0, first.size() - 1);
    EXPECT_TRUE(holds_in_order(r.out, {"File Does not Appear to be a Valid PLUVO/FLUMOX Project file\n"
                                       "Its first line must be PLUVOPROJECT (or FLUMOXPROJECT), alone and in upper "
                                       "case; the first line of p.prj is \"",
                                       (line + "\".\nPLUVO Terminating....\n").c_str()}))
        << r.out;
    EXPECT_EQ(r.out.find("dos2unix"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Running...."), std::string::npos);
    EXPECT_EQ(r.status, 1);
    // A run that never started leaves no timing file.
    EXPECT_FALSE(std::filesystem::exists("out_time.out"));
  }
}

// A project saved with Windows line ends runs as the same project with Unix ones, to the byte.
TEST(PluvoProject, WindowsLineEndsRunLikeUnixOnes) {
  scratch_dir dir;
  pluvo_test::write_strip_grid();
  const std::string lf = "PLUVOPROJECT\n" + pluvo_test::strip_cards();
  std::string crlf;
  for (char ch : lf) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  std::string hydrograph[2], summary[2];
  for (int k = 0; k < 2; ++k) {
    const program_output r = run_project(k == 0 ? lf : crlf);
    EXPECT_EQ(r.status, 0) << r.out;
    // The second run writes the same file names, so the results are kept before it starts.
    hydrograph[k] = read_file("w.hyd");
    summary[k] = read_file("w.sum");
  }
  // Two empty hydrographs would also compare equal.
  EXPECT_FALSE(hydrograph[0].empty());
  EXPECT_EQ(hydrograph[1], hydrograph[0]);
  EXPECT_EQ(summary[1], summary[0]);
}

TEST(PluvoProject, UnknownCardsAndThreadCards) {
  scratch_dir dir;
  program_output r = run_project("PLUVOPROJECT\nRAINFALL 3\n" + cards);
  EXPECT_TRUE(holds_in_order(r.out, {"Warning: unknown card found in the project file: rainfall\n",
                                     "finished reading project file"}))
      << r.out;

  // The thread count holds from the card on: one thread drops the process number from the run line.
  r = run_project("PLUVOPROJECT\nNUM_THREADS 4\n" + cards);
  EXPECT_TRUE(holds_in_order(r.out, {"Setting the thread level to 4.\n", "0: Run time:"})) << r.out;
  r = run_project("PLUVOPROJECT\nNUM_THREADS 1\n" + cards);
  EXPECT_TRUE(holds_in_order(r.out, {"Setting the thread level to 1.\n", "\nRun time:"})) << r.out;
}

}  // namespace
