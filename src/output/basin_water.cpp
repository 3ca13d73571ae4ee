// The whole basin's water, window by window: the change of every store against what entered and
// left the basin.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "output/basin_water.hpp"
#include "output/end_event.hpp"
#include "output/run_summary.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// The stores one by one (m3), in the overall balance's order.
struct basin_stores {
  double channels = 0.0, surface = 0.0, soil = 0.0, below = 0.0, aquifer = 0.0, unbooked = 0.0, snow = 0.0,
         melt = 0.0, lakes = 0.0, pipes = 0.0;
};

double stored(const model_state& m, const basin_stores& s) {
  // The Sacramento zones hold the soil's and the aquifer's water, the infiltrated water they have
  // yet to take included: what drains from the soil columns beneath is not theirs, nor are lakes
  // and pipes.
  if (m.sacramento_flag) return s.soil + s.aquifer + s.surface + s.channels + s.snow + s.melt;
  return s.channels + s.surface + s.soil + s.below + s.aquifer - s.unbooked + s.snow + s.melt + s.lakes + s.pipes;
}

// Water the streams and lakes exchanged after the aquifer's last step is in both stores: the
// aquifer has not yet given or taken it.
double unbooked_exchange(const model_state& m) {
  const aquifer_exchange p = pending_aquifer_exchange(m);
  return p.gw_to_chan - p.chan_to_gw + p.gw_to_lake - p.lake_to_gw;
}

// The soil's water now, as the run's end figures take it: the infiltration method's own store,
// the simple soil-moisture store, or the Sacramento zones' subsurface water (soil and aquifer alike).
double soil_water_now(const model_state& m) {
  if (m.sacramento_flag) return sac_subsurface_volume(m, m.watershed_area, m.cell_count);
  const double area = m.cell_size * m.cell_size;
  const size_t n = size_t(m.cell_count) + 1;
  double soil = 0.0;
  if (own_soil_water_m3(*m.infiltration, m, soil)) return soil;
  if (m.soil_moisture_accounting_on && m.sm_water_cell.size() >= n)
    for (int i = 1; i <= m.cell_count; ++i) soil += m.sm_water_cell[size_t(i)] / 100.0 * area;
  return soil;
}

basin_stores stores_now(const model_state& m) {
  basin_stores s;
  // The families' own stores as the run last had them read (read_basin_stores).
  s.channels = m.chan_volume_balanced;
  s.surface = run_end_surface_volume(m);
  s.soil = soil_water_now(m);
  s.below = water_below_the_columns(m);
  s.aquifer = m.gw_volume_balanced;
  s.unbooked = unbooked_exchange(m);
  s.snow = snow_volume_now(m);
  s.melt = melt_volume_now(m);
  s.lakes = lake_volume_now(m);
  s.pipes = m.superlink_volume;
  return s;
}

// The ponded water the soil step has evaporated (m3): the run's total and what the cells hold
// until an event's close or the run's end books it there (a continuation's total opens short of
// what its cells carry in).
double direct_evaporation_now(const model_state& m) {
  double cm = 0.0;
  for (int i = 1; i <= m.cell_count && size_t(i) < m.direct_evap_cell.size(); ++i) cm += m.direct_evap_cell[size_t(i)];
  return m.direct_evap_volume_total + cm / 100.0 * m.cell_size * m.cell_size;
}

// What has entered and left the basin since the run began (m3), in the overall balance's order.
void add_flows(const model_state& m, basin_water& b) {
  if (m.sacramento_flag) {
    // The stores' evaporation and deep recharge are the model's own run figures; their outflow
    // leaves the basin unless the channels take it, and ponded water the soil step evaporated
    // leaves it as it evaporates.
    const double a = m.watershed_area / 1000.0;
    b.in = m.rain_volume_total + m.gw_head_bound_flux + m.overland.ov_point_source_total + m.stream_point_source_total +
           m.xy_gw_gain;
    b.out = m.sac_aet_mm * a + direct_evaporation_now(m) + run_discharge_volume(m) + m.sac_runoff_mm * a -
            (m.channel_routing->routes_network ? m.sac_chan_inflow_total : 0.0) + m.sac_deep_recharge_mm * a + m.xy_gw_loss +
            m.stream_point_sink_total + m.canopy_sublimation_total;
    return;
  }
  b.in = m.rain_volume_total + m.gw_head_bound_flux + m.overland.ov_point_source_total + m.gw_to_lake_total +
         m.stream_point_source_total + boundary_gain(m);
  // Withdrawals from the stream nodes leave the basin as the outlet's water does, and the snow
  // the canopies sublimate leaves it as vapour.
  b.out = m.evap_volume_total + run_discharge_volume(m) + boundary_loss(m) + m.lake_to_gw_total +
          m.overland.lake_evap_volume + m.stream_point_sink_total + m.canopy_sublimation_total;
  if (m.ov_BMP) {
    b.in += m.overland.bmp_to_ov_total;
    b.out += m.overland.bmp_precip_total + m.overland.bmp_from_ov_total - m.overland.bmp_to_gw_total;
  }
  if (m.gw_simulation_on) {
    b.out += m.unsat_downward_volume - m.gw_recharge_total;
    if (m.ov_BMP) b.out -= m.overland.bmp_to_gw_total;
    b.out += m.gw_deep_leakage + m.gw_pumping_total;
  } else {
    b.out += (infiltrates(*m.infiltration) && !m.infiltration->holds_soil_water ? m.infil_volume_total : m.unsat_downward_volume) + m.river_to_gw_total;
    b.in += m.gw_to_river_total;
  }
  // The XY boundaries' water enters and leaves the aquifer from outside the basin.
  b.in += m.xy_gw_gain;
  b.out += m.xy_gw_loss;
}

