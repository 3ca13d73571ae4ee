// The estimate that chooses an alternating-direction sub-step from the depths and face flows
// at a step's start, the clock that lays the sub-steps out over the step, and the pieces and
// runs of cells the sweeps and the estimate go by, made once a run.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "common/parallel_team.hpp"
#include "overland/ade_scheme.hpp"
#include "overland/face_law.hpp"

namespace pluvo {

namespace {

constexpr double tiny = 1e-16;

// A face that passes its water on may close the gap between its heads in a sub-step by a
// quarter more than the tolerance of a depth change.
constexpr double passing_share = 1.25;

// A face that passes its water on down its ground, through water deeper than the drop of its
// heads (a gentle valley), moves in a sub-step at most this share of the tolerance of the depth
// it draws from.
// Its heads stay apart, so only the share of its water it moves at once keeps the valley's
// flow in time: a 100 x 100 V at 10 s steps then divides its steps from about minute 16 and
// follows the explicit scheme at 2 s within 3 % from minute 17 on, in 319 sub-steps (444 with
// the face's transfer bounded by its head drop, as if its neighbours passed nothing on), and a
// share of a half takes 347.
constexpr double deep_share = 0.56;

// m: a face whose transfer in a sub-step is a small part of the depth it draws from is not
// counted, but the depth this share is taken of goes no higher than this. A pool draining
// through deep water (a 100 m floodplain a metre deep) moved 2 cm a sub-step across faces
// whose heads stood millimetres apart, uncounted, and its cells swapped heads: depths
// jittered 3 cm from minute to minute. Counted from 5 mm on, they jitter 3 mm.
constexpr double counted_source = 0.2;

// The share of the flow whose passing faces set the sub-step by the closing of their head
// gaps: the faces above it carry the rest, and their transfer limits hold them. Set by the
// largest face alone, the depressions took 31,910 sub-steps at 10 s for the faces about their
// inflow corner and the floodplain 41,673; by 90 % of the flow about 15,600 and 7,800, their
// largest depths within 3 mm of those at 1 s, and the valley at 1,000 m3/s within 0.2 % of its
// water. By 75 % the valley kept 2.5 % more water.
constexpr double passing_share_of_flow = 0.9;

// A face between a held cell and an ordinary one moves the ordinary cell in a sub-step by at most
// this share of the tolerance of their head gap.
constexpr double held_share = 0.1;

}  // namespace

namespace {

// How close a face that passes water on comes in one sub-step to levelling the two heads it
// joins. The transfer limit of the face flows keeps a face from levelling past its heads within
// a sub-step; that is right for a face between water nearly at rest on either side (deep rough
// water beside shallow smooth water, where Manning's law is stiff), at any sub-step, and such
// faces are not counted. A face whose neighbours in its direction carry at least half its flow
// the same way passes its water on, and the limit allows it what the neighbours pass on (held
// back, that water dammed a valley: on a 10 m valley carrying 1.9 m3/s at 10 s sub-steps the
// outlet got a third less). Where its ground falls by at least half its head drop and its water
// is deeper than that drop (a gentle valley), its heads move by what its upstream cell gets
// from behind less what it gives, and by what its downstream cell gets less what it gives on:
// the gap closes by (q_up - 2 q + q_down) x c, at most passing_share x t of the head drop, and
// its transfer (the depth it moves on each side) is at most deep_share x t of the depth it
// draws from. Elsewhere (thin sheets, and pools whose water stands level over their floor,
// where the heads' drop is not the ground's) its transfer is at most passing_share x t of the
// head drop. A face whose transfer is a small part of the depth it draws from (counted_source)
// is not counted, nor are faces of lakes, wetlands or snow, whose flows follow other laws.
// The two parts apart (0 when the face is not counted): the closing of its gap, and the depth
// it moves (0 but for a gentle valley's face); passing_face_ratio is the larger.
// passed: what the neighbours pass on.
// Linked: w is known to be a cell (not 0), so that a vector loop reads its flow unmasked.
struct passing_parts {
  double closing = 0.0, moved = 0.0;
};
template <bool Linked = false>
inline passing_parts passing_face_parts(const double* z, const double* h, const double* q, double q_up, int i, int w,
                                        double c, double t, double& passed) {
  const bool linked = Linked || w != 0;
  const double qi = q[i];
  const double level = std::fabs(h[i] + z[i] - h[w] - z[w]);
  const double transfer = std::fabs(qi) * c;
  const double source = qi > 0.0 ? h[i] : h[w];
  const double q_down = linked ? q[w] : 0.0;
  passed = linked ? passed_on_way(qi, q_up, q_down) : 0.0;
  const bool small = transfer <= 0.1 * t * std::min(source, counted_source);
  const bool counted = linked & (qi != 0.0) & !small & (level > 0.0) & (passed >= 0.5 * std::fabs(qi));
  const double bed_drop = qi > 0.0 ? z[i] - z[w] : z[w] - z[i];
  const bool valley = level < source && bed_drop >= 0.5 * level;
  const double closing = (valley ? std::fabs(q_up - 2.0 * qi + q_down) * c : transfer) / (passing_share * t * level);
  const double moved = valley ? transfer / (deep_share * t * source) : 0.0;
  return {counted ? closing : 0.0, counted ? moved : 0.0};
}

template <bool Linked = false>
inline double passing_face_ratio(const double* z, const double* h, const double* q, double q_up, int i, int w,
                                 double c, double t, double& passed, double* moved_part = nullptr) {
  const passing_parts p = passing_face_parts<Linked>(z, h, q, q_up, i, w, c, t, passed);
  if (moved_part) *moved_part = p.moved;
  return p.moved > p.closing ? p.moved : p.closing;
}

// Whether the face from i to w may pass on what its neighbours pass on its way (not a lake's,
// a wetland's or a snowpack's face, whose flows follow other laws).
inline bool passing_face(const ade_view& v, int i, int w) {
  if (!w || v.is_lake(i) || v.is_lake(w)) return false;
  if (v.wet && (v.wet[i] > 0 || v.wet[w] > 0)) return false;
  return !(v.swe && (v.swe[i] > tiny || v.swe[w] > tiny));
}

double level_face_ratio(const ade_view& v, const double* h, const double* q, const int* upstream, int i, int w,
                        double h_step, double t, double& passed, double* moved_part = nullptr) {
  passed = 0.0;
  if (moved_part) *moved_part = 0.0;
  if (!passing_face(v, i, w)) return 0.0;
  return passing_face_ratio(v.z, h, q, q[upstream[i]], i, w, h_step / (v.dx * v.dx), t, passed, moved_part);
}

// The estimate of one cell of a grid without lakes, wetlands, snow, held cells or blocked
// areas, as the general loop grades it: the larger of its face's and its own ratio; sets
// status when either is too large, and with Keep what its face's neighbours pass on. Its own
// ratio and its face's moved-depth ratio, and their status, also go to local_best and
// local_status. It leaves the cell's change alone: every sweep of such a grid sets every
// cell's. u and w: the cell's upstream and downstream neighbours in the direction.
template <bool Keep, bool Linked = false>
inline double plain_cell_estimate_at(const double* z, const double* h, double* passed,
                                     const double* q, int u, int w, int i, double h_step, double c, double t,
                                     int& status, double& local_best, int& local_status) {
  const double q_up = q[u];
  double passed_here = 0.0;
  const passing_parts parts = passing_face_parts<Linked>(z, h, q, q_up, i, w, c, t, passed_here);
  const double moved = parts.moved;
  const double face_ratio = moved > parts.closing ? moved : parts.closing;
  if constexpr (Keep) passed[i] = passed_here;
  const bool graded = h_step > ade_graded_substep;
  status |= graded & (face_ratio > 1.0);
  const bool counted = h[i] > 0.01;
  const double e = (q_up - q[i]) * c;
  status |= counted & graded & (std::fabs(e) > t * h[i]);
  const double cell_ratio = counted ? std::fabs(e) / (t * h[i]) : 0.0;
  const double local = cell_ratio > moved ? cell_ratio : moved;
  local_best = local > local_best ? local : local_best;
  // From the local ratio, not from the two tests apart: so the loop keeps its vector code
  // (without it the million-cell V's estimate took a third of its time).
  local_status |= graded & (local > 1.0);
  return cell_ratio > face_ratio ? cell_ratio : face_ratio;
}

template <bool Keep>
inline double plain_cell_estimate(const double* z, const double* h, double* passed,
                                  const double* q, const int* upstream, const int* down, int i, double h_step,
                                  double c, double t, int& status) {
  double local_best = 0.0;
  int local_status = 0;
  return plain_cell_estimate_at<Keep>(z, h, passed, q, upstream[i], down[i], i, h_step, c, t, status, local_best,
                                      local_status);
}

// The largest ratio of cells first..last in vector registers; sets status when a ratio is too
// large. Within runs (ade_tiles) whose neighbours sit at fixed offsets the neighbours are read
// as plain vectors, not gathered cell by cell.
__attribute__((target_clones("avx512f", "avx2", "default")))
double plain_estimate_block(const ade_view& v, const double* h, double* passed, const double* q,
                            const int* upstream, const int* down, double h_step, double c, double t, int first,
                            int last, int& status, double& local_ratio, int& local_status,
                            const std::vector<offset_run>* runs) {
  double best = 0.0, local_best = 0.0;
  int too_large = 0, local_large = 0;
  const double* z = v.z;
  auto gathered = [&](int a, int b) {
#pragma omp simd reduction(max : best, local_best) reduction(| : too_large, local_large)
    for (int i = a; i <= b; i++) {
      const double r = plain_cell_estimate_at<true>(z, h, passed, q, upstream[i], down[i], i, h_step, c, t,
                                                    too_large, local_best, local_large);
      best = r > best ? r : best;
    }
  };
  auto done = [&] {
    status = too_large;
    local_ratio = local_best;
    local_status = local_large;
    return best;
  };
  if (!runs || runs->empty()) {
    gathered(first, last);
    return done();
  }
  auto run = std::lower_bound(runs->begin(), runs->end(), first,
                              [](const offset_run& r, int cell) { return r.last < cell; });
  for (; run != runs->end() && run->first <= last; ++run) {
    const int a = std::max(run->first, first), b = std::min(run->last, last);
    if (!run->up) {
      gathered(a, b);
      continue;
    }
    const int up = run->up, dn = run->down;
#pragma omp simd reduction(max : best, local_best) reduction(| : too_large, local_large)
    for (int i = a; i <= b; i++) {
      const double r = plain_cell_estimate_at<true, true>(z, h, passed, q, i - up, i + dn, i, h_step, c, t,
                                                          too_large, local_best, local_large);
      best = r > best ? r : best;
    }
  }
  return done();
}

// A block of a plain grid that holds cells the estimate does not grade (discharge cells): the
// stretches between them in vector registers, each such cell by its face alone, as the general
// loop grades it; the first cell of the largest ratio found as a serial pass finds it.
ade_block_estimate plain_estimate_around_ungraded(const ade_view& v, const double* h, double* passed, const double* q,
                                                  const int* upstream, const int* down, double h_step, double c,
                                                  double t, int first, int last,
                                                  const std::vector<offset_run>* runs) {
  ade_block_estimate r;
  for (int a = first; a <= last;) {
    if (v.is_ungraded(a)) {
      double moved = 0.0;
      const double face_ratio = passing_face_ratio(v.z, h, q, q[upstream[a]], a, down[a], c, t, passed[a], &moved);
      if (face_ratio > r.ratio) {
        r.ratio = face_ratio;
        r.cell = a;
      }
      if (h_step > ade_graded_substep && face_ratio > 1.0) r.status = 1;
      r.local_ratio = std::max(r.local_ratio, moved);
      if (h_step > ade_graded_substep && moved > 1.0) r.local_status = 1;
      a++;
      continue;
    }
    int b = a;
    while (b < last && !v.is_ungraded(b + 1)) b++;
    int status = 0, local_status = 0;
    double local_ratio = 0.0;
    const double best = plain_estimate_block(v, h, passed, q, upstream, down, h_step, c, t, a, b, status, local_ratio,
                                             local_status, runs);
    r.status |= status;
    r.local_status |= local_status;
    r.local_ratio = std::max(r.local_ratio, local_ratio);
    if (best > r.ratio) {
      r.ratio = best;
      r.cell = a;
      for (int i = a; i <= b; i++) {
        int unused = 0;
        if (plain_cell_estimate<false>(v.z, h, nullptr, q, upstream, down, i, h_step, c, t, unused) == best) {
          r.cell = i;
          break;
        }
      }
    }
    a = b + 1;
  }
  return r;
}

// A held cell keeps its head whatever it supplies or takes, so only its neighbour closes the gap
// of their face: a face whose flow over the sub-step fills or drains the neighbour by a fair
// share of that gap reads the neighbour's depth from before the sub-step, and the held head's
// inflow or outflow grows with the sub-step (a held head beside the outlet fed it a third more
// at 10 s steps than at 1 s, as the outlet drained lower between its sub-steps). Such a face
// moves the neighbour by at most held_share x t of the gap; faces that move a small part of the
// depth they draw from are not counted, as the passing faces'.
double held_face_ratio(const ade_view& v, const double* h, double qi, int i, int w, double c, double t) {
  if (!w || qi == 0.0 || v.is_held(i) == v.is_held(w) || v.is_lake(i) || v.is_lake(w)) return 0.0;
  const double gap = std::fabs(h[i] + v.z[i] - h[w] - v.z[w]);
  const int free_cell = v.is_held(i) ? w : i;
  const double transfer = std::fabs(v.open_share_change(free_cell, qi * c));
  const double source = qi > 0.0 ? h[i] : h[w];
  if (!(gap > 0.0) || transfer <= 0.1 * t * std::min(source, counted_source)) return 0.0;
  return transfer / (held_share * t * gap);
}

ade_block_estimate estimate_block(const ade_view& v, const double* h, double* change, double* passed, const double* q,
                              const int* upstream, double h_step, double scale, int first, int last) {
  const double c = h_step / (v.dx * v.dx);
  const double t = 0.25 * scale;
  const int* down = upstream == v.left ? v.right : v.below;
  ade_block_estimate r;
  bool ungraded = false;
  if (v.ungraded)
    for (int i = first; i <= last && !ungraded; i++) ungraded = v.is_ungraded(i);
  if (v.plain_sweeps()) {
    const std::vector<offset_run>* runs =
        v.tiles ? (upstream == v.left ? &v.tiles->x_runs : &v.tiles->y_runs) : nullptr;
    if (ungraded)
      return plain_estimate_around_ungraded(v, h, passed, q, upstream, down, h_step, c, t, first, last, runs);
    r.ratio = plain_estimate_block(v, h, passed, q, upstream, down, h_step, c, t, first, last, r.status,
                                   r.local_ratio, r.local_status, runs);
    return r;
  }
  for (int i = first; i <= last; i++) {
    double moved = 0.0;
    const double face_ratio = level_face_ratio(v, h, q, upstream, i, down[i], h_step, t, passed[i], &moved);
    if (v.boundary) {
      const double held = held_face_ratio(v, h, q[i], i, down[i], c, t);
      if (held > r.ratio) {
        r.ratio = held;
        r.cell = i;
      }
      r.local_ratio = std::max(r.local_ratio, held);
      if (h_step > ade_graded_substep && held > 1.0) r.status = r.local_status = 1;
    }
    if (face_ratio > r.ratio) {
      r.ratio = face_ratio;
      r.cell = i;
    }
    if (h_step > ade_graded_substep && face_ratio > 1.0) r.status = 1;
    r.local_ratio = std::max(r.local_ratio, moved);
    if (h_step > ade_graded_substep && moved > 1.0) r.local_status = 1;
    if (v.is_lake(i) || h[i] <= 0.01 || v.is_ungraded(i)) continue;
    double e = (q[upstream[i]] - q[i]) * c;
    if (v.area_block) e = v.area_block[i] < 1.0 ? e / (1.0 - v.area_block[i]) : 0.0;
    change[i] = e;
    const double cell_ratio = std::fabs(e) / (t * h[i]);
    if (cell_ratio > r.ratio) {
      r.ratio = cell_ratio;
      r.cell = i;
    }
    r.local_ratio = std::max(r.local_ratio, cell_ratio);
    if (h_step > ade_graded_substep && std::fabs(e) > t * h[i]) r.status = r.local_status = 1;
  }
  return r;
}

using block_estimates = std::array<ade_block_estimate, cell_blocks>;

// The blocks in cell order with a strict comparison: the first cell of the largest ratio wins,
// as a serial pass would find it. worst is left as it is when no ratio is above 0.
void combine_estimates(const ade_view& v, const double* h, const double* q, const int* upstream, double h_step,
                       double scale, const block_estimates& part, ade_estimate& result) {
  int top_block = -1;
  for (int b = 0; b < cell_blocks; b++) {
    const ade_block_estimate& r = part[size_t(b)];
    if (r.ratio > result.ratio) {
      result.ratio = r.ratio;
      result.worst = r.cell;
      top_block = b;
    }
    result.status |= r.status;
    result.local_ratio = std::max(result.local_ratio, r.local_ratio);
    result.local_status |= r.local_status;
  }
  // A block estimated cell by cell knows its first cell of the largest ratio already.
  if (top_block < 0 || !v.plain_sweeps() || part[size_t(top_block)].cell) return;
  const double c = h_step / (v.dx * v.dx);
  const double t = 0.25 * scale;
  const int* down = upstream == v.left ? v.right : v.below;
  const cell_share cells = block_cells(v.n, top_block);
  for (int i = cells.first; i <= cells.last; i++) {
    int unused = 0;
    if (plain_cell_estimate<false>(v.z, h, nullptr, q, upstream, down, i, h_step, c, t, unused) ==
        result.ratio) {
      result.worst = i;
      break;
    }
  }
}

}  // namespace

namespace {

// The effective roughness of cells first..last copied from the base roughness and, with
// inverse_roughness, the inverses made, by stretches of cells: a stretch whose roughnesses are
// those of the last step (bit for bit) is only read, as a write costs about twice a read and
// the inverses a division each.
inline void roughness_block(const ade_step_start& keep, int first, int last) {
  constexpr int stretch = 64;
  const double* base = keep.base_roughness;
  double* effective = keep.roughness;
  double* inverse = keep.inverse_roughness;
  double* made_from = keep.inverse_made_from;
  if (inverse && keep.roughness_fixed && !keep.remake_inverse) return;
  for (int a = first; a <= last; a += stretch) {
    const int b = std::min(a + stretch - 1, last);
    int differ = keep.remake_inverse ? 1 : 0;
    if (inverse && made_from) {
#pragma omp simd reduction(| : differ)
      for (int i = a; i <= b; i++)
        differ |= (bits_of(base[i]) != bits_of(effective[i])) | (bits_of(base[i]) != bits_of(made_from[i]));
    } else {
#pragma omp simd reduction(| : differ)
      for (int i = a; i <= b; i++) differ |= bits_of(base[i]) != bits_of(effective[i]);
    }
    if (!differ) continue;
    std::copy(base + a, base + b + 1, effective + a);
    if (!inverse) continue;
    if (made_from) std::copy(base + a, base + b + 1, made_from + a);
#pragma omp simd
    for (int i = a; i <= b; i++) inverse[i] = 1.0 / base[i];
  }
}

// The step's start over cells first..last (ade_step_start), in vector registers where no cell
// is a lake. Returns true when every depth is a number at or above 0.
__attribute__((target_clones("avx512f", "avx2", "default")))
bool start_block(const ade_view& v, const double* h, const ade_step_start& keep, int first, int last) {
  if (keep.base_roughness) roughness_block(keep, first, last);
  if (keep.start) {
    double *start = keep.start, *ref = keep.ref, *vol_x = keep.vol_x, *vol_y = keep.vol_y;
    for (int i = first; i <= last; i++) {
      vol_x[i] = vol_y[i] = 0.0;
      if (v.is_lake(i)) continue;
      start[i] = h[i];
      if (ref) ref[i] = h[i];
    }
  }
  int bad = 0;
#pragma omp simd reduction(| : bad)
  for (int i = first; i <= last; i++) bad |= !(h[i] >= 0.0);
  return !bad;
}

}  // namespace

void ade_open_block(ade_step_opening& o, int b, int first, int last) {
  const ade_step_start& keep = o.keep;
  if (o.estimate) {
    o.y[size_t(b)] = estimate_block(o.v, o.h, o.change, keep.passed_y, o.qy, o.v.above, o.h_step, o.scale, first, last);
    o.x[size_t(b)] = estimate_block(o.v, o.h, o.change, keep.passed_x, o.qx, o.v.left, o.h_step, o.scale, first, last);
  } else {
    std::fill(keep.passed_x + first, keep.passed_x + last + 1, 0.0);
    std::fill(keep.passed_y + first, keep.passed_y + last + 1, 0.0);
  }
  o.sound[size_t(b)] = start_block(o.v, o.h, keep, first, last);
}

void ade_open_blocks(ade_step_opening& o) {
  parallel_for_blocks(o.v.n, [&](int b, int first, int last) { ade_open_block(o, b, first, last); });
  o.made = true;
}

bool ade_opening_found(const ade_step_opening& o, ade_estimate& y, ade_estimate& x) {
  if (o.keep.base_roughness) o.keep.roughness[0] = o.keep.base_roughness[0];
  if (o.estimate) {
    combine_estimates(o.v, o.h, o.qy, o.v.above, o.h_step, o.scale, o.y, y);
    combine_estimates(o.v, o.h, o.qx, o.v.left, o.h_step, o.scale, o.x, x);
  }
  return std::all_of(o.sound.begin(), o.sound.end(), [](int ok) { return ok != 0; });
}

ade_tiles make_ade_tiles(int n, const int* row, const int* right, const int* below, int threads) {
  ade_tiles t;
  t.y_in_pieces = below != nullptr;
  for (int i = 1; i <= n; i++) {
    if ((right[i] && row[right[i]] != row[i]) || (i > 1 && row[i] < row[i - 1])) return ade_tiles();
    if (below && below[i] && row[below[i]] != row[i] + 1) t.y_in_pieces = false;
    if (i == 1 || row[i] != row[i - 1])
      t.ranges.push_back({i, i});
    else
      t.ranges.back().last = i;
  }
  // Whole rows in pieces of about equal cells: on one thread pieces of about 1024 cells, a
  // cache's worth; on more a whole number of pieces a thread, so that none waits on another's
  // second piece, of at least 1024 cells while the grid allows.
  const int64_t cells = n;
  const int64_t per_thread = std::clamp<int64_t>(cells / (1024 * std::max(threads, 1)), 1,
                                                 std::max(1, max_ade_pieces / std::max(threads, 1)));
  const int64_t pieces =
      threads > 1 ? std::min<int64_t>(per_thread * threads, max_ade_pieces)
                  : std::clamp<int64_t>(cells / 1024, 1, max_ade_pieces);
  int64_t before = 0;  // cells in the rows before this one
  int last_piece = -1;
  for (size_t k = 0; k < t.ranges.size(); k++) {
    const int64_t size = t.ranges[k].last - t.ranges[k].first + 1;
    const int64_t middle = 2 * before + size;  // twice the cells before the row's middle
    const int piece = int(std::min<int64_t>(pieces - 1, middle * pieces / (2 * std::max<int64_t>(cells, 1))));
    if (piece != last_piece) {
      t.x_pieces.push_back(int(k));
      last_piece = piece;
    }
    before += size;
  }
  t.x_pieces.push_back(int(t.ranges.size()));
  return t;
}

std::vector<offset_run> make_offset_runs(int n, const int* upstream, const int* down) {
  std::vector<offset_run> runs;
  for (int i = 1; i <= n; i++) {
    const bool regular = upstream[i] && down[i];
    const int up = regular ? i - upstream[i] : 0, dn = regular ? down[i] - i : 0;
    if (!runs.empty() && runs.back().up == up && runs.back().down == dn)
      runs.back().last = i;
    else
      runs.push_back({i, i, up, dn});
  }
  return runs;
}

namespace {

// passed_on_way of cells a..b of one run: in vector registers where its neighbours lie at fixed
// offsets.
__attribute__((always_inline)) inline void pass_on_stretch(const offset_run& r, int a, int b, const int* upstream,
                                                           const int* down, const double* q, double* passed) {
  if (r.up && r.down) {
    const int up = r.up, dn = r.down;
#pragma omp simd
    for (int i = a; i <= b; i++) passed[i] = passed_on_way(q[i], q[i - up], q[i + dn]);
  } else {
    for (int i = a; i <= b; i++) passed[i] = down[i] ? passed_on_way(q[i], q[upstream[i]], q[down[i]]) : 0.0;
  }
}

// passed_on_way of one direction's faces of cells first..last, by the runs of that direction
// (upstream and down its neighbour numbers); a face with no downstream cell passes nothing on.
__attribute__((target_clones("avx512f", "avx2", "default"))) void pass_on_runs(
    const std::vector<offset_run>& runs, const int* upstream, const int* down, const double* q, double* passed,
    int first, int last) {
  auto run = std::lower_bound(runs.begin(), runs.end(), first,
                              [](const offset_run& r, int cell) { return r.last < cell; });
  for (; run != runs.end() && run->first <= last; ++run)
    pass_on_stretch(*run, std::max(run->first, first), std::min(run->last, last), upstream, down, q, passed);
}

// pass_on_runs of both directions over the routed faces of rows first_row..last_row (from 0),
// the runs walked on from row to row rather than looked for in each (the rows are short).
__attribute__((target_clones("avx512f", "avx2", "default"))) void pass_on_routed_rows(
    const ade_view& v, const double* qx, const double* qy, double* passed_x, double* passed_y, int first_row,
    int last_row) {
  const ade_tiles& t = *v.tiles;
  auto walk = [&](const std::vector<offset_run>& runs, const int* upstream, const int* down, const double* q,
                  double* passed, const cell_share* faces, int widen) {
    auto run = runs.begin();
    for (int k = first_row; k <= last_row; k++) {
      const cell_share c{std::max(t.ranges[size_t(k)].first, faces[k].first - widen), faces[k].last};
      if (faces[k].first > faces[k].last) continue;
      while (run != runs.end() && run->last < c.first) ++run;
      for (auto r = run; r != runs.end() && r->first <= c.last; ++r)
        pass_on_stretch(*r, std::max(r->first, c.first), std::min(r->last, c.last), upstream, down, q, passed);
    }
  };
  walk(t.x_runs, v.left, v.right, qx, passed_x, v.routed_rows, 1);
  walk(t.y_runs, v.above, v.below, qy, passed_y, v.routed_y_faces, 0);
}

}  // namespace

void ade_pass_on(const ade_view& v, const double* qx, const double* qy, double* passed_x, double* passed_y) {
  // Made every sub-step: a cell whose faces pass nothing (dry land) is settled first, and
  // without lakes, wetlands or snow (most grids) the rest take no branch a sheet of water's
  // changing signs would mispredict.
  if (v.olake || v.clake || v.wet || v.swe) {
    parallel_for_cells(v.n, [&](int i) {
      const int r = v.right[i], b = v.below[i];
      passed_x[i] = passing_face(v, i, r) ? passed_on_way(qx[i], qx[v.left[i]], qx[r]) : 0.0;
      passed_y[i] = passing_face(v, i, b) ? passed_on_way(qy[i], qy[v.above[i]], qy[b]) : 0.0;
    });
    return;
  }
  // With the runs of fixed neighbour offsets each direction is a vector loop over contiguous
  // flows: gathered cell by cell, this took a quarter of a valley's sub-step.
  if (v.tiles && !v.tiles->x_runs.empty() && !v.tiles->y_runs.empty()) {
    if (v.routed_rows) {
      // Quiet land's faces keep their flows through the step: only the routed rows' pass on.
      parallel_for_ranges(int(v.tiles->ranges.size()), v.n,
                          [&](int a, int b) { pass_on_routed_rows(v, qx, qy, passed_x, passed_y, a - 1, b - 1); });
      return;
    }
    parallel_for_ranges(v.n, v.n, [&](int first, int last) {
      pass_on_runs(v.tiles->x_runs, v.left, v.right, qx, passed_x, first, last);
      pass_on_runs(v.tiles->y_runs, v.above, v.below, qy, passed_y, first, last);
    });
    return;
  }
  parallel_for_ranges(v.n, v.n, [&](int first, int last) {
    for (int i = first; i <= last; i++) {
      if (qx[i] == 0.0 && qy[i] == 0.0) {
        passed_x[i] = passed_y[i] = 0.0;
        continue;
      }
      const int r = v.right[i], b = v.below[i];
      const double px = passed_on_way(qx[i], qx[v.left[i]], qx[r]), py = passed_on_way(qy[i], qy[v.above[i]], qy[b]);
      passed_x[i] = r ? px : 0.0;
      passed_y[i] = b ? py : 0.0;
    }
  });
}

namespace {

// The bins of moving_face_stiffness: a quarter octave each, from 2^-24 to 2^24 per second;
// faces beyond either end fall in the end bins.
constexpr int stiffness_low_octave = -24;
constexpr int stiffness_octaves = 48;
constexpr int stiffness_quarters = 4;
constexpr int stiffness_bin_count = stiffness_octaves * stiffness_quarters;

// The bin of stiffness s (above 0, or infinite): its octave and quarter from its bits.
inline int stiffness_bin(double s) {
  const std::uint64_t b = bits_of(s);
  const int octave = int((b >> 52) & 0x7ff) - 1023 - stiffness_low_octave;
  if (octave < 0) return 0;
  if (octave >= stiffness_octaves) return stiffness_bin_count - 1;
  return octave * stiffness_quarters + int((b >> 50) & 3);
}

// The upper edge of bin k.
inline double stiffness_bin_top(int k) {
  const int octave = k / stiffness_quarters + stiffness_low_octave, quarter = k % stiffness_quarters;
  return std::ldexp(1.0 + (quarter + 1) / double(stiffness_quarters), octave);
}

}  // namespace

namespace {

// The value that faces carrying share of the flow across the faces lie at or below, by the flow
// they carry (the upper edge of its bin): value(i, w, q, upstream) of each face that carries
// water from cell i to w (or back), q its direction's flows, upstream its upstream neighbours;
// a value that is not at or above 0 leaves the face out. Binned in the fixed cell blocks and
// summed in their order, so the same on any thread count. 0 when no face counts.
template <class Value>
double flow_share_value(const ade_view& v, const double* qx, const double* qy, double share, Value value) {
  std::vector<double> bins(size_t(cell_blocks) * stiffness_bin_count, 0.0);
  parallel_for_blocks(v.n, [&](int b, int first, int last) {
    double* row = bins.data() + size_t(b) * stiffness_bin_count;
    auto face = [&](int i, int w, const double* q, const int* upstream) {
      if (q[i] == 0.0 || !w) return;
      const double flow = std::fabs(q[i]);
      const double x = value(i, w, q, upstream);
      if (!(x >= 0.0) || !(flow < std::numeric_limits<double>::infinity())) return;
      row[stiffness_bin(x)] += flow;
    };
    for (int i = first; i <= last; i++) {
      face(i, v.right[i], qx, v.left);
      face(i, v.below[i], qy, v.above);
    }
  });
  std::array<double, stiffness_bin_count> sum{};
  for (int b = 0; b < cell_blocks; b++) {
    const double* row = bins.data() + size_t(b) * stiffness_bin_count;
    for (int k = 0; k < stiffness_bin_count; k++) sum[size_t(k)] += row[k];
  }
  double total = 0.0;
  for (double s : sum) total += s;
  if (!(total > 0.0)) return 0.0;
  double below = 0.0;
  for (int k = 0; k < stiffness_bin_count; k++) {
    below += sum[size_t(k)];
    if (below >= share * total) return stiffness_bin_top(k);
  }
  return stiffness_bin_top(stiffness_bin_count - 1);
}

}  // namespace

double moving_face_stiffness(const ade_view& v, const double* h, const double* qx, const double* qy) {
  // Made only in steps held at the graded length: a row of bins a block costs less than the
  // step's sub-steps.
  const double area = v.dx * v.dx;
  return flow_share_value(v, qx, qy, 0.5, [&](int i, int w, const double* q, const int*) {
    if (!passing_face(v, i, w)) return -1.0;
    return std::fabs(q[i]) / (std::fabs(h[i] + v.z[i] - h[w] - v.z[w]) * area);
  });
}

double passing_face_share_ratio(const ade_view& v, const double* h, const double* qx, const double* qy,
                                double h_step, double scale) {
  const double t = 0.25 * scale;
  // A face whose larger part is the depth it moves counts as 0 here: the estimate's local ratio
  // holds that part at every face.
  return flow_share_value(v, qx, qy, passing_share_of_flow, [&](int i, int w, const double* q, const int* upstream) {
    double passed = 0.0, moved = 0.0;
    const double r = level_face_ratio(v, h, q, upstream, i, w, h_step, t, passed, &moved);
    return r > moved ? r : 0.0;
  });
}

double ade_substep_clock::predicted(double dt, double h, int status_y, int status_x, double ratio,
                                    double dtmin, int& good_steps) {
  if (status_y == 0 && status_x == 0) {
    if (ratio < 0.5) {
      good_steps++;
      if (dt - 1.4 * h > -1e-16) h *= 1.4;  // never beyond the step
    }
    return h;
  }
  // Only a sub-step longer than the graded length raises the status, so the estimate cuts no
  // sub-step below that length: it no longer grades there. Cut past it (a deep river over a
  // flat bed, whose faces pass their flow on across heads a hundredth of a millimetre apart,
  // asked for 0.3 ms) the sub-step then grew back by 1.4 a step, and a 10 s step cost ten
  // times what ten 1 s steps did.
  h = std::max(h / ratio, std::min(h, ade_graded_substep));
  if (h < dtmin) h = dtmin + dtmin / 10.0;
  return h;
}

double ade_substep_clock::next(int status, double dtmin, double& last) {
  if (fresh) longest = h;
  if (status == 1) {
    h *= 0.6;
    if (h < dtmin) h = dtmin + dtmin / 10.0;
  } else if (h < longest) {
    // A quiet sub-step after a shortened one lets the next grow back toward the step's own
    // length. Kept short, one jolt at the step's start (a 60 s step's inflow put in at once)
    // cost every sub-step after it, and the next step started from the shortened length: the
    // depressions at 60 s took eighteen times the sub-steps of 10 s steps.
    h = std::min(longest, h * 1.4);
  }
  last = h;
  if (fresh) {
    fresh = false;
    // A rest of the step short of half a sub-step joins the step's first sub-step, not its
    // last: the longer sub-step's swing settles in the sub-steps after it, before the depths
    // are written and read by the other phases. Joined to the last (up to half as long again
    // as the estimate allowed), a floodplain's pool ended steps with a checkerboard of a
    // centimetre and more, which the next step's estimate had to cut its sub-steps to damp.
    const double whole = std::floor(remaining / h);
    const double rest = remaining - whole * h;
    if (whole >= 2.0 && rest > 0.0 && rest < 0.5 * h) {
      remaining -= h + rest;
      return h + rest;
    }
  }
  remaining -= h;
  if (remaining < 0.5 * h) {  // a short rest left after a shortened sub-step joins this one
    h += remaining;
    remaining = 0.0;
  }
  return h;
}

}  // namespace pluvo
