#pragma once
// A record set to one channel routing, as the channels settle it from the routing card.
#include "channel/channel_schemes.hpp"
#include "record/model_state.hpp"

namespace pluvo_test {

inline void use_channel_method(pluvo::model_state& m, pluvo::channel_method method) {
  m.chan_method = method;
  pluvo::settle_channel_scheme(m);
}

// Explicit routing when routed, else none.
inline void use_channel_routing(pluvo::model_state& m, bool routed) {
  use_channel_method(m, routed ? pluvo::channel_method::explicit_routing : pluvo::channel_method::none);
}

}  // namespace pluvo_test
