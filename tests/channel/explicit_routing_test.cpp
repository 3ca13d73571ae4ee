// The explicit channel router and the channel phase: sub-steps, continuity, lakes, and the
// volumes the balances read.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <string>

#include "channel/channel_phases.hpp"
#include "channel/channel_routines.hpp"
#include "channel/channel_services.hpp"
#include "channel/cross_sections.hpp"
#include "channel/explicit_routing.hpp"
#include "channel_fixture.hpp"
#include "run/run_phases.hpp"

namespace pluvo {
namespace {

synthetic_link flat_link(int nodes, double depth, double dx = 100.0) {
  synthetic_link l;
  l.nodes = nodes;
  l.dx = dx;
  l.bed_top = 99.0;
  l.bed_slope = 0.0;
  l.depth = depth;
  return l;
}


// Node 1 under 0.5 m of water passes q to node 2, which is dry (no storage of its own): the
// diffusion number stays below its limit, so these rows show the Courant test alone.
TEST(ChannelRouting, CourantSubSteps) {
  struct row {
    double dts, dx, q, area, limit, expected;
  };
  for (const row r : {
           row{1.0, 1.0, 0.04, 1.0, 0.04, 0.5},       // Cmax equal to the limit already splits
           row{1.0, 1.0, 0.039, 1.0, 0.04, 1.0},      // below it the step stays whole
           row{10.0, 100.0, 3.0, 1.0, 0.04, 10.0 / 8.0},  // C = 0.3: k = int(7.5 + 1)
           row{1.0, 1.0, 1e6, 1.0, 0.04, 0.0015},     // a split below 1 ms gives 1.5 ms
           row{1.0, 1.0, -1.0, 1.0, 0.04, 1.0},       // flows upstream never shorten it
           row{1.0, 1.0, 1.0, 1e-17, 0.04, 1.0},      // dry nodes are not tested
       }) {
    auto m = channel_model({{}, flat_link(2, 0.5, r.dx)}, {});
    m->max_courant_number = r.limit;
    m->yp[node_at(*m, 1, 2)] = m->bel[node_at(*m, 1, 2)];
    m->qp[node_at(*m, 1, 1)] = r.q;
    m->area[node_at(*m, 1, 1)] = r.area;
    EXPECT_DOUBLE_EQ(courant_sub_step(*m, r.dts), r.expected) << r.q;
  }
}

// The diffusive limit: on a uniform reach at its normal flow every face passes Q under a fall
// of S dx, so a node's diffusion number is dts Q / (S dx) / (B dx) (two faces of Q / (2 S dx));
// the sub-step is cut into int(number / 0.5 + 1) pieces once it reaches 0.5. A node holding less
// than a millimetre is not counted, nor the last node above a structure (its flow is capped at
// what it holds).
TEST(ChannelRouting, DiffusiveSubSteps) {
  struct row {
    double slope, depth, q, dts, expected;
  };
  // Width 3 m at 0.5 m (bottom 2, side slope 1), dx 100 m, sub-step 10 s.
  for (const row r : {
           row{0.001, 0.5, 2.4, 10.0, 10.0 / 2.0},   // 10 x 2.4 / (0.1 x 300) = 0.8: two pieces
           row{0.001, 0.5, 0.3, 10.0, 10.0},         // a tenth of the flow: 0.1
           row{0.01, 0.5, 3.0, 10.0, 10.0},          // ten times steeper: 0.1
           row{0.0, 0.5, 1e-4, 10.0, 10.0},          // a pool: its fall counts as 1e-4 dx
           row{0.0, 0.5, 1.0, 10.0, 10.0 / 7.0},     // 10 x 1 / (0.01 x 300) = 3.33: seven
           row{0.001, 0.0009, 3.0, 10.0, 10.0},      // water under a millimetre: untested
       }) {
    synthetic_link l = flat_link(4, r.depth);
    l.bed_slope = r.slope;
    l.side_slope = 1.0;
    auto m = channel_model({{}, l}, {});
    m->max_courant_number = 1e9;  // the Courant test out of the way
    for (int n = 1; n <= 4; n++) m->qp[node_at(*m, 1, n)] = r.q;
    EXPECT_NEAR(courant_sub_step(*m, r.dts), r.expected, 1e-12) << r.slope << " " << r.q;
  }
  // A structure flow capped at what the last node of a link holds (Courant number 1) does not cut
  // the step; one below the cap is tested as any other.
  synthetic_link stream = flat_link(3, 0.5);
  auto m = channel_model({{}, stream, stream, stream}, {});
  m->dslink[1] = 2;
  m->dslink[2] = 3;
  m->ltype[2] = ltype_structure;
  const size_t last = node_at(*m, 1, 3);
  m->qp[last] = m->area[last] * 100.0 / 10.0;  // Courant number 1
  EXPECT_DOUBLE_EQ(courant_sub_step(*m, 10.0), 10.0);
  m->qp[last] *= 0.5;
  EXPECT_DOUBLE_EQ(courant_sub_step(*m, 10.0), 10.0 / int(0.5 / 0.04 + 1.0));
  m->qp[last] *= 2.0;
  m->ltype[2] = ltype_trapezoid;  // the same flow into a channel link is tested
  EXPECT_LT(courant_sub_step(*m, 10.0), 1.0);
}

TEST(ChannelRouting, LastSubStepTakesWhatIsLeft) {
  struct row {
    double dts, remaining, taken, left;
  };
  for (const row r : {row{0.0015, 0.004, 0.0015, 0.0025}, row{0.0015, 0.0025, 0.0025, 0.0},
                      row{3.0, 3.0005, 3.0005, 0.0}, row{2.0, 1.5, 1.5, 0.0}, row{1.0, 1.001, 1.001, 0.0}}) {
    double dts = r.dts, remaining = r.remaining;
    take_sub_step(dts, remaining);
    EXPECT_DOUBLE_EQ(dts, r.taken);
    EXPECT_NEAR(remaining, r.left, 1e-15);
  }
}

TEST(ChannelRouting, BadNodesStopTheRun) {
  struct row {
    double area, depth;
    const char* message;
  };
  for (const row r : {row{std::nan(""), 0.5, "In ex_flow_route 1:  cross-sectional area is not a number at link 1 node 2\n"},
                      row{0.5, -0.1, "in ex_flow_route 2, negative depth at link 1 node 2\nprogram stopped.\n"}}) {
    auto m = channel_model({{}, flat_link(3, 0.5)}, {});
    m->area[node_at(*m, 1, 2)] = r.area;
    m->yp[node_at(*m, 1, 2)] = m->bel[node_at(*m, 1, 2)] + r.depth;
    double sj = 0, g = 0, l = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(ex_flow_route(*m, 10.0, sj, g, l), -1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(r.message), std::string::npos) << out;
    EXPECT_EQ(error_state.error_terminate, 1);
  }
}

// A negative first-order inflow drains a dry link head: halving cannot help, and once the
// sub-step is below 1 ms the run stops with the four lines.
TEST(ChannelRouting, RepeatedHalvingStopsTheRun) {
  auto m = channel_model({{}, flat_link(3, 0.0)}, {});
  m->first_order_inflow_q = -1.0;
  double sj = 0, g = 0, l = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(ex_flow_route(*m, 10.0, sj, g, l), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("The channel routing time step is getting really small\nless than 1/1000 of a second\n"
                     "Reduce the model time step and/or MAX_COURANT_NUMBER (default=0.04) \nProgram stopped.\n"),
            std::string::npos)
      << out;
}

// A deep head node on a steep link empties into dry nodes within one long step: the sub-step is
// halved until no node goes dry, and the water is all there afterwards.
TEST(ChannelRouting, HalvingKeepsNodesWet) {
  synthetic_link l = flat_link(3, 0.001);
  l.bed_slope = 0.01;
  auto m = channel_model({{}, l}, {});
  m->max_courant_number = 1e9;
  m->yp[node_at(*m, 1, 1)] = m->bel[node_at(*m, 1, 1)] + 1.0;
  m->chan_depth[node_at(*m, 1, 1)] = 1.0;
  ex_section(*m, 2, m->xsec_table_exceeded);
  const double before = channel_stored_volume(*m);
  double sj = 0, g = 0, lo = 0;
  EXPECT_EQ(ex_flow_route(*m, 600.0, sj, g, lo), 0);
  for (int n = 1; n <= 3; n++) EXPECT_GE(m->area[node_at(*m, 1, n)], 0.0);
  EXPECT_NEAR(channel_stored_volume(*m) + m->outlet_step_volume, before, 1e-10 * before);
}

TEST(ChannelRouting, ZeroStepRoutesNothing) {
  auto m = channel_model({{}, flat_link(3, 0.5)}, {});
  m->qp[node_at(*m, 1, 3)] = 1.0;
  m->outlet_step_volume = 7.0;
  const std::vector<double> area = m->area;
  double sj = 0, g = 0, l = 0;
  EXPECT_EQ(ex_flow_route(*m, 0.0, sj, g, l), 0);
  EXPECT_EQ(m->outlet_step_volume, 0.0);
  EXPECT_EQ(m->area, area);
}

// The lumped base flow reaches the stream once, and keeps reaching it in the sub-steps after
// the overbank return rebuilt the lateral inflow.
TEST(ChannelPhase, LumpedBaseFlowCountsOnceInEverySubStep) {
  synthetic_link l = flat_link(4, 0.5);
  l.bed_slope = 0.001;
  auto m = channel_model({{}, l}, {{1, 2, 0.0, 100.0, 0}});
  m->overbank_flow_on = 1;
  m->overland.ov_water_on_land = 1;
  m->sacramento_flag = 1;
  m->sac_flow_cms = 0.5;
  m->gst_sac_weight[1][1] = 1.0;
  m->first_order_inflow_q = 0.3;
  due_now(*m, 60.0);
  const double before = channel_stored_volume(*m);
  route_channels_step(*m);
  ASSERT_EQ(error_state.error_terminate, 0);
  // The routing itself ran (it books the net lateral volume).
  EXPECT_EQ(m->chan_lat_net_total, m->chan_lat_in_volume + m->chan_lat_out_volume);
  EXPECT_NEAR(m->chan_lat_in_volume, 30.0, 1e-9);
  EXPECT_GT(m->outlet_volume, 0.0);
  EXPECT_NEAR(channel_stored_volume(*m) - before, 30.0 + 18.0 - m->outlet_volume, 1e-9);
  EXPECT_EQ(m->chan_volume_final, channel_stored_volume(*m));
  EXPECT_EQ(m->chan_next_time, m->cur_julian + m->chan_interval);
}

// A stream 2 cm over its bank at the head of a steep link spills onto the cell; once it has
// fallen below the bank the rest of the spill stays in the stream. What the stream lost is what
// the cell got, or, for a head boundary cell, what the boundary lost.
TEST(ChannelPhase, OverbankSpillGoesBackWhenTheStreamFalls) {
  for (const int boundary : {0, 2}) {
    synthetic_link l = flat_link(4, 2.02);
    l.bed_slope = 0.01;
    auto m = channel_model({{}, l}, {{1, 1, 0.0, 100.0, boundary}});
    m->overbank_flow_on = 1;
    m->overland.ov_water_on_land = 1;
    due_now(*m, 60.0);
    route_channels_step(*m);
    ASSERT_EQ(error_state.error_terminate, 0);
    const double spilled = 0.01 * (4.02 * 2.02 - 8.0) * 100.0;  // 1 % of the water above the bank
    const double lost = -m->chan_lat_out_volume;
    EXPECT_GT(lost, 0.0);
    EXPECT_LT(lost, 0.5 * spilled);
    if (boundary) {
      EXPECT_NEAR(m->overland.ov_head_bound_loss, lost, 1e-12);
      EXPECT_EQ(m->overland.ov_depth[1], 0.0);
    } else {
      EXPECT_NEAR(m->overland.ov_depth[1] * 900.0, lost, 1e-12);
      EXPECT_EQ(m->overland.ov_head_bound_loss, 0.0);
    }
  }
}

// In a dry long-term period the channel interval follows what is left to route.
TEST(ChannelPhase, LongTermIntervalFollowsTheWaterLeft) {
  struct row {
    const char* name;
    double depth;
    double lake_volume;
    double interval_s;     // expected channel interval, s
    int inflow_on;         // expected external_channel_inflow_on
  };
  for (const row r : {row{"lakes hold water: hourly", 0.0, 5.0, 3600.0, 1},
                      row{"dry channels stop routing", 0.0, 0.0, 10.0, 0},
                      row{"a discharging outlet keeps the interval", 0.5, 0.0, 60.0, 1}}) {
    synthetic_link l = flat_link(3, r.depth);
    l.bed_slope = 0.001;
    auto m = channel_model({{}, l}, {});
    m->long_term = m->continuous_run_on = 1;
    m->external_channel_inflow_on = 1;
    m->time_step = 10.0;
    due_now(*m, 60.0);
    m->step_interval = 10.0 / 86400.0;
    m->step_next_time = m->cur_julian + m->step_interval;
    if (r.lake_volume > 0.0) {
      m->lakes_on = 1;
      m->nlakes = 1;
      m->lakes.lake_volume = {0.0, r.lake_volume, 0.0};
      m->lakes.lake_elev = {0.0, 0.0, 0.0};
      m->lakes.lake_in_dv = {0.0, 0.0, 0.0};
      m->lakes.lake_out_dv = {0.0, 0.0, 0.0};
      m->lake_cells_unmarked = 0;
    }
    route_channels_step(*m);
    ASSERT_EQ(error_state.error_terminate, 0) << r.name;
    EXPECT_EQ(m->external_channel_inflow_on, r.inflow_on) << r.name;
    EXPECT_NEAR(m->chan_interval * 86400.0, r.interval_s, 1e-6) << r.name;
    EXPECT_NEAR((m->chan_next_time - m->cur_julian) * 86400.0, r.interval_s, 1e-4) << r.name;
  }
}

TEST(ChannelPhase, WaitsForItsTime) {
  auto m = channel_model({{}, flat_link(3, 0.5)}, {{1, 2, 0.1, 100.0, 0}});
  m->overland.ov_water_on_land = 1;
  due_now(*m, 60.0);
  m->chan_next_time += 0.02 / 86400.0;
  const double next = m->chan_next_time;
  route_channels_step(*m);
  EXPECT_EQ(m->overland.ov_depth[1], 0.1);
  EXPECT_EQ(m->chan_next_time, next);  // the clock did not take the step
}

}  // namespace
}  // namespace pluvo
