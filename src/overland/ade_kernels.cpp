// The per-direction kernels of the alternating-direction scheme: the face flows and the depth
// update with its grading, a sweep at a time or a sub-step at a time.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

#include "common/parallel_team.hpp"
#include "overland/ade_runs.hpp"
#include "overland/ade_plain_face.hpp"
#include "overland/ade_scheme.hpp"
#include "overland/ade_stiff_face.hpp"
#include "overland/face_law.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

constexpr double tiny = face_tiny;
constexpr double grain_to_conductivity = 5489647.45;  // turns grain size / 10000 into m/s
constexpr int snow_porosity = 4;
constexpr int snow_grain = 11;
// A face moves in its transfer time at most the gap of its heads over this many times its
// cell's area: a quarter. A cell has two faces in a sweep's direction, so a cell standing above
// (or below) both its neighbours comes at most to their level; were each face allowed to level
// its own two heads (a half), a level pool's checkerboard would swap places every sweep and
// never settle, and a filling bowl's depths swing by centimetres from minute to minute.
constexpr double level_divisor = 4.0;
// The screen of a damped sweep bounds a face by twice its gap's share of the limit: the stiff
// onset.
static_assert(stiff_onset * level_divisor == 2.0);

// The cells of tiled rows a sub-step routes: all, or those the step's quiet land leaves; with
// y_faces, the cells whose y faces it routes (one of their cells routed).
inline const cell_share* routed(const ade_view& v, const cell_share* rows, bool y_faces = false) {
  if (!v.routed_rows) return rows;
  return (y_faces ? v.routed_y_faces : v.routed_rows) + (rows - v.tiles->ranges.data());
}

// d^(2/3) x d without a general pow: the hot loop calls it for every wet face.
inline double manning_depth_term(double d) { return depth_five_thirds(d); }

const std::array<double, 8>* wetland_of(const ade_view& v, int cell) {
  const int id = v.wet[cell];
  return id >= 1 && id <= v.wet_count ? &v.wet_props[id] : nullptr;
}

// Depth as a head: water in a snowpack stands higher by its effective porosity.
inline double snow_head_depth(const ade_view& v, int cell, double h) {
  if (v.swe[cell] > tiny) {
    const double pe = v.snow_params[cell][snow_porosity];
    if (pe > 0.0) return h / pe;  // no pack porosity: the depth is its own head
  }
  return h;
}

// Flow (m3/s) across the face from i to its downstream neighbour w, positive toward w. The
// plain form leaves out dikes, lakes, wetlands, snow and blockage. With a transfer time
// above 0, a Manning face between two ordinary cells moves in that time at most half of what
// levels the two heads (level_divisor): the law's conductance grows without bound as the heads
// meet (deep rough water beside shallow smooth water), and a longer transfer would make them
// swap places and cycle from one sweep to the next. What the face's neighbours pass on its way (passed_on,
// m3/s) comes on top: its upstream cell gets that back and its downstream cell gives it on, so
// it does not bring the heads together, and held back it dammed a valley's flow. With
// v.damp_stiff, such a face that is stiff leans on its previous flow q_prev before the limit
// (stiff_face_flow).
template <bool Full>
inline double face_flow(const ade_view& v, const double* h, int i, int w, bool x, double transfer_time,
                        double passed_on, double q_prev = 0.0) {
  if constexpr (Full) {
    if (v.dike && (v.dike[i] & (x ? 2 : 4))) return 0.0;
  }
  double hi = h[i], hw = h[w];
  if constexpr (Full) {
    if (v.swe) {
      hi = snow_head_depth(v, i, hi);
      hw = snow_head_depth(v, w, hw);
    }
  }
  double head_i = hi + v.z[i], head_w = hw + v.z[w];
  const std::array<double, 8>* wet_i = nullptr;
  const std::array<double, 8>* wet_w = nullptr;
  bool lake_face = false;
  if constexpr (Full) {
    lake_face = v.is_lake(i) || v.is_lake(w);
    if (v.olake) {
      const int li = v.olake[i], lw = v.olake[w];
      if (li > 0 && lw > 0) return 0.0;
      if (li > 0) head_i = v.olakes[li].wse;
      if (lw > 0) head_w = v.olakes[lw].wse;
    }
    if (v.clake) {
      const int li = v.clake[i], lw = v.clake[w];
      if (li > 0 && lw > 0) return 0.0;
      if (li > 0) head_i = v.clake_elev[li];
      if (lw > 0) head_w = v.clake_elev[lw];
    }
    if (v.wet) {
      wet_i = wetland_of(v, i);
      wet_w = wetland_of(v, w);
    }
  }
  const double s = (head_i - head_w) / v.dx;
  if (std::fabs(s) < tiny) return 0.0;
  double blocked = 0.0;
  if constexpr (Full) {
    if (v.face_block)
      blocked = x ? std::max(v.face_block[i][2], v.face_block[w][4])
                  : std::max(v.face_block[i][3], v.face_block[w][1]);
  }
  const bool from_i = s > 0.0;
  const int up = from_i ? i : w;
  const double sign = from_i ? 1.0 : -1.0;
  const std::array<double, 8>* wet = from_i ? wet_i : wet_w;
  double d = (from_i ? head_i : head_w) - v.z[up];
  if constexpr (Full) {
    // A lake passes only its water above its outlet level and the higher ground of the face.
    if (v.olake && v.olake[up] > 0) {
      const overland_lake_record& lake = v.olakes[v.olake[up]];
      d = lake.wse - std::max({v.z[i], v.z[w], lake.initial_wse});
    }
  }
  if (!wet) d -= v.retention[up];
  if (d < tiny) return 0.0;

  double q = 0.0;
  if constexpr (Full) {
    if (wet) {
      const std::array<double, 8>& r = *wet;
      // Below its height the wetland body conducts linearly; no face blockage applies there.
      if (r[wetland_height] >= d) return d * s * r[wetland_k1] * v.dx;
      q = r[wetland_height] * s * r[wetland_k1] * v.dx;
      d -= r[wetland_height];
    }
  }
  double velocity;
  if (Full && v.swe && v.swe[up] > tiny) {
    const double k = v.darcy >= tiny ? v.darcy : v.snow_params[up][snow_grain] / 10000.0 * grain_to_conductivity;
    velocity = k * s;
    q += velocity * d * v.dx;
  } else if (Full && wet) {
    const std::array<double, 8>& r = *wet;
    const double manning = sign / r[wetland_manning] * std::sqrt(std::fabs(s));
    const double vm = manning * std::cbrt(d * d);
    velocity = d >= r[wetland_transition]
                   ? vm
                   : (1.0 - d / r[wetland_transition]) * s * r[wetland_k2] + vm * d / r[wetland_transition];
    q += velocity * d * v.dx;
  } else {
    q += sign / v.roughness[up] * std::sqrt(std::fabs(s)) * manning_depth_term(d) * v.dx;
    if (transfer_time > 0.0 && !lake_face) {
      // Each cell's depth moves by q t / (open area); the heads would meet when the two moves
      // added up to their difference.
      const double open = Full ? std::min(v.open_share(i), v.open_share(w)) : 1.0;
      const double gap_area = std::fabs(head_i - head_w) * v.dx * v.dx * open;
      const double level = gap_area / (level_divisor * transfer_time) + passed_on;
      // Limit and lean hold what passes the blockage: that is the flow that moves the heads.
      q *= 1.0 - blocked;
      if (v.damp_stiff) q = stiff_face_flow(q, gap_area, transfer_time, q_prev);
      return std::clamp(q, -level, level);
    }
  }
  return q * (1.0 - blocked);
}

