// Runs made one after another in one process, as a calibration makes them: each writes what it
// writes as the only run of a process, whatever grid and thread count the run before it had.
#include <gtest/gtest.h>

#include <string>

#include "quality/contaminant_fixture.hpp"
#include "run/scratch_dir.hpp"

namespace {

using pluvo_test::contaminant_grid;
using pluvo_test::read_file;
using pluvo_test::write_file;

struct written {
  std::string summary, hydrograph;
};

// A tracer in the rain and from part of the land, routed by the alternating-direction scheme
// (no OVERTYPE card) on a rows x cols grid falling to the outlet at row 1 of the last column.
void write_tracer_project(int rows, int cols) {
  contaminant_grid g;
  g.rows = rows;
  g.cols = cols;
  g.outcol = cols;
  g.elevation = [cols](int r, int c) { return 10.0 + 0.01 * (cols - c) + 0.003 * r; };
  g.id = [](int r, int c) { return (r + c) % 3 == 0 ? 2 : 1; };
  pluvo_test::write_contaminant_project(
      g, pluvo_test::contaminant_table(1.0, {"0 0 0.01 1 0 0 0 0", "0 50 0.01 1 20 1000 0 0"}),
      "TIMESTEP 5\nTOT_TIME 2\nHYD_FREQ 1\nPRECIP_UNIF\nRAIN_INTENSITY 60\nRAIN_DURATION 2\n");
  std::string project = read_file("c.prj");
  project.erase(project.find("OVERTYPE 1\n"), 11);
  write_file("c.prj", project);
}

// The project run in this process on the given threads.
written run_here(int rows, int cols, int threads) {
  pluvo_test::scratch_dir dir;
  write_tracer_project(rows, cols);
  const pluvo_test::contaminant_run r = pluvo_test::run_contaminant_project(threads, "", nullptr);
  EXPECT_EQ(r.code, 0) << r.out;
  return {read_file("c.sum"), read_file("c.hyd")};
}

// The project run by the program as a process of its own.
written run_alone(int rows, int cols, int threads) {
  pluvo_test::scratch_dir dir;
  write_tracer_project(rows, cols);
  int status = -1;
  const std::string out = pluvo_test::run_command(
      "OMP_NUM_THREADS=" + std::to_string(threads) + " " + PLUVO_BINARY + " c.prj 2>&1 </dev/null", status);
  EXPECT_EQ(status, 0) << out;
  return {read_file("c.sum"), read_file("c.hyd")};
}

// A grid of 70 x 70 cells runs on a team of four, one of 3 x 8 on one thread: the schemes'
// pieces of the grid, their working arrays and the constituents' scratch are the run's own.
TEST(RunsInOneProcess, EachRunWritesWhatItWritesAlone) {
  struct shape {
    int rows, cols, threads;
  };
  const shape shapes[] = {{3, 8, 1}, {70, 70, 4}};
  written alone[2];
  for (int k = 0; k < 2; ++k) alone[k] = run_alone(shapes[k].rows, shapes[k].cols, shapes[k].threads);
  for (int k : {0, 1, 0, 1}) {
    const written here = run_here(shapes[k].rows, shapes[k].cols, shapes[k].threads);
    ASSERT_FALSE(alone[k].summary.empty()) << k;
    ASSERT_NE(alone[k].summary.find("Overland Contaminant Transport Summary for tracer"), std::string::npos)
        << alone[k].summary;
    EXPECT_EQ(here.summary, alone[k].summary) << k;
    EXPECT_EQ(here.hydrograph, alone[k].hydrograph) << k;
  }
}

}  // namespace
