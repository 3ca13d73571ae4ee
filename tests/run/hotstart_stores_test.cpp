// The stores a hotstart carries besides the soil scheme and the overland depths: a run split in
// two by its hotstarts, in a dry spell, goes on with the snowpack, the frozen ground, the lumped
// models' stores and the overland lakes the first half left, through the real project reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "groundwater/carried_aquifer.hpp"
#include "groundwater/strip_sewer.hpp"
#include "input/table_fixture.hpp"
#include "quality/contaminant_fixture.hpp"
#include "quality/strip_nutrients.hpp"
#include "quality/water_quality_clocks.hpp"
#include "record/model_state.hpp"
#include "run/driver.hpp"
#include "run/scratch_dir.hpp"
#include "run/store_projects.hpp"
#include "run/whole_project.hpp"
#include "soil/long_term_project.hpp"

namespace {

using namespace pluvo_test::store_projects;
using pluvo_test::write_file;

// The water a case is about, m3: snow, the lumped stores or the overland lakes.
using store_of = double (*)(const pluvo::model_state&);

double snow_water(const pluvo::model_state& m) {
  double depth = 0.0;
  for (int i = 1; i <= m.cell_count && size_t(i) < m.snow_swe.size(); ++i)
    depth += m.snow_swe[size_t(i)] + m.snow_melt_to_ov[size_t(i)];
  return depth * m.cell_size * m.cell_size;
}

double lumped_water(const pluvo::model_state& m) {
  double mm = pluvo::sac_storage_mm(m.sac_params);
  if (m.cgw_params.size() > pluvo::cgw_fast_content)
    mm += m.cgw_params[pluvo::cgw_slow_content] + m.cgw_params[pluvo::cgw_fast_content];
  return mm / 1000.0 * m.watershed_area;
}

double lake_water(const pluvo::model_state& m) {
  double v = 0.0;
  for (size_t j = 1; j < m.overland.overland_lake_records.size(); ++j) v += m.overland.overland_lake_records[j].volume;
  return v;
}

// The tracer in the overland water and the soil layers, kg.
double tracer_mass(const pluvo::model_state& m) { return pluvo::overland_store(m, 1) + pluvo::soil_store(m, 1); }

// Every constituent in the overland water and the soil layers, kg.
double constituent_mass(const pluvo::model_state& m) {
  double kg = 0.0;
  for (int k = 1; k <= m.num_constituents; ++k) kg += pluvo::overland_store(m, k) + pluvo::soil_store(m, k);
  return kg;
}

struct split_run {
  pluvo_test::project_result result;
  std::map<int, double> outlet;  // by step
  std::map<int, double> store;   // by step, as the step's output is written
  double first_store = NAN;      // before the first step
  std::string summary;
  // The run's totals of the first constituent, kg: rain, infiltrated, decayed, out at the outlet.
  std::array<double, 4> tracer_totals{};
  std::map<int, std::vector<double>> mass_out;  // by step: each constituent out at the outlet since the start, kg
};

// The constituent balance errors a summary prints, percent.
std::vector<double> constituent_errors(const std::string& summary) {
  std::vector<double> e;
  for (const char* line : {"Soil mass balance error", "Contam mass balance error", "Dissolved mass balance error"})
    for (size_t at = summary.find(line); at != std::string::npos; at = summary.find(line, at + 1))
      e.push_back(pluvo_test::number_after(summary.substr(at), line));
  return e;
}

split_run run(const std::string& cards, store_of store) {
  split_run r;
  pluvo::set_phase_observer([&](const char* phase, int, pluvo::model_state& m) {
    const std::string p = phase;
    if (p == "advance_clock" && m.loop_pass == 0) r.first_store = store(m);
    if (p != "write_time_series") return;
    r.outlet[m.step_count] = m.outlet_discharge;
    r.store[m.step_count] = store(m);
    if (m.num_constituents >= 1 && m.OV_MASS_OUT.count >= 1)
      r.tracer_totals = {m.OV_PRECIP_MASS[1], m.OV_INFIL_MASS[1], m.OV_MASS_DECAY[1], m.OV_MASS_OUT[1]};
    for (int k = 1; k <= m.num_constituents && k <= m.OV_MASS_OUT.count; ++k)
      r.mass_out[m.step_count].push_back(m.OV_MASS_OUT[k]);
  });
  r.result = pluvo_test::run_strip_cards(cards);
  pluvo::set_phase_observer(nullptr);
  r.summary = pluvo_test::read_file("w.sum");
  return r;
}

// An aquifer under the strip whose table falls toward a fixed head at the outlet, under the
// soil-moisture accounting of the redistribution soil.
std::string aquifer() {
  write_file("wt.map", std::string(pluvo_test::strip_header()) + "9.5 9.4 9.0\n9.5 9.4 9.2\n");
  write_file("bot.map", pluvo_test::strip_map("0"));
  write_file("gwb.map", std::string(pluvo_test::strip_header()) + "1 1 2\n1 1 1\n");
  return june("WATER_TABLE wt.map\nAQUIFER_BOTTOM bot.map\nGW_SIMULATION\nGW_BOUNDFILE gwb.map\n"
              "GW_UNIF_HYCOND 0.36\nGW_UNIF_POROSITY 0.3\nGW_TIMESTEP 60\n");
}

// The nine nutrients in the rain, on the land and in the soil pools.
std::string nutrients() { return june(pluvo_test::strip_soil_nutrients()); }

double bmp_water(const pluvo::model_state& m) {
  double v = 0.0;
  const pluvo::bmp_record& b = m.overland.BMP;
  for (int u = 1; u <= b.unit_count; ++u) v += b.storage[size_t(u)] + b.soil_storage[size_t(u)];
  return v;
}

struct store_case {
  const char* name;
  std::string (*cards)();
  const char* end_time;  // the first half's END_TIME
  store_of store;
  bool outlet_flows = true;  // the outlet flows after the split
};

TEST(HotstartStores, TheSecondHalfGoesOnWithTheStoresTheFirstLeft) {
  const store_case cases[] = {
      {"NWSRFS snow with frozen ground, cold day", nwsrfs_winter, "2021 1 11 12 0", snow_water},
      {"energy-balance snow with frozen ground, cold day", energy_balance_winter, "2021 1 11 12 0", snow_water},
      {"Sacramento and conceptual groundwater, dry night", lumped, "2020 6 2 6 0", lumped_water},
      // The pond holds the later storms' water on the strip: the outlet stays dry after the first.
      {"overland lake, recession", overland_lake, "2020 6 1 10 22", lake_water, false},
      {"a tracer in the water and the soil, dry night", tracer, "2020 6 2 6 0", tracer_mass},
      {"an aquifer draining to a fixed head, dry night", aquifer, "2020 6 2 6 0", pluvo::aquifer_water_volume},
      {"a BMP unit, dry night", bmp_unit, "2020 6 2 6 0", bmp_water},
      {"nutrients in the water and the soil, dry night", nutrients, "2020 6 2 6 0", constituent_mass},
      {"nutrients in the water and the soil, in a storm", nutrients, "2020 6 2 14 10", constituent_mass},
  };
  for (const store_case& c : cases) {
    SCOPED_TRACE(c.name);
    pluvo_test::scratch_dir dir;
    const std::string cards = c.cards();
    const split_run whole = run(cards, c.store);
    ASSERT_FALSE(whole.result.stopped) << whole.result.out;
    const split_run first = run(cards + "END_TIME " + c.end_time +
                                    "\nWRITE_SM_HOTSTART sm.hot\nWRITE_OV_HOTSTART ov.hot\n",
                                c.store);
    ASSERT_FALSE(first.result.stopped) << first.result.out;
    const split_run second = run(cards + "READ_SM_HOTSTART sm.hot\nREAD_OV_HOTSTART ov.hot\n", c.store);
    ASSERT_FALSE(second.result.stopped) << second.result.out;
    EXPECT_EQ(second.result.out.find("Note:"), std::string::npos) << second.result.out;
    ASSERT_FALSE(first.outlet.empty());
    ASSERT_FALSE(second.outlet.empty());
    const int split = first.outlet.rbegin()->first;
    ASSERT_EQ(second.outlet.begin()->first, split + 1);

    // The store at the split holds water, and the second half starts with all of it.
    const double held = whole.store.at(split);
    EXPECT_GT(held, 0.1);
    EXPECT_NEAR(first.store.at(split), held, 1e-9 * held);
    EXPECT_NEAR(second.first_store, held, 1e-9 * held);

    double peak = 0.0;
    for (const auto& [step, q] : whole.outlet)
      if (step > split) peak = std::max(peak, q);
    if (c.outlet_flows) {
      ASSERT_GT(peak, 1e-4);
    }
    double worst = 0.0, worst_store = 0.0;
    for (const auto& [step, q] : second.outlet) {
      worst = std::max(worst, std::fabs(q - whole.outlet.at(step)));
      worst_store = std::max(worst_store, std::fabs(second.store.at(step) - whole.store.at(step)));
    }
    EXPECT_LE(worst, 1e-6 * peak);
    EXPECT_LT(worst_store, 1e-6 * held + 1e-9);
    // The second half's books open with what the hotstarts gave and close.
    EXPECT_NEAR(pluvo_test::number_after(second.summary, "Overall mass balance error ="), 0.0, 1e-6)
        << second.summary;
    // Each half's constituent books close as closely as the uninterrupted run's, and the halves'
    // totals add up to the run's.
    if (c.store == tracer_mass) {
      ASSERT_FALSE(constituent_errors(whole.summary).empty()) << whole.summary;
      ASSERT_GT(whole.tracer_totals[0], 0.0);
      ASSERT_GT(whole.tracer_totals[1], 0.0);
    }
    double own_error = 1e-4;
    for (double e : constituent_errors(whole.summary)) own_error = std::max(own_error, std::fabs(e));
    // A continuation split in a storm opens its global books with what was on its way into the
    // soil at the split, so they close as the whole run's too.
    for (const split_run* half : {&first, &second})
      for (double e : constituent_errors(half->summary)) EXPECT_LE(std::fabs(e), own_error) << half->summary;
    // What left at the outlet: the halves' joined series of each constituent is the run's.
    if (!whole.mass_out.empty()) {
      const std::vector<double>& total = whole.mass_out.rbegin()->second;
      const std::vector<double>& before = first.mass_out.at(split);
      double moved = 0.0;
      for (const auto& [step, out] : second.mass_out)
        for (size_t k = 0; k < out.size(); ++k) {
          EXPECT_NEAR(before[k] + out[k], whole.mass_out.at(step)[k], 1e-6 * total[k] + 1e-12) << step << " " << k;
          moved = std::max(moved, total[k] - before[k]);
        }
      EXPECT_GT(moved, 0.0);
    }
    for (size_t k = 0; k < whole.tracer_totals.size(); ++k)
      EXPECT_NEAR(first.tracer_totals[k] + second.tracer_totals[k], whole.tracer_totals[k],
                  1e-6 * std::fabs(whole.tracer_totals[k]) + 1e-12) << "total " << k;
    // The soil's own books too, as closely as the uninterrupted run's.
    const std::string simple = "Simple soil moisture mass balance =";
    if (whole.summary.find(simple) != std::string::npos) {
      const double own = pluvo_test::number_after(whole.summary, simple);
      EXPECT_LE(std::fabs(pluvo_test::number_after(second.summary, simple)), std::fabs(own) + 1e-4) << second.summary;
    }
  }
}

}  // namespace

