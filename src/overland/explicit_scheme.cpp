#include "overland/explicit_scheme.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/console.hpp"
#include "common/error_state.hpp"
#include "overland/overland_schemes.hpp"
#include "common/parallel_fill.hpp"
#include "common/parallel_team.hpp"
#include "overland/explicit_faces.hpp"
#include "overland/explicit_stretches.hpp"
#include "overland/face_law.hpp"
#include "overland/lowspots.hpp"
#include "overland/overland_lakes.hpp"
#include "overland/sources_sinks.hpp"
#include "overland/overland_water.hpp"
#include "overland/scheme_checks.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

using namespace explicit_faces;

inline double head_of(const face_inputs& f, int i) { return f.z[i] + f.h[i]; }

// The face from j to nb (ground slope ground), with before the cell behind j and after the one
// beyond nb along the line (0: none), held where water stands: to its hold where the surface
// turns, to within its hold of what it passed at the call's start (start) elsewhere; the faces of
// a lake keep their laws.
inline double level_face(const face_inputs& f, int before, int j, int nb, int after, double ground, double q,
                         double start, double to_depth) {
  if (q == 0.0 || is_lake(f, j) || is_lake(f, nb)) return q;
  const double s = water_surface_slope(ground, f.h[j], f.h[nb], f.dx, f.addend);
  if (!standing_face(s, f.dx, f.h[j], f.h[nb])) return q;
  const double head_j = head_of(f, j), head_nb = head_of(f, nb);
  const bool turns =
      surface_turns(before ? head_of(f, before) : head_j, head_j, head_nb, after ? head_of(f, after) : head_nb);
  if (!turns && !f.start_qx) return q;
  const double open = f.area_block ? std::min(1.0 - f.area_block[j], 1.0 - f.area_block[nb]) : 1.0;
  return level_held(q, s, f.dx, level_share / to_depth * open, turns ? 0.0 : passed_before(q, start));
}

// Both faces of cell j; returns the number that move too much water.
template <bool Wetlands, bool Dikes, bool Lakes>
inline int both_faces(const face_inputs& f, int j, double to_depth) {
  const int dike = Dikes ? f.dike[j] : 0;
  const int right = f.right[j], below = f.below[j];
  f.qx[j] = face_discharge<Wetlands, Lakes>(f, j, right, dike & 2, f.sx[j]);
  f.qy[j] = face_discharge<Wetlands, Lakes>(f, j, below, dike & 4, f.sy[j]);
  if (f.face_block) {
    f.qx[j] *= open_face(f, j, right, 2, 4);
    f.qy[j] *= open_face(f, j, below, 3, 1);
  }
  const double start_x = f.start_qx ? f.start_qx[j] : 0.0, start_y = f.start_qy ? f.start_qy[j] : 0.0;
  const double law_x = f.qx[j], law_y = f.qy[j];
  if (right) f.qx[j] = level_face(f, f.left[j], j, right, f.right[right], f.sx[j], law_x, start_x, to_depth);
  if (below) f.qy[j] = level_face(f, f.above[j], j, below, f.below[below], f.sy[j], law_y, start_y, to_depth);
  return face_fails<Lakes>(f, j, f.qx[j], to_depth) + face_fails<Lakes>(f, j, f.qy[j], to_depth) +
         hold_fails(law_x, f.qx[j], to_depth) + hold_fails(law_y, f.qy[j], to_depth);
}


