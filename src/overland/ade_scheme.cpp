// The alternating-direction overland scheme: an x sweep and a y sweep per sub-step, each
// computing its face flows from the depths at its start and then updating the depths. ADE
// chooses adaptive sub-steps and restarts a step whose sweep failed; ADE-PC makes one
// predictor-corrector pass per direction over the whole step.
#include "overland/ade_scheme.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/console.hpp"
#include "common/error_state.hpp"
#include "common/parallel_fill.hpp"
#include "common/parallel_team.hpp"
#include "overland/ade_quiet_land.hpp"
#include "overland/ade_step_parts.hpp"
#include "overland/lowspots.hpp"
#include "overland/overland_schemes.hpp"
#include "overland/overland_lakes.hpp"
#include "overland/scheme_checks.hpp"
#include "overland/sources_sinks.hpp"
#include "quality/quality_services.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

constexpr double five_thirds = 5.0 / 3.0;

// The most a deep flood's median moving face may move in a sub-step by its law, in times its
// head gap times its cell's area (moving_face_stiffness): on the valley at 8,000 m3/s, 1.5 put
// its largest depths 0.03 m from the converged answer, as near as the explicit scheme's own
// 10 s run comes to its 1 s run.
constexpr double stiffness_bound = 1.5;
// The shortest sub-step the stiffness asks for: a flood whose median moving face stands level
// (its flow all passed on) would otherwise ask for none.
constexpr double least_stiff_cap = ade_graded_substep / 16.0;

// copy false: without an exponent the caller copies the base roughness itself (ADE's step start,
// in its pass over the cells).
roughness_law make_roughness_law(model_state& m, bool copy = true) {
  roughness_law r;
  r.n = m.cell_count;
  r.base = m.overland.dist_rough.data();
  r.effective = m.ov_mann_exp.data();
  if (m.roughness_exp_on) r.exponent = m.roughness_exp.data();
  if (!r.exponent && copy)
    std::copy(m.overland.dist_rough.begin(), m.overland.dist_rough.begin() + m.cell_count + 1, m.ov_mann_exp.begin());
  return r;
}

// Entry check: a NaN or strongly negative depth stops the run; a slightly negative one is set
// to 0 and the water that puts in is counted.
bool check_entry_depths(model_state& m, const ade_view& v, double& clipped) {
  char text[160];
  const double area = m.cell_size * m.cell_size;
  for (int i = 1; i <= m.cell_count; i++) {
    double& d = m.overland.ov_depth[size_t(i)];
    if (std::isnan(d)) {
      stop_run("Overland depth is NaN at beginning of overland routing time step in cell %ld \nProgram stopped.\n",
               long(i));
      return false;
    }
    if (d < 0.0) {
      if (d < -1e-5) {
        stop_run("Negative depth encountered at the beginning of the overland routing time step in cell %ld \n"
                 "Program stopped.\n",
                 long(i));
        return false;
      }
      std::snprintf(text, sizeof text,
                    "Negative depth encountered at the beginning of the overland routing time step in cell %ld \n",
                    long(i));
      write_log_message(m.summary_fp.stream, text);
      clipped += -d * area * v.open_share(i);
      d = 0.0;
    }
  }
  return true;
}

// A face's exchange took water to ordinary cell nb that the lake could not supply: nb gives
// it back (a held cell's boundary count instead), so no water is made.
void give_back(model_state& m, const ade_view& v, int nb, double volume, double* ref, step_totals& t) {
  if (v.is_held(nb)) {
    const double counted = -volume;  // the held cell's net inflow falls by the volume
    if (!v.channel_routing && nb == v.outlet)
      t.outlet += counted;
    else if (counted > 0.0)
      t.loss += counted;
    else
      t.gain -= counted;
    return;
  }
  const double e = v.open_share_change(nb, volume / (v.dx * v.dx));
  m.overland.ov_depth[size_t(nb)] -= e;
  m.overland.ov_depth_change[size_t(nb)] -= e;
  if (ref) ref[nb] = m.overland.ov_depth[size_t(nb)];
}

}  // namespace

