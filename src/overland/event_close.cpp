// The overland event books close: each event figure is the run total less its value at the
// event's start.
#include "overland/overland_phases.hpp"
#include "record/model_state.hpp"

namespace pluvo {

void close_overland_event_books(model_state& m) {
  overland_state& o = m.overland;
  o.ov_cleanup_volume_event = o.ov_cleanup_volume - o.ov_cleanup_volume_start;
  if (m.ov_boundary || m.ov_boundary2_on) {
    o.ov_head_bound_loss_event = o.ov_head_bound_loss - o.ov_head_bound_loss_start;
    o.ov_head_bound_gain_event = o.ov_head_bound_gain - o.ov_head_bound_gain_start;
  }
  if (m.ov_boundary || m.ov_pump_flag) {  // pumps book into the discharge totals
    o.ov_slope_bound_loss_event = o.ov_slope_bound_loss - o.ov_slope_bound_loss_start;
    o.ov_discharge_bound_gain_event = o.ov_discharge_bound_gain - o.ov_discharge_bound_gain_start;
    o.ov_discharge_bound_loss_event = o.ov_discharge_bound_loss - o.ov_discharge_bound_loss_start;
    o.ov_discharge_bound_unmet_event = o.ov_discharge_bound_unmet - o.ov_discharge_bound_unmet_start;
  }
  if (m.lakes_on) o.lake_evap_volume_event = o.lake_evap_volume - o.lake_evap_volume_start;
}

}  // namespace pluvo
