// A run stopped by SIGTERM or SIGINT in the middle of a storm: the program ends the step under way,
// closes its outputs with what they hold, says in the summary's warnings when and by which signal
// it was stopped, and exits as the signal would have ended it (143, 130).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <tuple>

#include "output/text_lines.hpp"
#include "run/scratch_dir.hpp"
#include "run/whole_project.hpp"

namespace {

using pluvo_test::read_file;

// The program on w.prj, its console in run.out; the signal once the hydrograph has three lines.
// The status the program exits with, or -1 when it ended before the signal was sent.
int run_and_stop(int signal) {
  const pid_t child = fork();
  if (child == 0) {
    if (!std::freopen("run.out", "w", stdout) || !std::freopen("/dev/null", "r", stdin)) _exit(99);
    execl(PLUVO_BINARY, PLUVO_BINARY, "w.prj", static_cast<char*>(nullptr));
    _exit(98);
  }
  if (child < 0) return -2;
  bool sent = false;
  for (int wait = 0; wait < 6000 && !sent; wait++) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) return -1;
    if (pluvo_test::lines_of(read_file("w.hyd")).size() >= 3) {
      kill(child, signal);
      sent = true;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (!sent) kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

TEST(StopSignal, AStoppedRunSaysSoInItsSummaryAndExitsAsTheSignal) {
  for (const auto& [signal, name, status] : {std::tuple{SIGTERM, "SIGTERM", 143}, std::tuple{SIGINT, "SIGINT", 130}}) {
    pluvo_test::scratch_dir dir;
    pluvo_test::write_strip_grid();
    // Rain all along a run of 70 days at 10 s steps, an outlet line a minute: far longer than the test.
    std::string cards = pluvo_test::strip_cards();
    cards.replace(cards.find("TOT_TIME 30\n"), 12, "TOT_TIME 100000\n");
    cards.replace(cards.find("RAIN_DURATION 10\n"), 17, "RAIN_DURATION 100000\n");
    cards.replace(cards.find("HYD_FREQ 5\n"), 11, "HYD_FREQ 1\n");
    pluvo_test::write_file("w.prj", "PLUVOPROJECT\n" + cards);
    EXPECT_EQ(run_and_stop(signal), status) << name << "\n" << read_file("run.out");
    const std::string summary = read_file("w.sum");
    const std::string said = std::string(" by signal ") + name + "; the outputs end with that step.\n";
    const size_t at = summary.find("\n-The run was stopped at 2020/6/1 ");
    EXPECT_NE(at, std::string::npos) << summary;
    EXPECT_NE(summary.find(said, at), std::string::npos) << summary;
    EXPECT_NE(read_file("run.out").find(std::string(" by signal ") + name + ".\n"), std::string::npos)
        << read_file("run.out");
    // The outputs were closed whole: the hydrograph's last line is complete.
    const std::string hydrograph = read_file("w.hyd");
    ASSERT_FALSE(hydrograph.empty());
    EXPECT_EQ(hydrograph.back(), '\n');
    // The summary was written to its end, the run's whole-system balance included.
    EXPECT_NE(summary.find("Whole-system balance error="), std::string::npos) << summary;
  }
}

}  // namespace
