#pragma once
// Run control: driver switches, clock and event flags.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/process.hpp"

namespace pluvo {

struct hotstart_companions;  // the run's own, as the hotstart reader keeps them

// Event peaks and volumes of a run for a calibration caller, which owns them.
struct calibration_results {
  int32_t num_events = 0;             // the storms of the rain file (the run's events without one)
  int32_t num_columns = 0;            // hydrograph points + 1; column 1 is the outlet
  std::vector<double> event_peaks;    // num_events x num_columns + 2, storm after storm by number
  std::vector<double> event_volumes;  // same shape
  std::vector<int32_t> storms_run;    // the numbers of the storms whose events the run closed
  std::vector<double> point_peaks;    // 0..num_columns
  std::vector<double> point_volumes;  // 0..num_columns
};

// Where a run stands in its cycle of storms. An event is open from its storm's first rain
// through the recession that follows, until its outlet falls below the cut-off.
enum class event_stage : int32_t { before_first_storm, storm, recession, dry_spell, after_last_storm };

struct run_state {
  int silent_mode = 0;     // started by a toolbox mode: no driver console lines
  int console_quiet_on = 0;  // SUPER_QUIET, or a snow calibration, from the time options on
  int optimize_on = 0;     // OPTIMIZE card, or a caller passed a results record
  calibration_results* external_results = nullptr;  // the caller's, or own_results
  calibration_results own_results;  // an OPTIMIZE run's, when no caller passed a record
  double cur_julian = 0.0; // current model time, Julian days
  int event_count = 0;     // events of the precipitation file

  // Model clock. The time of step n is clock_origin_julian + n * time_step_days, so no
  // rounding drift builds up over long runs.
  double start_julian = 0.0;
  double clock_origin_julian = 0.0;
  double time_step = 0.0;       // working step, s
  double time_step_days = 0.0;
  double time_tolerance = 1.1574074074074074e-07;  // 0.01 s in days
  int32_t step_count = 0;
  int32_t loop_pass = 0;
  double elapsed_min = 0.0;
  int32_t cur_year = 0;
  int32_t cur_month = 0;
  int32_t cur_day = 0;
  int32_t cur_hour = 0;
  int32_t cur_minute = 0;
  int32_t cur_second = 0;
  double cur_seconds = 0.0;
  int32_t day_of_year = 0;
  int32_t start_date_given = 0;   // long-term run starting at its START_DATE
  int32_t start_event_index = 0;  // first event at or after START_DATE
  // Storms before START_DATE the run does not hold (a run that takes up a hotstart's clock goes
  // on with the count of the run that wrote it): no dry spell is named after them.
  int32_t storms_passed_over = 0;
  // Start date of event k at index k (1-based); sized by the events found.
  std::vector<double> event_start_dates = std::vector<double>(2, 0.0);
  // Date of the last record of event k at index k, where its rain ends.
  std::vector<double> event_end_dates = std::vector<double>(2, 0.0);
  // The storms run in date order: the number the precipitation file gives the k-th storm at
  // index k, and where in the file event n begins at index n (both 1-based).
  std::vector<int32_t> event_file_numbers = std::vector<int32_t>(2, 1);
  std::vector<long> event_file_offsets;
  // Storms whose rain goes on after the last weather record, "of storm n of f (a to b) goes on
  // after the last record of w (c)", for the console and the summary's warnings.
  std::vector<std::string> storms_beyond_weather;
  // Storms, or parts of them, whose rain the run passes over (before START_DATE, on a first
  // GAGES record, outside an event run's window): whole warning sentences, for the console and
  // the summary's warnings.
  std::vector<std::string> storm_warnings;
  // "The run was stopped at <date> by signal <name>" once SIGINT or SIGTERM ended the run early,
  // for the summary's warnings.
  std::string stopped_by_signal;
  // When the run ends: a single event's set end, or the step at which the event cycle ended the
  // run; open (far beyond any date) while a continuous run goes on, 0 before the clock starts.
  double run_end_julian = 0.0;
  // The step at which the last event's end ended the run, 0 while it goes on or when it ended
  // otherwise: a checkpoint taken there or later carries it, and a continuation has nothing left.
  double run_ended_at = 0.0;
  int32_t end_date_on = 0;        // END card
  double end_date_julian = 0.0;

