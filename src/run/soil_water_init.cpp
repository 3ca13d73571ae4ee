// The starting water of every cell, in the soil, the snowpack, the aquifer and the overland lakes:
// each family starts its own, in this order.
#include "common/error_state.hpp"
#include "groundwater/groundwater_phases.hpp"
#include "hydromet/hydromet_phases.hpp"
#include "record/model_state.hpp"
#include "run/carried_stores.hpp"
#include "run/run_phases.hpp"
#include "soil/soil_phases.hpp"

namespace pluvo {

void init_soil_water_state(model_state& m) {
  const bool accounting_columns = start_soil_water(m);
  if (m.continuous_run_on) reset_snowpack(m);
  // The stores a hotstart carried replace the ones each family started.
  take_up_hotstart_stores(m);
  if (error_state.error_terminate) return;
  book_starting_groundwater(m, accounting_columns);
  book_starting_soil_volumes(m);
}

}  // namespace pluvo
