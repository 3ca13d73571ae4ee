// The hydromet family's part of the clock's start.
#include "hydromet/hydromet_clock_calls.hpp"

#include <string>

#include "common/error_state.hpp"
#include "common/julian.hpp"
#include "hydromet/hydromet_phases.hpp"
#include "hydromet/precip_file.hpp"
#include "record/model_state.hpp"

namespace pluvo {

void roll_hour_24(int32_t& year, int32_t& month, int32_t& day, int32_t& hour) {
  if (hour != 24) return;
  hour = 0;
  ++day;
  if (day > days_in_month(year, month)) {
    day = 1;
    ++month;
    if (month > 12) {
      month = 1;
      ++year;
    }
  }
}

namespace {

// First and last hydrometeorological records of a long-term run.
void scan_hmet_records(model_state& m) {
  m.hmet_repaired_count = 0;
  m.hmet_records_read = 1;
  if (m.hmet_orog_gages_flag && !read_orographic_header(m)) return;
  read_hmet_data(m, 1);
  if (error_state.error_terminate) return;  // the reader has reported a bad record
  // Each record is taken for the hour it names, one an hour: a gap, a repeat or a step back
  // would put a record on another hour.
  if (!m.hmet_memory.hour_break.empty()) {
    stop_run("%s", m.hmet_memory.hour_break.c_str());
    return;
  }
  // Without a single record there is no weather to run on and no date to start from.
  if (m.hmet_fp.is_open() && m.hmet_record_count < 1) {
    stop_run("Error: The hydrometeorological file %s holds no weather record; a long-term run needs one for "
             "every hour it simulates.\n",
             m.hmet_file.c_str());
    return;
  }
  roll_hour_24(m.hmet_year, m.hmet_month, m.hmet_day, m.hmet_hour);
  roll_hour_24(m.hmet_last_year, m.hmet_last_month, m.hmet_last_day, m.hmet_last_hour);
  // Each record read overwrites the date in hand: what asks for the file's first record reads these.
  m.hmet_first_year = m.hmet_year;
  m.hmet_first_month = m.hmet_month;
  m.hmet_first_day = m.hmet_day;
  m.hmet_first_hour = m.hmet_hour;
  orographic_lines_follow_the_weather(m);
}

}  // namespace

void open_hmet_records(model_state& m) {
  if (m.long_term) {
    scan_hmet_records(m);
  } else {
    m.hmet_record_count = 1;
  }
  m.hmet_records_read += 1;
}

void note_scanned_precip_event(model_state& m) {
  // The radar file table exists before the first radar event is read for its rain.
  if (m.precip_kind == 2 && m.radar_filenames.empty())
    m.radar_filenames.assign(radar_filename_slots, std::string());
  set_event_start(m, m.precip_dates[1]);
}

void start_hydromet_readers(model_state& m, double first_record_time) {
  if (m.continuous_run_on) m.hmet_read_status = 0;
  if (m.uniform_rain_on) {
    m.uniform_rain_step = 1;
    m.precip_record_count =
        m.step_interval_s > 0.0 ? int32_t(m.uniform_rain_duration * 60.0 / m.step_interval_s) : 0;
    m.precip_state = 1;
  } else {
    m.precip_state = 0;
  }
  m.precip_next_time = first_record_time;
}

}  // namespace pluvo
