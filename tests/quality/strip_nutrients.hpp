#pragma once
// The nutrient module on the strip watershed (tests/run/whole_project.hpp).
#include <string>

#include "quality/contaminant_fixture.hpp"
#include "run/whole_project.hpp"

namespace pluvo_test {

// The nutrients in the rain, carried on the land and in the soil, whose nutrient clock ticks every
// fourth soil step: writes the tables and returns the cards; the soil's cards come from the caller.
inline std::string strip_soil_nutrients() {
  write_file("c.idx", strip_map("1"));
  write_file("c.cmt", soil_nutrient_tables);
  write_file("c.aqe", land_aquatic_environment);
  return "MAPPING_TABLE c.cmt\nOV_CON_TRANS\nSOIL_CON_TRANS\nSOILS_TVX_N\nMIXING_LAYER_DEPTH 0.05\nWATER_TEMP 20\n"
         "CHAN_PH 7\nNUTRIENTS\nAQ_ENV c.aqe\nSOIL_KINETICS_TIMESTEP_FACTOR 4\n";
}

}  // namespace pluvo_test
