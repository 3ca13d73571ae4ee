#pragma once
// The steps of the overland sources and sinks: boundary values, boundary conditions and pumps.
#include <cstdint>
#include <vector>

#include "common/pumps.hpp"

namespace pluvo {

struct model_state;

// Sets every cell's current boundary value: the table value (types 1 and 2), the value at time
// t of the TIME_SERIES_INDEX series the table names (types 3 to 5), else 0.
void update_overland_boundary_values(int cell_count, const double* bound_input, const int32_t* boundary_type,
                                     double* bound_value, double t);

// Applies the boundary of every cell of types 1 to 7 for a step of dt seconds, in cell order, and
// adds the step's volumes to the six run totals.
void apply_overland_boundary_conditions(model_state& m, double dt);

// Whether the overland scheme drains the grid-edge slope cells (type 1) and puts in the discharge
// boundaries' inflows (types 4 and 5) after each of its sub-steps, in place of this phase's once
// a step: every scheme on grids without lakes.
bool routing_moves_boundary_flows(const model_state& m);

// Puts in the share (of the step) of each routed inflow, depth and reference depth alike.
void put_in_routed_inflows(model_state& m, double share);

// After the scheme's step: the routed inflows are done with; any the scheme did not take (a step
// it did not route) are put in whole.
void settle_routed_inflows(model_state& m);

// Makes the slope cells the scheme drains (once a run; none where the phase drains them).
void make_slope_cells(model_state& m);

// A slope cell's Manning discharge across each of its open faces at the depth, m3/s.
double slope_face_discharge(const model_state& m, int cell, double depth);

// Drains every slope cell for seconds at the discharge of its depth now, after the scheme's faces,
// as the outlet drains, at most the water it holds; with at_end_depth at the discharge of the
// depth it ends at (depth_after_drain), as the explicit scheme's outlet. Returns the volume, m3
// (the scheme adds it to the slope total).
double drain_slope_cells(model_state& m, double seconds, bool at_end_depth = false);

// Sets every stage cell (types 2 and 3) back to its stage; adds what that put in to gain and what
// it took out to loss (m3).
void hold_stage_cells(model_state& m, double& gain, double& loss);

// Applies every pump in list order for a step of dt seconds at time t; water removed goes to
// loss, water a negative rate adds goes to gain (m3).
void apply_overland_pumps(const std::vector<pump_record>& pumps, double* depth, double dt, double t, double dx,
                          double& gain, double& loss);

}  // namespace pluvo
