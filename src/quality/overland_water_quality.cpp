// The overland water-quality step: each sub-step keeps its own clock and leaves what it moved
// in the accumulators for the cell mass update; and the constituent state at the start of a run.
#include <algorithm>
#include <array>
#include <cmath>

#include "quality/constituent_tables.hpp"
#include "quality/overland_constituents.hpp"
#include "quality/quality_phases.hpp"
#include "quality/sediment_contam.hpp"
#include "quality/water_quality_clocks.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// In g/cm3; initial_soil_mass multiplies it by 1000 to get 2650 kg of solids per m3.
constexpr double particle_density = 2.65;

// Refers to a sub-step's own fields in the record, so due() moves the clock in place although it
// takes the model as const. The braces at the call sites fill it by position: next, last,
// interval.
struct sub_step_clock {
  double& next;
  double& last;
  double& kept;  // interval of the last update
};

// Returns the interval (s, or days when in_days) when the sub-step is due, else a negative value.
double due(const model_state& m, const sub_step_clock& c, bool in_days = false) {
  // A sub-step that is not due leaves last alone, so the interval that next comes due covers the
  // whole time since the last update.
  if (!clock_due(m, c.next)) return -1.0;
  // cur_julian and last are in days: 0.01 day gives 864 s, or 0.01 with in_days. A zero interval
  // still counts as due, since callers test for a negative value. Setting next is left to the
  // caller.
  const double dt = (m.cur_julian - c.last) * (in_days ? 1.0 : 86400.0);
  c.kept = dt;
  c.last = m.cur_julian;
  return dt;
}

bool contaminant(const model_state& m, int k) { return int(m.constituent_type[k]) == 1; }

void precipitation_sub_step(model_state& m) {
  if (!m.rain_on) return;
  const double dt = due(m, {m.ov_precip_load_next_time, m.ov_precip_load_last_time, m.ov_precip_load_dt});
  if (dt < 0.0) return;
  for (int k = 1; k <= m.num_constituents; ++k) contam_rain_loading(m, k, dt);
  m.ov_precip_load_next_time = m.step_next_time;
}

// The interval goes unused because infiltrate_constituent_mass works from the volume gathered in
// ov_infil_volume. It clears that volume when k reaches num_constituents, so the loop must run
// upward and end there; an earlier clearing would leave later constituents nothing to infiltrate.
void infiltration_sub_step(model_state& m) {
  if (due(m, {m.ov_infil_wq_next_time, m.ov_infil_wq_last_time, m.ov_infil_wq_dt}) < 0.0) return;
  for (int k = 1; k <= m.num_constituents; ++k) infiltrate_constituent_mass(m, k);
  m.ov_infil_wq_next_time = m.infil_next_time;
}

void uptake_sub_step(model_state& m) {
  if (!m.contam_table_on) return;
  const double dt = due(m, {m.ov_uptake_next_time, m.ov_uptake_last_time, m.ov_uptake_dt});
  if (dt < 0.0) return;
  for (int k = 1; k <= m.num_constituents; ++k)
    if (contaminant(m, k)) contam_soil_water_exchange(m, k, dt);
  m.ov_uptake_next_time =
      m.cur_julian + m.ov_con_interval * (m.soil_con_trans ? 1.0 : m.kinetics_step_factor);
}

void decay_sub_step(model_state& m) {
  if (!m.contam_table_on) return;
  const double dt = due(m, {m.ov_decay_next_time, m.ov_decay_last_time, m.ov_decay_dt});
  if (dt < 0.0) return;
  // dt is in seconds, to match the per-second rates that init_overland_nutrient_state leaves in
  // ov_decay_rate.
  for (int k = 1; k <= m.num_constituents; ++k)
    if (contaminant(m, k)) overland_decay_mass(m, k, dt);
  m.ov_decay_next_time = m.cur_julian + m.ov_con_interval * m.kinetics_step_factor;
}

