#include "overland/explicit_stretches.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/parallel_team.hpp"
#include "record/model_state.hpp"

namespace pluvo::explicit_faces {

namespace {

// The stretch of cells from j on (to last at most) whose neighbour along the row is the next
// number (step 1) or the one before (step -1), and whose neighbour across rows lies one distance
// off, each or none. Where a cell has no neighbour the loop reads the cell at its place (so every
// place read must be a cell, or 0: up to top at most) and leaves its face out by a select. Whole
// rows in one stretch: on a small grid the rows are short. Returns one past its last cell; off is
// the distance across (0: none).
int stretch_end(const int* along, const int* across, int j, int last, int step, int top, int& off) {
  const int a = across[j];
  off = a ? a - j : 0;
  last = std::min(last, top - std::max({step, off, 0}));
  int k = j;
  while (k <= last && (along[k] == k + step || along[k] == 0) && (across[k] == k + off || across[k] == 0)) k++;
  return k;
}

// Of a faces' stretch j..end - 1 (off its distance across), the part over which the heads along
// the faces' lines sit at fixed places too: each cell's upper neighbour up before it, its lower
// neighbour's lower one down after that, each or none, and the cells two on along the row and
// across are cells. Returns one past its last cell; up and down as found at j.
int line_stretch_end(const face_inputs& f, int j, int end, int off, int& up, int& down) {
  const int *above = f.above, *below = f.below;
  up = above[j] ? j - above[j] : 0;
  down = off && below[j + off] ? below[j + off] - (j + off) : 0;
  end = std::min(end, f.n - std::max(2, off + down) + 1);
  int k = j;
  // With no neighbour across (off 0) every cell's lower neighbour is none.
  while (k < end && (above[k] == 0 || above[k] == k - up) &&
         (below[k + off] == 0 || below[k + off] == k + off + down))
    k++;
  return k;
}

void add(std::vector<stretch>& s, const stretch& next) {
  if (!next.fixed && !s.empty() && !s.back().fixed && s.back().end == next.first)
    s.back().end = next.end;
  else
    s.push_back(next);
}

}  // namespace

std::vector<stretch> face_stretches_of(const face_inputs& f) {
  std::vector<stretch> s;
  for (int j = 1; j <= f.n;) {
    int off = 0, up = 0, down = 0;
    int end = stretch_end(f.right, f.below, j, f.n, 1, f.n, off);
    if (end > j) end = line_stretch_end(f, j, end, off, up, down);
    if (end <= j) {
      add(s, {j, j + 1, false, 0, 0, 0});
      j++;
      continue;
    }
    add(s, {j, end, true, off, up, down});
    j = end;
  }
  s.push_back({f.n + 1, f.n + 1, false, 0, 0, 0});  // ends the loops' walk
  return s;
}

std::vector<float> least_ground_falls(const face_inputs& f) {
  std::vector<float> fall(size_t(f.n) + 1, std::numeric_limits<float>::infinity());
  for (int k = 1; k <= f.n; k++) {
    double least = std::numeric_limits<double>::infinity();
    for (const int nb : {f.right[k], f.below[k], f.left[k], f.above[k]})
      if (nb) least = std::min(least, std::fabs(f.z[k] - f.z[nb]));
    // Less a millimetre's millionth, so that the rounding of a slope never makes a face stand
    // that its cells' falls said could not; then rounded down: a fall kept a little short only
    // sends a block to the loop that holds standing faces, which passes a face that cannot
    // stand as the flowing loop does.
    const double exact = least - 1e-9;
    float v = float(exact);
    if (double(v) > exact) v = std::nextafter(v, -std::numeric_limits<float>::infinity());
    fall[size_t(k)] = v;
  }
  return fall;
}

std::vector<stretch> gather_stretches_of(const face_inputs& f) {
  std::vector<stretch> s;
  for (int i = 1; i <= f.n;) {
    int off = 0;
    const int end = stretch_end(f.left, f.above, i, f.n, -1, f.n, off);
    if (end <= i) {
      add(s, {i, i + 1, false, 0, 0, 0});
      i++;
      continue;
    }
    add(s, {i, end, true, off, 0, 0});
    i = end;
  }
  s.push_back({f.n + 1, f.n + 1, false, 0, 0, 0});  // ends the loops' walk
  return s;
}

namespace {

// Whether the step starts with land that holds no water to give, looked for at every 16th cell:
// the dry tests of the vector loops only save work, and a grid wet all over (a storm on a
// catchment) is spared them.
bool has_dry_land(const face_inputs& f) {
  for (int i = 1; i <= f.n; i += dry_block)
    if (!(f.h[i] - f.r[i] > 0.0)) return true;
  return false;
}

// Where some cell's water is deep enough to stand (twice its depth at least its least ground
// fall: elsewhere no face's head gap lies below its deeper depth), the faces' flows at the start
// of the call, per unit width, for the standing faces that go on passing them.
void keep_start_flows(model_state& m, face_inputs& f) {
  f.start_qx = f.start_qy = nullptr;
  // Read as vectors, every cell: the kept falls are rounded down, so a cell that only they call
  // deep keeps start flows that no face reads (none of its faces can stand).
  const double* h = f.h;
  const float* level_ground = f.level_ground;
  int deep = 0;
#pragma omp simd reduction(| : deep)
  for (int i = 1; i <= f.n; i++) deep |= 2.0 * h[i] >= level_ground[i] ? 1 : 0;
  if (!deep) return;
  size_for(m.overland.explicit_start_qx, size_t(f.n) + 1);
  size_for(m.overland.explicit_start_qy, size_t(f.n) + 1);
  const double per_width = 1.0 / f.dx;
  const double *qx = m.overland.ov_qx.data(), *qy = m.overland.ov_qy.data();
  float *start_x = m.overland.explicit_start_qx.data(), *start_y = m.overland.explicit_start_qy.data();
  parallel_for_cells(f.n, [=](int i) {
    start_x[i] = float(qx[i] * per_width);
    start_y[i] = float(qy[i] * per_width);
  });
  f.start_qx = start_x;
  f.start_qy = start_y;
}

}  // namespace

void open_call(model_state& m, face_inputs& f) {
  f.dry_land = has_dry_land(f);
  // The runs depend on the grid alone: made once a run.
  if (m.overland.explicit_runs_cells != m.cell_count) {
    m.overland.explicit_face_runs = face_stretches_of(f);
    m.overland.explicit_gather_runs = gather_stretches_of(f);
    m.overland.explicit_level_ground = least_ground_falls(f);
    m.overland.explicit_runs_cells = m.cell_count;
  }
  f.face_runs = &m.overland.explicit_face_runs;
  f.gather_runs = &m.overland.explicit_gather_runs;
  f.level_ground = m.overland.explicit_level_ground.data();
  keep_start_flows(m, f);
}

// The first cell of a share from which every cell's left and upper neighbours lie in the share
// (or are none). The cells before it take discharges of the previous share's faces, and that
// share's faces read their depth terms, so they are made and gathered on the far side of a
// barrier.
int own_cells_from(const face_inputs& f, cell_share share) {
  int from = share.first;
  if (from <= share.last && f.left[from]) from = share.first + 1;
  for (int i = share.first; i <= share.last; i++) {
    const int a = f.above[i];
    if (a >= share.first) break;
    if (a) from = i + 1;
  }
  return from;
}

// The highest cell whose depth term the faces of cells a..b read.
int terms_needed_to(const face_inputs& f, int a, int b) {
  for (int j = b; j >= a; j--)
    if (f.below[j]) return std::max(b + 1, f.below[j]);
  return b + 1;
}

}  // namespace pluvo::explicit_faces
