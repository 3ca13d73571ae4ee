#pragma once
// The channel family's sediment in the hotstart companions: the nodes' sand and wash load by
// class, the bed, and the books of the event under way.
#include <vector>

#include "common/carried_store.hpp"
#include "record/carried_entry.hpp"

namespace pluvo {

struct model_state;

// The channels' sediment and the open event's sediment books, for the channel companion.
void add_channel_sediment_stores(model_state& m, std::vector<carried_store>& s);
extern const carried_entry channel_sediment_entry;

// Opens the run's channel sediment books of a continued run on the sand and wash load it took
// up: what moves counts from its own start.
void book_carried_channel_sediment(model_state& m);

}  // namespace pluvo
