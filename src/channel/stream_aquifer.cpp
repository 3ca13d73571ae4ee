// Seepage between the water table and the channel network: a rate per channel-lake cell and an
// exchange flow per unit length per stream node, Darcy flow through the bed layer.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "channel/channel_routines.hpp"
#include "channel/channel_services.hpp"
#include "channel/cross_sections.hpp"
#include "channel/explicit_routing.hpp"
#include "common/console.hpp"
#include "common/error_state.hpp"
#include "overland/overland_water.hpp"
#include "quality/quality_services.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// Code a cell must carry in gwbound before lake_cell_rate lets it exchange with a simulated
// aquifer; stream beds use gw_stream_cell in the same array.
constexpr int lake_cell = 7;

// A lake given a bed (MLAKE) exchanges water through it; the others keep theirs.
bool losing_lake(const model_state& m, int lake) {
  // The size tests must come before the reads they guard. A positive Mlake is also what keeps the
  // division by the bed in lake_cell_rate finite.
  return lake > 0 && size_t(lake) < m.calc_loss.size() && m.calc_loss[size_t(lake)] != 0 &&
         size_t(lake) < m.Mlake.size() && m.Mlake[size_t(lake)] > 0.0;
}

// Rate (m2/s, positive from the aquifer into the lake) through the bed of lake cell c. Where the
// bed passes nothing (the stage at or below the ground, or a disconnected table under an aquifer
// bottom at or above the stage) the rate is 0.
double lake_cell_rate(const model_state& m, int c) {
  const size_t i = size_t(c);
  const int lake = m.lake_mask[i];
  const double stage = m.lakes.lake_elev[size_t(lake)];
  const double ground = m.elevation[i];
  const double bed = m.Mlake[size_t(lake)] / 100.0;
  const double k = m.ks_cell[i];
  const double w = m.cell_size;
  // Loss driven by ponded depth alone. With stage 12, ground 10, k 1e-6, Mlake 50 and w 10, bed is
  // 0.5 and the rate is -2 * 1e-6 / 0.5 * 10 = -4e-5.
  const double losing = -(stage - ground) * k / bed * w;
  if (!m.water_table_flag) return stage - ground > 1e-16 ? losing : 0.0;
  if (m.gw_simulation_on && m.gwbound[i] != lake_cell) return 0.0;
  const double head = m.elevgw[i];
  const double bottom = m.bottom_elev[i];
  // A table at or below the ground, or within 0.01 of the aquifer bottom, does not push back: with
  // ground 10, stage 12 and head 9 the driving height is 2, not 3.
  if (head <= ground || head - bottom <= 0.01) return (bottom < stage && stage - ground > 1e-16) ? losing : 0.0;
  // The table reaches the lake bed, so the head difference sets size and sign: against a stage of
  // 12, a head of 11 drains the lake and a head of 13 feeds it.
  return (head - stage) * k / bed * w;
}

// Calls visit(g, e, link, node, cell) for every grid-stream entry in order.
template <typename Visit>
void for_each_entry(const model_state& m, Visit visit) {
  // Indexes start at 1. All entries of one g come one after another, which the count in
  // check_stream_cells_marked relies on.
  for (int g = 1; g <= m.gst_num_cells; g++)
    for (int e = 1; e <= m.gst_ncellsingrid[size_t(g)]; e++)
      visit(g, e, m.gst_link[size_t(g)][size_t(e)], m.gst_node[size_t(g)][size_t(e)], m.gst_gnum[size_t(g)][size_t(e)]);
}

// An entry whose stream bed can pass water, wherever its cell lies.
bool bedded_entry(const model_state& m, int link, int node) {
  const int t = m.ltype[link];
  if (t & (ltype_lake | ltype_structure)) return false;
  if (is_taken_by_lake(t)) return false;
  if (m.lakes_on && node > m.nx[link]) return false;
  // A link given no bed (not a subsurface link) passes no water: its 0/0 would be a NaN.
  const size_t k = size_t(chan_key(m, link, node));
  return k < m.Mrb.size() && m.Mrb[k] > 0.0;
}

