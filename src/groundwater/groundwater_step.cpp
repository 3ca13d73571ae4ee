// The groundwater phase: books the channel exchange gathered since the last update, sets the
// storage coefficients, advances the aquifer, lets the soil column follow the water table, keeps
// the aquifer totals and, while the channels are not routed, applies the stream and lake
// exchange to the channel network itself.
#include <algorithm>
#include <cmath>
#include <vector>

#include "channel/channel_services.hpp"
#include "common/console.hpp"
#include "common/error_state.hpp"
#include "groundwater/groundwater_phases.hpp"
#include "groundwater/groundwater_solver.hpp"
#include "groundwater/korp_linkage.hpp"
#include "output/end_event.hpp"
#include "output/xy_boundaries.hpp"
#include "overland/overland_water.hpp"
#include "record/model_state.hpp"
#include "soil/soil_services.hpp"

namespace pluvo {

namespace {

// Adds a signed exchange volume (positive from the aquifer) to the pair of totals it belongs to.
void book_signed(double v, double& from_aquifer, double& from_aquifer_total, double& to_aquifer,
                 double& to_aquifer_total) {
  if (v >= 0.0) {
    from_aquifer += v;
    from_aquifer_total += v;
  } else {
    to_aquifer += -v;
    to_aquifer_total += -v;
  }
}

void book_channel_exchange(model_state& m) {
  if (m.stream_loss_on && m.cell_stream_exchange_volume.size() > size_t(m.cell_count))
    for (int c = 1; c <= m.cell_count; c++)
      if (m.gwbound[size_t(c)] == gw_stream_cell)
        book_signed(m.cell_stream_exchange_volume[size_t(c)], m.gw_to_chan_volume, m.gw_to_river_total,
                    m.chan_to_gw_volume, m.river_to_gw_total);
  // Every cell's: one that left its lake since it seeped still hands the aquifer what it seeped.
  if (m.lakes_on && m.lake_gw_exchange_on == 1 && m.lake_source.size() > size_t(m.cell_count))
    for (int c = 1; c <= m.cell_count; c++)
      book_signed(m.lake_source[size_t(c)], m.gw_to_lake_volume, m.gw_to_lake_total, m.lake_to_gw_volume,
                  m.lake_to_gw_total);
}


// Specific yield from the soil above the water table.
void set_storage_coefficients(model_state& m) {
  for (int c = 1; c <= m.cell_count; c++) {
    const size_t i = size_t(c);
    double depth = 0.0, top = 0.0;
    soil_column_depths(m, c, depth, top);
    const double z = m.elevation[i] - m.elevgw[i];
    double s = 1.0;
    if (z > 0.0) {
      if (z > depth / 100.0)
        s = m.gw_porosity[i];
      else
        s = soil_porosity_above_table(m, c, top <= m.sm_depth_cell[i]);
    }
    if (s <= 0.0) {
      s = m.gw_porosity[i];
      if (!m.silent_mode) message_out("there is a problem with groundwater storage term");
    }
    m.gw_storage_coeff[i] = s;
  }
}

// The aquifer takes what left the bottom of cell c's soil since its last step, cm.
double take_recharge(model_state& m, int c) {
  const double cm = take_downward_water(m, c, cell_area(m));
  const double v = cm / 100.0 * cell_area(m);
  m.gw_recharge_total += v;
  // A held head takes what reaches it, so the soil's and the aquifer's books hold one figure: the
  // water leaves through the boundary, booked there by a fixed head, unbooked by a held one.
  if (gw_held_cell(m, c)) m.gw_net_source_total += v;
  if (m.gwbound[size_t(c)] == gw_fixed_head) m.gw_head_bound_flux -= v;
  return cm;
}

void book_recharge(model_state& m, int c) {
  const size_t i = size_t(c);
  const double cm = take_recharge(m, c);
  if (m.gwbound[i] != gw_fixed_head && i < m.gw_recharge_cum.size()) m.gw_recharge_cum[i] += cm;
}

bool may_exfiltrate(const model_state& m, int c) {
  const size_t i = size_t(c);
  if (!m.lakes_on && !m.overland_lake_map_flag) return true;
  if (in_channel_lake(m, i)) return false;
  if (m.overland_lake_map_flag && i < m.overland.oland_lake_mask.size() && m.overland.oland_lake_mask[i] > 0) return false;
  return true;
}

// The soil column follows the water table; the aquifer books the zone that changed hands and the
// water reaching the surface.
void let_column_follow(model_state& m, int c) {
  const size_t i = size_t(c);
  const water_table_follow f = follow_water_table(m, c, m.elevgw[i] - m.gw_head_old[i], may_exfiltrate(m, c));
  // The ground below the column keeps its share of the zone the table left (or gives it back as
  // the table rises): soil water, handed over with the column's own so both sides book it once.
  if (f.below_column) add_unsat_downward_flux(m, c, f.exchange_m * m.gw_inf_redist_theta[i] * 100.0);
  if (f.exfiltrates) m.gw_exfil_seen = 1;
}

bool head_is_real(int c, double h) {
  if (!std::isnan(h)) return true;
  stop_run("A non-real value for the groudwater head was detected for in cell %d after running the groundwater flow "
           "routine.\n",
           c);
  return false;
}

// Where the table moved inside the soil column the aquifer's store, reckoned at its porosity,
// changed by more (or less) than the sources gave: the column gives (or takes up) the
// difference. What a column cannot give, the aquifer does not gain.
void hand_porosity_gap(model_state& m, int c) {
  const size_t i = size_t(c);
  if (gw_held_cell(m, c)) return;
  const double area = m.gw_cell_width_x[i] * m.gw_cell_width_y[i];
  const double gap = (m.gw_porosity[i] - m.gw_storage_coeff[i]) * (m.elevgw[i] - m.gw_head_old[i]) * area;
  if (gap == 0.0) return;
  const double given = hand_column_water_down(m, c, gap, area);
  m.gw_recharge_total += given;
  m.elevgw[i] -= (gap - given) / (m.gw_porosity[i] * area);
  m.gw_net_source_total -= gap - given;
}

bool solve_with_soil_moisture(model_state& m, double dt) {
  set_storage_coefficients(m);
  std::copy(m.elevgw.begin(), m.elevgw.end(), m.gw_head_old.begin());
  double gap = 0.0;
  const double volume = groundwater_solve(m, dt, gap);
  if (error_state.error_terminate) return false;
  // Where the table moves through the soil column or stands at the ground, its storage
  // coefficient is not the aquifer's porosity: the difference passes between the two domains.
  m.gw_net_source_total += volume + gap;
  for (int c = 1; c <= m.cell_count; c++) hand_porosity_gap(m, c);
  for (int c = 1; c <= m.cell_count; c++) {
    m.gw_unsat_exchange_cm[size_t(c)] = 0.0;
    book_recharge(m, c);
    if (!head_is_real(c, m.elevgw[size_t(c)])) return false;
  }
  for (int c = 1; c <= m.cell_count; c++) let_column_follow(m, c);
  return true;
}

bool solve_with_soil_profile(model_state& m, const soil_aquifer_coupling& soil, double dt) {
  double gap = 0.0;
  const double volume = groundwater_solve(m, dt, gap);
  if (error_state.error_terminate) return false;
  // Where the soil's saturated content and the aquifer's porosity differ, the store reckoned at
  // the porosity moves by more (or less) than the sources gave: the difference passes between
  // the two domains, and the aquifer books it with its inputs.
  m.gw_net_source_total += volume + gap;
  m.gw_recharge_total += gap;
  m.gw_input_total += gap;
  const bool linkage = m.permafrost_gipl_flag && !m.fr_lq_wat.empty() && !m.K_init.empty();
  for (int c = 1; c <= m.cell_count; c++) {
    const size_t i = size_t(c);
    soil.after_step(m, c);
    if (linkage)
      hydrocon_linkage(m, c, m.PHEAD[i], m.KHEAD[i], m.K_init[i], m.fr_lq_wat[i], m.numcells[i]);
    take_recharge(m, c);
  }
  if (m.gw_to_unsat_step_cm != 0.0) {
    const double v = m.gw_to_unsat_step_cm / 100.0 * cell_area(m);
    book_aquifer_water_to_columns(m, v);
    m.gw_input_total += v;
  }
  return true;
}

void book_step_totals(model_state& m, double dt) {
  const double area = cell_area(m);
  for (int c = 1; c <= m.cell_count; c++) {
    const size_t i = size_t(c);
    // Held cells take no sources, so nothing of theirs is booked as leakage or pumping.
    if (!gw_held_cell(m, c)) {
      m.gw_deep_leakage += dt * m.gw_bottom_leakage[i] * area;
      m.gw_pumping_total += dt * m.gw_well_rate[i] * area;
    }
    if (m.gwbound[i] == gw_fixed_head) m.gw_head_bound_flux += m.gw_flux[i];
    m.gw_flux[i] = 0.0;
    if (m.yes_exfil[i] == 1) m.gw_exfil_seen = 1;
  }
  // The surface and the water table trade water wherever the table has reached the ground.
  m.exfil_on = m.gw_exfil_seen;
}

// Water reaching the surface between events starts event stepping again at the current time
// (the scheduler moves the clocks); true when it does.
bool surface_wakes(model_state& m) {
  if (!m.gw_exfil_seen || event_open(m) || m.overland.ov_water_present) return false;
  water_wakes_surface(m);
  book_waiting_direct_evaporation(m, cell_area(m));
  return true;
}

bool exchange_while_routing_idle(model_state& m, double dt, groundwater_step_report& did) {
  if (!m.channel_routing->routes_network || !(m.stream_loss_on || m.lake_gw_exchange_on) || m.external_channel_inflow_on != 0)
    return true;
  if (!exchange_with_aquifer_unrouted(m, dt)) return false;
  if (m.stream_gw_exchange_state == 1) {
    std::fill(m.cell_stream_exchange_volume.begin(), m.cell_stream_exchange_volume.end(), 0.0);
    did.channels_woke = true;
  }
  return true;
}

// The heads of the XY boundary input, with the water they add and remove.
void impose_xy_heads(model_state& m) {
  const xy_input& xy = m.xybdy_inputs;
  if (xy.gwpts.empty() && xy.gwInterpPts.empty()) return;
  double gain = 0.0, loss = 0.0;
  // The water a head adds or removes is booked at the cell's storage coefficient, which the
  // first step has not set yet.
  if (m.soil_moisture_accounting_on) set_storage_coefficients(m);
  apply_gw_xy_boundary(xy, m.elevgw.data(), m.gw_storage_coeff.data(), m.cell_size, gain, loss, m.cur_julian);
  m.xy_gw_gain += gain;
  m.xy_gw_loss += loss;
}

}  // namespace

double settle_waiting_exchange(model_state& m) {
  const aquifer_exchange p = pending_aquifer_exchange(m);
  m.gw_to_river_total += p.gw_to_chan;
  m.river_to_gw_total += p.chan_to_gw;
  m.gw_to_lake_total += p.gw_to_lake;
  m.lake_to_gw_total += p.lake_to_gw;
  const double taken = p.chan_to_gw - p.gw_to_chan + p.lake_to_gw - p.gw_to_lake;
  m.gw_net_source_total += taken;
  std::fill(m.cell_stream_exchange_volume.begin(), m.cell_stream_exchange_volume.end(), 0.0);
  std::fill(m.lake_source.begin(), m.lake_source.end(), 0.0);
  return taken;
}

groundwater_step_report step_groundwater(model_state& m) {
  groundwater_step_report did;
  if (m.gw_simulation_on != 1 || !clock_due(m, m.gw_next_time) ||
      m.snow_calibrate == 1)
    return did;
  size_groundwater_arrays(m);
  m.gw_exfil_seen = 0;
  const double dt = (m.gw_next_time - m.gw_last_time) * 86400.0;
  impose_xy_heads(m);
  book_channel_exchange(m);
  bool solved = true;
  if (const soil_aquifer_coupling& soil = *m.infiltration->aquifer; soil.ready(m)) {
    solved = solve_with_soil_profile(m, soil, dt);
    m.gw_step_toggle = m.gw_step_toggle == 1 ? 2 : 1;
  } else if (m.soil_moisture_accounting_on) {
    solved = solve_with_soil_moisture(m, dt);
    m.gw_step_toggle = m.gw_step_toggle == 1 ? 2 : 1;
  }
  if (!solved) return did;
  book_step_totals(m, dt);
  did.surface_woke = surface_wakes(m);
  if (!exchange_while_routing_idle(m, dt, did)) return did;
  if (m.stream_loss_on) add_stream_aquifer_rates(m, dt);
  did.taken = true;
  return did;
}

void link_gipl_layers(model_state& m) {
  if (!soil_layers_tie_permafrost_at_set_up(m)) return;
  for (int i = 1; i <= m.cell_count; ++i) node_linkage_ga(i, m);
}

}  // namespace pluvo
