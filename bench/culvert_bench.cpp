// The flow through a round culvert under inlet control, as the channel router asks for it in
// every Courant sub-step: a Brent search for the flow whose critical depth leaves the head's
// energy, each of its ten or so trials a critical depth. Headwaters swept over the barrel's
// lower rise; one iteration is one call.
#include <benchmark/benchmark.h>

#include <vector>

#include "channel/channel_routines.hpp"
#include "record/model_state.hpp"

namespace {

using namespace pluvo;

void bm_round_culvert_inlet_control(benchmark::State& state) {
  hydraulic_structure c;
  c.structtype = 3;  // round
  c.length = 10.0;
  c.upinvert = 9.95;
  c.downinvert = 9.9;
  c.inlet_disch_coeff = 0.9;
  c.rev_flow_disch_coeff = 0.8;
  c.rough_coeff = 0.013;
  c.size1 = 0.5;
  const std::vector<hydraulic_structure> s{hydraulic_structure(), c};
  int k = 0;
  for (auto _ : state) {
    const double head = 9.96 + 0.005 * double(k++ % 100);  // 1 cm to 51 cm above the invert
    double q = 0.0, rise = 0.0, area = 0.0;
    culv_flow(s, 1, head, 9.9, q, rise, area);
    benchmark::DoNotOptimize(q);
  }
  state.counters["calls_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(bm_round_culvert_inlet_control)->Unit(benchmark::kNanosecond);

}  // namespace