// Stricter than bedded_entry: under a simulated aquifer the cell must also be marked
// gw_stream_cell. Screening, rate and booking share this test, so an entry refused here keeps the
// zero rate stream_node_exchange gave it.
bool counted_entry(const model_state& m, int link, int node, int cell) {
  if (!bedded_entry(m, link, node)) return false;
  if (m.water_table_flag && m.gw_simulation_on && m.gwbound[size_t(cell)] != gw_stream_cell) return false;
  return true;
}

// Wetted perimeter at exchange depth d; false after a table beyond the file's tables.
bool wetted_perimeter(model_state& m, int link, size_t key, double d, double& p) {
  if (m.ltype[link] & ltype_trapezoid) {
    p = 2.0 * d * m.sslope[key] + m.bottom[key];
    return true;
  }
  const int t = m.table_num[key];
  // Must precede the reads of ht_spc and numhts, which are indexed by t. The false return makes
  // stream_node_exchange skip its remaining entries.
  if (t > m.num_xsec_tables) {
    std::fputs("Error in section: Request for table beyond max. table number.\n", stderr);
    report_code(4000);
    return false;
  }
  const double hs = m.ht_spc[size_t(t)];
  const int n = m.numhts[size_t(t)];
  // The tables lie end to end in one array, each taking max_num_interp + 1 places, with its first
  // height at j = 1.
  const size_t base = size_t(t) * size_t(m.max_num_interp + 1);
  auto tw = [&](int j) { return m.xtw[base + size_t(j)]; };
  if (d < hs) {
    // Below the first tabulated height the value falls to 0 by a 5/3 power. At d = hs the formula
    // gives tw(1), so it joins the next branch without a jump.
    p = tw(1) * std::pow(d / hs, 5.0 / 3.0);
  } else if (d <= n * hs) {
    const int j = int(d / hs);
    // Linear between heights: with hs 0.5 and d 1.2, j is 2 and the result lies 0.4 of the way
    // from tw(2) to tw(3). At d = n * hs, j can equal n, and tw(n) is taken so that nothing past
    // the table is read.
    p = j + 1 > n ? tw(j) : tw(j) + (tw(j + 1) - tw(j)) * (d - j * hs) / hs;
  } else {
    // Above the table the slope of its last interval is carried on: with hs 0.5, n 10 and d 5.25,
    // half of tw(10) - tw(9) is added to tw(10).
    p = tw(n) + (tw(n) - tw(n - 1)) * (d - n * hs) / hs;
  }
  return true;
}

// Screening: whether any counted entry can lose (first) or gain (second) water.
void screen_entries(const model_state& m, bool& exchange, bool& gaining) {
  exchange = gaining = false;
  for_each_entry(m, [&](int, int, int l, int n, int c) {
    if (!counted_entry(m, l, n, c)) return;
    const size_t k = size_t(chan_key(m, l, n));
    const double d = m.chan_depth[k];
    if (!m.water_table_flag) {
      if (d > 1e-16) exchange = true;
      return;
    }
    const double h = m.elevgw[size_t(c)];
    const double b = m.bel[k];
    const double bottom = m.bottom_elev[size_t(c)];
    // Deliberately broad: a dry node over a low table also sets exchange, though entry_rate then
    // gives 0. That costs a full pass but changes no result.
    if ((h <= b && d > 1e-6) || h <= b + d || h - bottom <= 0.01) exchange = true;
    if (h > b + d && h - bottom > 0.01) gaining = true;
  });
}

