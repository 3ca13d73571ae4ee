// Green and Ampt with redistribution: between bursts the wetting profile drains, and a burst
// on a draining profile starts a second profile above it.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "common/error_state.hpp"
#include "common/parallel_fill.hpp"
#include "common/parallel_team.hpp"
#include "input/mapping_tables.hpp"
#include "input/property_readers.hpp"
#include "overland/overland_water.hpp"
#include "quality/constituent_tables.hpp"
#include "record/model_state.hpp"
#include "soil/hydraulic_functions.hpp"
#include "soil/infiltration_methods.hpp"
#include "soil/soil_services.hpp"

namespace pluvo {

namespace {

bool inputs_fit(const model_state& m) {
  const int n = m.cell_count;
  return holds(m.overland.ov_depth, n) && holds(m.ks_cell, n) && holds(m.hc_cell, n) && holds(m.porosity_cell, n) &&
         holds(m.residual_sat_cell, n) && holds(m.pore_index_cell, n) && holds(m.initial_moisture_cell, n) &&
         holds(m.redist_theta, n) && holds(m.redist_depth, n) && holds(m.redist_surface_theta, n) &&
         holds(m.no_wat_prof, n) && holds(m.iter_pond_1, n) && holds(m.iter_n, n) && holds(m.iter_i_less_k, n);
}

// The soil of one cell: conductivity at a content and the capillary drive between the initial
// content and th0.
struct soil_curve {
  double k, psi, phi, thr, thi, a, b;
  double se(double th) const { return (th - thr) / (phi - thr); }
  double conductivity(double th) const { return k * std::pow(se(th), b); }
  double drive(double th0) const {
    const double si = std::pow(se(thi), a);
    if (!(se(thi) < 1.0)) return psi;
    return psi * (std::pow(se(th0), a) - si) / (1.0 - si);
  }
};

// What a step asks of every cell: which of the run's maps and switches take part.
struct redist_switches {
  int step;
  double dt, area;
  bool overland_lakes, lakes, reduce, frozen, exfil, boundaries, snow_sealed, frost_sealed;
};

// One cell's profile in a step: its soil and water, the stores the step updates, and the water
// a head boundary's cell gives the basin (booked, m3) instead of losing it from its depth.
struct cell_profile {
  model_state& m;
  int i;
  soil_curve s;
  double factor, ke, h, supply;
  bool boundary;
  double& th0;
  double& surface;
  double& f_total;
  double& f1;
  double& rate;
  int& profiles;
  int& pond;
  int& redistributed;
  double booked = 0.0;

