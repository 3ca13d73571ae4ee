/*
 * Closes small hand-filled runs and checks the summary file, the console output and the error
 * percentages left on the record. A test takes a new record, usually fills it with closed_run,
 * changes the totals its case needs and then calls run_summary, which lets close_run do the
 * balance and returns both texts. The order matters: closed_run overwrites totals, and the balance
 * is computed only when the run closes. While it works, run_summary changes the process's current
 * directory and captures its standard output, so calls cannot overlap.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "channel/channel_method.hpp"
#include "common/checked_file.hpp"
#include "output/output_phases.hpp"
#include "output/run_summary.hpp"
#include "run/run_phases.hpp"
#include "output_fixture.hpp"
#include "soil/infiltration_method.hpp"

namespace {

using pluvo::model_state;

// The closed four-cell event as whole-run totals: 20 m3 of rain, 8 infiltrated, 11 out, 1 left.
void closed_run(model_state& m) {
  // The cells must be sized first; the per-cell arrays hold n + 1 entries, here 5, with the cells
  // at 1 to 4.
  pluvo_test::size_cells(m, 4, 10.0);
  // With this method the overall balance takes infil_volume_total as the water lost to the soil,
  // not the downward flux.
  pluvo_test::use_infiltration_method(m, pluvo::infiltration_method::green_ampt);
  // Two cells of 10 m by 10 m under 0.005 m hold 2 * 100 * 0.005 = 1 m3, which closes 20 - 8 - 11.
  m.overland.ov_depth = {0.0, 0.005, 0.005, 0.0, 0.0};
  m.rain_volume_total = 20.0;
  m.infil_volume_total = 8.0;
  m.overland.total_discharge_volume = 11.0;
}

// What one closing left behind: the whole summary file and everything printed to standard output.
struct summary_run {
  std::string text;
  std::string console;
};

// Closes the run on m and returns what it wrote. The totals must be set before the call; the error
// percentages are read from m afterwards.
summary_run run_summary(model_state& m) {
  // The end-of-run files the summary closes with land beside it, in a scratch directory.
  const pluvo_test::temp_folder folder;
  const std::string& dir = folder.dir;
  const std::filesystem::path back = std::filesystem::current_path();
  // Files opened by a relative name now land in the temporary folder and are removed with it.
  std::filesystem::current_path(dir);
  const std::string path = dir + "/run.sum";
  EXPECT_TRUE(pluvo::checked_file_open(m.summary_fp, path.c_str(), 'w'));
  ::testing::internal::CaptureStdout();
  pluvo::close_run(m);
  summary_run r;
  r.console = ::testing::internal::GetCapturedStdout();
  // Closing flushes the buffered text, so the file must be closed before it is read back.
  pluvo::checked_file_close(m.summary_fp);
  r.text = pluvo_test::read_file(path);
  // The old directory is restored before folder goes out of scope, so the process does not stay in
  // a removed directory and the next call starts from a valid one.
  std::filesystem::current_path(back);
  return r;
}

TEST(RunSummary, ClosedRunWritesTheTotalsAndAZeroError) {
  auto m = pluvo_test::new_record();
  closed_run(*m);
  const summary_run r = run_summary(*m);
  // The whole file is compared, so the trailing blanks count: the initial volumes end in a blank
  // before the newline, the final ones do not.
  const std::string expected =
      "\n \nSIMULATION TOTALS\n"
      "GLOBAL MASS BALANCE CALCULATIONS \n"
      "All volumes are in cubic meters \n"
      " \n"
      "Initial volume on surface=                                0.00 \n"
      "Initial volume in channels=                               0.00 \n"
      "Initial volume in soils=                                  0.00 \n"
      "Initial volume in groundwater=                            0.00 \n"
      "\n"
      "Final volume on surface=                                  1.00\n"
      "Final volume in channels=                                 0.00\n"
      "Final volume in soils=                                    0.00\n"
      "Final volume in groundwater=                              0.00\n"
      "Final volume of snow=                                     0.00\n"
      "Final volume of melt water =                              0.00\n"
      "\n"
      "Total amount of precip=                                  20.00\n"
      "Total amount of interception=                             0.00\n"
      "Total amount of canopy sublimation=                       0.00\n"
      "Total amount of infiltration=                             8.00\n"
      "Total amount of evaporation=                              0.00\n"
      "Total direct evaporation=                                 0.00\n"
      "Total amount of exfiltration=                             0.00\n"
      "\n"
      "Total downward flux from unsaturated zone=                0.00\n"
      "Total flux of gw across bounds=                           0.00\n"
      "Total overland point sources=                             0.00\n"
      "Total channel point sources=                              0.00\n"
      "Total channel point sinks=                                0.00\n"
      "\n"
      "\n"
      "Total lateral inflow into channels=                       0.00\n"
      "Total amount of discharge=                               11.00\n"
      "\n"
      "Mass balance error of surface components =                0.000000 percent\n"
      "\n"
      "Overall mass balance error =                              0.000000 percent\n"
      " \n"
      "Whole-system balance of the run, all stores against what entered and left the basin (m3):\n"
      + pluvo_test::closed_whole_system_lines +
      " \n";
  EXPECT_EQ(r.text, expected);
  // An error of zero prints no warning on the console.
  EXPECT_EQ(r.console, "");
}

TEST(RunSummary, OverallErrorCases) {
  // The error is what came in less what left and what remains, over the initial water plus the
  // rain. For the 2 % gain: 20 - 11.4 - 8 - 1 = -0.4, and -0.4 / 20 is -2 percent. With 5 m3 at
  // the start: 5 + 10 - 6 - 8 - 1 = 0.
  const struct {
    const char* name;
    double rain, discharge, infil, downward, initial_ov;
    int green_ampt;
    double error;
  } rows[] = {
      {"closed", 20.0, 11.0, 8.0, 0.0, 0.0, 1, 0.0},
      {"nothing at all", 0.0, 0.0, 0.0, 0.0, 0.0, 1, 0.0},
      {"initial water counts as input", 10.0, 6.0, 8.0, 0.0, 5.0, 1, 0.0},
      {"green and ampt books infiltration, not the downward flux", 20.0, 11.0, 8.0, 50.0, 0.0, 1,
       0.0},
      {"otherwise the downward flux", 20.0, 11.0, 8.0, 8.0, 0.0, 0, 0.0},
      {"2 % gained", 20.0, 11.4, 8.0, 0.0, 0.0, 1, -2.0},
      {"2 % lost", 20.0, 10.6, 8.0, 0.0, 0.0, 1, 2.0},
  };
  for (const auto& row : rows) {
    auto m = pluvo_test::new_record();
    // The closed run comes first, since it would overwrite the row's own totals.
    closed_run(*m);
    // Without rain the 1 m3 still on the surface would have no source, so the row for nothing at
    // all dries the cells too.
    if (row.rain == 0.0) m->overland.ov_depth.assign(5, 0.0);
    m->rain_volume_total = row.rain;
    m->overland.total_discharge_volume = row.discharge;
    m->infil_volume_total = row.infil;
    m->unsat_downward_volume = row.downward;
    m->ov_volume_initial = row.initial_ov;
    pluvo_test::use_infiltration_method(*m, row.green_ampt ? pluvo::infiltration_method::green_ampt : pluvo::infiltration_method::none);
    const summary_run r = run_summary(*m);
    EXPECT_NEAR(m->overall_error_pct, row.error, 1e-9) << row.name;
    // The whole-system line says the same volume, over the starting stores and the inflow.
    char line[120];
    // Turns the percentage back into a volume: -2 percent of 20 m3 is -0.40. The leading newline
    // ties the match to the start of a line.
    std::snprintf(line, sizeof line, "\nWhole-system balance error (m3)=                %14.2lf\n",
                  row.error / 100.0 * (row.initial_ov + row.rain));
    EXPECT_NE(r.text.find(line), std::string::npos) << row.name << "\n" << line << r.text;
    const bool warned = row.error > 1.0;  // only a positive error above 1 percent warns
    // Comparing the search result with warned checks both ways: the warning must be there above 1
    // percent and absent otherwise, even for a 2 percent gain.
    EXPECT_EQ(r.text.find("WARNING:  Overall Mass balance ERROR is greater than 1 percent, CHECK "
                          "YOUR MODEL! \n \n") != std::string::npos,
              warned)
        << row.name;
    // The 2 % lost row is the only one that warns, so the printed number can be fixed text.
    EXPECT_EQ(r.console, warned ? "WARNING: Overall Mass Balance ERROR is high!   2.000000 percent \n"
                                  "Check the Summary File (*.sum) for more detail. \n \n"
                                : "")
        << row.name;
  }
}

TEST(RunSummary, SacramentoErrorHasTheOppositeSign) {
  for (int sacramento : {0, 1}) {
    auto m = pluvo_test::new_record();
    closed_run(*m);
    // With no water left on the surface and none infiltrated, the discharge is the only loss and
    // the gap is 100 - 90 = 10 m3, 10 percent of the rain.
    m->overland.ov_depth.assign(5, 0.0);
    m->infil_volume_total = 0.0;
    m->rain_volume_total = 100.0;
    m->overland.total_discharge_volume = 90.0;  // 10 m3 unaccounted for
    m->sacramento_flag = sacramento;
    m->watershed_area = 1.0e6;
    // Called for the percentage it leaves on the record; the texts are not needed.
    run_summary(*m);
    EXPECT_NEAR(m->overall_error_pct, sacramento ? -10.0 : 10.0, 1e-9);
  }
}

TEST(RunSummary, BalancesWithNothingToDivideByShowZero) {
  // The closed run is not used here, so rain, infiltration and surface depths stay empty.
  auto m = pluvo_test::new_record();
  pluvo_test::size_cells(*m, 4, 10.0);
  m->sacramento_flag = 1;  // no rainfall: both Sacramento divisors are 0
  m->gw_simulation_on = 1;
  m->gw_volume_final = 3.0;  // and no initial groundwater
  // Water left with none coming in, so the gap is not zero and the 0 expected below must come from
  // the handling of an empty divisor.
  m->overland.total_discharge_volume = 1.0;
  const summary_run r = run_summary(*m);
  EXPECT_DOUBLE_EQ(m->overall_error_pct, 0.0);
  EXPECT_DOUBLE_EQ(m->surface_error_pct, 0.0);
  EXPECT_DOUBLE_EQ(m->gw_error_pct, 0.0);
  // A division by zero would show in the text as nan or inf, even where no field of the record is
  // checked.
  EXPECT_EQ(r.text.find("nan"), std::string::npos);
  EXPECT_EQ(r.text.find("inf "), std::string::npos);  // a printed infinity, not "infiltration"
  EXPECT_EQ(r.text.find("inf\n"), std::string::npos);
  EXPECT_NE(r.text.find("Mass Balance error =                       0.00 %  \n"), std::string::npos);
}

}  // namespace

namespace {

// With channel routing the basin's water leaves through the channel outlet: the discharge
// total, its line and the balance are the channel's, and the lateral line is the router's.
TEST(RunSummary, ChannelOutletCarriesTheDischarge) {
  auto m = pluvo_test::new_record();
  closed_run(*m);
  // With the overland total at 0, the 11 m3 on the discharge line can come only from the channel's
  // outlet total.
  m->overland.total_discharge_volume = 0.0;
  pluvo_test::use_channel_routing(*m, true);
  m->outlet_volume_total = 11.0;
  // Differs from the discharge so that the two lines cannot be confused. It moves water inside the
  // basin and stays out of the balance: 20 - 8 - 11 - 1 = 0.
  m->chan_lat_in_volume = 12.5;
  const summary_run r = run_summary(*m);
  EXPECT_NE(r.text.find("Total lateral inflow into channels=                      12.50\n"
                        "Total amount of discharge=                               11.00\n"),
            std::string::npos)
      << r.text;
  EXPECT_NEAR(m->overall_error_pct, 0.0, 1e-9);
}

}  // namespace
