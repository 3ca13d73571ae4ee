// Overland point sources: given discharges onto single cells, once per overland transport step.
#include <cmath>

#include "overland/overland_phases.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

void add_point_sources(model_state& m, double dt) {
  const int n = m.cell_count;
  if (m.overland.ov_point_source_flow.size() <= size_t(n)) return;
  const double area = m.cell_size * m.cell_size;
  const bool boundaries = m.ov_boundary && m.overland.boundary_type.size() > size_t(n);
  // In cell order, so the totals are the same on any thread count.
  for (int i = 1; i <= n; i++) {
    const double v = dt * m.overland.ov_point_source_flow[size_t(i)];
    if (boundaries && head_boundary_type(m.overland.boundary_type[size_t(i)])) m.overland.ov_head_bound_loss += v;
    else m.overland.ov_depth[size_t(i)] += v / area;
    m.overland.ov_point_source_volume += v;
    m.overland.ov_point_source_total += v;
  }
}

}  // namespace

bool add_cell_inflows(model_state& m) {
  if (!m.overland_transport_on || !m.ov_point_source_flag) return false;
  if (!(m.ov_con_next_time - m.cur_julian < m.time_tolerance)) return false;
  // Julian days near 2.5e6 carry only about 1e-4 s: the step is taken to the model's 0.01 s.
  add_point_sources(m, std::round((m.cur_julian - m.ov_con_last_time) * 8640000.0) / 100.0);
  return true;
}

}  // namespace pluvo
