#pragma once
// The snow a run carries through its hotstarts, and the hydromet family's calls for a run that
// takes up a hotstart's snow and weather.
#include <vector>

#include "common/carried_store.hpp"
#include "record/carried_entry.hpp"

namespace pluvo {

struct model_state;

// The snowpack of every snow model and band, the water in and under it, and its clock.
void add_snow_stores(model_state& m, std::vector<carried_store>& s);
extern const carried_entry snow_entry;

// Opens the snow books with the snowpack and its melt water as taken up.
void book_carried_snow(model_state& m);

// The snow and melt water an open event began with, which the event cycle's books hold in their
// own order.
void add_snow_event_books(model_state& m, std::vector<carried_store>& s);

}  // namespace pluvo
