// The run parameters: the project file's options become the record's working settings.
#include <cmath>
#include <cstdio>

#include "common/checked_file.hpp"
#include "common/error_state.hpp"
#include "common/julian.hpp"
#include "common/process.hpp"
#include "common/replace_params.hpp"
#include "common/run_context.hpp"
#include "common/text_numbers.hpp"
#include "common/time_series.hpp"
#include "common/units.hpp"
#include "input/input_phases.hpp"
#include "input/mapping_tables.hpp"
#include "input/project_file.hpp"
#include "input/run_parameters.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

void check_mapping_table_cards(model_state& m) {
  if (m.mapping_table_flag) check_mapping_tables(m.mapping_table_file, m.grid_table_presence, m.silent_mode);
  if (m.st_mapping_table_flag)
    print_stream_index_tables(m.st_mapping_table_file, m.stream_table_presence, m.silent_mode);
}

void set_surface_maps(model_state& m) {
  const int* tables = m.grid_table_presence;
  // A ROUGHNESS table stands in for the card: with MANNING_N too the option checks refuse the pair.
  m.roughness_map_on = m.roughness_flag || tables[map_table::roughness];
  // So do the RETENTION and AREA_REDUCTION tables, as the bare card would (the map readers take
  // the table when no file is named).
  if (tables[map_table::retention]) m.reten_depth_flag = 1;
  if (tables[map_table::area_reduction]) m.area_reduction_flag = 1;
  const int et_table = tables[map_table::evapotranspiration];
  m.albedo_map_on = m.albedo_flag || et_table;
  m.vheight_map_on = m.vheight_flag || et_table;
  m.tcoeff_map_on = m.tcoeff_flag || et_table;
  m.canopy_map_on = m.canopy_flag || et_table;
  m.wilting_point_map_on = m.wilting_point_flag || et_table;
  m.wetland_on = tables[map_table::wetlands];
}

// Penman evapotranspiration and the seasonal retention act in long-term runs alone; the
// seasonal months hold only when SEASONAL_RS gives a spring month (else 0: by the latitude).
void set_long_term_options(model_state& m) {
  const bool long_term = m.long_term != 0;
  m.et_calc_penman_on = long_term && m.et_calc_penman;
  m.seasonal_rs_on = long_term ? m.seasonal_rs : 0;
  const bool months_given = m.seasonal_rs_on == 1 && m.seasonal_rs_spring > 0;
  m.rs_spring_month = months_given ? m.seasonal_rs_spring : 0;
  m.rs_fall_month = months_given ? m.seasonal_rs_fall : 0;
  m.rs_summer_start_month = months_given ? m.seasonal_rs_summer_start : 0;
  m.rs_summer_end_month = months_given ? m.seasonal_rs_summer_end : 0;
}

// Only a routed network has nodes whose concentrations and masses to write.
void set_channel_constituent_outputs(model_state& m) {
  const bool network = m.channel_routing->routes_network;
  m.con_location_on = network && m.out_con_location_flag;
  m.mass_location_on = network && m.out_mass_location_flag;
}

void set_soil_maps(model_state& m) {
  m.moisture_map_on = m.moisture_flag || m.mapping_table_flag;
  // The Green and Ampt schemes (as the soil settled them) and every long-term run take the Green
  // and Ampt table of the mapping tables.
  const bool green_ampt_family = m.infiltration->takes_green_ampt_maps || m.long_term;
  const int ga_table = green_ampt_family ? m.grid_table_presence[map_table::green_ampt_infiltration] : 0;
  m.conductivity_map_on = m.conductivity_flag || ga_table;
  m.capillary_map_on = m.capillary_flag || ga_table;
  m.porosity_map_on = m.porosity_flag || ga_table;
  m.pore_index_map_on = m.pore_index_flag || ga_table;
  m.residual_sat_map_on = m.residual_sat_flag || ga_table;
}

void set_precipitation_kind(model_state& m) {
  m.uniform_rain_on = 0;
  m.precip_on = 0;
  if (m.precip_type == 0) m.uniform_rain_on = 1;
  else if (m.precip_type == 1) m.precip_on = 1;
}

