#pragma once
// The channel lakes' water a run carries through its hotstarts, named by the owner of that water.
#include <vector>

#include "common/carried_store.hpp"

namespace pluvo {

struct model_state;

// Each lake's volume, level, area and the water it has moved since the phases last booked it,
// for the channel companion.
void add_channel_lake_water_stores(model_state& m, std::vector<carried_store>& s);

}  // namespace pluvo
