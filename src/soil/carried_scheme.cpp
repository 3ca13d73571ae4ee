// The infiltration scheme's state a hotstart carries, with the values each field can hold.
#include "soil/carried_scheme.hpp"

#include "record/model_state.hpp"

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
  const double lo = m.infiltration->soil_columns ? -carried::most_water : 0.0;
  for (auto [name, v] : {std::pair{"infil_depth", &m.infil_depth}, {"infil_depth_prev", &m.infil_depth_prev},
                         {"cum_infil_depth", &m.cum_infil_depth}})
    f.push_back(carried::cells(m.cell_count, name, *v, lo, carried::most_water));
  f.push_back(carried::cells(m.cell_count, "infil_rate", m.infil_rate, m.infiltration->soil_columns ? -largest : 0.0,
                             largest));
}

}  // namespace

const char* carried_scheme_name(const model_state& m) { return m.infiltration->hotstart_name; }

int32_t carried_infil_steps(const model_state& m) { return m.infil_step_count; }

carried_store map_moisture_field(model_state& m) { return moisture(m, "surface_moisture", m.surface_moisture); }

std::vector<carried_store> scheme_fields(model_state& m) {
  const int n = m.cell_count;
  // Counts the steps add to.
  const auto counts = [n](const char* name, std::vector<int32_t>& v) {
    return carried::cells(n, name, v, -carried::most_count, carried::most_count);
  };
  std::vector<carried_store> f;
  if (m.infiltration->soil_columns) {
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
  } else if (m.infiltration->takes_layered_soil_table) {
    f.push_back(layers(n, "THETA_ML", m.THETA_ML));
    f.push_back(carried::cells(n, "wetdep", m.wetdep, -largest, largest));
    infiltration_fields(m, f);
  } else if (m.infiltration->takes_green_ampt_maps) {
    f.push_back(moisture(m, "initial_moisture_cell", m.initial_moisture_cell));
    infiltration_fields(m, f);
    if (m.infiltration->redistributes) {
      for (auto [name, v] : {std::pair{"redist_theta", &m.redist_theta}, {"redist_surface_theta", &m.redist_surface_theta}})
        f.push_back(moisture(m, name, *v));
      f.push_back(carried::cells(n, "redist_depth", m.redist_depth, 0.0, carried::most_water));
      for (auto [name, v] : {std::pair{"no_wat_prof", &m.no_wat_prof}, {"iter_pond_1", &m.iter_pond_1},
                             {"iter_n", &m.iter_n}, {"iter_i_less_k", &m.iter_i_less_k}})
        f.push_back(counts(name, *v));
    }
  }
  // The water of the soil-moisture accounting (cm) is never below zero.
  if (m.soil_moisture_accounting_on && !m.infiltration->soil_columns) {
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

}  // namespace pluvo
