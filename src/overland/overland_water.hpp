#pragma once
// The ponded water of the cells and the water of the channel lakes belong to the overland family.
// Another folder changes a cell's depth or a lake's volume only through these calls, each named
// for the transfer it makes. A lake transfer books its term at once (the lake's in and out totals
// since the last booking, lake_in_dv and lake_out_dv, which book_lake_exchange moves into the
// event and run totals), so lake water cannot move without being booked. A cell transfer says
// what moved; the family that moves it books it in its own totals.
//
// The calls are inline: the families that call them sit beside the overland folder, not below it,
// and must not link it. Each keeps the arithmetic of the code it replaced, operation for operation.
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "common/error_state.hpp"
#include "common/parallel_fill.hpp"
#include "common/parallel_team.hpp"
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

// Seepage through a lake's bed: water into it from the aquifer, or out of it into the aquifer
// (m3). Booked with the lake's other water, and apart as the aquifer's share.
inline void lake_seepage_in(model_state& m, int lake, double v) {
  lake_inflow(m, lake, v);
  if (size_t(lake) < m.lakes.lake_gw_in_dv.size()) m.lakes.lake_gw_in_dv[size_t(lake)] += v;
}

inline void lake_seepage_out(model_state& m, int lake, double v) {
  lake_outflow(m, lake, v);
  if (size_t(lake) < m.lakes.lake_gw_out_dv.size()) m.lakes.lake_gw_out_dv[size_t(lake)] += v;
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

// Evaporation of up to e (m3) from a lake over the hour: no lake gives more than it holds.
// Returns what it gave; the caller books the lakes' sum with book_lake_evaporation.
inline double lake_evaporation(model_state& m, int lake, double e) {
  double& v = m.lakes.lake_volume[size_t(lake)];
  const double taken = v > e ? e : v;
  v -= taken;
  m.lakes.cumulative_lake_evap[size_t(lake)] += taken;
  return taken;
}

// Moves what a lake took in and gave out since the last booking into the run's lake inflow and
// outflow and the event's lake exchange, and starts its next booking from 0. The event's lines
// with the land leave out the seepage, which the aquifer's lines of the event hold: counted on
// both, the land's lines would not close.
inline void book_lake_exchange(model_state& m, int lake) {
  double& in = m.lakes.lake_in_dv[size_t(lake)];
  double& out = m.lakes.lake_out_dv[size_t(lake)];
  double seeped_in = 0.0, seeped_out = 0.0;
  if (size_t(lake) < m.lakes.lake_gw_in_dv.size() && size_t(lake) < m.lakes.lake_gw_out_dv.size()) {
    std::swap(seeped_in, m.lakes.lake_gw_in_dv[size_t(lake)]);
    std::swap(seeped_out, m.lakes.lake_gw_out_dv[size_t(lake)]);
  }
  m.lakes.lake_inflow_total += in;
  m.overland.ov_to_lake_volume += in - seeped_in;
  m.overland.lake_outflow_volume += out;
  m.overland.ov_from_lake_volume += out - seeped_out;
  in = out = 0.0;
}

// The lakes' water, extents and books sized for a run's lakes (lakes elements), all 0.
inline void size_lake_water(model_state& m, size_t lakes) {
  for (auto* v : {&m.lakes.lake_volume, &m.lakes.prevlake_volume, &m.lakes.lake_volume_last_chan, &m.lakes.lake_area,
                  &m.lakes.lake_elev, &m.lakes.cumulative_lake_evap, &m.lakes.lake_in_dv, &m.lakes.lake_out_dv,
                  &m.lakes.lake_gw_in_dv, &m.lakes.lake_gw_out_dv})
    v->assign(lakes, 0.0);
}

// The volume a lake starts the run with (m3); the first lake and channel steps measure its
// change from here.
inline void set_starting_lake_volume(model_state& m, int lake, double volume) {
  m.lakes.lake_volume[size_t(lake)] = volume;
  m.lakes.prevlake_volume[size_t(lake)] = volume;
  m.lakes.lake_volume_last_chan[size_t(lake)] = volume;
}

// ---- ponded water of a cell (m of depth) ----
// Whether the overland scheme reads the cells' depth change (ov_depth_change): ADE does, and so
// does the explicit scheme's path for overland lakes; its other paths never do, and a million
// cells' array of zeros is 8 MB they do without.
inline bool scheme_reads_depth_change(const model_state& m) {
  return m.overtype != overland_method::explicit_faces || m.overland_lake_map_flag != 0;
}

// A caller says what moved; the family that moves the water books it in its own totals (m3). A
// caller that reckons in m3 passes the depth it makes over the area it spreads over, so each
// caller keeps its own arithmetic to the last bit.

// Water onto cells first..last of a pass that clears each cell's depth change: each cell's depth
// (m) from depth_of(c), its depth after it given to after(c, depth). The same operations in the
// same order as clear_depth_change and give_cell_water, cell by cell, on the arrays themselves:
// through the record each cell's sum went to memory and back and each array was looked up again
// after every write.
template <class DepthOf, class After>
inline void give_block_water(model_state& m, int first, int last, DepthOf&& depth_of, After&& after) {
  double* depth = m.overland.ov_depth.data();
  double* change = holds(m.overland.ov_depth_change, last) ? m.overland.ov_depth_change.data() : nullptr;
  for (int c = first; c <= last; c++) {
    const double d = depth_of(c);
    if (change) change[size_t(c)] = 0.0;
    after(c, depth[size_t(c)] += d);
  }
}

// Water onto the cell, as a depth (m; a negative depth is water the caller draws off). Returns
// the cell's depth after it.
inline double give_cell_water(model_state& m, int cell, double depth) { return m.overland.ov_depth[size_t(cell)] += depth; }

// A depth (m) the caller has measured against what the cell holds leaves it.
inline void take_cell_water(model_state& m, int cell, double depth) { m.overland.ov_depth[size_t(cell)] -= depth; }

// Up to the wanted depth (m) leaves the cell, which never drops below dry. Returns the depth taken.
inline double take_cell_water_up_to(model_state& m, int cell, double wanted) {
  double& h = m.overland.ov_depth[size_t(cell)];
  const double taken = wanted < h ? wanted : h;
  h -= taken;
  return taken;
}

// All the cell's ponded water leaves it (a round-off below dry comes back to dry). Returns the
// depth taken.
inline double take_all_cell_water(model_state& m, int cell) {
  double& h = m.overland.ov_depth[size_t(cell)];
  const double taken = h;
  h = 0.0;
  return taken;
}

// The depth an event or the set-up starts the cell with (m): a wetland's standing water, an
// initial water surface, or dry ground.
inline void set_starting_depth(model_state& m, int cell, double depth) { m.overland.ov_depth[size_t(cell)] = depth; }

// The cells' depths (cells elements) grown to at least the given size, new elements 0.
inline void size_cell_water(model_state& m, size_t cells) {
  if (m.overland.ov_depth.size() < cells) m.overland.ov_depth.resize(cells, 0.0);
}

// A lake floods a cell: its ponded water joins the lake as inflow and the cell is cleared.
// Returns the volume taken (m3).
inline double cell_water_into_lake(model_state& m, int lake, int cell) {
  const double v = take_all_cell_water(m, cell) * m.cell_size * m.cell_size;
  m.lakes.lake_volume[size_t(lake)] += v;
  m.lakes.lake_flooded_volume[size_t(lake)] += v;
  m.lakes.lake_in_dv[size_t(lake)] += v;
  return v;
}

// ---- what the channel phases change: lake extents, lake cells, head boundaries ----

// The lakes' hour of evaporation, summed in lake order (m3), joins the run's lake evaporation.
inline void book_lake_evaporation(model_state& m, double v) { m.overland.lake_evap_volume += v; }

// A lake's level (m) and area (m2) once its extent follows its volume; the volume it holds now
// is the one the next change is measured from.
inline void set_lake_extent(model_state& m, int lake, double elev, double area) {
  m.lakes.prevlake_volume[size_t(lake)] = m.lakes.lake_volume[size_t(lake)];
  m.lakes.lake_elev[size_t(lake)] = elev;
  m.lakes.lake_area[size_t(lake)] = area;
}

// The lakes' flooded volumes (lakes elements) and the cells' depths (cells elements) grown to
// the sizes the lake extents need, new elements 0.
inline void size_lake_cell_water(model_state& m, size_t lakes, size_t cells) {
  if (m.lakes.lake_flooded_volume.size() < lakes) m.lakes.lake_flooded_volume.resize(lakes, 0.0);
  size_cell_water(m, cells);
}

// The lakes' volumes as a channel step begins, from which the channel constituents measure the
// lakes' change over the step.
inline void mark_lake_volumes_for_channel(model_state& m) { m.lakes.lake_volume_last_chan = m.lakes.lake_volume; }

// A lake takes a cell: the cell becomes a lake cell of the overland boundary (type 7). Returns
// the type it had, which it gets back when the lake leaves it (return_cell_boundary).
inline int32_t take_cell_boundary_for_lake(model_state& m, int cell) {
  const int32_t was = m.overland.boundary_type[size_t(cell)];
  m.overland.boundary_type[size_t(cell)] = 7;
  return was;
}
inline void return_cell_boundary(model_state& m, int cell, int32_t type) {
  m.overland.boundary_type[size_t(cell)] = type;
}

// A cell that holds its stage: what it gives away (to the streams, or soaked in) the boundary
// puts back, a gain (m3); what it receives (from the streams, rain, exfiltration onto it) the
// boundary takes away, a loss.
inline void head_boundary_gain(model_state& m, double v) { m.overland.ov_head_bound_gain += v; }
inline void head_boundary_loss(model_state& m, double v) { m.overland.ov_head_bound_loss += v; }

// ---- the rain's share of the overland family ----

// The cells' depth and depth change (m) the rain steps need, sized to dry ground where the
// set-up left them unsized.
inline void ensure_overland_water(model_state& m, int cells) {
  for (auto* v : {&m.overland.ov_depth, &m.overland.ov_depth_change})
    if (v->size() < size_t(cells) + 1 && (v == &m.overland.ov_depth || scheme_reads_depth_change(m)))
      v->assign(size_t(cells) + 1, 0.0);
}

// The rain has been settled on the cell: the depth change of its last overland step is spent
// (where the scheme keeps one).
inline void clear_depth_change(model_state& m, int cell) { clear_cell(m.overland.ov_depth_change, cell); }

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
