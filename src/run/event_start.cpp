// The start of a rainfall event: timers restart from the clock, event accumulators and
// starting volumes are set, and the soil gets its moisture for the event.
#include <cmath>
#include <cstdio>

#include "channel/channel_services.hpp"
#include "common/process.hpp"
#include "groundwater/groundwater_phases.hpp"
#include "hydromet/hydromet_phases.hpp"
#include "input/grid_setup.hpp"
#include "output/basin_water.hpp"
#include "output/dry_spells.hpp"
#include "output/end_event.hpp"
#include "output/transport_summary.hpp"
#include "run/basin_stores.hpp"
#include "run/clock.hpp"
#include "quality/quality_services.hpp"
#include "quality/water_quality_clocks.hpp"
#include "overland/overland_phases.hpp"
#include "overland/overland_water.hpp"
#include "record/model_state.hpp"
#include "run/run_phases.hpp"
#include "run/scheduler.hpp"
#include "soil/soil_phases.hpp"

namespace pluvo {

namespace {

void restart_step_window(model_state& m) {
  // A storm opened after its start rained inside the step ending now: the step is taken whole.
  const bool late = m.event_start < m.cur_julian - m.time_tolerance;
  m.step_last_time = late ? m.cur_julian - m.step_interval : m.cur_julian;
  m.step_next_time = m.step_last_time + m.step_interval;
  m.infil_interval_s = m.step_interval_s;
  m.infil_interval = m.step_interval;
  if (m.infil_next_time > m.step_next_time + m.step_interval)
    m.infil_next_time = m.step_next_time + m.step_interval;
  if (m.overland_transport_on) copy_timer(PLUVO_TIMER(m, ov_con), PLUVO_TIMER(m, step));
  if (m.gw_simulation_on) {
    m.gw_interval_s = m.step_interval_s;
    m.gw_interval = m.step_interval;
    if (m.gw_next_time > m.step_next_time + m.step_interval)
      m.gw_next_time = m.step_next_time + m.step_interval;
  }
  if (m.soil_moisture_accounting_on) {
    m.soil_moisture_interval_s = m.infil_interval_s;
    m.soil_moisture_interval = m.infil_interval;
    m.soil_moisture_next_time = m.infil_next_time;
  }
}

// The overland water of the event's cells. The ground of a wetland is lowered once, as its water
// is first set, for the reason its water is set only once.
void set_event_water(model_state& m) {
  const event_overland_water set = set_event_overland_water(m);
  if (set.set) {
    m.ov_volume_initial += set.added;
    add_to_basin_start(m, set.added);
  }
  if (set.wetlands_filled) lower_wetland_ground(m);
}

// Long-term runs carry the columns from their last update up to the event.
void settle_richards_before_event(model_state& m) {
  if (!settle_richards_columns_before_event(m)) return;
  if (m.summary_fp.is_open())
    std::fprintf(m.summary_fp.stream, "Total evaporation at beginning of event %lf \n", m.evap_volume_total);
  if (m.infil_next_time > m.cur_julian + m.step_interval) {
    m.infil_next_time = m.cur_julian + m.step_interval;
    m.infil_last_time = m.cur_julian;
    if (m.overland_transport_on) copy_timer(PLUVO_TIMER(m, ov_con), PLUVO_TIMER(m, infil));
  }
}

void reset_event_counters(model_state& m) {
  m.event_step_count = m.loop_pass == 1 ? m.event_step_count : 1;
  m.event_peak_tracked = 0.0;
  m.event_ov_volume_initial = 0.0;
  m.event_discharge_volume = 0.0;
  open_groundwater_event_books(m);
  open_channel_event_books(m);
  m.event_peak_q = 0.0;
  open_exfiltration_event_books(m);
  open_hydromet_event_books(m);
  open_overland_event_books(m);
}

void reset_calibration_points(model_state& m) {
  if (!(m.in_hyd_location_flag == 1 && m.optimize_on == 1 && !m.optimize_sed)) return;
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
  if (!(!m.infiltration->may_sleep || m.gw_simulation_on || m.soil_moisture_accounting_on || m.overland_lake_map_flag ||
        m.wetland_on || m.overland.ov_init_depth_on || m.overland.init_elev_head_on))
    return;
  if (sum > 1e-6) count_standing_water_as_rain(m, sum);
}

// A network timer follows the step window; its last time is never moved back.
void follow_step_window(model_state& m, timer t) {
  set_interval(t, m.step_interval_s);
  t.next = m.step_next_time;
  if (t.last < m.step_last_time) t.last = m.step_last_time;
}

void restart_network_timers(model_state& m) {
  if (m.channel_routing->routes_network) copy_timer(PLUVO_TIMER(m, chan), PLUVO_TIMER(m, step));
  if (m.storm_sewer_flag) follow_step_window(m, PLUVO_TIMER(m, superlink));
  if (m.storm_drain_flag) follow_step_window(m, PLUVO_TIMER(m, drain));
  if (m.ov_BMP) {
    m.bmp_next_time = m.step_next_time;
    m.bmp_last_time = m.step_last_time;
    open_bmp_event_books(m);
  }
  if (m.permafrost_gipl_flag || m.multi_layer_infil_gipl_flag) soil_temperature_clock_moves_on(m);
}

}  // namespace

void begin_event(model_state& m) {
  if (clock_due(m, m.event_start)) open_event_books(m);
}

void open_event_books(model_state& m) {
  // The dry spell that ends here is written under one heading: its sediment and constituents
  // before the event's books open, its water once the cells' last figures are in the totals.
  // An event closed as this one is read has left its spell no time: it opens and closes here.
  write_dry_spell_heading(m, false);
  open_dry_spell_books(m);
  close_dry_spell_books(m, false);
  restart_step_window(m);
  settle_richards_before_event(m);
  open_soil_event_books(m);
  set_event_water(m);
  reset_event_counters(m);
  reset_calibration_points(m);
  compute_event_overland_volume(m);
  start_lake_event_books(m);
  open_snow_event_books(m);

  m.infiltrated_volume = 0.0;
  if (console_on(m)) std::printf("Initialized Arrays\n");
  start_event_overland_sediment(m);
  start_event_sediment(m);

  if (!m.continuous_run_on && !m.qir) {
    if (m.silent_mode != 1 && !quiet_console) std::printf("simulation duration %d minutes\n", m.total_time_min);
    m.run_end_julian = double(m.total_time_min) / 1440.0 + m.start_julian;
  }
  meet_wetting(*m.infiltration, m, soil_wetting::storm);
  restart_network_timers(m);
  start_event_channels(m);
  book_soil_water_before_event(m);
  start_transport_clocks(m);
  clear_event_water_quality(m);
  read_basin_stores(m);
  close_dry_spell_before_event(m);
}

}  // namespace pluvo