// Exchange per unit length of one entry (m2/s, positive from the aquifer).
double entry_rate(const model_state& m, size_t k, int c, double p) {
  const double d = m.chan_depth[k];
  // Turns an hourly conductivity into a per-second one, to match the seconds of the rate.
  const double kb = m.Krb[k] / 3600.0;
  const double mb = m.Mrb[k];
  if (!m.water_table_flag) return d > 1e-16 ? -(d * kb / mb) * p : 0.0;
  const double h = m.elevgw[size_t(c)];
  const double b = m.bel[k];
  // With the table at or below the bed, the water depth alone drives the loss: for b 10 and d 1,
  // heads of 9 and 4 give the same rate.
  if (h <= b) return d > 1e-6 ? -(d * kb / mb) * p : 0.0;
  // Here the table stands above the bed. With b 10 and d 1, h 10.5 gives a factor of -0.5 and h
  // 11.5 gives +0.5. A gain needs at least 0.01 of water over the aquifer bottom; a loss needs the
  // table below the cell's ground, else the rate is 0.
  if (h <= b + d || h - m.bottom_elev[size_t(c)] >= 0.01) {
    if (h < m.elevation[size_t(c)] || h >= b + d) return kb / mb * (h - (b + d)) * p;
  }
  return 0.0;
}

// Depth that wets the bed for wetted_perimeter: the channel's own, or the table's height over the
// bed when that is greater. With b 10, d 1 and h 12 it is 2, so a nearly dry channel can still
// gain through its banks.
double exchange_depth(const model_state& m, size_t k, int c) {
  const double d = m.chan_depth[k];
  if (!m.water_table_flag) return d > 1e-6 ? d : 0.0;
  const double h = m.elevgw[size_t(c)];
  const double b = m.bel[k];
  if (h <= b) return d > 1e-6 ? d : 0.0;
  if (h > b + d) return h - b;
  return d;
}

// Fills gst_qriv per entry and qriv per node. Returns 1 if some node gains, 2 if none gains but a
// node holding water loses, and 0 otherwise; exchange_with_aquifer_unrouted picks its path by
// this.
int stream_node_exchange(model_state& m) {
  bool exchange = false, gaining = false;
  screen_entries(m, exchange, gaining);
  // Cleared before the early return, so that rates of an earlier call are not applied again. The
  // loop runs to og_nx1 because nx may stop short of it when lakes are on.
  for (int l = 1; l <= m.nlinks; l++)
    for (int n = 1; n <= m.og_nx1[l]; n++) m.qriv[size_t(chan_key(m, l, n))] = 0.0;
  for (auto& row : m.gst_qriv) std::fill(row.begin(), row.end(), 0.0);
  if (!exchange && !gaining) return 0;
  bool table_failed = false;
  for_each_entry(m, [&](int g, int e, int l, int n, int c) {
    if (table_failed || !counted_entry(m, l, n, c)) return;
    const size_t k = size_t(chan_key(m, l, n));
    double p = 0.0;
    if (!wetted_perimeter(m, l, k, exchange_depth(m, k, c), p)) {
      table_failed = true;
      return;
    }
    const double r = entry_rate(m, k, c, p);
    m.gst_qriv[size_t(g)][size_t(e)] = r;
    // gst_qriv keeps the unweighted rate and qriv sums the weighted ones: rates of -4 and -8 with
    // shares 0.25 and 0.75 give -7. Code that turns gst_qriv into volumes must apply gst_pct
    // again.
    m.qriv[k] += m.gst_pct[size_t(g)][size_t(e)] * r;
  });
  if (table_failed) return 0;
  int result = 0;
  for (int l = 1; l <= m.nlinks; l++)
    for (int n = 1; n <= m.og_nx1[l]; n++) {
      const size_t k = size_t(chan_key(m, l, n));
      if (std::isnan(m.qriv[k])) {
        m.qriv[k] = 0.0;
        message_out("qriv in node %ld link %ld is not a number\n", long(n), long(l));
        message_out("qriv set to zero in this node \n");
        message_out("check your input \n");
      }
      if (m.qriv[k] > 0.0) result = 1;
      // A gain found earlier is not overwritten, and a later gain replaces a 2, so the result does
      // not depend on node order.
      if (m.qriv[k] < 0.0 && m.chan_depth[k] > 0.0 && result != 1) result = 2;
    }
  return result;
}

