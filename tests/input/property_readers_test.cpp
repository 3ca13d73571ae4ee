// Readers of the process property maps: unit conversions at input, the checks of soil classes,
// layered soil tables, moisture and aquifer bottoms, groundwater inputs and the link map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "channel/channel_method.hpp"
#include "common/checked_file.hpp"
#include "common/elevation_series.hpp"
#include "grid_fixture.hpp"
#include "input/grid_setup.hpp"
#include "input/input_phases.hpp"
#include "input/property_readers.hpp"
#include "channel/channel_phases.hpp"
#include "overland/overland_phases.hpp"
#include "run/run_phases.hpp"
#include "soil/soil_phases.hpp"
#include "soil/soil_setup.hpp"
#include "table_fixture.hpp"
#include "soil/infiltration_method.hpp"

namespace {

using namespace pluvo;
using pluvo_test::header;
using pluvo_test::table_row;

// A 2 x 2 watershed of 10 m cells, all inside, numbered 1 2 / 3 4, ground at 100 m; the
// summary is open in the test's own folder.
struct small_watershed {
  // Declared before m and therefore destroyed after it: the model goes first, the folder last.
  pluvo_test::temp_dir dir;
  std::unique_ptr<model_state> m;

  // The order matters: the folder is entered before anything is written, and the project sizes and
  // both grids are set before read_watershed_mask numbers the cells. The checks here are EXPECT
  // because the ASSERT macros return from the function, which a constructor does not allow.
  small_watershed() {
    dir.enter();
    m = pluvo_test::new_model();
    m->project_rows = m->mask_rows = 2;
    m->project_cols = m->mask_cols = 2;
    m->cell_size = 10.0;
    m->silent_mode = 1;  // no histograms or zero-cell warnings in the console
    m->watershed_mask_file = dir.write("mask.asc", header(2, 2) + "1 1\n1 1\n");
    m->cell_number_grid.resize(2, 2, 0);
    m->data_grid.resize(2, 2, 0);
    EXPECT_TRUE(checked_file_open(m->watershed_mask_fp, m->watershed_mask_file.c_str(), 'r'));
    // What the mask reader prints is captured and dropped, so it can't mix with the text a test
    // captures later.
    testing::internal::CaptureStdout();
    read_watershed_mask(*m);
    testing::internal::GetCapturedStdout();
    // Five entries for four cells: per-cell arrays are indexed by cell number from 1, and element
    // 0 is unused.
    m->elevation.assign(5, 100.0);
    EXPECT_TRUE(checked_file_open(m->summary_fp, dir.file("run.sum").c_str(), 'w'));
  }

  // Writes a 2 x 2 map and opens it into file; returns its name.
  std::string map(checked_file& file, const std::string& name, const std::string& values) {
    // The file is left open on purpose: the readers under test take an open file from the model,
    // while the returned name is what they echo in their messages.
    const std::string path = dir.write(name, header(2, 2) + values);
    EXPECT_TRUE(checked_file_open(file, path.c_str(), 'r'));
    return path;
  }

  // Writes the mapping-table file (after its first line) and an index map, and turns the tables on.
  void mapping_table(const std::string& index_map_values, const std::string& tables,
                     std::initializer_list<int> present) {
    // The index map gives each cell, row by row, the id of its row in the tables; the table file
    // names it ids.idx and ties it to the name Classes, which the tables then refer to.
    dir.write("ids.idx", header(2, 2) + index_map_values);
    m->mapping_table_file =
        dir.write("t.cmt", "PLUVO_INDEX_MAP_TABLES\nINDEX_MAP ids.idx Classes\n" + tables);
    m->mapping_table_flag = 1;
    // A table counts as present only through its slot here, so writing its text to the file is not
    // enough. A test names each table it wants found.
    for (int id : present) m->grid_table_presence[presence_slot(id)] = 1;
  }