// Channel lake k and its ordinary neighbour nb across one face; flow (m3/s) positive into the
// lake, over seconds. A lake that cannot supply an outflow gives nothing; returns the flow
// kept.
double channel_lake_face(model_state& m, const ade_view& v, int k, int nb, double flow, double seconds,
                         double* ref, step_totals& t) {
  double vol = seconds * flow;
  if (vol > 0.0) {
    m.lakes.lake_in_dv[size_t(k)] += vol;
  } else {
    if (std::fabs(vol) > m.lakes.lake_volume[size_t(k)]) {
      give_back(m, v, nb, -vol, ref, t);
      vol = 0.0;
      flow = 0.0;
    }
    m.lakes.lake_out_dv[size_t(k)] -= vol;
  }
  m.lakes.lake_volume[size_t(k)] += vol;
  return flow;
}

// Overland lake k and its ordinary neighbour nb across one face, as channel_lake_face: the lake
// gives no more than it holds above its outlet level; the rest nb gives back.
double overland_lake_face(model_state& m, const ade_view& v, int k, int nb, double flow, double seconds,
                          double* ref, step_totals& t) {
  const double out = -seconds * flow;
  const double given = olake_release(m, k, out);
  if (given < out) {
    give_back(m, v, nb, out - given, ref, t);
    flow = -given / seconds;
  }
  m.overland.ade_lake_change[size_t(k)] -= given;
  return flow;
}

namespace {

// Lake exchanges of one direction's faces after a sweep (ADE-PC orders its own after a pass).
void exchange_with_lakes(model_state& m, const ade_view& v, double* q, const int* up, const int* down,
                         double seconds, double* ref, step_totals& t) {
  if (v.olake) {
    for (int i = 1; i <= v.n; i++) {
      const int lake = v.olake[i];
      if (lake <= 0) continue;
      const int u = up[i], w = down[i];
      if (u && v.olake[u] == 0) q[u] = overland_lake_face(m, v, lake, u, q[u], seconds, ref, t);
      if (w && v.olake[w] == 0) q[i] = -overland_lake_face(m, v, lake, w, -q[i], seconds, ref, t);
    }
  }
  if (v.clake) {
    for (int i = 1; i <= v.n; i++) {
      const int lake = v.clake[i];
      if (lake <= 0) continue;
      const int u = up[i], w = down[i];
      if (u && v.clake[u] == 0) q[u] = channel_lake_face(m, v, lake, u, q[u], seconds, ref, t);
      if (w && v.clake[w] == 0) q[i] = -channel_lake_face(m, v, lake, w, -q[i], seconds, ref, t);
    }
  }
}

}  // namespace

direction direction_of(model_state& m, bool x) {
  if (x) return {m.overland.ov_qx.data(), m.rightcon.data(), m.leftcon.data(), m.overland.ov_vol_x.data()};
  return {m.overland.ov_qy.data(), m.belowcon.data(), m.abovecon.data(), m.overland.ov_vol_y.data()};
}

double outlet_discharge_of(const model_state& m, double depth, double roughness) {
  if (!(depth > 0.0)) return 0.0;
  return std::pow(depth, five_thirds) / roughness * std::sqrt(m.outlet_slope) * m.cell_size;
}

namespace {

bool outlet_drains(const ade_view& v) { return !v.channel_routing && v.outlet && !v.is_held(v.outlet); }

// One sweep of ADE: 2 when it failed.
int ade_sweep(model_state& m, const ade_view& v, roughness_law& rough, bool x, double h, step_totals& t) {
  const direction d = direction_of(m, x);
  double* depth = m.overland.ov_depth.data();
  rough.from_depths(depth);
  if (v.plain_sweeps()) {
    double clipped = 0.0;
    const int status = ade_plain_sweep(v, depth, m.overland.ov_depth_change.data(), m.overland.ade_reference_depth.data(), d.q, x,
                                       h, m.overland.ade_scale, d.volume, clipped);
    if (status == 2) return 2;
    t.clipped += clipped;
    m.overland.ade_status = std::max(m.overland.ade_status, status);
    return status;
  }
  ade_fluxes(v, depth, d.q, x, h);
  ade_update_totals u;
  const int status = ade_update_depths(v, depth, m.overland.ov_depth_change.data(), m.overland.ade_reference_depth.data(), d.q,
                                       d.up, h, m.overland.ade_scale, u);
  if (status == 2) return 2;
  t.gain += u.gain;
  t.loss += u.loss;
  t.outlet += u.outlet;
  t.clipped += u.clipped;
  m.overland.ade_status = std::max(m.overland.ade_status, status);
  exchange_with_lakes(m, v, d.q, d.up, d.down, h, m.overland.ade_reference_depth.data(), t);
  const double* q = d.q;
  double* vol = d.volume;
  parallel_for_cells(v.n, [&](int i) {
    if (!v.is_lake(i)) vol[i] += q[i] * h;
  });
  return status;
}

}  // namespace