// What the screen of a damped sweep keeps of a chunk of faces: their previous flows, law's flows
// and gaps times the cell's area.
struct kept_faces {
  static constexpr int chunk = 256;
  double prev[chunk], law[chunk], gap[chunk];
};

// make(k) for each k of i..end - 1 whose q[k] a screen left (NaN), eight entries looked at
// together: the faces left are few, and looked for one by one they cost the valley at
// 1,000 m3/s 7 % of its time. Not inlined: in every copy of the face loops it made the
// program 300 KB larger.
template <class Make>
__attribute__((noinline)) void each_left_face(const double* q, int i, int end, Make&& make) {
  int a = i;
  for (; a + 8 <= end; a += 8) {
    int any = 0;
    for (int k = a; k < a + 8; k++) any |= q[k] != q[k];
    if (!any) continue;
    for (int k = a; k < a + 8; k++)
      if (std::isnan(q[k])) make(k);
  }
  for (int k = a; k < end; k++)
    if (std::isnan(q[k])) make(k);
}

// Whether plain_faces_range damps stiff faces: as the view says, or always (a sweep of ADE's,
// with a limit and no mean).
enum class face_damping { as_view, always };

// The faces of cells first..last of a grid without dikes, lakes, wetlands, snow or blockage:
// runs of cells whose downstream neighbour is the cell number plus one offset (a row's open
// cells in x, two rows' in y) in vector registers; with the runs of v.tiles, the offsets are
// not looked for.
// With mean_with each flow is made the mean of it and mean_with's.
// With h_down the downstream cells' depths are read from there (a copy another piece kept).
// Damped (v.damp_stiff, a limit and no mean_with), stiff faces lean on their previous flows in q.
template <face_damping Damping = face_damping::as_view>
__attribute__((always_inline)) inline void plain_faces_range(const ade_view& v, const double* h, double* q,
                                                             const int* down, double limit_t, int first, int last,
                                                             const double* mean_with = nullptr,
                                                             const double* h_down = nullptr) {
  constexpr bool always = Damping == face_damping::always;
  const double *z = v.z, *r = v.retention;
  const bool inverse = v.inverse_roughness;
  const double* n = inverse ? v.inverse_roughness : v.roughness;
  const double* hd = h_down ? h_down : h;
  const double* passed = down == v.right ? v.passed_x : v.passed_y;
  const std::vector<offset_run>* runs = offset_runs_of(v, down == v.right);
  const double dx = v.dx;
  const bool limited = always || limit_t > 0.0;
  const double below_inverse = limited ? screen_inverse(limit_t) : 0.0;
  const bool damp = always || (v.damp_stiff && limit_t > 0.0 && !mean_with);
  const double damp_t = damp ? limit_t / level_divisor : 0.0;
  // The choices of what the neighbours pass on and of the roughness's form are made once,
  // outside the vector loops.
  auto faces = [&](auto passed_at, auto inverse_form) __attribute__((always_inline)) {
    constexpr bool Inverse = decltype(inverse_form)::value;
    // Cells i..end - 1 of an undamped sweep, whose downstream neighbours are their numbers plus
    // off.
    auto wet_plain = [&](int i, int end, int off) __attribute__((always_inline)) {
      auto exact = [&](int k) __attribute__((always_inline)) {
        return plain_face<Inverse>(h[k], hd[k + off], z[k], z[k + off], r[k], r[k + off], n[k], n[k + off], dx, limit_t,
                                   passed_at(k));
      };
      auto meant = [&](int k, double f) __attribute__((always_inline)) { return (mean_with[k] + f) * 0.5; };
      if (limit_t > 0.0) {
        // The faces the screen leaves (NaN) are made again one by one.
        auto screened = [&](int k) __attribute__((always_inline)) {
          return screened_face<Inverse>(h[k], hd[k + off], z[k], z[k + off], r[k], r[k + off], n[k], n[k + off],
                                               dx, below_inverse, passed_at(k));
        };
        int left = 0;
        if (mean_with) {
#pragma omp simd reduction(| : left)
          for (int k = i; k < end; k++) {
            const double f = screened(k);
            left |= f != f;
            q[k] = meant(k, f);
          }
        } else {
#pragma omp simd reduction(| : left)
          for (int k = i; k < end; k++) {
            const double f = screened(k);
            left |= f != f;
            q[k] = f;
          }
        }
        if (left) each_left_face(q, i, end, [&](int k) { q[k] = mean_with ? meant(k, exact(k)) : exact(k); });
      } else if (mean_with) {
#pragma omp simd
        for (int k = i; k < end; k++) q[k] = meant(k, exact(k));
      } else {
#pragma omp simd
        for (int k = i; k < end; k++) q[k] = exact(k);
      }
    };
    // Cells i..end - 1 (at most a chunk) of a damped sweep. A damped face reads its previous flow
    // in q, which the screen's loop writes over: the loop keeps the chunk's previous flows, and
    // its law's flows and gaps, so the stiff faces and those over the limit it leaves are made
    // without their law again (a copy of the previous flows cost the V a fifth of its time).
    auto wet_damped = [&](int i, int end, int off, kept_faces& kept) __attribute__((always_inline)) {
      double *was = kept.prev, *law = kept.law, *gap = kept.gap;
      int left = 0;
#pragma omp simd reduction(+ : left)
      for (int k = i; k < end; k++) {
        was[k - i] = q[k];
        const screened_face_parts f = screen_face<Inverse, true>(h[k], hd[k + off], z[k], z[k + off], r[k], r[k + off],
                                                                 n[k], n[k + off], dx, below_inverse, passed_at(k));
        law[k - i] = f.q;
        gap[k - i] = f.gap_area;
        left += f.value != f.value;
        q[k] = f.value;
      }
      auto finished = [&](int k) __attribute__((always_inline)) {
        return limited_face(law[k - i], gap[k - i], limit_t, passed_at(k), damp_t, was[k - i]);
      };
      if (left > (end - i) / 8) {
        // A deep river's faces are mostly stiff: finished one by one they took a third of its
        // run, so a chunk with more than one in eight left is finished whole in vector registers.
#pragma omp simd
        for (int k = i; k < end; k++) {
          const double made = finished(k);
          q[k] = q[k] != q[k] ? made : q[k];
        }
      } else if (left) {
        each_left_face(q, i, end, [&](int k) { q[k] = finished(k); });
      }
    };
    auto wet_stretch = [&](int i, int end, int off) __attribute__((always_inline)) {
      if (damp) {
        kept_faces kept;
        for (int a = i; a < end; a += kept_faces::chunk)
          wet_damped(a, std::min(end, a + kept_faces::chunk), off, kept);
      } else if constexpr (!always) {
        wet_plain(i, end, off);
      }
    };
    // A face between two cells with no water at all passes nothing (the depth it would carry
    // is at most 0 less the retention), so a block of them is set without roots or divisions.
    auto stretch = [&](int i, int end, int off) __attribute__((always_inline)) {
      auto wet_block = [&](int a, int b) __attribute__((always_inline)) {
        int wet = 0;
#pragma omp simd reduction(| : wet)
        for (int k = a; k < b; k++) wet |= (h[k] != 0.0) | (hd[k + off] != 0.0);
        return wet != 0;
      };
      auto dry_stretch = [&](int a, int b) __attribute__((always_inline)) {
        if (mean_with)
          for (int k = a; k < b; k++) q[k] = (mean_with[k] + 0.0) * 0.5;
        else
          std::fill(q + a, q + b, 0.0);
      };
      by_dry_blocks(
          v.dry_land, i, end, wet_block, [&](int a, int b) __attribute__((always_inline)) { wet_stretch(a, b, off); },
          dry_stretch);
    };
    // A stretch in a run of known offset goes whole; elsewhere the runs of one offset are
    // looked for. The face loops are written once whatever the walk.
    by_offset_runs(runs, first, last, [&](int a, int b, int up, int known) __attribute__((always_inline)) {
      for (int i = a; i <= b;) {
        int off = known, end = b + 1;
        if (!up) {
          const int w = down[i];
          if (!w) {
            q[i] = mean_with ? (mean_with[i] + 0.0) * 0.5 : 0.0;
            i++;
            continue;
          }
          off = w - i;
          end = offset_run_end(down, i + 1, b, off);
        }
        stretch(i, end, off);
        i = end;
      }
    });
  };
  auto passed_at = [passed](int k) __attribute__((always_inline)) { return passed[k]; };
  auto none_passed = [](int) __attribute__((always_inline)) { return 0.0; };
  if (inverse) {
    if (passed)
      faces(passed_at, std::true_type());
    else
      faces(none_passed, std::true_type());
  } else if (passed) {
    faces(passed_at, std::false_type());
  } else {
    faces(none_passed, std::false_type());
  }
}

