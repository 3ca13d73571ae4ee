// The per-cell arrays of the grid and its surface maps, made with the families' once the cell
// count is known, and the cell lists of the point outputs.
#include <cstdio>

#include "common/console.hpp"
#include "common/error_state.hpp"
#include "common/parallel_fill.hpp"
#include "input/grid_setup.hpp"
#include "input/location_lists.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// A location list of rows and columns. A location off the grid is refused before any output
// indexes the grid with it; a list that ends early stops the run rather than write a column for
// a place nobody named. cells gets each location's cell number (0 for a place outside the
// watershed), in the order of the list.
void read_locations(const model_state& m, checked_file& f, int& count, std::vector<int>& rows,
                    std::vector<int>& cols, std::vector<int>& cells) {
  cells.clear();
  const bool read = read_location_list(f, 2, count, rows, cols,
                                       [&](int i) { return grid_place_fits(m, f, i, rows[size_t(i)], cols[size_t(i)]); });
  if (!read) return;
  cells.assign(size_t(count), 0);
  for (int i = 1; i <= count; ++i) cells[size_t(i) - 1] = cell_at(m, rows[size_t(i)], cols[size_t(i)]);
}

}  // namespace

void read_output_locations(model_state& m) {
  if (m.overland_depths_on)
    read_locations(m, m.overland_depth_loc_fp, m.overland_depth_count, m.overland_depth_row,
                   m.overland_depth_col, m.overland_depth_cells);
  if (m.overland_wse_on && !error_state.error_terminate)
    read_locations(m, m.overland_wse_loc_fp, m.overland_wse_count, m.overland_wse_row,
                   m.overland_wse_col, m.overland_wse_cells);
}

namespace {

// The Richards form of the soil-moisture list: the count and the largest number of soil nodes,
// then per location its row, column and number of soil nodes k, followed by those k nodes.
void read_richards_locations(model_state& m, checked_file& f) {
  int count = 0, most_nodes = 0;
  if (!f.is_open() || std::fscanf(f.stream, "%d %d", &count, &most_nodes) != 2 || count < 0 || most_nodes < 0)
    count = most_nodes = 0;
  m.theta_cells.assign(size_t(count), 0);
  m.theta_soil_nodes.assign(size_t(count), {});
  for (int i = 1; i <= count; ++i) {
    int row = 0, col = 0, k = 0;
    if (std::fscanf(f.stream, "%d %d %d \n", &row, &col, &k) != 3) {
      stop_run("End of file reached in file %s, exiting\n", f.path.c_str());
      return;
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
    for (int& node : nodes)
      if (std::fscanf(f.stream, "%d \n", &node) != 1) {
        stop_run("End of file reached in file %s, exiting\n", f.path.c_str());
        return;
      }
  }
}

}  // namespace

void read_cell_locations(model_state& m) {
  if (m.theta_out_on != 1) return;
  if (m.inf_richards_on) {
    read_richards_locations(m, m.in_theta_location_fp);
    return;
  }
  std::vector<int> rows, cols;
  int count = 0;
  read_locations(m, m.in_theta_location_fp, count, rows, cols, m.theta_cells);
}

void allocate_grid_cell_arrays(model_state& m, cell_array_batch& b) {
  for (auto* v : {&m.slope_x, &m.slope_y, &m.slope_cx, &m.slope_cy}) b.make(*v);
  for (auto* v : {&m.belowcon, &m.rightcon, &m.abovecon, &m.leftcon}) b.make(*v);
  if (m.area_reduction_on) b.make(m.area_reduction_factor);
  if (m.inf_layered_soil_on || m.inf_richards_on) b.make(m.soiltype);
  if (m.interception_on) {
    b.make(m.icep_stor);
    b.make(m.icep_coef);
  }
  for (auto* v : {&m.retent_dep, &m.dist_rough, &m.roughness_exp, &m.ov_mann_exp}) b.make(*v);
  if (m.ovr_flow_block_on) {
    // Zero blockage until the table says otherwise: every rain and infiltration step reads them.
    b.make(m.ovr_flow_block_value1);
    m.ovr_flow_block_frac.assign(b.n, 5, 0.0);
  }
}

}  // namespace pluvo
