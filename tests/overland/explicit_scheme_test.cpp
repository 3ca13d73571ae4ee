#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "channel/channel_method.hpp"
#include "common/parallel_team.hpp"
#include "overland/explicit_scheme.hpp"
#include "overland/face_law.hpp"
#include "overland_fixture.hpp"

namespace {

using pluvo_test::due_in;
using pluvo_test::grid_spec;
using pluvo_test::make_overland_grid;
using pluvo_test::rain_and_route;
using pluvo_test::stored_volume;

// Kinematic wave on a plane: equilibrium outflow is rain x area, reached after
// te = (L / (alpha i^(m-1)))^(1/m), alpha = sqrt(S)/n, m = 5/3.
TEST(ExplicitScheme, TiltedPlaneReachesKinematicEquilibrium) {
  pluvo_test::thread_count_guard one_thread(1);
  const int cells = 50;
  const double dx = 10.0, slope = 0.01, n = 0.03, rain = 50.0 / 3600000.0, dt = 10.0;
  grid_spec g;
  g.cols = cells;
  g.dx = dx;
  g.n = n;
  g.elevation = [&](int, int c) { return (cells - c) * dx * slope; };
  g.outlet_col = cells;
  g.outlet_slope = slope;
  auto m = make_overland_grid(g);

  const double length = cells * dx;
  const double alpha = std::sqrt(slope) / n;
  const double te = std::pow(length / (alpha * std::pow(rain, 2.0 / 3.0)), 0.6);
  const double equilibrium = rain * length * dx;
  double reached = -1.0, q = 0.0;
  for (int step = 1; step * dt <= 3.0 * te; step++) {
    rain_and_route(*m, rain, dt);
    q = m->outlet_discharge;
    // The kinematic rising limb gives 97 % of the equilibrium flow at 0.982 te.
    if (reached < 0.0 && q >= 0.97 * equilibrium) reached = step * dt / 0.982;
  }
  EXPECT_NEAR(q, equilibrium, 0.005 * equilibrium);
  EXPECT_NEAR(reached, te, 0.15 * te);
}

struct run_result {
  std::vector<double> depth;
  double rain = 0.0, out = 0.0, start = 0.0, end = 0.0;
};

enum class grid_kind { plain, dikes_and_wetlands, channel_lakes, wide_rows };

// Two channel lakes over bands of ground (columns, as the ground rises along the rows) that
// cross every row: a small one standing a little above its ground (its outflow is cut to what
// it holds) and a large one below it. No outlet drain, so the land and the lakes hold all the
// water: end counts the lakes' volumes too.
void add_channel_lakes(pluvo::model_state& m) {
  pluvo_test::use_channel_routing(m, true);
  m.lakes_on = 1;
  m.nlakes = 2;
  m.lake_mask.assign(size_t(m.cell_count) + 1, 0);
  for (int i = 1; i <= m.cell_count; i++) {
    const double z = m.elevation[size_t(i)];
    if (z >= 3.0 && z < 3.6) m.lake_mask[size_t(i)] = 1;
    if (z >= 5.0 && z < 5.5) m.lake_mask[size_t(i)] = 2;
  }
  m.lakes.lake_elev = {0.0, 3.65, 4.9};
  m.lakes.lake_volume = {0.0, 40.0, 1e5};
  m.lakes.lake_in_dv = m.lakes.lake_out_dv = {0.0, 0.0, 0.0};
}

// Random bumps on the ground and a random draw per cell that decides whether the mask keeps it,
// on a grid of 10 m cells; drawn first from rng, bumps then draws.
struct random_ground {
  int rows, cols;
  std::vector<double> bump, keep;
  random_ground(int r, int c, double relief, std::mt19937& rng)
      : rows(r), cols(c), bump(size_t(r * c)), keep(size_t(r * c)) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (auto& v : bump) v = relief * u(rng);
    for (auto& v : keep) v = u(rng);
  }
  size_t at(int r, int c) const { return size_t((r - 1) * cols + c - 1); }
  grid_spec spec() const {
    grid_spec g;
    g.rows = rows;
    g.cols = cols;
    g.dx = 10.0;
    return g;
  }
};

