// The soil column above the aquifer: what the aquifer takes from its bottom, and the column
// following the water table after each aquifer step.
#include <algorithm>

#include "record/model_state.hpp"
#include "soil/richards_columns.hpp"
#include "soil/soil_services.hpp"
#include "soil/infiltration_methods.hpp"

namespace pluvo {

const double* soil_entry(const model_state& m, int c) {
  return m.layered_soil_table[size_t(m.soiltype[size_t(c)])].values;
}

double soil_porosity_above_table(const model_state& m, int c, bool reaches_lower) {
  if (method_keeps(m).redistributing_profile) return m.porosity_cell[size_t(c)];
  return soil_entry(m, c)[reaches_lower ? 8 : 7];
}

namespace {

double column_porosity(const model_state& m, int c) {
  const size_t i = size_t(c);
  if (!method_keeps(m).layered_soil) return m.porosity_cell[i];
  const double* e = soil_entry(m, c);
  const double depth = m.sm_depth_cell[i];
  const double top = std::min(e[22], depth);
  return (top * e[7] + (depth - top) * e[8]) / depth;
}


}  // namespace

void soil_column_depths(const model_state& m, int c, double& depth, double& top) {
  if (method_keeps(m).layered_soil) {
    const double* e = soil_entry(m, c);
    top = e[22];
    depth = e[22] + e[23];
    return;
  }
  depth = m.soil_moist_depth_cm;
  top = m.top_layer_depth_cm;
}

double water_below_the_columns(const model_state& m) {
  double cm = 0.0;
  for (int i = 1; i <= m.cell_count && size_t(i) < m.unsat_downward_flux.size(); ++i) cm += m.unsat_downward_flux[size_t(i)];
  return cm / 100.0 * m.cell_size * m.cell_size;
}

double infiltrated_not_yet_stored(const model_state& m) {
  if (!m.soil_moisture_accounting_on) return 0.0;
  double depth = 0.0;
  for (int i = 1; i <= m.cell_count && size_t(i) < m.sm_infil_depth.size(); ++i) depth += m.sm_infil_depth[size_t(i)];
  return depth * m.cell_size * m.cell_size;
}

double exposed_zone_water(const model_state& m, int c) {
  const size_t i = size_t(c);
  if (!m.gw_simulation_on || i >= m.gw_inf_redist_theta.size() || i >= m.elevgw.size() || i >= m.sm_depth_cell.size())
    return 0.0;
  const double below = (m.elevation[i] - m.elevgw[i]) * 100.0 - m.sm_depth_cell[i];
  return below > 0.0 ? below * m.gw_inf_redist_theta[i] : 0.0;
}

double take_downward_water(model_state& m, int c, double area) {
  const size_t i = size_t(c);
  const double cm = m.unsat_downward_flux[i];
  m.unsat_downward_volume += cm / 100.0 * area;
  m.unsat_downward_flux[i] = 0.0;
  return cm;
}

double hand_column_water_down(model_state& m, int c, double volume, double area) {
  const size_t i = size_t(c);
  double& water = m.sm_water_cell[i];
  const double cm = std::min(volume / area * 100.0, std::max(water, 0.0));
  if (water > 0.0) {
    const double keep = (water - cm) / water;
    m.sm_water_top[i] *= keep;
    m.sm_water_lower[i] *= keep;
  } else {
    m.sm_water_lower[i] -= cm;
  }
  water -= cm;
  const double given = cm / 100.0 * area;
  m.unsat_downward_volume += given;
  return given;
}

water_table_follow follow_water_table(model_state& m, int c, double dh, bool may_exfiltrate) {
  water_table_follow out;
  const size_t i = size_t(c);
  m.yes_exfil[i] = 0;
  const double z = (m.elevation[i] - m.elevgw[i]) * 100.0;
  const double d0 = m.sm_depth_cell[i];
  double depth = 0.0, top = 0.0;
  soil_column_depths(m, c, depth, top);
  // Without a field capacity (it comes only from the mapping table) the new part of the column
  // holds the water the zone below the column was taken to hold.
  const double plain = i < m.field_capacity_cell.size() ? m.field_capacity_cell[i] : m.gw_inf_redist_theta[i];
  const double f_top = method_keeps(m).layered_soil ? soil_entry(m, c)[16] : plain;
  const double f_low = method_keeps(m).layered_soil ? soil_entry(m, c)[17] : plain;
  if (z > 1e-16 && d0 < z) {
    const double grown = z > depth ? depth : z;
    if (z > depth || dh < 1e-16) {
      const double upper = f_top * std::max(std::min(grown, top) - std::min(d0, top), 0.0);
      const double lower = f_low * std::max(grown - std::max(d0, top), 0.0);
      m.sm_water_top[i] += upper;
      m.sm_water_lower[i] += lower;
      m.sm_water_cell[i] += upper + lower;
      // Water the column hands to the aquifer (cm) reaches the cell's recharge map when the next
      // solve books it; counted here as well it would be counted twice.
      add_unsat_downward_flux(m, c, -(upper + lower));
    }
    if (z > depth) {
      out.below_column = true;
      out.exchange_m = dh + (d0 < depth ? (depth - d0) / 100.0 : 0.0);
    }
    m.sm_depth_cell[i] = grown;
  } else if (z > 1e-16 && d0 > z) {
    m.sm_depth_cell[i] = z;
  } else if (z <= 1e-16) {
    if (may_exfiltrate) {
      m.yes_exfil[i] = 1;
      out.exfiltrates = true;
    }
    add_unsat_downward_flux(m, c, m.sm_water_cell[i]);
    m.sm_depth_cell[i] = m.sm_water_cell[i] = m.sm_water_top[i] = m.sm_water_lower[i] = 0.0;
  }
  const double d = m.sm_depth_cell[i];
  // A column no deeper than its top layer is one store: the lower store's water joins the top,
  // where the soil step sees it (and drains what the thinner column cannot hold).
  if (d <= top && m.sm_water_lower[i] != 0.0) {
    m.sm_water_top[i] += m.sm_water_lower[i];
    m.sm_water_lower[i] = 0.0;
  }
  if (d > 1e-16) {
    const double phi = column_porosity(m, c);
    if (m.sm_water_cell[i] / d > phi) {
      const double excess = m.sm_water_cell[i] - phi * d;
      const double top_part = std::min(top, d);
      m.sm_water_top[i] = phi * top_part;
      m.sm_water_lower[i] = phi * (d - top_part);
      m.sm_water_cell[i] = phi * d;
      add_unsat_downward_flux(m, c, excess);
    }
  }
  return out;
}

void refresh_richards_column(model_state& m, int c) {
  const size_t i = size_t(c);
  if (i < m.dtr.size()) m.dtr[i] = std::min(m.dtr[i], 1.0 / 360.0);
  update_column_conductivity(m, c);
}

void book_aquifer_water_to_columns(model_state& m, double volume) { m.gw_to_unsat_event_volume -= volume; }

void book_waiting_direct_evaporation(model_state& m, double area) {
  if (m.direct_evap_cell.size() <= size_t(m.cell_count)) return;
  for (int c = 1; c <= m.cell_count; c++) {
    m.direct_evap_volume_total += m.direct_evap_cell[size_t(c)] * area / 100.0;
    m.direct_evap_cell[size_t(c)] = 0.0;
  }
}

}  // namespace pluvo