// Both faces of cells first..last of a grid without wetlands, dikes or lakes: the stretches
// in vector registers (a cell with no neighbour across takes its own depth there, and the
// face passes nothing), the cells between them one by one. A copy for processors with AVX2
// and fused multiply-adds (its slopes by fused_water_surface_slope) or the plain one is chosen
// when the program starts; both give the numbers of the cell-by-cell loop. No 512-bit copy: the compiler makes the upwind choices
// there with loads under a mask that leave the other lanes as the register held them, and
// the arithmetic on those lanes took the processor's slow path for tiny numbers (a sixth of
// a one-thread run); the 256-bit masked loads clear them.
template <bool Fused>
__attribute__((always_inline)) inline int plain_faces_in(const face_inputs& f, int first, int last, double to_depth) {
  int failures = 0;
  for (const stretch* run = stretch_at(*f.face_runs, first); run->first <= last; run++) {
    const int j = std::max(first, run->first), end = std::min(last + 1, run->end);
    if (!run->fixed) {
      for (int i = j; i < end; i++) failures += both_faces<false, false, false>(f, i, to_depth);
      continue;
    }
    const int off = run->off, up = run->up, down = run->down;
    // The arrays at hand, so that the compiler need not reload them from f.
    const double *h = f.h, *z = f.z, *term = f.term, *dist_rough = f.dist_rough, *sx = f.sx, *sy = f.sy;
    const int *right = f.right, *below = f.below, *left = f.left, *above = f.above;
    double *qx = f.qx, *qy = f.qy;
    const float* level_ground = f.level_ground;
    const double dx = f.dx, addend = f.addend, inv_dx = 1.0 / f.dx, cap_per_gap = level_share / to_depth;
    const auto slope = [=](double ground, double hj, double hnb) {
      if constexpr (Fused) return fused_water_surface_slope(ground, hj, hnb, dx, inv_dx, addend);
      return water_surface_slope(ground, hj, hnb, dx, addend);
    };
    // Cell k's right and lower faces by their law: the water-surface slopes and the discharges
    // (0 where the cell has no neighbour across).
    const auto law_faces = [&](int k, double& s, double& t, double& q, double& p) __attribute__((always_inline)) {
      s = slope(sx[k], h[k], h[k + 1]);
      const double o = upwind_face_discharge(s, term[k], term[k + 1], dist_rough[k], dist_rough[k + 1]);
      t = slope(sy[k], h[k], h[k + off]);
      const double u = upwind_face_discharge(t, term[k], term[k + off], dist_rough[k], dist_rough[k + off]);
      q = right[k] ? o : 0.0;
      p = below[k] ? u : 0.0;
    };
    const float *start_qx = f.start_qx, *start_qy = f.start_qy;
    // Every place read is a cell (the stretch's rule): read all, then choose.
    const auto standing_faces = [&](auto start_known, int a, int b) {
      int held_failures = 0;
#pragma omp simd reduction(+ : held_failures)
      for (int k = a; k < b; k++) {
        double s, t, q, p;
        law_faces(k, s, t, q, p);
        const double head = z[k] + h[k], head_x = z[k + 1] + h[k + 1], head_y = z[k + off] + h[k + off];
        const double left_head = z[k - 1] + h[k - 1], next_head = z[k + 2] + h[k + 2];
        const double up_head = z[k - up] + h[k - up], down_head = z[k + off + down] + h[k + off + down];
        const bool turns_x = surface_turns(left[k] ? left_head : head, head, head_x, right[k + 1] ? next_head : head_x);
        const bool turns_y = surface_turns(above[k] ? up_head : head, head, head_y, below[k + off] ? down_head : head_y);
        double held_q, held_p;
        if constexpr (decltype(start_known)::value) {
          const double pass_q = turns_x ? 0.0 : passed_before(q, start_qx[k]);
          const double pass_p = turns_y ? 0.0 : passed_before(p, start_qy[k]);
          held_q = standing_face(s, dx, h[k], h[k + 1]) ? level_held(q, s, dx, cap_per_gap, pass_q) : q;
          held_p = standing_face(t, dx, h[k], h[k + off]) ? level_held(p, t, dx, cap_per_gap, pass_p) : p;
        } else {
          held_q = turns_x & standing_face(s, dx, h[k], h[k + 1]) ? level_held(q, s, dx, cap_per_gap, 0.0) : q;
          held_p = turns_y & standing_face(t, dx, h[k], h[k + off]) ? level_held(p, t, dx, cap_per_gap, 0.0) : p;
        }
        qx[k] = held_q;
        qy[k] = held_p;
        held_failures += (std::fabs(held_q * to_depth) >= max_face_depth_change ? 1 : 0) +
                         (std::fabs(held_p * to_depth) >= max_face_depth_change ? 1 : 0) +
                         hold_fails(q, held_q, to_depth) + hold_fails(p, held_p, to_depth);
      }
      return held_failures;
    };
    // Faces whose cells give no water pass nothing: a flood's dry land costs a test and a store.
    // Faces of standing water need the level pass after; water too shallow for its ground's falls
    // (twice its depth below the least fall across any face of its cell: no face's head gap can
    // then lie below the deeper depth) has none. A block is dry (0), flowing (1) or may stand (2).
    const auto kind = [&](int a, int b) {
      int wet = 0, deep = 0;
#pragma omp simd reduction(| : wet, deep)
      for (int k = a; k < b; k++) {
        wet |= (term[k] != 0.0) | (term[k + 1] != 0.0) | (term[k + off] != 0.0);
        deep |= (2.0 * h[k] >= level_ground[k]) | (2.0 * h[k + 1] >= level_ground[k + 1]) |
                (2.0 * h[k + off] >= level_ground[k + off]);
      }
      return wet ? 1 + deep : 0;
    };
    int next_kind = kind(j, std::min(end, j + dry_block));
    for (int a = j, b = j; a < end; a = b) {
      // The blocks alike in a row make one loop: a block's loop is short, and its start and
      // reductions cost as much as its cells.
      const int here = next_kind;
      b = std::min(end, a + dry_block);
      while (b < end && (next_kind = kind(b, std::min(end, b + dry_block))) == here) b = std::min(end, b + dry_block);
      if (here == 0) {
        std::fill(qx + a, qx + b, 0.0);
        std::fill(qy + a, qy + b, 0.0);
        continue;
      }
      if (here == 1) {
#pragma omp simd reduction(+ : failures)
        for (int k = a; k < b; k++) {
          double s, t, q, p;
          law_faces(k, s, t, q, p);
          qx[k] = q;
          qy[k] = p;
          failures += (std::fabs(q * to_depth) >= max_face_depth_change ? 1 : 0) +
                      (std::fabs(p * to_depth) >= max_face_depth_change ? 1 : 0);
        }
        continue;
      }
      // Water that may stand: its standing faces are held (where its surface does not turn, about
      // what they passed at the call's start, when known), and judged as held and by how far the
      // hold moved them from their law.
      if (start_qx)
        failures += standing_faces(std::true_type{}, a, b);
      else
        failures += standing_faces(std::false_type{}, a, b);
    }
  }
  return failures;
}

