#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "channel/channel_method.hpp"
#include "common/julian.hpp"
#include "overland/overland_water.hpp"
#include "record/model_state.hpp"
#include "run/event_cycle.hpp"
#include "run/run_phases.hpp"

namespace {

using pluvo::model_state;

constexpr double minute = 1.0 / 1440.0;

// The last of three events of a long-term run, its rain over, on a grid of 4 cells of 10 m.
std::unique_ptr<model_state> long_term_event(int event_number) {
  auto m = std::make_unique<model_state>();
  m->long_term = m->continuous_run_on = 1;
  m->run_end_julian = pluvo::run_end_open;
  m->step_interval = minute;
  m->step_interval_s = 60.0;
  m->event_count = 3;
  m->event_start_dates = {0.0, 2452000.5, 2452010.5, 2452020.5};
  m->event_number = event_number;
  m->stage = pluvo::event_stage::recession;
  m->precip_state = 3;
  m->event_cutoff_q = 0.05;
  m->outlet_discharge = 0.01;
  m->outlet_discharge_before = 0.02;  // falling
  m->time_step = 60.0;
  m->console_quiet_on = 1;  // the closing's own console line
  m->event_peak_tracked = 2.0;
  m->cell_count = 4;
  m->cell_size = 10.0;
  pluvo::size_cell_water(*m, 5);
  m->cur_julian = 2452001.0;
  m->step_next_time = m->cur_julian + minute;
  return m;
}

using pluvo::event_stage;

struct end_case {
  const char* name;
  double surface_share;  // of the event's rain still on the ground
  bool run_over;
  event_stage stage;
  const char* message;
};

TEST(EventEnd, LastEventWaitsWhileItsRainStandsOnTheSurface) {
  const end_case cases[] = {
      {"6 % on the surface", 0.06, false, event_stage::recession, ""},
      {"4 % on the surface", 0.04, true, event_stage::after_last_storm,
       "simulation ended normally; end of data for last event reached\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = long_term_event(3);
    m->rain_to_overland_volume = 1000.0;  // m3
    m->hyd_write_steps = 1000;             // what stands on the land would not lift the outlet
    for (int j = 1; j <= 4; ++j) m->overland.ov_depth[j] = c.surface_share * 1000.0 / 400.0;
    testing::internal::CaptureStdout();
    pluvo::check_event_end(*m);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    EXPECT_EQ(pluvo::run_over(*m), c.run_over);
    EXPECT_EQ(m->stage, c.stage);
    EXPECT_DOUBLE_EQ(m->surface_volume_final, c.surface_share * 1000.0);
  }
}

TEST(EventEnd, SmallPeakEndsWithTheCutoffMessage) {
  auto m = long_term_event(3);
  m->event_peak_tracked = 0.01;
  m->soil_moisture_accounting_on = 1;
  testing::internal::CaptureStdout();
  pluvo::check_event_end(*m);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "simulation ended normally; peak flow after last event fell below cutoff value.\n");
  EXPECT_TRUE(pluvo::run_over(*m));
  EXPECT_EQ(m->stage, event_stage::after_last_storm);
}

TEST(EventEnd, WindowMovesToTheNextEventOnly) {
  const struct {
    int event_number;
    bool moves;
  } cases[] = {{1, true}, {2, true}, {3, false}};
  for (const auto& c : cases) {
    auto m = long_term_event(c.event_number);
    const double before = m->step_next_time;
    testing::internal::CaptureStdout();
    pluvo::check_event_end(*m);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(m->events_done, 1);
    EXPECT_EQ(pluvo::run_over(*m), c.event_number == 3);
    if (c.moves) {
      const double next = m->event_start_dates[size_t(c.event_number) + 1];
      EXPECT_EQ(m->step_next_time, next);
      EXPECT_EQ(m->step_last_time, next - minute);
    } else {
      // After the last event there is no next one to move to.
      EXPECT_EQ(m->step_next_time, before);
    }
  }
}

TEST(EventEnd, RainingOrHighFlowKeepsTheEventOpen) {
  auto raining = long_term_event(1);
  raining->precip_state = 1;
  raining->stage = event_stage::storm;
  pluvo::check_event_end(*raining);
  auto flowing = long_term_event(1);
  flowing->outlet_discharge = 0.5;
  pluvo::check_event_end(*flowing);
  EXPECT_EQ(raining->stage, event_stage::storm);
  EXPECT_EQ(flowing->stage, event_stage::recession);
  for (const model_state* m : {raining.get(), flowing.get()}) {
    EXPECT_EQ(m->events_done, 0);
    EXPECT_FALSE(pluvo::run_over(*m));
  }
}

// Below the cut-off after its rain, an event ends once the outlet no longer rises and, under a
// peak that stayed below the cut-off (0.05 m3/s, the outlet at 0.01), no reach carries more; the
// water still on the land does not hold it open (it may take hours to reach the outlet).
TEST(EventEnd, StormWaterStillOnItsWayKeepsEveryEventOpen) {
  const struct {
    const char* name;
    int event_number;
    double land_depth;  // m on each of the 4 cells of 100 m2
    double node_q;      // m3/s at the one node of the streams
    double before_q;    // m3/s at the outlet the step before
    bool open;
  } cases[] = {
      {"20 m3 on the land, the outlet falling", 1, 0.05, 0.0, 0.02, false},
      {"8 m3 on the land: 0.01 + 8 / 300 < 0.05", 1, 0.02, 0.0, 0.02, false},
      {"a reach above the cut-off under a peak below it", 1, 0.0, 0.06, 0.02, true},
      {"a reach above the cut-off, last event", 3, 0.0, 0.06, 0.02, true},
      {"every reach below the cut-off", 3, 0.0, 0.04, 0.02, false},
      {"the outlet still rising", 1, 0.0, 0.0, 0.009, true},
      {"the outlet steady", 1, 0.0, 0.0, 0.01, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = long_term_event(c.event_number);
    m->event_peak_tracked = 0.01;
    m->time_step = 60.0;
    m->hyd_write_steps = 5;
    pluvo_test::use_channel_routing(*m, true);
    m->nlinks = 1;
    m->max_nodes = 1;
    m->nx = {0, 1};
    m->qp = {0.0, 0.0, 0.0, c.node_q};
    m->outlet_discharge_before = c.before_q;
    for (int j = 1; j <= 4; ++j) m->overland.ov_depth[j] = c.land_depth;
    testing::internal::CaptureStdout();
    pluvo::check_event_end(*m);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(pluvo::event_open(*m), c.open);
    EXPECT_EQ(pluvo::run_over(*m), !c.open && c.event_number == 3);
  }
}

// The weather data end (the hourly phase stopped its clocks): an open event closes, once, and
// the run ends, whatever the outflow; in a dry spell the run ends with no event to close. The last
// event runs on past the weather (unless a water table holds up its outflow), until its outflow
// holds steady for an hour after its rain.
TEST(EventEnd, TheEndOfTheWeatherEndsTheRunButForTheLastEvent) {
  const char* const last_ended = "simulation ended normally; end of data for last event reached\n";
  const struct {
    int event;
    event_stage before, after;
    int closed;
    const char* message;
    int water_table = 0;
  } cases[] = {
      {2, event_stage::recession, event_stage::dry_spell, 1, "End of meteorology data reached.  PLUVO terminated\n"},
      {3, event_stage::recession, event_stage::recession, 0, ""},
      {3, event_stage::storm, event_stage::storm, 0, ""},
      {3, event_stage::recession, event_stage::after_last_storm, 1, last_ended, 1},
      {2, event_stage::dry_spell, event_stage::dry_spell, 0, "End of meteorology data reached.  PLUVO terminated\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.event) + " " + c.message);
    auto m = long_term_event(c.event);
    m->stage = c.before;
    m->outlet_discharge = 0.5;  // a fixed stage keeps the outlet flowing
    m->precip_state = c.before == event_stage::storm ? 1 : 3;
    m->et_next_time = -10.0;
    m->water_table_flag = c.water_table;
    m->hmet_file = "met.kal";
    m->hmet_last_year = 2001, m->hmet_last_month = 4, m->hmet_last_day = 10, m->hmet_last_hour = 5;
    testing::internal::CaptureStdout();
    pluvo::check_event_end(*m);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    EXPECT_EQ(pluvo::run_over(*m), c.after != c.before || c.event == 2);
    EXPECT_EQ(m->stage, c.after);
    EXPECT_EQ(m->events_done, c.closed);
    if (c.after == c.before && c.event == 3) {
      EXPECT_NE(m->event_end_note.find("-The weather of met.kal ends with its record of 2001/4/10 5:00, during event 3: "), std::string::npos);
      // An hour on, the outflow has not moved: the rain over, the event is cut; while it rains it goes on.
      m->cur_julian += 1.0 / 24.0;
      m->outlet_discharge_before = m->outlet_discharge;
      testing::internal::CaptureStdout();
      pluvo::check_event_end(*m);
      const bool raining = c.before == event_stage::storm;
      EXPECT_EQ(testing::internal::GetCapturedStdout(), raining ? "" : last_ended);
      EXPECT_EQ(pluvo::run_over(*m), !raining);
      EXPECT_EQ(m->events_done, raining ? 0 : 1);
      if (!raining) {
        EXPECT_NE(m->event_end_note.find("with the outlet at 0.500 m3/s: its outflow held steady for an hour past "
                                         "the end of the weather.\n"),
                  std::string::npos)
            << m->event_end_note;
      }
    } else if (c.event == 3) {
      EXPECT_NE(m->event_end_note.find("with the outlet at 0.500 m3/s: the weather of met.kal ends, and a water table or the "
                                       "Sacramento stores hold up the outflow.\n"),
                std::string::npos)
          << m->event_end_note;
    }
  }
}

TEST(EventEnd, EndDateEndsTheRunOnTheFirstPassAfterIt) {
  const struct {
    double offset_min;
    bool over;
  } cases[] = {{-1.0, false}, {0.0, false}, {1.0, true}};
  for (const auto& c : cases) {
    auto m = long_term_event(1);
    m->precip_state = 1;        // still raining
    m->outlet_discharge = 50.0;  // and flowing
    m->end_date_on = 1;
    m->end_date_julian = m->cur_julian - c.offset_min * minute;
    pluvo::check_event_end(*m);
    EXPECT_EQ(pluvo::run_over(*m), c.over) << c.offset_min;
    EXPECT_EQ(m->events_done, c.over ? 1 : 0) << c.offset_min;
  }
}

TEST(PeakTracking, EqualDischargeKeepsTheFirstPeakTime) {
  auto m = std::make_unique<model_state>();
  const double q[] = {1.0, 3.0, 3.0, 2.0};
  for (int step = 0; step < 4; ++step) {
    m->cur_julian = 2452000.5 + step * minute;
    m->cur_minute = step;
    m->outlet_discharge = q[step];
    pluvo::track_peak_discharge(*m);
  }
  EXPECT_EQ(m->event_peak_tracked, 3.0);
  EXPECT_EQ(m->peak_minute, 1);
  EXPECT_EQ(m->event_peak_julian, 2452000.5 + minute);
}

TEST(ProgressLine, PrintsOnRoutingStepsUnlessQuiet) {
  const struct {
    int quiet, cfs, on_step;
    const char* line;
  } cases[] = {
      {0, 0, 1, "event  1 elapsed time    90.00   6/05/2001 13:30:00 Qout=      1.25000000 cms\n"},
      {0, 1, 1, "event  1 elapsed time    90.00   6/05/2001 13:30:00 Qout=     35.31466700 cfs\n"},
      {1, 0, 1, ""},
      {0, 0, 0, ""},
  };
  for (const auto& c : cases) {
    auto m = std::make_unique<model_state>();
    m->quiet_on = c.quiet;
    m->qout_cfs_on = c.cfs;
    m->event_number = 1;
    m->elapsed_min = 90.0;
    m->cur_year = 2001;
    m->cur_month = 6;
    m->cur_day = 5;
    m->cur_hour = 13;
    m->cur_minute = 30;
    m->outlet_discharge = c.cfs ? 1.0 : 1.25;
    m->cur_julian = pluvo::julian_date(2001, 6, 5, 13, 30, 0.0);
    m->step_last_time = c.on_step ? m->cur_julian : m->cur_julian - minute;
    testing::internal::CaptureStdout();
    pluvo::print_progress(*m);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
  }
}

TEST(ProgressLine, NetworkExtremesCoverTheLastLink) {
  auto m = std::make_unique<model_state>();
  m->stream_info = 1;
  m->nlinks = 2;
  m->max_nodes = 2;
  m->nx = {0, 2, 1};
  m->qp.assign(9, 0.0);
  m->yp.assign(9, 0.0);
  m->bel.assign(9, 0.0);
  // link 1: nodes 1, 2; link 2: node 1 (flat index 3 * link + node)
  m->qp[4] = 1.0, m->qp[5] = 1.0, m->qp[7] = 4.0;
  m->yp[4] = 2.0, m->yp[5] = 0.5, m->yp[7] = 0.25;
  m->quiet_on = 0;
  m->console_quiet_on = 1;  // the extremes only
  testing::internal::CaptureStdout();
  pluvo::print_progress(*m);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "    ==> Max Yp (N 1, L 1) = 2.000000\n"
            "    ==> Min Yp (N 1, L 2) = 0.250000\n"
            "    ==> Max Qp (N 1, L 2) = 4.000000\n"
            "    ==> Min Qp (N 1, L 1) = 1.000000\n");
}

}  // namespace