// The nutrient kinetics compute no reactions of their own: the clocks keep time, and the soil
// exchange asks for nothing.
void nutrient_sub_steps(model_state& m) {
  if (!m.nutrients) return;
  if (due(m, {m.ov_tvx_next_time, m.ov_tvx_last_time, m.ov_tvx_dt}, true) >= 0.0)
    m.ov_tvx_next_time = m.cur_julian + m.ov_con_interval * m.kinetics_step_factor;
  if (!m.soil_con_trans) return;
  if (due(m, {m.ov_tvx_soil_next_time, m.ov_tvx_soil_last_time, m.ov_tvx_soil_dt}, true) < 0.0) return;
  // THETA is the water content mixing_layer_water reads for the soil release. The uptake sub-step
  // has already run in this pass, so it meets these values next time. A soil scheme without layer
  // water gives its layers the cell's surface moisture alike.
  for (int c = 1; c <= m.cell_count && m.THETA.rows() >= c; ++c)
    for (int L = 1; L <= m.soil_contam_layers && L <= m.THETA.cols(); ++L)
      m.THETA[c][L] = m.infiltration->constituent_layer_water ? m.infiltration->constituent_layer_water(m, c, L)
                                                              : m.surface_moisture[size_t(c)];
  m.ov_tvx_soil_next_time = m.cur_julian + m.ov_con_interval * m.kinetics_step_factor;
}

void outlet_sub_step(model_state& m) {
  if (m.channel_routing->routes_network) return;
  if (due(m, {m.ov_outlet_wq_next_time, m.ov_outlet_wq_last_time, m.ov_outlet_wq_dt}) < 0.0) return;
  for (int k = 1; k <= m.num_constituents; ++k) {
    const double* conc = checked_array_2d_row(m.ov_conc, k);
    if (conc && m.outlet_cell >= 1 && m.outlet_cell <= m.cell_count)
      m.ov_exit_mass[k] += conc[m.outlet_cell] * m.ov_outlet_volume;
  }
  // Cleared after the loop because the constituents leave with the same water: 30 m3 at
  // concentrations 2 and 5 carries 60 and 150.
  m.ov_outlet_volume = 0.0;
  m.ov_outlet_wq_next_time = m.cur_julian + m.ov_con_interval;
}

void stream_sub_step(model_state& m) {
  if (!m.channel_routing->routes_network) return;
  if (due(m, {m.ov_chan_wq_next_time, m.ov_chan_wq_last_time, m.ov_chan_wq_dt}) < 0.0) return;
  // Reads gst_Vlat for each constituent, so the volumes may be zeroed only after the last one;
  // left standing, they would be moved again next time.
  for (int k = 1; k <= m.num_constituents; ++k) exchange_grid_stream_mass(m, k);
  for (int i = 1; i <= m.gst_num_cells && size_t(i) < m.gst_Vlat.size(); ++i)
    for (int j = 1; j <= m.gst_ncellsingrid[size_t(i)] && size_t(j) < m.gst_Vlat[size_t(i)].size(); ++j)
      m.gst_Vlat[size_t(i)][size_t(j)] = 0.0;
  m.ov_chan_wq_next_time = m.cur_julian + m.ov_con_interval;
}

// Thicknesses (m) of the soil constituent layers where the soil fixes them for every cell.
void set_soil_layer_thickness(model_state& m) {
  checked_array<double>& t = m.soil_layer_thickness;
  const int size = m.infiltration->constituent_layer_slots;
  if (t.count < size) checked_array_grow_fill(t, size - t.count, 0.0);
  if (!m.infiltration->fixed_layer_thickness) return;
  std::array<double, 4> fixed{};
  const int layers = std::min(m.infiltration->fixed_layer_thickness(m, fixed.data()), 3);
  for (int L = 1; L <= layers; ++L) t[L] = fixed[size_t(L)];
}

// Initial soil mass of a layer-1 concentration conc in cell c.
double initial_soil_mass(const model_state& m, int c, double conc) {
  const double area = m.cell_size * m.cell_size, Dm = m.mixing_layer_depth_cm;
  double top = 0.0, porosity = 0.0;
  // Without a top soil layer the thickness comes from soil_layer_thickness[1], so
  // set_soil_layer_thickness must have run before.
  if (!top_soil_layer(*m.infiltration, m, c, top, porosity)) {
    const double phi = cell_porosity(m, c);
    return conc * m.soil_layer_thickness[1] * area * particle_density * 1000.0 * (1.0 - phi) / 1000.0;
  }
  // The depth is the mixing layer's where that is set and thinner than the top layer. With Dm 5
  // cm, top 20 cm, porosity 0.4, area 100 m2 and conc 2, it is 0.05 m and the mass is 0.05 x 2 x
  // 100 x 2650 x 0.6 / 1000 = 15.9.
  const double d = Dm > 1e-16 && top > Dm ? Dm / 100.0 : top / 100.0;
  return d * conc * area * particle_density * 1000.0 * (1.0 - porosity) / 1000.0;
}

}  // namespace

