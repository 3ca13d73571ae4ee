#pragma once
// The phases this process family offers to the driver.

namespace pluvo {

struct model_state;

// Every file the project names, its fixed outputs and the files its files name, planned before
// anything is opened: an output that names an input or another output stops the run.
void plan_project_files(model_state& m);
void init_input_grids(model_state& m);
void build_cell_connectivity(model_state& m);
void compute_face_slopes(model_state& m);
void compute_centered_slopes(model_state& m);
// Input readers called by the input-grid driver, in its order.
void read_dike_map(model_state& m);
void read_wetland_mask(model_state& m);
void read_permafrost_mask(model_state& m);
// The soil property maps read before the soil family's layered soil.
void read_soil_property_maps(model_state& m);

// Reads the project file, checks its cards and takes up the input's own settings (the maps,
// tables and location lists to read, the kind of precipitation). False when the run stops
// before the families take up theirs; a reader error already reported still lets them.
bool read_project_cards(const char* project_file, model_state& m);
// Stops the run with a message that names the card, the value it gave and what it must be.
bool refuse_card(const char* card, const char* value, const char* range);
// What OVERTYPE may give, for its refusals.
constexpr const char* overtype_range = "the overland scheme must be 1 or explicit, 2 or ade, 3 or ade-pc";
// Once every family has taken up its settings: the soil maps the settled infiltration scheme
// takes, the check across families, then the console line
// that the project file is read.
void finish_run_parameters(model_state& m);
// Writes the start-up information to the console and the summary.
void print_startup_information(model_state& m, const char* project_file);

}  // namespace pluvo
