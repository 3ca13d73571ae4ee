#pragma once
// The lakes' and the BMP units' water a run carries through its hotstarts, named by the owner of
// that water.
#include <vector>

#include "common/carried_store.hpp"
#include "record/carried_entry.hpp"

namespace pluvo {

struct model_state;

// Each lake's volume, level, area and the water it has moved since the phases last booked it,
// for the channel companion.
void add_channel_lake_water_stores(model_state& m, std::vector<carried_store>& s);
extern const carried_entry channel_lake_water_entry;

// The level and volume of each overland lake and the cells it covers now, for the overland
// companion.
void add_overland_lake_stores(model_state& m, std::vector<carried_store>& s);
extern const carried_entry overland_lake_entry;

// The surface's part of an open event's books: the ponds' state and what the surface has moved
// across its bounds and to and from the lakes and the BMP units since the event began.
void add_surface_event_books(model_state& m, std::vector<carried_store>& s);
extern const carried_entry surface_event_books_entry;
// The channel lakes' water as the open event began, which the event cycle's books hold in their
// own order.
void add_lake_event_start_store(model_state& m, std::vector<carried_store>& s);

// The water each BMP unit holds above and in its soil, for the overland companion.
void add_bmp_stores(model_state& m, std::vector<carried_store>& s);
extern const carried_entry bmp_entry;

// Opens the overland lakes' books with the water they hold now (at the set-up, and after a
// take-up).
void book_overland_lake_water(model_state& m);
// The lakes' books, on a run whose project has overland lakes.
void open_overland_lake_books(model_state& m);

}  // namespace pluvo
