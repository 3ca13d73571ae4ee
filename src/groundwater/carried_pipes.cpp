// The groundwater family's pipe networks in the hotstart companions: the superlink network's
// depths, flows and heads with the solve's state, the drain network's junctions, and what each
// network holds for the overland plane, the channels or the aquifer until their next steps.
#include "groundwater/carried_pipes.hpp"

#include <utility>

#include "groundwater/superlink_solve.hpp"
#include "record/model_state.hpp"

namespace pluvo {

using namespace carried;

namespace {

void add_superlink_stores(model_state& m, std::vector<carried_store>& s) {
  pipe_network_record& net = m.superlink_net;
  // The solve lays out its arrays at its first call; laid out now, a take-up finds them sized.
  lay_out_superlink_solve(m);
  superlink_solve_work& w = m.superlink_work;
  s.push_back(value("superlink_call_count", m.superlink_call_count, 0, most_count));
  for (auto [name, v] : {std::pair{"superlink_running", &m.superlink_running},
                         {"superlink_tile_active", &m.superlink_tile_active},
                         {"superlink_active", &m.superlink_active}})
    s.push_back(value(name, *v, 0, 1));
  s.push_back(value("superlink_ov_flag", m.superlink_ov_flag, 0, 1));
  s.push_back(value("superlink_volume", m.superlink_volume, -most_water, most_water));
  s.push_back(value("superlink_initial_volume", m.superlink_initial_volume, -most_water, most_water));
  s.push_back(matrix_by_column("slink_node_depth", net.slink_node_depth, 0.0, most_water));
  s.push_back(matrix_by_column("Q_node", net.Q_node, -largest, largest));
  for (auto [name, v] : {std::pair{"sjunc_head", &m.sjunc_head}, {"sjunc_ext_inflow", &m.sjunc_ext_inflow},
                         {"sjunc_bound_head", &m.sjunc_bound_head},
                         {"superlink_chan_con_flow", &m.superlink_chan_con_flow},
                         {"sjunc_ov_volume", &m.sjunc_ov_volume},
                         {"ov_to_superlink_cell_volume", &m.ov_to_superlink_cell_volume}})
    s.push_back(list(name, *v, -largest, largest));
  for (auto [name, v] :
       {std::pair{"slw_a", &w.a}, {"slw_b", &w.b}, {"slw_c", &w.c}, {"slw_D", &w.D}, {"slw_E", &w.E}, {"slw_O", &w.O},
        {"slw_X", &w.X}, {"slw_Y", &w.Y}, {"slw_Z", &w.Z}, {"slw_T", &w.T}, {"slw_U", &w.U}, {"slw_V", &w.V},
        {"slw_W", &w.W}, {"slw_P", &w.P}, {"slw_ldepth", &w.ldepth}, {"slw_Q", &w.Q}, {"slw_A", &w.A},
        {"slw_hyd_R", &w.hyd_R}, {"slw_top_width", &w.top_width}, {"slw_wet_per", &w.wet_per},
        {"slw_n_veloc", &w.n_veloc}, {"slw_l_veloc", &w.l_veloc}, {"slw_C", &w.C}, {"slw_Ac", &w.Ac}, {"slw_F", &w.F}})
    s.push_back(matrix_by_column(name, *v, -largest, largest));
  for (auto [name, v] :
       {std::pair{"slw_Q_up", &w.Q_up}, {"slw_Q_dn", &w.Q_dn}, {"slw_z_up", &w.z_up}, {"slw_z_dn", &w.z_dn},
        {"slw_stored_volume", &w.stored_volume}, {"slw_end_area_dn", &w.end_area_dn}, {"slw_gamma_u", &w.gamma_u},
        {"slw_gamma_d", &w.gamma_d}, {"slw_k_u", &w.k_u}, {"slw_k_d", &w.k_d}, {"slw_zeta_u", &w.zeta_u},
        {"slw_zeta_d", &w.zeta_d}, {"slw_kappa", &w.kappa}, {"slw_alpha_u", &w.alpha_u}, {"slw_beta_u", &w.beta_u},
        {"slw_chi_u", &w.chi_u}, {"slw_alpha_d", &w.alpha_d}, {"slw_beta_d", &w.beta_d}, {"slw_chi_d", &w.chi_d},
        {"slw_fixed_head", &w.fixed_head}, {"slw_rhs", &w.rhs}, {"slw_S1", &w.S1}, {"slw_S2", &w.S2},
        {"slw_S3", &w.S3}, {"slw_S4", &w.S4}, {"slw_lu_scale", &w.lu_scale}})
    s.push_back(list(name, *v, -largest, largest));
  if (!m.superlink_tile_flow.empty())
    s.push_back(matrix_by_column("superlink_tile_flow", m.superlink_tile_flow, -largest, largest));
  s.push_back(list("Q_tile_grid", m.Q_tile_grid, -largest, largest));
}

void add_drain_stores(model_state& m, std::vector<carried_store>& s) {
  drain_network_record& d = *m.drain_net;
  const size_t junctions = size_t(d.junctions) + 1;
  for (auto [name, v] : {std::pair{"drain_junc_Q", &d.junc_Q}, {"drain_junc_head", &d.junc_head},
                         {"drain_chan_con_head", &d.chan_con_head}, {"drain_junc_ov_volume", &d.junc_ov_volume},
                         {"drain_junc_chan_volume", &d.junc_chan_volume}})
    s.push_back(list_of(junctions, name, *v, -largest, largest));
  s.push_back(list_of(size_t(m.cell_count) + 1, "drain_cell_net_volume", d.cell_net_volume, -largest, largest));
  s.push_back(list("drain_q_to_superlink", d.q_to_superlink, -largest, largest));
  if (!d.drain_tile_flow.empty())
    s.push_back(matrix_by_column("drain_tile_flow", d.drain_tile_flow, -largest, largest));
  s.push_back(list("drain_Q_tile_grid", d.drain_Q_tile_grid, -largest, largest));
  for (auto [name, v] : {std::pair{"drain_tile_active", &d.tile_active}, {"drain_ov_flag", &d.ov_flag},
                         {"drain_chan_flag", &d.chan_flag}})
    s.push_back(value(name, *v, 0, 1));
}

}  // namespace

void add_pipe_network_stores(model_state& m, std::vector<carried_store>& s) {
  if (m.storm_sewer_flag && m.superlink_net.links > 0) add_superlink_stores(m, s);
  if (m.storm_drain_flag && m.drain_net) add_drain_stores(m, s);
  // The tile water waiting for the aquifer's next step, of either network.
  if (m.leaky_pipes_on) s.push_back(list("vol_tile_grid", m.vol_tile_grid, -largest, largest));
  // What the networks took and gave since the event under way began: its books close with them.
  if (!m.storm_sewer_flag && !m.storm_drain_flag) return;
  for (auto [name, v] : {std::pair{"event_ov_to_superlink", &m.ov_to_superlink_volume},
                         {"event_superlink_to_chan", &m.superlink_to_chan_volume},
                         {"event_superlink_to_ov", &m.superlink_to_ov_volume}, {"event_gw_to_tile", &m.gw_to_tile_volume},
                         {"event_drain_to_superlink", &m.drain_to_superlink_volume},
                         {"event_ov_to_drain", &m.ov_to_drain_volume}, {"event_drain_to_ov", &m.drain_to_ov_volume},
                         {"event_drain_to_chan", &m.drain_to_chan_volume},
                         {"event_gw_to_drain_tile", &m.gw_to_drain_tile_volume}})
    s.push_back(value(name, *v, -most_water, most_water));
}

namespace {

// The networks ride in the overland companion.
const char* pipe_networks_not_carried(const model_state& m) {
  return (m.storm_drain_flag || m.storm_sewer_flag) && !m.ov_init_depth_flag ? "the pipe networks" : nullptr;
}

}  // namespace

const carried_entry pipe_network_entry{.part = carried_part::overland_late,
                                       .add = add_pipe_network_stores,
                                       .open_books = book_carried_pipe_networks,
                                       .not_carried = pipe_networks_not_carried};

void book_carried_pipe_networks(model_state& m) {
  // What the networks put into the channel nodes and the channels have not yet taken left the
  // pipes in the first half and is booked out of them in this one: it opens the books with them.
  double on_its_way = 0.0;
  if (m.high_head_release != 1) {
    for (int j = 1; j <= m.superlink_net.junctions && size_t(j) < m.superlink_chan_con_flow.size(); ++j)
      if (m.superlink_net.inlet_type[0][j] == 999) on_its_way += m.superlink_chan_con_flow[size_t(j)];
    if (m.storm_drain_flag && m.drain_net)
      for (double v : m.drain_net->junc_chan_volume) on_its_way += v;
  }
  if (m.storm_sewer_flag && m.superlink_call_count > 0) {
    m.superlink_volume_initial_run = m.superlink_volume + on_its_way;
    fill_superlink_outputs(m);
  } else {
    m.superlink_volume_initial_run += on_its_way;
  }
  if (m.storm_drain_flag && m.drain_net && m.drain_net->junc_Q.size() == size_t(m.drain_net->junctions) + 1)
    m.drain_junction_flow = m.drain_net->junc_Q;
}

}  // namespace pluvo
