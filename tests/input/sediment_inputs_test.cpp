/*
 * Checks the sediment formulas on their own and then the reader that uses them. Viscosity,
 * settling velocity and class order are called directly with known numbers. The remaining tests go
 * through sediment_project, which writes a mapping-table file, fills the record by hand and runs
 * check_mapping_tables; read() then calls the sediment reader and returns what it printed. A test
 * may change the record between construction and read(), and looks at the record and the global
 * error state afterwards.
 */
#include <gtest/gtest.h>

#include <memory>

#include "common/printed.hpp"
#include "input/input_phases.hpp"
#include "input/location_lists.hpp"
#include "quality/quality_phases.hpp"
#include "quality/sediment.hpp"
#include "record/model_state.hpp"
#include "table_fixture.hpp"

namespace {

using namespace pluvo;
using pluvo_test::table_row;
using pluvo_test::write_file;

TEST(WaterViscosity, MatchesTheTabulatedValues) {
  const struct {
    double temperature;
    double viscosity;  // m2/s, handbook values
  } cases[] = {{0.0, 1.787e-6}, {20.0, 1.002e-6}, {40.0, 0.658e-6}};
  for (const auto& c : cases)
    EXPECT_NEAR(water_kinematic_viscosity(c.temperature), c.viscosity, 0.01e-6) << c.temperature;
}

TEST(SettlingVelocity, StokesUpToATenthOfAMillimetre) {
  const double nu = 1.0e-6;
  // Stokes: (G - 1) g d^2 / (18 nu) = 1.65 * 9.81 * 1e-8 / 1.8e-5.
  EXPECT_NEAR(settling_velocity(0.1, 2.65, nu), 0.0089925, 1e-9);
  EXPECT_NEAR(settling_velocity(0.01, 2.65, nu), 0.000089925, 1e-12);  // a tenth of the size, a hundredth of the speed
  // Above 0.1 mm the drag law takes over and falls below Stokes: d* = 2.783 at 0.11 mm.
  const double w = settling_velocity(0.11, 2.65, nu);
  // Stokes would give 0.0089925 * 1.21 = 0.01088 here, so the drag law lies about 6 percent lower.
  // The last check makes sure that the speed still rises across the change of formula.
  EXPECT_NEAR(w, 0.0101775, 1e-6);
  EXPECT_LT(w, 1.65 * 9.81 * 0.00011 * 0.00011 / (18.0 * nu));
  EXPECT_GT(w, settling_velocity(0.1, 2.65, nu));
}

TEST(SedimentClassOrder, WashLoadFirstThenSand) {
  const struct {
    std::vector<double> diameters;
    // Lists class numbers in processing order, not the rank of each class. For diameters 0.5,
    // 0.002, 0.02 the fine classes 2 and 3 come first and sand class 1 last, giving 2 3 1.
    std::vector<int> sed_class;
    int fine, sand;
  } cases[] = {
      {{0.002, 0.02, 0.5}, {1, 2, 3}, 2, 1},
      {{0.5, 0.002, 0.02}, {2, 3, 1}, 2, 1},
      {{0.062, 0.01}, {2, 1}, 1, 1},  // exactly SAND_SIZE counts as sand
      {{1.0, 2.0}, {1, 2}, 0, 2},
  };
  for (const auto& c : cases) {
    ov_sed_record s;
    const double s_sand_size = 0.062;
    s.num_sed_classes = int(c.diameters.size());
    // Classes count from 1, so element 0 is a filler, and the comparison below skips it with
    // begin() + 1.
    s.part_diam = {0.0};
    s.part_diam.insert(s.part_diam.end(), c.diameters.begin(), c.diameters.end());
    order_sediment_classes(s, s_sand_size);
    EXPECT_EQ(std::vector<int>(s.sed_class.begin() + 1, s.sed_class.end()), c.sed_class);
    EXPECT_EQ(s.num_fine_classes, c.fine);
    EXPECT_EQ(s.num_sand_classes, c.sand);
  }
}

// The name is padded to 40 columns and the values follow from there. The second value is the
// diameter in millimetres, so with a sand size of 0.062 clay and silt are fine and only the last
// row is sand.
std::string sediments_block() {
  char rows[3][128];
  std::snprintf(rows[0], sizeof rows[0], "%-40s%s\n", "clay", "2.65 0.002 0.1 clay.out");
  std::snprintf(rows[1], sizeof rows[1], "%-40s%s\n", "silt", "2.65 0.02 0.1 silt.out");
  std::snprintf(rows[2], sizeof rows[2], "%-40s%s\n", "sand", "2.65 0.5 0.1 sand.out");
  return std::string("SEDIMENTS\nNUM_SED 3\nheader\n") + rows[0] + rows[1] + rows[2];
}

// Five values are followed by one fraction for each of the three classes, 0.2 + 0.3 + 0.5 = 1. The
// fifth value, 5, is the one expected in sed_K, and the first, 1, in splash_K.
std::string erosion_block() {
  return "SOIL_EROSION_PROPS Land\nNUM_IDS 1\nNUM_SED 3\nheader\n" + table_row(1, "1 2 3 4 5 0.2 0.3 0.5");
}

// A two-cell watershed with SOIL_EROSION and a mapping-table file holding the given blocks.
struct sediment_project {
  pluvo_test::table_fixture fx{"11\n"};
  std::unique_ptr<model_state> m = std::make_unique<model_state>();

