// The overland dike map and wetland mask.
#include <string>

#include "common/console.hpp"
#include "common/error_state.hpp"
#include "input/grid_setup.hpp"
#include "input/input_phases.hpp"
#include "input/property_readers.hpp"
#include "record/model_state.hpp"

namespace pluvo {

// Loads two optional per-cell inputs into the model state, each behind its own switch, so a run
// without the option leaves its array untouched. The dike file is closed by the map reader once
// its cells are filled.
void read_dike_map(model_state& m) {
  if (!m.dike_map_flag) return;
  if (!open_or_stop(m.dike_map_fp, m.dike_map_file, "Can't open input dike mask file named: %s\n")) return;
  echo(m, true, "reading overland flow dike map from file: %s\n", m.dike_map_file.c_str());
  read_cell_index_map(m, m.dike_map_fp, m.dike_map_file, m.dike_mask);
}

void read_wetland_mask(model_state& m) {
  if (!m.wetland_on) return;
  // Sized to cell_count + 1 before the table read receives it, since cells count from 1.
  ensure_cells(m.wetland_mask, m.cell_count);
  read_wetland_table(map_table_target_of(m), m.mapping_table_file, m.wetland_properties, m.wetland_mask);
  echo(m, true, "Simulating wetlands\n");
}

}  // namespace pluvo
