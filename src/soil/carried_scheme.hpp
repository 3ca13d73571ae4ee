#pragma once
// The state the infiltration scheme carries from step to step, as the soil companion of a
// hotstart keeps it: the scheme's name, its step count and its per-cell fields. The family names
// its lines and fields here and takes them up; the checkpoint writes and reads them without knowing
// what they hold.
#include <cstdint>
#include <functional>
#include <vector>

#include "common/carried_store.hpp"

namespace pluvo {

struct model_state;

// The scheme the companion's state belongs to ("NONE" without an infiltration method).
const char* carried_scheme_name(const model_state& m);

// The line naming that scheme, which the companion holds before its count of cells.
const carried_name& soil_carried_name();

// The lines of the scheme's state (the infiltration steps taken so far) and their values as the
// run stands.
const std::vector<carried_line>& soil_carried_lines();
std::vector<std::vector<double>> soil_carried_values(const model_state& m);

// The per-cell fields: the moisture of the map the companion was written with (which it keeps to
// see that the map beside it is still that one), then those of the scheme that is on and of the
// soil-moisture accounting, each with the values a cell can hold.
std::vector<carried_store> soil_carried_columns(model_state& m);

// Steps on from the scheme's state a companion of this scheme and grid held, when the moisture map
// beside it is still the one it was written with and its fields are laid out as this project's.
// Each field's values are checked through holds (which stops the run on one out of range) before
// any is taken.
carry_fit take_up_soil_carry(model_state& m, const carried_lines_read& lines, const carried_fields_read& fields,
                             const std::function<bool(const carried_store&, const std::vector<double>&)>& holds,
                             const char*& why);

}  // namespace pluvo
