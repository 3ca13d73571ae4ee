// The soil at an event's start: the Richards columns catch up with the clock, the event books of
// the columns and of the Sacramento stores open, and each cell's infiltration and canopy store start
// afresh.
#include <algorithm>

#include "output/end_event.hpp"
#include "record/model_state.hpp"
#include "soil/infiltration_methods.hpp"
#include "soil/richards_columns.hpp"
#include "soil/soil_phases.hpp"
#include "soil/soil_services.hpp"

namespace pluvo {

namespace {

void zero_if_present(std::vector<double>& v, int32_t j) {
  if (!v.empty()) v[size_t(j)] = 0.0;
}

// The column's event books start at 0 with a flux boundary; its water is the event's starting soil.
void start_richards_column(model_state& m, int32_t j, double area) {
  if (m.inf_rich.size() <= size_t(j) || m.numcells.size() <= size_t(j)) return;
  m.inf_rich[size_t(j)] = 0.0;
  m.bound_type[size_t(j)] = 1;
  m.soil_volume_initial += column_water_cm(m, j) / 100.0 * area;
  m.richards_cells_start += std::max(m.numcells[size_t(j)] - 1, 0);
  if (m.continuous_run_on && m.soil_moist_depth_cm > 0.0) m.initial_soil_water += column_wetness(m, j, m.soil_moist_depth_cm);
  m.dtr[size_t(j)] = std::min(m.dtr[size_t(j)], m.infil_interval_s / 3600.0);
}

void reset_cell_infiltration(model_state& m) {
  const int32_t n = m.cell_count;
  const double area = m.cell_size * m.cell_size;
  for (int32_t j = 1; j <= n; ++j) {
    // A redistributing profile clears its depths itself as it starts.
    if (infiltrates(*m.infiltration) && !method_keeps(m).redistributing_profile) {
      zero_if_present(m.infil_depth, j);
      zero_if_present(m.infil_depth_prev, j);
    }
    // The canopy's water was booked as interception when it was caught; the dry time since has
    // taken it off, so each storm meets an empty store.
    if (m.interception_coeff_flag) zero_if_present(m.icep_dep, j);
    if (method_keeps(m).layered_soil) zero_if_present(m.wetdep, j);
    if (method_keeps(m).layered_soil || method_keeps(m).node_columns) zero_if_present(m.infil_rate, j);
    if (method_keeps(m).node_columns) {
      if (m.continuous_run_on) move_cm_to_total(m.direct_evap_cell, j, area, m.direct_evap_volume_total);
      start_richards_column(m, j, area);
      if (!m.gw_simulation_on) move_cm_to_total(m.unsat_downward_flux, j, area, m.unsat_downward_volume);
    }
  }
}

}  // namespace

bool settle_richards_columns_before_event(model_state& m) {
  if (!m.continuous_run_on || !method_keeps(m).node_columns || m.loop_pass == 1) return false;
  const double area = m.cell_size * m.cell_size;
  const double evaporated = solve_richards_columns(m, (m.cur_julian - m.infil_last_time) * 86400.0);
  m.soil_evap_depth = evaporated;
  m.evap_volume_total += evaporated * area;
  m.evap_volume_event = 0.0;
  double infiltrated = 0.0;
  for (int32_t j = 1; j <= m.cell_count; ++j) infiltrated += m.infil_depth[size_t(j)] - m.infil_depth_prev[size_t(j)];
  m.infil_volume_total += infiltrated * area;
  return true;
}

void open_soil_event_books(model_state& m) {
  // What the aquifer and a soil profile hand each other as the table moves is the event's own,
  // under every method whose profile meets the table.
  m.gw_to_unsat_event_volume = 0.0;
  if (method_keeps(m).node_columns) {
    m.initial_soil_water = 0.0;
    m.soil_volume_initial = 0.0;
    m.richards_cells_start = 0;
  }
  if (m.sacramento_flag) {
    m.sac_infil_volume = m.sac_evap_volume = m.sac_baseflow_volume = 0.0;
    m.subsurface_volume_event_start = sac_subsurface_volume(m, m.watershed_area, m.cell_count);
  }
  reset_cell_infiltration(m);
  if (method_keeps(m).node_columns && m.continuous_run_on && m.cell_count > 0) m.initial_soil_water /= m.cell_count;
  m.infil_step_count = 1;
  if ((m.permafrost_gipl_flag || m.multi_layer_infil_gipl_flag) && m.gipl_state.column_step_count > 0)
    m.gipl_state.column_step_count = 1;
}

void clear_exfiltration_books(model_state& m) {
  m.exfiltrated_volume = 0.0;
  m.exfiltrated_volume_start = 0.0;
  m.exfiltrated_volume_total = 0.0;
}

void open_exfiltration_event_books(model_state& m) {
  m.exfiltrated_volume_start = m.exfiltrated_volume_total;
  m.exfiltrated_volume = 0.0;
}

// What soaked in, evaporated from the ponds or left the soil's bottom before the event is the
// dry spell's: the cells' figures go to the run's totals, and the event's recharge counts from here.
void book_soil_water_before_event(model_state& m) {
  const double area = m.cell_size * m.cell_size;
  double waiting = 0.0;
  for (int32_t j = 1; j <= m.cell_count; ++j) {
    if (m.continuous_run_on) move_cm_to_total(m.direct_evap_cell, j, area, m.direct_evap_volume_total);
    if (!m.gw_simulation_on) move_cm_to_total(m.unsat_downward_flux, j, area, m.unsat_downward_volume);
    else if (size_t(j) < m.unsat_downward_flux.size()) waiting += m.unsat_downward_flux[size_t(j)] / 100.0 * area;
  }
  // The downward water still waiting for the aquifer left the columns before the event. A store
  // column's event counts what the aquifer books, as the event's window does, so that water is the
  // event's; the Richards columns' recharge starts past it.
  m.unsat_downward_volume_start = m.unsat_downward_volume + (m.soil_moisture_accounting_on ? 0.0 : waiting);
}

}  // namespace pluvo
