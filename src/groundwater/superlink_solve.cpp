// The implicit superlink scheme: inside each superlink a forward and a backward recurrence
// reduce the pipes' momentum and the nodes' continuity to two relations between the end flows
// and the heads of the two superjunctions; the superjunctions' continuity then forms one linear
// system in their heads; depths and flows follow by back-substitution.
#include "groundwater/superlink_solve.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/checked_file.hpp"
#include "common/console.hpp"
#include "common/error_state.hpp"
#include "groundwater/groundwater_phases.hpp"
#include "groundwater/pipe_hydraulics.hpp"
#include "output/family_outputs.hpp"
#include "overland/overland_water.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

constexpr double g = 9.81;
constexpr double min_depth = 0.0001;
constexpr int channel_outfall = 999;
constexpr int overland_outfall = 888;
constexpr const char* flows_log = "superlink_flows.out";

superlink_solve_work& work(model_state& m) { return m.superlink_work; }

int pipes_of(const model_state& m, int l) {
  return m.superlink_c_opt ? m.superlink_cnodes[size_t(l)] : m.superlink_net.nnodes[size_t(l)];
}

// Flow area, wetted perimeter and top width of pipe k at the depth of its upstream node; a pipe
// whose mean depth reaches its size runs full with a small top width that keeps its storage term.
pipe_section pipe_geometry(const model_state& m, int k, int l, double y_up, double mean_depth) {
  const pipe_network_record& net = m.superlink_net;
  const double D = net.diameter[k][l];
  if (D <= mean_depth) return {3.14159 * D * D / 4.0, 3.14159 * D, 0.01 * D};
  return pipe_section_properties(D, y_up, net.width[k][l], net.sec_type[k][l]);
}

double superlink_volume(const model_state& m, int l) {
  const pipe_network_record& net = m.superlink_net;
  const superlink_solve_work& w = m.superlink_work;
  const int N = w.numnodes[size_t(l)];
  double v = 0.0;
  for (int k = 1; k <= N; k++) {
    const double mean = 0.5 * (net.slink_node_depth[k][l] + net.slink_node_depth[k + 1][l]);
    v += pipe_geometry(m, k, l, net.slink_node_depth[k][l], mean).pipe_area * m.dxc[k][l];
  }
  for (int k = 2; k <= N; k++) v += net.As[k][l] * net.slink_node_depth[k][l];
  return v;
}

// The film every node keeps (the least depth the solve holds): the network's from the run's start,
// so a superlink never gives it away.
double film_volume(const model_state& m, int l) {
  const pipe_network_record& net = m.superlink_net;
  const int N = m.superlink_work.numnodes[size_t(l)];
  double v = 0.0;
  for (int k = 1; k <= N; k++) v += pipe_geometry(m, k, l, min_depth, min_depth).pipe_area * m.dxc[k][l];
  for (int k = 2; k <= N; k++) v += net.As[k][l] * min_depth;
  return v;
}

// The water the network holds: its superlinks' and its superjunctions'. A boundary superjunction
// holds none: its head is imposed (an outfall's is its channel's surface), and what reaches it
// leaves through it.
double stored_volume(const model_state& m) {
  const pipe_network_record& net = m.superlink_net;
  const superlink_solve_work& w = m.superlink_work;
  double v = 0.0;
  for (int l = 1; l <= net.links; l++) v += w.stored_volume[size_t(l)];
  for (int j = 1; j <= net.junctions; j++)
    if (net.bound[size_t(j)] != 1)
      v += net.sjunc_area[size_t(j)] * (m.sjunc_head[size_t(j)] - net.sjunc_invert_elev[size_t(j)]);
  return v;
}

double fixed_head(const model_state& m, int j) {
  const pipe_network_record& net = m.superlink_net;
  const double invert = net.sjunc_invert_elev[size_t(j)];
  if (net.inlet_type[0][j] == channel_outfall && size_t(j) < m.sjunc_bound_head.size())
    return std::max(invert, m.sjunc_bound_head[size_t(j)]);
  return invert;
}

// Sizes the solve's arrays, zeroed, for the network.
void size_solve(model_state& m) {
  const pipe_network_record& net = m.superlink_net;
  superlink_solve_work& w = work(m);
  const int links = net.links, n = net.junctions;
  w.numnodes.assign(size_t(links) + 1, 0);
  int most = 1;
  for (int l = 1; l <= links; l++) most = std::max(most, w.numnodes[size_t(l)] = pipes_of(m, l));
  for (node_matrix<double>* x : {&w.a, &w.b, &w.c, &w.D, &w.E, &w.O, &w.X, &w.Y, &w.Z, &w.T, &w.U, &w.V, &w.W,
                                 &w.P, &w.ldepth, &w.Q, &w.A, &w.hyd_R, &w.top_width, &w.wet_per, &w.n_veloc,
                                 &w.l_veloc, &w.C, &w.Ac})
    x->assign(most + 2, links);
  for (std::vector<double>* x :
       {&w.Q_up, &w.Q_dn, &w.z_up, &w.z_dn, &w.stored_volume, &w.end_area_dn, &w.gamma_u, &w.gamma_d, &w.k_u,
        &w.k_d, &w.zeta_u, &w.zeta_d, &w.kappa, &w.alpha_u, &w.beta_u, &w.chi_u, &w.alpha_d, &w.beta_d, &w.chi_d})
    x->assign(size_t(links) + 1, 0.0);
  for (std::vector<double>* x : {&w.fixed_head, &w.rhs, &w.S1, &w.S2, &w.S3, &w.S4, &w.lu_scale})
    x->assign(size_t(n) + 1, 0.0);
  w.permutation.assign(size_t(n) + 1, 0);
  w.F.assign(n, n);
  m.sjunc_ov_volume.assign(size_t(n) + 1, 0.0);
  if (m.sjunc_bound_head.size() <= size_t(n)) m.sjunc_bound_head.assign(size_t(n) + 1, 0.0);
  if (m.superlink_chan_con_flow.size() <= size_t(n)) m.superlink_chan_con_flow.assign(size_t(n) + 1, 0.0);
  m.ov_to_superlink_cell_volume.assign(size_t(m.cell_count) + 1, 0.0);
}

