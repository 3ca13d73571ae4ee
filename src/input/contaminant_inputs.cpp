// The soil layers that carry contaminants, as the contaminant set-up and the soil family count them.
#include "input/property_readers.hpp"
#include "input/quality_inputs.hpp"
#include "record/model_state.hpp"

namespace pluvo {

bool contaminant_soil_layers_on(const model_state& m) {
  return m.contaminant_transport_on && (table_present(m, map_table::contaminants) || m.soil_erosion_flag);
}

int soil_contaminant_layers(const model_state& m) {
  int layers = m.soil_contam_layers;
  if (m.infiltration->redistributes) {
    layers = 1;
    if (m.soil_moist_depth_cm - m.top_layer_depth_cm > 1e-16) layers = 2;
    if (m.top_layer_depth_cm - m.mixing_layer_depth_cm > 1e-16) layers += 1;
  } else if (m.infiltration->takes_green_ampt_maps) {
    layers = 1;
  } else if (m.infiltration->takes_layered_soil_table) {
    layers = m.mixing_layer_depth_cm > 1e-16 ? 3 : 2;
  }
  return layers;
}

}  // namespace pluvo
