// The water-quality family's set-up from its input files: the overland sediment classes and
// erosion properties; the contaminant table or the uniform values, the soil layers that carry
// contaminants, and the per-constituent arrays of the water-quality block.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "common/error_state.hpp"
#include "input/grid_setup.hpp"
#include "input/mapping_tables.hpp"
#include "input/property_readers.hpp"
#include "input/quality_inputs.hpp"
#include "output/family_outputs.hpp"
#include "quality/constituents.hpp"
#include "quality/quality_phases.hpp"
#include "quality/sediment.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// Extra constituents, typed 3, that the nutrient call adds when both soil transport and nutrients
// are on.
constexpr int tvx_soil_linked_count = 4;

// Element 0 of a row is not used, but it is not left undefined either.
void zero_row(double* row, int cells) {
  for (int i = 0; i <= cells; ++i) row[i] = 0.0;
}

// Owned zeroed rows until the table has target rows.
void grow_rows_to(checked_array_2d<double>& a, int target, int cells) {
  // The old count is taken before growing so that the loop clears the new rows alone; rows already
  // filled, or shared with another owner, keep their values.
  const int32_t old = a.row_count;
  if (target <= old) return;
  checked_array_2d_grow_rows(a, target - old, cells);
  for (int32_t r = old + 1; r <= a.row_count; ++r) zero_row(a.rows[r], cells);
}

// Appends the given rows as they are (not copies); a null one gets a zeroed row of its own.
void append_shared_rows(checked_array_2d<double>& a, double* const* given, int count, int cells) {
  for (int k = 0; k < count; ++k) {
    if (!given || !given[k]) {
      grow_rows_to(a, a.row_count + 1, cells);
      continue;
    }
    // The append takes a 1-based list, so slot 0 is a null filler. Table and giver then address
    // the same memory, and a write through one shows in the other.
    double* one[2] = {nullptr, given[k]};
    checked_array_2d_append_rows(a, 1, one, cells);
  }
}

void grow_values_to(checked_array<double>& a, int target, double value) {
  if (target > a.count) checked_array_grow_fill(a, target - a.count, value);
}

void grow_planes_to(checked_array_3d& a, int target, int cells, int layers) {
  if (target > a.plane_count) checked_array_3d_grow_fill(a, target - a.plane_count, 0.0, cells, layers);
}

void allocate_first_call_arrays(model_state& m, int cells) {
  // A filled ov_infil_volume marks these arrays as made, so a second call for another group of
  // constituents keeps them. soil_con_trans, soil_contam_layers and contam_map_flag must therefore
  // be set before the first call.
  if (!m.ov_infil_volume.empty()) return;
  m.ov_infil_volume.assign(size_t(cells) + 1, 0.0);
  m.ov_depth_prev.assign(size_t(cells) + 1, 0.0);
  if (m.soil_con_trans) grow_values_to(m.soil_layer_thickness, m.soil_contam_layers, 0.0);
  if (m.contam_map_flag) m.contam_map.assign(size_t(cells) + 1, 0.0);
}

// Every one-value-per-constituent array; constituent_type is filled by the caller.
void grow_per_constituent_values(model_state& m, int target) {
#define PLUVO_GROW_VALUES(member) \
  if (&m.member != &m.constituent_type) grow_values_to(m.member, target, 0.0);
  PLUVO_NAMED_MASS_ARRAYS(PLUVO_GROW_VALUES)
#undef PLUVO_GROW_VALUES
  m.constituent_output_name.resize(size_t(target) + 1);
  m.constituent_map_output_on.resize(size_t(target) + 1, 0);
}

// The list macro expands to one call per constituent table, so a table added to the list is sized
// here without another edit.
void grow_all_tables(model_state& m, int target, int cells) {
#define PLUVO_GROW_TABLE(member) grow_rows_to(m.member, target, cells);
  PLUVO_CONSTITUENT_CELL_TABLES(PLUVO_GROW_TABLE)
#undef PLUVO_GROW_TABLE
}

