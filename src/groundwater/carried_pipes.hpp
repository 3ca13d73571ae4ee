#pragma once
// The pipe networks' stores a run carries through its hotstarts, named by the groundwater family.
#include <vector>

#include "common/carried_store.hpp"
#include "record/carried_entry.hpp"

namespace pluvo {

struct model_state;

// The water in the superlinks and their superjunctions with what the implicit solve carries from
// one call to the next, and the drain network's junctions with the water on its way out of them,
// for the overland companion.
void add_pipe_network_stores(model_state& m, std::vector<carried_store>& s);
extern const carried_entry pipe_network_entry;

// Opens the networks' books with the water the stores hold now and gives the series the flows the
// last step left (after a take-up).
void book_carried_pipe_networks(model_state& m);

}  // namespace pluvo
