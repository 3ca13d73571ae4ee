#pragma once
// Weir flow across the low spots of overland dikes.

namespace pluvo {

struct model_state;

// Weir flow across the low spots of dikes for dt seconds; adds the volumes (m3) lost to
// and gained from head boundary cells.
void lowspot_weir_flow(model_state& m, double dt, double& bound_loss, double& bound_gain);

// Reduction of a low-spot weir flow for a downstream head h2 over an upstream head h1.
double lowspot_submergence_factor(double h2, double h1);

}  // namespace pluvo
