// The overland's per-cell arrays, sized once the cell count is known.
#include "common/parallel_fill.hpp"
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

}  // namespace pluvo
