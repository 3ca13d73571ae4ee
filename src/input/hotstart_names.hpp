#pragma once
// The companion files of the hotstart maps, named from the hotstart's own name: the soil state
// beside a soil-moisture hotstart, the clock beside the others.
#include <string>

namespace pluvo {

inline std::string soil_state_companion(const std::string& hotstart) { return hotstart + ".state"; }
inline std::string clock_companion(const std::string& hotstart) { return hotstart + ".clock"; }

}  // namespace pluvo
