// Writes a ponding flood case twice, as a PLUVO project and as a LISFLOOD-FP 8.1 project of the same
// terrain, inflow and output points, so that the two programs can be timed side by side.
//   depressions: 100 x 100 cells of 20 m, a plane falling 0.0005 east and 0.0005 south with a 4 x 4
//     array of paraboloid bowls (200 m in radius, 0.5 m deep, 500 m apart), closed edges, an inflow
//     on the top-left corner cell rising to 20 m3/s at 1 h, held to 5 h and gone at 6 h; 12 hours,
//     Manning's n 0.03 (the shape of the UK Environment Agency's 2-D benchmark test 2).
//   floodplain: a river reach of the real basin in the shared data folder (lux-a, 500 m cells),
//     6 x 6 of its cells around the flat valley floor resampled bilinearly to 60 x 60 cells of 50 m
//     (no sink filling: the floor holds water), an inflow where the valley enters the top edge
//     rising to 25 m3/s at 2 h and gone at 8 h; 12 hours, Manning's n 0.035.
// The outlet PLUVO asks for is the cell the water reaches last, draining over a slope of 1e-8 (a
// few m3 in 12 hours; LISFLOOD-FP's edges are all closed), and a run asks for rain: a gauge file
// whose one minute of rain is 0 mm/h (so the land beyond the flood stays dry). Depths at the output points every
// 5 minutes: PLUVO's pond.dep (OVERLAND_DEPTHS), LISFLOOD-FP's lfp/pond.stage.
//   make_ponded <folder> depressions|floodplain [explicit|ade|ade-pc] [time step, s] [data folder]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "project_files.hpp"

namespace {

struct ponded_case {
  int rows = 0, cols = 0;
  double dx = 0, manning = 0, step = 0;
  std::vector<double> z;  // row-major, 0-based
  int in_r = 0, in_c = 0, out_r = 0, out_c = 0;
  std::vector<std::pair<double, double>> inflow;  // hours, m3/s
  std::vector<std::pair<int, int>> points;        // 0-based rows and columns
};

ponded_case depressions() {
  ponded_case p;
  p.rows = p.cols = 100;
  p.dx = 20.0;
  p.manning = 0.03;
  p.step = 5.0;
  p.z.resize(size_t(p.rows) * p.cols);
  const double side = p.cols * p.dx, radius = 200.0, depth = 0.5;
  for (int r = 0; r < p.rows; r++)
    for (int c = 0; c < p.cols; c++) {
      const double x = (c + 0.5) * p.dx, y = (r + 0.5) * p.dx;  // east and south from the top-left corner
      double z = 10.0 + 0.0005 * (side - x) + 0.0005 * (side - y);
      const double bx = x - (std::floor(x / 500.0) * 500.0 + 250.0), by = y - (std::floor(y / 500.0) * 500.0 + 250.0);
      const double d2 = (bx * bx + by * by) / (radius * radius);
      if (d2 < 1.0) z -= depth * (1.0 - d2);
      p.z[size_t(r) * p.cols + c] = std::round(z * 1000.0) / 1000.0;
    }
  p.out_r = p.rows - 1;
  p.out_c = p.cols - 1;
  p.inflow = {{0.0, 0.0}, {1.0, 20.0}, {5.0, 20.0}, {6.0, 0.0}, {12.0, 0.0}};
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) p.points.push_back({12 + 25 * i, 12 + 25 * j});  // the bowls' centres
  return p;
}

