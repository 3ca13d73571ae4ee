/*
 * Checks the steps that turn raster maps into the model's cell arrays: the mask numbers the cells
 * inside the watershed, the elevation map finds the outlet among them, and later readers place
 * hot-start values, initial states and output locations by those numbers. Cell numbers start at 1,
 * so per-cell arrays hold one more entry than there are cells and entry 0 is unused; 0 in the
 * number grid means outside the watershed. The mask therefore comes first, then the sizing of the
 * arrays, then the maps read into them. read_mask and load_block do the first steps for several
 * tests.
 */
#include <gtest/gtest.h>

#include "channel/channel_method.hpp"
#include "common/checked_file.hpp"
#include "grid_fixture.hpp"
#include "hydromet/hydromet_phases.hpp"
#include "input/grid_setup.hpp"
#include "input/input_phases.hpp"
#include "output/output_phases.hpp"
#include "overland/overland_phases.hpp"
#include "run/run_phases.hpp"
#include "soil/soil_phases.hpp"
#include "soil/infiltration_method.hpp"

namespace {

using namespace pluvo;
using pluvo_test::header;

// Reads a mask of rows x cols from text into a fresh model; returns the console output.
std::string read_mask(model_state& m, const pluvo_test::temp_dir& dir, int rows, int cols,
                      double cell_size, const std::string& text) {
  m.project_rows = m.mask_rows = rows;
  m.project_cols = m.mask_cols = cols;
  m.cell_size = cell_size;
  m.watershed_mask_file = dir.write("mask.asc", text);
  m.cell_number_grid.resize(rows, cols, 0);
  EXPECT_TRUE(checked_file_open(m.watershed_mask_fp, m.watershed_mask_file.c_str(), 'r'));
  // The capture starts and ends in this function, so a caller must not be capturing already: gtest
  // allows one stdout capture at a time.
  testing::internal::CaptureStdout();
  read_watershed_mask(m);
  return testing::internal::GetCapturedStdout();
}

TEST(WatershedMask, NumbersRowMajorWithCentresAndWritesMaskmap) {
  pluvo_test::temp_dir dir;
  dir.enter();
  auto m = pluvo_test::new_model();
  const std::string out =
      read_mask(*m, dir, 3, 4, 10.0, header(3, 4) + "0 1 0 0\n1 1 0 0\n0 0 0 1\n");
  EXPECT_EQ(out, "reading watershed mask from file: " + m->watershed_mask_file +
                     "\nnumber of grid cells in watershed: 4\n");
  ASSERT_EQ(m->cell_count, 4);
  // Cells are numbered along each row from the west, then down: (1,2), (2,1), (2,2) and (3,4)
  // become 1 to 4.
  EXPECT_EQ(m->cell_row, (std::vector<int>{0, 1, 2, 2, 3}));
  EXPECT_EQ(m->cell_col, (std::vector<int>{0, 2, 1, 2, 4}));
  // Cell 1 sits half a cell below the north edge and one and a half cells east of the west edge.
  EXPECT_DOUBLE_EQ(m->cell_y[1], 1995.0);
  EXPECT_DOUBLE_EQ(m->cell_x[1], 1015.0);
  // Cell 4 is in row 3, column 4: 1000 + 3.5 x 10 = 1035 east and 2000 - 2.5 x 10 = 1975 north.
  EXPECT_DOUBLE_EQ(m->cell_x[4], 1035.0);
  EXPECT_DOUBLE_EQ(m->cell_y[4], 1975.0);
  EXPECT_DOUBLE_EQ(m->watershed_area, 400.0);
  EXPECT_EQ(m->cell_number_grid(2, 1), 2);
  // The grid can be read one step beyond its 3 rows and 4 columns, here at row 0, row 4 and column
  // 5, and gives 0 there, so a neighbour lookup at the edge finds no cell.
  EXPECT_EQ(m->cell_number_grid(0, 2) + m->cell_number_grid(4, 4) + m->cell_number_grid(2, 5), 0);
  EXPECT_FALSE(m->watershed_mask_fp.is_open());
  // The run writes the numbered mask as soon as the mask is read.
  write_mask_map(*m);
  EXPECT_EQ(pluvo_test::read_text(dir.file("maskmap")),
            "north:   2000.00\nsouth:   1970.00\neast:   1040.00\nwest:   1000.00\n"
            "rows:     3\ncols:     4\n0 1 0 0 \n2 3 0 0 \n0 0 0 4 \n");
}

struct size_case {
  double header_cell;
  bool ns_only;  // only the north-south size differs
  bool passes;
};

class CellSize : public ::testing::TestWithParam<size_case> {};

TEST_P(CellSize, AgreesAtOneDecimetreAfterAMillimetre) {
  const size_case c = GetParam();
  pluvo_test::temp_dir dir;
  dir.enter();
  auto m = pluvo_test::new_model();
  char h[256];
  const double ew = c.ns_only ? 30.0 : c.header_cell;
  // South and west are 0 with two rows and two columns, so edges of twice the cell size make the
  // reader's division give that size back.
  std::snprintf(h, sizeof h, "north: %.4f\nsouth: 0\neast: %.4f\nwest: 0\nrows: 2\ncols: 2\n",
                2 * c.header_cell, 2 * ew);
  const std::string out = read_mask(*m, dir, 2, 2, 30.0, std::string(h) + "1 1\n1 1\n");
  EXPECT_EQ(error_state.error_terminate, c.passes ? 0 : 1);
  EXPECT_EQ(m->cell_count, c.passes ? 4 : 0);
  if (!c.passes) {
    char expect[1024];
    std::snprintf(expect, sizeof expect,
                  "\nThe grid size specified in the project file: %7.4f m differs from\n"
                  "the north-south dimension of the raster grid cells %7.4f m as calculated\n"
                  "from the WATERSHED_MASK header.  Check your data to make sure they agree.\n"
                  "PLUVO terminating.\n\n\n",
                  30.0, c.header_cell);
    EXPECT_NE(out.find(expect), std::string::npos) << out;
  }
}

INSTANTIATE_TEST_SUITE_P(Tolerance, CellSize,
                         ::testing::Values(size_case{30.04, false, true}, size_case{30.0, false, true},
                                           size_case{30.1, false, false}, size_case{29.99, true, false}));

TEST(WatershedMask, EastWestSizeIsCheckedToo) {
  pluvo_test::temp_dir dir;
  dir.enter();
  auto m = pluvo_test::new_model();
  // 62 / 2 gives 31 m from west to east, while 60 / 2 agrees with the project's 30 m, so only the
  // east-west size can cause the stop.
  const std::string out = read_mask(
      *m, dir, 2, 2, 30.0, "north: 60\nsouth: 0\neast: 62\nwest: 0\nrows: 2\ncols: 2\n1 1\n1 1\n");
  EXPECT_NE(out.find("the east-west dimension of the raster grid cells 31.0000 m as calculated\n"),
            std::string::npos);
  EXPECT_EQ(error_state.error_terminate, 1);
}

// A 3 x 3 mask (all inside) of 10 m cells with the given elevations row by row.
void load_block(model_state& m, const pluvo_test::temp_dir& dir, const std::string& elev,
                int outrow, int outcol) {
  read_mask(m, dir, 3, 3, 10.0, header(3, 3) + "1 1 1\n1 1 1\n1 1 1\n");
  m.elevation.assign(10, 0.0);
  m.elevation_file = dir.write("elev.asc", header(3, 3) + elev);
  // ASSERT_TRUE returns only from load_block, which has to be void for it; the calling test runs
  // on after a failure here.
  ASSERT_TRUE(checked_file_open(m.elevation_fp, m.elevation_file.c_str(), 'r'));
  m.outlet_row = outrow;
  m.outlet_col = outcol;
}

TEST(Elevation, FindsTheOutletOrStops) {
  pluvo_test::temp_dir dir;
  dir.enter();
  // Row 4 lies below the 3-row map, so no cell can match it and outlet_cell stays 0.
  for (int outrow : {3, 4}) {
    auto m = pluvo_test::new_model();
    load_block(*m, dir, "5 5 5\n4 4 4\n3 3 2\n", outrow, 3);
    testing::internal::CaptureStdout();
    read_elevation_map(*m);
    const std::string out = testing::internal::GetCapturedStdout();
    if (outrow == 3) {
      // Row 3, column 3 of a full 3 x 3 mask: 2 x 3 + 3 = 9.
      EXPECT_EQ(m->outlet_cell, 9);
      EXPECT_NE(out.find("outlet is in grid cell: 9\n"), std::string::npos);
      EXPECT_DOUBLE_EQ(m->elevation[9], 2.0);
    } else {
      EXPECT_EQ(m->outlet_cell, 0);
      EXPECT_EQ(error_state.error_terminate, 1);
      EXPECT_NE(out.find("\nThe outlet row and column you specified in the project file are not\n"
                         "inside the watershed mask.  Check the outlet row and column again, and\n"
                         "make sure they are correctly specified in the project file using the\n"
                         "OUTROW and OUTCOL project file cards.  PLUVO terminating.\n\n"),
                std::string::npos);
    }
  }
}

// A gauge outside the range of the cells widens it: 400 raises the top of 100 to 150, giving 300 m
// and a count of 7, and 60 lowers the bottom, giving 90 m. The count is 4 both for those 90 m and
// for flat ground.
TEST(Elevation, RangeAndScale) {
  struct range_case {
    std::vector<double> elev;
    double gage;
    double lo, hi;
    int scale_count;
  };
  const range_case cases[] = {
      {{0, 100, 350, 200}, 0.0, 100, 350, 6},  // 250 m of relief; gauge 0 takes the lowest cell
      {{0, 50, 50, 50}, 0.0, 50, 50, 4},       // flat
      {{0, 100, 150, 120}, 400.0, 100, 400, 7},
      {{0, 100, 150, 120}, 60.0, 60, 150, 4},
  };
  for (const auto& c : cases) {
    auto m = pluvo_test::new_model();
    m->cell_count = 3;
    m->elevation = c.elev;
    m->hmet_elev_gage = c.gage;
    set_elevation_range(*m);
    EXPECT_DOUBLE_EQ(m->watershed_min_elev, c.lo);
    EXPECT_DOUBLE_EQ(m->watershed_max_elev, c.hi);
    // A gauge above 0 is its own reference. A gauge of 0 falls back on the lowest cell, so it does
    // not pull the minimum down to 0.
    EXPECT_DOUBLE_EQ(m->hmet_reference_elevation, c.gage > 0 ? c.gage : c.lo);
    EXPECT_EQ(m->elev_scale_count, c.scale_count);
  }
}

TEST(InitialState, ElevationHeadFillsLowCellsAndSnowNeedsAContinuousRun) {
  auto m = pluvo_test::new_model();
  m->cell_count = 3;
  m->elevation = {0, 10, 12, 9};
  m->overland.ov_depth = {0, 0.5, 0.5, 0.5};
  m->init_elev_head_flag = 1;
  m->init_elev_head = 11.0;
  read_initial_overland_state(*m);
  // The water level is 11: cell 1 at 10 gets 1.0, cell 3 at 9 gets 2.0, and cell 2 at 12 stands
  // above the level and keeps its 0.5.
  EXPECT_EQ(m->overland.ov_depth, (std::vector<double>{0, 1.0, 0.5, 2.0}));

  // An event run has no snow state: the card is refused, not written through a missing array.
  auto e = pluvo_test::new_model();
  e->cell_count = 3;
  e->init_swe_depth_kind = 3;
  e->init_swe_depth = 0.2;
  testing::internal::CaptureStdout();
  read_initial_snow_state(*e);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error: INIT_SWE_DEPTH needs a continuous (LONG_TERM) simulation;\n"
            "an event simulation keeps no snow.  Remove the card or run LONG_TERM.\n\n");
  EXPECT_EQ(error_state.error_terminate, 1);

