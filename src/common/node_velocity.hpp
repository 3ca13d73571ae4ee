#pragma once
// The mean velocity of a stream node, for the router's sub-step control and for the velocity
// written out: one rule for both.

namespace pluvo {

// Water shallower than this has no velocity worth the name: its flow over a vanishing area
// would read as thousands of metres a second.
constexpr double wet_node_depth = 1e-3;  // m

// Flow q (m3/s) over flow area (m2) of a node whose water stands depth (m) above its bed; 0 for a
// node under wet_node_depth.
inline double node_velocity(double q, double area, double depth) {
  return depth >= wet_node_depth && area > 0.0 ? q / area : 0.0;
}

}  // namespace pluvo
