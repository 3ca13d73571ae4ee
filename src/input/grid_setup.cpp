/*
 * Builds the numbered cell grid of a run and puts the ground elevations on it. The mask comes
 * first: its nonzero cells are renumbered 1 to n in row order, and those numbers index the
 * per-cell rows, columns, centres and elevations, leaving slot 0 unused. The elevation map is then
 * read through that numbering, checked for range and used to find the outlet cell, so it cannot
 * precede the mask. The elevation range and the lowering of wetland ground work on the elevations
 * this leaves.
 */
#include "input/grid_setup.hpp"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "common/checked_file.hpp"
#include "common/console.hpp"
#include "common/error_state.hpp"
#include "common/parallel_fill.hpp"
#include "common/process.hpp"
#include "input/ascii_map.hpp"
#include "input/property_readers.hpp"
#include "record/model_state.hpp"

namespace pluvo {

void echo(model_state& m, bool console_too, const char* format, ...) {
  // vsnprintf cuts longer text at 4095 characters, so a very long path shortens the line instead
  // of overrunning the buffer.
  char text[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (m.summary_fp.is_open()) std::fputs(text, m.summary_fp.stream);
  if (console_too && echo_on_console(m)) message_out("%s", text);
}

namespace {

// Sizes agree when they match at 0.1 m after adding 1 mm.
bool same_cell_size(double a, double b) {
  // Whole tenths are compared: 30.04 gives 300.41 and 30.0 gives 300.01, both cut to 300, while
  // 30.1 gives 301. The added millimetre keeps a quotient such as 29.9999999 out of the tenth
  // below.
  return std::trunc((a + 0.001) * 10.0) == std::trunc((b + 0.001) * 10.0);
}

}  // namespace

void read_watershed_mask(model_state& m) {
  echo(m, m.silent_mode != 1, "reading watershed mask from file: %s\n", m.watershed_mask_file.c_str());
  read_ascii_map(m.watershed_mask_fp, m.watershed_mask_file.c_str(), 2, m.grid_north, m.grid_south,
                 m.grid_east, m.grid_west, m.grid_rows, m.grid_cols, m.cell_number_grid, nullptr,
                 nullptr, nullptr, m.project_rows, m.project_cols, m.silent_mode);
  checked_file_close(m.watershed_mask_fp);
  if (error_state.error_terminate) return;
  std::string no_data;
  if (!settle_mask_values(m.cell_number_grid, m.grid_rows, m.grid_cols, m.watershed_mask_file.c_str(), no_data))
    return;
  if (!no_data.empty()) {
    echo(m, true, "Warning: %s\n", no_data.c_str());
    note_console_warning("Mask cells of no data, outside the watershed", no_data.c_str());
  }

  const int rows = m.grid_rows, cols = m.grid_cols;
  const double dy = (m.grid_north - m.grid_south) / rows;
  const double dx = (m.grid_east - m.grid_west) / cols;
  const bool ns_ok = same_cell_size(m.cell_size, dy);
  if (!ns_ok || !same_cell_size(m.cell_size, dx)) {
    // When both sides differ the north-south one is reported, since ns_ok picks the name and the
    // value together.
    stop_run("\nThe grid size specified in the project file: %7.4f m differs from\n"
             "the %s dimension of the raster grid cells %7.4f m as calculated\n"
             "from the WATERSHED_MASK header.  Check your data to make sure they agree.\n"
             "PLUVO terminating.\n\n",
             m.cell_size, ns_ok ? "east-west" : "north-south", ns_ok ? dx : dy);
    return;
  }

  // A mask row of 0 5 5 becomes 0 1 2 and the next row goes on from 3. The mask's own values are
  // lost here; just zero or nonzero survives.
  int n = 0;
  for (int r = 0; r <= rows + 1; ++r)
    for (int c = 0; c <= cols + 1; ++c)
      if (m.cell_number_grid(r, c) != 0) m.cell_number_grid(r, c) = ++n;
  m.cell_count = n;

  // Sizes are noted first and the arrays made together in make_all, so nothing may index them
  // before that call.
  fresh_arrays places;
  places.add(m.cell_row, size_t(n) + 1);
  places.add(m.cell_col, size_t(n) + 1);
  places.add(m.cell_x, size_t(n) + 1);
  places.add(m.cell_y, size_t(n) + 1);
  // No cells, no elevations: its reader then stores nothing and the outlet check speaks.
  if (n > 0) places.add(m.elevation, size_t(n) + 1);
  places.make_all();
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c) {
      const int k = m.cell_number_grid(r, c);
      if (k == 0) continue;
      m.cell_row[k] = r;
      m.cell_col[k] = c;
      // Centres lie half a cell in from the edge: with the north edge at 1000 and dy 30, row 1
      // stands at 985.
      m.cell_y[k] = m.grid_north - (r - 0.5) * dy;
      m.cell_x[k] = m.grid_west + (c - 0.5) * dx;
    }
  echo(m, m.silent_mode != 1, "number of grid cells in watershed: %d\n", n);
  m.watershed_area = m.cell_size * m.cell_size * n;
}

// Land surfaces lie between the shores of the Dead Sea and the highest summits.
constexpr double lowest_elevation = -1000.0;
constexpr double highest_elevation = 10000.0;

void read_elevation_map(model_state& m) {
  echo(m, m.silent_mode != 1, "reading elevation map from file: %s\n", m.elevation_file.c_str());
  read_ascii_map(m.elevation_fp, m.elevation_file.c_str(), 1, m.grid_north, m.grid_south,
                 m.grid_east, m.grid_west, m.grid_rows, m.grid_cols, m.cell_number_grid,
                 &m.elevation, nullptr, nullptr, m.project_rows, m.project_cols, m.silent_mode);
  checked_file_close(m.elevation_fp);
  if (error_state.error_terminate) return;
  // A no-data value inside the mask (-9999, -3.4e38) would become a pit thousands of metres deep.
  if (!cells_in_range(m, m.elevation, "elevation", "map " + m.elevation_file, {lowest_elevation, highest_elevation, false, " m"}))
    return;

  const grid<int>& g = m.cell_number_grid;
  const bool inside = m.outlet_row >= 1 && m.outlet_row <= g.rows() && m.outlet_col >= 1 &&
                      m.outlet_col <= g.cols();
  // With channels the outlet may lie outside the mask, where the network ends, but never off the
  // grid: no cell, link or output stands there.
  if (!inside && m.channel_routing->routes_network) {
    stop_run("Error: The outlet of the project file %s, OUTROW %d and OUTCOL %d, lies off the grid of map %s, which "
             "has %d rows and %d columns.\n",
             m.project_file_path.c_str(), m.outlet_row, m.outlet_col, m.elevation_file.c_str(),
             g.rows(), g.cols());
    return;
  }
  // The grid may be indexed only for an outlet found inside it. An outlet cell of 0 survives the
  // next test just with a routed network.
  m.outlet_cell = inside ? g(m.outlet_row, m.outlet_col) : 0;
  if (m.outlet_cell == 0 && !m.channel_routing->routes_network) {
    stop_run("\nThe outlet row and column you specified in the project file are not\n"
             "inside the watershed mask.  Check the outlet row and column again, and\n"
             "make sure they are correctly specified in the project file using the\n"
             "OUTROW and OUTCOL project file cards.  PLUVO terminating.\n\n");
    return;
  }
  echo(m, m.silent_mode != 1, "outlet is in grid cell: %d\n", m.outlet_cell);
}

void set_elevation_range(model_state& m) {
  m.hmet_reference_elevation = m.hmet_elev_gage;
  double hi = -999999999999.9, lo = 999999999999.9;
  for (int k = 1; k <= m.cell_count && size_t(k) < m.elevation.size(); ++k) {
    if (m.elevation[k] > hi) hi = m.elevation[k];
    if (m.elevation[k] < lo) lo = m.elevation[k];
  }
  // 0 (the card left out) takes the lowest cell; a station below the sea keeps its elevation.
  if (std::fabs(m.hmet_reference_elevation) < 1e-16) m.hmet_reference_elevation = lo;
  // The range is widened to take in the station, which may stand above or below every cell.
  if (m.hmet_reference_elevation > hi) hi = m.hmet_reference_elevation;
  if (lo > m.hmet_reference_elevation) lo = m.hmet_reference_elevation;
  m.watershed_max_elev = hi;
  m.watershed_min_elev = lo;
  // The cast cuts toward zero: a range of 250 m gives -2.5, then -2, and a count of 6.
  m.elev_scale_count = 4 - int((hi - lo) / -100.0);
}

// Subtracts in place, so a second call on the same elevations would lower the ground twice.
void lower_wetland_ground(model_state& m) {
  const int32_t wetland_count = int32_t(m.wetland_properties.size());
  for (int32_t j = 1; j <= m.cell_count && size_t(j) < m.wetland_mask.size(); ++j) {
    const int32_t w = m.wetland_mask[j];
    // Mask values of 0, and those past the end of the wetland table, leave the cell as it is.
    if (w > 0 && w < wetland_count) m.elevation[j] -= m.wetland_properties[size_t(w)][7];
  }
}

}  // namespace pluvo
