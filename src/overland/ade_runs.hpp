#pragma once
// How ADE's vector loops walk a stretch of cells: by runs whose neighbours sit at fixed offsets,
// and by blocks of dry land passed by.
#include <algorithm>
#include <vector>

#include "overland/ade_scheme.hpp"

namespace pluvo {

// The first cell from first on (at most last + 1) whose downstream neighbour is not its number
// plus off: sixteen cells at a time in vector registers while they all are, as a run of a row
// mostly is; cell by cell, the scan took a tenth of a sweep.
inline int offset_run_end(const int* down, int first, int last, int off) {
  constexpr int chunk = 16;
  int end = first;
  while (end + chunk - 1 <= last) {
    int differ = 0;
#pragma omp simd reduction(| : differ)
    for (int k = 0; k < chunk; k++) differ |= down[end + k] ^ (end + k + off);
    if (differ) break;
    end += chunk;
  }
  while (end <= last && down[end] == end + off) end++;
  return end;
}

// The runs of fixed neighbour offsets of a direction (ade_tiles), null when not made.
inline const std::vector<offset_run>* offset_runs_of(const ade_view& v, bool x) {
  if (!v.tiles) return nullptr;
  const std::vector<offset_run>& runs = x ? v.tiles->x_runs : v.tiles->y_runs;
  return runs.empty() ? nullptr : &runs;
}

// Cells first..end - 1 in blocks of ade_dry_block, wet(a, b) telling whether block a..b - 1 must
// be made: the runs of such blocks go to made(a, b) whole, so that a wet grid keeps its long
// vector loops, and the runs of the others to passed(a, b).
template <class Wet, class Made, class Passed>
__attribute__((always_inline)) inline void by_dry_blocks(int first, int end, Wet&& wet, Made&& made,
                                                         Passed&& passed) {
  int from = first;
  bool from_wet = true;
  for (int a = first; a < end; a += ade_dry_block) {
    const bool w = wet(a, std::min(end, a + ade_dry_block));
    if (a == first) {
      from_wet = w;
    } else if (w != from_wet) {
      if (from_wet)
        made(from, a);
      else
        passed(from, a);
      from = a;
      from_wet = w;
    }
  }
  if (from >= end) return;
  if (from_wet)
    made(from, end);
  else
    passed(from, end);
}

// Calls regular(a, b, up, down) for the stretches a..b of cells first..last that lie in a run
// of fixed neighbour offsets, and other(a, b) for the rest; without runs, other(first, last).
template <class Regular, class Other>
__attribute__((always_inline)) inline void by_offset_runs(const std::vector<offset_run>* runs, int first, int last,
                                                          Regular&& regular, Other&& other) {
  if (!runs) {
    other(first, last);
    return;
  }
  auto run = std::lower_bound(runs->begin(), runs->end(), first,
                              [](const offset_run& r, int cell) { return r.last < cell; });
  for (; run != runs->end() && run->first <= last; ++run) {
    const int a = std::max(run->first, first), b = std::min(run->last, last);
    if (run->up)
      regular(a, b, run->up, run->down);
    else
      other(a, b);
  }
}

}  // namespace pluvo