// The network as the solver takes it up: every node at the least depth the solve keeps, each
// fixed-head junction at its head. That film of water is the network's from the run's start.
void fill_network(model_state& m) {
  pipe_network_record& net = m.superlink_net;
  superlink_solve_work& w = work(m);
  const int links = net.links, n = net.junctions;
  size_solve(m);
  for (int l = 1; l <= links; l++) {
    const int N = w.numnodes[size_t(l)];
    w.z_up[size_t(l)] = net.slink_node_Zinv[1][l];
    w.z_dn[size_t(l)] = net.slink_node_Zinv[N + 1][l];
    for (int k = 1; k <= N + 1; k++) {
      net.slink_node_depth[k][l] = min_depth;
      net.Q_node[k][l] = 0.0;
      w.C[k][l] = 1.0;
    }
  }
  for (int j = 1; j <= n; j++) {
    m.sjunc_head[size_t(j)] = net.sjunc_invert_elev[size_t(j)];
    m.sjunc_ext_inflow[size_t(j)] = 0.0;
    if (net.bound[size_t(j)] == 1) m.sjunc_head[size_t(j)] = w.fixed_head[size_t(j)] = fixed_head(m, j);
  }
  for (int l = 1; l <= links; l++) w.stored_volume[size_t(l)] = superlink_volume(m, l);
  m.superlink_volume = m.superlink_initial_volume = stored_volume(m);
  m.superlink_volume_initial_run = m.superlink_initial_volume;
}

int set_up(model_state& m) {
  // A run fills the network as it starts; a solve called on its own fills it here.
  if (work(m).numnodes.empty()) fill_network(m);
  checked_file log;
  if (!open_family_output(log, flows_log, 'w')) {
    message_out("Can't open file superlink_flows.out'");
    return -9;
  }
  write_family_output(log, "Call# VtoSL VtoPLUVO   QtoSL    QtoPLUVO \n");
  close_family_output(log);
  return 0;
}

int cell_of_junction(const model_state& m, int j) {
  return size_t(j) < m.superlink_junc_gnum.size() ? m.superlink_junc_gnum[size_t(j)] : 0;
}

int channel_node_of(const model_state& m, int j) {
  return size_t(j) < m.superlink_chan_con_node.size() ? m.superlink_chan_con_node[size_t(j)] : 0;
}

int cell_of_node(const model_state& m, int k, int l) {
  const node_matrix<int32_t>& g = m.superlink_node_gnum;
  return k <= g.rows() && l <= g.cols() ? g[k][l] : 0;
}

// Water a surface inlet exchanged with its cell: taken water is counted into the network,
// released water goes back onto the cell and into the volume the superjunction gave the surface.
void book_inlet(model_state& m, int cell, double volume, int release_junction, bool node, double cell_area,
                superlink_volumes& out) {
  if (volume >= -1e-16) {
    m.ov_to_superlink_cell_volume[size_t(cell)] += volume;
    out.ov_taken += volume;
    if (node) out.into_network += volume;  // a superjunction's inflow is counted with its external inflow
    return;
  }
  out.to_surface -= volume;
  m.ov_to_superlink_cell_volume[size_t(cell)] += volume;
  give_cell_water(m, cell, -volume / cell_area);
  m.sjunc_ov_volume[size_t(release_junction)] -= volume;
  m.superlink_ov_flag = 1;
}

