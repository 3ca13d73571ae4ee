// The quality family's part of the option checks.
#include "quality/quality_options.hpp"

#include "record/model_state.hpp"

namespace pluvo {

void settle_channel_sediment_option(model_state& m) {
  if (m.channel_routing->routes_network && m.soil_erosion_flag == 1) m.chan_sed_transport_on = 1;
}

}  // namespace pluvo
