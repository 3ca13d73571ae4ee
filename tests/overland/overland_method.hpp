#pragma once
// A record set to one overland scheme by its OVERTYPE number, as the overland settles it from
// the card.
#include "overland/overland_schemes.hpp"
#include "record/model_state.hpp"

namespace pluvo_test {

inline void use_overland_scheme(pluvo::model_state& m, int number) {
  m.overtype = pluvo::overland_method(number);
  pluvo::settle_overland_scheme(m);
}

}  // namespace pluvo_test
