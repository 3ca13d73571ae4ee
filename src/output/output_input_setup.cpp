// The output family's set-up from the location lists: the cells of the soil-moisture outputs and
// of the cell depth and discharge outputs, and the list heading the sediment point file.
#include <cstdio>
#include <string>
#include <vector>

#include "common/checked_file.hpp"
#include "common/console.hpp"
#include "common/error_state.hpp"
#include "common/line_reader.hpp"
#include "input/location_lists.hpp"
#include "output/family_outputs.hpp"
#include "output/output_phases.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// The soil-moisture list of a soil in node columns: the count and the largest number of soil nodes,
// then per location its row, column and number of soil nodes k, followed by those k nodes.
void read_node_locations(model_state& m, checked_file& f) {
  int count = 0, most_nodes = 0;
  std::string text;
  // Every number read whole: "12a" or a word would be read as 12 or end the list.
  const auto whole = [&](int& value, const std::string& what) {
    const int got = scan_whole_int(f.stream, value, text);
    if (got != 0) return got;
    const long line = line_at_position(f.stream, std::ftell(f.stream) - long(text.size()));
    refuse_not_a_number(what.c_str(), line, "soil moisture location file", f.path, text, true);
    return 0;
  };
  int got = f.is_open() ? whole(count, "The count of locations") : EOF;
  if (got == 1) got = whole(most_nodes, "The largest number of soil nodes");
  if (got == 0) return;
  if (got != 1 || count < 0 || most_nodes < 0) count = most_nodes = 0;
  m.theta_cells.assign(size_t(count), 0);
  m.theta_soil_nodes.assign(size_t(count), {});
  for (int i = 1; i <= count; ++i) {
    int row = 0, col = 0, k = 0;
    for (int* v : {&row, &col, &k}) {
      got = whole(*v, format_text("Value %d of location %d", int(v == &row ? 1 : v == &col ? 2 : 3), i));
      if (got == 0) return;
      if (got != 1) {
        stop_run("End of file reached in file %s, exiting\n", f.path.c_str());
        return;
      }
    }
    if (row < 1 || row > m.grid_rows || col < 1 || col > m.grid_cols || k < 0 || k > most_nodes) {
      stop_run("Error: location %d (row %d col %d, %d soil nodes) in file %s lies outside the grid of %d rows and "
               "%d columns or names more than the %d soil nodes given.\n",
               i, row, col, k, f.path.c_str(), m.grid_rows, m.grid_cols, most_nodes);
      return;
    }
    const grid<int32_t>& numbers = m.cell_number_grid;
    if (row <= numbers.rows() && col <= numbers.cols()) m.theta_cells[size_t(i) - 1] = numbers(row, col);
    std::vector<int>& nodes = m.theta_soil_nodes[size_t(i) - 1];
    nodes.assign(size_t(k), 0);
    for (int& node : nodes) {
      got = whole(node, format_text("A soil node of location %d", i));
      if (got == 0) return;
      if (got != 1) {
        stop_run("End of file reached in file %s, exiting\n", f.path.c_str());
        return;
      }
    }
  }
}

}  // namespace

void read_cell_locations(model_state& m) {
  if (m.in_theta_location_flag != 1) return;
  if (m.infiltration->moisture_at_nodes) {
    read_node_locations(m, m.in_theta_location_fp);
    return;
  }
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