__attribute__((target("avx2,fma"))) int plain_faces_fused(const face_inputs& f, int first, int last, double to_depth) {
  return plain_faces_in<true>(f, first, last, to_depth);
}

int plain_faces_divided(const face_inputs& f, int first, int last, double to_depth) {
  return plain_faces_in<false>(f, first, last, to_depth);
}

// Read before main: the processor's features are asked for first.
const bool fused_faces = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"));

int plain_faces_of(const face_inputs& f, int first, int last, double to_depth) {
  return fused_faces ? plain_faces_fused(f, first, last, to_depth) : plain_faces_divided(f, first, last, to_depth);
}

// Both faces of the cells of one share; each face is written only by its left or upper
// cell, so the shares have no shared writes. Returns the number of faces that move too much
// water. A step restarted with a shorter sub-step makes its first faces again: a held face's
// share of its gap depends on the sub-step.
template <bool Wetlands, bool Dikes, bool Lakes>
int compute_faces(const face_inputs& f, double dts, cell_share share) {
  const double to_depth = dts / f.dx;
  if constexpr (!Wetlands && !Dikes && !Lakes)
    if (!f.face_block && !f.area_block) return plain_faces_of(f, share.first, share.last, to_depth);
  int celerity_failures = 0;
  for (int j = share.first; j <= share.last; j++) celerity_failures += both_faces<Wetlands, Dikes, Lakes>(f, j, to_depth);
  return celerity_failures;
}

// Cell i's new depth from its four faces' transfers (q x dts / dx), in a fixed order, so the
// sums are the same on any thread count. Lake cells keep their depth: their water is the
// lake's. With Terms the depth term of the new depth is made for the next sub-step while the
// cell is at hand. Returns 1 when the cell would fall below min_depth_after_step.
template <bool Terms>
inline int gather_cell(const face_inputs& f, int i, double to_depth) {
  if (is_lake(f, i)) {
    f.next[i] = f.h[i];
    return 0;
  }
  // Each line's inflow less its outflow first: a grid's mirror image then makes the same numbers
  // (summed face by face, a symmetric pool's mirrored cells parted by a few tenths of a millimetre).
  const double in_x = f.left[i] ? f.qx[f.left[i]] : 0.0, in_y = f.above[i] ? f.qy[f.above[i]] : 0.0;
  const double change = (in_x - f.qx[i]) * to_depth + (in_y - f.qy[i]) * to_depth;
  const double next = f.h[i] + open_change(f, i, change);
  f.next[i] = next;
  if constexpr (Terms) f.term[i] = flowing_depth_term(next, f.r[i]);
  return next < min_depth_after_step ? 1 : 0;
}

// The same for a cell of a stretch whose left neighbour, when it has one (left), is i - 1 and
// whose upper one, when it has one (above), is i + off; the same sums in the same order.
inline double stretch_cell_depth(const double* h, const double* qx, const double* qy, int i, int off, bool left,
                                 bool above, double to_depth) {
  const double in_x = left ? qx[i - 1] : 0.0, in_y = above ? qy[i + off] : 0.0;
  return h[i] + ((in_x - qx[i]) * to_depth + (in_y - qy[i]) * to_depth);
}

// gather_cell for cells first..last of a grid without lakes, the stretches in vector
// registers; terms: also make the depth terms of the new depths.
__attribute__((target_clones("avx512f", "avx2", "default")))
int plain_gather_of(const face_inputs& f, int first, int last, double to_depth, bool terms) {
  int dry_failures = 0, below = 0;
  for (const stretch* run = stretch_at(*f.gather_runs, first); run->first <= last; run++) {
    const int i = std::max(first, run->first), end = std::min(last + 1, run->end);
    if (!run->fixed) {
      for (int c = i; c < end; c++) {
        dry_failures += terms ? gather_cell<true>(f, c, to_depth) : gather_cell<false>(f, c, to_depth);
        below |= f.next[c] < 0.0 ? 1 : 0;
      }
      continue;
    }
    const int off = run->off;
    const double *h = f.h, *qx = f.qx, *qy = f.qy, *r = f.r;
    const int *left = f.left, *above = f.above;
    double *next_depth = f.next, *term = f.term;
    if (!terms) {
#pragma omp simd reduction(+ : dry_failures) reduction(| : below)
      for (int k = i; k < end; k++) {
        const double next = stretch_cell_depth(h, qx, qy, k, off, left[k] != 0, above[k] != 0, to_depth);
        next_depth[k] = next;
        dry_failures += next < min_depth_after_step ? 1 : 0;
        below |= next < 0.0 ? 1 : 0;
      }
    } else {
      // Cells that hold no water to give and take none keep their depth; their depth term is 0.
      const auto moves = [&](int a, int b) {
        int wet = 0;
#pragma omp simd reduction(| : wet)
        for (int k = a; k < b; k++)
          wet |= (h[k] - r[k] > 0.0) | (qx[k] != 0.0) | (qy[k] != 0.0) | (qx[k - 1] != 0.0) | (qy[k + off] != 0.0);
        return wet != 0;
      };
      bool next_wet = !f.dry_land || moves(i, std::min(end, i + dry_block));
      for (int a = i, b = i; a < end; a = b) {
        const bool wet = next_wet;  // the blocks alike in a row make one loop, as for the faces
        b = f.dry_land ? std::min(end, a + dry_block) : end;
        while (b < end && (next_wet = moves(b, std::min(end, b + dry_block))) == wet) b = std::min(end, b + dry_block);
        int odd = 0;
        if (!wet) {
#pragma omp simd reduction(+ : dry_failures)
          for (int k = a; k < b; k++) {
            const double next = stretch_cell_depth(h, qx, qy, k, off, left[k] != 0, above[k] != 0, to_depth);
            next_depth[k] = next;
            dry_failures += next < min_depth_after_step ? 1 : 0;
            term[k] = 0.0;
          }
          continue;
        }
#pragma omp simd reduction(+ : dry_failures, odd)
        for (int k = a; k < b; k++) {
          const double next = stretch_cell_depth(h, qx, qy, k, off, left[k] != 0, above[k] != 0, to_depth);
          next_depth[k] = next;
          dry_failures += next < min_depth_after_step ? 1 : 0;
          term[k] = normal_flowing_depth_term(next, r[k], odd);
        }
        if (odd)
          for (int k = a; k < b; k++) f.term[k] = flowing_depth_term(f.next[k], f.r[k]);
      }
    }
  }
  // Only the last sub-step's depths (made without terms) end the call.
  if (below && !terms && f.overdrawn) f.overdrawn->store(true, std::memory_order_relaxed);
  return dry_failures;
}

