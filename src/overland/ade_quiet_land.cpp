// Quiet land of an ADE step: cells routed once at the step's end from their faces at its start.
#include "overland/ade_quiet_land.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "common/parallel_fill.hpp"
#include "common/parallel_team.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// Cells routed around each cell whose faces move water: a wetting front that crosses them
// within a step is still routed by the sub-steps.
constexpr int quiet_ring = 2;
// A step must take this many sub-steps, and this share of its cells be quiet, for the passes
// quiet land costs (its faces at the step's start and end, the marks) to pay.
constexpr double least_substeps = 16.0;
constexpr double least_quiet_share = 0.4;

// What a cell's four faces move (m3/s, each face's flow counted whole).
inline double face_water(const ade_view& v, const double* qx, const double* qy, int i) {
  return (std::fabs(qx[v.left[i]]) + std::fabs(qx[i])) + (std::fabs(qy[v.above[i]]) + std::fabs(qy[i]));
}

// The faces with a quiet side over a step of dt seconds (those the sub-steps do not make): the
// law with the step as its transfer time, not leaning on earlier flows and with nothing passed on
// (their flows are next to nothing).
void step_faces(const ade_step_work& w, const ade_view& v, const double* h, double dt, double* fx, double* fy) {
  ade_view f = v;
  f.damp_stiff = false;
  f.passed_x = f.passed_y = nullptr;
  f.routed_rows = f.routed_y_faces = nullptr;
  ade_faces_beside(f, h, fx, true, dt, w.routed_rows.data(), 1);
  ade_faces_beside(f, h, fy, false, dt, w.routed_y_faces.data(), 0);
}

// Marks in routed the cells whose faces move more than quiet_mark in a step of c = dt / area
// seconds per square metre by the flows qx and qy, and the cells something else puts water in
// or takes it out of every sub-step (the outlet, the slope edges, the discharge inflows).
void mark_moving(model_state& m, const ade_view& v, const double* qx, const double* qy, double c) {
  unsigned char* r = m.overland.ade_work.routed.data();
  parallel_for_cells(v.n, [&](int i) { r[i] = face_water(v, qx, qy, i) * c > quiet_mark; });
  if (v.outlet && !v.channel_routing) r[v.outlet] = 1;
  for (const slope_cell& s : m.overland.slope_cells) r[s.cell] = 1;
  for (const routed_inflow& f : m.overland.routed_inflows) r[f.cell] = 1;
}

// Whether the sub-steps make a cell's x (y) face: one of its cells is routed.
inline bool x_routed(const ade_view& v, const unsigned char* r, int i) { return r[i] || r[v.right[i]]; }
inline bool y_routed(const ade_view& v, const unsigned char* r, int i) { return r[i] || r[v.below[i]]; }

// What a quiet cell's four faces move (m3/s): the routed faces by the flows q, the others by the
// larger of q and the faces f made for them.
inline double quiet_face_water(const ade_view& v, const unsigned char* r, const double* qx, const double* qy,
                               const double* fx, const double* fy, int i) {
  auto x = [&](int j) { return x_routed(v, r, j) ? std::fabs(qx[j]) : std::max(std::fabs(qx[j]), std::fabs(fx[j])); };
  auto y = [&](int j) { return y_routed(v, r, j) ? std::fabs(qy[j]) : std::max(std::fabs(qy[j]), std::fabs(fy[j])); };
  return (x(v.left[i]) + x(i)) + (y(v.above[i]) + y(i));
}

