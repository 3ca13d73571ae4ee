// Green and Ampt through three soil layers: a front crossing layers 1 and 2 of given thickness
// into a layer 3 without bottom, under the harmonic mean conductivity of the wetted depth.
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "common/array_entry.hpp"
#include "common/error_state.hpp"
#include "common/line_reader.hpp"
#include "common/parallel_fill.hpp"
#include "common/parallel_team.hpp"
#include "common/text_numbers.hpp"
#include "input/mapping_tables.hpp"
#include "overland/overland_water.hpp"
#include "record/model_state.hpp"
#include "soil/hydraulic_functions.hpp"
#include "soil/infiltration_methods.hpp"
#include "soil/soil_phases.hpp"
#include "soil/soil_services.hpp"
#include "soil/soil_temperature.hpp"

namespace pluvo {

namespace {

// Columns of a layered soil entry (layer L at offset L - 1).
constexpr int col_suction = 0;
constexpr int col_conductivity = 4;
constexpr int col_porosity = 7;
constexpr int col_initial = 10;
constexpr int col_wilting = 13;
constexpr int col_field_capacity = 16;
constexpr int col_residual = 19;
constexpr int col_thickness = 22;
constexpr int col_pore_index = 25;

constexpr int newton_iteration_limit = 100;
constexpr double newton_tolerance_cm = 0.0001;

// Front depth Fn (cm) after dt_h hours from F: Fn - F - P ln((Fn + P)/(F + P)) = K dt_h.
// False when the solve does not settle or leaves the real numbers.
bool layered_front(double k, double p, double f, double dt_h, double& fn) {
  if (p == 0.0) {  // no suction: the front takes water at the conductivity
    fn = f + k * dt_h;
    return std::isfinite(fn);
  }
  fn = f + 0.1;
  double r = p * std::log((fn + p) / (f + p)) + k * dt_h - fn + f;
  for (int it = 0; !(std::fabs(r) <= newton_tolerance_cm); it++) {
    if (it == newton_iteration_limit || !std::isfinite(r)) return false;
    fn -= r / (p / (fn + p) - 1.0);
    r = p * std::log((fn + p) / (f + p)) + k * dt_h - fn + f;
  }
  return std::isfinite(fn);
}

}  // namespace

namespace {

// The reader of the multi-layer soil table: it counts lines so that a refusal names its place.
struct layered_table_reader {
  checked_file& file;
  std::unique_ptr<char[]> line = std::make_unique<char[]>(line_buffer_size);
  int line_number = 0;

  bool next_line() {
    if (!read_line(line.get(), file)) return false;
    ++line_number;
    return true;
  }

  // The line's next token as a whole number; a missing token reads as 0 when may_be_missing.
  bool number(double& value, bool may_be_missing, const char* what) {
    std::string token;
    value = 0.0;
    if (!next_token(line.get(), token)) {
      if (may_be_missing) return true;
    } else if (read_whole_real(token.data(), token.data() + token.size(), value) && std::isfinite(value)) {
      return true;
    }
    stop_run("Error: %s on line %d of the multi-layer soil table %s is \"%.40s\", not a number.\n", what,
             line_number, file.path.c_str(), token.c_str());
    return false;
  }

  // A count or class number: a whole number on its own line.
  bool whole_number(int32_t& value, const char* what) {
    double v = 0.0;
    if (!number(v, false, what)) return false;
    if (v != std::floor(v) || std::fabs(v) > 2e9) {
      stop_run("Error: %s on line %d of the multi-layer soil table %s is %g, not a whole number.\n", what,
               line_number, file.path.c_str(), v);
      return false;
    }
    value = int32_t(v);
    return true;
  }

