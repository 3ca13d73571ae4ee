#pragma once
// The state the infiltration scheme carries from step to step, as the soil companion of a
// hotstart keeps it: the scheme's name, its step count and its per-cell fields.
#include <cstdint>
#include <vector>

#include "common/carried_store.hpp"

namespace pluvo {

struct model_state;

// The scheme the companion's state belongs to ("NONE" without an infiltration method).
const char* carried_scheme_name(const model_state& m);

// The infiltration steps taken so far.
int32_t carried_infil_steps(const model_state& m);

// The moisture of the map the companion was written with, which it keeps to see that the map
// beside it is still that one.
carried_store map_moisture_field(model_state& m);

// The per-cell fields of the scheme that is on and of the soil-moisture accounting, each with the
// values a cell can hold.
std::vector<carried_store> scheme_fields(model_state& m);

}  // namespace pluvo
