#pragma once
// What the overland schemes carry from one step to the next besides the depths: the sub-step
// control each scheme adapts as it goes and the last step's face discharges, which the ADE
// estimate starts from. A hotstart keeps it beside its depth map, so that a run split in two
// steps on as the whole run does. The family names its lines and columns here; the checkpoint
// writes and reads them without knowing what they hold.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/carried_store.hpp"
#include "record/model_state.hpp"

namespace pluvo {

// The schemes' state as a companion gave it, checked against this run and held until taken up.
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
  // Per cell 1..n: depth (m) and the face discharges toward rightcon and belowcon (m3/s); ADE's
  // last sub-step's ones, empty when the companion holds none.
  std::vector<double> depth, qx, qy, last_qx, last_qy;
};

// The lines of the schemes' state, in the order a companion holds them.
const std::vector<carried_line>& overland_carried_lines();

// Their values as the run stands, line by line.
std::vector<std::vector<double>> overland_carried_values(const model_state& m);

// The per-cell columns as the run stands: the depths the map rounds and the last step's faces
// (a face array not yet made carries no flow), then ADE's last sub-step's faces while it keeps
// them.
std::vector<carried_store> overland_carried_columns(const model_state& m);

// Checks what a companion held: its lines, then every column (its values through holds, which
// stops the run on one out of range), then the depth map the run read against its depths.
carry_fit overland_carry_fits(const model_state& m, const carried_lines_read& lines, const carried_fields_read& fields,
                              const std::function<bool(const carried_store&, const std::vector<double>&)>& holds,
                              overland_carry& c, const char*& why);

// Steps on from a carried state: the depths, the faces and the schemes' sub-step control. The
// carry must hold every cell of this grid.
void take_up_overland_carry(model_state& m, const overland_carry& c);

}  // namespace pluvo
