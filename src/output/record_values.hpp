#pragma once
// Safe reads of record arrays for the writers: an index an array does not hold reads as zero
// (common/array_entry.hpp), a file that is not open as no stream.
#include <cstdio>
#include <vector>

#include "common/array_entry.hpp"
#include "common/checked_file.hpp"
#include "common/node_matrix.hpp"

namespace pluvo {

inline std::FILE* open_stream(const checked_file& f) { return f.is_open() ? f.stream : nullptr; }

inline double matrix_entry(const node_matrix<double>& a, long row, long col) {
  return row >= 0 && col >= 0 && row <= a.rows() && col <= a.cols() ? a[int(row)][size_t(col)] : 0.0;
}

}  // namespace pluvo
