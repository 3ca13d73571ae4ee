#pragma once
// The infiltration method the cards chose, and what the rest of the run asks of it. Each method
// answers in its own entry in src/soil/ (listed in one table there); the soil points the record at
// the chosen entry when it settles its cards. Other folders read these answers and never ask
// which method it is, so a new method is its entry and its table row.
#include <cstdint>

namespace pluvo {

struct model_state;

enum class infiltration_method : int32_t {
  none = 0,
  green_ampt = 1,
  green_ampt_redistribution = 2,
  layered_green_ampt = 3,
  richards = 4,
};

struct infiltration_scheme {
  const char* summary_line = nullptr;  // the summary's line naming the method
  const char* hotstart_name = "NONE";  // the scheme a soil-moisture hotstart names
  // One infiltration step of dt seconds over every cell; false when it stopped the run.
  bool (*step)(model_state& m, double dt) = nullptr;
  bool takes_green_ampt_maps = false;   // cell maps (or the table) of Ks, Hc and porosity
  bool redistributes = false;           // a moisture profile that redistributes between wettings
  bool takes_layered_soil_table = false;  // per-layer soil properties by soil type (the layer table)
  bool soil_columns = false;            // node columns of soil water that step on their own clock
  bool reads_soil_types = false;        // a soil type map (and layer input file) per cell
  // A soil water store that carries moisture from one event to the next (what a long-term run
  // and the aquifer below need of the soil).
  bool holds_soil_water = false;
  bool moisture_accounting = false;  // keeps that store in the soil-moisture accounting's layers
  // The soil water is a store of its own that the event balance carries between storms, so the
  // clock may not skip the time between them.
  bool steps_between_storms = false;
};

// No method: the ponded water stays on the surface.
inline constexpr infiltration_scheme no_infiltration{};

inline bool infiltrates(const infiltration_scheme& s) { return s.step != nullptr; }

}  // namespace pluvo