void surface_inlets(model_state& m, double dt, double cell_area, superlink_volumes& out) {
  pipe_network_record& net = m.superlink_net;
  const superlink_solve_work& w = m.superlink_work;
  for (int j = 1; j <= net.junctions; j++) {
    const size_t j_ = size_t(j);
    m.sjunc_ext_inflow[j_] = 0.0;
    const int cell = cell_of_junction(m, j);
    const int kind = net.inlet_type[0][j];
    if (cell >= 1 && kind >= 1 && kind <= 10) {
      double volume = 0.0;
      m.sjunc_ext_inflow[j_] =
          inlet_flow(kind, m.high_head_release, m.sjunc_head[j_], net.sjunc_ground_elev[j_], net.sjunc_invert_elev[j_],
                     net.sjunc_area[j_], dt,
                     m, cell, cell_area, net.sjunc_grate_sidelength[j_], net.sjunc_grate_dia[j_], volume);
      book_inlet(m, cell, volume, j, false, cell_area, out);
    }
    if (m.storm_drain_flag && m.drain_net && j_ < m.drain_net->q_to_superlink.size())
      m.sjunc_ext_inflow[j_] += m.drain_net->q_to_superlink[j_] / dt;
  }
  if (m.superlink_tile_active && !m.superlink_tile_flow.empty())
    for (int l = 1; l <= net.links; l++)
      for (int k = 1; k <= net.nnodes[size_t(l)] + 1 && k <= m.superlink_tile_flow.rows(); k++)
        m.sjunc_ext_inflow[size_t(net.us_junc[size_t(l)])] += m.superlink_tile_flow[k][l];
  for (int l = 1; l <= net.links; l++) {
    const int N = w.numnodes[size_t(l)];
    for (int k = 2; k <= N; k++) {
      net.Q_node[k][l] = 0.0;
      const int cell = cell_of_node(m, k, l);
      const int kind = net.inlet_type[k][l];
      if (cell < 1 || kind < 1 || kind > 10) continue;
      double volume = 0.0;
      net.Q_node[k][l] =
          inlet_flow(kind, m.high_head_release, net.slink_node_Zinv[k][l] + net.slink_node_depth[k][l],
                     net.node_ground_elev[k][l], net.slink_node_Zinv[k][l], net.As[k][l], dt, m, cell, cell_area,
                     net.grate_sidelength_node[k][l], net.grate_dia_node[k][l], volume);
      book_inlet(m, cell, volume, net.ds_junc[size_t(l)], true, cell_area, out);
    }
  }
  for (int j = 1; j <= net.junctions; j++)
    if (net.inlet_type[0][j] < overland_outfall && m.sjunc_ext_inflow[size_t(j)] > 0.0)
      out.into_network += dt * m.sjunc_ext_inflow[size_t(j)];
}

double courant_step(const model_state& m) {
  const superlink_solve_work& w = m.superlink_work;
  double dtc = 100000.0;
  for (int l = 1; l <= m.superlink_net.links; l++)
    for (int k = 1; k <= w.numnodes[size_t(l)]; k++) {
      const double c = m.dxc[k][l] / (std::sqrt(g * w.ldepth[k][l]) + std::fabs(w.n_veloc[k][l]));
      if (c > 1e-8 && c < dtc) dtc = c;
    }
  return dtc;
}

// Upstream or downstream control of one end: the end depth follows the superjunction head, or,
// for outflow that the head cannot back up, the smaller of critical and normal depth.
struct end_control {
  double k, zeta, gamma;
};

end_control end_relation(const model_state& m, int pipe, int l, double Q, double head_above_invert, double z,
                         bool leaving, double exit_loss) {
  if (!leaving) return {1.0, -z, exit_loss};
  const pipe_network_record& net = m.superlink_net;
  const int kind = net.sec_type[pipe][l];
  const double D = net.diameter[pipe][l], B = net.width[pipe][l];
  double crit = 0.0;
  superlink_crit_calc(kind, D, B, std::fabs(Q), crit);
  // A superjunction head at or below the pipe invert cannot back the water up: free outflow.
  if (crit <= head_above_invert && head_above_invert > 0.0) return {1.0, -z, exit_loss};
  double normal = crit;
  superlink_norm_calc(kind, D, B, net.M_n[pipe][l], std::fabs(Q), std::fabs(net.S0[pipe][l]), normal);
  return {0.0, 0.0, std::fabs(Q) < 1e-11 ? 0.0 : std::min(crit, normal) / Q};
}