basin_water basin_water_now(const model_state& m) {
  basin_water b;
  b.stored = stored(m, stores_now(m));
  add_flows(m, b);
  return b;
}

// The error of the water from a to b, signed as the overall error is printed: positive where
// water was lost, with the Sacramento model positive where it was made.
double signed_error(const model_state& m, double start, double in, double end, double out) {
  const double lost = (start + in) - (end + out);
  return m.sacramento_flag ? -lost : lost;
}

window_balance window_between(const model_state& m, const basin_water& a, const basin_water& b) {
  window_balance w;
  w.stored_start = a.stored;
  w.stored_end = b.stored;
  w.in = b.in - a.in;
  w.out = b.out - a.out;
  w.error = signed_error(m, w.stored_start, w.in, w.stored_end, w.out);
  w.moved = std::max(w.in, w.out);
  if (!(w.moved > 0.0)) w.moved = std::fabs(w.stored_end - w.stored_start);
  return w;
}

// The basin as the run started: marked by the set-up, or, for a run whose set-up did not mark
// it, the overall balance's starting stores with nothing moved yet.
basin_water run_start(const model_state& m) {
  if (m.basin_marks.size() >= 6) return {m.basin_marks[0], m.basin_marks[1], m.basin_marks[2]};
  return {basin_stored_at_start(m), 0.0, 0.0};
}

void mark(model_state& m, const basin_water& start, const basin_water& now) {
  m.basin_marks = {start.stored, start.in, start.out, now.stored, now.in, now.out};
}

}  // namespace

double water_below_the_columns(const model_state& m) {
  double cm = 0.0;
  for (int i = 1; i <= m.cell_count && size_t(i) < m.unsat_downward_flux.size(); ++i) cm += m.unsat_downward_flux[size_t(i)];
  return cm / 100.0 * m.cell_size * m.cell_size;
}

double aquifer_waiting_volume(const model_state& m) {
  if (!m.gw_simulation_on || m.sacramento_flag) return 0.0;
  return water_below_the_columns(m) - unbooked_exchange(m);
}

double overland_lake_start(const model_state& m) { return m.overland_lake_map_flag ? m.overland.olake_volume_initial : 0.0; }

double snow_volume_now(const model_state& m) {
  const double area = m.cell_size * m.cell_size;
  double snow = 0.0;
  if (m.snow_present && m.snow_swe.size() > size_t(m.cell_count))
    for (int i = 1; i <= m.cell_count; ++i) snow += m.snow_swe[size_t(i)] * area;
  return snow;
}

double melt_volume_now(const model_state& m) {
  const double area = m.cell_size * m.cell_size;
  double melt = 0.0;
  if (m.snow_melt_to_ov.size() > size_t(m.cell_count))
    for (int i = 1; i <= m.cell_count; ++i) melt += m.snow_melt_to_ov[size_t(i)] * area;
  return melt;
}

double lake_volume_now(const model_state& m) {
  double lakes = 0.0;
  if (m.lakes_on)
    for (int l = 1; l <= m.nlakes && size_t(l) < m.lakes.lake_volume.size(); ++l) lakes += m.lakes.lake_volume[size_t(l)];
  return lakes;
}

double boundary_gain(const model_state& m) {
  if (!(m.ov_boundary || m.ov_boundary2_on || m.ov_pump_flag)) return 0.0;
  return m.overland.ov_discharge_bound_gain + m.overland.ov_head_bound_gain;
}

