// The per-node arrays of the channel sediment, grid-stream exchange and channel constituent
// code, made afresh for each run with their starting values (the routed constituents' own
// arrays are the quality family's).
#include <cmath>
#include <cstdio>

#include "channel/channel_phases.hpp"
#include "channel/channel_routines.hpp"
#include "channel/cross_sections.hpp"
#include "channel/explicit_routing.hpp"
#include "common/error_state.hpp"
#include "common/parallel_fill.hpp"
#include "input/inert_cards.hpp"
#include "quality/quality_services.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// Initial sand of an erodible node: the bed down to the largest erosion depth over the node's
// length. A trapezoid holds its bottom width by that depth; a break-point node the band between
// its section's width at the top of the table plus that depth and the table's full area.
double erodible_trapezoid_sand(const model_state& m, int link, int key) {
  return (1.0 - m.sed_porosity) * m.max_eros[size_t(key)] * m.bottom[size_t(key)] * m.link_dx[size_t(link)];
}

double erodible_breakpoint_sand(const model_state& m, int link, int node, int key) {
  const int t = m.table_num[size_t(key)];
  const int e = m.bplink[size_t(link)];
  if (t < 1 || t > m.num_xsec_tables || e < 1 || e > m.num_erodible_bp_links) return 0.0;
  const int pairs = m.numpairs[size_t(t)];
  const int steps = m.numhts[size_t(t)] < m.max_num_interp ? m.numhts[size_t(t)] : m.max_num_interp;
  const size_t polyline = size_t(e * m.chan_node_extent + node) * size_t(m.max_npairs + 1);
  const double width = pairs >= 1 && pairs <= m.max_npairs && polyline + size_t(pairs) < m.xbp_lnn.size()
                           ? std::fabs(m.xbp_lnn[polyline + size_t(pairs)] - m.xbp_lnn[polyline + 1])
                           : 0.0;
  const double dx = m.link_dx[size_t(link)];
  const double full_area = m.xarea[size_t(xsec_key(m, t, steps))];
  return (1.0 - m.sed_porosity) *
         (width * (steps * m.ht_spc[size_t(t)] + m.max_eros[size_t(key)]) * dx - full_area * dx);
}

void set_initial_sand(model_state& m, int classes) {
  m.total_chan_sand_vol = 0.0;
  const size_t reference = size_t(m.num_erodible_bp_links + 1) * size_t(m.chan_node_extent);
  if (m.ch_sand_vol0.size() < reference) m.ch_sand_vol0.resize(reference, 0.0);
  const size_t slots = size_t(classes) + 2;
  bool erodible = false;
  for (int link = 1; link <= m.nlinks; ++link) {
    const int type = m.ltype[size_t(link)];
    const bool trapezoid = (type & ltype_trapezoid) && (type & ltype_erodible) && !(type & ltype_breakpoint);
    const bool breakpoint = (type & ltype_breakpoint) && (type & ltype_erodible);
    if (!trapezoid && !breakpoint) continue;
    erodible = true;
    for (int node = 1; node <= m.nx[size_t(link)] && node <= m.max_nodes; ++node) {
      const int key = chan_key(m, link, node);
      const double v = trapezoid ? erodible_trapezoid_sand(m, link, key) : erodible_breakpoint_sand(m, link, node, key);
      m.ch_sand_vol[size_t(key) * slots] = v;
      m.ch_sand_vol[size_t(key) * slots + size_t(classes) + 1] = v;
      if (breakpoint && m.bplink[size_t(link)] >= 1)
        m.ch_sand_vol0[size_t(m.bplink[size_t(link)] * m.chan_node_extent + node)] = v;
      m.total_chan_sand_vol += v;
    }
  }
  // Only an erodible bed has pores to fill; a network of fixed beds leaves the card nothing.
  if (!erodible && m.sed_porosity != 0.0)
    warn_inert_card(m, "SED_POROSITY", "bed porosity",
                    "where no link of the channel input file is erodible (TRAP_ERODE or BREAK_ERODE)");
}