void drain_outlet_ade(model_state& m, const ade_view& v, roughness_law& rough, double h, step_totals& t) {
  if (!outlet_drains(v)) return;
  const int o = v.outlet;
  double& depth = m.overland.ov_depth[size_t(o)];
  const double q = outlet_discharge_of(m, depth, rough.at(o, depth));
  const double area = m.cell_size * m.cell_size;
  const double vol = h * q, e = v.open_share_change(o, vol / area);
  m.overland.ov_depth_change[size_t(o)] = e;
  if (e > depth) {
    t.outlet += area * depth * v.open_share(o);
    depth = 0.0;
  } else {
    depth -= e;
    t.outlet += vol;
  }
  m.overland.ade_reference_depth[size_t(o)] = depth;
}

void pass_on_across_edges(model_state& m, const ade_view& v, double* passed_x, double* passed_y) {
  const double* qx = m.overland.ov_qx.data();
  const double* qy = m.overland.ov_qy.data();
  const double* h = m.overland.ov_depth.data();
  const auto pass = [&](int e, double out) {
    if (!v.right[e] && v.left[e]) passed_x[v.left[e]] = passed_on_way(qx[v.left[e]], qx[v.left[v.left[e]]], out);
    if (!v.left[e] && v.right[e]) passed_x[e] = passed_on_way(qx[e], -out, qx[v.right[e]]);
    if (!v.below[e] && v.above[e]) passed_y[v.above[e]] = passed_on_way(qy[v.above[e]], qy[v.above[v.above[e]]], out);
    if (!v.above[e] && v.below[e]) passed_y[e] = passed_on_way(qy[e], -out, qy[v.below[e]]);
  };
  for (const slope_cell& s : m.overland.slope_cells) {
    const int e = s.cell;
    pass(e, h[e] > 0.0 ? slope_face_discharge(m, e, h[e]) : 0.0);
  }
  if (outlet_drains(v)) pass(v.outlet, outlet_discharge_of(m, h[v.outlet], m.ov_mann_exp[size_t(v.outlet)]));
}

void drain_slope_cells_ade(model_state& m, double h, step_totals& t) {
  if (m.overland.slope_cells.empty()) return;
  // From the depths the sweeps left, as the outlet: drained from their depths at the sub-step's
  // start, thin edge cells filled within a minute's sub-step passed too little, and a strip's
  // edge took 16 % less water at 60 s steps than at 1 s (ADE-PC 10 %; now 7 % and 2 %).
  t.slope += drain_slope_cells(m, h);
  for (const slope_cell& s : m.overland.slope_cells)
    m.overland.ade_reference_depth[size_t(s.cell)] = m.overland.ov_depth[size_t(s.cell)];
}

