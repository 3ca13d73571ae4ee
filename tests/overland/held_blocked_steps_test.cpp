// Blocked land and held heads leave ADE's answer at the default step where it is at 1 s: small
// projects read through the project file, compared by what a user reads (the water left on the
// surface, the largest depths, a point's depth every minute, the outlet's and the boundary's
// volumes).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "overland_fixture.hpp"
#include "run/scratch_dir.hpp"

namespace {

using pluvo_test::run_answer;
using pluvo_test::run_cards;

// A row of a mapping table: the class's number, its name and its values.
std::string class_row(int id, const char* name, const char* values) {
  char line[160];
  std::snprintf(line, sizeof line, "%6d%-80s%s\n", id, name, values);
  return line;
}

// The largest difference of the depth points' series, m.
double largest_point_gap(const run_answer& a, const run_answer& b) {
  double largest = 0.0;
  for (size_t t = 0; t < a.depths.size() && t < b.depths.size(); t++)
    for (size_t k = 1; k < a.depths[t].size() && k < b.depths[t].size(); k++)
      largest = std::max(largest, std::fabs(a.depths[t][k] - b.depths[t][k]));
  return largest;
}

// The gentle V with a block of houses across its valley (rows 14-17, columns 9-13): half of each
// house cell's area and 30 % of each of its faces blocked. The depth every minute just above the
// houses, on the valley's axis.
std::string blocked_v_cards(const char* scheme, int step) {
  pluvo_test::grid_spec g;
  const std::string cards = pluvo_test::gentle_v_cards(scheme, step, &g);
  pluvo_test::write_index_map(g, [](int r, int c) { return r >= 14 && r <= 17 && c >= 9 && c <= 13 ? 1 : 2; });
  pluvo_test::write_file("w.cmt", "PLUVO_INDEX_MAP_TABLES\nINDEX_MAP w.idx Blocks\nOVR_FLOW_BLOCK Blocks\nNUM_IDS 2\n"
                                  "id\n" + class_row(1, "houses", "0.5 0.3 0.3 0.3 0.3") +
                                      class_row(2, "open", "0 0 0 0 0"));
  pluvo_test::write_file("w.pts", "1\n13 11\n");
  return cards + "MAPPING_TABLE w.cmt\nOVR_FLOW_BLOCK\nOVERLAND_DEPTH_LOCATION w.pts\nOVERLAND_DEPTHS w.dep\n";
}

// A blocked face's transfer limit (a quarter of what levels its heads, on the open share of its
// cells' areas) held the flow before the blockage took its share, and the lean of a stiff face
// measured that flow against the gap: the face moved at most 70 % of what it may, and less the
// longer the sub-step. At 10 s ADE left 3.95 % more water than at 1 s (at 30 s 9.5 %) and the
// depth above the houses stood 8 mm higher at the hour's end; ADE-PC 1.5 % more. Now both limit and lean measure
// what passes the blockage.
TEST(BlockedAndHeldSteps, BlockedValleyDrainsAtTheDefaultStepAsAt1s) {
  for (const char* scheme : {"ADE", "ADE-PC"}) {
    SCOPED_TRACE(scheme);
    pluvo_test::scratch_dir dir;
    const run_answer fine = run_cards(blocked_v_cards(scheme, 1));
    const run_answer ordinary = run_cards(blocked_v_cards(scheme, 10));
    ASSERT_GT(fine.left, 300.0);  // of the 1,575 m3 of rain
    EXPECT_NEAR(ordinary.left / fine.left, 1.0, 0.03);
    EXPECT_LT(pluvo_test::mean_largest_depth_gap(ordinary, fine), 0.05);
    ASSERT_EQ(ordinary.depths.size(), fine.depths.size());
    EXPECT_LT(largest_point_gap(ordinary, fine), 0.005);
    EXPECT_LT(pluvo_test::largest_depth_zigzag(ordinary), 0.01);
  }
}

// What the held head case's summary books, m3.
struct held_books {
  double left = 0.0, discharge = 0.0, head_in = 0.0, head_out = 0.0;
};

// A plane of 20 x 9 cells of 10 m falling 1 % south under 50 mm/h for three hours, 0.05 m3/s
// brought into the middle of its top row; its bottom row holds a head 3 cm above its ground
// (type 3) in every cell but the middle one, the outlet, which drains freely down 1 %.
held_books held_head_books(int step) {
  pluvo_test::grid_spec g;
  g.rows = 20;
  g.cols = 9;
  g.dx = 10.0;
  g.n = 0.05;
  g.elevation = [](int r, int) { return 10.0 + 0.01 * (20 - r); };
  g.outlet_row = 20;
  g.outlet_col = 5;
  g.outlet_slope = 0.01;
  pluvo_test::write_index_map(g, [](int r, int c) { return r == 20 && c != 5 ? 1 : r == 1 && c == 5 ? 2 : 3; });
  pluvo_test::write_file("w.cmt", "PLUVO_INDEX_MAP_TABLES\nINDEX_MAP w.idx Boundaries\nOVERLAND_BOUNDARY Boundaries\n"
                                  "NUM_IDS 3\nid type value\n" + class_row(1, "held head", "3 2") +
                                      class_row(2, "inflow", "5 1") + class_row(3, "plain", "0 0") +
                                      "TIME_SERIES_INDEX\nNUM_IDS 2\nid name\n     1 inflow\n     2 level\n");
  pluvo_test::write_file("ts.txt", "PLUVO_TS\ninflow\nRELATIVE\n0 0 0 0 0 0.05\n0 0 0 3 0 0.05\nEND_TS\n"
                                   "PLUVO_TS\nlevel\nRELATIVE\n0 0 0 0 0 10.03\n0 0 0 3 0 10.03\nEND_TS\n");
  run_cards(pluvo_test::grid_project_cards(g, "w.msk", "w.ele") + "TOT_TIME 180\nTIMESTEP " + std::to_string(step) +
            "\nOVERTYPE ADE\nHYD_FREQ 1\nMAP_FREQ 100000\nSUMMARY w.sum\nOUTLET_HYDRO w.otl\nFLOOD_GRID w.max\n"
            "QUIET\nSTART_DATE 2026 6 1\nSTART_TIME 0 0\nPRECIP_UNIF\nRAIN_INTENSITY 50\nRAIN_DURATION 180\n"
            "NUM_THREADS 1\nMAPPING_TABLE w.cmt\nOV_BOUNDARY\nTIME_SERIES_FILE ts.txt\n");
  const std::string summary = pluvo_test::read_file("w.sum");
  return {pluvo_test::number_after(summary, "volume remaining on surface:"),
          pluvo_test::number_after(summary, "volume of discharge:"),
          pluvo_test::number_after(summary, "Volume overland gained from specified head boundary:"),
          pluvo_test::number_after(summary, "Volume overland lost to specified head boundary:")};
}

// The held cells beside the outlet feed it by the gap between their head and the outlet's depth
// at the sub-step's start, which the outlet's drainage after the sweeps leaves lower the longer
// the sub-step; nothing graded that face (a held cell's own change is not graded), so at 10 s
// the held head fed 31 % more water than at 1 s and the outlet passed 15 % more. The sub-step is
// now held to what moves the outlet by a small share of that gap: the outlet passes within 3 %,
// the head feeds within 5 % and the run's other books stand as at 1 s.
TEST(BlockedAndHeldSteps, AHeldHeadBesideTheOutletFeedsItAtTheDefaultStepAsAt1s) {
  pluvo_test::scratch_dir dir;
  const held_books fine = held_head_books(1);
  const held_books ordinary = held_head_books(10);
  ASSERT_GT(fine.head_in, 100.0);
  ASSERT_GT(fine.discharge, 300.0);
  EXPECT_NEAR(ordinary.discharge / fine.discharge, 1.0, 0.03);
  EXPECT_NEAR(ordinary.head_in / fine.head_in, 1.0, 0.05);
  EXPECT_NEAR(ordinary.head_out / fine.head_out, 1.0, 0.01);
  EXPECT_NEAR(ordinary.left / fine.left, 1.0, 0.03);
}

}  // namespace
