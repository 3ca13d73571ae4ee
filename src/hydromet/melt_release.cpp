// Melt water between rain events: the melt waves of every cell drain onto the ground one melt
// step at a time, and the first water on a dry watershed wakes the sleeping model.
#include <cmath>

#include "groundwater/groundwater_services.hpp"
#include "hydromet/hydromet_phases.hpp"
#include "overland/overland_water.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

constexpr double tiny = 1e-16;

bool holds_melt(const model_state& m, int c) {
  const size_t i = size_t(c);
  if (!(m.snow_melt_to_ov[i] >= tiny)) return false;
  if (in_channel_lake(m, i)) return false;
  // A lake that has spread over the cell holds its pack and melt as they are (the pack does not
  // melt under it): released, the melt would stand on a depth the lake's level leaves out.
  if (m.overland_lake_map_flag && i < m.overland.oland_lake_new.size() && m.overland.oland_lake_new[i] > 0) return false;
  if (m.ov_boundary && i < m.overland.boundary_type.size()) {
    const int t = m.overland.boundary_type[i];
    if (head_boundary_type(t)) return false;
  }
  return true;
}

// Releases the waves of every cell over seconds s; true when water reached a dry cell surface.
bool release_waves(model_state& m, double seconds) {
  bool woke = false;
  for (int c = 1; c <= m.cell_count; ++c) {
    if (!holds_melt(m, c)) continue;
    const size_t i = size_t(c);
    for (int k = 1; k <= m.melt_wave_count; ++k) {
      auto& wave = m.Melt_Waves[i][size_t(k)];
      double r = seconds >= 3599.99 ? wave[1] : wave[1] / 3600.0 * seconds;
      if (wave[0] < 1e-8 || r > wave[0] || m.snow_swe[i] < tiny) {
        r = wave[0];
        wave = {0.0, 0.0};
      } else {
        wave[0] -= r;
      }
      m.snow_melt_to_ov[i] -= r;
      if (m.snow_melt_to_ov[i] < tiny)
        m.snow_melt_to_ov[i] = 0.0;
      else
        m.melt_occurring = 1;
      // The pack lies on the whole cell; its melt runs onto the open share of a blocked one.
      const double open = open_share(m, c);
      give_cell_water(m, i, r / open);
      if (m.snow_calibrate == 1)
        m.snow_calibration_taken += take_all_cell_water(m, i) * open * m.cell_size * m.cell_size;
      else if (m.overland.ov_depth[i] > tiny)
        woke = true;
    }
  }
  return woke;
}

// The soil meets the melt as it meets a storm: its infiltration state starts afresh from the
// water the soil-moisture accounting holds.
void wake_soil(model_state& m) {
  if (!m.soil_moisture_accounting_on) return;
  meet_wetting(*m.infiltration, m, soil_wetting::melt);
}

}  // namespace

melt_step_report release_melt(model_state& m) {
  melt_step_report did;
  if (!m.continuous_run_on || !clock_due(m, m.melt_step_next_time) ||
      m.melt_stepping_on != 1)
    return did;
  if (m.melt_occurring == 0) {
    m.melt_stepping_on = 0;
    did.melt_over = true;
    return did;
  }
  const double seconds = (m.cur_julian - m.melt_step_last_time) * 86400.0;
  m.melt_occurring = 0;
  const bool woke = release_waves(m, seconds);
  if (!m.overland.ov_water_present && woke) {
    water_wakes_surface(m);
    did.surface_woke = true;
    wake_soil(m);
    did.pipes_woke = wake_pipe_network(m);
  }
  did.taken = true;
  return did;
}

}  // namespace pluvo