void set_types(model_state& m, int first, int last, double type) {
  grow_values_to(m.constituent_type, last, 0.0);  // constituents counted earlier keep type 0
  for (int c = first; c <= last; ++c) m.constituent_type[c] = type;
}

void append_nutrient_constituents(model_state& m, int n, int cells, int first, const tvx_shared_rows* shared) {
  const tvx_shared_rows none;
  const tvx_shared_rows& s = shared ? *shared : none;
  // The water constituents come first as type 2 and the rest follow as type 3. infiltrated_to_soil
  // uses first_type2_constituent to find a nutrient's soil partner.
  set_types(m, first, first + tvx_water_count - 1, 2.0);
  if (n > tvx_water_count) set_types(m, first + tvx_water_count, first + n - 1, 3.0);
  m.first_type2_constituent = first;
  const struct {
    checked_array_2d<double>* table;
    double* const* rows;
  } shared_tables[] = {{&m.ov_conc, s.ov_conc}, {&m.ov_mass, s.ov_mass}, {&m.ov_source_conc, s.ov_source_conc}};
  for (const auto& t : shared_tables) {
    // The order fixes the row numbers: fill up to first - 1, append the shared rows, and then grow
    // the tables to the end. With first = 4 the table is filled to row 3 and the first shared row
    // becomes row 4; growing to the end beforehand would push the shared rows past their
    // constituents.
    grow_rows_to(*t.table, first - 1, cells);
    append_shared_rows(*t.table, t.rows, tvx_water_count, cells);
  }
  grow_all_tables(m, first + n - 1, cells);  // the soil-linked rows and every other table
  if (!m.soil_con_trans) return;
  const int layers = m.soil_contam_layers;
  grow_planes_to(m.soil_mass, first - 1, cells, layers);
  for (int k = 0; k < n; ++k) {
    // soil_pools is read for k up to 12. A later constituent or a null entry gets a zeroed plane
    // in its turn, which keeps the shared planes after it at their constituent's index.
    double** plane = k < 13 ? s.soil_pools[k] : nullptr;
    if (!plane) {
      grow_planes_to(m.soil_mass, m.soil_mass.plane_count + 1, cells, layers);
      continue;
    }
    double** one[2] = {nullptr, plane};
    checked_array_3d_append_planes(m.soil_mass, 1, one, cells, layers);
  }
  grow_planes_to(m.soil_conc, first + n - 1, cells, layers);
  grow_planes_to(m.soil_frac_dissolved, first + n - 1, cells, layers);
}

void append_contaminants(model_state& m, int n, int cells, int first) {
  set_types(m, first, first + n - 1, 1.0);
  grow_all_tables(m, first + n - 1, cells);
  if (!m.soil_con_trans) return;
  for (checked_array_3d* a : {&m.soil_mass, &m.soil_conc, &m.soil_frac_dissolved})
    grow_planes_to(*a, first + n - 1, cells, m.soil_contam_layers);
}

}  // namespace

// Can be called for one group of constituents and again for another: it appends after those
// already counted and leaves their rows in place. With tvx set, the n passed in is replaced by the
// nutrient count; a negative n becomes 0.
void allocate_constituent_arrays(model_state& m, int n, int cell_count, int tvx, const tvx_shared_rows* shared) {
  if (tvx) n = m.soil_con_trans && m.nutrients ? tvx_water_count + tvx_soil_linked_count : tvx_water_count;
  if (n < 0) n = 0;
  allocate_first_call_arrays(m, cell_count);
  // Constituents already counted (sediment classes carried as constituents) get their rows
  // too, so that every constituent 1..num_constituents can be addressed.
  const int first = m.num_constituents + 1;
  // With three sediment classes already counted and n = 2, first is 4 and target is 5.
  // num_constituents moves up at the end, once rows exist for the whole range.
  const int target = m.num_constituents + n;
  grow_per_constituent_values(m, target);
  if (tvx) {
    append_nutrient_constituents(m, n, cell_count, first, shared);
  } else {
    append_contaminants(m, n, cell_count, first);
    m.num_contaminants = n;
  }
  m.num_constituents = target;
}