// Steps a to j of one superlink in one internal step: its end relations.
void superlink_coefficients(model_state& m, int l, double dt) {
  pipe_network_record& net = m.superlink_net;
  superlink_solve_work& w = work(m);
  const int N = w.numnodes[size_t(l)];
  const size_t L_ = size_t(l);
  auto y = [&](int k) -> double& { return net.slink_node_depth[k][l]; };
  for (int k = 1; k <= N + 1; k++)
    if (y(k) < min_depth) y(k) = min_depth;
  for (int k = 1; k <= N; k++) {
    w.ldepth[k][l] = 0.5 * (y(k) + y(k + 1));
    const pipe_section s = pipe_geometry(m, k, l, y(k), w.ldepth[k][l]);
    w.A[k][l] = s.pipe_area;
    w.wet_per[k][l] = s.pipe_wet_perim;
    w.top_width[k][l] = s.pipe_top_width;
    w.l_veloc[k][l] = s.pipe_area > 0.0 ? w.Q[k][l] / s.pipe_area : 0.0;
    w.hyd_R[k][l] = s.pipe_wet_perim > 0.0 ? s.pipe_area / s.pipe_wet_perim : 0.0;
    w.Ac[k][l] = s.pipe_area;
  }
  w.end_area_dn[L_] = pipe_geometry(m, N, l, y(N + 1), y(N + 1)).pipe_area;
  for (int k = 2; k <= N; k++) {
    const double L0 = m.dxc[k - 1][l], L1 = m.dxc[k][l];
    w.n_veloc[k][l] = (w.l_veloc[k - 1][l] * L0 + w.l_veloc[k][l] * L1) / (L0 + L1);
  }
  for (int k = 1; k <= N; k++) {
    const double L = m.dxc[k][l], n = net.M_n[k][l], A = w.A[k][l], R = w.hyd_R[k][l], Q = w.Q[k][l];
    const double u = w.n_veloc[k][l], u_next = w.n_veloc[k + 1][l];
    w.a[k][l] = u > 0.0 ? -u : 0.0;
    w.c[k][l] = u_next < 0.0 ? u_next : 0.0;
    double b = L / dt - w.a[k][l] - w.c[k][l];
    if (A > 0.0) {
      // The local loss of a contraction (discharge coefficient C, contracted area Ac) beyond
      // what a plain pipe of area A carries: none for a plain pipe, so cutting a pipe into
      // pieces leaves its head loss alone and uniform flow reaches its Manning depth.
      const double CA = w.C[k][l] * w.Ac[k][l];
      b += (A / (CA * CA) - 1.0 / A) * std::fabs(Q);
      if (R > 0.0) b += n * n * g * std::fabs(Q) * L / (std::pow(R, 4.0 / 3.0) * A);
    }
    w.b[k][l] = b;
    w.P[k][l] = A * g * net.S0[k][l] * L + L * Q / dt;
  }
  for (int k = 1; k <= N + 1; k++) {
    const double here = k <= N ? w.top_width[k][l] * m.dxc[k][l] / 2.0 : 0.0;
    const double before = k >= 2 ? w.top_width[k - 1][l] * m.dxc[k - 1][l] / 2.0 : 0.0;
    w.E[k][l] = (here + before + net.As[k][l]) / dt;
    w.D[k][l] = w.E[k][l] * y(k) + net.Q_node[k][l];
  }
  // Forward recurrence: Q_k = U_k y_(k+1) + V_k + W_k y_1.
  {
    const double T = w.a[1][l] + w.b[1][l] + w.c[1][l];
    w.T[1][l] = T;
    w.U[1][l] = (w.E[2][l] * w.c[1][l] - g * w.A[1][l]) / T;
    w.V[1][l] = (w.P[1][l] - w.D[2][l] * w.c[1][l]) / T;
    w.W[1][l] = g * w.A[1][l] / T;
  }
  for (int k = 2; k <= N; k++) {
    const double s = (g * w.A[k][l] - w.E[k][l] * w.a[k][l]) / (w.U[k - 1][l] - w.E[k][l]);
    const double T = w.a[k][l] + w.b[k][l] + w.c[k][l] - s;
    w.T[k][l] = T;
    w.U[k][l] = (w.E[k + 1][l] * w.c[k][l] - g * w.A[k][l]) / T;
    w.V[k][l] = (w.D[k][l] * w.a[k][l] + w.P[k][l] - w.D[k + 1][l] * w.c[k][l] - s * (w.D[k][l] + w.V[k - 1][l])) / T;
    w.W[k][l] = -s * w.W[k - 1][l] / T;
  }
  // Backward recurrence: Q_k = X_k y_k + Y_k + Z_k y_(N+1).
  {
    const double O = w.a[N][l] + w.b[N][l] + w.c[N][l];
    w.O[N][l] = O;
    w.X[N][l] = (g * w.A[N][l] - w.E[N][l] * w.a[N][l]) / O;
    w.Y[N][l] = (w.D[N][l] * w.a[N][l] + w.P[N][l]) / O;
    w.Z[N][l] = -g * w.A[N][l] / O;
  }
  for (int k = N - 1; k >= 1; k--) {
    const double r = (g * w.A[k][l] - w.E[k + 1][l] * w.c[k][l]) / (w.E[k + 1][l] + w.X[k + 1][l]);
    const double O = w.a[k][l] + w.b[k][l] + w.c[k][l] + r;
    w.O[k][l] = O;
    w.X[k][l] = (g * w.A[k][l] - w.E[k][l] * w.a[k][l]) / O;
    w.Y[k][l] = (w.D[k][l] * w.a[k][l] + w.P[k][l] - w.D[k + 1][l] * w.c[k][l] - r * (w.D[k + 1][l] - w.Y[k + 1][l])) / O;
    w.Z[k][l] = r * w.Z[k + 1][l] / O;
  }
  const int us = net.us_junc[L_], ds = net.ds_junc[L_];
  const double Q_up = w.Q_up[L_], Q_dn = w.Q_dn[L_];
  const end_control up = end_relation(m, 1, l, Q_up, m.sjunc_head[size_t(us)] - w.z_up[L_], w.z_up[L_],
                                      Q_up < 0.0, 0.0);
  const double CA = w.C[N + 1][l] * w.C[N + 1][l] * w.end_area_dn[L_] * w.end_area_dn[L_] * g;
  const double exit_loss = std::fabs(2.0 * CA) <= 1e-9 ? 0.0 : std::fabs(Q_dn) / (2.0 * CA);
  const end_control dn = end_relation(m, N, l, Q_dn, m.sjunc_head[size_t(ds)] - w.z_dn[L_], w.z_dn[L_],
                                      Q_dn > 0.0, exit_loss);
  w.k_u[L_] = up.k, w.zeta_u[L_] = up.zeta, w.gamma_u[L_] = up.gamma;
  w.k_d[L_] = dn.k, w.zeta_d[L_] = dn.zeta, w.gamma_d[L_] = dn.gamma;
  const double X1 = w.X[1][l], Y1 = w.Y[1][l], Z1 = w.Z[1][l];
  const double UN = w.U[N][l], VN = w.V[N][l], WN = w.W[N][l];
  const double gu = up.gamma, gd = dn.gamma, ku = up.k, kd = dn.k, zu = up.zeta, zd = dn.zeta;
  const double kappa = (1.0 - gd * UN) * (1.0 - gu * X1) - gu * WN * gd * Z1;
  w.kappa[L_] = kappa;
  w.alpha_u[L_] = ((1.0 - gd * UN) * X1 * ku + gd * Z1 * WN * ku) / kappa;
  w.beta_u[L_] = Z1 * kd / kappa;
  w.chi_u[L_] = ((zu * X1 + Y1 + Z1 * zd) * (1.0 - gd * UN) + (zu * WN + VN + UN * zd) * Z1 * gd) / kappa;
  w.alpha_d[L_] = WN * ku / kappa;
  w.beta_d[L_] = ((1.0 - gu * X1) * UN * kd + gu * WN * Z1 * kd) / kappa;
  w.chi_d[L_] = ((WN * zu + VN + zd * UN) * (1.0 - gu * X1) + (X1 * zu + Y1 + zd * Z1) * gu * WN) / kappa;
}

