// The map outputs' figures in the hotstart companions.
#include "output/carried_maps.hpp"

#include <algorithm>

#include "common/process.hpp"
#include "output/output_options.hpp"
#include "output/report_lines.hpp"
#include "record/model_state.hpp"

namespace pluvo {

bool outputs_of_step_to_come(const model_state& m) { return m.cur_julian <= m.run_end_julian - m.time_tolerance; }

bool maps_of_step_to_come(const model_state& m) {
  return outputs_of_step_to_come(m) && map_output_time(m.step_count, m.map_write_steps) &&
         row_decomposition.this_process == 0;
}

void add_map_number_stores(model_state& m, std::vector<carried_store>& s) {
  if (!m.map_type_zero_on) return;
  if (!numbered_maps_written(m)) return;
  // The step's set still to come takes the next number.
  s.push_back(carried::single(
      "map_index", 0, carried::most_count, [&m] { return double(m.map_index + (maps_of_step_to_come(m) ? 1 : 0)); },
      [&m](double x) { m.map_index = int(x); }));
}

const carried_entry map_number_entry{carried_part::overland, add_map_number_stores};

void add_recharge_map_stores(model_state& m, std::vector<carried_store>& s) {
  if (!m.gw_recharge_inc_flag) return;
  // Recharge less the water table's uptake: either sign.
  using carried::most_water;
  carried_store prev = carried::cells(m.cell_count, "gw_recharge_cum_prev", m.gw_recharge_cum_prev, -most_water, most_water);
  // The step's map still to come counts its increment to the recharge of now.
  prev.get = [&m](size_t e, int) {
    const bool kept = maps_of_step_to_come(m) && (m.map_type_zero_on || m.map_output_on) && m.gw_recharge_cum.size() > e + 1;
    return (kept ? m.gw_recharge_cum : m.gw_recharge_cum_prev)[e + 1];
  };
  s.push_back(prev);
}

const carried_entry recharge_map_entry{carried_part::soil_late, add_recharge_map_stores};

}  // namespace pluvo