namespace {

// The base roughness is written during a run only by the snow cover's roughness in a long-term
// run and by a roughness map taken from the exchange; otherwise it stands from the first step.
bool roughness_fixed(const model_state& m) {
  return !(m.continuous_run_on && m.overland.snow_roughness_on == 1) && !m.rough_from_omba_flag;
}

// Work storage ADE keeps from step to step: what each face's neighbours pass on, and the
// inverse roughnesses with the roughnesses they were made from (remade whole with
// remake_inverse, which is cleared once they are made).
// A step's views and work storage, set up before its pass over the cells.
struct ade_step_setup {
  ade_view v;
  roughness_law rough;
  ade_step_work* work = nullptr;  // ADE's; null for ADE-PC
  // A plain grid with x swept first and no depth-dependent roughness takes each sub-step in two
  // passes over pieces of whole rows, which grade from the depths and keep no reference depths;
  // its faces multiply by the inverse roughnesses the step's start makes instead of dividing by
  // the roughnesses.
  bool by_pieces = false;
};

const ade_tiles& tiles_of(model_state& m);

// Sizes the work arrays and makes the views; the same when made twice in a step.
ade_step_setup set_up_step(model_state& m) {
  ade_step_setup s;
  size_ade_work_arrays(m);
  s.v = make_ade_view(m);
  s.v.tiles = &tiles_of(m);
  const bool ade = m.overtype == overland_method::ade;
  s.rough = make_roughness_law(m, !ade);
  ade_step_work& work = m.overland.ade_work;
  const size_t size = size_t(m.cell_count) + 1;
  if (!ade) {
    // ADE-PC's faces, too, may pass on what their neighbours pass on beyond levelling their
    // heads (route_ade_pc): without it a draining floodplain's faces moved at most a quarter of
    // their head gap a pass and held the flood back by the step's length.
    for (auto* a : {&work.passed_x, &work.passed_y}) size_for(*a, size);
    s.v.passed_x = work.passed_x.data();
    s.v.passed_y = work.passed_y.data();
    return s;
  }
  if (work.inverse_roughness.size() != size) work.remake_inverse = true;
  for (auto* a : {&work.passed_x, &work.passed_y, &work.inverse_roughness}) size_for(*a, size);
  // Inverses made once from a roughness nothing writes are never looked at again.
  if (roughness_fixed(m))
    std::vector<double>().swap(work.inverse_made_from);
  else
    size_for(work.inverse_made_from, size);
  s.v.passed_x = work.passed_x.data();
  s.v.passed_y = work.passed_y.data();
  s.v.damp_stiff = true;
  s.work = &work;
  s.by_pieces = s.v.plain_sweeps() && !s.rough.exponent && m.overland.ade_sweep_order == 1 && s.v.tiles &&
                !s.v.tiles->ranges.empty() && s.v.tiles->y_in_pieces;
  return s;
}

// The opening of an ADE step of dt seconds: the estimates, the entry check and the step's
// start (the roughnesses; its depths kept, its volumes cleared, which by pieces the first
// sub-step does, and the only one needs not).
ade_step_opening opening_of(model_state& m, const ade_step_setup& s, double dt) {
  ade_step_opening o;
  o.v = s.v;
  o.h = m.overland.ov_depth.data();
  o.change = m.overland.ov_depth_change.data();
  // The step's sub-steps go on from the last sub-step's flows where the last step kept them
  // (route_ade_substeps swaps them in): the mean flows' buffers take the volumes.
  const bool kept = m.overland.ade_last_flows_kept;
  o.qy = kept ? m.overland.ov_vol_y.data() : m.overland.ov_qy.data();
  o.qx = kept ? m.overland.ov_vol_x.data() : m.overland.ov_qx.data();
  const double last = m.overland.ade_last_substep > 0.0 ? m.overland.ade_last_substep : dt;
  o.estimate = m.overland.ov_routed_steps > 1;
  o.h_step = o.estimate && dt - last > 0.001 ? last : dt;
  o.scale = m.overland.ade_scale;
  ade_step_work& w = *s.work;
  o.keep = ade_step_start{s.by_pieces ? nullptr : m.overland.ov_depth_step_start.data(),
                          s.by_pieces ? nullptr : m.overland.ade_reference_depth.data(),
                          kept ? m.overland.ov_qx.data() : m.overland.ov_vol_x.data(),
                          kept ? m.overland.ov_qy.data() : m.overland.ov_vol_y.data(),
                          w.passed_x.data(),
                          w.passed_y.data(),
                          s.by_pieces ? w.inverse_roughness.data() : nullptr,
                          s.rough.exponent ? nullptr : s.rough.base,
                          s.rough.effective,
                          w.inverse_made_from.empty() ? nullptr : w.inverse_made_from.data(),
                          w.remake_inverse,
                          roughness_fixed(m)};
  return o;
}

// ADE: adaptive sub-steps; a failed sweep starts the step again with half the sub-step. The
// entry check is made in the step's opening (entry_clipped: the water its clips put in);
// opened: the opening made in the overland scan's pass, or null to make it here. A depth below
// 0 or not a number is looked at cell by cell, and the opening made again from what that
// leaves; a restart puts the depths back and clears the volumes again.
bool route_ade_substeps(model_state& m, const ade_step_setup& s, double dt, step_totals& t,
                        ade_step_opening* opened, double& entry_clipped) {
  const ade_view& v = s.v;
  roughness_law rough = s.rough;
  const double dtmin = m.cell_size * 0.001 / 100.0;
  // A step restarted from the last one's mean flows damped and passed on flows no sub-step had
  // (a deep flood's faces at 10 s steps stood its water lower than at 1 s): the sub-steps go on
  // from the last sub-step's flows. Swapping the buffers keeps an opening's pointers.
  if (m.overland.ade_last_flows_kept) {
    m.overland.ov_qx.swap(m.overland.ov_vol_x);
    m.overland.ov_qy.swap(m.overland.ov_vol_y);
    m.overland.ade_last_flows_kept = false;
  }
  ade_step_opening own;
  if (!opened) {
    own = opening_of(m, s, dt);
    ade_open_blocks(own);
  }
  ade_step_opening& o = opened ? *opened : own;
  ade_estimate y, x;
  if (!ade_opening_found(o, y, x)) {
    if (!check_entry_depths(m, v, entry_clipped)) return false;
    y = x = ade_estimate();
    ade_open_blocks(o);
    ade_opening_found(o, y, x);
  }
  pass_on_across_edges(m, v, s.work->passed_x.data(), s.work->passed_y.data());
  double* depth = m.overland.ov_depth.data();
  double* start = m.overland.ov_depth_step_start.data();
  double* ref = m.overland.ade_reference_depth.data();
  double* vol_x = m.overland.ov_vol_x.data();
  double* vol_y = m.overland.ov_vol_y.data();
  const bool by_pieces = s.by_pieces;
  ade_view pieces_view = v;
  if (by_pieces) {
    pieces_view.inverse_roughness = s.work->inverse_roughness.data();
    s.work->remake_inverse = false;
  }
  double h = o.h_step;
  if (o.estimate) {
    double ratio = std::max(x.ratio, y.ratio);
    int status_y = y.status, status_x = x.status;
    const double local = std::max(x.local_ratio, y.local_ratio);
    if (ratio > local && ratio >= 0.5) {
      // A face's gap closing decides: the sub-step is set by the faces that carry most of the
      // flow (passing_face_share_ratio), the cells' own changes and the depths moved as before.
      // Only then is the pass made (a tilted V's steps are set by its valley's moved depths).
      const double share = passing_face_share_ratio(v, o.h, o.qx, o.qy, h, o.scale);
      ratio = std::max(local, share);
      status_y = y.local_status | int(h > ade_graded_substep && share > 1.0);
      status_x = x.local_status;
    }
    h = ade_substep_clock::predicted(dt, h, status_y, status_x, ratio, dtmin, m.overland.ade_good_steps);
    if (m.overland.ade_scale < 1.0 && m.overland.ade_good_steps > 100) {
      m.overland.ade_scale *= 2.0;
      m.overland.ade_good_steps = 0;
    }
  }
  const int worst_x = x.worst, worst_y = y.worst;
  // At the graded length the estimate no longer shortens a sub-step (its faces of nearly level
  // heads would ask for a thousandth of it), but a deep flood's moving faces are stiffer still:
  // on the valley at 8,000 m3/s its faces' law moved five times their head gap a sub-step, the
  // limits and the lean held them, and its largest depths stood 0.13 m from the converged
  // answer at any step. There the sub-step is held to what the median moving face allows.
  const double predicted_h = h;
  double stiff_cap = 0.0;
  if (h <= ade_graded_substep) {
    const double stiffness = moving_face_stiffness(v, depth, m.overland.ov_qx.data(), m.overland.ov_qy.data());
    if (stiffness * h > stiffness_bound) stiff_cap = std::max(stiffness_bound / stiffness, least_stiff_cap);
  }
  // Quiet land (a trace of rain on a valley's sides, a pool standing still) waits for the
  // step's end: the sub-steps route the rest.
  bool quiet_again = false;
  if (by_pieces && o.estimate &&
      ade_find_quiet_land(m, pieces_view, depth, m.overland.ov_qx.data(), m.overland.ov_qy.data(), dt,
                          stiff_cap > 0.0 ? std::min(h, stiff_cap) : h)) {
    pieces_view.routed_rows = m.overland.ade_work.routed_rows.data();
    pieces_view.routed_y_faces = m.overland.ade_work.routed_y_faces.data();
  }
  const size_t lakes = v.clake ? size_t(m.nlakes) + 1 : 0;
  bool failed = false;
  for (;;) {
    for (size_t k = 1; k < lakes; k++) {
      if (failed) m.lakes.lake_volume[k] -= m.lakes.lake_in_dv[k] - m.lakes.lake_out_dv[k];
      m.lakes.lake_in_dv[k] = m.lakes.lake_out_dv[k] = 0.0;
    }
    m.overland.ade_status = 0;
    std::fill(m.overland.ade_lake_change.begin(), m.overland.ade_lake_change.end(), 0.0);
    if (v.olake) olake_release_limits(m);
    if (h < dtmin) {
      stop_ade_step_too_small(h, dtmin, worst_x ? worst_x : worst_y);
      return false;
    }
    if (failed)
      parallel_for_cells(v.n, [&](int i) {
        if (!v.is_lake(i)) depth[i] = ref[i] = start[i];
        vol_x[i] = vol_y[i] = 0.0;
      });
    if (pieces_view.routed_rows) ade_hold_quiet_land(m, pieces_view, dt, quiet_again);
    t = step_totals();
    bool first = true;  // the try's first sub-step
    ade_substep_clock clock;
    clock.remaining = dt;
    clock.h = stiff_cap > 0.0 ? std::min(h, stiff_cap) : h;
    failed = false;
    while (clock.remaining > 1e-16 && !failed) {
      const double hs = clock.next(m.overland.ade_status, dtmin, m.overland.ade_last_substep);
      m.overland.ade_status = 0;
      if (by_pieces) {
        const ade_substep_result r =
            ade_plain_substep(pieces_view, depth, m.overland.ov_depth_change.data(), ref, m.overland.ov_qx.data(), m.overland.ov_qy.data(),
                              m.overland.ade_edge_depth.data(), m.overland.ade_halo_flow.data(), hs, m.overland.ade_scale, vol_x, vol_y,
                              clock.remaining > 1e-16 ? 0.0 : dt, false, first ? start : nullptr);
        first = false;
        failed = r.x_status == 2 || r.y_status == 2;
        if (!failed) {
          t.clipped += r.x_clipped;
          t.clipped += r.y_clipped;
          m.overland.ade_status = std::max({m.overland.ade_status, r.x_status, r.y_status});
        }
      } else {
        for (int sweep = 0; sweep < 2 && !failed; sweep++)
          failed = ade_sweep(m, v, rough, (m.overland.ade_sweep_order == 1) == (sweep == 0), hs, t) == 2;
      }
      if (failed) {
        m.overland.ade_good_steps = 0;
        h = 0.5 * hs;
        m.overland.ade_scale *= 0.5;
      }
      if (failed) continue;
      drain_outlet_ade(m, v, rough, hs, t);
      drain_slope_cells_ade(m, hs, t);
      if (!m.overland.routed_inflows.empty()) put_in_routed_inflows(m, hs / dt);
      // A step's faces pass on what their neighbours pass now, not at the step's start: a rising
      // flood's faces held to the last step's flows stood the valley's water higher at 10 s steps.
      if (clock.remaining > 1e-16) {
        ade_pass_on(by_pieces ? pieces_view : v, m.overland.ov_qx.data(), m.overland.ov_qy.data(),
                    s.work->passed_x.data(), s.work->passed_y.data());
        pass_on_across_edges(m, v, s.work->passed_x.data(), s.work->passed_y.data());
      }
    }
    if (!failed && pieces_view.routed_rows) {
      // A quiet cell that moved more than it was let: the step again with it routed.
      const int again = ade_route_quiet_land(m, pieces_view, dt);
      failed = again != 0;
      quiet_again = failed;
      if (again == 2) pieces_view.routed_rows = pieces_view.routed_y_faces = nullptr;
    }
    if (!failed) break;
  }
  m.overland.routed_inflows.clear();
  // The cap is the step's own: the next step's estimate starts from its own length.
  if (stiff_cap > 0.0 && h == predicted_h) m.overland.ade_last_substep = predicted_h;
  for (size_t k = 1; k < m.overland.ade_lake_change.size(); k++)
    m.overland.overland_lake_records[k].added_volume += m.overland.ade_lake_change[k];
  // Without lakes the face discharges are the step's mean flows (by pieces, made in the last
  // sub-step already), and the last sub-step's flows are kept in the volumes.
  const bool means = !m.lakes_on && !m.overland_lake_map_flag && dt > 0.0;
  if (means && !by_pieces) {
    double* qx = m.overland.ov_qx.data();
    double* qy = m.overland.ov_qy.data();
    parallel_for_cells(v.n, [&](int i) {
      const double last_x = qx[i], last_y = qy[i];
      qx[i] = vol_x[i] / dt;
      qy[i] = vol_y[i] / dt;
      vol_x[i] = last_x;
      vol_y[i] = last_y;
    });
  }
  m.overland.ade_last_flows_kept = means;
  return true;
}

// The sweeps' pieces, made on a run's first step: the cells do not change during a run.
const ade_tiles& tiles_of(model_state& m) {
  ade_tiles& tiles = m.overland.ade_pieces;
  const int threads = m.cell_count >= min_cells_for_threads ? crew_threads() : 1;
  if (m.overland.ade_pieces_cells != m.cell_count || m.overland.ade_pieces_threads != threads) {
    m.overland.ade_pieces_cells = m.cell_count;
    m.overland.ade_pieces_threads = threads;
    const size_t size = size_t(m.cell_count) + 1;
    tiles = m.cell_row.size() >= size && m.rightcon.size() >= size
                ? make_ade_tiles(m.cell_count, m.cell_row.data(), m.rightcon.data(),
                                 m.belowcon.size() >= size ? m.belowcon.data() : nullptr, threads)
                : ade_tiles();
    if (m.leftcon.size() >= size && m.rightcon.size() >= size && m.abovecon.size() >= size &&
        m.belowcon.size() >= size) {
      tiles.x_runs = make_offset_runs(m.cell_count, m.leftcon.data(), m.rightcon.data());
      tiles.y_runs = make_offset_runs(m.cell_count, m.abovecon.data(), m.belowcon.data());
    }
  }
  return tiles;
}

bool inputs_fit(model_state& m) {
  if (!cell_arrays_fit(m)) return false;
  if (m.lakes_on && !lake_numbers_fit(m, m.lake_mask, channel_lake_tables(m), "channel")) return false;
  if (m.overland_lake_map_flag &&
      !lake_numbers_fit(m, m.overland.oland_lake_new,
                        std::min(m.overland.overland_lake_records.size(), size_t(std::max(m.overland.overland_lake_count, 0)) + 1),
                        "overland"))
    return false;
  return true;
}

}  // namespace

