// The soil's per-cell arrays, sized once the cell count is known: the water of the infiltration
// scheme switched on, and in continuous runs the evapotranspiration and frozen ground.
#include "common/parallel_fill.hpp"
#include "record/model_state.hpp"
#include "soil/infiltration_methods.hpp"
#include "soil/soil_phases.hpp"

namespace pluvo {

namespace {

void allocate_soil_water_arrays(model_state& m, cell_array_batch& b) {
  if (!infiltrates(*m.infiltration)) return;
  for (auto* v : {&m.initial_moisture_cell, &m.infil_rate, &m.surface_moisture,
                  &m.unsat_downward_flux, &m.cum_infil_depth})
    b.make(*v);
  if (method_keeps(m).redistributing_profile)
    for (auto* v : {&m.iter_pond_1, &m.iter_n, &m.no_wat_prof, &m.iter_i_less_k}) b.make(*v);
  if (m.soil_moisture_accounting_on)
    for (auto* v : {&m.sm_depth_cell, &m.sm_water_cell, &m.sm_water_top, &m.sm_water_lower,
                    &m.unsat_recharge_depth, &m.sm_top_drainage, &m.sm_bottom_drainage})
      b.make(*v);
  if (method_keeps(m).layered_soil) {
    b.make(m.wetdep);
    b.make(m.THETA_ML);
  }
}

// Evapotranspiration and the ground's heat and frost, continuous runs only.
void allocate_long_term_arrays(model_state& m, cell_array_batch& b) {
  for (auto* v : {&m.direct_evap_cell, &m.pot_et, &m.pot_aet, &m.ground_temp,
                  &m.ground_energy_residual, &m.cfgi_cell})
    b.make(*v);
  if (m.long_term_gtfsm_on) b.make(m.SE, 1.0);
  if (m.et_calc_penman_on)
    for (auto* v : {&m.veg, &m.Kt, &m.Rs}) b.make(*v);
}

}  // namespace

void allocate_soil_cell_arrays(model_state& m, cell_array_batch& b) {
  b.make(m.yes_exfil);
  if (m.porosity_map_on) b.make(m.porosity_cell);
  if (m.residual_sat_map_on) b.make(m.residual_sat_cell);
  if (m.interception_coeff_flag)
    for (auto* v : {&m.icep_stor, &m.icep_coef}) b.make(*v);
  allocate_soil_water_arrays(m, b);
  if (m.long_term) allocate_long_term_arrays(m, b);
}

}  // namespace pluvo
