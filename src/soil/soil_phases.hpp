#pragma once
// The phases this process family offers to the driver.

#include "common/checked_file.hpp"

namespace pluvo {

struct model_state;

// Takes the infiltration step when its clock is due; true when it was taken (the scheduler then
// moves the clock).
bool infiltrate(model_state& m);
// Between the events of a long-term run: true when the soil has no standing water to take in and
// may wait for the next storm (water that soaked in unseen no longer counts as on the land).
bool soil_may_sleep(model_state& m);
// The soil waits for the next storm: a redistribution profile starts afresh with it.
void soil_sleeps(model_state& m);
void hourly_et_and_soil_moisture(model_state& m);
void update_soil_temperature(model_state& m);
void release_melt_and_wake(model_state& m);
void update_soil_moisture(model_state& m);
void sacramento_step(model_state& m);
void conceptual_gw_step(model_state& m);
void step_soil_water_quality(model_state& m);

// Set-up services the input readers call (through the table of input/neighbour_services.hpp).
int read_richards_soil_table(checked_file& file, int richards_scheme, model_state& m);
void init_richards_soil_columns(model_state& m);
// The top node of every Richards column takes the soil-moisture hotstart map's value.
void start_richards_columns_from_hotstart(model_state& m);
int read_soil_temperature_input(checked_file& file, model_state& m);
void read_layered_soil_table(checked_file& file, model_state& m);
void read_sacramento_input(checked_file& file, model_state& m);
void read_conceptual_gw(checked_file& file, model_state& m);

}  // namespace pluvo
