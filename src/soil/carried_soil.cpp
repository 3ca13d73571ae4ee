// The soil family's carried stores besides its scheme's state.
#include "soil/carried_soil.hpp"

#include "record/model_state.hpp"

namespace pluvo {

carried_store evaporation_since_hour(model_state& m) {
  carried_store s = carried::value("evap_since_hour", m.evap_volume_at_last_hour, -carried::largest, carried::largest);
  s.get = [&m](size_t, int) { return m.evap_volume_total - m.evap_volume_at_last_hour; };
  s.set = [&m](size_t, int, double x) { m.evap_volume_at_last_hour = -x; };
  return s;
}

void add_soil_column_stores(model_state& m, std::vector<carried_store>& s) {
  using carried::largest;
  const int n = m.cell_count;
  s.push_back(carried::cells(n, "cfgi_cell", m.cfgi_cell, 0.0, largest));
  s.push_back(carried::cells(n, "temp_hr", m.temp_hr, -largest, largest));
  s.push_back(carried::cells(n, "daily_temp", m.daily_temp, -largest, largest));
  s.push_back(carried::nodes(n, "perma_tem", m.perma_tem, -largest, largest));
  s.push_back(carried::nodes(n, "fr_lq_wat", m.fr_lq_wat, -largest, largest));
  s.push_back(carried::nodes(n, "K_init", m.K_init, -largest, largest));
  // The first iterate of a column's next solve takes the capacities of its last one, not those
  // of the heads it ended with.
  if (m.inf_method == infiltration_method::richards) s.push_back(carried::nodes(n, "WATCAP", m.WATCAP, 0.0, largest));
  // The water that left each column's bottom since it was last booked goes on into the hourly
  // average; the run that wrote it booked it in its own totals, so the continuation's start less it.
  // An open event's books carry the same cells under their own name: whichever is taken up first
  // books the change, the other finds the cell already holding it.
  if (!m.gw_simulation_on && (m.inf_method == infiltration_method::richards || m.soil_moisture_accounting_on)) {
    carried_store flux = carried::cells(n, "bottom_flux_since_booked", m.unsat_downward_flux, -largest, largest);
    const double area = m.cell_size * m.cell_size;
    flux.set = [&m, area, put = flux.set](size_t e, int k, double cm) {
      const double before = m.unsat_downward_flux[e + 1];
      put(e, k, cm);
      m.unsat_downward_volume -= (cm - before) / 100.0 * area;
    };
    s.push_back(flux);
  }
}

}  // namespace pluvo
