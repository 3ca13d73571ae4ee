// Whole runs through the project file with the alternating-direction schemes: a project
// without an OVERTYPE card takes ADE, and OVERTYPE ADE-PC takes the predictor-corrector.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "overland_fixture.hpp"
#include "run/driver.hpp"
#include "run/scratch_dir.hpp"
#include "run/whole_project.hpp"

namespace {

using pluvo_test::number_after;
using pluvo_test::read_file;
using pluvo_test::write_file;

// The last discharge of an outlet hydrograph of "minutes discharge" lines.
double last_discharge(const std::string& hydrograph) {
  double minutes = 0.0, q = -1.0, value = 0.0;
  size_t at = 0;
  while (at < hydrograph.size()) {
    if (std::sscanf(hydrograph.c_str() + at, "%lf %lf", &minutes, &value) == 2) q = value;
    at = hydrograph.find('\n', at);
    if (at == std::string::npos) break;
    at++;
  }
  return q;
}

TEST(AdeRun, AProjectRoutesAStormWithEitherForm) {
  // The card NUM_THREADS 1 keeps the tiny grid off a thread team; the guard gives the
  // process its thread count back.
  pluvo_test::thread_count_guard keep(omp_get_max_threads());
  const char* overtype_cards[] = {"", "OVERTYPE ADE-PC\n"};
  for (const char* card : overtype_cards) {
    pluvo_test::scratch_dir dir;
    const std::string header = "north: 20\nsouth: 0\neast: 30\nwest: 0\nrows: 2\ncols: 3\n";
    write_file("w.msk", header + "1 1 1\n1 1 1\n");
    write_file("w.ele", header + "10.3 10.2 10.1\n10.2 10.1 10.0\n");
    write_file("w.prj", std::string("PLUVOPROJECT\nWATERSHED_MASK w.msk\nELEVATION w.ele\nGRIDSIZE 10\nROWS 2\n") +
                            "COLS 3\nOUTROW 2\nOUTCOL 3\nOUTSLOPE 0.01\nTIMESTEP 30\nTOT_TIME 60\nHYD_FREQ 1\n"
                            "MAP_FREQ 60\nMANNING_N 0.05\nSTART_DATE 2020 6 1\nSTART_TIME 10 0\n"
                            "RAIN_INTENSITY 20\nRAIN_DURATION 40\nSUMMARY w.sum\nOUTLET_HYDRO w.hyd\nNUM_THREADS 1\n" +
                            card);
    testing::internal::CaptureStdout();
    const int result = pluvo::run_pluvo("w.prj", nullptr, "w.prj");
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 0) << card << console;
    EXPECT_GT(last_discharge(read_file("w.hyd")), 0.0) << card;
    // Closed to round-off: the summary prints 0.000000 percent, of either sign.
    const std::string summary = read_file("w.sum");
    const size_t at = summary.find("mass conservation error:");
    ASSERT_NE(at, std::string::npos) << card;
    double percent = 1.0;
    EXPECT_EQ(std::sscanf(summary.c_str() + at, "mass conservation error: %lf percent", &percent), 1) << card;
    EXPECT_LT(std::fabs(percent), 5e-7) << card;
  }
}

