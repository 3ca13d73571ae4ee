#include "overland/explicit_stretches.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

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

std::vector<double> least_ground_falls(const face_inputs& f) {
  std::vector<double> fall(size_t(f.n) + 1, std::numeric_limits<double>::infinity());
  for (int k = 1; k <= f.n; k++)
    for (const int nb : {f.right[k], f.below[k], f.left[k], f.above[k]})
      if (nb) fall[size_t(k)] = std::min(fall[size_t(k)], std::fabs(f.z[k] - f.z[nb]));
  // Less a millimetre's millionth, so that the rounding of a slope never makes a face stand
  // that its cells' falls said could not.
  for (double& v : fall) v -= 1e-9;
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

}  // namespace pluvo::explicit_faces
