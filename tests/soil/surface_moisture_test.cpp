// The surface moisture of Green and Ampt with redistribution over three storms of a continuous
// run, through the real project reader: between the storms it follows the soil water as
// evapotranspiration and drainage dry it, each storm starts from the moisture shown just before
// it, and a ponded surface is saturated in every burst.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/julian.hpp"
#include "record/model_state.hpp"
#include "run/driver.hpp"
#include "run/scratch_dir.hpp"
#include "run/whole_project.hpp"
#include "soil/long_term_project.hpp"

namespace {

struct moisture_record {
  double julian, surface, top_store;  // watershed means after a soil-moisture update
  double profile_start;               // the mean moisture the redistribution profile last started from
};

struct three_storm_run {
  pluvo_test::project_result result;
  std::vector<moisture_record> updates;
  std::vector<std::pair<double, double>> hourly;  // the hour and the evaporation file's avg_theta
  std::string summary;
  bool stood_idle = false;  // the overland phase went idle while water stood on the land
};

double mean(const pluvo::model_state& m, double (*cell)(const pluvo::model_state&, size_t)) {
  double sum = 0.0;
  for (int i = 1; i <= m.cell_count; ++i) sum += cell(m, size_t(i));
  return sum / m.cell_count;
}

// Twenty minutes of 60 mm/h on 1 June at 10:00, on 2 June at 14:00 and again at 15:00 (one
// storm of two bursts), and on 3 June at 9:00.
std::string storms_with_two_bursts() {
  return "EVENT \"first\"\nNRGAG 1\nNRPDS 3\nCOORD 15 20 \"gauge\"\n"
         "GAGES 2020 6 1 10 00 0.0\nGAGES 2020 6 1 10 01 60.0\nGAGES 2020 6 1 10 20 0.0\n"
         "EVENT \"second\"\nNRGAG 1\nNRPDS 6\nCOORD 15 20 \"gauge\"\n"
         "GAGES 2020 6 2 14 00 0.0\nGAGES 2020 6 2 14 01 60.0\nGAGES 2020 6 2 14 20 0.0\n"
         "GAGES 2020 6 2 15 00 0.0\nGAGES 2020 6 2 15 01 60.0\nGAGES 2020 6 2 15 20 0.0\n"
         "EVENT \"third\"\nNRGAG 1\nNRPDS 3\nCOORD 15 20 \"gauge\"\n"
         "GAGES 2020 6 3 09 00 0.0\nGAGES 2020 6 3 09 01 60.0\nGAGES 2020 6 3 09 20 0.0\n";
}

// watch sees the record after every soil-moisture update.
three_storm_run run_three_storms(const std::string& soil_cards,
                                 const std::function<void(const pluvo::model_state&)>& watch = nullptr) {
  pluvo_test::write_long_term_inputs(3);
  pluvo_test::write_file("storms.gag", storms_with_two_bursts());
  three_storm_run run;
  pluvo::set_phase_observer([&](const char* phase, int, pluvo::model_state& m) {
    if (std::string(phase) == "route_overland_step" && !m.overland.ov_water_present && m.overland.ov_water_on_land)
      run.stood_idle = true;
    // The phase after the soil-moisture update, in the steps the update ran.
    if (std::string(phase) != "sacramento_step" || m.soil_moisture_last_time != m.cur_julian) return;
    if (watch) watch(m);
    run.updates.push_back(
        {m.cur_julian, mean(m, [](const pluvo::model_state& s, size_t i) { return s.surface_moisture[i]; }),
         mean(m, [](const pluvo::model_state& s, size_t i) {
           return s.sm_water_top[i] / std::fmin(s.top_layer_depth_cm, s.sm_depth_cell[i]);
         }),
         m.inf_method == pluvo::infiltration_method::green_ampt_redistribution ? mean(m, [](const pluvo::model_state& s, size_t i) { return s.initial_moisture_cell[i]; })
                         : NAN});
  });
  run.result = pluvo_test::run_strip_cards(pluvo_test::long_term_cards(soil_cards));
  pluvo::set_phase_observer(nullptr);
  run.summary = pluvo_test::read_file("w.sum");
  std::istringstream evap(pluvo_test::read_file("evap_out"));
  std::string line;
  std::getline(evap, line);  // the header
  while (std::getline(evap, line)) {
    int year = 0, month = 0, day = 0, hour = 0;
    double theta = 0.0;
    if (std::sscanf(line.c_str(), "%d/%d/%d %d:00 %lf", &year, &month, &day, &hour, &theta) == 5)
      run.hourly.push_back({pluvo::julian_date(year, month, day, hour, 0, 0.0), theta});
  }
  return run;
}

double at(int day, int hour, int minute = 0) { return pluvo::julian_date(2020, 6, day, hour, minute, 0.0); }

double hourly_theta(const three_storm_run& r, double t) {
  for (const auto& [hour, theta] : r.hourly)
    if (std::fabs(hour - t) < 1e-6) return theta;
  ADD_FAILURE() << "no hourly line at " << t;
  return NAN;
}

struct surface_case {
  const char* name;
  const char* depth_cards;
  bool water_stands;  // water stands on the land when the runoff stops
};

// A column of two stores, a column thinner than the top layer (one store, 10 of 20 cm), and
// two stores under 5 mm of depression storage, where water stands after the runoff has stopped
// until it has infiltrated or evaporated.
const surface_case cases[] = {
    {"two stores", "SOIL_MOIST_DEPTH 0.6\nTOP_LAYER_DEPTH 0.2\n", false},
    {"one thin store", "SOIL_MOIST_DEPTH 0.1\nTOP_LAYER_DEPTH 0.2\n", false},
    {"water held in depressions", "SOIL_MOIST_DEPTH 0.6\nTOP_LAYER_DEPTH 0.2\nRETENTION 5\n", true},
};

TEST(SurfaceMoisture, FollowsTheSoilBetweenStormsAndCarriesIntoTheNext) {
  for (const surface_case& c : cases) {
    SCOPED_TRACE(c.name);
    pluvo_test::scratch_dir dir;
    const three_storm_run r = run_three_storms(pluvo_test::redistribution_soil("0.25") + c.depth_cards);
    ASSERT_FALSE(r.result.stopped) << r.result.out;
    ASSERT_FALSE(r.updates.empty());
    EXPECT_EQ(r.stood_idle, c.water_stands);

    // The storms start at these hours; the runoff of their last burst is gone an hour after it.
    const double starts[] = {at(1, 10), at(2, 14), at(3, 9)}, dry_from[] = {at(1, 11), at(2, 16)};
    for (int gap = 0; gap < 2; ++gap) {
      SCOPED_TRACE(gap + 1);
      const double dry = dry_from[gap], next = starts[gap + 1];
      // Dry hours: the surface is the top store, which only loses water.
      const moisture_record* last = nullptr;
      double apart = 0.0, rise = 0.0;
      for (const moisture_record& u : r.updates) {
        if (u.julian < dry || u.julian >= next) continue;
        apart = std::max(apart, std::fabs(u.surface - u.top_store));
        if (last) rise = std::max(rise, u.surface - last->surface);
        last = &u;
      }
      EXPECT_LT(apart, 1e-12);
      EXPECT_LE(rise, 1e-15);
      ASSERT_NE(last, nullptr);
      // The hourly line shows it falling through the gap.
      EXPECT_LT(hourly_theta(r, next - 1.0 / 24.0), hourly_theta(r, dry + 1.0 / 24.0) - 0.004);
      // The next storm's profile starts from the moisture shown just before it, and so does its
      // first update where that comes before the rain.
      const moisture_record* first = last + 1;
      ASSERT_LT(first, r.updates.data() + r.updates.size());
      EXPECT_NEAR(first->profile_start, last->surface, 1e-12) << first->julian;
      if (first->julian < next + 1e-6) {
        EXPECT_NEAR(first->surface, last->surface, 1e-12) << first->julian;
      }
    }
    EXPECT_NEAR(pluvo_test::number_after(r.summary, "Overall mass balance error ="), 0.0, 1e-6) << r.summary;
    const std::vector<double> events = pluvo_test::numbers_after(r.summary, "mass conservation error:");
    EXPECT_EQ(events.size(), 3u);
    for (double e : events) EXPECT_LT(std::fabs(e), 1e-6) << r.summary;
    // Rain at six times the soil's conductivity runs off in every storm.
    const std::vector<double> peaks = pluvo_test::numbers_after(r.summary, "Event peak discharge (cubic meters per second):");
    EXPECT_EQ(peaks.size(), 3u);
    for (double q : peaks) EXPECT_GT(q, 0.1) << r.summary;
  }
}

// Water standing on a cell after the infiltration update means its surface is saturated, in the
// storm's second burst too, where the new wetting profile forms above the one the first burst
// left draining.
TEST(SurfaceMoisture, PondedSurfaceIsSaturatedInBothBurstsOfAStorm) {
  pluvo_test::scratch_dir dir;
  double off_saturation = 0.0;
  int ponded_first = 0, ponded_second = 0;
  const three_storm_run r = run_three_storms(pluvo_test::redistribution_soil("0.25") + cases[0].depth_cards, [&](const pluvo::model_state& m) {
    for (int i = 1; i <= m.cell_count; ++i) {
      if (!(m.overland.ov_depth[size_t(i)] > 1e-6)) continue;
      off_saturation = std::max(off_saturation, std::fabs(m.surface_moisture[size_t(i)] - m.porosity_cell[size_t(i)]));
      if (m.cur_julian > at(2, 14) && m.cur_julian < at(2, 14, 30)) ++ponded_first;
      if (m.cur_julian > at(2, 15) && m.cur_julian < at(2, 15, 30)) ++ponded_second;
    }
  });
  ASSERT_FALSE(r.result.stopped) << r.result.out;
  EXPECT_GT(ponded_first, 0);
  EXPECT_GT(ponded_second, 0);
  EXPECT_LT(off_saturation, 1e-12);
}

}  // namespace

