// The scheduler of the process clocks: a family's phase says what it did, and only here do the
// clocks move on, fall asleep between the events of a long-term run and wake.
#include "run/scheduler.hpp"

#include <algorithm>
#include <cmath>

#include "channel/channel_phases.hpp"
#include "common/julian.hpp"
#include "groundwater/groundwater_phases.hpp"
#include "hydromet/hydromet_phases.hpp"
#include "output/output_phases.hpp"
#include "overland/overland_phases.hpp"
#include "quality/quality_phases.hpp"
#include "quality/water_quality_clocks.hpp"
#include "record/model_state.hpp"
#include "run/clock.hpp"
#include "run/event_cycle.hpp"
#include "run/run_phases.hpp"
#include "soil/soil_phases.hpp"

namespace pluvo {

namespace {

// A clock that has just stepped: its next step lies one interval on.
void step_taken(double& last, double& next, double interval, double now) {
  last = now;
  next = now + interval;
}

// A clock of the weather's hours steps on the whole hours: taken at a start within an hour, it
// steps next at the hour after, not an hour after the start. Taken up from a checkpoint written as
// the weather ran out, it holds the hour then due as its last time and the continuation's first
// step as its next (less than an interval apart): taken there, it goes on from that hour.
void hour_taken(double& last, double& next, double interval, double now) {
  step_taken(last, next, interval, next - last < 0.5 * interval ? last : whole_hour_at_or_before(now));
}

// The process whose step found nothing left to do until the next event.
enum class sleeper { overland, soil };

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

