// The weather and snow cards of a LONG_TERM run, set aside in an event run.
#include "input/long_term_cards.hpp"

#include "input/project_card_table.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

using O = option_files_block;

// Each card's switch, in the order the warnings name them. SNOW_ROUGHNESS and SNOW_NO_INFILTRATE
// act only where snow lies, and an event run keeps none.
struct long_term_card {
  int O::*given;
  int code;
  const char* what;
  consteval long_term_card(int O::*switch_of_card, const char* keyword, const char* text)
      : given(switch_of_card), code(card_code(keyword)), what(text) {}
};

constexpr long_term_card long_term_cards[] = {
    {&O::hmet_surfaways_flag, "HMET_SURFAWAYS", "hourly weather file"},
    {&O::hmet_samson_flag, "HMET_SAMSON", "hourly weather file"},
    {&O::hmet_kal_flag, "HMET_KAL", "hourly weather file"},
    {&O::hmet_ascii_flag, "HMET_ASCII", "hourly weather file"},
    {&O::hmet_elev_gage_flag, "HMET_ELEV_GAGE", "weather station elevation"},
    {&O::orogvar_hmet, "OROGVAR_HMET", "orographic variation of the weather"},
    {&O::hmet_orog_gages_flag, "HMET_OROG_GAGES", "orographic weather stations"},
    {&O::snow_pxtemp_flag, "SNOW_PXTEMP", "snowfall temperature"},
    {&O::snow_temp_base_flag, "SNOW_TEMP_BASE", "melt base temperature"},
    {&O::nwsrfs_snow, "NWSRFS_SNOW", "temperature-index snow model"},
    {&O::nwsrfs_snow_w_rad, "NWSRFS_SNOW_W_RAD", "temperature-index snow model with radiation"},
    {&O::hy_snow, "HY_SNOW", "hybrid snow model"},
    {&O::eb_snow, "EB_SNOW", "energy-balance snow model"},
    {&O::reb_snow, "REB_SNOW", "radiation-adjusted long-wave term"},
    {&O::nwsrfs_mf_max_flag, "NWSRFS_MF_MAX", "largest melt factor"},
    {&O::nwsrfs_mf_min_flag, "NWSRFS_MF_MIN", "least melt factor"},
    {&O::nwsrfs_scf_flag, "NWSRFS_SCF", "snowfall correction factor"},
    {&O::nwsrfs_fr_use_flag, "NWSRFS_FR_USE", "share of precipitation taken as rain"},
    {&O::nwsrfs_tipm_flag, "NWSRFS_TIPM", "antecedent temperature index parameter"},
    {&O::nwsrfs_nmf_flag, "NWSRFS_NMF", "negative melt factor"},
    {&O::nwsrfs_fua_flag, "NWSRFS_FUA", "rain-on-snow wind function"},
    {&O::nwsrfs_plwhc_flag, "NWSRFS_PLWHC", "liquid water the pack holds"},
    {&O::nwsrfs_elev_snow_flag, "NWSRFS_ELEV_SNOW", "melt parameters by elevation band"},
    {&O::snap_retention, "SNAP_RETENTION", "melt waves through the pack"},
    {&O::snap_snow_depth, "SNAP_SNOW_DEPTH", "layered snow pack"},
    {&O::snow_canopy_intercept, "SNOW_CANOPY_INTERCEPT", "canopy snow"},
    {&O::route_lat_snow, "ROUTE_LAT_SNOW", "water moving through the snow pack"},
    {&O::snow_no_infiltrate, "SNOW_NO_INFILTRATE", "no infiltration under snow"},
    {&O::snow_roughness_flag, "SNOW_ROUGHNESS", "roughness of snow-covered cells"},
    // A snow calibration simulates the pack alone and takes every drop that reaches the ground
    // off the cells: without a pack the run would route nothing.
    {&O::snow_calibrate, "SNOW_CALIBRATE", "snow calibration run"},
};

}  // namespace

void set_aside_long_term_cards(model_state& m) {
  if (m.long_term) return;
  // HMET_OROG_GAGES turns OROGVAR_HMET on: only a card the project gives is named.
  const bool orographic_file = m.hmet_orog_gages_flag != 0;
  for (const long_term_card& c : long_term_cards) {
    int& given = m.*c.given;
    if (given != 0 && !(c.given == &O::orogvar_hmet && orographic_file)) m.long_term_cards_set_aside.push_back(c.code);
    given = 0;
  }
  m.hmet_file.clear();
  m.nwsrfs_elev_snow_file.clear();
  m.hmet_orog_gages_file.clear();
}

const char* long_term_card_what(int code) {
  for (const long_term_card& c : long_term_cards)
    if (c.code == code) return c.what;
  return nullptr;
}

}  // namespace pluvo
