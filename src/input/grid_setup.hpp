#pragma once
// Grid set-up steps called by the input-grid driver, in the order it calls them.

#include "common/error_state.hpp"
#include <vector>

#include "common/grid.hpp"

namespace pluvo {

struct model_state;

void read_watershed_mask(model_state& m);
void read_elevation_map(model_state& m);
void set_elevation_range(model_state& m);
// The wetland cells' ground lowered by their wetland's depth: at the first event that sets their
// water, or as a continuation takes up a checkpoint written after it (its ground is read again).
void lower_wetland_ground(model_state& m);
struct cell_array_batch;
// Notes the per-cell arrays of the grid (slopes, neighbours) and of its surface maps; the run
// makes them with the families' (allocate_cell_arrays).
void allocate_grid_cell_arrays(model_state& m, cell_array_batch& b);

// Fills the four neighbour arrays from the numbered grid (rows 1..rows, columns 1..cols).
void build_cell_neighbours(int rows, int cols, std::vector<int>& rightcon, std::vector<int>& belowcon,
                           std::vector<int>& abovecon, std::vector<int>& leftcon,
                           const grid<int>& cell_number_grid);

// Overland surface properties.
void read_interception_maps(model_state& m);
void read_retention_map(model_state& m);
// The roughness a map or a mapping table gives into rough, per cell (a uniform MANNING_N leaves
// rough to the overland family); the exponents either way.
void read_roughness_map(model_state& m, std::vector<double>& rough);
void setup_snow_roughness(model_state& m);
void read_overland_blockage_table(model_state& m);

// Formats like printf into the run summary always, and onto the console when console_too holds
// and neither SUPER_QUIET nor a cooperating process forbids it.
void echo(model_state& m, bool console_too, const char* format, ...)
    __attribute__((format(printf, 3, 4)));


}  // namespace pluvo
