// The aquifer's and the pipe networks' event books at an event's start, and a continuation's aquifer books.
#include "groundwater/groundwater_phases.hpp"
#include "output/end_event.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// Books that start short of the exchange waiting for the aquifer's next step, which books it to
// them; returns the net water that exchange takes into the aquifer (m3).
double start_short_of_pending(const model_state& m, double& gw_to_chan, double& chan_to_gw, double& gw_to_lake,
                              double& lake_to_gw) {
  const aquifer_exchange p = pending_aquifer_exchange(m);
  gw_to_chan -= p.gw_to_chan;
  chan_to_gw -= p.chan_to_gw;
  gw_to_lake -= p.gw_to_lake;
  lake_to_gw -= p.lake_to_gw;
  return p.chan_to_gw - p.gw_to_chan + p.lake_to_gw - p.gw_to_lake;
}

}  // namespace

void open_continued_aquifer_books(model_state& m) {
  // The run that made the exchange booked it at its end, to its totals and to the water its
  // aquifer ended with: this run's aquifer starts with that water, and its totals short of it.
  const double taken =
      start_short_of_pending(m, m.gw_to_river_total, m.river_to_gw_total, m.gw_to_lake_total, m.lake_to_gw_total);
  m.gw_volume_initial += taken;
  m.gw_net_source_total -= taken;
}

void open_groundwater_event_books(model_state& m) {
  // The exchange not yet booked was made before the event, which holds its water already: the
  // aquifer's next step books it to the run, and this event starts short of it.
  m.gw_to_chan_volume = m.chan_to_gw_volume = m.gw_to_lake_volume = m.lake_to_gw_volume = 0.0;
  start_short_of_pending(m, m.gw_to_chan_volume, m.chan_to_gw_volume, m.gw_to_lake_volume, m.lake_to_gw_volume);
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