  auto c = pluvo_test::new_model();
  c->cell_count = 2;
  c->long_term = c->continuous_run_on = 1;
  c->elevation = {0, 1, 1};
  c->overland.ov_depth.assign(3, 0.0);
  c->snow_swe.assign(3, 0.0);
  c->snow_depth.assign(3, 0.0);
  c->init_swe_depth_kind = 3;
  c->init_swe_depth = 0.2;
  read_initial_snow_state(*c);
  read_initial_overland_state(*c);
  // With kind 3, the water equivalent of 0.2 gives a snow depth of 2.0, ten times as much.
  EXPECT_EQ(c->snow_depth, (std::vector<double>{0, 2.0, 2.0}));
  EXPECT_EQ(c->snow_present, 1);
  EXPECT_EQ(c->overland.ov_water_present, 0);
}

}  // namespace

namespace {

TEST(CellArrays, FollowTheOptionsInForce) {
  struct arrays_case {
    int cells;
    int green_ampt, layered, long_term;
  };
  for (const arrays_case c : {arrays_case{4, 0, 0, 0}, arrays_case{4, 1, 0, 0}, arrays_case{4, 0, 1, 1},
                              arrays_case{0, 1, 0, 1}}) {
    auto m = pluvo_test::new_model();
    m->cell_count = c.cells;
    pluvo_test::use_infiltration_method(*m, c.green_ampt ? pluvo::infiltration_method::green_ampt : c.layered ? pluvo::infiltration_method::layered_green_ampt : pluvo::infiltration_method::none);
    m->long_term = m->continuous_run_on = c.long_term;
    allocate_cell_arrays(*m);
    // A model without cells gets empty arrays, not arrays with a lone entry 0.
    const size_t n = c.cells ? size_t(c.cells) + 1 : 0;
    EXPECT_EQ(m->overland.ov_depth.size(), n);
    EXPECT_EQ(m->rightcon.size(), n);
    EXPECT_EQ(m->overland.dist_rough.size(), n);
    // The infiltration rate is kept for both methods, the soil type only for the layered one, and
    // the snow only for a long-term run.
    EXPECT_EQ(m->infil_rate.size(), (c.green_ampt || c.layered) ? n : 0);
    EXPECT_EQ(m->soiltype.size(), c.layered ? n : 0);
    EXPECT_EQ(m->snow_swe.size(), c.long_term ? n : 0);
    EXPECT_TRUE(m->icep_stor.empty());
  }
}

TEST(InitialState, SoilMoistureHotstartReachesTheInfiltrationScheme) {
  pluvo_test::temp_dir dir;
  auto m = pluvo_test::new_model();
  m->project_rows = 1;
  m->project_cols = 2;
  m->cell_number_grid.resize(1, 2, 0);
  m->cell_number_grid(1, 1) = 1;
  m->cell_number_grid(1, 2) = 2;
  m->cell_count = 2;
  pluvo_test::use_infiltration_method(*m, pluvo::infiltration_method::green_ampt);
  // The method is chosen before this call, since the arrays it allocates depend on the method, and
  // the hot-start read comes after it.
  allocate_cell_arrays(*m);
  m->read_sm_hotstart_flag = 1;
  m->read_sm_hotstart_file = dir.write("sm.asc", header(1, 2) + "0.21 0.33\n");
  ASSERT_TRUE(checked_file_open(m->sm_hotstart_fp, m->read_sm_hotstart_file.c_str(), 'r'));
  testing::internal::CaptureStdout();
  read_soil_moisture_hotstart(*m);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(m->surface_moisture, (std::vector<double>{0, 0.21, 0.33}));
  EXPECT_EQ(m->initial_moisture_cell, m->surface_moisture);
}

}  // namespace