bool ade_prepare_opening(model_state& m, double dt, ade_step_opening& o) {
  if (m.overtype != overland_method::ade || m.lakes_on || m.overland_lake_map_flag || !cell_arrays_sized(m))
    return false;
  const ade_step_setup s = set_up_step(m);
  if (!s.by_pieces) return false;
  o = opening_of(m, s, dt);
  return true;
}

double route_overland_ade(model_state& m, double dt, ade_step_opening* opened) {
  if (m.overland.ade_last_substep <= 0.0) m.overland.ade_last_substep = dt;
  if (!inputs_fit(m)) return -1.0;
  const ade_step_setup s = set_up_step(m);
  make_slope_cells(m);
  double entry_clipped = 0.0;
  const bool ade = m.overtype == overland_method::ade;  // ADE checks the depths in its step's opening
  if (!ade && !check_entry_depths(m, s.v, entry_clipped)) return -1.0;
  step_totals t;
  if (ade) {
    if (!route_ade_substeps(m, s, dt, t, opened && opened->made ? opened : nullptr, entry_clipped)) return -1.0;
  } else if (m.overtype == overland_method::ade_pc) {
    roughness_law rough = s.rough;
    if (!route_ade_pc(m, s.v, rough, dt, t)) return -1.0;
  }
  m.overland.ov_cleanup_volume += entry_clipped + t.clipped;
  if (m.lowspot_file_flag) {
    double loss = 0.0, gain = 0.0;
    lowspot_weir_flow(m, dt, loss, gain);
    t.loss += loss;
    t.gain += gain;
  }
  m.overland.ov_head_bound_loss += t.loss;
  m.overland.ov_head_bound_gain += t.gain;
  m.overland.ov_slope_bound_loss += t.slope;
  return t.outlet;
}

