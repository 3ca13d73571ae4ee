#pragma once
// The water that moves between the events of a continuous run (outflow, infiltration,
// evaporation, melt, aquifer and pipe exchange), on lines of its own for each dry spell, so that
// the events and the dry spells together make up the run's totals.

namespace pluvo {

struct model_state;

// Closes the water of the event that ends now, on the same lines as a dry spell's under the
// heading "Event N" (the change of the run's totals since the event began), so that the events
// and the dry spells add up to the run's totals; the next dry spell counts from here.
// Long-term runs only.
void close_event_water(model_state& m);

// Writes the heading of the spell that closes now: "Before event N", "Between events N and M", or
// at the run's end "After event N" (a run that ends before its first storm: "Before event N"),
// each storm by its number in the precipitation file; long-term runs only.
void write_dry_spell_heading(const model_state& m, bool run_end);

// Closes the dry spell before the event that starts now, writing its water lines under the
// spell's heading in the run summary; long-term runs only.
void close_dry_spell_before_event(model_state& m);

// Closes the dry spell from the last event's end to the run's end, writing its water lines.
void close_dry_spell_at_run_end(model_state& m);

}  // namespace pluvo