// Gathers the face transfers into the new depths of the cells of one share;
// returns the number of cells that would fall below min_depth_after_step.
int gather_faces(const face_inputs& f, double to_depth, bool terms, cell_share share) {
  if (!f.lake && !f.area_block) return plain_gather_of(f, share.first, share.last, to_depth, terms);
  int dry_failures = 0, below = 0;
  for (int i = share.first; i <= share.last; i++) {
    dry_failures += terms ? gather_cell<true>(f, i, to_depth) : gather_cell<false>(f, i, to_depth);
    below |= f.next[i] < 0.0 ? 1 : 0;
  }
  if (below && !terms && f.overdrawn) f.overdrawn->store(true, std::memory_order_relaxed);
  return dry_failures;
}

void depth_terms_of(const face_inputs& f, int first, int last) { explicit_depth_terms(f.h, f.r, f.term, first, last); }

template <bool Lakes>
int faces_of(const face_inputs& f, double dts, bool wetlands, bool dikes, cell_share share) {
  if (wetlands)
    return dikes ? compute_faces<true, true, Lakes>(f, dts, share) : compute_faces<true, false, Lakes>(f, dts, share);
  return dikes ? compute_faces<false, true, Lakes>(f, dts, share) : compute_faces<false, false, Lakes>(f, dts, share);
}

// The faces of one share for the variant the grid needs.
int faces_of_share(const face_inputs& f, double dts, bool wetlands, bool dikes, cell_share share) {
  return f.lake ? faces_of<true>(f, dts, wetlands, dikes, share) : faces_of<false>(f, dts, wetlands, dikes, share);
}

// The fused sweep relies on the row-major numbering: every cell's right and lower neighbours
// come after it, its left and upper ones before it, and the upper ones rise along the numbers.
constexpr int sweep_block = 8192;  // cells a block: a few rows' arrays stay in the core's cache

// The discharges of faces first..last become per unit width times the cell size (q x dx).
void scale_to_width(const face_inputs& f, int first, int last) {
  for (int j = first; j <= last; j++) {
    f.qx[j] *= f.dx;
    f.qy[j] *= f.dx;
  }
}

// The first face from j on that a cell after b reads (its right or lower neighbour): the faces
// before it have been read by all their cells once cells ..b are gathered. The lower neighbours
// rise along the numbers, so it is looked for from b back to the first face whose lower
// neighbour is among cells ..b (about a row), not face by face from j.
int faces_read_to(const face_inputs& f, int j, int b) {
  int end = b + 1;
  for (int i = b; i >= j; i--) {
    const int below = f.below[i];
    if (f.right[i] > b || below > b)
      end = i;
    else if (below)
      break;
  }
  return end;
}

// One sweep over a share in blocks, so that a cell's data crosses memory once per sub-step: the
// depth terms of a block and of the row below it (from terms_from on, when the call's first
// sub-step needs them), the block's faces, then the new depths of its cells from gather_from on,
// whose faces are all made by then. With width_from (the step's last sub-step), the faces from
// *width_from on that no later cell reads become q x dx block by block, and *width_from moves
// past them. Returns the failures of the faces and of the cells gathered.
int sweep_share(const face_inputs& f, double dts, bool wetlands, bool dikes, int terms_from,
                int gather_from, bool gather_terms, cell_share share, int* width_from) {
  int failures = 0;
  for (int a = share.first; a <= share.last; a += sweep_block) {
    const int b = std::min(share.last, a + sweep_block - 1);
    if (terms_from <= share.last) {
      const int need = std::min(share.last, terms_needed_to(f, a, b));
      if (need >= terms_from) depth_terms_of(f, terms_from, need);
      terms_from = std::max(terms_from, need + 1);
    }
    failures += faces_of_share(f, dts, wetlands, dikes, {a, b});
    const int g = std::max(a, gather_from);
    if (g <= b) failures += gather_faces(f, dts / f.dx, gather_terms, {g, b});
    if (width_from) {
      const int end = faces_read_to(f, *width_from, b);
      scale_to_width(f, *width_from, end - 1);
      *width_from = end;
    }
  }
  return failures;
}

