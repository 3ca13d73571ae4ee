// A small basin with streams and a storm sewer, run through the real project reader: two grate
// inlets drain their cells into a superjunction that discharges into the outlet stream node.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "channel/strip_channel.hpp"
#include "groundwater/strip_sewer.hpp"
#include "run/whole_project.hpp"

namespace {

using pluvo_test::read_file;
using pluvo_test::scratch_dir;
using pluvo_test::write_file;

// The sum of one column (1-based) of superlink_flows.out below its header.
double log_column_sum(const std::string& log, int column) {
  std::istringstream in(log);
  std::string line;
  std::getline(in, line);
  double sum = 0.0;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    double v = 0.0;
    for (int c = 1; c <= column; ++c) row >> v;
    sum += v;
  }
  return sum;
}

pluvo_test::project_result run_sewer_basin(int threads) {
  pluvo_test::write_strip_grid();
  write_file("c.chn", pluvo_test::routed_strip_network());
  write_file("c.stm", pluvo_test::strip_stream);
  write_file("s.sl", pluvo_test::strip_sewer);
  std::string cards = pluvo_test::strip_cards() + "CHAN_EXPLIC\nCHANNEL_INPUT c.chn\nSTREAM_CELL c.stm\nSTORM_SEWER s.sl\n";
  const std::string tot = "TOT_TIME 30\n";
  cards.replace(cards.find(tot), tot.size(), "TOT_TIME 90\n");
  return pluvo_test::run_project_cards(cards, threads);
}

TEST(StormSewerProject, WhatLeavesTheSewerReachesTheStream) {
  scratch_dir dir;
  const pluvo_test::project_result r = run_sewer_basin(1);
  ASSERT_FALSE(r.stopped) << r.out;
  const std::string summary = read_file("w.sum");
  const std::string log = read_file("superlink_flows.out");
  const double into = log_column_sum(log, 2), out = log_column_sum(log, 3);
  const double taken = pluvo_test::number_after(summary, "Volume of overland to subsurface drains         ");
  const double to_stream = pluvo_test::number_after(summary, "Volume of subsurface drains to channels         ");
  // The summary prints two decimals; the log eight.
  EXPECT_GT(taken, 0.5) << summary;
  EXPECT_NEAR(into, taken, 0.005);
  EXPECT_GT(out, 0.9 * into);
  EXPECT_NEAR(to_stream, out, 0.005) << summary;
  // Nothing lost on the way: a missing or doubled sewer volume would show here.
  const double error = pluvo_test::number_after(summary, "Overall mass balance error =                             ");
  EXPECT_LT(std::fabs(error), 0.001) << summary;
  EXPECT_EQ(pluvo_test::number_after(summary, "Subsurface drain mass bal error m^3=                     "), 0.0);
}

TEST(StormSewerProject, SameResultOnOneAndFourThreads) {
  scratch_dir dir;
  ASSERT_FALSE(run_sewer_basin(1).stopped);
  const std::string one = read_file("superlink_flows.out") + read_file("w.hyd");
  ASSERT_FALSE(run_sewer_basin(4).stopped);
  EXPECT_EQ(read_file("superlink_flows.out") + read_file("w.hyd"), one);
}


// Two steep 50 m pipes of 0.6 m, each one computational pipe, from inlets that swallow their
// cells' ponded water (superjunctions of 1 m2) to an outfall into link 2, node 1, under a heavy
// storm: the momentum of a steep pipe at a film's depth must not carry on sending water its
// inlet no longer takes. At every step of the log the network has given no more than it took in,
// and the summary's drain book closes by hand with no negative store, at 10 s and 1 s steps.
TEST(StormSewerProject, SteepPipesGiveNoMoreThanTheyTookIn) {
  const char* steep_sewer =
      "SJUNC 1 18.0 17.7 1 10 2 1 0 0\nSJUNC 2 13.5 13.2 1 10 2 2 0 0\nSJUNC 3 10.3 10.02 1 999 2 1 0 0\n"
      "CONNECT 1 1 2\nCONNECT 2 2 3\n"
      "SLINK 1 1\nNODE 1 18.0 17.7 0 0 2 1 0 0\nNODE 2 13.5 13.2 0 0 2 2 0 0\nPIPE 1 1 0.6 0 0.09 0.013 50 0 0 0\n"
      "SLINK 2 1\nNODE 1 13.5 13.2 0 0 2 2 0 0\nNODE 2 10.3 10.02 0 0 0 0 0 0\nPIPE 1 1 0.6 0 0.0636 0.013 50 0 0 0\n";
  for (const char* step : {"10", "1"}) {
    SCOPED_TRACE(step);
    scratch_dir dir;
    pluvo_test::write_strip_grid();
    write_file("c.chn", pluvo_test::routed_strip_network());
    write_file("c.stm", pluvo_test::strip_stream);
    write_file("s.sl", steep_sewer);
    std::string cards = pluvo_test::strip_cards() + "CHAN_EXPLIC\nCHANNEL_INPUT c.chn\nSTREAM_CELL c.stm\nSTORM_SEWER s.sl\n";
    const auto card = [&](const std::string& from, const std::string& to) { cards.replace(cards.find(from), from.size(), to); };
    card("TOT_TIME 30\n", "TOT_TIME 60\n");
    card("RAIN_INTENSITY 36\n", "RAIN_INTENSITY 360\n");
    card("TIMESTEP 10\n", std::string("TIMESTEP ") + step + "\n");
    const pluvo_test::project_result r = pluvo_test::run_project_cards(cards, 1);
    ASSERT_FALSE(r.stopped) << r.out;
    std::istringstream log(read_file("superlink_flows.out"));
    std::string row;
    std::getline(log, row);
    double held = 0.0, lowest = 0.0;
    int rows = 0;
    while (std::getline(log, row)) {
      std::istringstream fields(row);
      int call = 0;
      double into = 0.0, out = 0.0;
      ASSERT_TRUE(fields >> call >> into >> out) << row;
      held += into - out;
      lowest = std::min(lowest, held);
      rows++;
    }
    EXPECT_GT(rows, 100);
    // Within what the films start with and the 1 mm a superjunction head may stand below its
    // invert (its 1 m2 of storage), as solved.
    EXPECT_GE(lowest, -0.0025);
    const std::string summary = read_file("w.sum");
    const auto line = [&](const char* label) { return pluvo_test::number_after(summary, label); };
    const double taken = line("overland inputs to superlink:        ");
    const double given = line("volume of superlink to channels:     ");
    const double start = line("initial volume in sub-surface drains: "), end = line("volume remaining in drains:          ");
    EXPECT_GT(taken, 10.0) << summary;
    EXPECT_GE(end, 0.0) << summary;
    EXPECT_LT(std::fabs(start + taken - given - end), 0.15) << summary;
    EXPECT_GE(line("Final volume in drains=                         "), 0.0) << summary;
    EXPECT_NEAR(line("Subsurface drain mass bal error m^3=            "), 0.0, 0.005) << summary;
  }
}

}  // namespace
