// The groundwater family's set-up from its input files: the two-dimensional solver's boundary
// types, wells or static boundary fluxes, aquifer conductivity and porosity, and the wells whose
// level is written out.
#include <cmath>
#include <cstdio>
#include <memory>

#include "common/console.hpp"
#include "common/error_state.hpp"
#include "common/line_reader.hpp"
#include "common/process.hpp"
#include "common/text_numbers.hpp"
#include "groundwater/groundwater_phases.hpp"
#include "input/grid_setup.hpp"
#include "input/property_readers.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

constexpr int static_flux_type = 6;
constexpr double max_static_flux = 1e9;           // m3/day of one cell: far beyond any well or spring
constexpr double max_aquifer_conductivity = 1e6;  // cm/h: far beyond open gravel
constexpr int dynamic_well_type = 3;
constexpr double seconds_per_day = 86400.0;

// The console and the summary get different wordings of one echo.
void echo_split(model_state& m, const char* console_format, const char* summary_format,
                const std::string& name) {
  if (echo_on_console(m)) message_out(console_format, name.c_str());
  if (m.summary_fp.is_open()) std::fprintf(m.summary_fp.stream, summary_format, name.c_str());
}
void echo_split(model_state& m, const char* console_text, const char* summary_text) {
  if (echo_on_console(m)) message_out("%s", console_text);
  if (m.summary_fp.is_open()) std::fputs(summary_text, m.summary_fp.stream);
}

void read_boundary_types(model_state& m) {
  const int n = m.cell_count;
  if (!table_present(m, map_table::groundwater_boundary) || !m.gw_boundfile_file.empty()) {
    echo_split(m, "reading the groundwater boundary file: %s\n", "reading groundwater boundary file: %s\n",
               m.gw_boundfile_file);
    if (!open_or_stop(m.gw_boundary_fp, m.gw_boundfile_file, "Can't open groundwater boundary file: %s\n"))
      return;
    read_cell_index_map(m, m.gw_boundary_fp, m.gw_boundfile_file, m.gwbound);
    return;
  }
  echo_split(m, "reading the groundwater boundary file from the mapping table\n",
             "reading groundwater boundary file from the mapping table\n");
  table_outputs out{};
  out[0] = &m.gw_porosity;  // scratch until the porosity is read
  if (!read_table_columns(m, map_table::groundwater_boundary, out)) return;
  for (int i = 1; i <= n; ++i) m.gwbound[i] = static_cast<int32_t>(std::trunc(m.gw_porosity[i]));
}

// Rows of grid row, grid column and flux in m3/day; the flux is spread over the cell's area.
void read_static_flux_table(model_state& m) {
  const std::string& name = m.gw_fluxboundtable_file;
  checked_file table;
  if (!open_or_stop(table, name, "Can't open static flux table file: %s\n")) return;
  auto line = std::make_unique<char[]>(line_buffer_size);
  int rows = 0;
  double v[3] = {};
  int bad = 0;
  std::string text;
  // Every number read whole: "12a" would be read as 12, "1.5" as row 1.
  const auto not_a_number = [&](const std::string& what, int line, bool whole) {
    checked_file_close(table);
    refuse_not_a_number(what.c_str(), line, "static flux table", name, text, whole);
  };
  const bool line_read = read_line(line.get(), table);
  if (line_read && read_whole_numbers(line.get(), "i", v, bad, text) < 0)
    return not_a_number("The number of rows", 1, true);
  rows = int(v[0]);
  if (!line_read || text.empty() || rows < 0) {
    checked_file_close(table);
    stop_run("Error: the static flux table %s does not begin with its number of rows\n", name.c_str());
    return;
  }
  m.gw_flux_cell_count = rows;
  const double area = m.cell_size * m.cell_size;
  for (int k = 1; k <= rows; ++k) {
    const bool row_read = read_line(line.get(), table);
    const int got = row_read ? read_whole_numbers(line.get(), "iiR", v, bad, text) : 0;
    if (got < 0) return not_a_number(format_text("Value %d of row %d", bad, k), k + 1, bad < 3);
    const int r = int(v[0]), c = int(v[1]);
    const double flux = v[2];
    if (got != 3) {
      checked_file_close(table);
      stop_run("Error: the static flux table %s ends or is unreadable at row %d of %d\n", name.c_str(), k, rows);
      return;
    }
    const grid<int>& g = m.cell_number_grid;
    const int cell = (r >= 1 && r <= g.rows() && c >= 1 && c <= g.cols()) ? g(r, c) : 0;
    if (cell == 0) {
      checked_file_close(table);
      stop_run(
          "Error: row %d of the static flux table %s names grid cell [%d,%d], which is not inside "
          "the watershed (%d rows, %d columns)\n",
          k, name.c_str(), r, c, g.rows(), g.cols());
      return;
    }
    if (!(std::fabs(flux) <= max_static_flux)) {
      checked_file_close(table);
      stop_run("Error: row %d of the static flux table %s gives a flux of %g m3/day; it must be a number from %g to "
               "%g.\n",
               k, name.c_str(), flux, -max_static_flux, max_static_flux);
      return;
    }
    m.gw_static_flux[cell] = flux / seconds_per_day / area;
  }
  if (m.gw_dynamic_well_count >= 1)
    message_out(
        "You can't have a dynamic wells in the groundwater boundary map. You must use the\n"
        "WELL_TABLE table in the mapping table file\n");
  checked_file_close(table);
}