// The faces between a channel-lake cell and an open cell. The extents change only between
// calls, so the list holds for a whole call.
struct lake_faces {
  struct face {
    int cell;             // the face's left or upper cell, which stores its discharge
    int lake;
    bool y;               // a lower face (ov_qy), else a right face (ov_qx)
    bool lake_is_beyond;  // the lake lies in the neighbour, not in cell
  };
  std::vector<face> faces;
  std::vector<double> taken;  // per lake: what its faces take out of it in the sub-step, m3
  std::vector<double> share;  // per lake: the share of that outflow it can supply
};

lake_faces collect_lake_faces(const face_inputs& f, int lakes) {
  lake_faces l;
  l.taken.assign(size_t(lakes) + 1, 0.0);
  l.share.assign(size_t(lakes) + 1, 1.0);
  for (int j = 1; j <= f.n; j++) {
    const int faces[2] = {f.right[j], f.below[j]};
    for (int side = 0; side < 2; side++) {
      const int nb = faces[side];
      if (nb == 0) continue;
      const int lj = f.lake[j], ln = f.lake[nb];
      if ((lj > 0) == (ln > 0)) continue;
      l.faces.push_back({j, ln > 0 ? ln : lj, side == 1, ln > 0});
    }
  }
  return l;
}

double& face_flow(const face_inputs& f, const lake_faces::face& face) {
  return face.y ? f.qy[face.cell] : f.qx[face.cell];
}

// Volume the face moves out of its lake in the sub-step (m3); negative when it moves water in.
double taken_from_lake(const face_inputs& f, const lake_faces::face& face, double dts) {
  const double v = face_flow(f, face) * dts * f.dx;  // positive from cell to its neighbour
  return face.lake_is_beyond ? -v : v;
}

// A lake gives no more than it holds: when its faces would take more in one sub-step, each of
// them takes the same share of what it holds (the neighbours' depths follow, since they are
// gathered from the same discharges). The lake's level drives its faces until the next extent
// update, and without this a small lake would be drawn below empty. True when a face was cut.
bool limit_lake_outflow(const face_inputs& f, lake_faces& l, const std::vector<double>& volume, double dts) {
  std::fill(l.taken.begin(), l.taken.end(), 0.0);
  for (const auto& face : l.faces) {
    const double v = taken_from_lake(f, face, dts);
    if (v > 0.0) l.taken[size_t(face.lake)] += v;
  }
  bool cut = false;
  for (size_t k = 1; k < l.taken.size(); k++) {
    const double held = std::max(volume[k], 0.0);
    l.share[k] = l.taken[k] > held ? held / l.taken[k] : 1.0;
    cut = cut || l.share[k] < 1.0;
  }
  if (!cut) return false;
  for (const auto& face : l.faces)
    if (taken_from_lake(f, face, dts) > 0.0) face_flow(f, face) *= l.share[size_t(face.lake)];
  return true;
}

// The depth buffers are swapped with ov_depth during a call, so they take its size.
void size_work_arrays(model_state& m) {
  const size_t size = size_t(m.cell_count) + 1;
  size_for(m.overland.ov_qx, size);
  size_for(m.overland.ov_qy, size);
  if (scheme_reads_depth_change(m)) size_for(m.overland.ov_depth_change, size);
  size_for(m.overland.explicit_saved_depth, m.overland.ov_depth.size());
  size_for(m.overland.explicit_next_depth, m.overland.ov_depth.size());
  size_for(m.overland.explicit_depth_term, size);
}


// The water a sub-step moved between cells and channel lakes, booked to the lakes by the
// direction it flowed.
void book_lake_faces(model_state& m, const face_inputs& f, const lake_faces& l, double dts) {
  for (const auto& face : l.faces) {
    const double v = taken_from_lake(f, face, dts);
    const size_t k = size_t(face.lake);
    m.lakes.lake_volume[k] -= v;
    if (v < 0.0)
      m.lakes.lake_in_dv[k] -= v;
    else if (v > 0.0)
      m.lakes.lake_out_dv[k] += v;
  }
  // A lake cut to what it held ends at round-off from empty, never below it.
  for (size_t k = 1; k < l.share.size(); k++)
    if (l.share[k] < 1.0 && m.lakes.lake_volume[k] < 0.0) m.lakes.lake_volume[k] = 0.0;
}

// A fixed piece of cells 1..n for the crew's loops: its cells, and the first of them from
// which every cell takes only discharges of its own piece's faces (own_cells_from).
struct sweep_piece {
  cell_share cells;
  int own_from;
};

constexpr int pieces_a_thread = 4;     // so that a thread the scheduler holds back delays little
constexpr int least_piece_cells = 1024;  // below this the piece's first cells weigh too much

