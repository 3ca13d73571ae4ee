// The explicit scheme's answer at the default step is its answer at 1 s where water stands: a
// draining floodplain and a floodplain of pools, run through the project file at 10 s and at 1 s.
#include <gtest/gtest.h>

#include <cmath>

#include "overland_fixture.hpp"
#include "run/scratch_dir.hpp"

namespace {

using pluvo_test::floodplain_strip_cards;
using pluvo_test::largest_depth_zigzag;
using pluvo_test::mean_largest_depth_gap;
using pluvo_test::run_answer;
using pluvo_test::run_cards;

// Pools 0.3 m deep every eighth cell along the strip, the middle rows' deepest: the flood fills
// them, runs through them and leaves them standing.
double pools(int r, int c) { return c % 8 == 4 ? -0.3 + 0.05 * std::abs(r - 3) : 0.0; }

// The faces of standing water went on passing what they passed at the start of a call and were
// held only above it: where a face's gap closed for a sub-step its flow fell by its law, and that
// dip was the next call's start. At TIMESTEP 10 the strip kept 55 % more water than at 1 s, its
// points' depths zigzagging by 3 cm a minute. A held face now moves from its start by at most its
// hold either way, and a sub-step in which a hold keeps back (or passes beyond its law) 3 mm of
// water is divided. The pools must still fill and drain without a swing.
TEST(StepConvergenceExplicit, AFloodplainDrainsAtTheDefaultStepAsAt1s) {
  struct ground_case {
    const char* name;
    double (*ground)(int, int);
  } const cases[] = {{"plain", nullptr}, {"pools", &pools}};
  for (const ground_case& g : cases) {
    SCOPED_TRACE(g.name);
    pluvo_test::scratch_dir dir;
    const auto ground = g.ground ? std::function<double(int, int)>(g.ground) : nullptr;
    const run_answer fine = run_cards(floodplain_strip_cards("explicit", 1, ground));
    const run_answer ordinary = run_cards(floodplain_strip_cards("explicit", 10, ground));
    ASSERT_GT(fine.left, 1000.0);
    EXPECT_NEAR(ordinary.left / fine.left, 1.0, 0.03);
    EXPECT_LT(mean_largest_depth_gap(ordinary, fine), 0.05);
    ASSERT_GT(ordinary.depths.size(), 300u);
    EXPECT_LT(largest_depth_zigzag(ordinary), 0.01);
    EXPECT_LT(largest_depth_zigzag(fine), 0.01);
  }
}

}  // namespace
