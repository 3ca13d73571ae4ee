#pragma once
// The output family's part of the option checks: its write intervals in steps, and the maps it
// can write with the options the project has.
#include <string>
#include <vector>

namespace pluvo {

struct model_state;

// The hydrograph and map write intervals in whole time steps, from HYD_FREQ and MAP_FREQ in
// minutes: an interval that is no whole number of steps is cut to the whole steps below it, with a
// warning naming the card and the interval kept.
void set_write_steps(model_state& m);

// The channel discharge map is written with CHAN_DISCHARGE under the explicit channel routing
// alone: no other routing has a discharge to map.
bool channel_discharge_mapped(const model_state& m);
// The infiltration rate map is written with RATE_OF_INFIL under an infiltration method alone.
bool infiltration_rate_mapped(const model_state& m);

// A map card of MAP_TYPE 0, whether the project switches it on, the folder it names, and the base
// name of its numbered grids in that folder (null for a series a writer object names).
struct numbered_map {
  const char* card;
  bool on;
  const std::string* folder;
  const char* base = nullptr;
};
std::vector<numbered_map> numbered_maps(const model_state& m);
// Whether a map time writes any numbered grid: a numbered map, or a constituent's map series,
// which takes the map time's number too.
bool numbered_maps_written(const model_state& m);

// The name of map number n of a numbered grid series: the folder, base, a point, n as four digits
// at least and ".asc".
std::string numbered_map_name(const std::string& folder, const char* base, int n);

// Under MAP_TYPE 0 a map card names the folder its numbered grids go into: false, after the stop
// message naming the card and its value, when a switched-on map's folder is not there or cannot
// be written.
// Before the plan (files_too false) a file in a folder's place is left to the plan, which names an
// input or output it would overwrite.
bool map_folders_present(const model_state& m, bool files_too = true);

}  // namespace pluvo
