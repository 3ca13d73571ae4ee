// An overland lake in a hollow, run through the project file under each overland scheme: the
// lake keeps the water below its outlet level, and what it cannot hold leaves no faster than the
// hollow would pass it without the lake.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "run/driver.hpp"
#include "run/whole_project.hpp"
#include "soil/long_term_project.hpp"

namespace {

using pluvo_test::number_after;
using pluvo_test::write_file;

// A 7 x 9 basin of 30 m cells: a flat 3 x 3 hollow at 103.3 m (rows 3-5, columns 3-5) in a
// ring of rim cells at 104.8 m, 1.5 m above its floor, inside a ridge at 105.0 m (rows 1 and 7,
// columns 1 and 7); east of the ridge two columns fall to the outlet at row 4, column 9.
// Half an hour of 50 mm/h rain in an hour of 10 s steps.
// One row of the table: the scheme, its step (s) and the rain (mm/h).
struct hollow_case {
  int overtype, timestep, intensity;
};

const char* const hollow_header = "north: 210\nsouth: 0\neast: 270\nwest: 0\nrows: 7\ncols: 9\n";

double hollow_ground(int r, int c) {
  if (c == 8) return 104.7;
  if (c == 9) return 104.6;
  if (r == 1 || r == 7 || c == 1 || c == 7) return 105.0;
  if (r >= 3 && r <= 5 && c >= 3 && c <= 5) return 103.3;
  return 104.8;
}

std::string write_hollow_basin(const hollow_case& k) {
  const std::string head = hollow_header;
  std::string mask = head, elevation = head;
  char value[32];
  for (int r = 1; r <= 7; r++) {
    for (int c = 1; c <= 9; c++) {
      std::snprintf(value, sizeof value, c > 1 ? " %.2f" : "%.2f", hollow_ground(r, c));
      elevation += value;
      mask += c > 1 ? " 1" : "1";
    }
    elevation += "\n";
    mask += "\n";
  }
  write_file("w.msk", mask);
  write_file("w.ele", elevation);
  char cards[512];
  std::snprintf(cards, sizeof cards,
                "WATERSHED_MASK w.msk\nELEVATION w.ele\nGRIDSIZE 30\nROWS 7\nCOLS 9\nOUTROW 4\nOUTCOL 9\n"
                "OUTSLOPE 0.01\nTIMESTEP %d\nTOT_TIME 60\nOVERTYPE %d\nMANNING_N 0.03\nPRECIP_UNIF\n"
                "RAIN_INTENSITY %d\nRAIN_DURATION 30\nSTART_DATE 2020 6 1\nSTART_TIME 10 0\nHYD_FREQ 1\n"
                "MAP_FREQ 60\nSUMMARY w.sum\nOUTLET_HYDRO w.hyd\nNUM_THREADS 1\n",
                k.timestep, k.overtype, k.intensity);
  return cards;
}

// A map of the basin holding one value in every cell.
std::string hollow_map(const char* value) {
  std::string map = hollow_header;
  for (int r = 1; r <= 7; r++) {
    for (int c = 1; c <= 9; c++) map += std::string(c > 1 ? " " : "") + value;
    map += "\n";
  }
  return map;
}

// The basin as a continuous run: the soil tests' two storms (on 1 June at 10:00 and on 2 June at
// 14:00; each is a GAGES depth of 60 mm in the minute after its start, and no rain after it)
// and June weather, on a tight loam (0.1 cm/h) with redistribution; the event cards' storm
// gives way to them.
std::string continuous_hollow(const std::string& event_cards) {
  write_file("met.kal", pluvo_test::june_weather(2));
  write_file("storms.gag", pluvo_test::two_storms());
  pluvo_test::write_long_term_maps(hollow_map);
  return pluvo_test::continuous_cards(event_cards, pluvo_test::redistribution_soil("0.3", hollow_map, "0.1"));
}

struct hollow_run {
  pluvo_test::project_result result;
  double peak = 0.0;          // m3/s at the outlet
  std::vector<double> event_peaks;   // m3/s, from event 1 on
  std::vector<double> event_errors;  // percent, each event's balance
  double surface_final = 0.0;  // m3 on the surface at the end, the lake's water included
  double error = 0.0;          // percent, the run's overall balance
  double lowest_margin = 0.0;  // m3: least of (lake volume - the least it may keep) over the steps
  double lake_final = 0.0;     // m3
};

// Runs the basin, with the lake of the centre cell when with_lake. After each extent update the
// lake may hold less than before only down to what its outlet level holds over its cells.
hollow_run run_hollow(const hollow_case& k, bool with_lake, bool continuous = false) {
  pluvo_test::scratch_dir dir;
  std::string cards = write_hollow_basin(k);
  if (continuous) cards = continuous_hollow(cards);
  if (with_lake) {
    std::string map = hollow_header;
    for (int r = 1; r <= 7; r++) map += r == 4 ? "0 0 0 1 0 0 0 0 0\n" : "0 0 0 0 0 0 0 0 0\n";
    write_file("lake.map", map);
    write_file("lake.txt", "PLUVO_OVERLAND_LAKE_FILE\nLAKE 1 104.800 1.0\n");
    cards += "OVERLAND_LAKE_MAP lake.map\nOVERLAND_LAKE_FILE lake.txt\n";
  }
  hollow_run run;
  run.lowest_margin = 1e300;
  double before = -1.0;
  pluvo::set_phase_observer([&](const char* phase, int, pluvo::model_state& m) {
    const std::string p = phase;
    if (p == "route_overland_step" && m.event_number >= 1) {
      run.peak = std::max(run.peak, m.outlet_discharge);
      run.event_peaks.resize(std::max(run.event_peaks.size(), size_t(m.event_number)), 0.0);
      double& peak = run.event_peaks[size_t(m.event_number) - 1];
      peak = std::max(peak, m.outlet_discharge);
    }
    if (p == "write_run_summary") run.surface_final = m.surface_volume_final;
    if (!with_lake || m.overland.overland_lake_records.size() < 2) return;
    const pluvo::overland_lake_record& lake = m.overland.overland_lake_records[1];
    if (before < 0.0) before = lake.volume;  // as the lake file's level set it
    if (p != "update_overland_lake_extent") return;
    const double area = m.cell_size * m.cell_size;
    double held = 0.0;  // what the outlet level holds over the lake's cells
    for (int c = 1; c <= m.cell_count; c++)
      if (m.overland.oland_lake_new[size_t(c)] == 1) held += std::max(0.0, lake.initial_wse - m.elevation[size_t(c)]) * area;
    run.lowest_margin = std::min(run.lowest_margin, lake.volume - std::min(before, held));
    before = lake.volume;
    run.lake_final = lake.volume;
  });
  run.result = pluvo_test::run_project_cards(cards, 1);
  pluvo::set_phase_observer(nullptr);
  const std::string sum = pluvo_test::read_file("w.sum");
  run.error = number_after(sum, "Overall mass balance error =                        ");
  run.event_errors = pluvo_test::numbers_after(sum, "mass conservation error:");
  return run;
}

// Each scheme with and without the lake of the centre cell. The lake starts at its outlet level
// with 1,350 m3 over its cell and spreads over the hollow as it takes the floor cells, so its
// level falls below that outlet and it gives nothing until it has risen to it again: it keeps
// its water, the outlet sees no more than the bare hollow lets pass, and the books close. The
// lake's higher surface slows the rim's water toward the hollow a little: the peaks may differ
// by that (0.008 % at 2 s steps). The heavy storm at one-minute steps used to swing the flat
// column above the outlet, and the emptied outlet cell filled past the cells feeding it, at
// sub-steps the faces' own tests passed: the lake's run peaked at 1.267 m3/s against 0.923. No
// face may now end a sub-step sloping against its flow, and the runs differ only by the
// scheme's step: the bare hollow's pool divides that step through the storm (which brings its
// one-minute peak nearer the 2 s one, 0.9175), the lake does not, so there the lake's peak may
// lie above the bare one by up to 1 %. The explicit scheme holds the bare hollow's standing
// faces (where the pool's surface turns, and elsewhere beyond what they passed at the step's
// start), which the lake's path does not: at one-minute steps in the heavy storm the bare hollow
// peaks at 0.875 m3/s (0.9175 at 2 s steps) and ends with 8 m3 more than at 2 s steps, so the
// lake's peak may lie up to 7 % above the bare one (6.3 % found), and the lake's run may end with
// 97 % of its water above the bare one's (97.2 % found). ADE-PC at one-minute steps chooses its
// passes by each run's own water, so the two runs pass differently: both peaks lie within 1 % of
// the 2 s one (0.924 m3/s with the lake, 0.916 without; with passes that grew within a step they
// overshot it by 10 % and 5 %), and the lake's may lie above the bare one's by up to 1 %.
TEST(HollowLakeProject, TheLakeKeepsItsWaterBelowItsOutletUnderEveryScheme) {
  struct row {
    hollow_case run;
    double peak_margin;  // the lake's peak over the bare one's, at most, as a share of it
    double kept = 0.99;  // the lake's water the lake's run keeps above the bare one's, at least
  };
  const row rows[] = {{{1, 60, 200}, 0.07, 0.97}, {{1, 2, 200}, 1e-4}, {{2, 60, 200}, 1e-4}, {{3, 60, 200}, 0.01},
                      {{1, 10, 50}, 1e-4},  {{2, 10, 50}, 1e-4}, {{3, 10, 50}, 1e-4}};
  const double initial_lake = 1.5 * 900.0;
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "OVERTYPE " << r.run.overtype << ", " << r.run.timestep << " s steps, "
                                    << r.run.intensity << " mm/h");
    const hollow_run bare = run_hollow(r.run, false);
    const hollow_run lake = run_hollow(r.run, true);
    ASSERT_FALSE(bare.result.stopped) << bare.result.out;
    ASSERT_FALSE(lake.result.stopped) << lake.result.out;
    EXPECT_GE(lake.lowest_margin, -1e-9);
    EXPECT_GE(lake.lake_final, initial_lake);
    EXPECT_GE(lake.surface_final, bare.surface_final + r.kept * initial_lake);
    EXPECT_LE(lake.peak, bare.peak * (1.0 + r.peak_margin)) << bare.peak;
    EXPECT_LE(std::fabs(bare.error), 1e-6);
    EXPECT_LE(std::fabs(lake.error), 1e-6);
  }
}

