// One superlink interval (solve_superlink_network, dt = 60 s) on synthetic storm sewers: a chain
// of superjunctions, each a manhole with an inlet taking 0.01 m3/s, joined by superlinks of ten
// pipes, ending in an outfall onto its cell.
#include <benchmark/benchmark.h>

#include <memory>

#include "groundwater/superlink_solve.hpp"
#include "record/model_state.hpp"

namespace {

constexpr int pipes = 10;

std::unique_ptr<pluvo::model_state> sewer(int junctions) {
  auto m = std::make_unique<pluvo::model_state>();
  // A chain has one superlink fewer than superjunctions, so the per-link arrays sized by n below
  // have room to spare.
  const int links = junctions - 1, n = junctions;
  m->cell_count = n;
  m->cell_size = 10.0;
  m->overland.ov_depth.assign(size_t(n) + 1, 0.0);
  pluvo::pipe_network_record& net = m->superlink_net;
  net.junctions = n;
  net.links = links;
  net.nodes = pipes;
  for (std::vector<double>* v :
       {&net.sjunc_ground_elev, &net.sjunc_invert_elev, &net.sjunc_area, &net.sjunc_grate_sidelength,
        &net.sjunc_grate_dia, &m->sjunc_head, &m->sjunc_ext_inflow})
    v->assign(size_t(n) + 1, 0.0);
  for (std::vector<int32_t>* v : {&net.junct_i, &net.junct_j, &net.bound, &net.us_junc, &net.ds_junc, &net.nnodes,
                                  &m->superlink_cnodes, &m->superlink_junc_gnum})
    v->assign(size_t(n) + 1, 0);
  for (pluvo::node_matrix<double>* x :
       {&net.node_ground_elev, &net.slink_node_Zinv, &net.As, &net.grate_sidelength_node, &net.grate_dia_node,
        &net.slink_node_depth, &net.Q_node, &net.diameter, &net.width, &net.S0, &net.M_n, &net.dx, &m->dxc})
    x->assign(pipes + 1, n);
  for (pluvo::node_matrix<int32_t>* x :
       {&net.inlet_type, &net.sec_type, &net.node_i, &net.node_j, &m->superlink_node_gnum})
    x->assign(pipes + 1, n);
  // 0.005 x 20 m x 10 pipes + 0.05 = 1.05 m, so superjunction 3 has its invert at 97.9 m.
  const double drop = 0.005 * 20.0 * pipes + 0.05;  // bed fall of a superlink and a step at each manhole
  for (int j = 1; j <= n; ++j) {
    const size_t j_ = size_t(j);
    net.sjunc_invert_elev[j_] = 100.0 - drop * (j - 1);
    net.sjunc_ground_elev[j_] = net.sjunc_invert_elev[j_] + 3.0;
    net.sjunc_area[j_] = 20.0;
    // Row 0 of inlet_type belongs to the superjunctions, rows from 1 on to the nodes within the
    // superlinks. Only the last superjunction gets 888 and a bound of 1, which make it the
    // outfall.
    net.inlet_type[0][j] = j == n ? 888 : 10;
    net.bound[j_] = j == n ? 1 : 0;
    // Superjunction j sits on cell j, which is why feed can address the manholes by cell number.
    m->superlink_junc_gnum[j_] = j;
  }
  for (int l = 1; l <= links; ++l) {
    net.us_junc[size_t(l)] = l;
    net.ds_junc[size_t(l)] = l + 1;
    net.nnodes[size_t(l)] = m->superlink_cnodes[size_t(l)] = pipes;
    // Ten pipes have eleven nodes. The 0.1 m a node is the slope 0.005 times 20 m, so node 11 of
    // superlink 1 lies at 99.0 m, 0.05 m above the next invert at 98.95 m.
    for (int k = 1; k <= pipes + 1; ++k) {
      net.slink_node_Zinv[k][l] = net.sjunc_invert_elev[size_t(l)] - 0.1 * (k - 1);
      net.node_ground_elev[k][l] = net.slink_node_Zinv[k][l] + 3.0;
    }
    for (int k = 1; k <= pipes; ++k) {
      net.sec_type[k][l] = 1;
      net.diameter[k][l] = 0.6;
      net.S0[k][l] = 0.005;
      net.M_n[k][l] = 0.013;
      net.dx[k][l] = m->dxc[k][l] = 20.0;
    }
  }
  m->superlink_chan_con_flow.assign(size_t(n) + 1, 0.0);
  return m;
}

void bm_superlink_interval(benchmark::State& state) {
  const int junctions = int(state.range(0));
  auto m = sewer(junctions);
  pluvo::superlink_volumes out;
  const double dt = 60.0;
  const auto feed = [&] {
    // 0.01 m3/s over 60 s is 0.6 m3, or 0.006 m on a cell of 100 m2. The depth is set, not added
    // to, so water left from the last interval does not pile up; the outfall cell is left alone.
    for (int c = 1; c < junctions; ++c) m->overland.ov_depth[size_t(c)] = 0.01 * dt / 100.0;
  };
  // 100 junctions get 20 intervals and 1000 get 3, to keep the untimed filling short.
  for (int i = 0; i < (junctions > 100 ? 3 : 20); ++i) {  // fill the sewer first
    feed();
    pluvo::solve_superlink_network(*m, dt, out);
    m->superlink_call_count += 1;
  }
  // Each iteration goes on from the state the last one left, and the call count must advance after
  // every solve as it did while filling.
  for (auto _ : state) {
    feed();
    pluvo::solve_superlink_network(*m, dt, out);
    m->superlink_call_count += 1;
  }
  // Counts the nodes of the superlinks: 99 x 11 = 1089 for 100 junctions.
  const double nodes = double(junctions - 1) * (pipes + 1);
  state.counters["nodes_per_s"] = benchmark::Counter(nodes * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["stored_m3"] = out.stored;
}

BENCHMARK(bm_superlink_interval)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
// Fixed at two iterations, where the run of 100 junctions leaves the count to the library.
BENCHMARK(bm_superlink_interval)->Arg(1000)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