// The pieces a call's loops run over. Each cell's numbers do not depend on the pieces, so the
// results are the same on any thread count; one thread sweeps the grid as one piece.
std::vector<sweep_piece> sweep_pieces(const face_inputs& f) {
  const int threads = threads_for_cells(f.n);
  // A whole number of pieces a thread, so that no thread is left with a second piece while
  // the others wait for it.
  const int rounds = f.n / (least_piece_cells * threads);
  const int count = threads == 1 ? 1
                    : rounds >= 1 ? threads * std::min(rounds, pieces_a_thread)
                                  : std::max(1, f.n / least_piece_cells);
  std::vector<sweep_piece> pieces(size_t(count), sweep_piece{});
  for (int k = 0; k < count; k++) {
    const cell_share cells{int(int64_t(f.n) * k / count) + 1, int(int64_t(f.n) * (k + 1) / count)};
    pieces[size_t(k)] = {cells, own_cells_from(f, cells)};
  }
  return pieces;
}

// Whether the step's last sub-step can make its discharges q x dx as its loops go, with no
// loop of its own: the faces a piece's sweep leaves (those of its first cells, and at its end
// those the next piece's first cells read) must each be read in the loop over the first cells by
// one piece alone, which then scales them after its gather.
bool widths_in_loops(const face_inputs& f, const std::vector<sweep_piece>& pieces) {
  for (size_t k = 0; k < pieces.size(); k++) {
    const sweep_piece& p = pieces[k];
    for (int j = p.cells.first; j < p.own_from; j++)
      if (f.right[j] > p.cells.last || f.below[j] > p.cells.last) return false;
    if (k + 1 < pieces.size() && terms_needed_to(f, p.own_from, p.cells.last) > pieces[k + 1].cells.last)
      return false;
  }
  return true;
}

// Whether each piece's first cells take the previous piece's discharges only from faces of that
// piece's own cells (not of its first cells, nor of a piece before it): those faces are final once
// that piece has swept, and no other piece's work touches them after, so a piece's first cells can
// be gathered in the sweep's own loop once both pieces have swept.
bool first_cells_after_previous(const face_inputs& f, const std::vector<sweep_piece>& pieces) {
  for (size_t k = 1; k < pieces.size(); k++) {
    const int own = pieces[k - 1].own_from;  // at most the piece's first cell
    for (int i = pieces[k].cells.first; i < pieces[k].own_from; i++)
      if ((f.left[i] && f.left[i] < own) || (f.above[i] && f.above[i] < own)) return false;
  }
  return true;
}

// The count of the two pieces beside an edge that have swept it (two a sub-step, never reset),
// on a line of its own.
struct alignas(64) edge_count {
  std::atomic<uint32_t> swept{0};
};

