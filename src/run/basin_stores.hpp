#pragma once
// The families' books for the whole-system balance, which the summary writes.

namespace pluvo {

struct model_state;

// Hands the record every family's entry into the whole-system balance, as the run starts.
void hand_basin_book_owners(model_state& m);

// Each family keeps what it holds now (channels, Richards columns, aquifer) for the balance:
// called as the run marks its start and before each event, dry spell or the run closes.
void read_basin_stores(model_state& m);

}  // namespace pluvo
