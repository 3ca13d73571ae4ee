// The channel phase of the time loop: brings the grid's water into the stream nodes, routes the
// network over one channel interval and keeps the channel totals and clock.
#include <algorithm>
#include <cmath>

#include "channel/channel_phases.hpp"
#include "channel/channel_routines.hpp"
#include "channel/channel_services.hpp"
#include "channel/cross_sections.hpp"
#include "channel/explicit_routing.hpp"
#include "common/error_state.hpp"
#include "common/time_series.hpp"
#include "common/parallel_team.hpp"
#include "overland/overland_water.hpp"
#include "quality/quality_services.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// Moves what each lake took and gave since the last booking into the run's lake totals.
void book_lake_exchanges(model_state& m) {
  for (int k = 1; k <= m.nlakes; k++) book_lake_exchange(m, k);
}

void lakes_before_routing(model_state& m) {
  m.external_channel_inflow_on = 1;
  m.lake_exchange_seen = 0;  // of this update
  for (int k = 1; k <= m.nlakes; k++)
    if (m.lakes.lake_in_dv[size_t(k)] > 1e-16 || m.lakes.lake_out_dv[size_t(k)] > 1e-16) m.lake_exchange_seen = 1;
  book_lake_exchanges(m);
  update_lake_extent(m);
  if (m.lake_cells_unmarked) {
    for (int c = 1; c <= m.cell_count; c++)
      if (m.lake_mask[size_t(c)] > 0) m.new_flooded_grid[size_t(c)] = 1;
    m.lake_cells_unmarked = 0;
  }
  for (int k = 1; k <= m.nlakes; k++)
    if (m.lakes.lake_in_dv[size_t(k)] > 1e-16 || m.lakes.lake_out_dv[size_t(k)] > 1e-16) m.lake_exchange_seen = 1;
  book_lake_exchanges(m);
}

void lakes_after_routing(model_state& m) {
  m.lake_routing_active = 0;
  if (!m.lakes_on) return;
  for (int k = 1; k <= m.nlakes; k++) {
    if (m.lakes.lake_in_dv[size_t(k)] > 1e-16 ||
        (m.lakes.lake_out_dv[size_t(k)] > 1e-16 && m.lakes.lake_volume[size_t(k)] > 1e-8))
      m.lake_routing_active = 1;
  }
  book_lake_exchanges(m);
}

// Without the aquifer model nothing consumes the exchanged volumes: they go to the run totals
// here (positive from the aquifer) and are cleared.
void book_aquifer_exchange_totals(model_state& m) {
  if (!(m.water_table_flag || m.stream_loss_on || m.lake_gw_exchange_on) || m.gw_simulation_on) return;
  const bool lakes = m.lakes_on && m.lake_gw_exchange_on && m.lake_source.size() > size_t(m.cell_count);
  // v goes to the first pair when it leaves the aquifer, to the second when it enters it.
  auto book = [](double& v, double& out, double& out_total, double& in, double& in_total) {
    (v >= 0.0 ? out : in) += std::fabs(v);
    (v >= 0.0 ? out_total : in_total) += std::fabs(v);
    v = 0.0;
  };
  for (int c = 1; c <= m.cell_count; c++) {
    const size_t i = size_t(c);
    if (i < m.cell_stream_exchange_volume.size())
      book(m.cell_stream_exchange_volume[i], m.gw_to_chan_volume, m.gw_to_river_total, m.chan_to_gw_volume,
           m.river_to_gw_total);
    // A cell that left its lake since it seeped is booked too: lake_source holds only lake seepage.
    if (lakes)
      book(m.lake_source[i], m.gw_to_lake_volume, m.gw_to_lake_total, m.lake_to_gw_volume, m.lake_to_gw_total);
  }
}

int outlet_key(const model_state& m) { return chan_key(m, m.nlinks, m.nx[m.nlinks]); }

// The imposed outlet stage: its change of storage leaves through the outlet node.
void impose_outlet_stage(model_state& m, double dt) {
  const size_t k = size_t(outlet_key(m));
  m.outlet_storage_flow = 0.0;
  if (m.bound_ts_on == 1) {
    const double a0 = m.area[k];
    set_outlet_boundary_depth(m);
    ex_section(m, 2, m.xsec_table_exceeded);
    m.outlet_storage_flow = (a0 - m.area[k]) * m.link_dx[m.nlinks] / dt;
  }
  m.qp[k] = m.outlet_storage_flow;
}

// Highest water surface of every node of one erodible break-point link.
void omp_node_max(model_state& m, int link) {
  const size_t base = size_t(m.bplink[link]) * size_t(m.chan_node_extent);
  const size_t row = size_t(chan_key(m, link, 0));
  double* top = m.max_yp.data() + base;
  const double* ws = m.yp.data() + row;
  parallel_for_cells(m.nx[link], [=](int n) { top[n] = std::fmax(top[n], ws[n]); });
}