  const bool soil_goes_on = profile_under_way(*m.infiltration, m) || m.gw_simulation_on;
  // A soil that may not sleep drains and gives water to the air between the storms on the hourly
  // clock, as it does before the first, with or without water standing.
  if ((soil_goes_on && m.overland.ov_water_on_land) || !m.infiltration->may_sleep) {
    m.infil_next_time = m.et_next_time;
    m.infil_interval_s = m.et_interval_s;
    m.infil_interval = m.et_interval;
    m.soil_moisture_next_time = m.infil_next_time;
    if (m.soil_con_trans) soil_quality_follows_infiltration(m);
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

  if (m.overland_transport_on) {
    m.ov_con_next_time = m.infil_next_time;
    overland_quality_follows_infiltration(m, true);
    m.ov_con_interval_s = m.infil_interval_s;
    m.ov_con_interval = m.infil_interval;
    overland_quality_follows_routing(m);
  }
  if (m.ov_BMP) {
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
  if (m.overland_transport_on) {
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

// Water reached the surface between events: the overland step starts again one step on, and
// the transport with it.
void overland_restarts(model_state& m) {
  m.step_last_time = m.cur_julian;
  m.step_next_time = m.cur_julian + m.step_interval;
  if (m.overland_transport_on) {
    m.ov_con_last_time = m.step_last_time;
    m.ov_con_next_time = m.step_next_time;
  }
}

// Water from the aquifer reached the surface between events: event stepping starts again now,
// with every clock that follows the surface water.
void events_restart_from_aquifer(model_state& m) {
  m.step_interval_s = m.infil_interval_s = m.time_step;
  m.step_interval = m.infil_interval = m.time_step / 86400.0;
  m.step_next_time = m.infil_next_time = m.cur_julian;
  m.step_last_time = m.infil_last_time = m.cur_julian - m.step_interval;
  if (m.soil_moisture_accounting_on) {
    m.soil_moisture_next_time = m.infil_next_time;
    m.soil_moisture_interval_s = m.infil_interval_s;
    m.soil_moisture_interval = m.infil_interval;
  }
  if (m.overland_transport_on) {
    m.ov_con_next_time = m.cur_julian;
    m.ov_con_last_time = m.step_last_time;
  }
  if (m.storm_sewer_flag) {
    m.superlink_next_time = m.cur_julian;
    m.superlink_last_time = m.step_last_time;
  }
  if (m.ov_BMP) {
    m.bmp_next_time = m.cur_julian;
    m.bmp_last_time = m.step_last_time;
  }
}

// The streams exchange with the aquifer while routing slept: it starts now, at the groundwater
// pace (the model step with channel transport) halved down to at most an hour.
void channels_wake_for_aquifer(model_state& m) {
  double s = m.chan_con_trans_on ? m.time_step : m.gw_interval_s;
  while (s > 3600.0) s *= 0.5;
  m.chan_interval_s = s;
  m.chan_interval = s / 86400.0;
  m.chan_next_time = m.cur_julian;
  m.chan_last_time = m.cur_julian - m.chan_interval;
}

// Melt water woke the dry watershed: the surface and the soil step from now as in a storm.
void events_restart_from_melt(model_state& m) {
  const double d = m.time_step / 86400.0;
  m.step_interval_s = m.infil_interval_s = m.time_step;
  m.step_interval = m.infil_interval = d;
  m.step_last_time = m.infil_last_time = m.cur_julian;
  m.step_next_time = m.infil_next_time = m.cur_julian + d;
  if (m.overland_transport_on) start_transport_clocks(m);
  if (!m.soil_moisture_accounting_on) return;
  m.soil_moisture_next_time = m.cur_julian + d;
  if (m.soil_con_trans) soil_quality_follows_infiltration(m);
  m.soil_moisture_interval = d;
  m.soil_moisture_interval_s = m.time_step;
}

// Water on the surface: the overland and infiltration windows may not reach beyond one step;
// true when the infiltration window was drawn in.
bool windows_within_one_step(model_state& m) {
  const double end = m.cur_julian + m.step_interval;
  if (m.step_next_time > end) {
    m.step_next_time = end;
    if (m.step_last_time > m.cur_julian) m.step_last_time = m.cur_julian;
  }
  if (!(m.infil_next_time > end)) return false;
  m.infil_next_time = end;
  if (m.infil_last_time > m.cur_julian) m.infil_last_time = m.cur_julian;
  return true;
}

// Water brought into sleeping channels wakes their routing: the next update comes one of
// their intervals from now, and they step with the model from then on.
void channel_routing_wakes(model_state& m) {
  m.chan_last_time = m.cur_julian;
  m.chan_next_time = m.cur_julian + m.chan_interval;
  m.chan_interval = m.step_interval;
  m.chan_interval_s = m.step_interval_s;
}


}  // namespace

// Nothing runs between events: the clock goes to one step before the next event's start, and
// the windows of the processes restart there. A long-term run's evapotranspiration and soil
// moisture need the time between storms as much as the continuous soil and groundwater do.
void turn_over_to_next_event(model_state& m) {
  if (m.infiltration->steps_between_storms || m.gw_simulation_on || m.lake_routing_active || m.continuous_run_on) return;
  if (m.ov_BMP && m.overland.bmp_keep_stepping) return;
  double start = 0.0;
  if (m.event_number >= m.event_count || !next_event_start(m, start)) return;
  const double dt = m.time_step_days;
  const double t = start - dt;
  // The clock only ever goes forward (a start not yet known leaves it where it is).
  if (!(t > m.cur_julian)) return;
  m.cur_julian = t;
  // The clock counts steps from its origin: the origin moves with the time.
  m.clock_origin_julian = t - double(m.step_count) * m.time_step_days;
  m.step_last_time = t;
  m.step_next_time = t + dt;
  m.infil_last_time = t;
  m.infil_next_time = t + dt;
  if (m.channel_routing->routes_network) {
    m.chan_last_time = t;
    m.chan_next_time = t + dt;
  }
  if (m.chan_con_trans_on || m.nutrients || m.sediment_contam) channel_gathering_restarts(m, t, t + dt);
  if (m.overland_transport_on) {
    m.ov_con_last_time = t;
    m.ov_con_next_time = std::min(t + dt, m.infil_next_time);
  }
  if (m.ov_BMP) {
    m.bmp_last_time = t;
    m.bmp_next_time = t + dt;
  }
}

void compute_infiltration(model_state& m) {
  if (!infiltrate(m)) return;
  step_taken(m.infil_last_time, m.infil_next_time, m.infil_interval, m.cur_julian);
  sleep_until_next_event(m, sleeper::soil);
}

void route_overland_step(model_state& m) {
  const overland_outcome did = route_overland_water(m);
  if (did == overland_outcome::not_due) return;
  step_taken(m.step_last_time, m.step_next_time, m.step_interval, m.cur_julian);
  if (did != overland_outcome::routed_rain_over) return;
  end_runoff_if_complete(m);
  sleep_until_next_event(m, sleeper::overland);
}

void hourly_et_and_soil_moisture(model_state& m) {
  if (compute_hourly_et(m)) hour_taken(m.et_last_time, m.et_next_time, m.et_interval, m.cur_julian);
}

void update_soil_moisture(model_state& m) {
  // The step on which the weather runs out has no hour to give the soil its evaporation: a run
  // that ends there leaves the soil's step to the run that goes on with the next hour.
  if (weather_ends_the_run(m)) return;
  const auto take_step = [&m] {
    if (soil_moisture_balance(m))
      step_taken(m.soil_moisture_last_time, m.soil_moisture_next_time, m.soil_moisture_interval, m.cur_julian);
  };
  // Taken up from such a checkpoint, the soil's clock is due at the checkpoint's last step, less
  // than a step of its own before this one: that step is taken first, to its own time, with the
  // hour this run has just read. Only on a continuation's first step: elsewhere a clock held
  // behind is the soil's own waiting.
  const double held = m.soil_moisture_next_time;
  if (m.loop_pass == 1 && m.read_sm_hotstart_flag && m.soil_moisture_accounting_on &&
      held < m.cur_julian - m.time_tolerance &&
      held > m.cur_julian - m.soil_moisture_interval - m.time_tolerance &&
      std::fabs(m.soil_moisture_last_time + m.soil_moisture_interval - held) < m.time_tolerance) {
    const double now = m.cur_julian;
    m.cur_julian = held;
    take_step();
    m.cur_julian = now;
  }
  take_step();
}

void sacramento_step(model_state& m) {
  if (sacramento_balance(m)) hour_taken(m.sac_last_time, m.sac_next_time, m.sac_interval, m.cur_julian);
}

void conceptual_gw_step(model_state& m) {
  if (conceptual_gw_balance(m)) hour_taken(m.cgw_last_time, m.cgw_next_time, m.cgw_interval, m.cur_julian);
}

void bmp_step(model_state& m) {
  if (exchange_bmp_water(m)) step_taken(m.bmp_last_time, m.bmp_next_time, m.bmp_interval, m.cur_julian);
}

void total_cell_contaminant_mass(model_state& m) {
  if (update_cell_contaminant_mass(m))
    step_taken(m.ov_con_last_time, m.ov_con_next_time, m.ov_con_interval, m.cur_julian);
}

void start_transport_clocks(model_state& m) {
  if (m.overland_transport_on) m.ov_con_interval = m.step_interval;
  start_water_quality_clocks(m);
}

void soil_temperature_clock_moves_on(model_state& m) {
  if (m.gipl_timestep_flag == 1) {
    step_taken(m.soil_temp_last_time, m.soil_temp_next_time, m.soil_temp_interval, m.cur_julian);
  } else {
    // Without a step of its own the soil temperature keeps infiltration time.
    m.soil_temp_last_time = m.infil_last_time;
    m.soil_temp_next_time = m.infil_next_time;
  }
}

void update_soil_temperature(model_state& m) {
  if (soil_temperature_step(m)) soil_temperature_clock_moves_on(m);
}

void long_term_snow_step(model_state& m) {
  const snow_step_report did = snow_hour(m);
  if (!did.taken) return;
  if (did.melt == melt_stepping::started) {
    m.melt_step_next_time = m.cur_julian;
    m.melt_step_last_time = m.cur_julian - m.melt_step_interval;
  } else if (did.melt == melt_stepping::stopped) {
    m.melt_step_next_time = m.precip_next_time;  // the melt clock waits for the next storm
  }
  step_taken(m.snow_last_time, m.snow_next_time, m.snow_interval, m.cur_julian);
}

void update_hydrometeorology(model_state& m) {
  const weather_hour did = read_weather_hour(m);
  if (did == weather_hour::read) hour_taken(m.hmet_last_time, m.hmet_next_time, m.hmet_interval, m.cur_julian);
  if (did != weather_hour::ended) return;
  // No further hour comes: the run ends with the event cycle in this same step, and nothing
  // hourly runs on a record already used (the lumped stores step with the weather's hours).
  m.hmet_next_time = stopped_with_the_weather;
  m.et_next_time = stopped_with_the_weather;
  if (m.sacramento_flag) m.sac_next_time = stopped_with_the_weather;
  if (m.conceptual_gw_flag) m.cgw_next_time = stopped_with_the_weather;
}

void apply_cell_inflows(model_state& m) {
  if (!add_cell_inflows(m)) return;
  // The soil meets the water as it meets a storm.
  if (windows_within_one_step(m)) meet_wetting(*m.infiltration, m, soil_wetting::inflow);
}

void groundwater_step(model_state& m) {
  const groundwater_step_report did = step_groundwater(m);
  if (did.surface_woke) events_restart_from_aquifer(m);
  if (did.channels_woke) channels_wake_for_aquifer(m);
  if (did.taken) step_taken(m.gw_last_time, m.gw_next_time, m.gw_interval, m.cur_julian);
}

void release_melt_and_wake(model_state& m) {
  const melt_step_report did = release_melt(m);
  if (did.melt_over) {
    // The clock waits for the next storm (the start dates are numbered from 1, the next event's
    // is entry e + 1): before the first storm entry 0 is no time, which a checkpoint refuses.
    // After the last event no storm comes: the melt clock waits for the next melt.
    double next_event = no_event_due;
    if (!next_event_start(m, next_event) || m.event_number >= m.event_count) next_event = no_event_due;
    m.melt_step_next_time = next_event;
    m.melt_step_last_time = next_event - m.step_interval;
    return;
  }
  if (!did.taken) return;
  if (did.surface_woke) events_restart_from_melt(m);
  if (did.pipes_woke) {
    m.superlink_last_time = m.cur_julian;
    m.superlink_next_time = m.cur_julian + m.step_interval;
  }
  step_taken(m.melt_step_last_time, m.melt_step_next_time, m.melt_step_interval, m.cur_julian);
}

void superlink_step(model_state& m) {
  if (!m.storm_sewer_flag) return;
  // A network that has run keeps its clock on the model's own steps.
  if (m.superlink_call_count > 0 && clock_due(m, m.superlink_next_time))
    m.superlink_next_time = m.cur_julian;
  if (superlink_wakes(m)) {
    m.superlink_interval = m.step_interval;
    m.superlink_interval_s = m.step_interval_s;
    m.superlink_next_time = m.cur_julian;
    m.superlink_last_time = m.cur_julian - m.step_interval;
  }
  const pipe_step_report did = route_superlink(m);
  if (!did.taken) return;
  step_taken(m.superlink_last_time, m.superlink_next_time, m.superlink_interval, m.cur_julian);
  if (did.surface_woke) {
    overland_restarts(m);
    if (m.ov_BMP) {
      m.bmp_last_time = m.step_last_time;
      m.bmp_next_time = m.step_next_time;
    }
  }
  if (did.channels_woke) channel_routing_wakes(m);
  if (did.sleeps) {
    m.superlink_interval = m.step_interval;
    m.superlink_interval_s = m.step_interval_s;
    m.superlink_next_time = m.step_next_time;
  }
}

void drain_network_step(model_state& m) {
  const pipe_step_report did = route_drain_network(m);
  if (!did.taken) return;
  step_taken(m.drain_last_time, m.drain_next_time, m.drain_interval, m.cur_julian);
  if (did.surface_woke) overland_restarts(m);
  if (did.channels_woke) channel_routing_wakes(m);
  if (did.sleeps) {
    m.drain_interval = m.step_interval;
    m.drain_next_time = m.step_next_time;
  }
}

void route_channels_step(model_state& m) {
  const channel_step_report did = route_channels(m);
  if (did.routed_network) book_pipe_water_routed_by_channels(m);
  if (!did.taken) return;
  step_taken(m.chan_last_time, m.chan_next_time, m.chan_interval, m.cur_julian);
  switch (did.pace) {
    case channel_pace::unchanged:
      break;
    case channel_pace::paced:
      m.chan_interval_s = did.interval_s;
      m.chan_interval = m.chan_interval_s / 86400.0;
      m.chan_next_time = m.cur_julian + m.chan_interval;
      break;
    case channel_pace::hourly:
      m.chan_interval_s = 3600.0;
      m.chan_interval = 1.0 / 24.0;
      m.chan_next_time = m.cur_julian + 1.0 / 24.0;
      break;
    case channel_pace::with_overland:
      m.chan_interval = m.step_interval;
      m.chan_next_time = m.step_next_time;
      break;
  }
}

void read_chan_point_input_step(model_state& m) {
  if (!read_chan_point_inputs(m)) return;
  // The woken channels step with the model from their first update.
  m.chan_interval = m.step_interval;
  channel_routing_wakes(m);
}

void read_omba_exchange_at_start(model_state& m) {
  // A QIR event call starts its windows at its own start.
  if (m.qir_event_num_flag) {
    const double t = m.cur_julian;
    const double dt = m.time_step_days;
    m.step_next_time = t;
    m.infil_last_time = t;
    m.chan_last_time = t;
    m.infil_next_time = t + dt;
    m.chan_next_time = t + dt;
    m.step_last_time = t - dt;
    if (m.overland_transport_on) {
      m.ov_con_next_time = t;
      m.ov_con_last_time = t - dt;
    }
  }
  read_omba_maps_at_start(m);
  take_omba_roughness(m);
}

void step_soil_water_quality(model_state& m) {
  const soil_quality_step did = move_soil_constituents(m);
  if (did.taken) soil_quality_clocks_move_on(m, did.kinetics_ticked);
}

}  // namespace pluvo
