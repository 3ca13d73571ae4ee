/*
 * Drives the infiltration and overland routing phases by hand for an hour of 10 s steps, without a
 * project file. Each step adds rain straight to the surface depths, lets the soil take its share,
 * then routes what is left, so the running totals in the model state can be checked against the
 * rain counted here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "overland_fixture.hpp"
#include "run/run_phases.hpp"
#include "soil/soil_phases.hpp"
#include "soil/infiltration_method.hpp"

namespace {

using pluvo_test::grid_spec;
using pluvo_test::make_overland_grid;
using pluvo_test::stored_volume;

// A storm on a tilted V with Green and Ampt soil: every drop of rain ends at the outlet,
// in the soil or still on the grid.
TEST(RunoffBalance, RainEqualsOutflowInfiltrationAndStorage) {
  const int side = 21;
  const grid_spec g = pluvo_test::tilted_v(side);
  auto m = make_overland_grid(g);
  // Cells are numbered from 1, so the per-cell arrays carry an unused element 0.
  const size_t size = size_t(m->cell_count) + 1;
  pluvo_test::use_infiltration_method(*m, pluvo::infiltration_method::green_ampt);
  m->ks_cell.assign(size, 2e-6);
  m->hc_cell.assign(size, 0.1);
  m->porosity_cell.assign(size, 0.45);
  m->initial_moisture_cell.assign(size, 0.2);

  // 60 mm/h in m/s: each 10 s step adds 1/6 mm, and the 180 wet steps 30 mm in all.
  const double dt = 10.0, rate = 60.0 / 3600000.0;
  double rain = 0.0;
  for (int step = 1; step <= 360; step++) {
    const bool raining = step <= 180;
    if (raining) {
      for (int i = 1; i <= m->cell_count; i++) m->overland.ov_depth[i] += rate * dt;
      rain += rate * dt * m->cell_count * g.dx * g.dx;
    }
    m->rain_on = raining;
    pluvo_test::due_in(*m, dt);
    // Infiltration keeps its own clock; copying the step's interval and times makes it cover the
    // same 10 s as the routing.
    m->infil_interval = m->step_interval;
    m->infil_last_time = m->step_last_time;
    m->infil_next_time = m->cur_julian;
    pluvo::compute_infiltration(*m);
    pluvo::route_overland_step(*m);
    ASSERT_EQ(pluvo::error_state.error_code, 0);
  }
  const double out = m->overland.total_discharge_volume, soil = m->infil_volume_total;
  const double left = stored_volume(*m);
  // Without these two floors the balance could close trivially, with all the rain still lying on
  // the grid.
  EXPECT_GT(out, 0.05 * rain);
  EXPECT_GT(soil, 0.05 * rain);
  EXPECT_LT(std::fabs(rain - out - soil - left) / rain, 1e-10);
  // The V is symmetric about its valley column.
  for (int r = 1; r <= side; r++)
    for (int k = 1; k <= 10; k++) {
      // Column 11 is the valley of the 21, so k from 1 to 10 pairs columns 10 and 12 out to 1 and
      // 21.
      const double west = m->overland.ov_depth[size_t(m->cell_number_grid(r, 11 - k))];
      const double east = m->overland.ov_depth[size_t(m->cell_number_grid(r, 11 + k))];
      EXPECT_NEAR(west, east, 1e-12 * std::max(1.0, west)) << "row " << r << " offset " << k;
    }
}

}  // namespace