// plain_faces_range with copies for wider vector units chosen when the program starts; none
// fuses a multiply and an add.
__attribute__((target_clones("avx512f", "avx2", "default")))
void plain_ade_faces(const ade_view& v, const double* h, double* q, const int* down, double limit_t, int first,
                     int last, const double* mean_with) {
  plain_faces_range(v, h, q, down, limit_t, first, last, mean_with);
}

template <bool Full>
void all_faces(const ade_view& v, const double* h, double* q, bool x, double transfer_time, const double* mean_with) {
  const int* down = x ? v.right : v.below;
  const double* passed = x ? v.passed_x : v.passed_y;
  parallel_for_cells(v.n, [&](int i) {
    const int w = down[i];
    const double f = w ? face_flow<Full>(v, h, i, w, x, transfer_time, passed ? passed[i] : 0.0, q[i]) : 0.0;
    q[i] = mean_with ? (mean_with[i] + f) * 0.5 : f;
  });
}

bool plain(const ade_view& v) {
  return !v.dike && !v.olake && !v.clake && !v.wet && !v.swe && !v.face_block;
}

}  // namespace

void ade_fluxes(const ade_view& v, const double* h, double* q, bool x_direction, double transfer_time,
                const double* mean_with) {
  if (plain(v)) {
    const int* down = x_direction ? v.right : v.below;
    const double limit_t = transfer_time > 0.0 ? level_divisor * transfer_time : 0.0;
    parallel_for_blocks(v.n,
                    [&](int, int first, int last) { plain_ade_faces(v, h, q, down, limit_t, first, last, mean_with); });
  } else
    all_faces<true>(v, h, q, x_direction, transfer_time, mean_with);
}