void keep_maxima(model_state& m) {
  for (int l = 1; l <= m.nlinks; l++)
    if ((m.ltype[l] & ltype_breakpoint) && (m.ltype[l] & ltype_erodible) && !m.max_yp.empty()) omp_node_max(m, l);
  if (m.flood_stream_flag && !m.yp_max_flood.empty()) {
    for (int l = 1; l <= m.nlinks; l++)
      for (int n = 1; n <= m.nx1[l]; n++) {
        const size_t k = size_t(chan_key(m, l, n));
        m.yp_max_flood[k] = std::fmax(m.yp_max_flood[k], m.yp[k]);
      }
  }
}

// The water the router put into the nodes over the update from outside the grid: the point-input
// file, the nodes' POINTSOURCE series and the steady inflow at the head of every first-order link.
// Gains and sinks go to the balance's point totals (the series hold still while the clock does);
// the router books the withdrawals of the point inputs and series as it takes them, except at an
// outlet held at its stage, whose flow carries them.
void book_point_inputs(model_state& m, double dt) {
  double gain = 0.0, sink = 0.0;
  for (int l = 1; l <= m.nlinks; l++) {
    if (!routable_link(m, l)) continue;
    for (int n = 1; n <= m.nx[l]; n++) {
      const size_t k = size_t(chan_key(m, l, n));
      const bool held_outlet = n > 1 && m.head_bound_on == 1 && l == m.nlinks && n == m.nx[l];
      const auto book = [&](double q, bool router_books_sink) {
        if (q > 0.0)
          gain += q * dt;
        else if (!router_books_sink)
          sink += q * dt;
      };
      if (m.chan_point_input_on && k < m.chan_point_flow.size()) {
        book(m.chan_point_flow[k], !held_outlet);
        if (m.chan_con_trans_on && !m.chan_point_mass_flux.empty())
          for (int c = 1; c <= m.num_constituents && size_t(c) < m.pointconc.size(); c++)
            m.chan_point_mass_flux[c][int(k)] += m.pointconc[size_t(c)][k] * dt * m.chan_point_flow[k];
      }
      if (k < m.stream_pointsource.size() && m.stream_pointsource[k])
        book(time_series_value(m.cur_julian, m.stream_pointsource[k]), !held_outlet);
      if (n == 1 && m.ndep[l] == 0) book(m.first_order_inflow_q, false);
    }
  }
  m.stream_point_source_total += gain;
  m.stream_point_sink_total -= sink;
}

// Some node carries more than q (m3/s), either way.
bool any_node_flows(const model_state& m, double q) {
  for (int l = 1; l <= m.nlinks; l++) {
    if (!routable_link(m, l)) continue;
    for (int n = 1; n <= m.nx[l]; n++)
      if (std::fabs(m.qp[size_t(chan_key(m, l, n))]) > q) return true;
  }
  return false;
}

// Water put into the nodes from outside the grid now: a point input, a POINTSOURCE series or
// the steady inflow at the head of the first-order links.
bool outside_inflow_now(const model_state& m) {
  if (m.first_order_inflow_q != 0.0) return true;
  for (int l = 1; l <= m.nlinks; l++) {
    if (!routable_link(m, l)) continue;
    for (int n = 1; n <= m.nx[l]; n++) {
      const size_t k = size_t(chan_key(m, l, n));
      if (m.chan_point_input_on && k < m.chan_point_flow.size() && m.chan_point_flow[k] != 0.0) return true;
      if (k < m.stream_pointsource.size() && m.stream_pointsource[k] &&
          time_series_value(m.cur_julian, m.stream_pointsource[k]) != 0.0)
        return true;
    }
  }
  return false;
}

// A groundwater-paced interval, halved down to at most five loop steps.
double paced_interval(const model_state& m, double start) {
  if (m.chan_con_trans_on) return m.time_step;
  double s = start;
  while (s > 5.0 * m.time_step) s *= 0.5;
  return s;
}

// In a dry long-term period the channel interval follows what is left to route.
void control_long_term_interval(model_state& m, channel_step_report& did) {
  if (!m.continuous_run_on || m.overland.ov_water_present || m.overland.ov_flow_present || m.rain_on || m.superlink_active) return;
  if (m.lakes_on) {
    m.lake_water_present = 0;
    for (int k = 1; k <= m.nlakes; k++)
      if (m.lakes.lake_volume[size_t(k)] > 1e-16) m.lake_water_present = 1;
  }
  m.chan_volume_final = channel_link_volume(m, m.lakes_on);
  const bool flowing = any_node_flows(m, 1e-16);
  if (!(m.chan_volume_final < 0.01 * m.rain_to_overland_volume || m.rain_to_overland_volume < 1e-16 || !flowing))
    return;
  if (m.lake_routing_active) {
    did.pace = channel_pace::paced;
    did.interval_s = m.time_step;
  } else if (m.lake_exchange_seen) {
    did.pace = channel_pace::paced;
    did.interval_s = 5.0 * m.time_step;
  } else if ((m.lake_gw_exchange_on && m.lake_water_present) || m.lake_gw_seen == 1) {
    did.pace = channel_pace::paced;
    did.interval_s = paced_interval(m, m.gw_simulation_on ? m.gw_interval_s : 5.0 * m.time_step);
  } else if (m.stream_gw_exchange_state == 1) {
    did.pace = channel_pace::paced;
    did.interval_s = paced_interval(m, m.gw_interval_s);
  } else if (m.lake_water_present) {
    did.pace = channel_pace::hourly;
  } else if (m.outlet_discharge >= 1e-8 || any_node_flows(m, 1e-8) || outside_inflow_now(m)) {
    // Water still on its way to the outlet, or coming in from outside, is routed on.
  } else {
    m.external_channel_inflow_on = 0;
    did.pace = channel_pace::with_overland;
  }
}

}  // namespace