  void ended(int classes) const {
    stop_run("Error: the multi-layer soil table %s ends at line %d, before the %d soil classes of one id line and "
             "three layer lines each that its first line announces.\n",
             file.path.c_str(), line_number, classes);
  }
};

// Names of a layer line's values, in file order.
constexpr const char* layer_value_names[9] = {
    "the conductivity", "the pore distribution index", "the suction head", "the porosity", "the field capacity",
    "the wilting point", "the residual water content", "the initial water content", "the thickness"};

// A layer's values must describe a soil: none below 0, a porosity above 0 and at most 1 that holds
// every water content (a porosity of 0 leaves the front no room and divides by zero), and a
// conductivity, a pore distribution index and a thickness above 0: the front's harmonic mean
// conductivity divides by each, and a layer of no thickness leaves its water content without a
// depth to spread over.
bool layer_values_hold(const layered_table_reader& rd, const std::array<double, 9>& v, int layer, int id) {
  const double porosity = v[3];
  for (int k = 0; k < (layer < 3 ? 9 : 8); k++) {
    const double x = v[size_t(k)];
    const bool content = k >= 4 && k <= 7;
    const bool positive = k == 0 || k == 1 || k == 8;
    const bool fits = k == 3 ? x > 0.0 && x <= 1.0 : (positive ? x > 0.0 : x >= 0.0) && (!content || x <= porosity);
    if (fits) continue;
    const char* file = rd.file.path.c_str();
    if (positive)
      stop_run("Error: %s %s of layer %d of soil class %d on line %d of the multi-layer soil table %s is not above "
               "0.\n",
               layer_value_names[k], exact_text(x).c_str(), layer, id, rd.line_number, file);
    else if (k == 3)
      stop_run("Error: the porosity %s of layer %d of soil class %d on line %d of the multi-layer soil table %s is "
               "outside the range above 0 to 1.\n",
               exact_text(x).c_str(), layer, id, rd.line_number, file);
    else if (content)
      stop_run("Error: %s %s of layer %d of soil class %d on line %d of the multi-layer soil table %s is outside the "
               "range 0 to the layer's porosity %s.\n",
               layer_value_names[k], exact_text(x).c_str(), layer, id, rd.line_number, file,
               exact_text(porosity).c_str());
    else
      stop_run("Error: %s %s of layer %d of soil class %d on line %d of the multi-layer soil table %s is below 0.\n",
               layer_value_names[k], exact_text(x).c_str(), layer, id, rd.line_number, file);
    return false;
  }
  return true;
}

// Every cell's class must be one the table gave: an absent class would leave the cell a row of
// zeros, a soil without pores.
bool cell_classes_read(const model_state& m, const std::vector<char>& read, const std::string& path) {
  for (int i = 1; i <= m.cell_count && size_t(i) < m.soiltype.size(); i++) {
    const int s = m.soiltype[size_t(i)];
    if (s < 0 || size_t(s) >= read.size() || read[size_t(s)]) continue;  // out of the table: checked later
    const bool located = size_t(i) < m.cell_row.size() && size_t(i) < m.cell_col.size();
    stop_run("Error: soil class %d of cell %d (row %d, column %d) is not in the multi-layer soil table %s.\n", s, i,
             located ? m.cell_row[size_t(i)] : 0, located ? m.cell_col[size_t(i)] : 0, path.c_str());
    return false;
  }
  return true;
}

// The layers take the water the soil-moisture accounting holds as a storm of a continuous run
// opens and as melt reaches the ground.
void layered_meets_wetting(model_state& m, soil_wetting w) {
  if (w == soil_wetting::melt || (w == soil_wetting::storm && m.continuous_run_on)) start_layered_soil(m);
}

// The first layer of the cell's class; a cell past the soil type map has none.
bool layered_top_layer(const model_state& m, int cell, double& thickness_cm, double& porosity) {
  thickness_cm = porosity = 0.0;
  if (cell < 0 || size_t(cell) >= m.soiltype.size()) return false;
  const int k = m.soiltype[size_t(cell)];
  if (k < 0 || size_t(k) >= m.layered_soil_table.size()) return true;
  thickness_cm = m.layered_soil_table[size_t(k)].values[soil_col_thickness];
  porosity = m.layered_soil_table[size_t(k)].values[soil_col_porosity];
  return true;
}

// Two constituent layers per class, three where the mixing layer splits the first; a cell's
// layer water keeps room for three.
int32_t table_constituent_layers(const model_state& m) { return m.mixing_layer_depth_cm > 1e-16 ? 3 : 2; }
int32_t most_table_constituent_layers(const model_state&) { return 3; }

bool layered_keeps_wetness(const model_state&) { return true; }

// The cell's top-layer water over the depth it fills, against the porosity of its class's first
// layer. A cell without a soil column counts as full.
double layered_wetness(const model_state& m, int cell) {
  const int k = entry_or_zero(m.soiltype, cell);
  if (k < 0 || size_t(k) >= m.layered_soil_table.size()) return 0.0;
  const double* soil = m.layered_soil_table[size_t(k)].values;
  const double porosity = soil[soil_col_porosity], first = soil[soil_col_thickness];
  const double d = entry_or_zero(m.sm_depth_cell, cell), top = entry_or_zero(m.sm_water_top, cell);
  if (porosity <= 0.0 || d <= 1e-16) return 1.0;
  return top / (d > first ? first : d) / porosity;
}

}  // namespace

void read_layered_soil_table(checked_file& file, model_state& m) {
  if (!file.is_open()) return;  // the file opener has refused a project without one
  layered_table_reader rd{file};
  const int largest = int(layered_soil_table_size) - 1;
  int32_t classes = 0, unused = 0;
  if (!rd.next_line()) rd.line_number = 1;  // an empty file: line 1 holds no count
  if (!rd.whole_number(classes, "The soil class count")) return;
  if (classes < 1 || classes > int(layered_soil_table_size)) {
    stop_run("Error: the soil class count %d on line 1 of the multi-layer soil table %s is outside 1..%d.\n", classes,
             file.path.c_str(), int(layered_soil_table_size));
    return;
  }
  if (!rd.next_line()) {
    rd.ended(classes);
    return;
  }
  next_int(rd.line.get(), unused);  // read and not used
  std::vector<char> read(layered_soil_table_size, 0);
  for (int c = 0; c < classes; c++) {
    if (!rd.next_line()) {
      rd.ended(classes);
      return;
    }
    int32_t id = 0;
    if (!rd.whole_number(id, "The soil class number")) return;
    if (id < 0 || id > largest) {
      stop_run("Error: soil class %d in the multi-layer soil table %s is outside 0 to %d\n", id,
               file.path.c_str(), largest);
      return;
    }
    std::array<std::array<double, 9>, 3> layers{};
    for (int l = 0; l < 3; l++) {
      if (!rd.next_line()) {
        rd.ended(classes);
        return;
      }
      std::array<double, 9>& values = layers[size_t(l)];
      const int count = l < 2 ? 9 : 8;  // layer 3 has no thickness
      for (int k = 0; k < count; k++) {
        char what[96];
        std::snprintf(what, sizeof what, "The value %d (%s) of layer %d of soil class %d", k + 1,
                      layer_value_names[k] + 4, l + 1, id);
        if (!rd.number(values[size_t(k)], true, what)) return;  // a missing value reads as 0
      }
      if (!layer_values_hold(rd, values, l + 1, id)) return;
    }
    double* row = m.layered_soil_table[size_t(id)].values;
    for (int l = 0; l < 3; l++) {
      const auto& v = layers[size_t(l)];
      row[col_conductivity + l] = v[0];
      row[col_pore_index + l] = v[1];
      row[col_suction + l] = v[2];
      row[col_porosity + l] = v[3];
      row[col_field_capacity + l] = v[4];
      row[col_wilting + l] = v[5];
      row[col_residual + l] = v[6];
      row[col_initial + l] = v[7];
      if (l < 2) row[col_thickness + l] = v[8];
    }
    read[size_t(id)] = 1;
  }
  cell_classes_read(m, read, file.path);
}

bool layered_top_conductance(const model_state& m, int cell, double& k_cm_h, double& depth_cm) {
  if (!holds(m.soiltype, m.cell_count) || cell < 1 || cell > m.cell_count) return false;
  const int s = m.soiltype[size_t(cell)];
  if (s < 0 || size_t(s) >= layered_soil_table_size) return false;
  const double* row = m.layered_soil_table[size_t(s)].values;
  k_cm_h = row[col_conductivity];
  depth_cm = row[col_thickness] + row[col_thickness + 1];
  return true;
}

namespace {

// What a step asks of every cell: which of the run's maps and switches take part.
struct mlga_switches {
  double dt_h, area;
  bool lakes, reduce, gipl, frozen, boundaries, snow_sealed, frost_sealed;
};

// The three layers' moisture deficits and conductivities (cm/h), the frozen soil's where it is.
void layer_deficits(model_state& m, int i, const double* row, const mlga_switches& sw, std::array<double, 3>& dtheta,
                    std::array<double, 3>& k) {
  for (int l = 0; l < 3; l++) {
    const double phi = row[col_porosity + l];
    dtheta[size_t(l)] = phi - m.THETA_ML[i][size_t(l) + 1];
    if (dtheta[size_t(l)] == 0.0) dtheta[size_t(l)] = 0.01 * phi;
    k[size_t(l)] = row[col_conductivity + l];
  }
  if (sw.gipl)
    for (int l = 0; l < 3; l++) k[size_t(l)] = frozen_soil_conductivity(m, i, l + 1, k[size_t(l)]);
  else if (sw.frozen)
    k[0] = bounded_power(k[0], m.SE[i]);
}

// The layer the wetting front stands in: its deficit and suction, and the conductivity of the
// wetted layers above the front in series.
struct front_layer {
  double dtheta, psi, keff;
};

front_layer layer_of_front(const double* row, const std::array<double, 3>& dtheta, const std::array<double, 3>& k,
                           double z, double f) {
  const double d1 = row[col_thickness], d2 = row[col_thickness + 1];
  if (z > d1 + d2) {
    const double z3 = (f - d1 * dtheta[0] - d2 * dtheta[1]) / dtheta[2];
    return {dtheta[2], row[col_suction + 2], (z3 + d1 + d2) / (d1 / k[0] + d2 / k[1] + z3 / k[2])};
  }
  if (z > d1) {
    const double z2 = (f - d1 * dtheta[0]) / dtheta[1];
    return {dtheta[1], row[col_suction + 1], (z2 + d1) / (d1 / k[0] + z2 / k[1])};
  }
  return {dtheta[0], row[col_suction], k[0]};
}

// One cell's step: the volume booked to a head boundary, 1 when the front solve failed (its rate
// is left non-real), 1 when its depth became non-real.
std::array<double, 3> mlga_cell_step(model_state& m, int i, const mlga_switches& sw) {
  const double depth = m.overland.ov_depth[i];
  double& rate = m.infil_rate[i];
  if (depth < 1e-16 || (sw.lakes && m.lake_mask[i] > 0) || (sw.snow_sealed && m.snow_no_infil_cell[i] == 1) ||
      (sw.frost_sealed && m.cfgi_cell[i] > m.cfgi_index)) {
    rate = 0.0;
    return {0.0, 0.0, 0.0};
  }
  const double dt_h = sw.dt_h;
  const double h = depth * 100.0;
  const double* row = m.layered_soil_table[size_t(m.soiltype[i])].values;
  std::array<double, 3> dtheta{}, k{};
  layer_deficits(m, i, row, sw, dtheta, k);
  const double d1 = row[col_thickness], d2 = row[col_thickness + 1];
  const double f = m.infil_depth[i] * 100.0;
  const front_layer front = layer_of_front(row, dtheta, k, m.wetdep[i], f);
  const double keff = front.keff;
  const double p = front.psi * front.dtheta;
  double fn = 0.0;
  if (!layered_front(keff, p, f, dt_h, fn)) {
    rate = std::numeric_limits<double>::quiet_NaN();
    return {0.0, 1.0, 0.0};
  }
  double capacity = fn > 1e-16 ? keff * (1.0 + p / fn) : keff;
  double z_new = fn / dtheta[0];
  if (z_new > d1) z_new = d1 + (fn - d1 * dtheta[0]) / dtheta[1];
  if (z_new > d1 + d2) z_new = d1 + d2 + (fn - d1 * dtheta[0] - d2 * dtheta[1]) / dtheta[2];
  if (sw.reduce && m.area_reduction_factor[i] < 1.0) capacity *= m.area_reduction_factor[i];
  const int type = sw.boundaries ? m.overland.boundary_type[i] : 0;
  const bool boundary = type == 2 || type == 3 || type == 9;
  double gain = 0.0;
  if (capacity * dt_h <= h) {  // ponded
    rate = capacity;
    if (boundary)
      gain = capacity * dt_h / 100.0 * sw.area;
    else
      take_cell_water(m, i, capacity * dt_h / 100.0);
    m.infil_depth[i] += capacity * dt_h / 100.0;
    m.wetdep[i] = z_new;
  } else {  // all the water enters
    rate = h / dt_h;
    if (boundary)
      gain = h / 100.0 * sw.area;
    else
      take_all_cell_water(m, i);
    m.infil_depth[i] += h / 100.0;
    m.wetdep[i] += h / front.dtheta;
  }
  return {gain, 0.0, std::isnan(m.overland.ov_depth[i]) ? 1.0 : 0.0};
}

}  // namespace

void infiltration_mlga_parallel(model_state& m, double dt) {
  const int n = m.cell_count;
  if (!holds(m.overland.ov_depth, n) || !holds(m.soiltype, n) || !holds(m.THETA_ML, n) || !holds(m.wetdep, n)) {
    stop_run("Multi-layer Green and Ampt infiltration needs the soil class and layer moistures of every cell.\n");
    return;
  }
  for (auto* v : {&m.infil_depth, &m.infil_rate})
    if (v->size() != size_t(n) + 1) v->assign(size_t(n) + 1, 0.0);
  const bool gipl = m.permafrost_gipl_flag || m.multi_layer_infil_gipl_flag;
  const mlga_switches sw{dt / 3600.0,
                         m.cell_size * m.cell_size,
                         m.lakes_on && holds(m.lake_mask, n),
                         m.area_reduction_flag && holds(m.area_reduction_factor, n),
                         gipl,
                         !gipl && m.long_term_gtfsm_on && holds(m.SE, n),
                         m.ov_boundary && holds(m.overland.boundary_type, n),
                         m.continuous_run_on && m.snow_no_infiltrate && holds(m.snow_no_infil_cell, n),
                         frozen_ground_sealed(m)};
  const std::array<double, 3> sums =
      parallel_cell_sums<3>(n, [&](int i) -> std::array<double, 3> { return mlga_cell_step(m, i, sw); });
  head_boundary_gain(m, sums[0]);
  if (sums[2] > 0.0)
    for (int i = 1; i <= n; i++)
      if (std::isnan(m.overland.ov_depth[i]))
        std::printf("A non-real number for water depth has been detected for overland cell %d in MLGA \n", i);
  if (sums[1] > 0.0) {
    int failed = 1;
    while (failed < n && !std::isnan(m.infil_rate[failed])) failed++;
    stop_run("Multi-layer Green and Ampt infiltration failed to converge in cell %d: check the layers of its soil "
             "class in the multi-layer soil table.\n",
             failed);
  }
}

namespace {

bool layered_step(model_state& m, double dt) {
  infiltration_mlga_parallel(m, dt);
  if (m.exfil_on == 1) surface_groundwater_exchange(m, exchange_form::layered, dt);
  return true;
}

}  // namespace

// Green and Ampt through the three layers of each cell's soil type.
const infiltration_scheme layered_green_ampt_scheme{
    .summary_line = "G&A Infiltration through layered soils.",
    .hotstart_name = "LAYERED_GREEN_AMPT",
    .step = &layered_step,
    .reads_soil_types = true,
    .holds_soil_water = true,
    .moisture_accounting = true,
    .meet_wetting = &layered_meets_wetting,
    .top_soil_layer = &layered_top_layer,
    .keeps_final_wetness = &layered_keeps_wetness,
    .final_wetness = &layered_wetness,
    .constituent_layers = &table_constituent_layers,
    .most_constituent_layers = &most_table_constituent_layers,
    .constituent_layer_slots = 3,
    .drains_constituent_layers = true,
    .reads_soil_files = true,
    .soil_tables = {map_table::multi_layer_soil, 0},
};
const infiltration_method_row layered_green_ampt_method{layered_green_ampt_scheme, {.layered_soil = true}};

}  // namespace pluvo
