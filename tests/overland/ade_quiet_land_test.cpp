// ADE leaves its quiet land (the cells whose faces move next to nothing in a step, as a trace of
// rain on a plain) to the step's end while its sub-steps route a flood: no water may be made or
// lost at the edge between the two, a flood's front may not wait at it, and the answer may not
// depend on the threads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "overland_fixture.hpp"
#include "run/run_books.hpp"
#include "run/scratch_dir.hpp"
#include "run/whole_project.hpp"

namespace {

using pluvo_test::run_answer;
using pluvo_test::run_cards;

// The plain's size: a small one, and one big enough for a team of threads.
struct plain_size {
  int rows, cols, minutes;
  int middle() const { return (cols + 1) / 2; }
};
constexpr plain_size small_plain{30, 41, 120}, wide_plain{52, 81, 45};

// A river 150 m wide (five cells 2 m below its banks) down the middle of a plain of 30 m cells
// falling 0.2 % toward it and 0.03 % south, under a trace of rain. 0 -> 600 m3/s -> 0 over an hour
// on the north row's river cells tops the banks, and the flood spreads over the plain's film;
// the south row's river cells drain freely, the middle one the outlet. Mirror symmetric about the
// middle column. The depth every minute on row 15 at the river and 3, 6 and 8 cells to each side.
std::string spilling_river_cards(int step, int threads = 1, plain_size size = small_plain) {
  const int rows = size.rows, middle = size.middle();
  pluvo_test::grid_spec g;
  g.rows = rows;
  g.cols = size.cols;
  g.dx = 30.0;
  g.n = 0.035;
  const auto river = [middle](int c) { return std::abs(c - middle) <= 2; };
  g.elevation = [&](int r, int c) {
    const double across = river(c) ? -2.0 : 0.002 * 30.0 * (std::abs(c - middle) - 2);
    return 100.0 + 0.0003 * 30.0 * (rows - r) + across;
  };
  g.outlet_row = rows;
  g.outlet_col = middle;
  g.outlet_slope = 0.0003;
  pluvo_test::write_flood_boundaries(
      g, [&](int r, int c) { return r == 1 && river(c) ? 2 : r == rows && river(c) && c != middle ? 3 : 1; },
      g.outlet_slope, "2020 6 1 0 0 0.0\n2020 6 1 0 30 120.0\n2020 6 1 1 0 0.0\n");
  std::string points = "7\n";
  for (const int k : {-8, -6, -3, 0, 3, 6, 8}) points += "15 " + std::to_string(middle + k) + "\n";
  pluvo_test::write_file("w.pts", points);
  std::string cards =
      pluvo_test::grid_project_cards(g, "w.msk", "w.ele") + pluvo_test::flood_run_cards("ADE", step, size.minutes);
  cards.replace(cards.find("NUM_THREADS 1"), 13, "NUM_THREADS " + std::to_string(threads));
  return cards;
}

// The first minute a point's depth passes 1 cm; -1 if it never does.
int arrival(const run_answer& a, size_t point) {
  for (const std::vector<double>& row : a.depths)
    if (row.size() > point + 1 && row[point + 1] > 0.01) return int(std::lround(row[0]));
  return -1;
}

TEST(AdeQuietLand, AFloodOverAPlainsFilmKeepsItsBooksItsPaceAndItsMirror) {
  pluvo_test::scratch_dir dir;
  const run_answer fine = run_cards(spilling_river_cards(1));
  for (const int step : {10, 60}) {
    SCOPED_TRACE(step);
    const run_answer ordinary = run_cards(spilling_river_cards(step));
    const std::string sum = pluvo_test::read_file("w.sum");
    // Books: the run's whole-system block closes by hand, and its error is the surface's own.
    pluvo_test::expect_run_books_close_by_hand(sum);
    EXPECT_NEAR(pluvo_test::whole_system_block(sum).error, 0.0, 0.01);
    // The flood reaches the plain's points when it does at 1 s, and stands as deep.
    ASSERT_EQ(ordinary.depths.empty(), false);
    for (size_t p : {0, 1, 5, 6}) {
      const int at = arrival(ordinary, p), at_fine = arrival(fine, p);
      ASSERT_GT(at_fine, 0) << "point " << p;
      EXPECT_NEAR(at, at_fine, step == 10 ? 1 : 2) << "point " << p;
    }
    EXPECT_LT(pluvo_test::mean_largest_depth_gap(ordinary, fine), 0.02);
    // Mirror: the largest depth of each cell is its mirror cell's.
    const int rows = small_plain.rows, cols = small_plain.cols, middle = small_plain.middle();
    ASSERT_EQ(ordinary.largest.size(), size_t(rows * cols));
    for (int r = 0; r < rows; r++)
      for (int k = 1; k < middle; k++)
        ASSERT_EQ(ordinary.largest[size_t(r * cols + middle - 1 - k)],
                  ordinary.largest[size_t(r * cols + middle - 1 + k)])
            << "row " << r + 1 << " columns " << middle - k << " and " << middle + k;
  }
}

TEST(AdeQuietLand, TheAnswerIsTheSameOnAnyNumberOfThreads) {
  pluvo_test::scratch_dir dir;
  std::string files[2];
  for (const int threads : {1, 3}) {
    const pluvo_test::project_result r =
        pluvo_test::run_project_cards(spilling_river_cards(10, threads, wide_plain), threads);
    ASSERT_FALSE(r.stopped) << r.out;
    files[threads == 3] =
        pluvo_test::read_file("w.max") + pluvo_test::read_file("w.dep") + pluvo_test::read_file("w.otl");
  }
  EXPECT_EQ(files[0], files[1]);
}

}  // namespace
