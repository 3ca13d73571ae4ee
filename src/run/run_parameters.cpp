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
  set_clock_to_start_date(m);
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
  // EVENT_MIN_Q ends a long-term run's events; a value too small to end one, and every
  // event run, take 0.05 m3/s.
  const bool cutoff_given = m.long_term && m.event_min_q >= 0.00001;
  m.event_cutoff_q = cutoff_given ? m.event_min_q : 0.05;
  // A caller that takes the calibration results asks for them whatever the project says.
  m.optimize_on = m.optimize_flag || m.external_results != nullptr;
  if (m.precip_type == 0) start_clock_at_start_date(m);
  m.event_min_q_offset = 0.0;
}

}  // namespace

void read_run_parameters(const char* project_file, model_state& m) {
  if (!read_project_cards(project_file, m)) return;
  set_run_parameters(m);
  set_hydromet_parameters(m);
  if (!set_overland_parameters(m)) return;
  set_soil_parameters(m);
  set_channel_parameters(m);
  set_groundwater_parameters(m);
  set_quality_parameters(m);  // after the channel's: its stream constituents follow the routing
  set_output_parameters(m);
  finish_run_parameters(m);
}

}  // namespace pluvo