// Rings the marked cells quiet_ring times and makes each row's routed cells (from its first to
// its last marked cell, all marked then). False when too few cells are left quiet.
bool make_routed_rows(ade_step_work& w, const ade_view& v) {
  const int n = v.n;
  for (int pass = 0; pass < quiet_ring; pass++) {
    const unsigned char* r = w.routed.data();
    unsigned char* g = w.ringed.data();
    parallel_for_cells(n, [&](int i) {
      g[i] = r[i] | r[v.left[i]] | r[v.right[i]] | r[v.above[i]] | r[v.below[i]];
    });
    w.routed.swap(w.ringed);
  }
  const std::vector<cell_share>& rows = v.tiles->ranges;
  const int count = int(rows.size());
  w.routed_rows.resize(rows.size());
  w.routed_y_faces.resize(rows.size());
  unsigned char* r = w.routed.data();
  parallel_for_ranges(count, n, [&](int a, int b) {
    for (int k = a - 1; k < b; k++) {
      const cell_share row = rows[size_t(k)];
      int lo = row.first, hi = row.last;
      while (lo <= hi && !r[lo]) lo++;
      while (hi >= lo && !r[hi]) hi--;
      if (lo <= hi) std::fill(r + lo, r + hi + 1, static_cast<unsigned char>(1));
      w.routed_rows[size_t(k)] = lo <= hi ? cell_share{lo, hi} : cell_share{row.first, row.first - 1};
    }
  });
  // A face is routed when one of its cells is, so that quiet land meets the routed cells alike on
  // every side. A row's routed y faces run from its first to its last cell with a routed cell on
  // either side; the quiet cells between two such stretches are routed too, from the last row up
  // (a row's routed cells decide the y faces of the row above).
  for (int k = count - 1; k >= 0; k--) {
    const cell_share row = rows[size_t(k)];
    auto moving = [&](int i) { return r[i] || r[v.below[i]]; };
    int lo = row.first, hi = row.last;
    while (lo <= hi && !moving(lo)) lo++;
    while (hi >= lo && !moving(hi)) hi--;
    cell_share& cells = w.routed_rows[size_t(k)];
    for (int i = lo; i <= hi; i++)
      if (!moving(i)) {
        r[i] = 1;
        cells = cells.first > cells.last ? cell_share{i, i}
                                         : cell_share{std::min(cells.first, i), std::max(cells.last, i)};
      }
    for (int i = cells.first; i <= cells.last; i++) r[i] = 1;
    w.routed_y_faces[size_t(k)] = lo <= hi ? cell_share{lo, hi} : cell_share{row.first, row.first - 1};
  }
  long routed = 0;
  for (const cell_share& c : w.routed_rows) routed += c.last - c.first + 1;
  return double(routed) <= (1.0 - least_quiet_share) * double(n);
}

}  // namespace

bool ade_find_quiet_land(model_state& m, const ade_view& v, const double* h, const double* qx, const double* qy,
                         double dt, double substep) {
  if (!v.tiles || v.tiles->ranges.empty() || !(substep > 0.0) || dt < least_substeps * substep) return false;
  const int n = v.n;
  const double c = dt / (v.dx * v.dx);
  // Where most of the grid moves (a storm on every cell) nothing is left quiet: counted before any
  // array is made for it.
  std::array<int, cell_blocks> moving{};
  parallel_for_blocks(n, [&](int b, int first, int last) {
    for (int i = first; i <= last; i++) moving[size_t(b)] += face_water(v, qx, qy, i) * c > quiet_mark;
  });
  long moving_cells = 0;
  for (int k : moving) moving_cells += k;
  if (double(moving_cells) > (1.0 - least_quiet_share) * double(n)) return false;
  ade_step_work& w = m.overland.ade_work;
  const size_t size = size_t(n) + 1;
  for (auto* a : {&w.routed, &w.ringed, &w.marked}) size_for(*a, size);
  for (auto* a : {&w.quiet_x, &w.quiet_y, &w.start_qx, &w.start_qy, &w.start_px, &w.start_py}) size_for(*a, size);
  // First by the flows the step starts with; then the cells left quiet by their faces at its
  // start, which move more where water came since the last sub-step or rain made a film flow.
  mark_moving(m, v, qx, qy, c);
  w.routed[0] = w.ringed[0] = w.marked[0] = 0;
  std::copy(w.routed.begin(), w.routed.end(), w.marked.begin());
  if (!make_routed_rows(w, v)) return false;
  step_faces(w, v, h, dt, w.quiet_x.data(), w.quiet_y.data());
  const double *fx = w.quiet_x.data(), *fy = w.quiet_y.data();
  unsigned char* r = w.routed.data();
  unsigned char* marked = w.marked.data();
  std::array<int, cell_blocks> moved{};
  parallel_for_blocks(n, [&](int b, int first, int last) {
    for (int i = first; i <= last; i++)
      if (!r[i] && quiet_face_water(v, r, qx, qy, fx, fy, i) * c > quiet_mark) moved[size_t(b)] = marked[i] = 1;
  });
  if (std::find(moved.begin(), moved.end(), 1) != moved.end()) {
    // Every face of the land left quiet now was made above: the quiet land only shrinks.
    w.routed.swap(w.marked);
    if (!make_routed_rows(w, v)) return false;
  }
  std::copy(qx, qx + size, w.start_qx.begin());
  std::copy(qy, qy + size, w.start_qy.begin());
  std::copy(v.passed_x, v.passed_x + size, w.start_px.begin());
  std::copy(v.passed_y, v.passed_y + size, w.start_py.begin());
  return true;
}

