#pragma once
// Storms as the user numbered them.
#include <cstddef>
#include <cstdint>

#include "record/model_state.hpp"

namespace pluvo {

// The number the precipitation file gives the k-th storm in date order: the number the run's
// messages and headings show.
inline int32_t storm_file_number(const model_state& m, int32_t k) {
  return k >= 1 && size_t(k) < m.event_file_numbers.size() ? m.event_file_numbers[size_t(k)] : k;
}

}  // namespace pluvo