void read_wells_or_fluxes(model_state& m) {
  if (m.use_wells == 1) {
    m.wells_on = 1;
    echo(m, true, "reading well map from the master table file\n");
    read_gw_boundary_table(map_table_target_of(m), m.mapping_table_file);
    return;
  }
  m.gw_flux_cell_count = m.gw_dynamic_well_count = 0;
  for (int i = 1; i <= m.cell_count; ++i) {
    if (m.gwbound[i] == static_flux_type) ++m.gw_flux_cell_count;
    if (m.gwbound[i] == dynamic_well_type) ++m.gw_dynamic_well_count;
  }
  if (m.gw_flux_cell_count >= 1 || m.gw_fluxboundtable_flag == 1) read_static_flux_table(m);
}

// The last node of each cell's Richards column stands in for the aquifer; false when there
// are no columns to take it from.
bool take_from_richards_columns(const model_state& m, const node_matrix<double>& a,
                                std::vector<double>& out) {
  if (a.empty() || m.numcells.size() != size_t(m.cell_count) + 1) return false;
  for (int i = 1; i <= m.cell_count; ++i) {
    const int last = m.numcells[i];
    if (last < 0 || last > a.cols()) return false;
    out[i] = a[i][last];
  }
  return true;
}

bool read_conductivity(model_state& m, bool& table_read) {
  const int n = m.cell_count;
  if (m.gw_hycond_map_flag == 1) {
    echo_split(m, "reading ground water hydraulic conductivity map from file: %s\n",
               "reading hyd. cond. map from file: %s\n", m.gw_hycond_map_file);
    read_cell_map(m, m.gw_hycond_fp, m.gw_hycond_map_file, 3, m.gw_hycond);
  } else if (table_present(m, map_table::groundwater)) {
    echo_split(m, "reading ground water hydraulic conductivity map from the master table file\n",
               "reading hyd. cond. map from the master table file\n");
    table_outputs out{};
    out[0] = &m.gw_hycond;
    out[1] = &m.gw_porosity;
    table_read = true;
    if (!read_table_columns(m, map_table::groundwater, out)) return false;
  } else if (m.gw_unif_hycond_flag) {
    for (int i = 1; i <= n; ++i) m.gw_hycond[i] = m.gw_unif_hycond;
  } else if (!take_from_richards_columns(m, m.KS, m.gw_hycond)) {
    set_error(126);
    return false;
  }
  return !run_must_end();
}

// Where an aquifer value of a cell came from, for the message that refuses it.
std::string aquifer_source(const model_state& m, bool map_on, const std::string& map, bool uniform_on,
                           const char* uniform_card) {
  if (map_on) return "map " + map;
  if (table_present(m, map_table::groundwater)) return "the mapping-table file " + m.mapping_table_file;
  if (uniform_on) return std::string("card ") + uniform_card;
  return "the Richards soil columns";
}

// Every cell's value finite and in its range (written so that NaN fails), else the run stops.
bool aquifer_values_in_range(const std::vector<double>& v, int n, const char* what, double low, double high,
                             const std::string& source) {
  for (int i = 1; i <= n; ++i) {
    if (v[size_t(i)] >= low && v[size_t(i)] <= high) continue;
    stop_run("Error: The groundwater %s %s of cell %d from %s is outside the range %g to %g.\n", what,
             exact_text(v[size_t(i)]).c_str(), i, source.c_str(), low, high);
    return false;
  }
  return true;
}

bool read_porosity(model_state& m, bool table_read) {
  const int n = m.cell_count;
  if (m.gw_porosity_map_flag == 1) {
    echo_split(m, "reading ground water porosity map from file: %s\n",
               "reading ground water porosity map from file: %s\n", m.gw_porosity_map_file);
    read_cell_map(m, m.gw_porosity_fp, m.gw_porosity_map_file, 3, m.gw_porosity);
  } else if (table_present(m, map_table::groundwater)) {
    echo_split(m, "reading ground water porosity map from the master table file\n",
               "reading porosity map from the master table file\n");
    // Conductivity from its own map left the table unread: its porosity column is read here.
    if (!table_read) {
      table_outputs out{};
      out[1] = &m.gw_porosity;
      if (!read_table_columns(m, map_table::groundwater, out)) return false;
    }
  } else if (m.gw_unif_porosity_flag) {
    for (int i = 1; i <= n; ++i) m.gw_porosity[i] = m.gw_unif_porosity;
  } else if (!take_from_richards_columns(m, m.THETAS, m.gw_porosity)) {
    set_error(126);
    return false;
  }
  return !run_must_end();
}

