// The scheduler of the process clocks: a family's phase says what it did, and only here do the
// clocks move on, fall asleep between the events of a long-term run and wake.
#include <algorithm>

#include "overland/overland_phases.hpp"
#include "quality/water_quality_clocks.hpp"
#include "record/model_state.hpp"
#include "run/clock.hpp"
#include "run/run_phases.hpp"
#include "soil/soil_phases.hpp"

namespace pluvo {

namespace {

// The process whose step found nothing left to do until the next event.
enum class sleeper { overland, soil };

// A clock that has just stepped: its next step lies one interval on.
void step_taken(timer t, double now) {
  t.last = now;
  t.next = now + t.interval;
}

// Julian start of the event after the current one; false when no later event comes.
bool next_event_start(const model_state& m, double& start) {
  const int e = m.event_number;
  // The start dates are numbered from 1: the event after event e starts at entry e + 1.
  if (e < 0 || size_t(e) + 1 >= m.event_start_dates.size()) return false;
  start = m.event_start_dates[size_t(e) + 1];
  return true;
}

// The surface went still: the overland clock waits at the next event's start, and the clocks of
// the processes that follow the surface water go with it.
void overland_clocks_sleep(model_state& m, double start) {
  m.step_next_time = start;
  m.step_last_time = start - m.step_interval;
  m.outlet_discharge = 0.0;

  const bool soil_columns =
      m.inf_richards_on || m.gw_simulation_on || (m.inf_redist_on && m.inf_redist_initialized);
  // The Richards columns are the soil of the run: they drain and give water to the air between
  // the storms on the hourly clock, as they do before the first, with or without water standing.
  if ((soil_columns && m.overland.ov_water_on_land) || m.inf_richards_on) {
    m.infil_next_time = m.et_next_time;
    m.infil_interval_s = m.et_interval_s;
    m.infil_interval = m.et_interval;
    m.soil_moisture_next_time = m.infil_next_time;
    if (m.soil_con_trans_on) soil_quality_follows_infiltration(m);
    m.soil_moisture_interval_s = m.infil_interval_s;
    m.soil_moisture_interval = m.infil_interval;
  } else {
    m.infil_next_time = m.step_next_time;
    m.infil_last_time = m.step_last_time;
  }

  if (m.gw_simulation_on) {
    if (m.infil_interval_s > m.gw_timestep) {
      if (!m.chan_hotstart_water) {
        m.gw_interval_s = m.gw_timestep;
        m.gw_interval = m.gw_timestep / 86400.0;
        m.gw_next_time = std::min(m.cur_julian, m.et_next_time);
      }
      m.infil_interval_s = m.gw_interval_s;
      m.infil_interval = m.gw_interval;
      m.infil_next_time = m.cur_julian + m.gw_interval;
    } else if (!m.chan_hotstart_water) {
      m.gw_interval_s = m.gw_timestep;
      m.gw_interval = m.gw_timestep / 86400.0;
      m.gw_next_time = m.cur_julian;
    }
  }

  if (m.ov_con_trans_on) {
    m.ov_con_next_time = m.infil_next_time;
    overland_quality_follows_infiltration(m, true);
    m.ov_con_interval_s = m.infil_interval_s;
    m.ov_con_interval = m.infil_interval;
    overland_quality_follows_routing(m);
  }
  if (m.overland.ov_bmp_on) {
    m.bmp_next_time = m.step_next_time;
    m.bmp_last_time = m.step_last_time;
  }
}

// The soil took in the last standing water: infiltration waits for the next storm. Its first
// update covers its own first step, not the dry hours before it: a fresh profile given the whole
// gap as one step takes in far more than its first step can.
void soil_clocks_sleep(model_state& m, double start) {
  m.infil_last_time = start;
  m.infil_next_time = m.infil_last_time + m.step_interval;
  if (m.ov_con_trans_on) {
    m.ov_con_next_time = m.infil_next_time;
    overland_quality_follows_infiltration(m, m.contam_table_on);
  }
}

// Between the events of a long-term run a process with nothing left to do lets its clock, and
// those that follow it, wait at the start of the next event.
void sleep_until_next_event(model_state& m, sleeper who) {
  double start = 0.0;
  if (who == sleeper::overland) {
    if (!next_event_start(m, start) || !overland_settles(m)) return;
    overland_clocks_sleep(m, start);
  } else {
    if (!soil_may_sleep(m) || !next_event_start(m, start)) return;
    soil_sleeps(m);
    soil_clocks_sleep(m, start);
  }
}

}  // namespace

void compute_infiltration(model_state& m) {
  if (!infiltrate(m)) return;
  step_taken(PLUVO_TIMER(m, infil), m.cur_julian);
  sleep_until_next_event(m, sleeper::soil);
}

void route_overland_step(model_state& m) {
  const overland_outcome did = route_overland_water(m);
  if (did == overland_outcome::not_due) return;
  step_taken(PLUVO_TIMER(m, step), m.cur_julian);
  if (did == overland_outcome::routed_rain_over) sleep_until_next_event(m, sleeper::overland);
}

}  // namespace pluvo
