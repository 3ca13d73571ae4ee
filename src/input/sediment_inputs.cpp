// The water temperature of the sediment laws.
#include "input/quality_inputs.hpp"
#include "record/model_state.hpp"

namespace pluvo {

double liquid_water_temperature(model_state& m) {
  if (m.water_temp < 0.0) m.water_temp = 0.0;  // the viscosity law holds for liquid water only
  return m.water_temp;
}

}  // namespace pluvo
