#pragma once
// The phases this process family offers to the driver.

namespace pluvo {

struct model_state;

// Takes up the water-quality cards of the project file (once, as the project file is read,
// after the channel's).
void set_quality_parameters(model_state& m);
// The nutrient set-up of the grid (after the soil and initial maps) and of the soil pools
// (after the channel set-up).
void setup_nutrient_grid(model_state& m);
void setup_nutrient_soils(model_state& m);
void init_overland_nutrient_state(model_state& m);
// The nitrogen and phosphorus totals of the cells, stream nodes and lakes for the outputs.
void compute_nutrient_totals(model_state& m);
void check_sediment_contaminant_sources(model_state& m);
void step_overland_water_quality(model_state& m);
// Moves the overland constituent mass when the overland transport clock is due; true when it
// stepped (the scheduler then moves the clock).
bool update_cell_contaminant_mass(model_state& m);
void step_channel_sediment_contam(model_state& m);
void step_channel_contaminant_sources(model_state& m);
void step_channel_lake_water_quality(model_state& m);

// Set-up from the water-quality input files (after the surface maps): the overland sediment
// classes and erosion properties, then the contaminants.
void read_sediment_inputs(model_state& m);
void read_contaminant_inputs(model_state& m);

}  // namespace pluvo
