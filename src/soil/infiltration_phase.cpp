// The infiltration phase: runs the selected method at each update time, exchanges water
// between the water table and the surface, books the infiltrated water and says whether the
// soil may sleep between the events of a long-term run.
#include <array>
#include <cmath>

#include "common/parallel_fill.hpp"
#include "common/parallel_team.hpp"
#include "common/error_state.hpp"
#include "common/console.hpp"
#include "soil/water_table_calls.hpp"
#include "overland/overland_water.hpp"
#include "record/model_state.hpp"
#include "soil/infiltration_methods.hpp"
#include "soil/soil_phases.hpp"

namespace pluvo {

namespace {

bool in_any_lake(const model_state& m, int i) {
  if (m.overland_lake_map_flag && m.overland.oland_lake_new.size() > size_t(m.cell_count) && m.overland.oland_lake_new[i] > 0) return true;
  return m.lakes_on && m.lake_mask.size() > size_t(m.cell_count) && m.lake_mask[i] > 0;
}

bool holds_head_boundary(const model_state& m, int i) {
  if (!m.ov_boundary || m.overland.boundary_type.size() <= size_t(m.cell_count)) return false;
  const int t = m.overland.boundary_type[i];
  return head_boundary_type(t);
}

// Exchange depth (m, positive up) of one cell before it is limited by the water present.
double exchange_depth(model_state& m, exchange_form form, int i, double dt) {
  const double surface = m.elevation[i] + m.overland.ov_depth[i];
  const double head = m.elevgw[i] - surface;
  if (m.gw_simulation_on && head <= 0.0) return m.gw_leakage_rate / -m_per_s_to_cm_per_h * dt;
  double q = 0.0;
  switch (form) {
    case exchange_form::redistribution:
      q = head * m.ks_cell[i] / (m.soil_moist_depth_cm / 100.0) * dt;
      break;
    case exchange_form::layered: {
      double k = 0.0, d = 0.0;
      if (!layered_top_conductance(m, i, k, d) || d <= 0.0) return 0.0;
      m.soil_moist_depth_cm = d;
      q = head * k / d * dt / 3600.0;
      break;
    }
    case exchange_form::richards:
      if (m.gw_simulation_on)
        q = head * dt / m.gw_interval_s * m.gw_porosity[i];
      else
        q = head * m.avgks[i] / m.totaldz[i] * dt / 3600.0;
      break;
  }
  // Without a simulated water table only the Richards columns let water go down.
  if (!m.gw_simulation_on && form != exchange_form::richards && q < 0.0) q = 0.0;
  return q;
}

bool exchange_inputs_fit(const model_state& m, exchange_form form) {
  const size_t size = size_t(m.cell_count) + 1;
  if (m.yes_exfil.size() < size || m.elevgw.size() < size || m.elevation.size() < size ||
      m.overland.ov_depth.size() < size)
    return false;
  switch (form) {
    case exchange_form::redistribution:
      return m.ks_cell.size() >= size;
    case exchange_form::layered:
      return true;
    case exchange_form::richards:
      return m.gw_simulation_on ? m.gw_porosity.size() >= size
                                : m.avgks.size() >= size && m.totaldz.size() >= size;
  }
  return false;
}

// The constituents travel with the water the table trades with the surface: water rising from
// the aquifer brings the groundwater's concentration, water leaking down takes the surface
// water's. The overland mass update books the mass (negative when it leaves) as exfiltration.
void exchange_constituent_mass(model_state& m, int i, double volume) {
  if (volume == 0.0) return;
  for (int k = 1; k <= m.num_constituents; k++) {
    if (int(m.constituent_type[k]) == 3) continue;
    double* mass = checked_array_2d_row(m.ov_exfil_mass_step, k);
    if (!mass || i > m.ov_exfil_mass_step.row_length) continue;
    double conc = 0.0;
    if (volume < 0.0) {
      const double* surface = checked_array_2d_row(m.ov_conc, k);
      conc = surface && i <= m.ov_conc.row_length ? surface[i] : 0.0;
    } else if (k <= m.gw_cell_conc.rows() && i <= m.gw_cell_conc.cols()) {
      conc = m.gw_cell_conc[k][i];
    }
    mass[i] += volume * conc;
  }
}

}  // namespace

bool frozen_ground_sealed(const model_state& m) {
  return m.long_term_cfgi_on && m.cfgi_cell.size() == size_t(m.cell_count) + 1;
}

void surface_groundwater_exchange(model_state& m, exchange_form form, double dt) {
  const int n = m.cell_count;
  const size_t size = size_t(n) + 1;
  if (!exchange_inputs_fit(m, form)) {
    stop_run(
                      "The exchange between the water table and the surface needs the water table and soil of every cell.\n");
    return;
  }
  const double area = m.cell_size * m.cell_size;
  const bool blocked = m.ovr_flow_block && m.ovr_flow_block_value1.size() > size_t(m.cell_count);
  for (int i = 1; i <= n; i++) {
    const int flag = m.yes_exfil[i];
    if (form == exchange_form::richards ? flag != 1 : flag < 1) continue;
    if (in_any_lake(m, i)) continue;
    double q = exchange_depth(m, form, i, dt);
    const bool boundary = holds_head_boundary(m, i);
    if (-q > m.overland.ov_depth[i]) {
      q = -m.overland.ov_depth[i];
      if (boundary)
        head_boundary_gain(m, m.overland.ov_depth[i] * area);
      else
        take_all_cell_water(m, i);
    } else if (boundary) {
      head_boundary_loss(m, q * area);
    } else {
      give_cell_water(m, i, q);
    }
    if (blocked && m.ovr_flow_block_value1[i] < 1.0) q *= 1.0 - m.ovr_flow_block_value1[i];
    m.exfiltrated_volume_total += q * area;
    // The simulated aquifer gives what rose to the surface and takes what leaked down, at its
    // next step.
    if (m.gw_simulation_on) aquifer_exchange_with_surface(m, i, q);

    const double volume = q * area;
    const bool soil_transport = m.soil_con_trans != 0;
    if (soil_transport && (form != exchange_form::richards || m.overland_transport_on)) {
      size_for(m.soil_gw_volume_cell, size);
      m.soil_gw_volume_cell[i] += volume;
    } else if (m.overland_transport_on && !soil_transport && m.water_table_flag) {
      exchange_constituent_mass(m, i, volume);
    }
  }
}

namespace {

// Books the depth infiltrated since the last update into the run's totals.
void book_infiltration(model_state& m) {
  const int n = m.cell_count;
  if (m.infil_depth.size() != size_t(n) + 1) return;
  const size_t size = size_t(n) + 1;
  size_for(m.infil_depth_prev, size);
  size_for(m.cum_infil_depth, size);
  if (m.soil_moisture_accounting_on) size_for(m.sm_infil_depth, size);
  if (m.overland_transport_on) size_for(m.ov_infil_volume, size);
  const double area = m.cell_size * m.cell_size;
  const bool blocked = m.ovr_flow_block && m.ovr_flow_block_value1.size() > size_t(m.cell_count);
  const std::array<double, 2> sums = parallel_cell_sums<2>(n, [&](int i) -> std::array<double, 2> {
    const double d = m.infil_depth[i] - m.infil_depth_prev[i];
    double v = d * area;
    if (blocked && m.ovr_flow_block_value1[i] < 1.0) v *= 1.0 - m.ovr_flow_block_value1[i];
    m.cum_infil_depth[i] += d;
    // The soil lies under the whole cell: what the open share took spreads over all of it.
    if (m.soil_moisture_accounting_on) m.sm_infil_depth[i] += d * open_share(m, i);
    if (m.overland_transport_on) m.ov_infil_volume[i] += v;
    m.infil_depth_prev[i] = m.infil_depth[i];
    return {v, d};
  });
  const double volume_sum = sums[0], depth_sum = sums[1];
  m.infil_volume_total += volume_sum;
  if (m.sacramento_flag) m.sac_infil_depth_sum += depth_sum;
  if (m.conceptual_gw_flag) m.cgw_infil_depth_sum += depth_sum;
}

// Some cell outside the lakes still holds water, as the overland phase scans the land.
bool water_stands_on_land(const model_state& m) {
  const std::array<double, 1> wet =
      parallel_cell_sums<1>(m.cell_count, [&](int i) -> std::array<double, 1> {
        return {!in_any_lake(m, i) && m.overland.ov_depth[i] > 1e-16 ? 1.0 : 0.0};
      });
  return wet[0] > 0.0;
}

}  // namespace

bool soil_may_sleep(model_state& m) {
  if (!m.soil_moisture_accounting_on || m.overland.ov_water_present || m.exfil_on || event_open(m)) return false;
  // The overland phase went idle over water that stood without flowing and no longer scans the
  // land; once that water has infiltrated or evaporated the land is dry, and the soil must not
  // wait for the next storm to see it.
  if (m.overland.ov_water_on_land && !water_stands_on_land(m)) land_has_dried(m);
  return !m.overland.ov_water_on_land;
}

void soil_sleeps(model_state& m) {
  if (method_keeps(m).redistributing_profile) m.inf_redist_initialized = 0;
}

bool infiltrate(model_state& m) {
  if (!clock_due(m, m.infil_next_time)) return false;
  const double dt = (m.cur_julian - m.infil_last_time) * 86400.0;
  if (m.infiltration->step && !m.infiltration->step(m, dt)) return false;
  book_infiltration(m);
  return true;
}

}  // namespace pluvo
