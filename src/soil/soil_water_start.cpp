// The starting soil water of every cell, its infiltration state, and the starting volumes in the
// soil and in the overland lakes.
#include <cstdio>

#include "common/error_state.hpp"
#include "common/parallel_fill.hpp"
#include "record/model_state.hpp"
#include "soil/infiltration_methods.hpp"
#include "soil/richards_columns.hpp"
#include "soil/soil_layers.hpp"
#include "soil/soil_phases.hpp"
#include "soil/soil_services.hpp"

namespace pluvo {

bool any_infiltration(const model_state& m) {
  return infiltrates(*m.infiltration);
}

namespace {

void reset_cell_infiltration(model_state& m, int32_t j) {
  clear_cell(m.infil_rate, j);
  clear_cell(m.infil_depth, j);
  clear_cell(m.infil_depth_prev, j);
  clear_cell(m.cum_infil_depth, j);
  clear_cell(m.unsat_downward_flux, j);
  if (method_keeps(m).node_columns) {
    if (holds(m.bound_type, j)) m.bound_type[size_t(j)] = 1;
    clear_cell(m.inf_rich, j);
  }
  if (method_keeps(m).redistributing_profile) {
    clear_cell(m.no_wat_prof, j);
    clear_cell(m.iter_pond_1, j);
    clear_cell(m.iter_n, j);
    clear_cell(m.iter_i_less_k, j);
    const double theta = m.initial_moisture_cell[size_t(j)];
    if (holds(m.redist_theta, j)) m.redist_theta[size_t(j)] = theta;
    if (holds(m.redist_surface_theta, j)) m.redist_surface_theta[size_t(j)] = theta;
    clear_cell(m.redist_depth, j);
  }
}

// Soil column of the cell, limited by a water table; a table at or above the ground
// saturates the cell and lets groundwater out at the surface.
void set_soil_column(model_state& m, int32_t j) {
  const size_t c = size_t(j);
  const layered_soil_entry* soil = method_keeps(m).layered_soil ? soil_class_of(m, j) : nullptr;
  clear_cell(m.yes_exfil, j);
  if (method_keeps(m).redistributing_profile)
    m.sm_depth_cell[c] = m.soil_moist_depth_cm;
  else if (soil)
    m.sm_depth_cell[c] = layer_thickness(*soil, 1) + layer_thickness(*soil, 2);
  if (!m.water_table_flag || !holds(m.elevgw, j)) return;
  const double table_depth = m.elevation[c] - m.elevgw[c];
  if (table_depth <= 0.0) {
    if (method_keeps(m).redistributing_profile) {
      m.initial_moisture_cell[c] = m.porosity_cell[c];
    } else if (soil) {
      for (int L = 1; L <= 3; ++L) m.THETA_ML[c][size_t(L)] = layer_porosity(*soil, L);
    }
    m.sm_depth_cell[c] = 0.0;
    if (!in_channel_lake(m, j)) {
      if (holds(m.yes_exfil, j)) m.yes_exfil[c] = 1;
      m.exfil_cells_present = 1;
    }
  } else {
    if (soil) m.soil_moist_depth_cm = layer_thickness(*soil, 1) + layer_thickness(*soil, 2);
    if (m.soil_moist_depth_cm / 100.0 > table_depth) m.sm_depth_cell[c] = table_depth * 100.0;
  }
}

void set_soil_water(model_state& m, int32_t j) {
  const size_t c = size_t(j);
  const double depth = m.sm_depth_cell[c];
  if (method_keeps(m).redistributing_profile) {
    const double theta = m.initial_moisture_cell[c];
    m.sm_water_cell[c] = depth * theta;
    if (depth > m.top_layer_depth_cm) {
      m.sm_water_top[c] = m.top_layer_depth_cm * theta;
      m.sm_water_lower[c] = (depth - m.top_layer_depth_cm) * theta;
    } else {
      m.sm_water_top[c] = depth * theta;
      m.sm_water_lower[c] = 0.0;
    }
  } else if (const layered_soil_entry* soil = soil_class_of(m, j); method_keeps(m).layered_soil && soil) {
    const std::array<double, 3> theta = {m.THETA_ML[c][1], m.THETA_ML[c][2], m.THETA_ML[c][3]};
    if (layer_thickness(*soil, 1) >= depth) {
      m.sm_water_top[c] = depth * theta[0];
      m.sm_water_lower[c] = 0.0;
    } else {
      m.sm_water_top[c] = layer_thickness(*soil, 1) * theta[0];
      m.sm_water_lower[c] = lower_layer_water(*soil, depth, theta[1]);
    }
    m.sm_water_cell[c] = m.sm_water_top[c] + m.sm_water_lower[c];
  }
  m.sm_volume_initial += m.sm_water_cell[c] / 100.0 * m.cell_size * m.cell_size;
}

bool soil_accounting_arrays_ready(const model_state& m) {
  const int32_t n = m.cell_count;
  if (!(holds(m.sm_depth_cell, n) && holds(m.sm_water_cell, n) && holds(m.sm_water_top, n) &&
        holds(m.sm_water_lower, n) && holds(m.elevation, n)))
    return false;
  if (method_keeps(m).redistributing_profile && !(holds(m.initial_moisture_cell, n) && holds(m.porosity_cell, n)))
    return false;
  if (method_keeps(m).layered_soil && !holds(m.THETA_ML, n)) return false;
  return true;
}

// The lake's starting water above each of its cells; false when a cell's ground stands
// above the lake's initial level.
bool add_overland_lake_water(model_state& m, int32_t j) {
  const int32_t lake = m.overland.oland_lake_mask[size_t(j)];
  if (lake < 1 || size_t(lake) >= m.overland.overland_lake_records.size()) return true;
  const double level = m.overland.overland_lake_records[size_t(lake)].initial_wse;
  const double depth = level - m.elevation[size_t(j)];
  if (depth < 0.0) {
    stop_run("\nWARNING: initial water surface elevation in lake %d is %f which is\n"
             "less than the land surface elevation in grid cell %d, %f.\n"
             "You should either raise your initial lake elevation or lower that grid\n"
             "cell elevation.  Program stopped.\n",
             lake, level, j, m.elevation[size_t(j)]);
    return false;
  }
  return true;
}

}  // namespace

bool start_soil_water(model_state& m) {
  const int32_t n = m.cell_count;
  m.sm_volume_initial = 0.0;
  default_top_and_mixing_layers(m);
  const bool accounting = m.soil_moisture_accounting_on && soil_accounting_arrays_ready(m);
  const bool redist_ready = !method_keeps(m).redistributing_profile || holds(m.initial_moisture_cell, n);
  // A restored state is the profile and stores the first run left: only its volumes are taken,
  // and the water table's marks on the cells where it stands at the ground.
  const bool restored = m.soil_state_restored != 0;
  if (restored && accounting) {
    for (int32_t j = 1; j <= n; ++j) {
      const size_t c = size_t(j);
      const bool moisture = holds(m.initial_moisture_cell, j);
      const double column = m.sm_depth_cell[c], theta = moisture ? m.initial_moisture_cell[c] : 0.0;
      set_soil_column(m, j);
      m.sm_depth_cell[c] = column;
      if (moisture) m.initial_moisture_cell[c] = theta;
      // The books of a continued run open with the stores it took up and the infiltrated water
      // they had not yet taken in.
      const double pending = holds(m.sm_infil_depth, j) ? m.sm_infil_depth[c] : 0.0;
      m.sm_volume_initial += (m.sm_water_cell[c] / 100.0 + pending) * m.cell_size * m.cell_size;
    }
  }
  for (int32_t j = 1; j <= n && !restored; ++j) {
    if (any_infiltration(m) && redist_ready) {
      reset_cell_infiltration(m, j);
      if (accounting) {
        set_soil_column(m, j);
        set_soil_water(m, j);
      }
    }
    if (method_keeps(m).layered_soil) clear_cell(m.wetdep, j);
  }
  return accounting && (restored || (any_infiltration(m) && redist_ready));
}

void book_starting_soil_volumes(model_state& m) {
  const int32_t n = m.cell_count;
  const double area = m.cell_size * m.cell_size;
  const bool accounting = m.soil_moisture_accounting_on && soil_accounting_arrays_ready(m);
  const bool restored = m.soil_state_restored != 0;
  m.subsurface_volume_initial = 0.0;
  m.soil_volume_initial_simple = 0.0;
  const bool gw = m.gw_simulation_on && holds(m.elevgw, n) && holds(m.bottom_elev, n) &&
                  holds(m.gw_porosity, n);
  const bool olakes = m.overland_lake_map_flag && holds(m.overland.oland_lake_mask, n) && holds(m.elevation, n);
  for (int32_t j = 1; j <= n; ++j) {
    const size_t c = size_t(j);
    if (olakes && !add_overland_lake_water(m, j)) return;
    if (method_keeps(m).node_columns && holds(m.numcells, j)) {
      const double column = column_water_cm(m, j) / 100.0 * area;
      m.subsurface_volume_initial += column;
      m.soil_volume_initial_simple += column;
    }
    // A continued run's soil opens its books with the water that had left the columns' bottoms and
    // waits for the aquifer's next step: the aquifer books it as it leaves the soil.
    if (restored && gw && holds(m.unsat_downward_flux, j)) {
      const double waiting = m.unsat_downward_flux[c] / 100.0 * area;
      m.subsurface_volume_initial += waiting;
      m.soil_volume_initial_simple += waiting;
      m.sm_volume_initial += waiting;
    }
    if (!accounting) continue;
    if (restored && holds(m.sm_infil_depth, j)) m.subsurface_volume_initial += m.sm_infil_depth[c] * area;
    const double exposed = gw ? exposed_zone_water(m, j) : 0.0;
    m.subsurface_volume_initial += (exposed + m.sm_water_cell[c]) / 100.0 * area;
  }
  if (m.soil_moisture_accounting_on) m.soil_volume_initial_simple = m.subsurface_volume_initial;
  // The Sacramento model holds the subsurface water of its run: its stores, and the water a run
  // taken up from a hotstart had infiltrated before the model's next hourly step.
  if (m.sacramento_flag && !m.sacramento_file.empty())
    m.subsurface_volume_initial = sac_subsurface_volume(m, m.watershed_area, n);
}

}  // namespace pluvo
