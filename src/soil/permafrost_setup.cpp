// The soil family's set-up of the permafrost columns: the permafrost soil types from the
// mapping table and the initial temperature of every column node.
#include <cstdio>
#include <utility>
#include <vector>

#include "common/console.hpp"
#include "common/error_state.hpp"
#include "common/process.hpp"
#include "input/mapping_tables.hpp"
#include "input/property_readers.hpp"
#include "record/model_state.hpp"
#include "soil/soil_phases.hpp"
#include "soil/soil_setup.hpp"

namespace pluvo {

namespace {

// A table of a soil type must hold the nodes and profile points it counts, and the profile
// must not rise again; anything else would be read past its end or interpolated backwards.
bool profile_usable(const gipl_soil_table& g, int s) {
  // The arrays count from 1 and leave entry 0 unused, so a type with 3 nodes needs a Depth row of
  // at least 4 entries; hence the nodes + 1 and points + 1 tests below.
  const size_t nodes = size_t(g.Dn_nums[s]);
  const size_t points = s < int(g.Dn_init_nums.size()) ? size_t(g.Dn_init_nums[s]) : 0;
  if (nodes + 1 > g.Depth[s].size() || points < 1) return false;
  if (s >= int(g.Dn_init.size()) || s >= int(g.T_init.size())) return false;
  if (points + 1 > g.Dn_init[s].size() || points + 1 > g.T_init[s].size()) return false;
  // Equal neighbouring depths pass: interpolate_temperature_profile handles such a step without
  // dividing by zero.
  for (size_t k = 2; k <= points; ++k)
    if (g.Dn_init[s][k] < g.Dn_init[s][k - 1]) return false;
  return true;
}

// Fills the perma_tem row of every masked cell from the profile of its soil type. Every index is
// checked before the table is read, and the first bad cell stops the run, leaving later cells at
// the 0.0 they were sized with.
void set_initial_temperatures(model_state& m) {
  const gipl_soil_table& g = m.gipl_state;
  for (int i = 1; i <= m.cell_count; ++i) {
    if (m.permaf_mask[i] <= 0) continue;
    const int s = m.GIPL_soiltype[i];
    if (s < 1 || s > g.type_count || s >= int(g.Dn_nums.size()) || s >= int(g.Depth.size())) {
      stop_run("Error: permafrost soil type %d of cell %d is not in the permafrost soil table (1 to %d)\n", s, i,
               g.type_count);
      return;
    }
    // A type that counts no nodes is accepted; its column keeps 0.0.
    if (g.Dn_nums[s] < 1) continue;
    // The node count must also fit the row of perma_tem, which the interpolation fills without
    // knowing its width.
    if (g.Dn_nums[s] > m.perma_tem.cols() || !profile_usable(g, s)) {
      stop_run(
          "Error: the node depths or the initial temperature profile of permafrost soil type %d "
          "are incomplete or not in order of depth\n",
          s);
      return;
    }
    interpolate_temperature_profile(g.Dn_nums[s], g.Depth[s].data(), g.Dn_init_nums[s], g.Dn_init[s].data(),
                                    g.T_init[s].data(), m.perma_tem[i]);
  }
}

// The soil-temperature file shows the output nodes of the column of cell 45.
void show_output_nodes(model_state& m) {
  constexpr int shown_cell = 45;
  m.gipl_output_depths.clear();
  // The list is cleared before these tests, so a stopped run, a small grid or an unmasked cell
  // leaves it empty rather than stale.
  if (error_state.error_terminate || m.cell_count < shown_cell || m.permaf_mask[shown_cell] <= 0) return;
  const gipl_soil_table& g = m.gipl_state;
  const size_t s = size_t(m.GIPL_soiltype[shown_cell]);
  if (s >= g.Dn_out.size() || s >= g.Depth.size()) return;
  for (size_t k = 1; k < g.Dn_out[s].size(); ++k) m.gipl_output_depths.push_back(g.Depth[s][size_t(g.Dn_out[s][k])]);
}

}  // namespace

// Linear interpolation over arrays counted from 1. A single point gives every node its
// temperature; nodes above the first or below the last point follow the slope of the nearest
// segment, not a constant value.
void interpolate_temperature_profile(int node_count, const double* node_depth, int point_count,
                                     const double* depth, const double* temp, double* temperature) {
  if (point_count < 1) return;
  for (int j = 1; j <= node_count; ++j) {
    if (point_count == 1) {
      temperature[j] = temp[1];
      continue;
    }
    const double z = node_depth[j];
    // k stops at point_count - 1 so that k + 1 stays a valid point. With depths 0, 1, 3 and
    // temperatures -2, -4, -5, a node at 2 gets k = 2 and -4 + (-1 / 2) * 1 = -4.5.
    int k = 1;
    while (k + 1 < point_count && depth[k + 1] <= z) ++k;
    const double d0 = depth[k], d1 = depth[k + 1];
    temperature[j] = d1 > d0 ? temp[k] + (temp[k + 1] - temp[k]) / (d1 - d0) * (z - d0) : temp[k + 1];
  }
}

void setup_permafrost_soil(model_state& m, const permafrost_table_reader& read_table) {
  if (!gipl_on(m)) return;
  const int n = m.cell_count;
  ensure_cells(m.GIPL_soiltype, n);
  ensure_cells(m.permaf_mask, n);
  if (echo_on_console(m)) message_out("Reading permafrost Soil Table");
  std::vector<int32_t> soil_classes;
  read_permafrost_soil_table(
      m, [&m, &read_table](checked_file& f) { return read_table(f, m); }, soil_classes);
  m.GIPL_soiltype = std::move(soil_classes);
  if (error_state.error_terminate) return;

  // max_column_nodes is used only after the table has been read without error, and the matrices
  // must have their size before the temperatures are written into them.
  const int nodes = m.gipl_state.max_column_nodes;
  if (m.water_table_flag && m.gw_simulation_on) m.extent_GIPLgw.assign(size_t(n) + 1, 0.0);
  for (node_matrix<double>* a : {&m.perma_tem, &m.fr_lq_wat, &m.K_init})
    a->assign(n, nodes, 0.0);
  m.node_toGIPL.assign(n, nodes, 0);
  m.node_fromGIPL.assign(n, nodes, 0);
  set_initial_temperatures(m);
  show_output_nodes(m);
}

void setup_permafrost_soil(model_state& m) {
  setup_permafrost_soil(m, read_soil_temperature_input);
}

}  // namespace pluvo
