#pragma once
// The channel routing the CHAN_* cards chose, and what the rest of the run asks of it. Each
// scheme answers in its entry in src/channel/ (listed in one table there); the channels point
// the record at the chosen entry when they settle their cards. Other folders read these answers
// and never ask which scheme it is.
#include <cstdint>

namespace pluvo {

enum class channel_method : int32_t {
  none = 0,
  preissmann = 1,
  drain = 2,
  explicit_routing = 3,
  mesh = 4,
  backwater = 5,
};

struct channel_scheme {
  const char* summary_line = nullptr;  // the summary's line among the processes simulated
  // The stream network routes the water the land, the aquifer and the structures give it: it has
  // links and nodes, takes the lateral inflow and carries the outlet (else the outlet cell does).
  bool routes_network = false;
  bool steps = false;           // the channel clock routes on its own steps
  bool mesh_sections = false;   // cross sections of a mesh, read from the stream cells
  bool initialisation = false;  // a run that fills the channels only: no map dataset is ended
};

// No routing: the land drains at the outlet cell.
inline constexpr channel_scheme no_channel_routing{};

}  // namespace pluvo