namespace {

// The first value of a store's block replaced.
std::string with_first_stored(std::string text, const std::string& store, const std::string& value) {
  size_t at = text.find("\nSTORE " + store + " ");
  EXPECT_NE(at, std::string::npos) << store;
  if (at == std::string::npos) return text;
  at = text.find('\n', at + 1) + 1;
  return text.replace(at, text.find_first_of(" \n", at) - at, value);
}

// A carried constituent or aquifer value no run can hold stops the continuation with the message
// naming the file, the store, the value and the range.
TEST(HotstartStores, DamagedCarriedStoresStopTheRun) {
  pluvo_test::scratch_dir dir;
  const std::string cards = tracer() + "WATER_TABLE wt.map\nAQUIFER_BOTTOM bot.map\nGW_SIMULATION\nGW_BOUNDFILE gwb.map\n"
                                       "GW_UNIF_HYCOND 0.36\nGW_UNIF_POROSITY 0.3\nGW_TIMESTEP 60\n";
  aquifer();
  const split_run first =
      run(cards + "END_TIME 2020 6 2 6 0\nWRITE_SM_HOTSTART sm.hot\nWRITE_OV_HOTSTART ov.hot\n", tracer_mass);
  ASSERT_FALSE(first.result.stopped) << first.result.out;
  const std::string soil = pluvo_test::read_file("sm.hot.state"), overland = pluvo_test::read_file("ov.hot.clock");
  const struct {
    const char* name;
    std::string soil, overland;
    const char* says;
  } cases[] = {
      {"soil mass nan", with_first_stored(soil, "soil_mass", "nan"), overland,
       "Error: the hotstart state sm.hot.state gives soil_mass the value nan; it must be a number from -1e-09 to 1e+30.\n"},
      {"overland mass negative", soil, with_first_stored(overland, "ov_mass", "-1"),
       "Error: the hotstart state ov.hot.clock gives ov_mass the value -1; it must be a number from 0 to 1e+30.\n"},
      {"a water table far away", with_first_stored(soil, "elevgw", "1e9"), overland,
       "Error: the hotstart state sm.hot.state gives elevgw the value 1e+09; it must be a number from -100000 to "
       "100000.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file("sm.hot.state", c.soil);
    write_file("ov.hot.clock", c.overland);
    const split_run r = run(cards + "READ_SM_HOTSTART sm.hot\nREAD_OV_HOTSTART ov.hot\n", tracer_mass);
    EXPECT_TRUE(r.result.stopped) << r.result.out;
    EXPECT_NE(r.result.out.find(c.says), std::string::npos) << r.result.out;
  }
}

}  // namespace

namespace {

std::string nutrients_over_sewers() {
  return three_storm_cards() + pluvo_test::strip_sewer_and_drain() + pluvo_test::strip_soil_nutrients();
}

// A continuation that reads the soil's hotstart alone starts what rides in the overland one
// afresh, and says so once, each family's stores named by the family, in the companions' order.
TEST(HotstartStores, AContinuationSaysOnceWhatItsHotstartsDoNotCarry) {
  const struct {
    const char* name;
    std::string (*cards)();
    const char* says;
  } cases[] = {
      {"nutrients", nutrients, "Note: The hotstarts do not carry the nutrient pools; this run starts them from its inputs.\n"},
      {"sewer and drain", [] { return three_storm_cards() + pluvo_test::strip_sewer_and_drain(); },
       "Note: The hotstarts do not carry the pipe networks; this run starts them from its inputs.\n"},
      {"both", nutrients_over_sewers,
       "Note: The hotstarts do not carry the nutrient pools, the pipe networks; this run starts them from its "
       "inputs.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pluvo_test::scratch_dir dir;
    const std::string cards = c.cards();
    const split_run first = run(cards + "END_TIME 2020 6 2 6 0\nWRITE_SM_HOTSTART sm.hot\nWRITE_OV_HOTSTART ov.hot\n",
                                constituent_mass);
    ASSERT_FALSE(first.result.stopped) << first.result.out;
    EXPECT_EQ(first.result.out.find("do not carry"), std::string::npos) << first.result.out;
    const split_run second = run(cards + "READ_SM_HOTSTART sm.hot\n", constituent_mass);
    ASSERT_FALSE(second.result.stopped) << second.result.out;
    const size_t at = second.result.out.find(c.says);
    EXPECT_NE(at, std::string::npos) << second.result.out;
    EXPECT_EQ(second.result.out.find("do not carry", at + std::string(c.says).size()), std::string::npos)
        << second.result.out;
    EXPECT_NE(second.summary.find(c.says), std::string::npos) << second.summary;
  }
}

}  // namespace