// Sub-steps the whole step in windows (a failure that remade the whole step at a third made a
// 10 s step slower than ten of 1 s). A window's starting depths are kept by swapping buffers:
// ov_depth holds them until the first sub-step that has a successor is kept, then
// explicit_saved_depth does.
// The sub-step loop and its decisions stay on the calling thread; the loops over cells run on
// the crew, each over the fixed pieces (a thread team per step cost more than the loops on
// grids of some ten thousand cells, mostly in waking its sleeping workers at each barrier). A
// sub-step is one sweep over each piece (faces and new depths block by block, see
// sweep_share), then the gather of each piece's first cells, which take the previous piece's
// discharges: where the pieces allow (first_cells_after_previous), in the same loop, by whichever
// of the two pieces beside the edge finishes its sweep second (no thread waits for another:
// a wait on the piece before would chain the threads, since each takes its pieces in order);
// else in a loop of its own. The failures are counted per piece and summed.
// At the end the discharges become per unit width times the cell size (q x dx): where the pieces
// allow (widths_in_loops), in the last sub-step's own loops, each face once every cell that reads
// it is gathered. A failure is known only after those loops; the failed sub-step's discharges are
// then made again from its depths (the same numbers) for the message, and the q x dx left to a
// loop at the end. The edges drain after each sub-step kept; returns the outlet's volume.
double route_substepped(model_state& m, double dt, double dts, bool channel_lakes, bool terms_made) {
  explicit_step_control& c = m.overland.explicit_control;
  const bool quiet = m.quiet_on != 0;
  const bool dikes = m.dike_map_flag != 0 && m.dike_mask.size() > size_t(m.cell_count);
  const bool wetlands = m.wetland_on != 0 && m.wetland_mask.size() > size_t(m.cell_count);
  const size_t lakes = channel_lakes ? size_t(m.nlakes) + 1 : 0;
  lake_faces lake_list;
  if (channel_lakes) {
    lake_list = collect_lake_faces(bind_inputs(m, true), m.nlakes);
    std::fill_n(m.lakes.lake_in_dv.begin(), lakes, 0.0);
    std::fill_n(m.lakes.lake_out_dv.begin(), lakes, 0.0);
  }
  // The channel lakes' books at the start of the window.
  std::vector<double> window_lakes(3 * lakes);
  const auto keep_lakes = [&] {
    std::copy_n(m.lakes.lake_volume.begin(), lakes, window_lakes.begin());
    std::copy_n(m.lakes.lake_in_dv.begin(), lakes, window_lakes.begin() + long(lakes));
    std::copy_n(m.lakes.lake_out_dv.begin(), lakes, window_lakes.begin() + long(2 * lakes));
  };
  face_inputs f = bind_inputs(m, channel_lakes);
  open_call(m, f);
  std::atomic<bool> overdrawn{false};
  f.overdrawn = &overdrawn;
  const std::vector<sweep_piece> pieces = sweep_pieces(f);
  const int count = int(pieces.size());
  const int team = threads_for_cells(f.n);  // the threads sweep_pieces gave the pieces to
  // With channel lakes the discharges out of a lake are cut after all faces are made, so
  // every cell is gathered after the sweep.
  const auto gather_from = [&](int k) {
    const sweep_piece& p = pieces[size_t(k)];
    return channel_lakes ? p.cells.last + 1 : p.own_from;
  };
  // One piece without channel lakes gathers every cell in its sweep.
  const bool late_cells = channel_lakes || count > 1;
  // One piece has no loop to save, and the faces made again after a failure would cost it more.
  const bool widths_fused = !channel_lakes && count > 1 && widths_in_loops(f, pieces);
  // The first cells gathered in the sweep's loop. With channel lakes the discharges out of a lake
  // are cut after all faces are made, so those cells wait for the loop's end.
  const bool first_cells_in_sweep = !channel_lakes && count > 1 && first_cells_after_previous(f, pieces);
  std::vector<edge_count> edges(first_cells_in_sweep ? size_t(count) : 0);  // edge k: before piece k
  uint32_t substeps_swept = 0;
  std::vector<int> width_from(size_t(count), 0);  // per piece: the first face its sweep left unscaled
  bool widths_done = false;                        // the kept discharges are q x dx already
  std::vector<int> piece_failures(size_t(count), 0);  // per piece: of its sweep
  std::vector<int> first_failures(size_t(count), 0);  // per piece: of its first cells' gather
  substep_ladder sizes = substep_sizes(dt);
  const int first = first_rung(sizes, dts);
  int level = first;     // the sub-step in use: sizes[level]
  int clean = 0;         // windows kept since the sub-step last changed
  bool too_small = false;
  bool start_saved = false;  // explicit_saved_depth holds the window's starting depths
  bool terms_ready = terms_made;  // explicit_depth_term is that of ov_depth
  double drained = 0.0;  // through the outlet, sub-steps kept
  edge_books edges_kept;  // the slope cells' and the stage cells' volumes, sub-steps kept
  make_slope_cells(m);  // none with lakes: the boundaries drain them
  double t = 0.0;
  // The window: its start, the drained volumes then, and its sub-steps kept so far.
  double window_t = 0.0, window_drained = 0.0;
  edge_books window_edges;
  int window_kept = 0;
  if (channel_lakes) keep_lakes();
  while (dt - t > 0.0) {
    const double step = explicit_next_substep(dt, t, sizes[size_t(level)]);
    const bool last = step >= dt - t;
    const bool make_terms = !terms_ready;
    const bool widths = last && widths_fused;
    if (widths)
      for (int k = 0; k < count; k++) width_from[size_t(k)] = gather_from(k);
    // The depth terms of the cells the previous piece's faces read.
    if (make_terms && late_cells)
      crew_for(
          count, [&](int k) { depth_terms_of(f, pieces[size_t(k)].cells.first, gather_from(k) - 1); }, team);
    // The gather of piece k's first cells; with widths, then q x dx of the faces read by them
    // alone and of those the previous piece's sweep left for them.
    const auto first_cells = [&](int k) {
      const cell_share cells = pieces[size_t(k)].cells;
      first_failures[size_t(k)] = gather_faces(f, step / f.dx, !last, {cells.first, gather_from(k) - 1});
      if (!widths) return;
      scale_to_width(f, cells.first, gather_from(k) - 1);
      if (k > 0) scale_to_width(f, width_from[size_t(k) - 1], pieces[size_t(k) - 1].cells.last);
      if (k == count - 1) scale_to_width(f, width_from[size_t(k)], cells.last);
    };
    // The second sweep to reach an edge in this sub-step finds the count one short of twice it.
    const uint32_t second = 2 * ++substeps_swept - 1;
    crew_for(count, [&](int k) {
      const sweep_piece& p = pieces[size_t(k)];
      const int from = gather_from(k);
      piece_failures[size_t(k)] = sweep_share(f, step, wetlands, dikes, make_terms ? from : p.cells.last + 1,
                                              from, !last, p.cells, widths ? &width_from[size_t(k)] : nullptr);
      if (!first_cells_in_sweep) return;
      // The piece's own edge, then the next piece's (the first piece's has no piece before it).
      for (const int e : {k, k + 1})
        if (e < count && (e == 0 || edges[size_t(e)].swept.fetch_add(1, std::memory_order_acq_rel) == second))
          first_cells(e);
    }, team);
    if (channel_lakes) limit_lake_outflow(f, lake_list, m.lakes.lake_volume, step);
    if (late_cells && !first_cells_in_sweep) crew_for(count, first_cells, team);
    int failures = 0;
    for (const int v : piece_failures) failures += v;
    for (const int v : first_failures) failures += v;
    c.substeps_run++;
    terms_ready = !last;
    widths_done = widths;
    if (failures > 0 && !too_small && widths) {
      crew_for(count, [&](int k) { faces_of_share(f, step, wetlands, dikes, pieces[size_t(k)].cells); }, team);
      widths_done = false;
    }
    if (failures > 0 && !too_small) {
      // Divided down to the shortest however many times: stopped after five, a 30 s step on a
      // deep river went on at 0.12 s, its faces moving a metre a sub-step.
      const bool at_limit = sizes[size_t(level)] <= smallest_substep;
      const bool divide = !at_limit && level + 1 < substep_levels;
      // QUIET silences these too: a ponded run divides its steps hundreds of thousands of times.
      if (!quiet) print_failures(f, c.sweep_order, !channel_lakes && at_limit ? 1 : failures, step);
      if (divide) {
        explicit_divide_substep(c, sizes[size_t(level)], quiet);
        level++;
        clean = 0;
        overdrawn.store(false, std::memory_order_relaxed);
        terms_ready = false;
        // Back to the window's start.
        if (start_saved) {
          std::swap(m.overland.ov_depth, m.overland.explicit_saved_depth);
          f.h = m.overland.ov_depth.data();
          start_saved = false;
        }
        if (channel_lakes) {
          std::copy_n(window_lakes.begin(), lakes, m.lakes.lake_volume.begin());
          std::copy_n(window_lakes.begin() + long(lakes), lakes, m.lakes.lake_in_dv.begin());
          std::copy_n(window_lakes.begin() + long(2 * lakes), lakes, m.lakes.lake_out_dv.begin());
        }
        t = window_t;
        drained = window_drained;
        edges_kept = window_edges;
        window_kept = 0;
        continue;
      }
      if (!at_limit && !quiet) message_out(" *Time step to small to divide, continuing with current time step\n");
      too_small = true;
    }
    if (channel_lakes) book_lake_faces(m, f, lake_list, step);
    window_kept++;
    if (!last && !start_saved) {
      std::swap(m.overland.explicit_saved_depth, m.overland.ov_depth);
      start_saved = true;
    }
    std::swap(m.overland.ov_depth, m.overland.explicit_next_depth);
    f.h = m.overland.ov_depth.data();
    f.next = m.overland.explicit_next_depth.data();
    drained += edge_flows_after_substep(m, f, step, dt, last, edges_kept);
    t = last ? dt : t + step;
    // The window closes once it is long enough; its sub-steps then stand.
    const bool closes = last || (t - window_t >= window_seconds - 0.0001 &&
                                 window_kept >= window_substeps);
    if (!closes) continue;
    c.substeps_kept += window_kept;
    window_kept = 0;
    window_t = t;
    window_drained = drained;
    window_edges = edges_kept;
    start_saved = false;
    if (channel_lakes) keep_lakes();
    if (level > 0 && !too_small && ++clean >= clean_windows) {
      level--;
      clean = 0;
      c.reduced_substep = sizes[size_t(level)];
    }
  }
  if (!widths_done)
    crew_for(count, [&](int k) { scale_to_width(f, pieces[size_t(k)].cells.first, pieces[size_t(k)].cells.last); }, team);
  if (overdrawn.load(std::memory_order_relaxed)) m.overland.ov_cleanup_volume += settle_overdrawn_cells(m);
  m.overland.ov_slope_bound_loss += edges_kept.slope;
  m.overland.ov_head_bound_gain += edges_kept.head_gain;
  m.overland.ov_head_bound_loss += edges_kept.head_loss;
  m.overland.routed_inflows.clear();
  return drained;
}

}  // namespace

