// Watching the outlet: the event's peak, the progress line, and the end of events and of
// the run.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "channel/channel_clock_calls.hpp"
#include "channel/channel_phases.hpp"
#include "channel/channel_services.hpp"
#include "common/console.hpp"
#include "common/error_state.hpp"
#include "common/julian.hpp"
#include "common/parallel_team.hpp"
#include "common/process.hpp"
#include "groundwater/groundwater_phases.hpp"
#include "hydromet/hydromet_phases.hpp"
#include "output/end_event.hpp"
#include "output/output_clock_calls.hpp"
#include "output/output_phases.hpp"
#include "output/run_summary.hpp"
#include "output/storm_numbers.hpp"
#include "overland/overland_phases.hpp"
#include "overland/surface_basin_books.hpp"
#include "run/basin_stores.hpp"
#include "run/clock.hpp"
#include "run/event_cycle.hpp"
#include "run/hotstart_state.hpp"
#include "record/model_state.hpp"
#include "run/run_phases.hpp"
#include "run/scheduler.hpp"
#include "soil/soil_phases.hpp"

namespace pluvo {

namespace {

const char* const last_event_ended = "simulation ended normally; end of data for last event reached\n";

size_t node_index(const model_state& m, int32_t link, int32_t node) {
  return size_t(m.max_nodes + 1) * size_t(link) + size_t(node);
}

bool network_holds(const model_state& m, const std::vector<double>& v) {
  return m.nlinks > 0 && m.nx.size() > size_t(m.nlinks) &&
         v.size() >= size_t(m.max_nodes + 1) * size_t(m.nlinks + 1);
}

struct extreme {
  double value;
  int32_t node = -1;
  int32_t link = -1;
};

void print_network_extremes(const model_state& m) {
  if (!network_holds(m, m.qp) || !network_holds(m, m.yp) || !network_holds(m, m.bel)) return;
  extreme max_y{-5000.0}, min_y{5000.0}, max_q{-5000.0}, min_q{5000.0};
  for (int32_t link = 1; link <= m.nlinks; ++link) {
    for (int32_t node = 1; node <= m.nx[size_t(link)]; ++node) {
      const size_t k = node_index(m, link, node);
      const double depth = m.yp[k] - m.bel[k];
      const double q = m.qp[k];
      if (depth > max_y.value) max_y = {depth, node, link};
      if (depth < min_y.value) min_y = {depth, node, link};
      if (q > max_q.value) max_q = {q, node, link};
      if (q < min_q.value) min_q = {q, node, link};
    }
  }
  std::printf("    ==> Max Yp (N %d, L %d) = %lf\n", max_y.node, max_y.link, max_y.value);
  std::printf("    ==> Min Yp (N %d, L %d) = %lf\n", min_y.node, min_y.link, min_y.value);
  std::printf("    ==> Max Qp (N %d, L %d) = %lf\n", max_q.node, max_q.link, max_q.value);
  std::printf("    ==> Min Qp (N %d, L %d) = %lf\n", min_q.node, min_q.link, min_q.value);
}

bool any_node_above(const model_state& m, double q) {
  if (!network_holds(m, m.qp)) return false;
  for (int32_t link = 1; link <= m.nlinks; ++link)
    for (int32_t node = 1; node <= m.nx[size_t(link)]; ++node)
      if (m.qp[node_index(m, link, node)] > q) return true;
  return false;
}

double surface_volume(const model_state& m) {
  const int32_t n = m.cell_count;
  const double area = m.cell_size * m.cell_size;
  const double* depth = m.overland.ov_depth.data();
  if (m.overland.ov_depth.size() <= size_t(n)) return 0.0;
  return parallel_cell_sums<1>(n, [=](int j) { return std::array<double, 1>{depth[j] * area}; })[0];
}

// Moves the stepping window of a long-term run to the next event's start; after the last
// event there is none, and the window stays.
void advance_window(model_state& m, bool after_cutoff) {
  if (m.infiltration->steps_between_storms || m.gw_simulation_on || m.ov_point_source_flag ||
      m.chan_lake_step_switch || m.overland.bmp_keep_stepping)
    return;
  const int32_t next = m.event_number + 1;
  if (next > m.event_count) return;
  const double start = event_start_date(m, next);
  m.step_next_time = start;
  m.step_last_time = start - m.step_interval;
  if (m.channel_routing->routes_network) {
    m.chan_next_time = start;
    if (after_cutoff) m.routing_between_events = 0;
  }
  if (m.overland_transport_on) {
    m.ov_con_next_time = start;
    m.ov_con_last_time = start - m.step_interval;
  }
  if (m.ov_BMP) {
    m.bmp_next_time = start;
    m.bmp_last_time = start - m.step_interval;
  }
}

// The outlet is on the falling limb of the storm's water: below the cut-off on the rising limb the
// water is still to come, so the outlet must not have risen since the step before (on a falling
// limb the end comes in the step in which the outlet falls below the cut-off). An event whose
// peak stayed below the cut-off has no falling limb to wait for: it ends once no reach of the
// streams carries more than the cut-off.
// Melt water feeds the outlet on its own, rising towards the melt's steady flow for as long as the
// pack lasts: a rise while snow melts (asked only below the cut-off) holds no event open, whatever
// its peak.
bool on_falling_limb(const model_state& m) {
  if (m.outlet_discharge > m.outlet_discharge_before && !m.melt_occurring) return false;
  if (m.event_peak_tracked < m.event_cutoff_q && m.channel_routing->routes_network && any_node_above(m, m.event_cutoff_q)) return false;
  return true;
}

// The last event's end ends the run: a checkpoint taken there or later carries that end, and an
// END_TIME after it is said once.
void last_event_ends_run(model_state& m) {
  m.run_ended_at = m.cur_julian;
  if (m.end_date_on && m.end_date_julian > m.cur_julian + m.time_tolerance) {
    const date_text end_time(m.end_date_julian), ended(m.cur_julian);
    char text[400];
    std::snprintf(text, sizeof text, "END_TIME %s lies after the end of the run: its last event ended at %s, and the "
                  "run and its hotstarts end there.", end_time.text, ended.text);
    warn_of_storm(m, text);
  }
  run_ends(m, true);
}

void test_long_term_event_end(model_state& m) {
  // The rain is over once the reader waits for the next event (0) or the last one's rain ended (3).
  if (!(m.precip_state == 0 || m.precip_state == 3)) return;
  rain_ends(m);
  if (m.stage != event_stage::recession) return;
  const bool last = m.event_number == m.event_count;
  const double cutoff = m.event_cutoff_q + m.event_min_q_offset;
  if (!(m.outlet_discharge < cutoff)) return;
  if (last) {
    m.surface_volume_final = surface_volume(m);
    // Not ended while 5 % or more of the event's rain still stands on the surface.
    if (m.rain_to_overland_volume > 0.0 &&
        m.surface_volume_final - m.event_ov_volume_initial >= 0.05 * m.rain_to_overland_volume &&
        !m.water_table_flag && !m.sacramento_flag)
      return;
  }
  if (!on_falling_limb(m)) return;
  const bool small_peak = m.event_peak_tracked < m.event_cutoff_q;
  if (last && m.silent_mode == 0)
    std::fputs(small_peak ? "simulation ended normally; peak flow after last event fell below cutoff value.\n"
                          : last_event_ended,
               stdout);
  if (last)
    last_event_ends_run(m);
  else
    event_closes(m, true);
  advance_window(m, small_peak);
}

// The water infiltrated over the event, from the open share of a blocked cell only (m3).
double event_infiltrated_volume(const model_state& m, double area) {
  if (!infiltrates(*m.infiltration)) return 0.0;
  if (m.infil_depth.size() < size_t(m.cell_count) + 1) return 0.0;
  const double* depth = m.infil_depth.data();
  const double sum = parallel_cell_sums<1>(
      m.cell_count, [&m, depth](int i) { return std::array<double, 1>{depth[i] * open_share(m, i)}; })[0];
  return sum * area;
}

}  // namespace

void track_peak_discharge(model_state& m) {
  if (m.outlet_discharge > m.event_peak_tracked) {
    m.event_peak_tracked = m.outlet_discharge;
    m.peak_year = m.cur_year;
    m.peak_month = m.cur_month;
    m.peak_day = m.cur_day;
    m.peak_hour = m.cur_hour;
    m.peak_minute = m.cur_minute;
    m.peak_second = m.cur_second;
    m.event_peak_julian = m.cur_julian;
  }
  if (!(m.optimize_on && m.in_hyd_location_flag && m.channel_routing->routes_network && !m.optimize_sed)) return;
  if (!network_holds(m, m.qp)) return;
  for (int32_t i = 1; i <= m.hydrograph_link_count; ++i) {
    if (size_t(i) >= m.point_peak_discharge.size() || size_t(i) >= m.hnode.size() ||
        size_t(i) >= m.hlink.size())
      break;
    const int32_t link = m.hlink[size_t(i)], node = m.hnode[size_t(i)];
    if (link < 1 || link > m.nlinks || node < 1 || node > m.max_nodes) continue;
    const double q = m.qp[node_index(m, link, node)];
    if (q >= m.point_peak_discharge[size_t(i)]) m.point_peak_discharge[size_t(i)] = q;
  }
}

void print_progress(model_state& m) {
  // Exactly on a routing step: the owning phase sets its last time to the clock itself.
  const double routed = m.channel_routing->steps ? m.chan_last_time : m.step_last_time;
  if (m.cur_julian != routed) return;
  if (m.quiet_on) return;
  if (console_on(m)) {
    if (m.qout_cfs_on)
      std::printf("event %2d elapsed time %8.2lf  %2d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d Qout=%16.8lf cfs\n",
                  m.event_number, m.elapsed_min, m.cur_month, m.cur_day, m.cur_year, m.cur_hour,
                  m.cur_minute, m.cur_second, m.outlet_discharge * m.cfs_factor);
    else
      std::printf("event %2d elapsed time %8.2lf  %2d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d Qout=%16.8lf cms\n",
                  m.event_number, m.elapsed_min, m.cur_month, m.cur_day, m.cur_year, m.cur_hour,
                  m.cur_minute, m.cur_second, m.outlet_discharge);
  }
  if (m.flush_buffer_flag) {
    m.progress_line_count += 1;
    if (m.progress_line_count == m.flush_buffer) {
      std::fflush(stdout);
      m.progress_line_count = 0;
    }
  }
  if (m.stream_info) print_network_extremes(m);
}

namespace {

// The weather's last record, for messages.
date_text last_weather_record(const model_state& m) {
  return date_text(julian_date(m.hmet_last_year, m.hmet_last_month, m.hmet_last_day, m.hmet_last_hour, 0, 0.0));
}

bool weather_has_ended(const model_state& m) {
  return m.continuous_run_on && m.et_next_time == stopped_with_the_weather;
}

// The last event runs on past the end of the weather, unless a water table or the Sacramento
// stores hold up its outflow.
bool last_event_runs_on(const model_state& m) {
  return event_open(m) && m.event_number == m.event_count && !m.water_table_flag && !m.sacramento_flag;
}

// The last event goes on past the end of the weather, once said: its summary and the console
// say it, and its outflow is watched from here.
void run_on_past_the_weather(model_state& m) {
  if (m.past_weather_window_start != 0.0) return;
  char text[1000];
  std::snprintf(text, sizeof text,
                "The weather of %.500s ends with its record of %s, during event %d: the event runs on past it, "
                "without further weather or hourly evapotranspiration updates.",
                m.hmet_file.c_str(), last_weather_record(m).text, int(storm_file_number(m, m.event_number)));
  if (console_on(m)) std::printf("Warning: %s\n", text);
  m.event_end_note += std::string("-") + text + "\n";
  m.past_weather_window_start = m.cur_julian;
  m.past_weather_q_least = m.past_weather_q_largest = m.outlet_discharge;
}

// The weather data have run out (the hourly phase stopped its clocks on the hour that found
// no record). The last event runs on to its end; otherwise the run ends with the last record,
// an open event closing with what it has, whatever the outflow. A water table or the
// Sacramento stores hold up the outflow without the weather's hours: their last event ends too.
bool ends_with_the_weather(model_state& m) {
  if (!weather_has_ended(m)) return false;
  const bool last = event_open(m) && m.event_number == m.event_count;
  if (last_event_runs_on(m)) {
    run_on_past_the_weather(m);
    return false;
  }
  char why[700];
  std::snprintf(why, sizeof why, "the weather of %.500s ends%s", m.hmet_file.c_str(),
                last ? ", and a water table or the Sacramento stores hold up the outflow" : "");
  note_event_cut(m, why);
  if (!last)
    std::fputs("End of meteorology data reached.  PLUVO terminated\n", stdout);
  else if (m.silent_mode == 0)
    std::fputs(last_event_ended, stdout);
  run_ends(m, true);
  return true;
}

// Past the weather, once the rain is over and the outlet past its peak, the outflow must recede:
// an outlet that holds within 1 % of its discharge for a whole hour is fed by something other
// than the storm (a boundary, base flow) and would keep the event open for ever. The event is
// cut there.
bool outflow_holds_past_the_weather(model_state& m) {
  if (m.past_weather_window_start == 0.0 || !event_open(m)) return false;
  const double q = m.outlet_discharge;
  if (m.stage != event_stage::recession) {
    m.past_weather_window_start = m.cur_julian;
    m.past_weather_q_least = m.past_weather_q_largest = q;
    return false;
  }
  m.past_weather_q_least = std::min(m.past_weather_q_least, q);
  m.past_weather_q_largest = std::max(m.past_weather_q_largest, q);
  if (m.cur_julian - m.past_weather_window_start < 1.0 / 24.0 - m.time_tolerance) return false;
  const bool holds = m.event_peak_julian < m.past_weather_window_start &&
                     m.past_weather_q_largest - m.past_weather_q_least <= 0.01 * m.past_weather_q_largest;
  m.past_weather_window_start = m.cur_julian;
  m.past_weather_q_least = m.past_weather_q_largest = q;
  return holds;
}

// Past the weather the snow melts on with the last hour's weather, and its water alone can hold the
// outlet at or above the cut-off for as long as the pack lasts: a month of a record that never was.
// Once its rain is over, an event fed so runs on past the weather's end at most as long as it ran
// before it, and is then cut, saying so.
bool melt_holds_past_the_weather(model_state& m) {
  if (m.past_weather_window_start == 0.0 || !event_open(m) || m.stage != event_stage::recession ||
      !m.melt_occurring)
    return false;
  const double weather_end =
      julian_date(m.hmet_last_year, m.hmet_last_month, m.hmet_last_day, m.hmet_last_hour, 0, 0.0) + 1.0 / 24.0;
  const double before = std::max(weather_end - m.event_start, 0.0);
  if (m.cur_julian < weather_end + before - m.time_tolerance) return false;
  char why[300];
  std::snprintf(why, sizeof why, "past the end of the weather only snow melt held its outflow at or above EVENT_MIN_Q, "
                "and it had run on for %.2f h, as long as before the weather ended", before * 24.0);
  console_warning("Events cut past the weather, where snow melt alone held their outflow",
                  "Warning: Event %d was cut at %s: %s.\n", int(storm_file_number(m, m.event_number)),
                  date_text(m.cur_julian).text, why);
  note_event_cut(m, why);
  return true;
}

}  // namespace

bool weather_ends_the_run(const model_state& m) { return weather_has_ended(m) && !last_event_runs_on(m); }

void check_event_end(model_state& m) {
  // SIGINT or SIGTERM: the run ends with this step, as at an END_TIME here, and says why.
  if (stop_signal != 0 && m.stopped_by_signal.empty()) {
    char line[160];
    std::snprintf(line, sizeof line, "The run was stopped at %s by signal %s", date_text(m.cur_julian).text,
                  stop_signal_name(stop_signal));
    m.stopped_by_signal = line;
    if (console_on(m)) std::printf("Warning: %s.\n", line);
    const bool in_event = event_open(m);
    m.outlet_discharge_before = m.outlet_discharge;
    write_hotstart_companions(m);
    std::snprintf(line, sizeof line, "the run was stopped by signal %s", stop_signal_name(stop_signal));
    note_event_cut(m, line);
    run_ends(m, true);
    if (in_event) no_dry_spell_follows(m);
    return;
  }
  // The run's end has come (a single event's set end, its runoff complete earlier in the step):
  // an event still open closes with it.
  if (run_over(m)) {
    run_ends(m, true);
    return;
  }
  if (m.end_date_on && m.cur_julian > m.end_date_julian) {
    const bool in_event = event_open(m);
    // The step ends as the uninterrupted run's does: an event that ends in it ends in this run,
    // and the outlet is the step's own for the next step's falling limb.
    if (m.continuous_run_on || m.qir) test_long_term_event_end(m);
    m.outlet_discharge_before = m.outlet_discharge;
    // The hotstarts hold this step with its event still open, so that a continuation goes on with it.
    write_hotstart_companions(m);
    note_event_cut(m, "END_TIME ends the run");
    run_ends(m, false);
    // The event closed at the run's last step: the spell after it has no time in this run.
    if (in_event) no_dry_spell_follows(m);
    return;
  }
  if (ends_with_the_weather(m)) return;
  if (m.continuous_run_on || m.qir) test_long_term_event_end(m);
  if (outflow_holds_past_the_weather(m)) {
    note_event_cut(m, "its outflow held steady for an hour past the end of the weather");
    if (m.silent_mode == 0) std::fputs(last_event_ended, stdout);
    last_event_ends_run(m);
  } else if (melt_holds_past_the_weather(m)) {
    if (m.silent_mode == 0) std::fputs(last_event_ended, stdout);
    last_event_ends_run(m);
  }
  m.outlet_discharge_before = m.outlet_discharge;
}

// A single-event run ends once the rain has stopped, no water stands on the land and the
// channels hold almost nothing of what the rain put on the grid.
void end_runoff_if_complete(model_state& m) {
  if (m.continuous_run_on || m.overland.ov_water_on_land || m.qir || !m.channel_routing->routes_network) return;
  if (!(m.rain_to_overland_volume * 0.0001 > take_final_channel_volume(m))) return;
  message_out("Rainfall for this event has ended.\n");
  if (m.summary_fp.stream) {
    std::fputs("Rainfall for this event ended. Runoff is complete\n", m.summary_fp.stream);
    std::fflush(m.summary_fp.stream);
  }
  // The run ends at this step; its event closes in the cycle's own place, once the step's routing
  // is done.
  m.run_end_julian = m.cur_julian;
}

// An event whose rain is due opens: an event still open closes before it, the analyzers see its
// start, and the event's precipitation is read and numbered.
void open_due_event(model_state& m) {
  if (!event_precip_due(m)) return;
  storm_begins(m);
  run_analyzers(m, analyzer_event_start);
  // A QIR call runs the event it names.
  if (m.precip_on == 1 && m.qir_event_num_flag) m.event_number = m.qir_event_num;
  if (read_event_precip(m) != 1) return;
  m.event_start = m.precip_next_time;  // the time of the event's first record
  m.event_number = m.qir_event_num_flag ? m.qir_event_num : m.event_number + 1;
  prepare_event_precip(m);
  if (error_state.error_terminate) return;
  // A storm the clock reached only after its start opens its books now: the books of a storm
  // opened on its start are opened by the next phase.
  if (m.event_start < m.cur_julian - m.time_tolerance) open_event_books(m);
}

// An event closes its books: each family its own, then the summary is written.
void end_event(model_state& m) {
  const double area = m.cell_size * m.cell_size;
  m.infiltrated_volume = event_infiltrated_volume(m, area);
  m.surface_volume_final = final_surface_volume(m, area);
  close_soil_event_books(m);
  // With channel routing the event's water leaves through the channel outlet.
  m.event_discharge_volume = m.channel_routing->routes_network ? m.outlet_volume : m.overland.event_ov_outflow_volume;
  m.event_peak_q = m.event_peak_tracked;
  close_exfiltration_event_books(m);
  close_overland_event_books(m);
  close_hydromet_event_books(m);
  close_channel_event_books(m);
  close_groundwater_event_books(m);
  read_basin_stores(m);
  write_event_summary(m);
  ++m.events_done;
  file_event_results(m);
}

// The run closes: the soil's and the aquifer's books and the water left on the land, then the
// run's summary and end-of-run files.
void close_run(model_state& m) {
  // The streams hold what they hold now: a continuation of a run that had ended takes no step, and
  // one whose streams slept through a dry spell routed none, so no routing step has noted the
  // water it took up.
  if (m.channel_routing->routes_network) take_final_channel_volume(m);
  close_soil_run_books(m);
  read_basin_stores(m);
  close_groundwater_run_books(m);
  m.surface_volume_final = surface_water_now(m);
  sum_run_figures(m);
  close_simple_soil_balance(m);
  close_sacramento_run_books(m);
  close_sacramento_aquifer_books(m);
  write_run_summary(m);
}

}  // namespace pluvo
