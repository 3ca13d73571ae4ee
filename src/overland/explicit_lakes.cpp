// The explicit scheme's path for grids with overland lakes.
#include <algorithm>
#include <cmath>
#include <vector>

#include "common/console.hpp"
#include "overland/explicit_faces.hpp"
#include "overland/explicit_scheme.hpp"
#include "overland/face_law.hpp"
#include "overland/overland_lakes.hpp"
#include "record/model_state.hpp"

namespace pluvo::explicit_faces {

namespace {

// The water surface of cell i once the sub-step's changes are gathered; a lake cell's is its
// lake's level, which holds through the step.
double surface_after(const model_state& m, const face_inputs& f, int i) {
  const int l = m.overland.oland_lake_new[size_t(i)];
  if (l > 0) return m.overland.overland_lake_records[size_t(l)].wse;
  return f.z[i] + f.h[i] + open_change(f, i, m.overland.ov_depth_change[size_t(i)]);
}

// The faces of the sub-step that overshot (face_overshoots).
int overland_lake_overshoots(const model_state& m, const face_inputs& f) {
  int overshoots = 0;
  for (int j = 1; j <= f.n; j++) {
    const int faces[2] = {f.right[j], f.below[j]};
    const double q[2] = {f.qx[j], f.qy[j]};
    for (int side = 0; side < 2; side++)
      if (faces[side] != 0 && q[side] != 0.0)
        overshoots += face_overshoots(q[side], surface_after(m, f, j) - surface_after(m, f, faces[side]));
  }
  return overshoots;
}

// Overland lakes, one serial sub-step of dts: the x and the y faces from the same depths, applied
// together, as the grid without lakes routes them (x changes applied before the y faces are
// computed would carry water across two faces in one sub-step, and the ordinary cells around a
// lake would route faster than without it). A lake's water is its record's; the cells of a lake
// keep their depth, and its level stays that of the last extent update through the step.
// Returns the faces that move too much water, those between a lake and a cell included.
int overland_lake_pass(model_state& m, const face_inputs& f, double dts) {
  const int n = m.cell_count;
  const double to_depth = dts / f.dx, area = f.dx * f.dx;
  const int* lake = m.overland.oland_lake_new.data();
  std::vector<double>& change = m.overland.ov_depth_change;
  std::fill(change.begin(), change.end(), 0.0);
  const bool dikes = m.dike_map_flag != 0 && m.dike_mask.size() > size_t(m.cell_count);
  // A cell gives no more than it holds at that point of the pass; one asked for more than it
  // holds fails the sub-step, as a cell drained below empty does on the other paths.
  int failures = 0;
  const auto held = [&](int giver, double q) {
    const double a = std::max(0.0, f.h[giver] + change[size_t(giver)]);
    if (std::fabs(q) * to_depth <= a) return q;
    if (a - std::fabs(q) * to_depth < min_depth_after_step) failures++;
    return std::copysign(a / to_depth, q);
  };
  for (int pass = 0; pass < 2; pass++) {
    const bool y = pass == 1;
    const int* nbr = y ? f.below : f.right;
    const double* slope = y ? f.sy : f.sx;
    double* qout = y ? f.qy : f.qx;
    const int bit = y ? 4 : 2;
    for (int j = 1; j <= n; j++) {
      const int nb = nbr[j];
      if (nb == 0 || (dikes && (f.dike[j] & bit))) continue;
      const int lj = lake[j], ln = lake[nb];
      if (lj > 0 && ln > 0) continue;
      const double open = f.face_block ? open_face(f, j, nb, y ? 3 : 2, y ? 1 : 4) : 1.0;
      double q;
      if (ln > 0) {  // j and the lake of nb
        overland_lake_record& l = m.overland.overland_lake_records[size_t(ln)];
        const double s = clamped((f.z[j] + f.h[j] - l.wse) / f.dx + lake_slope_addend);
        const auto* w = wetland_record(f, j);
        q = open * (w ? wetland_lake_discharge(s, f.h[j], *w) : manning(s, f.dist_rough[j], f.h[j] - f.r[j]));
        if (q > 0.0) q = held(j, q);
        q = -olake_release(m, ln, -q * to_depth * area) / (to_depth * area);
        change[size_t(j)] -= q * to_depth;
        l.added_volume += q * to_depth * area;
      } else if (lj > 0) {  // the lake of j and nb
        overland_lake_record& l = m.overland.overland_lake_records[size_t(lj)];
        const double s = clamped((l.wse - (f.z[nb] + f.h[nb])) / f.dx + lake_slope_addend);
        const auto* w = wetland_record(f, nb);
        q = open * (w ? wetland_lake_discharge(s, f.h[nb], *w) : manning(s, f.dist_rough[nb], f.h[nb] - f.r[nb]));
        if (q < 0.0) q = held(nb, q);
        q = olake_release(m, lj, q * to_depth * area) / (to_depth * area);
        change[size_t(nb)] += q * to_depth;
        l.added_volume -= q * to_depth * area;
      } else {
        q = f.wet ? cell_face_discharge<true, false>(f, j, nb, slope[j])
                  : cell_face_discharge<false, false>(f, j, nb, slope[j]);
        q *= open;
        q = held(q > 0.0 ? j : nb, q);
        change[size_t(j)] -= q * to_depth;
        change[size_t(nb)] += q * to_depth;
      }
      qout[j] = q;
      failures += std::fabs(q * to_depth) >= max_face_depth_change ? 1 : 0;
    }
  }
  failures += overland_lake_overshoots(m, f);
  for (int i = 1; i <= n; i++) {
    if (lake[i] <= 0) m.overland.ov_depth[size_t(i)] += open_change(f, i, change[size_t(i)]);
    change[size_t(i)] = 0.0;
  }
  return failures;
}

// Overland lakes: sub-steps the whole step as the other paths do, with the same face test;
// after a failure the step starts again from the depths and lake books it started with, with a
// third of the sub-step. A full step in one pass without the test let the slopes around a lake
// swing at steps the grid without it divides.
}  // namespace

double route_overland_lakes(model_state& m, double dt, double dts) {
  explicit_step_control& c = m.overland.explicit_control;
  const bool quiet = m.quiet_on != 0;
  std::fill(m.overland.ov_qx.begin(), m.overland.ov_qx.end(), 0.0);
  std::fill(m.overland.ov_qy.begin(), m.overland.ov_qy.end(), 0.0);
  m.overland.explicit_saved_depth = m.overland.ov_depth;
  std::vector<double> added;  // each lake's volume added in the step before routing
  for (const overland_lake_record& r : m.overland.overland_lake_records) added.push_back(r.added_volume);
  bool too_small = false;
  double drained = 0.0;
  for (;;) {
    drained = 0.0;
    olake_release_limits(m);
    bool restart = false;
    int kept = 0;
    double t = 0.0;
    while (dt - t > 0.0) {
      const double step = explicit_next_substep(dt, t, dts);
      const bool last = step >= dt - t;
      face_inputs f = bind_inputs(m, false);
      f.addend = lake_slope_addend;
      const int failures = overland_lake_pass(m, f, step);
      c.substeps_run++;
      if (failures > 0 && !too_small) {
        if (dts > smallest_substep) {  // divided down to the shortest, as the sweeps' sub-steps
          dts = explicit_divide_substep(c, dts, quiet);
          restart = true;
          break;
        }
        too_small = true;
      }
      kept++;
      drained += drain_outlet(m, step);
      t = last ? dt : t + step;
    }
    if (!restart) {
      c.substeps_kept += kept;
      break;
    }
    std::copy(m.overland.explicit_saved_depth.begin(), m.overland.explicit_saved_depth.end(), m.overland.ov_depth.begin());
    for (size_t k = 0; k < added.size(); k++) m.overland.overland_lake_records[k].added_volume = added[k];
  }
  return drained;
}

}  // namespace pluvo::explicit_faces
