// Where a run ends, split or not: a long-term run ends with its last event, and a run split by its
// hotstarts at that end, or after it, ends there too. The continuation of a run that had ended
// takes no step and says so; a first half whose END_TIME lies after the run's end says so once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "common/julian.hpp"
#include "output/continuous_demos.hpp"
#include "run/clock.hpp"
#include "run/scratch_dir.hpp"
#include "run/split_run.hpp"
#include "run/store_projects.hpp"
#include "run/whole_project.hpp"
#include "soil/long_term_project.hpp"
#include "channel/strip_channel.hpp"

namespace {

using namespace pluvo_test::split_runs;

const char* const write_hotstarts = "WRITE_SM_HOTSTART sm.hot\nWRITE_OV_HOTSTART ov.hot\nWRITE_CHAN_HOTSTART ch\n";
const char* const read_hotstarts = "READ_SM_HOTSTART sm.hot\nREAD_OV_HOTSTART ov.hot\nREAD_CHAN_HOTSTART ch\n";

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

double run_figure(const run_record& r, const char* label) {
  const std::vector<double> v = pluvo_test::numbers_after(r.summary, label);
  return v.empty() ? NAN : v.back();
}

// The first half stops at END_TIME split (or with the run's own end before it) and writes its
// hotstarts; the continuation reads them. Both run through the project reader.
struct halves {
  run_record first, second;
};

halves split_at(const std::string& cards, const std::string& split) {
  halves h;
  h.first = run(cards + "END_TIME " + split + "\n" + write_hotstarts);
  h.second = run(cards + read_hotstarts);
  return h;
}

// A checkpoint taken at the step the last event ended, or later, holds the uninterrupted run's
// end: the first half is the whole run, and the continuation takes no step, says so byte for
// byte and closes its books to near zero with the stores the first half ended with.
void expect_nothing_left(const run_record& whole, const halves& h, const char* ended_text) {
  ASSERT_FALSE(h.first.result.stopped) << h.first.result.out;
  ASSERT_FALSE(h.second.result.stopped) << h.second.result.out;
  ASSERT_FALSE(h.first.outlet.empty());
  EXPECT_NEAR(h.first.outlet.rbegin()->first, whole.outlet.rbegin()->first, 1e-9);
  EXPECT_EQ(h.first.outlet.size(), whole.outlet.size());
  const std::string note = std::string("Note: the run that wrote sm.hot.state had ended at ") + ended_text +
                           ", when its last event ended; nothing is left to simulate.\n";
  EXPECT_EQ(count_of(h.second.result.out, note), 1u) << note << h.second.result.out;
  EXPECT_EQ(count_of(h.second.summary, note), 1u) << h.second.summary;
  EXPECT_TRUE(h.second.outlet.empty());
  EXPECT_TRUE(h.second.events.empty()) << h.second.summary;
  for (const char* total : {"Total amount of discharge=", "Total amount of evaporation=", "Total amount of precip=",
                            "Total amount of infiltration="}) {
    SCOPED_TRACE(total);
    EXPECT_NEAR(run_figure(h.first, total), run_figure(whole, total), 1e-6 * std::fabs(run_figure(whole, total)) + 0.0101);
    EXPECT_EQ(run_figure(h.second, total), 0.0) << h.second.summary;
  }
  const pluvo_test::whole_system_lines a = pluvo_test::whole_system_block(h.first.summary),
                                       b = pluvo_test::whole_system_block(h.second.summary);
  EXPECT_NEAR(b.start, a.end, 0.011 + 1e-12 * std::fabs(a.end)) << h.second.summary;
  EXPECT_NEAR(b.end, a.end, 0.011 + 1e-12 * std::fabs(a.end)) << h.second.summary;
  EXPECT_EQ(b.in, 0.0);
  EXPECT_EQ(b.out, 0.0);
  for (const run_record* r : {&h.first, &h.second}) pluvo_test::expect_run_errors_near_zero(r->summary);
}

// The step the last event ended at, and the step before it, in the uninterrupted run's clock.
struct last_event_end {
  double ended, step;
};

last_event_end last_end_of(const run_record& whole) {
  const double ended = whole.events.back().ended;
  const auto at = whole.outlet.lower_bound(ended - 1e-6);
  EXPECT_TRUE(at != whole.outlet.end() && at != whole.outlet.begin() && std::fabs(at->first - ended) < 1e-6);
  return {at->first, at->first - std::prev(at)->first};
}

// The strip's three storms: the run ends as the third storm's event ends, a day before its
// weather does. Split at that step, the step before it, hours after it, or just after the first
// event's end, the halves are the uninterrupted run.
TEST(RunEndSplits, ARunSplitAtOrAfterItsLastEventsEndEndsThere) {
  pluvo_test::scratch_dir dir;
  const std::string cards = pluvo_test::store_projects::three_storm_cards();
  const run_record whole = run(cards);
  ASSERT_FALSE(whole.result.stopped) << whole.result.out;
  ASSERT_EQ(whole.events.size(), 3u) << whole.summary;
  const last_event_end e = last_end_of(whole);
  const double weather_end = pluvo::julian_date(2020, 6, 4, 0, 0, 0.0);
  ASSERT_LT(e.ended, weather_end - 0.5) << whole.summary;
  const pluvo::date_text ended(e.ended);

  // END_TIME t leaves its last step at the first step after t.
  const halves at_the_end = split_at(cards, end_time(e.ended - e.step));
  expect_nothing_left(whole, at_the_end, ended.text);
  EXPECT_EQ(at_the_end.first.result.out.find("Warning: END_TIME"), std::string::npos);

  // An END_TIME four hours after the run's end: the run ends where it would have, and says so once.
  const halves after_it = split_at(cards, end_time(e.ended + 4.0 / 24.0));
  expect_nothing_left(whole, after_it, ended.text);
  int32_t y, mo, d, h, mi;
  double s;
  pluvo::calendar_from_julian(e.ended + 4.0 / 24.0 + 1e-7, y, mo, d, h, mi, s);
  const pluvo::date_text end_card(pluvo::julian_date(y, mo, d, h, mi, 0.0));
  const std::string warning = std::string("END_TIME ") + end_card.text + " lies after the end of the run: its last "
                              "event ended at " + ended.text + ", and the run and its hotstarts end there.";
  EXPECT_EQ(count_of(after_it.first.result.out, "Warning: " + warning + "\n"), 1u) << after_it.first.result.out;
  EXPECT_EQ(count_of(after_it.first.summary, "-" + warning + "\n"), 1u) << after_it.first.summary;

  // A step earlier, the continuation takes the last step and ends the event as the whole run does.
  expect_split_continues(cards, whole, end_time(e.ended - 2.0 * e.step));
  // Split in the minutes after the first event ended, the continuation's evapotranspiration hour
  // and soil redistribution are the uninterrupted run's: the halves evaporate what the whole does.
  for (const double minutes : {2.0, 30.0})
    expect_split_continues(cards, whole, end_time(whole.events[0].ended + minutes / 1440.0));
}

// The strip with its streams under a drizzle of 0.1 mm/h from 20:00 to 21:00 on the last day of
// its weather: 2 June 2020, or 11 January 2021 over a snow pack the snow cards make; the soil's
// conductivity given. Returns the cards.
std::string drizzle_cards(int month, const char* conductivity, const char* snow_cards) {
  const int year = month == 6 ? 2020 : 2021, day = month == 6 ? 2 : 11;
  pluvo_test::write_file("met.kal", month == 6 ? pluvo_test::june_weather(2) : pluvo_test::winter_weather({41, 41}));
  char storm[400];
  std::snprintf(storm, sizeof storm, "EVENT \"drizzle\"\nNRGAG 1\nNRPDS 2\nCOORD 15 20 \"gauge\"\n"
                "RATES %d %d %d 20 0 0.1\nRATES %d %d %d 21 0 0.0\n", year, month, day, year, month, day);
  pluvo_test::write_file("storms.gag", storm);
  pluvo_test::write_long_term_maps();
  pluvo_test::write_file("c.chn", pluvo_test::routed_strip_network());
  pluvo_test::write_file("c.stm", pluvo_test::strip_stream);
  return pluvo_test::long_term_cards(pluvo_test::redistribution_soil("0.25", pluvo_test::strip_map, conductivity) +
                                     "SOIL_MOIST_DEPTH 0.6\nTOP_LAYER_DEPTH 0.2\nCHAN_EXPLIC\nCHANNEL_INPUT c.chn\n"
                                     "STREAM_CELL c.stm\n") +
         snow_cards;
}

const char* const melting_pack = "NWSRFS_SNOW\nNWSRFS_MF_MAX 1.2\nNWSRFS_MF_MIN 1.2\nSNOW_PXTEMP 0.5\nINIT_SWE_DEPTH 0.05\n";

// The drizzle ends its event within two hours of its rain: in June, where the soil takes it
// whole, and in January over a 5 cm pack that melts through the evening and past the weather,
// whether its peak stays below EVENT_MIN_Q or, on a soil that takes in almost nothing, passes it.
// Melt that keeps the outlet rising below the cut-off holds no event open.
TEST(RunEndSplits, TheLastDrizzleEndsWithinTwoHoursOfItsRainWithOrWithoutSnow) {
  const struct {
    const char* name;
    int month;
    const char* conductivity;
    bool peak_passes;
  } cases[] = {{"June", 6, "1", false},
               {"January, a melting pack", 1, "1", false},
               {"January, a melting pack on a tight soil", 1, "0.001", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pluvo_test::scratch_dir dir;
    const run_record r =
        run(drizzle_cards(c.month, c.conductivity, c.month == 1 ? melting_pack : "") + "EVENT_MIN_Q 0.0005\n");
    ASSERT_FALSE(r.result.stopped) << r.result.out;
    ASSERT_EQ(r.events.size(), 1u) << r.summary;
    EXPECT_EQ(r.events[0].peak >= 0.0005, c.peak_passes) << r.summary;
    const double rain_end = c.month == 6 ? pluvo::julian_date(2020, 6, 2, 21, 0, 0.0) : pluvo::julian_date(2021, 1, 11, 21, 0, 0.0);
    EXPECT_LE(r.events[0].ended, rain_end + 2.0 / 24.0) << r.summary;
    EXPECT_LE(r.outlet.rbegin()->first, rain_end + 2.0 / 24.0);
    if (c.month == 1) {
      const std::vector<double> snow = pluvo_test::numbers_after(r.summary, "Final volume of snow=");
      ASSERT_FALSE(snow.empty()) << r.summary;
      EXPECT_GT(snow.back(), 1.0) << r.summary;  // the pack outlasts the run
    }
  }
}

// Past the weather an energy-balance pack on a tight soil melts on with the last hour's weather and
// holds the outlet above a cut-off of 0.00002 m3/s: the event, begun four hours before the weather
// ended, runs on four hours past it and is cut there, saying why.
TEST(RunEndSplits, MeltAloneHoldsTheLastEventPastTheWeatherNoLongerThanItRanBeforeIt) {
  pluvo_test::scratch_dir dir;
  const run_record r = run(drizzle_cards(1, "0.001", "EB_SNOW\nSNOW_PXTEMP 0.5\nINIT_SWE_DEPTH 0.2\n") +
                           "EVENT_MIN_Q 0.00002\n");
  ASSERT_FALSE(r.result.stopped) << r.result.out;
  ASSERT_EQ(r.events.size(), 1u) << r.summary;
  EXPECT_NEAR(r.events[0].ended, pluvo::julian_date(2021, 1, 12, 4, 0, 0.0), 1e-6) << r.summary;
  const std::string why = "past the end of the weather only snow melt held its outflow at or above EVENT_MIN_Q, and "
                          "it had run on for 4.00 h, as long as before the weather ended.\n";
  EXPECT_EQ(count_of(r.result.out, "Warning: Event 1 was cut at 2021/1/12 4:00: " + why), 1u) << r.result.out;
  EXPECT_EQ(count_of(r.summary, "-Event 1 was cut at 2021/1/12 4:00 with the outlet at "), 1u) << r.summary;
  EXPECT_EQ(count_of(r.summary, " m3/s: " + why), 1u) << r.summary;
  // The console's warning is told among the summary's warnings, once, with its count.
  const std::string told = "-Events cut past the weather, where snow melt alone held their outflow: 1 warning(s) on the "
                           "console, the first: Event 1 was cut at 2021/1/12 4:00: " + why;
  EXPECT_EQ(count_of(r.summary, told), 1u) << r.summary;
  const std::vector<double> snow = pluvo_test::numbers_after(r.summary, "Final volume of snow=");
  ASSERT_FALSE(snow.empty()) << r.summary;
  EXPECT_GT(snow.back(), 1.0) << r.summary;  // the pack would have held the event open far longer
}

// The three-storm strip with a pit in the middle of its southern row: the first storm's water left in
// it stands still once the event has ended, and the surface stops stepping over it. Split while it
// stands there, the continuation goes on with the surface at rest, as the uninterrupted run does:
// the halves evaporate, infiltrate and discharge what the whole does.
TEST(RunEndSplits, AContinuationWhereTheSurfaceStoodStillEvaporatesAsTheWholeRun) {
  pluvo_test::scratch_dir dir;
  std::string cards = pluvo_test::store_projects::three_storm_cards();
  pluvo_test::write_file("pit.ele", std::string(pluvo_test::strip_header()) + "10.2 10.1 10.0\n10.2 9.9 10.05\n");
  cards.replace(cards.find("ELEVATION w.ele"), 15, "ELEVATION pit.ele");
  const run_record whole = run(cards);
  ASSERT_FALSE(whole.result.stopped) << whole.result.out;
  ASSERT_EQ(whole.events.size(), 3u) << whole.summary;
  for (const double minutes : {2.0, 30.0})
    expect_split_continues(cards, whole, end_time(whole.events[0].ended + minutes / 1440.0),
                           [](const run_record& w, const run_record& a, const run_record& b) {
                             for (const char* total : {"Total amount of evaporation=", "Total amount of infiltration=",
                                                       "Total amount of discharge="}) {
                               SCOPED_TRACE(total);
                               EXPECT_NEAR(run_figure(a, total) + run_figure(b, total), run_figure(w, total), 0.011);
                             }
                           });
}

// The contaminant demo made continuous: split at the step its last storm's runoff ends, the
// halves hold the whole run's discharge, evaporation and constituent mass.
TEST(RunEndSplits, TheContaminantDemoSplitAtItsLastEventsEndEndsThere) {
  pluvo_test::scratch_dir dir;
  const std::string cards = pluvo_test::continuous_contaminant_demo();
  const run_record whole = run(cards);
  ASSERT_FALSE(whole.result.stopped) << whole.result.out;
  ASSERT_EQ(whole.events.size(), 2u) << whole.summary;
  const last_event_end e = last_end_of(whole);
  ASSERT_LT(e.ended, pluvo::julian_date(2020, 6, 4, 0, 0, 0.0) - 0.25) << whole.summary;
  const halves h = split_at(cards, end_time(e.ended - e.step));
  expect_nothing_left(whole, h, pluvo::date_text(e.ended).text);
  ASSERT_FALSE(whole.constituents_out.empty());
  const std::vector<double>& out = whole.constituents_out.rbegin()->second;
  ASSERT_EQ(h.first.constituents_out.rbegin()->second.size(), out.size());
  for (size_t k = 0; k < out.size(); ++k) EXPECT_NEAR(h.first.constituents_out.rbegin()->second[k], out[k], 0.01);
}

}  // namespace
