#pragma once
// The weather and rain a run carries through its hotstarts: the hour's weather, which acts until
// the next hour's record is read, and where an open event's rain stands.
#include <vector>

#include "common/carried_store.hpp"
#include "record/carried_entry.hpp"

namespace pluvo {

struct model_state;

// The hour's weather on the cells and at the stations, and the sun's figures of the day.
void add_weather_stores(model_state& m, std::vector<carried_store>& s);
extern const carried_entry weather_entry;

// The day of the weather's year and the hours the snow's albedo has aged.
void add_weather_day_stores(model_state& m, std::vector<carried_store>& s);
extern const carried_entry weather_day_entry;

// Where an open event's rain stands: the record in force, the next record's time, the rates on
// the cells and what the canopy has intercepted since the event began.
void add_rain_event_books(model_state& m, std::vector<carried_store>& s);
extern const carried_entry rain_event_books_entry;

// The open event's rain books, which the event cycle's books hold in its own order: whether its
// first rain is still to come, and the rain it has had (volumes, rates, steps and start).
void add_first_rain_store(model_state& m, std::vector<carried_store>& s);
void add_event_rain_stores(model_state& m, std::vector<carried_store>& s);
// The last storm's rain a checkpoint in the dry spell after it gave (NaN: none), which still
// paces the channels through that spell.
void keep_last_storm_rain(model_state& m, double volume);

}  // namespace pluvo
