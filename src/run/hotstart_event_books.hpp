#pragma once
// The event a hotstart was written in: its stage, the position of its rain and its open books, so
// that a run continued from the hotstart goes on with the same event where the first run stopped,
// whether in a storm or its recession.
#include <vector>

#include "run/carried_stores.hpp"

namespace pluvo {

struct model_state;
struct resumed_clock;

// The event's stage, rain and books as the companions carry them. A figure the event counts from
// a run total (what the total was as the event began) is carried as what the event has taken of it
// so far, as the continuation's totals start at nought.
std::vector<carried_store> event_book_stores(model_state& m);

// The run's own part of them: the event cycle's stage, the event and its peak, and the figures of
// the whole event the run keeps.
void add_event_cycle_books(model_state& m, std::vector<carried_store>& s);
extern const carried_entry event_cycle_books_entry;

// The companion the clock came from was written with an event open (a storm or its recession).
// The event's stage, number and start, each within what a run can give: a damaged one would
// otherwise read as no open event, and the run would start its storm again without a word.
bool event_marks_hold(model_state& m, const resumed_clock& clock);

bool holds_open_event(const resumed_clock& clock);

// The companion was written after its event closed (a single event run to its TOT_TIME).
bool event_closed_in(const resumed_clock& clock);

// The event the companion holds began at the given time.
bool names_carried_event_start(const resumed_clock& clock, double julian);

// The open event the companion holds is one of this project's storms (with uniform rain, the
// project's one event).
bool open_event_is_this_projects(const model_state& m, const resumed_clock& clock);

// After the clock is taken up: a companion written with an event open gives the run that event
// again, its rain read up to where the first run stood and its books as they were. The run's own
// totals stay its own.
void take_up_event_books(model_state& m, const resumed_clock& clock);

}  // namespace pluvo
