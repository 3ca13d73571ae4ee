// The table of overland schemes: the entry that answers for each scheme OVERTYPE can choose.
#include "overland/overland_schemes.hpp"

#include <cstdio>

#include "input/input_phases.hpp"
#include "record/model_state.hpp"

namespace pluvo {

const overland_scheme* overland_entry(overland_method method) {
  switch (method) {
    case overland_method::explicit_faces: return &explicit_overland_scheme;
    case overland_method::ade: return &ade_overland_scheme;
    case overland_method::ade_pc: return &ade_pc_overland_scheme;
  }
  return nullptr;
}

bool settle_overland_scheme(model_state& m) {
  m.overland.routing = overland_entry(m.overtype);
  if (m.overland.routing) return true;
  // The card takes any integer; a scheme number without a scheme would route nothing.
  char value[32];
  std::snprintf(value, sizeof value, "%d", int(m.overtype));
  return refuse_card("OVERTYPE", value, overtype_range);
}

}  // namespace pluvo