// Limits on the grid the ROWS and COLS cards may ask for, before any grid is allocated: a few
// hundred million cells is far beyond any watershed this model is run on.
constexpr int max_grid_extent = 1000000;
constexpr double max_grid_cells = 250e6;
constexpr double seconds_per_day = 86400.0;

bool finite_card(const char* card, double v, double low, double high, const char* range) {
  if (std::isfinite(v) && v >= low && v <= high) return true;
  return refuse_card(card, exact_text(v).c_str(), range);
}

}  // namespace

bool refuse_card(const char* card, const char* value, const char* range) {
  stop_run("Error: Project card %s gives %s; %s.\n", card, value, range);
  return false;
}

bool grid_size_cards_valid(const model_state& m) {
  char range[160];
  std::snprintf(range, sizeof range, "the grid must have 1 to %d rows and columns and at most %.0f cells",
                max_grid_extent, max_grid_cells);
  char value[64];
  if (m.mask_rows < 1 || m.mask_rows > max_grid_extent) {
    std::snprintf(value, sizeof value, "%d", m.mask_rows);
    return refuse_card("ROWS", value, range);
  }
  if (m.mask_cols < 1 || m.mask_cols > max_grid_extent) {
    std::snprintf(value, sizeof value, "%d", m.mask_cols);
    return refuse_card("COLS", value, range);
  }
  if (double(m.mask_rows) * double(m.mask_cols) > max_grid_cells) {
    std::snprintf(value, sizeof value, "%d x %d", m.mask_rows, m.mask_cols);
    return refuse_card("ROWS x COLS", value, range);
  }
  return finite_card("GRIDSIZE", m.cell_size, 1e-3, 1e6, "the cell size must be a number of metres from 0.001 to 1e+06");
}