  // Process timers: interval in seconds and days, last and next time (Julian).
  double step_interval_s = 0.0;
  double step_interval = 0.0;
  double step_last_time = 0.0;
  double step_next_time = 0.0;
  double hmet_interval_s = 0.0;
  double hmet_interval = 0.0;
  double hmet_last_time = 0.0;
  double hmet_next_time = 0.0;
  double et_interval_s = 0.0;
  double et_interval = 0.0;
  double et_last_time = 0.0;
  double et_next_time = 0.0;
  double snow_interval_s = 0.0;
  double snow_interval = 0.0;
  double snow_last_time = 0.0;
  double snow_next_time = 0.0;
  double melt_step_interval_s = 0.0;
  double melt_step_interval = 0.0;
  double melt_step_last_time = 0.0;
  double melt_step_next_time = 0.0;
  double gw_interval_s = 0.0;
  double gw_interval = 0.0;
  double gw_last_time = 0.0;
  double gw_next_time = 0.0;
  double sac_interval_s = 0.0;
  double sac_interval = 0.0;
  double sac_last_time = 0.0;
  double sac_next_time = 0.0;
  double cgw_interval_s = 0.0;
  double cgw_interval = 0.0;
  double cgw_last_time = 0.0;
  double cgw_next_time = 0.0;
  double infil_interval_s = 0.0;
  double infil_interval = 0.0;
  double infil_last_time = 0.0;
  double infil_next_time = 0.0;
  double soil_temp_interval_s = 0.0;
  double soil_temp_interval = 0.0;
  double soil_temp_last_time = 0.0;
  double soil_temp_next_time = 0.0;
  double soil_moisture_interval_s = 0.0;
  double soil_moisture_interval = 0.0;
  double soil_moisture_last_time = 0.0;
  double soil_moisture_next_time = 0.0;
  double chan_interval_s = 0.0;
  double chan_interval = 0.0;
  double chan_last_time = 0.0;
  double chan_next_time = 0.0;
  double drain_interval_s = 0.0;
  double drain_interval = 0.0;
  double drain_last_time = 0.0;
  double drain_next_time = 0.0;
  double superlink_interval_s = 0.0;
  double superlink_interval = 0.0;
  double superlink_last_time = 0.0;
  double superlink_next_time = 0.0;
  double ov_con_interval_s = 0.0;
  double ov_con_interval = 0.0;
  double ov_con_last_time = 0.0;
  double ov_con_next_time = 0.0;
  double bmp_interval_s = 0.0;
  double bmp_interval = 0.0;
  double bmp_last_time = 0.0;
  double bmp_next_time = 0.0;

  // Event control.
  event_stage stage = event_stage::before_first_storm;
  int32_t event_number = 0;
  int32_t events_done = 0;
  int32_t checkpoint_written = 0;  // the hotstart companions hold the run's last step
  // The hotstart companions this run has read, by path: each file is read once a run, however
  // many families take from it.
  std::shared_ptr<hotstart_companions> companions_read;
  int32_t event_step_count = 0;
  double event_start = 0.0;       // Julian date of the event's first precipitation record
  double outlet_discharge = 0.0;  // m3/s, this step
  double outlet_discharge_before = 0.0;  // m3/s, the step before (an event ends on a falling outlet)
  double event_peak_tracked = 0.0;
  // How the open event ends when not by its outflow (it ran past the weather, it was cut):
  // whole warning lines of its summary; cleared as an event opens.
  std::string event_end_note;
  // Past the end of the weather the last event runs on: its outlet's least and largest
  // discharge since the hour's window began (m3/s), which tell an outflow that no longer recedes.
  double past_weather_window_start = 0.0;
  double past_weather_q_least = 0.0;
  double past_weather_q_largest = 0.0;
  int32_t peak_year = 0;
  int32_t peak_month = 0;
  int32_t peak_day = 0;
  int32_t peak_hour = 0;
  int32_t peak_minute = 0;
  int32_t peak_second = 0;
  double event_peak_julian = 0.0;
  double event_peak_q = 0.0;
  double event_discharge_volume = 0.0;
  double event_cutoff_q = 0.0;      // EVENT_MIN_Q in a long-term run, else 0.05 m3/s
  double event_min_q_offset = 0.0;
  double surface_volume_final = 0.0;
  double event_ov_volume_initial = 0.0;
  double ov_volume_initial = 0.0;
  double infiltrated_volume = 0.0;
  int32_t routing_between_events = 0;
  int32_t chan_lake_step_switch = 0;  // a channel lake changed the channel time step
  // Peak discharge and volume of the event at each hydrograph point (1-based).
  std::vector<double> point_peak_discharge;
  std::vector<double> point_event_volume;

  // Progress line.
  int32_t quiet_on = 0;           // QUIET card
  int32_t qout_cfs_on = 0;
  double cfs_factor = 35.314667;
  int32_t progress_line_count = 0;
};

// An event is open: its storm or its recession.
inline bool event_open(const run_state& s) {
  return s.stage == event_stage::storm || s.stage == event_stage::recession;
}

// The driver's and the processes' console lines are printed: neither SUPER_QUIET nor a toolbox
// mode silences them.
inline bool console_on(const run_state& s) { return !s.console_quiet_on && s.silent_mode != 1; }

// The echo of a file read reaches the console: SUPER_QUIET is off and this is the first of
// cooperating processes.
inline bool echo_on_console(const run_state& s) { return !s.console_quiet_on && process_index == 0; }

// A process clock whose next time is now, within the clock's tolerance, is due.
inline bool clock_due(const run_state& s, double next) { return std::fabs(next - s.cur_julian) < s.time_tolerance; }

}  // namespace pluvo
