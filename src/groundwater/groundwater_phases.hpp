#pragma once
// The phases this process family offers to the driver.

namespace pluvo {

struct model_state;
struct cell_array_batch;
struct checked_file;
struct drain_network_record;

// Takes up the aquifer and pipe-network cards of the project file (once, as the project file is
// read).
void set_groundwater_parameters(model_state& m);
// Notes the aquifer's per-cell arrays (once the cell count is known).
void allocate_groundwater_cell_arrays(model_state& m, cell_array_batch& b);

// What a pipe network step did, for the scheduler that moves the clocks: whether it stepped,
// whether its water woke the overland surface or the sleeping channels, and whether the network
// may sleep with the overland clock (a dry long-term period).
struct pipe_step_report {
  bool taken = false;
  bool surface_woke = false;
  bool channels_woke = false;
  bool sleeps = false;
};
// A sewer network not yet stepped starts the run filled as its solve keeps it: the basin's stores
// hold that water from the run's start.
void fill_superlink_network_at_start(model_state& m);
// The storm-drain network step when its clock is due.
pipe_step_report route_drain_network(model_state& m);
// A sleeping superlink network with water at its inlets (or a water table above its leaky
// pipes) starts running; true when it does (the scheduler starts its clock at once).
bool superlink_wakes(model_state& m);
// The superlink network step when it runs and its clock is due.
pipe_step_report route_superlink(model_state& m);
// Once the channels have routed what the networks delivered to their nodes: the networks' totals
// of it, and the deliveries cleared for the next step.
void book_pipe_water_routed_by_channels(model_state& m);
// What a groundwater step did, for the scheduler that moves the clocks.
struct groundwater_step_report {
  bool taken = false;          // the step was taken: the groundwater clock moves on
  bool surface_woke = false;   // water reached the surface between events: event stepping starts now
  bool channels_woke = false;  // the streams exchange with the aquifer while routing slept: it starts now
};
// The groundwater step when its clock is due.
groundwater_step_report step_groundwater(model_state& m);
// As an event closes: the stream and lake exchange the aquifer has not yet stepped is the event's.
void close_groundwater_event_books(model_state& m);
// At the run's end: the water the aquifer holds, and its balance over the run.
void close_groundwater_run_books(model_state& m);
// At a Sacramento run's end, once the simple balances are taken: the zones' free water as the
// run's groundwater, its channel loss and deep recharge.
void close_sacramento_aquifer_books(model_state& m);

// At an event's start: the aquifer's exchange with the streams and lakes and the pipe networks'
// figures count from here (the exchange made before the event and not yet booked left out), and
// a superlink network starts the event running.
void open_groundwater_event_books(model_state& m);

// A continuation's aquifer books, opened as an event's are: the exchange made before its start
// and not yet booked is the run's that made it, which booked it at its end.
void open_continued_aquifer_books(model_state& m);

// Set-up: the water in the aquifer at the start of the run (m3), before the soil books its own;
// when the soil-moisture accounting's columns lie over the water table (accounting_columns), the
// zone between a column and a table below the ground starts at the aquifer's share of its porosity.
void book_starting_groundwater(model_state& m, bool accounting_columns);

// Set-up: ties the permafrost columns' nodes to the layers of the cells' layered soil, after
// the soil family has read it.
void link_gipl_layers(model_state& m);
// Set-up: the superlink and the storm-drain network files (and their grid-pipe files), opened,
// read into the record and closed; set-up then ties them to the cells.
void read_superlink_network(model_state& m);
void read_storm_drain_network(model_state& m);
// The readers of those files, from the open files.
void read_superlink_file(checked_file& network, checked_file& grid_pipe, model_state& m);
void read_drain_network(checked_file& network, checked_file& grid_pipe, drain_network_record& net, model_state& m);
// The keyword of a grid-pipe line (0 pipecells, 1 cellij, 2 numpipes, 3 spipe, 4 other), removed
// from the line so that its numbers follow.
int pipe_file_keyword(char* line);

// Set-up from the aquifer's input files: its cell types, then (after the XY boundary weights)
// the rest of its inputs.
void read_groundwater_boundary_types(model_state& m);
void read_groundwater_inputs(model_state& m);
// Set-up: ties the superlink and drain networks, once read, to the cells.
void setup_superlink_grid_links(model_state& m);
void setup_drain_network(model_state& m);
// Set-up: ties the outlets of the superlink and drain networks to their channel nodes and checks
// the drain links; check_drain_network gives 0, or -1 after a stop.
void connect_superlink_to_channel(model_state& m);
int check_drain_network(model_state& m);
// Set-up: the water table and aquifer bottom maps, after the soil maps that follow the layered
// soil and before the Richards columns.
void read_water_table_maps(model_state& m);

}  // namespace pluvo