// A random masked surface with random roughness and retention, some wetlands and dikes or
// channel lakes, large enough to run on the crew.
run_result route_random_grid(int threads, grid_kind kind) {
  const bool dikes_and_wetlands = kind == grid_kind::dikes_and_wetlands;
  pluvo_test::thread_count_guard guard(threads);
  // Wide rows: the crew's pieces are shorter than two rows, so a piece's first cells take discharges
  // of faces the piece before it gathers in its own first cells.
  const bool wide = kind == grid_kind::wide_rows;
  const int rows = wide ? 6 : 64, cols = wide ? 1000 : 80;
  std::mt19937 rng(42);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const random_ground ground(rows, cols, 0.3, rng);
  grid_spec g = ground.spec();
  g.elevation = [&](int r, int c) { return ground.bump[ground.at(r, c)] + 0.1 * c; };
  g.active = [&](int r, int c) { return (r == rows / 2 && c == cols) || ground.keep[ground.at(r, c)] > 0.12; };
  g.outlet_row = rows / 2;
  g.outlet_col = cols;
  auto m = make_overland_grid(g);
  EXPECT_GE(m->cell_count, pluvo::min_cells_for_threads);
  m->dike_map_flag = dikes_and_wetlands ? 1 : 0;
  m->dike_mask.assign(size_t(m->cell_count) + 1, 0);
  m->wetland_on = dikes_and_wetlands ? 1 : 0;
  m->wetland_mask.assign(size_t(m->cell_count) + 1, 0);
  m->wetland_properties.assign(2, {0.0, 0.02, 1e-4, 0.01, 1e-3, 0.0, 0.2, 0.0});
  for (int i = 1; i <= m->cell_count; i++) {
    m->overland.dist_rough[i] = 0.02 + 0.08 * u(rng);
    m->retent_dep[i] = 0.002 * u(rng);
    m->overland.ov_depth[i] = 0.02 * u(rng);
    if (u(rng) < 0.1) m->dike_mask[i] = 2 | 4;
    if (u(rng) < 0.1) m->wetland_mask[i] = 1;
  }
  const bool lakes = kind == grid_kind::channel_lakes;
  if (lakes) add_channel_lakes(*m);
  const auto lake_water = [&] { return lakes ? m->lakes.lake_volume[1] + m->lakes.lake_volume[2] : 0.0; };
  run_result r;
  r.start = stored_volume(*m) + lake_water();
  const double rate = 30.0 / 3600000.0, dt = 10.0;
  // The lakes' faces make the step divide its sub-step down to a few hundredths of a second.
  const int steps = lakes ? 5 : 20;
  for (int step = 0; step < steps; step++) {
    if (lakes) {
      for (int i = 1; i <= m->cell_count; i++) m->overland.ov_depth[size_t(i)] += rate * dt;
      pluvo::route_overland_explicit(*m, dt);
    } else {
      rain_and_route(*m, rate, dt);
    }
    r.rain += rate * dt * m->cell_count * g.dx * g.dx;
  }
  r.out = m->overland.total_discharge_volume;
  r.end = stored_volume(*m) + lake_water();
  r.depth = m->overland.ov_depth;
  if (lakes) r.depth.insert(r.depth.end(), {m->lakes.lake_volume[1], m->lakes.lake_volume[2], m->overland.ov_qx[77], m->overland.ov_qy[1234]});
  return r;
}