namespace {

bool contaminant_table_present(const model_state& m) {
  return table_present(m, map_table::contaminants);
}

// The table's columns, in order, and where they go; the eighth column has no array of its own.
void read_table_into_constituents(model_state& m, int first) {
  const int cells = m.cell_count;
  std::vector<std::vector<double>> columns[8];
  std::vector<double> precip, ov_partition, chan_partition;
  contaminant_tables c;
  // The reader writes through these pointers into the local vectors, indexed by column, then
  // constituent from 0, then cell from 1. If it fails, no constituent row has been added yet.
  for (int k = 0; k < 8; ++k) c.per_cell[size_t(k)] = &columns[k];
  c.precip_conc = &precip;
  c.ov_partition_coef = &ov_partition;
  c.chan_partition_coef = &chan_partition;
  c.cell_count = cells;
  read_contaminant_table(map_table_target_of(m), m.mapping_table_file, c);
  if (error_state.error_terminate) return;
  allocate_constituent_arrays(m, c.count, cells, 0);
  checked_array_2d<double>* targets[7] = {&m.ov_conc,       &m.ov_source_conc, &m.ov_disp_cell, &m.ov_decay_rate,
                                          &m.ov_uptake_coef, &m.ov_land_load,   &m.soil_kd};
  for (int k = 0; k < c.count; ++k) {
    const int row = first + k;
    for (int col = 0; col < 7; ++col) {
      double* out = checked_array_2d_row(*targets[col], row);
      const std::vector<double>& in = columns[col][size_t(k)];
      for (int i = 1; out && i <= cells && size_t(i) < in.size(); ++i) out[i] = in[size_t(i)];
    }
    if (size_t(k) < precip.size()) m.precip_conc[row] = precip[size_t(k)];
    if (size_t(k) < ov_partition.size()) m.ov_partition_coef[row] = ov_partition[size_t(k)];
    if (size_t(k) < chan_partition.size()) m.chan_partition_coef[row] = chan_partition[size_t(k)];
    if (size_t(k) < c.output_file_names.size()) {
      m.constituent_output_name[size_t(row)] = c.output_file_names[size_t(k)];
      // A contaminant with an output file name gets map output; an empty name leaves it off.
      m.constituent_map_output_on[size_t(row)] = c.output_file_names[size_t(k)].empty() ? 0 : 1;
    }
  }
}

// Needs the rows allocated first. Concentrations and rain are not among the uniform values and
// keep the zeros they were allocated with. init_overland_nutrient_state later turns the decay and
// uptake rates from per day to per second and scales the load by 1000.
void fill_uniform_values(model_state& m, int first, int last) {
  const struct {
    checked_array_2d<double>* table;
    double value;
  } uniform[] = {{&m.ov_disp_cell, m.ov_disp_coef},
                 {&m.ov_decay_rate, m.ov_decay_coef},
                 {&m.ov_uptake_coef, m.ov_uptake_rate},
                 {&m.ov_land_load, m.ov_mass_load}};
  for (const auto& u : uniform)
    for (int j = first; j <= last; ++j) {
      double* row = checked_array_2d_row(*u.table, j);
      for (int i = 1; row && i <= m.cell_count; ++i) row[i] = u.value;
    }
}

void read_contaminant_load_map(model_state& m, int first_contaminant) {
  if (m.silent_mode != 1) message_out("reading contamimant load map from file: %s\n", m.contam_map_file.c_str());
  if (m.summary_fp.stream)
    std::fprintf(m.summary_fp.stream, "reading contaminant load map from file: %s\n", m.contam_map_file.c_str());
  read_cell_map(m, m.contam_map_fp, m.contam_map_file, 1, m.contam_map);
  if (error_state.error_terminate) return;
  // The map has one load per cell and goes to the first contaminant alone, replacing the load it
  // had from the table or the uniform values.
  double* load = checked_array_2d_row(m.ov_land_load, first_contaminant);
  for (int i = 1; load && i <= m.cell_count; ++i) load[i] = m.contam_map[size_t(i)];
}

}  // namespace

