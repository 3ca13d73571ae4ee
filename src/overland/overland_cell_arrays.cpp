// The overland's per-cell arrays, sized once the cell count is known.
#include <algorithm>

#include "common/parallel_fill.hpp"
#include "overland/ade_scheme.hpp"
#include "overland/overland_phases.hpp"
#include "overland/overland_water.hpp"
#include "record/model_state.hpp"

namespace pluvo {

void allocate_overland_cell_arrays(model_state& m, cell_array_batch& b) {
  for (auto* v : {&m.overland.ov_depth, &m.overland.dist_rough})
    b.make(*v);
  if (scheme_reads_depth_change(m)) b.make(m.overland.ov_depth_change);
  if (m.flood_grid_flag) b.make(m.overland.max_flood_depth);
  if (m.overland_lake_map_flag) {
    b.make(m.overland.oland_lake_mask);
    b.make(m.overland.oland_lake_new);
  }
}

// ADE's work arrays, sized at its first step: the schemes' own arrays only for the scheme that runs.
void size_ade_work_arrays(model_state& m) {
  const size_t size = size_t(m.cell_count) + 1;
  for (auto* v : {&m.overland.ov_qx, &m.overland.ov_qy, &m.overland.ov_vol_x, &m.overland.ov_vol_y, &m.overland.ov_depth_change, &m.ov_mann_exp,
                  &m.overland.ov_depth_step_start, &m.overland.ade_reference_depth})
    size_for(*v, size);
  if (m.overtype == overland_method::ade) {
    size_for(m.overland.ade_edge_depth, size);
    size_for(m.overland.ade_halo_flow, size);
  }
  if (m.overtype == overland_method::ade_pc) {
    size_for(m.overland.ov_depth_pred, size);
    size_for(m.overland.ov_q_saved, size);
  }
  m.overland.ade_lake_change.assign(m.overland_lake_map_flag ? size_t(std::max(m.overland.overland_lake_count, 0)) + 1 : 0, 0.0);
}

}  // namespace pluvo