// With and without dikes and wetlands (the cell-by-cell faces and the vector stretches), and
// with channel lakes (every cell gathered after all faces, the lakes' outflow cut); the pieces
// of the crew's loops split the rows in their middles, where a piece's first cells take the
// previous piece's discharges (in the sweep's loop, or after it where the pieces are shorter
// than two rows).
TEST(ExplicitScheme, RandomGridClosesMassAndIgnoresThreadCount) {
  const std::pair<grid_kind, const char*> kinds[] = {{grid_kind::dikes_and_wetlands, "dikes and wetlands"},
                                                     {grid_kind::plain, "plain cells"},
                                                     {grid_kind::wide_rows, "pieces shorter than two rows"},
                                                     {grid_kind::channel_lakes, "channel lakes"}};
  for (const auto& [kind, name] : kinds) {
    SCOPED_TRACE(name);
    const run_result one = route_random_grid(1, kind);
    if (kind == grid_kind::channel_lakes)
      EXPECT_EQ(one.out, 0.0);
    else
      EXPECT_GT(one.out, 0.0);
    const double input = one.start + one.rain;
    EXPECT_LT(std::fabs(input - one.out - one.end) / input, 1e-10);
    for (const int threads : {3, 8}) {
      const run_result many = route_random_grid(threads, kind);
      ASSERT_EQ(one.depth.size(), many.depth.size());
      for (size_t i = 1; i < one.depth.size(); i++) ASSERT_EQ(one.depth[i], many.depth[i]) << "cell " << i;
      EXPECT_EQ(one.out, many.out);
    }
  }
}

// The vector stretches run over whole rows, their edges, and gaps in the mask, reading a
// neighbour's place where a cell has none and leaving that face out. Flow blockage that blocks
// nothing sends every face and every cell through the cell-by-cell forms instead: the depths
// and the outflow must be the same to the bit, on a grid whose rows are broken by holes, short
// rows and a ragged last row; so on a grid that starts with patches of dry land between wet
// ones, which the vector loops pass by in runs of dry blocks; and so under half a metre of
// standing water, whose faces are held where its surface turns and elsewhere beyond what they
// passed at the step's start.
TEST(ExplicitScheme, VectorStretchesGiveTheCellByCellNumbers) {
  pluvo_test::thread_count_guard one_thread(1);
  const auto route = [](bool cell_by_cell, bool patches, bool pond) {
    const int rows = 23, cols = 37;
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const random_ground ground(rows, cols, 0.2, rng);
    grid_spec g = ground.spec();
    g.elevation = [&](int r, int c) { return ground.bump[ground.at(r, c)] + 0.05 * c + 0.02 * r; };
    g.active = [&](int r, int c) {
      if (r == 12 && c == cols) return true;   // the outlet
      if (r == rows && c > 9) return false;    // a short last row
      if (r % 5 == 0 && c > 30) return false;  // rows that end early
      return ground.keep[ground.at(r, c)] > 0.15;  // holes
    };
    g.outlet_row = 12;
    g.outlet_col = cols;
    auto m = make_overland_grid(g);
    for (int i = 1; i <= m->cell_count; i++) {
      m->overland.dist_rough[i] = 0.02 + 0.08 * u(rng);
      m->retent_dep[i] = 0.002 * u(rng);
      m->overland.ov_depth[i] = 0.03 * u(rng) + (pond ? 0.5 : 0.0);
      if (patches && (i / 40) % 3 == 1) m->overland.ov_depth[i] = 0.0;
    }
    if (cell_by_cell) {
      m->ovr_flow_block = 1;
      m->ovr_flow_block_frac.assign(m->cell_count, 5, 0.0);
      m->ovr_flow_block_value1.assign(size_t(m->cell_count) + 1, 0.0);
    }
    const double rate = 40.0 / 3600000.0, dt = 10.0;
    for (int step = 0; step < 25; step++) rain_and_route(*m, rate, dt);
    // The pond's standing faces were bounded by the flows of the step's start: some were kept.
    const auto& start = m->overland.explicit_start_qx;
    if (pond) {
      EXPECT_TRUE(std::any_of(start.begin(), start.end(), [](float q) { return q != 0.0f; }));
    }
    std::vector<double> result = m->overland.ov_depth;
    result.push_back(m->overland.total_discharge_volume);
    return result;
  };
  for (const auto& [patches, pond] : {std::pair{false, false}, {true, false}, {true, true}}) {
    const std::vector<double> vector_loops = route(false, patches, pond), one_by_one = route(true, patches, pond);
    ASSERT_EQ(vector_loops.size(), one_by_one.size());
    EXPECT_GT(vector_loops.back(), 0.0);
    for (size_t i = 1; i < vector_loops.size(); i++)
      ASSERT_EQ(vector_loops[i], one_by_one[i]) << "element " << i << (patches ? ", dry patches" : "")
                                                << (pond ? ", pond" : "");
  }
}

