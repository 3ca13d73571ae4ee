#pragma once
// The sediment a run carries through its hotstarts, named by the quality family: the overland
// beds and suspended load of each class and the channels' suspended load and outflows.
#include <vector>

#include "common/carried_store.hpp"
#include "record/carried_entry.hpp"

namespace pluvo {

struct model_state;

// The cells' sediment layers by class, for the overland companion.
void add_overland_sediment_stores(model_state& m, std::vector<carried_store>& s);
extern const carried_entry overland_sediment_entry;
// The channel nodes' and lakes' suspended sediment by class and the nodes' sediment fluxes, for
// the channel companion.
void add_suspended_sediment_stores(model_state& m, std::vector<carried_store>& s);
extern const carried_entry suspended_sediment_entry;

// Opens the overland sediment books of a continued run on what it took up: its erosion and
// export count from its own start, beside the loose sediment it began with.
void book_carried_overland_sediment(model_state& m);

}  // namespace pluvo
