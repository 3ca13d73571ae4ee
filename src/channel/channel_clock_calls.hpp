#pragma once
// The channel family's part of the event's end.

namespace pluvo {

struct model_state;

// The water the channels (and their lakes) hold now, kept as the event's final channel volume;
// returned for the test of whether the runoff has ended.
double take_final_channel_volume(model_state& m);

}  // namespace pluvo
