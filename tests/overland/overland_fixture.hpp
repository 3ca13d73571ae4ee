#pragma once
// Small overland grids built in memory, with the clock stepping the overland phase.
#include <omp.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/error_state.hpp"
#include "overland/overland_method.hpp"
#include "overland/overland_phases.hpp"
#include "overland/overland_water.hpp"
#include "run/run_phases.hpp"
#include "run/scratch_dir.hpp"
#include "record/model_state.hpp"

namespace pluvo_test {

struct grid_spec {
  int rows = 1;
  int cols = 1;
  double dx = 10.0;
  double n = 0.03;
  double retention = 0.0;
  std::function<double(int, int)> elevation = [](int, int) { return 0.0; };
  std::function<bool(int, int)> active = [](int, int) { return true; };
  int outlet_row = 1;
  int outlet_col = 1;
  double outlet_slope = 0.01;
};

// A V of side x side cells of 20 m: two planes falling 5 % toward the middle column, which
// falls 1 % toward its outlet on the bottom row.
inline grid_spec tilted_v(int side) {
  grid_spec g;
  g.rows = side;
  g.cols = side;
  g.dx = 20.0;
  g.n = 0.04;
  g.retention = 0.0005;
  const int valley = (side + 1) / 2;
  g.elevation = [=](int r, int c) { return 0.05 * 20.0 * std::abs(c - valley) + 0.01 * 20.0 * (side - r); };
  g.outlet_row = side;
  g.outlet_col = valley;
  return g;
}

// A record holding a masked grid numbered in row-major order, with its neighbours and
// face slopes, dry, routed by the explicit scheme.
inline std::unique_ptr<pluvo::model_state> make_overland_grid(const grid_spec& g) {
  auto m = std::make_unique<pluvo::model_state>();
  m->mask_rows = g.rows;
  m->mask_cols = g.cols;
  m->cell_size = g.dx;
  m->cell_number_grid.resize(g.rows, g.cols, 0);
  int n = 0;
  for (int r = 1; r <= g.rows; r++)
    for (int c = 1; c <= g.cols; c++)
      if (g.active(r, c)) m->cell_number_grid(r, c) = ++n;
  m->cell_count = n;
  const size_t size = size_t(n) + 1;
  for (auto* v : {&m->rightcon, &m->belowcon, &m->leftcon, &m->abovecon, &m->cell_row, &m->cell_col})
    v->assign(size, 0);
  for (auto* v : {&m->elevation, &m->slope_x, &m->slope_y, &m->overland.ov_depth, &m->overland.ov_qx, &m->overland.ov_qy,
                  &m->retent_dep, &m->overland.dist_rough, &m->overland.dist_rough_copy})
    v->assign(size, 0.0);
  pluvo::size_cell_water(*m, size);  // the books of the cells' water
  for (int r = 1; r <= g.rows; r++)
    for (int c = 1; c <= g.cols; c++) {
      const int i = m->cell_number_grid(r, c);
      if (!i) continue;
      m->elevation[i] = g.elevation(r, c);
      m->cell_row[i] = r;
      m->cell_col[i] = c;
      m->rightcon[i] = m->cell_number_grid(r, c + 1);
      m->belowcon[i] = m->cell_number_grid(r + 1, c);
      m->leftcon[i] = m->cell_number_grid(r, c - 1);
      m->abovecon[i] = m->cell_number_grid(r - 1, c);
      m->overland.dist_rough[i] = m->overland.dist_rough_copy[i] = g.n;
      m->retent_dep[i] = g.retention;
    }
  for (int i = 1; i <= n; i++) {
    if (m->rightcon[i]) m->slope_x[i] = (m->elevation[i] - m->elevation[m->rightcon[i]]) / g.dx;
    if (m->belowcon[i]) m->slope_y[i] = (m->elevation[i] - m->elevation[m->belowcon[i]]) / g.dx;
  }
  m->outlet_cell = m->cell_number_grid(g.outlet_row, g.outlet_col);
  m->outlet_slope = g.outlet_slope;
  pluvo_test::use_overland_scheme(*m, 1);
  m->quiet_on = 1;
  return m;
}

// The grid as the ASCII mask and elevation files a project reads (mask_file, elevation_file),
// with the project cards that name them and place the outlet.
inline std::string grid_project_cards(const grid_spec& g, const std::string& mask_file,
                                      const std::string& elevation_file) {
  char line[256];
  std::snprintf(line, sizeof line, "north: %g\nsouth: 0\neast: %g\nwest: 0\nrows: %d\ncols: %d\n",
                g.rows * g.dx, g.cols * g.dx, g.rows, g.cols);
  std::string mask = line, ground = line;
  for (int r = 1; r <= g.rows; r++) {
    for (int c = 1; c <= g.cols; c++) {
      mask += c > 1 ? " " : "";
      mask += g.active(r, c) ? "1" : "0";
      std::snprintf(line, sizeof line, c > 1 ? " %.6f" : "%.6f", g.elevation(r, c));
      ground += line;
    }
    mask += "\n";
    ground += "\n";
  }
  if (FILE* f = std::fopen(mask_file.c_str(), "w")) {
    std::fputs(mask.c_str(), f);
    std::fclose(f);
  }
  if (FILE* f = std::fopen(elevation_file.c_str(), "w")) {
    std::fputs(ground.c_str(), f);
    std::fclose(f);
  }
  std::snprintf(line, sizeof line, "GRIDSIZE %g\nROWS %d\nCOLS %d\nOUTROW %d\nOUTCOL %d\nOUTSLOPE %g\nMANNING_N %g\n",
                g.dx, g.rows, g.cols, g.outlet_row, g.outlet_col, g.outlet_slope, g.n);
  return "WATERSHED_MASK " + mask_file + "\nELEVATION " + elevation_file + "\n" + line;
}

// The values of an ASCII grid a run wrote (six header lines), row by row from the north.
inline std::vector<double> ascii_grid_values(const std::string& name) {
  const std::string text = read_file(name);
  size_t at = 0;
  for (int line = 0; line < 6 && at != std::string::npos; line++) at = text.find('\n', at) + 1;
  std::vector<double> values;
  const char* p = text.c_str() + at;
  char* end = nullptr;
  for (double v = std::strtod(p, &end); end != p; v = std::strtod(p, &end)) {
    values.push_back(v);
    p = end;
  }
  return values;
}

// Sets the overland clock so that the next call of the phase routes one step of dt seconds.
inline void due_in(pluvo::model_state& m, double dt) {
  m.step_interval = dt / 86400.0;
  m.step_last_time = m.cur_julian;
  m.cur_julian += m.step_interval;
  m.step_next_time = m.cur_julian;
}

// Rain of rate (m/s) for dt seconds onto every cell, then one overland step.
inline void rain_and_route(pluvo::model_state& m, double rate, double dt) {
  for (int i = 1; i <= m.cell_count; i++) m.overland.ov_depth[i] += rate * dt;
  m.rain_on = 1;
  due_in(m, dt);
  pluvo::route_overland_step(m);
}

inline double stored_volume(const pluvo::model_state& m) {
  double v = 0.0;
  for (int i = 1; i <= m.cell_count; i++) v += m.overland.ov_depth[i];
  return v * m.cell_size * m.cell_size;
}

// Runs a test on a given number of threads and gives the previous count back. Small
// grids run on one thread: a loaded machine makes every parallel region costly.
class thread_count_guard {
 public:
  explicit thread_count_guard(int threads) : saved_(omp_get_max_threads()) { omp_set_num_threads(threads); }
  ~thread_count_guard() { omp_set_num_threads(saved_); }
  thread_count_guard(const thread_count_guard&) = delete;
  thread_count_guard& operator=(const thread_count_guard&) = delete;

