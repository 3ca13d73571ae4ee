// The aquifer and the pipe networks take up their cards.
#include "groundwater/groundwater_phases.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// The aquifer is simulated only over a water table (WATER_TABLE with GW_SIMULATION); the rest
// of its cards are read from the option block where the aquifer is.
void set_aquifer(model_state& m) {
  m.gw_simulation_on = m.water_table_flag && m.gw_simulation;
  m.gw_head_maps_on = m.gw_simulation_on && m.gw_output_flag;
  m.aquifer_layer_dz = m.gw_simulation_on ? m.aquifer_delta_z : 0.0;
}

}  // namespace

void set_groundwater_parameters(model_state& m) {
  set_aquifer(m);
}

}  // namespace pluvo