void allocate_lake_sediment(model_state& m, int classes) {
  const size_t lakes = size_t(m.nlakes) + 2;
  for (auto* v : {&m.tot_lake_depo_in, &m.tot_lake_sand_in, &m.event_lake_sand_in, &m.event_lake_depo_in})
    assign_fresh(*v, lakes);
  for (auto* v : {&m.lake_depo_vol, &m.sed_vol_overland_to_lake, &m.GLOBAL_SS_vol_lake_to_chan,
                  &m.GLOBAL_SS_vol_chan_to_lake, &m.GLOBAL_sed_vol_overland_to_lake, &m.GLOBAL_SS_vol_lake_settled})
    assign_fresh(*v, lakes * size_t(classes + 1));
  assign_fresh(m.sand_vol_deposited_lakebank, lakes * size_t(classes + 2));
}

}  // namespace

void allocate_channel_sediment_arrays(model_state& m) {
  if (m.chan_sed_transport_on != 1) return;
  const int classes = sediment_class_count(m);
  const size_t keys = size_t(m.chan_slot_count), per_class = keys * size_t(classes + 1);
  // The tracked bed starts where the bed lies.
  m.new_bel = m.bel;
  m.org_bel = m.bel;
  m.new_bel.resize(keys, 0.0);
  m.org_bel.resize(keys, 0.0);
  for (auto* v : {&m.ch_wash_vol, &m.qlat_sed}) assign_fresh(*v, per_class);
  assign_fresh(m.ch_sand_vol, keys * size_t(classes + 2));
  assign_fresh(m.chan_sand_capacity, keys);
  allocate_suspended_sediment(m, classes);
  if (m.lakes_on) allocate_lake_sediment(m, classes);
  set_initial_sand(m, classes);
  size_channel_sediment_totals(m);
}

void allocate_gst_arrays(model_state& m) {
  if (!m.gst_mode_on) return;
  // A lake or structure link has no node spacing of its own; every other link needs one.
  for (int link = 1; link <= m.nlinks; ++link) {
    if (lake_or_structure(m, link) || m.link_dx[size_t(link)] >= 0.0001) continue;
    stop_run("\nYour channel node spacing is %f in link %d\nYou must specify a realistic value.  Program terminated.\n",
             m.link_dx[size_t(link)], link);
    return;
  }
  const std::vector<double> entries(size_t(m.gst_max_entries) + 1, 0.0);
  const size_t cells = size_t(m.gst_num_cells) + 1;
  m.gst_qlat.assign(cells, entries);
  if (m.gw_simulation_on || m.stream_loss_on || m.chan_con_trans_on) {
    m.gst_qriv.assign(cells, entries);
    m.gst_qriv_vol.assign(cells, entries);
  }
  bool lake_losses = false;
  for (int lake = 1; m.lakes_on && lake <= m.nlakes && size_t(lake) < m.calc_loss.size(); ++lake)
    lake_losses = lake_losses || m.calc_loss[size_t(lake)] != 0;
  if (lake_losses) assign_fresh(m.lake_seepage_cell, size_t(m.cell_count) + 1);
}

void allocate_channel_contaminant_arrays(model_state& m) {
  if (!m.chan_con_trans_on) return;
  const int classes = sediment_class_count(m);
  allocate_channel_constituents(m, classes);
  // What the channel phases gather for the routing: the point inputs' mass and the sediment-bound
  // mass of the lateral inflow.
  m.chan_point_mass_flux.assign(m.num_constituents, m.chan_slot_count - 1);
  if (m.sediment_contam)
    assign_fresh(m.chan_qlat_sed_mass,
                 size_t(m.num_constituents + 1) * size_t(m.chan_slot_count) * size_t(classes + 1));
}

}  // namespace pluvo
