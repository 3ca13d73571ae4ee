// Soil property maps read before the soil family's layered soil: area reduction and Green and
// Ampt parameters; and the map readers the soil family reads its later maps with.
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "common/error_state.hpp"
#include "common/units.hpp"
#include "input/grid_setup.hpp"
#include "input/input_phases.hpp"
#include "input/property_readers.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// Fills the per-cell soil arrays of the model state with area reduction and Green and Ampt values.
// run_soil_steps takes the two steps in order and leaves when run_must_end() is true, since the
// steps return nothing. Table columns are spread into the arrays first; an open map file then
// overwrites its own array. Values are range-checked in the units they were read in and only then
// converted in place. Cells are numbered from 1, so the loops here never touch slot 0.
constexpr double cm_per_m = 100.0;

// Divides in place, so an array must pass through here once per reading; a second pass would
// convert it twice.
void scale_cells(std::vector<double>& v, int n, double divisor) {
  for (int i = 1; i <= n; ++i) v[i] /= divisor;
}

// Turns the fraction taken away into the fraction left, 0.25 becoming 0.75. With the flag on but
// neither file nor table, the check and the inversion still run on the array as ensure_cells left
// it.
void read_area_reduction_map(model_state& m) {
  if (!m.area_reduction_flag) return;
  const int n = m.cell_count;
  ensure_cells(m.area_reduction_factor, n);
  const std::string source = property_source(!m.area_reduction_file.empty(), m.area_reduction_file, m);
  if (!m.area_reduction_file.empty()) {
    if (!open_or_stop(m.area_reduction_fp, m.area_reduction_file,
                      "Can't open area reduction file named: %s\n"))
      return;
    echo(m, m.silent_mode != 1, "reading area reduction map from file: %s\n", m.area_reduction_file.c_str());
    read_cell_map(m, m.area_reduction_fp, m.area_reduction_file, 3, m.area_reduction_factor);
    if (run_must_end()) return;
  } else if (table_present(m, map_table::area_reduction)) {
    echo(m, m.silent_mode != 1, "reading area reduction map from the mapping table file.\n");
    table_outputs out{};
    out[0] = &m.area_reduction_factor;
    if (!read_table_columns(m, map_table::area_reduction, out)) return;
  }
  // The map gives the fraction of the cell taken away (a percentage would remove more than the cell).
  if (!cells_in_range(m, m.area_reduction_factor, "area reduction fraction", source, {0.0, 1.0, false, ""})) return;
  // Must follow the range check: a percentage such as 25 would already have become -24 here.
  // Running it twice would bring back the fraction taken away.
  for (int i = 1; i <= n; ++i) m.area_reduction_factor[i] = 1.0 - m.area_reduction_factor[i];
}

// Redistribution needs the map or the Green and Ampt table; without either the run stops.
bool redistribution_source(bool present, const char* what) {
  if (present) return true;
  stop_run("For infiltration redistribution, %s map must be specified\nProgram stopped.\n", what);
  return false;
}

