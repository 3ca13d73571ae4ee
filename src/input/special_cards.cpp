// The cards with forms of their own, one handler per card family.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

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
#include "input/card_arguments.hpp"
#include "input/input_phases.hpp"
#include "input/project_card_table.hpp"
#include "input/xy_input_files.hpp"

namespace pluvo {

namespace {

constexpr int max_thread_count = 1024;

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

// A calibration puts its own values into its pairs, and a batch gives each run its own line of the
// value file: the project's card that would set them is passed over, saying so. True when it is.
bool set_by_the_caller(const char* card) {
  const run_context& context = current_run_context();
  if (context.pairs_from_caller) {
    console_warning("Replacement cards passed over in a calibration",
                    "Warning: Project card %s is passed over: the calibration puts its own values into the keys of "
                    "its pair file.\n",
                    card);
    return true;
  }
  if (context.line_from_caller && std::strcmp(card, "REPLACE_LINE") == 0) {
    console_warning("REPLACE_LINE passed over in a batch",
                    "Warning: Project card REPLACE_LINE is passed over: run %d of the batch takes line %d of the value "
                    "file.\n",
                    context.run_number, context.run_index + 1);
    return true;
  }
  return false;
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
      if (set_by_the_caller("REPLACE_PARAMS")) break;
      if (card_file_readable("REPLACE_PARAMS", file) && read_replace_param_file(current_run_context(), file.c_str()) != 0)
        stop_run("Error: Project card REPLACE_PARAMS: the pair file %.1000s could not be read whole.\n", file.c_str());
      break;
    }
    case card_code("REPLACE_VALS"): {
      const std::string file = take_token(line);
      if (set_by_the_caller("REPLACE_VALS")) break;
      if (card_file_readable("REPLACE_VALS", file)) read_replace_value_file(current_run_context(), file.c_str());
      break;
    }
    case card_code("REPLACE_LINE"):
      if (!set_by_the_caller("REPLACE_LINE")) current_run_context().run_index = take_int(line) - 1;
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

// Of RAIN_INV_DISTANCE and RAIN_THIESSEN the later decides: the earlier, given and undone, is
// a card no process uses, and the run names it.
void choose_rain_interp(card_blocks& b, int interp) {
  const int code = interp == 0 ? card_code("RAIN_INV_DISTANCE") : card_code("RAIN_THIESSEN");
  const int other = interp == 0 ? card_code("RAIN_THIESSEN") : card_code("RAIN_INV_DISTANCE");
  std::vector<int>& undone = b.o.cards_without_effect;
  undone.erase(std::remove(undone.begin(), undone.end(), code), undone.end());
  if ((b.rain_interp_cards & (2 >> interp)) && std::find(undone.begin(), undone.end(), other) == undone.end())
    undone.push_back(other);
  b.rain_interp_cards |= 1 << interp;
  b.p.rain_interp = interp;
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
    case card_code("RAIN_INV_DISTANCE"): choose_rain_interp(b, 0); break;
    case card_code("RAIN_THIESSEN"): choose_rain_interp(b, 1); break;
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

}  // namespace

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

}  // namespace pluvo
