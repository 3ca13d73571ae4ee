// The channel family's set-up from its input files: the map that ties cells to channel links for
// the conceptual groundwater outflow (the soil family reads the lumped models' parameter files).
#include <cstdio>

#include "channel/channel_phases.hpp"
#include "common/error_state.hpp"
#include "input/property_readers.hpp"
#include "record/model_state.hpp"

namespace pluvo {

void read_link_map(model_state& m) {
  if (!m.channel_routing->routes_network || m.conceptual_gw_flag != 1) return;
  m.con_node.assign(size_t(m.cell_count) + 1, 0);
  m.con_link.assign(size_t(m.cell_count) + 1, 0);
  // The stores' outflow reaches the streams only by the links of the map.
  if (m.links_file.empty()) {
    stop_run("Error: CONCEPTUAL_GW with CHAN_EXPLIC gives its outflow to the streams by link, and no card LINKS "
             "names the link map (the link number of each stream cell, 0 elsewhere).\n");
    return;
  }
  if (!open_or_stop(m.link_map_fp, m.links_file, "Cannot open link file: %s\n")) return;
  std::printf("reading link map from file: %s\n", m.links_file.c_str());
  read_data_grid_map(m, m.link_map_fp, m.links_file);
  if (error_state.error_terminate) return;
  int k = 0;
  for (int r = 1; r <= m.cell_number_grid.rows(); ++r)
    for (int c = 1; c <= m.cell_number_grid.cols(); ++c) {
      if (m.cell_number_grid(r, c) == 0) continue;
      ++k;
      m.con_link[k] = m.data_grid(r, c);
      if (m.con_link[k] > 0) std::printf("%d  conlink  %d \n", k, m.con_link[k]);
    }
}

}  // namespace pluvo
