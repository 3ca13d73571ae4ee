// The soil's event books close: what left the columns' bottoms and what evaporated from ponded
// water since the last event is booked to the run, and the event's recharge, final soil water and
// Richards balance are set.
#include "common/array_entry.hpp"
#include "output/report_lines.hpp"
#include "record/model_state.hpp"
#include "soil/infiltration_methods.hpp"
#include "soil/richards_columns.hpp"
#include "soil/soil_phases.hpp"
#include "soil/soil_services.hpp"

namespace pluvo {

namespace {

double take(std::vector<double>& v, int cell) {
  if (size_t(cell) >= v.size()) return 0.0;
  const double value = v[size_t(cell)];
  v[size_t(cell)] = 0.0;
  return value;
}

// The event's net infiltration and the water of the soil nodes 1..numcells - 1 of a Richards column.
void add_richards_column(model_state& m, int i, double area) {
  if (size_t(i) >= m.inf_rich.size() || size_t(i) >= m.numcells.size()) return;
  m.richards_net_infil += m.inf_rich[size_t(i)] * area;
  for (int j = 1; j < m.numcells[size_t(i)]; ++j) {
    m.soil_volume_final += m.THETA[i][j] * m.DZ[i][j] / 100.0 * area;
    ++m.richards_cells_end;
  }
}

// Soil water of the soil-moisture scheme or the Richards columns: recharge, direct evaporation,
// final store and the Richards balance.
void close_soil_accounts(model_state& m, double area) {
  if (!m.soil_moisture_accounting_on && !method_keeps(m).node_columns) return;
  // The event's recharge is what left the columns' bottoms since the last event booked its own.
  double event_flux = 0.0;
  for (int i = 1; i <= m.cell_count; ++i) {
    const double flux = entry_or_zero(m.unsat_downward_flux, i);
    event_flux += flux;
    if (!m.gw_simulation_on) m.unsat_downward_volume += take(m.unsat_downward_flux, i) / 100.0 * area;
  }
  m.recharge_volume = event_flux / 100.0 * area;
  // Under the aquifer the groundwater steps take the columns' downward water as it comes (the
  // flux above is only what waits for the next step): the event's recharge is what they booked
  // since the event's books opened, less the water the Richards columns handed over as they
  // followed the water table. The store columns' is what the aquifer booked, as the event's window
  // counts it, the water in flight at either end in the window it reaches the aquifer; the
  // Richards columns' counts what waits too, as their own balance does.
  if (m.gw_simulation_on) {
    const double waiting = m.soil_moisture_accounting_on ? 0.0 : m.recharge_volume;
    m.recharge_volume = m.unsat_downward_volume - m.unsat_downward_volume_start + waiting + m.gw_to_unsat_event_volume;
  }
  m.direct_evap_volume_event = 0.0;
  m.soil_volume_final = 0.0;
  m.richards_net_infil = 0.0;
  m.richards_cells_end = 0;
  for (int i = 1; i <= m.cell_count; ++i) {
    if (m.continuous_run_on) m.direct_evap_volume_event += take(m.direct_evap_cell, i) / 100.0 * area;
    if (method_keeps(m).node_columns)
      add_richards_column(m, i, area);
    else
      m.soil_volume_final += (entry_or_zero(m.sm_water_cell, i) + exposed_zone_water(m, i)) / 100.0 * area;
  }
  m.direct_evap_volume_total += m.direct_evap_volume_event;
  m.soil_volume_final += infiltrated_not_yet_stored(m);
  // The soil-moisture step takes ponded water first: that water leaves the event as evaporation.
  // The Richards columns book theirs in the event's evaporation as they solve.
  if (!method_keeps(m).node_columns) {
    m.evap_volume_event = m.direct_evap_volume_event;
    return;
  }
  // Without unsaturated cells there is no balance to take (the summary says so).
  if (m.soil_volume_initial > 0.0) {
    m.richards_error_pct = (m.soil_volume_final - m.soil_volume_initial - m.richards_net_infil + m.recharge_volume -
                            m.gw_to_unsat_event_volume) /
                           m.soil_volume_initial * 100.0;
  } else {
    m.richards_error_pct = 0.0;
  }
}

void close_sacramento_storage(model_state& m) {
  m.subsurface_volume_event_end = 0.0;
  if (!m.sacramento_flag) return;
  m.subsurface_volume_event_end = sac_subsurface_volume(m, m.watershed_area, m.cell_count);
  m.evap_volume_event = m.sac_evap_volume;
}

}  // namespace

void close_soil_run_books(model_state& m) {
  // The soil columns go on between events and after the last one: what they hold at the end of
  // the run, and what evaporated from the ponded water or left their bottoms since the last event
  // booked it, close the run's books.
  const bool columns = method_keeps(m).node_columns && m.continuous_run_on && m.numcells.size() > size_t(m.cell_count);
  if (!columns && (!m.soil_moisture_accounting_on || method_keeps(m).node_columns)) return;
  const double area = m.cell_size * m.cell_size;
  double soil = 0.0, exposed = 0.0;
  for (int i = 1; i <= m.cell_count; ++i) {
    if (size_t(i) < m.direct_evap_cell.size()) m.direct_evap_volume_total += take(m.direct_evap_cell, i) / 100.0 * area;
    if (!m.gw_simulation_on && size_t(i) < m.unsat_downward_flux.size())
      m.unsat_downward_volume += take(m.unsat_downward_flux, i) / 100.0 * area;
    if (columns)
      soil += column_water_cm(m, i) / 100.0 * area;
    else if (size_t(i) < m.sm_water_cell.size())
      soil += m.sm_water_cell[size_t(i)] / 100.0 * area;
    if (!columns) exposed += exposed_zone_water(m, i) / 100.0 * area;
  }
  // What the cells infiltrated and the soil-moisture step has yet to take in is the soil's.
  if (!columns) soil += infiltrated_not_yet_stored(m);
  m.soil_volume_final = soil + exposed;
  if (!columns) m.sm_volume_final = soil;
}

void close_simple_soil_balance(model_state& m) {
  m.simple_soil_error_pct = 0.0;
  if (!m.soil_moisture_accounting_on || !(m.soil_volume_initial_simple > 0.0)) return;
  // Water that left the columns' bottoms and waits for the aquifer's next step has left the soil;
  // what the BMPs let down joins it there without passing through the soil. The ponded water the
  // soil step evaporated was never infiltrated.
  double lost = m.infil_volume_total + m.sm_volume_initial - m.sm_volume_final -
                (m.evap_volume_total - m.direct_evap_volume_total - m.sm_evap_total) -
                m.unsat_downward_volume - water_below_the_columns(m);
  if (m.ov_BMP) lost += m.overland.bmp_to_gw_total;
  m.simple_soil_error_pct = balance_percent(lost, m.infil_volume_total + m.soil_volume_initial_simple);
}

void close_sacramento_run_books(model_state& m) {
  if (!m.sacramento_flag) return;
  const double a = m.watershed_area / 1000.0;
  const auto& p = m.sac_params;
  const auto& s = m.sac_saved_contents;  // uztwc, uzfwc, lztwc, lzfpc, lzfsc
  // The infiltrated water that waits for the model's next hourly step is soil water already, at
  // the run's start as at its end; the free water is the groundwater's.
  m.soil_volume_initial_simple = m.subsurface_volume_initial - (s[1] + s[3] + s[4]) * a;
  m.soil_volume_final = (p[sac_uztwc] + p[sac_lztwc]) * a +
                        sac_subsurface_volume(m, m.watershed_area, m.cell_count) - sac_storage_mm(p) * a;
  m.evap_volume_total = m.sac_aet_mm * a;
  auto& b = m.sac_books;
  b.initial_mm = s[0] + s[1] + s[2] + s[3] + s[4];
  b.final_mm = sac_storage_mm(p);
  b.residual_mm = b.initial_mm + m.sac_rain_mm - m.sac_aet_mm - m.sac_runoff_mm - m.sac_deep_recharge_mm - b.final_mm;
  b.residual_m3 = (b.initial_mm - m.sac_aet_mm + m.sac_rain_mm - m.sac_runoff_mm - b.final_mm) * a;
}

void close_soil_event_books(model_state& m) {
  const double area = m.cell_size * m.cell_size;
  close_soil_accounts(m, area);
  close_sacramento_storage(m);
}

void close_exfiltration_event_books(model_state& m) {
  m.exfiltrated_volume = m.exfiltrated_volume_total - m.exfiltrated_volume_start;
}

}  // namespace pluvo
