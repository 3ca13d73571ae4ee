// The overland flow takes up what of its cards it settles for itself: its scheme, the Darcy law
// under snow and the roughness under snow; it reads the rest from the option block as the cards
// left it.
#include "overland/overland_phases.hpp"
#include "overland/overland_schemes.hpp"
#include "record/model_state.hpp"

namespace pluvo {

bool set_overland_parameters(model_state& m) {
  m.overland.snow_darcy_value = m.snow_darcy_flag ? m.snow_darcy : -1.0;
  // With SNOW_DARCY the Darcy law rules under snow, and SNOW_ROUGHNESS is passed over.
  m.overland.snow_roughness_on = m.snow_roughness_flag && !m.snow_darcy_flag;
  return settle_overland_scheme(m);
}

}  // namespace pluvo
