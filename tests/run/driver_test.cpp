/*
 * Runs the driver inside the test process on tiny projects and checks which phases it goes
 * through, in what order, and how a run ends. The driver calls an observer just before a phase
 * with its name, a number and the model state, so a test can log the sequence and also plant a
 * value or an error code at a chosen point. run_with packages this and returns phases, console
 * text and result, which tests compare with the two expected phase lists. Observer, error state,
 * stop flag and quiet flag are process-wide, so what one test leaves there can reach the next.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/error_state.hpp"
#include "common/process.hpp"
#include "common/time_series.hpp"
#include "run/driver.hpp"
#include "run/event_cycle.hpp"
#include "record/model_state.hpp"
#include "run/card_fixtures.hpp"
#include "run/one_cell_watershed.hpp"
#include "run/scratch_dir.hpp"
#include "run/whole_project.hpp"

namespace {

using pluvo_test::read_file;
using pluvo_test::give_one_cell_watershed;
using pluvo_test::scratch_dir;
using pluvo_test::write_file;

// The expected order from start to loop entry, compared element by element: a phase added, renamed
// or moved in the driver has to be changed here too. The last entry carries the analyzers' number
// because run_with appends it to that name.
const std::vector<std::string> set_up_steps = {
    "read_run_parameters", "check_output_folders", "plan_project_files", "validate_project_options",
    "open_project_files", "print_startup_information", "check_time_options", "init_input_grids", "open_dataset_outputs", "write_linknode_headers",
    "build_cell_connectivity", "compute_face_slopes", "compute_centered_slopes", "init_hmet_stations_and_bands",
    "scan_precip_events", "init_soil_water_state", "setup_xy_outputs", "init_channel_routing",
    "alloc_external_results", "read_omba_exchange_at_start", "compute_initial_overland_volume",
    "init_overland_nutrient_state", "take_up_late_hotstart_stores", "init_simulation_clock", "run_analyzers 8"};

// One full pass of the time loop. A run of two passes must show this list twice in a row, so it
// begins with the clock and ends with the analyzers call that run_with uses to close the loop.
const std::vector<std::string> step_phases = {
    "advance_clock", "open_due_event", "begin_event", "update_precipitation", "apply_rainfall",
    "apply_cell_inflows", "compute_infiltration", "update_hydrometeorology", "hourly_et_and_soil_moisture",
    "update_soil_temperature", "long_term_snow_step", "release_melt_and_wake", "update_soil_moisture",
    "sacramento_step", "conceptual_gw_step", "step_soil_water_quality", "apply_overland_sources_sinks",
    "bmp_step", "route_overland_step", "drain_network_step", "superlink_step",
    "check_sediment_contaminant_sources", "step_overland_water_quality", "total_cell_contaminant_mass",
    "groundwater_step", "update_overland_lake_extent", "route_channels_step", "read_chan_point_input_step",
    "track_peak_discharge", "step_channel_sediment_contam", "step_channel_contaminant_sources",
    "step_channel_lake_water_quality", "print_progress", "check_event_end",
    "open_dry_spell_books", "compute_nutrient_totals", "write_time_series", "write_map_outputs", "run_analyzers 1"};

// Joins the parts in the order given; a list named twice, such as step_phases for two passes,
// appears twice in the result.
std::vector<std::string> concat(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Gives the phases through `last`, with `last` included, because the observer logs a phase before
// anything can stop in it. A name that is not in the list returns the whole list, so a misspelt
// phase shows up as a failed comparison.
std::vector<std::string> up_to(const std::vector<std::string>& phases, const std::string& last) {
  std::vector<std::string> head;
  for (const auto& p : phases) {
    head.push_back(p);
    if (p == last) break;
  }
  return head;
}

// The smallest project the option checks accept.
const char* const bare_project =
    "PLUVOPROJECT\nTIMESTEP 10\nOUTSLOPE 0.01\nHYD_FREQ 1\nMAP_FREQ 60\nRAIN_INTENSITY 10\nRAIN_DURATION 30\n"
    "START_DATE 2020 5 31\nSTART_TIME 0 0\nOVERTYPE 1\nTOT_TIME 1\n";

// The same values, for as long as the project file is not read into the record.
void accept_time_options(const std::string& phase, pluvo::model_state& m) {
  // The values go in just before the options are checked; set any later, they would come after the
  // check they are meant to satisfy.
  if (phase != "check_time_options") return;
  m.timestep = 10.0;
  m.tot_time = 1;
  m.outslope = 0.01;
  m.hyd_freq = 1.0;
  m.map_freq = 60;
}

// What a run did, seen through the driver's observer.
struct recorded_run {
  // Names in the order of the observer's calls, with the number added for run_analyzers alone, as
  // in "run_analyzers 16".
  std::vector<std::string> phases;
  std::string console;
  int result = 0;
  bool stopped = false;
};

// Runs the driver on a bare project; steer(phase, pass, m) acts just before each phase.
// The observer ends the loop after `passes` passes, whatever the clock says.
recorded_run run_with(int passes, std::function<void(const std::string&, int, pluvo::model_state&)> steer) {
  // The observer captures this record and the pass counter by reference, so both must outlive the
  // run; the observer is taken off again before the function returns.
  recorded_run r;
  int pass = 0;
  pluvo::set_phase_observer([&](const char* phase, int value, pluvo::model_state& m) {
    std::string name = phase;
    // The analyzers are called at several points of a run under one name. The number keeps the
    // calls apart: 8 ends the set-up, 1 ends a pass, 16 follows the summary and 32 marks the error
    // end.
    if (name == "run_analyzers") name += " " + std::to_string(value);
    // Passes count from 1, since the clock phase opens each pass; during the set-up the counter is
    // still 0.
    if (name == "advance_clock") pass++;
    // Holds the run's end open until the wanted pass, then puts it at the current clock. With
    // passes = 2, the end is open after pass 1 and equals cur_julian after pass 2, so no third
    // pass starts.
    if (name == "run_analyzers 1") m.run_end_julian = pass < passes ? pluvo::run_end_open : m.cur_julian;
    r.phases.push_back(name);
    accept_time_options(name, m);
    // The bare project names no grids, so a one-cell watershed is put into the model before the
    // files would be opened.
    if (name == "open_project_files") give_one_cell_watershed(m);
    // The test's own action comes last, after the defaults above, so it can override what they
    // set, the run's end included.
    steer(name, pass, m);
  });
  // An earlier run may have left the flag set; without this reset its stop would be reported as
  // this run's.
  pluvo::run_stopped_on_error = false;
  write_file("p.prj", bare_project);
  testing::internal::CaptureStdout();
  r.result = pluvo::run_pluvo("p.prj", nullptr, "p.prj");
  r.console = testing::internal::GetCapturedStdout();
  // The observer refers to locals of this function and must not stay installed after they are
  // gone.
  pluvo::set_phase_observer(nullptr);
  r.stopped = pluvo::run_stopped_on_error;
  return r;
}

// For runs that need no interference beyond what run_with does itself.
void nothing(const std::string&, int, pluvo::model_state&) {}

TEST(RunPluvo, NormalEndWritesSummaryThenEndEvent) {
  scratch_dir dir;
  const recorded_run r = run_with(2, nothing);
  EXPECT_EQ(r.phases, concat({set_up_steps, step_phases, step_phases, {"write_run_summary", "run_analyzers 16"}}));
  EXPECT_EQ(r.result, 0);
  EXPECT_FALSE(r.stopped);
  EXPECT_NE(r.console.find("Running....\n"), std::string::npos) << r.console;
  // The first and the last occurrence are at the same place, so the line is printed exactly once,
  // not once per pass.
  EXPECT_EQ(r.console.find("Running...."), r.console.rfind("Running...."));
  const std::string timing = read_file("out_time.out");
  EXPECT_EQ(timing.rfind("total time (s): ", 0), 0u);
  // The elapsed time varies, so just the length is compared: the figure has to fit the same
  // fixed-width field as 0.00.
  EXPECT_EQ(timing.size(), std::string("total time (s):     0.00\n").size());
}

TEST(RunPluvo, ReportedStopMidLoopEndsWithoutEndEvents) {
  scratch_dir dir;
  const recorded_run r = run_with(3, [](const std::string& phase, int pass, pluvo::model_state&) {
    // The error is reported while the observer is still running, before the second pass routes its
    // overland flow. The phase is already logged by then, which is why the expected list ends with
    // it and holds neither summary nor analyzers call.
    if (phase == "route_overland_step" && pass == 2) pluvo::set_error(4000);
  });
  EXPECT_EQ(r.phases, concat({set_up_steps, step_phases, up_to(step_phases, "route_overland_step")}));
  EXPECT_EQ(r.result, 0);  // an ordinary error is reset by its report
  EXPECT_TRUE(r.stopped);  // but the process still says it failed
  EXPECT_NE(read_file("out_time.out").find("total time (s): "), std::string::npos);
}

TEST(RunPluvo, WarningMidLoopLetsTheRunGoOn) {
  scratch_dir dir;
  const recorded_run r = run_with(2, [](const std::string& phase, int pass, pluvo::model_state&) {
    // The code is stored without being reported, so it is left to the driver to find it, print it
    // as a warning and carry on with the same pass.
    if (phase == "compute_infiltration" && pass == 1) pluvo::error_state.error_code = 55;
  });
  EXPECT_EQ(r.phases, concat({set_up_steps, step_phases, step_phases, {"write_run_summary", "run_analyzers 16"}}));
  EXPECT_NE(r.console.find("\nWarning: Write hydrograph time step not specified, defaulting to 1 hour.\n"),
            std::string::npos);
  EXPECT_FALSE(r.stopped);
}

TEST(RunPluvo, PendingCodesGoToTheErrorEnd) {
  scratch_dir dir;
  // A code the analyzers leave at the end of a pass, and one left before "Running....".
  const recorded_run after_pass = run_with(3, [](const std::string& phase, int pass, pluvo::model_state&) {
    // Set at the very end of pass 1, the code is still pending when the driver decides whether to
    // go on. Pass 2 does not start, and the analyzers' error call takes the place of the summary
    // and the end event.
    if (phase == "run_analyzers 1" && pass == 1) pluvo::error_state.error_code = 250;
  });
  EXPECT_EQ(after_pass.phases, concat({set_up_steps, step_phases, {"run_analyzers 32"}}));
  EXPECT_EQ(after_pass.result, 250);  // never reported
  EXPECT_TRUE(after_pass.stopped);

  // The same with a code left by the last set-up phase: the loop is not entered, so there are no
  // step phases at all.
  const recorded_run before_loop = run_with(1, [](const std::string& phase, int, pluvo::model_state&) {
    if (phase == "run_analyzers 8") pluvo::error_state.error_code = 77;
  });
  EXPECT_EQ(before_loop.phases, concat({set_up_steps, {"run_analyzers 32"}}));
  EXPECT_EQ(before_loop.console.find("Running...."), std::string::npos);
}

TEST(RunPluvo, FatalReportKeepsItsCode) {
  scratch_dir dir;
  const recorded_run r = run_with(1, [](const std::string& phase, int, pluvo::model_state&) {
    // In contrast to the ordinary error 4000, whose result is 0, code 200 survives its own report
    // and becomes the result. The set-up breaks off at this phase without the analyzers' error
    // call.
    if (phase == "init_channel_routing") pluvo::set_error(200, "", "chan.dat");
  });
  EXPECT_EQ(r.phases, up_to(set_up_steps, "init_channel_routing"));
  EXPECT_EQ(r.result, 200);
  EXPECT_NE(r.console.find("PLUVO Terminated.\n"), std::string::npos);
  EXPECT_TRUE(r.stopped);
}

TEST(RunPluvo, ToolboxModesRunSilently) {
  const struct {
    const char* mode;
    // The near misses -slmx and -m show that silence depends on the exact mode text, not on its
    // beginning.
    bool silent;
  } cases[] = {{"-slm", true}, {"-ms", true}, {"-tr", true}, {"-mlsl", true}, {"-slmx", false}, {"-m", false}};
  for (const auto& c : cases) {
    scratch_dir dir;
    write_file("p.prj", bare_project);
    pluvo::set_phase_observer([](const char* phase, int, pluvo::model_state& m) {
      accept_time_options(phase, m);
      if (std::string(phase) == "open_project_files") give_one_cell_watershed(m);
    });
    testing::internal::CaptureStdout();
    pluvo::run_pluvo("p.prj", nullptr, c.mode);
    const std::string out = testing::internal::GetCapturedStdout();
    // Comparing absence with `silent` tests both directions: the toolbox modes must lack each line
    // and the other two must show it.
    for (const char* line : {"total time to init(s)", "Running....", "Run time"})
      EXPECT_EQ(out.find(line) == std::string::npos, c.silent) << c.mode << " " << line;
  }
}

// SUPER_QUIET keeps the whole run off the console; a snow calibration's runs (long-term: an event
// run keeps no snow) print their set-up's lines and are quiet from the time options on.
TEST(RunPluvo, QuietCardsKeepTheirLinesOffTheConsole) {
  const struct {
    const char* cards;
    bool set_up_lines, loop_lines, long_term;
  } cases[] = {{"", true, true, false}, {"SUPER_QUIET\n", false, false, false}, {"SNOW_CALIBRATE\n", true, false, true}};
  for (const auto& c : cases) {
    scratch_dir dir;
    const pluvo_test::project_result r = c.long_term ? pluvo_test::run_strip_cards(pluvo_test::long_term_strip(c.cards))
                                                     : pluvo_test::run_strip_project(c.cards);
    pluvo::quiet_console = false;  // SUPER_QUIET holds for the process
    EXPECT_FALSE(r.stopped) << c.cards << r.out;
    EXPECT_EQ(r.out.find("\nfinished reading project file\n") != std::string::npos, c.set_up_lines) << c.cards << r.out;
    for (const char* line : {"total time to init(s)", "Running....\n"})
      EXPECT_EQ(r.out.find(line) != std::string::npos, c.loop_lines) << c.cards << line << r.out;
  }
}

// Uses its own observer because run_with passes no results record. The counts are planted just
// before the allocation: 3 events and 2 links give 3 rows and 2 + 1 = 3 columns.
TEST(RunPluvo, CallerResultsRecordIsSizedAndZeroed) {
  scratch_dir dir;
  pluvo::calibration_results results;
  write_file("p.prj", bare_project);
  int events = 0, columns = 0;
  double sum = 0.0;
  pluvo::set_phase_observer([&](const char* phase, int value, pluvo::model_state& m) {
    accept_time_options(phase, m);
    if (std::string(phase) == "open_project_files") give_one_cell_watershed(m);
    if (std::string(phase) == "alloc_external_results") {
      m.event_count = 3;
      m.hydrograph_link_count = 2;
    }
    // As the set-up leaves it, before any step has stored a peak.
    if (std::string(phase) == "run_analyzers" && value == 8 && m.external_results) {
      events = m.external_results->num_events;
      columns = m.external_results->num_columns;
      // The event arrays hold events * columns + 2 entries, here 3 * 3 + 2 = 11, and the point
      // arrays are read from 0 through columns, here 4 entries. Adding them all up shows in one
      // number that nothing was left unset.
      for (int i = 0; i < events * columns + 2; i++)
        sum += m.external_results->event_peaks[i] + m.external_results->event_volumes[i];
      for (int i = 0; i <= columns; i++)
        sum += m.external_results->point_peaks[i] + m.external_results->point_volumes[i];
    }
  });
  testing::internal::CaptureStdout();
  pluvo::run_pluvo("p.prj", &results, "-c");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(events, 3);
  EXPECT_EQ(columns, 3);
  EXPECT_EQ(sum, 0.0);
  EXPECT_EQ(results.num_events, 3);
  EXPECT_EQ(results.num_columns, 3);
  // The caller's record keeps what the run filed after the run has ended.
  EXPECT_EQ(results.event_peaks.size(), 3u * 3u + 2u);
  EXPECT_EQ(results.event_volumes.size(), 3u * 3u + 2u);
}

}  // namespace

namespace {

TEST(RunPluvo, RelativeSeriesCountFromTheClockStart) {
  scratch_dir dir;
  double shifted = 0.0, absolute = 0.0;
  // A relative time of 1.5 becomes 1.5 + 2459000.5 = 2459002.0, while the series without the flag
  // keeps 2459000.0.
  run_with(1, [&](const std::string& phase, int, pluvo::model_state& m) {
    if (phase == "init_soil_water_state") {
      pluvo::time_series* relative = pluvo::new_time_series();
      relative->relative = 1;
      relative->times = {1.5};
      relative->values = {3.0};
      relative->count = 1;
      pluvo::time_series* fixed = pluvo::new_time_series();
      fixed->times = {2459000.0};
      fixed->values = {1.0};
      fixed->count = 1;
      // Were the shift made from this early value, the result would be 101.5, so the test also
      // fixes that the shift waits for the clock's start.
      m.cur_julian = 100.0;  // not yet the clock
    }
    if (phase == "init_simulation_clock") m.cur_julian = 2459000.5;  // what the clock start sets
    if (phase == "run_analyzers 8") {
      // The list keeps the order of creation, so 0 is the relative series and 1 the fixed one.
      // They are read in the last set-up phase, after the clock has started.
      shifted = pluvo::time_series_list.at(0)->times[0];
      absolute = pluvo::time_series_list.at(1)->times[0];
    }
  });
  EXPECT_EQ(shifted, 2459002.0);
  EXPECT_EQ(absolute, 2459000.0);
  EXPECT_TRUE(pluvo::time_series_list.empty());  // released with the record
}

// Two projects in one process, as a calibration runs them, each set up alone (as the readers'
// tests do) or run whole: between them the first's grid inputs go, and their inodes pass to the
// second's summary and hydrograph (a renamed file keeps its inode, as a new file may take a freed
// one). The second run knows nothing of the first's files and writes its own.
TEST(RunPluvo, BackToBackProjectsMeetNoneOfTheFirstsFiles) {
  // Returns the same kind of result for both ways of running, so the loop below can treat a set-up
  // alone and a whole run alike.
  const auto strip = [](bool whole) {
    if (whole) return pluvo_test::run_strip_project("");
    pluvo_test::write_strip_grid();
    write_file("w.prj", "PLUVOPROJECT\n" + pluvo_test::strip_cards());
    const pluvo_test::set_up_result r = pluvo_test::set_up_past_refusal("w.prj");
    return pluvo_test::project_result{r.out, r.stopped};
  };
  // Goes through the four pairings, because what the first project leaves behind may depend on how
  // far it ran.
  for (const bool first_whole : {false, true})
    for (const bool second_whole : {false, true}) {
      SCOPED_TRACE(std::string(first_whole ? "whole" : "set up") + " then " + (second_whole ? "whole" : "set up"));
      scratch_dir first;
      const pluvo_test::project_result one = strip(first_whole);
      ASSERT_FALSE(one.stopped) << one.out;
      // The first directory stays alive beside the second: its grids are still needed for the
      // renames that follow.
      scratch_dir second;
      // The second project's summary path now holds the file the first one read as its mask. If
      // files were still remembered by inode from the first run, the second would refuse to write
      // over its supposed input.
      std::filesystem::rename(first.path("w.msk"), second.path("w.sum"));
      std::filesystem::rename(first.path("w.ele"), second.path("w.hyd"));
      const pluvo_test::project_result two = strip(second_whole);
      EXPECT_FALSE(two.stopped) << two.out;
      EXPECT_EQ(two.out.find("would overwrite"), std::string::npos) << two.out;
      // The start-up text shows that the renamed mask was really replaced by a summary and not
      // just tolerated.
      EXPECT_NE(read_file("w.sum").find("PLUVO start-up information"), std::string::npos);
    }
}

}  // namespace
