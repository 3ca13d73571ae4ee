// The map outputs' figures in the hotstart companions.
#include "output/carried_maps.hpp"

#include <algorithm>

#include "output/output_options.hpp"
#include "record/model_state.hpp"

namespace pluvo {

void add_map_number_stores(model_state& m, std::vector<carried_store>& s) {
  if (!m.map_type_zero_on) return;
  const std::vector<numbered_map> maps = numbered_maps(m);
  if (std::none_of(maps.begin(), maps.end(), [](const numbered_map& map) { return map.on; })) return;
  s.push_back(carried::value("map_index", m.map_index, 0, carried::most_count));
}

void add_recharge_map_stores(model_state& m, std::vector<carried_store>& s) {
  if (!m.gw_recharge_inc_flag) return;
  // Recharge less the water table's uptake: either sign.
  using carried::most_water;
  s.push_back(carried::cells(m.cell_count, "gw_recharge_cum_prev", m.gw_recharge_cum_prev, -most_water, most_water));
}

}  // namespace pluvo
