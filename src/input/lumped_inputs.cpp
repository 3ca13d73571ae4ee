// The map that ties cells to channel links for the conceptual groundwater outflow (the soil
// family reads the lumped models' parameter files).
#include <cstdio>

#include "common/console.hpp"
#include "common/error_state.hpp"
#include "input/ascii_map.hpp"
#include "input/grid_setup.hpp"
#include "input/input_phases.hpp"
#include "input/property_readers.hpp"
#include "record/model_state.hpp"

namespace pluvo {

// Fills con_link with the link number of each watershed cell, reading the map into the shared
// data_grid first and then packing it by cell.
void read_link_map(model_state& m) {
  if (m.chan_explic_on != 1 || m.conceptual_gw_on != 1) return;
  // Element 0 stays unused, as cells count from 1.
  m.con_node.assign(size_t(m.cell_count) + 1, 0);
  m.con_link.assign(size_t(m.cell_count) + 1, 0);
  if (!open_or_stop(m.link_map_fp, m.links_path, "Cannot open link file: %s\n")) return;
  std::printf("reading link map from file: %s\n", m.links_path.c_str());
  read_ascii_map(m.link_map_fp, m.links_path.c_str(), 2, m.grid_north, m.grid_south, m.grid_east, m.grid_west,
                 m.grid_rows, m.grid_cols, m.data_grid, nullptr, nullptr, nullptr, m.project_rows,
                 m.project_cols, m.silent_mode);
  checked_file_close(m.link_map_fp);
  // Tested after the close, so a failed read leaves no open file and con_link all zero.
  if (error_state.error_terminate) return;
  int k = 0;
  for (int r = 1; r <= m.cell_number_grid.rows(); ++r)
    for (int c = 1; c <= m.cell_number_grid.cols(); ++c) {
      if (m.cell_number_grid(r, c) == 0) continue;
      // Counts nonzero mask cells row by row: a first row of 0 4 9 gives column 2 k = 1 and column
      // 3 k = 2. There must be no more than cell_count of them.
      ++k;
      m.con_link[k] = m.data_grid(r, c);
      if (m.con_link[k] > 0) std::printf("%d  conlink  %d \n", k, m.con_link[k]);
    }
}

}  // namespace pluvo
