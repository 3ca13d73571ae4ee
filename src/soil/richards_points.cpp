// The soil moisture locations of the Richards columns: a location names nodes of its cell's
// column, and its output gives each node's moisture.
#include <cstdio>
#include <string>
#include <vector>

#include "common/array_entry.hpp"
#include "common/checked_file.hpp"
#include "common/console.hpp"
#include "common/error_state.hpp"
#include "common/line_reader.hpp"
#include "record/model_state.hpp"
#include "soil/richards_columns.hpp"

namespace pluvo {

// The count and the largest number of soil nodes, then per location its row, column and number of
// soil nodes k, followed by those k nodes.
bool read_column_node_locations(const model_state& m, checked_file& f, std::vector<int>& cells,
                                std::vector<std::vector<int>>& cell_nodes) {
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
  if (got == 0) return true;
  if (got != 1 || count < 0 || most_nodes < 0) count = most_nodes = 0;
  cells.assign(size_t(count), 0);
  cell_nodes.assign(size_t(count), {});
  for (int i = 1; i <= count; ++i) {
    int row = 0, col = 0, k = 0;
    for (int* v : {&row, &col, &k}) {
      got = whole(*v, format_text("Value %d of location %d", int(v == &row ? 1 : v == &col ? 2 : 3), i));
      if (got == 0) return true;
      if (got != 1) {
        stop_run("End of file reached in file %s, exiting\n", f.path.c_str());
        return true;
      }
    }
    if (row < 1 || row > m.grid_rows || col < 1 || col > m.grid_cols || k < 0 || k > most_nodes) {
      stop_run("Error: location %d (row %d col %d, %d soil nodes) in file %s lies outside the grid of %d rows and "
               "%d columns or names more than the %d soil nodes given.\n",
               i, row, col, k, f.path.c_str(), m.grid_rows, m.grid_cols, most_nodes);
      return true;
    }
    const grid<int32_t>& numbers = m.cell_number_grid;
    if (row <= numbers.rows() && col <= numbers.cols()) cells[size_t(i) - 1] = numbers(row, col);
    std::vector<int>& nodes = cell_nodes[size_t(i) - 1];
    nodes.assign(size_t(k), 0);
    for (int& node : nodes) {
      got = whole(node, format_text("A soil node of location %d", i));
      if (got == 0) return true;
      if (got != 1) {
        stop_run("End of file reached in file %s, exiting\n", f.path.c_str());
        return true;
      }
    }
  }
  return true;
}

// A node the column does not hold reads as zero.
bool write_column_node_moisture(const model_state& m, std::FILE* f, size_t location) {
  const long cell = entry_or_zero(m.theta_cells, location);
  const node_matrix<double>& theta = m.THETA;
  for (int node : entry_or_zero(m.theta_soil_nodes, location)) {
    const bool held = !theta.empty() && cell >= 0 && node >= 0 && cell <= theta.rows() && node <= theta.cols();
    std::fprintf(f, "%12.6lf ", held ? theta[int(cell)][size_t(node)] : 0.0);
  }
  return true;
}

}  // namespace pluvo
