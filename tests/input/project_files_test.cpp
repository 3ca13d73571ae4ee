/*
 * These tests drive the opening and closing of a project's files and the set-up of roughness,
 * retention depth and overland lake volumes. Each one builds a model, sets the flags and paths its
 * case needs, runs one or two phase functions, then compares the model's fields, the shared
 * error_state and error_log_file, and captured stdout with expected values. Inputs and outputs
 * live in a temporary directory. After open_project_files, a test calls close_output_files while
 * the model still exists, because error_log_file can point at the model's own summary stream.
 * Per-cell and per-lake arrays count from 1, so they hold one extra slot at index 0.
 */
#include <gtest/gtest.h>

#include "channel/channel_method.hpp"
#include "common/checked_file.hpp"
#include "grid_fixture.hpp"
#include "input/grid_setup.hpp"
#include "input/input_phases.hpp"
#include "output/output_phases.hpp"
#include "overland/overland_phases.hpp"
#include "run/run_phases.hpp"
#include "soil/infiltration_method.hpp"

namespace {

using namespace pluvo;

// A project whose mask, elevation, summary and hydrograph names all resolve in dir.
std::unique_ptr<model_state> project(const pluvo_test::temp_dir& dir) {
  // dir.write creates the two inputs so that they can be opened for reading, while dir.file only
  // forms a path, leaving the outputs to be created by the opening itself.
  auto m = pluvo_test::new_model();
  m->watershed_mask_file = dir.write("m.msk", "x");
  m->elevation_file = dir.write("e.ele", "x");
  m->summary_file = dir.file("run.sum");
  m->outlet_hydro_file = dir.file("out.hyd");
  return m;
}

// The three cases pin the order of opening: mask and elevation come before the summary, the
// hotstart file after it. That is why only the hotstart failure leaves the summary open and
// installed as the error log.
TEST(OpenProjectFiles, FirstFailureStopsAndNamesTheFile) {
  pluvo_test::temp_dir dir;
  struct open_case {
    const char* missing;  // which input is absent
    const char* kind;
    bool summary_open;
  };
  for (const open_case c : {open_case{"mask", "watershed mask", false},
                            open_case{"elevation", "elevation data", false},
                            open_case{"hotstart", "overland hotstart", true}}) {
    auto m = project(dir);
    std::string missing = dir.file("absent.asc");
    if (std::string(c.missing) == "mask") m->watershed_mask_file = missing;
    if (std::string(c.missing) == "elevation") m->elevation_file = missing;
    m->ov_init_depth_flag = 1;
    // The hotstart flag is on in all three cases, so the file has to exist in the other two;
    // otherwise a case would have two missing files and could not show which one stopped the
    // opening.
    m->ov_init_depth_file = std::string(c.missing) == "hotstart" ? missing : dir.write("h.asc", "x");
    // Requests an output that is opened after all three inputs, so its closed stream shows that
    // the opening really stopped.
    m->sig_outlet_hydro_flag = 1;
    m->sig_outlet_hydro_file = dir.file("six.hyd");
    open_project_files(*m);
    EXPECT_EQ(error_state.error_code, 4);
    EXPECT_EQ(error_state.error_terminate, 1);
    EXPECT_EQ(error_message_text(error_state),
              std::string("Error: Unable to open ") + c.kind + " file.\n  (File: " + missing + ")\n");
    EXPECT_EQ(m->summary_fp.is_open(), c.summary_open);
    EXPECT_EQ(error_log_file, c.summary_open ? &m->summary_fp : nullptr);
    // Nothing after the failing file is opened.
    EXPECT_FALSE(m->hydrograph_6digit_fp.is_open());
    // Must run before m is destroyed at the end of the iteration, or error_log_file would keep the
    // address of a dead model's summary_fp in the hotstart case.
    close_output_files(*m);
    checked_file_close(m->watershed_mask_fp);
    checked_file_close(m->elevation_fp);
  }
}

// A map that cannot be opened is tolerated when the mapping table is on and the matching presence
// entry is set. The 6-digit hydrograph, requested as well, shows that the opening carried on past
// the missing map.
TEST(OpenProjectFiles, MissingMapIsIgnoredWhenItsTableIsPresent) {
  pluvo_test::temp_dir dir;
  auto m = project(dir);
  m->roughness_map_on = 1;
  m->roughness_file = dir.file("absent.rgh");
  m->mapping_table_flag = 1;
  m->grid_table_presence[1] = 1;  // ROUGHNESS table
  m->sig_outlet_hydro_flag = 1;
  m->sig_outlet_hydro_file = dir.file("six.hyd");
  open_project_files(*m);
  EXPECT_EQ(error_state.error_terminate, 0);
  EXPECT_FALSE(m->roughness_map_fp.is_open());
  EXPECT_TRUE(m->hydrograph_6digit_fp.is_open());

  // Without the table the same map stops the run.
  auto n = project(dir);
  // Neither mapping_table_flag nor the presence entry is set on n, which leaves the map as the
  // only source of roughness.
  n->roughness_map_on = 1;
  n->roughness_file = m->roughness_file;
  open_project_files(*n);
  EXPECT_EQ(error_message_text(error_state),
            "Error: Unable to open Manning roughness file.\n  (File: " + m->roughness_file + ")\n");
  close_output_files(*m);
  close_output_files(*n);
}

// These errors carry two paths. For codes 51 and 50 the output path is in error_file_kind and the
// list in error_file_name; for code 48 the list comes first and the output follows with a suffix
// naming its field.
TEST(OpenProjectFiles, LocationOutputsNameTheOutputThenTheList) {
  pluvo_test::temp_dir dir;
  const std::string list = dir.write("points.txt", "1\n2 2\n");
  // The parent directories are never created, so opening this path for writing fails although the
  // list itself is readable.
  const std::string output = dir.file("no/such/dir/points.out");
  // A name longer than any fixed field: the message quotes it whole.
  const std::string long_output = dir.file("no/such/dir/" + std::string(80, 'p') + ".out");
  struct location_case {
    int code;
    std::string kind, name;
    std::string message;  // the message's first line, when checked
  };
  const location_case cases[] = {
      {51, output, list, ""},                                  // hydrographs at points
      {50, output, list, ""},                                  // depths at the hydrograph points
      {48, list, output + " (out_theta_location_file)", ""},   // soil moisture at cells
      {51, long_output, list, "Error: Can't open hydrograph location output file: " + long_output + "\n"},
  };
  for (const auto& c : cases) {
    auto m = project(dir);
    m->in_hyd_location_flag = c.code != 48;
    m->in_hyd_location_file = list;
    // Case 50 needs a hydrograph output that opens, so that the failure falls on the depth output;
    // both use the same list of points.
    m->out_hyd_location_file = c.code == 51 ? c.kind : dir.file("points.hyd");
    m->out_dep_location_flag = c.code == 50;
    m->out_dep_location_file = output;
    m->in_theta_location_flag = c.code == 48;
    m->in_theta_location_file = list;
    m->out_theta_location_file = output;
    open_project_files(*m);
    EXPECT_EQ(error_state.error_code, c.code);
    EXPECT_EQ(error_state.error_file_kind, c.kind);
    EXPECT_EQ(error_state.error_file_name, c.name);
    if (!c.message.empty()) {
      // Only the beginning is compared, since the message goes on after its first line.
      EXPECT_TRUE(error_message_text(error_state).starts_with(c.message)) << error_message_text(error_state);
    }
    close_output_files(*m);
  }
}

TEST(CloseOutputFiles, ClosesOnceAndForgetsTheSummaryAsErrorLog) {
  pluvo_test::temp_dir dir;
  auto m = project(dir);
  open_project_files(*m);
  ASSERT_EQ(error_state.error_terminate, 0);
  checked_file_close(m->watershed_mask_fp);
  checked_file_close(m->elevation_fp);
  ASSERT_EQ(error_log_file, &m->summary_fp);
  testing::internal::CaptureStdout();
  close_output_files(*m);
  // The second call meets streams that are already closed and must neither print nor fail.
  close_output_files(*m);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(m->summary_fp.is_open());
  EXPECT_FALSE(m->outlet_hydrograph_fp.is_open());
  EXPECT_EQ(error_log_file, nullptr);

  // A replaced stream is reported once by name and the record still ends empty.
  ASSERT_TRUE(checked_file_open(m->lake_output_fp, dir.file("lake.out").c_str(), 'w'));
  std::FILE* other = std::fopen(dir.file("other.out").c_str(), "w");
  std::FILE* original = m->lake_output_fp.stream;
  // Swapping the stream behind the record's back makes it differ from the one checked_file_open
  // stored, which the close has to notice and report under the record's file name.
  m->lake_output_fp.stream = other;
  testing::internal::CaptureStdout();
  close_output_files(*m);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\n\n\nError with the file " + dir.file("lake.out") + ". The file pointer is corrupt.\n\n\n\n");
  EXPECT_FALSE(m->lake_output_fp.is_open());
  // The record's stream field no longer led to this stream when it was closed, so the test closes
  // it through its own pointer.
  std::fclose(original);
}

TEST(SurfaceProperties, UniformValuesAndTheirLimits) {
  struct manning_case {
    double n;
    bool accepted;
  };
  // The lower limit is exclusive: 1e-6 itself is refused and 1.1e-6 passes.
  for (const manning_case c : {manning_case{1e-6, false}, manning_case{1.1e-6, true},
                               manning_case{0.0, false}, manning_case{0.035, true}}) {
    auto m = pluvo_test::new_model();
    m->cell_count = 2;
    allocate_cell_arrays(*m);
    m->manning_n = c.n;
    testing::internal::CaptureStdout();
    set_up_roughness(*m);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(error_state.error_terminate, c.accepted ? 0 : 1) << c.n;
    if (c.accepted) {
      // Two cells give three entries, for example {0, 0.035, 0.035}. Exact comparison works
      // because the value is stored without arithmetic.
      EXPECT_EQ(m->overland.dist_rough, (std::vector<double>{0, c.n, c.n}));
      EXPECT_EQ(out, "");
    } else {
      char expect[512];
      // Formatting with the same %lf matters for small values: 1e-6 appears as 0.000001.
      std::snprintf(expect, sizeof expect,
                    "\nInvalid spatially uniform overland flow Manning n value=%lf\n"
                    "Check your overland roughness inputs \n"
                    "If you specified a overland roughness mapping table, you either didn't assign an "
                    "index map or your index map has invalid zero values\nPLUVO exiting.\n\n",
                    c.n);
      EXPECT_EQ(out, expect);
    }
  }
  struct retention_case {
    int uniform_on;
    double mm;
    double metres;
  };
  // The value is given in millimetres and stored in metres, so 5.0 becomes 0.005. With the uniform
  // flag off, the cells end at 0.0.
  for (const retention_case c : {retention_case{1, 5.0, 0.005}, retention_case{0, 5.0, 0.0}}) {
    auto m = pluvo_test::new_model();
    m->cell_count = 2;
    allocate_cell_arrays(*m);
    // The 9.0 filler proves that both cells are overwritten, even when the result is zero.
    m->retent_dep.assign(3, 9.0);
    m->unif_retention_flag = c.uniform_on;
    m->retention_value = c.mm;
    read_retention_map(*m);
    EXPECT_DOUBLE_EQ(m->retent_dep[1], c.metres);
    EXPECT_DOUBLE_EQ(m->retent_dep[2], c.metres);
  }
}

TEST(SurfaceProperties, RoughnessMapRejectsZeroAndSnowKeepsACopy) {
  pluvo_test::temp_dir dir;
  for (const char* values : {"0.03 0.05\n", "0.03 0\n"}) {
    auto m = pluvo_test::new_model();
    m->project_rows = 1;
    m->project_cols = 2;
    m->cell_count = 2;
    m->cell_number_grid.resize(1, 2, 0);
    m->cell_number_grid(1, 1) = 1;
    m->cell_number_grid(1, 2) = 2;
    allocate_cell_arrays(*m);
    m->roughness_map_on = 1;
    m->roughness_file = dir.write("r.asc", pluvo_test::header(1, 2) + values);
    // open_project_files is not called here, so the test opens the map stream that
    // set_up_roughness reads.
    ASSERT_TRUE(checked_file_open(m->roughness_map_fp, m->roughness_file.c_str(), 'r'));
    m->overland.snow_roughness_on = 1;
    m->snow_roughness = 0.2;
    m->roughness_exp_on = 1;  // left by an earlier run of a batch
    testing::internal::CaptureStdout();
    set_up_roughness(*m);
    const std::string out = testing::internal::GetCapturedStdout();
    // The zero stands in column 2, which the grid numbers as cell 2, hence the cell named in the
    // message.
    if (std::string(values) == "0.03 0\n") {
      EXPECT_NE(out.find("Overland Manning n=0 at grid cell 2.  Program terminating.\n"
                         "Check your overland roughness inputs, mapping table and index map \n"),
                std::string::npos);
      EXPECT_EQ(error_state.error_terminate, 1);
      continue;
    }
    EXPECT_EQ(error_state.error_terminate, 0);
    EXPECT_TRUE(m->roughness_exp.empty());  // a map without exponents keeps none
    EXPECT_EQ(m->roughness_exp_on, 0);  // every exponent 0: the base roughness is used as it is
    // Has to follow set_up_roughness, because the copy is taken from the dist_rough values it
    // filled.
    setup_snow_roughness(*m);
    EXPECT_EQ(m->overland.dist_rough_copy, m->overland.dist_rough);
    EXPECT_DOUBLE_EQ(m->snow_roughness_value, 0.2);
  }
}

}  // namespace

