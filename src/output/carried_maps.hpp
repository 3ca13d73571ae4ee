#pragma once
// The map outputs' figures a run carries through its hotstarts.
#include <vector>

#include "common/carried_store.hpp"
#include "record/carried_entry.hpp"

namespace pluvo {

struct model_state;

// A run writes its checkpoint after the outputs of its last step, but a run given an earlier end
// (END_TIME) writes it in that step before them: what those outputs change is then carried as the
// uninterrupted run has it after them.
bool outputs_of_step_to_come(const model_state& m);

// The step's maps are still to be written after the checkpoint.
bool maps_of_step_to_come(const model_state& m);

// The number of the last set of numbered maps, for the overland companion: the continuation
// numbers its maps on from there instead of writing over the first maps of the run.
void add_map_number_stores(model_state& m, std::vector<carried_store>& s);
extern const carried_entry map_number_entry;

// The cumulative recharge the last incremental recharge map counted to, cm a cell, beside the
// aquifer's own: the continuation's next map counts from there, not from the run's start.
void add_recharge_map_stores(model_state& m, std::vector<carried_store>& s);
extern const carried_entry recharge_map_entry;

}  // namespace pluvo
