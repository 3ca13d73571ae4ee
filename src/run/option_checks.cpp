// Checks that the project's options fit together, and fixes the time step and write intervals.
#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "common/error_state.hpp"
#include "input/input_options.hpp"
#include "input/project_cards.hpp"
#include "input/run_parameters.hpp"
#include "output/output_options.hpp"
#include "quality/quality_options.hpp"
#include "record/model_state.hpp"
#include "run/run_phases.hpp"

namespace pluvo {

namespace {

// Mapping-table ids of the tables that can stand in for cards.
const int evapotranspiration_table = 8;
const int groundwater_table = 17;

// Code of the message that names what GW_SIMULATION lacks.
const int32_t groundwater_needs_error_code = 141;

// Prints a warning now and lets the checks go on.
void warn_now(int32_t code) {
  error_state.error_code = code;
  report_error(error_state);
}

// The checks up to the infiltration schemes; 0 when all pass.
int32_t check_methods(model_state& m) {
  const bool long_term = m.long_term != 0;
  const infiltration_scheme& soil = *m.infiltration;
  const bool et_table = m.grid_table_presence[evapotranspiration_table] != 0;
  if (m.manning_n_flag && m.roughness_map_on) return 6;
  if (long_term && m.et_calc_penman_on && m.long_term_deardorff_on) return 7;
  if ((m.hmet_surfaways_flag && (m.hmet_samson_flag || m.hmet_kal_flag)) || (m.hmet_kal_flag && m.hmet_samson_flag)) return 8;
  if (long_term && !m.et_calc_penman_on && !m.long_term_deardorff_on) return 9;
  if (m.precip_on && m.uniform_rain_on) return 10;
  if (m.uniform_rain_on && (m.rain_intensity == 0.0 || m.uniform_rain_duration == 0.0)) return 11;
  if (long_term && !m.infiltration->holds_soil_water) return 20;
  const bool et_maps = soil.evaporates_from_surface && !et_table;
  if (long_term && !m.albedo_map_on && et_maps) return 21;
  if (long_term && m.et_calc_penman_on && et_maps) {
    if (!m.vheight_map_on) return 22;
    if (!m.tcoeff_map_on) return 23;
    if (!m.canopy_map_on) return 24;
    if (!m.wilting_point_map_on) return 25;
  }
  if (const int32_t refused = refuses_inputs(soil, m)) return refused;
  // A scheme with its own soil types takes its soil properties from its own table.
  if (soil.reads_soil_types) clear_soil_map_flags(m);
  // The soil's constituents are set up and fed by the overland transport.
  if (m.soil_con_trans && !m.overland_transport_on) return 139;
  // The constituent layers' thickness, porosity and water come from the other schemes' soil
  // stores; a Richards column has none of them.
  if (m.soil_con_trans && !soil.keeps_constituent_layers) return 140;
  return 0;
}

int32_t check_channels(model_state& m) {
  if (m.chan_preiss_on == 1) return 35;
  settle_channel_sediment_option(m);
  return 0;
}

// The aquifer starts from its water table and bottom and moves with the water that the soil
// above it passes down: without them it would be asked for and never simulated.
int32_t check_groundwater_needs(const model_state& m) {
  if (!m.gw_simulation) return 0;
  std::vector<std::string> missing;
  if (!m.water_table_flag || m.water_table_file.empty()) missing.emplace_back("WATER_TABLE");
  if (m.aquifer_bottom_file.empty()) missing.emplace_back("AQUIFER_BOTTOM");
  if (!m.infiltration->holds_soil_water)
    missing.emplace_back("one of INF_REDIST, INF_LAYERED_SOIL and INF_RICHARDS");
  if (missing.empty()) return 0;
  std::string names;
  for (size_t k = 0; k < missing.size(); ++k)
    names += (k == 0 ? "" : k + 1 == missing.size() ? " and " : ", ") + missing[k];
  error_state.error_file_name = names;
  return groundwater_needs_error_code;
}

int32_t check_groundwater(model_state& m) {
  if (int32_t code = check_groundwater_needs(m)) return code;
  if (!m.gw_simulation_on) return 0;
  const bool gw_table = m.grid_table_presence[groundwater_table] != 0;
  if (m.gw_porosity_map_flag == 1 && m.gw_unif_porosity_flag == 1) return 38;
  if (!m.gw_porosity_map_flag && !m.gw_unif_porosity_flag && !gw_table) warn_now(39);
  if (m.gw_hycond_map_flag == 1 && m.gw_unif_hycond_flag == 1) return 40;
  // Reported now, so the checks after it are still made.
  if (!m.gw_hycond_map_flag && !m.gw_unif_hycond_flag && !gw_table) warn_now(41);
  if (m.sacramento_flag) return 42;
  return 0;
}

int32_t check_coupling(model_state& m) {
  if (m.qir) {
    message_out("Running PLUVO in QIR environment\n");
    if (m.omba_flag) message_out("PLUVO will share data with OMBA through file: %s\n", m.omba_control_file.c_str());
    if (m.qir_event_num_flag) message_out("This is an event call of PLUVO by QIR, qir_event_num=%d\n", m.qir_event_num);
  }
  if (m.qir && !m.omba_flag) return 43;
  if (m.qir_event_num_flag && m.qir_event_num < 0) return 44;
  if (m.qir && m.gw_simulation_on) return 45;
  if (m.omba_flag && !m.qir) return 46;
  return 0;
}

// Everything of one list the project asks for, named in one message under the list's code, so
// that a run never reports success for work it did not do.
int32_t check_requests(const model_state& m, std::span<const unbuilt_request> list, int32_t code) {
  std::string names;
  for (const unbuilt_request& u : list)
    if (u.asked(m)) names += std::string("  ") + u.name + ": " + u.what + "\n";
  if (names.empty()) return 0;
  error_state.error_file_name = names;
  return code;
}

// What this version does not offer stops the run, every such card named.
int32_t check_unbuilt(const model_state& m) { return check_requests(m, unoffered_requests(), unoffered_error_code); }

// The temperature-index models keep the pack's accounting their own way and the hybrid model
// its own: one pack cannot follow both, and a run of both would melt nothing.
bool one_snow_model(const model_state& m) {
  const char* index_card = m.nwsrfs_snow ? "NWSRFS_SNOW" : m.nwsrfs_snow_w_rad ? "NWSRFS_SNOW_W_RAD" : nullptr;
  if (!index_card || !m.hy_snow) return true;
  stop_run("Error: Project cards %s and HY_SNOW ask for two snow models, the temperature index and the hybrid "
           "energy balance; a snowpack follows one.  Remove one of the two cards.\n",
           index_card);
  return false;
}

// An event call is QIR's: without QIR the run would look for its event and step on a clock and a
// soil QIR never set up.
bool event_call_within_qir(const model_state& m) {
  if (!m.qir_event_num_flag || m.qir) return true;
  stop_run("Error: Project card QIR_EVENT_NUM asks for one event of a QIR run, and no card QIR says the run is "
           "within QIR.  Add QIR (with OMBA), or remove QIR_EVENT_NUM.\n");
  return false;
}

// Erosion always writes the outlet's sediment hydrograph: without a file name for it the run would
// stop at the first open, naming no card.
bool erosion_names_its_outlet_file(const model_state& m) {
  if (!m.soil_erosion_flag || !m.outlet_sed_flux_file.empty()) return true;
  stop_run("Error: Project card SOIL_EROSION asks for overland erosion, and no card OUTLET_SED_FLUX names the file "
           "its outlet sediment hydrograph is written to.  Add OUTLET_SED_FLUX with a file name.\n");
  return false;
}

void stop_with(int32_t code) {
  error_state.error_code = code;
  error_state.error_terminate = 1;
}

// A number that is not finite, or a step longer than the run, would pass the checks below
// unseen (every comparison with NaN is false) and make a run of nonsense.
bool card_numbers_usable(const model_state& m) { return time_cards_valid(m); }

}  // namespace

void validate_project_options(model_state& m) {
  if (!map_folders_present(m) || !one_snow_model(m)) return;
  int32_t code = check_methods(m);
  if (code == 0) code = check_channels(m);
  if (code == 0) code = check_groundwater(m);
  if (code == 0) code = check_coupling(m);
  if (code == 0 && (!event_call_within_qir(m) || !erosion_names_its_outlet_file(m))) return;
  // What is not built is named whatever else is wrong; the checks above still settle the
  // switches they own.
  const int32_t unbuilt = check_unbuilt(m);
  if (unbuilt != 0) code = unbuilt;
  if (code != 0) error_state.error_code = code;
}

void check_time_options(model_state& m) {
  if (!card_numbers_usable(m)) return;
  // A snow calibration's many runs are silenced from here on; the set-up's own lines are out.
  m.console_quiet_on = m.super_quiet || m.snow_calibrate == 1;
  if (m.snow_calibrate == 1) m.quiet_on = 1;
  settle_storm_step_card(m);
  m.time_step = std::min(m.timestep, m.st_time_step);
  if (m.time_step <= 0.001) return stop_with(52);
  if (!fit_aquifer_step_to_loop(m)) return;

  copy_grid_and_length_cards(m);
  default_write_frequencies(m);
  set_write_steps(m);

  if (const int32_t code = copy_outlet_and_site_cards(m)) return stop_with(code);
  m.qout_cfs_on = m.qout_cfs;
  m.quiet_on = m.quiet;
  if (m.long_term && !m.gmt_flag) return stop_with(58);

  size_mask_to_project(m);
}

}  // namespace pluvo
