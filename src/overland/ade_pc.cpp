// ADE-PC: the alternating-direction scheme with a predictor-corrector pass per direction over
// the whole step, or over shorter passes where the step is too long for its water.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "common/error_state.hpp"
#include "common/parallel_fill.hpp"
#include "common/parallel_team.hpp"
#include "overland/ade_step_parts.hpp"
#include "overland/overland_lakes.hpp"
#include "overland/sources_sinks.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

constexpr double pc_max_face_depth = 0.02;  // m an ADE-PC face may move in one pass
// Share of its source cell's depth a face may move in one pass where that is more than
// pc_max_face_depth: two centimetres out of a filling bowl's metres held its passes to a fifth
// of a second near the inflow, where the flow barely changes over a pass.
constexpr double pc_max_face_share = 0.1;
// m a cell's corrected depth may lie from its predicted one in an ADE-PC pass. Passes of the
// whole step on a draining floodplain, whose water surface falls a millimetre a cell, swung
// its cells by centimetres from pass to pass (the predictor's flows ran far past what levels
// the heads, and the face limit cut them back), and the flood drained a quarter slower at
// TIMESTEP 10 than at 1 s.
constexpr double pc_error_tolerance = 0.005;
// The stop for a pass too short names these limits in words: a change to one changes its words.
static_assert(pc_error_tolerance == 0.005, "the stop's words say 5 mm");
static_assert(pc_max_face_depth == 0.02 && pc_max_face_share == 0.1, "the stop's words say 2 cm, or a tenth");

// What a pass found against its limits: the largest parting of a cell's corrected depth from its
// predicted one, in tolerances, and the deepest layer a face moved, in face limits, each with
// the first cell that has it.
struct pass_measure {
  double apart = 0.0;
  double layer = 0.0;
  int apart_cell = 0;
  int layer_cell = 0;

  void take_apart(double a, int i) {
    if (a > apart) apart = a, apart_cell = i;
  }
  void take_layer(double l, int i) {
    if (l > layer) layer = l, layer_cell = i;
  }
};

// A cell with no water, none predicted, whose two faces in the direction move none keeps its
// depth and adds nothing to the pass's measures: the corrector passes a dry plain by.
// Every test is taken whole (no branch), so the vector loop below can ask it too.
inline bool still_and_dry(const double* depth, const double* pred, const double* q, const int* up, int i) {
  return (depth[i] == 0.0) & (pred[i] == 0.0) & (q[i] == 0.0) & (q[up[i]] == 0.0);
}

// The layer cell i's face (to down[i], 0 the edge) moves in a pass, in face limits: the source
// is the side the water leaves, at its depth at the pass's start (the corrected depths are
// being written). start[down[i]] is read even where it is not the source, the edge's start[0]
// too, so the vector loop needs no branch.
inline double face_layer(const double* q, const double* start, const int* down, double c, int i) {
  const int w = down[i];
  const double beyond = start[w];
  const double source = q[i] > 0.0 ? start[i] : w ? beyond : 0.0;
  return std::fabs(q[i] * c) / std::max(pc_max_face_depth, pc_max_face_share * source);
}

// The predictor over cells first..last of a plain grid (no lakes, held cells or blockage):
// both directions predict from the current depth. Side by side in vector registers, in copies
// for wider units chosen when the program starts.
__attribute__((target_clones("avx512f", "avx2", "default")))
void predict_cells(const double* depth, const double* q, const int* up, double c, int first, int last,
                   double* saved, double* pred) {
#pragma omp simd
  for (int i = first; i <= last; i++) {
    saved[i] = q[i];
    pred[i] = depth[i] + (q[up[i]] - q[i]) * c;
  }
}

