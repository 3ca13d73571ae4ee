#pragma once
// The overland scheme the OVERTYPE card chose, and what the rest of the run asks of it. Each
// scheme answers in its own entry in src/overland/ (listed in one table there); the overland
// points the record at the chosen entry when it settles its cards. Other folders read these
// answers and never ask which scheme it is.
#include <cstdint>

namespace pluvo {

struct model_state;
struct overland_route_call;  // what the pass before a step made for it (src/overland/)

// The card takes any integer, so a value may name no scheme: the overland refuses it when it
// settles its cards.
enum class overland_method : int32_t {
  explicit_faces = 1,
  ade = 2,
  ade_pc = 3,
};

struct overland_scheme {
  // The number OVERTYPE gives it, which a hotstart records and the depth checks name.
  int number = 0;
  // One routed step of dt seconds; the volume (m3) that left through the outlet, below 0 when
  // the step stopped the run.
  double (*route)(model_state& m, double dt, const overland_route_call& call) = nullptr;
  // The pass before the step makes the explicit depth terms of the current depths.
  bool depth_terms_in_scan = false;
  // The pass before the step makes the step's opening (the first sweep's inputs) where the
  // last step had water.
  bool opens_in_scan = false;
  // Moves water laterally through a snow pack (ROUTE_LAT_SNOW, with the pack's SNOW_DARCY).
  bool routes_through_snow = false;
};

}  // namespace pluvo