// Resizes only an array that is too small; otherwise the volumes already booked are kept.
void size_cell_volumes(model_state& m) {
  if (m.cell_stream_exchange_volume.size() <= size_t(m.cell_count))
    m.cell_stream_exchange_volume.assign(size_t(m.cell_count) + 1, 0.0);
}

// A losing node that would run dry in dt loses exactly what it holds: the negative rates of its
// grid-stream entries are scaled down to that volume.
bool drain_losing_nodes(model_state& m, double dt) {
  // A factor of exactly 1.0 means the node was not limited; the passes below test for that value.
  std::vector<double> scale(m.qriv.size(), 1.0);
  bool any = false;
  for (int l = 1; l <= m.nlinks; l++)
    for (int n = 1; n <= m.nx[l]; n++) {
      const size_t k = size_t(l) * size_t(m.chan_node_extent) + size_t(n);
      const double v = m.area[k] * m.link_dx[l];
      const double loss = -m.qriv[k] * m.link_dx[l] * dt;
      if (v - loss < 0.0 && m.qriv[k] < 0.0) {
        // A node holding 2 that would lose 5 gets a factor of 0.4.
        scale[k] = v / loss;
        any = true;
      }
    }
  if (any) {
    // Zeroing needs a pass of its own: several entries may share a node, and clearing it while
    // summing would wipe out the shares already added.
    for (int g = 1; g <= m.gst_num_cells; g++)
      for (int e = 1; e <= m.gst_ncellsingrid[size_t(g)]; e++) {
        const size_t k = size_t(m.gst_link[size_t(g)][size_t(e)]) * size_t(m.chan_node_extent) +
                         size_t(m.gst_node[size_t(g)][size_t(e)]);
        if (scale[k] != 1.0) m.qriv[k] = 0.0;
      }
    for (int g = 1; g <= m.gst_num_cells; g++)
      for (int e = 1; e <= m.gst_ncellsingrid[size_t(g)]; e++) {
        const size_t k = size_t(m.gst_link[size_t(g)][size_t(e)]) * size_t(m.chan_node_extent) +
                         size_t(m.gst_node[size_t(g)][size_t(e)]);
        if (scale[k] == 1.0) continue;
        double& r = m.gst_qriv[size_t(g)][size_t(e)];
        if (r < 0.0) r *= scale[k];
        m.qriv[k] += m.gst_pct[size_t(g)][size_t(e)] * r;
      }
  }
  for (int l = 1; l <= m.nlinks; l++) {
    // A lake or structure link has no reach length: its nodes hold no water of their own (their
    // area, from a length of nought, would be 0/0).
    if (lake_or_structure(m, l)) continue;
    for (int n = 1; n <= m.nx[l]; n++) {
      const size_t k = size_t(l) * size_t(m.chan_node_extent) + size_t(n);
      double v = m.area[k] * m.link_dx[l] + dt * m.qriv[k] * m.link_dx[l];
      // An emptied node holds nothing, whatever the rounding of its last loss.
      if (scale[k] != 1.0) v = 0.0;
      // The water volume becomes the new area. A negative result beyond rounding stops the run,
      // before book_stream_seepage books anything.
      if (set_node_water(m, l, k, v) < 0.0) {
        stop_run("Error undating channels for groundwater influence without routing: node %d link %d \n", n, l);
        return false;
      }
    }
  }
  return true;
}

}  // namespace

void apply_lake_seepage(model_state& m, double dt) {
  if (m.lake_seepage_cell.size() <= size_t(m.cell_count) || m.lake_source.size() <= size_t(m.cell_count)) return;
  for (int c = 1; c <= m.cell_count; c++) {
    const size_t i = size_t(c);
    const int lake = m.lake_mask[i];
    if (lake <= 0 || (size_t(lake) < m.calc_loss.size() && m.calc_loss[size_t(lake)] == 0)) continue;
    const double r = m.lake_seepage_cell[i];
    // The rate is per metre of cell width, so cell_size brings it to m3/s and dt to m3.
    double v = dt * r * m.cell_size;
    const double held = m.lakes.lake_volume[size_t(lake)];
    // A cell takes no more than the lake holds when its turn comes: with 3 held, a v of -5 becomes
    // -3.
    if (v < 0.0 && held + v < 0.0) v = -std::max(held, 0.0);
    // Both lake calls receive the amount as a positive number, while lake_source below takes the
    // signed volume.
    if (r <= 0.0)
      lake_seepage_out(m, lake, -v);
    else
      lake_seepage_in(m, lake, v);
    m.lake_source[i] += v;
    if (m.chan_con_trans_on) add_lake_gw_exchange(m, c, v);
  }
}

