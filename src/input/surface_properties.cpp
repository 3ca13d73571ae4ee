// Interception, retention and roughness of the overland surface.
#include <cstdio>

#include "common/console.hpp"
#include "common/error_state.hpp"
#include "common/parallel_fill.hpp"
#include "input/ascii_map.hpp"
#include "input/grid_setup.hpp"
#include "input/mapping_tables.hpp"
#include "input/property_readers.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// Fills the per-cell surface arrays from a map file, the mapping table or a uniform value, and
// checks the values read from maps and tables against their limits. An open map file decides the
// source; for interception the table is read first and an open file then overwrites its array.
// Reading errors travel through the shared error state, which is tested after a read so that later
// steps do not work on incomplete data. Cells count from 1, so element 0 is not used. Depths are
// checked in millimetres and only then converted to metres.
void read_real_map(model_state& m, checked_file& f, const std::string& name, std::vector<double>& out) {
  read_ascii_map(f, name.c_str(), 1, m.grid_north, m.grid_south, m.grid_east, m.grid_west,
                 m.grid_rows, m.grid_cols, m.cell_number_grid, &out, nullptr, nullptr,
                 m.project_rows, m.project_cols, m.silent_mode);
  checked_file_close(f);
}

// Columns of one mapping table spread onto the given per-cell arrays.
void read_table(model_state& m, int id, const table_outputs& outputs) {
  read_index_map_table(map_table_target_of(m), m.mapping_table_file, id, outputs);
}

// Element 0 is left alone, and the size test stops the loop early if the array is shorter than n +
// 1.
void fill(std::vector<double>& v, int n, double value) {
  for (int k = 1; k <= n && size_t(k) < v.size(); ++k) v[k] = value;
}

}  // namespace

void read_interception_maps(model_state& m) {
  if (m.interception_coeff_flag != 1) return;
  const bool silent = m.silent_mode == 1;
  if (table_present(m, map_table::interception)) {
    // One table supplies both arrays: its first value column is the storage, its second the
    // coefficient.
    read_table(m, map_table::interception, {&m.icep_stor, &m.icep_coef});
    if (error_state.error_terminate) return;
  }
  // Noted before the maps are read, because read_real_map closes the file and the range checks
  // further down still need to know where the values came from.
  const bool storage_file = m.interception_storage_fp.is_open(), coeff_file = m.interception_coeff_fp.is_open();
  if (m.interception_storage_fp.is_open()) {
    echo(m, true, "reading interception storage from file: %s\n", m.storage_capacity_file.c_str());
    read_real_map(m, m.interception_storage_fp, m.storage_capacity_file, m.icep_stor);
    if (error_state.error_terminate) return;
  } else {
    echo(m, !silent, "reading interception storage table and map from master table file\n");
  }
  if (m.interception_coeff_fp.is_open()) {
    echo(m, true, "reading interception coeff. from file: %s\n", m.interception_coeff_file.c_str());
    read_real_map(m, m.interception_coeff_fp, m.interception_coeff_file, m.icep_coef);
    if (error_state.error_terminate) return;
  } else {
    echo(m, !silent, "reading interception coeff. table and map from the master table file\n");
  }
  // The coefficient is checked only once the storage has passed, so a bad storage value ends the
  // checking first.
  if (cells_in_range(m, m.icep_stor, "interception storage", property_source(storage_file, m.storage_capacity_file, m),
                     {0.0, 1e4, false, " mm"}))
    cells_in_range(m, m.icep_coef, "interception coefficient",
                   property_source(coeff_file, m.interception_coeff_file, m), {0.0, 1.0, false, ""});
}

void read_retention_map(model_state& m) {
  const int n = m.cell_count;
  const bool silent = m.silent_mode == 1;
  if (m.reten_depth_flag == 1) {
    // Worked out while the file is still open, since reading the map closes it and the source
    // named in a range message would then be wrong.
    const std::string source = property_source(m.retention_depth_fp.is_open(), m.reten_depth_file, m);
    if (m.retention_depth_fp.is_open()) {
      echo(m, !silent, "reading retention storage map from file: %s\n", m.reten_depth_file.c_str());
      read_real_map(m, m.retention_depth_fp, m.reten_depth_file, m.retent_dep);
      if (error_state.error_terminate) return;
    } else {
      echo(m, !silent, "reading retention storage table and map from master table file\n");
      if (table_present(m, map_table::retention)) read_table(m, map_table::retention, {&m.retent_dep});
      if (error_state.error_terminate) return;
    }
    if (!cells_in_range(m, m.retent_dep, "retention depth", source, {0.0, 1e4, false, " mm"})) return;
    // Comes after the range check, whose limits are in millimetres; a depth of 5 mm becomes 0.005.
    for (int k = 1; k <= n && size_t(k) < m.retent_dep.size(); ++k) m.retent_dep[k] /= 1000.0;
  } else if (m.unif_retention_flag == 1) {
    // The uniform value is in millimetres too and gets the same division; it does not go through
    // the range check.
    fill(m.retent_dep, n, m.retention_value / 1000.0);
  } else {
    // With neither a map nor a uniform value asked for, earlier contents are overwritten, so no
    // cell retains water.
    fill(m.retent_dep, n, 0.0);
  }
}

