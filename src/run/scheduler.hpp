#pragma once
// The scheduler's moves of the process clocks that the event start and end share.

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

}  // namespace pluvo