  // All the water present leaves the surface.
  void water_goes(double area) {
    if (boundary)
      booked += h * area;
    else
      take_all_cell_water(m, i);
  }
};

// The cell's step and its cases are inlined into the cell loop: as calls they ran the loop at a
// third of its speed.

// The supply reaches the conductivity for the first time: all of it enters.
__attribute__((always_inline)) inline void opening_period(cell_profile& c, const redist_switches& k) {
  c.rate = c.supply * m_per_s_to_cm_per_h;
  c.f_total += c.h;
  c.water_goes(k.area);
  c.m.iter_i_less_k[c.i] = k.step;
  c.surface = c.s.thi;
}

// The supply at or above the conductivity: the capacity limits, or the water ponds. A burst on
// a redistributed profile starts a second profile above it when the old front lies deeper.
__attribute__((always_inline)) inline void capacity_limited(cell_profile& c, const redist_switches& k) {
  const soil_curve& s = c.s;
  const double dt = k.dt, phi = s.phi, thi = s.thi;
  double& th0 = c.th0;
  double fw = c.f_total, dtheta = phi - thi;
  if (c.redistributed >= 1 && c.profiles != 1) {
    c.profiles = 1;
    const double old_front = (th0 > thi && c.f1 > 0.0) ? c.f1 / (th0 - thi) : 0.0;
    if (old_front > (c.f_total - c.f1) / std::max(phi - th0, 1e-20)) {
      c.profiles = 2;
      const double change =
          (-s.conductivity(thi) - s.conductivity(th0) - s.k * s.drive(th0) * (th0 - thi) / c.f1) * (th0 - thi) *
          dt / c.f1;
      th0 = std::clamp(th0 + change, thi, phi);
      fw = c.f_total - c.f1;
      dtheta = phi - th0;
    }
  }
  const double a = s.k * dt - 2.0 * fw;
  double f = (std::sqrt(a * a + 8.0 * s.k * dt * (fw + dtheta * s.psi)) + a) / (2.0 * dt) * c.factor;
  c.rate = f * m_per_s_to_cm_per_h;
  if (f >= c.supply) {  // the supply limits: the surface content rises toward saturation
    f = c.supply;
    c.rate = f * m_per_s_to_cm_per_h;
    if (c.pond == 0 && c.redistributed == 0) {
      if (f - s.k < 1e-6) {
        th0 += (phi - th0) * dt / 100000.0;
      } else {
        const double t = (phi - th0) * s.psi * s.k / ((f - s.k) * f);
        th0 = t != 0.0 ? th0 + (phi - th0) * dt / t : phi;
      }
      if (th0 > phi) {
        th0 = phi;
        c.pond = k.step;
      }
    }
    c.water_goes(k.area);
  } else {  // ponded
    if (c.boundary)
      c.booked += f * dt * k.area;
    else
      take_cell_water(c.m, c.i, f * dt);
    if (c.pond == 0) {
      c.pond = k.step;
      if (c.redistributed == 0) th0 = phi;
    }
  }
  c.f_total += f * dt;
  if (c.profiles == 1) th0 = phi;
  c.surface = c.profiles == 2 ? phi : th0;
}

// The supply below the conductivity: the profiles merge into one, which drains.
__attribute__((always_inline)) inline void redistributes(cell_profile& c, const redist_switches& k) {
  const soil_curve& s = c.s;
  const double phi = s.phi, thi = s.thi;
  double& th0 = c.th0;
  double& f_total = c.f_total;
  if (c.profiles == 1) {
    th0 = phi;
    c.profiles = 0;
  } else if (c.profiles == 2) {
    th0 = std::min(phi, ((th0 + phi - 2.0 * thi) * (f_total - c.f1) + (th0 - thi) * c.f1) / f_total + thi);
    c.profiles = 0;
  }
  if (f_total + c.h < 0.0) {
    f_total = 0.0;
    c.f1 = 0.0;
    c.water_goes(k.area);
    c.surface = thi;
    return;
  }
  f_total += c.h;
  c.f1 = f_total;
  c.rate = c.supply * m_per_s_to_cm_per_h;
  if (th0 != thi && f_total > 0.0) {
    const double change = (c.supply - s.conductivity(thi) - s.conductivity(th0) -
                           s.k * s.drive(th0) * (th0 - thi) / f_total) *
                          (th0 - thi) * k.dt / f_total;
    th0 = std::clamp(th0 + change, thi, phi);
  }
  c.redistributed = k.step;
  c.surface = th0;
  c.water_goes(k.area);
}

// One cell's step; returns what a head boundary's cell gives the basin (m3).
__attribute__((always_inline)) inline double redist_cell_step(model_state& m, int i, const redist_switches& k) {
  if (k.overland_lakes && m.overland.oland_lake_new[i] > 0) return 0.0;
  if ((k.snow_sealed && m.snow_no_infil_cell[i] == 1) || (k.frost_sealed && m.cfgi_cell[i] > m.cfgi_index)) {
    m.infil_rate[i] = 0.0;
    return 0.0;
  }
  if (k.lakes && m.lake_mask[i] > 0) return 0.0;
  const double phi = m.porosity_cell[i], thi = m.initial_moisture_cell[i];
  double& th0 = m.redist_theta[i];
  if (k.step < 2) {
    th0 = thi;
    m.redist_surface_theta[i] = thi;
  }
  if (k.exfil && m.yes_exfil[i] == 1) {
    th0 = phi;
    return 0.0;
  }
  const double lambda = m.pore_index_cell[i];
  soil_curve s{m.ks_cell[i], m.hc_cell[i], phi, m.residual_sat_cell[i], thi, 1.0 / lambda + 3.0,
               2.0 / lambda + 3.0};
  if (k.frozen) s.k = bounded_power(s.k, m.SE[i]);
  const double factor = k.reduce ? m.area_reduction_factor[i] : 1.0;
  const int type = k.boundaries ? m.overland.boundary_type[i] : 0;
  const double h = m.overland.ov_depth[i];
  cell_profile c{m, i, s, factor, s.k * factor, h, h / k.dt, type == 2 || type == 3 || type == 9,
                 th0, m.redist_surface_theta[i], m.infil_depth[i], m.redist_depth[i], m.infil_rate[i],
                 m.no_wat_prof[i], m.iter_pond_1[i], m.iter_n[i]};
  if (m.iter_i_less_k[i] == k.step - 1 && c.ke >= c.supply)
    opening_period(c, k);
  else if (c.ke <= c.supply)
    capacity_limited(c, k);
  else
    redistributes(c, k);
  return c.booked;
}

}  // namespace

void green_ampt_redist_parallel(model_state& m, double dt) {
  const int n = m.cell_count;
  if (!inputs_fit(m)) {
    stop_run("Green and Ampt infiltration with redistribution needs the conductivity, capillary head, porosity, "
             "residual moisture, pore distribution index and initial moisture of every cell.\n");
    return;
  }
  for (auto* v : {&m.infil_depth, &m.infil_rate})
    if (v->size() != size_t(n) + 1) v->assign(size_t(n) + 1, 0.0);
  const redist_switches k{
      m.infil_step_count,
      dt,
      m.cell_size * m.cell_size,
      m.overland_lake_map_flag && holds(m.overland.oland_lake_new, n),
      m.lakes_on && holds(m.lake_mask, n),
      m.area_reduction_flag && holds(m.area_reduction_factor, n),
      m.long_term_gtfsm_on && holds(m.SE, n),
      holds(m.yes_exfil, n),
      m.ov_boundary && holds(m.overland.boundary_type, n),
      m.continuous_run_on && m.snow_no_infiltrate && holds(m.snow_no_infil_cell, n),
      frozen_ground_sealed(m)};
  const std::array<double, 1> gain =
      parallel_cell_sums<1>(n, [&](int i) -> std::array<double, 1> { return {redist_cell_step(m, i, k)}; });
  head_boundary_gain(m, gain[0]);
}

namespace {

bool redistribution_step(model_state& m, double dt) {
  green_ampt_redist_parallel(m, dt);
  m.infil_step_count++;
  if (m.exfil_on == 1) surface_groundwater_exchange(m, exchange_form::redistribution, dt);
  return true;
}

// A storm and a wet start set the profile up afresh from the soil's water; melt and water poured
// within a step join a profile under way.
void redistribution_meets_wetting(model_state& m, soil_wetting w) {
  if ((w == soil_wetting::melt || w == soil_wetting::inflow) && m.inf_redist_initialized) return;
  start_redistribution(m);
}

bool redistribution_under_way(const model_state& m) { return m.inf_redist_initialized != 0; }

bool redistribution_keeps_wetness(const model_state& m) {
  const size_t n = size_t(m.cell_count) + 1;
  return m.redist_theta.size() >= n && m.porosity_cell.size() >= n;
}

// The profile's moisture against the cell's porosity.
double redistribution_wetness(const model_state& m, int cell) {
  const double w = m.redist_theta[size_t(cell)] / m.porosity_cell[size_t(cell)];
  if (std::isnan(w) && m.silent_mode != 1) std::printf("problem with final soil moisture in cell: %d", cell);
  return w;
}

// The constituent layers follow the depth cards: the mixing layer, the rest of the top layer
// and the lower layer, each where it has a thickness.
int32_t profile_constituent_layers(const model_state& m) {
  int32_t layers = 1;
  if (m.soil_moist_depth_cm - m.top_layer_depth_cm > 1e-16) layers = 2;
  if (m.top_layer_depth_cm - m.mixing_layer_depth_cm > 1e-16) layers += 1;
  return layers;
}

int32_t profile_layer_thickness(const model_state& m, double* t) {
  const double Dm = m.mixing_layer_depth_cm, Dt = m.top_layer_depth_cm, Ds = m.soil_moist_depth_cm;
  t[1] = Dm / 100.0;
  if (m.soil_contam_layers == 2) {
    t[2] = (Ds - Dm) / 100.0;
    return 2;
  }
  if (m.soil_contam_layers == 3) {
    t[2] = (Dt - Dm) / 100.0;
    t[3] = (Ds - Dt) / 100.0;
    return 3;
  }
  return 1;
}

bool profile_mixing_layer_water(const model_state& m, int cell, double& water_m) {
  const bool theta = m.THETA.rows() >= cell && m.THETA.cols() >= 1;
  water_m = theta ? m.THETA[cell][1] * m.soil_layer_thickness[1] : 0.0;
  return true;
}

double profile_layer_water(const model_state& m, int cell, int layer) {
  return soil_layer_water_content(m, cell, layer, m.soil_contam_layers);
}

// The pore-size index and residual saturation maps the profile is drawn with.
constexpr profile_map pore_size_maps[] = {
    {"PORE_INDEX", "pore dist. index", map_table::green_ampt_infiltration, &model_state::pore_index_map_on,
     &model_state::pore_index_map_fp, &model_state::pore_index_file},
    {"RESIDUAL_SAT", "residual saturation", map_table::green_ampt_infiltration, &model_state::residual_sat_map_on,
     &model_state::residual_sat_map_fp, &model_state::residual_sat_file},
};

// The surface moisture and infiltration rate maps were drawn from the profile.
void write_profile_maps_note(const model_state& m, std::FILE* f) {
  if (m.surf_moist_flag) std::fputs("Soil surface moisture maps were output.\n", f);
  if (m.rate_of_infil_flag) std::fputs("Infiltration rate maps were output.\n", f);
}

}  // namespace

// Green and Ampt whose moisture profile redistributes between wettings: the soil water is a store
// that steps between the storms.
const infiltration_scheme redistribution_scheme{
    .summary_line = "Infiltration with redistribution.",
    .hotstart_name = "GREEN_AMPT_REDISTRIBUTION",
    .step = &redistribution_step,
    .takes_green_ampt_maps = true,
    .takes_pore_size_maps = true,
    .holds_soil_water = true,
    .moisture_accounting = true,
    .steps_between_storms = true,
    .meet_wetting = &redistribution_meets_wetting,
    .profile_under_way = &redistribution_under_way,
    .keeps_final_wetness = &redistribution_keeps_wetness,
    .final_wetness = &redistribution_wetness,
    .read_own_maps = &read_pore_size_maps,
    .constituent_layers = &profile_constituent_layers,
    .constituent_layer_slots = 3,
    .fixed_layer_thickness = &profile_layer_thickness,
    .mixing_layer_water = &profile_mixing_layer_water,
    .constituent_layer_water = &profile_layer_water,
    .drains_constituent_layers = true,
    .reads_soil_files = true,
    .profile_maps = pore_size_maps,
    .output_maps_note = &write_profile_maps_note,
};
const infiltration_method_row redistribution_method{redistribution_scheme, {.redistributing_profile = true}};

}  // namespace pluvo