  // The default of 12 makes the classes constituents; 9 gives the other mode.
  explicit sediment_project(const std::string& blocks, int soil_erosion = 12) {
    write_file("t.cmt", "PLUVO_INDEX_MAP_TABLES\nINDEX_MAP m.idx Land\n" + blocks);
    write_file("m.idx", fx.map("1 1\n"));
    m->cell_number_grid = fx.mask;
    m->cell_count = fx.cells;
    m->project_rows = fx.mask.rows();
    m->project_cols = fx.mask.cols();
    m->mapping_table_flag = 1;
    m->mapping_table_file = "t.cmt";
    m->soil_erosion_flag = 1;
    m->soil_erosion = soil_erosion;
    m->sand_size = 0.062;
    m->water_temp = 20.0;
    m->outlet_sed_flux_file = "sed.hyd";
    m->silent_mode = 1;
    // The tables are checked before the reader runs, as read() relies on the record prepared here.
    // The text printed at this point is dropped, so read() returns the reader's own messages
    // alone.
    printed_by([&] { check_mapping_tables("t.cmt", m->grid_table_presence, 1); });
  }
  std::string read() {
    return printed_by([&] { read_sediment_inputs(*m); });
  }
};

TEST(SedimentInputs, ClassesVelocitiesAndErosionFractions) {
  sediment_project p(sediments_block() + erosion_block());
  p.read();
  ASSERT_EQ(error_state.error_terminate, 0);
  const ov_sed_record& s = *p.m->ov_sed;
  EXPECT_EQ(s.sed_constituent_mode, 2);
  // The 12 is split into mode 2 and value 2, while a 9, in the next test, stays 9 with mode 1.
  EXPECT_EQ(s.soil_erosion_value, 2);
  EXPECT_EQ(p.m->num_constituents, 3);  // the classes are carried as constituents
  EXPECT_NEAR(s.kinematic_viscosity, 1.0e-6, 0.01e-6);
  ASSERT_EQ(s.num_sed_classes, 3);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(s.settling_velocity[size_t(k)], settling_velocity(s.part_diam[size_t(k)], 2.65, s.kinematic_viscosity));
    // Specific gravity times the density of water, 998.2 kg/m3, times 1000 for grams: 2.65 gives
    // 2645230 g/m3.
    EXPECT_EQ(s.particle_density[size_t(k)], 2.65 * 998.2 * 1000.0);
  }
  EXPECT_LT(s.settling_velocity[1], s.settling_velocity[2]);
  EXPECT_LT(s.settling_velocity[2], s.settling_velocity[3]);
  EXPECT_EQ(s.sed_class, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(s.sand, (std::vector<int>{0, 0, 0, 1}));
  for (int i = 1; i <= 2; ++i) {
    EXPECT_EQ(s.splash_K[size_t(i)], 1.0);
    EXPECT_EQ(s.sed_K[size_t(i)], 5.0);
    double total = 0.0;
    // cell_class_layer turns cell, class and layer into one index. Layer 0 is summed over the
    // classes, and the check on layer 4 below shows that the fractions are also set further down.
    for (int k = 1; k <= 3; ++k) total += s.sed_fract[s.cell_class_layer(i, k, 0)];
    EXPECT_DOUBLE_EQ(total, 1.0) << i;
    EXPECT_EQ(s.sed_fract[s.cell_class_layer(i, 3, 4)], 0.5);
  }
  EXPECT_TRUE(p.m->sed_outlet_hydro_file.is_open());
}

TEST(SedimentInputs, ModeOneAndCoolWater) {
  sediment_project p(sediments_block() + erosion_block(), 9);
  p.m->water_temp = -3.0;
  p.read();
  ASSERT_EQ(error_state.error_terminate, 0);
  EXPECT_EQ(p.m->ov_sed->sed_constituent_mode, 1);
  EXPECT_EQ(p.m->ov_sed->soil_erosion_value, 9);
  // A temperature below freezing is raised to 0, and the raised value is written back to the
  // record.
  EXPECT_EQ(p.m->water_temp, 0.0);
  EXPECT_EQ(p.m->num_constituents, 0);
}

TEST(SedimentInputs, MissingTablesAndFilesStopTheRun) {
  const struct {
    const char* label;
    std::string blocks;
    const char* outlet;
    const char* printed;
    // The two missing tables print their message at once and leave 0 here, whereas the outlet file
    // leaves code 4 with the file's kind and name. In all three cases error_terminate is set.
    int code;  // pending code (4 is left for the driver to report)
  } cases[] = {
      {"no sediments", erosion_block(), "sed.hyd",
       "\nError: Sediment transport specified but sediments table missing in the .cmt file.\n", 0},
      {"no erosion props", sediments_block(), "sed.hyd",
       "\nError: Unable to read the soil erosion properties table from mapping table file\n", 0},
      {"outlet file", sediments_block() + erosion_block(), "no/such/dir/sed.hyd", nullptr, 4},
  };
  for (const auto& c : cases) {
    sediment_project p(c.blocks);
    p.m->outlet_sed_flux_file = c.outlet;
    const std::string out = p.read();
    EXPECT_EQ(error_state.error_terminate, 1) << c.label;
    EXPECT_EQ(error_state.error_code, c.code) << c.label;
    if (c.printed) {
      EXPECT_EQ(out, c.printed) << c.label;
    }
    if (c.code == 4) {
      EXPECT_EQ(error_state.error_file_kind, "outlet sediment hydrograph");
      EXPECT_EQ(error_state.error_file_name, "no/such/dir/sed.hyd");
    }
  }
}

// The sediment hydrograph points are read from the file the sediment reader opens and checked
// against the channel network (the output family lists them at the head of its point file).
TEST(SedimentInputs, SedimentHydrographPointsAreReadAndChecked) {
  sediment_project p(sediments_block() + erosion_block());
  write_file("s.loc", "2\n1 3\n2 1\n");
  p.m->in_sed_loc_flag = 1;
  p.m->in_sed_loc_file = "s.loc";
  p.m->out_sed_loc_file = "s.out";
  p.m->chan_sed_transport_on = 1;
  p.read();
  ASSERT_EQ(error_state.error_terminate, 0);
  // The network is filled in only after read(), because the points are checked later, by
  // read_output_location_lists. Link 1 has 3 nodes and link 2 has 2, so point 1 3 is on the last
  // node of its link and still valid.
  p.m->nlinks = 2;
  p.m->max_nodes = 3;
  p.m->nx = {0, 3, 2};
  read_output_location_lists(*p.m);
  ASSERT_EQ(error_state.error_terminate, 0);
  EXPECT_EQ(p.m->sed_hydrograph_point_count, 2);
  EXPECT_EQ(p.m->slink, (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(p.m->snode, (std::vector<int32_t>{0, 3, 1}));
  checked_file_close(p.m->sed_tss_hydrograph_location_fp);
}

}  // namespace
