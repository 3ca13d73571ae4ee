#pragma once
// The constituent masses a run carries through its hotstarts, named by the quality family: the
// overland water's and the land surface's, the soil layers', and the channels' and lakes'.
#include <vector>

#include "common/carried_store.hpp"
#include "record/carried_entry.hpp"

namespace pluvo {

struct model_state;

// The overland water's constituents and the land surface's load, for the overland companion.
void add_overland_constituent_stores(model_state& m, std::vector<carried_store>& s);
extern const carried_entry overland_constituent_entry;
// The soil layers' constituents, for the soil companion; its books open the constituents' books
// of the run with every store the take-up gave.
void add_soil_constituent_stores(model_state& m, std::vector<carried_store>& s);
extern const carried_entry soil_constituent_entry;
// The nutrient routine's own clock and soil moisture besides its pools, for the soil companion.
void add_nutrient_stores(model_state& m, std::vector<carried_store>& s);
extern const carried_entry nutrient_entry;
// The channel nodes' and lakes' constituents, for the channel companion.
void add_channel_constituent_stores(model_state& m, std::vector<carried_store>& s);
extern const carried_entry channel_constituent_entry;

// The water-quality sub-steps' clocks in an event under way, which the event's start set and the
// sub-steps moved on since: with the event's books, taken up after the run's clock has started.
void add_quality_clock_stores(model_state& m, std::vector<carried_store>& s);
extern const carried_entry quality_clock_entry;

// The event or dry spell the run goes on with is booked for its own part, as its water is: its
// constituent books open from the stores the take-up found, every exchange from 0. Last of the
// books, once every store it counts is taken up.
extern const carried_entry event_constituent_books_entry;

}  // namespace pluvo
