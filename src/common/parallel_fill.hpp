#pragma once
// Parallel per-cell fills over cells 1..n (static schedule; each cell writes only its own element).
// Offers: clamp_initial_moisture_parallel (a uniform initial water content clamped into
// each cell's residual..porosity range), assign_from_index_table_parallel (each cell's
// rain rate from its nearest gauge's row of the gauge table), assign_fresh with
// prepare_fresh_pages (an array's fresh memory made present before it is first written),
// size_for (a work array sized when its size is not the one needed), holds (an index within an array),
// clear_cell (one element of a per-cell array zeroed when the array holds it), fresh_arrays (many
// such arrays made at once, each by one thread of the crew) and cell_array_batch (the per-cell
// arrays of the families, made so).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <vector>

#include "common/checked_array.hpp"
#include "common/parallel_team.hpp"

namespace pluvo {

// Makes the pages of a freshly allocated block of bytes present, before the block is first
// written: the first touch of each page otherwise costs a page fault, and the set-up arrays of
// a million cells take tens of thousands of them. A block that holds a whole huge page has those
// asked for as huge pages and is populated by the crew, a slice a task; a smaller block has its
// whole pages made present in one call on this thread. Nothing happens on a kernel that offers
// neither: the block then faults page by page as it is written.
void prepare_fresh_pages(void* block, std::size_t bytes);

// v becomes count copies of value, as v.assign(count, value); a block that must be allocated
// for it has its pages made present first.
template <typename T>
void assign_fresh(std::vector<T>& v, std::size_t count, const T& value = T()) {
  static_assert(std::is_trivially_copyable_v<T>);
  if (count > v.capacity()) {
    std::vector<T>().swap(v);  // the old block goes before the new one is taken
    v.reserve(count);
    prepare_fresh_pages(v.data(), count * sizeof(T));
  }
  v.assign(count, value);
}

// v becomes n zeroed elements when it has another size; an array of the right size keeps its
// values (a scheme's work arrays, sized on the first step and kept after).
template <typename T>
void size_for(std::vector<T>& v, std::size_t n) {
  if (v.size() != n) assign_fresh(v, n);
}

// A per-cell array (1..n) holds at least its n + 1 elements: the ones it gains are zero, the
// ones it had keep their values.
template <typename T>
void grow_cells(std::vector<T>& v, std::int64_t n) {
  if (v.size() < std::size_t(n) + 1) v.resize(std::size_t(n) + 1, T());
}

// v has an element at index n (a per-cell array indexed 1..n holds n + 1 elements).
template <typename V>
bool holds(const V& v, std::int64_t n) {
  return v.size() > std::size_t(n);
}

// Element j of a per-cell array set to zero, when the array holds it.
template <typename V>
void clear_cell(V& v, std::int32_t j) {
  if (holds(v, j)) v[std::size_t(j)] = 0;
}

// Arrays made together: each is made by assign_fresh on one thread of the crew, so that the
// first writes of many fresh arrays, which cost a page fault per page, run on all cores at once.
// add() only notes the array (an array noted twice is made as noted last); make_all() makes
// every array noted and forgets them.
class fresh_arrays {
 public:
  template <typename T>
  void add(std::vector<T>& v, std::size_t count, const T& value = T()) {
    if (count >= std::size_t(min_cells_for_threads)) large_ = true;
    note(&v, [&v, count, value] { assign_fresh(v, count, value); });
  }
  void make_all();

 private:
  void note(const void* array, std::function<void()> job);

  std::vector<const void*> arrays_;
  std::vector<std::function<void()>> jobs_;
  bool large_ = false;
};

// The per-cell arrays of a grid of n cells (elements 0..n), noted by each family that keeps some
// and made together (see fresh_arrays); with no cells an array is emptied at once.
struct cell_array_batch {
  int n;
  fresh_arrays arrays;

  template <typename T>
  void make(std::vector<T>& v, T fill = T()) {
    if (n <= 0) {
      v.clear();
      return;
    }
    arrays.add(v, std::size_t(n) + 1, fill);
  }
};

// initial_moisture[i] = uniform, raised to lower + 0.01 when below lower and then lowered to
// upper - 0.01 when above upper. Bounds are residual_cell[i] and porosity_cell[i] when
// residual_map_on is 1, else the class tables at soiltype[i].
void clamp_initial_moisture_parallel(int n, const double* class_porosity, double* initial_moisture,
                                     const double* class_residual, const int32_t* soiltype,
                                     const double* porosity_cell, const double* residual_cell,
                                     int residual_map_on, double uniform);

// rain_rate[i] = row nearest[i] (row 1 with exactly one gauge) of table at record_index.
// A cell whose row or record does not exist gets 0.
void assign_from_index_table_parallel(int record_index, int gauge_count, const int32_t* nearest,
                                      const checked_array_2d<double>& table, double* rain_rate, int n);

}  // namespace pluvo
