#pragma once
// The map outputs' figures a run carries through its hotstarts.
#include <vector>

#include "common/carried_store.hpp"

namespace pluvo {

struct model_state;

// The number of the last set of numbered maps, for the overland companion: the continuation
// numbers its maps on from there instead of writing over the first maps of the run.
void add_map_number_stores(model_state& m, std::vector<carried_store>& s);

// The cumulative recharge the last incremental recharge map counted to, cm a cell, beside the
// aquifer's own: the continuation's next map counts from there, not from the run's start.
void add_recharge_map_stores(model_state& m, std::vector<carried_store>& s);

}  // namespace pluvo
