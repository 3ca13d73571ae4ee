#pragma once
// What the water-quality set-up takes from the input: the soil layers that carry contaminants,
// and the water temperature of the sediment laws.

namespace pluvo {

struct model_state;

// Whether the contaminant set-up counts soil layers that carry contaminants: transport on, with
// the contaminant table or with erosion.
bool contaminant_soil_layers_on(const model_state& m);
// Number of soil layers that carry contaminants under the infiltration scheme in force, once the
// soil family has filled in a missing top or mixing layer depth.
int soil_contaminant_layers(const model_state& m);
// The WATER_TEMP card held at 0 deg C or above (the viscosity law holds for liquid water only).
double liquid_water_temperature(model_state& m);

}  // namespace pluvo
