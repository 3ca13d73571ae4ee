// The weather takes up its cards: the long-term weather and snow switches, and the rain, uniform
// or from gauges.
#include "hydromet/hydromet_phases.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

void set_long_term_weather(model_state& m) {
  if (!m.long_term_on) return;
  m.hmet_surfaways_on = m.hmet_surfaways_flag;
  m.hmet_samson_on = m.hmet_samson_flag;
  m.hmet_kal_on = m.hmet_kal_flag;
  m.hmet_ascii_on = m.hmet_ascii_flag;
  if (m.hmet_surfaways_on || m.hmet_samson_on || m.hmet_kal_on || m.hmet_ascii_on) m.hmet_path = m.hmet_file;
  m.snow_canopy_intercept_on = m.snow_canopy_intercept;
  m.nwsrfs_snow_on = m.nwsrfs_snow;
  m.nwsrfs_snow_w_rad_on = m.nwsrfs_snow_w_rad;
  m.eb_snow_on = m.eb_snow;
  m.hy_snow_on = m.hy_snow;
  m.reb_snow_on = m.reb_snow;
  m.snap_retention_on = m.snap_retention;
  m.snap_snow_depth_on = m.snap_snow_depth;
  m.route_lat_snow_on = m.route_lat_snow;
  m.nwsrfs_mf_max_on = m.nwsrfs_mf_max_flag;
  m.nwsrfs_mf_min_on = m.nwsrfs_mf_min_flag;
  m.nwsrfs_fr_use_on = m.nwsrfs_fr_use_flag;
  m.nwsrfs_scf_on = m.nwsrfs_scf_flag;
  m.hmet_elev_gage_on = m.hmet_elev_gage_flag;
  m.nwsrfs_tipm_on = m.nwsrfs_tipm_flag;
  m.nwsrfs_nmf_on = m.nwsrfs_nmf_flag;
  m.nwsrfs_fua_on = m.nwsrfs_fua_flag;
  m.nwsrfs_plwhc_on = m.nwsrfs_plwhc_flag;
  m.snow_temp_base_on = m.snow_temp_base_flag;
  m.snow_pxtemp_on = m.snow_pxtemp_flag;
  m.nwsrfs_elev_snow_on = m.nwsrfs_elev_snow_flag;
  if (m.nwsrfs_elev_snow_on == 1) m.nwsrfs_elev_snow_path = m.nwsrfs_elev_snow_file;
  m.orogvar_hmet_on = m.orogvar_hmet;
  m.hmet_orog_gages_on = m.hmet_orog_gages_flag;
  if (m.hmet_orog_gages_on == 1) m.hmet_orog_gages_path = m.hmet_orog_gages_file;
}

// Uniform rain (precipitation kind 0) falls from the START_DATE and START_TIME of the project;
// gauge rain (kind 1) is interpolated by inverse distance or by Thiessen polygons.
void set_rain(model_state& m) {
  m.rain_thiessen_on = 0;
  m.rain_inv_distance_on = 0;
  if (m.precip_type == 0) {
    m.uniform_rain_intensity = m.rain_intensity;
    m.uniform_rain_duration = double(m.rain_duration);
    m.event_start_year = m.start_year;
    m.event_start_month = m.start_month;
    m.event_start_day = m.start_day;
    m.event_start_hour = m.start_hour;
    m.rain_on = 1;
  } else if (m.precip_type == 1) {
    m.rain_on = 0;
    if (m.rain_interp == 0) m.rain_inv_distance_on = 1;
    if (m.rain_interp == 1) m.rain_thiessen_on = 1;
  }
}

}  // namespace

void set_hydromet_parameters(model_state& m) {
  set_long_term_weather(m);
  m.snow_calibrate_on = m.snow_calibrate;
  set_rain(m);
}

}  // namespace pluvo
