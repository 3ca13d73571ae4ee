#pragma once
// The whole-run balances, reachable on their own for callers and tests.

namespace pluvo {

struct model_state;

// Overall and surface-components errors (percent) of a run, once its stores are set (a Sacramento
// run's by its zones).
void compute_global_balance(model_state& m);

// The simple soil-moisture balance (percent); 0 without an initial soil volume.

// The run's water through the outlet, m3: the channel outlet's with channel routing.
double run_discharge_volume(const model_state& m);

}  // namespace pluvo
