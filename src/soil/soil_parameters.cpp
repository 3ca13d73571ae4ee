// The soil settles what its cards mean together: the infiltration scheme, the depths in cm and
// the long-term switches; it reads the rest from the option block as the cards left it.
#include "record/model_state.hpp"
#include "soil/infiltration_methods.hpp"
#include "soil/soil_phases.hpp"

namespace pluvo {

namespace {

void set_infiltration_scheme(model_state& m) {
  settle_infiltration_method(m);
  if (m.infiltration->moisture_accounting) m.soil_moisture_accounting_on = 1;
  m.uniform_moisture_on = 0;
}

// The bare-soil evaporation and frozen-ground cards act in a long-term run only, as it stood
// when the cards were read.
void set_long_term_soil(model_state& m) {
  const bool long_term = m.long_term != 0;
  m.long_term_deardorff_on = long_term && m.et_calc_deardorff;
  m.long_term_cfgi_on = long_term && m.cfgi;
  m.long_term_gtfsm_on = long_term && m.gtfsm;
}

}  // namespace

void set_soil_parameters(model_state& m) {
  set_long_term_soil(m);
  m.soil_moist_depth_cm = m.soil_moist_depth * 100.0;
  m.top_layer_depth_cm = m.top_layer_depth * 100.0;
  m.mixing_layer_depth_cm = m.mixing_layer_depth * 100.0;
  set_infiltration_scheme(m);
  m.uniform_initial_moisture = 0.15;
}

}  // namespace pluvo
