#pragma once
// The input family's part of the option checks and of the clock's start: the working copies of
// the cards it keeps, set or defaulted where the run settles its options.
#include <cstdint>

namespace pluvo {

struct model_state;

// The layered and Richards schemes take their soil properties from their own tables: no soil
// property map is read.
void clear_soil_map_flags(model_state& m);

// ST_TIME_STEP takes TIMESTEP when it is not given or snow is being calibrated.
void settle_storm_step_card(model_state& m);

// The aquifer steps on passes of the time loop: a GW_TIMESTEP that is not a whole multiple of
// the loop's step stops the run (false, after a message); a shorter one steps with the loop.
bool fit_aquifer_step_to_loop(model_state& m);

// The grid's size and the run's length as the run takes them up.
void copy_grid_and_length_cards(model_state& m);

// HYD_FREQ and MAP_FREQ left unset take their defaults, each with its warning.
void default_write_frequencies(model_state& m);

// The outlet, site and time-zone cards as the run takes them up; the code of the message that
// stops the run (a flat outlet, a long-term site without coordinates), or 0.
int32_t copy_outlet_and_site_cards(model_state& m);

// The mask is read at the project's size.
void size_mask_to_project(model_state& m);

// Sized to the mask before it is read.
void size_input_grids(model_state& m);

// The lake-bed exchange with the ground: on when some channel lake carries MLAKE, as the
// channel family finds when it reads its input file.
void set_lake_bed_exchange(model_state& m, bool on);

// Read whole once the lake records are taken from it.
void close_overland_lake_file(model_state& m);

// The optimisation output's file name when the project gives none.
void name_optimize_output(model_state& m);

}  // namespace pluvo
