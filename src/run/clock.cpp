// The simulation clock: the pre-run event scan, the start time and process timers, and
// the step of the clock at the head of every pass.
#include "run/clock.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "channel/channel_phases.hpp"
#include "common/checked_file.hpp"
#include "common/console.hpp"
#include "common/error_state.hpp"
#include "common/julian.hpp"
#include "common/parallel_team.hpp"
#include "common/process.hpp"
#include "groundwater/groundwater_clock_calls.hpp"
#include "hydromet/hydromet_clock_calls.hpp"
#include "hydromet/precip_file.hpp"
#include "input/input_options.hpp"
#include "output/family_outputs.hpp"
#include "output/storm_numbers.hpp"
#include "record/model_state.hpp"
#include "run/carried_stores.hpp"
#include "run/event_cycle.hpp"
#include "run/hotstart_companion_set.hpp"
#include "run/hotstart_event_books.hpp"
#include "run/hotstart_state.hpp"
#include "run/run_phases.hpp"
#include "run/scheduler.hpp"
#include "soil/soil_clock_calls.hpp"
#include "soil/soil_phases.hpp"
#include "soil/soil_services.hpp"

namespace pluvo {

void set_interval(timer t, double seconds) {
  t.interval_s = seconds;
  t.interval = seconds / 86400.0;
}

void copy_timer(timer to, timer from) {
  to.interval_s = from.interval_s;
  to.interval = from.interval;
  to.last = from.last;
  to.next = from.next;
}

date_text::date_text(double julian) {
  int32_t y, mo, d, h, mi;
  double sec;
  calendar_from_julian(julian, y, mo, d, h, mi, sec);
  std::snprintf(text, sizeof text, "%d/%d/%d %d:%2.2d", y, mo, d, h, mi);
}

void warn_of_storm(model_state& m, const char* text) {
  m.storm_warnings.push_back(text);
  if (console_on(m)) std::printf("Warning: %s\n", text);
}

double event_start_date(const model_state& m, int32_t k) {
  if (k < 1 || k > m.event_count || size_t(k) >= m.event_start_dates.size()) return no_event_due;
  return m.event_start_dates[size_t(k)];
}

namespace {

bool qir_summary_call(const model_state& m) {
  return m.qir && m.qir_event_num_flag && m.qir_event_num == 0;
}

// Sized by the hydrograph points, so any number of points has its own peak and volume.
bool open_optimize_output(model_state& m) {
  name_optimize_output(m);
  if (!open_family_output(m.optimize_output_fp, m.optimize_output_file_name, 'w')) {
    stop_run("Problem opening optimization output file named:%s for writing\n", m.optimize_output_file_name.c_str());
    return false;
  }
  const int32_t points =
      m.hydrograph_link_count > m.sed_hydrograph_point_count ? m.hydrograph_link_count
                                                             : m.sed_hydrograph_point_count;
  m.point_peak_discharge.assign(size_t(points) + 1, 0.0);
  m.point_event_volume.assign(size_t(points) + 1, 0.0);
  if (console_on(m))
    std::fprintf(stderr, "writing output for optimization to file %s\n",
                 m.optimize_output_file_name.c_str());
  if (m.summary_fp.is_open())
    std::fprintf(m.summary_fp.stream, "writing output for optimization to file %s\n",
                 m.optimize_output_file_name.c_str());
  return true;
}

void announce_precip_file(model_state& m) {
  if (echo_on_console(m) && !m.silent_mode) {
    std::printf("using precipitation data from file: %s\n", m.precip_file.c_str());
    if (qir_summary_call(m))
      std::printf("\n\nReading precip file to write QIR summary in file: QIR_PRECIP.SUM\n");
  }
  if (m.summary_fp.is_open())
    std::fprintf(m.summary_fp.stream, "using precipitation data from file: %s\n",
                 m.precip_file.c_str());
}

// What the scan of the precipitation file learns of each storm, in the order of the file.
struct scanned_storm {
  double start = 0.0;  // its first record
  double end = 0.0;    // its last record, where its rain ends
  int32_t number = 0;  // its number in the file
  // The largest depth a GAGES storm's first record gives (mm; that rain is not simulated) and
  // its gauge; 0 without.
  double first_record_rain = 0.0;
  int32_t first_record_gauge = 0;
};

// Which storm an event run simulates: the one that begins at its START_DATE, else the first of
// the file (a START_DATE that names no storm's start is said to have no effect). The chosen
// storm is put first.
void choose_event_run_storm(model_state& m, std::vector<scanned_storm>& storms) {
  if (m.long_term || m.qir || m.start_year == 0 || storms.empty()) return;
  const double named = julian_date(m.start_year, m.start_month, m.start_day, m.start_hour, m.start_minute, 0.0);
  for (size_t k = 0; k < storms.size(); ++k) {
    if (std::fabs(storms[k].start - named) > julian_hundredth_second) continue;
    std::rotate(storms.begin(), storms.begin() + long(k), storms.begin() + long(k) + 1);
    return;
  }
  char text[1400];
  std::snprintf(text, sizeof text,
                "START_DATE %s is not the start of a storm of %.500s: an event run simulates the first storm of the "
                "file (storm %d, from %s), and START_DATE has no effect.",
                date_text(named).text, m.precip_file.c_str(), storms.front().number, date_text(storms.front().start).text);
  warn_of_storm(m, text);
}

// A long-term run takes the storms in date order, whatever the order of the file; a single event
// is the file's first, or the one its START_DATE names. Ties keep the file's order.
void take_storms_in_date_order(model_state& m, std::vector<scanned_storm>& storms) {
  if (m.long_term)
    std::stable_sort(storms.begin(), storms.end(),
                     [](const scanned_storm& a, const scanned_storm& b) { return a.start < b.start; });
  choose_event_run_storm(m, storms);
  m.event_start_dates.assign(1, 0.0);  // index 0 unused
  m.event_end_dates.assign(1, 0.0);
  m.event_file_numbers.assign(1, 0);
  for (const scanned_storm& s : storms) {
    m.event_start_dates.push_back(s.start);
    m.event_end_dates.push_back(s.end);
    m.event_file_numbers.push_back(s.number);
  }
}

// The largest depth of the first record of a GAGES storm just read, with its gauge.
void note_first_record_rain(const model_state& m, scanned_storm& s) {
  if (!m.precip_gages_card || m.precip_table.rows == nullptr) return;
  for (int32_t g = 1; g <= m.gauge_count; ++g) {
    const double depth = m.precip_table.rows[g][1];
    if (depth > s.first_record_rain) {
      s.first_record_rain = depth;
      s.first_record_gauge = g;
    }
  }
}

// Reads every event once to note its start, its end and where it begins; false when the run
// must stop.
bool count_precip_events(model_state& m, std::vector<scanned_storm>& storms) {
  m.event_file_offsets.assign(1, 0L);
  storms.clear();
  int32_t count = 0;
  int result = 0;
  if (m.raingage_fp.is_open()) {
    for (;;) {
      const long offset = std::ftell(m.raingage_fp.stream);
      result = read_precip_event(m.raingage_fp.stream, m, m.precip_file.c_str());
      if (result != 1) break;
      note_scanned_precip_event(m);
      const date_record& d = m.precip_dates[1];
      const date_record& e = m.precip_dates[size_t(m.precip_record_count)];
      ++count;
      m.event_file_offsets.push_back(offset);
      storms.push_back({julian_date(d.year, d.month, d.day, d.hour, d.minute, 0.0),
                        julian_date(e.year, e.month, e.day, e.hour, e.minute, 0.0), count});
      note_first_record_rain(m, storms.back());
    }
  }
  if (error_state.error_terminate) return false;  // the reader has reported a bad file
  if (result == -1) {
    stop_run("Unexpected end of file in rain gage data file.\n"
             "Check the format of the data file.\nProgram terminated."
             "Check rain event %d, event after %d %d %d \n",
             count + 1, m.event_start_year, m.event_start_month, m.event_start_day);
    return false;
  }
  take_storms_in_date_order(m, storms);
  if (console_on(m)) {
    std::printf("End of precipitation input file reached.\n");
    if (m.qir) {
      std::printf("Precip. file contains %d events.\n", count);
    } else if (m.long_term) {
      std::printf("Precip. file contains %d events\n", count);
    } else if (storms.empty() || storms.front().number == 1) {
      std::printf("Precip. file contains %d events, simulating first event only\n", count);
      std::printf("because LONG_TERM project file card not set in project file.\n");
    } else {
      std::printf("Precip. file contains %d events, simulating event %d, which begins at START_DATE,\n", count,
                  storms.front().number);
      std::printf("because LONG_TERM project file card not set in project file.\n");
    }
  }
  // A precipitation file without a single event gives no start date to run from.
  if (count == 0 && m.raingage_fp.is_open()) {
    stop_run("Precipitation file %s holds no rain event.  Program terminated.\n",
             m.precip_file.c_str());
    return false;
  }
  // A single-event run simulates the first event only.
  m.event_count = (!m.long_term && !m.qir && count > 1) ? 1 : count;
  if (m.raingage_fp.is_open()) std::rewind(m.raingage_fp.stream);
  return true;
}

double first_weather_hour(const model_state& m) {
  return julian_date(m.hmet_first_year, m.hmet_first_month, m.hmet_first_day, m.hmet_first_hour, 0, 0.0);
}

// The last record holds the weather of the hour it names: the weather reaches one hour beyond it.
double weather_end(const model_state& m) {
  return julian_date(m.hmet_last_year, m.hmet_last_month, m.hmet_last_day, m.hmet_last_hour, 0, 0.0) + 1.0 / 24.0;
}

// A long-term run steps through the weather hour by hour, each record at the hour it names: a
// START_DATE outside the weather leaves hours without a record, and so does a storm whose rain
// falls outside it (before its first record, after its last, in a month it lacks). Storms that
// begin before a START_DATE are not part of the run.
bool weather_holds_the_run(model_state& m, const std::vector<scanned_storm>& storms) {
  if (!m.long_term || !m.hmet_fp.is_open() || m.hmet_record_count < 1) return true;
  const double first = first_weather_hour(m), end = weather_end(m);
  const date_text from(first), to(end - 1.0 / 24.0);
  double run_start = -1.0;  // before every storm: without a START_DATE the run takes them all
  if (m.start_year != 0) {
    run_start = julian_date(m.start_year, m.start_month, m.start_day, m.start_hour, m.start_minute, 0.0);
    if (run_start < first - julian_hundredth_second || !(run_start < end - 1.0 / 24.0 + julian_hundredth_second)) {
      stop_run("Error: START_DATE %s lies outside the hydrometeorological file %s (records from %s to %s); "
               "a long-term run starts on an hour the weather holds.\n",
               date_text(run_start).text, m.hmet_file.c_str(), from.text, to.text);
      return false;
    }
  }
  for (const scanned_storm& s : storms) {
    if (s.start < run_start - julian_hundredth_second) continue;
    if (s.start < first - julian_hundredth_second) {
      stop_run("Error: Storm %d of %s (%s to %s) begins before the first record of the hydrometeorological file %s "
               "(records from %s to %s); a long-term run needs the weather of every hour of every storm.\n",
               s.number, m.precip_file.c_str(), date_text(s.start).text, date_text(s.end).text,
               m.hmet_file.c_str(), from.text, to.text);
      return false;
    }
    // Weather that ends before the first storm of the run begins would end the run before any.
    if (&s == &storms.front() && !(s.start < end - 1.0 / 24.0)) {
      stop_run("Error: The hydrometeorological file %s ends at %d/%d/%d hour %d, before the first storm of %s "
               "begins (%s); the weather must reach every storm.\n",
               m.hmet_file.c_str(), m.hmet_last_year, m.hmet_last_month, m.hmet_last_day, m.hmet_last_hour,
               m.precip_file.c_str(), date_text(s.start).text);
      return false;
    }
    // The run ends with the weather: rain after it is said, on the console and in the summary.
    // The last storm, begun within the weather, runs on past it to its end.
    const bool runs_past = &s == &storms.back() && s.start < end + julian_hundredth_second &&
                           !m.water_table_flag && !m.sacramento_flag;
    if (s.end > end + julian_hundredth_second && !runs_past) {
      char text[1400];
      std::snprintf(text, sizeof text, "of storm %d of %.500s (%s to %s) goes on after the last record of %.500s (%s)",
                    s.number, m.precip_file.c_str(), date_text(s.start).text, date_text(s.end).text,
                    m.hmet_file.c_str(), to.text);
      m.storms_beyond_weather.push_back(text);
      if (console_on(m))
        std::printf("Warning: The rain %s: the run ends with the weather, and that rain is not simulated.\n", text);
    }
  }
  return true;
}

// Rain the run passes over in the storms it holds: the depth of a GAGES storm's first record; in
// an event run, the other storms that rain within its window and its own storm's rain after it.
void name_rain_passed_over(model_state& m, const std::vector<scanned_storm>& storms) {
  if (storms.empty() || m.qir) return;
  double from = -1.0, to = no_event_due;  // the run's window
  if (m.long_term) {
    if (m.start_year != 0) from = julian_date(m.start_year, m.start_month, m.start_day, m.start_hour, m.start_minute, 0.0);
    if (m.hmet_fp.is_open() && m.hmet_record_count >= 1) to = weather_end(m);
  } else {
    from = storms.front().start;
    to = from + double(m.total_time_min) / 1440.0;
  }
  const double tolerance = julian_hundredth_second;
  char text[1400];
  for (const scanned_storm& s : storms) {
    const bool held = m.long_term ? s.start > from - tolerance && s.start < to + tolerance : &s == &storms.front();
    if (held && s.first_record_gauge > 0) {
      std::snprintf(text, sizeof text,
                    "The first record of storm %d of %.500s (%s) gives %.2lf mm at gauge %d: a GAGES record holds the "
                    "rain since the record before it, so the first record only marks the start of the rain, and "
                    "that rain is not simulated.",
                    s.number, m.precip_file.c_str(), date_text(s.start).text, s.first_record_rain, s.first_record_gauge);
      warn_of_storm(m, text);
    }
    if (m.long_term || m.total_time_min <= 0) continue;  // an event run without a duration has no window
    const date_text a(from), b(to);
    if (!held && s.start < to - tolerance && s.end > from + tolerance) {
      std::snprintf(text, sizeof text,
                    "Storm %d of %.500s (%s to %s) rains within the run's window (%s to %s): an event run simulates "
                    "one storm, and its rain is not simulated.",
                    s.number, m.precip_file.c_str(), date_text(s.start).text, date_text(s.end).text, a.text, b.text);
      warn_of_storm(m, text);
    }
    if (held && s.end > to + tolerance) {
      std::snprintf(text, sizeof text,
                    "The rain of storm %d of %.500s (%s to %s) goes on after the end of the run (%s, TOT_TIME %d "
                    "minutes): that rain is not simulated.",
                    s.number, m.precip_file.c_str(), date_text(s.start).text, date_text(s.end).text, b.text,
                    int(m.total_time_min));
      warn_of_storm(m, text);
    }
  }
}

// Storms run one after the other: one that begins before the rain of the storm before it ends
// would rain over it. A storm may begin as the one before ends.
bool storms_follow_one_another(const model_state& m, const std::vector<scanned_storm>& storms) {
  if (!m.long_term) return true;
  for (size_t k = 1; k < storms.size(); ++k) {
    const scanned_storm& before = storms[k - 1];
    const scanned_storm& s = storms[k];
    if (!(s.start < before.end - julian_hundredth_second)) continue;
    stop_run("Error: Storm %d of %s begins at %s, before the rain of storm %d ends (%s); storms must not "
             "overlap: join them into one event, or move one.\n",
             s.number, m.precip_file.c_str(), date_text(s.start).text, before.number, date_text(before.end).text);
    return false;
  }
  return true;
}

// The QIR summary call lists the events and ends the run.
void write_qir_summary(model_state& m, checked_file& sum) {
  write_family_output(sum, "%d\n", m.event_count);
  for (int32_t k = 1; k <= m.event_count; ++k) {
    int32_t y, mo, d, h, mi;
    double s;
    calendar_from_julian(m.event_start_dates[size_t(k)], y, mo, d, h, mi, s);
    write_family_output(sum, "%4d %2d %2d %2d %2d\n", y, mo, d, h, mi);
  }
  // A summary lost on the disk is not reported as written.
  if (!close_family_output(sum)) return;
  stop_run("PLUVO wrote precipitation data event summary to file: exchange/QIR_PRECIP.SUM\n"
           "No simulations performed.  PLUVO terminated.\n\n");
}

}  // namespace

void scan_precip_events(model_state& m) {
  open_hmet_records(m);
  if (error_state.error_terminate) return;  // the weather file was refused
  m.event_number = 0;
  m.events_done = 0;

  if (m.optimize_on && !open_optimize_output(m)) return;
  if (m.quiet_on) announce_precip_file(m);

  if (!m.uniform_rain_on) {
    checked_file sum;
    if (qir_summary_call(m) && !open_family_output(sum, "exchange/QIR_PRECIP.SUM", 'w')) {
      stop_run("Unable to open file QIR_PRECIP.SUM for writing. Program terminated\n");
      return;
    }
    std::vector<scanned_storm> storms;
    if (!count_precip_events(m, storms)) {
      checked_file_close(sum);
      return;
    }
    if (!storms_follow_one_another(m, storms) || !weather_holds_the_run(m, storms)) return;
    name_rain_passed_over(m, storms);
    if (qir_summary_call(m)) {
      write_qir_summary(m, sum);
      return;
    }
    if (m.qir && m.qir_event_num_flag && m.qir_event_num > m.event_count) {
      stop_run("\n\nQIR has requested that PLUVO run event %d.\n"
               "The precip file specified in the project file: %s\n"
               "contains only %d events.  PROGRAM TERMINATED.\n\n",
               m.qir_event_num, m.precip_file.c_str(), m.event_count);
      return;
    }
  }
  // Uniform rain is one storm without a file: a single-event run holds that one event, so its
  // peak and volume have a place in the calibration results.
  if (m.uniform_rain_on && !m.long_term) m.event_count = 1;
}

void compute_initial_overland_volume(model_state& m) {
  const int32_t n = m.cell_count;
  const double area = m.cell_size * m.cell_size;
  const bool skip_oland = m.overland_lake_map_flag && !m.overland.oland_lake_mask.empty();
  const bool skip_lake = !m.overland_lake_map_flag && m.lakes_on && !m.lake_mask.empty();
  const double* depth = m.overland.ov_depth.data();
  const int32_t* oland = skip_oland ? m.overland.oland_lake_mask.data() : nullptr;
  const int32_t* lake = skip_lake ? m.lake_mask.data() : nullptr;
  double sum = 0.0;
  if (!m.overland.ov_depth.empty()) {
    sum = parallel_cell_sums<1>(n, [=](int j) {
      const bool open_ground = !(oland && oland[j] != 0) && !(lake && lake[j] != 0);
      return std::array<double, 1>{open_ground ? area * depth[j] : 0.0};
    })[0];
  }
  m.ov_volume_initial = sum;
}

void set_clock_to_start_date(model_state& m) {
  m.cur_year = m.start_year;
  m.cur_month = m.start_month;
  m.cur_day = m.start_day;
  m.cur_hour = m.start_hour;
  m.cur_minute = m.start_minute;
  m.cur_second = 0;
  m.cur_julian = julian_date(m.cur_year, m.cur_month, m.cur_day, m.cur_hour, m.cur_minute, 0.0);
}

namespace {

void choose_start_date(model_state& m) {
  if (m.continuous_run_on) {
    m.start_julian = julian_date(m.hmet_year, m.hmet_month, m.hmet_day, m.hmet_hour, 0, 0.0);  // the record in hand
    if (m.start_year != 0) {
      m.start_date_given = 1;
      set_clock_to_start_date(m);
      // Stops at event_count + 1 when every event lies before the start: none is due.
      int32_t k = 1;
      while (k <= m.event_count && event_start_date(m, k) < m.cur_julian) ++k;
      m.start_event_index = k;
    }
  } else if (!m.uniform_rain_on && event_start_date(m, 1) != no_event_due) {
    m.start_julian = event_start_date(m, 1);
  }
}

// A run that takes a checkpoint up later than the step after it says how long a gap the state
// bridges: nothing happens to it between.
void say_gap_bridged(model_state& m, const resumed_clock& clock) {
  if (m.start_year == 0) return;
  const double start = julian_date(m.start_year, m.start_month, m.start_day, m.start_hour, m.start_minute, 0.0);
  const double gap_min = std::round((start - clock.julian - m.time_step / 86400.0) * 1440.0);
  if (!(gap_min > 0.0)) return;
  const long minutes = long(gap_min), days = minutes / 1440, hours = minutes / 60 % 24;
  char gap[80];
  if (days > 0)
    std::snprintf(gap, sizeof gap, "%ld d %ld h %ld min", days, hours, minutes % 60);
  else
    std::snprintf(gap, sizeof gap, "%ld h %ld min", hours, minutes % 60);
  const date_said state(clock.julian), at(start);
  char text[1400];
  std::snprintf(text, sizeof text, "Note: The run takes up the hotstart state of %s at its START_DATE, %s: it bridges "
                "a gap of %s with no weather and no rain.\n", state.text, at.text, gap);
  write_log_message(m.summary_fp.is_open() ? m.summary_fp.stream : nullptr, text);
}

// A run continued from hotstarts that carry the clock of the run they came from starts one step
// after the state they hold, unless its START_DATE names another time: then the hotstarts give
// only their water. A single event goes on only from an event its first run cut: from one that
// ran its course, the event is run again on the water the hotstarts give.
bool resumes_hotstart_clock(model_state& m, resumed_clock& clock) {
  if (m.qir || !read_resumed_clock(m, clock) || !event_marks_hold(m, clock)) return false;
  const double step_days = m.time_step / 86400.0;
  char why[200] = "";
  if (!m.continuous_run_on && !holds_open_event(clock)) {
    // An event that ran its course (to its TOT_TIME) is run again on the water; only a run cut
    // by END_TIME holds its event open.
    if (event_closed_in(clock)) std::snprintf(why, sizeof why, "its event ended in the run that wrote it");
  } else if (m.start_year != 0) {
    const double start = julian_date(m.start_year, m.start_month, m.start_day, m.start_hour, m.start_minute, 0.0);
    // Uniform rain's START_DATE names its storm's start: the first run's names the event it cut.
    const bool names_the_storm = m.uniform_rain_on && !m.continuous_run_on && names_carried_event_start(clock, start);
    if (std::fabs(start - clock.julian) > step_days + julian_hundredth_second && !names_the_storm)
      std::snprintf(why, sizeof why, "START_DATE and START_TIME name another time");
  } else if (!m.continuous_run_on && !open_event_is_this_projects(m, clock)) {
    // A rain file of its own: a new event, on the water the hotstarts give.
    std::snprintf(why, sizeof why, "its event is not this project's storm");
  }
  if (!m.continuous_run_on && !holds_open_event(clock) && why[0] == '\0') return false;
  if (why[0] != '\0') {
    char text[1400];
    std::snprintf(text, sizeof text, "Note: The clock in %.1000s is not taken up (%s); the run keeps its own.\n",
                  clock.source.c_str(), why);
    write_log_message(m.summary_fp.is_open() ? m.summary_fp.stream : nullptr, text);
    say_gap_bridged(m, clock);
    return false;
  }
  if (!goes_on_at_its_step(m, clock)) return false;
  m.start_date_given = 1;
  m.cur_julian = clock.julian + step_days;
  calendar_from_julian(m.cur_julian, m.cur_year, m.cur_month, m.cur_day, m.cur_hour, m.cur_minute, m.cur_seconds);
  m.cur_second = int32_t(m.cur_seconds);
  int32_t k = 1;
  while (k <= m.event_count && event_start_date(m, k) < m.cur_julian) ++k;
  m.start_event_index = k;
  return true;
}

void set_start_time(model_state& m) {
  if (m.start_date_given == 0) m.cur_julian = m.start_julian;
  const double qir_start = event_start_date(m, m.qir_event_num_flag ? m.qir_event_num : 1);
  if (m.qir && qir_start != no_event_due) m.cur_julian = qir_start;
}

void set_infiltration_timer(model_state& m, bool wet, double event_start) {
  const timer infil = PLUVO_TIMER(m, infil);
  double seconds = m.step_interval_s;
  if (!m.infiltration->may_sleep && !wet) {
    seconds = 3600.0;
    if (m.gw_simulation_on && m.gw_interval_s < seconds) seconds = m.gw_interval_s;
  }
  set_interval(infil, seconds);
  if (wet || !m.infiltration->may_sleep) {
    m.infil_last_time = m.cur_julian;
    // Water on the land at the start soaks in before any event starts the profile: start it
    // here, not only mark it started, so the scheme has its state from the first update. A
    // restored profile is already where the first run left it.
    if (!m.soil_state_restored) meet_wetting(*m.infiltration, m, soil_wetting::wet_start);
  } else {
    m.infil_last_time = event_start;
  }
  // Hourly, the soil steps with the evaporation, on the weather's hours.
  const bool hourly = !wet && !m.infiltration->may_sleep && seconds == 3600.0;
  m.infil_next_time = (hourly ? whole_hour_at_or_before(m.infil_last_time) : m.infil_last_time) + m.infil_interval;
  if (m.qir_event_num_flag) {
    m.infil_last_time = m.cur_julian;
    m.infil_next_time = m.cur_julian + m.time_step_days;
  }
  if (m.gw_simulation_on && m.gw_interval_s > m.infil_interval_s &&
      !m.soil_moisture_accounting_on) {
    set_interval(PLUVO_TIMER(m, gw), m.infil_interval_s);
    m.gw_last_time = m.cur_julian;
    m.gw_next_time = m.cur_julian + m.gw_interval;
  }
}

void set_soil_timers(model_state& m, bool wet) {
  if (m.permafrost_gipl_flag || m.multi_layer_infil_gipl_flag) {
    if (m.gipl_timestep_flag) {
      set_interval(PLUVO_TIMER(m, soil_temp), m.gipl_timestep);
      m.soil_temp_last_time = m.cur_julian;
      m.soil_temp_next_time = m.soil_temp_last_time + m.soil_temp_interval;
    } else {
      // Keeps infiltration time from the start, with or without a START_DATE: a first step
      // timed one step before the clock would take in time the run never had.
      copy_timer(PLUVO_TIMER(m, soil_temp), PLUVO_TIMER(m, infil));
    }
  }
  // The same timer with or without a START_DATE: a first step at the clock's start would take
  // one step of evaporation from before the run; from a start within an hour, the rest of it.
  if (m.soil_moisture_accounting_on) {
    if (wet) {
      copy_timer(PLUVO_TIMER(m, soil_moisture), PLUVO_TIMER(m, infil));
    } else {
      set_interval(PLUVO_TIMER(m, soil_moisture), 3600.0);
      m.soil_moisture_last_time = m.et_next_time;
      m.soil_moisture_next_time = whole_hour_at_or_before(m.et_next_time) + 1.0 / 24.0;
    }
  }
}

void set_process_timers(model_state& m, bool wet, double event_start) {
  const double hour = 1.0 / 24.0;
  set_interval(PLUVO_TIMER(m, step), m.timestep);
  if (wet) {
    m.step_last_time = m.cur_julian - m.step_interval;
    m.step_next_time = m.cur_julian;
  } else if (m.start_date_given) {
    m.step_last_time = event_start;
    m.step_next_time = event_start + m.step_interval;
  } else {
    m.step_last_time = event_start - m.step_interval;
    m.step_next_time = event_start;
  }
  if (m.qir_event_num_flag) {
    m.step_last_time = m.cur_julian - m.step_interval;
    m.step_next_time = m.cur_julian;
  }
  if (m.continuous_run_on) {
    // The weather is read at the start, then on its whole hours; the snow steps before each hour.
    set_interval(PLUVO_TIMER(m, hmet), 3600.0);
    m.hmet_last_time = m.cur_julian - hour;
    m.hmet_next_time = m.cur_julian;
    set_interval(PLUVO_TIMER(m, et), 3600.0);
    m.et_last_time = m.cur_julian - hour;
    m.et_next_time = m.cur_julian;
    set_interval(PLUVO_TIMER(m, snow), 3600.0);
    m.snow_last_time = m.cur_julian;
    m.snow_next_time = whole_hour_at_or_before(m.cur_julian) + hour - m.time_step_days;
    set_interval(PLUVO_TIMER(m, melt_step), m.step_interval_s);
    m.melt_step_last_time = m.cur_julian - hour;
    m.melt_step_next_time = m.cur_julian;
  }
  if (m.gw_simulation_on == 1) {
    set_interval(PLUVO_TIMER(m, gw), m.gw_timestep);
    m.gw_last_time = m.cur_julian;
    m.gw_next_time = m.cur_julian + m.gw_interval;
  }
  if (m.sacramento_flag) {
    set_interval(PLUVO_TIMER(m, sac), 3600.0);
    m.sac_next_time = m.cur_julian;
  }
  if (m.conceptual_gw_flag) {
    set_interval(PLUVO_TIMER(m, cgw), 3600.0);
    m.cgw_last_time = m.cur_julian - hour;
    m.cgw_next_time = m.cur_julian;
  }
  if (any_infiltration(m)) set_infiltration_timer(m, wet, event_start);
  set_soil_timers(m, wet);
}

void set_precipitation_start(model_state& m) {
  double first_record = 0.0;
  if (m.uniform_rain_on) {
    m.event_number = 1;
    m.stage = event_stage::storm;  // uniform rain falls from the first step
    first_record = m.cur_julian;
  } else if (m.qir_event_num_flag) {
    first_record = event_start_date(m, m.qir_event_num);
  } else if (m.start_date_given) {
    first_record = event_start_date(m, m.start_event_index);
    m.event_number = m.start_event_index - 1;
  } else {
    first_record = event_start_date(m, 1);
  }
  start_hydromet_readers(m, first_record);
}

// Timers that start at the clock in a single-event run and at the first event otherwise.
void start_at_clock_or_event(double& last, double& next, double interval, bool at_clock,
                             double now, double event_start) {
  last = at_clock ? now : event_start;
  next = last + interval;
}

// Some channel lake starts above its lowest water surface: it has water to route from the
// first step and between events.
bool lake_starts_wet(const model_state& m) {
  if (!m.lakes_on) return false;
  for (int32_t l = 1; l <= m.nlakes && size_t(l) < m.initwse.size() && size_t(l) < m.minwse.size(); ++l)
    if (m.initwse[size_t(l)] > m.minwse[size_t(l)]) return true;
  return false;
}

// The channel steps with the model; with a wet lake at least once a minute. The clock meets
// only whole model steps, so a minute that is not one takes the next whole number of them.
double channel_interval_s(const model_state& m) {
  if (!lake_starts_wet(m) || m.time_step >= 60.0) return m.time_step;
  return std::ceil(60.0 / m.time_step - 1e-9) * m.time_step;
}

void set_network_timers(model_state& m, bool single_event, double event_start) {
  if (m.channel_routing->routes_network) {
    set_interval(PLUVO_TIMER(m, chan), channel_interval_s(m));
    if (lake_starts_wet(m)) m.routing_between_events = m.chan_lake_step_switch = 1;
    if (m.qir_event_num_flag) m.routing_between_events = 1;
    start_at_clock_or_event(m.chan_last_time, m.chan_next_time, m.chan_interval,
                            single_event || m.routing_between_events, m.cur_julian, event_start);
    // Water a channel hotstart gives the streams runs on from the first step, not at the next rain.
    if (m.chan_hotstart_water) {
      m.chan_last_time = m.cur_julian - m.chan_interval;
      m.chan_next_time = m.cur_julian;
    }
  }
  if (m.storm_drain_flag) {
    set_interval(PLUVO_TIMER(m, drain), m.step_interval_s);
    const bool at_clock = single_event || m.exfil_cells_present ||
                          !(m.drain_link_count == 0 || !m.gw_simulation_on);
    start_at_clock_or_event(m.drain_last_time, m.drain_next_time, m.drain_interval, at_clock,
                            m.cur_julian, event_start);
  }
  if (m.storm_sewer_flag) {
    set_interval(PLUVO_TIMER(m, superlink), m.step_interval_s);
    const bool at_clock = single_event || m.exfil_cells_present ||
                          !(!m.leaky_pipes_on || !m.gw_simulation_on);
    start_at_clock_or_event(m.superlink_last_time, m.superlink_next_time, m.superlink_interval,
                            at_clock, m.cur_julian, event_start);
    start_superlink_steps(m, at_clock);
  }
  if (m.overland_transport_on) {
    copy_timer(PLUVO_TIMER(m, ov_con), PLUVO_TIMER(m, step));
    if (m.ov_point_source_flag) {
      m.ov_con_last_time = m.cur_julian;
      m.ov_con_next_time = m.cur_julian + m.step_interval;
      m.step_last_time = m.cur_julian;
      m.infil_last_time = m.cur_julian;
    }
  }
  if (m.ov_BMP) copy_timer(PLUVO_TIMER(m, bmp), PLUVO_TIMER(m, step));
}

}  // namespace

void init_simulation_clock(model_state& m) {
  if (!stored_outlets_hold(m)) return;
  choose_start_date(m);
  resumed_clock resumed;
  const bool resuming = resumes_hotstart_clock(m, resumed);
  if (error_state.error_terminate) return;
  if (resuming) take_up_overland_hotstart(m);
  else name_storms_before_start(m);
  m.time_step_days = m.time_step / 86400.0;
  clear_exfiltration_books(m);
  // A run that starts its own event on the water of a checkpoint whose clock it does not take up
  // reports the outlet that water gives until its first routing.
  m.outlet_discharge = resuming || resumed.source.empty() ? 0.0 : resumed.outlet_discharge;
  m.stage = event_stage::before_first_storm;
  m.time_tolerance = julian_hundredth_second;
  set_start_time(m);
  // A run that would end before the start its cards name (START_DATE, else its weather or its
  // storm) simulates nothing.
  const double named_start = m.start_year != 0 ? julian_date(m.start_year, m.start_month, m.start_day, m.start_hour,
                                                             m.start_minute, 0.0)
                                               : m.start_julian;
  if (m.end_date_on && m.end_date_julian < named_start - m.time_tolerance) {
    stop_run("Error: END_TIME %s lies before the start of the run (%s); the run would simulate nothing.\n",
             date_text(m.end_date_julian).text, date_text(named_start).text);
    return;
  }

  const bool single_event = !m.continuous_run_on;
  const bool wet = single_event || m.exfil_cells_present || m.overland.ov_water_present;
  const double event_start =
      event_start_date(m, m.start_date_given ? m.start_event_index : 1);
  set_process_timers(m, wet, event_start);
  set_precipitation_start(m);

  if (m.uniform_rain_on && m.cur_year == 0) {
    stop_run("You did not specify the starting date and time in the\n"
             "project file.  You must do this for simulations with\n"
             "uniform precipitation using the START_DATE and START_TIME\n"
             "cards.  Edit the project file.   Program terminated.\n");
    return;
  }
  set_network_timers(m, single_event, event_start);

  m.event_step_count = 0;
  start_infiltration_step_count(m);
  m.step_count = 0;
  m.loop_pass = 0;
  m.run_end_julian = run_end_open;  // a single event sets its own end as it begins
  m.clock_origin_julian = m.cur_julian;
  if (resuming) {
    take_up_resumed_clock(m, resumed);
    take_up_point_inputs(m, resumed.julian);
  }
  // The clock goes on, but the soil starts from its map (its state was another project's): its
  // infiltration steps as the clock has them, so redistribution starts here as on a wet start.
  if (resuming && m.read_sm_hotstart_flag && !m.soil_state_restored) meet_wetting(*m.infiltration, m, soil_wetting::wet_start);
  // The transport clocks start from the process timers; an event under way then sets its own. A
  // resumed overland transport clock keeps the pace its checkpoint gave it (hourly while the
  // surface sleeps between storms).
  const double ov_con_interval = m.ov_con_interval;
  start_transport_clocks(m);
  if (resuming) m.ov_con_interval = ov_con_interval;
  if (resuming) take_up_event_books(m, resumed);
  if (error_state.error_terminate) return;
  open_books_before_first_event(m);
}

void advance_clock(model_state& m) {
  if (m.loop_pass != 0) {
    m.step_count += 1;
    m.event_step_count += 1;
    m.elapsed_min = double(m.step_count) * m.time_step / 60.0;
    // From the step count, never a running sum: no rounding drift builds up.
    m.cur_julian = double(m.step_count) * m.time_step_days + m.clock_origin_julian;
  }
  m.loop_pass += 1;
  calendar_from_julian(m.cur_julian, m.cur_year, m.cur_month, m.cur_day, m.cur_hour, m.cur_minute,
                       m.cur_seconds);
  m.cur_second = int32_t(m.cur_seconds);
  m.day_of_year = day_of_year_of(m.cur_year, m.cur_month, m.cur_day);
}

}  // namespace pluvo
