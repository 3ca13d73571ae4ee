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
#include "common/julian.hpp"
#include "run/whole_project.hpp"
#include "soil/long_term_project.hpp"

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

// A map of the 40 x 21 tilted V of 10 m cells below, its valley in column 11: each cell's text,
// with the blank before it, from cell(row, column).
template <class Cell>
std::string tilted_v_map(Cell cell) {
  std::string text = "north: 400\nsouth: 0\neast: 210\nwest: 0\nrows: 40\ncols: 21\n";
  for (int r = 1; r <= 40; r++) {
    for (int c = 1; c <= 21; c++) text += cell(r, c);
    text += "\n";
  }
  return text;
}

// The V's mask, and its ground: planes falling 5 % toward the valley, which falls 2 % to the
// outlet at its foot.
std::string tilted_v_mask(int, int c) { return c > 1 ? " 1" : "1"; }
std::string tilted_v_ground(int r, int c) {
  char z[32];
  std::snprintf(z, sizeof z, " %.3f", 100.0 + std::abs(c - 11) * 0.5 + (40 - r) * 0.2);
  return z;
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
    const std::string label = std::string(row.overtype) + ", valley n " + row.valley_n;
    pluvo_test::scratch_dir dir;
    write_file("v.msk", tilted_v_map(tilted_v_mask));
    write_file("v.ele", tilted_v_map(tilted_v_ground));
    write_file("v.rgh", tilted_v_map([&](int, int c) {
                 return c == valley ? std::string(" ") + row.valley_n : std::string(" 0.015");
               }));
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

// The 15 x 15 V of 30 m cells below as a map of one value (the long-term surface maps).
std::string v_map(const char* value) {
  std::string text = "north: 450\nsouth: 0\neast: 450\nwest: 0\nrows: 15\ncols: 15\n";
  for (int r = 0; r < 15; r++)
    for (int c = 0; c < 15; c++) text += std::string(value) + (c < 14 ? " " : "\n");
  return text;
}

// A storm of 10-minute depths 2, 6, 16, 10, 4, 2 mm times scale, from the hour and day given.
std::string intense_storm(const char* name, int day, int hour, int scale) {
  const int depths[] = {0, 2, 6, 16, 10, 4, 2};
  std::string text = std::string("EVENT \"") + name + "\"\nNRGAG 1\nNRPDS 7\nCOORD 225 225 one\n";
  char line[64];
  for (int k = 0; k < 7; k++) {
    std::snprintf(line, sizeof line, "GAGES 2020 6 %d %d %d %d\n", day + (hour * 60 + 10 * k) / 1440,
                  (hour * 60 + 10 * k) / 60 % 24, 10 * k % 60, depths[k] * scale);
    text += line;
  }
  return text;
}

// A 40 mm storm peaking at 96 mm/h on a V of 15 x 15 cells of 30 m (n 0.05) at 60 s steps:
// ADE-PC's one pass per step drained valley cells below empty at minute 24 and the run stopped,
// blaming the rain; it now takes the step in shorter passes where a face would move too deep a
// layer or leave a cell less than empty. The same at 30 s with four times the rain, and in a
// continuous run of two such storms.
TEST(AdeRun, AdePcRunsAnIntenseStormWithoutNegativeDepths) {
  pluvo_test::thread_count_guard keep(omp_get_max_threads());
  pluvo_test::grid_spec g;
  g.rows = g.cols = 15;
  g.dx = 30.0;
  g.n = 0.05;
  g.elevation = [](int r, int c) { return 100.0 + 0.05 * 30.0 * std::abs(c - 8) + 0.01 * 30.0 * (15 - r); };
  g.outlet_row = 15;
  g.outlet_col = 8;
  struct storm_case {
    const char* name;
    int step, scale;
    bool continuous;
  } cases[] = {{"event, 60 s", 60, 1, false}, {"event, 30 s, four times the rain", 30, 4, false},
               {"continuous, two storms", 60, 1, true}};
  for (const storm_case& s : cases) {
    SCOPED_TRACE(s.name);
    double peak[2][2] = {}, volume[2][2] = {};  // per scheme, per storm (m3/s, m3)
    const char* schemes[] = {"ADE", "ADE-PC"};
    for (int k = 0; k < 2; k++) {
      pluvo_test::scratch_dir dir;
      std::string cards = pluvo_test::grid_project_cards(g, "w.msk", "w.ele") + "TIMESTEP " +
                          std::to_string(s.step) + "\nHYD_FREQ 1\nMAP_FREQ 600\nSUMMARY w.sum\nOUTLET_HYDRO w.hyd\n"
                          "NUM_THREADS 1\nOVERTYPE " + schemes[k] + "\n";
      if (s.continuous) {
        write_file("storms.gag", intense_storm("first", 1, 10, 1) + intense_storm("second", 2, 14, 1));
        write_file("met.kal", pluvo_test::june_weather(3));
        pluvo_test::write_long_term_maps(v_map);
        cards = pluvo_test::continuous_cards(cards + "PRECIP_UNIF\nRAIN_INTENSITY 0\nRAIN_DURATION 0\n"
                                                     "START_DATE 2020 6 1\nSTART_TIME 0 0\n",
                                             pluvo_test::redistribution_soil("0.25", v_map, "0.5"));
      } else {
        write_file("w.gag", intense_storm("storm", 1, 10, s.scale));
        cards += "TOT_TIME 120\nSTART_DATE 2020 6 1\nSTART_TIME 10 0\nPRECIP_FILE w.gag\nRAIN_INV_DISTANCE\n";
      }
      double lowest = 0.0;
      pluvo::set_phase_observer([&](const char* phase, int, pluvo::model_state& m) {
        for (int i = 1; i < int(m.overland.ov_depth.size()) && i <= m.cell_count; i++)
          lowest = std::min(lowest, m.overland.ov_depth[size_t(i)]);
        // The continuous run's storms: the first day's and the second's outlet discharges.
        if (std::string(phase) == "write_time_series")
          for (int day = 1; day <= 2; day++)
            if (m.cur_julian >= pluvo::julian_date(2020, 6, day, 0, 0, 0.0) &&
                m.cur_julian < pluvo::julian_date(2020, 6, day + 1, 0, 0, 0.0)) {
              peak[k][day - 1] = std::max(peak[k][day - 1], m.outlet_discharge);
              volume[k][day - 1] += m.outlet_discharge * m.time_step;
            }
      });
      const pluvo_test::project_result r = pluvo_test::run_project_cards(cards, 1);
      ASSERT_FALSE(r.stopped) << schemes[k] << r.out;
      EXPECT_GE(lowest, 0.0) << schemes[k];
      const std::string summary = read_file("w.sum");
      const char* balance = s.continuous ? "Overall mass balance error =" : "mass conservation error:";
      EXPECT_LT(std::fabs(number_after(summary, balance)), 1e-6) << schemes[k];
      if (!s.continuous) peak[k][0] = number_after(summary, "Event peak discharge (cubic meters per second):");
    }
    // With the soil taking its share the two schemes' peaks part by up to 3 %; the water that
    // leaves agrees within 1 %.
    for (int storm = 0; storm < (s.continuous ? 2 : 1); storm++) {
      ASSERT_GT(peak[0][storm], 1.0) << "storm " << storm + 1;
      EXPECT_NEAR(peak[1][storm] / peak[0][storm], 1.0, s.continuous ? 0.03 : 0.02) << "storm " << storm + 1;
      if (s.continuous) {
        EXPECT_NEAR(volume[1][storm] / volume[0][storm], 1.0, 0.01) << "storm " << storm + 1;
      }
    }
  }
}

// The calibration modes run a project many times in one process, each run with its own
// roughness. ADE keeps the inverses of the roughness from step to step while nothing writes the
// roughness; a later run must make its own: the V with n 0.1, then 0.03, then 0.1 again routes
// each run with its own n (the smoother V's rising limb is well ahead), and the two runs of
// n 0.1 give the same hydrograph to the byte.
TEST(AdeRun, EachRunOfOneProcessRoutesWithItsOwnRoughness) {
  pluvo_test::thread_count_guard keep(omp_get_max_threads());
  pluvo_test::scratch_dir dir;
  write_file("v.msk", tilted_v_map(tilted_v_mask));
  write_file("v.ele", tilted_v_map(tilted_v_ground));
  std::string hydrograph[3];
  const char* manning[3] = {"0.1", "0.03", "0.1"};
  for (int k = 0; k < 3; k++) {
    write_file("v.prj", std::string("PLUVOPROJECT\nWATERSHED_MASK v.msk\nELEVATION v.ele\nGRIDSIZE 10\n"
                                    "ROWS 40\nCOLS 21\nOUTROW 40\nOUTCOL 11\nOUTSLOPE 0.02\nTIMESTEP 2\nTOT_TIME 10\n"
                                    "HYD_FREQ 1\nMAP_FREQ 600\nSTART_DATE 2026 6 1\nSTART_TIME 12 0\n"
                                    "RAIN_INTENSITY 100\nRAIN_DURATION 10\nSUMMARY v.sum\nOUTLET_HYDRO v.hyd\n"
                                    "NUM_THREADS 1\nOVERTYPE ADE\nMANNING_N ") +
                            manning[k] + "\n");
    testing::internal::CaptureStdout();
    const int result = pluvo::run_pluvo("v.prj", nullptr, "v.prj");
    const std::string console = testing::internal::GetCapturedStdout();
    ASSERT_EQ(result, 0) << manning[k] << console;
    hydrograph[k] = read_file("v.hyd");
  }
  EXPECT_EQ(hydrograph[2], hydrograph[0]);
  const double rough = last_discharge(hydrograph[0]), smooth = last_discharge(hydrograph[1]);
  EXPECT_GT(rough, 0.0);
  EXPECT_GT(smooth, 1.5 * rough) << hydrograph[1] << hydrograph[0];
}

// Two cells of 10 m, the west one holding a metre of water, under a roughness so small that the
// face between them moves whatever its limits allow, however short the pass: every pass is
// refused down to the least the grid allows, and the stop says what refused it. Off a cliff
// the west cell would give more than it holds; on level ground its corrected depth parts from
// its predicted one and its face moves more than its layer, the cell keeping its water.
TEST(AdeRun, AdePcPassTooShortSaysWhatRefusedIt) {
  pluvo_test::thread_count_guard keep(omp_get_max_threads());
  struct case_row {
    const char* ground;
    const char* pass;
    const char* cause;
  };
  const case_row cases[] = {
      {"20 10\n", "0.000026", "The depth of cell 1 would fall below zero \n"},
      {"10 10\n", "0.000032",
       "The corrected depth of cell 1 would part from its predicted depth by more than 5 mm \n"
       "A face of cell 1 would move more than 2 cm of water, or a tenth of its source's depth \n"},
  };
  for (const case_row& c : cases) {
    pluvo_test::scratch_dir dir;
    const std::string header = "north: 10\nsouth: 0\neast: 20\nwest: 0\nrows: 1\ncols: 2\n";
    write_file("c.msk", header + "1 1\n");
    write_file("c.ele", header + c.ground);
    write_file("c.dep", header + "1 0\n");
    write_file("c.prj", std::string("PLUVOPROJECT\nWATERSHED_MASK c.msk\nELEVATION c.ele\nGRIDSIZE 10\nROWS 1\n") +
                            "COLS 2\nOUTROW 1\nOUTCOL 2\nOUTSLOPE 0.01\nTIMESTEP 10\nTOT_TIME 1\nHYD_FREQ 1\n"
                            "MAP_FREQ 60\nMANNING_N 2e-6\nSTART_DATE 2020 6 1\nSTART_TIME 10 0\n"
                            "RAIN_INTENSITY 1\nRAIN_DURATION 1\nOV_INIT_DEPTH c.dep\nSUMMARY c.sum\nOUTLET_HYDRO c.hyd\n"
                            "NUM_THREADS 1\nOVERTYPE ADE-PC\n");
    testing::internal::CaptureStdout();
    pluvo::run_pluvo("c.prj", nullptr, "c.prj");
    const std::string console = testing::internal::GetCapturedStdout();
    const std::string stop = std::string("The ADE-PC overland routing time step is getting really small\n") +
                             "Your time step is " + c.pass + " seconds \n" +
                             "Minimum time step allowed for your problem is 0.000100 seconds \n" + c.cause +
                             "Program stopped.\n";
    EXPECT_NE(console.find(stop), std::string::npos) << console;
  }
}
