// Writes a project of the real basin in the shared data folder (lux-a: 524 cells of 500 m)
// resampled to finer cells: the elevation interpolated bilinearly between the 500 m cells'
// centres (only cells of the basin take part), the mask taken from the 500 m cell that holds
// the fine cell's centre, then the sinks filled from the outlet with a 1 mm gradient so every
// cell drains. Six hours of uniform rain, explicit overland flow by default.
//   make_basin <folder> [cell size, m] [explicit|ade|ade-pc] [channel] [data folder]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <queue>
#include <string>
#include <tuple>
#include <vector>

#include "project_files.hpp"

namespace {

using pluvo::netgen::ascii_grid;

struct fine_grid {
  int rows = 0, cols = 0;
  double size = 0;
  std::vector<int> mask;  // row-major, 0-based
  std::vector<double> elevation;
};

// Priority flood from the outlet alone over the eight neighbours: every other cell of the basin
// ends at least 1 mm above the cell it was reached from, so each has a lower neighbour and the
// outlet is the one cell without.
void fill_from_outlet(fine_grid& g, int outlet) {
  using entry = std::tuple<double, long, int>;  // elevation, order reached, cell
  std::priority_queue<entry, std::vector<entry>, std::greater<entry>> open;
  std::vector<char> done(g.mask.size(), 0);
  long order = 0;
  open.emplace(g.elevation[size_t(outlet)], order++, outlet);
  done[size_t(outlet)] = 1;
  while (!open.empty()) {
    const auto [z, ignored, cell] = open.top();
    open.pop();
    const int r = cell / g.cols, c = cell % g.cols;
    for (int dr = -1; dr <= 1; dr++)
      for (int dc = -1; dc <= 1; dc++) {
        const int rr = r + dr, cc = c + dc;
        if ((!dr && !dc) || rr < 0 || cc < 0 || rr >= g.rows || cc >= g.cols) continue;
        const size_t k = size_t(rr) * g.cols + cc;
        if (!g.mask[k] || done[k]) continue;
        done[k] = 1;
        g.elevation[k] = std::max(g.elevation[k], z + 0.001);
        open.emplace(g.elevation[k], order++, int(k));
      }
  }
  // Cells the flood never reached (not joined to the outlet even by a corner) leave the basin.
  for (size_t k = 0; k < g.mask.size(); k++)
    if (g.mask[k] && !done[k]) g.mask[k] = 0, g.elevation[k] = 0.0;
}

bool write_grid(const std::string& path, const ascii_grid& coarse, const fine_grid& g, bool elevation) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) {
    std::fprintf(stderr, "Cannot write %s\n", path.c_str());
    return false;
  }
  std::fprintf(f, "north: %.2f\nsouth: %.2f\neast: %.2f\nwest: %.2f\nrows: %d\ncols: %d\n", coarse.north,
               coarse.north - g.rows * g.size, coarse.west + g.cols * g.size, coarse.west, g.rows, g.cols);
  for (int r = 0; r < g.rows; r++) {
    for (int c = 0; c < g.cols; c++) {
      const size_t k = size_t(r) * g.cols + c;
      if (c) std::fputc(' ', f);
      if (elevation)
        std::fprintf(f, "%.4f", g.elevation[k]);
      else
        std::fputc(g.mask[k] ? '1' : '0', f);
    }
    std::fputc('\n', f);
  }
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_basin <folder> [cell size, m] [explicit|ade|ade-pc] [channel] [data folder]\n");
    return 1;
  }
  const std::string dir = argv[1];
  const double size = argc > 2 ? std::atof(argv[2]) : 100.0;
  std::string scheme = "explicit", data = "/work/shared/data/lux-a";
  bool channel = false;
  for (int a = 3; a < argc; a++) {
    const std::string word = argv[a];
    if (word == "channel") channel = true;
    else if (word == "explicit" || word == "ade" || word == "ade-pc") scheme = word;
    else data = word;
  }
  ascii_grid mask, ele;
  std::string error;
  if (!pluvo::netgen::read_ascii_grid(data + "/luxa.msk", mask, error) ||
      !pluvo::netgen::read_ascii_grid(data + "/luxa.ele", ele, error)) {
    std::fprintf(stderr, "make_basin: %s\n", error.c_str());
    return 1;
  }
  const double coarse = (ele.east - ele.west) / ele.cols;
  if (!(size > 0) || size > coarse || mask.rows != ele.rows || mask.cols != ele.cols) {
    std::fprintf(stderr, "make_basin: the cell size must be above 0 and at most %.1f m\n", coarse);
    return 1;
  }
  fine_grid g;
  g.size = size;
  g.rows = int(std::lround(ele.rows * coarse / size));
  g.cols = int(std::lround(ele.cols * coarse / size));
  g.mask.assign(size_t(g.rows) * g.cols, 0);
  g.elevation.assign(g.mask.size(), 0.0);
  // The 500 m outlet cell (row 19, column 27) becomes its lowest fine cell on the basin's edge.
  const int out_r = 18, out_c = 26;
  int outlet = -1;
  for (int r = 0; r < g.rows; r++)
    for (int c = 0; c < g.cols; c++) {
      const double x = ele.west + (c + 0.5) * size, y = ele.north - (r + 0.5) * size;
      const int cr = std::min(ele.rows - 1, int((ele.north - y) / coarse));
      const int cc = std::min(ele.cols - 1, int((x - ele.west) / coarse));
      if (mask.at(cr, cc) <= 0) continue;
      const size_t k = size_t(r) * g.cols + c;
      g.mask[k] = 1;
      g.elevation[k] = std::round(pluvo::bench::bilinear(mask, ele, coarse, x, y) * 1000.0) / 1000.0;
    }
  for (int r = 0; r < g.rows; r++)
    for (int c = 0; c < g.cols; c++) {
      const double x = ele.west + (c + 0.5) * size, y = ele.north - (r + 0.5) * size;
      const size_t k = size_t(r) * g.cols + c;
      if (!g.mask[k] || int((ele.north - y) / coarse) != out_r || int((x - ele.west) / coarse) != out_c) continue;
      const bool edge = r == 0 || c == 0 || r == g.rows - 1 || c == g.cols - 1 || !g.mask[k - 1] || !g.mask[k + 1] ||
                        !g.mask[k - size_t(g.cols)] || !g.mask[k + size_t(g.cols)];
      if (edge && (outlet < 0 || g.elevation[k] < g.elevation[size_t(outlet)])) outlet = int(k);
    }
  if (outlet < 0) {
    std::fprintf(stderr, "make_basin: the outlet cell has no edge\n");
    return 1;
  }
  fill_from_outlet(g, outlet);
  const int cells = int(std::count(g.mask.begin(), g.mask.end(), 1));
  if (!write_grid(dir + "/basin.msk", mask, g, false) || !write_grid(dir + "/basin.ele", mask, g, true)) return 1;
  // Streams drain at least 2 km2.
  if (channel && !pluvo::bench::write_stream_files(dir, "basin", std::max(2L, std::lround(2e6 / (size * size)))))
    return 1;
  std::FILE* p = std::fopen((dir + "/basin.prj").c_str(), "w");
  if (!p) {
    std::fprintf(stderr, "Cannot write %s/basin.prj\n", dir.c_str());
    return 1;
  }
  std::fprintf(p,
               "PLUVOPROJECT\n"
               "WATERSHED_MASK basin.msk\n"
               "ELEVATION basin.ele\n"
               "GRIDSIZE %.1f\nROWS %d\nCOLS %d\nOUTROW %d\nOUTCOL %d\nOUTSLOPE 0.022\n"
               "MANNING_N 0.05\nOVERTYPE %s\n"
               "TOT_TIME 360\nTIMESTEP 10\nHYD_FREQ 10\nMAP_FREQ 360\n"
               "START_DATE 2026 6 1\nSTART_TIME 12 0\nPRECIP_UNIF\nRAIN_INTENSITY 10\nRAIN_DURATION 360\n"
               "SUMMARY basin.sum\nOUTLET_HYDRO basin.otl\n",
               size, g.rows, g.cols, outlet / g.cols + 1, outlet % g.cols + 1, scheme.c_str());
  if (channel)
    std::fputs("CHAN_EXPLIC\nCHANNEL_INPUT basin.chn\nSTREAM_CELL basin.stm\nLINKS basin.lnk\nNODES basin.nod\n", p);
  std::fclose(p);
  std::printf("%d cells written to %s/basin.prj\n", cells, dir.c_str());
  return 0;
}
