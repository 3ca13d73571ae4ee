#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "channel/channel_method.hpp"
#include "common/scratch_dir.hpp"
#include "overland_fixture.hpp"
#include "run/event_cycle.hpp"

namespace {

using pluvo_test::due_in;
using pluvo_test::grid_spec;
using pluvo_test::make_overland_grid;

TEST(OverlandPhase, DryGridAdvancesTheClockWithoutRouting) {
  auto m = make_overland_grid(grid_spec{.cols = 3});
  pluvo_test::use_overland_scheme(*m, 2);  // would stop the run if a scheme were called
  m->rain_on = 1;
  due_in(*m, 30.0);
  pluvo::route_overland_step(*m);
  EXPECT_EQ(pluvo::error_state.error_code, 0);
  EXPECT_EQ(m->outlet_discharge, 0.0);
  EXPECT_EQ(m->overland.ov_routed_steps, 0);
  EXPECT_EQ(m->step_last_time, m->cur_julian);
  EXPECT_EQ(m->step_next_time, m->cur_julian + m->step_interval);
  // Not due: nothing happens.
  const double next = m->step_next_time;
  pluvo::route_overland_step(*m);
  EXPECT_EQ(m->step_next_time, next);
}

TEST(OverlandPhase, BooksTheOutletOutflow) {
  auto m = make_overland_grid(grid_spec{.cols = 2, .outlet_col = 2});
  m->overland.ov_depth[2] = 0.1;
  m->rain_on = 1;
  due_in(*m, 10.0);
  pluvo::route_overland_step(*m);
  const double volume = m->overland.total_discharge_volume;
  EXPECT_GT(volume, 0.0);
  EXPECT_EQ(m->overland.event_ov_outflow_volume, volume);
  EXPECT_DOUBLE_EQ(m->outlet_discharge, volume / 10.0);
  EXPECT_NEAR(m->overland.ov_depth[1] + m->overland.ov_depth[2] + volume / 100.0, 0.1, 1e-15);
  EXPECT_EQ(m->overland.ov_routed_steps, 1);
}

struct stop_case {
  const char* name;
  int scheme;
  bool nan_depth;
  bool no_slopes;
  const char* message;
};

TEST(OverlandPhase, StopsWithItsMessage) {
  const stop_case cases[] = {
      {"nan", 1, true, false,
       "A non-real overland flow water depth has been detected in cell 2 after applying overland boundary conditions and overland pumping.\n"},
      {"nan ade", 2, true, false,
       "A non-real overland flow water depth has been detected in cell 2 after applying overland boundary conditions and overland pumping.\n"},
      {"no slopes", 1, false, true, "The overland flow arrays are not set up for the 3 cells of the grid.\n"},
  };
  for (const stop_case& c : cases) {
    auto m = make_overland_grid(grid_spec{.cols = 3});
    pluvo_test::use_overland_scheme(*m, c.scheme);
    m->overland.ov_depth[1] = 0.1;
    if (c.nan_depth) m->overland.ov_depth[2] = std::numeric_limits<double>::quiet_NaN();
    if (c.no_slopes) m->slope_x.clear();
    due_in(*m, 30.0);
    testing::internal::CaptureStdout();
    pluvo::route_overland_step(*m);
    pluvo::report_error(pluvo::error_state);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.substr(0, std::strlen(c.message)), c.message) << c.name;
    EXPECT_EQ(pluvo::error_state.error_terminate, 1) << c.name;
    pluvo::error_state = pluvo::error_state_record();
  }
}

// On a grid the crew shares out in blocks, the message still names the first cell in cell order
// whose depth is not a number, wherever the others lie.
TEST(OverlandPhase, NamesTheFirstNonRealDepthOnAGridSharedOut) {
  const char* message =
      "A non-real overland flow water depth has been detected in cell 5001 after applying overland boundary conditions and overland pumping.\n";
  auto m = make_overland_grid(grid_spec{.rows = 80, .cols = 100});
  m->overland.ov_depth[1] = 0.1;
  for (int cell : {7999, 5001, 6500}) m->overland.ov_depth[cell] = std::numeric_limits<double>::quiet_NaN();
  due_in(*m, 30.0);
  testing::internal::CaptureStdout();
  pluvo::route_overland_step(*m);
  pluvo::report_error(pluvo::error_state);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.substr(0, std::strlen(message)), message);
  EXPECT_EQ(pluvo::error_state.error_terminate, 1);
}

