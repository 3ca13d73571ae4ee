// The soil family's part of the clock's start and of the soil-moisture hotstart.
#include "soil/soil_clock_calls.hpp"

#include "record/model_state.hpp"
#include "soil/infiltration_methods.hpp"

namespace pluvo {

void start_infiltration_step_count(model_state& m) {
  if (!m.soil_state_restored) m.infil_step_count = 0;
}

void forget_restored_soil_state(model_state& m) { m.soil_state_restored = 0; }

void take_restored_soil_state(model_state& m, int32_t infil_steps) {
  m.infil_step_count = infil_steps;
  if (method_keeps(m).redistributing_profile) m.inf_redist_initialized = 1;
  m.soil_state_restored = 1;
}

}  // namespace pluvo