bool time_cards_valid(const model_state& m) {
  const bool timed_run = !m.long_term && !m.qir;
  char value[64];
  if (timed_run && m.tot_time < 1) {
    std::snprintf(value, sizeof value, "%d", m.tot_time);
    return refuse_card("TOT_TIME", value, "the run length must be a whole number of minutes of at least 1");
  }
  // A zero step is left to the time-step check, which has its own message.
  const double longest = timed_run ? std::fmin(seconds_per_day, 60.0 * m.tot_time) : seconds_per_day;
  char range[160];
  std::snprintf(range, sizeof range, "the time step must be a number of seconds above 0 and at most %g%s", longest,
                timed_run && longest < seconds_per_day ? " (the run length, TOT_TIME)" : "");
  if (!finite_card("TIMESTEP", m.timestep, 0.0, longest, range)) return false;
  // A step the clock rounds to no time at all is no step (0 itself has its own message).
  if (m.timestep > 0.0 && m.timestep <= 0.001) {
    std::snprintf(value, sizeof value, "%s", exact_text(m.timestep).c_str());
    std::snprintf(range, sizeof range, "the time step must be a number of seconds above 0.001 and at most %g%s",
                  longest, timed_run && longest < seconds_per_day ? " (the run length, TOT_TIME)" : "");
    return refuse_card("TIMESTEP", value, range);
  }
  if (m.st_time_step != 0.0 && !finite_card("ST_TIME_STEP", m.st_time_step, 0.0, longest, range)) return false;
  // An interval of 0 or below takes its default; one whose count of steps an int cannot hold
  // is refused (the time-step check reports a step too short to count with).
  const double step = m.st_time_step >= 0.01 ? std::fmin(m.timestep, m.st_time_step) : m.timestep;
  // The weather of a long-term run is read when the clock is on the hour: a step that never
  // lands there would leave the run stepping past the end of its data for ever.
  if (m.long_term && step > 0.001 && std::fabs(std::round(3600.0 / step) * step - 3600.0) > 1e-6) {
    std::snprintf(value, sizeof value, "%s", exact_text(step).c_str());
    return refuse_card(step == m.timestep ? "TIMESTEP" : "ST_TIME_STEP", value,
                       "a long-term run reads its weather on the hour, so the time step must divide 3600 seconds "
                       "evenly");
  }
  // Nor may a start within an hour keep the clock off the hours: its minutes are whole steps.
  const double past_hour = step > 0.001 ? std::fmod(60.0 * m.start_minute, step) : 0.0;
  if (m.long_term && m.start_year != 0 && std::fmin(past_hour, step - past_hour) > 1e-6) {
    std::snprintf(value, sizeof value, "%d %d %d %d:%02d", m.start_year, m.start_month, m.start_day, m.start_hour,
                  m.start_minute);
    std::snprintf(range, sizeof range, "a long-term run reads its weather on the hour, so its start must lie a whole "
                  "number of time steps (%s seconds) after the hour", exact_text(step).c_str());
    return refuse_card("START_DATE/START_TIME", value, range);
  }
  const double longest_interval = step > 0.001 ? 2e9 * step / 60.0 : 1e9;
  std::snprintf(range, sizeof range, "the interval must be a number of minutes up to %g at this time step",
                longest_interval);
  if (!finite_card("HYD_FREQ", m.hyd_freq, -1e9, longest_interval, range) ||
      !finite_card("MAP_FREQ", m.map_freq, -1e9, longest_interval, range))
    return false;
  // An interval shorter than one step never comes round: the run would write no map, or a line
  // every step under an interval it was not asked for. (Within round-off, one step is one step.)
  if (m.hyd_freq > 0.0 && step > 0.001 && m.hyd_freq * 60.0 / step < 1.0 - 1e-9) {
    std::snprintf(value, sizeof value, "%s", exact_text(m.hyd_freq).c_str());
    std::snprintf(range, sizeof range, "the hydrograph interval must be at least one time step of %s seconds",
                  exact_text(step).c_str());
    return refuse_card("HYD_FREQ", value, range);
  }
  if (m.map_freq > 0 && step > 0.001 && m.map_freq * 60.0 / step < 1.0 - 1e-9) {
    std::snprintf(value, sizeof value, "%d", m.map_freq);
    std::snprintf(range, sizeof range, "the map interval must be at least one time step of %s seconds",
                  exact_text(step).c_str());
    return refuse_card("MAP_FREQ", value, range);
  }
  return finite_card("OUTSLOPE", m.outslope, -1e9, 1e9, "the outlet slope must be a finite number above 0") &&
         finite_card("LATITUDE", m.latitude, -1e9, 1e9, "the latitude must be a finite number of degrees") &&
         finite_card("LONGITUDE", m.longitude, -1e9, 1e9, "the longitude must be a finite number of degrees") &&
         finite_card("GMT", m.gmt, -24.0, 24.0, "the time offset must be a number of hours from -24 to 24");
}

