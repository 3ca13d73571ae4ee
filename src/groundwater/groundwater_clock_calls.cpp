// The groundwater family's part of the clock's start.
#include "groundwater/groundwater_clock_calls.hpp"

#include "record/model_state.hpp"

namespace pluvo {

void start_superlink_steps(model_state& m, bool stepping_now) {
  if (stepping_now) m.superlink_running = 1;
  m.superlink_call_count = 0;
}

}  // namespace pluvo
