#pragma once
// The soil family's stores a run carries through its hotstarts besides its scheme's state.
#include "common/carried_store.hpp"

namespace pluvo {

struct model_state;

// The hour's evaporation so far: the next hour's mean rate takes it with what follows. The
// continuation's books start at nought, so it is carried as the mark of the hour's start below 0.
carried_store evaporation_since_hour(model_state& m);

}  // namespace pluvo