// The same hollow through two storms of a continuous run under each scheme. The second storm
// finds the lake spread over the hollow by the first: the event's books take its water over all
// those cells (they counted only its first cell, and the second event gained the rest, 79 %).
// Each storm's peak with the lake stays with the bare hollow's. (The second storm under OVERTYPE
// 3 did not while the sweep order flipped at every routed step: the bare hollow's pool keeps
// the routing awake between the storms, the lake lets it sleep, so the burst met the other
// order in one run than in the other.)
TEST(HollowLakeProject, TheLakeKeepsItsWaterThroughTwoStormsOfAContinuousRun) {
  const double initial_lake = 1.5 * 900.0;
  for (int overtype : {1, 2, 3}) {
    SCOPED_TRACE(testing::Message() << "OVERTYPE " << overtype);
    const hollow_case k{overtype, 60, 0};
    const hollow_run bare = run_hollow(k, false, true);
    const hollow_run lake = run_hollow(k, true, true);
    ASSERT_FALSE(bare.result.stopped) << bare.result.out;
    ASSERT_FALSE(lake.result.stopped) << lake.result.out;
    EXPECT_GE(lake.lowest_margin, -1e-9);
    EXPECT_GE(lake.lake_final, initial_lake);
    ASSERT_EQ(bare.event_peaks.size(), 2u);
    ASSERT_EQ(lake.event_peaks.size(), 2u);
    for (size_t e = 0; e < 2u; e++) {
      EXPECT_GT(bare.event_peaks[e], 0.0);
      // ADE-PC, like the explicit scheme, shortens its passes where the bare hollow's pool
      // asks and the lake's level does not: the peaks then differ by the steps' error. The
      // explicit scheme divides the bare pool's 60 s steps where its faces' holds bind, and its
      // peaks there are its peaks at 2 s (1.136 and 1.120 m3/s against 1.139 and 1.165); the lake's
      // path routes 60 s sub-steps, 6 % above its own peaks at 2 s (1.212 and 1.206 against 1.140
      // and 1.141), up to 8 % above the bare pool's. ADE-PC now divides a pass whose corrector
      // parts from its predictor by more than its tolerance, which the bare pool asks for at 60 s
      // and the lake's path does not: the bare peaks fell from the lake's 1.205 and 1.206 to
      // 1.104 and 1.115, nearer the 2 s figures, and the lake's stand up to 10 % above them.
      const double margin = overtype == 1 ? 0.08 : overtype == 3 ? 0.1 : 1e-4;
      EXPECT_LE(lake.event_peaks[e], bare.event_peaks[e] * (1.0 + margin)) << "storm " << e + 1;
    }
    ASSERT_EQ(bare.event_errors.size(), 2u);
    ASSERT_EQ(lake.event_errors.size(), 2u);
    for (size_t e = 0; e < 2; e++) {
      EXPECT_LE(std::fabs(bare.event_errors[e]), 1e-6) << "storm " << e + 1;
      EXPECT_LE(std::fabs(lake.event_errors[e]), 1e-6) << "storm " << e + 1;
    }
    EXPECT_LE(std::fabs(bare.error), 1e-6);
    EXPECT_LE(std::fabs(lake.error), 1e-6);
  }
}

}  // namespace

