// The groundwater family's part of the clock's start.
#include "groundwater/groundwater_clock_calls.hpp"

#include "record/model_state.hpp"

namespace pluvo {

void start_superlink_steps(model_state& m, bool stepping_now) {
  // The count of solves starts at the network's set-up, so that a hotstart's count stands.
  if (stepping_now) m.superlink_running = 1;
}

}  // namespace pluvo
