// The groundwater family's calls for what other families hand it.
#include "groundwater/groundwater_services.hpp"
#include "record/model_state.hpp"

namespace pluvo {

bool wake_pipe_network(model_state& m) {
  if (!m.storm_sewer_flag || m.superlink_running || m.superlink_net.junctions < 1) return false;
  m.superlink_running = 1;
  return true;
}

}  // namespace pluvo