void ade_faces_beside(const ade_view& v, const double* h, double* q, bool x_direction, double transfer_time,
                      const cell_share* live, int widen) {
  const int* down = x_direction ? v.right : v.below;
  const double limit_t = level_divisor * transfer_time;
  const std::vector<cell_share>& rows = v.tiles->ranges;
  parallel_for_ranges(int(rows.size()), v.n, [&](int a, int b) {
    for (int k = a - 1; k < b; k++) {
      const cell_share row = rows[size_t(k)];
      const int last = live[size_t(k)].last, first = std::max(row.first, live[size_t(k)].first - widen);
      const bool none = first > last;
      const int to = none ? row.last : first - 1, from = none ? row.last + 1 : last + 1;
      if (row.first <= to) plain_ade_faces(v, h, q, down, limit_t, row.first, to, nullptr);
      if (from <= row.last) plain_ade_faces(v, h, q, down, limit_t, from, row.last, nullptr);
    }
  });
}

namespace {

// The depth update of cells first..last of a grid without lakes, held cells or blocked areas,
// with the face volumes added in the same pass. A cell whose new depth is not 0 or more (so
// the only cells left below 0 or NaN) is left to plain_update_rare with its change and its
// depth before the update in change and ref. Each cell is graded against its depth before the
// update, which is the reference depth of the sweep's start. Keep: every cell's change and new
// depth are kept in change and ref as well (a sub-step that is not the step's last needs
// neither: the next sweep overwrites the changes and grades from the depths themselves).
// Returns bit 0 for "shorten the next sub-step", bit 1 when such a cell was left.
// With q_in the inflows q_in[upstream[i]] are read from there (faces another piece owns).
// First (the step's first sub-step): the face volumes are set, not added to, and with
// keep_start each depth before the update is kept in start. The step's only sub-step keeps no
// face volumes: its mean flows are its flows.
enum first_substep { later_substep, first_volumes, first_keep_start, only_substep, only_keep_start };

template <bool Keep, first_substep First = later_substep>
__attribute__((always_inline)) inline int plain_update_range(const ade_view& v, double* h, double* change, double* ref,
                                                             const double* q, const int* upstream, double h_step,
                                                             double scale, double* volume, int first, int last,
                                                             const double* q_in = nullptr, double* start = nullptr) {
  const double* qu = q_in ? q_in : q;
  const double area = v.dx * v.dx;
  const double c = h_step / area;
  const double tolerance = 0.5 * scale;
  const bool graded = h_step > ade_graded_substep;
  // Cell i with inflow q_up; bit 0: shorten, bit 1: left to plain_update_rare.
  auto cell = [&](int i, double q_up) __attribute__((always_inline)) {
    const double e = (q_up - q[i]) * c;
    const double was = h[i];
    const double d = was + e;
    const bool fine = d >= 0.0;
    const int shorten = fine && graded && std::fabs(e) > tolerance * was && was > 0.01;
    h[i] = d;
    if constexpr (Keep) {
      change[i] = e;
      ref[i] = fine ? d : was;
    } else if (!fine) {
      change[i] = e;
      ref[i] = was;
    }
    if constexpr (First == first_keep_start || First == only_keep_start) start[i] = was;
    if constexpr (First == later_substep)
      volume[i] += q[i] * h_step;
    else if constexpr (First == first_volumes || First == first_keep_start)
      volume[i] = 0.0 + q[i] * h_step;  // as added to a cleared volume, -0 included
    return shorten | (fine ? 0 : 2);
  };
  int flags = 0;
  // Later sub-steps that keep nothing leave a block of dry cells (depths of +0) with no face
  // moving water as it is: each new depth would be +0 again and each volume gain a zero.
  const bool pass_dry = v.dry_land && !Keep && First == later_substep;
  by_offset_runs(offset_runs_of(v, upstream == v.left), first, last,
                 [&](int a, int b, int up, int) __attribute__((always_inline)) {
                   if (!up) {
#pragma omp simd reduction(| : flags)
                     for (int i = a; i <= b; i++) flags |= cell(i, qu[upstream[i]]);
                     return;
                   }
                   auto wet_block = [&](int s, int e) __attribute__((always_inline)) {
                     int wet = 0;
#pragma omp simd reduction(| : wet)
                     for (int i = s; i < e; i++) wet |= (bits_of(h[i]) != 0) | (q[i] != 0.0) | (qu[i - up] != 0.0);
                     return wet != 0;
                   };
                   auto wet_cells = [&](int s, int e) __attribute__((always_inline)) {
#pragma omp simd reduction(| : flags)
                     for (int i = s; i < e; i++) flags |= cell(i, qu[i - up]);
                   };
                   by_dry_blocks(pass_dry, a, b + 1, wet_block, wet_cells, [](int, int) {});
                 });
  return flags;
}

// depths(keep_each, first) with keep as a constant of its type and first as one of Kinds.
template <first_substep... Kinds, class Depths>
__attribute__((always_inline)) inline int by_substep(bool keep, first_substep first, Depths&& depths) {
  int status = 0;
  auto with = [&](auto keep_each) __attribute__((always_inline)) {
    ((first == Kinds ? (void)(status = depths(keep_each, std::integral_constant<first_substep, Kinds>())) : void()),
     ...);
  };
  if (keep)
    with(std::true_type());
  else
    with(std::false_type());
  return status;
}

// The step's mean flows over cells first..last, made once its last sub-step is: the face
// volumes over mean_over, or the flows themselves when the sub-step is the step's only one
// (as a volume added to a cleared one, so the same bits). The sub-step's own flows go into
// volume: the next step's sub-steps go on from them.
__attribute__((always_inline)) inline void mean_flows(double* q, double* volume, double h_step,
                                                      double mean_over, bool only, int first, int last) {
  if (only) {
#pragma omp simd
    for (int i = first; i <= last; i++) {
      const double last_flow = q[i];
      q[i] = (0.0 + last_flow * h_step) / mean_over;
      volume[i] = last_flow;
    }
  } else {
#pragma omp simd
    for (int i = first; i <= last; i++) {
      const double last_flow = q[i];
      q[i] = volume[i] / mean_over;
      volume[i] = last_flow;
    }
  }
}

__attribute__((target_clones("avx512f", "avx2", "default")))
int plain_update_block(const ade_view& v, double* h, double* change, double* ref, const double* q,
                       const int* upstream, double h_step, double scale, double* volume, int first, int last) {
  return plain_update_range<true>(v, h, change, ref, q, upstream, h_step, scale, volume, first, last);
}

// The volumes of faces faces.first..faces.last outside cells (quiet, their updates add none), as First adds them.
inline void quiet_face_volumes(first_substep first, double* volume, const double* q, double h_step,
                               cell_share faces, cell_share cells) {
  if (first == only_substep || first == only_keep_start) return;
  auto add = [&](int a, int b) {  // as added to a cleared volume on the step's first sub-step
    for (int i = a; i <= b; i++) volume[i] = (first == later_substep ? volume[i] : 0.0) + q[i] * h_step;
  };
  add(faces.first, std::min(faces.last, cells.first - 1));  // no cells (first = last + 1): all faces
  add(std::max(faces.first, cells.last + 1), faces.last);
}

// Each range's faces, then its depths, in order, keep and first as plain_update_range's Keep
// and First, first one of Kinds. The faces' loops are made once whatever the update's form.
// Returns as plain_update_range.
template <face_damping Damping, first_substep... Kinds>
__attribute__((always_inline)) inline int sweep_rows(const ade_view& v, double* h, double* change, double* ref,
                                                     double* q, const int* down, const int* upstream, double h_step,
                                                     double scale, double* volume, const cell_share* range,
                                                     int count, bool keep, first_substep first,
                                                     double* start = nullptr) {
  int status = 0;
  for (int k = 0; k < count; k++) {
    const cell_share c = range[k];
    if (c.first > c.last) continue;
    // A routed row's faces into quiet land are routed too: the face into its first cell as well.
    const int row_first = v.routed_rows ? v.tiles->ranges[size_t(range - v.routed_rows + k)].first : c.first;
    const cell_share faces{std::max(row_first, c.first - 1), c.last};
    plain_faces_range<Damping>(v, h, q, down, level_divisor * h_step, faces.first, faces.last);
    if (faces.first < c.first) quiet_face_volumes(first, volume, q, h_step, faces, c);
    status |= by_substep<Kinds...>(keep, first, [&](auto keep_each, auto kind) __attribute__((always_inline)) {
      return plain_update_range<decltype(keep_each)::value, decltype(kind)::value>(
          v, h, change, ref, q, upstream, h_step, scale, volume, c.first, c.last, nullptr, start);
    });
  }
  return status;
}

// One piece of a tiled sweep (sweep_rows).
__attribute__((target_clones("avx512f", "avx2", "default")))
int plain_tile_sweep(const ade_view& v, double* h, double* change, double* ref, double* q, const int* down,
                     const int* upstream, double h_step, double scale, double* volume, const cell_share* range,
                     int count) {
  return sweep_rows<face_damping::as_view, later_substep>(v, h, change, ref, q, down, upstream, h_step, scale, volume, range, count, true,
                                  later_substep);
}

// What a piece's y sweep does inside the piece, once its x sweep left no cell below 0: the y
// faces of every row but the last from the new depths, the depths of its first and last rows
// kept in edge for the pieces beside it, and the y depths of every row but those two, whose
// faces are all the piece's own, while the piece's cells are still in the cache. keep_y and
// first_y: as plain_update_range's Keep and First (later_substep, first_volumes or
// only_substep). Returns as plain_update_range.
__attribute__((always_inline)) inline int piece_y_inside(const ade_view& v, double* h, double* change, double* ref,
                                                         double* qy, double* edge, double h_step, double scale,
                                                         double* vol_y, const cell_share* range, int count,
                                                         bool keep_y, first_substep first_y) {
  const cell_share top = range[0], bottom = range[count - 1];
  const cell_share* rows = v.routed_rows ? routed(v, range) : nullptr;
  const cell_share* faces = v.routed_rows ? routed(v, range, true) : nullptr;
  // Routed rows one by one; without quiet land all rows as one stretch (each loop written once).
  auto each_row = [&](const cell_share* of, int from, int to, auto&& make) __attribute__((always_inline)) {
    const cell_share whole{range[from].first, range[to].last}, *stretch = of ? of + from : &whole;
    int status = 0, stretches = of ? to - from + 1 : 1;
    for (int k = 0; k < stretches; k++)
      if (stretch[k].first <= stretch[k].last) status |= make(stretch[k].first, stretch[k].last);
    return status;
  };
  if (count > 1)
    each_row(faces, 0, count - 2, [&](int a, int b) __attribute__((always_inline)) {
      plain_faces_range<face_damping::always>(v, h, qy, v.below, level_divisor * h_step, a, b);
      return 0;
    });
  if (faces)
    for (int k = 0; k + 1 < count; k++) quiet_face_volumes(first_y, vol_y, qy, h_step, faces[k], rows[k]);
  std::copy(h + top.first, h + top.last + 1, edge + top.first);
  std::copy(h + bottom.first, h + bottom.last + 1, edge + bottom.first);
  if (count < 3) return 0;
  return each_row(rows, 1, count - 2, [&](int a, int b) __attribute__((always_inline)) {
    return by_substep<later_substep, first_volumes, only_substep>(
        keep_y, first_y, [&](auto keep_each, auto opening) __attribute__((always_inline)) {
          return plain_update_range<decltype(keep_each)::value, decltype(opening)::value>(
              v, h, change, ref, qy, v.above, h_step, scale, vol_y, a, b);
        });
  });
}

// piece_y_inside on its own, for a piece whose x sweep left a cell below 0 once it is clipped.
__attribute__((target_clones("avx512f", "avx2", "default")))
int plain_piece_y_inside(const ade_view& v, double* h, double* change, double* ref, double* qy, double* edge,
                         double h_step, double scale, double* vol_y, const cell_share* range, int count, bool keep_y,
                         first_substep first_y) {
  return piece_y_inside(v, h, change, ref, qy, edge, h_step, scale, vol_y, range, count, keep_y, first_y);
}

// What the first pass of a sub-step found in one piece: the x sweep's status, and the status
// of the y depths inside it, made (y_inside) when no x depth fell below 0.
struct piece_pass {
  int x = 0, y = 0;
  bool y_inside = false;
};

// Whether a piece of rows ending with row has a piece below it.
inline bool piece_below(const ade_view& v, const cell_share* row) {
  const ade_tiles& t = *v.tiles;
  const int r = int(row - t.ranges.data());
  return t.x_pieces.size() > 1 && r + 1 < t.x_pieces.back();
}

// A sub-step's x sweep over one piece of whole rows (see ade_plain_substep): each row's x
// faces and depths, then piece_y_inside when no depth fell below 0. keep: as
// plain_update_range's Keep, in both directions; start: as ade_plain_substep's; first_y: as
// piece_y_inside's, only_substep for the step's only sub-step.
__attribute__((target_clones("avx512f", "avx2", "default")))
piece_pass plain_piece_x(const ade_view& v, double* h, double* change, double* ref, double* qx, double* qy,
                         double* edge, double* halo, double h_step, double scale, double* vol_x, double* vol_y,
                         const cell_share* range, int count, double mean_over, bool keep, double* start,
                         first_substep first_y) {
  const bool only = first_y == only_substep;
  piece_pass r;
  {
    // The piece below makes the faces of this piece's last row again in its halo, leaning on
    // the same previous flows, which this piece's y sweep writes over meanwhile.
    const cell_share bottom = range[count - 1];
    if (piece_below(v, &range[count - 1])) std::copy(qy + bottom.first, qy + bottom.last + 1, halo + bottom.first);
  }
  r.x = sweep_rows<face_damping::always, later_substep, first_keep_start, only_keep_start>(
      v, h, change, ref, qx, v.right, v.left, h_step, scale, vol_x, routed(v, range), count, keep,
      only ? only_keep_start : start ? first_keep_start : later_substep, start);
  const cell_share top = range[0], bottom = range[count - 1];
  if (mean_over > 0.0) mean_flows(qx, vol_x, h_step, mean_over, only, top.first, bottom.last);
  r.y_inside = !(r.x & 2);
  if (r.y_inside)
    r.y = piece_y_inside(v, h, change, ref, qy, edge, h_step, scale, vol_y, range, count, keep, first_y);
  return r;
}

// The piece's y sweep: the faces of its last row, with the next piece's first row as it was
// kept; the faces into its first row from the previous piece's last row as it was kept, into
// halo (no other piece writes those entries); then the depths of its first and last rows, the
// others made by piece_y_inside. above_row: the previous piece's last row, or null. keep: as
// plain_update_range's Keep.
template <bool Keep, first_substep First>
__attribute__((always_inline)) inline int piece_y_depths(const ade_view& v, double* h, double* change, double* ref,
                                                         const double* qy, const double* halo, double h_step,
                                                         double scale, double* vol_y, const cell_share* range,
                                                         int count) {
  const cell_share top = routed(v, range)[0], bottom = routed(v, range)[count - 1];
  int status = plain_update_range<Keep, First>(v, h, change, ref, qy, v.above, h_step, scale, vol_y, top.first,
                                               top.last, halo);
  if (count > 1 && bottom.first <= bottom.last)
    status |= plain_update_range<Keep, First>(v, h, change, ref, qy, v.above, h_step, scale, vol_y, bottom.first,
                                              bottom.last);
  return status;
}

// first: as piece_y_inside's first_y.
__attribute__((target_clones("avx512f", "avx2", "default")))
int plain_piece_y(const ade_view& v, double* h, double* change, double* ref, double* qy, const double* edge,
                  double* halo, double h_step, double scale, double* vol_y, const cell_share* range, int count,
                  const cell_share* above_row, double mean_over, bool keep, first_substep first) {
  const double limit_t = level_divisor * h_step;
  const cell_share top = range[0], bottom = range[count - 1], routed_bottom = routed(v, range, true)[count - 1];
  plain_faces_range<face_damping::always>(v, h, qy, v.below, limit_t, routed_bottom.first, routed_bottom.last,
                                          nullptr, edge);
  if (v.routed_rows) quiet_face_volumes(first, vol_y, qy, h_step, routed_bottom, routed(v, range)[count - 1]);
  if (above_row)
    plain_faces_range<face_damping::always>(v, edge, halo, v.below, limit_t, routed(v, above_row, true)->first,
                                            routed(v, above_row, true)->last, nullptr, h);
  auto depths = [&](auto keep_each, auto opening) __attribute__((always_inline)) {
    return piece_y_depths<decltype(keep_each)::value, decltype(opening)::value>(v, h, change, ref, qy, halo, h_step,
                                                                               scale, vol_y, range, count);
  };
  const int status = by_substep<later_substep, first_volumes, only_substep>(keep, first, depths);
  if (mean_over > 0.0) mean_flows(qy, vol_y, h_step, mean_over, first == only_substep, top.first, bottom.last);
  return status;
}

}  // namespace