// Needs a nonzero link_dx. Areas within 1e-15 of 0 become 0, so a tiny negative left by rounding
// does not trip the stop in drain_losing_nodes.
double set_node_water(model_state& m, int l, size_t key, double v) {
  m.area[key] = v / m.link_dx[l];
  if (std::fabs(m.area[key]) < 1e-15) m.area[key] = 0.0;
  return m.area[key];
}

// Must follow drain_losing_nodes, which scales gst_qriv down; booking earlier would credit the
// aquifer with water the nodes never held.
void book_stream_seepage(model_state& m, double dt) {
  size_cell_volumes(m);
  for_each_entry(m, [&](int g, int e, int l, int n, int c) {
    if (!counted_entry(m, l, n, c)) return;
    const double v = dt * m.gst_qriv[size_t(g)][size_t(e)] * m.link_dx[l] * m.gst_pct[size_t(g)][size_t(e)];
    // The node's water changed by the entry's volume: its constituents follow it.
    if (m.chan_con_trans_on) m.gst_qriv_vol[size_t(g)][size_t(e)] += v;
    // A cell under a channel lake has its stream volume cleared rather than added to.
    if (in_channel_lake(m, size_t(c))) {
      m.cell_stream_exchange_volume[size_t(c)] = 0.0;
      return;
    }
    if (m.gw_simulation_on && m.gwbound[size_t(c)] != gw_stream_cell) return;
    m.cell_stream_exchange_volume[size_t(c)] += v;
  });
}

// For rates that changed after the entries were computed: qriv_old holds the node rates the
// entries were summed from, qriv the present ones.
void book_routed_stream_seepage(model_state& m, const std::vector<double>& qriv_old, double dts) {
  size_cell_volumes(m);
  for (int g = m.gst_num_cells; g >= 1; g--)
    for (int e = m.gst_ncellsingrid[size_t(g)]; e >= 1; e--) {
      const int l = m.gst_link[size_t(g)][size_t(e)];
      const int n = m.gst_node[size_t(g)][size_t(e)];
      const int c = m.gst_gnum[size_t(g)][size_t(e)];
      if (!routable_link(m, l)) continue;
      double& rate = m.gst_qriv[size_t(g)][size_t(e)];
      if (n > m.nx[l]) {
        rate = 0.0;
        continue;
      }
      const size_t k = size_t(chan_key(m, l, n));
      const double old = k < qriv_old.size() ? qriv_old[k] : 0.0;
      // Each entry keeps its share of the node's change: a node going from -4 to -1 turns an
      // entry's -2 into -0.5. A node that had no rate before gives 0, which avoids dividing by it.
      rate = std::fabs(old) < 1e-16 ? 0.0 : rate * m.qriv[k] / old;
      const double v = rate * m.link_dx[l] * dts * m.gst_pct[size_t(g)][size_t(e)];
      m.cell_stream_exchange_volume[size_t(c)] += v;
      if (m.chan_con_trans_on) m.gst_qriv_vol[size_t(g)][size_t(e)] += v;
    }
}