void read_well_level_locations(model_state& m) {
  if (!m.gw_well_level_flag) return;
  auto line = std::make_unique<char[]>(line_buffer_size);
  int count = 0;
  double v[2] = {};
  int bad = 0;
  std::string text;
  const auto not_a_number = [&](const std::string& what, int line) {
    refuse_not_a_number(what.c_str(), line, "well location file", m.out_well_location_file, text, true);
  };
  const bool line_read = read_line(line.get(), m.well_location_fp);
  if (line_read && read_whole_numbers(line.get(), "i", v, bad, text) < 0) return not_a_number("The number of wells", 1);
  count = int(v[0]);
  if (!line_read || text.empty() || count < 0) {
    stop_run("Error: the well location file %s does not begin with its number of wells\n",
             m.out_well_location_file.c_str());
    return;
  }
  // The lists grow with the wells actually read: a count the file does not hold takes no memory.
  m.well_row.assign(1, 0);
  m.well_column.assign(1, 0);
  const grid<int32_t>& cells = m.cell_number_grid;
  for (int k = 1; k <= count; ++k) {
    const bool row_read = read_line(line.get(), m.well_location_fp);
    const int got = row_read ? read_whole_numbers(line.get(), "ii", v, bad, text) : 0;
    if (got < 0) return not_a_number(format_text("Value %d of well %d", bad, k), k + 1);
    const int row = int(v[0]), column = int(v[1]);
    if (got != 2) {
      stop_run("Error: the well location file %s ends or is unreadable at well %d of %d\n",
               m.out_well_location_file.c_str(), k, count);
      return;
    }
    // A well off the watershed has no head to report.
    if (row < 1 || column < 1 || row > cells.rows() || column > cells.cols() || cells(row, column) == 0) {
      stop_run("Error: well %d of the well location file %s is at row %d, column %d; a well must be on a cell of "
               "the watershed (rows 1 to %d, columns 1 to %d).\n",
               k, m.out_well_location_file.c_str(), row, column, cells.rows(), cells.cols());
      return;
    }
    m.well_row.push_back(row);
    m.well_column.push_back(column);
  }
  m.well_row.push_back(0);
  m.well_column.push_back(0);
  m.gw_well_level_count = count;
}

// The simulated aquifer holds (water table - bottom) of water: a bottom above the ground, or a
// water table below the bottom, would give it a negative thickness and volume.
bool aquifer_lies_between_ground_and_bottom(const model_state& m) {
  for (int i = 1; i <= m.cell_count; ++i) {
    const size_t k = size_t(i);
    const bool located = k < m.cell_row.size() && k < m.cell_col.size();
    const int row = located ? m.cell_row[k] : 0, col = located ? m.cell_col[k] : 0;
    if (m.bottom_elev[k] > m.elevation[k]) {
      stop_run("Error: The aquifer bottom %.3f m of cell %d (row %d, column %d) from the AQUIFER_BOTTOM map %s lies "
               "above the cell's ground at %.3f m.\n",
               m.bottom_elev[k], i, row, col, m.aquifer_bottom_file.c_str(), m.elevation[k]);
      return false;
    }
    if (m.elevgw[k] < m.bottom_elev[k]) {
      stop_run("Error: The water table %.3f m of cell %d (row %d, column %d) from the WATER_TABLE map %s lies below "
               "the cell's aquifer bottom at %.3f m (AQUIFER_BOTTOM map %s).\n",
               m.elevgw[k], i, row, col, m.water_table_file.c_str(), m.bottom_elev[k], m.aquifer_bottom_file.c_str());
      return false;
    }
  }
  return true;
}

// A water table above the ground is water standing in the aquifer above the land: its cells start
// saturated and pass it up. A little is a valley's seep or a map's rounding, and is said; more than
// water_table_far_above_ground is no water table (a typing slip, feet for metres, a no-data value)
// and would pour that whole depth out over the cell.
constexpr double water_table_far_above_ground = 100.0;