  // Closing first brings buffered text to disk. Call it after the last reader, since the summary
  // is not opened again.
  std::string summary() {
    checked_file_close(m->summary_fp);
    return pluvo_test::read_text(dir.file("run.sum"));
  }
};

// GoogleTest allows one capture of standard output at a time, so the action must not start
// another, for instance by building a small_watershed or calling run_quietly again.
std::string run_quietly(const std::function<void()>& action) {
  testing::internal::CaptureStdout();
  action();
  return testing::internal::GetCapturedStdout();
}

// The expected list starts at cell 1 while v has the unused element 0, hence the size one larger.
// The tolerance is 1e-13 absolute for values up to 1 and relative above: 100 may be off by 1e-11.
// A wrong size leaves only this helper, before any element is read, and the calling test goes on.
void expect_cells(const std::vector<double>& v, const std::vector<double>& expected, const char* what) {
  ASSERT_EQ(v.size(), expected.size() + 1) << what;
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_NEAR(v[i + 1], expected[i], 1e-13 * std::max(1.0, std::fabs(expected[i])))
        << what << " cell " << i + 1;
}

// Every case runs the same way: prepare sets flags and opens maps, read calls the reader once, and
// values picks the array to compare with the expected cells 1 to 4.
TEST(PropertyUnits, AreConvertedOnceAtInput) {
  struct unit_case {
    const char* what;
    std::function<void(small_watershed&)> prepare;
    std::function<void(model_state&)> read;
    // Returns a reference into the model, so the lambdas spell out their return type; a deduced
    // one would be a copy, and the reference would dangle.
    std::function<const std::vector<double>&(model_state&)> values;
    std::vector<double> expected;
  };
  const auto soil = [](model_state& m) { read_soil_inputs(m); };
  const auto aquifer = [](model_state& m) { read_aquifer_inputs(m); };
  // Sets up an aquifer with a static flux in cell 1. Boundary type 6 marks the cell that takes its
  // flux from the table, whose lines are a row count and then row, column and flux. Conductivity
  // and porosity are given as uniform values because read_aquifer_inputs stops without a source
  // for them.
  const auto flux_aquifer = [](small_watershed& w, const char* uniform_cm_per_h) {
    model_state& m = *w.m;
    m.gw_simulation_on = 1;
    m.gw_boundfile_file = w.map(m.gw_boundary_fp, "gw.bnd", "6 1\n1 1\n");
    // 8640 m3/day over 86400 s is 0.1 m3/s, and spread over a cell of 10 m by 10 m that is 0.001
    // m/s.
    m.gw_fluxboundtable_file = w.dir.write("flux.tab", "1\n1 1 8640.0\n");
    m.gw_unif_hycond_flag = m.gw_unif_porosity_flag = 1;
    // 36 cm/h is 0.36 m in 3600 s, which gives the 1e-4 m/s expected in every cell.
    m.gw_unif_hycond = std::atof(uniform_cm_per_h);
    m.gw_unif_porosity = 0.3;
  };
  const unit_case cases[] = {
      {"3.6 cm/h is 1e-5 m/s",
       [](small_watershed& w) {
         pluvo_test::use_infiltration_method(*w.m, pluvo::infiltration_method::green_ampt);
         w.m->conductivity_map_on = 1;
         // 3.6 cm/h is 0.036 m in 3600 s, or 1e-5 m/s. Cell 4 has twice that, so a reader that
         // spread one value over all cells would fail.
         w.m->conductivity_file = w.map(w.m->conductivity_map_fp, "ks.asc", "3.6 3.6\n3.6 7.2\n");
       },
       soil,
       [](model_state& m) -> const std::vector<double>& { return m.ks_cell; },
       {1e-5, 1e-5, 1e-5, 2e-5}},
      {"25 cm is 0.25 m",
       [](small_watershed& w) {
         pluvo_test::use_infiltration_method(*w.m, pluvo::infiltration_method::green_ampt);
         w.m->capillary_map_on = 1;
         // Centimetres are divided by 100; the differing last cell shows that each cell is
         // converted from its own value.
         w.m->capillary_file = w.map(w.m->capillary_map_fp, "hc.asc", "25 25\n25 50\n");
       },
       soil,
       [](model_state& m) -> const std::vector<double>& { return m.hc_cell; },
       {0.25, 0.25, 0.25, 0.5}},
      {"area reduction alone leaves the whole cell",
       [](small_watershed& w) {
         pluvo_test::use_infiltration_method(*w.m, pluvo::infiltration_method::green_ampt);
         // Only the flag is set and no map is opened, so the factor must stay at 1 everywhere.
         w.m->area_reduction_flag = 1;
       },
       soil,
       [](model_state& m) -> const std::vector<double>& { return m.area_reduction_factor; },
       {1.0, 1.0, 1.0, 1.0}},
      {"an area reduction of 0.25 leaves 0.75",
       [](small_watershed& w) {
         pluvo_test::use_infiltration_method(*w.m, pluvo::infiltration_method::green_ampt);
         w.m->area_reduction_flag = 1;
         // The map holds the part taken away and the array the part left, 1 minus the map value.
         // The last two cells cover both ends: 0 leaves 1, and 1 leaves 0.
         w.m->area_reduction_file = w.map(w.m->area_reduction_fp, "ar.asc", "0.25 0\n0 1\n");
       },
       soil,
       [](model_state& m) -> const std::vector<double>& { return m.area_reduction_factor; },
       {0.75, 1.0, 1.0, 0.0}},
      {"8640 m3/day on a 10 m cell is 0.001 m/s",
       [&](small_watershed& w) { flux_aquifer(w, "36"); },
       aquifer,
       [](model_state& m) -> const std::vector<double>& { return m.gw_static_flux; },
       {0.001, 0.0, 0.0, 0.0}},
      {"36 cm/h of aquifer is 1e-4 m/s",
       [&](small_watershed& w) { flux_aquifer(w, "36"); },
       aquifer,
       [](model_state& m) -> const std::vector<double>& { return m.gw_hycond; },
       {1e-4, 1e-4, 1e-4, 1e-4}},
  };
  for (const unit_case& c : cases) {
    // A new watershed for each case keeps flags and open maps of one case out of the next. It must
    // be built outside run_quietly, because its constructor captures the output itself.
    small_watershed w;
    c.prepare(w);
    run_quietly([&] { c.read(*w.m); });
    EXPECT_EQ(error_state.error_code, 0) << c.what;
    expect_cells(c.values(*w.m), c.expected, c.what);
  }
}

TEST(SoilMaps, EchoEachMapAndItsFileToTheSummary) {
  small_watershed w;
  model_state& m = *w.m;
  pluvo_test::use_infiltration_method(m, pluvo::infiltration_method::green_ampt);
  m.conductivity_map_on = m.capillary_map_on = m.porosity_map_on = 1;
  m.conductivity_file = w.map(m.conductivity_map_fp, "ks.asc", "1 1\n1 1\n");
  m.capillary_file = w.map(m.capillary_map_fp, "hc.asc", "1 1\n1 1\n");
  m.porosity_file = w.map(m.porosity_map_fp, "phi.asc", "0.4 0.4\n0.4 0.4\n");
  m.moisture_map_on = 1;
  m.moisture_file = w.map(m.moisture_map_fp, "theta.asc", "0.2 0.2\n0.2 0.2\n");
  // The reader has to run before summary() is called below, which closes the file the echoes go
  // to.
  run_quietly([&] { read_soil_inputs(m); });
  // The whole text is compared, so the order of reading is fixed too: conductivity, capillary
  // drive, porosity, moisture.
  EXPECT_EQ(w.summary(), "reading saturated hydraulic conductivity map from file: " + m.conductivity_file +
                             "\nreading capillary drive map from file: " + m.capillary_file +
                             "\nreading porosity map from file: " + m.porosity_file +
                             "\nreading soil moisture map from file: " + m.moisture_file + "\n");
  // The reader closes the maps it was handed open; the first and the last of them are checked.
  EXPECT_FALSE(m.conductivity_map_fp.is_open() || m.moisture_map_fp.is_open());
}

// The surface moisture comes from the MOISTURE map; a value the soil cannot hold is lowered
// to the porosity, not dropped to 0.
TEST(SoilMaps, SurfaceMoistureIsTheMoistureMapHeldToThePorosity) {
  small_watershed w;
  model_state& m = *w.m;
  pluvo_test::use_infiltration_method(m, pluvo::infiltration_method::green_ampt);
  m.porosity_map_on = m.moisture_map_on = 1;
  // Porosity is needed beside the moisture, since it is the limit. Cell 4 has a limit of its own,
  // 0.35, so holding every cell to one common value would fail.
  m.porosity_file = w.map(m.porosity_map_fp, "phi.asc", "0.4 0.4\n0.4 0.35\n");
  m.moisture_file = w.map(m.moisture_map_fp, "theta.asc", "0.3 0.4\n0.41 0.5\n");
  const std::string out = run_quietly([&] { read_soil_inputs(m); });
  // An exact comparison: cell 2, whose moisture 0.4 equals its porosity, must give no warning.
  // Only 0.41 over 0.4 in cell 3 and 0.5 over 0.35 in cell 4 do.
  EXPECT_EQ(
      out,
      "Warning: initial water content > phi at grid 3\nWarning: initial water content > phi at grid 4\n");
  expect_cells(m.surface_moisture, {0.3, 0.4, 0.4, 0.35}, "surface moisture");
  expect_cells(m.initial_moisture_cell, {0.3, 0.4, 0.4, 0.35}, "initial moisture");
}

TEST(SoilMaps, SoilClassesOutsideTheTableStopWithTheirFile) {
  // The first value beyond each end of the range 0 to 99999.
  // LayeredSoilClassesGiveTheirLayerMoistures covers the two ends themselves, which are accepted.
  for (const char* bad : {"100000", "-1"}) {
    small_watershed w;
    model_state& m = *w.m;
    pluvo_test::use_infiltration_method(m, pluvo::infiltration_method::layered_green_ampt);
    m.soil_type_map_file = w.map(m.soil_type_fp, "soil.asc", std::string("1 2\n3 ") + bad + "\n");
    const std::string out = run_quietly([&] { read_soil_inputs(m); });
    // The whole console text is compared, so the valid classes 1, 2 and 3 of the other cells must
    // pass without a message.
    EXPECT_EQ(out, "Error: soil class " + std::string(bad) + " of cell 4 in " + m.soil_type_map_file +
                       " is outside the soil table (0 to 99999)\n\n");
    EXPECT_EQ(error_state.error_terminate, 1);
  }
}

TEST(SoilMaps, LayeredSoilClassesGiveTheirLayerMoistures) {
  small_watershed w;
  model_state& m = *w.m;
  pluvo_test::use_infiltration_method(m, pluvo::infiltration_method::layered_green_ampt);
  m.soil_type_map_file = w.map(m.soil_type_fp, "soil.asc", "7 7\n0 99999\n");
  // Columns 10 to 12 of a soil's row hold the initial moisture of layers 1 to 3. The small term
  // with the soil number makes each soil distinct: layer 3 of soil 7 holds 0.3 + 0.000007, so a
  // value taken from the wrong soil or layer shows.
  for (int s : {0, 7, 99999})
    for (int l = 0; l < 3; ++l) m.layered_soil_table[size_t(s)].values[10 + l] = 0.1 * (l + 1) + s * 1e-6;
  run_quietly([&] { read_soil_inputs(m); });
  EXPECT_EQ(error_state.error_code, 0);
  EXPECT_EQ(m.soiltype, (std::vector<int32_t>{0, 7, 7, 0, 99999}));
  // Cell 4 has class 99999, the last row of the table, and its surface takes the moisture of layer
  // 1: 0.1 + 99999 * 1e-6 = 0.199999.
  EXPECT_DOUBLE_EQ(m.surface_moisture[4], 0.1 + 0.099999);
  // The first index is the cell and the second the layer, both from 1: cell 2 is of soil 7, and
  // the next line reads layer 2 of cell 3, which is of soil 0.
  EXPECT_DOUBLE_EQ(m.THETA_ML[2][3], 0.3 + 7e-6);
  EXPECT_DOUBLE_EQ(m.THETA_ML[3][2], 0.2);
}

// Ground lies at 100 m in all cells. A bottom exactly at the ground only gives a warning and the
// run goes on, while a bottom above the ground, or a water table below the bottom, stops it.
TEST(AquiferBottom, StaysBelowTheGround) {
  struct bottom_case {
    const char* what;
    bool groundwater;  // else Richards without groundwater: 0.1 m under the water table
    const char* table;   // water table
    // Null in the case without groundwater, where the bottom is derived from the water table:
    // 99.95 - 0.1 = 99.85 m.
    const char* bottom;  // aquifer bottom map
    std::vector<double> bottom_elev;
    std::string console;  // what the console begins with
  };
  // Cell 3 has its bottom at 100, equal to the ground. Cell 2, at 99.99, is still below it and
  // must not be named first.
  const std::string warning_3 =
      "Aquifer bottom elevation 100.000000 for cell 3 is at or above ground surface elevation 100.000000 \n"
      "Aquifer bottom elevation set to ground elevation \n";
  const bottom_case cases[] = {
      {"0.1 m under a water table 0.05 m deep", false, "99.95 99.95\n99.95 99.95\n", nullptr,
       {99.85, 99.85, 99.85, 99.85}, ""},
      {"a bottom map at the ground", true, "99 99.995\n100 99.5\n", "90 99.99\n100 99\n", {90.0, 99.99, 100.0, 99.0},
       warning_3},
      // An aquifer of negative thickness is refused, the cell named; nothing is changed.
      {"a bottom map above the ground", true, "99 99.995\n100 99.5\n", "90 99.99\n100 101.5\n",
       {90.0, 99.99, 100.0, 101.5},
       "Error: The aquifer bottom 101.500 m of cell 4 (row 2, column 2) from the AQUIFER_BOTTOM map "},
      {"a water table below the bottom", true, "99 99.995\n100 98\n", "90 99.99\n100 99\n",
       {90.0, 99.99, 100.0, 99.0}, "Error: The water table 98.000 m of cell 4 (row 2, column 2) from the WATER_TABLE map "},
  };
  for (const bottom_case& c : cases) {
    // A refused case leaves error_terminate set in this global record, so each case starts from an
    // empty one.
    error_state = error_state_record{};
    small_watershed w;
    model_state& m = *w.m;
    pluvo_test::use_infiltration_method(m, pluvo::infiltration_method::green_ampt);
    m.water_table_flag = 1;
    m.water_table_file = w.map(m.water_table_fp, "wt.asc", c.table);
    if (c.groundwater) {
      m.gw_simulation_on = 1;
      m.aquifer_bottom_file = w.map(m.aquifer_bottom_fp, "bottom.asc", c.bottom);
    } else {
      // Replaces the Green and Ampt choice made above; the derived bottom belongs to the Richards
      // method.
      pluvo_test::use_infiltration_method(m, pluvo::infiltration_method::richards);
    }
    const std::string out = run_quietly([&] { read_soil_inputs(m); });
    // Only the beginning is compared, as the messages go on with text that is not pinned here. An
    // empty expectation therefore accepts any output.
    EXPECT_EQ(out.substr(0, c.console.size()), c.console) << c.what;
    if (c.groundwater) {
      // The expected text also decides the outcome: one that begins with "Error" must stop the
      // run, while a warning or no text must not.
      EXPECT_EQ(error_state.error_terminate, c.console.rfind("Error", 0) == 0 ? 1 : 0) << c.what;
    }
    // Holds for the refused cases too: the 101.5 m of cell 4 must still be there, not lowered to
    // the ground.
    expect_cells(m.bottom_elev, c.bottom_elev, c.what);
    if (!c.groundwater) {
      // The 0.1 m between water table and derived bottom is also kept as the thickness of the
      // aquifer layer.
      EXPECT_DOUBLE_EQ(m.aquifer_layer_dz, 0.1);
    }
  }
}

// A MULTI_LAYER_SOIL block of one soil whose layers are the given lines.
std::string soil_block(const std::string& layer1, const std::string& layer2, const std::string& layer3) {
  // The lines go in unchanged, so a test can pass a broken one. Layer 1 starts with the soil id
  // and an optional description, layers 2 and 3 hold numbers alone, and layer 3 ends without a
  // depth.
  return "NUM_IDS 1\nNUM_LAYERS 3\nID  DESCRIPTION  K  LAMBDA  HC  PHI  FC  WP  THR  THI  DEPTH\n" + layer1 +
         "\n" + layer2 + "\n" + layer3 + "\n";
}

// The limits form a chain: residual <= wilting point <= field capacity <= porosity <= 1, with the
// initial moisture between residual and porosity. The accepted rows sit on the limits, and the
// refused ones each spoil one value, so the message names the check that failed.
TEST(MultiLayerSoilTable, ChecksEveryBoundWithItsEqualities) {
  // Layers as K lambda suction porosity fc wp residual initial [depth].
  const std::string ok2 = "0.5 0.3 12 0.4 0.3 0.1 0.05 0.2 40";
  // The last layer has no depth column, so this line is one number shorter than ok2.
  const std::string ok3 = "0.2 0.3 12 0.4 0.3 0.1 0.05 0.2";
  struct table_case {
    const char* layer1;
    const char* layer2;  // nullptr: ok2
    // 1 for an accepted table, 0 for a refused one.
    int result;
    const char* message;
  };
  // The limits at zero are tested with tiny numbers: a lambda of 1e-16 is accepted and one of
  // 1e-17 is refused. In the row of ones, all five water contents are equal, which the chain of
  // limits permits.
  const table_case cases[] = {
      {"3 loam 0 1.2 0.3 10 0.45 0.3 0.1 0.05 0.2 30", nullptr, 1, ""},
      {"3 1.2 1.0 10 1.0 1.0 1.0 1.0 1.0 30", nullptr, 1, ""},     // every upper bound met exactly
      {"3 1.2 0.3 10 0.45 0.3 0.1 0.05 0.05 30", nullptr, 1, ""},  // initial equal to residual
      {"3 1.2 1e-16 1e-16 1e-16 1e-16 1e-16 1e-16 1e-16 30", nullptr, 1, ""},  // every lower bound met
      {"3 1.2 1e-17 10 0.45 0.3 0.1 0.05 0.2 30", nullptr, 0,
       "Lamda for layer 1 of soil 3 must be between 0.0 and 1.0 \n"},
      {"3 1.2 1.01 10 0.45 0.3 0.1 0.05 0.2 30", nullptr, 0,
       "Lamda for layer 1 of soil 3 must be between 0.0 and 1.0 \n"},
      {"3 1.2 0.3 0 0.45 0.3 0.1 0.05 0.2 30", nullptr, 0,
       "Suction head for layer 1 of soil 3 must be greater than zero \n"},
      {"3 1.2 0.3 10 1.01 0.3 0.1 0.05 0.2 30", nullptr, 0,
       "Porosity for layer 1 of soil 3 must be between 0.0 and 1.0 \n"},
      {"3 1.2 0.3 10 0.45 0.46 0.1 0.05 0.2 30", nullptr, 0,
       "Field Capacity for layer 1 of soil 3 must be between 0.0 and porosity \n"},
      {"3 1.2 0.3 10 0.45 0.3 0.31 0.05 0.2 30", nullptr, 0,
       "Wilting point for layer 1 of soil 3 must be between 0.0 and field capacity \n"},
      {"3 1.2 0.3 10 0.45 0.3 0.1 0.11 0.2 30", nullptr, 0,
       "Residual saturation for layer 1 of soil 3 must be between 0.0 and wilting point \n"},
      {"3 1.2 0.3 10 0.45 0.3 0.1 0.05 0.04 30", nullptr, 0,
       "Initial moisture for layer 1 of soil 3 must be between residual saturation and porosity \n "},
      {"3 1.2 0.3 10 0.45 0.3 0.1 0.05 0.46 30", nullptr, 0,
       "Initial moisture for layer 1 of soil 3 must be between residual saturation and porosity \n "},
      {"3 1.2 0.3 10 0.45 0.3 0.1 0.05 0.2 30", "-0.5 0.3 12 0.4 0.3 0.1 0.05 0.2 40", 0,
       "Soil hydraulic conductivity for layer 2 of soil 3 must be greater than zero \n"},
      {"100000 1.2 0.3 10 0.45 0.3 0.1 0.05 0.2 30", nullptr, 0,
       "Error: soil id 100000 of the multi layer soil table is outside 0 to 99999\n"},
      // A value is a number only in all its text ({file} is the table's path).
      {"3 1.2 0.3x 10 0.45 0.3 0.1 0.05 0.2 30", nullptr, 0,
       "Error: The pore distribution index of layer 1 of soil 3 in the MULTI_LAYER_SOIL table of the mapping-table "
       "file {file} is \"0.3x\", which is not a number\n"},
      {"3 loam 1.2 0.3 10 0.45 0.3 0.1 0.05 0.2 30", "0.5 0.3 12 0.4 0.3 0.1 0.05 nan 40", 0,
       "Error: The initial moisture of layer 2 of soil 3 in the MULTI_LAYER_SOIL table of the mapping-table file "
       "{file} is \"nan\", which is not a number\n"},
      {"3x 1.2 0.3 10 0.45 0.3 0.1 0.05 0.2 30", nullptr, 0,
       "Error: The id of soil 1 in the MULTI_LAYER_SOIL table of the mapping-table file {file} is \"3x\", which is "
       "not a whole number\n"},
  };
  for (const table_case& c : cases) {
    small_watershed w;
    checked_file f;
    // Only layers 1 and 2 vary; layer 3 is valid in every case, so an error can't come from there.
    const std::string path = w.dir.write("mls.tab", soil_block(c.layer1, c.layer2 ? c.layer2 : ok2, ok3));
    ASSERT_TRUE(checked_file_open(f, path.c_str(), 'r'));
    int result = -1;
    std::string problem;
    // The reason is handed back for the stop message; the reader itself prints nothing.
    const std::string out = run_quietly([&] { result = read_multilayer_soil_table(f, *w.m, problem); });
    EXPECT_EQ(result, c.result) << c.layer1;
    std::string message = c.message;
    // The path differs from run to run, so it is filled in here. Messages without the placeholder
    // are compared as they stand.
    if (const size_t at = message.find("{file}"); at != std::string::npos) message.replace(at, 6, f.path);
    EXPECT_EQ(problem, message) << c.layer1;
    EXPECT_EQ(out, "") << c.layer1;
  }
}

// Layers are read line by line but stored by property, three columns for each. All three layers
// get different numbers for nearly every property, so a swap of layers or columns changes the
// result.
TEST(MultiLayerSoilTable, StoresEachLayerInItsColumns) {
  small_watershed w;
  checked_file f;
  // The description here is "loam 0", with a number as its second word. Conductivity must still
  // come out as 1.2, so the nine values are those at the end of the line.
  const std::string path = w.dir.write(
      "mls.tab", soil_block("3 loam 0 1.2 0.3 10 0.45 0.3 0.1 0.05 0.2 30",
                            "0.5 0.4 12 0.4 0.25 0.09 0.04 0.15 40", "0.2 0.5 14 0.35 0.2 0.08 0.03 0.1"));
  ASSERT_TRUE(checked_file_open(f, path.c_str(), 'r'));
  std::string problem;
  EXPECT_EQ(read_multilayer_soil_table(f, *w.m, problem), 1);
  EXPECT_EQ(problem, "");
  // The table is indexed by the soil's own id, 3, and not by its position in the block, which is
  // 1.
  const double* v = w.m->layered_soil_table[3].values;
  const std::vector<double> got(v, v + 28);
  // In threes for layers 1 to 3: suction 0 to 2, conductivity 4 to 6, porosity 7 to 9, initial
  // moisture 10 to 12, wilting point 13 to 15, field capacity 16 to 18, residual 19 to 21, depth
  // 22 to 24 and lambda 25 to 27. Column 3 stays 0, and so does column 24, the depth that layer 3
  // does not give.
  const std::vector<double> expected = {10,   12,   14,  0,   1.2,  0.5,  0.2, 0.45, 0.4, 0.35,
                                        0.2,  0.15, 0.1, 0.1, 0.09, 0.08, 0.3, 0.25, 0.2, 0.05,
                                        0.04, 0.03, 30,  40,  0,    0.3,  0.4, 0.5};
  EXPECT_EQ(got, expected);
}

TEST(TemperatureProfile, EachNodeTakesTheSegmentThatHoldsIt) {
  struct profile_case {
    const char* what;
    std::vector<double> depth, temp, nodes, expected;
  };
  // Between -5 at 0 m and -1 at 1 m the slope is 4 per metre, so 0.5 m gives -3. The next segment
  // rises by 6 per metre: 1.5 m gives 2, and 2.5 m, below the profile, gives 5 + 3 = 8. Two points
  // at one depth have no slope between them, so a node there takes the deeper value, and with
  // repeated last depths that value also holds further down.
  const profile_case cases[] = {
      {"nodes at the profile depths", {0, 1, 2}, {-5, -1, 5}, {0, 1, 2}, {-5, -1, 5}},
      {"nodes between the profile depths", {0, 1, 2}, {-5, -1, 5}, {0.5, 1.5}, {-3, 2}},
      {"a node below the last depth continues the last segment", {0, 1, 2}, {-5, -1, 5}, {1.5, 2.5}, {2, 8}},
      {"a node above the first depth continues the first segment", {1, 2}, {-1, 5}, {0.5}, {-4}},
      {"repeated depths take the deeper value", {0, 1, 1, 2}, {0, 2, 4, 6}, {0.5, 1, 1.5}, {1, 4, 5}},
      {"repeated last depths", {0, 1, 1}, {0, 2, 4}, {1, 3}, {4, 4}},
      {"a single point", {1}, {-2}, {0, 3}, {-2, -2}},
  };
  for (const profile_case& c : cases) {
    // 1-based arrays, element 0 unused.
    std::vector<double> depth{0}, temp{0}, nodes{0}, out(c.nodes.size() + 1, 99.0);
    depth.insert(depth.end(), c.depth.begin(), c.depth.end());
    temp.insert(temp.end(), c.temp.begin(), c.temp.end());
    nodes.insert(nodes.end(), c.nodes.begin(), c.nodes.end());
    // The output was filled with 99, which no case expects, so a node the function skips is
    // noticed.
    interpolate_temperature_profile(int(c.nodes.size()), nodes.data(), int(c.depth.size()), depth.data(),
                                    temp.data(), out.data());
    for (size_t j = 0; j < c.expected.size(); ++j) EXPECT_DOUBLE_EQ(out[j + 1], c.expected[j]) << c.what;
  }
}

// Failures end in two ways: the missing sources leave a number for a later report, while flux
// table errors are printed at once and leave the number at 0. Both set error_terminate.
TEST(GroundwaterInputs, MissingOrBadSourcesStopTheRun) {
  struct failure_case {
    const char* what;
    std::function<void(small_watershed&)> prepare;
    int code;             // still pending for the numbered reporter; 0 once reported here
    std::string message;  // printed here
  };
  // Gives no conductivity and no porosity source; a case adds what it needs. The boundary text
  // decides whether a flux table is wanted, through type 6.
  const auto aquifer = [](small_watershed& w, const char* boundary) {
    w.m->gw_simulation_on = 1;
    w.m->gw_boundfile_file = w.map(w.m->gw_boundary_fp, "gw.bnd", boundary);
    w.m->gw_fluxboundtable_file = "flux.tab";  // in the test's folder, named as a project names it
  };
  // The flux cases name no conductivity source either, yet they expect their own message and not
  // code 126. This holds only while the flux table is read before the conductivity is looked for.
  const failure_case cases[] = {
      {"no conductivity source", [&](small_watershed& w) { aquifer(w, "1 1\n1 1\n"); }, 126, ""},
      {"no porosity source",
       [&](small_watershed& w) {
         aquifer(w, "1 1\n1 1\n");
         w.m->gw_unif_hycond_flag = 1;
       },
       126, ""},
      {"a flux row outside the watershed",
       [&](small_watershed& w) {
         aquifer(w, "6 1\n1 1\n");
         // Row 3 lies outside the two rows of the watershed. The first line is valid, so the
         // message must name row 2 of the table.
         w.dir.write("flux.tab", "2\n1 1 10\n3 1 10\n");
       },
       0,
       "Error: row 2 of the static flux table flux.tab names grid cell [3,1], which is not inside the "
       "watershed (2 rows, 2 columns)\n"},
      {"a flux table shorter than its count",
       [&](small_watershed& w) {
         aquifer(w, "6 1\n1 1\n");
         // The count promises two rows and one follows, so the reader must notice the end of the
         // file at row 2.
         w.dir.write("flux.tab", "2\n1 1 10\n");
       },
       0, "Error: the static flux table flux.tab ends or is unreadable at row 2 of 2\n"},
      {"no flux table",
       [&](small_watershed& w) {
         aquifer(w, "6 1\n1 1\n");
         // Replaces the name set by the helper; no file of this name is written.
         w.m->gw_fluxboundtable_file = "none.tab";
       },
       0, "Can't open static flux table file: none.tab\n"},
  };
  for (const failure_case& c : cases) {
    small_watershed w;
    c.prepare(w);
    const std::string out = run_quietly([&] { read_aquifer_inputs(*w.m); });
    EXPECT_EQ(error_state.error_code, c.code) << c.what;
    EXPECT_EQ(error_state.error_terminate, 1) << c.what;
    if (!c.message.empty()) {
      EXPECT_NE(out.find(c.message), std::string::npos) << c.what << "\n" << out;
    }
  }
}

TEST(GroundwaterInputs, BoundaryFileGivesTypesAndCellWidths) {
  small_watershed w;
  model_state& m = *w.m;
  // The uniform flags satisfy the conductivity and porosity sources, so only the boundary file is
  // under test.
  m.gw_simulation_on = m.gw_unif_hycond_flag = m.gw_unif_porosity_flag = 1;
  m.gw_unif_porosity = 0.25;
  m.gw_boundfile_file = w.map(m.gw_boundary_fp, "gw.bnd", "2 1\n5 1\n");
  const std::string out = run_quietly([&] { read_aquifer_inputs(m); });
  // The console line has "the" before "groundwater" and the summary line below does not. Both
  // texts are compared exactly.
  EXPECT_EQ(out, "reading the groundwater boundary file: " + m.gw_boundfile_file + "\n");
  EXPECT_EQ(w.summary(), "reading groundwater boundary file: " + m.gw_boundfile_file + "\n");
  EXPECT_EQ(m.gwbound, (std::vector<int32_t>{0, 2, 1, 5, 1}));
  expect_cells(m.gw_porosity, {0.25, 0.25, 0.25, 0.25}, "porosity");
  expect_cells(m.gw_cell_width_x, {10, 10, 10, 10}, "width");
  // None of the types 2, 1, 5, 1 is 6, so no flux cell is counted and no flux table is needed.
  EXPECT_EQ(m.gw_flux_cell_count, 0);
}

TEST(LinkMap, TiesCellsToLinksAndNamesTheLinkedOnes) {
  struct link_case {
    const char* map;
    std::vector<int32_t> links;
    std::string console;
  };
  // Only cells with a link above 0 are named on the console, as cell number and link: the 12 in
  // row 2, column 2 belongs to cell 4.
  const link_case cases[] = {
      {"0 3\n0 12\n", {0, 0, 3, 0, 12}, "2  conlink  3 \n4  conlink  12 \n"},
      {"0 0\n0 0\n", {0, 0, 0, 0, 0}, ""},
  };
  for (const link_case& c : cases) {
    small_watershed w;
    model_state& m = *w.m;
    // The map is read only with both explicit channel routing and conceptual_gw_flag on; the last
    // part of this test leaves the routing out.
    pluvo_test::use_channel_routing(m, true);
    m.conceptual_gw_flag = 1;
    m.links_file = w.map(m.link_map_fp, "links.asc", c.map);
    const std::string out = run_quietly([&] { read_link_map(m); });
    EXPECT_EQ(m.con_link, c.links);
    EXPECT_EQ(m.con_node, (std::vector<int32_t>(5, 0)));
    const std::string echo = "reading link map from file: " + m.links_file + "\n";
    EXPECT_EQ(out.substr(0, echo.size()), echo);
    // The beginning was compared above and the end is compared here; what is printed between them
    // is left open.
    EXPECT_EQ(out.substr(out.size() - c.console.size()), c.console);
  }
  small_watershed w;
  w.m->conceptual_gw_flag = 1;  // without explicit channel routing the map is not read
  // No such file exists, so an attempt to read it would show in the error code or in con_link.
  w.m->links_file = "missing.asc";
  read_link_map(*w.m);
  EXPECT_TRUE(w.m->con_link.empty());
  EXPECT_EQ(error_state.error_code, 0);
}

// With ov_boundary on, the types need a source. The first watershed has neither a mapping table
// nor xy points and stops with code 84; the second has points alone, and that is enough.
TEST(OverlandBoundaries, NeedATableOrXyPoints) {
  small_watershed w;
  model_state& m = *w.m;
  m.ov_boundary = 1;
  setup_overland_boundary_types(m);
  EXPECT_EQ(error_state.error_code, 84);
  EXPECT_EQ(error_state.error_terminate, 1);

  // The first part left code 84 behind, and 0 is expected below, so this test relies on the error
  // record being cleared when a new watershed is built.
  small_watershed x;
  x.m->ov_boundary = x.m->xybdy_ov_input_on = 1;
  // Cell 4 is given twice and the order is not sorted: several points may share a cell, which
  // simply gets type 9.
  for (int cell : {4, 2, 4}) x.m->xybdy_inputs.ovpts.push_back({cell, 0.0, 0.0, nullptr});
  setup_overland_boundary_types(*x.m);
  EXPECT_EQ(error_state.error_code, 0);
  EXPECT_EQ(x.m->overland.boundary_type, (std::vector<int32_t>{0, 0, 9, 0, 9}));
  EXPECT_TRUE(x.m->overland.ov_rating_curves.empty());
}

TEST(DikeMap, ReadsLowSpotsOnlyWithTheDikes) {
  small_watershed w;
  model_state& m = *w.m;
  m.dike_map_flag = 1;
  m.dike_map_file = w.dir.write("dike.asc", header(2, 2) + "1 0\n4 8\n");
  m.lowspot_file_flag = 1;
  m.lowspot_file = "missing.spot";
  // The dike map is read first, as in a run: the low spot reader depends on the dikes being in
  // use.
  const std::string out = run_quietly([&] {
    read_dike_map(m);
    read_lowspot_input(m);
  });
  EXPECT_EQ(m.dike_mask, (std::vector<int32_t>{0, 1, 0, 4, 8}));
  // Finding the text at position 0 means that the output begins with the echo of the dike map. The
  // low spot message may follow anywhere after it.
  EXPECT_EQ(out.rfind("reading overland flow dike map from file: " + m.dike_map_file + "\n", 0), 0u);
  EXPECT_NE(out.find("Can't open input low spot file named: missing.spot\n"), std::string::npos);
  EXPECT_EQ(error_state.error_terminate, 1);

  // The low spot flag is on but dike_map_flag is not, so neither missing file may be opened and no
  // error may arise.
  small_watershed x;
  x.m->dike_map_file = "missing.asc";
  x.m->lowspot_file_flag = 1;  // no DIKE_MAP: nothing is read
  read_dike_map(*x.m);
  read_lowspot_input(*x.m);
  EXPECT_EQ(error_state.error_code, 0);
  EXPECT_TRUE(x.m->dike_mask.empty());
}

// The mask holds wetland numbers and not the ids of the index map. Numbers are given as ids are
// met going through the cells: 7 in cell 2 becomes 1 and 3 in cell 3 becomes 2, although the table
// lists 3 first. Id 0 means no wetland.
TEST(Wetlands, CellsTakeTheNumberOfTheirWetland) {
  small_watershed w;
  model_state& m = *w.m;
  m.wetland_on = 1;
  w.mapping_table("0 7\n3 7\n",
                  "WETLAND_PROPERTIES Classes\nNUM_IDS 2\nid\n" + table_row(3, "100 0 86.4 0 0 0.1 0") +
                      table_row(7, "200 0 0 0 0 0.1 0"),
                  {map_table::wetlands});
  const std::string out = run_quietly([&] { read_wetland_mask(m); });
  EXPECT_EQ(error_state.error_terminate, 0) << out;
  EXPECT_EQ(*std::max_element(m.wetland_mask.begin(), m.wetland_mask.end()), 2);  // two wetlands
  EXPECT_EQ(m.wetland_mask, (std::vector<int32_t>{0, 0, 1, 2, 1}));  // numbered in order of appearance
  // Properties are stored by wetland number, so row 2 is that of id 3. Its 100 is stored as 0.1,
  // divided by 1000, and its 86.4 as 0.001, divided by 86400.
  EXPECT_DOUBLE_EQ(m.wetland_properties[2][0], 0.1);
  EXPECT_DOUBLE_EQ(m.wetland_properties[2][2], 0.001);
  EXPECT_NE(out.find("Simulating wetlands\n"), std::string::npos) << out;
  EXPECT_NE(w.summary().find("Simulating wetlands\n"), std::string::npos);
}

// The fraction is cut, not rounded: 6.9 gives type 6, 2.7 gives 2 and -0.5 gives 0. Cells 3 and 4
// share table row 3.
TEST(OverlandBoundaries, TypeIsTheWholePartOfColumnOne) {
  struct boundary_case {
    const char* rows;  // OVERLAND_BOUNDARY rows 1..3
    std::vector<int32_t> xy_cells;
    std::vector<int32_t> types;
    bool rating_curves;
  };
  // In the first case the type 6 of cell 1 calls for a rating curve, and its second column, 2, is
  // the curve's id. In the second case no cell has type 6, so no curves are set up though the
  // table is there, and the xy point in cell 3 puts type 9 over the 2 of the table.
  const boundary_case cases[] = {
      {"6.9 2", {}, {0, 6, 0, 2, 2}, true},
      {"1.2 0", {3}, {0, 1, 0, 9, 2}, false},
  };
  for (const boundary_case& c : cases) {
    small_watershed w;
    // The rating curve's series stands fifth in the list of elevation series.
    free_elevation_series();
    // The series list is shared by the whole process, so it was emptied first; otherwise the
    // position of "weir" would depend on earlier tests.
    for (const char* name : {"a", "b", "c", "d", "weir"}) new_elevation_series()->name = name;
    model_state& m = *w.m;
    w.mapping_table("1 2\n3 3\n",
                    "OVERLAND_BOUNDARY Classes\nNUM_IDS 3\nid\n" + table_row(1, c.rows) +
                        table_row(2, "-0.5 0") + table_row(3, "2.7 0") +
                        "RATINGCURVES\nNUM_IDS 1\nid name\n     2 weir\n",
                    {map_table::overland_boundary});
    m.ov_boundary = 1;
    m.xybdy_ov_input_on = !c.xy_cells.empty();
    for (int cell : c.xy_cells) m.xybdy_inputs.ovpts.push_back({cell, 0.0, 0.0, nullptr});
    run_quietly([&] { setup_overland_boundary_types(m); });
    EXPECT_EQ(error_state.error_terminate, 0) << c.rows;
    EXPECT_EQ(m.overland.boundary_type, c.types) << c.rows;
    // The full value of column one is kept beside the type: cell 2 has type 0 but still holds
    // -0.5.
    EXPECT_DOUBLE_EQ(m.overland.ov_bound_value[2], -0.5);
    EXPECT_EQ(m.overland.ov_rating_curves.empty(), !c.rating_curves) << c.rows;
    if (c.rating_curves) {
      EXPECT_DOUBLE_EQ(m.overland.ov_bound_input[1], 2.0);
      // Curve 2 is named "weir", the fifth series, so cell 1 gets index 4, counted from 0. The
      // other cells have no curve and hold -1.
      EXPECT_EQ(m.overland.ov_rating_curves, (std::vector<int32_t>{-1, 4, -1, -1, -1}));
    }
  }
}

// Conductivity, porosity and boundary types each have their own source, and a file or map replaces
// the table for its own quantity only.
TEST(GroundwaterInputs, TablesOrMapsGiveTypesConductivityAndPorosity) {
  struct source_case {
    const char* what;
    bool boundary_file, conductivity_map;
    std::vector<int32_t> types;
    std::vector<double> conductivity, porosity;
  };
  // Cell 1 has id 1 and the other cells id 2. From the tables, 36 and 72 cm/h become 1e-4 and 2e-4
  // m/s, and the type 2.7 becomes 2. In the last case the map's 3.6 cm/h gives 1e-5 m/s
  // everywhere, while the porosities 0.3 and 0.2 still come from the table.
  const source_case cases[] = {
      {"tables only", false, false, {0, 2, 1, 1, 1}, {1e-4, 2e-4, 2e-4, 2e-4}, {0.3, 0.2, 0.2, 0.2}},
      {"the boundary file wins over its table",
       true,
       false,
       {0, 5, 5, 5, 5},
       {1e-4, 2e-4, 2e-4, 2e-4},
       {0.3, 0.2, 0.2, 0.2}},
      {"a conductivity map leaves the porosity to the table",
       false,
       true,
       {0, 2, 1, 1, 1},
       {1e-5, 1e-5, 1e-5, 1e-5},
       {0.3, 0.2, 0.2, 0.2}},
  };
  for (const source_case& c : cases) {
    small_watershed w;
    model_state& m = *w.m;
    w.mapping_table("1 2\n2 2\n",
                    "GROUNDWATER_BOUNDARY Classes\nNUM_IDS 2\nid\n" + table_row(1, "2.7") +
                        table_row(2, "1") + "GROUNDWATER Classes\nNUM_IDS 2\nid\n" + table_row(1, "36 0.3") +
                        table_row(2, "72 0.2"),
                    {map_table::groundwater_boundary, map_table::groundwater});
    m.gw_simulation_on = 1;
    if (c.boundary_file) m.gw_boundfile_file = w.map(m.gw_boundary_fp, "gw.bnd", "5 5\n5 5\n");
    if (c.conductivity_map) {
      m.gw_hycond_map_flag = 1;
      m.gw_hycond_map_file = w.map(m.gw_hycond_fp, "k.asc", "3.6 3.6\n3.6 3.6\n");
    }
    const std::string out = run_quietly([&] { read_aquifer_inputs(m); });
    EXPECT_EQ(error_state.error_terminate, 0) << c.what << out;
    EXPECT_EQ(m.gwbound, c.types) << c.what;
    expect_cells(m.gw_hycond, c.conductivity, c.what);
    expect_cells(m.gw_porosity, c.porosity, c.what);
    // The console names the mapping table as the source only where no boundary file was given.
    if (!c.boundary_file) {
      EXPECT_NE(out.find("reading the groundwater boundary file from the mapping table\n"),
                std::string::npos);
    }
  }
}

// Layers 2 and 3 are fixed and valid, so the first line alone decides whether the table is
// accepted. The heading ties the table to the index map called Classes.
std::string multi_layer_table(const std::string& layer1) {
  return "MULTI_LAYER_SOIL Classes\n" +
         soil_block(layer1, "0.5 0.4 12 0.4 0.25 0.09 0.04 0.15 40", "0.2 0.5 14 0.35 0.2 0.08 0.03 0.1");
}

// The index map serves as the soil class map, so no SOIL_TYPE_MAP file is given. The surface takes
// the initial moisture of layer 1, 0.2, and layers 2 and 3 give 0.15 and 0.1.
TEST(SoilMaps, MultiLayerTableGivesClassesAndLayerMoistures) {
  small_watershed w;
  model_state& m = *w.m;
  pluvo_test::use_infiltration_method(m, pluvo::infiltration_method::layered_green_ampt);
  w.mapping_table("3 3\n3 3\n", multi_layer_table("3 loam 1.2 0.3 10 0.45 0.3 0.1 0.05 0.2 30"),
                  {map_table::multi_layer_soil});
  run_quietly([&] { read_soil_inputs(m); });
  EXPECT_EQ(error_state.error_terminate, 0);
  EXPECT_EQ(m.soiltype, (std::vector<int32_t>{0, 3, 3, 3, 3}));
  expect_cells(m.surface_moisture, {0.2, 0.2, 0.2, 0.2}, "surface moisture");
  EXPECT_DOUBLE_EQ(m.THETA_ML[4][2], 0.15);
  EXPECT_DOUBLE_EQ(m.THETA_ML[4][3], 0.1);

  small_watershed bad;
  pluvo_test::use_infiltration_method(*bad.m, pluvo::infiltration_method::layered_green_ampt);
  // An initial moisture of 0.5 is above the porosity of 0.45. The table reader itself prints
  // nothing, so its caller must put the reason in front of the stop message.
  bad.mapping_table("3 3\n3 3\n", multi_layer_table("3 loam 1.2 0.3 10 0.45 0.3 0.1 0.05 0.5 30"),
                    {map_table::multi_layer_soil});
  const std::string out = run_quietly([&] { read_soil_inputs(*bad.m); });
  EXPECT_NE(
      out.find("Initial moisture for layer 1 of soil 3 must be between residual saturation and porosity \n \n"
               "Problems in your multi layer G&A table \nPLUVO termanating \n"),
      std::string::npos)
      << out;
  EXPECT_EQ(error_state.error_terminate, 1);
}

// A permafrost soil table of two types: type 1 with nodes at 0, 0.5, 1.5 and 2.5 m under a
// profile of -5, -1 and 5 deg C at 0, 1 and 2 m; type 2 without nodes.
int two_permafrost_types(checked_file&, model_state& m) {
  // Fills the model directly and ignores the file. Types, depths and temperatures all count from
  // 1, so each list starts with an unused element: the first 0 of a depth list is padding, the
  // second is the node at 0 m. Returning 1 reports success.
  gipl_soil_table& g = m.gipl_state;
  g.type_count = 2;
  // The largest node count of any type; it gives perma_tem its four columns, also for cells whose
  // type has no nodes.
  g.max_column_nodes = 4;
  g.Dn_nums = {0, 4, 0};
  g.Depth = {{}, {0, 0, 0.5, 1.5, 2.5}, {0}};
  g.Dn_init_nums = {0, 3, 0};
  g.Dn_init = {{}, {0, 0, 1, 2}, {0}};
  g.T_init = {{}, {0, -5, -1, 5}, {0}};
  return 1;
}

TEST(Permafrost, ColumnsStartAtTheirProfileTemperatures) {
  small_watershed w;
  model_state& m = *w.m;
  m.permafrost_gipl_flag = 1;
  m.permafrost_gipl = w.dir.write("perma.msk", header(2, 2) + "1 1\n0 1\n");
  // No table is marked present: the soil layers come from two_permafrost_types, and the file only
  // has to supply the index map with the types.
  w.mapping_table("1 2\n1 1\n", "PERMAFROST_LAYER_SOIL Classes\n", {});
  // Set beforehand to a class the index map does not contain, so that an overwrite by the
  // permafrost types would show.
  m.soiltype = {0, 7, 7, 7, 7};
  // The mask is read before the soil is set up, as cell 3 lies outside it and must get no
  // temperatures.
  const std::string out = run_quietly([&] {
    read_permafrost_mask(m);
    setup_permafrost_soil(m, two_permafrost_types);
  });
  EXPECT_EQ(error_state.error_terminate, 0) << out;
  EXPECT_EQ(m.permaf_mask, (std::vector<int32_t>{0, 1, 1, 0, 1}));
  EXPECT_EQ(m.GIPL_soiltype, (std::vector<int32_t>{0, 1, 2, 1, 1}));
  EXPECT_EQ(m.soiltype, (std::vector<int32_t>{0, 7, 7, 7, 7}));  // the layered soil classes stay
  ASSERT_EQ(m.perma_tem.rows(), 4);
  ASSERT_EQ(m.perma_tem.cols(), 4);
  // The nodes at 0, 0.5, 1.5 and 2.5 m on the profile of -5, -1 and 5: -5 at the top, halfway
  // between -5 and -1 is -3, halfway between -1 and 5 is 2, and half a metre further at 6 per
  // metre is 8.
  const std::vector<double> profile = {-5, -3, 2, 8};  // the last node continues the deepest segment
  for (int j = 1; j <= 4; ++j) {
    EXPECT_DOUBLE_EQ(m.perma_tem[1][j], profile[size_t(j - 1)]);
    EXPECT_DOUBLE_EQ(m.perma_tem[4][j], profile[size_t(j - 1)]);
    EXPECT_EQ(m.perma_tem[2][j], 0.0);  // a type without nodes
    EXPECT_EQ(m.perma_tem[3][j], 0.0);  // outside the permafrost mask
  }
  EXPECT_EQ(out.rfind("reading permafrost mask from file: " + m.permafrost_gipl +
                          "\nReading permafrost Soil Table",
                      0),
            0u)
      << out;
}

}  // namespace

