// The most water the project's inputs can put into its streams at once, m3/s. Each term is the
// largest its input gives as read at the start (a series at its largest either way, a store's
// water all given up in one step); the terms are added as if all were at their largest together.
#include "run/outlet_bound.hpp"

#include <algorithm>
#include <cmath>

#include "common/carried_store.hpp"
#include "common/elevation_series.hpp"
#include "common/pumps.hpp"
#include "common/time_series.hpp"
#include "common/units.hpp"
#include "groundwater/groundwater_solver.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

constexpr double unbounded = HUGE_VAL;

// The flows the project names: the overland point sources' map, each stream node's POINTSOURCE
// series, the base flow of every link, the discharge boundaries' series (ft3/s for type 4).
double most_named_inflow(const model_state& m) {
  double q = 0.0;
  for (const double v : m.overland.ov_point_source_flow) q += std::fabs(v);
  for (const time_series* s : m.stream_pointsource) q += largest_magnitude(s);
  q += std::fabs(m.first_order_chan_q) * std::max(m.nlinks, 0);
  if (!m.ov_boundary) return q;
  for (int i = 1; i <= m.cell_count; ++i) {
    const int32_t type = m.overland.boundary_type[size_t(i)];
    if (type != 4 && type != 5) continue;
    const time_series* s = time_series_by_index(int32_t(std::trunc(m.overland.ov_bound_input[size_t(i)])));
    // A series not there stops the run at its first step; until then nothing bounds the flow.
    if (!s) return unbounded;
    q += largest_magnitude(s) * (type == 4 ? cubic_metres_per_cubic_foot : 1.0);
  }
  return q;
}

// The overland pumps at their largest rates either way (a negative rate adds water).
double most_pumped(const model_state& m) {
  if (!m.ov_pump_flag) return 0.0;
  double q = 0.0;
  for (const pump_record& p : m.overland.ov_pumps)
    q += p.flow_type == pump_from_time_series ? largest_magnitude(p.series)
                                              : largest_magnitude(elevation_series_at(p.elevation_series));
  return q;
}

// A water surface held over a cell fills it from dry in one step: its depth over the ground, as
// a flow over the step.
double held_surface_flow(const model_state& m, int cell, double surface_or_depth, bool stage) {
  const double depth = stage ? surface_or_depth - m.elevation[size_t(cell)] : surface_or_depth;
  return std::max(depth, 0.0) * m.cell_size * m.cell_size / m.time_step;
}

// Held stages of the overland boundary (types 2 fixed, 3 from a series) and the XY boundary
// input's depths or water surfaces. The other types let water out or move it between cells.
double most_held_surface_inflow(const model_state& m) {
  double q = 0.0;
  if (m.ov_boundary)
    for (int i = 1; i <= m.cell_count; ++i) {
      const int32_t type = m.overland.boundary_type[size_t(i)];
      const double input = m.overland.ov_bound_input[size_t(i)];
      if (type == 2) q += held_surface_flow(m, i, input, true);
      if (type == 3) q += held_surface_flow(m, i, largest_value(time_series_by_index(int32_t(std::trunc(input)))), true);
    }
  const xy_input& xy = m.xybdy_inputs;
  const bool stage = m.xybdy_ov_stage_on;
  for (const xy_point& p : xy.ovpts) q += held_surface_flow(m, p.cell, largest_value(p.series), stage);
  for (const xy_interp_cell& e : xy.ovInterpPts) {
    // A weighted mean never passes the largest of its series.
    double most = -HUGE_VAL;
    for (int k = 0; k < e.count && size_t(k) < e.series.size(); ++k) {
      const double v = largest_value(e.series[size_t(k)]);
      if (!(v <= most)) most = v;  // a nan (a series not there) is kept
    }
    if (e.count > 0) q += held_surface_flow(m, e.cell, most, stage);
  }
  return q;
}

