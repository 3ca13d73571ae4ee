// Three storms of a continuous run soak Richards columns whose water table starts below the soil
// and rises into it, run through the real project reader. Each volume that passes between a
// column and the aquifer is booked once: the columns' books, the aquifer's and the whole
// watershed's close for every storm, whether the soil's saturated content matches the aquifer's
// porosity or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "groundwater/soil_over_aquifer.hpp"
#include "record/model_state.hpp"
#include "run/driver.hpp"
#include "run/scratch_dir.hpp"
#include "run/whole_project.hpp"
#include "soil/long_term_project.hpp"

namespace {

using pluvo::model_state;
using pluvo_test::write_file;

using pluvo_test::soil_over_aquifer;

constexpr double soil_depth = 0.5;  // m: layers of 10, 20 and 20 cm

// Water that has left the columns downward, m3: booked by the aquifer's steps, or waiting for
// the next one.
double left_the_columns(const model_state& m) {
  double waiting = 0.0;
  for (int i = 1; i <= m.cell_count; ++i) waiting += m.unsat_downward_flux[size_t(i)];
  return m.unsat_downward_volume + waiting / 100.0 * m.cell_size * m.cell_size;
}

struct three_storms_run {
  pluvo_test::project_result r;
  std::string summary;
  std::vector<double> column_residuals;  // m3, one per storm
  double gw_error = NAN, overall_error = NAN, surface_error = NAN;  // %
  double watershed_in = 0.0;  // m3: the run's initial storage and its rain
  double in_flight = 0.0;     // m3: on its way from the columns to the aquifer at the end
  double shallowest = 1e30, deepest = -1e30;  // table depth below ground, m
  // After every aquifer step each column node's relative conductivity lies in 0..1 and its
  // water capacity is a non-negative number.
  bool functions_sound = true;
};

three_storms_run run_three_storms(const std::string& soil_cards) {
  pluvo_test::write_long_term_inputs(4);
  write_file("storms.gag", pluvo_test::three_storms());
  three_storms_run run;
  double left_at_start = 0.0;
  int done = 0;
  // The observer sees the record before each phase: an event has begun when the precipitation
  // update comes, and has been closed when the nutrient totals come.
  pluvo::set_phase_observer([&](const char* phase, int value, model_state& m) {
    const std::string p = phase;
    if (p == "update_precipitation" && std::fabs(m.cur_julian - m.event_start) < m.time_tolerance)
      left_at_start = left_the_columns(m);
    if (p == "groundwater_step")
      for (int i = 1; i <= m.cell_count; ++i) {
        const double depth = m.elevation[size_t(i)] - m.elevgw[size_t(i)];
        run.shallowest = std::min(run.shallowest, depth);
        run.deepest = std::max(run.deepest, depth);
      }
    if (p == "update_overland_lake_extent")  // the phase after the aquifer's
      for (int i = 1; i <= m.cell_count; ++i)
        for (int j = 1; j <= m.numcells[size_t(i)]; ++j)
          run.functions_sound = run.functions_sound && m.KHEAD[i][j] >= 0.0 && m.KHEAD[i][j] <= 1.0 &&
                                m.WATCAP[i][j] >= 0.0 && std::isfinite(m.WATCAP[i][j]);
    if (p == "compute_nutrient_totals" && m.events_done != done) {
      done = m.events_done;
      // What the columns hold at the end is what they held at the start, with what soaked in,
      // less what left them.
      run.column_residuals.push_back(m.soil_volume_final - m.soil_volume_initial - m.richards_net_infil +
                                     (left_the_columns(m) - left_at_start));
    }
    if (p == "run_analyzers" && value == 16) {
      run.gw_error = m.gw_error_pct;
      run.overall_error = m.overall_error_pct;
      run.surface_error = m.surface_error_pct;
      for (int i = 1; i <= m.cell_count; ++i)
        run.in_flight += (m.gw_unsat_exchange_cm[size_t(i)] + m.unsat_downward_flux[size_t(i)]) / 100.0 *
                         m.cell_size * m.cell_size;
    }
  });
  run.r = pluvo_test::run_strip_cards(pluvo_test::long_term_cards(soil_cards));
  pluvo::set_phase_observer(nullptr);
  run.summary = pluvo_test::read_file("w.sum");
  using pluvo_test::number_after;
  for (const char* label : {"Initial volume on surface=", "Initial volume in channels=", "Initial volume in soils=",
                            "Initial volume in groundwater=", "Total amount of precip="})
    run.watershed_in += number_after(run.summary, label);
  return run;
}

TEST(RisingTableBooks, EveryStormClosesTheColumnAquiferAndWatershedBooks) {
  const struct {
    const char* what;
    bool haverkamp;
    double saturated, initial, spacing, porosity;
    int aquifer_step;  // s between events
  } cases[] = {
      {"soil saturated content matches the aquifer porosity", false, 0.45, 0.25, 2.0, 0.45, 600},
      {"aquifer porosity below the soil's", false, 0.45, 0.25, 2.0, 0.30, 600},
      // Nodes of 1 cm and hourly aquifer steps: columns hand water over in the middle of a step.
      {"1 cm nodes, hourly aquifer steps", false, 0.45, 0.38, 1.0, 0.35, 3600},
      // Half-centimetre nodes: as a pond runs out, a node would give more water than it holds.
      {"0.5 cm nodes, hourly aquifer steps", false, 0.45, 0.38, 0.5, 0.35, 3600},
      // Haverkamp sand: the same, in every storm.
      {"Haverkamp sand", true, 0.45, 0.25, 2.0, 0.45, 600},
      {"wet soil: the table reaches the surface", false, 0.45, 0.38, 2.0, 0.45, 600},
  };
  for (const auto& c : cases) {
    pluvo_test::scratch_dir dir;
    const three_storms_run run =
        run_three_storms(soil_over_aquifer(c.haverkamp, c.saturated, c.initial, c.spacing, c.porosity, c.aquifer_step));
    ASSERT_FALSE(run.r.stopped) << c.what << run.r.out;
    // The table starts below the soil and rises into it, over two nodes at least (how far
    // depends on what the explicit overland's 60 s steps let soak in: 7.5 cm in the Haverkamp sand).
    EXPECT_GT(run.deepest, soil_depth) << c.what;
    EXPECT_LT(run.shallowest, soil_depth - 0.05) << c.what;
    ASSERT_EQ(run.column_residuals.size(), 3u) << c.what << run.summary;
    // Within 1e-6 % of the watershed's water (a storm may find every column flooded).
    for (double r : run.column_residuals) EXPECT_NEAR(r, 0.0, 1e-8 * run.watershed_in) << c.what;
    for (double e : pluvo_test::numbers_after(run.summary, "mass conservation error:"))
      EXPECT_NEAR(e, 0.0, 1e-6) << c.what;
    // The printed Richards block agrees: water waiting for the aquifer as an event opens is the
    // last event's recharge.
    const auto richards = pluvo_test::numbers_after(run.summary, "Richard equation mass balance error");
    EXPECT_EQ(richards.size(), 3u) << c.what;
    for (double e : richards) EXPECT_NEAR(e, 0.0, 1e-4) << c.what;
    EXPECT_NEAR(run.gw_error, 0.0, 1e-6) << c.what;
    EXPECT_NEAR(run.overall_error, 0.0, 1e-6)
        << c.what << ": in flight at the end " << run.in_flight << " m3 of " << run.watershed_in;
    EXPECT_NEAR(run.surface_error, 0.0, 1e-6) << c.what;
    // The aquifer books what the columns handed it among its inputs (8.9 m3 in the Haverkamp sand,
    // where the explicit overland's standing faces no longer pass more than their hold).
    EXPECT_GT(pluvo_test::number_after(run.summary, "Sat/unsat. volume (into gw) =    "), 5.0) << c.what;
    EXPECT_TRUE(run.functions_sound) << c.what;
  }
}

// Haverkamp columns over the rising table: after each aquifer step their hydraulic functions
// are those of their own retention model, and the run keeps its water within the summary's
// usual bounds.
TEST(RisingTableBooks, HaverkampColumnsKeepTheirOwnFunctions) {
  pluvo_test::scratch_dir dir;
  const three_storms_run run = run_three_storms(soil_over_aquifer(true, 0.45, 0.25, 2.0, 0.45, 600));
  ASSERT_FALSE(run.r.stopped) << run.r.out;
  EXPECT_LT(run.shallowest, soil_depth - 0.05);
  EXPECT_TRUE(run.functions_sound);
  EXPECT_LT(std::fabs(run.overall_error), 1.0) << run.summary;
  EXPECT_NEAR(run.gw_error, 0.0, 1e-6);
}

}  // namespace
