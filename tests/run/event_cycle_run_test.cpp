// The cycle of storms through the real project reader: every storm of a continuous run is an
// event of its own, once, in every run shape (from the weather's start, from a START_DATE, taken
// up from hotstarts, cut by END_TIME), and the events and dry spells add up to the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "channel/strip_channel.hpp"
#include "common/julian.hpp"
#include "groundwater/strip_sewer.hpp"
#include "quality/contaminant_fixture.hpp"
#include "quality/erosion_fixture.hpp"
#include "record/model_state.hpp"
#include "run/card_fixtures.hpp"
#include "run/constituent_splits.hpp"
#include "run/driver.hpp"
#include "run/scratch_dir.hpp"
#include "run/split_run.hpp"
#include "run/store_projects.hpp"
#include "run/whole_project.hpp"
#include "run/window_sums.hpp"
#include "soil/long_term_project.hpp"

namespace {

using namespace pluvo_test::split_runs;
using pluvo_test::store_projects::redistribution;
using pluvo_test::store_projects::three_storm_cards;
using pluvo_test::number_after;
using pluvo_test::numbers_after;
using pluvo_test::read_file;
using pluvo_test::write_file;

// The strip's land erodes into its streams, which carry the sand and the wash load on.
std::string eroding_redistribution() {
  write_file("land.idx", pluvo_test::strip_map("1"));
  write_file("e.cmt", pluvo_test::erosion_mapping_table());
  return redistribution() + "MAPPING_TABLE e.cmt\nSOIL_EROSION 1\nOUTLET_SED_FLUX e.sed\nSAND_SIZE 0.062\nWATER_TEMP 20\n";
}

// The eroding strip whose streams pass through a lake with a weir: the lake fills and settles
// the sediment in each storm. Written after the routed strip's streams, in their place.
std::string eroding_into_a_lake() {
  write_file("c.chn", pluvo_test::strip_lake_network);
  write_file("c.stm", pluvo_test::strip_lake_stream);
  return eroding_redistribution();
}

// The eroding strip over a storm sewer and a drain: the overland water carries its sediment
// into their inlets.
std::string eroding_into_pipes() { return eroding_redistribution() + pluvo_test::strip_sewer_and_drain(); }

// The same with a tracer on the land and in the rain that sorbs to the fine sediment and rides
// with it into the streams; with a channel partition it sorbs to the streams' wash load too.
std::string sorbing_erosion(double chan_partition) {
  write_file("c.idx", pluvo_test::strip_map("1"));
  write_file("c.cmt", pluvo_test::contaminant_table(5.0, {"0 0 0.02 0 0 0 0 0"},
                                                    pluvo_test::erosion_table_blocks("\"Land\""), 50.0,
                                                    chan_partition));
  return redistribution() + "MAPPING_TABLE c.cmt\nOV_CON_TRANS\nCHAN_CON_TRANS\nSOIL_EROSION 1\nSEDIMENT_CONTAM\n"
                            "OUTLET_SED_FLUX e.sed\n"
                            "SAND_SIZE 0.062\nWATER_TEMP 20\n";
}
std::string sorbing_erosion() { return sorbing_erosion(0.0); }
std::string sorbing_in_streams() { return sorbing_erosion(50.0); }

// How often each event's summary appears.
std::vector<int> summary_counts(const std::string& sum, int events) {
  std::vector<int> counts;
  for (int k = 1; k <= events; ++k) {
    const std::string head = "SIMULATION SUMMARY- EVENT " + std::to_string(k) + "\n";
    int n = 0;
    for (size_t at = sum.find(head); at != std::string::npos; at = sum.find(head, at + 1)) ++n;
    counts.push_back(n);
  }
  return counts;
}

// Each event's peak and volume against the outlet series over its window.
void expect_events_match_the_series(const run_record& r, double step_s) {
  for (const event_figures& e : r.events) {
    double peak = 0.0, volume = 0.0;
    for (const auto& [t, q] : r.outlet)
      if (t > e.began + 1e-7 && t <= e.ended + 1e-7) {
        peak = std::max(peak, q);
        volume += q * step_s;
      }
    EXPECT_NEAR(e.peak, peak, 1e-4 + 1e-4 * peak) << e.began;
    // The series holds the discharge at the end of each step, the books the routing's own volume.
    EXPECT_NEAR(e.discharge, volume, 0.05 * volume) << e.began;
  }
}

// The lines of each event's summary, from its heading to its warnings.
std::vector<std::vector<std::string>> event_summary_lines(const std::string& sum) {
  std::vector<std::vector<std::string>> events;
  for (size_t at = sum.find("SIMULATION SUMMARY- EVENT "); at != std::string::npos;
       at = sum.find("SIMULATION SUMMARY- EVENT ", at + 1)) {
    std::istringstream in(sum.substr(at, sum.find("THE FOLLOWING WARNINGS", at) - at));
    events.emplace_back();
    for (std::string line; std::getline(in, line);) events.back().push_back(line);
  }
  return events;
}

// The unit of the last digit of a line's last number (0.1 for "2.7", 1 for "36").
double last_digit_unit(const std::string& line) {
  const size_t end = line.find_last_of("0123456789");
  if (end == std::string::npos) return 0.0;
  size_t start = end;
  while (start > 0 && (std::isdigit(static_cast<unsigned char>(line[start - 1])) || line[start - 1] == '.')) --start;
  const size_t point = line.find('.', start);
  return point == std::string::npos || point > end ? 1.0 : std::pow(10.0, -double(end - point));
}

// A run started six hours into its weather against the run from the weather's start, line by line
// of each event's summary: the same storms, dates, peaks and rain. The six hours less of drying
// before the first storm leave the soil a little wetter, which the soil's lines and the volumes it
// shares out show within half a percent; the elapsed time counts from the later start.
void expect_same_events_six_hours_later(const std::string& later, const std::string& plain) {
  const auto a = event_summary_lines(later), b = event_summary_lines(plain);
  ASSERT_EQ(a.size(), b.size());
  const char* wetter[] = {"initial basin-averaged soil water content:", "final basin-averaged soil water content:",
                          "volume of infiltrated water:", "volume of discharge:", "net volume of lateral inflow:",
                          "lateral flow into channel", "Mass output + final mass:", "Whole-system stores at start=",
                          "Whole-system stores at end=", "Whole-system outflow=", "Whole-system balance error"};
  for (size_t e = 0; e < a.size(); ++e) {
    ASSERT_EQ(a[e].size(), b[e].size()) << "event " << e + 1;
    for (size_t k = 0; k < a[e].size(); ++k) {
      const std::string& x = a[e][k];
      const std::string& y = b[e][k];
      SCOPED_TRACE(y);
      // The sign note of a balance that closes to 0.000000 % may go either way.
      if (y.rfind("mass conservation error:", 0) == 0 || y.rfind("Note: ", 0) == 0) continue;
      const std::string label = "elapsed time when rain began:";
      if (y.rfind(label, 0) == 0) {
        EXPECT_NEAR(number_after(x, label.c_str()), number_after(y, label.c_str()) - 360.0, 1e-9);
        continue;
      }
      const char* const* shared = std::find_if(std::begin(wetter), std::end(wetter),
                                               [&](const char* w) { return y.rfind(w, 0) == 0; });
      if (shared == std::end(wetter)) {
        EXPECT_EQ(x, y);
        continue;
      }
      // Each figure is rounded to its last printed digit, so two that agree within the half
      // percent may still print a whole unit of that digit apart (2.6 and 2.7 for 2.6497 and 2.6503).
      const double u = number_after(x, *shared), v = number_after(y, *shared);
      EXPECT_NEAR(u, v, 0.005 * std::fabs(v) + std::max(0.05, last_digit_unit(y)));
    }
  }
}

TEST(EventCycleRun, EveryStormIsAnEventInEveryRunShape) {
  pluvo_test::scratch_dir dir;
  const std::string cards = three_storm_cards();
  const run_record plain = run(cards);
  ASSERT_FALSE(plain.result.stopped) << plain.result.out;
  ASSERT_EQ(plain.events.size(), 3u) << plain.summary;
  EXPECT_EQ(summary_counts(plain.summary, 3), (std::vector<int>{1, 1, 1}));
  ASSERT_EQ(plain.optimize.size(), 3u) << read_file("opt.out");
  for (int k = 0; k < 3; ++k) EXPECT_EQ(plain.optimize[size_t(k)].rfind(std::to_string(k + 1) + " ", 0), 0u);
  for (const event_figures& e : plain.events) {
    EXPECT_GT(e.peak, 0.0);
    EXPECT_GT(e.discharge, 0.0);
    EXPECT_NEAR(e.error, 0.0, 1e-4);
  }
  // Each storm's water passed before the next storm: there are dry spells between them.
  EXPECT_LT(plain.events[0].ended, plain.events[1].began);
  EXPECT_LT(plain.events[1].ended, plain.events[2].began);
  pluvo_test::expect_windows_add_up(plain.summary);
  expect_events_match_the_series(plain, 60.0);

  // From a START_DATE at the weather's start: the same run, to the last digit.
  const run_record dated = run(cards + "START_DATE 2020 6 1\nSTART_TIME 0 0\n");
  ASSERT_FALSE(dated.result.stopped) << dated.result.out;
  EXPECT_EQ(dated.summary, plain.summary);
  EXPECT_EQ(dated.optimize, plain.optimize);
  EXPECT_EQ(dated.outlet, plain.outlet);

  // A START_DATE six hours into the data: the storms are still three events, the same ones.
  const run_record later = run(cards + "START_DATE 2020 6 1\nSTART_TIME 6 0\n");
  ASSERT_FALSE(later.result.stopped) << later.result.out;
  EXPECT_EQ(summary_counts(later.summary, 3), (std::vector<int>{1, 1, 1}));
  ASSERT_EQ(later.optimize.size(), 3u);
  expect_same_events_six_hours_later(later.summary, plain.summary);
  pluvo_test::expect_windows_add_up(later.summary);

  // Split in the dry night after the first storm: event 1 in the first half, events 2 and 3 in
  // the second, as the uninterrupted run has them.
  const run_record first = run(cards + "END_TIME 2020 6 2 6 0\nWRITE_SM_HOTSTART sm.hot\nWRITE_OV_HOTSTART ov.hot\n"
                                       "WRITE_CHAN_HOTSTART ch\n");
  ASSERT_FALSE(first.result.stopped) << first.result.out;
  const run_record second = run(cards + "READ_SM_HOTSTART sm.hot\nREAD_OV_HOTSTART ov.hot\nREAD_CHAN_HOTSTART ch\n");
  ASSERT_FALSE(second.result.stopped) << second.result.out;
  ASSERT_EQ(first.events.size(), 1u) << first.summary;
  ASSERT_EQ(second.events.size(), 2u) << second.summary;
  EXPECT_EQ(summary_counts(second.summary, 3), (std::vector<int>{0, 1, 1}));
  ASSERT_EQ(first.optimize.size(), 1u);
  ASSERT_EQ(second.optimize.size(), 2u);
  EXPECT_EQ(first.optimize[0], plain.optimize[0]);
  std::vector<event_figures> split = first.events;
  split.insert(split.end(), second.events.begin(), second.events.end());
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(split[k].ended, plain.events[k].ended, 1e-7) << k;
    EXPECT_NEAR(split[k].peak, plain.events[k].peak, 1e-6 * plain.events[k].peak) << k;
    EXPECT_NEAR(split[k].discharge, plain.events[k].discharge, 1e-6 * plain.events[k].discharge + 1e-6) << k;
  }
}