// Stops a run in which counted_entry would refuse every bedded stream cell and the exchange would
// silently stay 0. One marked cell is enough to pass. It tests bedded_entry because counted_entry
// already demands the mark.
void check_stream_cells_marked(model_state& m) {
  if (!m.stream_loss_on || !m.water_table_flag || !m.gw_simulation_on || m.gwbound.size() <= size_t(m.cell_count))
    return;
  int bedded = 0, first = 0;
  bool marked = false;
  int last = 0;
  for_each_entry(m, [&](int g, int, int l, int n, int c) {
    if (c < 1 || c > m.cell_count || !bedded_entry(m, l, n) || in_channel_lake(m, size_t(c))) return;
    // Counts each g once, however many entries it has: three bedded entries under one g add 1.
    if (g != last) bedded++;
    last = g;
    if (first == 0) first = c;
    if (m.gwbound[size_t(c)] == gw_stream_cell) marked = true;
  });
  if (bedded == 0 || marked) return;
  const bool placed = size_t(first) < m.cell_row.size() && size_t(first) < m.cell_col.size();
  stop_run("Error: The stream beds exchange water with the simulated aquifer only on cells of type 4 of the "
           "groundwater boundary map (GW_BOUNDFILE %s),\nand none of the %d stream cells of %s whose links have a "
           "bed is of type 4 (the first is cell %d, row %d, column %d).\nMark the stream cells 4 in the boundary "
           "map, or give the links no bed.\n",
           m.gw_boundfile_file.empty() ? "not given" : m.gw_boundfile_file.c_str(), bedded,
           m.stream_cell_file.c_str(), first, placed ? m.cell_row[size_t(first)] : 0,
           placed ? m.cell_col[size_t(first)] : 0);
}

// Run after node areas have changed. Exceeded tables are noted in the model's own flag, which
// open_channel_event_books clears for each event.
void recompute_channel_sections(model_state& m) { ex_section(m, 1, m.xsec_table_exceeded); }

// Sets rates and moves no water, so the step length is not used. Lake rates are refreshed even
// when stream loss is off.
int compute_stream_aquifer_flux(model_state& m, double) {
  if (m.lake_gw_exchange_on == 1 && m.lakes_on && m.lake_seepage_cell.size() > size_t(m.cell_count))
    for (int c = 1; c <= m.cell_count; c++)
      m.lake_seepage_cell[size_t(c)] = losing_lake(m, m.lake_mask[size_t(c)]) ? lake_cell_rate(m, c) : 0.0;
  if (!m.stream_loss_on) return 0;
  return stream_node_exchange(m);
}

bool exchange_with_aquifer_unrouted(model_state& m, double dt) {
  m.stream_gw_exchange_state = compute_stream_aquifer_flux(m, dt);
  if (error_state.error_terminate) return false;
  m.lake_gw_seen = 0;
  if (m.lakes_on) {
    apply_lake_seepage(m, dt);
    for (int k = 1; k <= m.nlakes; k++)
      if (m.lakes.lake_in_dv[size_t(k)] > 1e-16 || m.lakes.lake_out_dv[size_t(k)] > 1e-16) m.lake_gw_seen = 1;
  }
  // Losses alone are settled here, in fixed order: limit and apply them, book the limited volumes,
  // then recompute the sections from the new areas.
  if (m.stream_gw_exchange_state == 2) {
    if (!drain_losing_nodes(m, dt)) return false;
    book_stream_seepage(m, dt);
    recompute_channel_sections(m);
  } else if (m.stream_gw_exchange_state == 1) {
    // With a gaining node the areas stay untouched here; the rates remain in qriv and channel
    // inflow is flagged.
    m.external_channel_inflow_on = 1;
  }
  return true;
}

void add_stream_aquifer_rates(model_state& m, double dt) {
  // Counted in loop steps, so that an aquifer step of several loop steps weighs as many.
  const double steps = m.time_step > 0.0 ? dt / m.time_step : 1.0;
  for (int l = 1; l <= m.nlinks; l++)
    for (int n = 1; n <= m.nx[l]; n++) {
      const size_t k = size_t(l) * size_t(m.chan_node_extent) + size_t(n);
      // A dt of 30 with a time_step of 10 adds the rate three times over; without a positive
      // time_step it counts once.
      m.av_qriv[k] += m.qriv[k] * steps;
    }
}

}  // namespace pluvo
