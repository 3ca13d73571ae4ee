// The soil family's calls for what other families hand it: the rain that reaches the ground
// through the canopy and the retention stores, the surface woken by a pipe network, and the
// surface properties the snow reads, and the water table's exchanges with the soil.
#include "common/parallel_fill.hpp"
#include "record/model_state.hpp"
#include "soil/infiltration_methods.hpp"
#include "soil/seasonal_retention.hpp"
#include "soil/soil_services.hpp"

namespace pluvo {

void effective_rain(model_state& m, double dt) {
  const size_t cells = size_t(m.cell_count) + 1;
  if ((m.interception_coeff_flag || m.snow_canopy_intercept == 1) && m.ri_eff.size() < cells) m.ri_eff.assign(cells, 0.0);
  if (m.interception_coeff_flag)
    for (auto* v : {&m.icep_stor, &m.icep_coef, &m.icep_dep})
      if (v->size() < cells) v->assign(cells, 0.0);
  if (m.interception_coeff_flag) {
    seasonal_retention_abstraction(m, dt);
  } else if (m.snow_canopy_intercept == 1) {
    for (int c = 1; c <= m.cell_count; ++c) m.ri_eff[c] = m.cell_rain_rate[c];
  }
}

void keep_redistribution_state(model_state& m) {
  if (method_keeps(m).redistributing_profile && !m.inf_redist_initialized) m.inf_redist_initialized = 1;
}

void ensure_surface_energy_properties(model_state& m) {
  for (auto* v : {&m.albedo_cell, &m.veg, &m.Kt}) size_for(*v, size_t(m.cell_count) + 1);
}

void add_unsat_downward_flux(model_state& m, int cell, double cm) { m.unsat_downward_flux[size_t(cell)] += cm; }

void ensure_exfiltration_flags(model_state& m) {
  const size_t cells = size_t(m.cell_count) + 1;
  if (m.yes_exfil.size() != cells) m.yes_exfil.assign(cells, 0);
}

}  // namespace pluvo
