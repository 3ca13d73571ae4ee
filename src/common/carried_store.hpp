#pragma once
// A store a run carries from step to step, as its owner names it for the hotstart companions:
// entries of a fixed number of values that are written in full digits and taken up by the
// owner's own setters. The helpers lay out the usual shapes of the record's arrays.
#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/checked_array.hpp"
#include "common/julian.hpp"
#include "common/node_matrix.hpp"

namespace pluvo {

struct carried_store {
  std::string name;
  bool per_cell = false;  // entries are the cells 1..n
  int width = 1;
  double lo = 0.0, hi = 0.0;  // the values it can hold
  // When given, the values an entry can hold instead (a moisture between its cell's residual
  // content and its porosity).
  std::function<std::pair<double, double>(size_t)> range_of;
  bool nought_unset = false;  // 0 also stands for a value the run has not set yet (a time, a temperature)
  bool dated = false;         // a Julian date: its messages give dates
  bool whole = false;         // a count, an index or a stage: a fraction is no value of it
  std::function<size_t()> entries;         // entries held now; 0: not started in this run
  std::function<bool(size_t)> make;        // sizes it for that many entries; false: it cannot be
  std::function<double(size_t, int)> get;  // entry from 0
  std::function<void(size_t, int, double)> set;

  std::pair<double, double> range(size_t entry) const { return range_of ? range_of(entry) : std::pair{lo, hi}; }
};

// A line of scalars a family carries beside its per-cell fields, "KEY v1 v2 ...": each value a
// whole number (written as one) or a real (in full digits), within its range. The family gives
// the values and takes up what a companion held; the companion reads and checks them.
struct carried_number {
  double lo = 0.0, hi = 0.0;
  bool whole = false;
};
struct carried_line {
  const char* key;
  std::vector<carried_number> numbers;
  bool after_cells = false;  // written after the companion's count of cells, before the columns
};

// The line "KEY word" naming the scheme a family's state belongs to, and why a companion that
// names another is set aside.
struct carried_name {
  const char* key;
  const char* other_scheme;
};

// What a companion's scheme state is to this run.
enum class carry_fit {
  none,       // it carries none: the map gives the state
  fits,       // this scheme's, of this grid, and its map is the one beside it
  set_aside,  // why says why
  stopped,    // a value out of its range stopped the run (holds said it)
};

// A companion's lines as read (by key) and its per-cell fields (by name: width, values cell-major).
using carried_lines_read = std::map<std::string, std::vector<double>>;
using carried_fields_read = std::map<std::string, std::pair<int, std::vector<double>>>;

namespace carried {

// The ranges a store's values can take: water held (m or mm), or any finite number (temperatures,
// indices, marks of running sums).
constexpr double most_water = 1e7;
// No store of a run goes beyond it (the largest is the mark of a clock that waits for no event):
// a value past it is a damaged companion, whose arithmetic would overflow.
constexpr double largest = 1e30;
// A mass in grams, or a concentration.
constexpr double most_mass = 1e30;
// The least a pool of mass holds: none, but for the round-off of a pool a step emptied by
// subtraction. A mass below it is a damaged companion, which would hand the water negative
// concentrations.
constexpr double least_mass = -1e-9;
// A discharge at the outlet, m3/s, either way: beyond the largest flood on record by far.
constexpr double most_discharge = 1e7;
// A count the run goes on adding to (steps, hours, calls): half the int range, so that what a run
// adds after the split cannot overflow it.
constexpr double most_count = 1073741823.0;

// The temperatures of the air and of a pack, degrees C, and of the ground, K: what the weather on
// Earth can give.
constexpr double coldest_air = -100.0, warmest_air = 100.0;
constexpr double coldest_ground = 150.0, warmest_ground = 400.0;

// The dates a clock of a run can name (a record's time, an event's start or peak).
inline double earliest_date() { return julian_date(1800, 1, 1, 0, 0, 0.0); }
inline double latest_date() { return julian_date(2300, 1, 1, 0, 0, 0.0); }

// The numbers of one element: a value, or a fixed array of them (nested arrays lie flat).
template <class T>
struct flat {
  using type = T;
  static constexpr int count = 1;
};
template <class T, size_t N>
struct flat<std::array<T, N>> {
  using type = typename flat<T>::type;
  static constexpr int count = int(N) * flat<T>::count;
};

template <class T>
auto* numbers(T& element) {
  return reinterpret_cast<typename flat<T>::type*>(&element);
}

// Entries 1..n of a per-cell array.
template <class T>
carried_store cells(int cell_count, const char* name, std::vector<T>& v, double lo, double hi) {
  const size_t n = size_t(cell_count);
  carried_store s;
  s.name = name;
  s.per_cell = true;
  s.width = flat<T>::count;
  s.lo = lo;
  s.hi = hi;
  s.whole = std::is_integral_v<typename flat<T>::type>;
  s.entries = [&v, n] { return v.size() > n ? n : 0; };
  s.make = [&v, n](size_t entries) {
    if (entries != n) return false;
    if (v.size() <= n) v.assign(n + 1, T{});
    return true;
  };
  s.get = [&v](size_t e, int k) { return double(numbers(v[e + 1])[k]); };
  s.set = [&v](size_t e, int k, double x) { numbers(v[e + 1])[k] = static_cast<typename flat<T>::type>(x); };
  return s;
}

// Rows 1..n (cells, nodes) of columns 0..cols; the matrix is laid out by its family's set-up.
inline carried_store nodes(int n, const char* name, node_matrix<double>& v, double lo, double hi) {
  carried_store s;
  s.name = name;
  s.per_cell = true;
  s.width = v.empty() ? 0 : v.cols() + 1;
  s.lo = lo;
  s.hi = hi;
  s.entries = [&v, n] { return v.empty() || v.rows() < n ? size_t(0) : size_t(n); };
  s.make = [&v, n](size_t entries) { return entries == size_t(n) && !v.empty() && v.rows() >= n; };
  s.get = [&v](size_t e, int k) { return v[int(e) + 1][k]; };
  s.set = [&v](size_t e, int k, double x) { v[int(e) + 1][k] = x; };
  return s;
}

// Every element of a list (entry 0 first), sized as the run's own set-up sized it.
template <class T>
carried_store list(const char* name, std::vector<T>& v, double lo, double hi) {
  carried_store s;
  s.name = name;
  s.width = flat<T>::count;
  s.lo = lo;
  s.hi = hi;
  s.whole = std::is_integral_v<typename flat<T>::type>;
  s.entries = [&v] { return v.size(); };
  s.make = [&v](size_t entries) { return entries == v.size(); };
  s.get = [&v](size_t e, int k) { return double(numbers(v[e])[k]); };
  s.set = [&v](size_t e, int k, double x) { numbers(v[e])[k] = static_cast<typename flat<T>::type>(x); };
  return s;
}

// A list of n elements (entry 0 first) that its family may size only when it first uses it: a
// take-up sizes it.
template <class T>
carried_store list_of(size_t n, const char* name, std::vector<T>& v, double lo, double hi) {
  carried_store s = list(name, v, lo, hi);
  s.entries = [&v, n] { return v.size() == n ? n : size_t(0); };
  s.make = [&v, n](size_t entries) {
    if (entries != n) return false;
    if (v.size() != n) v.assign(n, T{});
    return true;
  };
  return s;
}

// A flat list read as rows of a fixed width (a cell's classes and layers side by side), sized as
// the run's own set-up sized it.
inline carried_store rows(const char* name, std::vector<double>& v, int width, double lo, double hi) {
  carried_store s;
  s.name = name;
  s.width = width;
  s.lo = lo;
  s.hi = hi;
  const size_t w = size_t(width < 1 ? 1 : width);
  s.entries = [&v, w] { return v.size() % w == 0 ? v.size() / w : size_t(0); };
  s.make = [&v, w](size_t entries) { return entries * w == v.size(); };
  s.get = [&v, w](size_t e, int k) { return v[e * w + size_t(k)]; };
  s.set = [&v, w](size_t e, int k, double x) { v[e * w + size_t(k)] = x; };
  return s;
}

// A [row][cell] table read cell by cell: entry e is cell e + 1, its values rows 1..row_count.
inline carried_store table_by_cell(int cell_count, const char* name, checked_array_2d<double>& t, double lo,
                                   double hi) {
  carried_store s;
  s.name = name;
  s.per_cell = true;
  s.width = t.row_count;
  s.lo = lo;
  s.hi = hi;
  const auto laid_out = [&t, cell_count] {
    if (t.row_count < 1 || t.row_length < cell_count) return false;
    for (int32_t r = 1; r <= t.row_count; ++r)
      if (!t.rows[r]) return false;
    return true;
  };
  s.entries = [laid_out, cell_count] { return laid_out() ? size_t(cell_count) : size_t(0); };
  s.make = [laid_out, cell_count](size_t entries) { return entries == size_t(cell_count) && laid_out(); };
  s.get = [&t](size_t e, int k) { return t.rows[k + 1][e + 1]; };
  s.set = [&t](size_t e, int k, double x) { t.rows[k + 1][e + 1] = x; };
  return s;
}

// A [plane][cell][column] array read cell by cell: entry e is cell e + 1, its values the columns
// 1..columns of planes 1..plane_count side by side.
inline carried_store planes_by_cell(int cell_count, const char* name, checked_array_3d& a, double lo, double hi) {
  carried_store s;
  s.name = name;
  s.per_cell = true;
  s.width = a.plane_count * a.columns;
  s.lo = lo;
  s.hi = hi;
  const int columns = a.columns < 1 ? 1 : a.columns;
  const auto laid_out = [&a, cell_count] {
    if (a.plane_count < 1 || a.columns < 1 || a.rows < cell_count || !a.planes) return false;
    for (int32_t p = 1; p <= a.plane_count; ++p)
      if (!a.planes[p]) return false;
    return true;
  };
  s.entries = [laid_out, cell_count] { return laid_out() ? size_t(cell_count) : size_t(0); };
  s.make = [laid_out, cell_count](size_t entries) { return entries == size_t(cell_count) && laid_out(); };
  s.get = [&a, columns](size_t e, int k) { return a.planes[k / columns + 1][e + 1][k % columns + 1]; };
  s.set = [&a, columns](size_t e, int k, double x) { a.planes[k / columns + 1][e + 1][k % columns + 1] = x; };
  return s;
}

// A [row][column] matrix read column by column (a constituent's row of node keys or lakes):
// entry e is column e, its values rows 0..rows.
inline carried_store matrix_by_column(const char* name, node_matrix<double>& v, double lo, double hi) {
  carried_store s;
  s.name = name;
  s.width = v.empty() ? 0 : v.rows() + 1;
  s.lo = lo;
  s.hi = hi;
  s.entries = [&v] { return v.empty() ? size_t(0) : size_t(v.cols()) + 1; };
  s.make = [&v](size_t entries) { return !v.empty() && entries == size_t(v.cols()) + 1; };
  s.get = [&v](size_t e, int k) { return v[k][e]; };
  s.set = [&v](size_t e, int k, double x) { v[k][e] = x; };
  return s;
}

// A flat list of a fixed number of rows of a fixed width that its family may size only when it
// first uses it: a take-up sizes it.
inline carried_store rows_of(size_t entries, const char* name, std::vector<double>& v, int width, double lo, double hi) {
  carried_store s = rows(name, v, width, lo, hi);
  const size_t n = entries * size_t(width < 1 ? 1 : width);
  s.entries = [&v, entries, n] { return v.size() == n ? entries : size_t(0); };
  s.make = [&v, entries, n](size_t e) {
    if (e != entries) return false;
    if (v.size() != n) v.assign(n, 0.0);
    return true;
  };
  return s;
}

template <class T, size_t N>
carried_store fixed(const char* name, std::array<T, N>& a, double lo, double hi) {
  carried_store s;
  s.name = name;
  s.width = int(N);
  s.lo = lo;
  s.hi = hi;
  s.whole = std::is_integral_v<T>;
  s.entries = [] { return size_t(1); };
  s.make = [](size_t entries) { return entries == 1; };
  s.get = [&a](size_t, int k) { return double(a[size_t(k)]); };
  s.set = [&a](size_t, int k, double x) { a[size_t(k)] = static_cast<T>(x); };
  return s;
}

// One value, read and taken back through the given functions.
inline carried_store single(const char* name, double lo, double hi, std::function<double()> get,
                            std::function<void(double)> set) {
  carried_store s;
  s.name = name;
  s.lo = lo;
  s.hi = hi;
  s.entries = [] { return size_t(1); };
  s.make = [](size_t entries) { return entries == 1; };
  s.get = [get = std::move(get)](size_t, int) { return get(); };
  s.set = [set = std::move(set)](size_t, int, double x) { set(x); };
  return s;
}

template <class T>
carried_store value(const char* name, T& x, double lo, double hi) {
  static_assert(std::is_arithmetic_v<T>);
  carried_store s = single(name, lo, hi, [&x] { return double(x); }, [&x](double v) { x = static_cast<T>(v); });
  s.whole = std::is_integral_v<T>;
  return s;
}

// A time a clock has set, or 0 where it has set none yet.
template <class T>
carried_store date(const char* name, T& julian) {
  carried_store s = value(name, julian, earliest_date(), latest_date());
  s.nought_unset = true;
  s.dated = true;
  return s;
}

// A figure an event counts from the mark a run total had as it began: what the event has taken
// of the total is carried, and the mark is set that far below the continuation's total (whose
// own count starts at nought).
inline carried_store since(const char* name, double& mark, const double& total) {
  return single(name, -largest, largest, [&mark, &total] { return total - mark; },
                [&mark, &total](double v) { mark = total - v; });
}

// The most water a grid can hold, m3: a column of the most water on every cell of the watershed.
inline double most_volume(double watershed_area, int cell_count, double cell_size) {
  return std::max({watershed_area, double(cell_count) * cell_size * cell_size, 1.0}) * most_water;
}

// An event's volume, m3: finite and within what the grid can hold, either way (a store the event
// found empty books a rounding below zero).
inline carried_store volume(const char* name, double& v, double most) { return value(name, v, -most, most); }

// The water a store held as the event began, or water a process only adds to: none is below 0.
inline carried_store held_volume(const char* name, double& v, double most) { return value(name, v, 0.0, most); }

}  // namespace carried

}  // namespace pluvo
