// The overland family's set-up from its input files: the boundary types of the cells (with their
// rating curves), the point sources, the overland lakes, and the water the surface starts with.
#include <cmath>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "common/elevation_series.hpp"
#include "common/error_state.hpp"
#include "common/text_numbers.hpp"
#include "input/ascii_map.hpp"
#include "input/grid_setup.hpp"
#include "input/mapping_tables.hpp"
#include "input/property_readers.hpp"
#include "overland/overland_phases.hpp"
#include "overland/carried_lakes.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

constexpr int xy_boundary_type = 9;

bool rating_curve_type(int type) {
  return type == 6 || type == 7;
}

// The types a table may give, once cut to whole numbers: 0 (none) to 8, and 99 for the cells
// types 6 and 7 exchange with; 9 is the one the XY input points set. Another number would make a
// boundary no one asked for, or none where one was asked for.
constexpr int highest_table_type = 8;
constexpr int exchange_cell_type = 99;

bool known_table_type(double type) {
  const double whole = std::trunc(type);
  return whole == exchange_cell_type || (whole >= 0.0 && whole <= highest_table_type);
}

// The types are the whole parts of the table's values; a fraction, as 1.7 taken as 1, is named
// once, at its first cell.
bool table_types_known(const model_state& m) {
  bool fraction_named = false;
  for (int i = 1; i <= m.cell_count; ++i) {
    const double type = m.overland.ov_bound_value[size_t(i)];
    if (!known_table_type(type)) {
      stop_run("Error: The overland boundary type %s of cell %d (row %d, column %d) from the OVERLAND_BOUNDARY table "
               "of the mapping-table file %s is not a boundary type; the types are 0 (none) to 8 and 99.\n",
               exact_text(type).c_str(), i, m.cell_row[size_t(i)], m.cell_col[size_t(i)],
               m.mapping_table_file.c_str());
      return false;
    }
    if (fraction_named || type == std::trunc(type)) continue;
    console_warning("Overland boundary types that are not whole numbers",
                    "Warning: The overland boundary type %s of cell %d (row %d, column %d) from the "
                    "OVERLAND_BOUNDARY table of the mapping-table file %s is not a whole number; it was taken as "
                    "type %d.\n",
                    exact_text(type).c_str(), i, m.cell_row[size_t(i)], m.cell_col[size_t(i)],
                    m.mapping_table_file.c_str(), int(std::trunc(type)));
    fraction_named = true;
  }
  return true;
}

}  // namespace

void setup_overland_boundary_types(model_state& m) {
  if (!m.ov_boundary) return;
  const int n = m.cell_count;
  ensure_cells(m.overland.ov_bound_value, n);
  ensure_cells(m.overland.ov_bound_input, n);
  ensure_cells(m.overland.boundary_type, n);
  const bool table = table_present(m, map_table::overland_boundary);
  if (!table && !m.xybdy_ov_input_on) {
    set_error(84);
    return;
  }
  if (table) {
    table_outputs out{};
    out[0] = &m.overland.ov_bound_value;
    out[1] = &m.overland.ov_bound_input;
    if (!read_table_columns(m, map_table::overland_boundary, out) || !table_types_known(m)) return;
    int rating_cells = 0;
    for (int i = 1; i <= n; ++i) {
      m.overland.boundary_type[i] = static_cast<int32_t>(std::trunc(m.overland.ov_bound_value[i]));
      if (rating_curve_type(m.overland.boundary_type[i])) ++rating_cells;
    }
    if (rating_cells > 0) {
      std::vector<rating_curve_record> curves;
      read_rating_curves(m.mapping_table_file, n, m.overland.boundary_type, m.overland.ov_bound_input,
                         find_elevation_series, curves);
      m.overland.ov_rating_curves.assign(size_t(n) + 1, -1);
      for (size_t i = 0; i < curves.size() && i < m.overland.ov_rating_curves.size(); ++i)
        m.overland.ov_rating_curves[i] = curves[i].elevation_series;
      if (error_state.error_terminate) return;
    }
  }
  if (m.xybdy_ov_input_on) {
    // A cell number off the grid is reported by the weights that follow.
    for (const xy_point& p : m.xybdy_inputs.ovpts)
      if (p.cell >= 1 && p.cell <= n) m.overland.boundary_type[p.cell] = xy_boundary_type;
  }
}