// The face loops make (hnb - hj) / dx by a product and a fused correction: the slope must be the
// divided one to the bit, for cell sizes whose inverse is not exact, depth gaps from round-off to
// metres of either sign, level faces and an infinite depth.
TEST(ExplicitScheme, FusedSlopeIsTheDividedOne) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> depth(0.0, 2.0), ground(-0.01, 0.01);
  const double inf = std::numeric_limits<double>::infinity();
  for (const double dx : {20.0, 50.0, 30.0, 0.7, 3.0, 1000.0 / 3.0}) {
    const auto same = [&](double g, double hj, double hnb) {
      const double a = pluvo::water_surface_slope(g, hj, hnb, dx, 1e-30);
      const double b = pluvo::fused_water_surface_slope(g, hj, hnb, dx, 1.0 / dx, 1e-30);
      ASSERT_EQ(pluvo::bits_of(a), pluvo::bits_of(b)) << dx << " " << g << " " << hj << " " << hnb;
    };
    for (const double h : {0.0, 0.1, 0.3, 1.7}) {
      same(0.0, h, h);
      same(0.0, h, inf);
      same(0.0, inf, h);
      same(0.0, h, std::nextafter(h, 1.0));
    }
    for (int k = 0; k < 200000; k++) {
      const double hj = depth(rng), hnb = k % 2 ? depth(rng) : hj + std::ldexp(depth(rng) - 1.0, -int(k % 50));
      same(k % 3 ? ground(rng) : 0.0, hj, hnb);
    }
  }
}

TEST(ExplicitScheme, FaceLaws) {
  using pluvo::plain_face_discharge;
  using pluvo::water_surface_slope;
  // A level face passes nothing, whichever way the grid is turned.
  const double level = water_surface_slope(0.0, 0.1, 0.1, 10.0, 1e-30);
  EXPECT_EQ(level, 0.0);
  EXPECT_EQ(plain_face_discharge(level, 0.1, 0.1, 0.0, 0.0, 0.03, 0.03), 0.0);
  // Water runs from a higher neighbour into a dry cell that holds a retention depth, with
  // the roughness of the cell it comes from.
  const double back = water_surface_slope(0.0, 0.0, 0.2, 10.0, 1e-30);
  const double q = plain_face_discharge(back, 0.0, 0.2, 0.01, 0.0, 0.08, 0.03);
  EXPECT_NEAR(q, -std::sqrt(0.02) / 0.03 * std::pow(0.2, 5.0 / 3.0), 1e-12);
  EXPECT_EQ(plain_face_discharge(-back, 0.2, 0.0, 0.0, 0.01, 0.03, 0.08), -q);
  // Below the upwind cell's retention nothing moves.
  EXPECT_EQ(plain_face_discharge(back, 0.0, 0.2, 0.0, 0.25, 0.03, 0.03), 0.0);
}

