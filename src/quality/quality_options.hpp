#pragma once
// The quality family's part of the option checks.

namespace pluvo {

struct model_state;

// Eroded soil that reaches the explicitly routed channels is carried on in them.
void settle_channel_sediment_option(model_state& m);

}  // namespace pluvo