bool floodplain(const std::string& data, ponded_case& p) {
  pluvo::netgen::ascii_grid mask, ele;
  std::string error;
  if (!pluvo::netgen::read_ascii_grid(data + "/luxa.msk", mask, error) ||
      !pluvo::netgen::read_ascii_grid(data + "/luxa.ele", ele, error)) {
    std::fprintf(stderr, "make_ponded: %s\n", error.c_str());
    return false;
  }
  const double coarse = (ele.east - ele.west) / ele.cols;
  const int r0 = 12, c0 = 7, span = 6, fine = 10;  // the reach: coarse rows 12-17, columns 7-12
  if (mask.rows != ele.rows || ele.rows < r0 + span + 1 || ele.cols < c0 + span + 1) {
    std::fprintf(stderr, "make_ponded: %s/luxa.ele is not the lux-a basin\n", data.c_str());
    return false;
  }
  p.rows = p.cols = span * fine;
  p.dx = coarse / fine;
  p.manning = 0.035;
  p.step = 10.0;
  p.z.resize(size_t(p.rows) * p.cols);
  for (int r = 0; r < p.rows; r++)
    for (int c = 0; c < p.cols; c++) {
      const double x = ele.west + c0 * coarse + (c + 0.5) * p.dx, y = ele.north - r0 * coarse - (r + 0.5) * p.dx;
      p.z[size_t(r) * p.cols + c] = std::round(pluvo::bench::bilinear(mask, ele, coarse, x, y) * 1000.0) / 1000.0;
    }
  p.in_r = 0;
  p.in_c = fine + fine / 2;  // coarse column 8, where the valley floor enters
  p.out_r = p.rows - 1;
  p.out_c = 2 * fine + fine / 2;
  p.inflow = {{0.0, 0.0}, {2.0, 25.0}, {8.0, 0.0}, {12.0, 0.0}};
  for (const auto& [r, c] : std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {3, 2}, {4, 3}, {5, 2}, {1, 3}})
    p.points.push_back({r * fine + fine / 2, c * fine + fine / 2});
  return true;
}

