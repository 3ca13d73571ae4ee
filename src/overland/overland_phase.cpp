// The overland routing phase: decides whether there is water to route, calls the scheme
// OVERTYPE selects, books the outlet outflow and, once the rain has stopped, ends the
// runoff of a single event or says whether the surface may sleep until the next event.
#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "common/console.hpp"
#include "common/error_state.hpp"
#include "common/parallel_team.hpp"
#include "overland/ade_scheme.hpp"
#include "overland/explicit_scheme.hpp"
#include "overland/overland_phases.hpp"
#include "overland/overland_schemes.hpp"
#include "overland/overland_water.hpp"
#include "overland/sources_sinks.hpp"
#include "quality/quality_services.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

constexpr double wet = 1e-16;

enum class scan_moment { before_routing, after_routing };

struct scan_result {
  bool ok = true;
  int counted = 0;
  bool flowing = false;  // some face of a counted cell moves water
  bool terms_made = false;  // the depth terms were made into the array given
};

// With qy, whether some face of cells first..last moves water (|qx| or |qy| > wet); without,
// whether some cell holds water (qx, the depths, > wet). Only whether one exists is used, so a
// chunk at a time, stopping at the first found: on a wet grid about the block's first cell,
// where a count read every discharge of the grid once more each step.
constexpr int look_chunk = 256;

bool some_over_wet(const double* qx, const double* qy, int first, int last) {
  for (int c = first; c <= last; c += look_chunk) {
    const int e = std::min(last, c + look_chunk - 1);
    int found = 0;
    if (qy) {
#pragma omp simd reduction(| : found)
      for (int i = c; i <= e; i++) found |= std::fabs(qx[i]) > wet || std::fabs(qy[i]) > wet ? 1 : 0;
    } else {
#pragma omp simd reduction(| : found)
      for (int i = c; i <= e; i++) found |= qx[i] > wet ? 1 : 0;
    }
    if (found) return true;
  }
  return false;
}

