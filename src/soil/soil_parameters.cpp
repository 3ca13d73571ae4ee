// The soil takes up its cards: the infiltration scheme, the Richards solver, the soil files, the
// lumped models and the long-term frozen-ground switches.
#include "record/model_state.hpp"
#include "soil/soil_phases.hpp"

namespace pluvo {

namespace {

void set_infiltration_scheme(model_state& m) {
  m.green_ampt_on = 0;
  m.inf_redist_on = 0;
  m.inf_richards_on = 0;
  m.inf_layered_soil_on = 0;
  switch (m.inf_method) {
    case 1:
      m.green_ampt_on = 1;
      break;
    case 2:
      m.inf_redist_on = 1;
      m.soil_moisture_accounting_on = 1;
      break;
    case 3:
      m.inf_layered_soil_on = 1;
      m.soil_moisture_accounting_on = 1;
      break;
    case 4:
      m.inf_richards_on = 1;
      break;
    default:
      break;
  }
  m.uniform_moisture_on = 0;
}

void set_long_term_soil(model_state& m) {
  if (!m.long_term_on) return;
  m.et_calc_deardorff_on = m.et_calc_deardorff;
  m.cfgi_index_value = m.cfgi_index;
  m.cfgi_k_value = m.cfgi_k;
  m.cfgi_on = m.cfgi;
  m.gtfsm_on = m.gtfsm;
}

void set_lumped_models(model_state& m) {
  m.sacramento_on = m.sacramento_flag;
  if (m.sacramento_on) {
    m.topo_index_on = m.topo_index;
    m.sacramento_path = m.sacramento_file;
  }
  m.conceptual_gw_on = m.conceptual_gw_flag;
  if (m.conceptual_gw_on) {
    m.conceptual_gw_path = m.conceptual_gw_file;
  }
}

}  // namespace

void set_soil_parameters(model_state& m) {
  m.interception_on = m.interception_coeff_flag;
  set_long_term_soil(m);
  m.soil_moist_depth_cm = m.soil_moist_depth * 100.0;
  m.top_layer_depth_cm = m.top_layer_depth * 100.0;
  m.mixing_layer_depth_cm = m.mixing_layer_depth * 100.0;
  set_infiltration_scheme(m);
  m.richards_max_iter = m.richards_iter_max;
  m.richards_weight_value = m.richards_weight;
  m.richards_k_option_value = m.richards_k_option;
  m.richards_c_option_value = m.richards_c_option;
  m.richards_dtheta_max_value = m.richards_dtheta_max;
  m.richards_upper_opt = m.richards_upper_option;
  m.storage_capacity_path = m.storage_capacity_file;
  m.interception_coeff_path = m.interception_coeff_file;
  m.reten_depth_path = m.reten_depth_file;
  m.permafrost_gipl_path = m.permafrost_gipl;
  m.water_table_on = m.water_table_flag;
  set_lumped_models(m);
  m.uniform_initial_moisture = 0.15;
}

}  // namespace pluvo
