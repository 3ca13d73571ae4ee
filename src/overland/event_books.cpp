// The overland event books: each event counts its boundary, cleanup and source figures from
// its start, and its outflow from 0.
#include "overland/overland_phases.hpp"
#include "overland/overland_water.hpp"
#include "record/model_state.hpp"

namespace pluvo {

// Overland water of each cell for the event. The wetlands are filled to their starting depth,
// and the rest of the ground emptied, at the run's first event only: the run's initial surface
// volume was measured before, so the change is booked to it. Later events keep the water that
// stands on the cells, as a continuous run must; resetting it there would create or destroy
// water the run's books never see.
event_overland_water set_event_overland_water(model_state& m) {
  event_overland_water set;
  m.overland.ov_water_present = 1;
  if (m.infiltration->steps_between_storms || m.gw_simulation_on || m.ov_point_source_flag) return set;
  const bool wetlands = m.wetland_on && !m.wetland_mask.empty();
  const bool init_map = m.overland.ov_init_depth_on || m.overland.init_elev_head_on;
  const bool first = wetlands && !m.overland.wetland_elevation_lowered;
  const int32_t n = m.cell_count;
  const int32_t wetland_count = int32_t(m.wetland_properties.size());
  const double area = m.cell_size * m.cell_size;
  const bool skip_oland = m.overland_lake_map_flag && !m.overland.oland_lake_mask.empty();
  const bool skip_lake = !m.overland_lake_map_flag && m.lakes_on && !m.lake_mask.empty();
  double added = 0.0;  // what the first event's setting put on the open ground
  for (int32_t j = 1; j <= n; ++j) {
    const int32_t w = wetlands ? m.wetland_mask[j] : 0;
    const double before = m.overland.ov_depth[j];
    if (w > 0 && w < wetland_count) {
      if (first) set_starting_depth(m, j, m.wetland_properties[size_t(w)][0]);
    } else if (!init_map) {
      if (first) set_starting_depth(m, j, 0.0);
    }
    const bool open_ground = !(skip_oland && m.overland.oland_lake_mask[j] != 0) && !(skip_lake && m.lake_mask[j] != 0);
    if (open_ground) added += (m.overland.ov_depth[j] - before) * area * open_share(m, j);
  }
  set.set = true;
  set.added = added;
  if (first) {
    m.overland.wetland_elevation_lowered = 1;
    set.wetlands_filled = true;
  }
  return set;
}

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
  // The channel lakes' evaporation counts from here.
  if (m.lakes_on) o.lake_evap_volume_start = o.lake_evap_volume;
}

void start_lake_event_books(model_state& m) {
  if (!m.lakes_on) return;
  m.lakes.precip_to_lake_volume = 0.0;
  m.overland.ov_to_lake_volume = 0.0;
  m.overland.ov_from_lake_volume = 0.0;
  double held = 0.0;
  for (int32_t l = 1; l <= m.nlakes && size_t(l) < m.lakes.lake_volume.size(); ++l)
    held += m.lakes.lake_volume[size_t(l)];
  m.lakes.lake_initial_volume = held;
}

// The BMP event figures are kept as they happen, so each event starts them at 0.
void open_bmp_event_books(model_state& m) {
  m.overland.bmp_precip_volume = m.overland.bmp_from_ov_volume = m.overland.bmp_to_ov_volume = m.overland.bmp_to_gw_volume = 0.0;
}

}  // namespace pluvo