namespace {

TEST(CellArrays, OverlandDepthLocationsAreReadAndRangeChecked) {
  pluvo_test::temp_dir dir;
  for (const bool on_grid : {true, false}) {
    // The list holds a count and then one row and column pair per line. Only the second pair
    // changes: (3,1) is in the 3 x 2 grid, (4,1) is one row below it.
    const std::string list = on_grid ? "2\n1 2\n3 1\n" : "2\n1 2\n4 1\n";
    auto m = pluvo_test::new_model();
    m->grid_rows = 3;
    m->grid_cols = 2;
    m->cell_count = 1;
    m->cell_number_grid = grid<int32_t>(3, 2, 0);
    m->cell_number_grid(1, 2) = 1;  // the first location's cell; the second lies outside the watershed
    m->overland_depths_flag = 1;
    const std::string path = dir.write("depth.loc", list);
    ASSERT_TRUE(checked_file_open(m->overland_depth_loc_fp, path.c_str(), 'r'));
    testing::internal::CaptureStdout();
    allocate_cell_arrays(*m);
    const std::string out = testing::internal::GetCapturedStdout();
    if (on_grid) {
      // A location on the grid but outside the watershed is kept as cell 0, so positions in the
      // list still match the lines of the file. Code that uses the list must handle the 0.
      EXPECT_EQ(m->overland_depth_cells, (std::vector<int>{1, 0}));
      EXPECT_EQ(out, "");
      EXPECT_EQ(error_state.error_terminate, 0);
    } else {
      EXPECT_EQ(out, "Error: location 2 (row 4 col 1) in file " + m->overland_depth_loc_fp.path +
                         " lies outside the grid of 3 rows and 2 columns.\n\n");
      EXPECT_EQ(error_state.error_terminate, 1);
      // One bad location rejects the whole list, the valid first one included.
      EXPECT_TRUE(m->overland_depth_cells.empty());
    }
  }
}

}  // namespace