namespace {

// The lake's cell diked on all four sides, so that it neither grows nor passes water over its
// faces, with a low spot 1.3 m under the lake's outlet level on its right side: the weir may
// spill only the rain that lifts the lake above that level. It used to drain the lake below it
// until the extent update stopped the run.
TEST(HollowLakeProject, ALowSpotSpillsNoWaterFromBelowTheLakesOutletLevel) {
  for (int overtype : {1, 2, 3}) {
    SCOPED_TRACE(testing::Message() << "OVERTYPE " << overtype);
    pluvo_test::scratch_dir dir;
    std::string cards = write_hollow_basin({overtype, 10, 50});
    std::string map = hollow_header, dikes = hollow_header;
    for (int r = 1; r <= 7; r++) {
      map += r == 4 ? "0 0 0 1 0 0 0 0 0\n" : "0 0 0 0 0 0 0 0 0\n";
      dikes += r == 3 ? "0 0 0 4 0 0 0 0 0\n" : r == 4 ? "0 0 2 15 8 0 0 0 0\n" : r == 5 ? "0 0 0 1 0 0 0 0 0\n"
                                                                                : "0 0 0 0 0 0 0 0 0\n";
    }
    write_file("lake.map", map);
    write_file("dike.asc", dikes);
    write_file("lake.txt", "PLUVO_OVERLAND_LAKE_FILE\nLAKE 1 104.800 1.0\n");
    write_file("spots.txt", "LOWSPOT\nSPOT 4 4 2 1.0 103.5\n");
    cards += "OVERLAND_LAKE_MAP lake.map\nOVERLAND_LAKE_FILE lake.txt\nDIKE_MAP dike.asc\nLOWSPOT_FILE spots.txt\n";
    double lowest = 1e300;
    pluvo::set_phase_observer([&](const char* phase, int, pluvo::model_state& m) {
      if (m.overland.overland_lake_records.size() < 2 || m.lowspot_records.size() < 2) return;
      if (std::string(phase) == "update_overland_lake_extent")
        lowest = std::min(lowest, m.overland.overland_lake_records[1].volume);
    });
    const pluvo_test::project_result run = pluvo_test::run_project_cards(cards, 1);
    ASSERT_FALSE(run.stopped) << run.out;
    EXPECT_GE(lowest, 1.5 * 900.0 - 1e-9);
    // The rain on the lake went over the weir: the summary lists the lake's cell (row 4, column 4).
    EXPECT_NE(pluvo_test::read_file("w.sum").find("Dike Overtopped in cell:  31 \n"), std::string::npos);
    EXPECT_LE(std::fabs(number_after(pluvo_test::read_file("w.sum"), "Overall mass balance error =")), 1e-6);
  }
}

}  // namespace
