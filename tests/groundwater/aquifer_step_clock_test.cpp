// The aquifer's step against the time loop's, through the real project reader: the aquifer steps
// on a pass of the loop that reaches its time, so a step the loop never reaches is refused at
// once, naming both steps, rather than leaving the aquifer idle between storms.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "aquifer_strip.hpp"
#include "soil/long_term_project.hpp"
#include "run/scratch_dir.hpp"
#include "run/whole_project.hpp"

namespace {

TEST(AquiferStepClock, AStepTheLoopNeverReachesIsRefused) {
  const struct {
    const char* loop;     // replaces TIMESTEP 10
    const char* aquifer;  // replaces GW_TIMESTEP 60
    const char* message;  // "" when the run must end normally
  } cases[] = {
      {"TIMESTEP 60\n", "GW_TIMESTEP 5000\n",
       "Error: Project card GW_TIMESTEP gives 5000; the aquifer steps on passes of the time loop, so its step must be "
       "a whole multiple of the time step (TIMESTEP 60 seconds).\n"},
      {"TIMESTEP 60\n", "GW_TIMESTEP 7000\n",
       "Error: Project card GW_TIMESTEP gives 7000; the aquifer steps on passes of the time loop, so its step must be "
       "a whole multiple of the time step (TIMESTEP 60 seconds).\n"},
      {"TIMESTEP 10\nST_TIME_STEP 7\n", "GW_TIMESTEP 60\n",
       "Error: Project card GW_TIMESTEP gives 60; the aquifer steps on passes of the time loop, so its step must be "
       "a whole multiple of the time step (ST_TIME_STEP 7 seconds).\n"},
      {"TIMESTEP 60\n", "GW_TIMESTEP 120\n", ""},
      {"TIMESTEP 10\nST_TIME_STEP 5\n", "GW_TIMESTEP 60\n", ""},
  };
  for (const auto& c : cases) {
    pluvo_test::scratch_dir dir;
    std::string cards = pluvo_test::strip_cards() + pluvo_test::write_aquifer_strip();
    cards.replace(cards.find("TIMESTEP 10\n"), 12, c.loop);
    cards.replace(cards.find("GW_TIMESTEP 60\n"), 15, c.aquifer);
    const auto r = pluvo_test::run_strip_cards(cards);
    EXPECT_EQ(r.stopped, *c.message != '\0') << c.loop << c.aquifer << r.out;
    if (*c.message) EXPECT_NE(r.out.find(c.message), std::string::npos) << c.loop << c.aquifer << r.out;
    else EXPECT_NE(r.out.find("finished event"), std::string::npos) << c.loop << c.aquifer << r.out;
  }
}

// A step shorter than the loop's, the one-second default among them, is taken with every pass of
// the loop: the run is the one whose aquifer step is the loop step, and its aquifer moves.
TEST(AquiferStepClock, AShorterStepIsTakenWithTheLoop) {
  std::string summaries[3];
  const char* aquifer[] = {"GW_TIMESTEP 10\n", "GW_TIMESTEP 3\n", ""};
  for (int k = 0; k < 3; ++k) {
    pluvo_test::scratch_dir dir;
    std::string cards = pluvo_test::strip_cards() + pluvo_test::write_aquifer_strip();
    cards.replace(cards.find("GW_TIMESTEP 60\n"), 15, aquifer[k]);
    const auto r = pluvo_test::run_strip_cards(cards);
    ASSERT_FALSE(r.stopped) << aquifer[k] << r.out;
    summaries[k] = pluvo_test::read_file("w.sum");
  }
  EXPECT_EQ(summaries[1], summaries[0]);
  EXPECT_EQ(summaries[2], summaries[0]);
  EXPECT_NE(pluvo_test::number_after(summaries[0], "Total inputs to groundwater="), 0.0) << summaries[0];
}

// The stream-aquifer exchange file gives, per point, the mean over each hydrograph interval of
// the exchange rate, whatever the aquifer's step: over every node of the network, its lines times
// the interval add up to the net exchange the summary books, in an event run and in a continuous
// one whose aquifer steps every tenth pass of the loop.
TEST(AquiferStepClock, TheExchangeFileAveragesOverTheIntervalWhateverTheAquifersStep) {
  const struct {
    bool continuous;
    const char* aquifer;  // replaces GW_TIMESTEP 60
  } cases[] = {{false, "GW_TIMESTEP 10\n"}, {false, "GW_TIMESTEP 60\n"}, {true, "GW_TIMESTEP 600\n"}};
  for (const auto& c : cases) {
    pluvo_test::scratch_dir dir;
    pluvo_test::write_file("g.loc", "4\n1 1\n1 2\n2 1\n2 2\n");
    const std::string aquifer = pluvo_test::write_aquifer_strip() + "IN_GWFLUX_LOCATION g.loc\nOUT_GWFLUX_LOCATION g.out\n";
    std::string cards = c.continuous ? pluvo_test::long_term_cards(aquifer) : pluvo_test::strip_cards() + aquifer;
    if (c.continuous) pluvo_test::write_long_term_inputs(2);
    cards.replace(cards.find("GW_TIMESTEP 60\n"), 15, c.aquifer);
    const auto r = pluvo_test::run_strip_cards(cards);
    ASSERT_FALSE(r.stopped) << c.aquifer << r.out;
    std::istringstream lines(pluvo_test::read_file("g.out"));
    double summed = 0.0;
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
      std::istringstream in(line);
      double time = 0.0;
      in >> time;
      for (double q = 0.0; in >> q;) summed += q * 5.0 * 60.0;  // HYD_FREQ 5
    }
    EXPECT_GE(count, 7) << c.aquifer;
    const std::string summary = pluvo_test::read_file("w.sum");
    const double net = pluvo_test::number_after(summary, "Total flux from gw to river=") -
                       pluvo_test::number_after(summary, "Total flux from river to gw=");
    ASSERT_GT(std::fabs(net), 0.01) << c.aquifer << summary;
    EXPECT_NEAR(summed / net, 1.0, 0.02)
        << c.continuous << c.aquifer << " lines add up to " << summed << " m3, the summary books " << net;
  }
}

}  // namespace
