// The cycle of storms: one stage for the whole run, and one function for each way it moves on.
#include "run/event_cycle.hpp"

#include <cstdio>

#include "channel/channel_phases.hpp"
#include "channel/channel_services.hpp"
#include "common/error_state.hpp"
#include "output/output_phases.hpp"
#include "output/storm_numbers.hpp"
#include "overland/overland_phases.hpp"
#include "record/model_state.hpp"
#include "run/clock.hpp"
#include "run/run_phases.hpp"
#include "run/scheduler.hpp"

namespace pluvo {

namespace {

void end_run_here(model_state& m) { m.run_end_julian = m.cur_julian; }

}  // namespace

// Within the clock's tolerance, as every due time: a continued run counts its steps from another
// origin, a rounding away from the uninterrupted run's.
bool run_over(const model_state& m) { return m.cur_julian > m.run_end_julian - m.time_tolerance; }

bool run_ended_before_step(const model_state& m) { return m.cur_julian > m.run_end_julian + m.time_tolerance; }

void storm_begins(model_state& m) {
  // A storm whose runoff still runs as the next begins is an event of its own.
  if (event_open(m) && m.continuous_run_on && !(m.outlet_discharge < m.event_cutoff_q + m.event_min_q_offset)) {
    char why[80];
    std::snprintf(why, sizeof why, "storm %d begins", int(storm_file_number(m, m.event_number + 1)));
    note_event_cut(m, why);
  }
  event_closes(m, true);
  m.event_end_note.clear();
  m.stage = event_stage::storm;
}

void note_event_cut(model_state& m, const char* why) {
  if (!event_open(m)) return;
  char line[400];
  std::snprintf(line, sizeof line, "-Event %d was cut at %s with the outlet at %.3lf m3/s: %.200s.\n",
                int(storm_file_number(m, m.event_number)), date_text(m.cur_julian).text, m.outlet_discharge, why);
  m.event_end_note += line;
}

void rain_ends(model_state& m) {
  if (m.stage == event_stage::storm) m.stage = event_stage::recession;
}

void event_closes(model_state& m, bool tell_analyzers) {
  if (!event_open(m)) return;
  m.stage = m.event_number >= m.event_count ? event_stage::after_last_storm : event_stage::dry_spell;
  if (tell_analyzers) run_analyzers(m, analyzer_event_end);
  if (!exchange_event_maps(m)) return;
  take_omba_roughness(m);
  if (m.qir_event_num_flag) {
    std::printf("End of QIR event %d\n", m.event_number);
    end_run_here(m);
  } else {
    turn_over_to_next_event(m);
  }
  if (m.chan_sed_transport_on) {
    follow_channel_bed_change(m);
    if (error_state.error_code != 0) return;
  }
  close_lakes_at_event_end(m);
  if (error_state.error_terminate) return;
  end_event(m);
}

void run_ends(model_state& m, bool tell_analyzers) {
  event_closes(m, tell_analyzers);
  end_run_here(m);
}

}  // namespace pluvo
