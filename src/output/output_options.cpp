// The output family's part of the option checks.
#include "output/output_options.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>

#include "common/checked_file.hpp"
#include "common/console.hpp"
#include "common/error_state.hpp"
#include "common/file_plan.hpp"
#include "common/output_places.hpp"
#include "common/text_numbers.hpp"
#include "output/map_series.hpp"
#include "output/output_phases.hpp"
#include "record/model_state.hpp"
#include "record/tvx_state.hpp"

namespace pluvo {

namespace {

// Whole steps of length step_s in the given minutes: a count within round-off of a whole number is
// that number (13 minutes of 13 s steps are 60 steps, not 59), any other is cut to the whole steps
// below it; cut is set then.
int32_t steps_in(double minutes, double step_s, bool& cut) {
  const double exact = minutes * 60.0 / step_s;
  const double whole = std::round(exact);
  cut = std::fabs(exact - whole) > 1e-9 * whole;
  return static_cast<int32_t>(cut ? std::floor(exact) : whole);
}

// An interval cut to whole steps is said once, with the interval the outputs then keep.
void warn_of_cut_interval(const model_state& m, const char* card, double minutes, int32_t steps,
                          const char* outputs) {
  const std::string text = format_text(
      "Warning: Card %s gives %s minutes, not a whole number of time steps of %s seconds: %s every %d "
      "step(s), that is every %g minutes.\n",
      card, exact_text(minutes).c_str(), exact_text(m.time_step).c_str(), outputs, steps,
      double(steps) * m.time_step / 60.0);
  const std::string kind = std::string(card) + " not a whole number of steps, cut to whole steps";
  if (echo_on_console(m))
    console_warning(kind.c_str(), "%s", text.c_str());
  else
    note_console_warning(kind.c_str(), text.c_str());
}

bool is_directory(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_directory(path, ec);
}

}  // namespace

void set_write_steps(model_state& m) {
  bool cut = false;
  m.hyd_write_steps = steps_in(m.hyd_freq, m.time_step, cut);
  if (cut)
    warn_of_cut_interval(m, "HYD_FREQ", m.hyd_freq, m.hyd_write_steps,
                         "the outlet hydrograph and the other line-per-time files are written");
  m.map_write_steps = steps_in(m.map_freq, m.time_step, cut);
  if (cut) warn_of_cut_interval(m, "MAP_FREQ", m.map_freq, m.map_write_steps, "the maps are written");
}

bool channel_discharge_mapped(const model_state& m) { return m.chan_discharge_flag && m.channel_routing->routes_network; }

bool infiltration_rate_mapped(const model_state& m) { return m.rate_of_infil_flag && infiltrates(*m.infiltration); }

std::vector<numbered_map> numbered_maps(const model_state& m) {
  const bool erosion = m.soil_erosion_flag != 0, snow = m.long_term != 0, nutrients = m.nutrients != 0;
  const std::string& moisture = m.surf_moist_file;
  const bool moisture_in_folder = !moisture.empty() && (moisture.back() == '/' || moisture.back() == '\\');
  return {
      {"DEPTH", m.depth_flag != 0, &m.depth_file, "depth"},
      {"SNOW_SWE_FILE", snow && m.snow_swe_file_flag, &m.snow_swe_file, "swe"},
      {"SNOW_SD_FILE", snow && m.snow_sd_file_flag, &m.snow_sd_file, "sd"},
      {"DISCHARGE", m.discharge_flag != 0, &m.discharge_file, "discharge"},
      {"DIS_RAIN", m.dis_rain_flag != 0, &m.dis_rain_file, "rain"},
      {"INF_DEPTH", m.inf_depth_flag != 0, &m.inf_depth_file, "infdep"},
      {"RATE_OF_INFIL", infiltration_rate_mapped(m), &m.rate_of_infil_file, "infrate"},
      {"SURF_MOIST", m.surf_moist_flag != 0, &m.surf_moist_file, moisture_in_folder ? "surf" : "smoist"},
      {"MAX_SED_FLUX", erosion && m.max_sed_flux_flag, &m.max_sed_flux_file, "max_sed_flux"},
      {"GW_OUTPUT", m.gw_simulation_on && m.gw_head_maps_on, &m.gw_output_file, "gw_head"},
      {"GW_RECHARGE_CUM", m.gw_recharge_cum_flag != 0, &m.gw_recharge_cum_file, "gwrechargecum"},
      {"GW_RECHARGE_INC", m.gw_recharge_inc_flag != 0, &m.gw_recharge_inc_file, "gwrechargeinc"},
      {"NET_SED_VOLUME", erosion && m.net_sed_volume_flag, &m.net_sed_volume_file, "net_sed_volume"},
      {"VOL_SED_SUSP", erosion && m.vol_sed_susp_flag, &m.vol_sed_susp_file, "vol_sed_susp"},
      {"SNOW_TEMP", snow && m.snow_temp_flag, &m.snow_temp_file},
      {"TOTAL_OV_N", nutrients && m.total_ov_n_flag, &m.total_ov_n_file},
      {"TOTAL_OV_P", nutrients && m.total_ov_p_flag, &m.total_ov_p_file},
  };
}

bool numbered_maps_written(const model_state& m) {
  const std::vector<numbered_map> maps = numbered_maps(m);
  if (std::any_of(maps.begin(), maps.end(), [](const numbered_map& map) { return map.on; })) return true;
  if (m.contam_map_writer_count > 0) return true;
  return m.tvx_state && std::any_of(std::begin(m.tvx_state->out_ov), std::end(m.tvx_state->out_ov),
                                    [](const tvx_output_entry& e) { return e.flag == 1; });
}

std::string numbered_map_name(const std::string& folder, const char* base, int n) {
  char number[16];
  std::snprintf(number, sizeof number, "%04d.asc", n);
  return directory_prefix(folder) + base + "." + number;
}

bool map_folders_present(const model_state& m, bool files_too) {
  if (!m.map_type_zero_on) return true;
  // Found only when the first grid is written, a missing folder would stop the run after it started.
  for (const numbered_map& map : numbered_maps(m)) {
    // A card without a name writes its maps under their base names in the project's folder.
    if (!map.on || map.folder->empty()) continue;
    const std::string path = output_folder_path(*map.folder);
    std::error_code ec;
    if (!files_too && !is_directory(path) && std::filesystem::exists(path, ec)) continue;
    if (!is_directory(path)) {
      // A folder not made is told apart from a file in its place: the user's fix differs.
      const bool there = std::filesystem::exists(path, ec);
      stop_run("Error: Card %s gives %.1000s, which %s: under MAP_TYPE 0 the card names the folder its "
               "numbered maps are written into. No file was opened.\n",
               map.card, map.folder->c_str(), there ? "is not a folder" : "is not there");
      return false;
    }
    if (const std::string fault = folder_fault(path); !fault.empty()) {
      stop_run("Error: Card %s names the folder %.1000s, which %s. No file was opened.\n", map.card,
               map.folder->c_str(), fault.c_str());
      return false;
    }
  }
  return true;
}

void check_output_folders(model_state& m) {
  if (!map_folders_present(m, false)) return;
  std::set<std::string> folder_cards;  // under MAP_TYPE 0 a map card names a folder, checked above
  if (m.map_type_zero_on)
    for (const numbered_map& map : numbered_maps(m)) {
      folder_cards.insert(map.card);
      // Its maps go inside, numbered: cards may share the folder, in a batch too.
      if (map.on && !map.folder->empty()) plan_output_folder(map.card, *map.folder);
      // A file another card names as one of those maps would be written over, or lost to the
      // clean-up of the series before the first step.
      if (map.on && map.base) plan_numbered_series(map.card, numbered_map_name(*map.folder, map.base, 1));
    }
  for (const card_file_name& f : m.files_named) {
    // A card whose value is a folder writes into it (numbered grids) or names files beside it (a
    // base name); one that opens it as a file is refused by the opener, naming the card.
    if (!f.output || folder_cards.count(f.card) || is_directory(output_file_path(f.name))) continue;
    if (!output_place_usable(f.card, f.name)) return;
  }
}

}  // namespace pluvo
