// The three-storm strip under each soil scheme and each overland scheme, split by its hotstarts at
// ten points: before the first storm, at an event's first and last step, on a storm's rising
// limb, at its peak and on its falling limb, in recessions and in dry spells. Each split continues
// the uninterrupted run; each half's events agree with its own outlet series and its windows add
// up to its own totals; the hourly soil file goes on as the uninterrupted run writes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "run/scratch_dir.hpp"
#include "run/split_run.hpp"
#include "run/store_projects.hpp"
#include "run/window_sums.hpp"
#include "soil/long_term_project.hpp"

namespace {

using namespace pluvo_test::split_runs;
using pluvo_test::store_projects::redistribution;
using pluvo_test::store_projects::three_storm_cards;

const double minute = 1.0 / 1440.0;
// The clock of the highest outlet value from..to.
double peak_time(const run_record& r, double from, double to) {
  double at = from, peak = -1.0;
  for (auto it = r.outlet.lower_bound(from - 1e-9); it != r.outlet.end() && it->first <= to + 1e-9; ++it)
    if (it->second > peak) peak = it->second, at = it->first;
  return at;
}

// Each event's peak and volume (printed to 1e-4 m3/s and 0.1 m3) against the outlet series over
// its window: the series of the half that wrote it, with the first half's before it for an event
// the second half continues.
void expect_events_match_series(const run_record& r, const run_record* before = nullptr) {
  std::map<double, double> q = r.outlet, out = r.outflow;
  if (before) {
    q.insert(before->outlet.begin(), before->outlet.end());
    const double carried = before->outflow.rbegin()->second;
    for (auto& [t, v] : out) v += carried;
    out.insert(before->outflow.begin(), before->outflow.end());
  }
  for (const event_figures& e : r.events) {
    SCOPED_TRACE("event of " + end_time(e.began));
    double peak = 0.0;
    // The summary's dates are printed to 1e-8 day: the steps' clocks are a minute apart.
    const double began = e.began + minute / 2, ended = e.ended + minute / 2;
    for (auto it = q.upper_bound(began); it != q.end() && it->first <= ended; ++it) peak = std::max(peak, it->second);
    const auto from = out.upper_bound(began), to = out.upper_bound(ended);
    ASSERT_TRUE(from != out.begin() && to != out.begin());
    const double volume = std::prev(to)->second - std::prev(from)->second;
    EXPECT_NEAR(e.peak, peak, 1e-6 * peak + 5e-5);
    EXPECT_NEAR(e.discharge, volume, 1e-6 * volume + 0.05);
  }
}

// A half that ends before its first storm has the one window before it, which holds the half's
// totals whole.
void expect_windows_add_up(const run_record& r) { pluvo_test::expect_windows_add_up(r.summary, 0.0, 1); }

// Besides the joined series and the events: each half's events against its series, each half's
// windows against its totals, and the hourly soil lines of both halves the uninterrupted run's.
void expect_halves_keep_their_books(const run_record& whole, const run_record& first, const run_record& second) {
  {
    SCOPED_TRACE("first half");
    expect_events_match_series(first);
    expect_windows_add_up(first);
  }
  {
    SCOPED_TRACE("second half");
    expect_events_match_series(second, &first);
    expect_windows_add_up(second);
  }
  for (const auto& [hour, w] : whole.hourly) {
    SCOPED_TRACE("hourly line " + hour);
    const auto in_second = second.hourly.find(hour);
    const auto& line = in_second != second.hourly.end() ? in_second->second : first.hourly.at(hour);
    ASSERT_EQ(line.size(), w.size());
    for (size_t k = 0; k < w.size(); ++k) EXPECT_NEAR(line[k], w[k], 1e-6 * std::fabs(w[k]) + 2e-6) << k;
  }
}

struct project {
  const char* name;
  std::string (*soil)();
  int overtype;
};

void PrintTo(const project& p, std::ostream* os) { *os << p.name; }

class TenPointSplits : public testing::TestWithParam<project> {};

TEST_P(TenPointSplits, EachSplitContinuesTheUninterruptedRun) {
  pluvo_test::scratch_dir dir;
  std::string cards = three_storm_cards(GetParam().soil);
  cards.replace(cards.find("OVERTYPE 1"), 10, "OVERTYPE " + std::to_string(GetParam().overtype));
  // A low cut-off: each storm's recession lasts some minutes after its rain.
  cards.replace(cards.find("EVENT_MIN_Q 0.0005"), 18, "EVENT_MIN_Q 0.00002");
  const run_record whole = run(cards);
  ASSERT_FALSE(whole.result.stopped) << whole.result.out;
  ASSERT_EQ(whole.events.size(), 3u) << whole.summary;
  ASSERT_FALSE(whole.hourly.empty());
  {
    SCOPED_TRACE("uninterrupted run");
    expect_events_match_series(whole);
    pluvo_test::expect_windows_add_up(whole.summary);
  }
  const event_figures &one = whole.events[0], &two = whole.events[1], &three = whole.events[2];
  const double rain = 20 * minute, peak_one = peak_time(whole, one.began, one.ended),
               peak_two = peak_time(whole, two.began, two.ended);
  ASSERT_LT(peak_two, two.began + rain);
  ASSERT_LT(two.began + rain, two.ended);
  const std::pair<const char*, double> points[] = {
      {"before the first storm", one.began - 4.0 / 24.0},
      {"at the first event's first step", one.began},
      {"at storm 1's peak", peak_one},
      {"on storm 2's rising limb", (two.began + peak_two) / 2.0},
      {"on storm 2's falling limb", (peak_two + two.began + rain) / 2.0},
      {"in storm 2's recession", (two.began + rain + two.ended) / 2.0},
      {"at the first event's last step", one.ended},
      {"in the dry night between storms 1 and 2", (one.ended + two.began) / 2.0},
      {"in the dry spell before storm 3", (two.ended + three.began) / 2.0},
      {"in storm 3's last minutes of rain", three.began + rain - 2 * minute},
  };
  for (const auto& [where, t] : points) {
    SCOPED_TRACE(where);
    expect_split_continues(cards, whole, end_time(t), expect_halves_keep_their_books);
  }
}

INSTANTIATE_TEST_SUITE_P(
    ThreeStormStrip, TenPointSplits,
    testing::Values(project{"redistribution", redistribution, 1},
                    project{"redistribution_ADE", redistribution, 2},
                    project{"layered", pluvo_test::two_layered_soils, 1},
                    project{"layered_ADE", pluvo_test::two_layered_soils, 2},
                    project{"Richards", pluvo_test::richards_soil, 1},
                    project{"Richards_ADE", pluvo_test::richards_soil, 2}),
    [](const testing::TestParamInfo<project>& p) { return std::string(p.param.name); });

}  // namespace