namespace {

TEST(OpenProjectFiles, ChannelAndSoilColumnRules) {
  pluvo_test::temp_dir dir;
  // The model is given no path for evap_out, yet the file is read back from dir below, so dir has
  // to be the working directory.
  dir.enter();
  {
    // Explicit channels need the non-orthogonal option; no file is named in the error.
    auto m = project(dir);
    pluvo_test::use_channel_routing(*m, true);
    testing::internal::CaptureStdout();
    open_project_files(*m);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Must Specify YES_NON_ORTHO in project file\n");
    // The code is the same 4 as for a file that cannot be opened; the empty kind is what tells
    // this case apart.
    EXPECT_EQ(error_state.error_code, 4);
    EXPECT_EQ(error_state.error_file_kind, "");
    close_output_files(*m);
  }
  {
    // A missing soil type map counts only for the schemes that cannot take it from a table.
    auto m = project(dir);
    pluvo_test::use_infiltration_method(*m, pluvo::infiltration_method::green_ampt_redistribution);
    m->soil_moisture_accounting_on = 1;
    m->soil_type_map_file = dir.file("absent.soil");
    // Redistribution's own three maps are named (without them the opening stops first).
    m->conductivity_file = dir.write("k.map", "");
    m->capillary_file = dir.write("h.map", "");
    m->porosity_file = dir.write("p.map", "");
    open_project_files(*m);
    EXPECT_EQ(error_state.error_terminate, 0);
    EXPECT_FALSE(m->soil_type_fp.is_open());
    // Closing first flushes the buffered header to disk, so the read below sees the whole line.
    close_output_files(*m);
    EXPECT_EQ(pluvo_test::read_text(dir.file("evap_out")),
              "yr/mo/day  hour     avg_theta    avg_pot      avgetrate    avgfav      avgbottomfav  "
              "CFGI         temp(C) gridded_temp(C) soil_temp(C)   avg_theta_L1  avg_theta_L2\n");

    // The same absent path now stops the run, because the Richards scheme requires the soil type
    // map.
    auto r = project(dir);
    pluvo_test::use_infiltration_method(*r, pluvo::infiltration_method::richards);
    r->soil_type_map_file = m->soil_type_map_file;
    open_project_files(*r);
    EXPECT_EQ(error_state.error_file_kind, "soil type");
    close_output_files(*r);
  }
}

}  // namespace