bool water_table_within_reach_of_ground(const model_state& m) {
  int above = 0, highest = 0;
  for (int i = 1; i <= m.cell_count; ++i) {
    const size_t k = size_t(i);
    const double excess = m.elevgw[k] - m.elevation[k];
    if (!(excess > 0.0)) continue;
    const bool located = k < m.cell_row.size() && k < m.cell_col.size();
    const int row = located ? m.cell_row[k] : 0, col = located ? m.cell_col[k] : 0;
    if (excess > water_table_far_above_ground) {
      stop_run("Error: The water table %.3f m of cell %d (row %d, column %d) from the WATER_TABLE map %s stands %.3f m "
               "above the cell's ground at %.3f m; a water table may stand at most %g m above the ground.\n",
               m.elevgw[k], i, row, col, m.water_table_file.c_str(), excess, m.elevation[k],
               water_table_far_above_ground);
      return false;
    }
    ++above;
    if (highest == 0 || excess > m.elevgw[size_t(highest)] - m.elevation[size_t(highest)]) highest = i;
  }
  if (above > 0) {
    const size_t k = size_t(highest);
    const bool located = k < m.cell_row.size() && k < m.cell_col.size();
    console_warning("Water tables above the ground",
                    "Warning: The water table of %d cells from the WATER_TABLE map %s stands above their ground, by up "
                    "to %.3f m at cell %d (row %d, column %d); those cells start saturated and pass the water above "
                    "their ground up onto the land.\n",
                    above, m.water_table_file.c_str(), m.elevgw[k] - m.elevation[k], highest,
                    located ? m.cell_row[k] : 0, located ? m.cell_col[k] : 0);
  }
  return true;
}

void read_water_table_map_cells(model_state& m) {
  if (!m.water_table_flag) return;
  const int n = m.cell_count;
  echo(m, m.silent_mode != 1, "reading water table map from file: %s\n", m.water_table_file.c_str());
  read_cell_map(m, m.water_table_fp, m.water_table_file, 3, m.elevgw);
  if (run_must_end()) return;
  if (!water_table_within_reach_of_ground(m)) return;
  ensure_cells(m.bottom_elev, n);
  if (m.gw_simulation_on) {
    echo(m, m.silent_mode != 1, "reading aquifer bottom map from file: %s\n", m.aquifer_bottom_file.c_str());
    read_cell_map(m, m.aquifer_bottom_fp, m.aquifer_bottom_file, 3, m.bottom_elev);
    if (run_must_end()) return;
  } else {
    // The floor the soil's profile rests on, where it has one.
    m.infiltration->aquifer->floor_without_aquifer(m, m.bottom_elev, m.aquifer_layer_dz);
  }
  if (m.gw_simulation_on && !aquifer_lies_between_ground_and_bottom(m)) return;
  for (int i = 1; i <= n; ++i) {
    if (m.bottom_elev[i] < m.elevation[i]) continue;
    message_out("Aquifer bottom elevation %lf for cell %d is at or above ground surface elevation %lf \n",
                m.bottom_elev[i], i, m.elevation[i]);
    message_out("Aquifer bottom elevation set to ground elevation \n");
    m.bottom_elev[i] = m.elevation[i];
  }
}

}  // namespace

void read_groundwater_boundary_types(model_state& m) {
  if (m.gw_simulation_on != 1) return;
  const int n = m.cell_count;
  ensure_cells(m.gwbound, n);
  // The recharge maps count from the first step, before any map is written (the map writer sizes
  // its own copy of the last map's count as it writes).
  for (std::vector<double>* v : {&m.gw_static_flux, &m.gw_hycond, &m.gw_porosity, &m.gw_cell_width_x,
                                 &m.gw_cell_width_y, &m.gw_recharge_cum})
    ensure_cells(*v, n);
  read_boundary_types(m);
}

void read_groundwater_inputs(model_state& m) {
  if (m.gw_simulation_on != 1) return;
  const int n = m.cell_count;
  read_wells_or_fluxes(m);
  if (run_must_end()) return;
  bool table_read = false;
  if (!read_conductivity(m, table_read) || !read_porosity(m, table_read)) return;
  if (!aquifer_values_in_range(m.gw_hycond, n, "hydraulic conductivity (cm/h)", 0.0, max_aquifer_conductivity,
                               aquifer_source(m, m.gw_hycond_map_flag == 1, m.gw_hycond_map_file,
                                              m.gw_unif_hycond_flag, "GW_UNIF_HYCOND")) ||
      !aquifer_values_in_range(m.gw_porosity, n, "porosity", 0.0, 1.0,
                               aquifer_source(m, m.gw_porosity_map_flag == 1, m.gw_porosity_map_file,
                                              m.gw_unif_porosity_flag, "GW_UNIF_POROSITY")))
    return;
  for (int i = 1; i <= n; ++i) {
    m.gw_hycond[i] = m.gw_hycond[i] / 100.0 / 3600.0;  // cm/h to m/s
    m.gw_cell_width_x[i] = m.gw_cell_width_y[i] = m.cell_size;
  }
  read_well_level_locations(m);
}

void read_water_table_maps(model_state& m) {
  if (soil_maps_on(m)) read_water_table_map_cells(m);
}

}  // namespace pluvo
