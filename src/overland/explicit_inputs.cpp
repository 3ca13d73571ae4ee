// What the explicit step reads and its sub-step clock: the depth terms of the current depths, the
// views of the record the face loops take, and the choice and division of the sub-steps.
#include <cmath>

#include "common/console.hpp"
#include "common/parallel_fill.hpp"
#include "overland/explicit_faces.hpp"
#include "overland/explicit_scheme.hpp"
#include "overland/face_law.hpp"
#include "overland/sources_sinks.hpp"
#include "record/model_state.hpp"

namespace pluvo {

// In vector registers; a cell outside the normal numbers sends the range to the cell-by-cell form.
__attribute__((target_clones("avx512f", "avx2", "default")))
int explicit_depth_terms(const double* h, const double* r, double* term, int first, int last) {
  int odd = 0, not_numbers = 0;
#pragma omp simd reduction(+ : odd, not_numbers)
  for (int i = first; i <= last; i++) {
    term[i] = normal_flowing_depth_term(h[i], r[i], odd);
    not_numbers += std::isnan(h[i]) ? 1 : 0;
  }
  if (odd)
    for (int i = first; i <= last; i++) term[i] = flowing_depth_term(h[i], r[i]);
  return not_numbers;
}

double* explicit_depth_term_array(model_state& m) {
  const size_t size = size_t(m.cell_count) + 1;
  if (m.overland.ov_depth.size() < size || m.retent_dep.size() < size) return nullptr;
  size_for(m.overland.explicit_depth_term, size);
  return m.overland.explicit_depth_term.data();
}

explicit_faces::face_inputs explicit_faces::bind_inputs(model_state& m, bool channel_lakes) {
  face_inputs f;
  f.n = m.cell_count;
  f.dx = m.cell_size;
  f.h = m.overland.ov_depth.data();
  f.z = m.elevation.data();
  f.r = m.retent_dep.data();
  f.dist_rough = m.overland.dist_rough.data();
  f.sx = m.slope_x.data();
  f.sy = m.slope_y.data();
  f.right = m.rightcon.data();
  f.below = m.belowcon.data();
  f.left = m.leftcon.data();
  f.above = m.abovecon.data();
  f.dike = m.dike_mask.data();
  if (m.ovr_flow_block) {
    const size_t size = size_t(m.cell_count) + 1;
    const node_matrix<double>& faces = m.ovr_flow_block_frac;
    if (faces.cols() == 5 && size_t(faces.rows()) + 1 >= size)
      f.face_block = reinterpret_cast<const double(*)[6]>(faces[0]);
    if (m.ovr_flow_block_value1.size() >= size) f.area_block = m.ovr_flow_block_value1.data();
  }
  if (m.wetland_on && m.wetland_mask.size() > size_t(m.cell_count)) {
    f.wet = m.wetland_mask.data();
    f.wet_props = m.wetland_properties.data();
    f.wet_count = int(m.wetland_properties.size()) - 1;
  }
  if (channel_lakes) {
    f.addend = lake_slope_addend;
    f.lake = m.lake_mask.data();
    f.lake_elev = m.lakes.lake_elev.data();
  }
  f.term = m.overland.explicit_depth_term.data();
  f.qx = m.overland.ov_qx.data();
  f.qy = m.overland.ov_qy.data();
  f.next = m.overland.explicit_next_depth.data();
  return f;
}

double explicit_first_substep(explicit_step_control& c, double dt, bool quiet) {
  if (c.calls_left >= 1) {
    c.calls_left--;
    c.changed = 1;
    return c.reduced_substep;
  }
  if (c.changed) {
    if (!quiet) message_out("Resetting time step to %4.2lf for overland flow...\n", dt);
    c.changed = 0;
  }
  return dt;
}

double explicit_divide_substep(explicit_step_control& c, double dts, bool quiet) {
  dts /= 3.0;
  if (!quiet) message_out(" *Changing overland time step to %4.2lf seconds...\n", dts);
  c.calls_left = reduced_substep_calls;
  c.reduced_substep = dts;
  return dts;
}

double explicit_next_substep(double dt, double t, double dts) {
  const double rest = dt - t;
  return rest - dts < 0.0001 ? rest : dts;
}

substep_ladder substep_sizes(double dt) {
  substep_ladder sizes{};
  sizes[0] = dt;
  for (size_t k = 1; k < sizes.size(); k++) sizes[k] = sizes[k - 1] / 3.0;
  return sizes;
}

int first_rung(substep_ladder& sizes, double dts) {
  for (int k = 0; k < substep_levels; k++)
    if (sizes[size_t(k)] == dts) return k;
  sizes = substep_sizes(dts);
  return 0;
}

namespace explicit_faces {

double drain_outlet(model_state& m, double dt) {
  if (m.channel_routing->routes_network) return 0.0;
  const int o = m.outlet_cell;
  if (o < 1 || o > m.cell_count) return 0.0;
  const double h = m.overland.ov_depth[o];
  if (!(h > 0.0)) return 0.0;
  const double dx = m.cell_size, open = open_share(m, o);
  // The cell drains at the depth it ends the sub-step at: e + c e^(5/3) = h. Drained at the
  // depth its faces left (the sub-step's inflow all in), it passed more the longer the sub-step,
  // so each change of the sub-step's length jolted the outlet's flow: a V's recession jumped 40 %
  // above the flow before whenever a divided step went back to 10 s, and a plane under steady
  // rain swung about the rain's flow for hours at 30 s.
  const double c = std::sqrt(m.outlet_slope) * dt / (m.overland.dist_rough[o] * dx * open);
  m.overland.ov_depth[o] = depth_after_drain(h, c, manning_depth_power);
  return (h - m.overland.ov_depth[o]) * dx * dx * open;
}

double edge_flows_after_substep(model_state& m, face_inputs& f, double step, double dt, bool last,
                                edge_books& books) {
  const double drained = drain_outlet(m, step);
  books.slope += drain_slope_cells(m, step, true);  // as the outlet
  // Set once a step, a stage cell moved within the step's sub-steps, and its mirrored
  // neighbours on a symmetric plane parted by a millimetre.
  hold_stage_cells(m, books.head_gain, books.head_loss);
  if (!m.overland.routed_inflows.empty()) put_in_routed_inflows(m, step / dt);
  if (last) return drained;
  const auto remake = [&](int i) { f.term[i] = flowing_depth_term(f.h[i], f.r[i]); };
  for (const slope_cell& s : m.overland.slope_cells) remake(s.cell);
  for (const routed_inflow& r : m.overland.routed_inflows) remake(r.cell);
  for (const int i : m.overland.stage_cells) remake(i);
  if (m.outlet_cell >= 1 && m.outlet_cell <= f.n) remake(m.outlet_cell);
  return drained;
}

}  // namespace explicit_faces

}  // namespace pluvo
