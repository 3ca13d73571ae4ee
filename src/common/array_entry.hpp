#pragma once
// Reads of record arrays that an index may miss: an element the array does not hold reads as
// zero (a negative index converts to a size no array reaches).
#include <cstddef>
#include <vector>

namespace pluvo {

template <class T>
T entry_or_zero(const std::vector<T>& v, std::size_t i) {
  return i < v.size() ? v[i] : T();
}

}  // namespace pluvo