// The OV_POINT_SOURCE file is a map of the discharge put onto each cell, m3/s.
void read_overland_point_sources(model_state& m) {
  m.overland.ov_point_source_flow.clear();
  if (!m.ov_point_source_flag) return;
  checked_file file;
  if (!open_or_stop(file, m.ov_point_source_file, "Can't open overland point source map named: %s\n")) return;
  echo(m, true, "reading overland point source discharges from file: %s\n", m.ov_point_source_file.c_str());
  read_cell_map(m, file, m.ov_point_source_file, 1, m.overland.ov_point_source_flow);
  if (error_state.error_terminate) return;
  // A point source puts water in; water taken out is the work of pumps and boundaries.
  cells_in_range(m, m.overland.ov_point_source_flow, "overland point source discharge",
                 property_source(true, m.ov_point_source_file, m), {0.0, 1e6, false, " m3/s"});
}

namespace {

// A negative depth would be water the surface never held.
bool overland_depths_not_negative(const model_state& m) {
  for (int k = 1; k <= m.cell_count && size_t(k) < m.overland.ov_depth.size(); ++k) {
    if (m.overland.ov_depth[size_t(k)] >= 0.0) continue;
    stop_run("Error: The overland depth %g m of cell %d (row %d, column %d) from map %s is negative.\n",
             m.overland.ov_depth[size_t(k)], k, m.cell_row[size_t(k)], m.cell_col[size_t(k)], m.ov_init_depth_file.c_str());
    return false;
  }
  return true;
}

}  // namespace

void read_initial_overland_state(model_state& m) {
  const int n = m.cell_count;
  if (m.ov_init_depth_flag) {
    echo(m, true, "reading overland hotstart map from file: %s\n", m.ov_init_depth_file.c_str());
    read_ascii_map(m.ov_hotstart_fp, m.ov_init_depth_file.c_str(), 1, m.grid_north, m.grid_south,
                   m.grid_east, m.grid_west, m.grid_rows, m.grid_cols, m.cell_number_grid,
                   &m.overland.ov_depth, nullptr, nullptr, m.project_rows, m.project_cols, m.silent_mode);
    if (error_state.error_terminate || !overland_depths_not_negative(m)) return;
    m.overland.ov_init_depth_on = 1;  // the event balance counts the water the run starts with
  }
  if (m.init_elev_head_flag) {
    m.overland.init_elev_head_on = 1;
    for (int k = 1; k <= n; ++k)
      if (m.elevation[k] < m.init_elev_head) m.overland.ov_depth[k] = m.init_elev_head - m.elevation[k];
  }
  if (m.long_term) {
    for (int k = 1; k <= n; ++k)
      if (m.overland.ov_depth[k] > 1e-16) m.overland.ov_water_present = 1;
  }
}

void read_overland_lake_map(model_state& m) {
  if (m.overland_lake_map_flag != 1) return;
  echo(m, true, "reading overland lake map from file: %s\n", m.overland_lake_map_file.c_str());
  read_cell_index_map(m, m.overland_lake_map_fp, m.overland_lake_map_file, m.overland.oland_lake_mask);
  if (error_state.error_terminate) return;
  m.overland.oland_lake_new = m.overland.oland_lake_mask;
  int count = 0;
  for (int k = 1; k <= m.cell_count; ++k)
    if (m.overland.oland_lake_mask[k] > count) count = m.overland.oland_lake_mask[k];
  m.overland.overland_lake_count = count;
  m.overland.overland_lake_records.assign(size_t(count) + 1, overland_lake_record());
}

void sum_overland_lake_volumes(model_state& m) {
  if (m.overland_lake_map_flag != 1) return;
  auto& lakes = m.overland.overland_lake_records;
  for (int j = 1; j <= m.overland.overland_lake_count; ++j) {
    lakes[j].lake_cell_count = 0;
    lakes[j].volume = 0.0;
  }
  const double area = m.cell_size * m.cell_size;
  for (int k = 1; k <= m.cell_count; ++k) {
    const int lake = m.overland.oland_lake_mask[k];
    if (lake <= 0) continue;
    overland_lake_record& l = lakes[lake];
    ++l.lake_cell_count;
    if (m.elevation[k] > l.wse) {
      stop_run("There is a lake cell in lake %d that is above the initial lake water surface\n"
               "elevation in that lake, which is specified as %f.  This situation is not\n"
               "physically realistic.  Check your lake map.  Program terminated.\n",
               lake, l.wse);
      return;
    }
    l.volume += (l.wse - m.elevation[k]) * area;
  }
  book_overland_lake_water(m);
}

void settle_snow_flow_law(model_state& m) {
  if (m.snow_roughness_flag == 1 && m.snow_darcy_flag == 1) {
    message_out("Both manning and darcy flow are turned on for when snow is present \n");
    message_out("Turning off manning flow for when snow is present.  Darcy still turned on. \n");
    note_console_warning("SNOW_ROUGHNESS with SNOW_DARCY, the Darcy flow taken",
                         "Both manning and darcy flow are turned on for when snow is present");
  }
}

}  // namespace pluvo
