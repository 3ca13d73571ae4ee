// The input family's part of the option checks and of the clock's start.
#include "input/input_options.hpp"

#include <cmath>
#include <cstdio>

#include "common/alloc.hpp"
#include "common/checked_file.hpp"
#include "common/console.hpp"
#include "common/error_state.hpp"
#include "common/process.hpp"
#include "record/model_state.hpp"

namespace pluvo {

void clear_soil_map_flags(model_state& m) {
  m.moisture_map_on = 0;
  m.conductivity_map_on = 0;
  m.capillary_map_on = 0;
  m.porosity_map_on = 0;
  m.pore_index_map_on = 0;
  m.residual_sat_map_on = 0;
}

void settle_storm_step_card(model_state& m) {
  if (m.snow_calibrate == 1 || m.st_time_step < 0.01) m.st_time_step = m.timestep;
}

bool fit_aquifer_step_to_loop(model_state& m) {
  if (!m.gw_simulation_on) return true;
  // A longer step that is not a whole number of loop steps is never reached, and the aquifer
  // would stop between storms.
  if (!(m.gw_timestep <= m.time_step ||
        std::fabs(std::round(m.gw_timestep / m.time_step) * m.time_step - m.gw_timestep) <= 1e-6)) {
    char aquifer[64], loop[64];
    std::snprintf(aquifer, sizeof aquifer, "%g", m.gw_timestep);
    std::snprintf(loop, sizeof loop, "%g", m.time_step);
    stop_run("Error: Project card GW_TIMESTEP gives %s; the aquifer steps on passes of the time loop, so its step "
             "must be a whole multiple of the time step (%s %s seconds).\n",
             aquifer, m.time_step == m.timestep ? "TIMESTEP" : "ST_TIME_STEP", loop);
    return false;
  }
  // Nor can it step more often than the loop passes: a shorter step (the one-second default among
  // them) would never be reached, and the aquifer would never move. It steps with the loop.
  if (m.gw_timestep < m.time_step) m.gw_timestep = m.time_step;
  return true;
}

void copy_grid_and_length_cards(model_state& m) {
  m.project_rows = m.rows;
  m.project_cols = m.cols;
  m.total_time_min = m.tot_time;
}

void default_write_frequencies(model_state& m) {
  if (m.hyd_freq <= 0.0) {
    m.hyd_freq = 60.0;
    error_state.error_code = 55;  // a warning: the checks go on
    report_error(error_state);
  }
  if (m.map_freq == 0) {
    m.map_freq = 360;
    if (echo_on_console(m))
      console_warning("No MAP_FREQ, maps every 6 hours",
                      "Warning: Write solution time step not specified, defaulting to 6 hours.\n");
  }
}

int32_t copy_outlet_and_site_cards(model_state& m) {
  m.outlet_slope = m.outslope;
  m.outlet_row = m.outrow;
  m.outlet_col = m.outcol;
  if (m.outlet_slope < 1e-9) return 56;

  m.site_latitude = m.latitude;
  m.cell_size = m.gridsize;
  m.site_longitude = m.longitude;
  // A centroid left at zero was never given; sites west of Greenwich or south of the
  // equator have negative coordinates and are as valid as any other.
  if (m.long_term && (std::fabs(m.site_latitude) < 0.01 || std::fabs(m.site_longitude) < 0.01 ||
                         std::fabs(m.site_latitude) > 90.0 || std::fabs(m.site_longitude) > 180.0))
    return 57;
  m.gmt_offset = m.gmt;
  return 0;
}

void size_mask_to_project(model_state& m) {
  m.mask_rows = m.project_rows;
  m.mask_cols = m.project_cols;
}

void size_input_grids(model_state& m) {
  // A small grid's arrays, these first, fit on one huge page of the heap.
  constexpr int64_t small_grid_places = 16384;
  if (int64_t(m.mask_rows) * m.mask_cols <= small_grid_places) small_blocks_on_huge_page();
  m.cell_number_grid.resize(m.mask_rows, m.mask_cols, 0);
  m.data_grid.resize(m.mask_rows, m.mask_cols, 0);
}

void close_overland_lake_file(model_state& m) { checked_file_close(m.overland_lake_data_fp); }

void set_lake_bed_exchange(model_state& m, bool on) { m.lake_gw_exchange_on = on ? 1 : 0; }

// The OPTIMIZE card's file, or the default name when the card gives none.
void name_optimize_output(model_state& m) {
  const bool named = m.optimize_flag && !m.optimize_file.empty();
  m.optimize_output_file_name = named ? m.optimize_file : "pluvo_optim.out";
}

}  // namespace pluvo
