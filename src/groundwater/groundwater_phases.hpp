#pragma once
// The phases this process family offers to the driver.

namespace pluvo {

struct model_state;
struct checked_file;
struct drain_network_record;

void drain_network_step(model_state& m);
void superlink_step(model_state& m);
void groundwater_step(model_state& m);

// Set-up: the water in the aquifer at the start of the run (m3), before the soil books its own;
// when the soil's columns lie over the water table (soil_columns), the zone between a column and
// a table below the ground starts at the aquifer's share of its porosity.
void book_starting_groundwater(model_state& m, bool soil_columns);

// Set-up: ties the permafrost columns' nodes to the layers of the cells' layered soil, after
// the soil family has read it.
void link_gipl_layers(model_state& m);
// Set-up: the superlink and the storm-drain network files (and their grid-pipe files), opened,
// read into the record and closed; the input family then ties them to the cells.
void read_superlink_network(model_state& m);
void read_storm_drain_network(model_state& m);
// The readers of those files, from the open files.
void read_superlink_file(checked_file& network, checked_file& grid_pipe, model_state& m);
void read_drain_network(checked_file& network, checked_file& grid_pipe, drain_network_record& net, model_state& m);
// The keyword of a grid-pipe line (0 pipecells, 1 cellij, 2 numpipes, 3 spipe, 4 other), removed
// from the line so that its numbers follow.
int pipe_file_keyword(char* line);

}  // namespace pluvo
