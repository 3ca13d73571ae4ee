// The aquifer's step against the time loop's, through the real project reader: the aquifer steps
// on a pass of the loop that reaches its time, so a step the loop never reaches is refused at
// once, naming both steps, rather than leaving the aquifer idle between storms.
#include <gtest/gtest.h>

#include <string>

#include "aquifer_strip.hpp"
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

}  // namespace