// A grid and its mirror image (left to right) with their roughness, retention, ground, wetlands
// and water mirrored route to mirrored depths: each face takes the upwind cell's roughness and
// retention whichever way the water flows, and a wetland's law whichever side of the face it is.
TEST(ExplicitScheme, MirroredGridGivesMirroredDepths) {
  pluvo_test::thread_count_guard one_thread(1);
  struct row {
    const char* name;
    int rows, cols;
    bool wetlands;
  };
  const row cases[] = {
      {"1 x 2 strip", 1, 2, false}, {"random 5 x 6 grid", 5, 6, false}, {"random 5 x 6 grid with wetlands", 5, 6, true}};
  for (const row& k : cases) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const size_t cells = size_t(k.rows * k.cols);
    std::vector<double> z(cells), n(cells), r(cells), h(cells);
    std::vector<int> wet(cells, 0);
    for (size_t i = 0; i < cells; i++) {
      z[i] = 0.05 * u(rng);
      n[i] = 0.02 + 0.08 * u(rng);
      r[i] = 0.002 * u(rng);
      h[i] = 0.03 * u(rng);
      if (k.wetlands && u(rng) < 0.4) wet[i] = 1;
    }
    if (k.rows == 1) {  // water on the rough side flows into the smooth, dry side
      z = {0.0, 0.0};
      n = {0.02, 0.08};
      r = {0.0, 0.0};
      h = {0.0, 0.05};
    }
    std::vector<double> depth[2];
    for (int mirrored = 0; mirrored < 2; mirrored++) {
      // Cell (row, col) of the mirrored grid holds the values of (row, cols + 1 - col).
      const auto at = [&](int row, int col) {
        return size_t((row - 1) * k.cols + (mirrored ? k.cols + 1 - col : col) - 1);
      };
      grid_spec g;
      g.rows = k.rows;
      g.cols = k.cols;
      g.elevation = [&](int row, int col) { return z[at(row, col)]; };
      auto m = make_overland_grid(g);
      pluvo_test::use_channel_routing(*m, true);  // no outlet: nothing breaks the mirror
      m->wetland_on = k.wetlands ? 1 : 0;
      m->wetland_mask.assign(size_t(m->cell_count) + 1, 0);
      // A 20 mm body under a slow blend up to 10 mm above it, Manning n 0.2 over it.
      m->wetland_properties.assign(2, {0.0, 0.02, 1e-4, 0.01, 1e-3, 0.0, 0.2, 0.0});
      for (int row = 1; row <= k.rows; row++)
        for (int col = 1; col <= k.cols; col++) {
          const int i = m->cell_number_grid(row, col);
          m->overland.dist_rough[i] = n[at(row, col)];
          m->retent_dep[i] = r[at(row, col)];
          m->overland.ov_depth[i] = h[at(row, col)];
          m->wetland_mask[size_t(i)] = wet[at(row, col)];
        }
      for (int step = 0; step < 30; step++) pluvo::route_overland_explicit(*m, 10.0);
      for (int row = 1; row <= k.rows; row++)
        for (int col = 1; col <= k.cols; col++)
          depth[mirrored].push_back(m->overland.ov_depth[size_t(m->cell_number_grid(row, mirrored ? k.cols + 1 - col : col))]);
    }
    EXPECT_GT(depth[0][0], 0.001) << k.name;  // water has crossed
    for (size_t i = 0; i < cells; i++) EXPECT_EQ(depth[0][i], depth[1][i]) << k.name << " cell " << i;
  }
}

