#pragma once
// The cycle of storms of a run: before the first storm, a storm, its recession, a dry spell,
// after the last storm. Each transition closes the books of the window it ends and opens the
// next window's.

namespace pluvo {

struct model_state;

// The end of a run that has none set yet: a continuous run goes on until the cycle ends it.
constexpr double run_end_open = 1.0e30;

// The run's end has come: the cycle ended it, or a single event's set end has passed. The time
// loop goes on until then.
bool run_over(const model_state& m);

// The step the clock stands at lies past the run's end: a continuation of a run that had already
// taken its last step. One at the end itself is still to be taken.
bool run_ended_before_step(const model_state& m);

// A storm's rain is due: an event still open (the last storm's runoff still running) closes
// with its own summary first; the run is then in a storm.
void storm_begins(model_state& m);

// The storm's rain is over: its recession begins.
void rain_ends(model_state& m);

// The open event closes: the analyzers see its end (unless told not to), the OMBA exchange and
// the channel beds follow it, its lakes' exchange is booked and its books close with its
// summary; the run is then in a dry spell, or after its last storm. Nothing happens when no
// event is open.
void event_closes(model_state& m, bool tell_analyzers);

// The open event ends before its outflow ends it: its summary's warnings name the event, the
// time, the outlet's discharge and why (a phrase such as "END_TIME ends the run").
void note_event_cut(model_state& m, const char* why);

// The run ends where it stands: an open event closes first, with its summary.
void run_ends(model_state& m, bool tell_analyzers);

// The weather ran out at this step and the run ends with it (no last event runs on past it).
bool weather_ends_the_run(const model_state& m);

}  // namespace pluvo
