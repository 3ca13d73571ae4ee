#pragma once
// The groundwater family's part of the clock's start.

namespace pluvo {

struct model_state;

// The pipe network starts running with the clock when stepping_now, that is when it steps from
// the first pass rather than from the first event.
void start_superlink_steps(model_state& m, bool stepping_now);

}  // namespace pluvo
