#pragma once
// The aquifer's stores a run carries through its hotstarts, named by the groundwater family.
#include <vector>

#include "common/carried_store.hpp"
#include "record/carried_entry.hpp"

namespace pluvo {

struct model_state;

// The water table, the moisture under the soil columns and what the groundwater step carries
// from one step to the next, for the soil companion.
void add_aquifer_stores(model_state& m, std::vector<carried_store>& s);
extern const carried_entry aquifer_entry;

// The water in the aquifer now, m3, summed in cell order.
double aquifer_water_volume(const model_state& m);

// The aquifer's water now (m3), kept for the whole-system balance (Sacramento's zones hold it
// with the soil's).
void note_aquifer_water_for_balance(model_state& m);

// The aquifer's part of an open event's books, for the clock companion.
void add_aquifer_event_books(model_state& m, std::vector<carried_store>& s);
extern const carried_entry aquifer_event_books_entry;

// Opens the aquifer's books with the water the stores hold now (after a take-up).
void book_carried_aquifer(model_state& m);

}  // namespace pluvo
