// The soil layers that carry contaminants, as the contaminant set-up and the soil family count them.
#include "input/property_readers.hpp"
#include "input/quality_inputs.hpp"
#include "record/model_state.hpp"

namespace pluvo {

bool contaminant_soil_layers_on(const model_state& m) {
  return m.contaminant_transport_on && (table_present(m, map_table::contaminants) || m.soil_erosion_flag);
}

int soil_contaminant_layers(const model_state& m) {
  return constituent_layers(*m.infiltration, m, m.soil_contam_layers);
}

}  // namespace pluvo