TEST(ExplicitScheme, WetlandLaw) {
  using pluvo::wetland_face_discharge;
  // hw 0.1 m, k1 0.01 m/s, transition 0.05 m, k2 0.02 m/s, n over the wetland 0.2.
  const std::array<double, 8> w = {0.0, 0.1, 0.01, 0.05, 0.02, 0.0, 0.2, 0.0};
  const double s = 0.01;
  struct row {
    const char* name;
    double s, hj, hnb, rnb;
    bool nb_wetland;
    double expected;
  };
  const double over = std::sqrt(s) / 0.2 * std::pow(0.03, 5.0 / 3.0);
  const row rows[] = {
      {"below the wetland height", s, 0.08, 0.0, 0.0, true, 0.01 * s * 0.08},
      {"from an ordinary cell below its retention", -s, 0.0, 0.08, 0.1, false, 0.0},
      {"in the transition", s, 0.13, 0.0, 0.0, true,
       0.01 * 0.1 * s + (1.0 - 0.03 / 0.05) * 0.02 * 0.03 * s + over * 0.03 / 0.05},
      {"to an ordinary cell, its roughness", s, 0.13, 0.0, 0.0, false,
       std::sqrt(s) / 0.05 * std::pow(0.03, 5.0 / 3.0)},
      {"from an ordinary cell above its retention", -s, 0.0, 0.04, 0.01, false,
       -std::sqrt(s) / 0.05 * std::pow(0.03, 5.0 / 3.0)},
  };
  for (const row& r : rows)
    EXPECT_NEAR(wetland_face_discharge(r.s, r.hj, r.hnb, r.rnb, r.nb_wetland, w, 0.05), r.expected, 1e-15)
        << r.name;
  // The blend meets the full law at the top of the transition.
  const double top = wetland_face_discharge(s, 0.15, 0.0, 0.0, true, w, 0.05);
  const double above = wetland_face_discharge(s, 0.15 + 1e-12, 0.0, 0.0, true, w, 0.05);
  EXPECT_NEAR(top, above, 1e-12);
}

TEST(ExplicitScheme, SubstepsEndExactlyAtTheStepEnd) {
  struct row {
    double dt, dts;
    std::vector<double> expected;
  };
  const row rows[] = {
      {30.0, 10.0, {10.0, 10.0, 10.0}},
      {10.0, 4.0, {4.0, 4.0, 2.0}},
      {30.0, 30.0, {30.0}},
      {8.00009, 4.0, {4.0, 4.00009}},  // a sliver below 0.0001 s joins the last sub-step
      {5.0, 10.0, {5.0}},                   // a reduced sub-step longer than the step
  };
  for (const row& r : rows) {
    std::vector<double> got;
    double t = 0.0;
    while (r.dt - t > 0.0 && got.size() < 20) {
      const double s = pluvo::explicit_next_substep(r.dt, t, r.dts);
      got.push_back(s);
      t = s >= r.dt - t ? r.dt : t + s;
    }
    ASSERT_EQ(got.size(), r.expected.size()) << r.dt << " " << r.dts;
    for (size_t k = 0; k < got.size(); k++) EXPECT_NEAR(got[k], r.expected[k], 1e-9);
  }
}

TEST(ExplicitScheme, ReducedSubstepCarriesOverFourCalls) {
  pluvo::explicit_step_control c;
  testing::internal::CaptureStdout();
  double dts = pluvo::explicit_first_substep(c, 30.0, false);
  dts = pluvo::explicit_divide_substep(c, dts, false);
  std::vector<double> starts;
  for (int call = 0; call < 6; call++) starts.push_back(pluvo::explicit_first_substep(c, 30.0, false));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            " *Changing overland time step to 10.00 seconds...\n"
            "Resetting time step to 30.00 for overland flow...\n");
  EXPECT_EQ(starts, (std::vector<double>{10.0, 10.0, 10.0, 10.0, 30.0, 30.0}));
}

std::string lines_starting_with(const std::string& text, const std::string& prefix) {
  std::string kept;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at + 1);
    if (line.rfind(prefix, 0) == 0) kept += line;
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return kept;
}

// The lines a 30 s step's first `count` divisions print, as the run prints them.
std::string division_lines(int count) {
  static const char* const ladder[] = {" *Changing overland time step to 10.00 seconds...\n",
                                       " *Changing overland time step to 3.33 seconds...\n",
                                       " *Changing overland time step to 1.11 seconds...\n",
                                       " *Changing overland time step to 0.37 seconds...\n",
                                       " *Changing overland time step to 0.12 seconds...\n",
                                       " *Changing overland time step to 0.04 seconds...\n",
                                       " *Changing overland time step to 0.01 seconds...\n",
                                       " *Changing overland time step to 0.00 seconds...\n"};
  std::string lines;
  for (int k = 0; k < count; k++) lines += ladder[k];
  return lines;
}

