/*
 * Drives the two option checks that come before a run, validate_project_options and
 * check_time_options, with tables of small option sets on fresh records. Results come back through
 * the process-wide error_state, the console and fields the checks change in the record. The two
 * differ in how they stop: the first leaves a code with error_terminate still 0, while the second
 * sets error_terminate itself. Because error_state outlives a record, the table loops reset it
 * before each call.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "channel/channel_method.hpp"
#include "common/error_state.hpp"
#include "output/output_options.hpp"
#include "record/model_state.hpp"
#include "run/run_phases.hpp"
#include "soil/infiltration_method.hpp"

namespace {

using setter = std::function<void(pluvo::model_state&)>;

// One row: set switches options on in a fresh record, and code is the error_code expected
// afterwards, 0 when the options pass.
struct validate_case {
  int code;
  setter set;
};

// Options that pass every check of their family, so a case needs only what makes it fail.
void long_term_penman(pluvo::model_state& m) {
  // The wilting point is left unset, so these options alone end in code 25. A passing row adds
  // wilting_point_map_on or grid_table_presence[8], and the latter also stands in for the albedo
  // and canopy maps.
  m.long_term = m.continuous_run_on = 1;
  m.et_calc_penman_on = 1;
  pluvo_test::use_infiltration_method(m, pluvo::infiltration_method::green_ampt_redistribution);
  m.albedo_map_on = m.vheight_map_on = m.tcoeff_map_on = m.canopy_map_on = 1;
}
// Gives porosity and conductivity one source each, by map. Adding the uniform flag for either
// makes two sources, which is code 38 or 40; having no source only warns.
void groundwater(pluvo::model_state& m) {
  m.gw_simulation_on = 1;
  m.gw_porosity_map_flag = 1;
  m.gw_hycond_map_flag = 1;
}

TEST(ValidateProjectOptions, FirstFailingCheckSetsItsCode) {
  // Rows may break more than one rule, which pins the order of the checks. With albedo_map_on
  // cleared, long_term_penman lacks both albedo and wilting point, and 21 is expected rather than
  // 25. The QIR rows show a pair that must go together: qir alone gives 43, omba_flag alone 46,
  // both give 0.
  const validate_case cases[] = {
      {0, [](auto&) {}},
      {6, [](auto& m) { m.manning_n_flag = m.roughness_map_on = 1; m.long_term = m.continuous_run_on = 1; m.precip_on = m.uniform_rain_on = 1; }},
      {7, [](auto& m) { long_term_penman(m); m.long_term_deardorff_on = 1; }},
      {8, [](auto& m) { m.hmet_surfaways_flag = m.hmet_kal_flag = 1; }},
      {8, [](auto& m) { m.hmet_surfaways_flag = m.hmet_samson_flag = 1; }},
      {8, [](auto& m) { m.hmet_kal_flag = m.hmet_samson_flag = 1; }},
      {9, [](auto& m) { long_term_penman(m); m.et_calc_penman_on = 0; }},
      {10, [](auto& m) { m.precip_on = m.uniform_rain_on = 1; }},
      {11, [](auto& m) { m.uniform_rain_on = 1; m.uniform_rain_duration = 30.0; }},
      {11, [](auto& m) { m.uniform_rain_on = 1; m.rain_intensity = 10.0; }},
      {0, [](auto& m) { m.uniform_rain_on = 1; m.rain_intensity = 10.0; m.uniform_rain_duration = 30.0; }},
      {20, [](auto& m) { long_term_penman(m); pluvo_test::use_infiltration_method(m, pluvo::infiltration_method::none); }},
      {21, [](auto& m) { long_term_penman(m); m.albedo_map_on = 0; }},
      {22, [](auto& m) { long_term_penman(m); m.vheight_map_on = 0; }},
      {23, [](auto& m) { long_term_penman(m); m.tcoeff_map_on = 0; }},
      {24, [](auto& m) { long_term_penman(m); m.canopy_map_on = 0; }},
      {25, [](auto& m) { long_term_penman(m); }},
      {0, [](auto& m) { long_term_penman(m); m.wilting_point_map_on = 1; }},
      {0, [](auto& m) { long_term_penman(m); m.albedo_map_on = m.canopy_map_on = 0; m.grid_table_presence[8] = 1; }},
      {32, [](auto& m) { pluvo_test::use_infiltration_method(m, pluvo::infiltration_method::richards); groundwater(m); m.aquifer_layer_dz = -999.9; }},
      {35, [](auto& m) { m.chan_preiss_on = 1; }},
      {38, [](auto& m) { groundwater(m); m.gw_unif_porosity_flag = 1; }},
      {40, [](auto& m) { groundwater(m); m.gw_unif_hycond_flag = 1; }},
      {42, [](auto& m) { groundwater(m); m.sacramento_flag = 1; }},
      {43, [](auto& m) { m.qir = 1; }},
      {44, [](auto& m) { m.qir_event_num_flag = 1; m.qir_event_num = -1; }},
      {45, [](auto& m) { m.qir = m.omba_flag = 1; groundwater(m); }},
      {46, [](auto& m) { m.omba_flag = 1; }},
      {0, [](auto& m) { m.qir = m.omba_flag = 1; }},
  };
  int row = 0;
  for (const auto& c : cases) {
    auto m = std::make_unique<pluvo::model_state>();
    c.set(*m);
    pluvo::error_state = pluvo::error_state_record();
    // Some rows print, such as those with qir and omba_flag. The text is dropped here because only
    // the codes matter in this table.
    testing::internal::CaptureStdout();
    pluvo::validate_project_options(*m);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(pluvo::error_state.error_code, c.code) << "row " << row;
    EXPECT_EQ(pluvo::error_state.error_terminate, 0) << "row " << row;  // the driver's report stops the run
    row++;
  }
}

// Expected when groundwater is on with neither porosity flag set and no grid_table_presence[17].
// It is compared byte for byte, so the line breaks and the spaces before them count.
const char* const w39 =
    "\nWarning: You have specified neither spatially-varied, uniform, or mapping table porosity for\n"
    "groundwater soil without using both the gw_unif_porosity and\ngw_porosity_map project file cards. "
    "Groundwater porosities will be the.\nsame as those in the last layer of your soil input table.\n";
const char* const w41 =
    "\nWarning: You have specified neither spatially-varied, uniform, or mapping table hydraulic \n"
    "conductivity for groundwater soil without using both the gw_unif_hycond\nand gw_hycond_map project file "
    "cards. Groundwater hydraulic conductivies \nwill be taken from the soil input table.\n";

TEST(ValidateProjectOptions, GroundwaterWarningsPrintAtOnceAndChecksGoOn) {
  // The first row shows that a warning leaves error_code at 0. In the second, both warnings print,
  // porosity first, and the Sacramento conflict still gives 42. In the third, the table at index
  // 17 silences both warnings but not the conflict.
  const struct {
    bool table;
    int sacramento;
    std::string console;
    int code;
  } cases[] = {
      {false, 0, std::string(w39) + w41, 0},
      {false, 1, std::string(w39) + w41, 42},  // contradictory options do not slip past the warning
      {true, 1, "", 42},
  };
  for (const auto& c : cases) {
    auto m = std::make_unique<pluvo::model_state>();
    m->gw_simulation_on = 1;
    m->sacramento_flag = c.sacramento;
    m->grid_table_presence[17] = c.table ? 1 : 0;
    pluvo::error_state = pluvo::error_state_record();
    testing::internal::CaptureStdout();
    pluvo::validate_project_options(*m);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.console);
    EXPECT_EQ(pluvo::error_state.error_code, c.code);
    EXPECT_EQ(pluvo::error_state.error_terminate, 0);
  }
}

TEST(ValidateProjectOptions, SettingsMadeBetweenChecks) {
  auto m = std::make_unique<pluvo::model_state>();
  // The Richards method makes validation clear the six soil map switches set below, so their sum
  // must fall to 0.
  pluvo_test::use_infiltration_method(*m, pluvo::infiltration_method::richards);
  m->moisture_map_on = m->conductivity_map_on = m->capillary_map_on = 1;
  m->porosity_map_on = m->pore_index_map_on = m->residual_sat_map_on = 1;
  // Routing together with soil_erosion_flag is what turns chan_sed_transport_on to 1, and routing
  // also lets the discharge map request stand.
  pluvo_test::use_channel_routing(*m, true);
  m->soil_erosion_flag = 1;
  m->chan_discharge_flag = 1;
  pluvo::validate_project_options(*m);
  EXPECT_EQ(m->moisture_map_on + m->conductivity_map_on + m->capillary_map_on + m->porosity_map_on +
                m->pore_index_map_on + m->residual_sat_map_on,
            0);
  EXPECT_EQ(m->chan_sed_transport_on, 1);
  EXPECT_TRUE(pluvo::channel_discharge_mapped(*m));

  // A new record, so that the routing set on m cannot carry over into the check that a discharge
  // map needs routing.
  auto n = std::make_unique<pluvo::model_state>();
  n->chan_discharge_flag = 1;
  n->qir = n->omba_flag = n->qir_event_num_flag = 1;
  n->qir_event_num = 4;
  // The %s has to appear unchanged in the console text, which shows that the name is printed as
  // data and not used as a format.
  n->omba_control_file = "exchange/ctl%s.txt";
  testing::internal::CaptureStdout();
  pluvo::validate_project_options(*n);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Running PLUVO in QIR environment\nPLUVO will share data with OMBA through file: exchange/ctl%s.txt\n"
            "This is an event call of PLUVO by QIR, qir_event_num=4\n");
  EXPECT_FALSE(pluvo::channel_discharge_mapped(*n));  // no channel routing, no channel discharge map
  EXPECT_EQ(pluvo::error_state.error_code, 0);
}

// One row of inputs, then results. timestep, st_time_step and time_step are in seconds, hyd_freq
// and map_freq in minutes, and hyd_steps and map_steps count time steps between writes. The
// console member holds only text beyond the two default warnings, which the loop adds.
struct time_case {
  const char* label;
  double timestep, st_time_step, hyd_freq;
  int map_freq;
  double outslope;
  int long_term;
  double latitude, longitude;
  int gmt_flag, snow_calibrate;
  int code;
  double time_step;
  int hyd_steps, map_steps;
  const char* console;
};

const char* const w55 = "\nWarning: Write hydrograph time step not specified, defaulting to 1 hour.\n";
const char* const map_warning = "Warning: Write solution time step not specified, defaulting to 6 hours.\n";

TEST(CheckTimeOptions, StepIntervalsAndStops) {
  // Intervals become step counts by minutes * 60 / time_step. In the first row the shorter 10 s
  // step replaces 30 s, so 5 minutes is 30 steps and 60 minutes is 360. A step of 0.005 is
  // ignored, and so is the 10 s one under snow calibration. Missing intervals fall back to 1 and 6
  // hours, 360 and 2160 steps of 10 s. In long-term rows a latitude or longitude of 0 counts as
  // not given, while negative ones are accepted.
  const time_case cases[] = {
      {"shorter st step", 30, 10, 5, 60, 0.01, 0, 0, 0, 0, 0, 0, 10, 30, 360, ""},
      {"tiny st step ignored", 30, 0.005, 5, 60, 0.01, 0, 0, 0, 0, 0, 0, 30, 10, 120, ""},
      {"defaults", 10, 0, 0, 0, 0.01, 0, 0, 0, 0, 0, 0, 10, 360, 2160, ""},
      {"negative hydrograph interval", 10, 0, -5, 60, 0.01, 0, 0, 0, 0, 0, 0, 10, 360, 360, ""},
      {"snow calibration", 30, 10, 5, 0, 0.01, 0, 0, 0, 0, 1, 0, 30, 10, 720, ""},
      {"zero step", 0, 0, 5, 60, 0.01, 0, 0, 0, 0, 0, 52, 0, 0, 0, ""},
      {"step of a millisecond", 0.001, 0, 5, 60, 0.01, 0, 0, 0, 0, 0, 52, 0, 0, 0,
       "Error: Project card TIMESTEP gives 0.001; the time step must be a number of seconds above 0.001 and at "
       "most 7200 (the run length, TOT_TIME).\n\n"},
      {"no outlet slope", 10, 0, 5, 60, 0, 0, 0, 0, 0, 0, 56, 10, 30, 360, ""},
      {"long term west longitude", 10, 0, 5, 60, 0.01, 1, 40, -90, 1, 0, 0, 10, 30, 360, ""},
      {"long term south latitude", 10, 0, 5, 60, 0.01, 1, -33.9, 18.4, 1, 0, 0, 10, 30, 360, ""},
      {"long term no longitude", 10, 0, 5, 60, 0.01, 1, 40, 0, 1, 0, 57, 10, 30, 360, ""},
      {"long term latitude past the pole", 10, 0, 5, 60, 0.01, 1, 95, 10, 1, 0, 57, 10, 30, 360, ""},
      {"long term no latitude", 10, 0, 5, 60, 0.01, 1, 0, 90, 1, 0, 57, 10, 30, 360, ""},
      {"long term without GMT", 10, 0, 5, 60, 0.01, 1, 40, 90, 0, 0, 58, 10, 30, 360, ""},
      {"long term complete", 10, 0, 5, 60, 0.01, 1, 40, 90, 1, 0, 0, 10, 30, 360, ""},
  };
  for (const auto& c : cases) {
    auto m = std::make_unique<pluvo::model_state>();
    m->timestep = c.timestep;
    m->st_time_step = c.st_time_step;
    m->hyd_freq = c.hyd_freq;
    m->map_freq = c.map_freq;
    m->outslope = c.outslope;
    m->long_term = m->continuous_run_on = c.long_term;
    m->latitude = c.latitude;
    m->longitude = c.longitude;
    m->gmt_flag = c.gmt_flag;
    m->snow_calibrate = c.snow_calibrate;
    // Rows and columns differ, so a column count copied into project_rows would be noticed.
    m->rows = 7;
    m->cols = 9;
    // In minutes; the refusal message for the millisecond step quotes the same length as 7200
    // seconds.
    m->tot_time = 120;
    pluvo::error_state = pluvo::error_state_record();
    testing::internal::CaptureStdout();
    pluvo::check_time_options(*m);
    const std::string console = testing::internal::GetCapturedStdout();
    std::string expected = c.console;
    // Both defaults are announced in this order, and neither after code 52, which stops before the
    // intervals are looked at. A negative hydrograph interval counts as unspecified. Snow
    // calibration takes the 6 hour map default without the warning.
    if (c.code != 52 && c.hyd_freq <= 0) expected += w55;
    if (c.code != 52 && c.map_freq == 0 && !c.snow_calibrate) expected += map_warning;
    EXPECT_EQ(console, expected) << c.label;
    // A card refused by name has reported its stop already, which clears the code.
    const bool card_refused = console.rfind("Error: Project card", 0) == 0;
    EXPECT_EQ(pluvo::error_state.error_code, card_refused ? 0 : c.code) << c.label;
    // Set for every stop, including the refused card whose error_code is already back to 0, so
    // this is the flag that tells a stop from a pass.
    EXPECT_EQ(pluvo::error_state.error_terminate, c.code ? 1 : 0) << c.label;
    EXPECT_EQ(m->time_step, c.time_step) << c.label;
    // Without a usable time step there is nothing to divide the intervals by, so the step counts
    // and copied sizes are not compared.
    if (c.code == 52) continue;
    EXPECT_EQ(m->hyd_write_steps, c.hyd_steps) << c.label;
    EXPECT_EQ(m->map_write_steps, c.map_steps) << c.label;
    // Copied even when a later check stops with 56, 57 or 58, unlike mask_rows, which is filled
    // only after those checks pass.
    EXPECT_EQ(m->project_rows, 7) << c.label;
    EXPECT_EQ(m->total_time_min, 120) << c.label;
    EXPECT_EQ(m->mask_rows, c.code ? 0 : 7) << c.label;  // left uncopied after a stop
  }
}

}  // namespace
