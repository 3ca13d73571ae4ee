#pragma once
// The channel family's stores a run carries through its hotstarts, besides the nodes' water the
// channel hotstart itself holds.
#include <vector>

#include "common/carried_store.hpp"
#include "record/carried_entry.hpp"

namespace pluvo {

struct model_state;

// The nodes' water in full digits (the channel hotstart's own files round it), for the channel
// companion.
void add_channel_node_stores(model_state& m, std::vector<carried_store>& s);
extern const carried_entry channel_node_entry;

// The highest water surface each node has reached since the run began: of the erodible
// break-point links, whose bed the next update cuts to it, and of every node for the maximum
// stream depth file.
void add_channel_maximum_stores(model_state& m, std::vector<carried_store>& s);
extern const carried_entry channel_maximum_entry;

// The cells the channel lakes hold or have flooded, for the channel companion.
void add_channel_lake_cell_stores(model_state& m, std::vector<carried_store>& s);
extern const carried_entry channel_lake_cell_entry;

// The streams' part of an open event's books: the water they began with, what left through the
// outlet, and what the links and lakes took in and gave since the event began.
void add_channel_event_books(model_state& m, std::vector<carried_store>& s);
extern const carried_entry channel_event_books_entry;
// Whether a depth of the open event went past its cross-section table, which the event cycle's
// books hold in their own order.
void add_section_table_store(model_state& m, std::vector<carried_store>& s);

// Opens the channel books with the water the nodes hold now, summed in link and node order (at
// the start of the routing, and after a take-up).
void book_channel_water(model_state& m);
// The channels' books, on a run that routes its network.
void open_channel_water_books(model_state& m);

// Opens the lake books with the water the lakes hold now (at the set-up, and after a take-up).
void book_channel_lake_water(model_state& m);

}  // namespace pluvo
