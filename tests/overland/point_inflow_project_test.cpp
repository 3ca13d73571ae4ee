// A flood fed at one cell (OV_BOUNDARY type 5) over dry land that holds it in a bowl, through the
// project file: the schemes' vector paths, which pass dry land by and keep ADE's sweeps plain
// beside a discharge cell, give the depths of their cell-by-cell paths (which a dike map without
// dikes takes) to the bit, and the water that came in is on the grid.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "overland_fixture.hpp"
#include "run/driver.hpp"
#include "run/scratch_dir.hpp"
#include "run/whole_project.hpp"

namespace {

using pluvo_test::number_after;
using pluvo_test::read_file;
using pluvo_test::write_file;

constexpr int side = 16;

// A 16 x 16 grid of 20 m cells, each cell's text from cell(row, column), rows from the top.
template <class Cell>
std::string grid(Cell cell) {
  std::string text = "north: 320\nsouth: 0\neast: 320\nwest: 0\nrows: 16\ncols: 16\n";
  for (int r = 1; r <= side; r++)
    for (int c = 1; c <= side; c++) text += cell(r, c) + (c < side ? " " : "\n");
  return text;
}

// A plane falling 0.001 east and south from the top-left corner, a bowl 0.3 m deep and 80 m in
// radius at the grid's centre.
std::string ground(int r, int c) {
  const double x = (c - 0.5) * 20.0, y = (r - 0.5) * 20.0;
  const double d2 = ((x - 160.0) * (x - 160.0) + (y - 160.0) * (y - 160.0)) / (80.0 * 80.0);
  char z[32];
  std::snprintf(z, sizeof z, "%.3f", 10.0 + 0.001 * (640.0 - x - y) - (d2 < 1.0 ? 0.3 * (1.0 - d2) : 0.0));
  return z;
}

struct fed_run {
  std::string depths, summary, console;
  int result = -1;
};

// 40 minutes of an inflow on the top-left cell rising to 0.5 m3/s at 10 minutes and held, no
// rain, the outlet in the far corner draining over a slope of 1e-8; with dikes, a dike map of 0.
fed_run run_fed(const char* scheme, bool dikes) {
  pluvo_test::scratch_dir dir;
  write_file("f.msk", grid([](int, int) { return std::string("1"); }));
  write_file("f.ele", grid(ground));
  write_file("f.idx", grid([](int r, int c) { return std::string(r == 1 && c == 1 ? "1" : "2"); }));
  write_file("f.dik", grid([](int, int) { return std::string("0"); }));
  char rows[256];
  std::snprintf(rows, sizeof rows, "%6d%-80s%s\n%6d%-80s%s\n", 1, "inflow", "5 1", 2, "plain", "0 0");
  write_file("f.cmt", std::string("PLUVO_INDEX_MAP_TABLES\nINDEX_MAP f.idx Boundaries\nOVERLAND_BOUNDARY Boundaries\n"
                                  "NUM_IDS 2\nid type value\n") +
                          rows + "TIME_SERIES_INDEX\nNUM_IDS 1\nid name\n     1 inflow\n");
  write_file("f.ts", "PLUVO_TS\ninflow\nABSOLUTE\n2026 6 1 0 0 0.0\n2026 6 1 0 10 0.5\nEND_TS\n");
  write_file("f.gag", "EVENT \"No rain\"\nNRGAG 1\nNRPDS 2\nCOORD 160 160 \"gauge\"\n"
                      "RATES 2026 6 1 0 0 0.0\nRATES 2026 6 1 0 1 0.0\n");
  write_file("f.loc", "3\n8 8\n1 1\n16 1\n");
  write_file("f.prj", std::string("PLUVOPROJECT\nWATERSHED_MASK f.msk\nELEVATION f.ele\nGRIDSIZE 20\nROWS 16\n"
                                  "COLS 16\nOUTROW 16\nOUTCOL 16\nOUTSLOPE 0.00000001\nMANNING_N 0.03\nOVERTYPE ") +
                          scheme +
                          "\nTOT_TIME 40\nTIMESTEP 5\nHYD_FREQ 5\nMAP_FREQ 40\nSTART_DATE 2026 6 1\n"
                          "START_TIME 0 0\nPRECIP_FILE f.gag\nMAPPING_TABLE f.cmt\nOV_BOUNDARY\n"
                          "TIME_SERIES_FILE f.ts\nOVERLAND_DEPTH_LOCATION f.loc\nOVERLAND_DEPTHS f.dep\n"
                          "SUMMARY f.sum\nOUTLET_HYDRO f.otl\nNUM_THREADS 1\nQUIET\n" +
                          (dikes ? "DIKE_MAP f.dik\n" : ""));
  fed_run r;
  testing::internal::CaptureStdout();
  r.result = pluvo::run_pluvo("f.prj", nullptr, "f.prj");
  r.console = testing::internal::GetCapturedStdout();
  r.depths = read_file("f.dep");
  r.summary = read_file("f.sum");
  return r;
}

// The depths at the three cells on the file's last line: the bowl's centre, the fed corner and
// the far corner of the fed edge.
void last_depths(const std::string& depths, double d[3]) {
  const size_t at = depths.rfind('\n', depths.size() - 2);
  double minutes = 0.0;
  ASSERT_EQ(std::sscanf(depths.c_str() + (at == std::string::npos ? 0 : at + 1), "%lf %lf %lf %lf", &minutes, &d[0],
                        &d[1], &d[2]),
            4)
      << depths;
  EXPECT_EQ(minutes, 40.0);
}

TEST(PointInflowProject, VectorPathsGiveTheCellByCellDepthsAndKeepTheWaterThatCameIn) {
  pluvo_test::thread_count_guard keep(1);
  for (const char* scheme : {"explicit", "ade"}) {
    SCOPED_TRACE(scheme);
    const fed_run plain = run_fed(scheme, false);
    const fed_run cells = run_fed(scheme, true);
    ASSERT_EQ(plain.result, 0) << plain.console;
    ASSERT_EQ(cells.result, 0) << cells.console;
    EXPECT_EQ(plain.depths, cells.depths);
    double d[3];
    last_depths(plain.depths, d);
    // The flood has reached the bowl, and the far end of the fed edge is still dry land.
    EXPECT_GT(d[0], 0.05);
    EXPECT_GT(d[1], 0.0);
    EXPECT_EQ(d[2], 0.0);
    // 0.5 m3/s for 30 minutes and half of it over the first 10: about 1,050 m3 came in (the
    // series taken step by step), and the books of the grid close on it.
    EXPECT_NEAR(number_after(plain.summary, "Volume overland gained from specified discharge boundary:"), 1050.0,
                5.0);
    EXPECT_NEAR(number_after(plain.summary, "Overall mass balance error ="), 0.0, 1e-6);
    EXPECT_EQ(plain.console.find("need to split"), std::string::npos);
  }
}

}  // namespace
