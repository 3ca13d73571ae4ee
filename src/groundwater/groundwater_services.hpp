#pragma once
// Groundwater and pipe-network services other families call.

namespace pluvo {

struct model_state;

// Melt water reached the dry surface between events: a storm-sewer network that stands still
// starts stepping again. True when it was started.
bool wake_pipe_network(model_state& m);

}  // namespace pluvo
