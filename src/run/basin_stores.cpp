// The summary sits below the process families, so the run asks each family for its store.
#include "run/basin_stores.hpp"

#include "channel/channel_services.hpp"
#include "groundwater/carried_aquifer.hpp"
#include "record/model_state.hpp"
#include "soil/richards_columns.hpp"

namespace pluvo {

void read_basin_stores(model_state& m) {
  note_channel_water_for_balance(m);
  note_column_water_for_balance(m);
  note_aquifer_water_for_balance(m);
}

}  // namespace pluvo