namespace {

struct layered_case {
  const char* name;
  const char* water_table_cards;
  double column_cm;  // the thinnest soil column: layers 1 and 2 (50 and 45 cm) or the depth of the table
};

// The layered soil's full column, and a column thinner than layer 1 (20 and 15 cm) over a water
// table 10 cm down.
const layered_case layered_cases[] = {
    {"full column", "", 45.0},
    {"column thinner than layer 1", "WATER_TABLE wt.map\n", 10.0},
};

// The surface moisture of the layered soil is the water content of its top store, whose
// thickness is layer 1 or the thinner column: before the first storm it is the table's initial
// water content of layer 1 (0.15 and 0.10), and through three storms it stays within the
// layer's residual content and porosity.
TEST(SurfaceMoisture, LayeredSurfaceIsTheTopStoresWaterContent) {
  for (const layered_case& c : layered_cases) {
    SCOPED_TRACE(c.name);
    pluvo_test::scratch_dir dir;
    pluvo_test::write_file("wt.map", std::string(pluvo_test::strip_header()) + "10.1 10.0 9.9\n10.1 10.0 9.95\n");
    double low = 1.0, high = 0.0, thinnest = 1e9;
    const three_storm_run r = run_three_storms(pluvo_test::two_layered_soils() + c.water_table_cards,
                                               [&](const pluvo::model_state& m) {
                                                 for (int i = 1; i <= m.cell_count; ++i) {
                                                   low = std::min(low, m.surface_moisture[size_t(i)]);
                                                   high = std::max(high, m.surface_moisture[size_t(i)]);
                                                   thinnest = std::min(thinnest, m.sm_depth_cell[size_t(i)]);
                                                 }
                                               });
    ASSERT_FALSE(r.result.stopped) << r.result.out;
    ASSERT_FALSE(r.updates.empty());
    EXPECT_NEAR(thinnest, c.column_cm, 1e-9);
    // Three cells of each class; the hours before the first storm dry them by little.
    int before_storm = 0;
    for (const moisture_record& u : r.updates) {
      if (u.julian >= at(1, 10)) break;
      ++before_storm;
      EXPECT_NEAR(u.surface, 0.125, 2e-3) << u.julian;
    }
    EXPECT_GE(before_storm, 10);
    EXPECT_GE(low, 0.05);
    EXPECT_LE(high, 0.45);
    EXPECT_NEAR(pluvo_test::number_after(r.summary, "Overall mass balance error ="), 0.0, 1e-6) << r.summary;
    const std::vector<double> events = pluvo_test::numbers_after(r.summary, "mass conservation error:");
    EXPECT_EQ(events.size(), 3u);
    for (double e : events) EXPECT_LT(std::fabs(e), 1e-6) << r.summary;
  }
}

}  // namespace
