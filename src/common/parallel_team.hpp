#pragma once
// Per-cell loops on the crew (common/crew.hpp). min_cells_for_threads: below this many cells
// handing out the loop costs more than it saves, most of all on a loaded machine.
// parallel_for_ranges: runs the work of items 1..count in fixed ranges, on the crew only when the
// cells it covers reach the threshold; parallel_for_cells: a per-cell step over cells 1..n.
// parallel_cell_sums: runs a per-cell step over cells 1..n and sums what it returns, in a
// fixed order of fixed blocks, so the sums are the same on any number of threads.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "common/crew.hpp"

namespace pluvo {

constexpr int min_cells_for_threads = 4096;
// The least cells a thread of a loop is given: fewer leave a thread too little work beside
// the loop's hand-out, and on a loaded machine every thread more is one more that a loop may
// wait for while the scheduler holds it back.
constexpr int least_cells_a_thread = 2048;

// The threads worth calling for a loop over cells: one below min_cells_for_threads, else as
// many as get least_cells_a_thread each, at most the crew's team.
inline int threads_for_cells(int cells) {
  if (cells < min_cells_for_threads) return 1;
  return std::max(1, std::min(crew_team(), cells / least_cells_a_thread));
}

struct cell_share {  // cells first..last
  int first = 0;
  int last = -1;
};

// range(first, last) does the work of items first..last of 1..count and writes only what
// belongs to them; cells is how many cells that work covers (a row of the grid covers many),
// which decides whether the crew is worth calling.
template <typename Range>
void parallel_for_ranges(int count, int cells, Range range) {
  if (count < 1) return;
  const int threads = threads_for_cells(cells);
  if (threads == 1 || count == 1) {
    range(1, count);
    return;
  }
  // A few pieces a thread, so that one thread the scheduler holds back delays little, and a
  // whole number of them, so that no thread is left with one more while the others wait.
  const int rounds = std::min(4, cells / (1024 * threads));
  const int pieces = std::min(rounds >= 1 ? rounds * threads : std::max(1, cells / 1024), count);
  crew_for(
      pieces,
      [&](int k) {
        const int first = int(int64_t(count) * k / pieces) + 1;
        const int last = int(int64_t(count) * (k + 1) / pieces);
        if (first <= last) range(first, last);
      },
      threads);
}

// step(i) does the work of cell i and writes only what belongs to cell i.
template <typename Step>
void parallel_for_cells(int n, Step step) {
  parallel_for_ranges(n, n, [&step](int first, int last) {
    for (int i = first; i <= last; i++) step(i);
  });
}

// The fixed blocks of cells 1..n that order-fixed sums and searches are made over.
constexpr int cell_blocks = 64;

inline cell_share block_cells(int n, int b) {
  return {int(int64_t(n) * b / cell_blocks) + 1, int(int64_t(n) * (b + 1) / cell_blocks)};
}

// block(b, first, last) does the work of block b, cells first..last, and writes only what
// belongs to them; on the crew from min_cells_for_threads cells.
template <typename Block>
void parallel_for_blocks(int n, Block block) {
  auto one = [&](int b) {
    const cell_share c = block_cells(n, b);
    block(b, c.first, c.last);
  };
  if (n >= min_cells_for_threads)
    crew_for(cell_blocks, one, threads_for_cells(n));
  else
    for (int b = 0; b < cell_blocks; b++) one(b);
}

// block(first, last) does the work of cells first..last and returns their K contributions
// summed in cell order; the blocks are fixed, so the sums are the same on any thread count.
// A block(b, first, last) is told the block's number as well.
template <std::size_t K, typename Block>
std::array<double, K> parallel_block_sums(int n, Block block) {
  std::array<std::array<double, K>, cell_blocks> partial{};
  parallel_for_blocks(n, [&](int b, int first, int last) {
    if constexpr (std::is_invocable_v<Block&, int, int, int>)
      partial[size_t(b)] = block(b, first, last);
    else
      partial[size_t(b)] = block(first, last);
  });
  std::array<double, K> total{};
  for (const auto& p : partial)
    for (std::size_t k = 0; k < K; k++) total[k] += p[k];
  return total;
}

// step(i) does the work of cell i and returns its K contributions to the sums.
template <std::size_t K, typename Step>
std::array<double, K> parallel_cell_sums(int n, Step step) {
  return parallel_block_sums<K>(n, [&step](int first, int last) {
    std::array<double, K> sum{};
    for (int i = first; i <= last; i++) {
      const std::array<double, K> v = step(i);
      for (std::size_t k = 0; k < K; k++) sum[k] += v[k];
    }
    return sum;
  });
}

}  // namespace pluvo
