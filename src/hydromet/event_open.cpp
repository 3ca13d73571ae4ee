// The weather's event books at an event's start.
#include "hydromet/hydromet_phases.hpp"
#include "record/model_state.hpp"

namespace pluvo {

void open_hydromet_event_books(model_state& m) {
  m.intercepted_volume_start = m.intercepted_volume;
  // The event's rain is read from its first record on.
  m.precip_record_index = 1;
}

}  // namespace pluvo
