// Between the storms of a long-term run the sediment and constituent books go on: each dry
// spell has its own window, from one event's end to the next event's start (or the run's end),
// so that the events and the dry spells add up to the run.
#include "output/output_clock_calls.hpp"
#include "output/transport_summary.hpp"
#include "channel/channel_services.hpp"
#include "quality/water_quality_clocks.hpp"
#include "record/model_state.hpp"
#include "run/run_phases.hpp"

namespace pluvo {

void open_dry_spell_books(model_state& m) {
  if (!open_due_dry_spell_books(m)) return;
  // The same opening as an event's: the stores as they are now, every exchange from 0.
  start_event_sediment(m);
  clear_event_water_quality(m);
}

void open_books_before_first_event(model_state& m) {
  // A run that continues an open event from its hotstarts starts in that event, not in a spell.
  if (!m.continuous_run_on || event_open(m)) return;
  // The run's clock may start before the first storm: that spell is booked as the others.
  mark_dry_spell_due(m);
  open_dry_spell_books(m);
}

}  // namespace pluvo