namespace {

// A lake's volume is the sum over its cells of water surface minus elevation, times cell area. A
// cell above the surface would add a negative depth, so it ends the run instead.
TEST(SurfaceProperties, OverlandLakeVolumesFromTheirWaterSurface) {
  for (const double high_cell : {9.0, 10.5}) {
    auto m = pluvo_test::new_model();
    m->overland_lake_map_flag = 1;
    m->cell_count = 4;
    m->cell_size = 10.0;
    m->elevation = {0, 9.0, 9.0, 9.0, high_cell};
    // Cells 1 and 2 belong to lake 1, cell 3 to none and cell 4 to lake 2, so high_cell affects
    // lake 2 alone and lake 1 must come out the same in both passes.
    m->overland.oland_lake_mask = {0, 1, 1, 0, 2};
    m->overland.overland_lake_count = 2;
    m->overland.overland_lake_records.assign(3, overland_lake_record());
    m->overland.overland_lake_records[1].wse = 10.0;
    m->overland.overland_lake_records[1].volume = 55.0;  // the file's volume is recomputed from the map
    m->overland.overland_lake_records[2].wse = 10.0;
    testing::internal::CaptureStdout();
    sum_overland_lake_volumes(*m);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_DOUBLE_EQ(m->overland.overland_lake_records[1].volume, 200.0);  // 1 m over two 100 m2 cells
    EXPECT_EQ(m->overland.overland_lake_records[1].lake_cell_count, 2);
    if (high_cell < 10.0) {
      // One cell, 10.0 - 9.0 = 1 m deep over 10 m by 10 m, gives 100. In the other pass 10.5 lies
      // above 10.0 and triggers the message.
      EXPECT_DOUBLE_EQ(m->overland.overland_lake_records[2].volume, 100.0);
      EXPECT_EQ(out, "");
    } else {
      EXPECT_EQ(out,
                "There is a lake cell in lake 2 that is above the initial lake water surface\n"
                "elevation in that lake, which is specified as 10.000000.  This situation is not\n"
                "physically realistic.  Check your lake map.  Program terminated.\n\n");
      EXPECT_EQ(error_state.error_terminate, 1);
    }
  }
}

}  // namespace
