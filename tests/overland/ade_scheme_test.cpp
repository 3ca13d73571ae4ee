#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "channel/channel_method.hpp"
#include "common/parallel_team.hpp"
#include "overland/ade_scheme.hpp"
#include "overland_fixture.hpp"

namespace {

using pluvo_test::grid_spec;
using pluvo_test::make_overland_grid;
using pluvo_test::rain_and_route;

struct plane_case {
  const char* name;
  int rows, cols;
  double slope_y;  // the planes fall 1 % to the east, and this to the south
};

constexpr double plane_dx = 30.0;
constexpr double plane_rain = 50.0 / 3600000.0;  // m/s

std::unique_ptr<pluvo::model_state> tilted_plane(const plane_case& c, int scheme) {
  grid_spec g;
  g.rows = c.rows;
  g.cols = c.cols;
  g.dx = plane_dx;
  g.n = 0.03;
  g.elevation = [&](int r, int col) { return ((c.cols - col) * 0.01 + (c.rows - r) * c.slope_y) * plane_dx; };
  g.outlet_row = c.rows;
  g.outlet_col = c.cols;
  g.outlet_slope = 0.0005;
  auto m = make_overland_grid(g);
  pluvo_test::use_overland_scheme(*m, scheme);
  return m;
}

// Mean outflow (m3/s) of the next two steps.
double outflow_of_two_steps(pluvo::model_state& m, double dt) {
  const double before = m.overland.total_discharge_volume;
  rain_and_route(m, plane_rain, dt);
  rain_and_route(m, plane_rain, dt);
  return (m.overland.total_discharge_volume - before) / (2.0 * dt);
}

// Steady rain on a plane, well past the time to equilibrium: every scheme sends rain x area
// to the outlet; at a short step the alternating-direction schemes hold the explicit depths.
TEST(AdeScheme, TiltedPlanesReachRainTimesAreaAndTheExplicitDepths) {
  pluvo_test::thread_count_guard one_thread(1);
  const plane_case cases[] = {{"L x 1", 1, 12, 0.0}, {"L x L", 6, 6, 0.01}};
  for (const plane_case& c : cases) {
    const double equilibrium = plane_rain * c.rows * c.cols * plane_dx * plane_dx;
    std::vector<double> steady;
    for (int scheme = 1; scheme <= 3; scheme++) {
      auto m = tilted_plane(c, scheme);
      for (int step = 0; step < 800; step++) rain_and_route(*m, plane_rain, 5.0);
      ASSERT_EQ(pluvo::error_state.error_code, 0) << c.name << " scheme " << scheme;
      EXPECT_NEAR(outflow_of_two_steps(*m, 5.0), equilibrium, 0.005 * equilibrium) << c.name << " scheme " << scheme;
      if (scheme == 1) steady = m->overland.ov_depth;
    }
    // The schemes differ by terms of the order of the step; at 0.25 s that is below 0.1 %. The
    // explicit scheme's outlet drains at the depth it ends a step at, so it stands at the depth
    // whose law passes the rain; the others' drain at their depth after the step's inflow, so
    // they end a step lower by what the outlet passes in it.
    std::vector<double> depth[4];
    size_t outlet = 0;
    for (int scheme = 1; scheme <= 3; scheme++) {
      auto m = tilted_plane(c, scheme);
      m->overland.ov_depth = steady;
      for (int step = 0; step < 2000; step++) rain_and_route(*m, plane_rain, 0.25);
      depth[scheme] = m->overland.ov_depth;
      outlet = size_t(m->outlet_cell);
    }
    ASSERT_GT(outlet, 0u);
    const double step_drain = equilibrium * 0.25 / (plane_dx * plane_dx);
    for (int scheme = 2; scheme <= 3; scheme++)
      for (size_t i = 1; i < depth[1].size(); i++)
        EXPECT_NEAR(depth[scheme][i] + (i == outlet ? step_drain : 0.0), depth[1][i], 0.001 * depth[1][i])
            << c.name << " scheme " << scheme << " cell " << i;
  }
}

struct balance_run {
  std::vector<double> depth;
  double start = 0.0, rain = 0.0, storage = 0.0, lakes = 0.0, outlet = 0.0, loss = 0.0, gain = 0.0;
  double cleanup = 0.0;
};

bool lake_cell(const pluvo::model_state& m, int i) {
  return (m.overland_lake_map_flag && m.overland.oland_lake_new[size_t(i)] > 0) || (m.lakes_on && m.lake_mask[size_t(i)] > 0);
}

double land_storage(const pluvo::model_state& m) {
  double v = 0.0;
  for (int i = 1; i <= m.cell_count; i++)
    if (!lake_cell(m, i)) v += m.overland.ov_depth[size_t(i)];
  return v * m.cell_size * m.cell_size;
}

double lake_storage(const pluvo::model_state& m) {
  double v = 0.0;
  for (int k = 1; k <= m.nlakes; k++) v += m.lakes.lake_volume[size_t(k)];
  for (int k = 1; k <= m.overland.overland_lake_count; k++) v += m.overland.overland_lake_records[size_t(k)].added_volume;
  return v;
}

// A random surface of more than 4096 cells with held boundary cells of types 2, 3, 8 and 9,
// an overland lake and a channel lake.
balance_run route_random_grid(int scheme, int threads) {
  pluvo_test::thread_count_guard guard(threads);
  const int rows = 64, cols = 66;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> z(size_t(rows * cols));
  for (auto& v : z) v = 0.05 * u(rng);
  grid_spec g;
  g.rows = rows;
  g.cols = cols;
  g.dx = 10.0;
  g.elevation = [&](int r, int c) { return z[size_t((r - 1) * cols + c - 1)] + 0.1 * (cols - c) + 0.02 * r; };
  g.outlet_row = rows / 2;
  g.outlet_col = cols;
  auto m = make_overland_grid(g);
  EXPECT_GE(m->cell_count, pluvo::min_cells_for_threads);
  pluvo_test::use_overland_scheme(*m, scheme);
  const size_t size = size_t(m->cell_count) + 1;
  const auto cell = [&](int r, int c) { return m->cell_number_grid(r, c); };
  m->ov_boundary = 1;
  m->overland.boundary_type.assign(size, 0);
  const int held_types[] = {2, 3, 8, 9};
  for (int k = 0; k < 40; k++) m->overland.boundary_type[size_t(cell(2 + k, 5 + k))] = held_types[k % 4];
  m->lakes_on = 1;
  m->nlakes = 1;
  m->lake_mask.assign(size, 0);
  for (int r = 20; r <= 24; r++)
    for (int c = 30; c <= 34; c++) m->lake_mask[size_t(cell(r, c))] = 1;
  m->lakes.lake_elev = {0.0, m->elevation[size_t(cell(20, 34))] + 0.02};
  m->lakes.lake_volume = {0.0, 5000.0};
  m->lakes.lake_in_dv = m->lakes.lake_out_dv = {0.0, 0.0};
  m->overland_lake_map_flag = 1;
  m->overland.overland_lake_count = 1;
  m->overland.oland_lake_new.assign(size, 0);
  for (int r = 40; r <= 43; r++)
    for (int c = 50; c <= 53; c++) m->overland.oland_lake_new[size_t(cell(r, c))] = 1;
  m->overland.overland_lake_records.resize(2);
  m->overland.overland_lake_records[1].wse = m->elevation[size_t(cell(41, 51))] - 0.05;
  for (int i = 1; i <= m->cell_count; i++) {
    m->overland.dist_rough[size_t(i)] = 0.05 + 0.1 * u(rng);
    m->retent_dep[size_t(i)] = 0.002 * u(rng);
    m->overland.ov_depth[size_t(i)] = 0.005 * u(rng);
  }
  balance_run r;
  r.start = land_storage(*m) + lake_storage(*m);
  const double rate = 30.0 / 3600000.0, dt = 10.0;
  for (int step = 0; step < 4; step++) {
    for (int i = 1; i <= m->cell_count; i++)
      if (!lake_cell(*m, i)) {
        m->overland.ov_depth[size_t(i)] += rate * dt;
        r.rain += rate * dt * 100.0;
      }
    m->rain_on = 1;
    pluvo_test::due_in(*m, dt);
    pluvo::route_overland_step(*m);
    EXPECT_EQ(pluvo::error_state.error_code, 0) << "scheme " << scheme << " step " << step;
  }
  r.storage = land_storage(*m);
  r.lakes = lake_storage(*m);
  r.outlet = m->overland.total_discharge_volume;
  r.loss = m->overland.ov_head_bound_loss;
  r.gain = m->overland.ov_head_bound_gain;
  r.cleanup = m->overland.ov_cleanup_volume;
  r.depth = m->overland.ov_depth;
  return r;
}

TEST(AdeScheme, RandomGridWithLakesAndHeldCellsClosesMassOnAnyThreadCount) {
  for (int scheme = 2; scheme <= 3; scheme++) {
    const balance_run one = route_random_grid(scheme, 1);
    const balance_run eight = route_random_grid(scheme, 8);
    EXPECT_GT(one.outlet, 0.0);
    EXPECT_GT(one.loss + one.gain, 0.0);
    const double input = one.start + one.rain;
    const double output = one.storage + one.lakes + one.outlet + one.loss - one.gain - one.cleanup;
    EXPECT_LT(std::fabs(input - output) / input, 1e-10) << "scheme " << scheme;
    ASSERT_EQ(one.depth.size(), eight.depth.size());
    for (size_t i = 1; i < one.depth.size(); i++) ASSERT_EQ(one.depth[i], eight.depth[i]) << "cell " << i;
    EXPECT_EQ(one.outlet, eight.outlet);
    EXPECT_EQ(one.loss, eight.loss);
    EXPECT_EQ(one.gain, eight.gain);
    EXPECT_EQ(one.lakes, eight.lakes);
  }
}

// The two sides of a V mirror each other, and so do their depths.
TEST(AdeScheme, MirrorSymmetricValleyGivesMirrorSymmetricDepths) {
  pluvo_test::thread_count_guard one_thread(1);
  const int side = 15, mid = 8;
  for (int scheme = 2; scheme <= 3; scheme++) {
    auto m = make_overland_grid(pluvo_test::tilted_v(side));
    pluvo_test::use_overland_scheme(*m, scheme);
    for (int step = 0; step < 60; step++) rain_and_route(*m, 60.0 / 3600000.0, 10.0);
    for (int r = 1; r <= side; r++)
      for (int k = 1; k < mid; k++)
        EXPECT_EQ(m->overland.ov_depth[size_t(m->cell_number_grid(r, mid - k))],
                  m->overland.ov_depth[size_t(m->cell_number_grid(r, mid + k))])
            << "scheme " << scheme << " row " << r << " offset " << k;
  }
}

TEST(AdeStepControl, PredictionTable) {
  struct prediction_case {
    const char* name;
    double dt, h;
    int status_y, status_x;
    double ratio;
    double expected;
    int good_steps_added;
    double dtmin = 0.0001;
  };
  const prediction_case cases[] = {
      {"quiet growth refused at dt", 10.0, 10.0, 0, 0, 0.1, 10.0, 1},
      {"quiet growth", 10.0, 5.0, 0, 0, 0.1, 7.0, 1},
      {"quiet growth up to dt exactly", 14.0, 10.0, 0, 0, 0.1, 14.0, 1},
      {"not quiet enough to grow", 10.0, 5.0, 0, 0, 0.5, 5.0, 0},
      {"h / r", 10.0, 5.0, 0, 1, 2.5, 2.0, 0},
      {"h / r held at the graded length", 10.0, 5.0, 1, 0, 1e6, pluvo::ade_graded_substep, 0},
      {"h / r just above the graded length", 10.0, 5.0, 1, 0, 40.0, 0.125, 0},
      {"h / r below dtmin", 10.0, 5.0, 1, 0, 1e6, 0.5 * 1.1, 0, 0.5},
  };
  for (const prediction_case& c : cases) {
    int good = 3;
    EXPECT_DOUBLE_EQ(pluvo::ade_substep_clock::predicted(c.dt, c.h, c.status_y, c.status_x, c.ratio, c.dtmin, good),
                     c.expected)
        << c.name;
    EXPECT_EQ(good, 3 + c.good_steps_added) << c.name;
  }
}

TEST(AdeStepControl, SubstepsAddUpToTheStep) {
  struct clock_case {
    const char* name;
    double dt, h;
    std::vector<int> statuses;  // status of each sub-step before the next
    std::vector<double> lengths;
  };
  const clock_case cases[] = {
      {"whole step", 10.0, 10.0, {0}, {10.0}},
      {"a short rest joins the first sub-step", 9.0, 4.0, {0, 0}, {5.0, 4.0}},
      {"one sub-step and a short rest", 5.0, 4.0, {0}, {5.0}},
      {"a long rest kept", 10.0, 4.0, {0, 0, 0}, {4.0, 4.0, 2.0}},
      {"shortened to 0.6", 10.0, 5.0, {0, 1, 0}, {5.0, 3.0, 2.0}},
      {"grows back by 1.4 to the first length", 20.0, 5.0, {0, 1, 0, 0, 0}, {5.0, 3.0, 4.2, 5.0, 2.8}},
  };
  for (const clock_case& c : cases) {
    pluvo::ade_substep_clock clock;
    clock.remaining = c.dt;
    clock.h = c.h;
    std::vector<double> lengths;
    double last = 0.0, sum = 0.0;
    for (size_t k = 0; clock.remaining > 1e-16 && k < 10; k++) {
      lengths.push_back(clock.next(k < c.statuses.size() ? c.statuses[k] : 0, 1e-4, last));
      sum += lengths.back();
    }
    ASSERT_EQ(lengths.size(), c.lengths.size()) << c.name;
    for (size_t k = 0; k < lengths.size(); k++) EXPECT_NEAR(lengths[k], c.lengths[k], 1e-12) << c.name << " " << k;
    EXPECT_EQ(sum, c.dt) << c.name;
  }
  // A sub-step with a rest merged in keeps its length before the merge as the one to start from.
  pluvo::ade_substep_clock clock{9.0, 4.0};
  double last = 0.0;
  clock.next(0, 1e-4, last);
  clock.next(0, 1e-4, last);
  EXPECT_EQ(last, 4.0);
}

// Water on a steep line with a held cell and a channel lake: the first sweeps over the whole
// step drain cells below empty and fail; each restart begins from the step start, so the
// water of the step is counted once.
TEST(AdeStepControl, AFailedSweepStartsAgainFromTheStepStart) {
  auto m = make_overland_grid(grid_spec{.cols = 6, .dx = 10.0, .elevation = [](int, int c) { return (6 - c) * 5.0; },
                                        .outlet_col = 2});
  pluvo_test::use_overland_scheme(*m, 2);
  m->overland.ov_depth = {0.0, 1.0, 0.2, 0.1, 0.0, 0.3, 0.0};
  m->ov_boundary = 1;
  m->overland.boundary_type = {0, 0, 0, 0, 0, 0, 2};
  m->lakes_on = 1;
  m->nlakes = 1;
  m->lake_mask = {0, 0, 0, 0, 1, 0, 0};
  m->lakes.lake_elev = {0.0, 5.5};
  m->lakes.lake_volume = {0.0, 50.0};
  m->lakes.lake_in_dv = m->lakes.lake_out_dv = {0.0, 0.0};
  const double start = land_storage(*m) + m->lakes.lake_volume[1];
  const double outlet = pluvo::route_overland_ade(*m, 60.0);
  ASSERT_EQ(pluvo::error_state.error_code, 0);
  EXPECT_LT(m->overland.ade_scale, 0.5);
  EXPECT_EQ(std::log2(m->overland.ade_scale), std::round(std::log2(m->overland.ade_scale)));  // halved, never otherwise changed
  EXPECT_NEAR(m->lakes.lake_volume[1] - 50.0, m->lakes.lake_in_dv[1] - m->lakes.lake_out_dv[1], 1e-12);
  const double end = land_storage(*m) + m->lakes.lake_volume[1] + outlet + m->overland.ov_head_bound_loss -
                     m->overland.ov_head_bound_gain - m->overland.ov_cleanup_volume;
  EXPECT_NEAR(end, start, 1e-10 * start);
}

// The sweep of a grid of Manning faces alone, in vector registers, gives the numbers of the
// general face pass and depth update cell by cell: in short sub-steps, in one where a cell
// drains a little more than it holds (clipped to 0 and counted) while another loses more than
// what it keeps, and in one where a cell drains far more (the sweep fails).
TEST(AdeScheme, ThePlainSweepGivesTheGeneralSweepsNumbers) {
  // Six cells a block of the update's 64 (the rare cells are finished block by block), all
  // but the first six dry and level.
  const int cols = 6 * 64;
  const double ground[] = {0.0, 20.0, 15.0, 10.0, 5.5, 5.1, 5.0};
  auto m = make_overland_grid(grid_spec{
      .cols = cols, .dx = 10.0, .elevation = [&](int, int c) { return c <= 6 ? ground[c] : 4.0; }, .outlet_col = cols});
  m->ov_mann_exp = m->overland.dist_rough;
  pluvo::ade_view v = pluvo::make_ade_view(*m);
  ASSERT_TRUE(v.plain_sweeps());
  const pluvo::ade_tiles rows = pluvo::make_ade_tiles(m->cell_count, m->cell_row.data(), m->rightcon.data());
  ASSERT_EQ(rows.ranges.size(), 1u);
  // Cell 2 holds 1 mm and gets nothing from the dry cell above it; cell 5 holds 15 cm 10 cm
  // above its dry neighbour, so in a long sub-step the transfer limit has it give 12.5 cm.
  std::vector<double> start(size_t(cols) + 1, 0.0);
  start[2] = 0.001;
  start[5] = 0.15;
  std::vector<double> q(start.size(), 0.0);
  pluvo::ade_fluxes(v, start.data(), q.data(), true, 100.0);
  const double empties = (0.001 + 5e-6) * 100.0 / q[2];  // leaves cell 2 at -5e-6 m
  struct sweep_case {
    double h_step;
    int status;
    double clipped;  // m3
  };
  const sweep_case cases[] = {{0.05, 0, 0.0}, {2.0, 0, 0.0}, {empties, 1, 5e-4}, {500.0, 2, 0.0}};
  // The x sweep in one pass over whole rows, and in two loops without them.
  for (const pluvo::ade_tiles* tiles : {&rows, static_cast<const pluvo::ade_tiles*>(nullptr)})
    for (const sweep_case& c : cases) {
      SCOPED_TRACE(c.h_step);
      SCOPED_TRACE(tiles ? "rows" : "no rows");
      v.tiles = tiles;
      std::vector<double> h1 = start, ref1 = start, change1(start.size(), 0.0), q1(start.size(), 0.0);
      std::vector<double> vol1(start.size(), 1.0);
      std::vector<double> h2 = h1, ref2 = ref1, change2 = change1, q2 = q1, vol2 = vol1;
      pluvo::ade_fluxes(v, h1.data(), q1.data(), true, c.h_step);
      pluvo::ade_update_totals totals;
      const int status1 = pluvo::ade_update_depths(v, h1.data(), change1.data(), ref1.data(), q1.data(),
                                                   m->leftcon.data(), c.h_step, 1.0, totals);
      for (size_t i = 1; i < vol1.size(); i++) vol1[i] += q1[i] * c.h_step;
      double clipped = -1.0;
      const int status2 = pluvo::ade_plain_sweep(v, h2.data(), change2.data(), ref2.data(), q2.data(), true, c.h_step,
                                                 1.0, vol2.data(), clipped);
      EXPECT_EQ(status1, c.status);
      EXPECT_EQ(status2, status1);
      EXPECT_EQ(clipped, totals.clipped);
      EXPECT_NEAR(clipped, c.clipped, 1e-9);
      if (status1 == 2) continue;  // the step starts again from its start
      for (size_t i = 1; i < start.size(); i++) {
        EXPECT_EQ(q2[i], q1[i]) << i;
        EXPECT_EQ(h2[i], h1[i]) << i;
        EXPECT_EQ(ref2[i], ref1[i]) << i;
        EXPECT_EQ(change2[i], change1[i]) << i;
        EXPECT_EQ(vol2[i], vol1[i]) << i;
      }
    }
}

// A row of six 10 m cells falling 5 cm a cell under a 20 cm sheet, for the transfer limit.
struct ade_sheet_row {
  static constexpr int cols = 6;
  static constexpr size_t size = size_t(cols) + 1;
  std::unique_ptr<pluvo::model_state> m = make_overland_grid(
      grid_spec{.cols = cols, .dx = 10.0, .elevation = [](int, int c) { return 10.0 - 0.05 * c; }, .outlet_col = cols});
  pluvo::ade_view v;
  const std::vector<double> h = std::vector<double>(size, 0.2);
  ade_sheet_row() {
    m->ov_mann_exp = m->overland.dist_rough;
    v = pluvo::make_ade_view(*m);
  }
};

// A sheet running down a row at a sub-step long enough for the transfer limit to hold each face
// to a quarter of its heads' gap over a cell's area in that time (half of what levels them):
// what the face's neighbours pass on its way comes on top of the limit, so with the sheet's own
// flows passed on every face keeps its Manning flow, in the plain face pass and in the general
// one alike (a grid with a dike map, no face blocked).
TEST(AdeScheme, TheTransferLimitAllowsWhatTheNeighboursPassOn) {
  ade_sheet_row row;
  const int cols = row.cols;
  const size_t size = row.size;
  pluvo::ade_view& v = row.v;
  const std::vector<double>& h = row.h;
  ASSERT_TRUE(v.plain_sweeps());
  std::vector<double> manning(size, 0.0), held(size, 0.0);
  pluvo::ade_fluxes(v, h.data(), manning.data(), true);
  const double transfer_time = 1000.0;
  pluvo::ade_fluxes(v, h.data(), held.data(), true, transfer_time);
  const double level = 0.05 * 10.0 * 10.0 / (4.0 * transfer_time);  // a quarter of the gap, m3/s
  for (int i = 1; i < cols; i++) {
    ASSERT_GT(manning[size_t(i)], level) << i;
    EXPECT_NEAR(held[size_t(i)], level, 1e-15) << i;
  }
  const std::vector<double> passed = manning;
  v.passed_x = passed.data();
  const std::vector<int> no_dikes(size, 0);
  for (const int* dikes : {static_cast<const int*>(nullptr), no_dikes.data()}) {
    SCOPED_TRACE(dikes ? "general faces" : "plain faces");
    v.dike = dikes;
    std::vector<double> q(size, 0.0);
    pluvo::ade_fluxes(v, h.data(), q.data(), true, transfer_time);
    for (int i = 1; i <= cols; i++) EXPECT_EQ(q[size_t(i)], manning[size_t(i)]) << i;
  }
}

// A face whose Manning flow lies within a few units of the last place of its transfer limit,
// below it, at it and above it: the plain face pass gives the general pass's flow to the bit
// (the plain pass screens its faces against a bound made without the limit's division).
TEST(AdeScheme, AFaceAtItsTransferLimitGetsTheGeneralFacesFlowToTheBit) {
  ade_sheet_row row;
  const size_t size = row.size;
  pluvo::ade_view& v = row.v;
  const std::vector<double>& h = row.h;
  ASSERT_TRUE(v.plain_sweeps());
  std::vector<double> manning(size, 0.0);
  pluvo::ade_fluxes(v, h.data(), manning.data(), true);
  const double transfer_time = 7.0;
  const double gap_flow = 0.05 * 10.0 * 10.0 / (4.0 * transfer_time);  // a quarter of the gap, m3/s
  const std::vector<int> no_dikes(size, 0);
  for (int ulps = -6; ulps <= 6; ulps++) {
    SCOPED_TRACE(ulps);
    // What the neighbours pass on brings the limit to the Manning flow, give or take ulps.
    std::vector<double> passed(size, 0.0);
    for (size_t i = 1; i < size; i++) {
      double p = manning[i] - gap_flow;
      for (int k = 0; k < std::abs(ulps); k++) p = std::nextafter(p, ulps > 0 ? 1.0 : -1.0);
      passed[i] = p;
    }
    v.passed_x = passed.data();
    std::vector<double> plain(size, 0.0), general(size, 0.0);
    v.dike = nullptr;
    pluvo::ade_fluxes(v, h.data(), plain.data(), true, transfer_time);
    v.dike = no_dikes.data();
    pluvo::ade_fluxes(v, h.data(), general.data(), true, transfer_time);
    for (size_t i = 1; i < size; i++) {
      ASSERT_NEAR(plain[i], manning[i], 1e-12 * manning[i]) << i;
      EXPECT_EQ(std::memcmp(&plain[i], &general[i], sizeof(double)), 0) << i << ' ' << plain[i] << ' ' << general[i];
    }
  }
}

// The sweeps' pieces: every cell once, each range one row's cells in order, each piece whole
// rows; on one thread pieces of about 1024 cells, on eight a whole number a thread of about
// equal cells; none when a right neighbour leaves its row; y in pieces only while every below
// neighbour lies in the next row.
TEST(AdeScheme, TheSweepPiecesAreWholeRows) {
  const int rows = 90, cols = 70;
  auto m = make_overland_grid(grid_spec{.rows = rows, .cols = cols, .active = [](int r, int c) {
    return c + r > 12 && !(r == 40 && c > 30 && c < 35);  // a cut corner and a gap in one row
  }});
  struct piece_case {
    int threads;
    size_t pieces;
  };
  for (const piece_case c : {piece_case{1, size_t(m->cell_count / 1024)}, piece_case{8, 8}}) {
    SCOPED_TRACE(c.threads);
    const pluvo::ade_tiles t = pluvo::make_ade_tiles(m->cell_count, m->cell_row.data(), m->rightcon.data(),
                                                     m->belowcon.data(), c.threads);
    EXPECT_TRUE(t.y_in_pieces);
    ASSERT_EQ(t.ranges.size(), size_t(rows));
    int next = 1;
    for (const pluvo::cell_share& r : t.ranges) {
      ASSERT_EQ(r.first, next);
      for (int i = r.first; i <= r.last; i++) EXPECT_EQ(m->cell_row[size_t(i)], m->cell_row[size_t(r.first)]);
      next = r.last + 1;
    }
    EXPECT_EQ(next, m->cell_count + 1);
    ASSERT_EQ(t.x_pieces.size(), c.pieces + 1);
    EXPECT_EQ(t.x_pieces.front(), 0);
    EXPECT_EQ(t.x_pieces.back(), rows);
    const double even = double(m->cell_count) / double(c.pieces);
    for (size_t k = 0; k + 1 < t.x_pieces.size(); k++) {
      int cells = 0;
      for (int r = t.x_pieces[k]; r < t.x_pieces[k + 1]; r++)
        cells += t.ranges[size_t(r)].last - t.ranges[size_t(r)].first + 1;
      EXPECT_NEAR(cells, even, cols) << "piece " << k;  // within a row of an even share
    }
  }
  // The estimate's runs: every cell once, in order, each cell of a run with offsets having its
  // neighbours there, in both directions of the same grid.
  for (const auto& [upstream, down] : {std::pair{&m->leftcon, &m->rightcon}, std::pair{&m->abovecon, &m->belowcon}}) {
    const std::vector<pluvo::offset_run> runs = pluvo::make_offset_runs(m->cell_count, upstream->data(), down->data());
    int cell = 1;
    size_t regular = 0;
    for (const pluvo::offset_run& r : runs) {
      ASSERT_EQ(r.first, cell);
      for (int i = r.first; i <= r.last; i++)
        if (r.up) {
          EXPECT_EQ((*upstream)[size_t(i)], i - r.up) << i;
          EXPECT_EQ((*down)[size_t(i)], i + r.down) << i;
          regular++;
        } else {
          EXPECT_TRUE((*upstream)[size_t(i)] == 0 || (*down)[size_t(i)] == 0 || r.first == r.last) << i;
        }
      cell = r.last + 1;
    }
    EXPECT_EQ(cell, m->cell_count + 1);
    EXPECT_GT(regular, size_t(m->cell_count) / 2);
  }
  std::vector<int> below = m->belowcon;
  below[1] = m->cell_count;  // two rows down
  EXPECT_FALSE(pluvo::make_ade_tiles(m->cell_count, m->cell_row.data(), m->rightcon.data(), below.data()).y_in_pieces);
  const int first_row_end = pluvo::make_ade_tiles(m->cell_count, m->cell_row.data(), m->rightcon.data()).ranges[0].last;
  m->rightcon[size_t(first_row_end)] = first_row_end + 1;  // linked to the second row
  EXPECT_TRUE(pluvo::make_ade_tiles(m->cell_count, m->cell_row.data(), m->rightcon.data()).ranges.empty());
}

// A sub-step in two passes over pieces of whole rows gives the numbers of an x sweep and then
// a y sweep, each in its own loops, to the last bit, with pieces made for one thread and for
// eight, on a wet, uneven grid: at sub-steps that change little, that shorten the next, that
// fail, and that leave a lone cell in a dry box (draining 10 m down to a dry neighbour) a little
// below 0, in the x sweep (the y faces are then made again) or in the y sweep.
TEST(AdeScheme, ASubstepByPiecesGivesTheTwoSweepsNumbers) {
  const int rows = 60, cols = 150;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> bump(0.0, 0.3), wet(0.0, 0.05);
  std::vector<double> ground(size_t(rows * cols));
  for (double& z : ground) z = bump(random);
  const int xr = 30, xc = 50, yr = 40, yc = 30;  // the lone cells, draining in x and in y
  auto at = [&](int r, int c) -> double& { return ground[size_t((r - 1) * cols + c - 1)]; };
  at(xr, xc - 1) += 1.0, at(xr, xc + 1) -= 10.0, at(xr - 1, xc) += 1.0, at(xr + 1, xc) += 1.0;
  at(yr - 1, yc) += 1.0, at(yr + 1, yc) -= 10.0, at(yr, yc - 1) += 1.0, at(yr, yc + 1) += 1.0;
  // The whole rectangle, and one with a corner cut off, a gap in a row and a gap down a column.
  auto whole = [](int, int) { return true; };
  auto cut = [](int r, int c) {
    return r + c > 20 && !(r == 10 && c > 40 && c < 60) && !(c == 120 && r > 5 && r < 50);
  };
  for (const bool cut_mask : {false, true}) {
    SCOPED_TRACE(cut_mask ? "cut mask" : "whole mask");
    auto m = make_overland_grid(grid_spec{.rows = rows, .cols = cols, .dx = 10.0, .elevation = [&](int r, int c) {
      return at(r, c) + 0.01 * (rows - r) + 0.02 * c;
    }, .active = cut_mask ? std::function<bool(int, int)>(cut) : std::function<bool(int, int)>(whole),
       .outlet_row = rows, .outlet_col = 1});
    m->ov_mann_exp = m->overland.dist_rough;
    const size_t size = size_t(m->cell_count) + 1;
    std::vector<double> base(size, 0.0);
    for (int r = 1; r <= rows; r++)
      for (int c = 1; c <= cols; c++)
        if ((r < 25 || r > 45 || c < 10 || c > 90) && m->cell_number_grid(r, c) > 0)
          base[size_t(m->cell_number_grid(r, c))] = wet(random);
    base[size_t(m->cell_number_grid(xr + 1, xc))] = 0.01;  // its y face to the lone x cell reads that cell's clip
    pluvo::ade_view v = pluvo::make_ade_view(*m);
    ASSERT_TRUE(v.plain_sweeps());
    // The sub-step that leaves a lone cell of 0.3 m at -5e-6 m.
    const int x_cell = m->cell_number_grid(xr, xc), y_cell = m->cell_number_grid(yr, yc);
    auto clipping_substep = [&](int cell, bool x) {
      std::vector<double> h = base, q(size, 0.0);
      h[size_t(cell)] = 0.3;
      pluvo::ade_fluxes(v, h.data(), q.data(), x, 1.0);
      return (0.3 + 5e-6) * 100.0 / q[size_t(cell)];
    };
    struct substep_case {
      const char* name;
      double h_step;
      int lone_cell;
      int x_status, y_status;  // -1: not swept
    };
    const substep_case cases[] = {{"little change", 0.5, 0, 0, 0},
                                  {"shorten the next", 5.0, 0, 1, 1},
                                  {"fail", 60.0, 0, 2, -1},
                                  {"clip in x", clipping_substep(x_cell, true), x_cell, 1, 0},
                                  {"clip in y", clipping_substep(y_cell, false), y_cell, 0, 1}};
    // The scheme's own form: the runs of fixed neighbour offsets, the inverse roughnesses, and
    // the changes and reference depths left to the step's last sub-step.
    std::vector<double> inverse(size, 0.0);
    for (size_t i = 1; i < size; i++) inverse[i] = 1.0 / m->ov_mann_exp[i];
    for (int threads : {1, 8}) {
      pluvo_test::thread_count_guard guard(threads);
      const pluvo::ade_tiles tiles = pluvo::make_ade_tiles(m->cell_count, m->cell_row.data(), m->rightcon.data(),
                                                           m->belowcon.data(), threads);
      ASSERT_TRUE(tiles.y_in_pieces);
      v.tiles = &tiles;
      pluvo::ade_tiles tiles_with_runs = tiles;
      tiles_with_runs.x_runs = pluvo::make_offset_runs(m->cell_count, m->leftcon.data(), m->rightcon.data());
      tiles_with_runs.y_runs = pluvo::make_offset_runs(m->cell_count, m->abovecon.data(), m->belowcon.data());
      pluvo::ade_view lean = v;
      lean.tiles = &tiles_with_runs;
      lean.inverse_roughness = inverse.data();
      for (const substep_case& c : cases) {
        SCOPED_TRACE(testing::Message() << threads << " threads, " << c.name);
        std::vector<double> start = base;
        if (c.lone_cell) start[size_t(c.lone_cell)] = 0.3;
        std::vector<double> h1 = start, ref1 = start, change1(size, 0.0), qx1(size, 0.0), qy1(size, 0.0);
        std::vector<double> vx1(size, 1.0), vy1(size, 2.0);
        double clip_x = 0.0, clip_y = 0.0;
        const int sx = pluvo::ade_plain_sweep(v, h1.data(), change1.data(), ref1.data(), qx1.data(), true, c.h_step,
                                              1.0, vx1.data(), clip_x);
        const int sy = sx == 2 ? -1
                               : pluvo::ade_plain_sweep(v, h1.data(), change1.data(), ref1.data(), qy1.data(), false,
                                                        c.h_step, 1.0, vy1.data(), clip_y);
        ASSERT_EQ(sx, c.x_status);
        ASSERT_EQ(sy, c.y_status);
        EXPECT_EQ(clip_x > 0.0, c.lone_cell == x_cell);
        EXPECT_EQ(clip_y > 0.0, c.lone_cell == y_cell);
        std::vector<double> h2 = start, ref2 = start, change2(size, 0.0), qx2(size, 0.0), qy2(size, 0.0);
        std::vector<double> vx2(size, 1.0), vy2(size, 2.0), edge(size, 0.0), halo(size, 0.0);
        const pluvo::ade_substep_result r =
            pluvo::ade_plain_substep(v, h2.data(), change2.data(), ref2.data(), qx2.data(), qy2.data(), edge.data(),
                                     halo.data(), c.h_step, 1.0, vx2.data(), vy2.data());
        EXPECT_EQ(r.x_status, sx);
        for (const double mean_over : {0.0, 7.0}) {
          SCOPED_TRACE(mean_over > 0.0 ? "lean, last sub-step" : "lean");
          std::vector<double> h4 = start, ref4 = start, change4(size, 0.0), qx4(size, 0.0), qy4(size, 0.0);
          std::vector<double> vx4(size, 1.0), vy4(size, 2.0), edge4(size, 0.0), halo4(size, 0.0);
          const pluvo::ade_substep_result r4 =
              pluvo::ade_plain_substep(lean, h4.data(), change4.data(), ref4.data(), qx4.data(), qy4.data(),
                                       edge4.data(), halo4.data(), c.h_step, 1.0, vx4.data(), vy4.data(), mean_over,
                                       false);
          EXPECT_EQ(r4.x_status, sx);
          if (sx == 2) continue;
          EXPECT_EQ(r4.y_status, sy);
          EXPECT_EQ(r4.x_clipped, clip_x);
          EXPECT_EQ(r4.y_clipped, clip_y);
          EXPECT_EQ(h4, h1);
          if (mean_over > 0.0) {
            for (size_t i = 1; i < size; i++) {
              EXPECT_EQ(qx4[i], vx1[i] / mean_over) << i;
              EXPECT_EQ(qy4[i], vy1[i] / mean_over) << i;
            }
          } else {
            EXPECT_EQ(qx4, qx1);
            EXPECT_EQ(qy4, qy1);
            EXPECT_EQ(vx4, vx1);
            EXPECT_EQ(vy4, vy1);
          }
        }
        {
          SCOPED_TRACE("lean, first sub-step");
          // The step's first sub-step keeps the depths it starts from and sets the face volumes
          // over what they held, as the two sweeps add to cleared ones.
          std::vector<double> h0 = start, ref0 = start, change0(size, 0.0), qx0(size, 0.0), qy0(size, 0.0);
          std::vector<double> vx0(size, 0.0), vy0(size, 0.0);
          double clip0 = 0.0;
          if (pluvo::ade_plain_sweep(v, h0.data(), change0.data(), ref0.data(), qx0.data(), true, c.h_step, 1.0,
                                     vx0.data(), clip0) != 2)
            pluvo::ade_plain_sweep(v, h0.data(), change0.data(), ref0.data(), qy0.data(), false, c.h_step, 1.0,
                                   vy0.data(), clip0);
          // As the step's only sub-step as well, it leaves the step's mean flows over 7 s.
          for (const double mean_over : {0.0, 7.0}) {
            SCOPED_TRACE(mean_over > 0.0 ? "the only one" : "");
            std::vector<double> h5 = start, ref5 = start, change5(size, 0.0), qx5(size, 0.0), qy5(size, 0.0);
            std::vector<double> vx5(size, 9.0), vy5(size, 9.0), edge5(size, 0.0), halo5(size, 0.0), kept(size, -1.0);
            const pluvo::ade_substep_result r5 =
                pluvo::ade_plain_substep(lean, h5.data(), change5.data(), ref5.data(), qx5.data(), qy5.data(),
                                         edge5.data(), halo5.data(), c.h_step, 1.0, vx5.data(), vy5.data(),
                                         mean_over, false, kept.data());
            EXPECT_EQ(r5.x_status, sx);
            EXPECT_TRUE(std::equal(kept.begin() + 1, kept.end(), start.begin() + 1));
            if (sx == 2) continue;
            EXPECT_EQ(h5, h1);
            if (mean_over > 0.0) {
              for (size_t i = 1; i < size; i++) {
                EXPECT_EQ(qx5[i], vx0[i] / mean_over) << i;
                EXPECT_EQ(qy5[i], vy0[i] / mean_over) << i;
              }
            } else {
              EXPECT_TRUE(std::equal(vx5.begin() + 1, vx5.end(), vx0.begin() + 1));
              EXPECT_TRUE(std::equal(vy5.begin() + 1, vy5.end(), vy0.begin() + 1));
            }
          }
        }
        if (sx == 2) continue;  // the step starts again from its start
        EXPECT_EQ(r.y_status, sy);
        EXPECT_EQ(r.x_clipped, clip_x);
        EXPECT_EQ(r.y_clipped, clip_y);
        EXPECT_EQ(h2, h1);
        EXPECT_EQ(ref2, ref1);
        EXPECT_EQ(change2, change1);
        EXPECT_EQ(qx2, qx1);
        EXPECT_EQ(qy2, qy1);
        EXPECT_EQ(vx2, vx1);
        EXPECT_EQ(vy2, vy1);
        // As a step's last sub-step, it leaves the step's mean flows over 7 s in qx and qy.
        std::vector<double> h3 = start, ref3 = start, change3(size, 0.0), qx3(size, 0.0), qy3(size, 0.0);
        std::vector<double> vx3(size, 1.0), vy3(size, 2.0);
        pluvo::ade_plain_substep(v, h3.data(), change3.data(), ref3.data(), qx3.data(), qy3.data(), edge.data(),
                                 halo.data(), c.h_step, 1.0, vx3.data(), vy3.data(), 7.0);
        EXPECT_EQ(h3, h1);
        EXPECT_EQ(ref3, ref1);
        EXPECT_EQ(change3, change1);
        for (size_t i = 1; i < size; i++) {
          EXPECT_EQ(qx3[i], vx1[i] / 7.0) << i;
          EXPECT_EQ(qy3[i], vy1[i] / 7.0) << i;
        }
      }
    }
  }
}

// A V large enough to be shared among threads, routed by ADE and ADE-PC on 1 and 8 threads:
// the same depths and outflow to the last bit.
TEST(AdeScheme, ATiltedVGivesTheSameDepthsOnAnyThreadCount) {
  for (int scheme = 2; scheme <= 3; scheme++) {
    std::vector<double> depth[2];
    double outflow[2] = {0.0, 0.0};
    for (int run = 0; run < 2; run++) {
      pluvo_test::thread_count_guard threads(run == 0 ? 1 : 8);
      auto m = make_overland_grid(pluvo_test::tilted_v(65));
      ASSERT_GE(m->cell_count, pluvo::min_cells_for_threads);
      pluvo_test::use_overland_scheme(*m, scheme);
      for (int step = 0; step < 15; step++) rain_and_route(*m, 100.0 / 3600000.0, 10.0);
      depth[run] = m->overland.ov_depth;
      outflow[run] = m->overland.total_discharge_volume;
    }
    EXPECT_GT(outflow[0], 0.0) << "scheme " << scheme;
    EXPECT_EQ(outflow[0], outflow[1]) << "scheme " << scheme;
    for (size_t i = 1; i < depth[0].size(); i++)
      ASSERT_EQ(depth[0][i], depth[1][i]) << "scheme " << scheme << " cell " << i;
  }
}

// A pool in a shallow bowl filled at its corner, as a flood's inflow fills the depressions:
// the faces about the corner pass much water over nearly level heads, and the sub-step goes by
// the faces that carry most of the flow, their share found in fixed blocks of cells. The same
// depths to the last bit on 1 and 8 threads, and every cubic metre let in still there.
TEST(AdeScheme, APoolFilledAtItsCornerGivesTheSameDepthsOnAnyThreadCount) {
  std::vector<double> depth[2];
  for (int run = 0; run < 2; run++) {
    pluvo_test::thread_count_guard threads(run == 0 ? 1 : 8);
    auto m = make_overland_grid(grid_spec{.rows = 70,
                                          .cols = 70,
                                          .dx = 20.0,
                                          .elevation = [](int r, int c) { return 0.004 * std::hypot(r - 35.0, c - 35.0); },
                                          .outlet_row = 70,
                                          .outlet_col = 70,
                                          .outlet_slope = 1e-8});
    ASSERT_GE(m->cell_count, pluvo::min_cells_for_threads);
    pluvo_test::use_overland_scheme(*m, 2);
    for (int i = 1; i <= m->cell_count; i++) m->overland.ov_depth[size_t(i)] = 0.3;
    const double start = pluvo_test::stored_volume(*m);
    double let_in = 0.0;
    for (int step = 0; step < 40; step++) {
      m->overland.ov_depth[1] += 20.0 * 10.0 / (20.0 * 20.0);  // 20 m3/s at the corner
      let_in += 200.0;
      pluvo_test::due_in(*m, 10.0);
      pluvo::route_overland_step(*m);
      ASSERT_EQ(pluvo::error_state.error_code, 0);
    }
    EXPECT_NEAR(pluvo_test::stored_volume(*m) + m->overland.total_discharge_volume, start + let_in, 1e-6);
    depth[run] = m->overland.ov_depth;
  }
  for (size_t i = 1; i < depth[0].size(); i++) ASSERT_EQ(depth[0][i], depth[1][i]) << "cell " << i;
}

// A channel lake that holds less than a face would take from it gives nothing, and its
// neighbour gets nothing either.
TEST(AdeScheme, AnEmptyChannelLakeFeedsNoNeighbour) {
  for (int scheme = 2; scheme <= 3; scheme++) {
    auto m = make_overland_grid(grid_spec{.cols = 2, .dx = 10.0, .outlet_col = 1});
    pluvo_test::use_channel_routing(*m, true);
    pluvo_test::use_overland_scheme(*m, scheme);
    m->lakes_on = 1;
    m->nlakes = 1;
    m->lake_mask = {0, 1, 0};
    m->lakes.lake_elev = {0.0, 0.05};
    m->lakes.lake_volume = {0.0, 0.01};
    m->lakes.lake_in_dv = m->lakes.lake_out_dv = {0.0, 0.0};
    pluvo::route_overland_ade(*m, 1.0);
    ASSERT_EQ(pluvo::error_state.error_code, 0);
    EXPECT_NEAR(m->overland.ov_depth[2], 0.0, 1e-15) << "scheme " << scheme;
    EXPECT_EQ(m->lakes.lake_volume[1], 0.01) << "scheme " << scheme;
    EXPECT_EQ(m->lakes.lake_out_dv[1], 0.0) << "scheme " << scheme;
    EXPECT_EQ(m->overland.ov_qx[1], 0.0) << "scheme " << scheme;
  }
}

struct entry_case {
  const char* name;
  double depth;
  const char* printed;
  double result;
  double cleanup;  // m3
};

// The entry check: a slightly negative depth is set to 0 and the water that puts in is
// counted; a strongly negative or NaN depth stops the run.
TEST(AdeScheme, EntryDepthCheck) {
  const entry_case cases[] = {
      {"slightly negative", -5e-6,
       "Negative depth encountered at the beginning of the overland routing time step in cell 2 \n", 0.0, 5e-4},
      {"strongly negative", -2e-5,
       "Negative depth encountered at the beginning of the overland routing time step in cell 2 \nProgram stopped.\n",
       -1.0, 0.0},
      {"not a number", std::numeric_limits<double>::quiet_NaN(),
       "Overland depth is NaN at beginning of overland routing time step in cell 2 \nProgram stopped.\n", -1.0, 0.0},
  };
  for (const entry_case& c : cases) {
    for (int scheme = 2; scheme <= 3; scheme++) {
      auto m = make_overland_grid(grid_spec{.cols = 3, .dx = 10.0, .outlet_col = 1});
      m->quiet_on = 0;
      pluvo_test::use_channel_routing(*m, true);
      pluvo_test::use_overland_scheme(*m, scheme);
      m->overland.ov_depth[2] = c.depth;
      testing::internal::CaptureStdout();
      const double result = pluvo::route_overland_ade(*m, 10.0);
      const std::string out = testing::internal::GetCapturedStdout();
      EXPECT_EQ(out.substr(0, std::strlen(c.printed)), c.printed) << c.name;
      EXPECT_EQ(result, c.result) << c.name;
      EXPECT_DOUBLE_EQ(m->overland.ov_cleanup_volume, c.cleanup) << c.name;
      EXPECT_EQ(pluvo::error_state.error_terminate, c.result < 0.0 ? 1 : 0) << c.name;
      pluvo::error_state = pluvo::error_state_record();
    }
  }
}

// Sweeps that fail at every length halve the sub-step below the smallest one allowed. The
// transfer limit holds even an infinite discharge to a quarter of the heads' gap (3.5 m) in any
// sub-step, which is more than the 0.5 m the cell holds: it drains below empty at every length.
TEST(AdeStepControl, TooSmallASubstepStopsTheRun) {
  auto m = make_overland_grid(grid_spec{.cols = 3, .dx = 10.0, .elevation = [](int, int c) { return 9.0 - 3.0 * c; },
                                        .outlet_col = 3});
  pluvo_test::use_overland_scheme(*m, 2);
  m->overland.dist_rough[1] = 0.0;  // an infinite discharge: no sub-step is short enough
  m->overland.ov_depth[1] = 0.5;
  testing::internal::CaptureStdout();
  const double result = pluvo::route_overland_ade(*m, 10.0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "The ADE overland routing time step is getting really small\n"
            "Your time step is 0.000076 seconds \n"
            "Minimum time step allowed for your problem is 0.000100 seconds \n"
            "The biggest instability problem was encountered at cell 0 \n"
            "Reduce the model time step by a factor of 2 and try again.\n"
            "Program stopped.\n\n");  // with the reporter's line
  EXPECT_EQ(result, -1.0);
  EXPECT_EQ(pluvo::error_state.error_terminate, 1);
}

}  // namespace
