/*
 * Builds small model states by hand, calls init_soil_water_state on them and compares the columns,
 * stores, flags and volumes it leaves with figures worked out by hand. Tests start from
 * redistribution_soil and then override the fields their case turns on, so every override must
 * come before the init call. Cells count from 1 and slot 0 of a per-cell array is padding. Depths
 * of soil and water are in centimetres, elevations in metres and summed volumes in cubic metres.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/error_state.hpp"
#include "record/model_state.hpp"
#include "run/run_phases.hpp"
#include "soil/infiltration_method.hpp"

namespace {

using pluvo::model_state;

// Green and Ampt with redistribution and soil-moisture accounting on cells of 10 m,
// ground at 100 m, a 1 m soil column, moisture 0.2 and porosity 0.45.
std::unique_ptr<model_state> redistribution_soil(int cells) {
  auto m = std::make_unique<model_state>();
  pluvo_test::use_infiltration_method(*m, pluvo::infiltration_method::green_ampt_redistribution);
  m->soil_moisture_accounting_on = 1;
  m->cell_count = cells;
  m->cell_size = 10.0;
  m->soil_moist_depth_cm = 100.0;
  m->top_layer_depth_cm = 30.0;
  // One slot more than the cells, so that index cells is valid; arrays a test replaces must keep
  // this length.
  const size_t n = size_t(cells) + 1;
  m->elevation.assign(n, 100.0);
  m->initial_moisture_cell.assign(n, 0.2);
  m->porosity_cell.assign(n, 0.45);
  m->residual_sat_cell.assign(n, 0.05);
  for (auto* v : {&m->sm_depth_cell, &m->sm_water_cell, &m->sm_water_top, &m->sm_water_lower,
                  &m->infil_rate, &m->infil_depth, &m->infil_depth_prev, &m->cum_infil_depth,
                  &m->redist_theta, &m->redist_depth, &m->redist_surface_theta})
    v->assign(n, 0.0);
  m->yes_exfil.assign(n, 0);
  return m;
}

// One water-table position and what the initialization must make of it: the first three fields are
// input, the rest expected results, yes_exfil for the cell and exfil_present for the whole run.
struct table_case {
  const char* name;
  double table_elevation;  // m
  int channel_lake;
  double moisture, column_cm;
  int yes_exfil, exfil_present;
};

TEST(InitialSoilWater, WaterTableLimitsTheSoilColumn) {
  // The column reaches from the ground to the table, at most the 100 cm of soil: a table at 99.5 m
  // leaves 50 cm, one at 98.0 m would leave 200 cm and is held to 100. With no column left the
  // moisture becomes the porosity, 0.45, and the cell exfiltrates unless a channel lake covers it.
  const table_case cases[] = {
      {"table 0.1 m above the ground", 100.1, 0, 0.45, 0.0, 1, 1},
      {"table at the ground", 100.0, 0, 0.45, 0.0, 1, 1},
      {"table above the ground of a channel lake", 100.1, 1, 0.45, 0.0, 0, 0},
      {"table 0.5 m below the ground", 99.5, 0, 0.2, 50.0, 0, 0},
      {"table below the soil column", 98.0, 0, 0.2, 100.0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh state for each case, since the call overwrites its own input, the initial moisture
    // among others.
    auto m = redistribution_soil(1);
    m->water_table_flag = 1;
    m->elevgw.assign(2, c.table_elevation);
    m->lakes_on = c.channel_lake;
    m->lake_mask = {0, c.channel_lake};
    pluvo::init_soil_water_state(*m);
    EXPECT_DOUBLE_EQ(m->initial_moisture_cell[1], c.moisture);
    EXPECT_DOUBLE_EQ(m->sm_depth_cell[1], c.column_cm);
    EXPECT_EQ(m->yes_exfil[1], c.yes_exfil);
    EXPECT_EQ(m->exfil_cells_present, c.exfil_present);
    // The column holds its depth times its moisture, split at the top layer.
    EXPECT_DOUBLE_EQ(m->sm_water_cell[1], c.column_cm * c.moisture);
    // Only the sum of the two parts is checked here, not where the split falls.
    EXPECT_DOUBLE_EQ(m->sm_water_top[1] + m->sm_water_lower[1], m->sm_water_cell[1]);
    // Centimetres to metres, then times the 100 m2 cell: 50 cm at 0.2 is 10 cm of water, or 10 m3.
    EXPECT_DOUBLE_EQ(m->sm_volume_initial, c.column_cm * c.moisture / 100.0 * 100.0);
  }
}

TEST(InitialSoilWater, MissingTopLayerTakesTheSoilMoistureDepth) {
  auto m = redistribution_soil(1);
  m->top_layer_depth_cm = 0.0;
  m->mixing_layer_depth_cm = 0.0;
  pluvo::init_soil_water_state(*m);
  EXPECT_DOUBLE_EQ(m->top_layer_depth_cm, 100.0);
  EXPECT_DOUBLE_EQ(m->mixing_layer_depth_cm, 100.0);
  // With the top layer as deep as the column, all of its 100 cm x 0.2 = 20 cm lies in the top
  // part.
  EXPECT_DOUBLE_EQ(m->sm_water_top[1], 20.0);
  EXPECT_DOUBLE_EQ(m->sm_water_lower[1], 0.0);
}

TEST(InitialSoilWater, StartingVolumesAreSummedInCubicMetres) {
  auto m = redistribution_soil(3);
  m->water_table_flag = 1;
  m->gw_simulation_on = 1;
  // These tables lie 2, 2 and 3 m below the ground, deeper than the 1 m soil, so every column
  // keeps its full depth.
  m->elevgw = {0.0, 98.0, 98.0, 97.0};
  m->bottom_elev = {0.0, 90.0, 90.0, 90.0};
  m->gw_porosity.assign(4, 0.3);
  // Starts away from zero, so that the zeros expected below show that the call sets them.
  m->gw_inf_redist_theta.assign(4, 0.7);
  pluvo::init_soil_water_state(*m);
  const double area = 100.0;
  // Aquifer: (8 + 8 + 7) m of saturated thickness at porosity 0.3.
  EXPECT_DOUBLE_EQ(m->gw_volume_initial, 23.0 * 0.3 * area);
  // Soil: 1 m columns at 0.2; the drained ground below them keeps what neither store counts, since
  // the aquifer's porosity is what a falling table releases.
  const double soil = 3 * 0.2 * area;
  for (int c = 1; c <= 3; ++c) EXPECT_EQ(m->gw_inf_redist_theta[size_t(c)], 0.0);
  const double below = 0.0;
  EXPECT_DOUBLE_EQ(m->sm_volume_initial, soil);
  EXPECT_DOUBLE_EQ(m->subsurface_volume_initial, soil + below);
  EXPECT_DOUBLE_EQ(m->soil_volume_initial_simple, soil + below);
  // Soil and aquifer together.
  EXPECT_DOUBLE_EQ(m->subsurface_volume_initial + m->gw_volume_initial, soil + below + 23.0 * 0.3 * area);
}

TEST(InitialSoilWater, OverlandLakeBelowItsGroundStopsTheRun) {
  auto m = redistribution_soil(2);
  m->overland_lake_map_flag = 1;
  m->overland.overland_lake_records.resize(2);
  m->overland.overland_lake_records[1].initial_wse = 100.2;
  // Both cells belong to lake 1, whose level of 100.2 m clears cell 1 but is 1 cm short of cell
  // 2's ground.
  m->overland.oland_lake_mask = {0, 1, 1};
  m->elevation = {0.0, 100.0, 100.21};
  testing::internal::CaptureStdout();
  pluvo::init_soil_water_state(*m);
  const std::string out = testing::internal::GetCapturedStdout();
  // A match at position 0 means the output begins with this message; more may follow it.
  EXPECT_EQ(out.rfind("\nWARNING: initial water surface elevation in lake 1 is 100.200000 which is\n"
                      "less than the land surface elevation in grid cell 2, 100.210000.\n"
                      "You should either raise your initial lake elevation or lower that grid\n"
                      "cell elevation.  Program stopped.\n",
                      0),
            0u);
  EXPECT_EQ(pluvo::error_state.error_terminate, 1);
  // The error state is global to the process, so it is cleared for the tests that run after this
  // one.
  pluvo::error_state.error_terminate = 0;
}

TEST(InitialSoilWater, LayeredSoilColumnHoldsItsLayers) {
  auto m = redistribution_soil(2);
  pluvo_test::use_infiltration_method(*m, pluvo::infiltration_method::layered_green_ampt);
  m->soiltype = {0, 1, 1};
  auto& v = m->layered_soil_table[1].values;
  v[7] = 0.4, v[8] = 0.35, v[9] = 0.3;  // porosity
  v[22] = 20.0, v[23] = 40.0;            // thickness of layers 1 and 2, cm
  // Moisture by cell and then by layer, with layers counted from 1; it differs from the uniform
  // 0.2, which would give 12 cm instead of 17.
  m->THETA_ML.assign(3, {0.0, 0.25, 0.3, 0.3});
  // Nonzero at first, so that the last check shows the wetted depth being reset.
  m->wetdep.assign(3, 5.0);
  m->water_table_flag = 1;
  m->elevgw = {0.0, 90.0, 99.7};  // deep, and 30 cm below the ground
  pluvo::init_soil_water_state(*m);
  EXPECT_DOUBLE_EQ(m->sm_depth_cell[1], 60.0);
  EXPECT_DOUBLE_EQ(m->sm_water_cell[1], 20.0 * 0.25 + 40.0 * 0.3);
  // The table cuts the column 10 cm into layer 2.
  EXPECT_NEAR(m->sm_depth_cell[2], 30.0, 1e-9);
  EXPECT_NEAR(m->sm_water_cell[2], 20.0 * 0.25 + 10.0 * 0.3, 1e-9);
  EXPECT_DOUBLE_EQ(m->wetdep[1], 0.0);
}

}  // namespace
