// Flows at junctions, lakes, structures and the outlet on small networks, and the weir laws
// against their closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "channel/channel_routines.hpp"
#include "common/elevation_series.hpp"
#include "common/printed.hpp"
#include "common/time_series.hpp"
#include "network_fixture.hpp"

namespace pluvo {
namespace {

using pluvo_test::link_spec;
using pluvo_test::make_network;
using pluvo_test::node_key;
using pluvo_test::set_node;

// Small channel networks are built in memory, link_boundary_flows fills one flow per node slot,
// and the flows are compared with values worked out by hand. The network tests set stages,
// conveyances and areas first, because the flows are computed from that state. The weir laws are
// also called directly, without a network, against their closed forms. Failing outlets are checked
// through the return value, the printed text and the global error_state. The fixture class is
// empty, so nothing is reset between tests unless a test does it.
class LinkFlows : public ::testing::Test {};

// Link 1 (3 nodes, dx 100) joins link 2 (3 nodes, dx 50), the outlet, on a falling bed.
std::unique_ptr<model_state> junction() {
  auto m = make_network({link_spec{4, 3, 100.0, 2, {}}, link_spec{4, 3, 50.0, 0, {1}}});
  const double beds1[] = {10.2, 10.1, 10.0}, beds2[] = {9.0, 8.9, 8.8};
  for (int n = 1; n <= 3; n++) {
    set_node(*m, n, 1, beds1[n - 1], 0.5, 20.0 + n);
    set_node(*m, n, 2, beds2[n - 1], 0.5, 30.0 + n);
  }
  return m;
}

TEST_F(LinkFlows, JunctionFollowsTheSurfacesWithTheConveyanceOfTheNodeTheWaterLeaves) {
  struct junction_case {
    const char* name;
    double downstream_depth;  // at node 1 of link 2; link 1 ends at 10.5
  };
  for (const junction_case c : {junction_case{"equal surfaces", 1.5}, junction_case{"upstream lower", 1.8},
                                junction_case{"upstream higher", 0.7}}) {
    auto m = junction();
    set_node(*m, 1, 2, 9.0, c.downstream_depth, 31.0);
    std::vector<double> q(size_t(m->chan_slot_count), 0.0);
    ASSERT_EQ(link_boundary_flows(*m, q, 10.0, 60.0), 0) << c.name;
    // The fall is taken over 75 m, the mean of the two links' spacings of 100 and 50 m. With 1.8 m
    // below, s = (10.5 - 10.8) / 75 = -0.004 and the flow is -sqrt(0.004) x 31 = -1.96, using the
    // conveyance of link 2's first node. With 0.7 m, the water leaves link 1 and its last node's
    // 23 applies, giving 2.38.
    const double s = (10.5 - (9.0 + c.downstream_depth)) / 75.0;
    const double want = s < 0.0 ? -std::sqrt(-s) * 31.0 : std::sqrt(s) * 23.0;
    EXPECT_NEAR(q[node_key(*m, 3, 1)], want, 1e-12) << c.name;
    // Inside a link: the upstream node's conveyance on a falling surface.
    EXPECT_NEAR(q[node_key(*m, 1, 1)], std::sqrt(0.1 / 100.0) * 21.0, 1e-12) << c.name;
  }
}

TEST_F(LinkFlows, AStreamNeverTakesWaterBackFromALake) {
  for (const double level : {10.8, 10.5, 10.2}) {
    auto m = make_network({link_spec{4, 3, 100.0, 2, {}}, link_spec{32, 2, 1.0, 3, {1}, 1},
                           link_spec{4, 3, 50.0, 0, {2}}},
                          1);
    for (int n = 1; n <= 3; n++) {
      set_node(*m, n, 1, 10.2 - 0.1 * n, 0.6, 20.0 + n);
      set_node(*m, n, 3, 9.0 - 0.1 * n, 0.5, 30.0);
    }
    // Link 1 ends at stage 9.9 + 0.6 = 10.5, so the three levels put the lake above, level with
    // and below the stream.
    m->lakes.lake_elev[1] = level;
    // The -7 fill tells a slot that was set to zero from one that was never written: the stream's
    // last node must become 0 when the lake is higher, while the lake link must still hold -7.
    std::vector<double> q(size_t(m->chan_slot_count), -7.0);
    ASSERT_EQ(link_boundary_flows(*m, q, 10.0, 60.0), 0);
    // The fall to the lake is spread over 200 m, twice the stream's spacing. At level 10.2 this
    // gives sqrt(0.3 / 200) x 23 = 0.89.
    const double s = (10.5 - level) / 200.0;
    if (s > 0.0)
      EXPECT_NEAR(q[node_key(*m, 3, 1)], std::sqrt(s) * 23.0, 1e-12) << level;
    else
      EXPECT_EQ(q[node_key(*m, 3, 1)], 0.0) << level;
    // The lake link is not evaluated: its nodes keep what the matrix held.
    EXPECT_EQ(q[node_key(*m, 1, 2)], -7.0);
  }
}

hydraulic_structure weir(double crest, double length, double forward, double reverse) {
  hydraulic_structure w;
  w.structtype = 1;
  w.upinvert = crest;
  w.length = length;
  w.inlet_disch_coeff = forward;
  w.rev_flow_disch_coeff = reverse;
  return w;
}

double weir_q(const hydraulic_structure& w, double up, double down) {
  // Elements are counted from 1, so slot 0 holds an unused default structure.
  std::vector<hydraulic_structure> s{hydraulic_structure(), w};
  // Starting from 99 makes the no-flow cases prove that weir_flow writes the zero itself.
  double q = 99.0;
  weir_flow(s, 1, up, down, q);
  return q;
}

TEST_F(LinkFlows, WeirLawsMatchTheirClosedForms) {
  const hydraulic_structure w = weir(100.0, 3.0, 0.6, 0.5);
  EXPECT_EQ(weir_q(w, 99.9, 99.5), 0.0);
  EXPECT_EQ(weir_q(w, 99.5, 99.9), 0.0);
  // Free flow: (2/3) C L sqrt(2g/3) H^1.5, signed by the higher side with its coefficient.
  const double free_flow = 2.0 / 3.0 * 0.6 * 3.0 * std::sqrt(19.62 / 3.0) * std::pow(1.2, 1.5);
  EXPECT_NEAR(weir_q(w, 101.2, 100.1), free_flow, 1e-12 * free_flow);
  EXPECT_NEAR(weir_q(w, 100.1, 101.2), -free_flow * 0.5 / 0.6, 1e-12 * free_flow);
  // Submerged: the square-root form, and the linear form below dh = 0.01.
  EXPECT_NEAR(weir_q(w, 101.0, 100.9), std::sqrt(0.1 * 19.62) * 0.6 * 3.0 * 0.9, 1e-9);
  // Below a head difference of 0.01 the root sqrt(19.62 dh) is replaced by sqrt(19.62 / 0.01) dh =
  // sqrt(1962) dh, which has the same value at 0.01. Here dh = 0.005 and the lower head over the
  // crest is 0.9, so the flow is -0.299 with the reverse coefficient.
  EXPECT_NEAR(weir_q(w, 100.9, 100.905), -std::sqrt(1962.0) * 0.5 * 3.0 * 0.9 * 0.005, 1e-12);
  // The two forms meet at dh = 0.01 (near a low crest, where levels resolve 1e-15 m).
  const hydraulic_structure low = weir(0.0, 3.0, 0.6, 0.5);
  const double below_level = 0.5 + 0.01 * (1.0 - 1e-13);
  // These two checks make sure that rounding leaves the levels on opposite sides of 0.01;
  // otherwise both calls could use the same form and the comparison would show nothing.
  ASSERT_LT(below_level - 0.5, 0.01);
  ASSERT_GE(0.51 - 0.5, 0.01);
  const double at = weir_q(low, 0.51, 0.5), below = weir_q(low, below_level, 0.5);
  EXPECT_NEAR(below, at, 1e-12 * at);
}

TEST_F(LinkFlows, SagWeirIsTheParabolicCrestClosedForm) {
  hydraulic_structure w = weir(5.0, 10.0, 0.62, 0.55);
  w.structtype = 2;
  w.size1 = -0.2;  // steep side
  w.size2 = 0.1;   // shallow side
  std::vector<hydraulic_structure> s{hydraulic_structure(), w};
  // The slopes have opposite signs, so their difference adds the magnitudes: 0.3 over twice the 10
  // m length gives k = 0.015. For h = 0.8 the expected flow is then about 14.35.
  const double k = (0.1 - -0.2) / 20.0;
  for (const double h : {0.05, 0.8, 2.5}) {
    double q = 0.0;
    weir_flow_alt(s, 1, 5.0 + h, 4.0, q);
    const double want = std::sqrt(19.62) * 0.62 * h * h / std::sqrt(k);
    EXPECT_NEAR(q, want, 1e-12 * want) << h;
    // The upstream level is now 1 cm below the downstream one, so only the sign of the flow is
    // checked.
    weir_flow_alt(s, 1, 5.0 + h - 0.01, 5.0 + h, q);
    EXPECT_LT(q, 0.0) << h;
  }
  double q = 1.0;
  weir_flow_alt(s, 1, 5.0, 4.0, q);
  EXPECT_EQ(q, 0.0);
}

std::unique_ptr<model_state> structure_network(const std::vector<hydraulic_structure>& elements,
                                               bool lake_above = false) {
  return pluvo_test::structure_network(elements, 100.0, 1.5, 98.0, 1.0, lake_above);
}

TEST_F(LinkFlows, AStructureSumsItsElementsAndFeedsTheLinkAbove) {
  // A rating curve q = 0.01 h + 2 and a rule curve stepping 30.1 m3/s at 100 m, 30.2 above 110 m.
  pluvo::elevation_series* curve = pluvo::new_elevation_series();
  curve->name = "rating";
  curve->x = {0.0, 1000.0};
  curve->y = {2.0, 12.0};
  curve->count = 2;
  pluvo::elevation_series* rule = pluvo::new_elevation_series();
  rule->name = "rule";
  rule->x = {100.0, 110.0, 120.0};
  rule->y = {30.1, 30.2, 30.3};
  rule->count = 3;
  time_series release;
  release.times = {0.0, 1e9};
  release.values = {0.25, 0.25};
  release.count = 2;
  hydraulic_structure rating, step, scheduled;
  rating.structtype = 6;
  rating.elevation_series = 0;
  step.structtype = 8;
  step.elevation_series = 1;
  scheduled.structtype = 7;
  // The element keeps only a pointer, so release has to outlive the flow call. Its two equal
  // values make the flow 0.25 at whatever time between them it is read.
  scheduled.release_series = &release;
  auto m = structure_network({weir(100.5, 2.0, 0.6, 0.6), rating, scheduled, step});
  std::vector<double> q(size_t(m->chan_slot_count), 0.0);
  ASSERT_EQ(link_boundary_flows(*m, q, 1.0, 60.0), 0);
  const double h_up = 100.0 - 0.03 + 1.5;
  const double weir_part = 2.0 / 3.0 * 0.6 * 2.0 * std::sqrt(19.62 / 3.0) * std::pow(h_up - 100.5, 1.5);
  // At the stage of 101.47 the weir gives 1.95, the rating 3.01, the schedule 0.25 and the rule
  // 30.1, about 35.32 in all. Interpolating the rule curve would give 30.115 instead, so the sum
  // also proves that it steps.
  const double want = weir_part + (0.01 * h_up + 2) + 0.25 + 30.1;
  EXPECT_NEAR(q[node_key(*m, 1, 2)], want, 1e-12);
  EXPECT_EQ(q[node_key(*m, 2, 2)], q[node_key(*m, 1, 2)]);
  EXPECT_EQ(q[node_key(*m, 3, 1)], q[node_key(*m, 1, 2)]);
}

TEST_F(LinkFlows, AStructurePassesNoMoreThanItsSupplyHolds) {
  // The sub-step and the full step differ so that the lake case can tell which one is used where.
  const double dt_sub = 7.0, dt = 60.0;
  {  // Forward, from a stream node of 0.001 m2 over 100 m.
    auto m = structure_network({weir(99.0, 5.0, 0.6, 0.6)});
    m->area[node_key(*m, 3, 1)] = 0.001;
    std::vector<double> q(size_t(m->chan_slot_count), 0.0);
    link_boundary_flows(*m, q, dt_sub, dt);
    // The node holds 0.001 x 100 = 0.1 m3, and that is all that may pass in the 7 s, however much
    // the weir could carry.
    EXPECT_DOUBLE_EQ(q[node_key(*m, 1, 2)] * dt_sub, 0.1);
  }
  {  // Forward, from a lake: its share of the sub-step.
    auto m = structure_network({weir(99.0, 5.0, 0.6, 0.6)}, true);
    m->lakes.lake_elev[1] = 101.0;
    m->lakes.lake_volume[1] = 3.0;
    std::vector<double> q(size_t(m->chan_slot_count), 0.0);
    link_boundary_flows(*m, q, dt_sub, dt);
    // A lake may give only the sub-step's part of its volume: 7 / 60 x 3 = 0.35 m3.
    EXPECT_DOUBLE_EQ(q[node_key(*m, 1, 2)] * dt_sub, dt_sub / dt * 3.0);
  }
  {  // Reverse, from the first node below of 0.002 m2 over 50 m.
    auto m = structure_network({weir(97.0, 5.0, 0.6, 0.6)});
    // A stage of 98 + 4 = 102 below the structure exceeds the 101.47 above it and turns the flow
    // round, so the limit comes from the node below: 0.002 x 50 = 0.1 m3, with a negative sign.
    set_node(*m, 1, 3, 98.0, 4.0, 20.0, 0.002);
    std::vector<double> q(size_t(m->chan_slot_count), 0.0);
    link_boundary_flows(*m, q, dt_sub, dt);
    EXPECT_DOUBLE_EQ(q[node_key(*m, 1, 2)] * dt_sub, -0.1);
  }
}

TEST_F(LinkFlows, AnImposedOutletStageGivesOneFlowPerState) {
  auto m = junction();
  m->head_bound_on = 1;
  m->stream_loss_on = 1;
  m->chan_point_input_on = 1;
  m->outlet_storage_flow = 0.3;
  const size_t out = node_key(*m, 3, 2);
  m->qlat[out] = 0.001;
  m->qriv[out] = -0.0002;
  m->chan_point_flow[out] = 0.05;
  std::vector<double> q(size_t(m->chan_slot_count), 0.0);
  ASSERT_EQ(link_boundary_flows(*m, q, 10.0, 60.0), 0);
  const double first = q[out];
  // The terms are the storage flow, the lateral inflow 0.001 x 50, the flow arriving from node 2,
  // the stream loss -0.0002 x 50 and the point input.
  EXPECT_NEAR(first, 0.3 + 0.05 + q[node_key(*m, 2, 2)] - 0.01 + 0.05, 1e-12);
  // A second call on the same state must give exactly the same flow, even though q already holds
  // the first result; adding to the old value would fail here.
  ASSERT_EQ(link_boundary_flows(*m, q, 10.0, 60.0), 0);
  EXPECT_EQ(q[out], first);
}

TEST_F(LinkFlows, OutletWithoutAStageRunsOnTheBedSlopeOrStops) {
  {
    auto m = junction();
    std::vector<double> q(size_t(m->chan_slot_count), 0.0);
    ASSERT_EQ(link_boundary_flows(*m, q, 10.0, 60.0), 0);
    // The last node has no node below it, so the bed fall from the node before is used: sqrt((8.9
    // - 8.8) / 50) x 33 = 1.48.
    EXPECT_NEAR(q[node_key(*m, 3, 2)], std::sqrt(0.1 / 50.0) * 33.0, 1e-12);
  }
  struct stop_case {
    const char* name;
    int outlet_nodes;
    double last_bed;
    const char* message;
  };
  const stop_case cases[] = {
      {"one node", 1, 8.8,
       "\nThere is one or less nodes in the outlet link \nThere must be two or more nodes in the outlet link \n"
       "Add one or more nodes to the outlet link \nRemember, there is one less PLUVO node in a link than VOK "
       "nodes \nProgram stopped.\n"},
      {"rising bed", 3, 8.95,
       "\nThe outlet slope is negative.  Make sure that the bed\nelevation of the most downstream node is lower "
       "than\nthe bed elevation of the node just upstream from it.\nProgram stopped.\n"},
  };
  for (const stop_case& c : cases) {
    // error_state is global, so without this reset the first case's error_terminate would satisfy
    // the check in the second.
    error_state = error_state_record{};
    auto m = junction();
    m->nx[2] = c.outlet_nodes;
    // A last bed of 8.95 lies above the 8.9 of the node before it, which makes the outlet slope
    // negative.
    m->bel[node_key(*m, 3, 2)] = c.last_bed;
    std::vector<double> q(size_t(m->chan_slot_count), 0.0);
    int result = 0;
    const std::string out = printed_by([&] { result = link_boundary_flows(*m, q, 10.0, 60.0); });
    EXPECT_EQ(result, -1) << c.name;
    // Only the start of the output is compared, so text printed after the message does not matter.
    EXPECT_EQ(out.substr(0, std::strlen(c.message)), c.message) << c.name;
    EXPECT_EQ(error_state.error_terminate, 1) << c.name;
  }
}

}  // namespace
}  // namespace pluvo
