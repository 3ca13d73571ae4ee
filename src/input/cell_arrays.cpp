// The per-cell arrays of the grid and its surface maps, made with the families' once the cell
// count is known, and the cell lists of point outputs.
#include "common/parallel_fill.hpp"
#include "input/grid_setup.hpp"
#include "input/location_lists.hpp"
#include "record/model_state.hpp"

namespace pluvo {

void read_locations(const model_state& m, checked_file& f, std::vector<int>& cells) {
  cells.clear();
  int count = 0;
  std::vector<int> rows, cols;
  const bool read = read_location_list(f, 2, count, rows, cols,
                                       [&](int i) { return grid_place_fits(m, f, i, rows[size_t(i)], cols[size_t(i)]); });
  if (!read) return;
  cells.assign(size_t(count), 0);
  for (int i = 1; i <= count; ++i) cells[size_t(i) - 1] = cell_at(m, rows[size_t(i)], cols[size_t(i)]);
}

void allocate_grid_cell_arrays(model_state& m, cell_array_batch& b) {
  // The centred slopes are made by their own pass, only for a run that reads them.
  for (auto* v : {&m.slope_x, &m.slope_y}) b.make(*v);
  for (auto* v : {&m.belowcon, &m.rightcon, &m.abovecon, &m.leftcon}) b.make(*v);
  if (m.area_reduction_flag) b.make(m.area_reduction_factor);
  if (m.infiltration->reads_soil_types) b.make(m.soiltype);
  // The roughness exponents are made by their table's reader, the effective roughness by the
  // steps that read it: a project without them keeps neither.
  b.make(m.retent_dep);
  if (m.ovr_flow_block) {
    // Zero blockage until the table says otherwise: every rain and infiltration step reads them.
    b.make(m.ovr_flow_block_value1);
    m.ovr_flow_block_frac.assign(b.n, 5, 0.0);
  }
}

}  // namespace pluvo