// The corrector over cells first..first+count-1 of a plain grid, side by side the same way,
// into made: each cell's corrected depth, its parting from its prediction and its face's layer
// in face limits, with the largest of each; true when some corrected depth falls below zero
// (the careful per-cell corrector then takes the chunk).
constexpr int correct_chunk_size = 64;
__attribute__((target_clones("avx512f", "avx2", "default")))
bool correct_chunk(const double* depth, const double* pred, const double* q, const double* start, const int* up,
                   const int* down, int o, double c, int first, int count, double* made, double* apart,
                   double* layer, double& most_apart, double& most_layer) {
  int below = 0;
  double ma = 0.0, ml = 0.0;
#pragma omp simd reduction(| : below) reduction(max : ma, ml)
  for (int k = 0; k < count; k++) {
    const int i = first + k;
    const double h = depth[i] + (q[up[i]] - q[i]) * c;
    const bool still = still_and_dry(depth, pred, q, up, i);
    apart[k] = i != o ? std::fabs(h - pred[i]) : 0.0;
    layer[k] = face_layer(q, start, down, c, i);
    ma = ma > apart[k] ? ma : apart[k];  // std::max's references keep the loop from vectors
    ml = ml > layer[k] ? ml : layer[k];
    made[k] = still ? depth[i] : h;
    below |= int(h < 0.0);
  }
  most_apart = ma;
  most_layer = ml;
  return below != 0;
}

// The lakes exchange what the faces carried over the whole pass of dt seconds.
void exchange_pass_with_lakes(model_state& m, const ade_view& v, double dt, step_totals& t) {
  double* qx = m.overland.ov_qx.data();
  double* qy = m.overland.ov_qy.data();
  if (v.olake) {
    olake_release_limits(m);
    for (int i = 1; i <= v.n; i++) {
      const int lake = v.olake[i];
      if (lake <= 0) continue;
      const int r = v.right[i], l = v.left[i], a = v.above[i], b = v.below[i];
      if (r && v.olake[r] == 0) qx[i] = -overland_lake_face(m, v, lake, r, -qx[i], dt, nullptr, t);
      if (l && v.olake[l] == 0) qx[l] = overland_lake_face(m, v, lake, l, qx[l], dt, nullptr, t);
      if (a && v.olake[a] == 0) qy[a] = overland_lake_face(m, v, lake, a, qy[a], dt, nullptr, t);
      if (b && v.olake[b] == 0) qy[i] = -overland_lake_face(m, v, lake, b, -qy[i], dt, nullptr, t);
    }
  }
  if (v.clake) {
    for (int i = 1; i <= v.n; i++) {
      const int lake = v.clake[i];
      if (lake <= 0) continue;
      const int a = v.above[i], b = v.below[i], l = v.left[i], r = v.right[i];
      if (a && v.clake[a] == 0) qy[a] = channel_lake_face(m, v, lake, a, qy[a], dt, nullptr, t);
      if (b && v.clake[b] == 0) qy[i] = -channel_lake_face(m, v, lake, b, -qy[i], dt, nullptr, t);
      if (l && v.clake[l] == 0) qx[l] = channel_lake_face(m, v, lake, l, qx[l], dt, nullptr, t);
      if (r && v.clake[r] == 0) qx[i] = -channel_lake_face(m, v, lake, r, -qx[i], dt, nullptr, t);
    }
  }
}

