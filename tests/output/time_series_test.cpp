/*
 * These tests set the fields of a fresh model record by hand, open the output files that the
 * record holds inside a temporary folder, and call write_time_series on it. What was written is
 * then compared byte for byte, so column widths, decimals and trailing blanks are part of the
 * contract. The record carries both the input figures and the open files; a file is closed before
 * it is read back.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/checked_file.hpp"
#include "output/output_phases.hpp"
#include "output_fixture.hpp"

namespace {

using pluvo::checked_file;
using pluvo::model_state;

// Hands back the path because the test reads the file by name after closing it. EXPECT_TRUE is
// used since ASSERT_TRUE needs a function returning void.
std::string open_in(const std::string& dir, checked_file& f, const char* name) {
  const std::string path = dir + "/" + name;
  EXPECT_TRUE(pluvo::checked_file_open(f, path.c_str(), 'w'));
  return path;
}

TEST(WriteTimeSeries, OneOutletLinePerOutputInterval) {
  auto m = pluvo_test::new_record();
  pluvo_test::size_cells(*m, 4, 10.0);
  const pluvo_test::temp_folder folder;
  const std::string& dir = folder.dir;
  const std::string path = open_in(dir, m->outlet_hydrograph_fp, "run.otl");
  // With a line every third step, steps 0, 3, 6 and 9 of 0 to 10 write and the other seven leave
  // the file alone: four lines, 3 x 30 s = 1.50 min apart.
  m->hyd_write_steps = 3;
  m->time_step = 30.0;
  for (int step = 0; step <= 10; ++step) {
    m->step_count = step;
    m->elapsed_min = step * m->time_step / 60.0;
    // Multiples of 0.125 are exact in binary, so the eight printed decimals carry no rounding:
    // step 3 gives 0.375.
    m->outlet_discharge = 0.125 * step;
    pluvo::write_time_series(*m);
  }
  pluvo::checked_file_close(m->outlet_hydrograph_fp);
  EXPECT_EQ(pluvo_test::read_file(path),
            "    0.00       0.00000000\n"
            "    1.50       0.37500000\n"
            "    3.00       0.75000000\n"
            "    4.50       1.12500000\n");
  EXPECT_EQ(m->hydrograph_line_count, 4);
}

// Every file of one output time, in event minutes and in cubic feet per second.
TEST(WriteTimeSeries, CompanionAndCellFilesAtOneOutputTime) {
  // The flag in the first column switches the discharge unit: 0.5 m3/s is 17.657 cubic feet per
  // second. The outlet file then drops to three decimals, and the cell file leaves out the depth
  // columns.
  struct row {
    int cfs;
    const char* outlet;
    const char* six;
    const char* cells;
  } rows[] = {
      {0, "   90.00       0.50000000\n", "   90.00       0.50000000\n",
       "   90.00000000         0.010000      0.020000              0.500000      0.000000  \n"},
      {1, "   90.00     17.657\n", "   90.00      17.65733350\n",
       "   90.00000000                17.657334      0.000000  \n"},
  };
  for (const row& r : rows) {
    auto m = pluvo_test::new_record();
    pluvo_test::size_cells(*m, 4, 10.0);
    const pluvo_test::temp_folder folder;
    const std::string& dir = folder.dir;
    m->step_count = 180;
    m->elapsed_min = 90.0;
    m->outlet_discharge = 0.5;
    m->avg_rain_rate = 12.5;
    m->qout_cfs_on = r.cfs;
    m->runoff_mmph_flag = m->rainfall_mmph_flag = m->sig_outlet_hydro_flag = 1;
    m->in_celldepdis_location_flag = m->overland_depths_flag = m->overland_wse_flag = m->in_theta_location_flag = 1;
    // Cell numbers start at 1, so entry 0 of the cell arrays is a filler and four cells need five
    // entries.
    m->gnumlocater = {1, 3};
    m->overland_depth_cells = {2};
    m->overland_wse_cells = {2};
    m->theta_cells = {4};
    // The cell discharge is the length of the flow vector: 0.3 and 0.4 give 0.5, not 0.7.
    m->overland.ov_qx = {0.0, 0.3, 0.0, 0.0, 0.0};
    m->overland.ov_qy = {0.0, 0.4, 0.0, 0.0, 0.0};
    m->overland.ov_depth = {0.0, 0.01, 0.25, 0.02, 0.0};
    // Water surface is ground plus depth: 100 + 0.25 = 100.25 in cell 2.
    m->elevation = {0.0, 0.0, 100.0, 0.0, 0.0};
    m->surface_moisture = {0.0, 0.0, 0.0, 0.0, 0.35};
    const std::string outlet = open_in(dir, m->outlet_hydrograph_fp, "a.otl");
    const std::string six = open_in(dir, m->hydrograph_6digit_fp, "a.6");
    const std::string runoff = open_in(dir, m->runoff_mmh_fp, "a.ro");
    const std::string rain = open_in(dir, m->basin_rain_mmh_fp, "a.rain");
    const std::string cells = open_in(dir, m->out_dep_dis_fp, "a.cell");
    const std::string depth = open_in(dir, m->overland_depth_out_fp, "a.dep");
    const std::string wse = open_in(dir, m->overland_wse_out_fp, "a.wse");
    const std::string theta = open_in(dir, m->out_theta_location_fp, "a.th");
    pluvo::write_time_series(*m);
    for (checked_file* f : {&m->outlet_hydrograph_fp, &m->hydrograph_6digit_fp, &m->runoff_mmh_fp,
                            &m->basin_rain_mmh_fp, &m->out_dep_dis_fp, &m->overland_depth_out_fp,
                            &m->overland_wse_out_fp, &m->out_theta_location_fp})
      pluvo::checked_file_close(*f);
    EXPECT_EQ(pluvo_test::read_file(outlet), r.outlet) << r.cfs;
    EXPECT_EQ(pluvo_test::read_file(six), r.six) << r.cfs;
    // 0.5 m3/s over 400 m2 is 4500 mm/h.
    EXPECT_EQ(pluvo_test::read_file(runoff), "   90.00    4500.00000000\n") << r.cfs;
    EXPECT_EQ(pluvo_test::read_file(rain), "   90.00      12.50000000\n") << r.cfs;
    EXPECT_EQ(pluvo_test::read_file(cells), r.cells) << r.cfs;
    EXPECT_EQ(pluvo_test::read_file(depth), "   90.00000000     0.250000 \n") << r.cfs;
    EXPECT_EQ(pluvo_test::read_file(wse), "   90.00000000   100.250000 \n") << r.cfs;
    EXPECT_EQ(pluvo_test::read_file(theta), "   90.00000000     0.350000 \n") << r.cfs;
  }
}

TEST(WriteTimeSeries, LongTermTimeColumnsAndEndedPointLines) {
  auto m = pluvo_test::new_record();
  pluvo_test::size_cells(*m, 4, 10.0);
  const pluvo_test::temp_folder folder;
  const std::string& dir = folder.dir;
  m->long_term = m->continuous_run_on = 1;
  m->cur_year = 2001;
  m->day_of_year = 2;
  m->cur_hour = 12;
  m->cur_julian = 2451912.0;  // 2 January 2001, 12:00
  m->outlet_discharge = 2.5;
  m->overland_depths_flag = 1;  // an empty location list still ends its line
  m->lake_output_flag = 1;
  m->nlakes = 1;
  m->lakes.lake_elev = {0.0, 250.5};
  m->lakes.lake_volume = {0.0, 1234.5};
  const std::string outlet = open_in(dir, m->outlet_hydrograph_fp, "b.otl");
  const std::string depth = open_in(dir, m->overland_depth_out_fp, "b.dep");
  const std::string lake = open_in(dir, m->lake_output_fp, "b.lake");
  pluvo::write_time_series(*m);
  for (checked_file* f : {&m->outlet_hydrograph_fp, &m->overland_depth_out_fp, &m->lake_output_fp})
    pluvo::checked_file_close(*f);
  // Noon of day 2 is (24 + 12) x 60 = 2160 minutes into a year of 365 x 1440 = 525600, hence
  // 2001.00410959. The lake file prints calendar columns instead.
  EXPECT_DOUBLE_EQ(m->hydrograph_time, 2001.0 + 2160.0 / 525600.0);
  EXPECT_EQ(pluvo_test::read_file(outlet), "   2001.00410959      2.5000\n");
  EXPECT_EQ(pluvo_test::read_file(depth), "   2001.00410959 \n");
  EXPECT_EQ(pluvo_test::read_file(lake), "2001  1  2 12  0   250.500   1234.500 \n");
}

}  // namespace
