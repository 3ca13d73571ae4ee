// The overland event books: each event counts its boundary, cleanup and source figures from
// its start, and its outflow from 0.
#include "overland/overland_phases.hpp"
#include "record/model_state.hpp"

namespace pluvo {

void open_overland_event_books(model_state& m) {
  overland_state& o = m.overland;
  o.ov_cleanup_volume_start = o.ov_cleanup_volume;
  o.ov_head_bound_loss_start = o.ov_head_bound_loss;
  o.ov_head_bound_gain_start = o.ov_head_bound_gain;
  o.ov_slope_bound_loss_start = o.ov_slope_bound_loss;
  o.ov_discharge_bound_gain_start = o.ov_discharge_bound_gain;
  o.ov_discharge_bound_loss_start = o.ov_discharge_bound_loss;
  o.ov_discharge_bound_unmet_start = o.ov_discharge_bound_unmet;
  o.ov_point_source_volume = 0.0;
  o.event_ov_outflow_volume = 0.0;
}

// The BMP event figures are kept as they happen, so each event starts them at 0.
void open_bmp_event_books(model_state& m) {
  m.overland.bmp_precip_volume = m.overland.bmp_from_ov_volume = m.overland.bmp_to_ov_volume = m.overland.bmp_to_gw_volume = 0.0;
}

}  // namespace pluvo