// One ADE-PC pass of h seconds: per direction a predictor from the current depths, a corrector
// with the mean of the predictor's and the predicted depths' face flows. False, with the
// depths as they were, when the pass would leave a cell with less than no water; tiny
// negatives are set to 0 and the water that puts in is counted. drying: the first cell that
// would have gone dry beyond them, 0 when none did. found: the pass against its limits (above 1
// in its parting or at 1 or above in its layer the pass is refused).
bool ade_pc_pass(model_state& m, const ade_view& v, roughness_law& rough, double dt, step_totals& t,
                 int& drying, pass_measure& found) {
  found = pass_measure();
  const double area = m.cell_size * m.cell_size;
  const double c = dt / area;
  double* depth = m.overland.ov_depth.data();
  double* pred = m.overland.ov_depth_pred.data();
  double* saved = m.overland.ov_q_saved.data();
  double* start = m.overland.ov_depth_step_start.data();
  // Both directions' face flows are made whole before they are read.
  parallel_for_cells(v.n, [&](int i) {
    start[i] = pred[i] = depth[i];
  });
  const int o = v.outlet;
  // No lakes, held cells or blockage: the predictor and the corrector run side by side.
  const bool plain = !v.olake && !v.clake && !v.boundary && !v.area_block;
  step_totals s;
  for (int pass = 0; pass < 2; pass++) {
    const bool x = (m.overland.ade_sweep_order == 1) == (pass == 0);
    const direction d = direction_of(m, x);
    double* q = d.q;
    const int* up = d.up;
    rough.from_depths(depth);
    ade_fluxes(v, depth, q, x, dt);
    if (plain) {
      parallel_for_blocks(v.n, [&](int, int first, int last) { predict_cells(depth, q, up, c, first, last, saved, pred); });
    } else {
      parallel_for_cells(v.n, [&](int i) {
        saved[i] = q[i];
        if (v.is_lake(i) || v.is_held(i)) return;
        const double p = v.open_share_change(i, (q[up[i]] - q[i]) * c);
        pred[i] = depth[i] + p;  // both directions predict from the current depth
      });
    }
    if (!v.channel_routing && o) {
      const double q_star = outlet_discharge_of(m, pred[o], rough.at(o, pred[o]));
      if (!v.is_held(o)) pred[o] -= v.open_share_change(o, 0.5 * q_star * c);
    }
    rough.from_depths(pred);
    ade_fluxes(v, pred, q, x, dt, saved);  // the corrector's flows: the mean of both
    const int* down = d.down;
    // Cell i's correction, adding what it moved across the edges, clipped or found drying to
    // sum (the terms a cell leaves at 0 add nothing: a sum from +0 is never -0).
    auto correct = [&](int i, pass_measure& most, std::array<double, 5>& sum) {
      if (v.is_lake(i) || still_and_dry(depth, pred, q, up, i)) return;
      const double net = (q[up[i]] - q[i]) * c;
      if (!v.is_held(i)) {
        const double e = v.open_share_change(i, net);
        // The predictor's depth is a forward step, the corrector's a trapezoidal one: where they
        // part by more than the tolerance the pass is too long for its water (the outlet's
        // prediction holds its own drain, so it is not compared).
        if (i != o) most.take_apart(std::fabs(depth[i] + e - pred[i]), i);
        double h = depth[i] + e;
        // A face that moves too deep a layer in one pass asks for shorter passes: the pass
        // would run far past what its starting depths describe (a 60 s pass on 30 m cells
        // under an intense storm overshot the peak by 7 % at 6 cm a pass, 1 % at 2 cm).
        most.take_layer(face_layer(q, start, down, c, i), i);
        if (h < 0.0) {
          // The mean of two flows each limited to level the heads can still take more than
          // the cell holds: well below round-off the pass is made again in shorter pieces.
          if (h < -1e-8) {
            sum[4] += 1.0;  // kept negative, so the first such cell can be named
          } else {
            sum[3] += -h * area * v.open_share(i);
            h = 0.0;
          }
        }
        depth[i] = h;
        return;
      }
      const double vol = net * area;  // the water the faces moved, in both directions alike
      if (!v.channel_routing && i == v.outlet)
        sum[0] += vol;
      else if (vol > 0.0)
        sum[1] += vol;
      else
        sum[2] += -vol;
    };
    // The largest parting and layer are looked for block by block: a largest does not depend on
    // the order.
    std::array<pass_measure, cell_blocks> block_most{};
    // A plain chunk none of whose cells goes below zero adds nothing to the sums; where it holds
    // a larger parting or layer than the block so far its cells are taken in order, so the
    // first cell with the largest is named as the loop names it.
    auto correct_plain = [&](int first, int last, pass_measure& most, std::array<double, 5>& sum) {
      double made[correct_chunk_size], apart[correct_chunk_size], layer[correct_chunk_size];
      for (int f = first; f <= last; f += correct_chunk_size) {
        const int count = std::min(correct_chunk_size, last - f + 1);
        double ma = 0.0, ml = 0.0;
        if (correct_chunk(depth, pred, q, start, up, down, o, c, f, count, made, apart, layer, ma, ml)) {
          for (int i = f; i < f + count; i++) correct(i, most, sum);
          continue;
        }
        std::copy(made, made + count, depth + f);
        if (ma > most.apart)
          for (int k = 0; k < count; k++) most.take_apart(apart[k], f + k);
        if (ml > most.layer)
          for (int k = 0; k < count; k++) most.take_layer(layer[k], f + k);
      }
    };
    const auto sums = parallel_block_sums<5>(v.n, [&](int b, int first, int last) {
      std::array<double, 5> sum{};
      pass_measure most;
      if (plain)
        correct_plain(first, last, most, sum);
      else
        for (int i = first; i <= last; i++) correct(i, most, sum);
      block_most[size_t(b)] = most;
      return sum;
    });
    for (const pass_measure& b : block_most) {
      found.take_apart(b.apart / pc_error_tolerance, b.apart_cell);
      found.take_layer(b.layer, b.layer_cell);
    }
    if (sums[4] > 0.0 || found.apart > 1.0 || found.layer >= 1.0) {
      drying = 0;
      if (sums[4] > 0.0) {
        drying = 1;
        while (drying < v.n && !(depth[drying] < -1e-8)) drying++;
      }
      parallel_for_cells(v.n, [&](int i) { depth[i] = start[i]; });
      return false;
    }
    s.outlet += sums[0];
    s.loss += sums[1];
    s.gain += sums[2];
    s.clipped += sums[3];
  }
  t.outlet += s.outlet;
  t.loss += s.loss;
  t.gain += s.gain;
  t.clipped += s.clipped;
  // The outlet drains once, after both directions, as in ADE: drained by half a step after
  // each direction, it took the valley's inflow before one drain and after the other, and
  // while the sweep order flipped every step its outflow swung from step to step (every other
  // step 9-14 % high on a 10 m grid at 2 s, where the outlet cell holds a few seconds of its
  // inflow).
  drain_outlet_ade(m, v, rough, dt, t);
  drain_slope_cells_ade(m, dt, t);
  exchange_pass_with_lakes(m, v, dt, t);
  return true;
}

