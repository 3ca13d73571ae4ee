// A bowl filling from a steady inflow, through the project file: a 30 x 30 plane of 20 m cells
// falling 0.0005 east and south, with a paraboloid bowl 200 m in radius and 1 m deep centred at
// (300 m, 300 m) from the north-west corner, closed edges, and an OV_BOUNDARY type 5 inflow on
// the north-west corner cell rising to 20 m3/s at 10 minutes and held (and a trace of rain,
// as a project must have). Water only enters the bowl, so its depth only rises.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/error_state.hpp"
#include "overland_fixture.hpp"
#include "run/driver.hpp"
#include "run/scratch_dir.hpp"

namespace {

using pluvo_test::read_file;
using pluvo_test::write_file;

constexpr int bowl_side = 30;
constexpr double cell = 20.0;

std::string bowl_map(double (*value)(int, int), const char* format) {
  std::string text = "north: 600\nsouth: 0\neast: 600\nwest: 0\nrows: 30\ncols: 30\n";
  for (int r = 1; r <= bowl_side; r++) {
    for (int c = 1; c <= bowl_side; c++) {
      char v[32];
      std::snprintf(v, sizeof v, format, value(r, c));
      text += (c > 1 ? " " : "") + std::string(v);
    }
    text += "\n";
  }
  return text;
}

double bowl_ground(int r, int c) {
  const double x = (c - 0.5) * cell, y = (r - 0.5) * cell;  // from the north-west corner
  const double plane = 10.0 - 0.0005 * (x + y);
  const double off = std::hypot(x - 300.0, y - 300.0) / 200.0;
  return plane - (off < 1.0 ? 1.0 - off * off : 0.0);
}

struct bowl_run {
  std::vector<double> centre;                // per minute, at the bowl's centre point
  std::vector<std::vector<double>> depths;  // per minute, each cell's
};

// The bowl's cells: their centres lie within its radius.
bool in_bowl(int r, int c) { return std::hypot((c - 0.5) * cell - 300.0, (r - 0.5) * cell - 300.0) < 200.0; }

// The bowl's maps, the inflow's boundary table and the series (its values from 10:00), and the
// project's cards but the scheme and the outputs.
std::string write_bowl(const char* inflow) {
  write_file("b.msk", bowl_map([](int, int) { return 1.0; }, "%.0f"));
  write_file("b.ele", bowl_map(bowl_ground, "%.4f"));
  write_file("b.idx", bowl_map([](int r, int c) { return r == 1 && c == 1 ? 1.0 : 2.0; }, "%.0f"));
  char row1[128], row2[128];
  std::snprintf(row1, sizeof row1, "%6d%-80s%s\n", 1, "class", "5 1");
  std::snprintf(row2, sizeof row2, "%6d%-80s%s\n", 2, "class", "0 0");
  write_file("b.cmt", std::string("PLUVO_INDEX_MAP_TABLES\nINDEX_MAP b.idx Boundaries\nOVERLAND_BOUNDARY Boundaries\n"
                                  "NUM_IDS 2\nid type value\n") +
                          row1 + row2 + "TIME_SERIES_INDEX\nNUM_IDS 1\nid name\n     1 inflow\n");
  write_file("ts.txt", std::string("PLUVO_TS\ninflow\nABSOLUTE\n") + inflow + "END_TS\n");
  return "PLUVOPROJECT\nWATERSHED_MASK b.msk\nELEVATION b.ele\nGRIDSIZE 20\nROWS 30\nCOLS 30\n"
         "OUTROW 30\nOUTCOL 30\nOUTSLOPE 0.0005\nTIMESTEP 5\nMANNING_N 0.05\n"
         "PRECIP_UNIF\nRAIN_INTENSITY 0.001\nRAIN_DURATION 10\n"
         "START_DATE 2020 6 1\nSTART_TIME 10 0\nQUIET\nNUM_THREADS 1\n"
         "SUMMARY b.sum\nOUTLET_HYDRO b.hyd\nMAPPING_TABLE b.cmt\nOV_BOUNDARY\nTIME_SERIES_FILE ts.txt\n";
}

// Runs the project b.prj made of cards; its console.
std::string run_project(const std::string& cards) {
  write_file("b.prj", cards);
  testing::internal::CaptureStdout();
  const int result = pluvo::run_pluvo("b.prj", nullptr, "b.prj");
  const std::string console = testing::internal::GetCapturedStdout();
  const bool stopped = pluvo::run_stopped_on_error;
  pluvo::run_stopped_on_error = false;
  EXPECT_EQ(result, 0) << console;
  EXPECT_FALSE(stopped) << console;
  return console;
}

bowl_run run_bowl(const char* overtype) {
  pluvo_test::scratch_dir dir;
  const std::string cards = write_bowl("2020 6 1 10 0 0.0\n2020 6 1 10 10 20.0\n2020 6 2 10 0 20.0\n");
  std::filesystem::create_directory("maps");
  SCOPED_TRACE(overtype);
  run_project(cards + "TOT_TIME 120\nHYD_FREQ 1\nMAP_FREQ 1\nDEPTH maps\nOVERTYPE " + overtype + "\n");
  bowl_run run;
  for (int minute = 1; minute <= 120; minute++) {
    char name[64];
    std::snprintf(name, sizeof name, "maps/depth.%04d.asc", minute);
    const std::vector<double> depth = pluvo_test::ascii_grid_values(name);
    if (depth.size() != size_t(bowl_side * bowl_side)) {
      ADD_FAILURE() << overtype << ": " << name << " holds " << depth.size() << " depths";
      return run;
    }
    // The centre point is the corner of four cells: the mean of their depths.
    double centre = 0.0;
    for (int r = 15; r <= 16; r++)
      for (int c = 15; c <= 16; c++) centre += 0.25 * depth[size_t((r - 1) * bowl_side + c - 1)];
    run.centre.push_back(centre);
    run.depths.push_back(depth);
  }
  return run;
}

// The largest fall of a series below the highest value before it.
double largest_fall(const std::vector<double>& series) {
  double high = 0.0, fall = 0.0;
  for (double d : series) {
    high = std::max(high, d);
    fall = std::max(fall, high - d);
  }
  return fall;
}

// At TIMESTEP 5 s ADE's faces each levelled their two heads in a sub-step, and a pool's cells
// swapped heads from sweep to sweep: its cells fell by up to 5.5 cm while water only came in.
// Neither alternating-direction scheme lets the bowl's centre fall by more than 3 cm from one
// minute to the next, nor any of its cells by more than 1 cm (faces moving centimetres of deep
// water a sub-step across heads millimetres apart still swapped them by 1.5 cm). The explicit
// scheme's pool stood as a checkerboard of +-2 cm about its level, its centre 1.7 cm low and a
// cell falling 5.4 cm; it now holds the faces where the standing surface turns. All three end
// with the centre at one depth within 1 cm.
TEST(PondedBowl, FillsWithoutSwingingAndAllThreeSchemesEndAtOneDepth) {
  const char* const schemes[] = {"ADE", "ADE-PC", "explicit"};
  bowl_run run[3];
  for (int k = 0; k < 3; k++) {
    SCOPED_TRACE(schemes[k]);
    run[k] = run_bowl(schemes[k]);
    ASSERT_EQ(run[k].centre.size(), 120u);
    EXPECT_LE(largest_fall(run[k].centre), 0.03);
    EXPECT_GT(run[k].centre.back(), 1.0);  // the bowl is full and spilling
    const double cell_fall = k < 2 ? 0.01 : 0.02;  // the explicit pool still ripples by 1.8 cm
    for (int r = 1; r <= bowl_side; r++)
      for (int c = 1; c <= bowl_side; c++) {
        if (!in_bowl(r, c)) continue;
        std::vector<double> series;
        for (const std::vector<double>& depth : run[k].depths) series.push_back(depth[size_t((r - 1) * bowl_side + c - 1)]);
        EXPECT_LE(largest_fall(series), cell_fall) << "row " << r << " column " << c;
      }
  }
  EXPECT_NEAR(run[1].centre.back(), run[0].centre.back(), 0.01);
  EXPECT_NEAR(run[2].centre.back(), run[0].centre.back(), 0.01);
}

// The draining bowl: the filling bowl's inflow stops from 40 to 45 minutes, and the water over the
// rim runs off towards the outlet while the bowl stays full.
const char* const draining_inflow =
    "2020 6 1 10 0 0.0\n2020 6 1 10 10 20.0\n2020 6 1 10 40 20.0\n2020 6 1 10 45 0.0\n2020 6 2 10 0 0.0\n";

// The depth (m) of the bowl's centre (the mean of its four cells) at each line of an
// OVERLAND_DEPTHS file, with the time (minutes) written on the line.
std::vector<std::pair<double, double>> centre_depths(const std::string& file) {
  std::vector<std::pair<double, double>> series;
  std::istringstream text(read_file(file));
  for (std::string line; std::getline(text, line);) {
    double t = 0.0, d[4];
    if (std::sscanf(line.c_str(), "%lf %lf %lf %lf %lf", &t, &d[0], &d[1], &d[2], &d[3]) == 5)
      series.push_back({t, 0.25 * (d[0] + d[1] + d[2] + d[3])});
  }
  return series;
}

// The draining bowl's project under the explicit scheme, its centre's depths written every step.
std::string draining_cards() {
  write_file("b.loc", "4\n15 15\n15 16\n16 15\n16 16\n");
  return write_bowl(draining_inflow) +
         "OVERTYPE explicit\nTOT_TIME 90\nHYD_FREQ 0.08333333333333333\nMAP_FREQ 1000\n"
         "OVERLAND_DEPTH_LOCATION b.loc\nOVERLAND_DEPTHS b.dep\n";
}

// The largest zigzag of a series: the smaller of the fall and the rise around a turn.
double largest_zigzag(const std::vector<std::pair<double, double>>& series) {
  double zigzag = 0.0;
  for (size_t i = 1; i + 1 < series.size(); i++) {
    const double a = series[i].second - series[i - 1].second, b = series[i + 1].second - series[i].second;
    if (a * b < 0.0) zigzag = std::max(zigzag, std::min(std::fabs(a), std::fabs(b)));
  }
  return zigzag;
}

// While a pool drains, the explicit scheme's standing faces of a few millimetres passed several
// times their gap in a sub-step, each answering at once to its neighbours' last swing: the
// centre zigzagged by 2.1 cm from step to step. A standing face whose surface does not turn now
// goes on passing what it passed at the step's start and is held only beyond it.
TEST(PondedBowl, ExplicitDrainingBowlDoesNotZigzag) {
  pluvo_test::scratch_dir dir;
  run_project(draining_cards());
  const std::vector<std::pair<double, double>> centre = centre_depths("b.dep");
  ASSERT_EQ(centre.size(), 90u * 12u + 1u);
  EXPECT_GT(centre.back().second, 0.8);  // the bowl holds its water
  EXPECT_LT(largest_zigzag(centre), 0.015);
}

// The flows a standing face goes on passing are those the hotstart carries: the draining bowl split
// in its recession continues the whole run's depths to the last digit.
TEST(PondedBowl, ExplicitDrainingBowlSplitByAHotstartContinuesTheRun) {
  pluvo_test::scratch_dir dir;
  const std::string cards = draining_cards();
  run_project(cards);
  const std::vector<std::pair<double, double>> whole = centre_depths("b.dep");
  run_project(cards + "END_TIME 2020 6 1 10 50\nWRITE_OV_HOTSTART ov.hot\n");
  const std::string console = run_project(cards + "READ_OV_HOTSTART ov.hot\n");
  EXPECT_EQ(console.find("Note:"), std::string::npos) << console;
  const std::vector<std::pair<double, double>> second = centre_depths("b.dep");
  ASSERT_FALSE(second.empty());
  EXPECT_NEAR(second.back().first, 90.0, 1e-6);
  size_t matched = 0;
  for (const auto& [t, d] : second) {
    ASSERT_GT(t, 50.0);
    const size_t k = size_t(std::lround(t * 12.0));
    ASSERT_LT(k, whole.size());
    ASSERT_NEAR(whole[k].first, t, 1e-6);
    EXPECT_EQ(whole[k].second, d) << "minute " << t;
    matched++;
  }
  EXPECT_GE(matched, 40u * 12u - 1u);
}

}  // namespace