// Sediment classes carried as constituents must already be counted, since first follows
// num_constituents. Allocation comes before the load map, which needs both contam_map and the
// ov_land_load row. Errors are left in error_state for the caller.
void read_contaminant_inputs(model_state& m) {
  if (!m.contaminant_transport_on) return;
  const int first = m.num_constituents + 1;  // the first contaminant, after any sediment classes
  if (!contaminant_soil_layers_on(m)) {
    echo(m, m.silent_mode != 1, "using uniform contaminant transport values\n");
    // A negative count is reset to 0 and ends the set-up with code 125; a count of zero goes on
    // and becomes one contaminant.
    if (m.num_contaminants < 0) {
      m.num_contaminants = 0;
      set_error(125);
      return;
    }
    // The uniform values fill one contaminant at least: without a table there is no other count.
    const int n = m.num_contaminants > 0 ? m.num_contaminants : 1;
    allocate_constituent_arrays(m, n, m.cell_count, 0);
    fill_uniform_values(m, first, first + n - 1);
  } else {
    m.soil_contam_layers = soil_contaminant_layers(m);  // the soil family sized their moisture
    if (m.ov_con_table_on && contaminant_table_present(m)) {
      // The uptake and decay sub-steps of the overland step do nothing unless this flag is set.
      m.contam_table_on = 1;
      echo(m, m.silent_mode != 1, "reading contaminant transport table and map from master table file\n");
      read_table_into_constituents(m, first);
      if (error_state.error_terminate) return;
    } else {
      allocate_constituent_arrays(m, m.num_contaminants, m.cell_count, 0);
    }
  }
  if (m.contam_map_flag) {
    read_contaminant_load_map(m, first);
    if (error_state.error_terminate) return;
  }
  if (m.sediment_contam) {
    const int classes = sediment_class_count(m);
    // Cells and classes both count from 1, so each has a spare slot 0: 100 cells and 3 classes
    // take 101 x 4 = 404 values.
    const size_t size = (size_t(m.cell_count) + 1) * (size_t(classes) + 1);
    for (std::vector<double>* v : {&m.ov_sed_vol_qsx, &m.ov_sed_vol_qsy, &m.ov_sed_vol_susp, &m.ov_vol_sed_susp})
      v->assign(size, 0.0);
  }
}

// Overland sediment set-up: size classes, water viscosity, settling velocities, the erosion
// properties and the per-class arrays.
double water_kinematic_viscosity(double temperature_c) {
  const double t = temperature_c;
  // Equals 7.125e-10 x ((6005.52 + t) / (45.28 + t))^1.6012 in m2/s: at 20 degrees the ratio is
  // 92.3 and the result about 1.0e-6. It falls as the water warms and needs t above -45.28.
  return 7.125025025025025e-10 * std::pow(6005.52, 1.6012) / std::pow(t + 45.28, 1.6012) *
         std::pow(1.0 + t / 6005.52, 1.6012);
}

double settling_velocity(double diameter_mm, double specific_gravity, double viscosity) {
  const double d = diameter_mm / 1000.0;
  const double g = specific_gravity;
  const double nu = viscosity;
  // Above 0.1 mm the velocity follows from the dimensionless diameter d_star. With gravity 2.65
  // and viscosity 1e-6, a 0.5 mm grain has d_star of about 12.6 and settles at about 0.07 m/s; a
  // 0.05 mm grain takes the Stokes branch and gets about 0.0022 m/s. A zero diameter also goes
  // there and gives 0, so nothing is divided by it.
  if (d > 0.0001) {
    const double d_star = std::pow((g - 1.0) * 9.81 / (nu * nu), 0.3333333) * d;
    return (std::sqrt(0.0139 * d_star * d_star * d_star + 1.0) - 1.0) * 8.0 * nu / d;
  }
  return (g - 1.0) * 9.81 * d * d / (18.0 * nu);  // Stokes law for the fine classes
}