std::string number(const char* format, double v) {
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

enum class grid_kind { mask, index, elevation };

std::string pluvo_grid(const ponded_case& p, grid_kind kind) {
  std::string t = "north: " + number("%.2f", p.rows * p.dx) + "\nsouth: 0.00\neast: " + number("%.2f", p.cols * p.dx) +
                  "\nwest: 0.00\nrows: " + std::to_string(p.rows) + "\ncols: " + std::to_string(p.cols) + "\n";
  for (int r = 0; r < p.rows; r++)
    for (int c = 0; c < p.cols; c++) {
      const bool in = r == p.in_r && c == p.in_c;
      if (kind == grid_kind::elevation) t += number("%.3f", p.z[size_t(r) * p.cols + c]);
      else t += kind == grid_kind::mask || in ? "1" : "2";
      t += c + 1 < p.cols ? " " : "\n";
    }
  return t;
}

// The PLUVO side: mask, elevation, the index map of the boundary table (1 the inflow cell, 2 the
// others), the table, the inflow series and the output cells.
bool write_pluvo(const std::string& dir, const ponded_case& p, const std::string& scheme) {
  std::string series = "PLUVO_TS\ninflow\nABSOLUTE\n";
  for (const auto& [hour, q] : p.inflow)
    series += "2026 6 " + std::to_string(1 + int(hour) / 24) + " " + std::to_string(int(hour) % 24) + " 0 " +
              number("%.3f", q) + "\n";
  series += "END_TS\n";
  std::string cells = std::to_string(p.points.size()) + "\n";
  for (const auto& [r, c] : p.points) cells += std::to_string(r + 1) + " " + std::to_string(c + 1) + "\n";
  char row1[128], row2[128];
  std::snprintf(row1, sizeof row1, "%6d%-80s%s\n", 1, "inflow", "5 1");
  std::snprintf(row2, sizeof row2, "%6d%-80s%s\n", 2, "plain", "0 0");
  char project[1024];
  std::snprintf(project, sizeof project,
                "PLUVOPROJECT\nWATERSHED_MASK pond.msk\nELEVATION pond.ele\nGRIDSIZE %.1f\nROWS %d\nCOLS %d\n"
                "OUTROW %d\nOUTCOL %d\nOUTSLOPE 0.00000001\nMANNING_N %.3f\nOVERTYPE %s\n"
                "TOT_TIME 720\nTIMESTEP %g\nHYD_FREQ 5\nMAP_FREQ 720\n"
                "START_DATE 2026 6 1\nSTART_TIME 0 0\nPRECIP_FILE pond.gag\n"
                "MAPPING_TABLE pond.cmt\nOV_BOUNDARY\nTIME_SERIES_FILE pond.ts\n"
                "OVERLAND_DEPTH_LOCATION pond.loc\nOVERLAND_DEPTHS pond.dep\n"
                "SUMMARY pond.sum\nOUTLET_HYDRO pond.otl\nQUIET\n",
                p.dx, p.rows, p.cols, p.out_r + 1, p.out_c + 1, p.manning, scheme.c_str(), p.step);
  using pluvo::bench::write_text;
  return write_text(dir + "/pond.msk", pluvo_grid(p, grid_kind::mask)) &&
         write_text(dir + "/pond.idx", pluvo_grid(p, grid_kind::index)) &&
         write_text(dir + "/pond.ele", pluvo_grid(p, grid_kind::elevation)) &&
         write_text(dir + "/pond.cmt", std::string("PLUVO_INDEX_MAP_TABLES\nINDEX_MAP pond.idx Boundaries\n"
                                                   "OVERLAND_BOUNDARY Boundaries\nNUM_IDS 2\nid type value\n") +
                                           row1 + row2 + "TIME_SERIES_INDEX\nNUM_IDS 1\nid name\n     1 inflow\n") &&
         write_text(dir + "/pond.ts", series) && write_text(dir + "/pond.loc", cells) &&
         write_text(dir + "/pond.gag", "EVENT \"No rain\"\nNRGAG 1\nNRPDS 2\nCOORD " + number("%.1f", p.cols * p.dx / 2) +
                                           " " + number("%.1f", p.rows * p.dx / 2) +
                                           " \"gauge\"\nRATES 2026 6 1 0 0 0.0\nRATES 2026 6 1 0 1 0.0\n") &&
         write_text(dir + "/pond.prj", project);
}

// The LISFLOOD-FP side: the DEM as an ESRI grid, the point inflow per unit width (Q / dx) and the
// stage points at the same cells' centres; the inertial solver, 12 hours, output to lfp/.
bool write_lisflood(const std::string& dir, const ponded_case& p) {
  std::string dem = "ncols " + std::to_string(p.cols) + "\nnrows " + std::to_string(p.rows) +
                    "\nxllcorner 0\nyllcorner 0\ncellsize " + number("%g", p.dx) + "\nNODATA_value -9999\n";
  for (int r = 0; r < p.rows; r++)
    for (int c = 0; c < p.cols; c++) dem += number("%.3f", p.z[size_t(r) * p.cols + c]) + (c + 1 < p.cols ? " " : "\n");
  const auto x = [&](int c) { return number("%.1f", (c + 0.5) * p.dx); };
  const auto y = [&](int r) { return number("%.1f", (p.rows - r - 0.5) * p.dx); };
  std::string bdy = "inflow hydrograph, m2/s\ninflow\n" + std::to_string(p.inflow.size()) + " seconds\n";
  for (const auto& [hour, q] : p.inflow) bdy += number("%.6f", q / p.dx) + " " + number("%.0f", hour * 3600.0) + "\n";
  std::string stage = std::to_string(p.points.size()) + "\n";
  for (const auto& [r, c] : p.points) stage += x(c) + " " + y(r) + "\n";
  const std::string par = "DEMfile pond.asc\nresroot pond\ndirroot lfp\nsim_time 43200\ninitial_tstep 10\n"
                          "massint 300\nsaveint 43200\nfpfric " +
                          number("%.3f", p.manning) +
                          "\nacceleration\nbcifile pond.bci\nbdyfile pond.bdy\nstagefile pond.stg\n";
  using pluvo::bench::write_text;
  return write_text(dir + "/pond.asc", dem) &&
         write_text(dir + "/pond.bci", "P " + x(p.in_c) + " " + y(p.in_r) + " QVAR inflow\n") &&
         write_text(dir + "/pond.bdy", bdy) && write_text(dir + "/pond.stg", stage) &&
         write_text(dir + "/pond.par", par);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: make_ponded <folder> depressions|floodplain [explicit|ade|ade-pc] [time step, s] "
                 "[data folder]\n");
    return 1;
  }
  const std::string dir = argv[1], kind = argv[2];
  std::string scheme = "explicit", data = "/work/shared/data/lux-a";
  double step = 0;
  for (int a = 3; a < argc; a++) {
    const std::string word = argv[a];
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    if (word == "explicit" || word == "ade" || word == "ade-pc") scheme = word;
    else if (end && *end == '\0' && v > 0) step = v;
    else data = word;
  }
  ponded_case p;
  if (kind == "depressions") p = depressions();
  else if (kind != "floodplain" || !floodplain(data, p)) {
    if (kind != "floodplain") std::fprintf(stderr, "make_ponded: the case is depressions or floodplain\n");
    return 1;
  }
  if (step > 0) p.step = step;
  if (!write_pluvo(dir, p, scheme) || !write_lisflood(dir, p)) return 1;
  std::printf("%d cells written to %s/pond.prj and %s/pond.par\n", p.rows * p.cols, dir.c_str(), dir.c_str());
  return 0;
}