// The length of the pass after one of hs that found what it found: the parting grows with the
// square of the length and a face's layer with the length, so the next pass is as long as
// brings the nearer of them to half its limit, at most twice as long. Near its limits after
// one that held, the length was halved and kept: where the faces' transfer limit holds the
// parting, which then does not shrink with the length, passes a tenth of a second long never
// grew again (a valley flood made 89 passes of each 10 s step).
double next_pass_length(double hs, const pass_measure& found) {
  double grow = 2.0;
  if (found.apart > 0.0) grow = std::min(grow, std::sqrt(0.5 / found.apart));
  if (found.layer > 0.0) grow = std::min(grow, 0.5 / found.layer);
  return hs * grow;
}

// Stops the run once a refused pass would be shorter than dtmin, naming what refused it: the cell
// that would go dry, else each limit the pass went over with the cell that went furthest.
void stop_pass_too_short(double h, double dtmin, int drying, const pass_measure& found) {
  char cause[256];
  if (drying) {
    std::snprintf(cause, sizeof cause, "The depth of cell %ld would fall below zero \n", long(drying));
  } else {
    char parting[128] = "", layer[128] = "";
    if (found.apart > 1.0)
      std::snprintf(parting, sizeof parting,
                    "The corrected depth of cell %ld would part from its predicted depth by more than 5 mm \n",
                    long(found.apart_cell));
    if (found.layer >= 1.0)
      std::snprintf(layer, sizeof layer,
                    "A face of cell %ld would move more than 2 cm of water, or a tenth of its source's depth \n",
                    long(found.layer_cell));
    std::snprintf(cause, sizeof cause, "%s%s", parting, layer);
  }
  stop_run("The ADE-PC overland routing time step is getting really small\n"
           "Your time step is %lf seconds \n"
           "Minimum time step allowed for your problem is %lf seconds \n"
           "%s"
           "Program stopped.\n",
           h, dtmin, cause);
}

}  // namespace