// Needs num_sed_classes and part_diam. With diameters 0.5, 0.01 and 0.2 for classes 1 to 3 and
// sand_size 0.05, sand is 1, 0, 1; sed_class lists 2, 1, 3, the fine classes before the sands and
// by class number within each group; size_order is 2, 3, 1, finest to coarsest.
void order_sediment_classes(ov_sed_record& s, double sand_size) {
  const int k_count = s.num_sed_classes;
  s.sand.assign(size_t(k_count) + 1, 0);
  s.sed_class.assign(size_t(k_count) + 1, 0);
  s.num_fine_classes = s.num_sand_classes = 0;
  for (int k = 1; k <= k_count; ++k) {
    // A diameter equal to sand_size counts as sand.
    const bool fine = sand_size > s.part_diam[size_t(k)];
    s.sand[size_t(k)] = fine ? 0 : 1;
    ++(fine ? s.num_fine_classes : s.num_sand_classes);
  }
  // The sand block starts right after the fine one, so the loop above must have counted the fine
  // classes first.
  int next_fine = 1, next_sand = s.num_fine_classes + 1;
  for (int k = 1; k <= k_count; ++k) s.sed_class[size_t(s.sand[size_t(k)] ? next_sand++ : next_fine++)] = k;
  s.size_order.clear();
  // Filled from the highest class down, so that the stable sort leaves equal diameters with the
  // higher class number first. Unlike sed_class, this list is indexed from 0.
  for (int k = k_count; k >= 1; --k) s.size_order.push_back(k);
  std::stable_sort(s.size_order.begin(), s.size_order.end(),
                   [&](int a, int b) { return s.part_diam[size_t(a)] < s.part_diam[size_t(b)]; });
}

namespace {

void copy_sediment_options(model_state& m, ov_sed_record& s) {
  // soil_erosion carries two options: 12 gives value 2 and mode 2, a plain 2 gives value 2 and
  // mode 1. Mode 2 carries the classes as constituents.
  s.soil_erosion_value = m.soil_erosion >= 10 ? m.soil_erosion - 10 : m.soil_erosion;
  s.sed_constituent_mode = m.soil_erosion >= 10 ? 2 : 1;
  s.sed_hydro_locations_on = m.in_sed_loc_flag;
  s.net_sed_volume_on = m.net_sed_volume_flag;
  s.max_sed_flux_on = m.max_sed_flux_flag;
  s.vol_sed_susp_on = m.vol_sed_susp_flag;
  s.outlet_sed_tss_on = m.outlet_sed_tss_flag;
  s.out_tss_loc_on = m.out_tss_loc_flag;
  s.adjust_elev_on = m.adjust_elev_flag;
  s.adjust_elev_path = m.adjust_elev_file;
  s.in_sed_loc_path = m.in_sed_loc_file;
  s.vol_sed_susp_path = m.vol_sed_susp_file;
  s.max_sed_flux_path = m.max_sed_flux_file;
  s.outlet_sed_flux_path = m.outlet_sed_flux_file;
  s.out_sed_loc_path = m.out_sed_loc_file;
  s.outlet_sed_tss_path = m.outlet_sed_tss_file;
  s.out_tss_loc_path = m.out_tss_loc_file;
}

// false (code 4 with the file's kind and name, not yet reported) when the file does not open.
bool open_or_fail(checked_file& f, const std::string& name, char mode, const char* kind) {
  if (mode == 'r' ? checked_file_open(f, name.c_str(), 'r') : open_family_output(f, name, mode)) return true;
  set_error(4, kind, name);
  return false;
}

// Needs num_sed_classes and the copied options, and must run before the erosion table is read into
// these arrays. Slot 0 of cells and classes is spare. An array whose option is off stays empty, so
// code that uses it must test the option first.
void allocate_sediment_arrays(const model_state& m, ov_sed_record& s) {
  const size_t cells = size_t(m.cell_count) + 1;
  const size_t classes = size_t(s.num_sed_classes) + 1;
  const size_t per_cell_class = cells * classes;
  if (s.max_sed_flux_on) s.ov_qsmax.assign(per_cell_class, 0.0);
  if (s.net_sed_volume_on) s.ov_net_sed.assign(cells, 0.0);
  if (s.vol_sed_susp_on) s.ov_qsconc.assign(per_cell_class, 0.0);
  for (std::vector<double>* v : {&s.qsx, &s.qsy, &s.splash_K, &s.sed_K, &s.detach_coef, &s.detach_crit, &s.detach_exp})
    v->assign(cells, 0.0);
  s.vol_sed.assign(per_cell_class * ov_sed_record::layers, 0.0);
  s.sed_fract.assign(per_cell_class * ov_sed_record::layers, 0.0);
  for (std::vector<double>* v : {&s.tot_sed, &s.GLOBAL_MASS_SED, &s.GLOBAL_VOL_SED})
    v->assign(classes * ov_sed_record::layers, 0.0);
  for (std::vector<double>* v : {&s.ov_sed_conc, &s.ov_sed_vol_deposited, &s.ov_sed_vol_eroded, &s.ov_qsvol})
    v->assign(per_cell_class, 0.0);
}

// The erosion table gives one fraction per class and cell; the bed starts uniform with depth,
// so every layer of the cell takes it.
void read_erosion_properties(model_state& m, ov_sed_record& s) {
  const int k_count = s.num_sed_classes;
  std::vector<std::vector<double>> fractions(size_t(k_count), std::vector<double>(size_t(m.cell_count) + 1, 0.0));
  std::vector<std::vector<double>*> outputs;
  // outputs holds the addresses of the elements of fractions, so fractions must not be resized
  // from here on.
  for (auto& f : fractions) outputs.push_back(&f);
  if (!read_soil_erosion_table(map_table_target_of(m), m.mapping_table_file,
                               {&s.splash_K, &s.detach_coef, &s.detach_exp, &s.detach_crit, &s.sed_K}, outputs,
                               k_count))
    return;
  for (int i = 1; i <= m.cell_count; ++i)
    for (int k = 1; k <= k_count; ++k)
      for (int layer = 0; layer < ov_sed_record::layers; ++layer)
        s.sed_fract[s.cell_class_layer(i, k, layer)] = fractions[size_t(k - 1)][size_t(i)];
}

}  // namespace

