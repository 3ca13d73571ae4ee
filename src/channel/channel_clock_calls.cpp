// The channel family's part of the event's end.
#include "channel/channel_clock_calls.hpp"

#include "channel/channel_services.hpp"
#include "record/model_state.hpp"

namespace pluvo {

double take_final_channel_volume(model_state& m) {
  m.chan_volume_final = channel_stored_volume(m);
  return m.chan_volume_final;
}

}  // namespace pluvo