// ADE-PC over the step: passes that keep every depth, their correctors within the tolerance of
// their predictors and their faces' layers within the face limit, each as long as the last one
// asks (next_pass_length) but no longer, a refused one made again shorter. The next step starts
// from the length the last pass asked for. With more than one pass the face flows left are the step's
// mean flows.
bool route_ade_pc(model_state& m, const ade_view& v, roughness_law& rough, double dt, step_totals& t) {
  const double dtmin = m.cell_size * 0.001 / 100.0;
  // What each face's neighbours pass on its way, by the flows the step starts with.
  double* passed_x = m.overland.ade_work.passed_x.data();
  double* passed_y = m.overland.ade_work.passed_y.data();
  const double* qx = m.overland.ov_qx.data();
  const double* qy = m.overland.ov_qy.data();
  parallel_for_cells(v.n, [&](int i) {
    const int r = v.right[i], b = v.below[i];
    passed_x[i] = r ? passed_on_way(qx[i], qx[v.left[i]], qx[r]) : 0.0;
    passed_y[i] = b ? passed_on_way(qy[i], qy[v.above[i]], qy[b]) : 0.0;
  });
  pass_on_across_edges(m, v, passed_x, passed_y);
  std::fill(m.overland.ade_lake_change.begin(), m.overland.ade_lake_change.end(), 0.0);
  double h = std::min(dt, m.overland.ade_last_substep);
  double remaining = dt;
  int passes = 0;
  while (remaining > 1e-12 * dt) {
    double hs = std::min(h, remaining);
    if (remaining - hs < 1e-3 * h) hs = remaining;  // no sliver left for a last pass
    int drying = 0;
    pass_measure found;
    const bool held = ade_pc_pass(m, v, rough, hs, t, drying, found);
    const double asked = next_pass_length(hs, found);
    if (held && !m.overland.routed_inflows.empty()) put_in_routed_inflows(m, hs / dt);
    if (!held) {
      // A cell that went dry asks for half; a pass over its limits for what they ask, but no
      // less than a fifth (a parting the transfer limit holds does not shrink with the length).
      h = found.apart > 1.0 || found.layer >= 1.0 ? std::max(0.2 * hs, std::min(asked, 0.5 * hs)) : 0.5 * hs;
      if (h < dtmin) {
        stop_pass_too_short(h, dtmin, drying, found);
        return false;
      }
      continue;
    }
    // Within the step a pass is never longer than the one before (grown within the step, the
    // passes of a heavy storm's 60 s steps overshot its peak by a tenth); the next step starts
    // from the length the last whole pass asked for: a short remainder's would start it from a
    // sliver.
    if (hs >= h) m.overland.ade_last_substep = asked;
    h = std::min(h, asked);
    remaining -= hs;
    if (passes++ == 0 && remaining <= 1e-12 * dt) break;
    if (passes == 1) {
      parallel_for_cells(v.n, [&](int i) {
        m.overland.ov_vol_x[size_t(i)] = m.overland.ov_qx[size_t(i)] * hs;
        m.overland.ov_vol_y[size_t(i)] = m.overland.ov_qy[size_t(i)] * hs;
      });
    } else {
      parallel_for_cells(v.n, [&](int i) {
        m.overland.ov_vol_x[size_t(i)] += m.overland.ov_qx[size_t(i)] * hs;
        m.overland.ov_vol_y[size_t(i)] += m.overland.ov_qy[size_t(i)] * hs;
      });
    }
  }
  if (passes > 1)
    parallel_for_cells(v.n, [&](int i) {
      m.overland.ov_qx[size_t(i)] = m.overland.ov_vol_x[size_t(i)] / dt;
      m.overland.ov_qy[size_t(i)] = m.overland.ov_vol_y[size_t(i)] / dt;
    });
  m.overland.routed_inflows.clear();
  for (size_t k = 1; k < m.overland.ade_lake_change.size(); k++)
    m.overland.overland_lake_records[k].added_volume += m.overland.ade_lake_change[k];
  return true;
}

}  // namespace pluvo
