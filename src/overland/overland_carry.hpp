#pragma once
// What the overland schemes carry from one step to the next besides the depths: the sub-step
// control each scheme adapts as it goes and the last step's face discharges, which the ADE
// estimate starts from. A hotstart keeps it beside its depth map, so that a run split in two
// steps on as the whole run does.
#include <cstdint>
#include <vector>

#include "record/model_state.hpp"

namespace pluvo {

struct overland_carry {
  int scheme = 0;        // the number of the overland scheme that carried it
  int routed_steps = 0;  // overland steps routed so far
  double ade_scale = 1.0;
  int ade_good_steps = 0;
  double ade_last_substep = 0.0;  // s
  double explicit_reduced_substep = 0.0;  // s
  int explicit_calls_left = 0;
  int explicit_changed = 0;
  int explicit_sweep_order = 0;
  // Per cell 1..n: depth (m) and the face discharges toward rightcon and belowcon (m3/s).
  std::vector<double> depth, qx, qy;
};

// The state as the run stands, for the hotstart to keep.
overland_carry carried_overland_state(const model_state& m);

// Steps on from a carried state: the depths, the faces and the schemes' sub-step control. The
// carry must hold every cell of this grid.
void take_up_overland_carry(model_state& m, const overland_carry& c);

}  // namespace pluvo
