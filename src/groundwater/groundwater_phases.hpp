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

void drain_network_step(model_state& m);
void superlink_step(model_state& m);
void groundwater_step(model_state& m);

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
