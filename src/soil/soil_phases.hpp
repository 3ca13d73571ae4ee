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

// At an event's start, in this order: in a long-term run the Richards columns catch up with the
// clock (true when they did: the caller then moves the infiltration clock); then the soil's event
// books open and every cell's infiltration starts afresh; last, once the soil's own starts are
// made, what the cells soaked in or lost before the event goes to the run's totals.
bool settle_richards_columns_before_event(model_state& m);
void open_soil_event_books(model_state& m);
void book_soil_water_before_event(model_state& m);
// As an event closes: the columns' outflow and direct evaporation booked to the run, and the
// event's recharge, final soil water, Richards balance and Sacramento stores.
void close_soil_event_books(model_state& m);
// The water the table gives back to the ground: counted from 0 as the run's clock starts, from
// the run's total as an event opens, and the event's own as it closes.
void clear_exfiltration_books(model_state& m);
void open_exfiltration_event_books(model_state& m);
void close_exfiltration_event_books(model_state& m);
// At the run's end: the same booking of the soil-moisture columns, and their final water.
void close_soil_run_books(model_state& m);
// Then the simple soil store's own balance of the run, before the Sacramento zones put their
// stores and evaporation in its terms' place.
void close_simple_soil_balance(model_state& m);
// At a Sacramento run's end, once the simple balances are taken: the tension water held at the
// start and the end, and the run's evaporation.
void close_sacramento_run_books(model_state& m);

// Set-up, before the snowpack and the aquifer start: every cell's soil column, its starting water
// and its infiltration state (a restored state keeps its profile). True when the soil-moisture
// columns were laid over the water table.
bool start_soil_water(model_state& m);
// The top and mixing layers' depths a soil with the Green and Ampt maps takes where no card sets them.
void default_top_and_mixing_layers(model_state& m);
// Set-up, after the aquifer's starting volume: the starting water in the soil and below it, and in
// the overland lakes (m3); a lake whose initial level lies below one of its cells stops the run.
void book_starting_soil_volumes(model_state& m);

// Set-up, in the driver's order: the permafrost columns (their soil table and starting
// temperatures), the three-layer Green and Ampt soil, the Richards columns.
void setup_permafrost_soil(model_state& m);
void read_layered_soil(model_state& m);
void setup_richards_soil_columns(model_state& m);
// Set-up, once the water table is read: the profile the chosen method builds from its own soil
// table (nothing for a method without one).
void set_up_soil_profile(model_state& m);
// The top node of every Richards column takes the soil-moisture hotstart map's value.
void start_richards_columns_from_hotstart(model_state& m);
// Readers of the soil tables, from the open file (the permafrost table returns its type count,
// the Richards table its node count), and the initial node state of every Richards column.
int read_richards_soil_table(checked_file& file, int retention_scheme, model_state& m);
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

// Set-up from the soil-moisture hotstart map (READ_SM_HOTSTART): every active infiltration scheme
// starts from it.
void read_soil_moisture_hotstart(model_state& m);
// Set-up from the soil property maps: between the layered soil and the Richards columns (the
// evapotranspiration maps, initial moisture and snow canopy), and after the columns (a uniform
// initial moisture).
void read_soil_maps_after_layers(model_state& m);
void set_initial_moisture_of_soil_maps(model_state& m);
// Set-up before the contaminants (after the sediment classes, which may turn their transport
// on): a missing top or mixing layer depth filled in, and the moisture of the soil layers that
// carry contaminants sized where no soil scheme made it.
void set_contaminant_soil_layers(model_state& m);

}  // namespace pluvo