// A tilted V: planes falling 5 % toward a valley column that falls 2 % to the outlet at its
// foot. With the valley 10 times rougher (n 0.15) than the planes, the valley runs deeper than
// the 0.5 m step from the first plane cell: near-level faces between deep rough water and
// shallow smooth water. While the sweep order flipped at every step, the outlet's outflow
// there swung from step to step around the equilibrium (each step carried the order it was
// split in; 4.40 and 5.26 m3/s around 4.83 on a 10 m V of 161 x 100 cells at 10.8 mm/h); with
// one roughness the outlet cell holds only a few seconds of its inflow, where ADE-PC's outlet,
// drained after each direction, alternated by some 28 %.
TEST(AdeRun, ATiltedVReachesTheRainsEquilibriumSteadily) {
  const int rows = 40, cols = 21, valley = 11;
  const double rain_mm_per_h = 200.0;
  const double equilibrium = rows * cols * 100.0 * rain_mm_per_h / 3.6e6;  // m3/s
  std::string header = "north: " + std::to_string(rows * 10) + "\nsouth: 0\neast: " + std::to_string(cols * 10) +
                       "\nwest: 0\nrows: " + std::to_string(rows) + "\ncols: " + std::to_string(cols) + "\n";
  struct case_row {
    const char* overtype;
    const char* valley_n;
    double plateau_tolerance, peak_tolerance;
  };
  // ADE chooses its sub-steps; ADE-PC makes one pass of the whole 2 s step, whose rising
  // limb overshoots the equilibrium on this small steep V by 1.1 % (on a 10 m V of 161 x 100
  // cells and 10.8 mm/h, by less than 0.01 %).
  const case_row cases[] = {{"ADE", "0.15", 0.01, 0.01},
                            {"ADE", "0.015", 0.01, 0.01},
                            {"ADE-PC", "0.15", 0.01, 0.01},
                            {"ADE-PC", "0.015", 0.01, 0.015}};
  for (const case_row& row : cases) {
    std::string mask = header, ground = header, roughness = header;
    for (int r = 1; r <= rows; r++) {
      for (int c = 1; c <= cols; c++) {
        char z[32];
        std::snprintf(z, sizeof z, " %.3f", 100.0 + std::abs(c - valley) * 0.5 + (rows - r) * 0.2);
        mask += c > 1 ? " 1" : "1";
        ground += z;
        roughness += c == valley ? std::string(" ") + row.valley_n : std::string(" 0.015");
      }
      mask += "\n";
      ground += "\n";
      roughness += "\n";
    }
    const std::string label = std::string(row.overtype) + ", valley n " + row.valley_n;
    pluvo_test::scratch_dir dir;
    write_file("v.msk", mask);
    write_file("v.ele", ground);
    write_file("v.rgh", roughness);
    write_file("v.prj", "PLUVOPROJECT\nWATERSHED_MASK v.msk\nELEVATION v.ele\nROUGHNESS v.rgh\nGRIDSIZE 10\n"
                        "ROWS 40\nCOLS 21\nOUTROW 40\nOUTCOL 11\nOUTSLOPE 0.02\nTIMESTEP 2\nTOT_TIME 30\n"
                        "HYD_FREQ 1\nMAP_FREQ 600\nSTART_DATE 2026 6 1\nSTART_TIME 12 0\nRAIN_INTENSITY 200\n"
                        "RAIN_DURATION 30\nSUMMARY v.sum\nOUTLET_HYDRO v.hyd\nOVERTYPE " +
                            std::string(row.overtype) + "\n");
    testing::internal::CaptureStdout();
    const int result = pluvo::run_pluvo("v.prj", nullptr, "v.prj");
    const std::string console = testing::internal::GetCapturedStdout();
    ASSERT_EQ(result, 0) << label << console;
    // The per-minute outlet discharge once the V drains what falls on it (from 25 min).
    const std::string hydrograph = read_file("v.hyd");
    double low = 1e300, high = -1e300, minutes = 0.0, q = 0.0;
    for (size_t at = 0; at < hydrograph.size();) {
      if (std::sscanf(hydrograph.c_str() + at, "%lf %lf", &minutes, &q) == 2 && minutes >= 25.0) {
        low = std::min(low, q);
        high = std::max(high, q);
      }
      at = hydrograph.find('\n', at);
      at = at == std::string::npos ? hydrograph.size() : at + 1;
    }
    const std::string summary = read_file("v.sum");
    const size_t at = summary.find("Event peak discharge (cubic meters per second):");
    ASSERT_NE(at, std::string::npos) << label;
    double peak = 0.0;
    ASSERT_EQ(std::sscanf(summary.c_str() + at, "Event peak discharge (cubic meters per second): %lf", &peak), 1);
    EXPECT_NEAR(low / equilibrium, 1.0, row.plateau_tolerance) << label;
    EXPECT_NEAR(high / equilibrium, 1.0, row.plateau_tolerance) << label;
    EXPECT_NEAR(peak / equilibrium, 1.0, row.peak_tolerance) << label;
  }
}

// A gentle V of 100 x 100 cells of 10 m (planes 2 % toward a valley falling 0.5 %) in half an
// hour of 25 mm/h, still rising at its end: ADE at 10 s steps follows the explicit scheme at
// 2 s on the rising limb. The valley's faces pass on what they get; the transfer limit, which
// keeps a face from levelling past its heads within a sub-step, held that water back at the
// sub-steps the depth changes allowed, and the outlet got a third less at 25 and 30 minutes.
TEST(AdeRun, AGentleVsRisingLimbFollowsTheExplicitScheme) {
  const int side = 100, valley = side / 2;
  std::string header = "north: 1000\nsouth: 0\neast: 1000\nwest: 0\nrows: 100\ncols: 100\n";
  std::string mask = header, ground = header;
  for (int r = 0; r < side; r++) {
    for (int c = 0; c < side; c++) {
      char z[32];
      std::snprintf(z, sizeof z, "%s%.3f", c ? " " : "", 0.2 * std::abs(c - valley) + 0.05 * (side - 1 - r) + 100.0);
      mask += c ? " 1" : "1";
      ground += z;
    }
    mask += "\n";
    ground += "\n";
  }
  pluvo_test::scratch_dir dir;
  write_file("v.msk", mask);
  write_file("v.ele", ground);
  std::string hydrograph[2];
  const char* runs[] = {"OVERTYPE ADE\nTIMESTEP 10\n", "OVERTYPE 1\nTIMESTEP 2\n"};
  for (int k = 0; k < 2; k++) {
    write_file("v.prj", std::string("PLUVOPROJECT\nWATERSHED_MASK v.msk\nELEVATION v.ele\nGRIDSIZE 10\nROWS 100\n"
                                    "COLS 100\nOUTROW 100\nOUTCOL 51\nOUTSLOPE 0.005\nMANNING_N 0.05\nTOT_TIME 30\n"
                                    "HYD_FREQ 1\nMAP_FREQ 60\nSTART_DATE 2026 6 1\nSTART_TIME 12 0\nPRECIP_UNIF\n"
                                    "RAIN_INTENSITY 25\nRAIN_DURATION 30\nSUMMARY v.sum\nOUTLET_HYDRO v.hyd\n") +
                            runs[k]);
    testing::internal::CaptureStdout();
    const int result = pluvo::run_pluvo("v.prj", nullptr, "v.prj");
    const std::string console = testing::internal::GetCapturedStdout();
    ASSERT_EQ(result, 0) << runs[k] << console;
    hydrograph[k] = read_file("v.hyd");
  }
  auto at_minute = [](const std::string& h, double minute) {
    double t = 0.0, q = -1.0;
    for (size_t at = 0; at < h.size();) {
      if (std::sscanf(h.c_str() + at, "%lf %lf", &t, &q) == 2 && std::fabs(t - minute) < 1e-6) return q;
      at = h.find('\n', at);
      at = at == std::string::npos ? h.size() : at + 1;
    }
    return -1.0;
  };
  for (double minute : {20.0, 25.0, 30.0}) {
    const double reference = at_minute(hydrograph[1], minute);
    ASSERT_GT(reference, 0.0) << minute;
    EXPECT_NEAR(at_minute(hydrograph[0], minute) / reference, 1.0, 0.04) << "minute " << minute;
  }
}

}  // namespace

