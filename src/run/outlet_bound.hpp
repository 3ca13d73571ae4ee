#pragma once
// The largest discharge a stream of the project can carry, from what its inputs can give: a
// stored outlet discharge or peak past it is a damaged companion.

namespace pluvo {

struct model_state;

// m3/s, either way; carried::most_discharge where nothing bounds a term of it, or where the
// terms add up to more.
double most_outlet_discharge(const model_state& m);

}  // namespace pluvo