ade_substep_result ade_plain_substep(const ade_view& v, double* h, double* change, double* ref, double* qx,
                                     double* qy, double* edge, double* halo, double h_step, double scale,
                                     double* vol_x, double* vol_y, double mean_over, bool keep_each,
                                     double* start) {
  ade_substep_result r;
  const ade_tiles& tiles = *v.tiles;
  const std::vector<int>& piece = tiles.x_pieces;
  const int pieces = int(piece.size()) - 1;
  const bool crew = v.n >= min_cells_for_threads;
  std::array<int, max_ade_pieces + 1> part{};
  std::array<piece_pass, max_ade_pieces + 1> first_pass{};
  auto each_piece = [&](auto&& one) {
    if (crew)
      crew_for(pieces, one);
    else
      for (int k = 0; k < pieces; k++) one(k);
  };
  const first_substep first_y = !start ? later_substep : mean_over > 0.0 ? only_substep : first_volumes;
  auto rows_of = [&](int k) { return &tiles.ranges[size_t(piece[size_t(k)])]; };
  auto rows_in = [&](int k) { return piece[size_t(k) + 1] - piece[size_t(k)]; };
  each_piece([&](int k) {
    first_pass[size_t(k)] = plain_piece_x(v, h, change, ref, qx, qy, edge, halo, h_step, scale, vol_x, vol_y, rows_of(k),
                                          rows_in(k), mean_over, keep_each, start, first_y);
  });
  int status = 0;
  std::array<cell_share, max_ade_pieces + 1> cells{};
  std::array<bool, max_ade_pieces + 1> below_zero{};
  for (int k = 0; k < pieces; k++) {
    status |= first_pass[size_t(k)].x;
    cells[size_t(k)] = {rows_of(k)->first, rows_of(k)[rows_in(k) - 1].last};
    below_zero[size_t(k)] = !first_pass[size_t(k)].y_inside;
  }
  r.x_status = finish_plain_update(v, h, change, ref, h_step, scale, status, r.x_clipped, cells.data(),
                                   below_zero.data(), pieces);
  if (r.x_status == 2) return r;
  if (status & 2) {
    // The pieces whose x sweep left a depth below 0 make their y faces and depths inside from
    // the depths the clips left.
    each_piece([&](int k) {
      if (!first_pass[size_t(k)].y_inside)
        first_pass[size_t(k)].y = plain_piece_y_inside(v, h, change, ref, qy, edge, h_step, scale, vol_y, rows_of(k),
                                                       rows_in(k), keep_each, first_y);
    });
  }
  each_piece([&](int k) {
    const int a = piece[size_t(k)];
    part[size_t(k)] = plain_piece_y(v, h, change, ref, qy, edge, halo, h_step, scale, vol_y, rows_of(k), rows_in(k),
                                    k > 0 ? &tiles.ranges[size_t(a) - 1] : nullptr, mean_over, keep_each, first_y);
  });
  status = 0;
  for (int k = 0; k < pieces; k++) status |= part[size_t(k)] | first_pass[size_t(k)].y;
  r.y_status = finish_plain_update(v, h, change, ref, h_step, scale, status, r.y_clipped);
  return r;
}