void ade_hold_quiet_land(model_state& m, const ade_view& v, double dt, bool again) {
  ade_step_work& w = m.overland.ade_work;
  if (again) step_faces(w, v, m.overland.ov_depth.data(), dt, w.quiet_x.data(), w.quiet_y.data());
  double* qx = m.overland.ov_qx.data();
  double* qy = m.overland.ov_qy.data();
  double* vol_x = m.overland.ov_vol_x.data();
  double* vol_y = m.overland.ov_vol_y.data();
  double* start = m.overland.ov_depth_step_start.data();
  const double* h = m.overland.ov_depth.data();
  const double *fx = w.quiet_x.data(), *fy = w.quiet_y.data();
  const unsigned char* r = w.routed.data();
  // The faces between two quiet cells keep their flows of the step's start, and their volumes are
  // those flows' over the step (the sub-steps add up the others').
  parallel_for_cells(v.n, [&](int i) {
    if (r[i]) return;
    if (!x_routed(v, r, i)) {
      qx[i] = fx[i];
      vol_x[i] = fx[i] * dt;
    }
    if (!y_routed(v, r, i)) {
      qy[i] = fy[i];
      vol_y[i] = fy[i] * dt;
    }
    start[i] = h[i];
  });
}

int ade_route_quiet_land(model_state& m, const ade_view& v, double dt) {
  ade_step_work& w = m.overland.ade_work;
  double* h = m.overland.ov_depth.data();
  const double* qx = m.overland.ov_qx.data();
  const double* qy = m.overland.ov_qy.data();
  const double c = dt / (v.dx * v.dx);
  unsigned char* r = w.routed.data();
  unsigned char* again = w.ringed.data();
  // The faces at the step's end as well: a face into a quiet cell from a routed one that rose
  // moves more at the end than its flow over the step showed.
  step_faces(w, v, h, dt, w.quiet_x.data(), w.quiet_y.data());
  const double *fx = w.quiet_x.data(), *fy = w.quiet_y.data();
  std::array<int, cell_blocks> moved{};
  parallel_for_blocks(v.n, [&](int b, int first, int last) {
    for (int i = first; i <= last; i++) {
      again[i] = 0;
      if (r[i]) continue;
      const double d = h[i] + (qx[v.left[i]] - qx[i]) * c + (qy[v.above[i]] - qy[i]) * c;
      if (d < 0.0 || quiet_face_water(v, r, qx, qy, fx, fy, i) * c > quiet_check) {
        again[i] = 1;
        moved[size_t(b)] = 1;
      }
    }
  });
  if (std::find(moved.begin(), moved.end(), 1) == moved.end()) {
    double* change = m.overland.ov_depth_change.data();
    double* ref = m.overland.ade_reference_depth.data();
    parallel_for_cells(v.n, [&](int i) {
      if (r[i]) return;
      const double e = (qx[v.left[i]] - qx[i]) * c + (qy[v.above[i]] - qy[i]) * c;
      h[i] += e;
      change[i] = e;
      ref[i] = h[i];
    });
    return 0;
  }
  // The step is made again from the flows it started with, the cells that moved routed.
  parallel_for_cells(v.n, [&](int i) { r[i] |= again[i]; });
  const size_t size = size_t(v.n) + 1;
  std::copy(w.start_qx.begin(), w.start_qx.begin() + long(size), m.overland.ov_qx.begin());
  std::copy(w.start_qy.begin(), w.start_qy.begin() + long(size), m.overland.ov_qy.begin());
  std::copy(w.start_px.begin(), w.start_px.begin() + long(size), w.passed_x.begin());
  std::copy(w.start_py.begin(), w.start_py.begin() + long(size), w.passed_y.begin());
  again[0] = 0;
  return make_routed_rows(w, v) ? 1 : 2;
}

}  // namespace pluvo