double route_overland_explicit(model_state& m, double dt, bool terms_made) {
  explicit_step_control& c = m.overland.explicit_control;
  c.sweep_order ^= 1;
  if (!cell_arrays_fit(m)) return 0.0;
  const bool channel_lakes = m.lakes_on != 0;
  const bool overland_lakes = !channel_lakes && m.overland_lake_map_flag != 0;
  if (channel_lakes && !lake_numbers_fit(m, m.lake_mask, channel_lake_tables(m), "channel")) return 0.0;
  if (overland_lakes &&
      !lake_numbers_fit(m, m.overland.oland_lake_new, m.overland.overland_lake_records.size(), "overland"))
    return 0.0;

  const double dts = explicit_first_substep(c, dt, m.quiet_on != 0);
  size_work_arrays(m);
  double outflow = 0.0;
  if (overland_lakes)
    outflow = explicit_faces::route_overland_lakes(m, dt, dts);
  else
    outflow = route_substepped(m, dt, dts, channel_lakes, terms_made);  // also makes the discharges q x dx

  if (m.lowspot_file_flag) {
    // The low spots spend what the overland lakes may give; the channel-lake path did not set it.
    if (m.overland_lake_map_flag && !overland_lakes) olake_release_limits(m);
    double lost = 0.0, gained = 0.0;
    lowspot_weir_flow(m, dt, lost, gained);
    m.overland.ov_head_bound_loss += lost;
    m.overland.ov_head_bound_gain += gained;
  }
  if (overland_lakes) {
    const double dx = m.cell_size;
    double* qx = m.overland.ov_qx.data();
    double* qy = m.overland.ov_qy.data();
    parallel_for_cells(m.cell_count, [=](int i) {
      qx[i] *= dx;
      qy[i] *= dx;
    });
  }
  return outflow;
}

namespace {
double explicit_route(model_state& m, double dt, const overland_route_call& call) {
  return route_overland_explicit(m, dt, call.terms_made);
}
}  // namespace

const overland_scheme explicit_overland_scheme{
    .number = 1, .route = &explicit_route, .depth_terms_in_scan = true, .opens_in_scan = false};

}  // namespace pluvo
