// The water quality settles what its cards mean together: the transport switches and the
// kinetics' steps; it reads the rest from the option block as the cards left it.
#include "quality/quality_phases.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// Constituents move in the streams only with explicit routing; the channel's switches are set
// before these. A run whose sediment classes travel as constituents adds them later.
void set_channel_quality(model_state& m) {
  m.chan_con_trans_on = m.channel_routing->routes_network && m.chan_con_trans;
  if (m.chan_con_trans_on == 1) m.global_transport_on = 1;
}

// Contaminants move with the overland water under OV_CON_TRANS, and so do sediment classes
// carried as constituents (SOIL_EROSION 10 and up); the nutrients' constituents join them. The
// contaminants' and sediment's set-ups read the first, everything after the nutrients' the second.
void set_cell_quality(model_state& m) {
  m.contaminant_transport_on = m.ov_con_trans || (m.soil_erosion_flag && m.soil_erosion >= 10);
  m.overland_transport_on = m.contaminant_transport_on || m.nutrients;
  if (m.ov_con_trans == 1) {
    m.ov_con_table_on = 1;
    m.global_transport_on = 1;
  }
  // Without the card the kinetics keep the model step; a factor of 0 would stop their clocks.
  m.kinetics_step_factor = m.kinetics_timestep_factor > 0.0 ? m.kinetics_timestep_factor : 1.0;
  m.soil_kinetics_step_factor = m.soil_kinetics_timestep_factor > 0.0 ? m.soil_kinetics_timestep_factor : 1.0;
}

}  // namespace

void set_quality_parameters(model_state& m) {
  // The nutrients are carried to the streams: the cells keep what water they give them.
  if (m.nutrients) m.global_transport_on = 1;
  set_channel_quality(m);
  set_cell_quality(m);
}

}  // namespace pluvo
