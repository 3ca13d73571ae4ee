// The weather and snow cards of a LONG_TERM run, set aside in an event run.
#include "input/long_term_cards.hpp"

#include "record/model_state.hpp"

namespace pluvo {

void set_aside_long_term_cards(model_state& m) {
  if (m.long_term) return;
  for (int* card : {&m.hmet_surfaways_flag, &m.hmet_samson_flag, &m.hmet_kal_flag, &m.hmet_ascii_flag,
                    &m.snow_canopy_intercept, &m.nwsrfs_snow, &m.nwsrfs_snow_w_rad, &m.eb_snow, &m.hy_snow,
                    &m.reb_snow, &m.snap_retention, &m.snap_snow_depth, &m.route_lat_snow,
                    &m.nwsrfs_mf_max_flag, &m.nwsrfs_mf_min_flag, &m.nwsrfs_fr_use_flag, &m.nwsrfs_scf_flag,
                    &m.hmet_elev_gage_flag, &m.nwsrfs_tipm_flag, &m.nwsrfs_nmf_flag, &m.nwsrfs_fua_flag,
                    &m.nwsrfs_plwhc_flag, &m.snow_temp_base_flag, &m.snow_pxtemp_flag,
                    &m.nwsrfs_elev_snow_flag, &m.orogvar_hmet, &m.hmet_orog_gages_flag})
    *card = 0;
  m.hmet_file.clear();
  m.nwsrfs_elev_snow_file.clear();
  m.hmet_orog_gages_file.clear();
}

}  // namespace pluvo
