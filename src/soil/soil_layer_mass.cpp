// Constituent mass of the soil layers: reactions take mass out of one layer; the drained water
// carries the dissolved share down (or, where groundwater comes up, up) through the layers.
#include "soil/soil_layer_mass.hpp"

#include <cmath>

#include "common/array_entry.hpp"
#include "record/model_state.hpp"
#include "soil/infiltration_methods.hpp"
#include "soil/soil_services.hpp"

namespace pluvo {

namespace {

// The soil's upward and downward flux of constituents stops with SOIL_NOFLUX, or once a kinetic
// soil constituent has been booked.
bool soil_flux_held(const model_state& m) { return m.soil_noflux == 1 || m.soil_noflux_by_kinetics == 1; }

constexpr double particle_density = 2.65;
constexpr double fraction_mark = -10000.0;  // a flux below -999.99 carries a share of the infiltrating mass

// Porosity of the soil that holds constituent layer l of cell i.
double layer_porosity_of(const model_state& m, int i, int l, int layers) {
  const layered_soil_entry* soil = method_keeps(m).layered_soil ? soil_class_of(m, i) : nullptr;
  if (!soil) return entry_or_zero(m.porosity_cell, i);
  const bool first = l == 1 || (layers == 3 && l == 2);
  return soil->values[soil_col_porosity + (first ? 0 : 1)];
}

double concentration(const model_state& m, int i, int l, int layers, double mass, double depth) {
  const double phi = layer_porosity_of(m, i, l, layers);
  return mass / ((1.0 - phi) * depth * particle_density * 1000.0 * m.cell_size * m.cell_size) * 1000.0;
}

bool skipped(const model_state& m, int i) {
  if (m.overland_lake_map_flag && entry_or_zero(m.overland.oland_lake_new, i) > 0) return true;
  return lake_cell_for_update(m, i);
}

// The cell's layers, their water (m) and the water crossing each interface (m); returns the
// layer count.
int water_of_layers(const model_state& m, soil_constituent_block& b, soil_constituent_tables& t, int i) {
  std::array<double, 4>& A = b.layer_water;
  std::array<double, 4>& F = b.flux;
  F.fill(0.0);
  A.fill(0.0);
  const double mix = m.mixing_layer_depth_cm;
  const std::array<double, 4>& theta = b.layer_theta[i];
  int L = 1;
  if (method_keeps(m).redistributing_profile) {
    L = m.soil_contam_layers < 1 ? 1 : (m.soil_contam_layers > 3 ? 3 : m.soil_contam_layers);
    for (int l = 1; l <= L; ++l) A[l] = theta[l] * t.layer_depth[l];
  } else if (const layered_soil_entry* soil = method_keeps(m).layered_soil ? soil_class_of(m, i) : nullptr) {
    const double t1 = soil->values[soil_col_thickness], t2 = soil->values[soil_col_thickness + 1];
    if (mix > 1e-16 && t1 > mix) {
      L = 3;
      t.layer_depth = {0.0, mix / 100.0, t1 / 100.0 - mix / 100.0, t2 / 100.0};
    } else {
      L = 2;
      t.layer_depth = {0.0, t1 / 100.0, t2 / 100.0, 0.0};
    }
    for (int l = 1; l <= L; ++l) A[l] = theta[l] * t.layer_depth[l];
  } else {
    A[1] = mix * entry_or_zero(m.surface_moisture, i) / 100.0;
    return 1;
  }
  if (soil_flux_held(m)) return L;
  if (m.water_table_flag && entry_or_zero(m.yes_exfil, i) == 1) {
    for (int l = 0; l <= L; ++l) F[l] = -entry_or_zero(m.soil_gw_volume_cell, i);
    return L;
  }
  const double top = entry_or_zero(m.sm_top_drainage, i) / 100.0, bottom = entry_or_zero(m.sm_bottom_drainage, i) / 100.0;
  if (method_keeps(m).redistributing_profile) {
    if (L >= 2) {
      const double Dn = m.soil_moist_depth_cm;
      F[1] = Dn - m.top_layer_depth_cm > 1e-16 ? top : (Dn - mix) / Dn + fraction_mark;
    }
    if (L == 3) F[2] = top;
  } else {
    F[1] = top;
    if (L == 3) F[2] = top;
  }
  F[L] = bottom;
  return L;
}

}  // namespace

void exchange_soil_layer_mass(const model_state& m, int i, int l, int layers, double rate, double factor,
                              double availability,
                              std::array<double, 4>& mass, std::array<double, 4>& conc,
                              const std::array<double, 4>& layer_depth, double& removed_total) {
  const double available = availability * mass[l];
  double removed = available * rate * factor;
  if (removed > available) removed = available;
  removed_total += removed;
  if (m.soil_static_conc && l != 0) return;
  mass[l] -= removed;
  conc[l] = concentration(m, i, l, layers, mass[l], layer_depth[l]);
}

void update_soil_layer_mass(model_state& m, soil_constituent_block& b, soil_constituent_tables& t) {
  const int n = m.cell_count;
  const double area = m.cell_size * m.cell_size;
  const bool moving = !m.soil_static_conc;
  for (int i = 1; i <= n; ++i) {
    if (skipped(m, i)) continue;
    std::array<double, 4>& mass = t.mass[i];
    if (m.sediment_contam && moving) {
      const double x = t.sed_exchange_mass[i];
      if (std::fabs(x) > 1e-16) mass[1] += x;
      if (mass[1] < -1e-16) {
        t.sed_exchange_mass[i] -= mass[1];
        mass[1] = 0.0;
      }
    }
    const int L = water_of_layers(m, b, t, i);
    std::array<double, 4>& F = b.flux;
    const double gw_volume = entry_or_zero(m.soil_gw_volume_cell, i);
    const bool upward = m.water_table_flag && entry_or_zero(m.yes_exfil, i) == 1 && !soil_flux_held(m);
    if (upward && gw_volume > 1e-16) {
      const double g = t.gw_conc ? t.gw_conc[i] : 0.0;
      for (int l = 0; l <= L; ++l) F[l] *= g;
    } else {
      // An exfiltrating cell without upward exchange moves no mass through its interfaces.
      if (upward) F.fill(0.0);
      F[0] = t.infil_mass[i] > 1e-16 ? t.infil_mass[i] : 0.0;
      for (int l = 1; l <= L; ++l) {
        if (F[l] < -999.99) {
          F[l] = (F[l] - fraction_mark) * t.infil_mass[i];
          continue;
        }
        const double A = b.layer_water[l];
        const double C = A > 1e-16 ? mass[l] * t.dissolved_fraction[i][l] / (area * A) : 0.0;
        F[l] = C * F[l] * area;
      }
    }
    const bool up_path = upward && gw_volume > 1e-16;
    auto settle = [&](int l) {
      if (moving) {
        if (l == 1) mass[1] -= t.tvx_uptake_mass[i];
        // The water rising through the top carries its own mass out; what soaked in on the same
        // step still enters the top layer.
        if (l == 1 && up_path && t.infil_mass[i] > 1e-16) mass[1] += t.infil_mass[i];
        mass[l] += F[l - 1] - F[l];
        if (mass[l] < 0.0) {
          // The layer gives what it holds: the flux that leaves it carries the rest less.
          if (up_path)
            F[l - 1] -= mass[l];
          else
            F[l] += mass[l];
          mass[l] = 0.0;
        }
      }
      t.conc[i][l] = concentration(m, i, l, L, mass[l], t.layer_depth[l]);
    };
    if (up_path) {
      for (int l = L; l >= 1; --l) settle(l);
    } else {
      for (int l = 1; l <= L; ++l) settle(l);
    }
    // Booked as they moved, so the layers and the totals balance.
    if (F[L] >= 0.0)
      t.seepage_down_mass += F[L];
    else
      t.seepage_up_mass -= F[L];
    if (up_path) t.exfil_mass[i] -= F[0];
  }
}

void consume_soil_drainage(model_state& m) {
  for (auto* v : {&m.sm_top_drainage, &m.sm_bottom_drainage, &m.soil_gw_volume_cell})
    for (double& x : *v) x = 0.0;
}

}  // namespace pluvo
