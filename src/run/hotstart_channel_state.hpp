#pragma once
// The channel nodes' water surface and discharge in full digits beside the channel hotstart, whose
// files keep six decimals (a thin flow loses most of its digits there).
#include <string>
#include <vector>

#include "run/carried_stores.hpp"

namespace pluvo {

struct model_state;

std::vector<carried_store> channel_companion_stores(model_state& m);

// Gives the nodes the carried digits, when the hotstart's files still hold what the companion
// held; otherwise the run keeps the files' values and says so. Before the routing starts.
void take_up_channel_state(model_state& m, const std::string& path, const stored_set& held);

}  // namespace pluvo
