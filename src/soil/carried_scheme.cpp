// The infiltration scheme's state a hotstart carries, with the values each field can hold.
#include "soil/carried_scheme.hpp"

#include <cmath>

#include "record/model_state.hpp"
#include "soil/soil_clock_calls.hpp"
#include "soil/infiltration_methods.hpp"

namespace pluvo {

namespace {

using carried::largest;

// A moisture content at a cell: between the cell's residual content and its porosity, or a
// fraction of the volume where the soil has none.
carried_store moisture(model_state& m, const char* name, std::vector<double>& v) {
  carried_store s = carried::cells(m.cell_count, name, v, 0.0, 1.0);
  s.range_of = [&m](size_t e) {
    const size_t c = e + 1;
    if (c < m.porosity_cell.size() && c < m.residual_sat_cell.size())
      return std::pair{m.residual_sat_cell[c], m.porosity_cell[c]};
    return std::pair{0.0, 1.0};
  };
  return s;
}

// The moistures of layers 1..3 of each cell.
carried_store layers(int n, const char* name, std::vector<std::array<double, 4>>& v) {
  carried_store s = carried::cells(n, name, v, 0.0, 1.0);
  s.width = 3;
  s.get = [&v](size_t e, int k) { return v[e + 1][size_t(k) + 1]; };
  s.set = [&v](size_t e, int k, double x) { v[e + 1][size_t(k) + 1] = x; };
  return s;
}

// The water a cell has taken in (m) and its rate (cm/h). A column's top may give water back to
// its pond, which its books take off what it took in: there they have either sign.
void infiltration_fields(model_state& m, std::vector<carried_store>& f) {
  const double lo = method_keeps(m).node_columns ? -carried::most_water : 0.0;
  for (auto [name, v] : {std::pair{"infil_depth", &m.infil_depth}, {"infil_depth_prev", &m.infil_depth_prev},
                         {"cum_infil_depth", &m.cum_infil_depth}})
    f.push_back(carried::cells(m.cell_count, name, *v, lo, carried::most_water));
  f.push_back(carried::cells(m.cell_count, "infil_rate", m.infil_rate, method_keeps(m).node_columns ? -largest : 0.0,
                             largest));
}

// The moisture of the map the companion was written with.
carried_store map_moisture_field(model_state& m) { return moisture(m, "surface_moisture", m.surface_moisture); }

// The map just read must be the one the companion was written with: another tool may have
// rewritten the map since. The map holds six decimals.
bool map_matches(const model_state& m, const carried_fields_read& fields) {
  const auto it = fields.find("surface_moisture");
  if (it == fields.end() || it->second.first != 1) return false;
  for (int i = 1; i <= m.cell_count; ++i)
    if (!(std::fabs(it->second.second[size_t(i) - 1] - m.surface_moisture[size_t(i)]) <= 6e-7)) return false;
  return true;
}

std::vector<carried_store> scheme_fields(model_state& m) {
  const int n = m.cell_count;
  // Counts the steps add to.
  const auto counts = [n](const char* name, std::vector<int32_t>& v) {
    return carried::cells(n, name, v, -carried::most_count, carried::most_count);
  };
  std::vector<carried_store> f;
  if (method_keeps(m).node_columns) {
    f.push_back(carried::nodes(n, "THETA", m.THETA, 0.0, 1.0));
    for (auto [name, v] : {std::pair{"PHEAD", &m.PHEAD}, {"KHEAD", &m.KHEAD}})
      f.push_back(carried::nodes(n, name, *v, -largest, largest));
    f.push_back(carried::cells(n, "inf_rich", m.inf_rich, -largest, largest));
    f.push_back(carried::cells(n, "dtr", m.dtr, -largest, largest));
    f.push_back(counts("bound_type", m.bound_type));
    // Over a water table each column's nodes followed the table step by step: the layout the
    // carried heads belong to cannot be laid again from the table alone.
    if (m.water_table_flag) {
      f.push_back(carried::nodes(n, "DZ", m.DZ, 0.0, largest));
      f.push_back(carried::cells(n, "numcells", m.numcells, 1.0, double(m.DZ.cols())));
      f.push_back(carried::cells(n, "yes_exfil", m.yes_exfil, 0.0, 1.0));
    }
    infiltration_fields(m, f);
  } else if (method_keeps(m).layered_soil) {
    f.push_back(layers(n, "THETA_ML", m.THETA_ML));
    f.push_back(carried::cells(n, "wetdep", m.wetdep, -largest, largest));
    infiltration_fields(m, f);
  } else if (m.infiltration->takes_green_ampt_maps) {
    f.push_back(moisture(m, "initial_moisture_cell", m.initial_moisture_cell));
    infiltration_fields(m, f);
    if (method_keeps(m).redistributing_profile) {
      for (auto [name, v] : {std::pair{"redist_theta", &m.redist_theta}, {"redist_surface_theta", &m.redist_surface_theta}})
        f.push_back(moisture(m, name, *v));
      f.push_back(carried::cells(n, "redist_depth", m.redist_depth, 0.0, carried::most_water));
      for (auto [name, v] : {std::pair{"no_wat_prof", &m.no_wat_prof}, {"iter_pond_1", &m.iter_pond_1},
                             {"iter_n", &m.iter_n}, {"iter_i_less_k", &m.iter_i_less_k}})
        f.push_back(counts(name, *v));
    }
  }
  // The water of the soil-moisture accounting (cm) is never below zero.
  if (m.soil_moisture_accounting_on && !method_keeps(m).node_columns) {
    for (auto [name, v] : {std::pair{"sm_depth_cell", &m.sm_depth_cell}, {"sm_water_cell", &m.sm_water_cell},
                           {"sm_water_top", &m.sm_water_top}, {"sm_water_lower", &m.sm_water_lower}})
      f.push_back(carried::cells(n, name, *v, 0.0, carried::most_water));
    f.push_back(carried::cells(n, "sm_infil_depth", m.sm_infil_depth, -largest, largest));
  }
  // The hour's evaporation rates (cm/s, never below 0) act until the next hour; the ground
  // temperature (K; 0 before the first hour) starts the next.
  if (m.long_term) {
    for (auto [name, v] : {std::pair{"pot_et", &m.pot_et}, {"pot_aet", &m.pot_aet}})
      f.push_back(carried::cells(n, name, *v, 0.0, carried::most_water));
    carried_store ground = carried::cells(n, "ground_temp", m.ground_temp, carried::coldest_ground,
                                          carried::warmest_ground);
    ground.nought_unset = true;
    f.push_back(ground);
    f.push_back(carried::cells(n, "ground_energy_residual", m.ground_energy_residual, -largest, largest));
  }
  return f;
}

const carried_name scheme_name{"SCHEME", "it holds the state of another infiltration scheme"};

const std::vector<carried_line> lines{
    {"INFIL_STEPS", {{0.0, carried::most_count, false}}, true},
};

}  // namespace

const char* carried_scheme_name(const model_state& m) { return m.infiltration->hotstart_name; }

const carried_name& soil_carried_name() { return scheme_name; }

const std::vector<carried_line>& soil_carried_lines() { return lines; }

std::vector<std::vector<double>> soil_carried_values(const model_state& m) { return {{double(m.infil_step_count)}}; }

std::vector<carried_store> soil_carried_columns(model_state& m) {
  std::vector<carried_store> f = scheme_fields(m);
  f.insert(f.begin(), map_moisture_field(m));
  return f;
}

carry_fit take_up_soil_carry(model_state& m, const carried_lines_read& read, const carried_fields_read& fields,
                             const std::function<bool(const carried_store&, const std::vector<double>&)>& holds,
                             const char*& why) {
  const size_t n = size_t(m.cell_count);
  // The copy of the map is a moisture content too: a damaged one is said, not taken for a rewritten map.
  const auto surface_read = fields.find("surface_moisture");
  if (surface_read != fields.end() && !holds(map_moisture_field(m), surface_read->second.second))
    return carry_fit::stopped;
  if (!map_matches(m, fields)) {
    why = "the soil moisture map no longer matches it";
    return carry_fit::set_aside;
  }
  // A field the first run had not filled yet (its first storm had not come) is not written; the
  // continuation starts it as usual, as the first run would have.
  std::vector<carried_store> taken;
  // The map holds the surface moisture to six decimals; the companion's copy in full digits goes on
  // as the uninterrupted run's.
  if (surface_read->second.first == 1) {
    carried_store surface = map_moisture_field(m);
    if (surface.make(n)) taken.push_back(std::move(surface));
  }
  for (carried_store& field : scheme_fields(m)) {
    const auto it = fields.find(field.name);
    if (it == fields.end() && field.entries() == 0) continue;
    const bool laid_out = field.make(n);
    if (!laid_out || it == fields.end() || it->second.first != field.width) {
      why = "its soil columns differ from this project's";
      return carry_fit::set_aside;
    }
    taken.push_back(std::move(field));
  }
  for (const carried_store& field : taken)
    if (!holds(field, fields.at(field.name).second)) return carry_fit::stopped;
  for (const carried_store& field : taken) {
    const auto& [w, v] = fields.at(field.name);
    for (size_t e = 0; e < n; ++e)
      for (int k = 0; k < w; ++k) field.set(e, k, v[e * size_t(w) + size_t(k)]);
  }
  const auto steps = read.find("INFIL_STEPS");
  take_restored_soil_state(m, steps == read.end() ? 0 : int32_t(steps->second[0]));
  return carry_fit::fits;
}

}  // namespace pluvo
