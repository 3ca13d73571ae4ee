// The three-storm strip with a free-outflow edge (OV_BOUNDARY type 1) down its lowest column, under
// ADE, ADE-PC and the explicit scheme, with and without START_DATE: water leaves by the edge in every
// storm and in the recessions after them; the slope boundary's books close by hand from the summary
// (the run's total is its events' lines and its dry spells' windows, and the run's water closes from
// its stores and totals); and a split by the hotstarts in a storm, at an event's last step, in a
// draining dry spell and after the last storm's event continues the uninterrupted run, the halves'
// slope totals adding up to the whole run's. The same strip without streams, its edge cell beside
// an overland outlet, and a type 1 cell that stays dry all run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "input/table_fixture.hpp"
#include "run/run_books.hpp"
#include "run/scratch_dir.hpp"
#include "run/split_run.hpp"
#include "run/store_projects.hpp"
#include "run/window_sums.hpp"

// Named, not anonymous: a unity batch of the folder's sources meets no other source's helpers.
namespace free_edge_splits {

using namespace pluvo_test::split_runs;
using pluvo_test::last_number_after;
using pluvo_test::number_after;
using pluvo_test::numbers_after;
using pluvo_test::write_file;

const double minute = 1.0 / 1440.0;
const char* const slope_total = "Volume overland lost to specified slope boundary:";
const char* const slope_window = "Volume overland lost to specified slope boundary";
const char* const slope_event = "Volume to specified slope (out):";

// Twenty minutes of 100 mm/h on 1 June at 10:00, 2 June at 14:00 and 3 June at 9:00, and a dry
// record on 3 June at 20:00 that keeps the run going after the last storm's event.
std::string three_hard_storms() {
  std::string text;
  for (const char* start : {"1 10", "2 14", "3 9"})
    text += std::string("EVENT \"storm\"\nNRGAG 1\nNRPDS 2\nCOORD 15 20 \"gauge\"\nRATES 2020 6 ") + start +
            " 0 100.0\nRATES 2020 6 " + start + " 20 0.0\n";
  return text + "EVENT \"dry\"\nNRGAG 1\nNRPDS 2\nCOORD 15 20 \"gauge\"\nRATES 2020 6 3 20 0 0.0\n"
                "RATES 2020 6 3 20 1 0.0\n";
}

// The boundary map (rows of the strip; 2 marks a free-outflow cell down a slope of 0.01) and its
// table; returns their cards.
std::string free_edge(const char* rows) {
  write_file("e.idx", std::string(pluvo_test::strip_header()) + rows);
  write_file("e.cmt", "PLUVO_INDEX_MAP_TABLES\nINDEX_MAP e.idx Boundaries\nOVERLAND_BOUNDARY Boundaries\nNUM_IDS 2\n"
                      "id type value\n" + pluvo_test::table_row(1, "0 0") + pluvo_test::table_row(2, "1 0.01"));
  return "MAPPING_TABLE e.cmt\nOV_BOUNDARY\n";
}

std::string with_card(std::string cards, const std::string& card, const std::string& value) {
  const size_t at = cards.find("\n" + card + " ") + 1;
  cards.replace(at, cards.find('\n', at) - at, card + " " + value);
  return cards;
}

// The strip with its streams under the scheme, its lowest column (the outlet's cell and the one
// below it) a free edge. Rough ground (n 0.1) and a high cut-off: each event closes a minute after
// its rain, while the surface still drains by the edge and into the streams.
std::string free_edge_cards(int overtype) {
  std::string cards = pluvo_test::store_projects::three_storm_cards();
  write_file("storms.gag", three_hard_storms());
  cards = with_card(with_card(cards, "OVERTYPE", std::to_string(overtype)), "MANNING_N", "0.1");
  return with_card(cards, "EVENT_MIN_Q", "0.008") + free_edge("1 1 2\n1 1 2\n");
}

// The event windows' slope lines against the events' own lines (printed to 0.1 m3): the first
// event's line of a continuation holds what the first half drained of it before (carried).
// Returns the slope water of the dry spells' windows.
double expect_event_windows_are_event_lines(const std::string& sum, double carried = 0.0) {
  const pluvo_test::window_lines w = pluvo_test::window_sums(sum);
  const std::vector<double> events = numbers_after(sum, slope_event);
  size_t k = 0;
  double spells = 0.0;
  for (const auto& [heading, lines] : w.windows) {
    SCOPED_TRACE(heading);
    const auto line = lines.find(slope_window);
    EXPECT_TRUE(line != lines.end());
    if (line == lines.end()) continue;
    if (heading.rfind("Event ", 0) != 0) {
      EXPECT_GE(line->second, 0.0);
      spells += line->second;
      continue;
    }
    EXPECT_LT(k, events.size());
    if (k >= events.size()) break;
    const bool continued = k == 0 && carried > 0.0;
    EXPECT_NEAR(line->second, events[k] - (continued ? carried : 0.0), (continued ? 0.1 : 0.05) + 0.006);
    k++;
  }
  EXPECT_EQ(k, events.size()) << sum;
  return spells;
}

// The run's water closed by hand from its summary: the stores it lists at its start, with the rain,
// less what left (evaporation, the soil's drainage, the outlet and the overland boundaries), are
// the stores it lists at its end; and the errors it prints are near zero, not only equal to their
// lines.
void expect_water_closes_by_hand(const std::string& sum) {
  pluvo_test::expect_run_books_close_by_hand(sum);
  int initial_lines = 0, final_lines = 0;
  const double initial = pluvo_test::listed_run_stores(sum, true, &initial_lines);
  const double final = pluvo_test::listed_run_stores(sum, false, &final_lines);
  double left = 0.0;
  int lines = 0;
  // The evaporation holds the direct evaporation from the surface.
  for (const char* out : {"Total amount of evaporation=", "Total downward flux from unsaturated zone=",
                          "Total amount of discharge=", "Volume overland lost to specified head boundary:", slope_total,
                          "Volume overland lost from specified discharge boundary:"}) {
    const double v = last_number_after(sum, out);
    ASSERT_FALSE(std::isnan(v)) << out;
    left += v;
    lines++;
  }
  double came = number_after(sum, "Total amount of precip=");
  for (const char* in : {"Volume overland gained from specified head boundary:",
                         "Volume overland gained from specified discharge boundary:"})
    came += last_number_after(sum, in);
  lines += 3;
  EXPECT_NEAR(initial + came - left, final, 0.005 * (initial_lines + final_lines + lines)) << sum;
  EXPECT_NEAR(number_after(sum, "Overall mass balance error ="), 0.0, 1e-4) << sum;
  for (double e : numbers_after(sum, "Whole-system balance error (m3)=")) EXPECT_NEAR(e, 0.0, 0.005) << sum;
  // A figure that is not a number prints as "nan" or "-nan" after its padding.
  EXPECT_EQ(sum.find(" nan"), std::string::npos) << sum;
  EXPECT_EQ(sum.find("-nan"), std::string::npos) << sum;
}

// The slope boundary's books of one run: its windows add up to its totals, each event's window is
// the event's line, and the run's total is the events' lines and the dry spells' windows.
void expect_slope_books_close(const std::string& sum, double carried = 0.0) {
  pluvo_test::expect_windows_add_up(sum, 0.0, 1);
  const std::vector<double> events = numbers_after(sum, slope_event);
  const double spells = expect_event_windows_are_event_lines(sum, carried);
  double in_events = -carried;
  for (double v : events) in_events += v;
  const double total = last_number_after(sum, slope_total);
  EXPECT_NEAR(in_events + spells, total, 0.05 * double(events.size() + 1) + 0.005 * double(events.size() + 4));
  expect_water_closes_by_hand(sum);
}

struct scheme {
  const char* name;
  int overtype;
};

void PrintTo(const scheme& s, std::ostream* os) { *os << s.name; }

const scheme schemes[] = {{"explicit", 1}, {"ADE", 2}, {"ADE_PC", 3}};

class FreeEdgeSplits : public testing::TestWithParam<scheme> {};

// Each storm drains by the edge (a good share of its rain), and so does the dry spell after each of
// the first two; the books close; each split continues the uninterrupted run, with and without
// START_DATE.
TEST_P(FreeEdgeSplits, TheEdgeDrainsEveryStormAndEachSplitContinuesTheRun) {
  for (const bool start_date : {false, true}) {
    SCOPED_TRACE(start_date ? "with START_DATE" : "without START_DATE");
    pluvo_test::scratch_dir dir;
    const std::string second = free_edge_cards(GetParam().overtype);
    // The continuation starts where its hotstarts say.
    const std::string cards = start_date ? second + "START_DATE 2020 6 1\nSTART_TIME 9 0\n" : second;
    const run_record whole = run(cards);
    ASSERT_FALSE(whole.result.stopped) << whole.result.out;
    ASSERT_EQ(whole.events.size(), 4u) << whole.summary;  // the three storms and the dry record
    {
      SCOPED_TRACE("uninterrupted run");
      expect_slope_books_close(whole.summary);
    }
    const std::vector<double> drained = numbers_after(whole.summary, slope_event);
    ASSERT_EQ(drained.size(), 4u);
    for (size_t k = 0; k < 3; k++) EXPECT_GT(drained[k], 0.05 * 20.0) << "storm " << k + 1;  // of 20 m3 of rain
    const pluvo_test::window_lines w = pluvo_test::window_sums(whole.summary);
    for (const char* spell : {"Between events 1 and 2", "Between events 2 and 3"}) {
      const auto it = std::find_if(w.windows.begin(), w.windows.end(), [&](const auto& x) { return x.first == spell; });
      ASSERT_TRUE(it != w.windows.end()) << spell;
      EXPECT_GE(it->second.at(slope_window), 0.05) << spell;
    }
    const event_figures &one = whole.events[0], &two = whole.events[1], &three = whole.events[2];
    const struct {
      const char* where;
      double t;
      bool in_event;      // the split cuts an event the continuation goes on with
      bool edge_drains;   // the continuation's first window drains by the edge
    } points[] = {
        {"in storm 2 while the edge drains", two.began + 10 * minute, true, true},
        {"at the first event's last step", one.ended, false, true},
        {"in the dry spell after storm 1 while the edge drains its recession", one.ended + minute, false, true},
        {"after the last storm's event", three.ended + 30 * minute, false, false},
    };
    for (const auto& p : points) {
      SCOPED_TRACE(p.where);
      const auto halves_keep_their_books = [&](const run_record& w_run, const run_record& first, const run_record& later) {
        {
          SCOPED_TRACE("first half");
          expect_slope_books_close(first.summary);
        }
        const std::vector<double> first_events = numbers_after(first.summary, slope_event);
        const double carried = p.in_event && !first_events.empty() ? first_events.back() : 0.0;
        {
          SCOPED_TRACE("second half");
          expect_slope_books_close(later.summary, carried);
        }
        // The halves' slope totals add up to the whole run's, each printed to the centilitre.
        EXPECT_NEAR(last_number_after(first.summary, slope_total) + last_number_after(later.summary, slope_total),
                    last_number_after(w_run.summary, slope_total), 0.0101);
        // Every event drains by the edge what it drains in the uninterrupted run: the continued
        // event's line holds both halves' water.
        std::vector<double> joined(first_events.begin(), first_events.end() - (p.in_event ? 1 : 0));
        for (double v : numbers_after(later.summary, slope_event)) joined.push_back(v);
        const std::vector<double> uninterrupted = numbers_after(w_run.summary, slope_event);
        ASSERT_EQ(joined.size(), uninterrupted.size());
        for (size_t k = 0; k < joined.size(); k++) EXPECT_NEAR(joined[k], uninterrupted[k], 0.1001) << "event " << k + 1;
        if (p.edge_drains) {
          const pluvo_test::window_lines later_windows = pluvo_test::window_sums(later.summary);
          ASSERT_FALSE(later_windows.windows.empty());
          EXPECT_GE(later_windows.windows.front().second.at(slope_window), 0.02) << later.summary;
        }
      };
      expect_split_continues(cards, whole, end_time(p.t), halves_keep_their_books, nullptr, second);
    }
  }
}

// The strip without streams, its outlet draining overland at (1, 3): the free edge is the cell
// below the outlet, whose face to it both drain beside, and the cell at (2, 1), whose soil takes
// all its rain (1000 cm/h, and so does its neighbour's at the same height), so that it stays dry
// all run. The edge drains, the dry cell's depth is
// 0 on every line, no figure is not a number, and the books close, uninterrupted and split in a
// storm.
TEST_P(FreeEdgeSplits, AnEdgeBesideAnOverlandOutletAndOneDryAllRunKeepTheirBooks) {
  pluvo_test::scratch_dir dir;
  std::string cards = free_edge_cards(GetParam().overtype);
  const std::string streams = "CHAN_EXPLIC\nCHANNEL_INPUT c.chn\nSTREAM_CELL c.stm\n";
  cards.erase(cards.find(streams), streams.size());
  cards += free_edge("1 1 1\n2 1 2\n");
  write_file("k.map", std::string(pluvo_test::strip_header()) + "1000 1 1\n1000 1 1\n");
  write_file("cells.txt", "2\n2 1\n2 3\n");
  cards += "OVERLAND_DEPTH_LOCATION cells.txt\nOVERLAND_DEPTHS o.dep\n";
  const run_record whole = run(cards);
  ASSERT_FALSE(whole.result.stopped) << whole.result.out;
  ASSERT_EQ(whole.events.size(), 4u) << whole.summary;
  expect_slope_books_close(whole.summary);
  EXPECT_GT(last_number_after(whole.summary, slope_total), 1.0);
  EXPECT_GT(number_after(whole.summary, "Total amount of discharge="), 1.0);
  std::istringstream depths(pluvo_test::read_file("o.dep"));
  int lines = 0;
  double wettest = 0.0;
  for (std::string line; std::getline(depths, line);) {
    double t = 0.0, dry = NAN, edge = NAN;
    if (std::sscanf(line.c_str(), "%lf %lf %lf", &t, &dry, &edge) != 3) continue;
    lines++;
    EXPECT_EQ(dry, 0.0) << line;
    EXPECT_FALSE(std::isnan(edge)) << line;
    wettest = std::max(wettest, edge);
  }
  EXPECT_GT(lines, 10);
  EXPECT_GT(wettest, 0.0005);  // the edge beside the outlet held water
  const double storm_2 = whole.events[1].began + 10 * minute;
  const auto books_close = [](const run_record&, const run_record& first, const run_record& later) {
    expect_slope_books_close(first.summary);
    const std::vector<double> cut = numbers_after(first.summary, slope_event);
    ASSERT_FALSE(cut.empty());
    expect_slope_books_close(later.summary, cut.back());
  };
  expect_split_continues(cards, whole, end_time(storm_2), books_close);
}

INSTANTIATE_TEST_SUITE_P(ThreeStormStrip, FreeEdgeSplits, testing::ValuesIn(schemes),
                         [](const testing::TestParamInfo<scheme>& p) { return std::string(p.param.name); });

}  // namespace free_edge_splits