// The end flows of superlink l at the superjunction heads the solve gave.
double flow_up(const superlink_solve_work& w, size_t l, double Hu, double Hd) {
  return w.alpha_u[l] * Hu + w.beta_u[l] * Hd + w.chi_u[l];
}
double flow_down(const superlink_solve_work& w, size_t l, double Hu, double Hd) {
  return w.alpha_d[l] * Hu + w.beta_d[l] * Hd + w.chi_d[l];
}

// A superjunction the solve drew below its invert gave more than it held. Its head is kept at
// the invert by the water given back: the pipes that drew from it take that much less (each its
// share of what it drew; `cut` holds, per superjunction, the share of their outflow taken back),
// and what they cannot give back its cell returns of the water the superjunction released to it
// in this call. Whatever is left stays a head below the invert, never water made.
void lift_to_inverts(model_state& m, double dt, std::vector<double>& cut, std::vector<double>& drawn, double cell_area,
                     superlink_volumes& out) {
  const pipe_network_record& net = m.superlink_net;
  const superlink_solve_work& w = m.superlink_work;
  drawn.assign(size_t(net.junctions) + 1, 0.0);
  for (int l = 1; l <= net.links; l++) {
    const size_t L_ = size_t(l), us = size_t(net.us_junc[L_]), ds = size_t(net.ds_junc[L_]);
    if (us == ds) continue;
    drawn[us] += std::max(flow_up(w, L_, w.rhs[us], w.rhs[ds]), 0.0);
    drawn[ds] += std::max(-flow_down(w, L_, w.rhs[us], w.rhs[ds]), 0.0);
  }
  for (int j = 1; j <= net.junctions; j++) {
    const size_t j_ = size_t(j);
    const double invert = net.sjunc_invert_elev[j_], area = net.sjunc_area[j_];
    cut[j_] = 0.0;
    m.sjunc_head[j_] = w.rhs[j_];
    if (!(w.rhs[j_] < invert - 0.001) || net.bound[j_] == 1) continue;
    const double short_of = area * (invert - w.rhs[j_]);
    double given = std::min(short_of, drawn[j_] * dt);
    if (given > 0.0) cut[j_] = given / (drawn[j_] * dt);
    const int cell = cell_of_junction(m, j);
    if (short_of > given && cell >= 1 && m.sjunc_ov_volume[j_] > 0.0) {
      const double wanted = std::min(short_of - given, m.sjunc_ov_volume[j_]);
      const double back = cell_area * take_cell_water_up_to(m, cell, wanted / cell_area);
      m.sjunc_ov_volume[j_] -= back;
      m.ov_to_superlink_cell_volume[size_t(cell)] += back;
      out.to_surface -= back;
      given += back;
    }
    m.sjunc_head[j_] = area > 0.0 ? w.rhs[j_] + given / area : invert;
  }
}

