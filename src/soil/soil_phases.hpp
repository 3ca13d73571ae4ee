#pragma once
// The phases this process family offers to the driver.

#include "common/checked_file.hpp"

namespace pluvo {

struct model_state;
struct cell_array_batch;

// Takes up the soil cards of the project file (once, as the project file is read).
void set_soil_parameters(model_state& m);
// Notes the soil's per-cell arrays (once the cell count is known).
void allocate_soil_cell_arrays(model_state& m, cell_array_batch& b);
// Takes the infiltration step when its clock is due; true when it was taken (the scheduler then
// moves the clock).
bool infiltrate(model_state& m);
// Between the events of a long-term run: true when the soil has no standing water to take in and
// may wait for the next storm (water that soaked in unseen no longer counts as on the land).
bool soil_may_sleep(model_state& m);
// The soil waits for the next storm: a redistribution profile starts afresh with it.
void soil_sleeps(model_state& m);
// The steps below act when their clock is due and say whether they stepped; the scheduler moves
// the clock.
bool compute_hourly_et(model_state& m);
bool soil_temperature_step(model_state& m);
bool soil_moisture_balance(model_state& m);
bool sacramento_balance(model_state& m);
bool conceptual_gw_balance(model_state& m);
// What a soil constituent step did, for the scheduler: whether it stepped, and whether the soil
// nutrient kinetics ticked with it.
struct soil_quality_step {
  bool taken = false;
  bool kinetics_ticked = false;
};
// Moves the constituents through the soil layers when the soil water-quality clock is due.
soil_quality_step move_soil_constituents(model_state& m);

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
