#pragma once
// The channel routing schemes' entries and their table (each entry beside its scheme's code).
#include "record/channel_scheme.hpp"

namespace pluvo {

struct model_state;

extern const channel_scheme explicit_channel_scheme;
extern const channel_scheme drain_channel_scheme;
extern const channel_scheme mesh_channel_scheme;

const channel_scheme& channel_entry(channel_method method);
// Points the record at the entry of the routing the cards chose.
void settle_channel_scheme(model_state& m);

}  // namespace pluvo
