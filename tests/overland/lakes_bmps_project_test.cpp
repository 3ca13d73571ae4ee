#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "groundwater/soil_over_aquifer.hpp"
#include "input/table_fixture.hpp"
#include "run/driver.hpp"
#include "run/whole_project.hpp"

namespace {

using pluvo_test::number_after;
using pluvo_test::write_file;

// What the record held once the run's last event was closed.
struct lake_state_seen {
  int lake_cells = 0;
  double level = 0.0;
  double level_volume = 0.0;
  double surface_final = 0.0;
  double bmp_storage = 0.0;
  double lake_cell_depth = 0.0;  // m, summed over the lake's cells
  double added = 0.0, drained = 0.0, initial = 0.0;
};

// The 2 x 3 strip reshaped into a hollow of two cells at its bottom-left, a pond in the lower
// of them and a unit on the bottom-right cell, under the storm of the strip: the rain raises the
// pond over the other cell of the hollow, and the unit takes and gives back water.
TEST(LakesAndBmpsProject, AStormRunsWithAPondAndAUnit) {
  pluvo_test::scratch_dir dir;
  const std::string head = pluvo_test::strip_header();
  write_file("lake.map", head + "0 0 0\n1 0 0\n");
  write_file("lake.txt", "PLUVO_OVERLAND_LAKE_FILE\nLAKE 1 10.095 1.0\n");
  write_file("bmp.idx", head + "2 2 2\n2 2 1\n");
  // Type, inflow and outflow rules, area m2, outlet mm, seepage cm/h, the rules' parameters,
  // soil depth cm, trapping.
  write_file("w.cmt", "PLUVO_INDEX_MAP_TABLES\nINDEX_MAP bmp.idx Units\nBMPS Units\nNUM_IDS 2\nNUM_CON 0\nheader\n" +
                          pluvo_test::table_row(1, "1 1 1 20 2 0 50 10 0 0") +
                          pluvo_test::table_row(2, "0 0 0 0 0 0 0 0 0 0", "none"));
  lake_state_seen seen;
  pluvo::set_phase_observer([&](const char* phase, int, pluvo::model_state& m) {
    if (std::string(phase) != "write_run_summary") return;
    const double area = m.cell_size * m.cell_size;
    seen = {};
    seen.level = m.overland.overland_lake_records[1].wse;
    for (int c = 1; c <= m.cell_count; c++)
      if (m.overland.oland_lake_new[size_t(c)] == 1) {
        seen.lake_cells++;
        seen.level_volume += (seen.level - m.elevation[size_t(c)]) * area;
        seen.lake_cell_depth += m.overland.ov_depth[size_t(c)];
      }
    seen.surface_final = m.surface_volume_final;
    seen.bmp_storage = m.overland.BMP.storage[1];
    seen.added = m.overland.olake_added_volume;
    seen.drained = m.overland.olake_drained_volume;
    seen.initial = m.overland.olake_volume_initial;
  });
  const pluvo_test::project_result r = pluvo_test::run_strip_project(
      "OVERLAND_LAKE_MAP lake.map\nOVERLAND_LAKE_FILE lake.txt\nMAPPING_TABLE w.cmt\nOV_BMP\n",
      [&] { write_file("w.ele", head + "10.3 10.2 10.0\n10.08 10.1 10.3\n"); });
  ASSERT_FALSE(r.stopped) << r.out;
  EXPECT_NE(r.out.find("1   Elev: 10.10   Volume: 1.00\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Reading BMP properties table from mapping table file\n"), std::string::npos);

  EXPECT_NEAR(seen.initial, 1.5, 1e-9);  // 0.015 m over one 100 m2 cell, whatever the file says
  EXPECT_EQ(seen.lake_cells, 2);          // the pond took in the other cell of the hollow
  EXPECT_NEAR(seen.level_volume, seen.initial + seen.added - seen.drained, 1e-9);
  EXPECT_GE(seen.surface_final, seen.level_volume - 1e-9);  // the surface counts the pond's water
  EXPECT_EQ(seen.lake_cell_depth, 0.0);  // rain on the pond is the pond's, not its cells' too

  const std::string sum = pluvo_test::read_file("w.sum");
  EXPECT_NEAR(number_after(sum, "Final volume on surface=                        "), seen.surface_final, 0.01);
  EXPECT_NEAR(number_after(sum, "Final volume in overland lakes=                 "), seen.level_volume, 0.01);
  EXPECT_NEAR(number_after(sum, "Overland lake mass bal error m^3:               "), 0.0, 0.005);
  const double to_units = number_after(sum, "Volume from overland to BMPs:                   ");
  const double rain_to_units = number_after(sum, "Volume of precipitation to BMPs:                ");
  const double from_units = number_after(sum, "Volume from BMPS to overland:                   ");
  EXPECT_GT(to_units, 0.0) << sum;
  EXPECT_NEAR(rain_to_units, 20.0 * 0.006, 0.005);  // 6 mm on the unit's 20 m2
  EXPECT_GT(from_units, 0.0);
  EXPECT_NEAR(rain_to_units + to_units - from_units, seen.bmp_storage, 0.01);
  EXPECT_EQ(number_after(sum, "Volume from BMPS to groundwater:                "), 0.0) << sum;
  EXPECT_NEAR(number_after(sum, "Overall mass balance error =                        "), 0.0, 1e-4) << sum;
}

// A unit on the bottom-right cell that lets 50 cm/h seep from its storage, with no soil layer of
// its own: all it seeps percolates at once. Its water is outside the basin's stores, so each
// whole-system block of the summary closes from its own lines only if what percolates is booked
// where it goes: out of the basin where nothing takes it (no soil, or a soil that passes its water
// straight down), into the soil's bottom water where the soil keeps its water or an aquifer takes it.
TEST(LakesAndBmpsProject, WhatAUnitPercolatesClosesTheWholeSystemBooks) {
  struct soil_case {
    const char* name;
    std::string (*cards)();
  };
  // A slow soil (0.1 cm/h) ponds under the strip's 36 mm/h, so the unit takes water in.
  static const soil_case cases[] = {
      {"no soil", [] { return std::string(); }},
      {"Green and Ampt",
       [] {
         const std::string redist = pluvo_test::redistribution_soil("0.25", pluvo_test::strip_map, "0.1");
         return "GREEN_AMPT\n" + redist.substr(redist.find("CONDUCTIVITY"), redist.find("PORE_INDEX") -
                                                                                 redist.find("CONDUCTIVITY"));
       }},
      {"soil moisture", [] { return pluvo_test::redistribution_soil("0.25", pluvo_test::strip_map, "0.1"); }},
      {"soil moisture over an aquifer",
       [] {
         const std::string full = pluvo_test::soil_over_aquifer(false, 0.45, 0.44, 2.0, 0.45, 600);
         return pluvo_test::redistribution_soil("0.25", pluvo_test::strip_map, "0.1") + "SOIL_MOIST_DEPTH 0.6\n" +
                full.substr(full.find("WATER_TABLE"));
       }},
  };
  for (const soil_case& c : cases) {
    SCOPED_TRACE(c.name);
    pluvo_test::scratch_dir dir;
    write_file("bmp.idx", std::string(pluvo_test::strip_header()) + "2 2 2\n2 2 1\n");
    write_file("w.cmt", "PLUVO_INDEX_MAP_TABLES\nINDEX_MAP bmp.idx Units\nBMPS Units\nNUM_IDS 2\nNUM_CON 0\nheader\n" +
                            pluvo_test::table_row(1, "1 1 1 20 100 50 50 10 0 0") +
                            pluvo_test::table_row(2, "0 0 0 0 0 0 0 0 0 0", "none"));
    const pluvo_test::project_result r = pluvo_test::run_strip_project("MAPPING_TABLE w.cmt\nOV_BMP\n" + c.cards());
    ASSERT_FALSE(r.stopped) << r.out;
    const std::string sum = pluvo_test::read_file("w.sum");
    EXPECT_GT(number_after(sum, "Volume from BMPS to groundwater:                "), 0.1) << sum;
    const auto start = pluvo_test::numbers_after(sum, "Whole-system stores at start=");
    const auto end = pluvo_test::numbers_after(sum, "Whole-system stores at end=");
    const auto in = pluvo_test::numbers_after(sum, "Whole-system inflow=");
    const auto out = pluvo_test::numbers_after(sum, "Whole-system outflow=");
    ASSERT_GE(start.size(), 2u) << sum;  // the event's block and the run's
    ASSERT_EQ(end.size(), start.size());
    ASSERT_EQ(in.size(), start.size());
    ASSERT_EQ(out.size(), start.size());
    for (size_t k = 0; k < start.size(); ++k) EXPECT_NEAR(start[k] + in[k] - end[k] - out[k], 0.0, 0.015) << sum;
    EXPECT_EQ(sum.find("does not close"), std::string::npos) << sum;
  }
}

}  // namespace
