#pragma once
// What the water-quality set-up takes from the input: the soil layers that carry contaminants,
// and the water temperature of the sediment laws.

namespace pluvo {

struct model_state;

// Number of soil layers that carry contaminants under the infiltration scheme in force; also
// fills in a missing top or mixing layer depth the way the soil step expects.
int soil_contaminant_layers(model_state& m);
// The soil moisture and saturated moisture of those layers, sized where no soil scheme made
// them yet (Richards columns keep theirs).
void size_contaminant_soil_moisture(model_state& m, int layers);
// The WATER_TEMP card held at 0 deg C or above (the viscosity law holds for liquid water only).
double liquid_water_temperature(model_state& m);

}  // namespace pluvo