// A soil holds its residual water below its porosity, and its field capacity and wilting point
// between the two: a residual content at the porosity leaves no pore space to fill or drain. The
// table's field capacity and wilting point are looked at where it gives them (0 gives none).
bool soil_contents_ordered(const model_state& m, const std::string& porosity_source,
                           const std::string& residual_source, bool table) {
  const int n = m.cell_count;
  // Cells 1 to n need n + 1 entries. When either array is shorter there is nothing to compare, and
  // the contents pass.
  if (m.porosity_cell.size() <= size_t(n) || m.residual_sat_cell.size() <= size_t(n)) return true;
  const std::string table_source = "the mapping-table file " + m.mapping_table_file;
  for (int k = 1; k <= n; ++k) {
    const double phi = m.porosity_cell[size_t(k)], residual = m.residual_sat_cell[size_t(k)];
    // Row and column serve only the messages; a cell without a recorded place is reported at 0, 0.
    const bool located = size_t(k) < m.cell_row.size() && size_t(k) < m.cell_col.size();
    const int row = located ? m.cell_row[size_t(k)] : 0, col = located ? m.cell_col[size_t(k)] : 0;
    // Equality fails too, and the negated form also catches a NaN, which a plain residual >= phi
    // would let through.
    if (!(residual < phi)) {
      stop_run("Error: The residual saturation %g of cell %d (row %d, column %d) from %s is not below the porosity "
               "%g of the cell from %s.\n",
               residual, k, row, col, residual_source.c_str(), phi, porosity_source.c_str());
      return false;
    }
    if (!table) continue;
    // The members are references, so building this pair for each cell copies no array.
    const struct {
      const std::vector<double>& v;
      const char* what;
    } within[] = {{m.field_capacity_cell, "field capacity"}, {m.wilting_point_cell, "wilting point"}};
    for (const auto& w : within) {
      if (w.v.size() <= size_t(n)) continue;
      const double x = w.v[size_t(k)];
      // Both ends are allowed: with residual 0.05 and porosity 0.45, a field capacity of 0.45
      // passes and 0.5 stops the run.
      if (x == 0.0 || (x >= residual && x <= phi)) continue;
      stop_run("Error: The %s %g of cell %d (row %d, column %d) from %s is outside the cell's residual saturation %g "
               "and porosity %g.\n",
               w.what, x, k, row, col, table_source.c_str(), residual, phi);
      return false;
    }
  }
  return true;
}

// The table fills seven arrays at once, so it has to be read before the map files; read
// afterwards, it would overwrite them.
void read_green_ampt_maps(model_state& m) {
  if (!m.infiltration->takes_green_ampt_maps) return;
  const int n = m.cell_count;
  const bool table = table_present(m, map_table::green_ampt_infiltration);
  if (table) {
    // Position matters: each pointer's place in the list pairs an array with a table column.
    const table_outputs out{&m.ks_cell,           &m.hc_cell,           &m.porosity_cell,
                            &m.pore_index_cell,   &m.residual_sat_cell, &m.field_capacity_cell,
                            &m.wilting_point_cell};
    if (!read_table_columns(m, map_table::green_ampt_infiltration, out)) return;
  }
  if (m.conductivity_map_on == 1) {
    map_or_table(m, m.conductivity_map_fp, m.conductivity_file,
                 "reading saturated hydraulic conductivity map from file: %s\n",
                 "reading saturated hydraulic conductivity table and map from the master table file\n",
                 m.ks_cell, "hydraulic conductivity", non_negative_range);
    if (run_must_end()) return;
    // Applies to file and table values alike, so both are taken as cm/h: 3.6 cm/h becomes 0.00001
    // m/s.
    scale_cells(m.ks_cell, n, m_per_s_to_cm_per_h);
  }
  if (m.capillary_map_on == 1) {
    map_or_table(m, m.capillary_map_fp, m.capillary_file, "reading capillary drive map from file: %s\n",
                 "reading capillary drive map from the master table file\n", m.hc_cell, "capillary head",
                 non_negative_range);
    if (run_must_end()) return;
    // A head of 11 cm becomes 0.11 m.
    scale_cells(m.hc_cell, n, cm_per_m);
  }
  // Noted before the porosity is read, so that the answer does not depend on what the reading does
  // to the file handle.
  const bool porosity_file = m.porosity_map_fp.is_open();
  if (m.porosity_map_on == 1) {
    map_or_table(m, m.porosity_map_fp, m.porosity_file, "reading porosity map from file: %s\n",
                 "reading porosity table and map from the master table file\n", m.porosity_cell, "porosity",
                 below_one_range);
    if (run_must_end()) return;
  }
  // Optional hook, null for a scheme without further maps. It runs last, when conductivity,
  // capillary head and porosity are already in place.
  if (m.infiltration->read_own_maps) m.infiltration->read_own_maps(m, table, porosity_file);
}

}  // namespace

