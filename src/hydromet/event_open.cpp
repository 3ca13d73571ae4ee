// The weather's event books at an event's start.
#include "hydromet/hydromet_phases.hpp"
#include "record/model_state.hpp"

namespace pluvo {

void open_hydromet_event_books(model_state& m) {
  m.intercepted_volume_start = m.intercepted_volume;
  m.canopy_sublimation_start = m.canopy_sublimation_total;
  m.snow_calibration_taken_start = m.snow_calibration_taken;
  // The event's rain is read from its first record on.
  m.precip_record_index = 1;
  m.rain_to_overland_volume = 0.0;
  m.precip_to_snowpack_volume = 0.0;
  m.awaiting_first_rain = 1;
  m.rain_rate_sum = 0.0;
  // Until rain reaches the ground the event's rain began with its first step, as it does for water
  // standing on the ground or a storm that falls as snow. Like a rain step's mark, it is the minute
  // that step ends: the event opens as the clock reaches its start, and its first step is the next.
  m.rain_start_min = m.elapsed_min + m.time_step / 60.0;
  m.rain_step_count = 0;
}

void open_snow_event_books(model_state& m) {
  m.snow_volume_initial = 0.0;
  m.melt_volume = 0.0;
  const size_t n = size_t(m.cell_count) + 1;
  const double area = m.cell_size * m.cell_size;
  for (int32_t j = 1; j <= m.cell_count; ++j) {
    if (m.lakes_on && m.lake_mask.size() >= n && m.lake_mask[size_t(j)] > 0) continue;
    if (m.snow_present && m.snow_swe.size() >= n) m.snow_volume_initial += snow_water_held(m, size_t(j)) * area;
    if (m.continuous_run_on && m.snow_melt_to_ov.size() >= n) m.melt_volume += m.snow_melt_to_ov[size_t(j)] * area;
  }
}

void count_standing_water_as_rain(model_state& m, double volume) {
  m.awaiting_first_rain = 0;
  m.rain_rate_sum = volume;
}

}  // namespace pluvo
