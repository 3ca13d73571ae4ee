// The hydrometeorological event books close: the event's interception and canopy sublimation are
// the run totals less their values at the event's start.
#include "hydromet/hydromet_phases.hpp"
#include "record/model_state.hpp"

namespace pluvo {

void close_hydromet_event_books(model_state& m) {
  if (m.interception_coeff_flag) m.intercepted_volume_event = m.intercepted_volume - m.intercepted_volume_start;
  if (m.snow_canopy_intercept) m.canopy_sublimation_event = m.canopy_sublimation_total - m.canopy_sublimation_start;
}

}  // namespace pluvo
