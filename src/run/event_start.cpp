// The start of a rainfall event: timers restart from the clock, event accumulators and
// starting volumes are set, and the soil gets its moisture for the event.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "channel/channel_services.hpp"
#include "output/dry_spells.hpp"
#include "output/end_event.hpp"
#include "output/transport_summary.hpp"
#include "run/clock.hpp"
#include "quality/quality_services.hpp"
#include "quality/water_quality_clocks.hpp"
#include "overland/overland_phases.hpp"
#include "overland/overland_water.hpp"
#include "record/model_state.hpp"
#include "run/run_phases.hpp"
#include "run/scheduler.hpp"
#include "soil/infiltration_methods.hpp"
#include "soil/richards_columns.hpp"
#include "soil/soil_layers.hpp"
#include "soil/soil_services.hpp"

namespace pluvo {

namespace {

bool console_on(const model_state& m) { return !m.super_quiet_on && m.silent_mode != 1; }

void restart_step_window(model_state& m) {
  m.step_last_time = m.cur_julian;
  m.step_next_time = m.cur_julian + m.step_interval;
  m.infil_interval_s = m.step_interval_s;
  m.infil_interval = m.step_interval;
  if (m.infil_next_time > m.step_next_time + m.step_interval)
    m.infil_next_time = m.step_next_time + m.step_interval;
  if (m.ov_con_trans_on) copy_timer(PLUVO_TIMER(m, ov_con), PLUVO_TIMER(m, step));
  if (m.gw_simulation_on) {
    m.gw_interval_s = m.step_interval_s;
    m.gw_interval = m.step_interval;
    if (m.gw_next_time > m.step_next_time + m.step_interval)
      m.gw_next_time = m.step_next_time + m.step_interval;
    // The exchange the aquifer set before the event is booked to no event: it starts afresh.
    std::fill(m.qriv.begin(), m.qriv.end(), 0.0);
  }
  if (m.soil_moisture_accounting_on) {
    m.soil_moisture_interval_s = m.infil_interval_s;
    m.soil_moisture_interval = m.infil_interval;
    m.soil_moisture_next_time = m.infil_next_time;
  }
}

// Overland water of each cell for the event. The wetlands are filled to their starting depth,
// and the rest of the ground emptied, at the run's first event only: the run's initial surface
// volume was measured before, so the change is booked to it. Later events keep the water that
// stands on the cells, as a continuous run must; resetting it there would create or destroy
// water the run's books never see. The ground of a wetland is lowered once, for the same reason.
void set_event_overland_water(model_state& m) {
  if (m.inf_richards_on || m.gw_simulation_on || m.ov_point_source_on || m.inf_redist_on) return;
  const bool wetlands = m.wetland_on && !m.wetland_mask.empty();
  const bool init_map = m.overland.ov_init_depth_on || m.overland.init_elev_head_on;
  const bool first = wetlands && !m.overland.wetland_elevation_lowered;
  const int32_t n = m.cell_count;
  const int32_t wetland_count = int32_t(m.wetland_properties.size());
  const double area = m.cell_size * m.cell_size;
  const bool skip_oland = m.overland.overland_lakes_on && !m.overland.oland_lake_mask.empty();
  const bool skip_lake = !m.overland.overland_lakes_on && m.lakes_on && !m.lake_mask.empty();
  double added = 0.0;  // what the first event's setting put on the open ground
  for (int32_t j = 1; j <= n; ++j) {
    if (init_map && !m.overland.ov_event_store.empty()) m.overland.ov_event_store[j] = 0.0;
    const int32_t w = wetlands ? m.wetland_mask[j] : 0;
    const double before = m.overland.ov_depth[j];
    if (w > 0 && w < wetland_count) {
      if (first) {
        set_starting_depth(m, j, m.wetland_properties[size_t(w)][0]);
        m.elevation[j] -= m.wetland_properties[size_t(w)][7];
      }
    } else if (!init_map) {
      if (!wetlands && !m.overland.ov_event_store.empty()) m.overland.ov_event_store[j] = 0.0;
      if (first) set_starting_depth(m, j, 0.0);
    }
    const bool open_ground = !(skip_oland && m.overland.oland_lake_mask[j] != 0) && !(skip_lake && m.lake_mask[j] != 0);
    if (open_ground) added += (m.overland.ov_depth[j] - before) * area * open_share(m, j);
  }
  m.ov_volume_initial += added;
  if (first) m.overland.wetland_elevation_lowered = 1;
}

void zero_if_present(std::vector<double>& v, int32_t j) {
  if (!v.empty()) v[size_t(j)] = 0.0;
}

// The column's event books start at 0 with a flux boundary; its water is the event's starting soil.
void start_richards_column(model_state& m, int32_t j, double area) {
  if (m.inf_rich.size() <= size_t(j) || m.numcells.size() <= size_t(j)) return;
  m.inf_rich[size_t(j)] = 0.0;
  m.bound_type[size_t(j)] = 1;
  m.soil_volume_initial += column_water_cm(m, j) / 100.0 * area;
  m.richards_cells_start += std::max(m.numcells[size_t(j)] - 1, 0);
  if (m.long_term_on && m.soil_moist_depth_cm > 0.0) m.initial_soil_water += column_wetness(m, j, m.soil_moist_depth_cm);
  m.dtr[size_t(j)] = std::min(m.dtr[size_t(j)], m.infil_interval_s / 3600.0);
}

// Long-term runs carry the columns from their last update up to the event.
void settle_richards_before_event(model_state& m) {
  if (!m.long_term_on || !m.inf_richards_on || m.loop_pass == 1) return;
  const double area = m.cell_size * m.cell_size;
  const double evaporated = solve_richards_columns(m, (m.cur_julian - m.infil_last_time) * 86400.0);
  m.soil_evap_depth = evaporated;
  m.evap_volume_total += evaporated * area;
  if (m.summary_fp.is_open())
    std::fprintf(m.summary_fp.stream, "Total evaporation at beginning of event %lf \n", m.evap_volume_total);
  m.evap_volume_event = 0.0;
  double infiltrated = 0.0;
  for (int32_t j = 1; j <= m.cell_count; ++j) infiltrated += m.infil_depth[size_t(j)] - m.infil_depth_prev[size_t(j)];
  m.infil_volume_total += infiltrated * area;
  if (m.infil_next_time > m.cur_julian + m.step_interval) {
    m.infil_next_time = m.cur_julian + m.step_interval;
    m.infil_last_time = m.cur_julian;
    if (m.ov_con_trans_on) copy_timer(PLUVO_TIMER(m, ov_con), PLUVO_TIMER(m, infil));
  }
}

void reset_cell_infiltration(model_state& m) {
  const int32_t n = m.cell_count;
  const double area = m.cell_size * m.cell_size;
  for (int32_t j = 1; j <= n; ++j) {
    if (m.green_ampt_on || m.inf_layered_soil_on || m.inf_richards_on) {
      zero_if_present(m.infil_depth, j);
      zero_if_present(m.infil_depth_prev, j);
    }
    if (m.inf_layered_soil_on) zero_if_present(m.wetdep, j);
    if (m.inf_layered_soil_on || m.inf_richards_on) zero_if_present(m.infil_rate, j);
    if (m.inf_richards_on) {
      if (m.long_term_on) move_cm_to_total(m.direct_evap_cell, j, area, m.direct_evap_volume_total);
      start_richards_column(m, j, area);
      if (!m.gw_simulation_on) move_cm_to_total(m.unsat_downward_flux, j, area, m.unsat_downward_volume);
    }
    if (m.interception_on) zero_if_present(m.interception_depth, j);
  }
}

void reset_event_counters(model_state& m) {
  m.event_step_count = m.loop_pass == 1 ? m.event_step_count : 1;
  m.infil_step_count = 1;
  m.event_peak_tracked = 0.0;
  m.xsec_table_exceeded = 0;
  m.rain_to_overland_volume = 0.0;
  m.event_ov_volume_initial = 0.0;
  m.event_discharge_volume = 0.0;
  // The exchange not yet booked was made before the event, which holds its water already: the
  // aquifer's next step books it to the run, and this event starts short of it.
  const aquifer_exchange pending = pending_aquifer_exchange(m);
  m.gw_to_chan_volume = -pending.gw_to_chan;
  m.chan_to_gw_volume = -pending.chan_to_gw;
  m.gw_to_lake_volume = -pending.gw_to_lake;
  m.lake_to_gw_volume = -pending.lake_to_gw;
  open_channel_event_books(m);
  m.event_peak_q = 0.0;
  m.exfiltrated_volume_start = m.exfiltrated_volume_total;
  m.exfiltrated_volume = 0.0;
  m.intercepted_volume_start = m.intercepted_volume;
  open_overland_event_books(m);
  m.awaiting_first_rain = 1;
  m.rain_rate_sum = 0.0;
}

void reset_calibration_points(model_state& m) {
  if (!(m.hyd_location_on == 1 && m.optimize_on == 1 && !m.optimize_sed_on)) return;
  const int32_t points = m.hydrograph_link_count;
  for (int32_t i = 1; i <= points; ++i) {
    if (size_t(i) < m.point_peak_discharge.size()) m.point_peak_discharge[size_t(i)] = 0.0;
    if (size_t(i) < m.point_event_volume.size()) m.point_event_volume[size_t(i)] = 0.0;
    calibration_results* r = m.external_results;
    if (r && size_t(i) < r->point_peaks.size() && size_t(i) < r->point_volumes.size()) {
      r->point_peaks[size_t(i)] = -999.99;
      r->point_volumes[size_t(i)] = -999.99;
    }
  }
}

// The water standing on the ground as the event starts. Under the processes that keep water on
// the ground from the run's start, it also counts as the event's first rain.
void compute_event_overland_volume(model_state& m) {
  const int32_t n = m.cell_count;
  const double area = m.cell_size * m.cell_size;
  double sum = 0.0;
  // A lake's water over every cell of its present extent, as the event's end counts it: the
  // cells it took since the run began handed it their depth.
  for (int32_t j = 1; j <= n; ++j)
    sum += in_overland_lake(m, j) ? overland_lake_cell_water(m, j, area) : m.overland.ov_depth[size_t(j)] * area * open_share(m, j);
  m.event_ov_volume_initial = sum;
  if (!(m.inf_richards_on || m.gw_simulation_on || m.soil_moisture_accounting_on || m.overland.overland_lakes_on ||
        m.wetland_on || m.overland.ov_init_depth_on || m.overland.init_elev_head_on))
    return;
  if (sum > 1e-6) {
    m.awaiting_first_rain = 0;
    m.rain_rate_sum = sum;
  }
}

// The channel lakes' water at the event's start, and their event figures from 0.
void start_event_lakes(model_state& m) {
  if (!m.lakes_on) return;
  start_lake_event_books(m);
  m.overland.lake_evap_volume_start = m.overland.lake_evap_volume;
  double held = 0.0;
  for (int32_t l = 1; l <= m.nlakes && size_t(l) < m.lakes.lake_volume.size(); ++l) held += m.lakes.lake_volume[size_t(l)];
  m.lake_initial_volume = held;
}

// Snow and melt water at the event's start, for the event's balance. The pack's liquid water
// is part of its water equivalent already.
void start_event_snow(model_state& m) {
  m.snow_volume_initial = 0.0;
  m.melt_volume = 0.0;
  const size_t n = size_t(m.cell_count) + 1;
  const double area = m.cell_size * m.cell_size;
  for (int32_t j = 1; j <= m.cell_count; ++j) {
    if (m.lakes_on && m.lake_mask.size() >= n && m.lake_mask[size_t(j)] > 0) continue;
    if (m.snow_present && m.snow_swe.size() >= n) m.snow_volume_initial += m.snow_swe[size_t(j)] * area;
    if (m.long_term_on && m.snow_melt_to_ov.size() >= n) m.melt_volume += m.snow_melt_to_ov[size_t(j)] * area;
  }
}

// What soaked in, evaporated from the ponds or left the soil's bottom before the event is the
// dry spell's: the cells' figures go to the run's totals, and the event's recharge counts from here.
void book_soil_water_before_event(model_state& m) {
  const double area = m.cell_size * m.cell_size;
  double waiting = 0.0;
  for (int32_t j = 1; j <= m.cell_count; ++j) {
    if (m.long_term_on) move_cm_to_total(m.direct_evap_cell, j, area, m.direct_evap_volume_total);
    if (!m.gw_simulation_on) move_cm_to_total(m.unsat_downward_flux, j, area, m.unsat_downward_volume);
    else if (size_t(j) < m.unsat_downward_flux.size()) waiting += m.unsat_downward_flux[size_t(j)] / 100.0 * area;
  }
  // The downward water still waiting for the aquifer left the columns before the event: the
  // aquifer's next step books it, and the event's recharge starts past it.
  m.unsat_downward_volume_start = m.unsat_downward_volume + waiting;
}

// The pipe networks' event figures count from the event's start, with the water the pipes hold.
void start_event_pipes(model_state& m) {
  m.ov_to_superlink_volume = m.superlink_to_chan_volume = m.superlink_to_ov_volume = 0.0;
  m.gw_to_tile_volume = m.drain_to_superlink_volume = 0.0;
  m.ov_to_drain_volume = m.drain_to_ov_volume = m.drain_to_chan_volume = m.gw_to_drain_tile_volume = 0.0;
  // Before the network's first step it holds what its set-up gave it.
  if (m.storm_sewer_on && m.superlink_call_count > 0) m.superlink_initial_volume = m.superlink_volume;
}

// A network timer follows the step window; its last time is never moved back.
void follow_step_window(model_state& m, timer t) {
  set_interval(t, m.step_interval_s);
  t.next = m.step_next_time;
  if (t.last < m.step_last_time) t.last = m.step_last_time;
}

void restart_network_timers(model_state& m) {
  if (m.chan_explic_on == 1) copy_timer(PLUVO_TIMER(m, chan), PLUVO_TIMER(m, step));
  if (m.storm_sewer_on) {
    if (m.superlink_call_count > 0) m.superlink_call_count = 1;
    follow_step_window(m, PLUVO_TIMER(m, superlink));
    m.superlink_running = 1;
  }
  if (m.storm_drain_on) follow_step_window(m, PLUVO_TIMER(m, drain));
  if (m.overland.ov_bmp_on) {
    m.bmp_next_time = m.step_next_time;
    m.bmp_last_time = m.step_last_time;
    open_bmp_event_books(m);
  }
  if (m.permafrost_gipl_flag || m.multi_layer_infil_gipl_flag) {
    if (m.gipl_state.column_step_count > 0) m.gipl_state.column_step_count = 1;
    soil_temperature_clock_moves_on(m);
  }
}

}  // namespace

void begin_event(model_state& m) {
  if (!(std::fabs(m.cur_julian - m.event_start) < m.time_tolerance)) return;
  // The dry spell that ends here is written under one heading: its sediment and constituents
  // before the event's books open, its water once the cells' last figures are in the totals.
  // An event closed as this one is read has left its spell no time: it opens and closes here.
  write_dry_spell_heading(m, false);
  open_dry_spell_books(m);
  close_dry_spell_books(m, false);
  m.overland.ov_water_present = 1;
  restart_step_window(m);
  settle_richards_before_event(m);
  if (m.inf_richards_on) {
    m.initial_soil_water = 0.0;
    m.soil_volume_initial = 0.0;
    m.richards_cells_start = 0;
    m.gw_to_unsat_event_volume = 0.0;
  }
  if (m.sacramento_on) {
    m.sac_infil_volume = m.sac_evap_volume = m.sac_baseflow_volume = 0.0;
    m.subsurface_volume_event_start = sac_subsurface_volume(m, m.watershed_area, m.cell_count);
  }
  set_event_overland_water(m);
  reset_cell_infiltration(m);
  if (m.inf_richards_on && m.long_term_on && m.cell_count > 0) m.initial_soil_water /= m.cell_count;
  reset_event_counters(m);
  reset_calibration_points(m);
  compute_event_overland_volume(m);
  start_event_lakes(m);
  start_event_snow(m);

  m.infiltrated_volume = 0.0;
  // Until rain reaches the ground the event's rain began with its first step, as it does for water
  // standing on the ground or a storm that falls as snow.
  m.rain_start_min = m.elapsed_min;
  m.rain_step_count = 0;
  m.precip_record_index = 1;
  if (console_on(m)) std::printf("Initialized Arrays\n");
  start_event_overland_sediment(m);
  start_event_sediment(m);

  if (!m.long_term_on && !m.qir_mode) {
    if (m.silent_mode != 1) std::printf("simulation duration %d minutes\n", m.total_time_min);
    m.run_end_julian = double(m.total_time_min) / 1440.0 + m.start_julian;
  }
  if (m.inf_redist_on) start_redistribution(m);
  if (m.inf_layered_soil_on && m.long_term_on) start_layered_soil(m);
  restart_network_timers(m);
  start_event_pipes(m);
  start_event_channels(m);
  book_soil_water_before_event(m);
  start_transport_clocks(m);
  clear_event_water_quality(m);
  close_dry_spell_before_event(m);
}

}  // namespace pluvo
