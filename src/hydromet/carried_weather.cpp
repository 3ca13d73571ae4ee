// The weather and the rain a hotstart carries, with the values each can hold.
#include "hydromet/carried_weather.hpp"

#include <cmath>

#include "common/units.hpp"
#include "record/model_state.hpp"

namespace pluvo {

using carried::largest;
using carried::most_count;
using carried::value;

// Lists the weather and rain state that a hotstart carries, each value with its name and permitted
// range. The lists are split by when they apply: the hour's weather and the calendar with its
// albedo clock are added for long-term runs alone, while the rain lists have no such condition.
// The entry constants bind three of the lists to the soil or event part of the record; the
// first-rain flag and the event's rain volumes are plain functions for a caller that sets its own
// order. Restoring an albedo also raises a flag in the model.
void add_weather_stores(model_state& m, std::vector<carried_store>& s) {
  if (!m.long_term) return;
  const int n = m.cell_count;
  // The first pair fixes the type of the list, so each member here must be the same kind of
  // vector. temper_gridded_sum belongs with albedo_hour_count in add_weather_day_stores: the
  // energy balance divides one by the other for a mean temperature, so carrying one alone would
  // give a wrong mean.
  for (auto [name, v] : {std::pair{"direct_gridded", &m.direct_gridded},
                         {"diffuse_gridded", &m.diffuse_gridded}, {"cloud_cover_gridded", &m.cloud_cover_gridded},
                         {"rh_gridded", &m.rh_gridded}, {"pres_gridded", &m.pres_gridded},
                         {"vel_gridded", &m.vel_gridded}, {"R_short", &m.R_short}, {"R_long", &m.R_long},
                         {"inc_solar_rad", &m.inc_solar_rad}, {"eff_temp_gridded", &m.eff_temp_gridded},
                         {"temper_gridded_sum", &m.temper_gridded_sum}})
    s.push_back(carried::cells(n, name, *v, -largest, largest));
  // The air's temperature (degrees C) and an albedo, as the weather and the land can give them.
  s.push_back(carried::cells(n, "temper_gridded", m.temper_gridded, carried::coldest_air, carried::warmest_air));
  // An albedo a hotstart gave is kept by the first weather hour.
  carried_store albedo = carried::cells(n, "albedo_w_snow", m.albedo_w_snow, 0.0, 1.0);
  // The capture copies the old setter before the new one replaces it, so the call inside reaches
  // the original and not itself. The flag goes up when a value is written, so a hotstart without
  // an albedo leaves it as it was. The lambda holds m by reference, so the store must not outlive
  // the model.
  albedo.set = [&m, set = albedo.set](size_t e, int k, double x) {
    set(e, k, x);
    m.albedo_carried = 1;
  };
  s.push_back(std::move(albedo));
  s.push_back(carried::cells(n, "Hours_Since_Snow", m.Hours_Since_Snow, 0, most_count));
  s.push_back(carried::cells(n, "shade_by_hour", m.shade_by_hour, 0, 1));
  s.push_back(carried::list("Gage_XYZ_Lev_P_rh_c_w_t_qh", m.Gage_XYZ_Lev_P_rh_c_w_t_qh, -largest, largest));
  s.push_back(carried::list("El_T_P_e_es_LR", m.El_T_P_e_es_LR, -largest, largest));
  s.push_back(value("hmet_temperature", m.hmet_temperature, carried::coldest_air, carried::warmest_air));
  for (auto [name, v] : {std::pair{"hmet_rh", &m.hmet_rh},
                         {"hmet_wind_speed", &m.hmet_wind_speed}, {"hmet_direct_rad", &m.hmet_direct_rad},
                         {"hmet_diffuse_rad", &m.hmet_diffuse_rad}, {"hmet_cloud_cover", &m.hmet_cloud_cover},
                         {"hmet_pressure", &m.hmet_pressure}, {"solar_declination", &m.solar_declination},
                         {"daily_radiation_index", &m.daily_radiation_index},
                         {"max_daily_radiation_index", &m.max_daily_radiation_index}, {"dalr_value", &m.dalr_value}})
    s.push_back(value(name, *v, -largest, largest));
}

const carried_entry weather_entry{carried_part::soil, add_weather_stores};

// Zero is allowed for the day of the year, the month and the day, so a date that has not been set
// yet still falls within the limits.
void add_weather_day_stores(model_state& m, std::vector<carried_store>& s) {
  if (!m.long_term) return;
  s.push_back(value("hmet_day_of_year", m.hmet_day_of_year, 0, 366));
  // The date of the weather hour under way: the snow's melt factor takes its day of the year until
  // the next hour's record is read.
  s.push_back(value("hmet_year", m.hmet_year, 0, 9999));
  s.push_back(value("hmet_month", m.hmet_month, 0, 12));
  s.push_back(value("hmet_day", m.hmet_day, 0, 31));
  s.push_back(value("hmet_hour", m.hmet_hour, 0, 24));
  // Counts the hours summed in temper_gridded_sum, and has to be restored together with it.
  s.push_back(value("albedo_hour_count", m.albedo_hour_count, 0, most_count));
}

const carried_entry weather_day_entry{carried_part::soil, add_weather_day_stores};

// The three since stores each pair a reading taken at the event's start with the running total, so
// the two arguments must stay in that order.
void add_rain_event_books(model_state& m, std::vector<carried_store>& s) {
  s.push_back(value("precip_state", m.precip_state, 0, 3));
  s.push_back(value("precip_record_index", m.precip_record_index, 0, most_count));
  s.push_back(carried::date("precip_next_time", m.precip_next_time));
  s.push_back(value("rain_on", m.rain_on, 0, 1));
  s.push_back(value("uniform_rain_step", m.uniform_rain_step, 0, most_count));
  // No rain the inputs give is heavier than the heaviest a gauge, a radar grid or RAIN_INTENSITY may hold.
  s.push_back(carried::cells(m.cell_count, "cell_rain_rate", m.cell_rain_rate, 0.0, max_rain_mm_per_h));
  s.push_back(carried::since("intercepted_since_event", m.intercepted_volume_start, m.intercepted_volume));
  s.push_back(carried::since("calibration_taken_since_event", m.snow_calibration_taken_start, m.snow_calibration_taken));
  s.push_back(carried::since("sublimation_since_event", m.canopy_sublimation_start, m.canopy_sublimation_total));
}

const carried_entry rain_event_books_entry{carried_part::event, add_rain_event_books};

void add_first_rain_store(model_state& m, std::vector<carried_store>& s) {
  s.push_back(value("awaiting_first_rain", m.awaiting_first_rain, 0, 1));
}

// The ceiling for the volumes is worked out the same way as the one for the event's snow volumes.
// The start minute may be negative, unlike the sums and the step count.
void add_event_rain_stores(model_state& m, std::vector<carried_store>& s) {
  const double most = carried::most_volume(m.watershed_area, m.cell_count, m.cell_size);
  // Rain only adds to them.
  s.push_back(value("rain_to_overland_volume", m.rain_to_overland_volume, 0.0, most));
  s.push_back(value("precip_to_snowpack_volume", m.precip_to_snowpack_volume, 0.0, most));
  s.push_back(value("rain_rate_sum", m.rain_rate_sum, 0.0, largest));
  s.push_back(value("rain_start_min", m.rain_start_min, -largest, largest));
  s.push_back(value("rain_step_count", m.rain_step_count, 0, most_count));
}

// A NaN leaves the present volume alone, while 0.0 is a real value and replaces it.
void keep_last_storm_rain(model_state& m, double volume) {
  if (!std::isnan(volume)) m.rain_to_overland_volume = volume;
}

}  // namespace pluvo
