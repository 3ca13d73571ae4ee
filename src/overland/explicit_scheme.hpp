#pragma once
// The explicit diffusive-wave overland scheme (OVERTYPE 1).
#include <array>

namespace pluvo {

struct model_state;
struct explicit_step_control;

// Routes the overland water for dt seconds and returns the volume (m3) that left through
// the outlet cell (0 with channel routing on). Face discharges end in m3/s. terms_made: the
// depth terms of the current depths are in place (explicit_depth_terms), made by a pass that
// read the depths since they last changed, so the first sub-step makes none.
double route_overland_explicit(model_state& m, double dt, bool terms_made = false);

// The array of the depth terms the first sub-step reads, sized for the grid, or nullptr when
// the grid's depths or retention depths do not hold every cell.
double* explicit_depth_term_array(model_state& m);

// The depth terms ((h - r)^(5/3), 0 where the depth does not exceed the retention depth) of
// cells first..last: made by the pass over the cells just before the routing, which reads the
// depths anyway, so that the routing need not start with a loop of its own. Returns the number
// of those cells whose depth is not a number, which that pass would otherwise read again for.
int explicit_depth_terms(const double* h, const double* r, double* term, int first, int last);

// The sub-step a call starts with: the reduced one while calls are left, else dt.
double explicit_first_substep(explicit_step_control& c, double dt, bool quiet);

// The calls after a division that start with the divided sub-step.
constexpr int reduced_substep_calls = 4;

// Divides the sub-step by 3 and keeps it for the next reduced_substep_calls calls.
double explicit_divide_substep(explicit_step_control& c, double dts, bool quiet);

// Length of the sub-step that starts at elapsed time t: dts, or the rest of the step when
// less than dts + 0.0001 s remains, so that the last sub-step ends exactly at dt.
double explicit_next_substep(double dt, double t, double dts);

// The sub-steps of a call: the step dt and its thirds, each made by the same division as the
// message that names it, down to the shortest the calls before may have kept.
constexpr int substep_levels = 24;
using substep_ladder = std::array<double, substep_levels>;
substep_ladder substep_sizes(double dt);

// The rung of the call's first sub-step dts on the ladder; where it is none of them (the step
// changed since the division), the ladder starts from dts.
int first_rung(substep_ladder& sizes, double dts);

// A failed sub-step takes the call back to the start of its window, at least window_seconds and
// window_substeps of the sub-steps in use long, and the window is made again at a third of the
// sub-step: a sub-step that passes its tests is kept only with those around it, as a whole step
// of 1 s is. After clean_windows windows kept without a failure the three times longer sub-step
// is tried again, up to the step.
constexpr double window_seconds = 1.0;
constexpr int window_substeps = 3;
constexpr int clean_windows = reduced_substep_calls;

}  // namespace pluvo
