// Damaged hotstart companions: every value is checked where it is read. A value no run can hold
// stops the run with a message naming the file, the field, the value and the range, and so does one
// written for another grid; one of another scheme or beside a rewritten map is set aside with a
// note. None runs on with it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "channel/strip_channel.hpp"
#include "input/table_fixture.hpp"
#include "output/continuous_demos.hpp"
#include "quality/erosion_fixture.hpp"
#include "record/model_state.hpp"
#include "run/driver.hpp"
#include "run/scratch_dir.hpp"
#include "run/store_projects.hpp"
#include "run/whole_project.hpp"
#include "soil/long_term_project.hpp"

namespace {

using pluvo_test::write_file;

// The text with the value after "key " (on the line that starts with it) replaced.
std::string with_value(std::string text, const std::string& key, const std::string& value) {
  size_t at = text.find("\n" + key + " ");
  EXPECT_NE(at, std::string::npos) << key;
  if (at == std::string::npos) return text;
  at += key.size() + 2;
  const size_t end = text.find_first_of(" \n", at);
  return text.replace(at, end - at, value);
}

// The line that starts with prefix replaced whole.
std::string with_line(std::string text, const std::string& prefix, const std::string& line) {
  const size_t at = text.find("\n" + prefix);
  EXPECT_NE(at, std::string::npos) << prefix;
  if (at == std::string::npos) return text;
  return text.replace(at + 1, text.find('\n', at + 1) - at - 1, line);
}

// The first value of a field's block replaced.
std::string with_first_value(std::string text, const std::string& block, const std::string& value) {
  size_t at = text.find("\n" + block + " ");
  EXPECT_NE(at, std::string::npos) << block;
  if (at == std::string::npos) return text;
  at = text.find('\n', at + 1) + 1;
  return text.replace(at, text.find_first_of(" \n", at) - at, value);
}

struct damage {
  const char* name;
  std::string state;  // the soil companion as damaged
  const char* says;   // what the run says
  bool stops;
};

// The three-storm strip with redistribution; its cards.
std::string three_storm_cards() {
  pluvo_test::write_long_term_inputs(3);
  write_file("storms.gag", pluvo_test::three_storms());
  return pluvo_test::long_term_cards(pluvo_test::redistribution_soil("0.25") +
                                     "SOIL_MOIST_DEPTH 0.6\nTOP_LAYER_DEPTH 0.2\n");
}

// The soil companion of the run ended at END_TIME end_time.
std::string soil_state_at(const char* end_time, const std::string& cards) {
  const pluvo_test::project_result first =
      pluvo_test::run_strip_cards(cards + "END_TIME " + end_time + "\nWRITE_SM_HOTSTART sm.hot\n");
  EXPECT_FALSE(first.stopped) << first.out;
  return pluvo_test::read_file("sm.hot.state");
}

const std::string stop_message = "Error: the hotstart state sm.hot.state gives ";

// Each damaged soil companion read back by the project: the run stops with the message naming the
// field (after stop_message) or goes on with the note.
template <size_t n>
void expect_each_stops_or_is_set_aside(const std::string& cards, const damage (&cases)[n]) {
  for (const damage& c : cases) {
    SCOPED_TRACE(c.name);
    write_file("sm.hot.state", c.state);
    const pluvo_test::project_result r = pluvo_test::run_strip_cards(cards + "READ_SM_HOTSTART sm.hot\n");
    EXPECT_EQ(r.stopped, c.stops) << r.out;
    // A message of its own is given whole.
    const bool whole = std::string(c.says).starts_with("Error: ");
    const std::string says = c.stops && !whole ? stop_message + c.says : std::string(c.says);
    EXPECT_NE(r.out.find(says), std::string::npos) << r.out;
    // Nothing written holds a value that is not a number, but the message naming it.
    std::string summary = pluvo_test::read_file("w.sum");
    const size_t message = summary.find(stop_message);
    if (message != std::string::npos) summary.erase(message, summary.find('\n', message) - message);
    EXPECT_EQ(summary.find("nan"), std::string::npos);
    EXPECT_EQ(summary.find("inf "), std::string::npos);
  }
}

TEST(HotstartDamage, EveryDamagedCompanionStopsTheRunOrIsSetAside) {
  pluvo_test::scratch_dir dir;
  const std::string cards = three_storm_cards();
  const std::string state = soil_state_at("2020 6 2 6 0", cards);
  const damage cases[] = {
      {"JULIAN nan", with_value(state, "JULIAN", "nan"),
       "JULIAN the time nan; it must be a time from 1800-01-01 00:00:00 to 2300-01-01 00:00:00.\n", true},
      {"JULIAN inf", with_value(state, "JULIAN", "inf"), "JULIAN the time inf; it must be a time from 1800", true},
      {"JULIAN 0", with_value(state, "JULIAN", "0"), "JULIAN the time 0; it must be a time from 1800", true},
      {"JULIAN after the weather", with_value(state, "JULIAN", "2459100"),
       "Error: The hotstart state sm.hot.state holds the state of 2020-09-07 12:00:00, after this project's weather "
       "(2020-06-01 00:00:00 to 2020-06-04 00:00:00) ends; give weather that goes on past 2020-09-07 12:00:00 to go "
       "on from it.\n",
       true},
      {"STEPS huge", with_value(state, "STEPS", "2147483647"),
       "STEPS the value 2.14748e+09; it must be a number from 0 to 1.07374e+09.\n", true},
      {"STEPS negative", with_value(state, "STEPS", "-5"), "STEPS the value -5; it must be", true},
      {"TIMESTEP nan", with_value(state, "TIMESTEP", "nan"), "TIMESTEP the value nan", true},
      {"OUTLET nan", with_value(state, "OUTLET", "nan"), "OUTLET the value nan", true},
      {"a timer nan", with_line(state, "TIMER et ", "TIMER et nan nan nan"), "TIMER et the value nan", true},
      {"a timer far away", with_line(state, "TIMER et ", "TIMER et 3600 -1e300 -1e300"),
       "TIMER et the time -1e+300; it must be a time from 2019-06-02 06:01:00 to 2021-06-03 06:01:00.\n", true},
      {"INFIL_STEPS huge", with_value(state, "INFIL_STEPS", "2147483647"), "INFIL_STEPS the value 2.14748e+09", true},
      {"INFIL_STEPS nan", with_value(state, "INFIL_STEPS", "nan"), "INFIL_STEPS the value nan", true},
      {"another scheme's state", with_value(state, "SCHEME", "RICHARDS"),
       "Note: The hotstart state sm.hot.state is not used (it holds the state of another infiltration scheme); the run "
       "starts from the map alone.\n",
       false},
      {"a map rewritten since", with_first_value(state, "FIELD surface_moisture", "0.3"),
       "Note: The hotstart state sm.hot.state is not used (the soil moisture map no longer matches it); the run starts "
       "from the map alone.\n",
       false},
      {"a soil field nan", with_first_value(state, "FIELD infil_depth", "nan"), "infil_depth the value nan", true},
      {"a moisture above saturation", with_first_value(state, "FIELD redist_theta", "1.5"),
       "redist_theta the value 1.5; it must be a number from 0.05 to 0.45.\n", true},
      {"a store inf", with_first_value(state, "STORE temper_gridded", "inf"), "temper_gridded the value inf", true},
      {"a store negative", with_first_value(state, "STORE snow_swe", "-1"), "snow_swe the value -1", true},
      {"another grid's count", with_value(state, "CELLS", "2000000000"),
       "Error: The hotstart state sm.hot.state was written for another grid (2000000000 cells; this project's has 6 "
       "cells); a run goes on only from a checkpoint of its own grid.\n",
       true},
      {"another grid of as many cells", with_value(state, "GRID", "1"),
       "Error: The hotstart state sm.hot.state was written for another grid (its 6 cells lie in other rows and columns "
       "than this project's); a run goes on only from a checkpoint of its own grid.\n",
       true},
      {"cut short inside a field", state.substr(0, state.find("\nFIELD redist_theta 1\n") + 22),
       "Error: the hotstart state sm.hot.state ends inside redist_theta, at value 1 of 6; it must hold every value and "
       "close with END.\n", true},
      {"cut short between fields", state.substr(0, state.find("FIELD redist_theta 1\n")),
       "Error: the hotstart state sm.hot.state ends after infil_rate; it must close with END.\n", true},
      {"a word for a number", with_first_value(state, "FIELD infil_depth", "wet"),
       "infil_depth the value \"wet\" (value 1 of 6), which is not a number.\n", true},
      {"a cell count no grid has", with_value(state, "CELLS", "1e300"),
       "CELLS the value 1e+300; it must be a number from 0 to 2.14748e+09.\n", true},
      {"no header", state.substr(state.find('\n') + 1),
       "Error: the hotstart state sm.hot.state begins with \"JULIAN\"; it must begin with PLUVO_HOTSTART_STATE.\n", true},
  };
  expect_each_stops_or_is_set_aside(cards, cases);
}

// The soil companion names its scheme before the grid's count of cells and gives its steps after
// it, then the moisture of the map beside it: the layout every written checkpoint has.
TEST(HotstartDamage, TheSoilCompanionNamesItsSchemeThenItsCellsAndSteps) {
  pluvo_test::scratch_dir dir;
  const std::string state = soil_state_at("2020 6 2 6 0", three_storm_cards());
  const std::string head = "\nSCHEME GREEN_AMPT_REDISTRIBUTION\nCELLS 6\nINFIL_STEPS ";
  const std::string first_field = "\nFIELD surface_moisture 1\n";
  const size_t scheme = state.find(head);
  ASSERT_NE(scheme, std::string::npos) << state.substr(0, 2000);
  const size_t steps = scheme + head.size();
  const size_t end = state.find('\n', steps);
  EXPECT_GT(std::stoi(state.substr(steps, end - steps)), 0);
  EXPECT_EQ(state.compare(end, first_field.size(), first_field), 0) << state.substr(scheme, 300);
  EXPECT_EQ(state.find("\nSCHEME ", scheme + 1), std::string::npos);
}

// The open event a companion carries is checked as it is taken up: its stage, its number, its
// place in the rain and its rates. An event that is not one of the project's storms is set aside;
// beside a soil state of another grid the run stops.
TEST(HotstartDamage, ADamagedOpenEventStopsTheRunOrIsSetAside) {
  pluvo_test::scratch_dir dir;
  const std::string cards = three_storm_cards();
  const std::string state = soil_state_at("2020 6 2 14 10", cards);
  const damage cases[] = {
      {"stage nan", with_first_value(state, "STORE event_stage", "nan"),
       "event_stage the value nan; it must be a number from 0 to 4.\n", true},
      {"event number negative", with_first_value(state, "STORE event_number", "-2"), "event_number the value -2", true},
      {"a rain record far off", with_first_value(state, "STORE precip_record_index", "-3"),
       "precip_record_index the value -3", true},
      {"a rain rate negative", with_first_value(state, "STORE cell_rain_rate", "-1"), "cell_rain_rate the value -1",
       true},
      {"a rain rate no input gives", with_first_value(state, "STORE cell_rain_rate", "1e6"),
       "cell_rain_rate the value 1e+06; it must be a number from 0 to 10000.\n", true},
      {"a rain volume below 0", with_first_value(state, "STORE rain_to_overland_volume", "-1"),
       "rain_to_overland_volume the value -1; it must be a number from 0 to 6e+09.\n", true},
      {"a stage between two", with_first_value(state, "STORE event_stage", "1.5"),
       "event_stage the value 1.5; it must be a whole number from 0 to 4.\n", true},
      {"a rain record past the storm's", with_first_value(state, "STORE precip_record_index", "500"),
       "precip_record_index the value 500; it must be a number from 0 to 4.\n", true},
      {"a peak inf", with_first_value(state, "STORE event_peak_tracked", "inf"), "event_peak_tracked the value inf",
       true},
      // The companion holds the event too: neither is used.
      {"another grid's soil state", with_value(state, "CELLS", "7"),
       "Error: The hotstart state sm.hot.state was written for another grid (7 cells; this project's has 6 cells); a "
       "run goes on only from a checkpoint of its own grid.\n",
       true},
      {"another project's storm", with_first_value(state, "STORE event_number", "7"),
       "Note: The event in the hotstart state sm.hot.state is not continued (its event is not one of this project's "
       "storms); the run starts with the next storm.\n",
       false},
  };
  expect_each_stops_or_is_set_aside(cards, cases);
}

// The sediment the overland and channel companions carry, split in a storm, is checked as it is
// taken up, and so is their clock beside the soil companion's: a value no run can hold stops the
// run, naming the companion and the store.
TEST(HotstartDamage, DamagedSedimentOrClockStopsTheRun) {
  pluvo_test::scratch_dir dir;
  write_file("land.idx", pluvo_test::strip_map("1"));
  write_file("e.cmt", pluvo_test::erosion_mapping_table());
  write_file("c.chn", pluvo_test::routed_strip_network());
  write_file("c.stm", pluvo_test::strip_stream);
  const std::string cards = three_storm_cards() +
                            "CHAN_EXPLIC\nCHANNEL_INPUT c.chn\nSTREAM_CELL c.stm\nMAPPING_TABLE e.cmt\nSOIL_EROSION 1\n"
                            "OUTLET_SED_FLUX e.sed\nSAND_SIZE 0.062\nWATER_TEMP 20\n";
  const pluvo_test::project_result first = pluvo_test::run_strip_cards(
      cards + "END_TIME 2020 6 2 14 10\nWRITE_SM_HOTSTART sm.hot\nWRITE_OV_HOTSTART ov.hot\nWRITE_CHAN_HOTSTART ch\n");
  ASSERT_FALSE(first.stopped) << first.out;
  const std::string overland = pluvo_test::read_file("ov.hot.clock"), channel = pluvo_test::read_file("ch.clock");
  const struct {
    const char* file;
    std::string text;
    const char* says;
  } cases[] = {
      {"ov.hot.clock", with_first_value(overland, "STORE vol_sed", "nan"), "ov.hot.clock gives vol_sed the value nan"},
      {"ov.hot.clock", with_first_value(overland, "STORE sed_fract", "inf"), "ov.hot.clock gives sed_fract the value inf"},
      {"ch.clock", with_first_value(channel, "STORE ch_sand_vol", "1e300"), "ch.clock gives ch_sand_vol the value 1e+300"},
      {"ch.clock", with_first_value(channel, "STORE ch_wash_vol", "-inf"), "ch.clock gives ch_wash_vol the value -inf"},
      {"ch.clock", with_first_value(channel, "STORE event_wash_out", "nan"), "ch.clock gives event_wash_out the value nan"},
      {"ov.hot.clock", with_value(overland, "JULIAN", "nan"), "ov.hot.clock gives JULIAN the time nan"},
      {"ch.clock", with_line(channel, "TIMER chan ", "TIMER chan 10 -1e300 0"), "ch.clock gives TIMER chan the time -1e+300"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    write_file("ov.hot.clock", overland);
    write_file("ch.clock", channel);
    write_file(c.file, c.text);
    const pluvo_test::project_result r =
        pluvo_test::run_strip_cards(cards + "READ_SM_HOTSTART sm.hot\nREAD_OV_HOTSTART ov.hot\nREAD_CHAN_HOTSTART ch\n");
    EXPECT_TRUE(r.stopped) << r.out;
    const bool time = std::string(c.says).find(" the time ") != std::string::npos;
    EXPECT_NE(r.out.find(std::string("Error: the hotstart state ") + c.says +
                         (time ? "; it must be a time from " : "; it must be a number from ")),
              std::string::npos)
        << r.out;
  }
}

// A tracer split in a storm: a mass or concentration the water or the soil holds is never below
// nothing (a pool a step emptied may round a hair below it). A negative one, taken up, would hand
// the water a negative concentration; it stops the run naming the companion and the store.
TEST(HotstartDamage, NegativeStoredMassesStopTheRun) {
  pluvo_test::scratch_dir dir;
  const std::string cards = pluvo_test::store_projects::tracer();
  const pluvo_test::project_result first = pluvo_test::run_strip_cards(
      cards + "END_TIME 2020 6 2 14 10\nWRITE_SM_HOTSTART sm.hot\nWRITE_OV_HOTSTART ov.hot\n");
  ASSERT_FALSE(first.stopped) << first.out;
  const std::string files[] = {"sm.hot.state", "ov.hot.clock"};
  const std::string sound[] = {pluvo_test::read_file(files[0]), pluvo_test::read_file(files[1])};
  const struct {
    const char* store;
    const char* value;
    const char* says;  // after the companion's name
  } cases[] = {
      {"soil_mass", "-1", "gives soil_mass the value -1; it must be a number from -1e-09 to 1e+30.\n"},
      {"soil_mass", "-0.001", "gives soil_mass the value -0.001; it must be a number from -1e-09 to 1e+30.\n"},
      {"soil_conc", "-1", "gives soil_conc the value -1; it must be a number from -1e-09 to 1e+30.\n"},
      {"ov_mass", "-1", "gives ov_mass the value -1; it must be a number from 0 to 1e+30.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.store) + " " + c.value);
    const std::string block = std::string("\nSTORE ") + c.store + " ";
    const size_t f = sound[0].find(block) != std::string::npos ? 0 : 1;
    ASSERT_NE(sound[f].find(block), std::string::npos) << c.store << " is in no companion";
    write_file(files[1 - f], sound[1 - f]);
    write_file(files[f], with_first_value(sound[f], block.substr(1, block.size() - 2), c.value));
    const pluvo_test::project_result r =
        pluvo_test::run_strip_cards(cards + "READ_SM_HOTSTART sm.hot\nREAD_OV_HOTSTART ov.hot\n");
    EXPECT_TRUE(r.stopped) << r.out;
    EXPECT_NE(r.out.find("Error: the hotstart state " + files[f] + " " + c.says), std::string::npos) << r.out;
  }
}

// Values a companion holds that are numbers but no soil, event or count can hold, split in a storm:
// a moisture outside the cell's residual content and porosity, a negative column of water, an event
// volume beyond what the grid can hold, and counts at the top of their range, which the next step
// would carry past it. Each stops the run; the values at the bounds go on.
TEST(HotstartDamage, ValuesPastTheirPhysicalBoundsStopTheRun) {
  pluvo_test::scratch_dir dir;
  // The continuations run a few minutes: long enough to step on what they took up.
  const std::string cards = three_storm_cards();
  const std::string state = soil_state_at("2020 6 2 14 10", cards);
  const damage cases[] = {
      {"a dry soil below its residual content", with_first_value(state, "FIELD surface_moisture", "0"),
       "surface_moisture the value 0; it must be a number from 0.0", true},
      {"a soil above its porosity", with_first_value(state, "FIELD initial_moisture_cell", "0.9"),
       "initial_moisture_cell the value 0.9; it must be a number from 0.0", true},
      // The cell's own bounds (residual content 0.05, porosity 0.45) hold; just past them stops.
      {"a soil at its residual content", with_first_value(state, "FIELD initial_moisture_cell", "0.05"), "", false},
      {"a soil at its porosity", with_first_value(state, "FIELD initial_moisture_cell", "0.45"), "", false},
      {"a soil just below its residual content", with_first_value(state, "FIELD initial_moisture_cell", "0.0499"),
       "initial_moisture_cell the value 0.0499; it must be a number from 0.05 to 0.45.\n", true},
      {"a soil just above its porosity", with_first_value(state, "FIELD initial_moisture_cell", "0.4501"),
       "initial_moisture_cell the value 0.4501; it must be a number from 0.05 to 0.45.\n", true},
      {"a negative lower layer", with_first_value(state, "FIELD sm_water_lower", "-1"),
       "sm_water_lower the value -1; it must be a number from 0 to 1e+07.\n", true},
      {"an empty lower layer", with_first_value(state, "FIELD sm_water_lower", "0"), "", false},
      {"an event volume no grid holds", with_first_value(state, "STORE rain_to_overland_volume", "1e29"),
       "rain_to_overland_volume the value 1e+29; it must be a number from 0 to 6e+09.\n", true},
      {"a count at the top of its range", with_first_value(state, "STORE event_step_count", "2147483647"),
       "event_step_count the value 2.14748e+09; it must be a number from 0 to 1.07374e+09.\n", true},
      {"an hour count at the top of its range", with_first_value(state, "STORE albedo_hour_count", "2147483647"),
       "albedo_hour_count the value 2.14748e+09; it must be a number from 0 to 1.07374e+09.\n", true},
      {"a cell's count at the top of its range", with_first_value(state, "FIELD iter_n", "2147483647"),
       "iter_n the value 2.14748e+09; it must be a number from -1.07374e+09 to 1.07374e+09.\n", true},
      // Inside the reader's old ranges, but no soil, weather or clock holds them: each ran on to a
      // NaN, a wrong peak or a wrong balance.
      {"a redistributing profile drier than its soil", with_first_value(state, "FIELD redist_theta", "0"),
       "redist_theta the value 0; it must be a number from 0.05 to 0.45.\n", true},
      {"a negative infiltrated depth", with_first_value(state, "FIELD infil_depth", "-1"),
       "infil_depth the value -1; it must be a number from 0 to 1e+07.\n", true},
      {"a negative evaporation", with_first_value(state, "STORE direct_evap_cell", "-1"),
       "direct_evap_cell the value -1; it must be a number from 0 to 1e+30.\n", true},
      {"a rain record at no time", with_first_value(state, "STORE precip_next_time", "1e30"),
       "Error: the hotstart state sm.hot.state gives precip_next_time the time 1e+30; it must be a time from "
       "1800-01-01 00:00:00 to 2300-01-01 00:00:00.\n",
       true},
      {"an event begun at no time", with_first_value(state, "STORE event_start", "-5"),
       "Error: the hotstart state sm.hot.state gives event_start the time -5; it must be a time from 1800-01-01 "
       "00:00:00 to 2300-01-01 00:00:00.\n",
       true},
      {"a ground hotter than any", with_first_value(state, "FIELD ground_temp", "1e30"),
       "ground_temp the value 1e+30; it must be a number from 150 to 400.\n", true},
      {"an albedo above 1", with_first_value(state, "STORE albedo_w_snow", "1e30"),
       "albedo_w_snow the value 1e+30; it must be a number from 0 to 1.\n", true},
      {"an air hotter than any", with_first_value(state, "STORE temper_gridded", "1e30"),
       "temper_gridded the value 1e+30; it must be a number from -100 to 100.\n", true},
      {"an evaporation rate below 0", with_first_value(state, "FIELD pot_et", "-1e-7"),
       "pot_et the value -1e-07; it must be a number from 0 to 1e+07.\n", true},
  };
  expect_each_stops_or_is_set_aside(cards + "END_TIME 2020 6 2 14 13\n", cases);
}

struct damaged_event {
  std::string state;  // ov.hot.clock as damaged
  std::string says;
};

// The project's event cut at 13:00 by its overland and channel hotstarts, then each damaged
// overland companion read back: the run stops before its first step, exit status 1, with the
// message, and leaves the companion as it was.
void expect_each_damaged_event_stops(const std::string& project,
                                     const std::function<std::vector<damaged_event>(const std::string&)>& cases) {
  write_file("first.prj", project + "END_TIME 2026 6 1 13 0\nWRITE_OV_HOTSTART ov.hot\nWRITE_CHAN_HOTSTART ch\n");
  int status = -1;
  const std::string first = pluvo_test::run_bounded(std::string(PLUVO_BINARY) + " first.prj 2>&1", status);
  ASSERT_EQ(status, 0) << first;
  write_file("second.prj", project + "READ_OV_HOTSTART ov.hot\nREAD_CHAN_HOTSTART ch\n");
  // The companion as written is taken up.
  const std::string state = pluvo_test::read_file("ov.hot.clock");
  const std::string whole = pluvo_test::run_bounded(std::string(PLUVO_BINARY) + " second.prj 2>&1", status);
  ASSERT_EQ(status, 0) << whole;
  ASSERT_NE(whole.find("elapsed time    61.00"), std::string::npos) << whole;
  for (const damaged_event& c : cases(state)) {
    SCOPED_TRACE(c.says);
    write_file("ov.hot.clock", c.state);
    const std::string out = pluvo_test::run_bounded(std::string(PLUVO_BINARY) + " second.prj 2>&1", status);
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("Error: the hotstart state ov.hot.clock gives " + c.says), std::string::npos) << out;
    EXPECT_EQ(out.find("elapsed time"), std::string::npos) << out;
    EXPECT_EQ(pluvo_test::read_file("ov.hot.clock"), c.state);
  }
}

// The demo event (no LONG_TERM) with its event books and clocks damaged with numbers no run can
// give: a stage, number or start of no event (once read as no open event, so that the storm was
// rained again on the hotstarts' water: a peak of 547 m3/s for 289), a peak beyond any outlet's,
// stores at the event's start below 0 (balance errors of tens of per cent), the step clock or the
// channel's asleep for days (peaks of 89 and 12 m3/s).
TEST(HotstartDamage, ImpossibleEventBooksOfASingleEventStopTheRun) {
  pluvo_test::scratch_dir dir;
  pluvo_test::copy_demo_project();
  expect_each_damaged_event_stops(pluvo_test::read_file("demo.prj"), [](const std::string& state) {
    return std::vector<damaged_event>{
        {with_first_value(state, "STORE event_stage", "1e6"), "event_stage the value 1e+06; it must be a number from 0 to 4.\n"},
        {with_first_value(state, "STORE event_stage", "-1"), "event_stage the value -1; it must be a number from 0 to 4.\n"},
        {with_first_value(state, "STORE event_stage", "2.5"),
         "event_stage the value 2.5; it must be a whole number from 0 to 4.\n"},
        {with_first_value(state, "STORE event_number", "1e20"),
         "event_number the value 1e+20; it must be a number from 0 to 1.07374e+09.\n"},
        {with_first_value(state, "STORE event_start", "1e6"),
         "event_start the time 1e+06; it must be a time from 1800-01-01 00:00:00 to 2300-01-01 00:00:00.\n"},
        // No discharge of the basin passes the heaviest rain any input gives, on every cell at once:
        // 10,000 mm/h on 131 km2.
        {with_first_value(state, "STORE event_peak_tracked", "1e8"),
         "event_peak_tracked the value 1e+08; it must be a number from -363889 to 363889.\n"},
        {with_first_value(state, "STORE event_peak_tracked", "5e5"),
         "event_peak_tracked the value 500000; it must be a number from -363889 to 363889.\n"},
        {with_first_value(state, "STORE outlet_discharge_before", "-5e5"),
         "outlet_discharge_before the value -500000; it must be a number from -363889 to 363889.\n"},
        {with_value(state, "OUTLET", "5e5"), "OUTLET the value 500000; it must be a number from -363889 to 363889.\n"},
        {with_first_value(state, "STORE event_ov_volume_initial", "-1e6"),
         "event_ov_volume_initial the value -1e+06; it must be a number from 0 to 1.31e+15.\n"},
        {with_first_value(state, "STORE event_chan_volume_initial", "-1"),
         "event_chan_volume_initial the value -1; it must be a number from 0 to 1.31e+15.\n"},
        {with_line(state, "TIMER step ", "TIMER step 1e6 2461193.0420138887 2461193.0423611109"),
         "TIMER step the value 1e+06; it must be a number from 30 to 30.\n"},
        {with_line(state, "TIMER chan ", "TIMER chan 1e6 2461193.0420138887 2461193.0423611109"),
         "TIMER chan the value 1e+06; it must be a number from 0 to 3600.\n"},
    };
  });
}

// Uniform rain counts its steps to the storm's end: a count past it rained on without end (a peak
// of 1804 m3/s for the 740 of the sediment demo's storm).
TEST(HotstartDamage, AUniformRainStepPastTheStormStopsTheRun) {
  pluvo_test::scratch_dir dir;
  pluvo_test::copy_demo_project();
  std::string project = pluvo_test::read_file("demo.prj");
  project.replace(project.find("PRECIP_FILE"), project.find("RAIN_THIESSEN\n") + 14 - project.find("PRECIP_FILE"),
                  "START_DATE 2026 6 1\nSTART_TIME 12 0\nPRECIP_UNIF\nRAIN_INTENSITY 50\nRAIN_DURATION 90\n");
  expect_each_damaged_event_stops(project, [](const std::string& state) {
    // 90 minutes of 30 s steps.
    return std::vector<damaged_event>{{with_first_value(state, "STORE uniform_rain_step", "1e6"),
                                       "uniform_rain_step the value 1e+06; it must be a number from 0 to 181.\n"}};
  });
}

// A flow the project names raises the outlet's bound by its largest value: a stream node's
// series that reaches 500 m3/s (after the storm) and 0.5 m3/s of base flow on each of the 40
// links add 520 to the rain's 363,889 (a stored peak between the two was refused, and a peak past
// both was taken where any named inflow kept the blanket 1e7).
TEST(HotstartDamage, ANamedInflowRaisesTheOutletsBoundByItsLargestValue) {
  pluvo_test::scratch_dir dir;
  pluvo_test::copy_demo_project();
  std::string network = pluvo_test::read_file("luxa.chn");
  network.replace(network.find("NODE 2\n"), 7, "POINTSOURCE late\nNODE 2\n");
  write_file("luxa.chn", network);
  write_file("late.ts", "PLUVO_TS\nlate\nABSOLUTE\n2026 6 1 0 00 0.0\n2026 6 2 0 00 0.0\n2026 6 3 0 00 -500.0\n"
                        "END_TS\n");
  const std::string project =
      pluvo_test::read_file("demo.prj") + "TIME_SERIES_FILE late.ts\nFIRST_ORDER_CHAN_Q 0.5\n";
  expect_each_damaged_event_stops(project, [](const std::string& state) {
    return std::vector<damaged_event>{
        {with_first_value(state, "STORE event_peak_tracked", "5e5"),
         "event_peak_tracked the value 500000; it must be a number from -364409 to 364409.\n"},
        {with_value(state, "OUTLET", "-364410"), "OUTLET the value -364410; it must be a number from -364409 to 364409.\n"}};
  });
}

// Discharge boundaries read from series at the start raise the outlet's bound by their largest
// values: 300 m3/s on a type 5 cell and 1000 ft3/s (28.3 m3/s) on a type 4 cell, both after the
// storm, add 328 to the rain's 363,889 (such projects kept the blanket 1e7).
TEST(HotstartDamage, DischargeBoundarySeriesRaiseTheOutletsBoundByTheirLargestValues) {
  pluvo_test::scratch_dir dir;
  pluvo_test::copy_demo_project();
  std::string index = pluvo_test::luxa_map("1");
  size_t row_18 = 0;
  for (int line = 0; line < 6 + 17; ++line) row_18 = index.find('\n', row_18) + 1;
  index[row_18 + 2 * 24] = '3';
  index[row_18 + 2 * 25] = '2';
  write_file("b.idx", index);
  write_file("b.cmt", "PLUVO_INDEX_MAP_TABLES\nINDEX_MAP b.idx Boundaries\nOVERLAND_BOUNDARY Boundaries\nNUM_IDS 3\n"
                      "id type value\n" + pluvo_test::table_row(1, "0 0") + pluvo_test::table_row(2, "5 1") +
                          pluvo_test::table_row(3, "4 2") + "TIME_SERIES_INDEX\nNUM_IDS 2\nid name\n     1 metres\n"
                          "     2 feet\n");
  write_file("b.ts", "PLUVO_TS\nmetres\nABSOLUTE\n2026 6 1 0 00 0.0\n2026 6 2 0 00 0.0\n2026 6 3 0 00 300.0\nEND_TS\n"
                     "PLUVO_TS\nfeet\nABSOLUTE\n2026 6 1 0 00 0.0\n2026 6 2 0 00 0.0\n2026 6 3 0 00 -1000.0\nEND_TS\n");
  const std::string project =
      pluvo_test::read_file("demo.prj") + "MAPPING_TABLE b.cmt\nOV_BOUNDARY\nTIME_SERIES_FILE b.ts\n";
  expect_each_damaged_event_stops(project, [](const std::string& state) {
    return std::vector<damaged_event>{
        {with_first_value(state, "STORE event_peak_tracked", "5e5"),
         "event_peak_tracked the value 500000; it must be a number from -364217 to 364217.\n"},
        {with_value(state, "OUTLET", "364218"), "OUTLET the value 364218; it must be a number from -364217 to 364217.\n"}};
  });
}

// The last line of a text file.
std::string last_line(const std::string& name) {
  std::string text = pluvo_test::read_file(name);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text.substr(text.rfind('\n') + 1);
}

// Water that reaches the basin otherwise than as rain raises the outlet's bound by the most its
// input gives, as read at the start (such projects kept the blanket 1e7): each input below adds
// its term to the rain's 363,889 m3/s; an OUTLET or a peak just past the sum is refused, the
// companion as written is taken and its continuation ends where the uninterrupted run ends. The
// series reach their largest values after the run, so only the bound sees them.
TEST(HotstartDamage, WaterOtherThanRainRaisesTheOutletsBoundByItsMost) {
  // The cell of row 18, column 25 (ground 349.002 m) in a map of the basin.
  const auto one_cell_map = [](char id, char elsewhere = '1') {
    std::string index = pluvo_test::luxa_map(std::string(1, elsewhere).c_str());
    size_t row_18 = 0;
    for (int line = 0; line < 6 + 17; ++line) row_18 = index.find('\n', row_18) + 1;
    index[row_18 + 2 * 24] = id;
    return index;
  };
  const std::string later = "2026 6 1 0 00 0.0\n2026 6 2 0 00 0.0\n2026 6 3 0 00 ";
  const struct {
    const char* name;
    std::function<std::string()> inputs;  // writes the input's files, returns its cards
    const char* most;                     // the bound, as the message gives it
    const char* past;                     // a value just past it
    bool carried_whole = true;            // the split carries every store of the input
  } cases[] = {
      // A pump that puts 50 m3/s on the cell.
      {"pump",
       [&] {
         write_file("pumps.txt", "18 25 TS inject\n");
         write_file("p.ts", "PLUVO_TS\ninject\nABSOLUTE\n" + later + "-50.0\nEND_TS\n");
         return std::string("TIME_SERIES_FILE p.ts\nOV_PUMP pumps.txt\n");
       },
       "363939", "363940"},
      // A point input whose second dated record gives 120 m3/s.
      {"channel point input",
       [] {
         write_file("p.dat", "NUMPT 1\nPOINT 2 1 0.0\nNRPDS 2\nINPUT 2026 6 1 0 0\n0.5\nINPUT 2026 6 3 0 0\n120.0\n");
         return std::string("CHAN_POINT_INPUT p.dat\n");
       },
       "364009", "364010"},
      // A water surface held 1 m over the cell fills its 500 m square in one 30 s step: 8,333 m3/s.
      {"held stage boundary",
       [&] {
         write_file("b.idx", one_cell_map('2'));
         write_file("b.cmt", "PLUVO_INDEX_MAP_TABLES\nINDEX_MAP b.idx Boundaries\nOVERLAND_BOUNDARY Boundaries\n"
                             "NUM_IDS 2\nid type value\n" + pluvo_test::table_row(1, "0 0") +
                                 pluvo_test::table_row(2, "2 350.002"));
         return std::string("MAPPING_TABLE b.cmt\nOV_BOUNDARY\n");
       },
       "372222", "372223"},
      // An XY boundary depth of 2 m on one cell: 16,667 m3/s.
      {"XY boundary depth",
       [&] {
         write_file("xy.txt", "XY_OV_DEPTH\n1\nCELLS at 100\n" + later + "2.0\n");
         return std::string("XYBDYINPUT_OVDEP xy.txt\n");
       },
       "380556", "380557"},
      // An overland lake standing 1.5 m over the cell at the start, all given up in one step:
      // 12,500 m3/s.
      {"overland lake",
       [&] {
         write_file("lake.map", one_cell_map('1', '0'));
         write_file("lake.txt", "PLUVO_OVERLAND_LAKE_FILE\nLAKE 1 350.502 375000\n");
         return std::string("OVERLAND_LAKE_MAP lake.map\nOVERLAND_LAKE_FILE lake.txt\n");
       },
       "376389", "376390"},
      // Conceptual stores of 100 and 20 mm, full, give 120 mm over the basin in an hour: 4,367 m3/s.
      {"conceptual groundwater",
       [] {
         write_file("cgw.txt", "PLUVO_CONCEPTUAL_GW\nslow_max 100\nfast_max 20\nslow_rate 0.01\nfast_rate 0.2\n"
                               "slow_content 0.5\nfast_content 0.5\nunderflow_percent 0.1\n");
         return std::string("CONCEPTUAL_GW cgw.txt\nLINKS luxa.lnk\n");
       },
       "368256", "368257",
       // Its stores ride in the soil companion, which a project without infiltration does not take up.
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pluvo_test::scratch_dir dir;
    pluvo_test::copy_demo_project();
    const std::string project = pluvo_test::read_file("demo.prj") + c.inputs();
    const std::string range = std::string("; it must be a number from -") + c.most + " to " + c.most + ".\n";
    std::string written;
    expect_each_damaged_event_stops(project, [&](const std::string& state) {
      written = state;
      return std::vector<damaged_event>{
          {with_value(state, "OUTLET", c.past), std::string("OUTLET the value ") + c.past + range},
          {with_first_value(state, "STORE event_peak_tracked", std::string("-") + c.past),
           std::string("event_peak_tracked the value -") + c.past + range}};
    });
    // Taken up as written, the continuation ends with the uninterrupted run's outlet discharge.
    write_file("ov.hot.clock", written);
    int status = -1;
    const std::string resumed = pluvo_test::run_bounded(std::string(PLUVO_BINARY) + " second.prj 2>&1", status);
    ASSERT_EQ(status, 0) << resumed;
    // Stores no companion read carries start afresh, and the continuation says so.
    if (!c.carried_whole) {
      EXPECT_NE(resumed.find("Note: The hotstarts do not carry the conceptual groundwater stores; this run starts "
                             "them from its inputs.\n"),
                std::string::npos)
          << resumed;
      continue;
    }
    const std::string continued = last_line("demo.hyd");
    write_file("whole.prj", project);
    const std::string whole = pluvo_test::run_bounded(std::string(PLUVO_BINARY) + " whole.prj 2>&1", status);
    ASSERT_EQ(status, 0) << whole;
    EXPECT_EQ(continued, last_line("demo.hyd"));
  }
}

// Companions of two checkpoints, the soil's at 14:10 and the land's at 14:05, are not joined into
// one state: the run stops before its first step naming both and their moments.
TEST(HotstartDamage, CompanionsOfTwoMomentsStopTheRun) {
  pluvo_test::scratch_dir dir;
  const std::string cards = three_storm_cards();
  const std::string read = "READ_SM_HOTSTART sm.hot\nREAD_OV_HOTSTART ov.hot\n";
  const pluvo_test::project_result early = pluvo_test::run_strip_cards(
      cards + "END_TIME 2020 6 2 14 5\nWRITE_SM_HOTSTART sm.hot\nWRITE_OV_HOTSTART ov.hot\n");
  ASSERT_FALSE(early.stopped) << early.out;
  const pluvo_test::project_result later = pluvo_test::run_strip_cards(
      cards + read + "END_TIME 2020 6 2 14 10\nWRITE_SM_HOTSTART later.hot\n");
  ASSERT_FALSE(later.stopped) << later.out;
  const pluvo_test::project_result r =
      pluvo_test::run_strip_cards(cards + "READ_SM_HOTSTART later.hot\nREAD_OV_HOTSTART ov.hot\n");
  EXPECT_TRUE(r.stopped) << r.out;
  EXPECT_NE(r.out.find("Error: The hotstart states later.hot.state (2020-06-02 14:11:00, step 2291) and ov.hot.clock "
                       "(2020-06-02 14:06:00, step 2286) were written at two moments; a run goes on from the "
                       "companions of one checkpoint only.\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Note:"), std::string::npos) << r.out;
}

// A hotstart into a folder that is not there stops the run at its start, not at its end.
TEST(HotstartDamage, AHotstartIntoAMissingFolderStopsAtTheStart) {
  pluvo_test::scratch_dir dir;
  pluvo_test::write_long_term_inputs(3);
  const std::string cards =
      pluvo_test::long_term_cards(pluvo_test::redistribution_soil("0.25") + "SOIL_MOIST_DEPTH 0.6\nTOP_LAYER_DEPTH 0.2\n");
  for (const char* card : {"WRITE_SM_HOTSTART nowhere/sm.hot\n", "WRITE_OV_HOTSTART nowhere/ov.hot\n"}) {
    SCOPED_TRACE(card);
    const pluvo_test::project_result r = pluvo_test::run_strip_cards(cards + card);
    EXPECT_TRUE(r.stopped);
    const std::string keyword(card, std::string(card).find(' '));
    const std::string name = std::string(card).substr(keyword.size() + 1, std::string(card).size() - keyword.size() - 2);
    EXPECT_NE(r.out.find("Error: Card " + keyword + " names the output file " + name +
                         " in the folder nowhere, which is not there; make it first, or name a folder that is. No "
                         "file was opened.\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("Running...."), std::string::npos) << r.out;
  }
}

}  // namespace
