// The project-file reader and the handlers of the cards with forms of their own.
#include "input/project_file.hpp"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/checked_file.hpp"
#include "common/console.hpp"
#include "common/elevation_series.hpp"
#include "common/error_state.hpp"
#include "common/line_reader.hpp"
#include "common/output_places.hpp"
#include "common/process.hpp"
#include "common/replace_params.hpp"
#include "common/run_context.hpp"
#include "common/text_numbers.hpp"
#include "common/time_series.hpp"
#include "input/card_values.hpp"
#include "input/input_phases.hpp"
#include "input/project_card_table.hpp"
#include "input/project_cards.hpp"
#include "input/xy_input_files.hpp"

namespace pluvo {

namespace {


constexpr int max_thread_count = 1024;

// A file a card reads while the project file is read: one that cannot be opened, or no regular
// file (a folder opens but holds no lines, a FIFO blocks the read, a device never ends it), stops
// the run naming the card.
bool card_file_readable(const char* card, const std::string& name) {
  const std::string path = planned_file_path(name, 'r');
  const char* kind = path.empty() ? nullptr : non_regular_kind(path);
  if (!path.empty() && !kind) return true;
  stop_run("Error: Project card %s names the file %.1000s, which %s%s.\n", card, name.empty() ? "(none)" : name.c_str(),
           kind ? "is " : "cannot be opened", kind ? kind : "");
  return false;
}

bool is_folder(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

constexpr const char* ignored_keywords[] = {"vok", "metric", "simulation_input"};

// Rows by code; codes without a keyword stay null.
const std::array<const project_card*, highest_card_code + 1>& cards_by_code() {
  static const auto table = [] {
    std::array<const project_card*, highest_card_code + 1> t{};
    for (const project_card& c : project_card_table())
      if (c.form != card_form::ignored && !t[c.code]) t[c.code] = &c;
    return t;
  }();
  return table;
}

std::string lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Codes by lower-case keyword: a keyword matches only as a whole token, in any case. Calibration
// reads the project file once per model run, so the lookup is a hash, not a table walk.
const std::unordered_map<std::string, int>& codes_by_keyword() {
  static const auto codes = [] {
    std::unordered_map<std::string, int> m;
    for (const project_card& c : project_card_table()) m.emplace(lowered(c.keyword), c.code);
    return m;
  }();
  return codes;
}

// The next argument of a card line: a file name or word, quotes removed; "" when absent.
std::string take_token(char* line) {
  char token[token_buffer_size];
  if (!next_token(line, token)) return std::string();
  return token;
}


int take_int(char* line) {
  int value = 0;
  next_int(line, value);
  return value;
}

double take_double(char* line) {
  double value = 0.0;
  next_double(line, value);
  return value;
}

// A token is a number when all of it is a finite one; "inf.asc", "nanaimo.asc" or "1.5x" are map
// names, not numbers (one that names no file stops the run when its map is read).
bool token_number(const std::string& token, double& value) {
  double v = 0.0;
  if (token.empty() || !read_whole_real(token.data(), token.data() + token.size(), v) || !std::isfinite(v))
    return false;
  value = v;
  return true;
}

// The first n characters of word and of a reference word, lowered, are equal.
bool prefix_matches(const std::string& word, const char* reference, std::size_t n) {
  const std::string a = lowered(word.substr(0, n));
  return a.size() == n && a.compare(0, n, reference, n) == 0;
}

// Value kinds of the cards that take a number or a map: 1 map file, 2 no argument, 3 number.
void read_uniform_or_map(char* line, tvx_init_entry& entry) {
  const std::string token = take_token(line);
  double value = 0.0;
  if (token.empty()) {
    entry.kind = 2;
  } else if (token_number(token, value)) {
    entry.kind = 3;
    entry.value = value;
  } else {
    entry.kind = 1;
    entry.file = token;
  }
}

// The table keeps each nutrient card family in consecutive codes, in constituent order: a card's
// place in its family is its code less the family's first.
const char* nutrient_card_kind(int code) {
  if (code == card_code("AQ_ENV")) return "AQ_ENV";
  if (code <= card_code("OV_DISPERSION")) return "OV_INIT_XXX";
  if (code <= card_code("ST_INIT_DO")) return "ST_INIT_XXX";
  if (code < card_code("OUT_ST_NO2")) return "OUT_OV_XXX";
  if (code < card_code("OUT_HYD_NO2")) return "OUT_ST_XXX";
  return "OUT_HYD_XXX";
}

bool is_nutrient_object_card(int code) {
  return code == card_code("AQ_ENV") || (code >= card_code("OV_INIT_NO2") && code <= card_code("ST_INIT_DO")) ||
         (code >= card_code("OUT_OV_NO2") && code <= card_code("OUT_HYD_DO"));
}

// Cards that write into the nutrient data object. False stops the reading.
bool apply_nutrient_card(int code, char* line, option_files_block& o) {
  if (!o.tvx_state) {
    set_error(79, nutrient_card_kind(code));
    return false;
  }
  tvx_object& t = *o.tvx_state;
  if (code == card_code("AQ_ENV")) {
    t.aq_env.aq_env_file = take_token(line);
  } else if (code <= card_code("OV_DISPERSION")) {
    read_uniform_or_map(line, t.ov_init[code - card_code("OV_INIT_NO2")]);
  } else if (code <= card_code("ST_INIT_DO")) {
    read_uniform_or_map(line, t.st_init[code - card_code("ST_INIT_NO2")]);
  } else {
    tvx_output_entry& e = code < card_code("OUT_ST_NO2")    ? t.out_ov[code - card_code("OUT_OV_NO2")]
                          : code < card_code("OUT_HYD_NO2") ? t.out_st[code - card_code("OUT_ST_NO2")]
                                                            : t.out_hyd[code - card_code("OUT_HYD_NO2")];
    e.flag = 1;
    e.file = take_token(line);
  }
  return true;
}

// What a family's handler made of a card: not one of its own, taken, or taken and the reading
// must stop.
enum class card_taken { not_its_own, taken, stop };

// The run's dates, its folders, threads and console, and the files read at once: a time
// series, the replacement pairs.
card_taken apply_run_control_card(int code, char* line, card_blocks& b) {
  option_files_block& o = b.o;
  run_parameters_block& r = b.r;
  switch (code) {
    case card_code("START_DATE"):
      r.start_year = take_int(line);
      r.start_month = take_int(line);
      r.start_day = take_int(line);
      break;
    case card_code("START_TIME"):
      r.start_hour = take_int(line);
      r.start_minute = take_int(line);
      break;
    case card_code("END_TIME"):
      r.end_year = take_int(line);
      r.end_month = take_int(line);
      r.end_day = take_int(line);
      r.end_hour = take_int(line);
      r.end_minute = take_int(line);
      break;
    case card_code("QIR_EVENT_NUM"): {
      int value = 0;
      o.qir_event_num = next_int(line, value) ? value : -1;
      o.qir_event_num_flag = 1;
      break;
    }
    case card_code("TIME_SERIES_FILE"): {
      const std::string file = take_token(line);
      if (card_file_readable("TIME_SERIES_FILE", file)) load_time_series_file(file.c_str());
      break;
    }
    case card_code("REPLACE_PARAMS"): {
      const std::string file = take_token(line);
      if (card_file_readable("REPLACE_PARAMS", file) && read_replace_param_file(current_run_context(), file.c_str()) != 0)
        stop_run("Error: Project card REPLACE_PARAMS: the pair file %.1000s could not be read whole.\n", file.c_str());
      break;
    }
    case card_code("REPLACE_VALS"): {
      const std::string file = take_token(line);
      if (card_file_readable("REPLACE_VALS", file)) read_replace_value_file(current_run_context(), file.c_str());
      break;
    }
    case card_code("REPLACE_LINE"):
      current_run_context().run_index = take_int(line) - 1;
      break;
    case card_code("REPLACE_FOLDER"): {
      // A bare card would make the file-system root the output folder.
      const std::string dir = take_token(line);
      if (dir.empty()) break;
      // Outputs sent to a folder that is not there, or cannot take them, would be lost: the run
      // stops before it writes anything.
      const std::string place = !is_folder(dir) && is_folder(project_directory + dir) ? project_directory + dir : dir;
      if (const std::string fault = folder_fault(place); !fault.empty()) {
        stop_run("Error: Project card OUTPUT_FOLDER names the folder %.1000s, which %s. No output was written.\n",
                 dir.c_str(), fault.c_str());
        break;
      }
      set_output_directory(dir);
      break;
    }
    case card_code("PROJECT_FOLDER"): {
      const std::string folder = take_token(line);
      if (!folder.empty()) set_project_directory(folder, folder.size());
      break;
    }
    case card_code("SUPER_QUIET"):
      o.super_quiet = 1;
      quiet_console = true;
      break;
    case card_code("NUM_THREADS"): {
      // A team of no threads cannot run, and one far beyond any machine only wastes memory.
      const std::string token = take_token(line);
      long long n = 0;
      if (!read_whole_int64(token.data(), token.data() + token.size(), n) || n < 1 || n > max_thread_count) {
        stop_run("Error: Project card NUM_THREADS gives %.100s; the thread count must be a whole number from 1 to "
                 "%d.\n",
                 token.empty() ? "nothing" : token.c_str(), max_thread_count);
        return card_taken::stop;
      }
      set_thread_count(int(n));
      message_out("Setting the thread level to %d.\n", int(n));
      break;
    }
    default: return card_taken::not_its_own;
  }
  return card_taken::taken;
}

// Settings the run only echoes to the console, and the grids' units.
card_taken apply_echoed_setting_card(int code, char* line, card_blocks& b) {
  run_parameters_block& r = b.r;
  switch (code) {
    case card_code("ALPHA"): message_out("Alpha = %lf\n", take_double(line)); break;
    case card_code("BETA"): message_out("Beta = %lf\n", take_double(line)); break;
    case card_code("THETA"): message_out("Theta = %lf\n", take_double(line)); break;
    case card_code("CHANNEL_GRIDSIZE"): message_out("Channel grid size = %lf\n", take_double(line)); break;
    case card_code("Q_MIN"): message_out("Minimum channel flow = %lf\n", take_double(line)); break;
    case card_code("CHANNEL_DELTAT"): message_out("Channel time step = %d\n", take_int(line)); break;
    case card_code("DRAIN_TIME"): message_out("Drainage time = %d\n", take_int(line)); break;
    case card_code("N_LINKS"): message_out("Number of links = %d\n", take_int(line)); break;
    case card_code("MAX_NODES"): message_out("Number of nodes = %d\n", take_int(line)); break;
    case card_code("UNITS"):
      r.units = take_int(line);
      message_out("Units flag = %d\n", r.units);
      break;
    default: return card_taken::not_its_own;
  }
  return card_taken::taken;
}

// The rain, the hourly weather and the snow.
card_taken apply_weather_card(int code, char* line, card_blocks& b) {
  option_files_block& o = b.o;
  precip_options_block& p = b.p;
  switch (code) {
    case card_code("PRECIP_UNIF"): p.precip_type = 0; break;
    case card_code("PRECIP_FILE"):
      p.precip_type = 1;
      p.precip_file = take_token(line);
      break;
    case card_code("RAIN_INV_DISTANCE"): p.rain_interp = 0; break;
    case card_code("RAIN_THIESSEN"): p.rain_interp = 1; break;
    case card_code("HMET_SURFAWAYS"):
    case card_code("HMET_SAMSON"):
    case card_code("HMET_KAL"):
    case card_code("HMET_ASCII"):
      o.hmet_file = take_token(line);
      (code == card_code("HMET_SURFAWAYS") ? o.hmet_surfaways_flag
       : code == card_code("HMET_SAMSON")  ? o.hmet_samson_flag
       : code == card_code("HMET_KAL")     ? o.hmet_kal_flag
                                   : o.hmet_ascii_flag) = 1;
      break;
    case card_code("HMET_OROG_GAGES"):
      o.hmet_orog_gages_file = take_token(line);
      o.hmet_orog_gages_flag = 1;
      o.orogvar_hmet = 1;
      break;
    case card_code("INIT_SWE_DEPTH"): {
      const std::string token = take_token(line);
      double value = 0.0;
      if (token_number(token, value)) {
        o.init_swe_depth_kind = 3;
        o.init_swe_depth = value;
      } else {
        o.init_swe_depth_kind = 1;
        o.init_swe_depth_file = token;
      }
      break;
    }
    case card_code("SNOW_SWE_FILE"):
      o.snow_swe_file_flag = 1;
      o.snow_swe_file = take_token(line);
      break;
    case card_code("SNOW_SD_FILE"):
      o.snow_sd_file_flag = 1;
      o.snow_sd_file = take_token(line);
      break;
    case card_code("SNOW_TEMP"):
      o.snow_temp_flag = 1;
      o.snow_temp_file = take_token(line);
      break;
    default: return card_taken::not_its_own;
  }
  return card_taken::taken;
}

// The overland scheme, the lakes and low spots on the land, and the water the surface holds.
card_taken apply_surface_card(int code, char* line, card_blocks& b) {
  option_files_block& o = b.o;
  switch (code) {
    case card_code("OVERTYPE"): {
      const std::string token = take_token(line);
      const std::string word = lowered(token);
      double value = 0.0;
      if (token.empty()) break;
      if (read_whole_real(token.data(), token.data() + token.size(), value) && value == std::floor(value) &&
          std::fabs(value) <= 1e6) {
        const int number = int(value);
        o.overtype = overland_method(number);  // a number without a scheme is refused with the schemes
      } else if (word == "explicit") {
        o.overtype = overland_method::explicit_faces;
      } else if (word == "ade") {
        o.overtype = overland_method::ade;
      } else if (word == "ade-pc") {
        o.overtype = overland_method::ade_pc;
      } else {
        // Any other word would leave the scheme the user did not choose.
        return refuse_card("OVERTYPE", token.c_str(), overtype_range) ? card_taken::taken : card_taken::stop;
      }
      break;
    }
    case card_code("M_LAKE"):
      o.m_lake = take_double(line);
      break;
    case card_code("LOWSPOT_FILE"):
      o.lowspot_file = take_token(line);
      o.lowspot_file_flag = 1;
      break;
    case card_code("OVERLAND_LAKE_FILE"): o.overland_lake_file = take_token(line); break;
    case card_code("ELEV_SERIES_FILE"): {
      const std::string file = take_token(line);
      if (card_file_readable("ELEV_SERIES_FILE", file)) read_elevation_series_file(file.c_str());
      break;
    }
    case card_code("RETEN_DEPTH"): {
      const std::string token = take_token(line);
      double value = 0.0;
      if (token.empty()) {
        o.reten_depth_flag = 1;
        break;
      }
      o.reten_depth_file = token;
      if (token_number(token, value)) {
        console_warning("RETEN_DEPTH with a number, taken as the uniform retention",
                        "Warning: Incorrect use of RETEN_DEPTH card\n  Usage: RETEN_DEPTH <filename>-or-\n"
                        "RETENTION <value>  -or-\nRETEN_DEPTH \n  Using %lf for the uniform retention "
                        "depth\n\n",
                        value);
        o.unif_retention_flag = 1;
        o.retention = value;
      } else {
        o.reten_depth_flag = 1;
      }
      break;
    }
    case card_code("RETENTION"):
      o.retention = take_double(line);
      o.unif_retention_flag = 1;
      break;
    case card_code("INTERCEPTION"):
      o.interception_coeff_flag = 1;
      o.storage_capacity_flag = 1;
      break;
    case card_code("AREA_REDUCTION"):
      o.area_reduction_file = take_token(line);
      o.area_reduction_flag = 1;
      break;
    default: return card_taken::not_its_own;
  }
  return card_taken::taken;
}

// The soil's starting moisture, its layers, Richards' options and the frozen ground.
card_taken apply_soil_card(int code, char* line, card_blocks& b) {
  option_files_block& o = b.o;
  switch (code) {
    case card_code("MOISTURE"): {
      const std::string token = take_token(line);
      if (!token.empty()) o.moisture_file = token;
      o.moisture_flag = 1;
      break;
    }
    case card_code("SOIL_LAYER_INPUT_FILE"): o.soil_layer_input_file = take_token(line); break;
    case card_code("RICHARDS_K_OPTION"): {
      const std::string word = take_token(line);
      if (prefix_matches(word, "geometric", 4)) o.richards_k_option = 2;
      else if (prefix_matches(word, "arithmetic", 4)) o.richards_k_option = 1;
      break;
    }
    case card_code("RICHARDS_C_OPTION"): {
      const std::string word = take_token(line);
      if (prefix_matches(word, "havercamp", 4)) o.richards_c_option = 2;
      else if (prefix_matches(word, "brooks", 4)) o.richards_c_option = 1;
      break;
    }
    case card_code("RICHARDS_UPPER_OPTION"): {
      const std::string word = take_token(line);
      if (prefix_matches(word, "green_ampt", 4)) o.richards_upper_option = 2;
      else if (prefix_matches(word, "average", 4)) o.richards_upper_option = 3;
      else o.richards_upper_option = 0;
      break;
    }
    case card_code("PERMAFROST_GIPL"):
      o.permafrost_gipl = take_token(line);
      o.permafrost_gipl_flag = 1;
      break;
    case card_code("MULTI_LAYER_INFIL_GIPL"):
      o.permafrost_gipl = take_token(line);
      o.multi_layer_infil_gipl_flag = 1;
      break;
    default: return card_taken::not_its_own;
  }
  return card_taken::taken;
}

// The channel routing and its hotstarts.
card_taken apply_channel_card(int code, char* line, card_blocks& b) {
  option_files_block& o = b.o;
  run_parameters_block& r = b.r;
  switch (code) {
    case card_code("CHAN_PREISS"): r.chan_method = channel_method::preissmann; break;
    case card_code("CHAN_DRAIN"): r.chan_method = channel_method::drain; break;
    case card_code("CHAN_EXPLIC"):
      r.chan_method = channel_method::explicit_routing;
      o.non_ortho_channels = 1;
      break;
    case card_code("CHAN_MESH"): r.chan_method = channel_method::mesh; break;
    case card_code("CHAN_BACKWATER"): r.chan_method = channel_method::backwater; break;
    case card_code("EXPLIC_BACKWATER"):
    case card_code("WRITE_CHAN_HOTSTART"):
      (code == card_code("EXPLIC_BACKWATER") ? o.explic_backwater_flag : o.write_chan_hotstart_flag) = 1;
      o.chan_hotstart_out_file = take_token(line);
      break;
    case card_code("EXPLIC_HOTSTART"):
    case card_code("READ_CHAN_HOTSTART"):
      (code == card_code("EXPLIC_HOTSTART") ? o.explic_hotstart_flag : o.read_chan_hotstart_flag) = 1;
      o.chan_hotstart_in_file = take_token(line);
      break;
    default: return card_taken::not_its_own;
  }
  return card_taken::taken;
}

// The boundaries: the aquifer's boundary file, the XY boundary inputs and the boundary points the
// run writes (and the PAXL dataset's file, which has no effect).
card_taken apply_boundary_card(int code, char* line, card_blocks& b) {
  option_files_block& o = b.o;
  if (code >= card_code("XYBDYINPUT_OVDEP") && code <= card_code("XYBDYINPUT_OV_STAGE_INTERP")) {
    read_xy_boundary_input(code, take_token(line).c_str(), o);
    // Stream inputs are matched to nodes but not applied: the run names them.
    if (code == card_code("XYBDYINPUT_STFLOW") || code == card_code("XYBDYINPUT_STTIMESERIES"))
      o.cards_without_effect.push_back(code);
    if (code == card_code("XYBDYINPUT_OVDEP") || code == card_code("XYBDYINPUT_OVDEPTHINTERP") ||
        code == card_code("XYBDYINPUT_OV_STAGE_INTERP")) {
      o.ov_boundary = 1;
      o.xybdy_ov_input_on = 1;
      if (code == card_code("XYBDYINPUT_OV_STAGE_INTERP")) o.xybdy_ov_stage_on = 1;
    }
    return card_taken::taken;
  }
  switch (code) {
    case card_code("GW_BOUNDFILE"): {
      const std::string token = take_token(line);
      if (!token.empty()) o.gw_boundfile_file = token;
      break;
    }
    case card_code("PAXL_FILE"): o.paxl_file = take_token(line); break;
    case card_code("XYBDYOUTPUT_PTS"):
    case card_code("XYBDYOUTPUT_MASK"):
      o.xybdyoutput_flag = 1;
      o.xybdyoutput_is_mask = code == card_code("XYBDYOUTPUT_MASK") ? 1 : 0;
      o.xybdyoutput_file = take_token(line);
      break;
    case card_code("XYBDYOUTPUT_OVDEP"): o.xybdyoutput_ovdep_file = take_token(line); break;
    case card_code("XYBDYOUTPUT_GWHEAD"): o.xybdyoutput_gwhead_file = take_token(line); break;
    case card_code("XYBDYOUTPUT_STFLOW"): o.xybdyoutput_stflow_file = take_token(line); break;
    default: return card_taken::not_its_own;
  }
  return card_taken::taken;
}

// The nutrients: their switch, the soils' nutrient forms, the soil's partition coefficients and
// the nutrient object's cards.
card_taken apply_nutrient_option_card(int code, char* line, card_blocks& b) {
  option_files_block& o = b.o;
  if (is_nutrient_object_card(code)) return apply_nutrient_card(code, line, o) ? card_taken::taken : card_taken::stop;
  if (code >= card_code("NO2_KM") && code <= card_code("DP_KM")) {
    if (o.tvx_soil_km_koc.empty()) o.tvx_soil_km_koc.assign(12, 0.0);
    o.tvx_soil_km_koc[code - card_code("NO2_KM")] = take_double(line);
    return card_taken::taken;
  }
  if (code >= card_code("NO2_KOC") && code <= card_code("DP_KOC")) {
    if (o.tvx_soil_km_koc.empty()) o.tvx_soil_km_koc.assign(12, 0.0);
    o.tvx_soil_km_koc[6 + code - card_code("NO2_KOC")] = take_double(line);
    return card_taken::taken;
  }
  switch (code) {
    case card_code("NUTRIENTS"):
      o.nutrients = 1;
      o.tvx_state.reset(new (std::nothrow) tvx_object());
      break;
    case card_code("SOILS_TVX_P"): o.soils_tvx_p = 2; break;
    case card_code("SOILS_TVX_C"): o.soils_tvx_c = 2; break;
    case card_code("SOILS_TVX_N"): o.soils_tvx_n = 2; break;
    default: return card_taken::not_its_own;
  }
  return card_taken::taken;
}

// What a calibration compares and how it scores.
card_taken apply_calibration_card(int code, char* line, card_blocks& b) {
  option_files_block& o = b.o;
  switch (code) {
    case card_code("CALIB_COMP_DATA"):
      if (std::strncmp(line, "DAILY", 5) == 0) {
        o.calib_comp_data = 0;
      } else if (std::strncmp(line, "EVENT", 5) == 0) {
        o.calib_comp_data = 1;
      } else {
        o.calib_comp_data = 2;
        set_error(103);
        return card_taken::stop;
      }
      break;
    case card_code("CALIB_OBJ_FUNC"):
      if (std::strcmp(line, "RMSE") == 0) {
        o.calib_obj_func = 0;
      } else if (std::strcmp(line, "HMLE") == 0) {
        o.calib_obj_func = 1;
      } else {
        o.calib_obj_func = 2;
        set_error(104);
        return card_taken::stop;
      }
      break;
    default: return card_taken::not_its_own;
  }
  return card_taken::taken;
}

// The cards with forms of their own, each taken by its family's handler. False stops the reading.
bool apply_special_card(int code, char* line, card_blocks& b) {
  using family_handler = card_taken (*)(int, char*, card_blocks&);
  constexpr family_handler families[] = {&apply_nutrient_option_card, &apply_boundary_card, &apply_run_control_card,
                                         &apply_echoed_setting_card,  &apply_weather_card,  &apply_surface_card,
                                         &apply_soil_card,            &apply_channel_card,  &apply_calibration_card};
  for (const family_handler apply : families) {
    const card_taken taken = apply(code, line, b);
    if (taken != card_taken::not_its_own) return taken == card_taken::taken;
  }
  // Recognised cards without an effect: the run names them.
  b.o.cards_without_effect.push_back(code);
  return true;
}

// Every file a card names goes into the run's file plan, whatever the card does with it; a
// number in a file's place is a value.
void note_named_file(const project_card& card, const char* line, option_files_block& o) {
  std::vector<char> copy(line, line + std::strlen(line) + 1);
  const std::string name = take_token(copy.data());
  double value = 0.0;
  // Only a whole token is a number: "0001_w.hyd" (a numbered run's output name) is a file.
  if (name.empty() || (card.io == card_io::input && token_number(name, value))) return;
  o.files_named.push_back({card.keyword, name, card.io == card_io::output});
}

// Stores a card's argument into the field its form names and sets its flag. False stops
// the reading.
bool apply_card(const project_card& card, char* line, card_blocks& b) {
  if (card.io != card_io::none) note_named_file(card, line, b.o);
  if (card.form == card_form::special) return apply_special_card(card.code, line, b);
  if (card.form == card_form::infiltration_method) choose_infiltration_method(card, b);
  if (card.flag.present()) *card.flag.in(b) = 1;
  if (card.name.present()) *card.name.in(b) = take_token(line);
  if (card.integer.present()) *card.integer.in(b) = take_int(line);
  if (card.real.present()) *card.real.in(b) = take_double(line);
  return true;
}

// Every field 0 or empty, then the reader's own defaults.
void set_reader_defaults(card_blocks& b) {
  b.o = option_files_block{};
  b.o.xybdyoutput_is_mask = 0;
  b.r = run_parameters_block{};
  b.r.latitude = 0.0;
  b.r.longitude = 0.0;
  b.p = precip_options_block{};
  b.p.rain_interp = 0;

  option_files_block& o = b.o;
  o.m_river = 1.0;
  o.m_lake = 10.0;
  o.event_min_q = 0.1;
  o.soil_moist_depth = 0.4;
  o.max_courant_number = 0.04;
  o.overtype = overland_method::ade;
  o.richards_weight = 1.0;
  o.richards_dtheta_max = 0.0025;
  o.richards_k_option = 2;
  o.richards_iter_max = 1;
  o.richards_upper_option = 1;
  o.aquifer_delta_z = -999.9;
  o.soil_erosion = 1;
  o.gw_timestep = 1.0;
  o.gw_lsor_con = 0.00001;
  // Each sweep moves the heads by this share of its change: 0 would hold the aquifer still.
  o.gw_relax_coeff = 1.0;
  o.single_unsat_sat = 0.75;
  o.kinetics_timestep_factor = 1.0;
  o.x_freq = -1;
  o.xwin_width = 1000;
  o.xwin_height = 660;
  o.qir_event_num = -1;
  o.calib_comp_data = 2;
  o.calib_obj_func = 2;
  o.chan_ph = 7.2;
  o.cfgi_index = 83.0;
  o.cfgi_k = 0.5;
}

bool is_format_line(const char* line) {
  return std::strcmp(line, "PLUVOPROJECT") == 0 || std::strcmp(line, "FLUMOXPROJECT") == 0;
}

bool is_comment_line(const char* line) {
  while (*line == ' ' || *line == '\t' || *line == ',') ++line;
  return *line == '#';
}

// The first line names the format; the message says what it held instead, and where.
void reject_format(checked_file& file, const char* name, const char* first_line) {
  checked_file_close(file);
  // The mark is invisible when the line is printed: it is named instead.
  if (first_line && std::strncmp(first_line, "\xEF\xBB\xBF", 3) == 0)
    stop_run("File Does not Appear to be a Valid PLUVO/FLUMOX Project file\n"
             "Its first line must be PLUVOPROJECT (or FLUMOXPROJECT), alone and in upper case; %s begins with a "
             "UTF-8 byte-order mark (the bytes EF BB BF), which an editor writes when it saves \"UTF-8 with BOM\". "
             "Save the file as plain UTF-8 or ASCII.\n"
             "PLUVO Terminating....\n",
             name);
  else if (first_line)
    stop_run("File Does not Appear to be a Valid PLUVO/FLUMOX Project file\n"
             "Its first line must be PLUVOPROJECT (or FLUMOXPROJECT), alone and in upper case; the first line of "
             "%s is \"%.60s\".\n"
             "PLUVO Terminating....\n",
             name, first_line);
  else
    stop_run("File Does not Appear to be a Valid PLUVO/FLUMOX Project file\n"
             "Its first line must be PLUVOPROJECT (or FLUMOXPROJECT), alone and in upper case; %s is empty.\n"
             "PLUVO Terminating....\n",
             name);
}

}  // namespace

int classify_project_card(char* line, int silent, std::string* unknown) {
  char token[token_buffer_size];
  if (!next_token(line, token)) return ignored_card_code;
  const std::string word = lowered(token);
  if (word[0] == '#') return ignored_card_code;
  for (const char* k : ignored_keywords)
    if (word == k) return ignored_card_code;
  const auto& codes = codes_by_keyword();
  if (const auto found = codes.find(word); found != codes.end()) return found->second;
  if (silent != 1 && process_index == 0)
    message_out("Warning: unknown card found in the project file: %s\n", word.c_str());
  if (unknown) *unknown = token;
  return ignored_card_code;
}

void read_project_file(const char* name, option_files_block& files, run_parameters_block& run,
                       precip_options_block& precip, int silent) {
  card_blocks b{files, run, precip};
  run.project_open_error = 0;
  checked_file file;
  if (!checked_file_open(file, name, 'r')) {
    std::fprintf(stderr, "Error opening project file named: %s\n", name);
    run.project_open_error = 1;
    return;
  }
  std::vector<char> buffer(line_buffer_size);
  char* line = buffer.data();
  // Lines may end in CR LF, as in every other input: the reader drops the '\r'.
  const bool read = read_line(line, file) != 0;
  if (!read || !is_format_line(line)) {
    reject_format(file, name, read ? line : nullptr);
    return;
  }
  set_reader_defaults(b);

  int line_number = 1;
  // A line whose replacement keys were filled in raises the count of substitutions.
  int32_t substitutions = current_run_context().replace_count;
  // Card lines read before keys were filled in, which may hold a key of REPLACE cards below them.
  struct unfilled_line {
    int number;
    const char* keyword;
    std::string text;
  };
  std::vector<unfilled_line> unfilled;
  while (read_line(line, file)) {
    ++line_number;
    const bool keys_filled = current_run_context().replace_pairs_active;
    const bool replaced = current_run_context().replace_count != substitutions;
    substitutions = current_run_context().replace_count;
    if (std::strlen(line) > static_cast<std::size_t>(project_line_max) && !is_comment_line(line)) {
      stop_run("Error: line %d of the project file %s is longer than %d characters.\n", line_number, name,
               project_line_max);
      break;
    }
    std::string unknown;
    const int code = classify_project_card(line, silent, &unknown);
    if (!unknown.empty()) files.unknown_cards.push_back(unknown);
    if (code == ignored_card_code) continue;
    const project_card* card = cards_by_code()[code];
    if (!card) continue;
    // The value is checked on a copy of the arguments, which the card's storing consumes.
    std::vector<char> arguments(line, line + std::strlen(line) + 1);
    if (!keys_filled && std::strchr(line, '[')) unfilled.push_back({line_number, card->keyword, line});
    if (!apply_card(*card, line, b) || run_must_end()) break;
    if (!card_value_holds(*card, arguments.data(), replaced, line_number, name)) break;
    if (std::string extra = extra_card_values(*card, arguments.data()); !extra.empty()) {
      if (silent != 1 && process_index == 0) message_out("Warning: %s.\n", extra.c_str());
      files.cards_with_extra_values.push_back(std::move(extra));
    }
    substitutions = current_run_context().replace_count;  // a value file read by the card resets it
  }
  checked_file_close(file);
  if (error_state.error_terminate) return;
  for (const unfilled_line& u : unfilled)
    for (const replace_pair& p : current_run_context().replace_pair_list)
      if (u.text.find(p.key) != std::string::npos) {
        refuse_unfilled_key(u.keyword, u.number, name, p.key);
        return;
      }
}

void find_project_folder(const char* name) {
  checked_file file;
  if (!checked_file_open(file, name, 'r')) {
    std::fprintf(stderr, "Error opening project file named: %s\n", name);
    return;
  }
  std::vector<char> buffer(line_buffer_size);
  char* line = buffer.data();
  while (read_line(line, file)) {
    // The format line is no card: the run's own read checks it.
    if (is_format_line(line)) continue;
    if (classify_project_card(line, 0) != card_code("PROJECT_FOLDER")) continue;
    const std::string dir = take_token(line);
    if (!dir.empty()) set_project_directory(dir, dir.size());
    checked_file_close(file);
    return;
  }
  checked_file_close(file);
  // Both separators mark a folder, so a Unix path finds its project directory too.
  const std::string path = name;
  const std::size_t last = path.find_last_of("/\\");
  if (last != std::string::npos) set_project_directory(path, last + 1);
}

}  // namespace pluvo