// The superjunctions' continuity as one linear system in their heads. Every superlink counts,
// so parallel superlinks between one pair of superjunctions add their entries.
int solve_heads(model_state& m, double dt, std::vector<double>& cut, std::vector<double>& drawn, double cell_area,
                superlink_volumes& out) {
  const pipe_network_record& net = m.superlink_net;
  superlink_solve_work& w = work(m);
  const int n = net.junctions;
  w.F.assign(n, n);
  std::fill(w.S1.begin(), w.S1.end(), 0.0);
  std::fill(w.S2.begin(), w.S2.end(), 0.0);
  std::fill(w.S3.begin(), w.S3.end(), 0.0);
  std::fill(w.S4.begin(), w.S4.end(), 0.0);
  for (int l = 1; l <= net.links; l++) {
    const size_t L_ = size_t(l);
    const int us = net.us_junc[L_], ds = net.ds_junc[L_];
    w.S1[size_t(ds)] += w.beta_d[L_];
    w.S2[size_t(ds)] += w.chi_d[L_];
    if (us == ds) continue;
    w.S3[size_t(us)] += w.alpha_u[L_];
    w.S4[size_t(us)] += w.chi_u[L_];
    w.F[us][ds] += w.beta_u[L_];
    w.F[ds][us] -= w.alpha_d[L_];
  }
  for (int j = 1; j <= n; j++) {
    const size_t j_ = size_t(j);
    if (net.bound[j_] == 1) {
      for (int i = 1; i <= n; i++) w.F[j][i] = 0.0;
      w.F[j][j] = 1.0;
      w.rhs[j_] = w.fixed_head[j_];
      continue;
    }
    const double storage = net.sjunc_area[j_] / dt;
    w.F[j][j] = storage - w.S1[j_] + w.S3[j_];
    w.rhs[j_] = storage * m.sjunc_head[j_] + w.S2[j_] - w.S4[j_];
    if (net.inlet_type[0][j] < overland_outfall) w.rhs[j_] += m.sjunc_ext_inflow[j_];
  }
  double sign = 1.0;
  if (ludcmp_oxa(w.F, n, w.permutation, sign, w.lu_scale) != 0) {
    set_error(134);
    return -1;
  }
  superlink_lubksb(w.F, n, w.permutation, w.rhs);
  lift_to_inverts(m, dt, cut, drawn, cell_area, out);
  return 0;
}

// A superjunction that received `volume` less than the head solve counted on: its head falls by
// it; what would take it below its invert is taken back from the superlinks that draw from it and
// are not settled yet (their share `cut`, as the lift to the inverts does).
void receive_less(model_state& m, int j, double volume, double dt, std::vector<double>& cut,
                  const std::vector<double>& drawn) {
  const pipe_network_record& net = m.superlink_net;
  const size_t j_ = size_t(j);
  if (!(volume > 0.0) || net.bound[j_] == 1) return;
  const double area = net.sjunc_area[j_], invert = net.sjunc_invert_elev[j_];
  double head = area > 0.0 ? m.sjunc_head[j_] - volume / area : invert;
  const double short_of = area > 0.0 ? area * (invert - head) : volume;
  if (area > 0.0 && head >= invert - 0.001) {
    m.sjunc_head[j_] = head;
    return;
  }
  const double drawing = drawn[j_] * dt;
  const double back = std::min(short_of, drawing * (1.0 - cut[j_]));
  if (back > 0.0) cut[j_] += back / drawing;
  if (area > 0.0) head += back / area;
  m.sjunc_head[j_] = head;
}

// The end flows are those of the heads the solve gave, which keep every superjunction's
// continuity, less what a superjunction lifted to its invert took back. A superlink gives no more
// than it holds above its film and takes in over the step: a flow that would (the momentum of a
// steep pipe at a film's depth, or an inflow cut at its upstream end) is cut to that, and the
// superjunction it goes to receives that much less.
void back_substitute(model_state& m, int l, double dt, std::vector<double>& cut, const std::vector<double>& drawn) {
  pipe_network_record& net = m.superlink_net;
  superlink_solve_work& w = work(m);
  const size_t L_ = size_t(l);
  const int N = w.numnodes[L_];
  const size_t us = size_t(net.us_junc[L_]), ds = size_t(net.ds_junc[L_]);
  double Q_up = flow_up(w, L_, w.rhs[us], w.rhs[ds]);
  double Q_dn = flow_down(w, L_, w.rhs[us], w.rhs[ds]);
  if (us != ds) {
    if (Q_up > 0.0) Q_up *= 1.0 - cut[us];
    if (Q_dn < 0.0) Q_dn *= 1.0 - cut[ds];
  }
  double node_inflow = 0.0;
  for (int k = 2; k <= N; k++) node_inflow += net.Q_node[k][l];
  const double giving = dt * (std::max(-Q_up, 0.0) + std::max(Q_dn, 0.0));
  const double can_give = w.stored_volume[L_] - film_volume(m, l) +
                          dt * (std::max(Q_up, 0.0) + std::max(-Q_dn, 0.0) + node_inflow);
  double short_up = 0.0, short_dn = 0.0;
  if (giving > 0.0 && giving > can_give) {
    const double share = std::max(can_give, 0.0) / giving;
    if (Q_up < 0.0) short_up = -Q_up * (1.0 - share) * dt, Q_up *= share;
    if (Q_dn > 0.0) short_dn = Q_dn * (1.0 - share) * dt, Q_dn *= share;
  }
  if (us != ds) {
    receive_less(m, int(ds), short_dn, dt, cut, drawn);
    receive_less(m, int(us), short_up, dt, cut, drawn);
  }
  w.Q_up[L_] = Q_up;
  w.Q_dn[L_] = Q_dn;
  const double Hu = m.sjunc_head[us], Hd = m.sjunc_head[ds];
  auto y = [&](int k) -> double& { return net.slink_node_depth[k][l]; };
  y(1) = w.k_u[L_] * Hu + w.gamma_u[L_] * Q_up + w.zeta_u[L_];
  y(N + 1) = w.k_d[L_] * Hd + w.gamma_d[L_] * Q_dn + w.zeta_d[L_];
  // An end below a head below its invert is dry, as an inner node is.
  for (const int end : {1, N + 1})
    if (y(end) < 0.0) y(end) = min_depth;
  w.Q[1][l] = Q_up;
  w.Q[N][l] = Q_dn;
  for (int k = N; k >= 2; k--) {
    double d = (w.Q[k][l] - w.Y[k][l] - w.Z[k][l] * y(N + 1)) / w.X[k][l];
    const double D = net.diameter[k][l];
    if (d > 10.0 * D || d < -10.0 * D) d = 0.0;
    if (d < 0.0) d = min_depth;
    y(k) = d;
    if (k > 2) w.Q[k - 1][l] = w.U[k - 1][l] * y(k) + w.V[k - 1][l] + w.W[k - 1][l] * y(1);
  }
  w.stored_volume[L_] += dt * (Q_up - Q_dn + node_inflow);
}

