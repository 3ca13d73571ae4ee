#pragma once
// The families' stores read for the whole-system balance, which the summary writes.

namespace pluvo {

struct model_state;

// Each family keeps what it holds now (channels, Richards columns, aquifer) for the balance:
// called as the run marks its start and before each event, dry spell or the run closes.
void read_basin_stores(model_state& m);

}  // namespace pluvo
