// The soil side of the contaminant set-up: the layers that carry contaminants and their moisture.
#include "input/quality_inputs.hpp"

#include "record/model_state.hpp"

namespace pluvo {

int soil_contaminant_layers(model_state& m) {
  if (m.green_ampt_on || m.inf_redist_on) {
    if (m.top_layer_depth_cm < 1e-16) m.top_layer_depth_cm = m.soil_moist_depth_cm;
    if (m.mixing_layer_depth_cm < 1e-16) m.mixing_layer_depth_cm = m.top_layer_depth_cm;
  }
  int layers = m.soil_contam_layers;
  if (m.inf_redist_on) {
    layers = 1;
    if (m.soil_moist_depth_cm - m.top_layer_depth_cm > 1e-16) layers = 2;
    if (m.top_layer_depth_cm - m.mixing_layer_depth_cm > 1e-16) layers += 1;
  } else if (m.green_ampt_on) {
    layers = 1;
  } else if (m.inf_layered_soil_on) {
    layers = m.mixing_layer_depth_cm > 1e-16 ? 3 : 2;
  }
  return layers;
}

void size_contaminant_soil_moisture(model_state& m, int layers) {
  if (m.THETA.empty()) m.THETA.assign(m.cell_count, layers);
  if (m.THETAS.empty()) m.THETAS.assign(m.cell_count, layers);
}

}  // namespace pluvo
