// The explicit router on a binary dendritic network of about 10^3 and 10^4 nodes (links of 10
// trapezoidal nodes 100 m apart, every head link fed 0.5 m3/s), plain and with a structure link
// below every head link: weirs and round culverts (0.4 m) in turn, crest or invert at the bed of
// the head link's last node. Each iteration is one sub-step of a 10 s channel step as the
// sub-step control chooses it; `substeps_per_step` is how many sub-steps a 10 s step takes.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "channel/channel_routines.hpp"
#include "channel/explicit_routing.hpp"
#include "synthetic_network.hpp"

namespace {

using namespace pluvo;

// The dendritic network with a structure link inserted below every head link (numbers kept in
// downstream order). Returns the structure links.
std::vector<int> with_structures(std::vector<synthetic_link>& links) {
  const int n = int(links.size()) - 1;
  std::vector<bool> head(size_t(n) + 1, true);
  for (int l = 1; l <= n; l++)
    if (links[size_t(l)].downstream > 0) head[size_t(links[size_t(l)].downstream)] = false;
  std::vector<int> renumber(size_t(n) + 1, 0);
  int next = 0;
  for (int l = 1; l <= n; l++) {
    renumber[size_t(l)] = ++next;
    if (head[size_t(l)]) ++next;  // the structure below it
  }
  std::vector<synthetic_link> out(size_t(next) + 1);
  std::vector<int> structures;
  for (int l = 1; l <= n; l++) {
    synthetic_link s = links[size_t(l)];
    const int at = renumber[size_t(l)];
    const int below = s.downstream > 0 ? renumber[size_t(s.downstream)] : 0;
    s.downstream = head[size_t(l)] ? at + 1 : below;
    out[size_t(at)] = s;
    if (head[size_t(l)]) {
      synthetic_link st = links[size_t(l)];
      st.nodes = 2;
      st.downstream = below;
      out[size_t(at) + 1] = st;
      structures.push_back(at + 1);
    }
  }
  links = out;
  return structures;
}

void make_structures(model_state& m, const std::vector<int>& links) {
  m.struct_range.assign(size_t(m.nlinks) + 1, {0, 0, 0});
  m.structures.assign(links.size() + 1, hydraulic_structure());
  m.num_structures = int(links.size());
  for (size_t i = 0; i < links.size(); i++) {
    const int l = links[i];
    const int u = m.uslinks[size_t(l)][1];
    const double bed = m.bel[size_t(chan_key(m, u, m.nx[size_t(u)]))];
    hydraulic_structure& e = m.structures[i + 1];
    if (i % 2 == 0) {
      e.structtype = 1;  // weir
      e.length = 2.0;
      e.upinvert = bed;
      e.inlet_disch_coeff = 0.6;
      e.rev_flow_disch_coeff = 0.5;
    } else {
      e.structtype = 3;  // round culvert
      e.length = 10.0;
      e.size1 = 0.4;
      e.upinvert = bed;
      e.downinvert = bed - 0.05;
      e.inlet_disch_coeff = 0.9;
      e.rev_flow_disch_coeff = 0.8;
      e.rough_coeff = 0.013;
    }
    m.ltype[size_t(l)] = ltype_structure;
    m.struct_range[size_t(l)] = {1, int(i) + 1, int(i) + 1};
  }
}

void bm_network(benchmark::State& state) {
  std::vector<synthetic_link> links = dendritic_network(int(state.range(0)));
  const bool structures = state.range(1) != 0;
  const std::vector<int> structure_links = structures ? with_structures(links) : std::vector<int>();
  auto m = std::make_unique<model_state>();
  build_synthetic_network(*m, links);
  if (structures) make_structures(*m, structure_links);
  m->first_order_inflow_q = 0.5;
  int nodes = 0;
  for (int l = 1; l <= m->nlinks; l++)
    if (!(m->ltype[size_t(l)] & ltype_structure)) nodes += m->nx[size_t(l)];
  // An hour of 10 s steps before timing, so the flows are those of a running network.
  for (int i = 0; i < 360; i++) {
    double sj = 0, g = 0, lo = 0;
    ex_flow_route(*m, 10.0, sj, g, lo);
  }
  double simulated = 0.0;
  for (auto _ : state) {
    double sj = 0, g = 0, lo = 0;
    const double dts = courant_sub_step(*m, 10.0);
    simulated += dts;
    benchmark::DoNotOptimize(ex_flow_route(*m, dts, sj, g, lo));
  }
  state.counters["nodes"] = nodes;
  state.counters["structures"] = double(structure_links.size());
  state.counters["substeps_per_step"] = simulated > 0.0 ? 10.0 * double(state.iterations()) / simulated : 0.0;
  state.counters["node_substeps_per_s"] =
      benchmark::Counter(double(nodes) * double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(bm_network)
    ->ArgsProduct({{1000, 10000}, {0, 1}})
    ->ArgNames({"nodes", "structures"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
