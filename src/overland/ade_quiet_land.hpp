#pragma once
// Quiet land of an ADE step: the cells whose faces move next to nothing over the whole step (a
// trace of rain on the valley sides, a pool standing still) are routed once, at the step's end,
// from their faces at its start, while the sub-steps route the rest. Every face's water is
// counted once on each side, so nothing is made or lost; a quiet cell that moved more than it
// was let, or would fall below 0, sends the step back with it routed.
#include "overland/ade_scheme.hpp"

namespace pluvo {

struct model_state;

// The most water (m of depth) a cell's four faces may move in a step, by the flows the step
// starts with, for the cell to be quiet; and the most they may have moved by its end.
constexpr double quiet_mark = 1e-6;
constexpr double quiet_check = 1e-5;

// Marks the quiet land of a step of dt seconds over the view's tiles (v: the sub-steps' view,
// depths h, the flows qx and qy the step starts from) and makes the rows' routed cells;
// substep: the sub-step the step is to take. Returns false where it does not pay (a step of few
// sub-steps, or little land quiet): then every cell is routed.
bool ade_find_quiet_land(model_state& m, const ade_view& v, const double* h, const double* qx, const double* qy,
                         double dt, double substep);

// The quiet cells' faces at the step's start put in the flows and the step's volumes, and their
// depths kept as the step's start; made at the start of each try (again: the faces made afresh
// from the depths the step starts from, for a step made again).
void ade_hold_quiet_land(model_state& m, const ade_view& v, double dt, bool again);

// Routes the quiet cells over the step from the step's mean flows and returns 0. When a quiet
// cell moved more than it was let or would fall below 0, changes no depth: those cells are then
// routed and the flows the step started from put back, and the step is to be made again, with
// quiet land (1) or, too little being left quiet, without (2).
int ade_route_quiet_land(model_state& m, const ade_view& v, double dt);

}  // namespace pluvo
