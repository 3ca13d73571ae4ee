#include "overland/overland_carry.hpp"

#include <cmath>

#include "common/carried_store.hpp"
#include "common/parallel_fill.hpp"
#include "overland/explicit_scheme.hpp"

namespace pluvo {

overland_carry carried_overland_state(const model_state& m) {
  overland_carry c;
  const overland_state& o = m.overland;
  c.scheme = m.overland.routing->number;
  c.routed_steps = o.ov_routed_steps;
  c.ade_scale = o.ade_scale;
  c.ade_good_steps = o.ade_good_steps;
  c.ade_last_substep = o.ade_last_substep;
  c.explicit_reduced_substep = o.explicit_control.reduced_substep;
  c.explicit_calls_left = o.explicit_control.calls_left;
  c.explicit_changed = o.explicit_control.changed;
  c.explicit_sweep_order = o.explicit_control.sweep_order;
  const size_t size = size_t(m.cell_count) + 1;
  // A face array not yet made (no step routed) carries no flow.
  const auto per_cell = [&](const std::vector<double>& v) {
    return v.size() >= size ? std::vector<double>(v.begin(), v.begin() + std::ptrdiff_t(size))
                            : std::vector<double>(size, 0.0);
  };
  c.depth = per_cell(o.ov_depth);
  c.qx = per_cell(o.ov_qx);
  c.qy = per_cell(o.ov_qy);
  return c;
}

void take_up_overland_carry(model_state& m, const overland_carry& c) {
  overland_state& o = m.overland;
  o.ov_routed_steps = c.routed_steps;
  o.ade_scale = c.ade_scale;
  o.ade_good_steps = c.ade_good_steps;
  o.ade_last_substep = c.ade_last_substep;
  o.explicit_control.reduced_substep = c.explicit_reduced_substep;
  o.explicit_control.calls_left = c.explicit_calls_left;
  o.explicit_control.changed = c.explicit_changed;
  o.explicit_control.sweep_order = c.explicit_sweep_order;
  const size_t size = size_t(m.cell_count) + 1;
  for (auto* v : {&o.ov_depth, &o.ov_qx, &o.ov_qy}) size_for(*v, size);
  for (size_t i = 1; i < size; ++i) {
    o.ov_depth[i] = c.depth[i];
    o.ov_qx[i] = c.qx[i];
    o.ov_qy[i] = c.qy[i];
    if (c.depth[i] > 1e-16) o.ov_water_present = 1;
  }
}

}  // namespace pluvo