// The channel lakes give up all they hold in one step at most; the overland lakes all the water
// of their starting extent up to their starting level.
double most_lake_release(const model_state& m) {
  double v = 0.0;
  if (m.lakes_on)
    for (int l = 1; l <= m.nlakes && size_t(l) < m.lakes.lake_volume.size(); ++l)
      v += std::max(m.lakes.lake_volume[size_t(l)], 0.0);
  const std::vector<int32_t>& lake = m.overland.oland_lake_mask;
  const std::vector<overland_lake_record>& level = m.overland.overland_lake_records;
  if (m.overland_lake_map_flag)
    for (int i = 1; i <= m.cell_count && size_t(i) < lake.size(); ++i) {
      const int32_t l = lake[size_t(i)];
      if (l > 0 && size_t(l) < level.size())
        v += std::max(level[size_t(l)].initial_wse - m.elevation[size_t(i)], 0.0) * m.cell_size * m.cell_size;
    }
  return v / m.time_step;
}

// The aquifer: its water given up in one step, what its held heads let in by Darcy through the
// four faces of each held cell (at the largest conductivity and the whole head over the lowest
// floor), its static fluxes and its wells at their largest rates.
double most_aquifer_inflow(const model_state& m) {
  if (!m.gw_simulation_on) return 0.0;
  const size_t n = size_t(std::max(m.cell_count, 0));
  if (m.gwbound.size() <= n || m.elevgw.size() <= n || m.bottom_elev.size() <= n || m.gw_hycond.size() <= n)
    return unbounded;
  double k = 0.0, floor = HUGE_VAL;
  for (size_t i = 1; i <= n; ++i) {
    k = std::max(k, m.gw_hycond[i]);
    floor = std::min(floor, m.bottom_elev[i]);
  }
  const auto darcy = [&](double head) {
    const double h = std::max(head - floor, 0.0);
    return 4.0 * k * h * h;
  };
  double q = std::max(m.gw_volume_initial, 0.0) / m.time_step;
  const double area = m.cell_size * m.cell_size;
  for (size_t i = 1; i <= n; ++i) {
    if (m.gwbound[i] == gw_fixed_head || m.gwbound[i] == gw_held_head) q += darcy(m.elevgw[i]);
    if (i < m.gw_static_flux.size()) q += std::fabs(m.gw_static_flux[i]) * area;
  }
  const xy_input& xy = m.xybdy_inputs;
  for (const xy_point& p : xy.gwpts) q += darcy(largest_value(p.series));
  for (const xy_interp_cell& e : xy.gwInterpPts)
    for (int j = 0; j < e.count && size_t(j) < e.series.size(); ++j) q += darcy(largest_value(e.series[size_t(j)]));
  return q + largest_well_rates();
}

// The conceptual stores release a share of what they hold each hour: full, they give their
// capacities (mm) over the basin in the hour.
double most_conceptual_release(const model_state& m) {
  if (!m.conceptual_gw_flag || m.cgw_params.size() < size_t(cgw_param_count)) return 0.0;
  return (m.cgw_params[cgw_slow_max] + m.cgw_params[cgw_fast_max]) * m.watershed_area / 3.6e6;
}

}  // namespace

double most_outlet_discharge(const model_state& m) {
  const double area = std::max(m.watershed_area, double(m.cell_count) * m.cell_size * m.cell_size);
  if (!(area > 0.0) || !(m.time_step > 0.0)) return carried::most_discharge;
  // The heaviest rain any input may give falls on every cell at once, and every other input is at
  // its largest: no stream of the basin carries more (a rate stored past it would be printed as
  // the event's peak).
  const double q = area * max_rain_mm_per_h / 1000.0 / 3600.0 + most_named_inflow(m) + most_pumped(m) +
                   m.chan_point_most_flow + most_held_surface_inflow(m) + most_lake_release(m) +
                   most_aquifer_inflow(m) + most_conceptual_release(m);
  // A nan (a series not there) bounds nothing.
  return q < carried::most_discharge ? q : carried::most_discharge;
}

}  // namespace pluvo