// The superlinks with those that feed a superjunction before those that leave it, so that a
// superjunction knows what it received before its outflows are settled; superlinks of a loop
// follow in file order.
std::vector<int> upstream_first(const pipe_network_record& net) {
  std::vector<int> feeding(size_t(net.junctions) + 1, 0);
  for (int l = 1; l <= net.links; l++)
    if (net.us_junc[size_t(l)] != net.ds_junc[size_t(l)]) feeding[size_t(net.ds_junc[size_t(l)])]++;
  std::vector<char> placed(size_t(net.links) + 1, 0);
  std::vector<int> order;
  for (bool more = true; more;) {
    more = false;
    for (int l = 1; l <= net.links; l++) {
      const size_t L_ = size_t(l);
      if (placed[L_] || feeding[size_t(net.us_junc[L_])] > 0) continue;
      placed[L_] = 1;
      order.push_back(l);
      if (net.us_junc[L_] != net.ds_junc[L_]) feeding[size_t(net.ds_junc[L_])]--;
      more = true;
    }
  }
  for (int l = 1; l <= net.links; l++)
    if (!placed[size_t(l)]) order.push_back(l);
  return order;
}

bool outfall_nan(const model_state& m, int j, double v, bool to_channel) {
  if (!std::isnan(v)) return false;
  const char* where = to_channel ? "channel node" : "overland cell";
  const long target = to_channel ? long(channel_node_of(m, j)) : long(cell_of_junction(m, j));
  stop_run("Flow from supernode %ld to %s %ld is NaN \nCheck your superlink network \n \n", long(j), where, target);
  return true;
}

// What each superlink delivers at an outfall superjunction: into its channel node or onto its
// cell. Water drawn back from an outfall is taken from the node or cell it serves.
int outfalls(model_state& m, double dt, double cell_area, superlink_volumes& out) {
  const pipe_network_record& net = m.superlink_net;
  superlink_solve_work& w = work(m);
  for (int l = 1; l <= net.links; l++) {
    const int j = net.ds_junc[size_t(l)];
    const size_t j_ = size_t(j);
    const int kind = net.inlet_type[0][j];
    if (kind != channel_outfall && kind != overland_outfall) continue;
    const double Q = w.Q_dn[size_t(l)];
    double v = dt * Q;
    if (kind == channel_outfall) {
      if (outfall_nan(m, j, v, true)) return -1;
      if (v < 0.0)
        message_out("Flow from supernode %ld to channel node %ld is negative \nCheck your superlink network \n \n",
                    long(j), long(channel_node_of(m, j)));
      out.to_surface += v;
      out.to_channels += v;
      m.superlink_chan_con_flow[j_] += v;
      m.sjunc_ext_inflow[j_] -= v;
      if (Q > 1e-8) m.superlink_active = 1;
      continue;
    }
    if (outfall_nan(m, j, v, false)) return -1;
    const int cell = cell_of_junction(m, j);
    if (v < 0.0)
      message_out("Flow from supernode %ld to overland cell %ld is negative \nCheck your superlink network \n \n",
                  long(j), long(cell));
    if (cell < 1) continue;
    // Water drawn back through the outfall can only be the water its cell holds.
    v = std::max(v, -std::max(m.overland.ov_depth[size_t(cell)], 0.0) * cell_area);
    out.to_surface += v;
    m.sjunc_ov_volume[j_] += v;
    give_cell_water(m, cell, v / cell_area);
    m.ov_to_superlink_cell_volume[size_t(cell)] -= v;
    m.sjunc_ext_inflow[j_] -= v;
    if (std::fabs(Q) > 1e-8) m.superlink_ov_flag = 1;
  }
  return 0;
}

void write_log_row(const model_state& m, const superlink_volumes& out, double dt) {
  checked_file log;
  if (!open_family_output(log, flows_log, 'a')) return;
  write_family_output(log, "%d %16.8lf %16.8lf %16.8lf %16.8lf \n", m.superlink_call_count, out.into_network,
                      out.to_surface, out.into_network / dt, out.to_surface / dt);
  close_family_output(log);
}

}  // namespace

