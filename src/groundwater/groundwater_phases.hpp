#pragma once
// The phases this process family offers to the driver.

namespace pluvo {

struct model_state;
struct checked_file;
struct drain_network_record;

// What a pipe network step did, for the scheduler that moves the clocks: whether it stepped,
// whether its water woke the overland surface or the sleeping channels, and whether the network
// may sleep with the overland clock (a dry long-term period).
struct pipe_step_report {
  bool taken = false;
  bool surface_woke = false;
  bool channels_woke = false;
  bool sleeps = false;
};
// The storm-drain network step when its clock is due.
pipe_step_report route_drain_network(model_state& m);
// A sleeping superlink network with water at its inlets (or a water table above its leaky
// pipes) starts running; true when it does (the scheduler starts its clock at once).
bool superlink_wakes(model_state& m);
// The superlink network step when it runs and its clock is due.
pipe_step_report route_superlink(model_state& m);
// What a groundwater step did, for the scheduler that moves the clocks.
struct groundwater_step_report {
  bool taken = false;          // the step was taken: the groundwater clock moves on
  bool surface_woke = false;   // water reached the surface between events: event stepping starts now
  bool channels_woke = false;  // the streams exchange with the aquifer while routing slept: it starts now
};
// The groundwater step when its clock is due.
groundwater_step_report step_groundwater(model_state& m);

// Set-up service the input readers call (through the table of input/neighbour_services.hpp).
int build_gipl_layer_links(int cell, model_state& m);
// The superlink and storm-drain network files (and their grid-pipe files) into the record.
void read_superlink_file(checked_file& network, checked_file& grid_pipe, model_state& m);
void read_drain_network(checked_file& network, checked_file& grid_pipe, drain_network_record& net, model_state& m);
// The keyword of a grid-pipe line (0 pipecells, 1 cellij, 2 numpipes, 3 spipe, 4 other), removed
// from the line so that its numbers follow.
int pipe_file_keyword(char* line);

}  // namespace pluvo