double boundary_loss(const model_state& m) {
  if (!(m.ov_boundary || m.ov_boundary2_on || m.ov_pump_flag)) return 0.0;
  return m.overland.ov_slope_bound_loss + m.overland.ov_head_bound_loss + m.overland.ov_discharge_bound_loss;
}

double basin_stored_at_start(const model_state& m) {
  if (m.sacramento_flag)
    return m.soil_volume_initial_simple + m.gw_volume_initial + m.ov_volume_initial + overland_lake_start(m) +
           m.chan_volume_initial_run + m.snow_volume_initial_run;
  return m.ov_volume_initial + m.chan_volume_initial_run + m.soil_volume_initial_simple + m.gw_volume_initial +
         m.lake_volume_initial_run + overland_lake_start(m) + m.snow_volume_initial_run + m.superlink_volume_initial_run;
}

basin_water basin_water_at_end(const model_state& m) {
  basin_stores s;
  s.channels = m.chan_volume_final;
  s.surface = m.surface_volume_final;
  s.soil = m.soil_volume_final;
  s.below = water_below_the_columns(m);
  s.aquifer = m.gw_volume_final;
  s.unbooked = m.sacramento_flag ? 0.0 : unbooked_exchange(m);
  s.snow = m.snow_volume_final;
  s.melt = m.melt_volume_final;
  s.lakes = m.lake_volume_final;
  s.pipes = m.superlink_volume;
  basin_water b;
  b.stored = stored(m, s);
  add_flows(m, b);
  return b;
}

double basin_residual(const model_state& m, double initial, const basin_water& end) {
  return signed_error(m, initial, end.in, end.stored, end.out);
}

double window_balance::percent() const {
  // An error within the rounding of the sums the window reads (1e-9 of the stores and the water
  // that passed) is no error: a window in which nothing moved would otherwise read its last bits
  // as all the water moved.
  const double rounding = 1e-9 * (std::max(std::fabs(stored_start), std::fabs(stored_end)) + in + out);
  if (std::fabs(error) <= rounding) return 0.0;
  return moved > 0.0 ? error / moved * 100.0 : 0.0;
}

bool window_balance::off() const { return std::fabs(percent()) > 0.01; }

void mark_basin_start(model_state& m) {
  // The run's totals are its own part: a continuation's books open with the stores the first
  // half ended with. What a hotstart carries that the first half had already booked out (the
  // water its columns let down before the split) stands in the totals as a debit the cells
  // repay; it is neither a starting store nor this run's outflow.
  basin_water now = basin_water_now(m);
  now.stored += now.out - now.in;
  now.in = now.out = 0.0;
  mark(m, now, now);
}

void add_to_basin_start(model_state& m, double volume) {
  if (m.basin_marks.size() < 6) return;
  m.basin_marks[0] += volume;
  m.basin_marks[3] += volume;
}

window_balance close_basin_window(model_state& m, const char* name) {
  const basin_water start = run_start(m);
  const basin_water from = m.basin_marks.size() >= 6 ? basin_water{m.basin_marks[3], m.basin_marks[4], m.basin_marks[5]}
                                                      : start;
  const basin_water now = basin_water_now(m);
  const window_balance w = window_between(m, from, now);
  mark(m, start, now);
  if (w.off()) m.unclosed_windows.push_back(unclosed_text(name, w));
  return w;
}

std::string unclosed_text(const char* name, const window_balance& w) {
  char text[400];
  std::snprintf(text, sizeof text, "%.200s does not close: %.2lf m3, %.6lf percent of the %.2lf m3 that moved", name,
                w.error, w.percent(), w.moved);
  return text;
}

window_balance run_basin_balance(const model_state& m) { return window_between(m, run_start(m), basin_water_at_end(m)); }

void write_basin_lines(std::FILE* f, const window_balance& w) {
  const struct {
    const char* label;
    double value;
  } lines[] = {
      {"Whole-system stores at start=                   ", w.stored_start},
      {"Whole-system stores at end=                     ", w.stored_end},
      {"Whole-system inflow=                            ", w.in},
      {"Whole-system outflow=                           ", w.out},
      {"Whole-system balance error (m3)=                ", w.error},
  };
  for (const auto& l : lines) {
    std::fputs(l.label, f);
    std::fprintf(f, "%14.2lf\n", l.value);
  }
  std::fprintf(f, "Whole-system balance error=                     %14.6lf percent of the water moved\n", w.percent());
}

}  // namespace pluvo