std::vector<double> superlink_internal_steps(double dt, double dtc) {
  double step = dt;
  if (dtc > 1e-8 && dtc < dt) step = dtc >= 1.0 ? dtc : std::min(1.0, dt);
  std::vector<double> steps;
  double elapsed = 0.0;
  while (elapsed < dt - 1e-16) {
    const double remain = dt - elapsed;
    const double h = remain - step < 0.5 * step ? remain : step;
    steps.push_back(h);
    elapsed += h;
  }
  return steps;
}

void lay_out_superlink_solve(model_state& m) {
  if (work(m).numnodes.empty()) size_solve(m);
}

void fill_superlink_network_at_start(model_state& m) {
  if (!m.storm_sewer_flag || m.superlink_call_count > 0) return;
  note_outfall_channel_heads(m);
  fill_network(m);
}

int solve_superlink_network(model_state& m, double dt, superlink_volumes& out) {
  const pipe_network_record& net = m.superlink_net;
  out = superlink_volumes();
  if (m.superlink_call_count == 0) {
    const int r = set_up(m);
    if (r != 0) return r;
  }
  superlink_solve_work& w = work(m);
  for (int j = 1; j <= net.junctions; j++)
    if (net.bound[size_t(j)] == 1) w.fixed_head[size_t(j)] = fixed_head(m, j);
  const double cell_area = m.cell_size * m.cell_size;
  const double dtc = courant_step(m);
  surface_inlets(m, dt, cell_area, out);
  std::vector<double> cut(size_t(net.junctions) + 1, 0.0), drawn;
  const std::vector<int> order = upstream_first(net);
  for (const double h : superlink_internal_steps(dt, dtc)) {
    for (int l = 1; l <= net.links; l++) superlink_coefficients(m, l, h);
    if (solve_heads(m, h, cut, drawn, cell_area, out) != 0) return -1;
    for (const int l : order) back_substitute(m, l, h, cut, drawn);
    if (outfalls(m, h, cell_area, out) != 0) return -1;
  }
  if (m.leaky_pipes_on && !m.superlink_tile_flow.empty())
    for (int l = 1; l <= net.links; l++)
      for (int k = 1; k <= m.superlink_tile_flow.rows(); k++) m.superlink_tile_flow[k][l] = 0.0;
  for (int j = 1; j <= net.junctions; j++)
    if (net.inlet_type[0][j] > 10) m.sjunc_ext_inflow[size_t(j)] /= dt;
  out.stored = stored_volume(m);
  write_log_row(m, out, dt);
  return 0;
}

int ludcmp_oxa(node_matrix<double>& a, int n, std::vector<int32_t>& permutation, double& sign,
               std::vector<double>& scale) {
  sign = 1.0;
  scale.assign(size_t(n) + 1, 0.0);
  permutation.assign(size_t(n) + 1, 0);
  for (int i = 1; i <= n; i++) {
    double big = 0.0;
    for (int j = 1; j <= n; j++) big = std::max(big, std::fabs(a[i][j]));
    if (big == 0.0) {
      message_out("problem at superjunc %d \n", i);
      std::fputs("Numerical Recipes run-time error...\n", stderr);
      std::fputs("Singular matrix in routine ludcmp_oxa.\n", stderr);
      std::fputs("...now exiting to system...\n", stderr);
      return -1;
    }
    scale[size_t(i)] = 1.0 / big;
  }
  for (int j = 1; j <= n; j++) {
    for (int i = 1; i < j; i++) {
      double sum = a[i][j];
      for (int k = 1; k < i; k++) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
    }
    double big = 0.0;
    int imax = j;
    for (int i = j; i <= n; i++) {
      double sum = a[i][j];
      for (int k = 1; k < j; k++) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
      const double dum = scale[size_t(i)] * std::fabs(sum);
      if (dum >= big) {
        big = dum;
        imax = i;
      }
    }
    if (j != imax) {
      for (int k = 1; k <= n; k++) std::swap(a[imax][k], a[j][k]);
      sign = -sign;
      scale[size_t(imax)] = scale[size_t(j)];
    }
    permutation[size_t(j)] = imax;
    if (a[j][j] == 0.0) a[j][j] = 1e-20;
    if (j != n) {
      const double dum = 1.0 / a[j][j];
      for (int i = j + 1; i <= n; i++) a[i][j] *= dum;
    }
  }
  return 0;
}

void superlink_lubksb(const node_matrix<double>& a, int n, const std::vector<int32_t>& permutation,
                      std::vector<double>& b) {
  int first = 0;
  for (int i = 1; i <= n; i++) {
    const int ip = permutation[size_t(i)];
    double sum = b[size_t(ip)];
    b[size_t(ip)] = b[size_t(i)];
    if (first)
      for (int j = first; j < i; j++) sum -= a[i][j] * b[size_t(j)];
    else if (sum != 0.0)
      first = i;
    b[size_t(i)] = sum;
  }
  for (int i = n; i >= 1; i--) {
    double sum = b[size_t(i)];
    for (int j = i + 1; j <= n; j++) sum -= a[i][j] * b[size_t(j)];
    b[size_t(i)] = sum / a[i][i];
    if (std::isnan(b[size_t(i)])) message_out("head is NaN in lubksb, for superjunc %d ", i);
  }
}

}  // namespace pluvo
