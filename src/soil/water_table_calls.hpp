#pragma once
// The water the surface and the aquifer trade where the water table stands at the ground: the
// soil's exchange books it in the soil's own field, and the aquifer takes it up at its next step.
#include <cstddef>

#include "common/parallel_fill.hpp"
#include "record/model_state.hpp"

namespace pluvo {

// The soil's fields the aquifer takes up at its step (the water the columns sent down and the
// surface's exchange), sized with the aquifer's arrays: its step and its hotstart companion find
// them from then.
inline void size_aquifer_handover(model_state& m) {
  const size_t n = size_t(m.cell_count) + 1;
  size_for(m.unsat_downward_flux, n);
  size_for(m.gw_extracted_depth, n);
}

// Water (m over cell i) that rose from the aquifer to the surface, or leaked down into it when
// negative.
inline void aquifer_exchange_with_surface(model_state& m, int i, double depth) {
  size_for(m.gw_extracted_depth, size_t(m.cell_count) + 1);
  m.gw_extracted_depth[size_t(i)] += depth;
}

// What cell i's exchange booked since the aquifer last took it up (m), taken and cleared.
inline double take_surface_exchange(model_state& m, int i) {
  if (size_t(i) >= m.gw_extracted_depth.size()) return 0.0;
  const double depth = m.gw_extracted_depth[size_t(i)];
  m.gw_extracted_depth[size_t(i)] = 0.0;
  return depth;
}

}  // namespace pluvo
