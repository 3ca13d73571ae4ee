// Runs whose stores go beyond the soil and the overland water, split by their hotstarts inside a
// storm, in its recession and in a dry spell: the snowpack under either snow model with frozen
// ground, the Sacramento and conceptual-groundwater stores, an overland lake, wetlands. Each
// continues the uninterrupted run, through the real project reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "output/continuous_demos.hpp"
#include "run/scratch_dir.hpp"
#include "run/constituent_splits.hpp"
#include "run/split_run.hpp"
#include "run/window_sums.hpp"
#include "run/store_projects.hpp"

namespace {

using namespace pluvo_test::split_runs;
using namespace pluvo_test::store_projects;
using pluvo_test::number_after;

// Each half's windows add up to its own totals, the snow and melt water they release included:
// the first half starts bare, the second with the snow and melt water the first ended with.
void expect_windows_and_snow_add_up(const run_record& whole, const run_record& first, const run_record& second) {
  double carried = 0.0;
  for (const char* line : {"Final volume of snow=", "Final volume of melt water ="}) {
    const double v = number_after(first.summary, line);
    if (!std::isnan(v)) carried += v;
  }
  {
    SCOPED_TRACE("first half's windows");
    pluvo_test::expect_windows_add_up(first.summary);
  }
  {
    SCOPED_TRACE("second half's windows");
    pluvo_test::expect_windows_add_up(second.summary, carried);
  }
  // The frozen-ground index under the pack goes on from where the first half left it.
  if (whole.frozen_index.empty()) return;
  ASSERT_EQ(first.frozen_index.size() + second.frozen_index.size(), whole.frozen_index.size());
  double most = 0.0;
  for (const auto& [t, index] : whole.frozen_index) most = std::max(most, index);
  ASSERT_GT(most, 0.0);
  for (const auto& [t, index] : second.frozen_index) {
    const auto w = whole.frozen_index.lower_bound(t - 1e-9);
    ASSERT_TRUE(w != whole.frozen_index.end() && std::fabs(w->first - t) < 1e-9) << t;
    ASSERT_NEAR(index, w->second, 1e-9 * most) << t;
  }
}

// The uninterrupted run of the project the cards call for, then each split of it.
void expect_each_split_continues(std::string (*project)(), const std::vector<const char*>& splits,
                                 const split_check& check) {
  pluvo_test::scratch_dir dir;
  const std::string cards = project();
  const run_record whole = run(cards);
  ASSERT_FALSE(whole.result.stopped) << whole.result.out;
  ASSERT_FALSE(whole.events.empty()) << whole.summary;
  for (const char* split : splits) expect_split_continues(cards, whole, split, check);
}

TEST(StoreSplits, ASplitInAStormARecessionOrADrySpellContinuesTheRun) {
  const struct {
    const char* name;
    std::string (*cards)();
    std::vector<const char*> splits;  // in a storm, in its recession, in a dry spell
  } cases[] = {
      {"energy-balance snow with frozen ground", energy_balance_winter,
       {"2021 1 12 14 10", "2021 1 12 14 25", "2021 1 11 12 0"}},
      {"temperature-index snow with frozen ground", nwsrfs_winter,
       {"2021 1 12 14 10", "2021 1 12 14 25", "2021 1 11 12 0"}},
      {"Sacramento and conceptual groundwater", lumped, {"2020 6 2 14 10", "2020 6 2 14 25", "2020 6 2 6 0"}},
      {"an overland lake", overland_lake, {"2020 6 1 10 10", "2020 6 1 10 22", "2020 6 2 6 0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_each_split_continues(c.cards, c.splits, expect_windows_and_snow_add_up);
  }
}

// Richards columns over the aquifer, split in the storm and in its recession: after the take-up
// every column has the node count, flood mark and node spacings of the uninterrupted run, step by
// step, and the outlet, the events and the books go on as in it.
TEST(StoreSplits, RichardsColumnsOverTheAquiferTakeUpTheirNodesAtASplit) {
  pluvo_test::scratch_dir dir;
  const std::string cards = richards_over_aquifer();
  const run_record whole = run(cards);
  ASSERT_FALSE(whole.result.stopped) << whole.result.out;
  ASSERT_FALSE(whole.columns.empty());
  // The columns change under the rising table, and some flood: the fixture reaches what a take-up
  // must lay again. Each cell's entry is its node count, its flood mark and its spacings.
  ASSERT_NE(whole.columns.begin()->second, whole.columns.rbegin()->second);
  bool flooded = false;
  for (const auto& [t, c] : whole.columns)
    for (size_t at = 0; at + 1 < c.size(); at += size_t(c[at]) + 3) flooded = flooded || c[at + 1] == 1.0;
  ASSERT_TRUE(flooded);
  const auto same_columns = [](const run_record& w, const run_record&, const run_record& second) {
    ASSERT_FALSE(second.columns.empty());
    for (const auto& [t, c] : second.columns) {
      const auto it = w.columns.lower_bound(t - 1e-9);
      ASSERT_TRUE(it != w.columns.end() && std::fabs(it->first - t) < 1e-9) << t;
      ASSERT_EQ(c, it->second) << t;
    }
  };
  for (const char* split : {"2020 6 1 10 10", "2020 6 1 10 40"}) expect_split_continues(cards, whole, split, same_columns);
}

// Soil-moisture stores over the aquifer trade water with the rising and falling table; the
// books of the uninterrupted run close, and splits in the storm and after it continue it.
TEST(StoreSplits, SoilMoistureStoresOverTheAquiferCloseTheirBooksAndContinueAtASplit) {
  pluvo_test::scratch_dir dir;
  const std::string cards = soil_moisture_over_aquifer();
  const run_record whole = run(cards);
  ASSERT_FALSE(whole.result.stopped) << whole.result.out;
  EXPECT_EQ(whole.summary.find("does not close"), std::string::npos) << whole.summary;
  for (const char* line : {"Simple soil moisture mass balance =", "Overall mass balance error ="})
    EXPECT_NEAR(number_after(whole.summary, line), 0.0, 1e-6) << line << "\n" << whole.summary;
  for (const char* split : {"2020 6 1 10 10", "2020 6 1 10 40"}) expect_split_continues(cards, whole, split);
}

// Wetlands split in the first storm and in the dry spell after it. The surface then waits for
// the next storm with the last things its step saw (water on the land, flowing), and by them the
// soil goes on stepping: a continuation that took the surface for dry let its soil sleep.
// The wetlands' water, set as the first storm opens, is starting water of the whole system too:
// every window of the uninterrupted run closes.
TEST(StoreSplits, AWetlandSplitInAStormOrADrySpellContinuesTheRun) {
  const auto whole_closes = [](const run_record& whole, const run_record& first, const run_record& second) {
    EXPECT_EQ(whole.summary.find("does not close"), std::string::npos) << whole.summary;
    expect_windows_and_snow_add_up(whole, first, second);
  };
  expect_each_split_continues(wetlands, {"2020 6 1 10 10", "2020 6 2 6 0"}, whole_closes);
}

// A tracer on the strip, split inside its second storm, in its recession and in a dry spell.
TEST(StoreSplits, ATracerSplitInAStormARecessionOrADrySpellContinuesTheRun) {
  expect_each_split_continues(tracer, {"2020 6 2 14 10", "2020 6 2 14 25", "2020 6 2 6 0"},
                              expect_constituent_books_close);
}

TEST(StoreSplits, TheContaminantDemoSplitInAStormARecessionOrADrySpellContinuesTheRun) {
  pluvo_test::scratch_dir dir;
  const std::string cards = pluvo_test::continuous_contaminant_demo();
  const run_record whole = run(cards);
  ASSERT_FALSE(whole.result.stopped) << whole.result.out;
  ASSERT_EQ(whole.events.size(), 2u) << whole.summary;
  const double dry_spell = pluvo::julian_date(2020, 6, 2, 9, 0, 0.0);
  ASSERT_LT(whole.events[0].ended, dry_spell) << whole.summary;
  ASSERT_LT(dry_spell, whole.events[1].began);
  // The second storm rains from 12:00 to 14:00; its recession runs on past 16:00.
  ASSERT_GT(whole.events[1].ended, pluvo::julian_date(2020, 6, 2, 16, 0, 0.0)) << whole.summary;
  for (const char* split : {"2020 6 2 9 0", "2020 6 2 13 0", "2020 6 2 16 0"})
    expect_split_continues(cards, whole, split, expect_constituent_books_close);
}

}  // namespace

namespace {

// A run that ends with its weather leaves a checkpoint that a run with the weather's next days
// takes up: the weather's own clocks and the lumped stores' go on with the next hour, on the hour,
// and the joined run is the uninterrupted one.
TEST(StoreSplits, ACheckpointAtTheWeathersEndGoesOnWithMoreWeather) {
  const struct {
    const char* name;
    std::string (*cards)();
  } cases[] = {
      {"Sacramento and conceptual groundwater", lumped},
      {"redistribution", [] { return june(""); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pluvo_test::scratch_dir dir;
    const std::string cards = c.cards();
    const run_record whole = run(cards);
    ASSERT_FALSE(whole.result.stopped) << whole.result.out;
    expect_split_continues(cards, whole, "", nullptr,
                           [](bool second) { pluvo_test::write_file("met.kal", pluvo_test::june_weather(second ? 3 : 2)); });
  }
}

}  // namespace