// END_TIME in a storm, in a recession and in a dry spell: each event's summary is written once,
// and the event the end cuts closes with the run.
TEST(EventCycleRun, AnEndTimeClosesEachEventOnce) {
  pluvo_test::scratch_dir dir;
  const std::string cards = three_storm_cards();
  const run_record whole = run(cards);
  ASSERT_EQ(whole.events.size(), 3u) << whole.summary;
  const struct {
    const char* name;
    const char* end_time;
    int events;
  } cases[] = {
      {"in the second storm", "2020 6 2 14 10", 2},
      {"in the second storm's recession", "2020 6 2 14 25", 2},
      {"in the dry spell after the second storm", "2020 6 3 6 0", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const run_record r = run(cards + "END_TIME " + c.end_time + "\n");
    ASSERT_FALSE(r.result.stopped) << r.result.out;
    EXPECT_EQ(summary_counts(r.summary, 3), (std::vector<int>{1, 1, 0})) << r.summary;
    ASSERT_EQ(r.events.size(), size_t(c.events));
    EXPECT_EQ(r.optimize.size(), size_t(c.events));
    EXPECT_NEAR(r.events[0].discharge, whole.events[0].discharge, 1e-6);
    pluvo_test::expect_windows_add_up(r.summary);
    expect_events_match_the_series(r, 60.0);
  }
}


// The last of a summary's figures after label (the run's own, after the events'), NAN without it.
double last_after(const std::string& sum, const std::string& label) {
  const auto all = numbers_after(sum, label);
  return all.empty() ? NAN : all.back();
}

// The sediment of a split run: the joined outlet sediment series is the uninterrupted run's line
// for line, each half's overland and channel sediment books close, what each half moved adds up to
// what the whole run moved, and the two parts of the event the split cuts carry its sediment out.
void expect_sediment_continues(const run_record& whole, const run_record& first, const run_record& second) {
  size_t closed = 0;  // the events the first half closed
  for (const event_figures& e : whole.events) closed += e.ended < first.outlet.rbegin()->first + 1e-9;
  ASSERT_EQ(first.sediment.size() + second.sediment.size(), whole.sediment.size());
  double peak = 0.0;
  for (const auto& [t, q] : whole.sediment) peak = std::max(peak, *std::max_element(q.begin(), q.end()));
  ASSERT_GT(peak, 0.0);
  const double last = first.sediment.rbegin()->first;
  for (const auto& [t, w] : whole.sediment) {
    const auto& half = t <= last + 1e-9 ? first.sediment : second.sediment;
    const auto it = half.lower_bound(t - 1e-9);
    ASSERT_TRUE(it != half.end() && std::fabs(it->first - t) < 1e-9) << t;
    ASSERT_EQ(it->second.size(), w.size());
    for (size_t k = 0; k < w.size(); ++k)
      ASSERT_NEAR(it->second[k], w[k], 1e-6 * std::fabs(w[k]) + 1e-12 * peak) << t << " slot " << k + 1;
  }
  const int classes = whole.sediment_classes;
  for (const run_record* half : {&first, &second}) {
    EXPECT_NEAR(last_after(half->summary, "Overall channel sediment mass cons. error:"), 0.0, 1e-4);
    for (int k = 1; k <= classes; ++k)
      EXPECT_NEAR(last_after(half->summary, "Mass balance error for sediment " + std::to_string(k)), 0.0, 1e-3) << k;
  }
  std::vector<std::string> moved = {"Total sand to chan from overland:", "Total sand outlet discharge:",
                                    "Total wash-load to chan from overland:", "Total wash-load outlet discharge:"};
  for (int k = 1; k <= classes; ++k) {
    moved.push_back("Total sediment " + std::to_string(k) + " eroded from surface:");
    moved.push_back("Total sediment " + std::to_string(k) + " transported into channels:");
  }
  for (const std::string& label : moved) {
    SCOPED_TRACE(label);
    const double w = last_after(whole.summary, label);
    ASSERT_FALSE(std::isnan(w));
    EXPECT_NEAR(last_after(first.summary, label) + last_after(second.summary, label), w, 1e-6 * std::fabs(w) + 2e-8);
  }
  // Each event's sediment out at the outlet; each half books its own part of the one the split
  // cuts, and the parts add up to the uninterrupted event's.
  for (const char* label : {"Event sand outlet discharge:", "Event wash-load outlet discharge:"}) {
    SCOPED_TRACE(label);
    const auto w = numbers_after(whole.summary, label), a = numbers_after(first.summary, label),
               b = numbers_after(second.summary, label);
    ASSERT_GE(a.size(), closed);
    std::vector<double> events(a.begin(), a.begin() + long(closed));
    events.insert(events.end(), b.begin(), b.end());
    if (a.size() > closed && !b.empty()) events[closed] += a[closed];
    ASSERT_EQ(events.size(), w.size());
    for (size_t e = 0; e < w.size(); ++e) EXPECT_NEAR(events[e], w[e], 1e-6 * std::fabs(w[e]) + 2e-8) << e;
  }
}

// With channel sediment, its series and books continue too; a tracer that leaves the watershed:
// the second half's count goes on from the first's, and each half's constituent books close.
void expect_sediment_and_tracer_continue(const run_record& whole, const run_record& first, const run_record& second) {
  if (!whole.sediment.empty()) expect_sediment_continues(whole, first, second);
  if (!whole.constituents_out.empty()) expect_constituent_books_close(whole, first, second);
  if (whole.tracer_out.empty()) return;
  const double before = first.tracer_out.rbegin()->second, total = whole.tracer_out.rbegin()->second;
  ASSERT_GT(total, 0.0);
  for (const auto& [t, out] : second.tracer_out)
    ASSERT_NEAR(before + out, whole.tracer_out.at(t), 1e-6 * total) << t;
}

// Richards columns under frozen soil-temperature columns and the frozen-ground index, through a
// cold January day and four mild ones, with the three storms of the strip moved a day on into
// them (11 January 10:00, 12 January 14:00, 13 January 9:00). The low index threshold leaves the
// columns shut in the first storm and lets the mild days open them again.
std::string frozen_richards_soil() {
  write_file("met.kal", pluvo_test::winter_weather({14, 38, 40, 38, 38}));
  std::string storms = pluvo_test::three_storms();
  for (auto [june, january] : {std::pair{"2020 6 1 10", "2021 1 11 10"}, {"2020 6 2 14", "2021 1 12 14"},
                               {"2020 6 3 09", "2021 1 13 09"}})
    for (size_t at = storms.find(june); at != std::string::npos; at = storms.find(june, at))
      storms.replace(at, std::string(june).size(), january);
  write_file("storms.gag", storms);
  write_file("perma.msk", pluvo_test::strip_map("1"));
  return pluvo_test::richards_soil() + pluvo_test::frozen_columns("perma.msk") + "CFGI\nCFGI_INDEX 11\n";
}

// Every event of a continuation says its weather began with the file's first record, as the
// uninterrupted run's do, not with the hour of the checkpoint it took up.
void expect_weather_began_as_whole(const run_record& whole, const run_record& second) {
  const std::string began = "Hydrometeorology data began on:";
  const auto lines_of = [&began](const std::string& summary) {
    std::vector<std::string> lines;
    for (size_t at = summary.find(began); at != std::string::npos; at = summary.find(began, at + 1))
      lines.push_back(summary.substr(at, summary.find('\n', at) - at));
    return lines;
  };
  const std::vector<std::string> w = lines_of(whole.summary), b = lines_of(second.summary);
  ASSERT_FALSE(w.empty()) << whole.summary;
  for (const std::string& line : b) EXPECT_EQ(line, w.front());
}

// Splits in a storm, in a recession and in a dry spell, for each soil scheme and for ADE.
TEST(EventCycleRun, ASplitAnywhereContinuesTheUninterruptedRun) {
  const struct {
    const char* name;
    std::string (*soil)();
    int overtype;
    std::vector<const char*> splits;
    const char* timestep = nullptr;  // a TIMESTEP card in place of the long-term cards' 60 s
  } cases[] = {
      {"Richards under frozen ground, winter", frozen_richards_soil, 1,
       {"2021 1 12 14 10", "2021 1 12 14 25", "2021 1 13 6 0"}},
      // 1 June 6:00 is before the first storm.
      {"redistribution", redistribution, 1,
       {"2020 6 2 14 10", "2020 6 1 10 3", "2020 6 2 14 25", "2020 6 3 6 0", "2020 6 1 6 0"}},
      {"redistribution, ADE", redistribution, 2, {"2020 6 3 9 12"}},
      // ADE-PC, whose passes the step control sets, continues a split as the other schemes do.
      {"redistribution, ADE-PC", redistribution, 3, {"2020 6 2 14 10", "2020 6 3 9 12"}},
      {"layered soil", pluvo_test::two_layered_soils, 1, {"2020 6 2 14 10", "2020 6 1 6 0"}},
      {"Richards columns", pluvo_test::richards_soil, 1, {"2020 6 2 14 10"}},
      {"erosion, channel sediment", eroding_redistribution, 1, {"2020 6 2 6 0", "2020 6 2 14 25", "2020 6 2 14 10"}},
      // At 20 s steps: the land that erodes lies beside the lake, which bars its detachment, and at
      // 60 s steps the lake holds its cell through each storm (as at 5 s and 1 s it holds it through
      // most of each), so nothing was eroded at all; at 20 s the land beside it erodes while the
      // lake is low.
      {"erosion, a channel lake", eroding_into_a_lake, 1, {"2020 6 2 14 10", "2020 6 2 14 25"}, "TIMESTEP 20\n"},
      {"erosion, a storm sewer and a drain", eroding_into_pipes, 1, {"2020 6 2 14 10", "2020 6 2 14 25"}},
      {"erosion, a tracer sorbed to the sediment", sorbing_erosion, 1,
       {"2020 6 2 6 0", "2020 6 2 14 10", "2020 6 2 14 25"}},
      {"erosion, a tracer sorbed to the sediment on the land and in the streams", sorbing_in_streams, 1,
       {"2020 6 2 14 10", "2020 6 2 14 25"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pluvo_test::scratch_dir dir;
    std::string cards = three_storm_cards(c.soil);
    cards.replace(cards.find("OVERTYPE 1"), 10, "OVERTYPE " + std::to_string(c.overtype));
    if (c.timestep) cards = pluvo_test::with_card(cards, "TIMESTEP 60\n", c.timestep);
    const run_record whole = run(cards);
    ASSERT_FALSE(whole.result.stopped) << whole.result.out;
    ASSERT_EQ(whole.events.size(), 3u) << whole.summary;
    const auto goes_on = [](const run_record& w, const run_record& a, const run_record& b) {
      expect_sediment_and_tracer_continue(w, a, b);
      expect_weather_began_as_whole(w, b);
    };
    for (const char* split : c.splits) expect_split_continues(cards, whole, split, goes_on);
  }
}

// The eroding strip run to the dry morning after its first storm, split in that morning: the
// continuation holds no event's end, and its overland sediment books are its own part all the
// same, closing by hand (the deposit it opened with is the first half's, not a negative of its
// own) and printing an error of 0; the halves' sediment adds up to the uninterrupted run's.
TEST(EventCycleRun, AContinuationThatHoldsNoEventsEndBooksItsOwnSediment) {
  pluvo_test::scratch_dir dir;
  const std::string cards = three_storm_cards(eroding_redistribution), until = "END_TIME 2020 6 2 12 0\n";
  const run_record whole = run(cards + until);
  ASSERT_FALSE(whole.result.stopped) << whole.result.out;
  ASSERT_EQ(whole.events.size(), 1u) << whole.summary;
  const run_record first = run(cards + "END_TIME 2020 6 2 6 0\nWRITE_SM_HOTSTART sm.hot\nWRITE_OV_HOTSTART ov.hot\n"
                                       "WRITE_CHAN_HOTSTART ch\n");
  ASSERT_FALSE(first.result.stopped) << first.result.out;
  const run_record second = run(cards + until + "READ_SM_HOTSTART sm.hot\nREAD_OV_HOTSTART ov.hot\nREAD_CHAN_HOTSTART ch\n");
  ASSERT_FALSE(second.result.stopped) << second.result.out;
  ASSERT_TRUE(second.events.empty()) << second.summary;
  expect_overland_sediment_adds_up(whole, first, second);
  for (const run_record* half : {&first, &second})
    for (int k = 1; k <= whole.sediment_classes; ++k)
      for (double e : numbers_after(half->summary, "Mass balance error for sediment " + std::to_string(k)))
        EXPECT_NEAR(e, 0.0, 1e-3) << half->summary;
}

// Ten splits each in the storms, the recessions and the dry spells between the storms of the
// three-storm strip, spread over the windows of each kind.
TEST(EventCycleRun, TenSplitsEachInStormsRecessionsAndDrySpells) {
  pluvo_test::scratch_dir dir;
  // A low cut-off: each storm's recession lasts some ten minutes after its rain.
  std::string cards = three_storm_cards();
  cards.replace(cards.find("EVENT_MIN_Q 0.0005"), 18, "EVENT_MIN_Q 0.00002");
  const run_record whole = run(cards);
  ASSERT_EQ(whole.events.size(), 3u) << whole.summary;
  const double minute = 1.0 / 1440.0;
  std::vector<std::pair<double, double>> storms, recessions, spells;  // windows from..to
  for (size_t k = 0; k < 3; ++k) {
    const double began = whole.events[k].began, rain_over = began + 20 * minute;
    storms.push_back({began + minute, rain_over - minute});
    recessions.push_back({rain_over + minute, whole.events[k].ended - minute});
    if (k > 0) spells.push_back({whole.events[k - 1].ended + minute, began - minute});
  }
  for (const auto* windows : {&storms, &recessions, &spells}) {
    const int count = int(windows->size()), per_window = (10 + count - 1) / count;
    for (int i = 0; i < 10; ++i) {
      const auto& [from, to] = (*windows)[size_t(i % count)];
      ASSERT_LT(from, to);
      expect_split_continues(cards, whole, end_time(from + (to - from) * (i / count + 0.5) / per_window));
    }
  }
}

// A second storm five minutes after the first: the first storm's runoff still runs as it
// begins, and its event closes then with its own summary and OPTIMIZE line.
TEST(EventCycleRun, AStormStillRunningAsTheNextBeginsClosesWithItsOwnSummary) {
  pluvo_test::scratch_dir dir;
  std::string cards = three_storm_cards();
  cards.replace(cards.find("EVENT_MIN_Q 0.0005"), 18, "EVENT_MIN_Q 0.00001");
  std::string storms = pluvo_test::three_storms();
  storms.replace(storms.find("2020 6 2 14 00"), 14, "2020 6 1 10 25");
  storms.replace(storms.find("2020 6 2 14 01"), 14, "2020 6 1 10 26");
  storms.replace(storms.find("2020 6 2 14 20"), 14, "2020 6 1 10 45");
  write_file("storms.gag", storms);
  const run_record r = run(cards);
  ASSERT_FALSE(r.result.stopped) << r.result.out;
  ASSERT_EQ(r.events.size(), 3u) << r.summary;
  EXPECT_EQ(summary_counts(r.summary, 3), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(r.optimize.size(), 3u);
  EXPECT_NEAR(r.events[0].ended, pluvo::julian_date(2020, 6, 1, 10, 25, 0.0), 1e-6);
  EXPECT_LT(r.events[1].ended, r.events[2].began);
  EXPECT_NE(r.summary.find("Between events 1 and 2"), std::string::npos);
  EXPECT_NE(r.summary.find("Between events 2 and 3"), std::string::npos);
  pluvo_test::expect_windows_add_up(r.summary);
  expect_events_match_the_series(r, 60.0);
}

// The worked continuous project of the reference: the demo basin over five days of June weather, two storms
// (and more_storms after them in the file), Green and Ampt with redistribution, routed streams. The cut-off
// changes when events end.
std::string worked_continuous_project(const char* cutoff, const char* more_storms = "") {
  const std::string examples = std::string(PLUVO_TEST_DATA) + "/../examples/";
  for (const char* name : {"demo.cmt", "landuse.idx", "soils.idx"})
    write_file(name, read_file(examples + "demo-tables/" + name));
  for (const char* name : {"luxa.msk", "luxa.ele", "luxa.chn", "luxa.stm", "luxa.lnk", "luxa.nod"})
    write_file(name, read_file(examples + "demo/" + name));
  std::string weather;
  char line[200];
  for (int d = 1; d <= 5; ++d)
    for (int h = 0; h < 24; ++h) {
      const double s = std::sin((h - 9) / 24.0 * 2 * M_PI);
      const double sun = h >= 5 && h <= 21 ? std::max(0.0, std::sin((h - 5) / 16.0 * M_PI)) : 0.0;
      std::snprintf(line, sizeof line, "2026 6 %d %d 29.92 %d 40 6 %d %.1f %.1f\n", d, h, int(75 - 15 * s),
                    int(std::lround(62 + 10 * s)), 0.7 * 800 * sun, 800 * sun);
      weather += line;
    }
  write_file("weather.kal", weather);
  write_file("storms.gag",
             "EVENT \"Storm 1: 2 June 2026\"\nNRGAG 2\nNRPDS 5\nCOORD 272000 5538000 \"north-west gauge\"\n"
             "COORD 282000 5527000 \"south-east gauge\"\nGAGES 2026 6 2 14 00   0.0  0.0\n"
             "GAGES 2026 6 2 14 30  25.0 20.0\nGAGES 2026 6 2 15 00  40.0 35.0\nGAGES 2026 6 2 15 30  15.0 18.0\n"
             "GAGES 2026 6 2 16 00   1.0  2.0\n\nEVENT \"Storm 2: 4 June 2026\"\nNRGAG 2\nNRPDS 3\n"
             "COORD 272000 5538000 \"north-west gauge\"\nCOORD 282000 5527000 \"south-east gauge\"\n"
             "RATES 2026 6 4 8 00   30.0 25.0\nRATES 2026 6 4 9 00   10.0 12.0\nRATES 2026 6 4 10 00   0.0  0.0\n" +
                 std::string(more_storms));
  write_file("demo.cmt", read_file("demo.cmt") +
      "EVAPOTRANSPIRATION \"Land use\"\n"
      "NUM_IDS 3\n"
      "    ID  Description                                                                     albedo veg-height(m) Kt Rs(s/m)\n"
      "     1  Cropland                                                                      0.20 0.5 0.5 60\n"
      "     2  Pasture                                                                       0.23 0.2 0.5 70\n"
      "     3  Forest                                                                        0.15 15 0.3 120\n");
  return std::string("WATERSHED_MASK luxa.msk\nELEVATION luxa.ele\nGRIDSIZE 500\nROWS 33\nCOLS 28\nOUTROW 19\nOUTCOL 27\n"
                     "OUTSLOPE 0.022\nTIMESTEP 30\nHYD_FREQ 60\nMAP_FREQ 1440\nLONG_TERM\nHMET_KAL weather.kal\n"
                     "LATITUDE 49.7\nLONGITUDE 6.1\nGMT 1\nOROGVAR_HMET\nHMET_ELEV_GAGE 300\nHMET_XCOORD_GAGE 277000\n"
                     "HMET_YCOORD_GAGE 5533000\nET_CALC_PENMAN\nEVENT_MIN_Q ") +
         cutoff +
         "\nPRECIP_FILE storms.gag\nRAIN_THIESSEN\nMAPPING_TABLE demo.cmt\nINF_REDIST\nSOIL_MOIST_DEPTH 0.5\n"
         "TOP_LAYER_DEPTH 0.1\nOVERTYPE 1\nCHAN_EXPLIC\nCHANNEL_INPUT luxa.chn\nSTREAM_CELL luxa.stm\nSUMMARY w.sum\n"
         "OUTLET_HYDRO w.hyd\nQUIET\n";
}

TEST(EventCycleRun, TheCutoffDecidesWhenTheWorkedProjectsEventsEnd) {
  pluvo_test::scratch_dir dir;
  const double rain_ends[] = {pluvo::julian_date(2026, 6, 2, 16, 0, 0.0), pluvo::julian_date(2026, 6, 4, 10, 0, 0.0)};
  std::vector<double> previous_ends;
  for (const char* cutoff : {"4", "0.5", "0.1"}) {
    SCOPED_TRACE(cutoff);
    const double q_min = std::strtod(cutoff, nullptr);
    const std::string cards = worked_continuous_project(cutoff);
    run_record r;
    pluvo::set_phase_observer([&](const char* phase, int, pluvo::model_state& m) {
      if (std::string(phase) == "write_time_series") r.outlet[m.cur_julian] = m.outlet_discharge;
    });
    r.result = pluvo_test::run_project_cards(cards, 2);
    ASSERT_FALSE(r.result.stopped) << r.result.out;
    r.summary = read_file("w.sum");
    r.events = events_of(r.summary);
    ASSERT_EQ(r.events.size(), 2u) << r.summary;
    EXPECT_EQ(summary_counts(r.summary, 2), (std::vector<int>{1, 1}));
    for (size_t k = 0; k < 2; ++k) {
      // The outlet's first fall below the cut-off after the storm's rain and peak.
      double peak_at = rain_ends[k], peak = 0.0, crossing = NAN;
      for (const auto& [t, q] : r.outlet)
        if (t > r.events[k].began && t <= r.events[k].ended + 1.0 && q > peak) peak = q, peak_at = t;
      for (const auto& [t, q] : r.outlet)
        if (t > std::max(peak_at, rain_ends[k]) && q < q_min) {
          crossing = t;
          break;
        }
      ASSERT_FALSE(std::isnan(crossing)) << k;
      EXPECT_GT(peak, q_min) << k;
      EXPECT_GE(r.events[k].ended, crossing - 1e-7) << k;
      EXPECT_LE(r.events[k].ended, crossing + 1.0 / 24.0 + 1e-7) << k;
      if (!previous_ends.empty()) {
        EXPECT_GT(r.events[k].ended, previous_ends[k] + 1e-7) << k;
      }
    }
    previous_ends = {r.events[0].ended, r.events[1].ended};
    // The dry spell between the storms now holds the water that moved then.
    const size_t between = r.summary.find("Between events 1 and 2");
    ASSERT_NE(between, std::string::npos);
    EXPECT_GT(number_after(r.summary.substr(between), "Volume of evaporation="), 1000.0);
    pluvo_test::expect_windows_add_up(r.summary);
    expect_events_match_the_series(r, 30.0);
  }
}

// The hydrograph's lines (time, discharge).
std::vector<std::pair<double, double>> hydrograph_lines(const std::string& file) {
  std::vector<std::pair<double, double>> lines;
  std::istringstream in(read_file(file));
  for (double t = 0.0, q = 0.0; in >> t >> q;) lines.emplace_back(t, q);
  return lines;
}

// The worked project with a third storm, listed last, on 3 June between the other two: three peaks
// far apart (131, about 1 and 8 m3/s). With a cut-off of 20 the first event passes it and the others
// stay below; with 0.5 all three pass it. Read from the hydrograph (a line an hour, in Julian days):
// an event whose peak passed the cut-off ends in the hour in which its outlet fell below it after
// the peak, after the last line at or above it and within the hour that follows; one whose
// peak stayed below ends within the hour after its rain, no reach of the streams carrying more than
// the cut-off meanwhile; the last one also has less than 5 % of its rain left on the land.
TEST(EventCycleRun, EachOfThreeStormsEndsInTheHourItsOutletFallsBelowTheCutoff) {
  pluvo_test::scratch_dir dir;
  const double hour = 1.0 / 24.0;
  // The rain's end of the storms in the order they rain: 2, 3 and 4 June.
  const double rain_ends[] = {pluvo::julian_date(2026, 6, 2, 16, 0, 0.0), pluvo::julian_date(2026, 6, 3, 13, 0, 0.0),
                              pluvo::julian_date(2026, 6, 4, 10, 0, 0.0)};
  const char* third = "\nEVENT \"Storm 3: 3 June 2026\"\nNRGAG 2\nNRPDS 3\nCOORD 272000 5538000 \"north-west gauge\"\n"
                      "COORD 282000 5527000 \"south-east gauge\"\nRATES 2026 6 3 12 00   30.0 30.0\n"
                      "RATES 2026 6 3 12 30   20.0 20.0\nRATES 2026 6 3 13 00   0.0  0.0\n";
  for (const char* cutoff : {"20", "0.5"}) {
    SCOPED_TRACE(cutoff);
    const double q_min = std::strtod(cutoff, nullptr);
    const std::string cards = worked_continuous_project(cutoff, third) + "STRICT_JULIAN_DATE\n";
    // The largest discharge of any reach after each step, which the hydrograph does not show.
    std::map<double, double> streams;
    pluvo::set_phase_observer([&](const char* phase, int, pluvo::model_state& m) {
      if (std::string(phase) != "write_time_series" || m.qp.empty()) return;
      double top = 0.0;
      for (int link = 1; link <= m.nlinks; ++link)
        for (int node = 1; node <= m.nx[size_t(link)]; ++node)
          top = std::max(top, m.qp[size_t(m.max_nodes + 1) * size_t(link) + size_t(node)]);
      streams[m.cur_julian] = top;
    });
    const pluvo_test::project_result r = pluvo_test::run_project_cards(cards, 2);
    ASSERT_FALSE(r.stopped) << r.out;
    const std::string sum = read_file("w.sum");
    const std::vector<event_figures> events = events_of(sum);
    const std::vector<double> peak_at = numbers_after(sum, "peak occured on strict Julian date:");
    const auto hyd = hydrograph_lines("w.hyd");
    ASSERT_EQ(events.size(), 3u) << sum;
    ASSERT_EQ(peak_at.size(), 3u) << sum;
    for (size_t k = 0; k < 3; ++k) {
      SCOPED_TRACE(k);
      const double end = events[k].ended;
      if (events[k].peak >= q_min) {
        // The first line below the cut-off after the peak, and the last line before it (a run
        // that ends within the hour has no line after it).
        const auto below = std::find_if(hyd.begin(), hyd.end(), [&](const auto& l) {
          return l.first > peak_at[k] + 1e-7 && l.second < q_min;
        });
        ASSERT_TRUE(below != hyd.begin());
        const auto above = std::prev(below);
        EXPECT_GE(above->second, q_min);
        if (below != hyd.end()) {
          EXPECT_NEAR(below->first, above->first + hour, 1e-7);
        }
        EXPECT_GT(end, above->first + 1e-7);
        EXPECT_LE(end, above->first + hour + 1e-7);
      } else {
        EXPECT_GT(end, rain_ends[k] + 1e-7);
        EXPECT_LE(end, rain_ends[k] + hour + 1e-7);
        for (auto at = streams.lower_bound(rain_ends[k] - 1e-7); at != streams.end() && at->first <= end + 1e-7; ++at)
          EXPECT_LE(at->second, q_min) << at->first;
      }
    }
    // Less than 5 % of the last storm's rain stands on the land at its end.
    const double on_land = numbers_after(sum, "volume remaining on surface:").at(2) -
                           numbers_after(sum, "initial volume of overland flow:").at(2);
    EXPECT_LT(on_land, 0.05 * numbers_after(sum, "volume of rainfall to overland:").at(2));
  }
}

// A stream point input at the head of the upper link and a withdrawal downstream of it, both for
// two hours in the dry spell after the first storm: the spell's block books what the withdrawal
// took (at most the 21.6 m3 asked) beside the 72 m3 put in, its whole-system balance closes with
// both, and the windows add up to the run's totals.
TEST(EventCycleRun, AStreamWithdrawalInADrySpellIsBookedInItsBlock) {
  pluvo_test::scratch_dir dir;
  std::string cards = three_storm_cards();
  write_file("p.dat", "NUMPT 2\nPOINT 1 1 0.0\nPOINT 1 2 0.0\nNRPDS 2\nINPUT 2020 6 1 14 0\n0.01\n-0.003\n"
                      "INPUT 2020 6 1 16 0\n0\n0\n");
  const run_record r = run(cards + "CHAN_POINT_INPUT p.dat\n");
  ASSERT_FALSE(r.result.stopped) << r.result.out;
  ASSERT_EQ(r.events.size(), 3u) << r.summary;
  ASSERT_LT(r.events[0].ended, pluvo::julian_date(2020, 6, 1, 14, 0, 0.0));
  const size_t spell = r.summary.find("\nBetween events 1 and 2\n");
  ASSERT_NE(spell, std::string::npos) << r.summary;
  const std::string block = r.summary.substr(spell, r.summary.find("\nEvent ", spell) - spell);
  const double taken = number_after(block, "Volume of channel point sinks=");
  EXPECT_NEAR(number_after(block, "Volume of channel point sources="), 72.0, 0.005) << block;
  EXPECT_GT(taken, 0.5 * 21.6) << block;
  EXPECT_LE(taken, 21.6 + 0.005) << block;
  EXPECT_NEAR(number_after(r.summary, "Total channel point sinks="), taken, 0.01) << r.summary;
  pluvo_test::expect_windows_add_up(r.summary);
  for (double e : numbers_after(r.summary, "Whole-system balance error (m3)=")) EXPECT_NEAR(e, 0.0, 0.005) << r.summary;
  EXPECT_EQ(r.summary.find("does not close"), std::string::npos) << r.summary;
  EXPECT_LE(std::fabs(number_after(r.summary, "Overall mass balance error =")), 1e-6) << r.summary;
}

}  // namespace