ade_view make_ade_view(model_state& m) {
  ade_view v;
  const size_t size = size_t(m.cell_count) + 1;
  v.n = m.cell_count;
  v.dx = m.cell_size;
  v.z = m.elevation.data();
  v.retention = m.retent_dep.data();
  v.roughness = m.ov_mann_exp.data();
  v.right = m.rightcon.data();
  v.below = m.belowcon.data();
  v.left = m.leftcon.data();
  v.above = m.abovecon.data();
  if (m.dike_map_flag && m.dike_mask.size() >= size) v.dike = m.dike_mask.data();
  if (m.overland_lake_map_flag && m.overland.oland_lake_new.size() >= size) {
    v.olake = m.overland.oland_lake_new.data();
    v.olakes = m.overland.overland_lake_records.data();
  }
  if (m.lakes_on && m.lake_mask.size() >= size) {
    v.clake = m.lake_mask.data();
    v.clake_elev = m.lakes.lake_elev.data();
  }
  if (m.wetland_on && m.wetland_mask.size() >= size) {
    v.wet = m.wetland_mask.data();
    v.wet_props = m.wetland_properties.data();
    v.wet_count = int(m.wetland_properties.size()) - 1;
  }
  if (m.route_lat_snow && m.snow_swe.size() >= size && m.snap_pluvo_params.size() >= size) {
    v.swe = m.snow_swe.data();
    v.snow_params = m.snap_pluvo_params.data();
    v.darcy = m.overland.snow_darcy_value;
  }
  if (m.ovr_flow_block) {
    const node_matrix<double>& faces = m.ovr_flow_block_frac;
    if (faces.cols() == 5 && size_t(faces.rows()) + 1 >= size)
      v.face_block = reinterpret_cast<const double(*)[6]>(faces[0]);
    if (m.ovr_flow_block_value1.size() >= size) v.area_block = m.ovr_flow_block_value1.data();
  }
  if (m.ov_boundary && m.overland.boundary_type.size() >= size) {
    // Cells that only take or give a series' discharge (the boundary phase moves it) leave the
    // sweeps plain: a flood fed at a point runs at the speed of a grid without boundaries.
    const int* types = m.overland.boundary_type.data();
    int held = 0, ungraded = 0;
    for (int i = 1; i <= m.cell_count; i++) {
      const int t = types[i];
      held |= t == 2 || t == 3 || t == 8 || t == 9;
      ungraded |= t == 4 || t == 5;
    }
    if (held) v.boundary = types;
    if (held || ungraded) v.ungraded = types;
  }
  v.outlet = m.outlet_cell >= 1 && m.outlet_cell <= m.cell_count ? m.outlet_cell : 0;
  v.channel_routing = m.channel_routing->routes_network;
  // Looked for at every dry block's first cell: the tests only save work, and a grid wet all
  // over (a storm on a catchment) is spared them.
  for (int i = 1; i <= m.cell_count && !v.dry_land; i += ade_dry_block) v.dry_land = m.overland.ov_depth[size_t(i)] == 0.0;
  return v;
}

namespace {
double ade_route(model_state& m, double dt, const overland_route_call& call) {
  return route_overland_ade(m, dt, call.opened);
}
}  // namespace

const overland_scheme ade_overland_scheme{
    .number = 2, .route = &ade_route, .depth_terms_in_scan = false, .opens_in_scan = true,
    .routes_through_snow = true};
const overland_scheme ade_pc_overland_scheme{
    .number = 3, .route = &ade_route, .depth_terms_in_scan = false, .opens_in_scan = false,
    .routes_through_snow = true};

}  // namespace pluvo