// Sets ov_water_on_land and ov_flow_present from the cells that are not lake cells, and
// stops the run on the first cell whose depth is not a number. With term, also makes the
// explicit scheme's depth terms of every cell while the depths are at hand (that pass counts
// the depths that are not numbers), and with opening ADE's step opening: the routing that
// follows then starts without a loop of its own for them.
scan_result scan_cells(model_state& m, scan_moment moment, double* term = nullptr,
                       ade_step_opening* opening = nullptr) {
  scan_result result;
  if (m.snow_calibrate == 1) {
    if (m.cell_count >= 1) m.overland.ov_depth[1] = 0.0;
    return result;
  }
  const int n = m.cell_count;
  const bool olakes = m.overland_lake_map_flag && m.overland.oland_lake_new.size() > size_t(m.cell_count);
  const bool clakes = m.lakes_on && m.lake_mask.size() > size_t(m.cell_count);
  const double* h = m.overland.ov_depth.data();
  const double* r = m.retent_dep.data();
  const bool have_q = m.overland.ov_qx.size() > size_t(n) && m.overland.ov_qy.size() > size_t(n);
  const double* qx = m.overland.ov_qx.data();
  const double* qy = m.overland.ov_qy.data();
  const int32_t* olake = olakes ? m.overland.oland_lake_new.data() : nullptr;
  const int32_t* clake = clakes ? m.lake_mask.data() : nullptr;
  // Per fixed block of cells, added in block order: lake cells, whether a face flows, whether
  // a cell is wet, and cells whose depth is not a number (then found again in order, for the
  // message). Only whether water and flow exist is used: once a block has found them, the
  // blocks after it need not look (on a small grid every block is a row or two, and looking
  // read each discharge again every step). The answer is the same whichever block finds them.
  std::atomic<bool> water_seen{false}, flow_seen{false};
  // On one thread the depth terms are made in one call rather than one a block: a small grid's
  // blocks are a row or two each, and a call a block cost more than the terms.
  const bool terms_at_once = term && threads_for_cells(n) == 1;
  const int terms_bad_at_once = terms_at_once ? explicit_depth_terms(h, r, term, 1, n) : 0;
  const auto counts = parallel_block_sums<4>(n, [=, &water_seen, &flow_seen](int b, int first, int last) {
    const int terms_bad = term && !terms_at_once ? explicit_depth_terms(h, r, term, first, last) : 0;
    if (opening) ade_open_block(*opening, b, first, last);
    int lake = 0, flow = 0, water_here = 0, bad = 0;
    if (!olake && !clake) {  // no lake cells: loops without branches, in vector registers
      if (term) {
        bad = terms_bad;
      } else if (!opening || !opening->sound[size_t(b)]) {  // a sound opening saw every depth a number
#pragma omp simd reduction(+ : bad)
        for (int i = first; i <= last; i++) bad += std::isnan(h[i]) ? 1 : 0;
      }
      if (!water_seen.load(std::memory_order_relaxed) && some_over_wet(h, nullptr, first, last)) {
        water_here = 1;
        water_seen.store(true, std::memory_order_relaxed);
      }
      if (have_q && !flow_seen.load(std::memory_order_relaxed) && some_over_wet(qx, qy, first, last)) {
        flow = 1;
        flow_seen.store(true, std::memory_order_relaxed);
      }
      return std::array<double, 4>{0.0, double(flow), double(water_here), double(bad)};
    }
    for (int i = first; i <= last; i++) {
      if (olake && olake[i] > 0) continue;
      if (clake && clake[i] > 0) {
        lake++;
        continue;
      }
      if (h[i] > wet) water_here = 1;
      if (have_q && (std::fabs(qx[i]) > wet || std::fabs(qy[i]) > wet)) flow = 1;
      if (std::isnan(h[i])) bad++;
    }
    return std::array<double, 4>{double(lake), double(flow), double(water_here), double(bad)};
  });
  if (opening) opening->made = true;
  const int lake_cells = int(counts[0]);
  const bool water = counts[2] > 0.0, flowing = counts[1] > 0.0;
  // Cells with lakes count their depths that are not numbers themselves, without the lake cells.
  const bool not_numbers = counts[3] > 0.0 || (!olake && !clake && terms_bad_at_once > 0);
  int nan_cell = INT_MAX;
  for (int i = 1; not_numbers && i <= n && nan_cell == INT_MAX; i++)
    if (!(olake && olake[i] > 0) && !(clake && clake[i] > 0) && std::isnan(h[i])) nan_cell = i;
  if (nan_cell != INT_MAX) {
    if (moment == scan_moment::before_routing)
      stop_run(
                        "A non-real overland flow water depth has been detected in cell %d after applying overland boundary conditions and overland pumping.\n",
                        nan_cell);
    else
      stop_run(
                        "A non-real overland flow water depth has been detected in cell %d after overland flow routing.\n",
                        nan_cell);
    result.ok = false;
    return result;
  }
  if (water) m.overland.ov_water_on_land = 1;
  if (flowing) m.overland.ov_flow_present = 1;
  result.counted = n - lake_cells;
  result.flowing = flowing;
  result.terms_made = term != nullptr;
  return result;
}

// Moves the channel-lake exchange since the last booking into the lake totals.
void book_channel_lakes(model_state& m) {
  if (!m.lakes_on) return;
  const int lakes = std::min<int>(m.nlakes, int(m.lakes.lake_in_dv.size()) - 1);
  for (int k = 1; k <= lakes; k++) book_lake_exchange(m, k);
}

void running_max(const double* source, double* destination, int n) {
  parallel_for_cells(n, [=](int i) {
    if (source[i] > destination[i]) destination[i] = source[i];
  });
}

// An overland lake's cells hold their water at the lake's level, not on their own depth.
void deepest_lake_water(model_state& m) {
  overland_state& o = m.overland;
  if (o.oland_lake_new.size() <= size_t(m.cell_count)) return;
  const double* ground = m.elevation.data();
  double* most = o.max_flood_depth.data();
  parallel_for_cells(m.cell_count, [=, &o](int i) {
    if (o.oland_lake_new[size_t(i)] > 0) most[i] = std::max(most[i], surface_water_depth(o, i, ground[i]));
  });
}