// A 40 mm storm peaking at 96 mm/h (10-minute depths 2, 6, 16, 10, 4, 2 mm) on a V of 15 x 15
// cells of 30 m (n 0.05) at 60 s steps. ADE-PC's one pass per step drained valley cells below
// empty at minute 24 and the run stopped, blaming the rain; it now takes the step in shorter
// passes where a face would move too deep a layer or leave a cell less than empty.
TEST(AdeRun, AdePcRunsAnIntenseStormWithoutNegativeDepths) {
  pluvo_test::thread_count_guard keep(omp_get_max_threads());
  pluvo_test::grid_spec g;
  g.rows = g.cols = 15;
  g.dx = 30.0;
  g.n = 0.05;
  g.elevation = [](int r, int c) { return 100.0 + 0.05 * 30.0 * std::abs(c - 8) + 0.01 * 30.0 * (15 - r); };
  g.outlet_row = 15;
  g.outlet_col = 8;
  double peak[2] = {0.0, 0.0};
  const char* schemes[] = {"ADE", "ADE-PC"};
  for (int k = 0; k < 2; k++) {
    pluvo_test::scratch_dir dir;
    write_file("w.gag",
               "EVENT \"storm\"\nNRGAG 1\nNRPDS 7\nCOORD 225 225 one\nGAGES 2020 6 1 10 0 0\n"
               "GAGES 2020 6 1 10 10 2\nGAGES 2020 6 1 10 20 6\nGAGES 2020 6 1 10 30 16\n"
               "GAGES 2020 6 1 10 40 10\nGAGES 2020 6 1 10 50 4\nGAGES 2020 6 1 11 0 2\n");
    write_file("w.prj", "PLUVOPROJECT\n" + pluvo_test::grid_project_cards(g, "w.msk", "w.ele") +
                            "TIMESTEP 60\nTOT_TIME 120\nHYD_FREQ 1\nMAP_FREQ 600\nSTART_DATE 2020 6 1\n"
                            "START_TIME 10 0\nPRECIP_FILE w.gag\nRAIN_INV_DISTANCE\nSUMMARY w.sum\n"
                            "OUTLET_HYDRO w.hyd\nNUM_THREADS 1\nOVERTYPE " +
                            schemes[k] + "\n");
    double lowest = 0.0;
    pluvo::set_phase_observer([&](const char*, int, pluvo::model_state& m) {
      for (int i = 1; i < int(m.overland.ov_depth.size()) && i <= m.cell_count; i++)
        lowest = std::min(lowest, m.overland.ov_depth[size_t(i)]);
    });
    testing::internal::CaptureStdout();
    const int result = pluvo::run_pluvo("w.prj", nullptr, "w.prj");
    const std::string console = testing::internal::GetCapturedStdout();
    pluvo::set_phase_observer(nullptr);
    ASSERT_EQ(result, 0) << schemes[k] << console;
    EXPECT_GE(lowest, 0.0) << schemes[k];
    const std::string summary = read_file("w.sum");
    EXPECT_LT(std::fabs(number_after(summary, "mass conservation error:")), 1e-6) << schemes[k];
    peak[k] = number_after(summary, "Event peak discharge (cubic meters per second):");
  }
  EXPECT_NEAR(peak[1] / peak[0], 1.0, 0.02);
}
