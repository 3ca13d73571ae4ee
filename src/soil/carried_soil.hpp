#pragma once
// The soil family's stores a run carries through its hotstarts besides its scheme's state.
#include <vector>

#include "common/carried_store.hpp"
#include "record/carried_entry.hpp"

namespace pluvo {

struct model_state;

// The hour's evaporation: its means so far, what it has evaporated (the next hour's mean rate
// takes it with what follows) and the water the canopy holds.
void add_hour_evaporation_stores(model_state& m, std::vector<carried_store>& s);
extern const carried_entry hour_evaporation_entry;

// The lumped models' stores and the marks of the infiltration they have taken.
void add_lumped_stores(model_state& m, std::vector<carried_store>& s);
extern const carried_entry lumped_entry;

// The soil's part of an open event's books: the water the event began with and what the cells
// evaporated and let down since.
void add_soil_event_books(model_state& m, std::vector<carried_store>& s);
extern const carried_entry soil_event_books_entry;
// The water the table has given back to the ground since the open event began, which the event
// cycle's books hold in their own order.
void add_exfiltration_event_books(model_state& m, std::vector<carried_store>& s);

// Opens the Sacramento books with the stores as taken up.
void book_carried_sacramento(model_state& m);

// The frozen-ground index with its last day of air temperatures, the soil-temperature columns,
// the Richards columns' water capacities, which the next solve starts from, and the water the
// columns have let down to the water table.
void add_soil_column_stores(model_state& m, std::vector<carried_store>& s);
extern const carried_entry soil_column_entry;

}  // namespace pluvo
