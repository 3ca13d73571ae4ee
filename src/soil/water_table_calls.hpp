#pragma once
// The aquifer's fields that the soil's exchange with the water table changes: the soil changes
// them only through these calls, in one place. They stay in the soil's folder because the soil
// sits below the groundwater family and may not include it.
#include <cstddef>

#include "common/parallel_fill.hpp"
#include "record/model_state.hpp"

namespace pluvo {

// Water (m over cell i) that rose from the aquifer to the surface, or leaked down into it when
// negative: the aquifer gives or takes it at its next step.
inline void aquifer_exchange_with_surface(model_state& m, int i, double depth) {
  size_for(m.gw_extracted_depth, size_t(m.cell_count) + 1);
  m.gw_extracted_depth[size_t(i)] += depth;
}

// The water table stands at the ground somewhere: the surface and the table trade water.
inline void water_table_reaches_surface(model_state& m) { m.exfil_on = 1; }

}  // namespace pluvo
