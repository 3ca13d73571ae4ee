#pragma once
// The phases this process family offers to the driver.

namespace pluvo {

struct model_state;

// Takes up the channel cards of the project file (once, as the project file is read).
void set_channel_parameters(model_state& m);
void init_channel_routing(model_state& m);
// How the channel routing paces itself after a step, for the scheduler: as it was, on an
// interval of its own (interval_s), hourly for water standing in its lakes, or with the
// overland clock (nothing left to route in a dry long-term period).
enum class channel_pace { unchanged, paced, hourly, with_overland };
struct channel_step_report {
  bool taken = false;
  channel_pace pace = channel_pace::unchanged;
  double interval_s = 0.0;
  // The network was routed with what the pipe networks delivered to its nodes, which they book.
  bool routed_network = false;
};
// Routes the channels when the channel clock is due.
channel_step_report route_channels(model_state& m);
// As an event closes: the event's point inflows and sinks of the streams and lakes.
void close_channel_event_books(model_state& m);
// Reads the channel point inputs whose dates the model time has reached; true when water coming
// into the nodes from outside the grid wakes the sleeping channels (the scheduler starts them).
bool read_chan_point_inputs(model_state& m);
// A run that continues a checkpoint reads the point-input records the run that wrote it had read
// by its last step (the checkpoint's time): its first routing takes the flows and loads in force
// then, as the uninterrupted run's does, not those the file starts with.
void take_up_point_inputs(model_state& m, double written_at);
// Channels asleep between events take in water from outside the grid: true when they wake.
bool outside_inflow_wakes_channels(model_state& m);
// At the end of an event: the lake extents follow the lakes' water, and what the lakes took
// from and gave to the land since the last booking goes into the lake totals.
void close_lakes_at_event_end(model_state& m);

// Set-up readers called by the input-grid driver.
void setup_channel_network(model_state& m);

// Set-up from the link map (LINK): the channel link of each cell for the conceptual groundwater
// outflow.
void read_link_map(model_state& m);

}  // namespace pluvo
