// The table of channel routing schemes: the entry that answers for each scheme the cards can
// choose. Preissmann, drain, mesh and backwater routing are cards this version refuses before
// the run (the unoffered requests); drain and mesh keep what the run asked of them.
#include "channel/channel_schemes.hpp"

#include "record/model_state.hpp"

namespace pluvo {

const channel_scheme drain_channel_scheme{
    .summary_line = "This was a channel initialation run using the DRAIN method.", .initialisation = true};
const channel_scheme mesh_channel_scheme{.steps = true, .mesh_sections = true};

const channel_scheme& channel_entry(channel_method method) {
  switch (method) {
    case channel_method::none: return no_channel_routing;
    case channel_method::preissmann: return no_channel_routing;
    case channel_method::drain: return drain_channel_scheme;
    case channel_method::explicit_routing: return explicit_channel_scheme;
    case channel_method::mesh: return mesh_channel_scheme;
    case channel_method::backwater: return no_channel_routing;
  }
  return no_channel_routing;
}

void settle_channel_scheme(model_state& m) { m.channel_routing = &channel_entry(m.chan_method); }

}  // namespace pluvo
