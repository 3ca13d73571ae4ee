// The aquifer's and the pipe networks' event books at an event's start.
#include "groundwater/groundwater_phases.hpp"
#include "output/end_event.hpp"
#include "record/model_state.hpp"

namespace pluvo {

void open_groundwater_event_books(model_state& m) {
  // The exchange not yet booked was made before the event, which holds its water already: the
  // aquifer's next step books it to the run, and this event starts short of it.
  const aquifer_exchange pending = pending_aquifer_exchange(m);
  m.gw_to_chan_volume = -pending.gw_to_chan;
  m.chan_to_gw_volume = -pending.chan_to_gw;
  m.gw_to_lake_volume = -pending.gw_to_lake;
  m.lake_to_gw_volume = -pending.lake_to_gw;
  // A running superlink network starts the event as its first step, running.
  if (m.storm_sewer_flag) {
    if (m.superlink_call_count > 0) m.superlink_call_count = 1;
    m.superlink_running = 1;
  }
  // The pipe networks' event figures count from the event's start, with the water the pipes hold.
  m.ov_to_superlink_volume = m.superlink_to_chan_volume = m.superlink_to_ov_volume = 0.0;
  m.gw_to_tile_volume = m.drain_to_superlink_volume = 0.0;
  m.ov_to_drain_volume = m.drain_to_ov_volume = m.drain_to_chan_volume = m.gw_to_drain_tile_volume = 0.0;
  // Before the network's first step it holds what its set-up gave it.
  if (m.storm_sewer_flag && m.superlink_call_count > 0) m.superlink_initial_volume = m.superlink_volume;
}

}  // namespace pluvo