// The only wet cell, or the only face still moving water over dry ground, may lie anywhere in a
// block of the grid the crew shares out: deep in the first block, either makes the step route
// under either scheme, and the water stays on the grid or leaves by the outlet. Found in one
// block, water or flow ends the search for it, never for the other: water in the first block and
// flow only in the last (or the reverse) still set both.
TEST(OverlandPhase, RoutesForTheOnlyWaterOrFlowDeepInABlock) {
  struct lone_case {
    const char* name;
    int scheme;
    int wet_cell, flowing_cell;  // 0: none; -k: the k-th cell from the grid's end
  };
  const lone_case cases[] = {{"explicit, wet cell", 1, 260, 0},
                             {"ade, wet cell", 2, 260, 0},
                             {"explicit, flowing face", 1, 0, 260},
                             {"ade, flowing face", 2, 0, 260},
                             {"explicit, wet first block, flowing last", 1, 5, -3},
                             {"explicit, flowing first block, wet last", 1, -3, 5}};
  for (const lone_case& c : cases) {
    auto m = make_overland_grid(grid_spec{.rows = 130, .cols = 130});  // blocks of 264 cells
    pluvo_test::use_overland_scheme(*m, c.scheme);
    const auto place = [&](int k) { return k < 0 ? m->cell_count + 1 + k : k; };
    const double depth = c.wet_cell ? 0.01 : 0.0;
    if (c.flowing_cell) m->overland.ov_qx[size_t(place(c.flowing_cell))] = 1e-6;
    if (c.wet_cell) m->overland.ov_depth[size_t(place(c.wet_cell))] = depth;
    m->rain_on = 1;
    due_in(*m, 10.0);
    pluvo::route_overland_step(*m);
    EXPECT_EQ(pluvo::error_state.error_code, 0) << c.name;
    EXPECT_EQ(m->overland.ov_routed_steps, 1) << c.name;
    EXPECT_EQ(m->overland.ov_water_on_land, c.wet_cell ? 1 : 0) << c.name;
    EXPECT_EQ(m->overland.ov_flow_present, c.flowing_cell ? 1 : 0) << c.name;
    double water = m->overland.total_discharge_volume / 100.0;
    for (int i = 1; i <= m->cell_count; i++) water += m->overland.ov_depth[i];
    EXPECT_NEAR(water, depth, 1e-15) << c.name;
  }
}

TEST(OverlandPhase, EndsTheRunoffOfASingleEvent) {
  const auto dir = pluvo::absolute_temp_directory() / ("pluvo_overland_end_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string summary = (dir / "summary.txt").string();
  auto m = make_overland_grid(grid_spec{.cols = 2});
  pluvo_test::use_channel_routing(*m, true);
  m->rain_to_overland_volume = 50.0;
  m->run_end_julian = pluvo::run_end_open;
  m->stage = pluvo::event_stage::recession;
  m->summary_fp.stream = std::fopen(summary.c_str(), "w");
  due_in(*m, 30.0);
  testing::internal::CaptureStdout();
  pluvo::route_overland_step(*m);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Rainfall for this event has ended.\n");
  std::fclose(m->summary_fp.stream);
  m->summary_fp.stream = nullptr;
  std::ifstream in(summary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "Rainfall for this event ended. Runoff is complete\n");
  // The run ends; the event closes in the event cycle's own place, later in the step.
  EXPECT_TRUE(pluvo::run_over(*m));
  EXPECT_EQ(m->stage, pluvo::event_stage::recession);
  std::filesystem::remove_all(dir);
}

TEST(OverlandPhase, LongTermClockSleepsUntilTheNextEvent) {
  auto m = make_overland_grid(grid_spec{.cols = 2});
  m->long_term = m->continuous_run_on = 1;
  m->event_number = 1;  // the first event has run: the second is next
  m->event_start_dates = {0.0, 2451500.0, 2451600.5};
  m->cur_julian = 2451545.0;
  due_in(*m, 60.0);
  pluvo::route_overland_step(*m);
  EXPECT_EQ(m->step_next_time, 2451600.5);
  EXPECT_DOUBLE_EQ(m->step_last_time, 2451600.5 - 60.0 / 86400.0);
  EXPECT_EQ(m->infil_next_time, m->step_next_time);
  EXPECT_EQ(m->infil_last_time, m->step_last_time);
}

}  // namespace
