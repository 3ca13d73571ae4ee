// The soil family's carried evaporation mark.
#include "soil/carried_soil.hpp"

#include "record/model_state.hpp"

namespace pluvo {

carried_store evaporation_since_hour(model_state& m) {
  carried_store s = carried::value("evap_since_hour", m.evap_volume_at_last_hour, -carried::largest, carried::largest);
  s.get = [&m](size_t, int) { return m.evap_volume_total - m.evap_volume_at_last_hour; };
  s.set = [&m](size_t, int, double x) { m.evap_volume_at_last_hour = -x; };
  return s;
}

}  // namespace pluvo
