#pragma once
// Richards soil columns of 0.5 m (layers of 10, 20 and 20 cm) over a simulated aquifer on the
// strip, the water table 0.6 m down and the aquifer's bottom 2 m down.
#include <cstdio>
#include <string>

#include "run/whole_project.hpp"

namespace pluvo_test {

// One value per cell of the strip from its ground elevation (m).
inline std::string strip_from_ground(double below) {
  static const double ground[6] = {10.2, 10.1, 10.0, 10.2, 10.1, 10.05};
  std::string text = pluvo_test::strip_header();
  char value[32];
  for (int k = 0; k < 6; ++k) {
    std::snprintf(value, sizeof value, "%.10g%s", ground[k] - below, k % 3 == 2 ? "\n" : " ");
    text += value;
  }
  return text;
}

// A permeable soil (Brooks and Corey, or Haverkamp) of the given saturated and initial
// contents, its lower two layers' nodes `spacing` cm apart, over an aquifer of the given porosity
// whose table lies 0.6 m down and whose bottom lies 2 m down; returns the cards.
inline std::string soil_over_aquifer(bool haverkamp, double saturated, double initial, double spacing, double porosity,
                                     int aquifer_step) {
  const char* brooks[3] = {"0.4 20", "0.5 15", "0.3 25"};
  const char* sand = "1.611e6 3.96 1.175e6 4.74";  // alpha, beta, A, B
  const double thickness[3] = {10, 20, 20}, conductivity[3] = {10, 20, 5}, spacings[3] = {1, spacing, spacing};
  std::string layers = "1\n0\n3\n0.23 0.3 0.8 60\n";
  for (int l = 0; l < 3; ++l) {
    char line[160];
    std::snprintf(line, sizeof line, "%g %g 0.05 %g 0.08 0.3 %g %s %g\n", conductivity[l], saturated, initial,
                  thickness[l], haverkamp ? sand : brooks[l], spacings[l]);
    layers += line;
  }
  pluvo_test::write_file("soil.tab", layers);
  pluvo_test::write_file("soil.map", pluvo_test::strip_map("3"));
  pluvo_test::write_file("one.map", pluvo_test::strip_map("1"));
  pluvo_test::write_file("wt.map", strip_from_ground(0.6));
  pluvo_test::write_file("bot.map", strip_from_ground(2.0));
  char aquifer[256];
  std::snprintf(aquifer, sizeof aquifer, "GW_UNIF_POROSITY %g\nGW_TIMESTEP %d\n", porosity, aquifer_step);
  return std::string("INF_RICHARDS\nRICHARDS_C_OPTION ") + (haverkamp ? "havercamp" : "brooks") +
         "\nRICHARDS_K_OPTION arithmetic\nRICHARDS_UPPER_OPTION average\n"
         "SOIL_TYPE_MAP soil.map\nSOIL_LAYER_INPUT_FILE soil.tab\n"
         "WATER_TABLE wt.map\nAQUIFER_BOTTOM bot.map\nAQUIFER_DELTA_Z 0.1\nGW_SIMULATION\nGW_BOUNDFILE one.map\n"
         "GW_UNIF_HYCOND 0.0001\nGW_LSOR_CON 1e-13\nGW_RELAX_COEFF 1.2\n" +
         std::string(aquifer);
}

}  // namespace pluvo_test