namespace {

bool date_card(const char* card, int year, int month, int day, int hour, int minute) {
  if (is_calendar_date(year, month, day) && is_time_of_day(hour, minute)) return true;
  char value[96];
  std::snprintf(value, sizeof value, "%d %d %d %d:%02d", year, month, day, hour, minute);
  char range[160];
  std::snprintf(range, sizeof range, "it must be a real date of the years %d to %d and a time of day from 0:00 to 23:59",
                first_calendar_year, last_calendar_year);
  return refuse_card(card, value, range);
}

// A start date left out entirely is all zeros: events then take their dates from the rain file.
bool date_cards(const model_state& m) {
  const bool start_given = m.start_year != 0 || m.start_month != 0 || m.start_day != 0;
  if (start_given && !date_card("START_DATE/START_TIME", m.start_year, m.start_month, m.start_day, m.start_hour,
                                m.start_minute))
    return false;
  if (!start_given && !is_time_of_day(m.start_hour, m.start_minute))
    return date_card("START_TIME", 2000, 1, 1, m.start_hour, m.start_minute);
  if (m.end_year != 0 && !date_card("END_TIME", m.end_year, m.end_month, m.end_day, m.end_hour, m.end_minute))
    return false;
  return true;
}

bool rain_and_surface_cards(const model_state& m) {
  if (m.precip_type == 0) {
    if (m.rain_duration < 0) {
      char value[32];
      std::snprintf(value, sizeof value, "%d", m.rain_duration);
      return refuse_card("RAIN_DURATION", value, "the rain duration must be a number of minutes of at least 0");
    }
    if (!finite_card("RAIN_INTENSITY", m.rain_intensity, 0.0, max_rain_mm_per_h,
                     "the rain intensity must be a number of mm/h from 0 to 10000"))
      return false;
  }
  if (m.manning_n_flag && !finite_card("MANNING_N", m.manning_n, -1e9, 1e9, "Manning n must be a finite number above 0"))
    return false;
  if (m.unif_retention_flag &&
      !finite_card("RETENTION", m.retention, 0.0, 1e4, "the retention depth must be a number of mm from 0 to 10000"))
    return false;
  return true;
}

// The soil column of the moisture accounting, and the top layer within it (0 takes the column).
bool soil_depth_cards(const model_state& m) {
  const double column = m.soil_moist_depth;
  if (!(std::isfinite(column) && column > 0.0 && column <= 1000.0))
    return refuse_card("SOIL_MOIST_DEPTH", exact_text(column).c_str(),
                       "the depth of the soil column must be a number of metres above 0 and at most 1000");
  // A top layer deeper than the column leaves the column one store, which the soil routines handle.
  const double top = m.top_layer_depth;
  if (top == 0.0 || (std::isfinite(top) && top > 0.0 && top <= 1000.0)) return true;
  return refuse_card("TOP_LAYER_DEPTH", exact_text(top).c_str(),
                     "the depth of the top soil layer must be a number of metres above 0 and at most 1000");
}

// The bed's solids take 1 - porosity of its volume: a porosity of 1 or more would turn eroded
// or deposited sand into no depth or a negative one.
bool sediment_cards(const model_state& m) {
  if (std::isfinite(m.sed_porosity) && m.sed_porosity >= 0.0 && m.sed_porosity < 1.0) return true;
  return refuse_card("SED_POROSITY", exact_text(m.sed_porosity).c_str(), "the bed porosity must be a number from 0 up to, but not including, 1");
}

// The line sweeps of the aquifer move each head by this share of its change: 0 holds the
// aquifer still, and 2 or more lets the sweeps swing apart.
bool groundwater_cards(const model_state& m) {
  if (!m.gw_simulation) return true;
  if (std::isfinite(m.gw_relax_coeff) && m.gw_relax_coeff > 0.0 && m.gw_relax_coeff < 2.0) return true;
  return refuse_card("GW_RELAX_COEFF", exact_text(m.gw_relax_coeff).c_str(),
                     "the relaxation of the aquifer's line sweeps must be a number above 0 and below 2 (1 unless "
                     "given)");
}

// Snow water on the ground cannot start below none (a map's cells are checked as it is read).
bool snow_start_card(const model_state& m) {
  if (m.init_swe_depth_kind != 3) return true;
  return finite_card("INIT_SWE_DEPTH", m.init_swe_depth, 0.0, 1e12,
                     "the starting snow water equivalent must be a number of metres of at least 0 (or a map)");
}

// The seasonal factor compares the month with the four months within one calendar year, dormant
// up to spring and from fall on: a season that runs on past December (a southern-hemisphere order
// such as spring 10, fall 4) would leave every month dormant, and summer months out of order would
// ramp the wrong way.
bool seasonal_months(const model_state& m) {
  if (!m.seasonal_rs || m.seasonal_rs_spring < 1) return true;
  const int spring = m.seasonal_rs_spring, start = m.seasonal_rs_summer_start, end = m.seasonal_rs_summer_end,
            fall = m.seasonal_rs_fall;
  if (spring <= start && start <= end && end <= fall && spring < fall) return true;
  stop_run("Error: Project cards SEASONAL_RS_SPRING, SEASONAL_RS_SUMMER_START, SEASONAL_RS_SUMMER_END and "
           "SEASONAL_RS_FALL give %d, %d, %d and %d; the months must follow one another within the calendar year, "
           "spring at most the summer's start, the start at most its end, the end at most fall, and spring before "
           "fall (each card from 1 to 12; a season that runs on past December cannot be given).\n",
           spring, start, end, fall);
  return false;
}

// A depth of soil and starting concentrations cannot be below none.
bool quality_cards(const model_state& m) {
  if (!finite_card("MIXING_LAYER_DEPTH", m.mixing_layer_depth, 0.0, 1000.0,
                   "the depth of the soil mixing layer must be a number of metres from 0 to 1000"))
    return false;
  if (!m.tvx_state) return true;
  const char* const range = "a starting concentration must be a number of g/m3 of at least 0 (or a map, or nothing "
                            "for the mapping table's)";
  for (int k = 0; k < tvx_water_count; ++k) {
    const tvx_init_entry& ov = m.tvx_state->ov_init[k];
    if (ov.kind == 3 && !finite_card(ov_init_cards[k], ov.value, 0.0, 1e300, range)) return false;
    const tvx_init_entry& st = m.tvx_state->st_init[k];
    if (st.kind == 3 && !finite_card(st_init_cards[k], st.value, 0.0, 1e300, range)) return false;
  }
  return true;
}

// The dates and values the reading itself takes over are checked here; the grid and time cards
// where the run takes them up (grid_size_cards_valid, time_cards_valid).
bool card_numbers_valid(const model_state& m) {
  return date_cards(m) && rain_and_surface_cards(m) && sediment_cards(m) && groundwater_cards(m) &&
         soil_depth_cards(m) && snow_start_card(m) && seasonal_months(m) && quality_cards(m);
}

}  // namespace

