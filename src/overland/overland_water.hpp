#pragma once
// The ponded water of the cells and the water of the channel lakes belong to the overland family.
// Another folder changes a cell's depth or a lake's volume only through these calls, each named
// for the transfer it makes. A lake transfer books its term at once (the lake's in and out totals
// since the last booking, lake_in_dv and lake_out_dv, which book_lake_exchange moves into the
// event and run totals), so lake water cannot move without being booked. A cell transfer made
// inside a per-cell loop leaves the volume to the caller's cell-ordered sum, which keeps every
// total the same on any thread count.
//
// The calls are inline: the families that call them sit beside the overland folder, not below it,
// and must not link it. Each keeps the arithmetic of the code it replaced, operation for operation.
#include <algorithm>
#include <cstddef>

#include "record/model_state.hpp"

namespace pluvo {

// ---- channel lakes ----

// Water into a lake from land, a link, a low spot or the aquifer (m3).
inline void lake_inflow(model_state& m, int lake, double v) {
  m.lakes.lake_volume[size_t(lake)] += v;
  m.lakes.lake_in_dv[size_t(lake)] += v;
}

// Water out of a lake to land, a link, a low spot or the aquifer (m3).
inline void lake_outflow(model_state& m, int lake, double v) {
  m.lakes.lake_volume[size_t(lake)] -= v;
  m.lakes.lake_out_dv[size_t(lake)] += v;
}

// Water a lake gains (v > 0) or gives (v < 0), booked on its in or out total.
inline void lake_exchange(model_state& m, int lake, double v) {
  m.lakes.lake_volume[size_t(lake)] += v;
  if (v >= 0.0)
    m.lakes.lake_in_dv[size_t(lake)] += v;
  else
    m.lakes.lake_out_dv[size_t(lake)] += -v;
}

// The lake's outlet link carries q (m3/s) for dts seconds away from the lake (q < 0: into it).
// A discharge within 1e-16 of zero moves its water without a booking, as it always has.
inline void lake_outlet_flow(model_state& m, int lake, double q, double dts) {
  m.lakes.lake_volume[size_t(lake)] -= dts * q;
  if (q > 1e-16) m.lakes.lake_out_dv[size_t(lake)] += dts * q;
  if (q < -1e-16) m.lakes.lake_in_dv[size_t(lake)] += -dts * q;
}

// Rain straight onto a channel lake (m3): lake inflow of the run, rain on lakes of the event and
// of the run.
inline void rain_into_lake(model_state& m, int lake, double v) {
  m.lakes.lake_volume[size_t(lake)] += v;
  m.lakes.lake_inflow_total += v;
  m.lakes.precip_to_lake_total += v;
  m.lakes.precip_to_lake_volume += v;
}

// A lake floods a cell: its ponded water joins the lake as inflow and the cell is cleared.
// Returns the volume taken (m3).
inline double cell_water_into_lake(model_state& m, int lake, int cell) {
  double& depth = m.overland.ov_depth[size_t(cell)];
  const double v = depth * m.cell_size * m.cell_size;
  m.lakes.lake_volume[size_t(lake)] += v;
  m.lakes.lake_flooded_volume[size_t(lake)] += v;
  m.lakes.lake_in_dv[size_t(lake)] += v;
  depth = 0.0;
  return v;
}

// Evaporation of up to e (m3) from a lake over the hour: no lake gives more than it holds.
// Returns what it gave; the caller adds the lakes' sum to the run's lake evaporation.
inline double lake_evaporation(model_state& m, int lake, double e) {
  double& v = m.lakes.lake_volume[size_t(lake)];
  const double taken = v > e ? e : v;
  v -= taken;
  m.lakes.cumulative_lake_evap[size_t(lake)] += taken;
  return taken;
}

// Moves what a lake took in and gave out since the last booking into the run's lake inflow and
// outflow and the event's lake exchange, and starts its next booking from 0.
inline void book_lake_exchange(model_state& m, int lake) {
  double& in = m.lakes.lake_in_dv[size_t(lake)];
  double& out = m.lakes.lake_out_dv[size_t(lake)];
  m.lakes.lake_inflow_total += in;
  m.overland.ov_to_lake_volume += in;
  m.overland.lake_outflow_volume += out;
  m.overland.ov_from_lake_volume += out;
  in = out = 0.0;
}

// The volume a lake starts the run with (m3); the first lake and channel steps measure its
// change from here.
inline void set_starting_lake_volume(model_state& m, int lake, double volume) {
  m.lakes.lake_volume[size_t(lake)] = volume;
  m.lakes.prevlake_volume[size_t(lake)] = volume;
  m.lakes.lake_volume_last_chan[size_t(lake)] = volume;
}

// The lakes' event figures start from 0.
inline void start_lake_event_books(model_state& m) {
  m.lakes.precip_to_lake_volume = 0.0;
  m.overland.ov_to_lake_volume = 0.0;
  m.overland.ov_from_lake_volume = 0.0;
}

// ---- ponded water of a cell (m of depth, or m3 over the cell's area) ----

// Rain, melt or exfiltration onto the cell, as a depth (m).
inline void water_depth_onto_cell(model_state& m, int cell, double depth) {
  m.overland.ov_depth[size_t(cell)] += depth;
}

// Evaporation of ponded water off the cell, as a depth (m) it holds.
inline void water_depth_off_cell(model_state& m, int cell, double depth) {
  m.overland.ov_depth[size_t(cell)] -= depth;
}

// Water v (m3) onto the cell from a pipe, a drain inlet's release, a superjunction or a low spot.
inline void water_onto_cell(model_state& m, int cell, double v, double cell_area) {
  m.overland.ov_depth[size_t(cell)] += v / cell_area;
}

// Water v (m3) over a low spot's weir off the cell; the cell never drops below dry.
inline void weir_flow_off_cell(model_state& m, int cell, double v, double cell_area) {
  m.overland.ov_depth[size_t(cell)] = std::max(m.overland.ov_depth[size_t(cell)] - v / cell_area, 0.0);
}

// The cell's ponded water is gone: taken whole by the process that calls (evaporation,
// exfiltration's sink, a lake the cell leaves, snow calibration).
inline void clear_cell_water(model_state& m, int cell) { m.overland.ov_depth[size_t(cell)] = 0.0; }

// The depth an event or the set-up starts the cell with (m): a wetland's standing water, an
// initial water surface, or dry ground.
inline void set_starting_depth(model_state& m, int cell, double depth) {
  m.overland.ov_depth[size_t(cell)] = depth;
}

// ---- the head boundaries' books (m3) ----

// A cell that holds its stage lost v (rain, exfiltration onto it) to the boundary.
inline void head_boundary_loss(model_state& m, double v) { m.overland.ov_head_bound_loss += v; }

// A cell that holds its stage gained v (water soaked in or taken from it) from the boundary.
inline void head_boundary_gain(model_state& m, double v) { m.overland.ov_head_bound_gain += v; }

// ---- the rain's share of the overland family ----

// The cells' depth and depth change (m) the rain steps need, sized to dry ground where the
// set-up left them unsized.
inline void ensure_overland_water(model_state& m, int cells) {
  for (auto* v : {&m.overland.ov_depth, &m.overland.ov_depth_change})
    if (v->size() < size_t(cells) + 1) v->assign(size_t(cells) + 1, 0.0);
}

// The rain has been settled on the cell: the depth change of its last overland step is spent.
inline void clear_depth_change(model_state& m, int cell) { m.overland.ov_depth_change[size_t(cell)] = 0.0; }

// A rain step starts every overland lake's volume change from 0.
inline void start_overland_lake_rain(model_state& m) {
  for (int l = 1; l <= m.overland.overland_lake_count; ++l) m.overland.overland_lake_records[size_t(l)].added_volume = 0.0;
}

// Rain v (m3) onto a cell of overland lake l: the lake's change, whose extent is then updated.
inline void rain_into_overland_lake(model_state& m, int l, double v) {
  m.overland.overland_lake_records[size_t(l)].added_volume += v;
  m.overland.olake_extent_update = 1;
}

// Rain v (m3) onto BMP unit u's area: the unit stores it.
inline void rain_into_bmp_unit(model_state& m, size_t u, double v) { m.overland.BMP.storage[u] += v; }

// The step's rain the BMP units stored (m3), in the event's and the run's BMP rain.
inline void book_bmp_rain(model_state& m, double v) {
  m.overland.bmp_precip_volume += v;
  m.overland.bmp_precip_total += v;
}

// ---- the surface's stepping ----

// Water reached the surface between events (melt, exfiltration, a pipe network): the overland
// phase has water to route again.
inline void water_wakes_surface(model_state& m) { m.overland.ov_water_present = 1; }

// The water that stood on the land without flowing has soaked in or evaporated: the land is dry.
inline void land_has_dried(model_state& m) { m.overland.ov_water_on_land = 0; }

}  // namespace pluvo
