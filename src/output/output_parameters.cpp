// The outputs take up their cards: the files of the run, the map outputs and the exchange files
// of the OMBA coupling.
#include <string>

#include "output/output_phases.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

const char* const exchange_folder = "exchange";

std::string exchange_path(const std::string& name) { return std::string(exchange_folder) + "/" + name; }

void set_output_files(model_state& m) {
  m.overland_depth_location_path = m.overland_depth_location_file;
  m.overland_depths_path = m.overland_depths_file;
  m.overland_wse_location_path = m.overland_wse_location_file;
  m.overland_wse_path = m.overland_wse_file;
  m.vok_hydro_on = m.vok_hydro_flag;
  m.summary_path = m.summary_file;
  m.outlet_hydro_path = m.outlet_hydro_file;
  m.runoff_mmph_path = m.runoff_mmph_file;
  m.rainfall_mmph_path = m.rainfall_mmph_file;
  m.sig_outlet_hydro_path = m.sig_outlet_hydro_file;
  m.lake_output_path = m.lake_output_file;
  m.vok_hydro_path = m.vok_hydro_file;
  m.in_hyd_location_path = m.in_hyd_location_file;
}

void set_omba_exchange(model_state& m) {
  m.omba_exchange_on = m.omba_flag;
  m.omba_first_on = m.omba_first;
  m.moist_to_omba_on = m.moist_to_omba_flag;
  m.ksat_to_omba_on = m.ksat_to_omba_flag;
  m.rough_to_omba_on = m.rough_to_omba_flag;
  m.poros_to_omba_on = m.poros_to_omba_flag;
  m.moist_from_omba_on = m.moist_from_omba_flag;
  m.ksat_from_omba_on = m.ksat_from_omba_flag;
  m.rough_from_omba_on = m.rough_from_omba_flag;
  m.omba_control_file = exchange_path(m.omba_file);
  m.moist_to_omba_path = exchange_path(m.moist_to_omba_file);
  m.ksat_to_omba_path = exchange_path(m.ksat_to_omba_file);
  m.rough_to_omba_path = exchange_path(m.rough_to_omba_file);
  m.poros_to_omba_path = exchange_path(m.poros_to_omba_file);
  m.omba_soil_moisture_file = exchange_path(m.moist_from_omba_file);
  m.omba_ksat_file = exchange_path(m.ksat_from_omba_file);
  m.omba_roughness_file = exchange_path(m.rough_from_omba_file);
}

void set_map_outputs(model_state& m) {
  m.map_output_on = 0;
  m.map_output_type2 = 0;
  m.map_type_zero_on = 0;
  if (m.map_type == 0) m.map_type_zero_on = 1;
  if (m.map_type == 1) m.map_output_on = 1;
  if (m.map_type == 2) m.map_output_on = m.map_output_type2 = 1;
  m.map_out_depth = m.depth_flag;
  m.map_out_dis_rain = m.dis_rain_flag;
  m.map_out_gw_recharge_cum = m.gw_recharge_cum_flag;
  m.map_out_gw_recharge_inc = m.gw_recharge_inc_flag;
  m.map_out_inf_depth = m.inf_depth_flag;
  m.map_out_surf_moist = m.surf_moist_flag;
  m.map_out_chan_depth = m.chan_depth_flag;
  m.map_out_discharge = m.discharge_flag;
  m.map_out_chan_discharge = m.chan_discharge_flag;
  m.map_out_chan_sed_flux = m.chan_sed_flux_flag;
  m.map_out_ov_con = m.ov_con_map_flag;
  if (m.inf_method != 0) m.map_out_rate_of_infil = m.rate_of_infil_flag;
}

}  // namespace

void set_output_parameters(model_state& m) {
  set_output_files(m);
  set_omba_exchange(m);
  set_map_outputs(m);
}

}  // namespace pluvo
