#pragma once
// The soil family's stores a run carries through its hotstarts besides its scheme's state.
#include <vector>

#include "common/carried_store.hpp"

namespace pluvo {

struct model_state;

// The hour's evaporation so far: the next hour's mean rate takes it with what follows. The
// continuation's books start at nought, so it is carried as the mark of the hour's start below 0.
carried_store evaporation_since_hour(model_state& m);

// The frozen-ground index with its last day of air temperatures, the soil-temperature columns,
// and the Richards columns' water capacities, which the next solve starts from.
void add_soil_column_stores(model_state& m, std::vector<carried_store>& s);

}  // namespace pluvo