// Needs the names and flags from copy_sediment_options. It stops at the first file that fails to
// open and leaves the error in error_state, which read_sediment_inputs tests right after the call.
void open_sediment_outputs(model_state& m) {
  if (!m.soil_erosion_flag || !m.ov_sed) return;
  ov_sed_record& s = *m.ov_sed;
  // Under MAP_TYPE 0 the sediment map cards name the folder of numbered grids, not a file; under a
  // type without maps (3) they name nothing.
  if (s.vol_sed_susp_on == 1 && m.map_output_on &&
      !open_or_fail(m.vol_sed_susp_fp, s.vol_sed_susp_path, 'w', "output suspended sediment"))
    return;
  if (s.max_sed_flux_on == 1 && m.map_output_on &&
      !open_or_fail(m.max_sed_flux_fp, s.max_sed_flux_path, 'w', "output sediment flux"))
    return;
  if (!open_or_fail(m.sed_outlet_hydro_file, s.outlet_sed_flux_path, 'w', "outlet sediment hydrograph")) return;
  if (s.outlet_sed_tss_on == 1 &&
      !open_or_fail(m.sed_outlet_tss_file, s.outlet_sed_tss_path, 'w', "outlet sediment tss file"))
    return;
  if (s.sed_hydro_locations_on != 1 || m.chan_sed_transport_on != 1) return;
  if (!open_or_fail(m.sed_hydrograph_location_fp, s.in_sed_loc_path, 'r', "input sed. hydrograph locations")) return;
  // The nodes' hydrographs have no file to go to: name the card that gives it, not an empty name.
  if (s.out_sed_loc_path.empty()) {
    stop_run("Error: Project card IN_SED_LOC (%.1000s) asks for sediment hydrographs at its nodes, and no card "
             "OUT_SED_LOC names the file they are written to%s.  Add OUT_SED_LOC with a file name.\n",
             s.in_sed_loc_path.c_str(), s.out_tss_loc_on == 1 ? " (OUT_TSS_LOC writes their suspended solids only)" : "");
    return;
  }
  if (!open_or_fail(m.sed_tss_hydrograph_location_fp, s.out_sed_loc_path, 'w', "output sed. hydrograph locations")) return;
  if (s.out_tss_loc_on == 1)
    open_or_fail(m.sed_tss_loc_file, s.out_tss_loc_path, 'w', "output sediment tss hydrograph locations");
}