bool read_project_cards(const char* project_file, model_state& m) {
  if (!m.optimize_on && process_index == 0 && m.super_quiet != 1 && m.silent_mode != 1)
    std::printf("reading run parameters from project file: %s\n", project_file);
  m.project_file_path = project_file ? project_file : "";
  read_project_file(project_file, m, m, m, m.silent_mode);
  if (m.project_open_error) {
    set_error(3);
    return false;
  }
  // A reader error is reported already; the cards of a project that did not read whole are
  // never checked, so nothing is worked out from them.
  if (error_state.error_terminate || !card_numbers_valid(m)) return false;
  if (m.pause) pause_on_exit = true;
  if (m.map_type == 4) {
    set_error(5);
    return false;
  }
  check_mapping_table_cards(m);
  // A long-term project called by QIR is set up as one (its weather, snow and soil stores) and
  // then run event by event: what happens once its events are read follows continuous_run_on.
  m.continuous_run_on = m.long_term && !m.qir;
  set_surface_maps(m);
  set_long_term_options(m);
  set_precipitation_kind(m);
  m.retention_value = m.unif_retention_flag ? m.retention : 0.0;
  return true;
}

void finish_run_parameters(model_state& m) {
  set_soil_maps(m);
  set_channel_constituent_outputs(m);
  // The soil a constituent moves through is the one an infiltration scheme keeps: its layers,
  // their porosity and the water entering them.
  if (m.soil_con_trans && m.ov_con_trans && !infiltrates(*m.infiltration)) {
    stop_run("Error: SOIL_CON_TRANS needs an infiltration scheme (GREEN_AMPT, INF_REDIST or INF_LAYERED_SOIL):\n"
             "without one there is no soil for the constituents.  Add one or remove the card.\n");
    return;
  }
  if (!m.super_quiet && process_index == 0 && m.silent_mode != 1) std::printf("\nfinished reading project file\n");
}

void print_startup_information(model_state& m, const char* project_file) {
  if (!m.summary_fp.is_open()) return;
  std::FILE* out = m.summary_fp.stream;
  std::fputs("\n\n", out);
  std::fputs("_________PLUVO start-up information________\n", out);
  std::fprintf(out, "Run parameters read from VOK project file: %s\n", project_file);
  const run_context& context = current_run_context();
  if (context.replace_pairs_active) print_replacement_values(context, m.summary_fp, m.silent_mode);
}

}  // namespace pluvo