// Needs porosity_cell already filled, because the last step compares it with the residual
// saturation. porosity_file only tells that step which source to name for the porosity.
void read_pore_size_maps(model_state& m, bool table, bool porosity_file) {
  if (!redistribution_source(m.pore_index_map_on || table, "pore index")) return;
  map_or_table(m, m.pore_index_map_fp, m.pore_index_file,
               "reading pore distribution index map from file: %s\n",
               "reading pore distribution index map from master table file\n", m.pore_index_cell,
               "pore distribution index", non_negative_range);
  if (run_must_end()) return;
  if (!redistribution_source(m.residual_sat_map_on || table, "residual saturation")) return;
  // Has to be asked before map_or_table works on the file, as it decides the source named in the
  // ordering message.
  const bool residual_file = m.residual_sat_map_fp.is_open();
  map_or_table(m, m.residual_sat_map_fp, m.residual_sat_file,
               "reading residual saturation map from file: %s\n",
               "reading residual saturation map from the master table file\n", m.residual_sat_cell,
               "residual saturation", below_one_range);
  if (run_must_end()) return;
  // The result can be dropped: a failed check has already called stop_run, and nothing follows
  // here.
  soil_contents_ordered(m, property_source(porosity_file, m.porosity_file, m),
                        property_source(residual_file, m.residual_sat_file, m), table);
}

// The open file handle decides the source, not the name. The table branch reads nothing and relies
// on the caller having spread the table into out. Failure is not returned, so callers test
// run_must_end() before they convert or use the values.
void map_or_table(model_state& m, checked_file& file, const std::string& name, const char* file_line,
                  const char* table_line, std::vector<double>& out, const char* what, const value_range& range) {
  ensure_cells(out, m.cell_count);
  const bool from_file = file.is_open();
  if (from_file) {
    echo(m, m.silent_mode != 1, file_line, name.c_str());
    read_cell_map(m, file, name, 1, out);
    if (run_must_end()) return;
  } else {
    echo(m, m.silent_mode != 1, "%s", table_line);
  }
  // Runs for both sources on values still in their input units, so range must be given in those
  // units.
  cells_in_range(m, out, what, property_source(from_file, name, m), range);
}

// Goes through the shared data_grid, then copies it into per-cell order. On false, that copy has
// not been made.
bool read_soil_type_map(model_state& m) {
  ensure_cells(m.soiltype, m.cell_count);
  echo(m, m.silent_mode != 1, "reading soil map from file: %s\n", m.soil_type_map_file.c_str());
  read_data_grid_map(m, m.soil_type_fp, m.soil_type_map_file);
  if (run_must_end()) return false;
  // A cell number of 0 marks a grid square with no cell and is skipped. If square (2, 3) holds
  // cell 7, soiltype[7] takes data_grid(2, 3).
  for (int r = 1; r <= m.cell_number_grid.rows(); ++r)
    for (int c = 1; c <= m.cell_number_grid.cols(); ++c)
      if (const int k = m.cell_number_grid(r, c); k != 0) m.soiltype[k] = m.data_grid(r, c);
  return true;
}

bool soil_maps_on(const model_state& m) {
  return infiltrates(*m.infiltration);
}

// Gives soiltype its per-cell storage without reading a map.
void size_soil_classes(model_state& m) {
  ensure_cells(m.soiltype, m.cell_count);
}

namespace {

// Steps run in list order, and a stop raised in one keeps the later ones from starting.
void run_soil_steps(model_state& m, std::initializer_list<void (*)(model_state&)> steps) {
  if (!soil_maps_on(m)) return;
  for (auto s : steps) {
    s(m);
    if (run_must_end()) return;
  }
}

}  // namespace

void read_soil_property_maps(model_state& m) {
  run_soil_steps(m, {read_area_reduction_map, read_green_ampt_maps});
}

}  // namespace pluvo
