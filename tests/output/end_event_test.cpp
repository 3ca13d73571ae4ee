/*
 * Checks what closing an event writes and books: the event section of the summary file, the
 * console output, the optimisation line, the calibration results and the volumes kept in the model
 * record. Nearly every case starts from closed_event, whose 20 m3 budget closes exactly, then
 * changes a few inputs so that a difference in the output can be traced to them. run_end_event
 * makes the call and hands back the summary text and the console output, while other results are
 * read from the record afterwards. Expected texts are compared character by character, so spacing
 * and number of decimals count as much as the values.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "channel/channel_method.hpp"
#include "common/checked_file.hpp"
#include "common/julian.hpp"
#include "output/end_event.hpp"
#include "run/event_cycle.hpp"
#include "output/output_phases.hpp"
#include "run/run_phases.hpp"
#include "common/console.hpp"
#include "output_fixture.hpp"
#include "run/driver.hpp"
#include "soil/infiltration_method.hpp"

namespace {

using pluvo::model_state;

// A four-cell event run of 10 m cells: 20 m3 of rain, 8 m3 infiltrated, 1 m3 left on the
// surface and 11 m3 through the outlet, so the budget closes.
void closed_event(model_state& m) {
  // Four cells of 10 m x 10 m, so 100 m2 each. The per-cell vectors below hold five entries
  // because cells are numbered from 1 and entry 0 is padding.
  pluvo_test::size_cells(m, 4, 10.0);
  m.stage = pluvo::event_stage::recession;
  m.event_number = 1;
  m.event_start = 2451545.0;  // 1 January 2000, 12:00
  m.uniform_rain_on = 1;
  m.rain_intensity = 50.0;
  m.uniform_rain_duration = 30.0;
  m.time_step = 10.0;
  // 180 steps of 10 s are the 30 minutes of the uniform rain; the two must agree for the heading
  // and the step count to describe the same storm.
  m.rain_step_count = 180;
  m.rain_start_min = 10.0 / 60.0;
  m.event_peak_tracked = 0.055;
  m.peak_year = 2000;
  m.peak_month = 1;
  m.peak_day = 1;
  m.peak_hour = 12;
  m.peak_minute = 25;
  // The peak is held twice, as a date and as a Julian date: 12:25 is 25 of a day's 1440 minutes
  // after the noon start, so 0.01736111 is added.
  m.event_peak_julian = 2451545.0 + 25.0 / 1440.0;
  pluvo_test::use_infiltration_method(m, pluvo::infiltration_method::green_ampt);
  // 0.02 m over four cells of 100 m2 is the 8 m3 infiltrated.
  m.infil_depth = {0.0, 0.02, 0.02, 0.02, 0.02};
  // 0.005 m on two cells of 100 m2 is the 1 m3 left on the surface. It is exactly 5 % of the rain,
  // which still lets the summary say "No Warnings."
  m.overland.ov_depth = {0.0, 0.005, 0.005, 0.0, 0.0};
  m.rain_to_overland_volume = 20.0;
  m.overland.event_ov_outflow_volume = 11.0;
  // The run's totals: the event is the run's first.
  m.rain_volume_total = 20.0;
  // Has to match the 8 m3 that infil_depth gives; a case that changes one must change the other,
  // as the cases without rain do.
  m.infil_volume_total = 8.0;
  m.overland.total_discharge_volume = 11.0;
  // Unequal intervals, so that the hydrograph and map lines of the summary cannot be swapped
  // unnoticed: 6 steps for the one, 60 for the other.
  m.hyd_write_steps = 6;
  m.map_write_steps = 60;
}

// Both outputs of one closing, copied out as strings so that they outlive the temporary folder and
// the capture.
struct summary_run {
  std::string text;     // the summary file
  std::string console;  // standard output during the call
};

// Opens the summary in a temporary folder, closes the event with standard output captured, and
// reads the file back. The caller sets up the record completely beforehand and can inspect it
// afterwards, as it is changed in place. The open is checked with EXPECT_TRUE because a fatal
// gtest assertion cannot be used in a function that returns a value.
summary_run run_end_event(model_state& m) {
  const pluvo_test::temp_folder folder;
  const std::string path = folder.dir + "/run.sum";
  EXPECT_TRUE(pluvo::checked_file_open(m.summary_fp, path.c_str(), 'w'));
  // Each case starts with no console warnings told; an earlier case's would reach this summary.
  pluvo::forget_console_warnings();
  ::testing::internal::CaptureStdout();
  pluvo::end_event(m);
  summary_run r;
  r.console = ::testing::internal::GetCapturedStdout();
  // Closed before it is read, so that buffered text has reached the disk.
  pluvo::checked_file_close(m.summary_fp);
  r.text = pluvo_test::read_file(path);
  return r;
}

// The reference case, with the whole section compared at once. Rain of 20 m3 stands against 8
// infiltrated, 11 discharged and 1 on the surface, so input and output both print 20.000000 and
// the error is 0.
TEST(EndEvent, ClosedBudgetWritesTheWholeEventSection) {
  auto m = pluvo_test::new_record();
  closed_event(*m);
  const summary_run r = run_end_event(*m);
  const std::string expected =
      "         PLUVO EVENT RUNOFF SIMULATION SUMMARY\n"
      "            Event began on 01/01/2000 at 12:00\n"
      "   With uniform rainfall of   50.0 mm/h for   30.0 minutes.\n"
      "\n"
      "elevation and gridsize are in meters\n"
      "timestep                                    10.0 seconds\n"
      "number of timesteps with rain:             180\n"
      "elapsed time when rain began:               0.00\n"
      " \n"
      "peak occured on strict Julian date:       2451545.01736111\n"
      "date/time of peak discharge:              1/1/2000  12:25:00\n"
      "Event peak discharge (cubic meters per second):        0.0550\n"
      "\n"
      "Note: all volumes in cubic meters.\n"
      "initial volume of overland flow:                   0.0\n"
      "initial liquid-equiv. volume of snow:              0.0\n"
      " \n"
      "volume of melt water:                              0.0\n"
      " \n"
      "volume of rainfall to overland:                  20.0\n"
      "volume of interception:                           0.0\n"
      "volume of direct evaporation:                     0.0\n"
      "volume of infiltrated water:                      8.0\n"
      "volume of water exfiltrated:                      0.0\n"
      "volume of discharge:                             11.0\n"
      "volume from overland point sources:               0.0\n"
      "\n"
      "volume remaining on surface:                      1.0\n"
      "final volume of snow (cu. m):                     0.0\n"
      " \n"
      "final volume of melt water (cu. m):               0.0\n"
      " \n"
      "Whole-system balance of the event, all stores against what entered and left the basin (m3):\n"
      + pluvo_test::closed_whole_system_lines +
      "\n"
      "mass conservation error:                          0.000000 percent\n"
      "Note: positive mass conservation error indicates mass was lost.\n"
      "Mass input + original mass:           20.000000 m3\n"
      "Mass output + final mass:             20.000000 m3\n"
      "mass cleanup error from overland:      0.000000 m3\n"
      "\n"
      "\n"
      "THE FOLLOWING WARNINGS ARE GIVEN:\n"
      "No Warnings.\n"
      "\n"
      " THE FOLLOWING INPUTS WERE READ:\n"
      "\n"
      " THE FOLLOWING PROCESSES WERE SIMULATED:\n"
      "Green & Ampt infiltration.\n"
      "\n"
      " THE FOLLOWING OUTPUT MAPS WERE WRITTEN EVERY 60 TIMESTEP(S):\n"
      "\n"
      " THE FOLLOWING ASCII OUTPUT FILES WERE WRITTEN TO EVERY 6 TIMESTEP(S):\n"
      "     hydrograph at the catchment outlet.\n";
  EXPECT_EQ(r.text, expected);
  EXPECT_EQ(r.console, "finished event \n");
  // Closing also leaves its results in the record: the error, the volumes worked out from the cell
  // depths, and the count of finished events.
  EXPECT_DOUBLE_EQ(m->event_balance_error, 0.0);
  EXPECT_DOUBLE_EQ(m->infiltrated_volume, 8.0);
  EXPECT_DOUBLE_EQ(m->surface_volume_final, 1.0);
  EXPECT_EQ(m->events_done, 1);
}

// Closing is the event cycle's: with no event open there is nothing to close.
TEST(EndEvent, NothingClosesWhenNoEventIsOpen) {
  for (const auto stage : {pluvo::event_stage::before_first_storm, pluvo::event_stage::dry_spell,
                           pluvo::event_stage::after_last_storm}) {
    auto m = pluvo_test::new_record();
    closed_event(*m);
    // Must follow closed_event, which sets the stage to recession, a stage with an event open.
    m->stage = stage;
    ::testing::internal::CaptureStdout();
    pluvo::event_closes(*m, false);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(m->events_done, 0);
    // Still at its starting value; a closing would have put the 8 m3 here, printed "finished
    // event" and counted the event.
    EXPECT_DOUBLE_EQ(m->infiltrated_volume, 0.0);
    EXPECT_EQ(m->stage, stage);
  }
}

// Varies rain and outflow to move the budget off zero. The error is input less output, divided by
// the input: 20 - (8 + 1 + 10.7) = 0.3 m3, and 0.3 / 20 = 0.015. Without input the 1 m3 that left
// is itself the measure, which gives -1.
TEST(EndEvent, BudgetsWithoutInputAndWithAHighError) {
  // The console warning comes before the closing "finished event" line, and the error is printed
  // there in percent as in the file.
  const char* high_error_console =
      " !!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!WARNING!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n"
      " Mass conservation error is high for this event!   1.500000 percent. \n"
      "Check the Summary File (*.sum) for more detail. \n \n"
      "finished event \n";
  const char* high_error_lines =
      "mass conservation error:                          1.500000 percent\n"
      "Note: positive mass conservation error indicates mass was lost.\n"
      "Mass input + original mass:           20.000000 m3\n"
      "Mass output + final mass:             19.700000 m3\n"
      "mass cleanup error from overland:      0.000000 m3\n"
      "\n"
      "\n"
      "THE FOLLOWING WARNINGS ARE GIVEN:\n"
      " !!!!!!!!!!!!!!!!!!!!!!!!!!!!!WARNING!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n"
      " Mass conservation error is larger than typical values (<1 percent).\n"
      " This indicates a problem with your data set, or that you are using the model\n"
      " to simulate an extreme event which violates one or more assumptions made\n"
      " in the development of PLUVO.  You should first check for errors in the\n"
      " channel inputs, including cross-sectional data.  A decrease in the model\n"
      " time step may also help alleviate this problem.\n"
      "\n"
      "-The whole-system balance of this event does not close: 0.30 m3, 1.500000 percent of the 20.00 m3 that "
      "moved.\n"
      "\n THE FOLLOWING INPUTS WERE READ:\n";
  // An event in which nothing moved lost nothing: no error and no warning, only the note.
  const char* no_input_lines =
      "mass conservation error:                          0.000000 percent\n"
      "Note: positive mass conservation error indicates mass was lost.\n"
      "Mass input + original mass:            0.000000 m3\n"
      "Mass output + final mass:              0.000000 m3\n"
      "mass cleanup error from overland:      0.000000 m3\n"
      "\n"
      "Note: no rainfall was input.\n"
      "\n"
      "THE FOLLOWING WARNINGS ARE GIVEN:\n"
      "No Warnings.\n";
  // Water that left an event into which nothing came was made, all of it.
  const char* made_lines =
      "mass conservation error:                         -100.000000 percent\n"
      "Note: negative mass conservation error indicates mass was gained.\n"
      "Mass input + original mass:            0.000000 m3\n"
      "Mass output + final mass:              1.000000 m3\n"
      "mass cleanup error from overland:      0.000000 m3\n"
      "\n"
      "Note: no rainfall was input.\n"
      "\n"
      "THE FOLLOWING WARNINGS ARE GIVEN:\n"
      " !!!!";
  // A gain of 0.5 % changes the sign and the note, but stays below the 1 percent at which the
  // large-error text speaks, so this row expects no warning on the console.
  const char* gained_lines =
      "mass conservation error:                         -0.500000 percent\n"
      "Note: negative mass conservation error indicates mass was gained.\n";
  // One row per budget. lines is a passage that must occur unbroken somewhere in the summary, not
  // the whole text.
  const struct {
    const char* name;
    double rain, outflow;
    // A fraction, as the record keeps it; the summary prints it times 100, so 0.015 here is
    // 1.500000 percent there.
    double error;
    const char* lines;
    // Null where the console output is not compared.
    const char* console;
    bool no_warnings;
  } rows[] = {
      {"no input", 0.0, 0.0, 0.0, no_input_lines, "finished event \n", true},
      {"no input, 1 m3 out", 0.0, 1.0, -1.0, made_lines, nullptr, false},
      {"1.5 % lost", 20.0, 10.7, 0.015, high_error_lines, high_error_console, false},
      // The whole system gained 0.1 m3 of the 20 that moved: above 0.01 %, named in the warnings.
      {"0.5 % gained", 20.0, 11.1, -0.005, gained_lines, "finished event \n", false},
  };
  for (const auto& row : rows) {
    auto m = pluvo_test::new_record();
    closed_event(*m);
    // Event and run totals are set together, since the event is the run's first and the two must
    // tell the same story.
    m->rain_to_overland_volume = m->rain_volume_total = row.rain;
    m->overland.event_ov_outflow_volume = m->overland.total_discharge_volume = row.outflow;
    // Without rain the 8 m3 in the soil and 1 m3 on the surface must go too, or they would count
    // as water made from nothing and the "no input" row could not balance.
    if (row.rain == 0.0) {
      m->infil_volume_total = 0.0;
      m->infil_depth.assign(5, 0.0);
      m->overland.ov_depth.assign(5, 0.0);
    }
    const summary_run r = run_end_event(*m);
    // A tolerance is needed because depths and outflows such as 10.7 have no exact binary value.
    EXPECT_NEAR(m->event_balance_error, row.error, 1e-12) << row.name;
    EXPECT_NE(r.text.find(row.lines), std::string::npos) << row.name << "\n" << r.text;
    EXPECT_EQ(r.text.find("No Warnings.") != std::string::npos, row.no_warnings) << row.name;
    if (row.console) {
      EXPECT_EQ(r.console, row.console) << row.name;
    }
  }
}

// The depths give 1 + 0.51 = 1.51 m3 on the surface, over the 1 m3 that is 5 % of the rain. The
// warnings section is then empty: no warning is written, yet "No Warnings." is left out as well.
TEST(EndEvent, WaterLeftOnTheSurfaceOnlySuppressesNoWarnings) {
  auto m = pluvo_test::new_record();
  closed_event(*m);
  m->overland.ov_depth = {0.0, 0.01, 0.0051, 0.0, 0.0};  // 1.51 m3: above 5 % of the 20 m3 of rain
  // The outflow drops by the 0.51 m3 added to the surface, so the budget still closes (8 + 1.51 +
  // 10.49 = 20) and no balance warning interferes.
  m->overland.event_ov_outflow_volume = m->overland.total_discharge_volume = 11.0 - 0.51;
  const summary_run r = run_end_event(*m);
  EXPECT_NE(r.text.find("THE FOLLOWING WARNINGS ARE GIVEN:\n\n THE FOLLOWING INPUTS"),
            std::string::npos);
}

// Entries count from 1, each event taking stride places with the outlet (point 0) first: (event -
// 1) * stride + point + 1, so event 3, point 4 of stride 5 is 2 * 5 + 4 + 1 = 15. An event outside
// 1 to events, or a point equal to the stride, gives -1.
TEST(CalibrationResults, OutletAndPointEntriesOfEachEvent) {
  const struct {
    int events, stride, event, point;
    long index;
  } rows[] = {{3, 5, 1, 0, 1},  {3, 5, 3, 0, 11}, {3, 5, 3, 4, 15}, {3, 5, 2, 1, 7},
              {3, 5, 4, 0, -1}, {3, 5, 0, 0, -1}, {3, 5, 1, 5, -1}};
  for (const auto& r : rows)
    EXPECT_EQ(pluvo::calibration_index(r.events, r.stride, r.event, r.point), r.index)
        << r.event << "/" << r.point;
}

// Four points and the outlet make a stride of 5, so the third event fills entries 11 to 15: the
// outlet at 11, point 1 at 12, point 4 at 15. With cubic feet asked for, each value is multiplied
// by 35.32.
TEST(CalibrationResults, EndEventFilesPeaksAndVolumesInCubicFeet) {
  auto m = pluvo_test::new_record();
  closed_event(*m);
  m->console_quiet_on = 1;
  m->optimize_on = 1;
  m->qout_cfs_on = 1;
  m->in_hyd_location_flag = 1;
  m->hydrograph_link_count = 4;
  m->event_count = 3;
  m->event_number = 3;
  m->point_peak_discharge = {0.0, 1.0, 2.0, 3.0, 4.0};
  m->point_event_volume = {0.0, 10.0, 20.0, 30.0, 40.0};
  // The counts are set before this call, as the results must reach entry 15 for three events of
  // five entries.
  pluvo::alloc_external_results(*m);
  run_end_event(*m);
  const pluvo::calibration_results& r = *m->external_results;
  EXPECT_DOUBLE_EQ(r.event_peaks[11], 0.055 * 35.32);
  EXPECT_DOUBLE_EQ(r.event_volumes[11], 11.0 * 35.32);
  EXPECT_DOUBLE_EQ(r.event_peaks[15], 4.0 * 35.32);
  EXPECT_DOUBLE_EQ(r.event_volumes[12], 10.0 * 35.32);
  EXPECT_DOUBLE_EQ(r.event_peaks[1], 0.0);  // earlier events untouched
  // Comes after the last check, because r refers to results held through this record.
  pluvo::free_model_state(m.get());
}

}  // namespace

namespace {

// The first event's section starts directly with its heading; the second is set off by two blank
// lines and a row of 78 dashes, as both go into one summary over a long run.
TEST(EndEvent, LongTermSectionsAreSeparatedFromTheSecondEventOn) {
  const std::string dashes(78, '-');
  for (int event : {1, 2}) {
    auto m = pluvo_test::new_record();
    closed_event(*m);
    m->console_quiet_on = 1;
    m->long_term = m->continuous_run_on = 1;
    m->event_number = event;
    m->cur_julian = 2451545.25;
    m->hmet_samson_flag = 1;
    // The heading shows just the part before the first blank, KANSASCITY.
    m->hmet_station = "KANSASCITY mo 03947";
    m->hmet_first_year = 2000, m->hmet_first_month = 1, m->hmet_first_day = 1, m->hmet_first_hour = 1;  // the first record
    // A continuation's clock starts at its checkpoint's hour: the data began with the first record.
    m->start_julian = pluvo::julian_date(2000, 2, 3, 4, 0, 0.0);
    // Differs from both the first and the last record, so a heading that took its dates from the
    // current one would fail.
    m->hmet_year = 2000, m->hmet_month = 3, m->hmet_day = 4, m->hmet_hour = 5;  // the current record
    m->hmet_last_year = 2000, m->hmet_last_month = 12, m->hmet_last_day = 31, m->hmet_last_hour = 24;
    m->gmt_offset = -6.0;
    m->final_soil_water = 0.25;  // the end of the event works it out: 0 without a soil scheme
    const std::string text = run_end_event(*m).text;
    const std::string heading =
        "       PLUVO LONG-TERM RUNOFF SIMULATION SUMMARY- EVENT " + std::to_string(event) + "\n"
        "Event began on strict Julian date:                    2451545.00000000\n"
        "Event ended on strict Julian date:                    2451545.25000000\n"
        "Event began on 01/01/2000 at 12:00  GMT -6.0 hours.\n"
        "\n"
        "PLUVO used NCDC/SAMSON hydrometeorological data from the KANSASCITY station\n"
        "Hydrometeorology data began on: 01/01/2000 at  1:00\n"
        "and ended on:                   12/31/2000 at 24:00\n"
        "The following number of hydromet. data points were repaired:0\n"
        "\n";
    const std::string expected = event == 1 ? heading : "\n\n" + dashes + "\n" + heading;
    // Compares the opening of the text alone; the budget lines that follow are covered by the
    // closed-budget case.
    EXPECT_EQ(text.substr(0, expected.size()), expected) << event;
    EXPECT_NE(text.find("final basin-averaged soil water content:  0.00 percent\n"), std::string::npos);
  }
}

}  // namespace

namespace {

// The line holds the event number, then peak and volume for the outlet and for each of the two
// points. With cubic feet, 0.055 becomes 1.94 and 11 becomes 388.52; the sediment layout keeps the
// metric values but prints six decimals.
TEST(EndEvent, OptimisationLineInEachLayout) {
  const struct {
    int cfs, sediment;
    const char* line;
  } rows[] = {
      {0, 0, "1     0.055          11.0000    1.000          10.0000    2.000          20.0000\n"},
      {1, 0, "1     1.94        388.52000   35.32        353.20000   70.64        706.40000\n"},
      {0, 1, "1  0.055000        11.000000 1.000000        10.000000 2.000000        20.000000\n"},
  };
  for (const auto& row : rows) {
    auto m = pluvo_test::new_record();
    closed_event(*m);
    m->console_quiet_on = 1;
    m->optimize_on = 1;
    m->qout_cfs_on = row.cfs;
    m->optimize_sed = row.sediment;
    m->in_hyd_location_flag = 1;
    // The sediment record has to exist before its flag can be set.
    m->ov_sed = std::make_unique<pluvo::ov_sed_record>();
    m->ov_sed->sed_hydro_locations_on = 1;
    m->hydrograph_link_count = m->sed_hydrograph_point_count = 2;
    // Entry 0 is padding here too; the outlet's pair comes from the event's tracked peak and its
    // overland outflow.
    m->point_peak_discharge = {0.0, 1.0, 2.0};
    m->point_event_volume = {0.0, 10.0, 20.0};
    const pluvo_test::temp_folder folder;
    const std::string path = folder.dir + "/opt.out";
    ASSERT_TRUE(pluvo::checked_file_open(m->optimize_output_fp, path.c_str(), 'w'));
    run_end_event(*m);
    pluvo::checked_file_close(m->optimize_output_fp);
    EXPECT_EQ(pluvo_test::read_file(path), row.line) << row.cfs << row.sediment;
  }
}

}  // namespace

namespace {

// Depths are in cm, and 1 cm on a 100 m2 cell is 1 m3: the flux gives 4 m3, the evaporation 2 x
// 0.5 = 1 m3 and the soil water 40 m3. What is booked is cleared from its cell, so the next event
// does not count it again.
TEST(EndEvent, SimpleSoilAccountsMoveFluxesIntoTheirTotals) {
  for (int groundwater : {0, 1}) {
    auto m = pluvo_test::new_record();
    closed_event(*m);
    m->console_quiet_on = 1;
    m->long_term = m->continuous_run_on = 1;
    m->soil_moisture_accounting_on = 1;
    m->gw_simulation_on = groundwater;
    m->unsat_downward_flux = {0.0, 1.0, 1.0, 1.0, 1.0};  // cm
    m->direct_evap_cell = {0.0, 0.5, 0.5, 0.0, 0.0};     // cm
    m->sm_water_cell = {0.0, 10.0, 10.0, 10.0, 10.0};    // cm
    run_end_event(*m);
    // Over an aquifer the flux waits for its next step, which books it in the window it takes it.
    EXPECT_DOUBLE_EQ(m->recharge_volume, groundwater ? 0.0 : 4.0) << groundwater;
    EXPECT_DOUBLE_EQ(m->unsat_downward_volume, groundwater ? 0.0 : 4.0);
    EXPECT_DOUBLE_EQ(m->unsat_downward_flux[1], groundwater ? 1.0 : 0.0);  // the aquifer takes it
    // Evaporation is booked and cleared with or without an aquifer, unlike the downward flux.
    EXPECT_DOUBLE_EQ(m->direct_evap_volume_total, 1.0);
    EXPECT_DOUBLE_EQ(m->direct_evap_cell[1], 0.0);
    EXPECT_DOUBLE_EQ(m->soil_volume_final, 40.0);
  }
}

}  // namespace

namespace {

// With channel routing the event's discharge is what left the channel outlet, the water still
// in the channels stays in the balance, and the lateral lines are the event's share of the
// router's totals.
TEST(EndEvent, ChannelOutletAndChannelWaterCloseTheBudget) {
  auto m = pluvo_test::new_record();
  closed_event(*m);
  // With no overland outflow, the discharge of 10.0 has to come from the channel outlet. The
  // budget then reads 8 infiltrated + 1 on the surface + 10 out + 1 in the channels = 20.
  m->overland.event_ov_outflow_volume = 0.0;
  pluvo_test::use_channel_routing(*m, true);
  m->outlet_volume = 10.0;
  m->chan_volume_final = 1.0;
  // Start values are what the totals stood at when the event began: 13.5 - 2 = 11.5 in, -1.5 -
  // (-1) = -0.5 out, printed as 0.5, and 12 - 1 = 11 net, which is 11.5 less 0.5.
  m->chan_lat_in_start = 2.0;
  m->chan_lat_in_volume = 13.5;
  m->chan_lat_out_start = -1.0;
  m->chan_lat_out_volume = -1.5;
  m->chan_lat_net_start = 1.0;
  m->chan_lat_net_total = 12.0;
  const summary_run r = run_end_event(*m);
  EXPECT_NE(r.text.find("volume of discharge:                             10.0\n"), std::string::npos) << r.text;
  EXPECT_NE(r.text.find("net volume of lateral inflow:                    11.0\n"
                        "lateral flow into channel                        11.5\n"
                        "lateral flow out of channel                       0.5\n"),
            std::string::npos)
      << r.text;
  EXPECT_NE(r.text.find("final volume in channels (cu. m):                 1.0\n"), std::string::npos) << r.text;
  EXPECT_DOUBLE_EQ(m->event_balance_error, 0.0);
}

}  // namespace
