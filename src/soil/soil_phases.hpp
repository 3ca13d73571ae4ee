#pragma once
// The phases this process family offers to the driver.

#include "common/checked_file.hpp"

namespace pluvo {

struct model_state;

void compute_infiltration(model_state& m);
void hourly_et_and_soil_moisture(model_state& m);
void update_soil_temperature(model_state& m);
void release_melt_and_wake(model_state& m);
void update_soil_moisture(model_state& m);
void sacramento_step(model_state& m);
void conceptual_gw_step(model_state& m);
void step_soil_water_quality(model_state& m);

// Set-up, before the snowpack and the aquifer start: every cell's soil column, its starting water
// and its infiltration state (a restored state keeps its profile). True when the soil-moisture
// columns were laid over the water table.
bool start_soil_water(model_state& m);
// Set-up, after the aquifer's starting volume: the starting water in the soil and below it, and in
// the overland lakes (m3); a lake whose initial level lies below one of its cells stops the run.
void book_starting_soil_volumes(model_state& m);

// Set-up, in the driver's order: the permafrost columns (their soil table and starting
// temperatures), the three-layer Green and Ampt soil, the Richards columns.
void setup_permafrost_soil(model_state& m);
void read_layered_soil(model_state& m);
void setup_richards_soil_columns(model_state& m);
// The top node of every Richards column takes the soil-moisture hotstart map's value.
void start_richards_columns_from_hotstart(model_state& m);
// Readers of the soil tables, from the open file (the permafrost table returns its type count,
// the Richards table its node count), and the initial node state of every Richards column.
int read_richards_soil_table(checked_file& file, int richards_scheme, model_state& m);
void init_richards_soil_columns(model_state& m);
int read_soil_temperature_input(checked_file& file, model_state& m);
void read_layered_soil_table(checked_file& file, model_state& m);
// Fills temperature[1..node_count] from the profile (depth, temp) of points 1..point_count at
// the node depths. Each node takes the segment that holds it; nodes above the first or below
// the last point continue the nearest segment; a zero-length segment gives its lower value.
void interpolate_temperature_profile(int node_count, const double* node_depth, int point_count,
                                     const double* depth, const double* temp, double* temperature);
// Set-up: the lumped models' parameter files, opened, read and closed.
void open_sacramento_input(model_state& m);
void open_conceptual_gw_input(model_state& m);
// Readers of those files, from the open file.
void read_sacramento_input(checked_file& file, model_state& m);
void read_conceptual_gw(checked_file& file, model_state& m);

}  // namespace pluvo