// Two cells of 100 m and n 0.01, the first holding depth m, routed by the channels (no outlet
// drain: the two keep their water): the divided steps' grid.
std::unique_ptr<pluvo::model_state> two_cells_holding(double depth, int quiet = 0) {
  grid_spec g;
  g.cols = 2;
  g.dx = 100.0;
  g.n = 0.01;
  g.outlet_col = 2;
  auto m = make_overland_grid(g);
  m->quiet_on = quiet;
  pluvo_test::use_channel_routing(*m, true);
  m->overland.ov_depth[1] = depth;
  return m;
}

// A face that fails at every length is divided down to the shortest sub-step (30 s / 3^8), the
// step then finished at it without a line; the water stays.
TEST(ExplicitScheme, DividesDownToTheShortestThenFinishesTheStep) {
  auto m = two_cells_holding(10.0);
  testing::internal::CaptureStdout();
  pluvo::route_overland_explicit(*m, 30.0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(lines_starting_with(out, " *"), division_lines(8));
  EXPECT_NEAR(m->overland.ov_depth[1] + m->overland.ov_depth[2], 10.0, 1e-9);
  EXPECT_EQ(m->overland.explicit_control.calls_left, 4);
  EXPECT_NEAR(m->overland.explicit_control.reduced_substep, 30.0 / 6561.0, 1e-12);
}

// A 30 s step whose faces need a sixth division gets it, and its two cells stand level at the
// end as thirty 1 s steps leave them (after five divisions it went on at 0.12 s, its face moving
// up to four times the 6 cm a sub-step may).
TEST(ExplicitScheme, ASixthDivisionIsMadeWhereTheFacesNeedIt) {
  std::vector<double> ends[2];
  std::string out;
  for (int whole = 0; whole < 2; whole++) {
    auto m = two_cells_holding(3.0);
    testing::internal::CaptureStdout();
    if (whole)
      pluvo::route_overland_explicit(*m, 30.0);
    else
      for (int k = 0; k < 30; k++) pluvo::route_overland_explicit(*m, 1.0);
    const std::string printed = testing::internal::GetCapturedStdout();
    if (whole) out = printed;
    ends[whole] = {m->overland.ov_depth[1], m->overland.ov_depth[2]};
  }
  EXPECT_EQ(lines_starting_with(out, " *"), division_lines(6));
  EXPECT_NEAR(ends[1][0] + ends[1][1], 3.0, 1e-9);
  EXPECT_NEAR(ends[1][0], ends[0][0], 0.005);
  EXPECT_NEAR(ends[1][1], ends[0][1], 0.005);
}

// QUIET silences every line of a divided step and changes no depth.
TEST(ExplicitScheme, QuietDividesWithoutALine) {
  std::vector<double> depths[2];
  std::string out[2];
  for (int quiet = 0; quiet < 2; quiet++) {
    auto m = two_cells_holding(10.0, quiet);
    testing::internal::CaptureStdout();
    pluvo::route_overland_explicit(*m, 30.0);
    out[quiet] = testing::internal::GetCapturedStdout();
    depths[quiet] = {m->overland.ov_depth[1], m->overland.ov_depth[2]};
  }
  EXPECT_NE(out[0].find("need to split...(x-dir) curr_du="), std::string::npos);
  EXPECT_EQ(out[1], "");
  EXPECT_EQ(depths[0], depths[1]);
}

// Three by three cells of 1 m, level, 0.1 m of water on the centre cell, routed by the channels.
auto centre_cell_grid() {
  grid_spec g;
  g.rows = 3;
  g.cols = 3;
  g.dx = 1.0;
  g.n = 0.1;
  g.outlet_row = 3;
  g.outlet_col = 3;
  auto m = make_overland_grid(g);
  pluvo_test::use_channel_routing(*m, true);
  m->overland.ov_depth[5] = 0.1;
  return m;
}

// Four outflows that each pass the face test can together drain a cell below zero.
TEST(ExplicitScheme, CellDrainedByAllItsFacesDividesTheStep) {
  auto m = centre_cell_grid();
  m->quiet_on = 0;
  testing::internal::CaptureStdout();
  pluvo::route_overland_explicit(*m, 0.6);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(lines_starting_with(out, " *"), " *Changing overland time step to 0.20 seconds...\n");
  for (int i = 1; i <= 9; i++) EXPECT_GE(m->overland.ov_depth[i], -0.0001) << "cell " << i;
  EXPECT_NEAR(stored_volume(*m), 0.1, 1e-12);
  // Symmetric spreading: the four side cells get the same depth.
  EXPECT_DOUBLE_EQ(m->overland.ov_depth[2], m->overland.ov_depth[8]);
  EXPECT_DOUBLE_EQ(m->overland.ov_depth[4], m->overland.ov_depth[6]);
  EXPECT_NEAR(m->overland.ov_depth[2], m->overland.ov_depth[4], 1e-15);
}

// A step may leave a cell up to 0.1 mm below zero without dividing (its faces' sum a hair over
// what it held); the call ends it dry, the water so put in booked as the overland clean-up, so
// that the next rain step finds no negative depth and the books still hold every drop. Steps
// around the one that just empties the centre cell.
TEST(ExplicitScheme, CellOverdrawnWithinTheToleranceEndsDryAndIsBooked) {
  int overdrawn = 0;
  for (double dt = 0.3600; dt < 0.3740; dt += 0.0001) {
    auto m = centre_cell_grid();
    pluvo::route_overland_explicit(*m, dt);
    for (int i = 1; i <= 9; i++) EXPECT_GE(m->overland.ov_depth[i], 0.0) << "cell " << i << ", dt " << dt;
    const double cleanup = m->overland.ov_cleanup_volume;
    EXPECT_LE(cleanup, 1e-4) << dt;
    EXPECT_NEAR(stored_volume(*m), 0.1 + cleanup, 1e-12) << dt;
    overdrawn += cleanup > 0.0 ? 1 : 0;
  }
  EXPECT_GT(overdrawn, 0);  // some step overdrew the centre within the tolerance
}

// The outlet drains at the depth it ends the sub-step at, so what it passes does not grow with
// the sub-step's length: its law at that depth over the step, and never all it holds.
TEST(ExplicitScheme, OutletDrainsAtTheDepthItEndsAt) {
  // One 10 m cell, n = 0.03, outlet slope 0.01.
  const double rate = std::sqrt(0.01) * 10.0 / 0.03;  // m3/s per m^(5/3) of depth
  const struct {
    double depth, dt;
  } rows[] = {{0.001, 600.0}, {0.5, 1.0}, {0.5, 60.0}, {2.0, 3600.0}};
  for (const auto& r : rows) {
    auto m = make_overland_grid(grid_spec{});
    m->overland.ov_depth[1] = r.depth;
    const double v = pluvo::route_overland_explicit(*m, r.dt);
    const double e = m->overland.ov_depth[1];
    EXPECT_GT(e, 0.0) << r.depth << " m, " << r.dt << " s";
    EXPECT_LT(e, r.depth);
    EXPECT_NEAR(v + e * 100.0, r.depth * 100.0, 1e-12 * r.depth * 100.0);
    EXPECT_NEAR(v, rate * std::pow(e, 1.666667) * r.dt, 1e-9 * v) << r.depth << " m, " << r.dt << " s";
  }
  auto dry = make_overland_grid(grid_spec{});
  dry->overland.ov_depth[1] = 0.0;
  EXPECT_EQ(pluvo::route_overland_explicit(*dry, 600.0), 0.0);
  EXPECT_EQ(dry->overland.ov_depth[1], 0.0);
}

}  // namespace
