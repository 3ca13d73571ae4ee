// The open event carried through a hotstart: the cycle's stage, the position in the event's rain
// and the event's books, written in full digits beside the clock so that a run split inside a
// storm continues the storm instead of dropping or raining it again.
#include "run/hotstart_event_books.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "common/console.hpp"
#include "common/error_state.hpp"
#include "hydromet/hydromet_phases.hpp"
#include "quality/carried_constituents.hpp"
#include "record/model_state.hpp"
#include "run/clock.hpp"
#include "run/hotstart_state.hpp"
#include "soil/soil_services.hpp"

namespace pluvo {

namespace {

using carried::largest;
using carried::single;
using carried::value;
using carried::most_count;

// A figure the event counts from the mark a run total had as it began: what the event has taken
// of the total is carried, and the mark is set that far below the continuation's total.
carried_store since(const char* name, double& mark, const double& total) {
  return single(name, -largest, largest, [&mark, &total] { return total - mark; },
              [&mark, &total](double v) { mark = total - v; });
}

// Per-cell figures of the event (cells 1..n). Where the event's close books the cells' sum into
// a run total as well, the part the first run booked already is taken off the continuation's
// total, so that each run's total holds its own part and the event the whole.
carried_store per_cell(model_state& m, const char* name, std::vector<double>& v, double lo, double hi,
                       double* booked_total = nullptr, double to_m3 = 0.0) {
  const size_t n = size_t(m.cell_count);
  carried_store s;
  s.name = name;
  s.per_cell = true;
  s.lo = lo;
  s.hi = hi;
  s.entries = [&v, n] { return v.size() > n ? n : size_t(0); };
  s.make = [&v, n](size_t entries) {
    if (entries != n) return false;
    if (v.size() <= n) v.assign(n + 1, 0.0);
    return true;
  };
  s.get = [&v](size_t e, int) { return v[e + 1]; };
  s.set = [&v, booked_total, to_m3](size_t e, int, double x) {
    if (booked_total) *booked_total -= (x - v[e + 1]) * to_m3;
    v[e + 1] = x;
  };
  return s;
}

// An event's volume, m3: finite and within what the grid can hold (a column of the most water
// on every cell), either way (a store the event found empty books a rounding below zero).
carried_store volume(const model_state& m, const char* name, double& v) {
  const double area = std::max({m.watershed_area, double(m.cell_count) * m.cell_size * m.cell_size, 1.0});
  const double most = area * carried::most_water;
  return value(name, v, -most, most);
}

// The event's figures at the hydrograph points, where the continuation keeps them too.
carried_store points(const char* name, std::vector<double>& v) {
  carried_store s;
  s.name = name;
  s.lo = -largest;
  s.hi = largest;
  s.entries = [&v] { return v.size(); };
  s.make = [](size_t) { return true; };
  s.get = [&v](size_t e, int) { return v[e]; };
  s.set = [&v](size_t e, int, double x) {
    if (e < v.size()) v[e] = x;
  };
  return s;
}

void cycle_books(model_state& m, std::vector<carried_store>& s) {
  s.push_back(single("event_stage", 0, 4, [&m] { return double(int(m.stage)); },
                   [&m](double v) { m.stage = event_stage(int(v)); }));
  s.push_back(value("event_number", m.event_number, 0, most_count));
  s.push_back(value("event_start", m.event_start, -largest, largest));
  s.push_back(value("event_step_count", m.event_step_count, 0, most_count));
  s.push_back(value("awaiting_first_rain", m.awaiting_first_rain, 0, 1));
  s.push_back(value("event_peak_tracked", m.event_peak_tracked, -largest, largest));
  for (auto [name, v] : {std::pair{"peak_year", &m.peak_year}, {"peak_month", &m.peak_month}, {"peak_day", &m.peak_day},
                         {"peak_hour", &m.peak_hour}, {"peak_minute", &m.peak_minute}, {"peak_second", &m.peak_second}})
    s.push_back(value(name, *v, -most_count, most_count));
  s.push_back(value("event_peak_julian", m.event_peak_julian, -largest, largest));
  s.push_back(value("outlet_discharge_before", m.outlet_discharge_before, -largest, largest));
  s.push_back(volume(m, "event_ov_volume_initial", m.event_ov_volume_initial));
  s.push_back(volume(m, "rain_to_overland_volume", m.rain_to_overland_volume));
  s.push_back(volume(m, "precip_to_snowpack_volume", m.precip_to_snowpack_volume));
  s.push_back(value("rain_rate_sum", m.rain_rate_sum, -largest, largest));
  s.push_back(value("rain_start_min", m.rain_start_min, -largest, largest));
  s.push_back(value("rain_step_count", m.rain_step_count, 0, most_count));
  s.push_back(value("xsec_table_exceeded", m.xsec_table_exceeded, -most_count, most_count));
  s.push_back(volume(m, "lake_initial_volume", m.lake_initial_volume));
  s.push_back(volume(m, "snow_volume_initial", m.snow_volume_initial));
  s.push_back(volume(m, "melt_volume", m.melt_volume));
  s.push_back(since("exfiltrated_since_event", m.exfiltrated_volume_start, m.exfiltrated_volume_total));
  s.push_back(points("point_peak_discharge", m.point_peak_discharge));
  s.push_back(points("point_event_volume", m.point_event_volume));
}

// Where the event's rain stands: the record in force, the next record's time and the rates on the cells.
void rain_books(model_state& m, std::vector<carried_store>& s) {
  s.push_back(value("precip_state", m.precip_state, 0, 3));
  s.push_back(value("precip_record_index", m.precip_record_index, 0, most_count));
  s.push_back(value("precip_next_time", m.precip_next_time, -largest, largest));
  s.push_back(value("rain_on", m.rain_on, 0, 1));
  s.push_back(value("uniform_rain_step", m.uniform_rain_step, 0, most_count));
  s.push_back(per_cell(m, "cell_rain_rate", m.cell_rain_rate, 0.0, largest));
  s.push_back(since("intercepted_since_event", m.intercepted_volume_start, m.intercepted_volume));
}

void surface_books(model_state& m, std::vector<carried_store>& s) {
  overland_state& o = m.overland;
  s.push_back(value("ov_water_present", o.ov_water_present, 0, 1));
  s.push_back(volume(m, "event_ov_outflow_volume", o.event_ov_outflow_volume));
  s.push_back(volume(m, "ov_point_source_volume", o.ov_point_source_volume));
  s.push_back(since("ov_cleanup_since_event", o.ov_cleanup_volume_start, o.ov_cleanup_volume));
  s.push_back(since("ov_head_bound_loss_since_event", o.ov_head_bound_loss_start, o.ov_head_bound_loss));
  s.push_back(since("ov_head_bound_gain_since_event", o.ov_head_bound_gain_start, o.ov_head_bound_gain));
  s.push_back(since("ov_slope_bound_loss_since_event", o.ov_slope_bound_loss_start, o.ov_slope_bound_loss));
  s.push_back(since("ov_discharge_bound_gain_since_event", o.ov_discharge_bound_gain_start, o.ov_discharge_bound_gain));
  s.push_back(since("ov_discharge_bound_loss_since_event", o.ov_discharge_bound_loss_start, o.ov_discharge_bound_loss));
  s.push_back(
      since("ov_discharge_bound_unmet_since_event", o.ov_discharge_bound_unmet_start, o.ov_discharge_bound_unmet));
  s.push_back(since("lake_evap_since_event", o.lake_evap_volume_start, o.lake_evap_volume));
  // What the channel lakes took of the rain and exchanged with the land since the event began.
  s.push_back(volume(m, "precip_to_lake_volume", m.lakes.precip_to_lake_volume));
  s.push_back(volume(m, "ov_to_lake_volume", o.ov_to_lake_volume));
  s.push_back(volume(m, "ov_from_lake_volume", o.ov_from_lake_volume));
}

void channel_books(model_state& m, std::vector<carried_store>& s) {
  s.push_back(volume(m, "event_chan_volume_initial", m.event_chan_volume_initial));
  s.push_back(volume(m, "outlet_volume", m.outlet_volume));
  s.push_back(since("chan_lat_in_since_event", m.chan_lat_in_start, m.chan_lat_in_volume));
  s.push_back(since("chan_lat_out_since_event", m.chan_lat_out_start, m.chan_lat_out_volume));
  s.push_back(since("chan_lat_net_since_event", m.chan_lat_net_start, m.chan_lat_net_total));
  s.push_back(since("stream_point_source_since_event", m.stream_point_source_start, m.stream_point_source_total));
  s.push_back(since("stream_point_sink_since_event", m.stream_point_sink_start, m.stream_point_sink_total));
  s.push_back(since("lake_point_source_since_event", m.lake_point_source_start, m.lake_point_source_total));
  s.push_back(since("lake_point_sink_since_event", m.lake_point_sink_start, m.lake_point_sink_total));
}

void soil_books(model_state& m, std::vector<carried_store>& s) {
  s.push_back(volume(m, "initial_soil_water", m.initial_soil_water));
  s.push_back(volume(m, "soil_volume_initial", m.soil_volume_initial));
  s.push_back(value("richards_cells_start", m.richards_cells_start, 0, most_count));
  s.push_back(volume(m, "gw_to_unsat_event_volume", m.gw_to_unsat_event_volume));
  s.push_back(volume(m, "evap_volume_event", m.evap_volume_event));
  s.push_back(volume(m, "sac_infil_volume", m.sac_infil_volume));
  s.push_back(volume(m, "sac_evap_volume", m.sac_evap_volume));
  s.push_back(volume(m, "sac_baseflow_volume", m.sac_baseflow_volume));
  s.push_back(volume(m, "subsurface_volume_event_start", m.subsurface_volume_event_start));
  s.push_back(since("unsat_downward_since_event", m.unsat_downward_volume_start, m.unsat_downward_volume));
  // What the cells evaporated from their ponds and let down since the event began: the event's
  // close books it into the event and into the run's totals.
  const bool columns = m.soil_moisture_accounting_on || m.infiltration->soil_columns;
  const double cm_to_m3 = m.cell_size * m.cell_size / 100.0;
  if (columns && m.continuous_run_on)
    s.push_back(per_cell(m, "direct_evap_cell", m.direct_evap_cell, -largest, largest, &m.direct_evap_volume_total,
                         cm_to_m3));
  if (columns && !m.gw_simulation_on)
    s.push_back(per_cell(m, "unsat_downward_flux", m.unsat_downward_flux, -largest, largest, &m.unsat_downward_volume,
                         cm_to_m3));
}

// A continuous run goes on to its next storm; a single event has no other storm: its clock stands
// inside the event, which it cannot run, and it stops before its first step.
void set_aside(model_state& m, const std::string& path, const char* why) {
  if (!m.continuous_run_on) {
    stop_run("Error: The event in the hotstart state %s cannot be continued (%s); a single-event run goes on only "
             "from the event its first run cut.\n", path.c_str(), why);
    return;
  }
  char text[2400];
  std::snprintf(text, sizeof text, "Note: The event in the hotstart state %.1000s is not continued (%s); the run "
                "starts with the next storm.\n", path.c_str(), why);
  write_log_message(m.summary_fp.is_open() ? m.summary_fp.stream : nullptr, text);
}

double held_value(const stored_set& stores, const char* name, double otherwise) {
  const auto it = stores.find(name);
  return it == stores.end() || it->second.values.size() != 1 ? otherwise : it->second.values[0];
}

// Every store the companion holds fits this run's grid and lists: another project's are set aside
// before anything is read.
bool books_fit(const stored_set& held, std::vector<carried_store> stores, std::string& why) {
  for (carried_store& s : stores) {
    const auto it = held.find(s.name);
    if (it != held.end() && (it->second.width != s.width || !s.make(it->second.entries))) {
      why = "its " + s.name + " differs from this project's";
      return false;
    }
  }
  return true;
}

// The event's records are read again, up to the event, so that the file stands where the first
// run left it; the carried books then give the position in the event's rain.
bool read_open_event_rain(model_state& m, int32_t event) {
  if (m.uniform_rain_on) return true;
  m.event_number = event - 1;
  if (read_event_precip(m) != 1 || error_state.error_terminate) return false;
  prepare_event_precip(m);
  return !error_state.error_terminate;
}

}  // namespace

std::vector<carried_store> event_book_stores(model_state& m) {
  std::vector<carried_store> s;
  cycle_books(m, s);
  rain_books(m, s);
  surface_books(m, s);
  channel_books(m, s);
  soil_books(m, s);
  add_quality_clock_stores(m, s);
  return s;
}

bool holds_open_event(const resumed_clock& clock) {
  const double stage = held_value(clock.stores, "event_stage", -1.0);
  return stage == double(int(event_stage::storm)) || stage == double(int(event_stage::recession));
}

void take_up_event_books(model_state& m, const resumed_clock& clock) {
  const std::string& path = clock.source;
  const double stage = held_value(clock.stores, "event_stage", -1.0);
  if (stage == -1.0) return;  // written before events were carried: the run starts with the next storm
  if (!companion_value_holds(path, "event_stage", stage, 0, 4)) return;
  if (!holds_open_event(clock)) {
    // Between events the books are not taken up (nor anything sized for them), but a damaged
    // one is still said.
    for (const carried_store& s : event_book_stores(m)) {
      const auto it = clock.stores.find(s.name);
      if (it == clock.stores.end()) continue;
      if (it->second.width != s.width || (s.per_cell && it->second.entries != size_t(m.cell_count)))
        return set_aside(m, path, ("its " + s.name + " differs from this project's").c_str());
      for (double x : it->second.values)
        if (!companion_value_holds(path, s.name.c_str(), x, s.lo, s.hi)) return;
    }
    return;
  }
  const double event = held_value(clock.stores, "event_number", NAN);
  const double start = held_value(clock.stores, "event_start", NAN);
  if (!companion_value_holds(path, "event_number", event, 1, most_count) ||
      !companion_value_holds(path, "event_start", start, -largest, largest))
    return;
  if (!m.uniform_rain_on &&
      (event > m.event_count || std::fabs(event_start_date(m, int32_t(event)) - start) > m.time_tolerance))
    return set_aside(m, path, "its event is not one of this project's storms");
  // The event's books hold the soil water of the run that wrote them: beside a soil state set
  // aside (another project's) the event cannot go on. Without an infiltration method the soil
  // hotstart has no effect and holds nothing the event needs.
  if (m.read_sm_hotstart_flag && any_infiltration(m) && !m.soil_state_restored)
    return set_aside(m, path, "the soil state beside it is not taken up");
  std::string why, missing;
  if (!books_fit(clock.stores, event_book_stores(m), why)) return set_aside(m, path, why.c_str());
  if (!read_open_event_rain(m, int32_t(event))) {
    if (!error_state.error_terminate) set_aside(m, path, "its storm's records cannot be read again");
    return;
  }
  if (!take_up_carried_stores(path, clock.stores, event_book_stores(m), why, missing)) {
    if (!error_state.error_terminate) set_aside(m, path, why.c_str());
    return;
  }
  // A single event runs its own length from the event's start, whichever run takes it up and
  // whatever START_DATE it gives (the time it goes on from, or none).
  if (!m.continuous_run_on && !m.qir) {
    m.start_julian = m.event_start;
    m.run_end_julian = double(m.total_time_min) / 1440.0 + m.start_julian;
  }
}

}  // namespace pluvo
