// The soil family's set-up from its input files: after its layered soil, the evapotranspiration
// surface maps, the initial moisture and the snow canopy; after its Richards columns, a uniform
// initial moisture; the soil-moisture hotstart map; and the soil layers that carry contaminants.
#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "common/error_state.hpp"
#include "common/parallel_fill.hpp"
#include "common/process.hpp"
#include "input/ascii_map.hpp"
#include "input/grid_setup.hpp"
#include "input/property_readers.hpp"
#include "input/quality_inputs.hpp"
#include "record/model_state.hpp"
#include "soil/infiltration_methods.hpp"
#include "soil/soil_phases.hpp"

namespace pluvo {

// The map is read straight into surface_moisture and from there copied to whichever stores the
// active scheme starts from, so those stores have to be sized before this runs; one that is too
// short is passed over without a message.
void read_soil_moisture_hotstart(model_state& m) {
  if (!m.read_sm_hotstart_flag) return;
  echo(m, true, "reading soil moisture hotstart map from file: %s\n", m.read_sm_hotstart_file.c_str());
  // Cells count from 1, so per-cell arrays have one entry more than there are cells and entry 0
  // belongs to no cell.
  if (m.surface_moisture.empty()) m.surface_moisture.assign(size_t(m.cell_count) + 1, 0.0);
  read_ascii_map(m.sm_hotstart_fp, m.read_sm_hotstart_file.c_str(), 1, m.grid_north, m.grid_south,
                 m.grid_east, m.grid_west, m.grid_rows, m.grid_cols, m.cell_number_grid,
                 &m.surface_moisture, nullptr, nullptr, m.project_rows, m.project_cols,
                 m.silent_mode);
  // After a failed read or range check nothing is copied on, so the scheme's own starting moisture
  // stays as it was.
  if (error_state.error_terminate ||
      !cells_in_range(m, m.surface_moisture, "soil moisture", "map " + m.read_sm_hotstart_file, {0.0, 1.0, false, ""}))
    return;
  // Every active infiltration scheme starts from the hotstart moisture.
  for (int k = 1; k <= m.cell_count; ++k) {
    const double moisture = m.surface_moisture[k];
    if (m.infiltration->takes_green_ampt_maps && size_t(k) < m.initial_moisture_cell.size())
      m.initial_moisture_cell[k] = moisture;
    // Only layer 1 takes the hotstart value; the layers below keep the moisture they already have.
    if (method_keeps(m).layered_soil && size_t(k) < m.THETA_ML.size()) m.THETA_ML[k][1] = moisture;
  }
}

namespace {

// Positions, counted from 0, within the values of a layered_soil_table row;
// set_uniform_initial_moisture picks its class limits from them.
constexpr int layer_porosity_col = 7;
constexpr int layer_residual_col = 19;

// The table comes first and the single-property maps after it, because both are read into the same
// arrays albedo_cell, veg, Kt and Rs. The initial moisture is read last and whatever the
// evapotranspiration switches say, since take_green_ampt_surface_moisture depends on it.
void read_et_property_maps(model_state& m) {
  const int n = m.cell_count;
  if (table_present(m, map_table::evapotranspiration)) {
    // The slot number in out ties an array to its place among the table's columns, so reordering
    // these lines would put values into the wrong property.
    table_outputs out{};
    out[0] = &m.albedo_cell;
    out[1] = &m.veg;
    out[2] = &m.Kt;
    out[3] = &m.Rs;
    if (!read_table_columns(m, map_table::evapotranspiration, out)) return;
  }
  if (m.albedo_map_on == 1 && m.long_term) {
    map_or_table(m, m.albedo_map_fp, m.albedo_file, "reading albedo map from file: %s\n",
                 "reading albedo table and map from the master table file\n", m.albedo_cell, "albedo", fraction_range);
    if (run_must_end()) return;
  }
  if (m.et_calc_penman_on && m.long_term) {
    // The members file, name and out are references, so each row of the list reads into the
    // model's own vector and uses the model's own open file; only the switch is copied.
    struct et_map {
      int on;
      checked_file& file;
      const std::string& name;
      const char* file_line;
      const char* table_line;
      std::vector<double>& out;
      const char* what;
      value_range range;
    } maps[] = {
        {m.vheight_map_on, m.vheight_map_fp, m.vheight_file, "reading vegetation-height map from file: %s\n",
         "reading vegetation-height table and map from the master table file\n", m.veg, "vegetation height",
         non_negative_range},
        {m.tcoeff_map_on, m.tcoeff_map_fp, m.tcoeff_file,
         "reading transmission-coefficient map from file: %s\n",
         "reading transmission-coefficient table and map from the master table file\n", m.Kt,
         "transmission coefficient", fraction_range},
        {m.canopy_map_on, m.canopy_map_fp, m.canopy_file, "reading canopy resistance map from file: %s\n",
         "reading canopy resistance table and map from the master table file\n", m.Rs, "canopy resistance",
         non_negative_range},
        {m.wilting_point_map_on, m.wilting_point_map_fp, m.wilting_point_file,
         "reading wilting point map from file: %s\n",
         "reading wilting point table and map from the master table file\n", m.wilting_point_cell,
         "wilting point", below_one_range},
    };
    for (et_map& e : maps) {
      if (!e.on) continue;
      map_or_table(m, e.file, e.name, e.file_line, e.table_line, e.out, e.what, e.range);
      if (run_must_end()) return;
    }
  }
  // Sized before any source is looked at, so that the range check below and the later per-cell
  // loops find an entry for each cell even when neither a map nor a table gives the moisture.
  ensure_cells(m.initial_moisture_cell, n);
  // The switch alone is not enough: with the map's file not open, the moisture is sought in the
  // master table file instead.
  const bool moisture_file = m.moisture_map_on == 1 && m.moisture_map_fp.is_open();
  if (moisture_file) {
    echo(m, m.silent_mode != 1, "reading soil moisture map from file: %s\n", m.moisture_file.c_str());
    read_cell_map(m, m.moisture_map_fp, m.moisture_file, 1, m.initial_moisture_cell);
  } else {
    echo(m, m.silent_mode != 1, "reading soil moisture table and map from the master table file\n");
    if (table_present(m, map_table::green_ampt_moisture)) {
      table_outputs out{};
      out[0] = &m.initial_moisture_cell;
      read_table_columns(m, map_table::green_ampt_moisture, out);
    }
  }
  if (!run_must_end())
    cells_in_range(m, m.initial_moisture_cell, "initial soil moisture", property_source(moisture_file, m.moisture_file, m),
                   fraction_range);
}

// A method that takes the Green and Ampt maps starts from their initial moisture once every source
// of it has been read. A value above the porosity cannot be held by the soil and is lowered to it
// (a redistributing profile keeps it).
void take_green_ampt_surface_moisture(model_state& m) {
  if (!m.infiltration->takes_green_ampt_maps) return;
  const int n = m.cell_count;
  ensure_cells(m.surface_moisture, n);
  // Without a porosity for each cell there is nothing to compare with, and the moisture is taken
  // as read.
  const bool porosity_known = m.porosity_cell.size() == size_t(n) + 1;
  for (int i = 1; i <= n; ++i) {
    // A reference, so lowering it also corrects initial_moisture_cell. With porosity 0.45 and a
    // moisture of 0.50, both that array and surface_moisture end at 0.45.
    double& theta = m.initial_moisture_cell[i];
    if (!method_keeps(m).redistributing_profile && porosity_known && theta > m.porosity_cell[i]) {
      console_warning("Initial soil moisture above the porosity, lowered to it",
                      "Warning: initial water content > phi at grid %d\n", i);
      theta = m.porosity_cell[i];
    }
    m.surface_moisture[i] = theta;
  }
  // Both profile arrays start as full copies of the initial moisture, which the loop above has
  // left unchanged for such a method.
  if (method_keeps(m).redistributing_profile) {
    m.redist_theta = m.initial_moisture_cell;
    m.redist_surface_theta = m.initial_moisture_cell;
  }
}

void read_snow_canopy_table(model_state& m) {
  if (m.snow_canopy_intercept != 1) return;
  table_outputs out{};
  out[0] = &m.snow_canopy_value1;
  out[1] = &m.snow_canopy_value2;
  out[2] = &m.snow_canopy_value3;
  read_table_columns(m, map_table::snow_canopy, out);
}

// The limits for the uniform value come either from per-cell maps or, by soil class, from the
// layered soil table. Layered methods are left out.
void set_uniform_initial_moisture(model_state& m) {
  if (m.uniform_moisture_on != 1 || method_keeps(m).layered_soil) return;
  const int n = m.cell_count;
  if (echo_on_console(m))
    message_out("initializing uniform initial soil water content\n");
  ensure_cells(m.initial_moisture_cell, n);
  ensure_cells(m.surface_moisture, n);
  std::vector<double> class_porosity, class_residual;
  if (m.residual_sat_map_on == 1) {
    ensure_cells(m.residual_sat_cell, n);
    ensure_cells(m.porosity_cell, n);
  } else {
    size_soil_classes(m);
    // This check has to come before the loop below, which indexes the table by class number
    // without testing its size.
    if (!soil_classes_in_table(m, "the soil table")) return;
    // The class arrays are indexed by the class number itself, so they reach to the highest one in
    // use: cells of classes 1, 4 and 2 give top = 4 and five entries, 0 to 4.
    int top = 0;
    for (int i = 1; i <= n; ++i) top = std::max(top, int(m.soiltype[i]));
    class_porosity.assign(size_t(top) + 1, 0.0);
    class_residual.assign(size_t(top) + 1, 0.0);
    for (int s = 0; s <= top; ++s) {
      class_porosity[s] = m.layered_soil_table[size_t(s)].values[layer_porosity_col];
      class_residual[s] = m.layered_soil_table[size_t(s)].values[layer_residual_col];
    }
  }
  // With the residual saturation map on, the two class arrays are still empty here; the switch is
  // passed along with both sets of pointers.
  clamp_initial_moisture_parallel(
      n, class_porosity.data(), m.initial_moisture_cell.data(), class_residual.data(), m.soiltype.data(),
      m.porosity_cell.data(), m.residual_sat_cell.data(), m.residual_sat_map_on, m.uniform_initial_moisture);
  for (int i = 1; i <= n; ++i) m.surface_moisture[i] = m.uniform_initial_moisture;
}

}  // namespace

void read_soil_maps_after_layers(model_state& m) {
  if (!soil_maps_on(m)) return;
  // The order matters: the first step sizes and fills initial_moisture_cell, which the second
  // reads for every cell without a size check. A step that ends the run keeps the following ones
  // from working on incomplete input.
  for (auto s : {read_et_property_maps, take_green_ampt_surface_moisture, read_snow_canopy_table}) {
    s(m);
    if (run_must_end()) return;
  }
}

void set_initial_moisture_of_soil_maps(model_state& m) {
  if (soil_maps_on(m)) set_uniform_initial_moisture(m);
}

// A soil with the Green and Ampt maps has no layers of its own: its top and mixing layers are the
// soil-moisture depth where no card sets them.
void default_top_and_mixing_layers(model_state& m) {
  if (!m.infiltration->takes_green_ampt_maps) return;
  // A depth below 1e-16 counts as not set. The top layer is settled first because the mixing layer
  // falls back on it: with a soil-moisture depth of 30 cm and neither set, both become 30; with a
  // top layer of 10 cm given, the mixing layer becomes 10.
  if (m.top_layer_depth_cm < 1e-16) m.top_layer_depth_cm = m.soil_moist_depth_cm;
  if (m.mixing_layer_depth_cm < 1e-16) m.mixing_layer_depth_cm = m.top_layer_depth_cm;
}

void set_contaminant_soil_layers(model_state& m) {
  if (!contaminant_soil_layers_on(m)) return;
  default_top_and_mixing_layers(m);
  const int layers = soil_contaminant_layers(m);
  if (m.THETA.empty()) m.THETA.assign(m.cell_count, layers);  // Richards columns keep theirs
  // Tested apart from THETA, so an array that is already there is kept even when the other has to
  // be made.
  if (m.THETAS.empty()) m.THETAS.assign(m.cell_count, layers);
}

}  // namespace pluvo
