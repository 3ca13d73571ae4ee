// The surface's running figures in the hotstart companions.
#include "overland/carried_surface.hpp"

#include <utility>

#include "record/model_state.hpp"

namespace pluvo {

// Puts the surface's deepest depths and its state flags among the overland companion's stores,
// each group through its own carried_entry. The depths and the wetland flag go in only where the
// run uses them.
void add_surface_maximum_stores(model_state& m, std::vector<carried_store>& s) {
  if (!m.flood_grid_flag) return;
  s.push_back(carried::cells(m.cell_count, "max_flood_depth", m.overland.max_flood_depth, 0.0, carried::most_water));
}

const carried_entry surface_maximum_entry{carried_part::overland, add_surface_maximum_stores};

void add_surface_flag_stores(model_state& m, std::vector<carried_store>& s) {
  overland_state& o = m.overland;
  // The pairs hold pointers, so each store is made from the model's own flag and not from a copy
  // in the list.
  for (auto [name, flag] : {std::pair{"ov_water_present", &o.ov_water_present}, {"ov_water_on_land", &o.ov_water_on_land},
                            {"ov_flow_present", &o.ov_flow_present}})
    s.push_back(carried::value(name, *flag, 0, 1));
}

const carried_entry surface_flag_entry{carried_part::overland, add_surface_flag_stores};

void add_wetland_stores(model_state& m, std::vector<carried_store>& s) {
  // The same test by which set_event_overland_water, which reads and sets this flag, decides that
  // there are wetlands.
  if (!m.wetland_on || m.wetland_mask.empty()) return;
  s.push_back(carried::value("wetland_elevation_lowered", m.overland.wetland_elevation_lowered, 0, 1));
}

const carried_entry wetland_entry{carried_part::overland, add_wetland_stores};

}  // namespace pluvo
