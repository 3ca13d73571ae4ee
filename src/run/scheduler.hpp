#pragma once
// The scheduler's moves of the process clocks, and the end of a storm's runoff, that the event
// steps share.

namespace pluvo {

struct model_state;

// The transport clocks start with the step window: the overland transport steps with the
// overland clock, and the water-quality steps follow.
void start_transport_clocks(model_state& m);

// The soil temperature steps from now on its own interval, or keeps infiltration time.
void soil_temperature_clock_moves_on(model_state& m);

// After an event has closed, the clock jumps to one step before the next event's start when
// nothing runs between events.
void turn_over_to_next_event(model_state& m);

// A single-event run ends once the rain has stopped, no water stands on the land and the
// channels hold almost nothing of what the rain put on the grid.
void end_runoff_if_complete(model_state& m);

}  // namespace pluvo
