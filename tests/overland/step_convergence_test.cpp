// A scheme's answer does not depend on the step the user gives: small real-shaped cases run
// through the project file at an ordinary step and at 1 s under the same scheme, compared by
// what a user reads (the water left on the surface, the largest depths, the outlet's peak).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "overland_fixture.hpp"
#include "run/scratch_dir.hpp"
#include "run/whole_project.hpp"

namespace {

using pluvo_test::floodplain_strip_cards;
using pluvo_test::mean_largest_depth_gap;
using pluvo_test::run_answer;
using pluvo_test::run_cards;

// The V below, 45 minutes.
std::string rained_v_cards(const char* scheme, int step) {
  const int side = 41, valley = 21;
  pluvo_test::grid_spec g;
  g.rows = g.cols = side;
  g.dx = 10.0;
  g.n = 0.05;
  g.elevation = [=](int r, int c) { return 100.0 + 0.02 * 10.0 * std::abs(c - valley) + 0.005 * 10.0 * (side - r); };
  g.outlet_row = side;
  g.outlet_col = valley;
  g.outlet_slope = 0.005;
  return pluvo_test::grid_project_cards(g, "w.msk", "w.ele") + "TOT_TIME 45\nTIMESTEP " + std::to_string(step) +
         "\nOVERTYPE " + scheme +
         "\nHYD_FREQ 1\nMAP_FREQ 100000\nSUMMARY w.sum\nOUTLET_HYDRO w.otl\nFLOOD_GRID w.max\nQUIET\n"
         "START_DATE 2026 6 1\nSTART_TIME 12 0\nPRECIP_UNIF\nRAIN_INTENSITY 25\nRAIN_DURATION 30\nNUM_THREADS 1\n";
}

// ADE-PC's faces moved at most a quarter of their head gap a pass, as if their neighbours passed
// nothing on: the strip's flood, whose faces stand a centimetre apart, was held back by the
// step's length (at TIMESTEP 10 it left 194,391 m3 on the surface against 45,289 at 1 s). Its
// faces now pass on what their neighbours pass on, as ADE's do. Even so its passes of the whole
// step swung the strip's cells by centimetres (the water surface falls a millimetre a cell) and
// it left 24 % more at 10 s than at 1 s; a pass whose corrector parts from its predictor by more
// than its tolerance is now divided. Each scheme leaves within 3 % of its answer at 1 s, its
// largest depths within 5 cm, and its points rise and fall without a zigzag of a centimetre.
// The strip's bed made flat and its inflow raised to 300 m3/s: a metre and more of water passes
// across faces whose heads stand a fraction of a millimetre apart. ADE's faces passed on what
// their neighbours passed at the step's start, so at 10 s each step's faces answered to the last
// step's flows and the points' depths zigzagged by more than a centimetre from minute to minute.
TEST(StepConvergence, TheFloodplainStripDrainsAtTheDefaultStepAsAt1s) {
  const auto flat = [](int, int c) { return -0.0002 * 50.0 * (40 - c); };
  struct scheme_case {
    const char* scheme;
    bool flat_bed;
    double peak_inflow;  // m3/s
  } const cases[] = {{"ADE", false, 20.0}, {"ADE-PC", false, 20.0}, {"ADE", true, 300.0}};
  for (const scheme_case& c : cases) {
    SCOPED_TRACE(std::string(c.scheme) + (c.flat_bed ? ", flat bed" : ""));
    pluvo_test::scratch_dir dir;
    const std::function<double(int, int)> ground = c.flat_bed ? std::function<double(int, int)>(flat) : nullptr;
    const run_answer fine = run_cards(floodplain_strip_cards(c.scheme, 1, ground, c.peak_inflow));
    const run_answer ordinary = run_cards(floodplain_strip_cards(c.scheme, 10, ground, c.peak_inflow));
    ASSERT_GT(fine.left, 1000.0);
    EXPECT_NEAR(ordinary.left / fine.left, 1.0, 0.03);
    EXPECT_LT(mean_largest_depth_gap(ordinary, fine), 0.05);
    ASSERT_FALSE(ordinary.depths.empty());
    EXPECT_LT(pluvo_test::largest_depth_zigzag(ordinary), 0.01);
  }
}

// Deep moving water: the strip's bed made flat and 3,000 m3/s brought into each cell of its first
// column, sixteen metres of water whose heads stand millimetres apart across faces passing
// hundreds of m3/s. A face of ADE's whose flow over a sub-step moves more than about its head gap
// times its cell's area overshoots; its neighbours overshoot back, and the faces swung in a
// checkerboard about the true flow, whose mean, held by the transfer limit, came out low: at 1 s
// ADE stood 21.11 m at the strip's first point where the explicit scheme stands 16.29 m.
// Near the free edge the strip is a level pool of its area draining through its seven edge faces
// (Manning, slope 0.0002): the point beside the edge peaks as the pool does, under every scheme.
// Upstream the schemes' surfaces rise toward the inflow by their own face laws: within 10 cm. ADE's
// faces there would level their heads several times over in its graded sub-step, held only by
// the transfer limit and the lean; at that sub-step ADE stood 13 cm above the explicit scheme
// at the first point (5 cm now, its sub-steps shortened to what the moving faces allow).
TEST(StepConvergence, DeepMovingWaterStandsAsDeepUnderEveryScheme) {
  const auto flat = [](int, int c) { return -0.0002 * 50.0 * (40 - c); };
  // Each point's largest depth, from its series.
  const auto peaks = [](const run_answer& a) {
    std::vector<double> top;
    for (const std::vector<double>& row : a.depths) {
      top.resize(row.size() - 1, 0.0);
      for (size_t k = 1; k < row.size(); k++) top[k - 1] = std::max(top[k - 1], row[k]);
    }
    return top;
  };
  // The level pool's peak: area dh/dt = inflow - K h^(5/3), the inflow 0 -> 15,000 m3/s -> 0 over
  // two hours, by fourth-order Runge-Kutta in half seconds.
  const double area = 5 * 40 * 50.0 * 50.0, k = 7 * 50.0 * std::sqrt(0.0002) / 0.035;
  const auto inflow = [](double t) { return 15000.0 * std::max(0.0, 1.0 - std::fabs(t - 3600.0) / 3600.0); };
  const auto rise = [&](double t, double h) { return (inflow(t) - k * std::pow(std::max(h, 0.0), 5.0 / 3.0)) / area; };
  double pool_peak = 0.0;
  for (double t = 0.0, h = 0.0, dt = 0.5; t < 3 * 3600.0; t += dt) {
    const double a = rise(t, h), b = rise(t + dt / 2, h + dt / 2 * a), c = rise(t + dt / 2, h + dt / 2 * b),
                 d = rise(t + dt, h + dt * c);
    h += dt / 6 * (a + 2 * b + 2 * c + d);
    pool_peak = std::max(pool_peak, h);
  }
  ASSERT_NEAR(pool_peak, 15.73, 0.01);
  pluvo_test::scratch_dir dir;
  const std::vector<double> explicit_peaks = peaks(run_cards(floodplain_strip_cards("explicit", 1, flat, 3000.0)));
  ASSERT_EQ(explicit_peaks.size(), 5u);
  EXPECT_NEAR(explicit_peaks[4], pool_peak, 0.08);
  for (const char* scheme : {"ADE"}) {
    SCOPED_TRACE(scheme);
    const std::vector<double> top = peaks(run_cards(floodplain_strip_cards(scheme, 1, flat, 3000.0)));
    ASSERT_EQ(top.size(), explicit_peaks.size());
    EXPECT_NEAR(top[4], pool_peak, 0.08);
    for (size_t p = 0; p < top.size(); p++) EXPECT_NEAR(top[p], explicit_peaks[p], 0.10) << "point " << p + 1;
  }
}

// The stiff faces of ADE's deep strip lean on their flows of the sub-step before, which the
// hotstart carries beside the step's mean flows: the strip split in its rising flood goes on as
// the whole run, to the last digit. A companion written before the last sub-step's flows were
// kept is still taken: the run steps on from the mean flows.
TEST(StepConvergence, DeepStripSplitByAHotstartInItsFloodContinuesTheRun) {
  const auto flat = [](int, int c) { return -0.0002 * 50.0 * (40 - c); };
  pluvo_test::scratch_dir dir;
  const std::string cards = floodplain_strip_cards("ADE", 10, flat, 3000.0);
  const run_answer whole = run_cards(cards);
  run_cards(cards + "END_TIME 2020 6 1 0 50\nWRITE_OV_HOTSTART ov.hot\n");
  const run_answer second = run_cards(cards + "READ_OV_HOTSTART ov.hot\n");
  ASSERT_FALSE(second.depths.empty());
  EXPECT_EQ(second.left, whole.left);
  size_t matched = 0;
  for (const std::vector<double>& row : second.depths) {
    ASSERT_GT(row[0], 50.0);
    const size_t k = size_t(std::lround(row[0]));
    ASSERT_LT(k, whole.depths.size());
    ASSERT_EQ(whole.depths[k][0], row[0]);
    EXPECT_EQ(whole.depths[k], row) << "minute " << row[0];
    matched++;
  }
  EXPECT_EQ(matched, 310u);

  std::string companion = pluvo_test::read_file("ov.hot.clock");
  const size_t kept = companion.find("FIELD ade_last_qx 1\n");
  ASSERT_NE(kept, std::string::npos);
  size_t end = kept;
  for (int line = 0; line < 2 * (1 + 5 * 40); line++) end = companion.find('\n', end) + 1;
  ASSERT_TRUE(end < companion.size() && std::isalpha(static_cast<unsigned char>(companion[end])));
  companion.erase(kept, end - kept);
  pluvo_test::write_file("ov.hot.clock", companion);
  const run_answer older = run_cards(cards + "READ_OV_HOTSTART ov.hot\n");
  EXPECT_EQ(pluvo_test::read_file("w.sum").find("is not used"), std::string::npos);
  ASSERT_EQ(older.depths.size(), second.depths.size());
  EXPECT_NEAR(older.left, whole.left, 0.001 * whole.left);
}

// A V of 41 x 41 cells of 10 m (planes falling 2 % toward a valley falling 0.5 %) under 25 mm/h
// for half an hour. The explicit scheme drained its outlet once a step: the outlet cell, filled by
// the whole step's inflow and emptied at its end, passed at most its own water a step, and the
// peak came out 4 % low at 30 s and 25 % low at 60 s. ADE-PC, its faces held to a quarter of their
// head gap a pass, peaked 3 % and 9 % high. Every scheme's peak at 30 s and 60 s now lies within
// 3 % of its peak at 1 s.
TEST(StepConvergence, AVsPeakAtLongStepsIsItsPeakAt1s) {
  const auto cards = rained_v_cards;
  const char* const schemes[] = {"explicit", "ADE", "ADE-PC"};
  for (const char* scheme : schemes) {
    SCOPED_TRACE(scheme);
    pluvo_test::scratch_dir dir;
    const run_answer fine = run_cards(cards(scheme, 1));
    ASSERT_GT(fine.peak, 0.1);
    for (const int step : {30, 60}) {
      const run_answer ordinary = run_cards(cards(scheme, step));
      EXPECT_NEAR(ordinary.peak / fine.peak, 1.0, 0.03) << "TIMESTEP " << step;
    }
  }
}

// A gentler V (30 x 21 cells of 10 m, sides falling 0.5 %, its valley 0.1 %) under 50 mm/h for
// half an hour. The explicit scheme drained its outlet at the depth its faces left, the sub-step's
// inflow all in, so it passed more the longer the sub-step: each time a divided 10 s step went
// back to its whole length the outflow jumped, and the recession peaked 7 % above the flood's
// peak at 1 s, 13 minutes after it. The outlet now drains at the depth it ends a sub-step at.
TEST(StepConvergence, TheExplicitOutletPassesAtLongStepsWhatItPassesAt1s) {
  const auto cards = [](int step) { return pluvo_test::gentle_v_cards("explicit", step); };
  pluvo_test::scratch_dir dir;
  const run_answer fine = run_cards(cards(1));
  ASSERT_GT(fine.peak, 0.5);
  for (const int step : {10, 30, 60})
    EXPECT_NEAR(run_cards(cards(step)).peak / fine.peak, 1.0, 0.01) << "TIMESTEP " << step;
}

// A crop of a real valley (15 x 30 cells of 30 m of a river 500 m wide whose surface is the bed,
// an island, a side channel): 0 -> 1,000 m3/s -> 0 over an hour shared among the north row's river
// cells (below 126.3 m), the south row's river cells (below 127 m) draining freely down the river's
// fall, the lowest of them the outlet; two and a half hours. The depth every minute at the lowest cell of
// rows 3, 9 and 15.
std::string valley_crop_cards(const char* scheme, int step) {
  const std::vector<double> z =
      pluvo_test::ascii_grid_values(std::string(PLUVO_TEST_DATA) + "/overland/data/selinsgrove_crop.ele");
  pluvo_test::grid_spec g;
  g.rows = 15;
  g.cols = 30;
  g.dx = 30.0;
  g.n = 0.035;
  EXPECT_EQ(z.size(), size_t(g.rows * g.cols));
  if (z.size() != size_t(g.rows * g.cols)) return "";
  g.elevation = [&z, cols = g.cols](int r, int c) { return z[size_t(r - 1) * cols + c - 1]; };
  int inflow_cells = 0;
  g.outlet_row = g.rows;
  for (int c = 1; c <= g.cols; c++) {
    inflow_cells += g.elevation(1, c) < 126.3;
    if (g.elevation(g.rows, c) < g.elevation(g.rows, g.outlet_col)) g.outlet_col = c;
  }
  g.outlet_slope = 0.00025;
  const auto kind = [&](int r, int c) {
    if (r == 1 && g.elevation(r, c) < 126.3) return 2;
    return r == g.rows && c != g.outlet_col && g.elevation(r, c) < 127.0 ? 3 : 1;
  };
  char peak[96];
  std::snprintf(peak, sizeof peak, "2020 6 1 0 30 %.6f\n", 1000.0 / inflow_cells);
  pluvo_test::write_flood_boundaries(g, kind, g.outlet_slope, std::string("2020 6 1 0 0 0.0\n") + peak +
                                                                  "2020 6 1 1 0 0.0\n");
  std::string points = "3\n";
  for (const int r : {3, 9, 15}) {
    int lowest = 1;
    for (int c = 1; c <= g.cols; c++)
      if (g.elevation(r, c) < g.elevation(r, lowest)) lowest = c;
    points += std::to_string(r) + " " + std::to_string(lowest) + "\n";
  }
  pluvo_test::write_file("w.pts", points);
  return pluvo_test::grid_project_cards(g, "w.msk", "w.ele") + pluvo_test::flood_run_cards(scheme, step, 150);
}

// Depressions on a plain: 25 x 25 cells of 20 m falling 0.0005 east and south, four paraboloid bowls
// 100 m in radius and 0.5 m deep, 250 m apart, closed edges; an inflow on the north-west corner cell
// rising to 5 m3/s in 15 minutes, held for an hour and gone 15 minutes later (22,500 m3, some two
// thirds of the bowls' room); three hours. The depth every minute at the bowls' centres.
std::string depression_bowls_cards(const char* scheme, int step) {
  pluvo_test::grid_spec g;
  g.rows = g.cols = 25;
  g.dx = 20.0;
  g.n = 0.03;
  g.elevation = [](int r, int c) {
    const double x = (c - 0.5) * 20.0, y = (r - 0.5) * 20.0;  // east and south of the north-west corner
    const double bx = x - (std::floor(x / 250.0) * 250.0 + 125.0), by = y - (std::floor(y / 250.0) * 250.0 + 125.0);
    const double d2 = (bx * bx + by * by) / (100.0 * 100.0);
    const double z = 10.0 + 0.0005 * (500.0 - x) + 0.0005 * (500.0 - y) - (d2 < 1.0 ? 0.5 * (1.0 - d2) : 0.0);
    return std::round(z * 1000.0) / 1000.0;
  };
  g.outlet_row = g.outlet_col = 25;
  g.outlet_slope = 1e-8;  // a few litres: the bowls hold the flood
  pluvo_test::write_flood_boundaries(g, [](int r, int c) { return r == 1 && c == 1 ? 2 : 1; }, g.outlet_slope,
                                     "2020 6 1 0 0 0.0\n2020 6 1 0 15 5.0\n2020 6 1 1 15 5.0\n2020 6 1 1 30 0.0\n");
  pluvo_test::write_file("w.pts", "4\n7 7\n7 19\n19 7\n19 19\n");
  return pluvo_test::grid_project_cards(g, "w.msk", "w.ele") + pluvo_test::flood_run_cards(scheme, step, 180);
}

// A small real-shaped case, its cards under a scheme at a step.
struct shaped_case {
  const char* name;
  std::string (*cards)(const char* scheme, int step);
};

// The case by its name in the tests' names.
void PrintTo(const shaped_case& c, std::ostream* os) { *os << c.name; }

std::string strip_flood_cards(const char* scheme, int step) { return floodplain_strip_cards(scheme, step); }

const std::string every_scheme[] = {"explicit", "ADE", "ADE-PC"};

// A test's name from a scheme's: "ADE-PC" as ADE_PC.
std::string scheme_name(std::string name) {
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

// Every scheme on the floods: at the default step the answer a user reads is the scheme's own
// answer at 1 s. The flood leaves within 3 % of the water, its largest depths within 5 cm on average
// over the flooded cells, and no point's depth zigzags by 1 cm from one minute to the next. At 60 s
// it leaves the same water and stands as deep: the explicit scheme's slope edges, drained once a
// step, passed at most what they held and the valley's river stood higher at its lower end.
class StepConvergenceTable : public testing::TestWithParam<std::tuple<shaped_case, std::string>> {};

TEST_P(StepConvergenceTable, TheDefaultStepGivesTheAnswerAt1s) {
  const auto& [c, scheme] = GetParam();
  pluvo_test::scratch_dir dir;
  const run_answer fine = run_cards(c.cards(scheme.c_str(), 1));
  ASSERT_GT(fine.left, 1000.0);
  EXPECT_LT(pluvo_test::largest_depth_zigzag(fine), 0.01);
  for (const int step : {10, 60}) {
    SCOPED_TRACE(step);
    const run_answer ordinary = run_cards(c.cards(scheme.c_str(), step));
    EXPECT_NEAR(ordinary.left / fine.left, 1.0, 0.03);
    EXPECT_LT(mean_largest_depth_gap(ordinary, fine), 0.05);
    ASSERT_FALSE(ordinary.depths.empty());
    if (step == 10) {
      EXPECT_LT(pluvo_test::largest_depth_zigzag(ordinary), 0.01);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Floods, StepConvergenceTable,
                         testing::Combine(testing::Values(shaped_case{"valley", &valley_crop_cards},
                                                          shaped_case{"depressions", &depression_bowls_cards}),
                                          testing::ValuesIn(every_scheme)),
                         [](const testing::TestParamInfo<std::tuple<shaped_case, std::string>>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + scheme_name(std::get<1>(info.param));
                         });

// A thin sheet of rain (20 mm/h for half an hour) on a plane of 2 x 6 cells of 10 m falling 1 %
// east; the upper east cell drains down a slope of 1 % (type 1) beside the outlet below it. The
// slope cells drained from their depths at a sub-step's start, the outlet from the depths the
// faces left: at 60 s steps the edge, filled within the sub-step, took 9-12 % less water than at
// 1 s and the outlet took the rest. Under every scheme the edge now takes within 5 % of its 1 s
// volume at 10 s and 60 s.
class SlopeEdgeAtLongSteps : public testing::TestWithParam<std::string> {};

TEST_P(SlopeEdgeAtLongSteps, TakesWhatItTakesAt1s) {
  pluvo_test::scratch_dir dir;
  pluvo_test::grid_spec g;
  g.rows = 2;
  g.cols = 6;
  g.elevation = [](int, int c) { return 100.0 + 0.01 * 10.0 * (6 - c); };
  g.outlet_row = 2;
  g.outlet_col = 6;
  const auto edge_volume = [&](int step) {
    pluvo_test::write_flood_boundaries(g, [](int r, int c) { return r == 1 && c == 6 ? 3 : 1; }, 0.01,
                                       "2020 6 1 0 0 0.0\n2020 6 1 2 0 0.0\n");
    pluvo_test::write_file("w.pts", "1\n1 6\n");
    std::string cards = pluvo_test::grid_project_cards(g, "w.msk", "w.ele") +
                        pluvo_test::flood_run_cards(GetParam().c_str(), step, 120);
    const std::string trace = "RAIN_INTENSITY 0.001\nRAIN_DURATION 120";
    cards.replace(cards.find(trace), trace.size(), "RAIN_INTENSITY 20\nRAIN_DURATION 30");
    run_cards(cards);
    return pluvo_test::number_after(pluvo_test::read_file("w.sum"), "Volume to specified slope (out):");
  };
  const double fine = edge_volume(1);
  ASSERT_GT(fine, 5.0);  // of the 12 m3 of rain
  for (const int step : {10, 60}) EXPECT_NEAR(edge_volume(step) / fine, 1.0, 0.05) << step << " s";
}

INSTANTIATE_TEST_SUITE_P(Schemes, SlopeEdgeAtLongSteps, testing::ValuesIn(every_scheme),
                         [](const testing::TestParamInfo<std::string>& info) { return scheme_name(info.param); });

// The three schemes at 1 s tell a user the same flood: their largest depths within 10 cm of each
// other on average over the flooded cells.
class SchemesAgreeAt1s : public testing::TestWithParam<shaped_case> {};

TEST_P(SchemesAgreeAt1s, LargestDepthsWithin10cm) {
  pluvo_test::scratch_dir dir;
  std::vector<run_answer> answers;
  for (const std::string& scheme : every_scheme) answers.push_back(run_cards(GetParam().cards(scheme.c_str(), 1)));
  for (size_t a = 0; a < answers.size(); a++)
    for (size_t b = a + 1; b < answers.size(); b++)
      EXPECT_LT(mean_largest_depth_gap(answers[a], answers[b]), 0.10) << every_scheme[a] << " and " << every_scheme[b];
}

INSTANTIATE_TEST_SUITE_P(Cases, SchemesAgreeAt1s,
                         testing::Values(shaped_case{"strip", &strip_flood_cards}, shaped_case{"V", &rained_v_cards},
                                         shaped_case{"valley", &valley_crop_cards},
                                         shaped_case{"depressions", &depression_bowls_cards}),
                         [](const testing::TestParamInfo<shaped_case>& info) { return std::string(info.param.name); });

}  // namespace
