// The open event carried through a hotstart: the cycle's stage, the position in the event's rain
// and the event's books, written in full digits beside the clock so that a run split inside a
// storm continues the storm instead of dropping or raining it again.
#include "run/hotstart_event_books.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "channel/carried_channel.hpp"
#include "common/console.hpp"
#include "common/error_state.hpp"
#include "common/julian.hpp"
#include "common/time_series.hpp"
#include "common/units.hpp"
#include "hydromet/carried_snow.hpp"
#include "hydromet/carried_weather.hpp"
#include "hydromet/hydromet_phases.hpp"
#include "overland/carried_lakes.hpp"
#include "record/model_state.hpp"
#include "run/clock.hpp"
#include "run/hotstart_state.hpp"
#include "run/outlet_bound.hpp"
#include "soil/carried_soil.hpp"
#include "soil/soil_services.hpp"

namespace pluvo {

namespace {

using carried::largest;
using carried::most_count;
using carried::value;
using carried::volume;

// The event's figures at the hydrograph points, where the continuation keeps them too.
carried_store points(const char* name, std::vector<double>& v, double most) {
  carried_store s;
  s.name = name;
  s.lo = -most;
  s.hi = most;
  s.entries = [&v] { return v.size(); };
  s.make = [](size_t) { return true; };
  s.get = [&v](size_t e, int) { return v[e]; };
  s.set = [&v](size_t e, int, double x) {
    if (e < v.size()) v[e] = x;
  };
  return s;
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

// A run that ended with its last event has ended for its continuation too, unless the
// continuation's rain holds a storm after it (the next stretch of a longer record): it takes no
// step, and says so.
bool takes_up_run_end(model_state& m, const resumed_clock& clock) {
  const double ended = held_value(clock.stores, "run_ended_at", 0.0);
  // The storms run in date order: none is left when the last begins before the clock.
  if (!(ended > 0.0) || !m.continuous_run_on || !(event_start_date(m, m.event_count) < m.cur_julian)) return false;
  m.run_ended_at = ended;
  m.run_end_julian = ended;
  char text[1400];
  std::snprintf(text, sizeof text, "Note: the run that wrote %.1000s had ended at %s, when its last event ended; "
                "nothing is left to simulate.\n", clock.source.c_str(), date_text(ended).text);
  write_log_message(m.summary_fp.is_open() ? m.summary_fp.stream : nullptr, text);
  return true;
}

}  // namespace

void add_event_cycle_books(model_state& m, std::vector<carried_store>& s) {
  const double most = carried::most_volume(m.watershed_area, m.cell_count, m.cell_size);
  carried_store stage = carried::single("event_stage", 0, 4, [&m] { return double(int(m.stage)); },
                                        [&m](double v) { m.stage = event_stage(int(v)); });
  stage.whole = true;
  s.push_back(std::move(stage));
  s.push_back(value("event_number", m.event_number, 0, most_count));
  // The storms the run's START_DATE passed over: the continuation names no dry spell after them,
  // as the uninterrupted run does not.
  s.push_back(value("storms_passed_over", m.storms_passed_over, 0, most_count));
  s.push_back(carried::date("event_start", m.event_start));
  s.push_back(carried::date("run_ended_at", m.run_ended_at));
  s.push_back(value("event_step_count", m.event_step_count, 0, most_count));
  add_first_rain_store(m, s);
  // The outlet's discharges, as the clock's OUTLET.
  const double most_q = most_outlet_discharge(m);
  s.push_back(value("event_peak_tracked", m.event_peak_tracked, -most_q, most_q));
  for (auto [name, v] : {std::pair{"peak_year", &m.peak_year}, {"peak_month", &m.peak_month}, {"peak_day", &m.peak_day},
                         {"peak_hour", &m.peak_hour}, {"peak_minute", &m.peak_minute}, {"peak_second", &m.peak_second}})
    s.push_back(value(name, *v, -most_count, most_count));
  s.push_back(carried::date("event_peak_julian", m.event_peak_julian));
  s.push_back(value("outlet_discharge_before", m.outlet_discharge_before, -most_q, most_q));
  s.push_back(carried::held_volume("event_ov_volume_initial", m.event_ov_volume_initial, most));
  add_event_rain_stores(m, s);
  add_section_table_store(m, s);
  add_lake_event_start_store(m, s);
  add_snow_event_books(m, s);
  add_exfiltration_event_books(m, s);
  s.push_back(points("point_peak_discharge", m.point_peak_discharge, most_q));
  s.push_back(points("point_event_volume", m.point_event_volume, most));
}

const carried_entry event_cycle_books_entry{carried_part::event, add_event_cycle_books};

std::vector<carried_store> event_book_stores(model_state& m) { return companion_stores(m, carried_part::event); }

bool event_marks_hold(model_state& m, const resumed_clock& clock) {
  for (const carried_store& s : event_book_stores(m)) {
    if (s.name != "event_stage" && s.name != "event_number" && s.name != "event_start") continue;
    const auto it = clock.stores.find(s.name);
    if (it != clock.stores.end() && !carried_values_hold(clock.source, s, it->second.values)) return false;
  }
  return true;
}

bool holds_open_event(const resumed_clock& clock) {
  const double stage = held_value(clock.stores, "event_stage", -1.0);
  return stage == double(int(event_stage::storm)) || stage == double(int(event_stage::recession));
}

bool event_closed_in(const resumed_clock& clock) {
  const double stage = held_value(clock.stores, "event_stage", -1.0);
  return stage == double(int(event_stage::dry_spell)) || stage == double(int(event_stage::after_last_storm));
}

bool names_carried_event_start(const resumed_clock& clock, double julian) {
  return std::fabs(held_value(clock.stores, "event_start", NAN) - julian) <= julian_hundredth_second;
}

bool open_event_is_this_projects(const model_state& m, const resumed_clock& clock) {
  if (m.uniform_rain_on) return true;  // its START_DATE gives the event
  const double event = held_value(clock.stores, "event_number", NAN);
  const double start = held_value(clock.stores, "event_start", NAN);
  return event >= 1 && event <= m.event_count &&
         std::fabs(event_start_date(m, int32_t(event)) - start) <= julian_hundredth_second;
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
      // A run that waits for no storm (from a START_DATE after every storm) keeps its next rain at
      // the mark: not taken up here, it is no damage.
      if (s.dated && it->second.values.size() == 1 && it->second.values[0] == no_event_due) continue;
      if (!carried_values_hold(path, s, it->second.values)) return;
    }
    // The run goes on in the stage the first one left: before its first storm or after a storm.
    // A companion written before the passed-over storms were carried names its spells as if
    // every storm before the clock had run.
    m.stage = event_stage(int(stage));
    m.storms_passed_over = int32_t(held_value(clock.stores, "storms_passed_over", 0.0));
    if (takes_up_run_end(m, clock)) return;
    // The last storm's rain still paces the channels through the dry spell after it.
    keep_last_storm_rain(m, held_value(clock.stores, "rain_to_overland_volume", NAN));
    return;
  }
  const double event = held_value(clock.stores, "event_number", NAN);
  const double start = held_value(clock.stores, "event_start", NAN);
  if (!companion_value_holds(path, "event_number", event, 1, most_count) ||
      !companion_date_holds(path, "event_start", start, carried::earliest_date(), carried::latest_date()))
    return;
  if (!open_event_is_this_projects(m, clock))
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
  // The place in the storm's rain names one of its records: one past them would read beyond them.
  // Uniform rain counts its steps to the storm's end, one past its last: beyond it, it would rain on
  // without end.
  const char* place = m.uniform_rain_on ? "uniform_rain_step" : "precip_record_index";
  if (!companion_value_holds(path, place, held_value(clock.stores, place, 0.0), 0,
                             m.precip_record_count + (m.uniform_rain_on ? 1.0 : 0.0)))
    return;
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