namespace {

TEST(InputGrids, AnEmptyMaskLeavesNoCellsAndTheOutletCheckStops) {
  pluvo_test::temp_dir dir;
  // With no cell numbered, the outlet at (1,1) cannot be found. Without explicit channels that
  // stops the run; with them init_input_grids ends with 0 cells, no error and no outlet message.
  for (const int explicit_channels : {0, 1}) {
    auto m = pluvo_test::new_model();
    m->project_rows = m->mask_rows = 2;
    m->project_cols = m->mask_cols = 2;
    m->cell_size = 10.0;
    m->outlet_row = m->outlet_col = 1;
    pluvo_test::use_channel_routing(*m, explicit_channels);
    m->manning_n = 0.03;
    m->watershed_mask_file = dir.write("empty.msk", header(2, 2) + "0 0\n0 0\n");
    m->elevation_file = dir.write("flat.ele", header(2, 2) + "1 1\n1 1\n");
    ASSERT_TRUE(checked_file_open(m->watershed_mask_fp, m->watershed_mask_file.c_str(), 'r'));
    ASSERT_TRUE(checked_file_open(m->elevation_fp, m->elevation_file.c_str(), 'r'));
    testing::internal::CaptureStdout();
    init_input_grids(*m);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(m->cell_count, 0);
    EXPECT_TRUE(m->elevation.empty());
    EXPECT_TRUE(m->overland.ov_depth.empty());
    EXPECT_EQ(error_state.error_terminate, explicit_channels ? 0 : 1);
    EXPECT_EQ(out.find("inside the watershed mask.") != std::string::npos, !explicit_channels);
  }
}

}  // namespace
