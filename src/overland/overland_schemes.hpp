#pragma once
// The overland schemes' entries and their table (each entry sits beside its scheme's code).
#include "record/overland_scheme.hpp"

namespace pluvo {

struct ade_step_opening;

struct overland_route_call {
  bool terms_made = false;             // the explicit depth terms of the current depths are made
  ade_step_opening* opened = nullptr;  // ADE's step opening, or null
};

extern const overland_scheme explicit_overland_scheme;
extern const overland_scheme ade_overland_scheme;
extern const overland_scheme ade_pc_overland_scheme;

// The entry of a scheme, or null for a number that names none.
const overland_scheme* overland_entry(overland_method method);
// Points the record at the entry of the scheme OVERTYPE chose; false, the run stopped with the
// card's message, when the number names none.
bool settle_overland_scheme(model_state& m);

}  // namespace pluvo