// Order matters: rain changes ov_conc before infiltration multiplies it by the infiltrated volume,
// and the exchange and decay then work from the concentrations those two leave. The outlet and
// stream sub-steps exclude each other by routes_network.
void step_overland_water_quality(model_state& m) {
  if (!m.overland_transport_on) return;
  precipitation_sub_step(m);
  infiltration_sub_step(m);
  uptake_sub_step(m);
  decay_sub_step(m);
  nutrient_sub_steps(m);
  outlet_sub_step(m);
  stream_sub_step(m);
}

// Meant to run once per start: it converts rates and loads in place and adds to GLOBAL_MASS_INIT,
// so a second call would convert and count them again.
void init_overland_nutrient_state(model_state& m) {
  if (!m.overland_transport_on) return;
  set_soil_layer_thickness(m);
  if (m.soil_con_trans) {
    // The uniform values leave the layers' water tables to the soil step.
    const int layers = most_constituent_layers(*m.infiltration, m, m.soil_contam_layers);
    if (m.THETA.rows() < m.cell_count || m.THETA.cols() < layers) m.THETA.assign(m.cell_count, layers);
    if (m.THETAS.rows() < m.cell_count || m.THETAS.cols() < layers) m.THETAS.assign(m.cell_count, layers);
  }
  const double area = m.cell_size * m.cell_size;
  for (int k = 1; k <= m.num_constituents; ++k) {
    m.OV_MASS_INIT[k] = 0.0;
    m.OV_LAND_MASS_INIT[k] = 0.0;
    const int type = int(m.constituent_type[k]);
    double* conc = checked_array_2d_row(m.ov_conc, k);
    double* mass = checked_array_2d_row(m.ov_mass, k);
    double* land = checked_array_2d_row(m.ov_land_load, k);
    double* decay = checked_array_2d_row(m.ov_decay_rate, k);
    double* uptake = checked_array_2d_row(m.ov_uptake_coef, k);
    double* soil_decay = checked_array_2d_row(m.soil_decay_rate, k);
    double** soil = checked_array_3d_plane(m.soil_mass, k);
    double** soil_conc = checked_array_3d_plane(m.soil_conc, k);
    if (!conc || !mass || !land) continue;
    // Type 3 keeps what its soil planes already hold; the others start with mass in layer 1 alone.
    const bool soil_layers = type != 3 && m.soil_con_trans && soil && soil_conc;
    const int layers = std::min(m.soil_contam_layers, m.soil_mass.columns);
    for (int c = 1; c <= m.cell_count; ++c) {
      if (type == 1 && decay && uptake) {
        // Per day to per second: 0.0864 becomes 0.000001. The soil rate below copies the converted
        // value.
        decay[c] /= 86400.0;
        uptake[c] /= 86400.0;
        if (m.soil_con_trans && soil_decay) soil_decay[c] = decay[c];
      }
      land[c] *= 1000.0;
      const double h = m.overland.ov_depth[size_t(c)];
      if (h > 1e-16) {
        mass[c] = h * conc[c] * area;
      } else {
        mass[c] = 0.0;
        conc[c] = 0.0;
      }
      if (in_channel_lake(m, c)) {
        mass[c] = 0.0;
        conc[c] = 0.0;
      } else {
        m.OV_MASS_INIT[k] += mass[c] / 1000.0;
      }
      if (soil_layers) {
        for (int L = 1; L <= layers; ++L) soil[c][L] = soil_conc[c][L] = 0.0;
        // With soil layers the input is a concentration, not a load: an input of 5 became 5000
        // above and is 5 again here.
        soil_conc[c][1] = land[c] / 1000.0;
        // Land and layer 1 hold the same mass, so the totals below count it once, through land.
        land[c] = soil[c][1] = initial_soil_mass(m, c, soil_conc[c][1]);
      }
      m.OV_LAND_MASS_INIT[k] += land[c] / 1000.0;
      m.GLOBAL_MASS_INIT[k] += (mass[c] + land[c]) / 1000.0;
    }
    // The land's figure at the last close of the books: before the first, what the run opens with.
    m.OV_LAND_MASS_FINAL[k] = m.OV_LAND_MASS_INIT[k];
  }
  // Rain on water already standing mixes into that water.
  m.ov_depth_prev.assign(m.overland.ov_depth.begin(), m.overland.ov_depth.end());
  start_sediment_contaminants(m);
  start_constituent_balance(m);
}

}  // namespace pluvo
