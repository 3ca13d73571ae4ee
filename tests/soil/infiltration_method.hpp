#pragma once
// A record set to one infiltration method, as the soil settles it from the method's card.
#include "record/model_state.hpp"
#include "soil/infiltration_methods.hpp"

namespace pluvo_test {

inline void use_infiltration_method(pluvo::model_state& m, pluvo::infiltration_method method) {
  m.inf_method = method;
  pluvo::settle_infiltration_method(m);
}

}  // namespace pluvo_test
