// A scheme's answer does not depend on the step the user gives: small real-shaped cases run
// through the project file at an ordinary step and at 1 s under the same scheme, compared by
// what a user reads (the water left on the surface, the largest depths, the outlet's peak).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "overland_fixture.hpp"
#include "run/scratch_dir.hpp"
#include "run/whole_project.hpp"

namespace {

using pluvo_test::floodplain_strip_cards;
using pluvo_test::mean_largest_depth_gap;
using pluvo_test::run_answer;
using pluvo_test::run_cards;

// ADE-PC's faces moved at most a quarter of their head gap a pass, as if their neighbours passed
// nothing on: the strip's flood, whose faces stand a centimetre apart, was held back by the
// step's length (at TIMESTEP 10 it left 194,391 m3 on the surface against 45,289 at 1 s). Its
// faces now pass on what their neighbours pass on, as ADE's do. Even so its passes of the whole
// step swung the strip's cells by centimetres (the water surface falls a millimetre a cell) and
// it left 24 % more at 10 s than at 1 s; a pass whose corrector parts from its predictor by more
// than its tolerance is now divided. Each scheme leaves within 3 % of its answer at 1 s, its
// largest depths within 5 cm; ADE-PC's points rise and fall without a zigzag of a centimetre.
// The strip's bed made flat and its inflow raised to 300 m3/s: a metre and more of water passes
// across faces whose heads stand a fraction of a millimetre apart. ADE's faces passed on what
// their neighbours passed at the step's start, so at 10 s each step's faces answered to the last
// step's flows and the points' depths zigzagged by more than a centimetre from minute to minute.
TEST(StepConvergence, TheFloodplainStripDrainsAtTheDefaultStepAsAt1s) {
  const auto flat = [](int, int c) { return -0.0002 * 50.0 * (40 - c); };
  struct scheme_case {
    const char* scheme;
    bool smooth;  // no point's depth zigzags by 1 cm from one minute to the next
    bool flat_bed;
    double peak_inflow;  // m3/s
  } const cases[] = {{"ADE", false, false, 20.0}, {"ADE-PC", true, false, 20.0}, {"ADE", true, true, 300.0}};
  for (const scheme_case& c : cases) {
    SCOPED_TRACE(std::string(c.scheme) + (c.flat_bed ? ", flat bed" : ""));
    pluvo_test::scratch_dir dir;
    const std::function<double(int, int)> ground = c.flat_bed ? std::function<double(int, int)>(flat) : nullptr;
    const run_answer fine = run_cards(floodplain_strip_cards(c.scheme, 1, ground, c.peak_inflow));
    const run_answer ordinary = run_cards(floodplain_strip_cards(c.scheme, 10, ground, c.peak_inflow));
    ASSERT_GT(fine.left, 1000.0);
    EXPECT_NEAR(ordinary.left / fine.left, 1.0, 0.03);
    EXPECT_LT(mean_largest_depth_gap(ordinary, fine), 0.05);
    if (c.smooth) {
      ASSERT_FALSE(ordinary.depths.empty());
      EXPECT_LT(pluvo_test::largest_depth_zigzag(ordinary), 0.01);
    }
  }
}

// A V of 41 x 41 cells of 10 m (planes falling 2 % toward a valley falling 0.5 %) under 25 mm/h
// for half an hour. The explicit scheme drained its outlet once a step: the outlet cell, filled by
// the whole step's inflow and emptied at its end, passed at most its own water a step, and the
// peak came out 4 % low at 30 s and 25 % low at 60 s. ADE-PC, its faces held to a quarter of their
// head gap a pass, peaked 3 % and 9 % high. Every scheme's peak at 30 s and 60 s now lies within
// 3 % of its peak at 1 s.
TEST(StepConvergence, AVsPeakAtLongStepsIsItsPeakAt1s) {
  const int side = 41, valley = 21;
  pluvo_test::grid_spec g;
  g.rows = g.cols = side;
  g.dx = 10.0;
  g.n = 0.05;
  g.elevation = [=](int r, int c) { return 100.0 + 0.02 * 10.0 * std::abs(c - valley) + 0.005 * 10.0 * (side - r); };
  g.outlet_row = side;
  g.outlet_col = valley;
  g.outlet_slope = 0.005;
  const auto cards = [&](const char* scheme, int step) {
    return pluvo_test::grid_project_cards(g, "w.msk", "w.ele") + "TOT_TIME 45\nTIMESTEP " + std::to_string(step) +
           "\nOVERTYPE " + scheme +
           "\nHYD_FREQ 1\nMAP_FREQ 100000\nSUMMARY w.sum\nOUTLET_HYDRO w.otl\nFLOOD_GRID w.max\nQUIET\n"
           "START_DATE 2026 6 1\nSTART_TIME 12 0\nPRECIP_UNIF\nRAIN_INTENSITY 25\nRAIN_DURATION 30\nNUM_THREADS 1\n";
  };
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

}  // namespace