double channel_stored_volume(const model_state& m) { return channel_link_volume(m, m.lakes_on); }

void note_channel_water_for_balance(model_state& m) {
  const bool network = m.channel_routing->routes_network && m.nlinks > 0 && m.ltype.size() > size_t(m.nlinks);
  m.chan_volume_balanced = network ? channel_stored_volume(m) : 0.0;
}

bool channel_inflow_starts(model_state& m) {
  if (m.external_channel_inflow_on) return false;
  m.external_channel_inflow_on = 1;
  return true;
}

bool outside_inflow_wakes_channels(model_state& m) {
  if (!m.channel_routing->routes_network || m.nlinks < 1 || !m.continuous_run_on) return false;
  // Asleep: routing switched off, or its next update put off to a later event's start.
  const bool due_soon = m.chan_next_time <= m.cur_julian + m.step_interval + m.time_tolerance;
  if (m.external_channel_inflow_on && due_soon) return false;
  if (!outside_inflow_now(m)) return false;
  m.external_channel_inflow_on = 1;
  return true;
}

channel_step_report route_channels(model_state& m) {
  channel_step_report did;
  if (!clock_due(m, m.chan_next_time)) return did;
  if (m.snow_calibrate == 1 || !m.channel_routing->steps) return did;
  const double dt = m.cur_julian - m.chan_last_time > 1e-6 ? (m.cur_julian - m.chan_last_time) * 86400.0
                                                            : m.chan_interval_s;
  for (int l = 1; l <= m.nlinks; l++)
    for (int n = 1; n <= m.nx[l]; n++) {
      const size_t k = size_t(chan_key(m, l, n));
      m.area_old[k] = m.area[k];
    }
  if (m.overland.ov_water_on_land || m.overbank_flow_on || m.overbank_links_on) {
    // The lumped base flow reaches the totals through qlat in the routing, once.
    double sent_to_boundary = 0.0;
    const double base = compute_channel_lateral_inflow(m, dt, sent_to_boundary);
    if (m.sacramento_flag) m.sac_chan_inflow_total += base;
    m.external_channel_inflow_on = 1;
    head_boundary_loss(m, sent_to_boundary);
  }
  if (m.lakes_on) lakes_before_routing(m);
  m.outlet_step_volume = 0.0;
  if (m.channel_routing->routes_network && m.external_channel_inflow_on == 1) {
    if (m.head_bound_on) impose_outlet_stage(m, dt);
    if (error_state.error_terminate) return did;
    double superjunction = 0.0;
    double bound_gain = 0.0;
    double bound_loss = 0.0;
    const int result = ex_flow_route(m, dt, superjunction, bound_gain, bound_loss);
    if (result == -1) return did;
    m.stream_gw_exchange_state = result;
    head_boundary_gain(m, bound_gain);
    head_boundary_loss(m, bound_loss);
    m.chan_lat_net_total = m.chan_lat_in_volume + m.chan_lat_out_volume;
    book_point_inputs(m, dt);
    m.outlet_discharge = m.qp[size_t(outlet_key(m))];
    did.routed_network = true;
  }
  keep_maxima(m);
  lakes_after_routing(m);
  book_aquifer_exchange_totals(m);
  const double out = m.channel_routing->routes_network ? m.outlet_step_volume : dt * m.outlet_discharge;
  m.outlet_volume += out;
  m.outlet_volume_total += out;
  if (m.chan_con_trans_on) add_channel_outlet_volume(m, out);
  if (m.chan_sed_transport_on && m.ov_sed && m.ov_sed->sed_constituent_mode == 1) {
    channel_sediment_step(m, dt);
    if (error_state.error_terminate) return did;
  }
  std::fill(m.qlat.begin(), m.qlat.end(), 0.0);
  did.taken = true;
  // Kept current so that the end of an event and the end-of-runoff test read the water held now.
  m.chan_volume_final = channel_link_volume(m, m.lakes_on);
  control_long_term_interval(m, did);
  return did;
}

}  // namespace pluvo
