// An overland lake in a pit on the floor of a sloping valley, run through the project file: the
// lake fills to its rim and spills, the valley below it drains to the outlet, and the books close.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "run/driver.hpp"
#include "run/whole_project.hpp"

namespace {

using pluvo_test::number_after;
using pluvo_test::write_file;

// A V of 10 m cells, 16 cells long and 9 wide, falling 0.01 m a cell down its floor (column 5)
// to the outlet on row 16 and rising 0.05 m a cell up its sides. A 3 x 3 pit 0.3 m deep sits
// on the floor at rows 4-6; its rim on the floor below it (row 7) lies at 10.09 m, the lake's
// level. turned lays the valley along the rows instead (every map transposed).
constexpr int valley_rows = 16, valley_cols = 9;
constexpr double lake_level = 10.09;

double valley_ground(int r, int c) {
  const bool pit = r >= 4 && r <= 6 && c >= 4 && c <= 6;
  return 10.0 + 0.01 * (valley_rows - r) + 0.05 * std::abs(c - 5) - (pit ? 0.3 : 0.0);
}

struct valley_case {
  int overtype, timestep;
  bool lake = true, turned = false;
};

struct valley_run {
  pluvo_test::project_result result;
  std::string sum;
  int outlet_in_lake = 0;  // steps that found the outlet under the lake
  int lowest_row = 0;      // farthest row down the valley a lake cell reached
  int lake_cells = 0;      // at the end
  double level = 0.0;      // m, at the end
  std::vector<double> flood, depth;  // the flood grid and the last depth map, valley's row-major
  double discharge() const { return number_after(sum, "Total amount of discharge="); }
};

// Reads an ASCII grid written by the run, in the valley's own row and column order.
std::vector<double> read_valley_grid(const std::string& path, bool turned) {
  std::istringstream in(pluvo_test::read_file(path));
  std::string line;
  for (int k = 0; k < 6; k++) std::getline(in, line);
  const int rows = turned ? valley_cols : valley_rows, cols = turned ? valley_rows : valley_cols;
  std::vector<double> file(size_t(rows * cols), NAN), valley(file.size(), NAN);
  for (double& v : file) in >> v;
  for (int r = 0; r < rows; r++)
    for (int c = 0; c < cols; c++) {
      const int vr = turned ? c : r, vc = turned ? r : c;
      valley[size_t(vr * valley_cols + vc)] = file[size_t(r * cols + c)];
    }
  return valley;
}

valley_run run_valley(const valley_case& k) {
  pluvo_test::scratch_dir dir;
  const int rows = k.turned ? valley_cols : valley_rows, cols = k.turned ? valley_rows : valley_cols;
  char header[160];
  std::snprintf(header, sizeof header, "north: %d\nsouth: 0\neast: %d\nwest: 0\nrows: %d\ncols: %d\n", rows * 10,
                cols * 10, rows, cols);
  std::string mask = header, elevation = header, lake = header;
  char value[32];
  for (int r = 1; r <= rows; r++) {
    for (int c = 1; c <= cols; c++) {
      const int vr = k.turned ? c : r, vc = k.turned ? r : c;
      const char* gap = c > 1 ? " " : "";
      std::snprintf(value, sizeof value, "%s%.2f", gap, valley_ground(vr, vc));
      elevation += value;
      mask += std::string(gap) + "1";
      lake += std::string(gap) + (valley_ground(vr, vc) < 10.0 ? "1" : "0");
    }
    elevation += "\n";
    mask += "\n";
    lake += "\n";
  }
  write_file("w.msk", mask);
  write_file("w.ele", elevation);
  std::filesystem::create_directory("maps");
  char cards[640];
  std::snprintf(cards, sizeof cards,
                "WATERSHED_MASK w.msk\nELEVATION w.ele\nGRIDSIZE 10\nROWS %d\nCOLS %d\nOUTROW %d\nOUTCOL %d\n"
                "OUTSLOPE 0.01\nMANNING_N 0.05\nOVERTYPE %d\nTIMESTEP %d\nTOT_TIME 60\nPRECIP_UNIF\n"
                "RAIN_INTENSITY 50\nRAIN_DURATION 30\nSTART_DATE 2026 6 1\nSTART_TIME 0 0\nHYD_FREQ 1\n"
                "MAP_FREQ 60\nSUMMARY w.sum\nOUTLET_HYDRO w.hyd\nFLOOD_GRID w.fld\nDEPTH maps\nNUM_THREADS 1\n",
                rows, cols, k.turned ? 5 : valley_rows, k.turned ? valley_rows : 5, k.overtype, k.timestep);
  std::string project = cards;
  if (k.lake) {
    write_file("lake.map", lake);
    char file[80];
    std::snprintf(file, sizeof file, "PLUVO_OVERLAND_LAKE_FILE\nLAKE 1 %.2f 1.0\n", lake_level);
    write_file("lake.txt", file);
    project += "OVERLAND_LAKE_MAP lake.map\nOVERLAND_LAKE_FILE lake.txt\n";
  }
  valley_run run;
  pluvo::set_phase_observer([&](const char* phase, int, pluvo::model_state& m) {
    if (std::string(phase) != "update_overland_lake_extent" || m.overland.overland_lake_records.size() < 2) return;
    if (m.overland.oland_lake_new[size_t(m.outlet_cell)] != 0) run.outlet_in_lake++;
    for (int r = 1; r <= rows; r++)
      for (int c = 1; c <= cols; c++) {
        const int cell = m.cell_number_grid(r, c);
        if (cell > 0 && m.overland.oland_lake_new[size_t(cell)] != 0)
          run.lowest_row = std::max(run.lowest_row, k.turned ? c : r);
      }
    run.lake_cells = m.overland.overland_lake_records[1].lake_cell_count;
    run.level = m.overland.overland_lake_records[1].wse;
  });
  run.result = pluvo_test::run_project_cards(project, 1);
  pluvo::set_phase_observer(nullptr);
  run.sum = pluvo_test::read_file("w.sum");
  run.flood = read_valley_grid("w.fld", k.turned);
  run.depth = read_valley_grid("maps/depth.0001.asc", k.turned);
  return run;
}

// Under each scheme at 1 s and 10 s steps. The lake starts at its rim: the rain on it spills
// over the rim and down the floor to the outlet, so the basin passes at least what it passes
// without the lake (whose pit first fills), and each scheme's discharge holds within 2 % from
// 1 s to 10 s. The lake used to take every floor cell whose water lay below its level, a ring a
// step, down to the outlet, whose water then stood on the lake's books: the basin stopped
// discharging (0.02 m3 of 360 m3 of rain under every scheme at 10 s; 280 m3 now). The books
// close by hand from the summary's lines, the whole surface's and the lake's own.
TEST(ValleyLakeProject, ThePitSpillsAtItsRimAndTheValleyDrainsUnderEveryScheme) {
  for (int overtype : {1, 2, 3}) {
    std::vector<double> discharges;
    for (int timestep : {1, 10}) {
      SCOPED_TRACE(testing::Message() << "OVERTYPE " << overtype << ", " << timestep << " s steps");
      const valley_run bare = run_valley({overtype, timestep, false});
      const valley_run lake = run_valley({overtype, timestep});
      ASSERT_FALSE(bare.result.stopped) << bare.result.out;
      ASSERT_FALSE(lake.result.stopped) << lake.result.out;
      EXPECT_EQ(lake.outlet_in_lake, 0);
      EXPECT_LE(lake.lowest_row, 6);  // the pit's floor: the rim and the floor below it stay out
      EXPECT_GE(lake.level, lake_level - 1e-9);  // it keeps what lies below its rim
      EXPECT_GE(lake.discharge(), bare.discharge());
      EXPECT_GT(lake.discharge(), 0.5 * number_after(lake.sum, "Total amount of precip="));
      discharges.push_back(lake.discharge());
      const std::string& s = lake.sum;
      const double lake_start = number_after(s, "Initial volume in overland lakes=");
      EXPECT_GT(lake_start, 0.0);
      EXPECT_NEAR(number_after(s, "Initial volume on surface=") + lake_start + number_after(s, "Total amount of precip=") -
                      lake.discharge() - number_after(s, "Final volume on surface="),
                  0.0, 0.03);
      EXPECT_NEAR(lake_start + number_after(s, "Volume of flow into overland lakes:") -
                      number_after(s, "Volume of flow from overland lakes:") -
                      number_after(s, "Final volume in overland lakes="),
                  0.0, 0.03);
      EXPECT_LE(std::fabs(number_after(s, "Overall mass balance error =")), 1e-6);
    }
    EXPECT_NEAR(discharges[1], discharges[0], 0.02 * discharges[0]) << "OVERTYPE " << overtype;
  }
}

// The valley laid along the rows instead of the columns gives the same lake and the same flow:
// the explicit scheme to the last digit, the alternating-direction ones within what their sweeps
// in turn leave (1 mm of largest depth, 0.04 % of the discharge found).
TEST(ValleyLakeProject, AQuarterTurnedValleyHoldsTheSameLake) {
  for (int overtype : {1, 2, 3}) {
    SCOPED_TRACE(testing::Message() << "OVERTYPE " << overtype);
    const valley_run along = run_valley({overtype, 10});
    const valley_run across = run_valley({overtype, 10, true, true});
    ASSERT_FALSE(along.result.stopped) << along.result.out;
    ASSERT_FALSE(across.result.stopped) << across.result.out;
    EXPECT_EQ(across.lake_cells, along.lake_cells);
    EXPECT_NEAR(across.level, along.level, 0.002);
    EXPECT_NEAR(across.discharge(), along.discharge(), 0.002 * along.discharge());
    for (size_t i = 0; i < along.flood.size(); i++) EXPECT_NEAR(across.flood[i], along.flood[i], 0.002) << i;
  }
}

// The flood grid and the depth map show the lake's water over its cells' ground (their own
// depths stand at 0 while the lake holds their water): over the pit both read one flat surface,
// the map's at or above the lake's starting level, the flood grid's above it and at least the
// lake's last level. The maps print four decimals.
TEST(ValleyLakeProject, TheMapsShowTheLakesDepth) {
  const valley_run run = run_valley({2, 10});
  ASSERT_FALSE(run.result.stopped) << run.result.out;
  const auto at = [](int r, int c) { return size_t((r - 1) * valley_cols + c - 1); };
  const double map_level = run.depth[at(4, 4)] + valley_ground(4, 4);
  const double flood_level = run.flood[at(4, 4)] + valley_ground(4, 4);
  EXPECT_GE(map_level, lake_level - 6e-5);
  EXPECT_GT(flood_level, lake_level + 0.01);
  EXPECT_GE(flood_level, run.level - 6e-5);
  for (int r = 4; r <= 6; r++)
    for (int c = 4; c <= 6; c++) {
      SCOPED_TRACE(testing::Message() << "row " << r << ", column " << c);
      EXPECT_NEAR(run.depth[at(r, c)] + valley_ground(r, c), map_level, 1.1e-4);
      EXPECT_NEAR(run.flood[at(r, c)] + valley_ground(r, c), flood_level, 1.1e-4);
    }
}

}  // namespace
