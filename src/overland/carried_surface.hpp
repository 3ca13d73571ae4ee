#pragma once
// The surface's running figures a run carries through its hotstarts besides its depths.
#include <vector>

#include "common/carried_store.hpp"
#include "record/carried_entry.hpp"

namespace pluvo {

struct model_state;

// The deepest water each cell has held since the run began (the maximum-depth map), for the
// overland companion: the continuation's map then covers the whole run.
void add_surface_maximum_stores(model_state& m, std::vector<carried_store>& s);
extern const carried_entry surface_maximum_entry;

// Whether water stood and flowed on the land at the last overland step, and whether the run has
// water on the surface at all: between storms the surface waits for the next one without a step
// that would see its water again, and the soil steps on or waits by what these said.
void add_surface_flag_stores(model_state& m, std::vector<carried_store>& s);
extern const carried_entry surface_flag_entry;

// Whether the wetlands' water was set and their ground lowered, which a run does once: a
// continuation that set them again would put back their starting water and lower the ground twice.
void add_wetland_stores(model_state& m, std::vector<carried_store>& s);
extern const carried_entry wetland_entry;

}  // namespace pluvo