namespace {

// Sets the base roughness and, from the table, the optional exponents. It returns early on errors,
// so the caller derives the exponent flag itself afterwards.
void read_roughness_inputs(model_state& m, std::vector<double>& rough) {
  const int n = m.cell_count;
  const bool silent = m.silent_mode == 1;
  if (m.roughness_map_on) {
    const std::string source = property_source(m.roughness_map_fp.is_open(), m.roughness_file, m);
    if (m.roughness_map_fp.is_open()) {
      echo(m, !silent, "reading roughness map from file: %s\n", m.roughness_file.c_str());
      read_real_map(m, m.roughness_map_fp, m.roughness_file, rough);
      if (error_state.error_terminate) return;
    } else {
      echo(m, !silent, "reading roughness table and map from master table file\n");
      if (table_present(m, map_table::roughness)) read_table(m, map_table::roughness, {&rough});
      if (error_state.error_terminate) return;
      if (table_present(m, map_table::rough_exp)) {
        echo(m, !silent, "reading roughness_exp table and map from master table file\n");
        // Sized for cells 1 to n and cleared before the table is spread, so exponents from an
        // earlier read do not linger in cells the table leaves out.
        assign_fresh(m.roughness_exp, size_t(n) + 1);
        read_table(m, map_table::rough_exp, {&m.roughness_exp});
        if (error_state.error_terminate) return;
      } else {
        // Swapping with an empty vector also gives up the storage; the empty array then keeps the
        // caller's scan from finding an exponent.
        std::vector<double>().swap(m.roughness_exp);
      }
    }
    // A negative or unreadable n is named with its value; the message below is for a cell left at 0.
    if (!cells_in_range(m, rough, "Manning n", source, {0.0, 1e3, false, ""})) return;
    // The range check above lets 0 pass, so this second pass looks for it and stops at the first
    // such cell. Unlike the other loops here it has no size test, so rough must hold at least n +
    // 1 elements.
    for (int k = 1; k <= n; ++k) {
      if (rough[k] <= 0.0) {
        stop_run("Overland Manning n=0 at grid cell %d.  Program terminating.\n"
                 "Check your overland roughness inputs, mapping table and index map \n",
                 k);
        return;
      }
    }
    return;
  }
  // A uniform MANNING_N: the overland family spreads it itself, and no cell has an exponent.
  std::vector<double>().swap(m.roughness_exp);
}

}  // namespace

// Whether any exponent is non-zero is decided here, once per run: without one the effective
// roughness is the base roughness and no exponential need be taken per cell and step.
void read_roughness_map(model_state& m, std::vector<double>& rough) {
  read_roughness_inputs(m, rough);
  // Reset before the scan, so a flag from an earlier call cannot survive when the exponents are
  // empty or all zero. A single non-zero exponent is enough to set it.
  m.roughness_exp_on = 0;
  for (int k = 1; k <= m.cell_count && size_t(k) < m.roughness_exp.size(); ++k)
    if (m.roughness_exp[size_t(k)] != 0.0) {
      m.roughness_exp_on = 1;
      break;
    }
}

// The Manning roughness under snow (the overland family settles a clash with the Darcy law).
void setup_snow_roughness(model_state& m) {
  // In all other cases snow_roughness_value keeps what it held.
  if (m.overland.snow_roughness_on == 1 && m.snow_darcy_flag != 1) {
    m.snow_roughness_value = m.snow_roughness;
  }
}

// Does nothing unless the card is on. The table's five value columns are the blocked share of the
// cell area followed by the shares of its four faces.
void read_overland_blockage_table(model_state& m) {
  if (!m.ovr_flow_block) return;
  // Without its table the card would run as if nothing were blocked.
  if (!table_present(m, map_table::ovr_flow_block)) {
    if (m.mapping_table_flag)
      stop_run("Error: Card OVR_FLOW_BLOCK asks for flow blockage, but the mapping-table file %.1000s holds no "
               "OVR_FLOW_BLOCK table.\n",
               m.mapping_table_file.c_str());
    else
      stop_run("Error: Card OVR_FLOW_BLOCK asks for flow blockage, but no MAPPING_TABLE card names the file of its "
               "OVR_FLOW_BLOCK table.\n");
    return;
  }
  const int n = m.cell_count;
  std::vector<double> faces[4];
  // The face columns go to temporary arrays first; cells the table does not set stay at 0, meaning
  // an open face.
  for (auto& f : faces) f.assign(size_t(n) + 1, 0.0);
  echo(m, m.silent_mode != 1, "reading overland blockage table and map from master table file\n");
  read_table(m, map_table::ovr_flow_block,
             {&m.ovr_flow_block_value1, &faces[0], &faces[1], &faces[2], &faces[3]});
  if (error_state.error_terminate) return;
  // The area share divides depth changes by 1 - share, so it stays below 1; a face may be shut.
  const std::string source = property_source(false, "", m);
  // The true in the limits shuts out 1 itself: a share of 0.2 divides a depth change by 0.8, while
  // a share of 1 would divide it by 0.
  if (!cells_in_range(m, m.ovr_flow_block_value1, "blocked share of the cell area", source, {0.0, 1.0, true, ""}))
    return;
  const char* face_names[4] = {"blocked share of the face above", "blocked share of the right face",
                               "blocked share of the face below", "blocked share of the left face"};
  // Here 1 is allowed, as a fully blocked face involves no such division.
  for (int face = 0; face < 4; ++face)
    if (!cells_in_range(m, faces[face], face_names[face], source, {0.0, 1.0, false, ""})) return;
  // Copied only after all five columns have passed, so a failed check leaves the stored fractions
  // unchanged. Faces count from 1 in the stored array and from 0 in the temporary ones: the right
  // face is faces[1] and goes to index 2.
  for (int k = 1; k <= n; ++k)
    for (int face = 1; face <= 4; ++face) m.ovr_flow_block_frac[k][face] = faces[face - 1][size_t(k)];
}

}  // namespace pluvo
