// The per-cell arrays of the grid and its surface maps, made with the families' once the cell
// count is known, and the cell lists of the overland point outputs.
#include <cstdio>

#include "common/console.hpp"
#include "common/error_state.hpp"
#include "common/parallel_fill.hpp"
#include "input/grid_setup.hpp"
#include "input/location_lists.hpp"
#include "record/model_state.hpp"

namespace pluvo {

void read_locations(const model_state& m, checked_file& f, int& count, std::vector<int>& rows,
                    std::vector<int>& cols, std::vector<int>& cells) {
  cells.clear();
  const bool read = read_location_list(f, 2, count, rows, cols,
                                       [&](int i) { return grid_place_fits(m, f, i, rows[size_t(i)], cols[size_t(i)]); });
  if (!read) return;
  cells.assign(size_t(count), 0);
  for (int i = 1; i <= count; ++i) cells[size_t(i) - 1] = cell_at(m, rows[size_t(i)], cols[size_t(i)]);
}

void read_output_locations(model_state& m) {
  if (m.overland_depths_on)
    read_locations(m, m.overland_depth_loc_fp, m.overland_depth_count, m.overland_depth_row,
                   m.overland_depth_col, m.overland_depth_cells);
  if (m.overland_wse_on && !error_state.error_terminate)
    read_locations(m, m.overland_wse_loc_fp, m.overland_wse_count, m.overland_wse_row,
                   m.overland_wse_col, m.overland_wse_cells);
}

void allocate_grid_cell_arrays(model_state& m, cell_array_batch& b) {
  for (auto* v : {&m.slope_x, &m.slope_y, &m.slope_cx, &m.slope_cy}) b.make(*v);
  for (auto* v : {&m.belowcon, &m.rightcon, &m.abovecon, &m.leftcon}) b.make(*v);
  if (m.area_reduction_on) b.make(m.area_reduction_factor);
  if (m.inf_layered_soil_on || m.inf_richards_on) b.make(m.soiltype);
  if (m.interception_on) {
    b.make(m.icep_stor);
    b.make(m.icep_coef);
  }
  for (auto* v : {&m.retent_dep, &m.dist_rough, &m.roughness_exp, &m.ov_mann_exp}) b.make(*v);
  if (m.ovr_flow_block_on) {
    // Zero blockage until the table says otherwise: every rain and infiltration step reads them.
    b.make(m.ovr_flow_block_value1);
    m.ovr_flow_block_frac.assign(b.n, 5, 0.0);
  }
}

}  // namespace pluvo
