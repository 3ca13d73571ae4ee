// The storms at the edges of a run, through the project reader on the strip: the last storm runs
// on past the end of the weather, an event closed before its outflow ends it says where, and
// every storm, or part of one, whose rain the run passes over is named on the console and in the
// summary, the rain the run does simulate all accounted for.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "calibration/calibration_modes.hpp"
#include "calibration/objectives.hpp"
#include "common/julian.hpp"
#include "common/printed.hpp"
#include "common/process.hpp"
#include "common/replace_params.hpp"
#include "run/scratch_dir.hpp"
#include "run/store_projects.hpp"
#include "run/whole_project.hpp"
#include "soil/long_term_project.hpp"

namespace {

using pluvo_test::read_file;
using pluvo_test::write_file;

// The June weather from 1 June 0:00 through the given hour of 2 June.
std::string weather_through_2_june(int hour) {
  std::istringstream in(pluvo_test::june_weather(2));
  std::string text, line;
  for (int k = 0; k <= 24 + hour && std::getline(in, line); ++k) text += line + "\n";
  return text;
}

double june_2020(int day, int hour, int minute) { return pluvo::julian_date(2020, 6, day, hour, minute, 0.0); }

struct edge_run {
  pluvo_test::project_result r;
  std::string sum;
  std::vector<double> peaks, volumes, ends;
  double rain = 0.0;  // m3 over the run
};

edge_run run_edge(const std::string& cards, const std::string& weather, const std::string& storms) {
  write_file("met.kal", weather);
  write_file("storms.gag", storms);
  std::remove("w.sum");
  edge_run e;
  e.r = pluvo_test::run_strip_cards(cards);
  e.sum = read_file("w.sum");
  e.peaks = pluvo_test::numbers_after(e.sum, "Event peak discharge (cubic meters per second):");
  e.volumes = pluvo_test::numbers_after(e.sum, "volume of discharge:");
  e.ends = pluvo_test::numbers_after(e.sum, "Event ended on strict Julian date:");
  e.rain = pluvo_test::number_after(e.sum, "Total amount of precip=");
  return e;
}

// The strip's event run on the gauge file: 30 minutes at 10 s steps from its storm's start.
std::string event_run_cards() {
  std::string cards = pluvo_test::strip_cards();
  cards.replace(cards.find("PRECIP_UNIF\n"), 12, "PRECIP_FILE storms.gag\nRAIN_THIESSEN\n");
  for (const char* card : {"RAIN_INTENSITY ", "RAIN_DURATION ", "START_DATE ", "START_TIME "}) {
    const size_t at = cards.find(card);
    cards.erase(at, cards.find('\n', at) + 1 - at);
  }
  return cards;
}

// The weather ends (its last record 2 June 8:00, so at 9:00) half an hour into the last storm
// (8:30 to 9:30): the storm rains to its end and its event runs off as it does when the weather
// goes on, its summary saying that it ran past the weather.
TEST(StormEdges, TheLastStormRunsOnPastTheEndOfTheWeather) {
  pluvo_test::scratch_dir dir;
  const std::string cards = pluvo_test::store_projects::june("");
  const std::string storms = pluvo_test::june_storm(1, 12, 0, 30) + pluvo_test::june_storm(2, 8, 30, 60);
  const edge_run whole = run_edge(cards, pluvo_test::june_weather(2), storms);
  const edge_run cut = run_edge(cards, weather_through_2_june(8), storms);
  ASSERT_FALSE(cut.r.stopped) << cut.r.out;
  ASSERT_EQ(cut.peaks.size(), 2u) << cut.sum;
  ASSERT_EQ(whole.peaks.size(), 2u) << whole.sum;
  // 15 mm and 30 mm on the 600 m2 of the strip: every drop of both storms falls.
  EXPECT_NEAR(cut.rain, 27.0, 1e-6) << cut.sum;
  EXPECT_NEAR(cut.rain, whole.rain, 1e-9);
  EXPECT_GT(cut.ends[1], june_2020(2, 9, 30));
  // An hour without evapotranspiration is all that differs.
  EXPECT_NEAR(cut.peaks[1], whole.peaks[1], 0.01 * whole.peaks[1]);
  EXPECT_NEAR(cut.volumes[1], whole.volumes[1], 0.01 * whole.volumes[1]);
  const std::string said = "The weather of met.kal ends with its record of 2020/6/2 8:00, during event 2: the event "
                           "runs on past it, without further weather or hourly evapotranspiration updates.\n";
  EXPECT_NE(cut.sum.find("\n-" + said), std::string::npos) << cut.sum;
  EXPECT_NE(cut.r.out.find("Warning: " + said), std::string::npos) << cut.r.out;
  EXPECT_NE(cut.r.out.find("simulation ended normally; "), std::string::npos) << cut.r.out;
  EXPECT_EQ(cut.r.out.find("End of meteorology data reached."), std::string::npos) << cut.r.out;
  EXPECT_EQ(cut.sum.find("goes on after the last record"), std::string::npos) << cut.sum;
}

// An event closed before its outflow ended it names the time and the outlet's discharge: at
// END_TIME, as the weather ends before the last storm, and as the next storm begins back to back
// with the outlet near its peak (30 mm/h on the strip's 600 m2 is 0.005 m3/s at most).
TEST(StormEdges, AnEventCutShortSaysWhereWithTheOutletsDischarge) {
  pluvo_test::scratch_dir dir;
  const std::string cards = pluvo_test::store_projects::june("");
  const struct {
    const char* name;
    const char* cards;
    std::string weather, storms;
    const char* head;  // the warning up to the discharge
    const char* tail;  // and after it
    double least = 0.0;  // m3/s, the discharge at the cut at least
  } cases[] = {
      {"END_TIME in a storm", "END_TIME 2020 6 2 8 50\n", pluvo_test::june_weather(2),
       pluvo_test::june_storm(1, 12, 0, 30) + pluvo_test::june_storm(2, 8, 30, 60), "\n-Event 2 was cut at 2020/6/2 8:51 with the outlet at ",
       " m3/s: END_TIME ends the run.\n"},
      {"the weather ends in a storm before the last", "", weather_through_2_june(8),
       pluvo_test::june_storm(1, 12, 0, 30) + pluvo_test::june_storm(2, 8, 30, 60) + pluvo_test::june_storm(3, 9, 0, 30),
       "\n-Event 2 was cut at 2020/6/2 9:00 with the outlet at ", " m3/s: the weather of met.kal ends.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const edge_run e = run_edge(cards + c.cards, c.weather, c.storms);
    ASSERT_FALSE(e.r.stopped) << e.r.out;
    const size_t at = e.sum.find(c.head);
    ASSERT_NE(at, std::string::npos) << e.sum;
    char* end = nullptr;
    const double q = std::strtod(e.sum.c_str() + at + std::string(c.head).size(), &end);
    EXPECT_GE(q, 0.0);
    EXPECT_EQ(std::string(end, std::string(c.tail).size()), c.tail);
  }
}

// Each storm, or part of one, that the run passes over is named with its dates on the console and
// among the summary's warnings; the rain the run holds is all that falls. Event runs take the
// storm that begins at their START_DATE.
TEST(StormEdges, RainTheRunPassesOverIsNamedAndTheRestAllFalls) {
  pluvo_test::scratch_dir dir;
  const std::string long_term = pluvo_test::store_projects::june("");
  const std::string event_run = event_run_cards();
  const std::string weather = pluvo_test::june_weather(2);
  const std::string two = pluvo_test::june_storm(1, 12, 0, 30) + pluvo_test::june_storm(2, 9, 0, 30);
  const struct {
    const char* name;
    std::string cards, storms;
    const char* warning;  // without its leading "-"
    double rain;          // m3
    const char* heading = nullptr;
    const char* absent = nullptr;  // a heading the summary must not hold
  } cases[] = {
      {"a storm under way at START_DATE", long_term + "START_DATE 2020 6 1\nSTART_TIME 12 10\n", two,
       "Storm 1 of storms.gag (2020/6/1 12:00 to 2020/6/1 12:30) is under way at START_DATE 2020/6/1 12:10: the run "
       "holds only the storms that begin at or after it, and the rain of that storm is not simulated.\n",
       9.0},
      {"a START_DATE inside the last storm: a run that holds no event", long_term + "START_DATE 2020 6 2\nSTART_TIME 9 10\n",
       two,
       "Storm 2 of storms.gag (2020/6/2 9:00 to 2020/6/2 9:30) is under way at START_DATE 2020/6/2 9:10: the run "
       "holds only the storms that begin at or after it, and the rain of that storm is not simulated.\n",
       0.0},
      // Storms that end before START_DATE are named once, and no dry spell is named after them.
      {"a START_DATE after every storm: the run is one dry spell", long_term + "START_DATE 2020 6 2\nSTART_TIME 12 0\n",
       two,
       "The 2 storms of storms.gag from storm 1 (2020/6/1 12:00) to storm 2 (ending 2020/6/2 9:30) end before "
       "START_DATE 2020/6/2 12:00: the run holds only the storms that begin at or after it, and the rain of those "
       "storms is not simulated.\n",
       0.0, "\n\nThe run's dry spell\n", "After event"},
      {"a START_DATE between the storms", long_term + "START_DATE 2020 6 1\nSTART_TIME 18 0\n", two,
       "Storm 1 of storms.gag (2020/6/1 12:00 to 2020/6/1 12:30) ends before START_DATE 2020/6/1 18:00: the run "
       "holds only the storms that begin at or after it, and the rain of that storm is not simulated.\n",
       9.0, "\n\nBefore event 2\n", "Between events 1 and 2"},
      {"rain on a first GAGES record", long_term,
       "EVENT \"stamped at its start\"\nNRGAG 1\nNRPDS 2\nCOORD 15 20 \"gauge\"\nGAGES 2020 6 1 12 0 10.0\n"
       "GAGES 2020 6 1 12 30 5.0\n" + pluvo_test::june_storm(2, 9, 0, 30),
       "The first record of storm 1 of storms.gag (2020/6/1 12:00) gives 10.00 mm at gauge 1: a GAGES record holds "
       "the rain since the record before it, so the first record only marks the start of the rain, and that rain is "
       "not simulated.\n",
       3.0 + 9.0},
      {"an event run from the start of its second storm", event_run + "START_DATE 2020 6 1\nSTART_TIME 10 10\n",
       pluvo_test::june_storm(1, 10, 0, 20) + pluvo_test::june_storm(1, 10, 10, 15),
       "Storm 1 of storms.gag (2020/6/1 10:00 to 2020/6/1 10:20) rains within the run's window (2020/6/1 10:10 to "
       "2020/6/1 10:40): an event run simulates one storm, and its rain is not simulated.\n",
       4.5, "Event began on 06/01/2020 at 10:10\n"},
      {"an event run whose START_DATE is no storm's start", event_run + "START_DATE 2020 6 1\nSTART_TIME 10 5\n",
       pluvo_test::june_storm(1, 10, 0, 20) + pluvo_test::june_storm(1, 10, 10, 15),
       "START_DATE 2020/6/1 10:05 is not the start of a storm of storms.gag: an event run simulates the first storm "
       "of the file (storm 1, from 2020/6/1 10:00), and START_DATE has no effect.\n",
       6.0},
      {"an event run shorter than its storm", event_run, pluvo_test::june_storm(1, 10, 0, 45),
       "The rain of storm 1 of storms.gag (2020/6/1 10:00 to 2020/6/1 10:45) goes on after the end of the run "
       "(2020/6/1 10:30, TOT_TIME 30 minutes): that rain is not simulated.\n",
       9.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const edge_run e = run_edge(c.cards, weather, c.storms);
    ASSERT_FALSE(e.r.stopped) << e.r.out;
    EXPECT_NE(e.sum.find(std::string("\n-") + c.warning), std::string::npos) << e.sum;
    EXPECT_NE(e.r.out.find(std::string("Warning: ") + c.warning), std::string::npos) << e.r.out;
    EXPECT_NEAR(e.rain, c.rain, 1e-6) << e.sum;
    if (c.heading) {
      EXPECT_NE(e.sum.find(c.heading), std::string::npos) << e.sum;
    }
    if (c.absent) {
      EXPECT_EQ(e.sum.find(c.absent), std::string::npos) << e.sum;
    }
  }
}

// Storms listed out of date order: the optimisation file numbers each line as the summary heads
// its event, with the same peak.
TEST(StormEdges, TheOptimisationFileNumbersTheStormsAsTheSummaryDoes) {
  pluvo_test::scratch_dir dir;
  const std::string cards = pluvo_test::store_projects::june("OPTIMIZE opt.out\n");
  const edge_run e = run_edge(cards, pluvo_test::june_weather(2),
                              pluvo_test::june_storm(1, 18, 0, 30) + pluvo_test::june_storm(1, 12, 0, 30) + pluvo_test::june_storm(2, 9, 0, 30));
  ASSERT_FALSE(e.r.stopped) << e.r.out;
  std::vector<int> headed;
  for (size_t at = e.sum.find("SUMMARY- EVENT "); at != std::string::npos; at = e.sum.find("SUMMARY- EVENT ", at + 1))
    headed.push_back(std::atoi(e.sum.c_str() + at + 15));
  EXPECT_EQ(headed, (std::vector<int>{2, 1, 3}));
  std::istringstream opt(read_file("opt.out"));
  std::vector<int> numbered;
  std::vector<double> peaks;
  for (std::string line; std::getline(opt, line) && numbered.size() < 3;) {
    int number = 0;
    double peak = 0.0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%d %lf", &number, &peak), 2) << line;
    numbered.push_back(number);
    peaks.push_back(peak);
  }
  EXPECT_EQ(numbered, headed);
  ASSERT_EQ(e.peaks.size(), 3u);
  for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(peaks[k], e.peaks[k], 5e-4) << k;
  // The closing line, the run's whole volume, is numbered past every storm of the file, so that no
  // storm's line shares its number: an event run of the second of two storms closes with 3.
  const auto numbers_of_lines = [] {
    std::istringstream in(read_file("opt.out"));
    std::vector<int> numbers;
    for (std::string line; std::getline(in, line);) numbers.push_back(std::atoi(line.c_str()));
    return numbers;
  };
  EXPECT_EQ(numbers_of_lines(), (std::vector<int>{2, 1, 3, 4}));
  const edge_run second = run_edge(event_run_cards() + "OPTIMIZE opt.out\nSTART_DATE 2020 6 1\nSTART_TIME 11 0\n",
                                   pluvo_test::june_weather(2),
                                   pluvo_test::june_storm(1, 10, 0, 20) + pluvo_test::june_storm(1, 11, 0, 15));
  ASSERT_FALSE(second.r.stopped) << second.r.out;
  EXPECT_NE(second.sum.find("Event began on 06/01/2020 at 11:00\n"), std::string::npos) << second.sum;
  EXPECT_EQ(numbers_of_lines(), (std::vector<int>{2, 3}));
}

// A run from a START_DATE after the first storm, observed at the roughness it is run with: each
// observation layout the manual allows (an entry for every storm of the rain file, or for every
// storm the run simulates) scores 0, the first storm's entry unscored however far off; any other
// count ends the calibration naming both, and no further model runs.
TEST(StormEdges, CalibrationMatchesObservationsToTheRunsStormsByNumber) {
  pluvo_test::scratch_dir dir;
  std::string cards = pluvo_test::store_projects::june("START_DATE 2020 6 1\nSTART_TIME 15 0\n");
  cards.replace(cards.find("MANNING_N 0.03"), 14, "MANNING_N [N]");
  write_file("met.kal", pluvo_test::june_weather(2));
  write_file("storms.gag", pluvo_test::june_storm(1, 12, 0, 30) + pluvo_test::june_storm(1, 18, 0, 30) + pluvo_test::june_storm(2, 9, 0, 30));
  pluvo_test::write_strip_grid();
  write_file("w.prj", "PLUVOPROJECT\n" + cards);
  write_file("pairs.in", "1\n[N] \"%.8lf\"\n");
  const double x[] = {0, 0.05};
  pluvo::calibration_results made;
  pluvo::run_context context;
  pluvo::printed_by([&] {
    ASSERT_EQ(pluvo::load_calibration_pairs(context, "pairs.in", x, 1), 0);
    pluvo::run_pluvo("w.prj", &made, "temp", context);
  });
  ASSERT_EQ(made.num_events, 3);
  ASSERT_EQ(made.num_columns, 1);
  ASSERT_EQ(made.storms_run, (std::vector<int32_t>{2, 3}));
  char storm_2[128], storm_3[128];
  std::snprintf(storm_2, sizeof storm_2, "%.17g 1 %.17g 1\n", made.event_peaks[2], made.event_volumes[2]);
  std::snprintf(storm_3, sizeof storm_3, "%.17g 1 %.17g 1\n", made.event_peaks[3], made.event_volumes[3]);
  ASSERT_GT(made.event_peaks[2], 0.0);
  ASSERT_GT(made.event_peaks[3], 0.0);
  const auto score = [&](const std::string& observations, std::string* out = nullptr) {
    write_file("obs.in", observations);
    pluvo::objective_record record;
    EXPECT_EQ(pluvo::read_calibration_observations(record, "obs.in"), 1);
    double cost = 0.0;
    std::string printed = pluvo::printed_by([&] {
      cost = pluvo::calibration_objective(pluvo::run_pluvo, context, "pairs.in", "w.prj", x, record, 1, "temp");
    });
    if (out) {
      // Refused once: the next evaluation runs no model.
      printed += pluvo::printed_by([&] {
        EXPECT_EQ(pluvo::calibration_objective(pluvo::run_pluvo, context, "pairs.in", "w.prj", x, record, 1, "temp"),
                  pluvo::bad_criterion);
      });
      *out = printed;
    }
    pluvo::run_stopped_on_error = false;
    return cost;
  };
  EXPECT_EQ(score(std::string("3\n99 1 99 1\n") + storm_2 + storm_3), 0.0);
  EXPECT_EQ(score(std::string("2\n") + storm_2 + storm_3), 0.0);
  // The log names each entry by its storm.
  std::istringstream log(read_file(std::to_string(pluvo::process_index) + "_obs.log"));
  std::vector<int> logged;
  for (std::string line; std::getline(log, line);)
    if (!line.empty() && line[0] >= '0' && line[0] <= '9') logged.push_back(std::atoi(line.c_str()));
  EXPECT_EQ(logged, (std::vector<int>{2, 3, 2, 3}));
  std::string out;
  EXPECT_EQ(score(std::string("1\n") + storm_2, &out), pluvo::bad_criterion);
  EXPECT_NE(out.find("Error: the observation file holds 1 entries, but the run simulated 2 of the 3 storms of its "
                     "rain file at 1 places each (the outlet and the hydrograph points): one entry per place of every "
                     "storm simulated gives 2, of every storm of the file 3; the calibration ends.\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("Running"), out.rfind("Running")) << "one model run" << out;
}

}  // namespace
