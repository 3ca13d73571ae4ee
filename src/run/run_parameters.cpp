// The run parameters: the project file's cards become the working settings of the run and of
// each family, each family taking up its own.
#include "channel/channel_phases.hpp"
#include "common/julian.hpp"
#include "groundwater/groundwater_phases.hpp"
#include "hydromet/hydromet_phases.hpp"
#include "input/input_phases.hpp"
#include "output/output_phases.hpp"
#include "overland/overland_phases.hpp"
#include "quality/quality_phases.hpp"
#include "record/model_state.hpp"
#include "run/run_phases.hpp"
#include "soil/soil_phases.hpp"

namespace pluvo {

namespace {

// Uniform rain starts the clock at the START_DATE and START_TIME of the project.
void start_clock_at_start_date(model_state& m) {
  m.cur_year = m.start_year;
  m.cur_month = m.start_month;
  m.cur_day = m.start_day;
  m.cur_hour = m.start_hour;
  m.cur_minute = m.start_minute;
  m.cur_second = 0;
  m.cur_julian = julian_date(m.cur_year, m.cur_month, m.cur_day, m.cur_hour, m.cur_minute, 0.0);
  m.start_julian = m.cur_julian;
  if (m.event_start_dates.size() < 2) m.event_start_dates.resize(2, 0.0);
  m.event_start_dates[1] = m.cur_julian;
  m.event_start = m.cur_julian;
}

void set_run_parameters(model_state& m) {
  if (m.end_year != 0) {
    m.end_date_on = 1;
    m.end_date_julian = julian_date(m.end_year, m.end_month, m.end_day, m.end_hour, m.end_minute, 0.0);
  }
  if (m.flush_buffer_flag) {
    m.flush_buffer_on = 1;
    m.flush_buffer_lines = m.flush_buffer;
  }
  if (m.long_term_on) m.event_cutoff_q = m.event_min_q;
  if (m.event_cutoff_q < 0.00001) m.event_cutoff_q = 0.05;
  m.optimize_on = m.optimize_flag;
  m.optimize_sed_on = m.optimize_sed;
  if (m.precip_type == 0) start_clock_at_start_date(m);
  m.event_min_q_offset = 0.0;
  m.super_quiet_on = m.super_quiet;
}

}  // namespace

void read_run_parameters(const char* project_file, model_state& m) {
  if (!read_project_cards(project_file, m)) return;
  set_run_parameters(m);
  set_hydromet_parameters(m);
  set_overland_parameters(m);
  set_soil_parameters(m);
  set_channel_parameters(m);
  set_groundwater_parameters(m);
  set_quality_parameters(m);  // after the channel's: its stream constituents follow the routing
  set_output_parameters(m);
  finish_run_parameters(m);
}

}  // namespace pluvo