namespace {

// A Richards soil table that lays out three nodes in every column; the columns start with a
// water content of 0.1 times the cell number at their top node, and cell 2 can exfiltrate.
int three_node_columns(checked_file&, int, model_state&) { return 3; }
// Runs after the node arrays have been sized, since it writes into THETA. The different value in
// each cell shows that the surface moisture is taken from each cell's own top node.
void wet_tops(model_state& m) {
  for (int i = 1; i <= m.cell_count; ++i) m.THETA[i][1] = 0.1 * i;
  m.yes_exfil[2] = 1;
}

// The reader and the initializer are handed in, so this checks what setup_richards_soil_columns
// does around them: sizing arrays by the returned node count, copying the top node and closing the
// table file.
TEST(RichardsColumns, NodeArraysFollowTheTableAndTheOptions) {
  struct column_case {
    int c_option;
    int groundwater;
  };
  for (const column_case& c : {column_case{1, 0}, column_case{2, 1}}) {
    small_watershed w;
    model_state& m = *w.m;
    pluvo_test::use_infiltration_method(m, pluvo::infiltration_method::richards);
    m.richards_c_option = c.c_option;
    m.gw_simulation_on = c.groundwater;
    m.water_table_flag = 1;
    // 90 s / 3600 is the 0.025 h expected in dtr.
    m.time_step = 90.0;
    // An empty file will do, as three_node_columns never reads it. It has to be open, because the
    // test checks at the end that it was closed.
    ASSERT_TRUE(checked_file_open(m.soil_layer_table_fp, w.dir.write("soil.tab", "").c_str(), 'r'));
    const std::string out = run_quietly([&] { setup_richards_soil_columns(m, {three_node_columns, wet_tops}); });
    EXPECT_EQ(out, "Reading Soil Table   Done\nInitialize Richards Params   Done\n");
    EXPECT_EQ(error_state.error_terminate, 0);
    // The value returned by three_node_columns.
    EXPECT_EQ(m.richards_nnodes, 3);
    EXPECT_EQ(m.THETA.rows(), 4);
    EXPECT_EQ(m.BChc.cols(), 3);
    // AHAV is allocated for option 2 alone, so it must stay empty in the first case.
    EXPECT_EQ(m.AHAV.empty(), c.c_option != 2);
    expect_cells(m.root_depth, {0.4, 0.4, 0.4, 0.4}, "root depth");
    expect_cells(m.surface_moisture, {0.1, 0.2, 0.3, 0.4}, "surface moisture");
    expect_cells(m.dtr, {0.025, 0.025, 0.025, 0.025}, "step in hours");
    // Some cell of the water table's columns can give water back to the surface.
    EXPECT_TRUE(m.water_table_flag);
    // The search starts after the unused element 0; the 1 it finds is the one wet_tops put in cell
    // 2.
    EXPECT_NE(std::find(m.yes_exfil.begin() + 1, m.yes_exfil.end(), 1), m.yes_exfil.end());
    EXPECT_FALSE(m.soil_layer_table_fp.is_open());
  }
}

// A Richards soil table whose index map gives cell 3 a class beyond the soil table.
int column_of_unknown_class(checked_file&, int, model_state& m) {
  // One beyond the last class, 99999. The node count returned below is valid, so only the class
  // can stop the setup.
  m.soiltype[3] = 100000;
  return 3;
}

TEST(RichardsColumns, ASoilClassBeyondTheTableStopsBeforeTheColumnsAreBuilt) {
  small_watershed w;
  model_state& m = *w.m;
  pluvo_test::use_infiltration_method(m, pluvo::infiltration_method::richards);
  m.richards_c_option = 1;
  m.soil_layer_input_file = w.dir.write("soil.tab", "");
  ASSERT_TRUE(checked_file_open(m.soil_layer_table_fp, m.soil_layer_input_file.c_str(), 'r'));
  // The program's own initializer is passed here, but the class check must stop the setup before
  // it is reached, which the empty THETA shows at the end.
  const std::string out =
      run_quietly([&] { setup_richards_soil_columns(m, {column_of_unknown_class, init_richards_soil_columns}); });
  EXPECT_NE(out.find("Error: soil class 100000 of cell 3 in " + m.soil_layer_input_file +
                     " is outside the soil table (0 to 99999)\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(error_state.error_terminate, 1);
  EXPECT_TRUE(m.THETA.empty());
}

// A uniform initial moisture is held 0.01 inside each cell's residual and porosity; the
// surface keeps the uniform value.
TEST(SoilMaps, UniformMoistureIsHeldInsideEachCellsRange) {
  small_watershed w;
  model_state& m = *w.m;
  pluvo_test::use_infiltration_method(m, pluvo::infiltration_method::green_ampt);
  m.porosity_map_on = m.residual_sat_map_on = m.uniform_moisture_on = 1;
  m.porosity_file = w.map(m.porosity_map_fp, "phi.asc", "0.45 0.6\n0.45 0.45\n");
  // Set directly, without a map file. In cell 4 the residual 0.49 lies above the porosity 0.45, so
  // the two limits cross.
  m.residual_sat_cell = {0, 0.05, 0.05, 0.05, 0.49};
  m.uniform_initial_moisture = 0.5;
  const std::string out = run_quietly([&] { read_soil_inputs(m); });
  EXPECT_NE(out.find("initializing uniform initial soil water content\n"), std::string::npos) << out;
  // Cell 1 is cut to 0.45 - 0.01 = 0.44. Cell 2 may hold 0.06 to 0.59 and keeps 0.5. In cell 4 the
  // lower limit would be 0.50 and the upper 0.44; the upper one wins, so the limit from the
  // porosity has to be applied last.
  expect_cells(m.initial_moisture_cell, {0.44, 0.5, 0.44, 0.44}, "initial moisture");
  expect_cells(m.surface_moisture, {0.5, 0.5, 0.5, 0.5}, "surface moisture");
}


}  // namespace
