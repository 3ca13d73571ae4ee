#pragma once
// The soil family's part of the clock's start and of the soil-moisture hotstart: the state that
// says where its infiltration scheme stands.
#include <cstdint>

namespace pluvo {

struct model_state;

// The infiltration steps count from the clock's start; a restored profile counts on.
void start_infiltration_step_count(model_state& m);

// Before the soil-moisture hotstart is looked at, no scheme state has been restored.
void forget_restored_soil_state(model_state& m);

// The hotstart gave the scheme's whole state, taken after infil_steps infiltration steps: the
// redistribution profile is started already.
void take_restored_soil_state(model_state& m, int32_t infil_steps);

}  // namespace pluvo