int ade_plain_sweep(const ade_view& v, double* h, double* change, double* ref, double* q, bool x_direction,
                    double h_step, double scale, double* volume, double& clipped) {
  const int* down = x_direction ? v.right : v.below;
  const int* upstream = x_direction ? v.left : v.above;
  const int n = v.n;
  int status = 0;
  // In x, pieces of whole rows make their faces and their depths in one pass: no piece reads a
  // face or a depth another writes. (Blocks of columns would do the same in y, but their short
  // rows cost more on one thread than a second loop costs on eight.)
  const ade_tiles* tiles = x_direction && v.tiles && !v.tiles->ranges.empty() ? v.tiles : nullptr;
  if (tiles) {
    const std::vector<int>& piece = tiles->x_pieces;
    const int pieces = int(piece.size()) - 1;
    std::array<int, max_ade_pieces + 1> part{};
    auto one = [&](int k) {
      const int a = piece[size_t(k)], b = piece[size_t(k) + 1];
      part[size_t(k)] = plain_tile_sweep(v, h, change, ref, q, down, upstream, h_step, scale, volume,
                                         &tiles->ranges[size_t(a)], b - a);
    };
    if (n >= min_cells_for_threads)
      crew_for(pieces, one);
    else
      for (int k = 0; k < pieces; k++) one(k);
    for (int k = 0; k < pieces; k++) status |= part[size_t(k)];
  } else {
    parallel_for_blocks(
        n, [&](int, int first, int last) { plain_ade_faces(v, h, q, down, level_divisor * h_step, first, last, nullptr); });
    std::array<int, cell_blocks> part{};
    parallel_for_blocks(n, [&](int b, int first, int last) {
      part[size_t(b)] = plain_update_block(v, h, change, ref, q, upstream, h_step, scale, volume, first, last);
    });
    for (int p : part) status |= p;
  }
  return finish_plain_update(v, h, change, ref, h_step, scale, status, clipped);
}

}  // namespace pluvo