 private:
  int saved_;
};

}  // namespace pluvo_test

// Step-convergence cases: small real-shaped projects written and run whole through the project
// file, read back as a user reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "run/whole_project.hpp"

namespace pluvo_test {

struct run_answer {
  double left = 0.0;  // m3 on the surface at the end
  double peak = 0.0;  // m3/s at the outlet
  std::vector<double> largest;  // each cell's largest depth, m
  std::vector<std::vector<double>> depths;  // the depth points' series (w.dep, when written), a row a time
};

// Runs the cards on one thread; what w.sum, w.max and w.dep say.
inline run_answer run_cards(const std::string& cards) {
  const project_result r = run_project_cards(cards, 1);
  EXPECT_FALSE(r.stopped) << r.out;
  const std::string summary = read_file("w.sum");
  run_answer a{number_after(summary, "volume remaining on surface:"),
               number_after(summary, "Event peak discharge (cubic meters per second):"), ascii_grid_values("w.max"), {}};
  if (FILE* f = std::fopen("w.dep", "r")) {
    std::fclose(f);
    const std::string text = read_file("w.dep");
    size_t at = 0;
    while (at < text.size()) {
      const size_t end = std::min(text.find('\n', at), text.size());
      std::vector<double> row;
      const std::string line = text.substr(at, end - at);
      const char* p = line.c_str();
      char* stop = nullptr;
      for (double v = std::strtod(p, &stop); stop != p; v = std::strtod(p, &stop)) {
        row.push_back(v);
        p = stop;
      }
      if (row.size() > 1) a.depths.push_back(row);
      at = end + 1;
    }
  }
  return a;
}

// The mean of |largest depth difference| over the cells either run floods by more than 1 cm.
inline double mean_largest_depth_gap(const run_answer& a, const run_answer& b) {
  EXPECT_EQ(a.largest.size(), b.largest.size());
  double sum = 0.0;
  int flooded = 0;
  for (size_t i = 0; i < a.largest.size() && i < b.largest.size(); i++) {
    if (std::max(a.largest[i], b.largest[i]) <= 0.01) continue;
    sum += std::fabs(a.largest[i] - b.largest[i]);
    flooded++;
  }
  EXPECT_GT(flooded, 0);
  return flooded ? sum / flooded : 0.0;
}

// The largest zigzag of any depth point's series (the smaller of the fall and the rise around a
// turn), m.
inline double largest_depth_zigzag(const run_answer& a) {
  double largest = 0.0;
  for (size_t k = 1; !a.depths.empty() && k < a.depths[0].size(); k++)
    for (size_t i = 1; i + 1 < a.depths.size(); i++) {
      const double rise = a.depths[i][k] - a.depths[i - 1][k], next = a.depths[i + 1][k] - a.depths[i][k];
      if (rise * next < 0.0) largest = std::max(largest, std::min(std::fabs(rise), std::fabs(next)));
    }
  return largest;
}

// The grid's index map w.idx, class(r, c) per cell.
inline void write_index_map(const grid_spec& g, const std::function<int(int, int)>& class_of) {
  char line[160];
  std::snprintf(line, sizeof line, "north: %g\nsouth: 0\neast: %g\nwest: 0\nrows: %d\ncols: %d\n", g.rows * g.dx,
                g.cols * g.dx, g.rows, g.cols);
  std::string index = line;
  for (int r = 1; r <= g.rows; r++)
    for (int c = 1; c <= g.cols; c++) index += std::to_string(class_of(r, c)) + (c == g.cols ? "\n" : " ");
  write_file("w.idx", index);
}

// A gentle V of 30 x 21 cells of 10 m (sides falling 0.5 %, its valley 0.1 %) under 50 mm/h for
// half an hour, an hour's run under the scheme at the step; the grid itself in g when given.
inline std::string gentle_v_cards(const char* scheme, int step, grid_spec* grid = nullptr) {
  grid_spec g;
  g.rows = 30;
  g.cols = 21;
  g.dx = 10.0;
  g.n = 0.05;
  g.elevation = [](int r, int c) { return 10.0 + 0.05 * std::abs(c - 11) + 0.01 * (30 - r); };
  g.outlet_row = 30;
  g.outlet_col = 11;
  g.outlet_slope = 0.01;
  if (grid) *grid = g;
  return grid_project_cards(g, "w.msk", "w.ele") + "TOT_TIME 60\nTIMESTEP " + std::to_string(step) + "\nOVERTYPE " +
         scheme +
         "\nHYD_FREQ 1\nMAP_FREQ 100000\nSUMMARY w.sum\nOUTLET_HYDRO w.otl\nFLOOD_GRID w.max\nQUIET\n"
         "START_DATE 2026 6 1\nSTART_TIME 0 0\nPRECIP_UNIF\nRAIN_INTENSITY 50\nRAIN_DURATION 30\nNUM_THREADS 1\n";
}

// A flood's boundaries as a project reads them: the index map w.idx of the grid (kind(r, c): 1 none,
// 2 an inflow of the series given, m3/s a cell, from 2020-06-01 0:00, 3 a free edge draining down
// free_slope), its table w.cmt and the series ts.txt.
inline void write_flood_boundaries(const grid_spec& g, const std::function<int(int, int)>& kind, double free_slope,
                                   const std::string& inflow_rows) {
  write_index_map(g, kind);
  char line[160];
  std::string table = "PLUVO_INDEX_MAP_TABLES\nINDEX_MAP w.idx Boundaries\nOVERLAND_BOUNDARY Boundaries\n"
                      "NUM_IDS 3\nid type value\n";
  std::snprintf(line, sizeof line, "%6d%-80s%s\n", 1, "none", "0 0");
  table += line;
  std::snprintf(line, sizeof line, "%6d%-80s%s\n", 2, "inflow", "5 1");
  table += line;
  std::snprintf(line, sizeof line, "%6d%-80s1 %g\n", 3, "free edge", free_slope);
  table += line;
  write_file("w.cmt", table + "TIME_SERIES_INDEX\nNUM_IDS 1\nid name\n     1 inflow\n");
  write_file("ts.txt", "PLUVO_TS\ninflow\nABSOLUTE\n" + inflow_rows + "END_TS\n");
}

// The cards of a flood of minutes under the scheme at the step, its boundaries as written above,
// read back by run_cards: the summary, the outlet, every cell's largest depth and the depth every
// minute at the cells of w.pts. A trace of rain, as a run asks for rain.
inline std::string flood_run_cards(const char* scheme, int step, int minutes) {
  const std::string span = std::to_string(minutes);
  return "TOT_TIME " + span + "\nTIMESTEP " + std::to_string(step) + "\nOVERTYPE " + scheme +
         "\nHYD_FREQ 1\nMAP_FREQ 100000\nSUMMARY w.sum\nOUTLET_HYDRO w.otl\nFLOOD_GRID w.max\nQUIET\n"
         "START_DATE 2020 6 1\nSTART_TIME 0 0\nPRECIP_UNIF\nRAIN_INTENSITY 0.001\nRAIN_DURATION " +
         span +
         "\nMAPPING_TABLE w.cmt\nOV_BOUNDARY\nTIME_SERIES_FILE ts.txt\nOVERLAND_DEPTH_LOCATION w.pts\n"
         "OVERLAND_DEPTHS w.dep\nNUM_THREADS 1\n";
}

// A floodplain strip of 5 x 40 cells of 50 m falling 0.0002 east (ground(r, c) added, m), fed
// 0 -> peak_inflow -> 0 m3/s over two hours along its west edge, its east edge free, six hours; the depth
// every minute at five points along its middle row.
inline std::string floodplain_strip_cards(const char* scheme, int step,
                                          const std::function<double(int, int)>& ground = nullptr,
                                          double peak_inflow = 20.0) {
  grid_spec g;
  g.rows = 5;
  g.cols = 40;
  g.dx = 50.0;
  g.n = 0.035;
  g.elevation = [&](int r, int c) { return 100.0 + 0.0002 * 50.0 * (40 - c) + (ground ? ground(r, c) : 0.0); };
  g.outlet_row = 3;
  g.outlet_col = 40;
  g.outlet_slope = 0.0002;
  char inflow[96];
  std::snprintf(inflow, sizeof inflow, "2020 6 1 0 0 0.0\n2020 6 1 1 0 %.1f\n2020 6 1 2 0 0.0\n", peak_inflow);
  write_flood_boundaries(g, [](int r, int c) { return c == 1 ? 2 : c == 40 && r != 3 ? 3 : 1; }, 0.0002, inflow);
  write_file("w.pts", "5\n3 2\n3 10\n3 20\n3 30\n3 39\n");
  return grid_project_cards(g, "w.msk", "w.ele") + flood_run_cards(scheme, step, 360);
}

}  // namespace pluvo_test