// The steps depend on each other: options before the files they name, the class table before the
// arrays sized by its count, those arrays before the erosion table that fills them, and viscosity
// before the settling velocities. It must run before read_contaminant_inputs so that the classes
// take the lower constituent numbers.
void read_sediment_inputs(model_state& m) {
  if (!m.soil_erosion_flag) return;
  m.ov_sed = std::make_unique<ov_sed_record>();
  ov_sed_record& s = *m.ov_sed;
  copy_sediment_options(m, s);
  s.kinematic_viscosity = water_kinematic_viscosity(liquid_water_temperature(m));

  open_sediment_outputs(m);
  if (error_state.error_terminate) return;

  const bool console = m.silent_mode != 1;
  echo(m, console, "Reading sediments table from mapping table file\n");
  // Tested left to right: no table, a failed read, or a read that found no classes. Where the
  // reader has not set an error itself, code 92 is reported.
  if (!table_present(m, map_table::sediments) ||
      !read_sediments_table(map_table_target_of(m), m.mapping_table_file, s.num_sed_classes, s.spec_grav, s.part_diam,
                            s.class_file_names, s.f_bind) ||
      s.num_sed_classes < 1) {
    if (error_state.error_terminate) return;  // the reader reported its own failure
    report_code(92);
    return;
  }
  const int k_count = s.num_sed_classes;
  if (s.sed_constituent_mode == 2) {
    // The classes come first among the constituents; each goes by its class file's name, as a
    // contaminant goes by its output name, so the summaries name what they carry. They keep type
    // 0: carried with the water, with no decay, uptake or partitioning of a contaminant.
    const int first = m.num_constituents + 1;
    // The count and the names grow here, not the cell tables: allocate_constituent_arrays later
    // adds the classes' rows along with those of the next group. With two classes and nothing
    // counted before, they are constituents 1 and 2 and the contaminants start at 3.
    m.num_constituents += k_count;
    m.constituent_output_name.resize(size_t(m.num_constituents) + 1);
    for (int k = 1; k <= k_count; ++k)
      m.constituent_output_name[size_t(first + k - 1)] = s.class_file_names[size_t(k)];
  }
  allocate_sediment_arrays(m, s);

  echo(m, console, "Reading soil erosion properties table from mapping table file\n");
  if (!table_present(m, map_table::soil_erosion)) {
    report_code(93);
    return;
  }
  read_erosion_properties(m, s);
  if (error_state.error_terminate) return;

  s.channel_cells.assign(size_t(m.cell_count) + 1, 0);

  s.settling_velocity.assign(size_t(k_count) + 1, 0.0);
  s.particle_density.assign(size_t(k_count) + 1, 0.0);
  for (int k = 1; k <= k_count; ++k) {
    // Specific gravity times water at 998.2 kg/m3, in g/m3: 2.65 gives 2645230.
    s.particle_density[size_t(k)] = s.spec_grav[size_t(k)] * 998.2 * 1000.0;
    s.settling_velocity[size_t(k)] =
        settling_velocity(s.part_diam[size_t(k)], s.spec_grav[size_t(k)], s.kinematic_viscosity);
  }
  order_sediment_classes(s, m.sand_size);

  if (m.storm_sewer_flag) s.ov_superlink_sed.assign(size_t(k_count + 1) * (size_t(m.cell_count) + 1), 0.0);
}

}  // namespace pluvo
