// The time step of a long-term run, through the real project reader: its weather is read when
// the clock is on the hour, so a step (or a start within an hour) that never lands there is
// refused at once rather than stepping past the end of the weather for ever.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>

#include "run/scratch_dir.hpp"
#include "run/whole_project.hpp"
#include "soil/long_term_project.hpp"

namespace {

TEST(LongTermClock, AStepThatDoesNotDivideTheHourIsRefused) {
  const struct {
    const char* cards;  // replace TIMESTEP 60
    const char* message;  // "" when the run must end normally
  } cases[] = {
      {"TIMESTEP 70\n",
       "Error: Project card TIMESTEP gives 70; a long-term run reads its weather on the hour, so the time step must "
       "divide 3600 seconds evenly.\n"},
      {"TIMESTEP 60\nST_TIME_STEP 130\n", ""},
      {"TIMESTEP 130\nST_TIME_STEP 50\n", ""},
      {"TIMESTEP 60\nST_TIME_STEP 7\n",
       "Error: Project card ST_TIME_STEP gives 7; a long-term run reads its weather on the hour, so the time step "
       "must divide 3600 seconds evenly.\n"},
      {"TIMESTEP 90\n", ""},
      // A start within an hour: the steps from it must meet the next hour.
      {"TIMESTEP 90\nSTART_DATE 2020 6 1\nSTART_TIME 6 1\n",
       "Error: Project card START_DATE/START_TIME gives 2020 6 1 6:01; a long-term run reads its weather on the hour, "
       "so its start must lie a whole number of time steps (90 seconds) after the hour.\n"},
      {"TIMESTEP 90\nSTART_DATE 2020 6 1\nSTART_TIME 6 3\n", ""},
  };
  for (const auto& c : cases) {
    pluvo_test::scratch_dir dir;
    pluvo_test::write_long_term_inputs(3);
    pluvo_test::write_file("storms.gag", pluvo_test::two_storms());
    std::string cards = pluvo_test::long_term_cards(pluvo_test::redistribution_soil("0.2"));
    cards.replace(cards.find("TIMESTEP 60\n"), 12, c.cards);
    const auto r = pluvo_test::run_strip_cards(cards);
    EXPECT_EQ(r.stopped, *c.message != '\0') << c.cards << r.out;
    if (*c.message) EXPECT_NE(r.out.find(c.message), std::string::npos) << c.cards << r.out;
    else EXPECT_NE(r.out.find("simulation ended normally"), std::string::npos) << c.cards << r.out;
  }
}


// The hydrograph's time column is the decimal year as gauged series count it: 2 June 2026, 00:00
// is 2026 + 152/365 (the days before it), and each line is HYD_FREQ minutes of a 365-day year on.
TEST(LongTermClock, TheHydrographCountsTheDecimalYearFromTheFirstOfJanuary) {
  pluvo_test::scratch_dir dir;
  pluvo_test::write_long_term_inputs(2);
  std::string weather = pluvo_test::read_file("met.kal"), storms = pluvo_test::two_storms();
  for (std::string* text : {&weather, &storms})
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"2020 6 1 ", "2026 6 2 "}, {"2020 6 2 ", "2026 6 3 "}})
      for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at)) text->replace(at, from.size(), to);
  pluvo_test::write_file("met.kal", weather);
  pluvo_test::write_file("storms.gag", storms);
  const auto r = pluvo_test::run_strip_cards(pluvo_test::long_term_cards(pluvo_test::redistribution_soil("0.2")));
  ASSERT_FALSE(r.stopped) << r.out;
  std::istringstream hyd(pluvo_test::read_file("w.hyd"));
  double first = 0.0, second = 0.0, q = 0.0;
  ASSERT_TRUE(hyd >> first >> q >> second >> q);
  EXPECT_NEAR(first, 2026.4164, 0.0003);
  EXPECT_NEAR(first, 2026.0 + 152.0 / 365.0, 1e-8);
  EXPECT_NEAR(second - first, 5.0 / 525600.0, 1e-8);
}

}  // namespace
