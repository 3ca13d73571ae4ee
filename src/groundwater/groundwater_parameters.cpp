// The aquifer and the pipe networks take up their cards.
#include "groundwater/groundwater_phases.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// The aquifer is simulated only over a water table (WATER_TABLE with GW_SIMULATION).
void set_aquifer(model_state& m) {
  if (!m.water_table_flag) return;
  m.gw_simulation_on = m.gw_simulation;
  if (!m.gw_simulation_on) return;
  m.gw_lsor_direction = m.gw_lsor_dir;
  m.gw_lsor_con_value = m.gw_lsor_con;
  m.gw_leakage_rate_value = m.gw_leakage_rate;
  m.gw_relax_coeff_value = m.gw_relax_coeff;
  m.gw_porosity_map_on = m.gw_porosity_map_flag;
  m.gw_unif_porosity_on = m.gw_unif_porosity_flag;
  m.gw_unif_porosity_value = m.gw_unif_porosity;
  m.gw_porosity_map_path = m.gw_porosity_map_file;
  m.gw_hycond_map_on = m.gw_hycond_map_flag;
  m.gw_unif_hycond_on = m.gw_unif_hycond_flag;
  m.gw_unif_hycond_value = m.gw_unif_hycond;
  m.gw_hycond_map_path = m.gw_hycond_map_file;
  m.gw_fluxboundtable_path = m.gw_fluxboundtable_file;
  m.gw_boundfile_path = m.gw_boundfile_file;
  m.gw_well_level_on = m.gw_well_level_flag;
  m.gw_well_level_path = m.gw_well_level_file;
  m.gw_output_on = m.gw_output_flag;
  m.out_well_location_path = m.out_well_location_file;
  m.aquifer_bottom_path = m.aquifer_bottom_file;
  m.aquifer_delta_z_value = m.aquifer_delta_z;
}

}  // namespace

void set_groundwater_parameters(model_state& m) {
  set_aquifer(m);
}

}  // namespace pluvo
