// The water quality takes up its cards: the nutrients, the constituents of the cells, the soil
// and the streams, their kinetics, erosion and point sources.
#include "quality/quality_phases.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// Constituents move in the streams only with explicit routing; the channel's switches are set
// before these.
void set_channel_quality(model_state& m) {
  if (!m.chan_explic_on) return;
  m.chan_decay_coef_value = m.chan_decay_coef;
  m.chan_disp_coef_value = m.chan_disp_coef;
  m.init_chan_conc_value = m.init_chan_conc;
  m.chan_con_trans_on = m.chan_con_trans;
  if (m.chan_con_trans_on == 1) m.global_transport_on = 1;
}

void set_cell_quality(model_state& m) {
  m.all_contam_output_on = m.all_contam_output;
  m.ov_con_trans_on = m.ov_con_trans;
  if (m.ov_con_trans_on == 1) {
    m.ov_con_table_on = 1;
    m.global_transport_on = 1;
  }
  m.soil_con_trans_on = m.soil_con_trans;
  m.soil_static_conc_on = m.soil_static_conc;
  m.soil_noflux_on = m.soil_noflux;
  m.sediment_contam_on = m.sediment_contam;
  m.ov_decay_coef_value = m.ov_decay_coef;
  m.ov_disp_coef_value = m.ov_disp_coef;
  m.ov_mass_load_value = m.ov_mass_load;
  m.ov_uptake_rate_value = m.ov_uptake_rate;
  // Without the card the kinetics keep the model step; a factor of 0 would stop their clocks.
  m.kinetics_step_factor = m.kinetics_timestep_factor > 0.0 ? m.kinetics_timestep_factor : 1.0;
  m.soil_kinetics_step_factor = m.soil_kinetics_timestep_factor > 0.0 ? m.soil_kinetics_timestep_factor : 1.0;
  m.soil_erosion_on = m.soil_erosion_flag;
  m.adjust_channel_bed_on = m.adjust_channel_bed;
  m.ov_point_source_on = m.ov_point_source_flag;
  m.chan_point_source_file = m.chan_point_input_file;
  m.ov_point_source_path = m.ov_point_source_file;
}

}  // namespace

void set_quality_parameters(model_state& m) {
  m.nutrients_on = m.nutrients;
  // The nutrients are carried to the streams: the cells keep what water they give them.
  if (m.nutrients_on) m.global_transport_on = 1;
  set_channel_quality(m);
  set_cell_quality(m);
}

}  // namespace pluvo
