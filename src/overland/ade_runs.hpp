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
// vector loops, and the runs of the others to passed(a, b); without test, all to made. Each
// is called from one place, so the loops handed in are compiled once.
template <class Wet, class Made, class Passed>
__attribute__((always_inline)) inline void by_dry_blocks(bool test, int first, int end, Wet&& wet, Made&& made,
                                                         Passed&& passed) {
  for (int from = first; from < end;) {
    int to = end;
    bool made_here = true;
    if (test) {
      to = std::min(end, from + ade_dry_block);
      made_here = wet(from, to);
      while (to < end) {
        const int next = std::min(end, to + ade_dry_block);
        if (wet(to, next) != made_here) break;
        to = next;
      }
    }
    if (made_here)
      made(from, to);
    else
      passed(from, to);
    from = to;
  }
}

// Calls each(a, b, up, down) for the stretches a..b of cells first..last: up and down the
// fixed neighbour offsets when the stretch lies in such a run, else 0 (all of first..last
// without runs). One call site, so the loops handed in are compiled once.
template <class Each>
__attribute__((always_inline)) inline void by_offset_runs(const std::vector<offset_run>* runs, int first, int last,
                                                          Each&& each) {
  const offset_run whole{first, last, 0, 0};
  const offset_run* run = &whole;
  const offset_run* stop = &whole + 1;
  if (runs) {
    stop = runs->data() + runs->size();
    run = std::lower_bound(runs->data(), stop, first, [](const offset_run& r, int cell) { return r.last < cell; });
  }
  for (; run != stop && run->first <= last; ++run)
    each(std::max(run->first, first), std::min(run->last, last), run->up, run->down);
}

}  // namespace pluvo
