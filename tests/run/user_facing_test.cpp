// What a user meets around a run on the strip: warnings the console gives reach the summary, a
// folder of numbered maps holds one run's series, a map interval shorter than a step is refused,
// and SUPER_QUIET keeps the console silent.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <iterator>
#include <set>
#include <string>
#include <utility>

#include "common/process.hpp"
#include "run/card_fixtures.hpp"
#include "run/scratch_dir.hpp"
#include "run/whole_project.hpp"

namespace {

using pluvo_test::read_file;
using pluvo_test::write_file;

// The strip's warnings section of the summary (the run's, the last one written).
std::string last_warnings(const std::string& summary) {
  const size_t at = summary.rfind("THE FOLLOWING WARNINGS ARE GIVEN:\n");
  if (at == std::string::npos) return "";
  return summary.substr(at, summary.find("\n\n", at) - at + 1);
}

// Green and Ampt on the strip with its initial moisture above the porosity in all six cells: six
// warnings on the console, one line for them in the summary's warnings.
TEST(UserFacing, ConsoleWarningsReachTheSummaryOncePerKind) {
  pluvo_test::scratch_dir dir;
  const pluvo_test::project_result r = pluvo_test::run_strip_project(
      "GREEN_AMPT\nCONDUCTIVITY k.map\nCAPILLARY h.map\nPOROSITY p.map\nMOISTURE w.map\n", [] {
        for (const auto& [name, value] :
             {std::pair{"k.map", "1"}, std::pair{"h.map", "10"}, std::pair{"p.map", "0.45"}, std::pair{"w.map", "0.6"}})
          write_file(name, pluvo_test::strip_map(value));
      });
  ASSERT_FALSE(r.stopped) << r.out;
  EXPECT_NE(r.out.find("Warning: initial water content > phi at grid 6\n"), std::string::npos) << r.out;
  const std::string warnings = last_warnings(read_file("w.sum"));
  EXPECT_NE(warnings.find("-Initial soil moisture above the porosity, lowered to it: 6 warning(s) on the console, the "
                          "first: initial water content > phi at grid 1\n"),
            std::string::npos)
      << warnings;
  EXPECT_EQ(warnings.find("No Warnings."), std::string::npos) << warnings;
}

// Warnings the console gives by other paths than the lowered moisture's (the numbered reporter, a
// card that cannot act, a card read otherwise than it was meant, a lake at its largest extent):
// each kind is one line of the summary's warnings with its count and its first text.
struct console_warning_case {
  const char* name;
  std::function<std::string()> project;  // writes the inputs, returns the cards
  std::string console;                   // a warning the console gives
  std::string summary;                   // its kind's line among the summary's warnings
};

std::ostream& operator<<(std::ostream& o, const console_warning_case& c) { return o << c.name; }

// The strip's lake starting at 10.6 m, over both of its listed cells.
std::string full_lake() {
  const std::string cards = pluvo_test::lake_strip();
  write_file("c.chn", pluvo_test::with_card(read_file("c.chn"), "INITWSE 10.15\n", "INITWSE 10.6\n"));
  return cards;
}

// The strip's cards at another time step, with one card's value changed.
std::string strip_at_step(const std::string& step, const std::string& from, const std::string& to) {
  std::string cards = pluvo_test::strip_cards();
  cards.replace(cards.find("TIMESTEP 10\n"), 12, "TIMESTEP " + step + "\n");
  cards.replace(cards.find(from), from.size(), to);
  return cards;
}

const console_warning_case console_warning_cases[] = {
    {"numbered", [] { return pluvo_test::without_card(pluvo_test::strip_cards(), "HYD_FREQ 5\n"); },
     "Warning: Write hydrograph time step not specified, defaulting to 1 hour.\n",
     "-No HYD_FREQ, hydrographs every hour: 1 warning(s) on the console, the first: Write hydrograph time step not "
     "specified, defaulting to 1 hour.\n"},
    {"cards_that_cannot_act", [] { return pluvo_test::strip_cards() + "NWSRFS_SNOW\nSNOW_PXTEMP 1\n"; },
     "Warning: Card NWSRFS_SNOW (temperature-index snow model) has no effect without LONG_TERM (snow and hourly "
     "weather are simulated in long-term runs only); it is ignored.\n",
     "-Cards that cannot act in this project, each named above: 2 warning(s) on the console, the first: Card "
     "SNOW_PXTEMP (snowfall temperature) has no effect without LONG_TERM (snow and hourly weather are simulated in "
     "long-term runs only); it is ignored.\n"},
    {"card_read_otherwise", [] { return pluvo_test::strip_cards() + "RETEN_DEPTH 0.002\n"; },
     "Warning: Incorrect use of RETEN_DEPTH card\n  Usage: RETEN_DEPTH <filename>-or-\n",
     "-RETEN_DEPTH with a number, taken as the uniform retention: 1 warning(s) on the console, the first: Incorrect "
     "use of RETEN_DEPTH card Usage: RETEN_DEPTH <filename>-or- RETENTION <value>  -or- RETEN_DEPTH Using 0.002000 "
     "for the uniform retention depth\n"},
    {"lake_at_its_largest", full_lake,
     "Warning: Lake #1 has reached your specified maximum areal extent\n",
     "-Lakes at their largest extent: 1 warning(s) on the console, the first: Lake #1 has reached your specified "
     "maximum areal extent This likely means you should increase the maximum water surface elevation The last grid "
     "cell coordinates defined in your input file are: [2][1]\n"},
    {"hydrograph_interval_cut", [] { return strip_at_step("30", "HYD_FREQ 5\n", "HYD_FREQ 0.75\n"); },
     "Warning: Card HYD_FREQ gives 0.75 minutes, not a whole number of time steps of 30 seconds: the outlet "
     "hydrograph and the other line-per-time files are written every 1 step(s), that is every 0.5 minutes.\n",
     "-HYD_FREQ not a whole number of steps, cut to whole steps: 1 warning(s) on the console, the first: Card "
     "HYD_FREQ gives 0.75 minutes, not a whole number of time steps of 30 seconds: the outlet hydrograph and the "
     "other line-per-time files are written every 1 step(s), that is every 0.5 minutes.\n"},
    {"map_interval_cut", [] { return strip_at_step("40", "MAP_FREQ 60\n", "MAP_FREQ 1\n"); },
     "Warning: Card MAP_FREQ gives 1 minutes, not a whole number of time steps of 40 seconds: the maps are written "
     "every 1 step(s), that is every 0.666667 minutes.\n",
     "-MAP_FREQ not a whole number of steps, cut to whole steps: 1 warning(s) on the console, the first: Card "
     "MAP_FREQ gives 1 minutes, not a whole number of time steps of 40 seconds: the maps are written every 1 "
     "step(s), that is every 0.666667 minutes.\n"},
};

class ConsoleWarningKinds : public testing::TestWithParam<console_warning_case> {};

TEST_P(ConsoleWarningKinds, ReachTheSummaryOnceWithTheirCount) {
  pluvo_test::scratch_dir dir;
  const console_warning_case& c = GetParam();
  pluvo_test::write_strip_grid();
  const pluvo_test::project_result r = pluvo_test::run_project_cards(c.project(), 1);
  ASSERT_FALSE(r.stopped) << r.out;
  EXPECT_NE(r.out.find(c.console), std::string::npos) << r.out;
  const std::string warnings = last_warnings(read_file("w.sum"));
  EXPECT_EQ(pluvo_test::occurrences(warnings, c.summary), 1u) << warnings;
  EXPECT_EQ(warnings.find("No Warnings."), std::string::npos) << warnings;
}

INSTANTIATE_TEST_SUITE_P(UserFacing, ConsoleWarningKinds, testing::ValuesIn(console_warning_cases),
                         [](const testing::TestParamInfo<console_warning_case>& i) { return std::string(i.param.name); });

// The numbered depth maps in folder d, by name.
std::set<std::string> files_in(const char* folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// MAP_FREQ 5 and then 10 in one folder: the first run's six maps go before the second run's first
// step, and its three alone remain of the series; names that only look like it stay.
TEST(UserFacing, ANumberedMapSeriesStartsClean) {
  pluvo_test::scratch_dir dir;
  std::filesystem::create_directories("d");
  const char* const others[] = {"depth.0009.txt", "depth_old.0005.asc", "mydepth.0005.asc", "depth.00a5.asc",
                                "depth.asc", "rain.0005.asc"};
  for (const char* name : others) write_file(std::string("d/") + name, "kept\n");
  const auto run = [](const char* freq) {
    const pluvo_test::project_result r =
        pluvo_test::run_strip_project(std::string("MAP_TYPE 0\nDEPTH d\nMAP_FREQ ") + freq + "\n");
    EXPECT_FALSE(r.stopped) << r.out;
    return r;
  };
  run("5");
  std::set<std::string> first = files_in("d");
  for (const char* name : others) first.erase(name);
  ASSERT_GT(first.size(), 4u);
  EXPECT_TRUE(first.count("depth.0005.asc"));
  const pluvo_test::project_result second = run("10");
  std::set<std::string> want(std::begin(others), std::end(others));
  for (const char* name : {"depth.0001.asc", "depth.0002.asc", "depth.0003.asc"}) want.insert(name);
  EXPECT_EQ(files_in("d"), want);
  for (const char* name : others) EXPECT_EQ(read_file(std::string("d/") + name), "kept\n") << name;
  EXPECT_NE(second.out.find("Removed " + std::to_string(first.size()) +
                            " numbered maps depth.NNNN.asc that an earlier run left in "),
            std::string::npos)
      << second.out;
}

// A map or hydrograph interval shorter than the step would never come round (or come round at
// every step, unasked), nor would a map interval below 0: refused before the run starts.
TEST(UserFacing, AMapIntervalShorterThanTheStepIsRefused) {
  struct refusal {
    const char* step;
    const char* from;
    const char* to;
    const char* message;
  };
  const refusal cases[] = {
      {"120", "MAP_FREQ 60\n", "MAP_FREQ 1\n",
       "Error: Project card MAP_FREQ gives 1; the map interval must be at least one time step of 120 seconds.\n"},
      {"90", "MAP_FREQ 60\n", "MAP_FREQ 1\n",
       "Error: Project card MAP_FREQ gives 1; the map interval must be at least one time step of 90 seconds.\n"},
      {"10", "MAP_FREQ 60\n", "MAP_FREQ -5\n",
       "Error: Project card MAP_FREQ gives -5; the map interval must be a whole number of minutes above 0 (0 takes "
       "360 minutes, with a warning).\n"},
      {"30", "HYD_FREQ 5\n", "HYD_FREQ 0.25\n",
       "Error: Project card HYD_FREQ gives 0.25; the hydrograph interval must be at least one time step of 30 "
       "seconds.\n"},
  };
  for (const refusal& c : cases) {
    pluvo_test::scratch_dir dir;
    const pluvo_test::project_result r = pluvo_test::run_strip_cards(strip_at_step(c.step, c.from, c.to));
    EXPECT_TRUE(r.stopped) << c.to;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Running...."), std::string::npos) << r.out;
  }
  // One step exactly writes a map every step.
  pluvo_test::scratch_dir dir;
  std::string cards = pluvo_test::strip_cards();
  cards.replace(cards.find("TIMESTEP 10\n"), 12, "TIMESTEP 60\n");
  cards.replace(cards.find("MAP_FREQ 60\n"), 12, "MAP_FREQ 1\n");
  const pluvo_test::project_result r = pluvo_test::run_strip_cards(cards);
  EXPECT_FALSE(r.stopped) << r.out;
  EXPECT_NE(read_file("w.sum").find("WRITTEN EVERY 1 TIMESTEP(S)"), std::string::npos);
}

// An interval is taken in whole steps: 0.75 minutes of 30 s steps is cut to one step (a line every
// half minute, the run says so); 13 minutes of 13 s steps are 60 steps whole, round-off aside,
// without a word.
TEST(UserFacing, AnIntervalIsTakenInWholeSteps) {
  pluvo_test::scratch_dir dir;
  pluvo_test::project_result r = pluvo_test::run_strip_cards(strip_at_step("30", "HYD_FREQ 5\n", "HYD_FREQ 0.75\n"));
  ASSERT_FALSE(r.stopped) << r.out;
  const std::string cut = read_file("w.hyd");
  EXPECT_EQ(cut.substr(cut.find('\n') + 1, 9), "    0.50 ") << cut;
  EXPECT_EQ(std::count(cut.begin(), cut.end(), '\n'), 61);
  EXPECT_NE(read_file("w.sum").find("WRITTEN TO EVERY 1 TIMESTEP(S)"), std::string::npos);
  std::string cards = strip_at_step("13", "HYD_FREQ 5\n", "HYD_FREQ 13\n");
  cards.replace(cards.find("TOT_TIME 30\n"), 12, "TOT_TIME 26\n");
  r = pluvo_test::run_strip_cards(cards);
  ASSERT_FALSE(r.stopped) << r.out;
  EXPECT_EQ(r.out.find("Warning: Card HYD_FREQ"), std::string::npos) << r.out;
  EXPECT_NE(read_file("w.sum").find("WRITTEN TO EVERY 60 TIMESTEP(S)"), std::string::npos);
  const std::string whole = read_file("w.hyd");
  EXPECT_EQ(std::count(whole.begin(), whole.end(), '\n'), 3) << whole;
  EXPECT_NE(whole.find("\n   13.00 "), std::string::npos) << whole;
}

// SUPER_QUIET: from the card on, the console hears nothing of a run that goes well, its maps, its
// duration and its run time included.
TEST(UserFacing, SuperQuietKeepsTheConsoleSilent) {
  pluvo_test::scratch_dir dir;
  std::filesystem::create_directories("d");
  const pluvo_test::project_result r =
      pluvo_test::run_strip_project("SUPER_QUIET\nMAP_TYPE 0\nDEPTH d\nMAP_FREQ 10\n");
  pluvo::quiet_console = false;  // SUPER_QUIET holds for the process
  EXPECT_FALSE(r.stopped) << r.out;
  EXPECT_EQ(r.out, "reading run parameters from project file: w.prj\n");
  EXPECT_TRUE(std::filesystem::exists("d/depth.0001.asc"));
}

}  // namespace
