// The three linkage routines between the frozen-ground soil columns and the aquifer.
#include "groundwater/korp_linkage.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/checked_file.hpp"
#include "common/console.hpp"
#include "output/family_outputs.hpp"
#include "record/model_state.hpp"
#include "soil/soil_services.hpp"

namespace pluvo {

namespace {

// Passes state between the frozen soil columns and the groundwater arrays, one cell at a time. One
// routine scales node conductivities by pressure head, one sums each column's saturated thickness
// from the heads and the water table, and one has the node maps built. Each first readies its own
// diagnostic file and returns -9 before touching the model if that fails. Cells and nodes count
// from 1.
constexpr int diagnostic_cell = 45;

// The file is opened once per run and emptied at every call, so it holds the last call's lines.
// Null when it will not open (its message given) or a write to it failed (the run stopped).
checked_file* fresh_diagnostic(checked_file& f, const char* name, const char* failure) {
  if (!f.is_open() && !open_family_output(f, name, 'w')) {
    message_out("%s", failure);
    return nullptr;
  }
  return restart_family_output(f) ? &f : nullptr;
}

// An unknown type or node gives depth 0 instead of an out-of-range read; a negative index fails
// too, since the cast to size_t makes it huge.
double node_depth(const model_state& m, int type, int k) {
  const auto& depth = m.gipl_state.Depth;
  return size_t(type) < depth.size() && size_t(k) < depth[size_t(type)].size() ? depth[size_t(type)][size_t(k)] : 0.0;
}

int node_count(const model_state& m, int type) {
  const auto& n = m.gipl_state.Dn_nums;
  return size_t(type) < n.size() ? n[size_t(type)] : 0;
}

// Also guards the index into GIPL_soiltype, so callers test it before they read a cell's type.
bool has_column(const model_state& m, int c) {
  return size_t(c) < m.permaf_mask.size() && m.permaf_mask[size_t(c)] > 0 && size_t(c) < m.GIPL_soiltype.size();
}

}  // namespace

double hydrocon_weight(double h) { return frozen_liquid_fraction(h); }

int hydrocon_linkage(model_state& m, int cell, const double* head, double* conductivity, double* saved,
                     double* weight, int nodes) {
  checked_file* f =
      fresh_diagnostic(m.korp_hydrocon_fp, "KORPhydroCon_linkage.txt", "Can't open KORPhydroCon_linkage.txt");
  if (!f) return -9;
  if (!has_column(m, cell) || nodes <= 0) return 0;
  for (int k = 1; k <= nodes; k++) {
    // The unweighted value is saved first because the weighting below reads it. A second call
    // without fresh conductivities would save, and weight again, values already weighted.
    saved[k] = conductivity[k];
    weight[k] = hydrocon_weight(head[k]);
    if (head[k] < 0.0)
      conductivity[k] = frozen_conductivity(saved[k], weight[k]);
    if (cell == diagnostic_cell)
      write_family_output(*f, " %d   %d   %lf   %lf   %lf   %lf \n", k, k, saved[k], conductivity[k], weight[k],
                          head[k]);
  }
  return 0;
}

// Walks each column downward and adds up the pieces between nodes that count as saturated. Cells
// without a column are skipped and keep the value they had, unless the array was just resized to
// zeros.
int gw_transmissivity_linkage(model_state& m) {
  checked_file* f = fresh_diagnostic(m.korp_transmissivity_fp, "KORP_GW_Transmissivity.txt",
                                     "Can't open KORP_GW_Transmissivity.txt'");
  if (!f) return -9;
  if (m.extent_GIPLgw.size() <= size_t(m.cell_count)) m.extent_GIPLgw.assign(size_t(m.cell_count) + 1, 0.0);
  for (int c = 1; c <= m.cell_count; c++) {
    if (!has_column(m, c)) continue;
    const size_t i = size_t(c);
    const int type = m.GIPL_soiltype[i];
    // Bounded by both the type's node count and the width of PHEAD; with no heads the count is 0
    // and the thickness stored is 0.
    const int nodes = std::min(node_count(m, type), m.PHEAD.empty() ? 0 : m.PHEAD.cols());
    const double surface = m.elevation[i];
    const double table = m.elevgw[i];
    const double bottom = m.bottom_elev[i];
    double thickness = 0.0;
    // Each column is walked from its own surface.
    double z_prev = 0.0, h_prev = 0.0, e_prev = 0.0;
    bool follows_unsaturated = false;
    for (int k = 1; k <= nodes; k++) {
      const double z = node_depth(m, type, k);
      const double e = surface - z;
      const double h = m.PHEAD[i][k];
      if (h > -0.06) {
        double piece;
        if (!follows_unsaturated) {
          piece = z - z_prev;
          if (piece < 0.0) message_out("something wrong\n");
        } else {
          piece = std::max((h - h_prev) * (z - z_prev) / (h + 0.059), 0.0);
        }
        // A piece counts only when the table stands at or above its upper node, so one that the
        // table cuts through adds nothing.
        if (table >= e_prev) {
          if (e >= bottom) {
            if (piece < 0.0) message_out("something wrong\n");
            thickness += piece;
          } else if (e_prev > bottom) {
            // The piece crosses the aquifer bottom, so the part below is cut off: with nodes at 96
            // and 94 m and the bottom at 95 m, a piece of 2 m adds 1 m.
            thickness += std::max(piece - (bottom - e), 0.0);
          }
        }
        follows_unsaturated = false;
      } else {
        follows_unsaturated = true;
      }
      z_prev = z;
      h_prev = h;
      e_prev = e;
      // Tested after the piece is added, so the one crossing the bottom still counts before the
      // walk ends.
      if (e < bottom) break;
    }
    m.extent_GIPLgw[i] = thickness;
    if (c == diagnostic_cell) write_family_output(*f, " %lf  %lf \n", thickness, table - bottom);
  }
  return 0;
}

int node_linkage_ga(int cell, model_state& m) {
  checked_file* f = fresh_diagnostic(m.korp_node_linkage_fp, "KORPnode_linkage_GA.txt",
                                     "Can't open matrix file 'KORPnode_linkage_GA.txt'");
  if (!f) return -9;
  // Must run before the writes below, which read the maps it fills.
  const int nodes = build_gipl_node_maps(m, cell);
  if (nodes == 0) return 0;
  const size_t i = size_t(cell);
  if (cell == diagnostic_cell)
    for (int k = 1; k <= nodes; k++) write_family_output(*f, "%d   %d \n", k, m.node_toGIPL[i][k]);
  write_family_output(*f, "-------------------\n");
  if (cell == diagnostic_cell)
    write_family_output(*f, "%d   %d  %d\n", m.node_fromGIPL[i][1], m.node_fromGIPL[i][2], m.node_fromGIPL[i][3]);
  return 0;
}

}  // namespace pluvo
