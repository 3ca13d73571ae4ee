// The time-loop phases of the two pipe networks: the implicit superlink network and the
// explicit drain network, with the groundwater they take through leaky pipes.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "channel/channel_services.hpp"
#include "common/console.hpp"
#include "common/error_state.hpp"
#include "common/parallel_team.hpp"
#include "groundwater/groundwater_phases.hpp"
#include "groundwater/pipe_hydraulics.hpp"
#include "groundwater/superlink_solve.hpp"
#include "overland/overland_water.hpp"
#include "record/model_state.hpp"
#include "soil/soil_services.hpp"

namespace pluvo {

namespace {

// Codes read from row 0 of inlet_type, the row that holds junctions; rows 2 and up hold the nodes
// along a link. All three lie outside the 1 to 10 accepted by inlet_kind, so a junction with one
// of them gives water out and is skipped by the inlet loops.
constexpr int channel_outlet = 999;
constexpr int overland_outlet = 888;
constexpr int superlink_outlet = 666;

// Water a pipe network put on the plane starts the overland stepping again (the scheduler
// moves the clocks); true when it does.
bool surface_wakes(model_state& m) {
  // False here means the surface was already wet and nothing was changed, not that no water
  // arrived.
  if (m.overland.ov_water_present) return false;
  water_wakes_surface(m);
  keep_redistribution_state(m);
  return true;
}


// The tile water of one exchange leaves the aquifer in the next groundwater step.
double hand_tile_water_to_aquifer(model_state& m, std::vector<double>& rate, double dt) {
  // Turns the rate per second into a volume, so 0.002 over a 60 s step books 0.12 for the cell.
  // The rate is zeroed as it is booked, because a second call would otherwise count the same
  // exchange again.
  double total = 0.0;
  // Cells count from 1, so slot 0 stays unused. The size test makes an empty or short rate array
  // end the loop early.
  for (int c = 1; c <= m.cell_count && size_t(c) < rate.size(); c++) {
    const double v = dt * rate[size_t(c)];
    m.vol_tile_grid[size_t(c)] += v;
    total += v;
    rate[size_t(c)] = 0.0;
  }
  return total;
}

// The view holds pointers into the model state and owns nothing, so it must not outlive m. The two
// orifice arrays are attached only when superlink_c_opt is 1; otherwise those pointers keep the
// defaults of tile_network.
tile_network superlink_tiles(model_state& m) {
  tile_network t;
  t.net = &m.superlink_net;
  if (m.superlink_c_opt == 1) {
    t.otc_node = &m.otc_node;
    t.otc_pipe = &m.otc_pipe;
  }
  t.node_gnum = &m.superlink_node_gnum;
  t.tile_flow = &m.superlink_tile_flow;
  t.Q_tile_grid = &m.Q_tile_grid;
  return t;
}

tile_network drain_tiles(drain_network_record& d) {
  tile_network t;
  t.net = &d;
  t.node_gnum = &d.drain_node_gnum;
  t.tile_flow = &d.drain_tile_flow;
  t.Q_tile_grid = &d.drain_Q_tile_grid;
  return t;
}

// Water surface of a channel node, m.
double channel_surface(const model_state& m, int link, int node) {
  // Links and nodes share one flat array with chan_node_extent slots per link: with an extent of
  // 10, node 4 of link 3 sits at 34.
  const size_t key = size_t(link) * size_t(m.chan_node_extent) + size_t(node);
  return m.chan_depth[key] + m.bel[key];
}

// One network's tile exchange of the step: groundwater into its leaky pipes, handed to the
// aquifer and added to the two totals. Whether water moved; false with an error set too.
bool exchange_tiles(model_state& m, tile_network t, double dt, int32_t& active, double& event_total,
                    double& run_total) {
  // Cleared first, so a run without a water table reports no exchange. For the drain network this
  // is the flag that decides whether drain_network_flows adds the tile flow.
  active = 0;
  if (m.water_table_flag) {
    active = gw_tile_drain_flux(m, t);
    // Leaves before the booking, so a failed exchange adds nothing to the aquifer or to the
    // totals.
    if (error_state.error_code > 0) return false;
  }
  const double v = hand_tile_water_to_aquifer(m, *t.Q_tile_grid, dt);
  event_total += v;
  run_total += v;
  return true;
}

bool inlet_kind(int kind) { return kind >= 1 && kind <= 10; }

// A dormant network wakes when one of its inlets has water to take or a leaky pipe lies below
// the water table.
bool superlink_has_work(const model_state& m) {
  const pipe_network_record& net = m.superlink_net;
  // Cell 0 stands for no cell, and a film of 1e-8 or less does not count as water.
  const auto wet = [&](int cell) { return cell >= 1 && m.overland.ov_depth[size_t(cell)] > 1e-8; };
  for (int j = 1; j <= net.junctions; j++)
    if (inlet_kind(net.inlet_type[0][j]) && size_t(j) < m.superlink_junc_gnum.size() &&
        wet(m.superlink_junc_gnum[size_t(j)]))
      return true;
  for (int l = 1; l <= net.links; l++)
    for (int k = 2; k <= m.superlink_cnodes[size_t(l)] && k <= m.superlink_node_gnum.rows(); k++)
      if (inlet_kind(net.inlet_type[k][l]) && wet(m.superlink_node_gnum[k][l])) return true;
  // The comparison is with the water surface inside the pipe, not with its invert. With an invert
  // at 100.0 and 0.3 of water, a table at 100.2 does not wake the network, but one at 100.4 does.
  if (m.leaky_pipes_on && m.water_table_flag && !m.elevgw.empty())
    for (int i = 1; i <= net.gpi_num_cells; i++)
      for (int e = 1; e <= net.gpi_ncellsingrid[size_t(i)]; e++) {
        const int l = net.gpi_link[i][e], k = net.gpi_node[i][e], c = net.gpi_gnum[i][e];
        if (m.elevgw[size_t(c)] > net.slink_node_Zinv[k][l] + net.slink_node_depth[k][l]) return true;
      }
  return false;
}


// The sediment the overland water carried into the network leaves its cell with it.
void carry_sediment_into_network(model_state& m, const std::vector<double>& depth_before, double cell_area) {
  // Sediment leaves in proportion to the water. A 900 m2 cell that held 0.01 m had 9 m3; if 3 m3
  // went into the network, a third of each class goes with it.
  ov_sed_record& s = *m.ov_sed;
  const size_t cells = size_t(m.cell_count) + 1;
  for (int c = 1; c <= m.cell_count; c++) {
    double& v = m.ov_to_superlink_cell_volume[size_t(c)];
    if (v > 1e-16) {
      m.sed_water_to_superlinks += v;
      const double held = cell_area * depth_before[size_t(c)];
      // Capped at 1 so that no more than the whole stock can leave. A cell that was dry before the
      // solve has no ratio to form and gives up everything.
      const double f = held > 0.0 ? std::min(1.0, v / held) : 1.0;
      for (int k = 1; k <= s.num_sed_classes; k++) {
        const size_t at = s.cell_class_layer(c, k, 2);
        if (at >= s.vol_sed.size()) break;
        const double moved = std::max(0.0, f * s.vol_sed[at]);
        s.vol_sed[at] -= moved;
        if (size_t(k) * cells + size_t(c) < s.ov_superlink_sed.size()) s.ov_superlink_sed[size_t(k) * cells + size_t(c)] += moved;
      }
    }
    // Cleared for cells under the threshold too, so small remainders do not build up over the
    // steps.
    v = 0.0;
  }
}


// Superjunction flows into the channels: their totals, then cleared for the next step.
void book_superlink_outflow(model_state& m) {
  // An array not yet sized for the junctions means there is nothing to book or clear.
  const int n = m.superlink_net.junctions;
  if (n <= 0 || m.superlink_chan_con_flow.size() <= size_t(n)) return;
  // With a release setting of 1, route_superlink has already added the channel volume to the same
  // two totals, so adding it here would count it twice.
  const bool count = m.high_head_release != 1;
  const std::array<double, 1> s = parallel_cell_sums<1>(n, [&](int j) {
    const bool to_channel = count && j <= m.superlink_net.inlet_type.cols() && m.superlink_net.inlet_type[0][j] == 999;
    return std::array<double, 1>{to_channel ? m.superlink_chan_con_flow[size_t(j)] : 0.0};
  });
  m.superlink_to_chan_total += s[0];
  m.superlink_to_chan_volume += s[0];
  double* flow = m.superlink_chan_con_flow.data();
  // Clears every junction, whether or not its amount was counted above.
  parallel_for_cells(n, [=](int j) { flow[j] = 0.0; });
}

// What the drain junctions delivered to the channels: booked here unless the drain step books
// it (HIGH_HEAD_RELEASE), then cleared.
void book_drain_outflow(model_state& m) {
  drain_network_record& d = *m.drain_net;
  // The same split as for the superlinks: with a release setting of 1 route_drain_network adds
  // these volumes to the totals, and this function just clears them.
  const bool count = m.high_head_release != 1;
  for (int j = 1; j <= d.junctions && size_t(j) < d.junc_chan_volume.size(); j++) {
    if (count) {
      m.drain_to_chan_total += d.junc_chan_volume[size_t(j)];
      m.drain_to_chan_volume += d.junc_chan_volume[size_t(j)];
    }
    d.junc_chan_volume[size_t(j)] = 0.0;
  }
}

}  // namespace

void fill_superlink_outputs(model_state& m) {
  const pipe_network_record& net = m.superlink_net;
  m.superjunction_flow = m.sjunc_ext_inflow;
  m.superlink_node_flow = net.Q_node;
  m.superlink_pipe_flow = m.superlink_work.Q;
  // Head is invert plus depth. The inverts are copied first and the depths added for nodes 1 to
  // cnodes + 1, so slots beyond a link's last node keep the bare invert.
  m.superlink_node_head = net.slink_node_Zinv;
  for (int l = 1; l <= net.links; l++)
    for (int k = 1; k <= m.superlink_cnodes[size_t(l)] + 1; k++)
      m.superlink_node_head[k][l] += net.slink_node_depth[k][l];
}

bool superlink_wakes(model_state& m) {
  // The call count rises after a successful solve in route_superlink, so a count of 0 keeps a
  // network that has not yet solved from being woken here. The scan for work comes last because it
  // is the costly test.
  if (m.superlink_running || m.superlink_call_count == 0 || !superlink_has_work(m)) return false;
  m.superlink_running = 1;
  return true;
}

void note_outfall_channel_heads(model_state& m) {
  const pipe_network_record& net = m.superlink_net;
  // Without network routing in the channels the boundary heads are left as they are.
  if (!m.channel_routing->routes_network) return;
  for (int j = 1; j <= net.junctions; j++) {
    if (net.inlet_type[0][j] != channel_outlet) continue;
    // Sized at the first channel outfall found. The assign wipes the whole array, which does no
    // harm because later outfalls then find it large enough and just fill their own slot.
    if (m.sjunc_bound_head.size() <= size_t(j)) m.sjunc_bound_head.assign(size_t(net.junctions) + 1, 0.0);
    m.sjunc_bound_head[size_t(j)] =
        channel_surface(m, m.superlink_chan_con_link[size_t(j)], m.superlink_chan_con_node[size_t(j)]);
  }
}

// One superlink step: boundary heads, tile exchange and minimum depths first, then the solve, then
// the bookings and the sleep test. Every early return leaves taken false, which tells the caller
// that no step was made.
pipe_step_report route_superlink(model_state& m) {
  pipe_step_report did;
  pipe_network_record& net = m.superlink_net;
  if (!m.superlink_running || !clock_due(m, m.superlink_next_time)) return did;
  // Clock times are in days, so a gap of 0.01 becomes 864 s. The step covers all the time since
  // superlink_last_time, which is not advanced here.
  const double dt = (m.cur_julian - m.superlink_last_time) * 86400.0;
  // Written as a negation so that a NaN step is turned away as well as a zero or negative one.
  if (!(dt > 0.0)) return did;
  const double cell_area = m.cell_size * m.cell_size;
  std::vector<double> depth_before;
  // The depths have to be copied before the solve, since the sediment share is measured against
  // the water a cell held beforehand.
  if (m.soil_erosion_flag && m.ov_sed) depth_before = m.overland.ov_depth;
  note_outfall_channel_heads(m);
  if (m.leaky_pipes_on && !m.Q_tile_grid.empty() &&
      !exchange_tiles(m, superlink_tiles(m), dt, m.superlink_tile_active, m.gw_to_tile_volume, m.gw_to_tile_total))
    return did;
  // Nodes enter the solve with at least 0.0001 of depth, the end node at cnodes + 1 included, so a
  // dry pipe is not handed over with zero depth.
  for (int l = 1; l <= net.links; l++)
    for (int k = 1; k <= m.superlink_cnodes[size_t(l)] + 1; k++)
      if (net.slink_node_depth[k][l] < 0.0001) net.slink_node_depth[k][l] = 0.0001;
  // Both flags are read after the solve to wake the surface and the channels, so values from the
  // previous step must not survive.
  m.superlink_ov_flag = 0;
  m.superlink_active = 0;
  superlink_volumes out;
  const int result = solve_superlink_network(m, dt, out);
  if (result != 0) {
    // An error code already set by the solver is kept; 4000 fills in when there is none.
    if (error_state.error_code == 0) set_error(4000);
    return did;
  }
  m.superlink_call_count += 1;
  m.superlink_volume = out.stored;
  m.ov_to_superlink_volume += out.ov_taken;
  m.ov_to_superlink_total += out.ov_taken;
  const bool release = m.high_head_release == 1;
  // In the other settings book_superlink_outflow adds the channel water later.
  if (release) {
    m.superlink_to_chan_volume += out.to_channels;
    m.superlink_to_chan_total += out.to_channels;
  }
  drain_network_record* d = m.storm_drain_flag && m.drain_net ? m.drain_net.get() : nullptr;
  for (int j = 1; j <= net.junctions; j++) {
    const size_t j_ = size_t(j);
    // With release on, any junction can have sent water up to the surface, so all are counted;
    // otherwise just the overland outfalls are. The volume is cleared in both cases.
    if (release || net.inlet_type[0][j] == overland_outlet) {
      m.superlink_to_ov_volume += m.sjunc_ov_volume[j_];
      m.superlink_to_ov_total += m.sjunc_ov_volume[j_];
    }
    m.sjunc_ov_volume[j_] = 0.0;
    // The drain network adds volumes here over its own steps, and this step books and empties
    // them. The pointer d is null when the drains are off.
    if (d && j_ < d->q_to_superlink.size()) {
      m.drain_to_superlink_volume += d->q_to_superlink[j_];
      m.drain_to_superlink_total += d->q_to_superlink[j_];
      d->q_to_superlink[j_] = 0.0;
    }
  }
  fill_superlink_outputs(m);
  did.taken = true;
  if (m.superlink_ov_flag) did.surface_woke = surface_wakes(m);
  if (m.superlink_active) did.channels_woke = channel_inflow_starts(m);
  // The network sleeps when the surface is dry and still, no rain falls, no pipes leak, and little
  // water is left. With 5000 of rain the limit is 5, so 4 in store lets it sleep and 6 keeps it
  // running. With practically no rain the store is not looked at.
  if (m.continuous_run_on && !m.overland.ov_water_present && !m.overland.ov_flow_present && !m.rain_on &&
      (m.rain_to_overland_volume < 1e-8 || 0.001 * m.rain_to_overland_volume > out.stored) && !m.leaky_pipes_on) {
    m.superlink_running = 0;
    did.sleeps = true;
  }
  // Both branches end with the per-cell volumes at zero, ready for the next solve.
  if (m.soil_erosion_flag && m.ov_sed)
    carry_sediment_into_network(m, depth_before, cell_area);
  else
    std::fill(m.ov_to_superlink_cell_volume.begin(), m.ov_to_superlink_cell_volume.end(), 0.0);
  return did;
}

// An explicit pass: inlets and tiles load the junctions, the links move the flow downstream, and
// the outlets then hand it over as volumes. Returns -1 when an overland or superlink outlet
// carries NaN, otherwise 0.
int drain_network_flows(model_state& m, drain_network_record& d, double dt) {
  const double a = m.cell_size * m.cell_size;
  const int release = m.high_head_release;
  // A positive volume enters the network and a negative one rises back out. For example, -0.9 on a
  // 900 m2 cell returns 0.001 of depth and adds 0.9 to the junction's overland volume.
  const auto book_inlet = [&](int cell, double volume, int release_junction) {
    d.cell_net_volume[size_t(cell)] += volume;
    if (volume < -1e-16) {
      // Released water goes back onto the cell it rose through.
      give_cell_water(m, cell, -volume / a);
      d.junc_ov_volume[size_t(release_junction)] -= volume;
      d.ov_flag = 1;
    }
  };
  for (int j = 1; j <= d.junctions; j++) {
    const size_t j_ = size_t(j);
    // Reset ahead of the skip, so a junction with a dry inlet does not carry last step's flow.
    d.junc_Q[j_] = 0.0;
    const int cell = d.drain_junc_gnum[j_];
    const int kind = d.inlet_type[0][j];
    if (cell < 1 || !inlet_kind(kind) || !(m.overland.ov_depth[size_t(cell)] > 1e-8)) continue;
    double volume = 0.0;
    d.junc_Q[j_] = inlet_flow(kind, release, d.junc_head[j_], d.sjunc_ground_elev[j_], d.sjunc_invert_elev[j_],
                              d.sjunc_area[j_], dt, m, cell, a, d.sjunc_grate_sidelength[j_], d.sjunc_grate_dia[j_],
                              volume);
    book_inlet(cell, volume, j);
  }
  // Leakage along a whole link is put in at its upstream junction, and the link loop below then
  // carries it down. It is zeroed once added, so it enters one time.
  if (d.tile_active)
    for (int l = 1; l <= d.links; l++)
      for (int k = 1; k <= d.drain_tile_flow.rows(); k++) {
        d.junc_Q[size_t(d.us_junc[size_t(l)])] += d.drain_tile_flow[k][l];
        d.drain_tile_flow[k][l] = 0.0;
      }
  for (int l = 1; l <= d.links; l++)
    for (int k = 2; k <= d.nnodes[size_t(l)]; k++) {
      const int cell = d.drain_node_gnum[k][l];
      const int kind = d.inlet_type[k][l];
      if (cell < 1 || !inlet_kind(kind) || !(m.overland.ov_depth[size_t(cell)] > 1e-16)) continue;
      double volume = 0.0;
      d.Q_node[k][l] = inlet_flow(kind, release, d.slink_node_Zinv[k][l] + d.slink_node_depth[k][l],
                                  d.node_ground_elev[k][l], d.slink_node_Zinv[k][l], d.As[k][l], dt, m, cell, a,
                                  d.grate_sidelength_node[k][l], d.grate_dia_node[k][l], volume);
      book_inlet(cell, volume, d.ds_junc[size_t(l)]);
      // Water taken along a link joins at the downstream junction, because it never passes the
      // upstream one.
      d.junc_Q[size_t(d.ds_junc[size_t(l)])] += d.Q_node[k][l];
    }
  // Link order matters: links feeding a junction must come before the link leaving it. With
  // inflows 2, 1 and 0 at junctions A, B and C, taking A-B then B-C brings 3 to C; the reverse
  // order brings 1 to C and leaves 2 at B.
  for (int l = 1; l <= d.links; l++) {
    const size_t us = size_t(d.us_junc[size_t(l)]), ds = size_t(d.ds_junc[size_t(l)]);
    d.junc_Q[ds] += d.junc_Q[us];
    const int kind = d.inlet_type[0][int(us)];
    if (kind != channel_outlet && kind != overland_outlet) d.junc_Q[us] = 0.0;
  }
  for (int j = 1; j <= d.junctions; j++) {
    const size_t j_ = size_t(j);
    const double v = dt * d.junc_Q[j_];
    const int kind = d.inlet_type[0][j];
    if (kind == channel_outlet) {
      d.junc_chan_volume[j_] += v;
      if (v > 1e-8) d.chan_flag = 1;
      if (v < -1e-8)
        message_out("Flow from drain junction %ld to channel node %ld is negative \nCheck your drain network \n \n",
                    long(j), long(d.chan_con_node[j_]));
    } else if (kind == overland_outlet) {
      const int cell = d.drain_junc_gnum[j_];
      // Tested first because NaN fails both v >= 0 and v < 0, and would otherwise pass without a
      // message.
      if (std::isnan(v)) {
        message_out("Flow from drainage junction %ld to overland cell %ld is NaN \nCheck your drainage network \n \n",
                    long(j), long(cell));
        report_code(300);
        return -1;
      }
      if (v >= 0.0 && cell >= 1) {
        give_cell_water(m, cell, v / a);
        d.junc_ov_volume[j_] += v;
        // Water given back lowers the cell's net intake, which route_drain_network totals after
        // the pass. A negative flow is reported but not drawn from the cell.
        d.cell_net_volume[size_t(cell)] -= v;
      } else if (v < 0.0) {
        message_out("Flow from drain junction %ld to overland cell %ld is negative \nCheck your drain network \n \n",
                    long(j), long(cell));
      }
      if (v > 1e-16) d.ov_flag = 1;
    } else if (kind == superlink_outlet) {
      const int s = j_ < d.superlink_junc.size() ? d.superlink_junc[j_] : 0;
      if (std::isnan(v)) {
        message_out("Flow from drainage junction %ld to superlink junction %ld is NaN \n"
                    "Check both your drainage network \n \n",
                    long(j), long(s));
        report_code(300);
        return -1;
      }
      // Kept as a volume and added up, since several drain steps may pass before route_superlink
      // collects it.
      if (s >= 1 && size_t(s) < d.q_to_superlink.size()) d.q_to_superlink[size_t(s)] += v;
    }
  }
  return 0;
}

pipe_step_report route_drain_network(model_state& m) {
  pipe_step_report did;
  if (!m.storm_drain_flag || !m.drain_net || !clock_due(m, m.drain_next_time)) return did;
  drain_network_record& d = *m.drain_net;
  const double dt = (m.cur_julian - m.drain_last_time) * 86400.0;
  if (!(dt > 0.0)) return did;
  const size_t junctions = size_t(d.junctions) + 1;
  // Each on its own: a hotstart set aside part way may have sized some of them already.
  for (std::vector<double>* v : {&d.junc_Q, &d.junc_head, &d.chan_con_head, &d.junc_ov_volume, &d.junc_chan_volume})
    if (v->size() != junctions) {
      v->assign(junctions, 0.0);
      // Heads start at the junction invert, meaning an empty junction, instead of at zero
      // elevation.
      if (v == &d.junc_head)
        for (int j = 1; j <= d.junctions; j++) d.junc_head[size_t(j)] = d.sjunc_invert_elev[size_t(j)];
    }
  if (d.cell_net_volume.size() != size_t(m.cell_count) + 1) d.cell_net_volume.assign(size_t(m.cell_count) + 1, 0.0);
  if (m.channel_routing->routes_network)
    for (int j = 1; j <= d.junctions; j++) {
      if (d.inlet_type[0][j] != channel_outlet) continue;
      d.chan_con_head[size_t(j)] = channel_surface(m, d.chan_con_link[size_t(j)], d.chan_con_node[size_t(j)]);
    }
  if (d.leaky_pipes && !d.drain_Q_tile_grid.empty() &&
      !exchange_tiles(m, drain_tiles(d), dt, d.tile_active, m.gw_to_drain_tile_volume, m.gw_to_drain_tile_total))
    return did;
  // Cleared before the pass, which raises them when water reaches the surface or a channel.
  d.ov_flag = d.chan_flag = 0;
  if (drain_network_flows(m, d, dt) != 0) return did;
  const bool release = m.high_head_release == 1;
  for (int j = 1; j <= d.junctions; j++) {
    const size_t j_ = size_t(j);
    if (release) {
      m.drain_to_chan_volume += d.junc_chan_volume[j_];
      m.drain_to_chan_total += d.junc_chan_volume[j_];
    }
    if (release || d.inlet_type[0][j] == overland_outlet) {
      m.drain_to_ov_volume += d.junc_ov_volume[j_];
      m.drain_to_ov_total += d.junc_ov_volume[j_];
    }
    d.junc_ov_volume[j_] = 0.0;
  }
  for (int c = 1; c <= m.cell_count; c++) {
    double& v = d.cell_net_volume[size_t(c)];
    // Only a net loss of the cell counts as intake: one that gave 0.5 and got 0.2 back adds 0.3.
    if (v > 1e-16) {
      m.ov_to_drain_volume += v;
      m.ov_to_drain_total += v;
    }
    v = 0.0;
  }
  m.drain_junction_flow = d.junc_Q;
  did.taken = true;
  if (d.ov_flag) did.surface_woke = surface_wakes(m);
  if (d.chan_flag) did.channels_woke = channel_inflow_starts(m);
  // Sleep is only reported here, with no running flag to clear as the superlinks have. Any
  // junction still carrying more than 1e-8 keeps the drains awake.
  if (m.continuous_run_on && !m.overland.ov_water_present && !m.overland.ov_flow_present && !m.rain_on && !d.tile_active) {
    bool flowing = false;
    for (int j = 1; j <= d.junctions; j++) flowing = flowing || d.junc_Q[size_t(j)] > 1e-8;
    did.sleeps = !flowing;
  }
  return did;
}

// Both bookings zero the per-junction amounts, so this has to run after whatever still needs to
// read them.
void book_pipe_water_routed_by_channels(model_state& m) {
  if (m.storm_sewer_flag) book_superlink_outflow(m);
  if (m.storm_drain_flag && m.drain_net) book_drain_outflow(m);
}

}  // namespace pluvo