// Calls the scheme OVERTYPE chose. The alternating-direction sweeps keep one order (ade_sweep_order) for the whole run: flipped at
// every step, each step's outflow carried the order it was split in, and the outlet's
// discharge alternated from step to step around the equilibrium (by 9 % either way on a 10 m
// V with a rough valley at 2 s), where one order holds it steady.
bool route(model_state& m, double dt, const overland_route_call& call) {
  const double volume = m.overland.routing->route(m, dt, call);
  if (error_state.error_terminate != 0) return false;
  m.outlet_discharge = volume;
  if (m.flood_grid_flag) {
    if (m.overland.max_flood_depth.size() != m.overland.ov_depth.size()) m.overland.max_flood_depth.assign(m.overland.ov_depth.size(), 0.0);
    running_max(m.overland.ov_depth.data(), m.overland.max_flood_depth.data(), m.cell_count);
    if (m.overland_lake_map_flag) deepest_lake_water(m);
  }
  if (!m.channel_routing->routes_network) {
    m.overland.event_ov_outflow_volume += volume;
    m.overland.total_discharge_volume += volume;
    if (m.overland_transport_on) m.ov_outlet_volume += volume;
    m.outlet_discharge = dt > 0.0 ? volume / dt : 0.0;
  }
  m.overland.ov_routed_steps++;
  return true;
}

}  // namespace

bool overland_erosion_on(const model_state& m) {
  return m.soil_erosion_flag == 1 && m.ov_sed && m.ov_sed->sed_constituent_mode == 1;
}

bool overland_settles(model_state& m) {
  if (!m.continuous_run_on) return false;
  if (m.exfil_on || m.ov_pump_flag || m.overbank_flow_on || m.superlink_ov_flag) return false;
  if (m.ov_BMP && m.overland.bmp_water_present) return false;
  if (m.overland.ov_flow_present) return false;
  // Point sources keep putting water on the land: it is routed as it comes.
  if (m.ov_point_source_flag && m.overland_transport_on &&
      std::any_of(m.overland.ov_point_source_flow.begin(), m.overland.ov_point_source_flow.end(), [](double q) { return q > 0.0; }))
    return false;
  m.overland.ov_water_present = 0;
  return true;
}

overland_outcome route_overland_water(model_state& m) {
  if (!clock_due(m, m.step_next_time)) return overland_outcome::not_due;
  const double dt = (m.cur_julian - m.step_last_time) * 86400.0;
  // ADE's opening rides in the scan where the last step had water: a step that routes nothing
  // would not use it.
  const bool was_wet = m.overland.ov_flow_present || m.overland.ov_water_on_land;
  m.overland.ov_flow_present = 0;
  m.overland.ov_water_on_land = 0;

  apply_snow_roughness(m);
  const overland_scheme& scheme = *m.overland.routing;
  double* terms = scheme.depth_terms_in_scan ? explicit_depth_term_array(m) : nullptr;
  ade_step_opening ade_opening;
  const bool ade_opens = was_wet && scheme.opens_in_scan && ade_prepare_opening(m, dt, ade_opening);
  const scan_result before = scan_cells(m, scan_moment::before_routing, terms, ade_opens ? &ade_opening : nullptr);
  if (!before.ok) return overland_outcome::not_due;
  // Erosion runs once some face of a counted cell flows.
  const bool erosion_gate = before.counted > 0 && before.flowing;

  m.outlet_discharge = 0.0;
  book_channel_lakes(m);

  // The boundaries' inflows the scheme puts in over the step are water on the land.
  if (!m.overland.routed_inflows.empty()) m.overland.ov_water_on_land = 1;
  if (m.overland.ov_water_on_land || m.overland.ov_flow_present)
    if (!route(m, dt, {before.terms_made, ade_opens ? &ade_opening : nullptr})) return overland_outcome::not_due;
  settle_routed_inflows(m);

  if (m.ov_sed) m.ov_sed->outlet_sed_volume_step = 0.0;  // a step without erosion exports nothing
  if (erosion_gate && overland_erosion_on(m)) compute_overland_erosion(m, dt);
  if (m.overland_lake_map_flag) m.overland.olake_extent_update = 1;
  book_channel_lakes(m);
  if (m.rain_on) return overland_outcome::routed;

  // The flags keep what the first scan found: water seen before routing delays the end by a step.
  if (!scan_cells(m, scan_moment::after_routing).ok) return overland_outcome::routed;
  return overland_outcome::routed_rain_over;
}

}  // namespace pluvo
