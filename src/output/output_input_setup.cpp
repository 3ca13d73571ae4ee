// The output family's set-up from the location lists: the cells of the soil-moisture outputs and
// of the cell depth and discharge outputs, and the list heading the sediment point file.
#include <cstdio>
#include <vector>

#include "common/checked_file.hpp"
#include "common/error_state.hpp"
#include "input/location_lists.hpp"
#include "output/family_outputs.hpp"
#include "output/output_phases.hpp"
#include "record/model_state.hpp"

namespace pluvo {

void read_cell_locations(model_state& m) {
  if (m.in_theta_location_flag != 1) return;
  // A method whose locations name more than a cell reads the list in its own form.
  if (read_own_moisture_locations(*m.infiltration, m, m.in_theta_location_fp, m.theta_cells, m.theta_soil_nodes))
    return;
  read_locations(m, m.in_theta_location_fp, m.theta_cells);
}

void read_output_locations(model_state& m) {
  if (m.overland_depths_flag) read_locations(m, m.overland_depth_loc_fp, m.overland_depth_cells);
  if (m.overland_wse_flag && !error_state.error_terminate) read_locations(m, m.overland_wse_loc_fp, m.overland_wse_cells);
}

void write_sediment_location_list(model_state& m) {
  if (!m.ov_sed || m.ov_sed->sed_hydro_locations_on != 1 || m.chan_sed_transport_on != 1) return;
  checked_file& out = m.sed_tss_hydrograph_location_fp;
  if (!write_family_output(out, "%d\n", m.sed_hydrograph_point_count)) return;
  for (int i = 1; i <= m.sed_hydrograph_point_count; ++i)
    if (!write_family_output(out, "%4d %4d\n", m.slink[size_t(i)], m.snode[size_t(i)])) return;
}

void locate_cell_outputs(model_state& m) {
  if (m.in_celldepdis_location_flag != 1) return;
  m.gnumlocater.assign(size_t(m.cell_output_count), 0);
  for (int i = 1; i <= m.cell_output_count; ++i)
    m.gnumlocater[size_t(i) - 1] = cell_at(m, m.celrowloc[size_t(i)], m.celcolloc[size_t(i)]);
}

}  // namespace pluvo
