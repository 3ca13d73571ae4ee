// Hourly weather as ASCII grids: a list file names each hour's eight grids by a base name ending
// in yyyymmddhh; every model cell takes the values of the weather-grid cell under its centre.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/checked_file.hpp"
#include "common/error_state.hpp"
#include "common/line_reader.hpp"
#include "common/parallel_fill.hpp"
#include "common/text_numbers.hpp"
#include "hydromet/hmet_reader.hpp"
#include "hydromet/raster_header.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

constexpr int grid_kinds = 8;
enum grid_kind { g_cloud, g_precip, g_pressure, g_rh, g_temperature, g_direct, g_global, g_wind };
const char* const suffix[grid_kinds] = {"_Clod.asc", "_Prcp.asc", "_Pres.asc", "_RlHm.asc",
                                        "_Temp.asc", "_Drad.asc", "_Grad.asc", "_WndS.asc"};
const char* const grid_word[grid_kinds] = {"Cloud", "Precip", "Pressure", "Relative Humidity",
                                           "Temperature", "Direct Radiation", "Global Radiation",
                                           "Wind Speed"};
const char* const filling_word[grid_kinds] = {"Cloud", "Precipitation", "Pressure",
                                              "Relative Humidity", "Temperature",
                                              "Direct Radiation", "Global Radiation", "Wind Speed"};
constexpr double no_data_limit = -9990.0;  // raw values at or below are no data
constexpr long long grid_value_limit = 100000000LL;

// The physical range of each grid's values in the units of the files.
struct grid_range {
  const char* unit;
  double low, high;
};
constexpr grid_range value_range[grid_kinds] = {
    {"percent", 0.0, 100.0},    {"(not used)", 0.0, 1e6}, {"inches of mercury", 10.0, 35.0},
    {"percent", 0.0, 100.0},    {"degrees F", -130.0, 140.0}, {"W/m2", 0.0, 1500.0},
    {"W/m2", 0.0, 1500.0},      {"m/s", 0.0, 130.0},
};

struct hour_date {
  int year = 0, month = 0, day = 0, hour = 0;
};

// The date of a list token from its last ten characters (yyyymmddhh); false when they are not
// ten digits or the token is not 10 to 199 characters long.
bool token_date(const std::string& token, hour_date& d) {
  if (token.size() < 10 || token.size() > 199) return false;
  const std::string tail = token.substr(token.size() - 10);
  for (char c : tail)
    if (c < '0' || c > '9') return false;
  long long v = 0;
  read_whole_int64(tail.data(), tail.data() + tail.size(), v);  // ten digits: always one
  const long long year = v / 1000000;
  const long long month = (v - 1000000 * year) / 10000;
  const long long day = (v - 10000 * (100 * year + month)) / 100;
  const long long hour = v - 100 * (100 * (100 * year + month) + day);
  d = {int(year), int(month), int(day), int(hour)};
  return true;
}

// The next token of the list (one per line, blank lines skipped); false at the end.
bool next_list_token(std::FILE* fp, std::string& token) {
  std::string line;
  while (read_hmet_line(fp, line)) {
    const size_t from = line.find_first_not_of(" \t");
    if (from == std::string::npos) continue;
    const size_t to = line.find_first_of(" \t", from);
    token = line.substr(from, to == std::string::npos ? std::string::npos : to - from);
    return true;
  }
  return false;
}

void list_error(int line) {
  std::printf("Error: Problem encountered in hmet_ASCII file, line %d \n\n", line);
  std::printf("Make sure your file is in the correct format, including making sure\n"
              "the dates are in integers and in the following format:\n");
  std::printf(" Format:\nyyyymmddhh\n2008050100int\n\n");
  error_state.error_code = 4000;
}

int scan_list(model_state& m) {
  std::FILE* fp = m.hmet_fp.stream;
  std::string token;
  int lines = 0;
  while (next_list_token(fp, token)) {
    ++lines;
    hour_date d;
    if (!token_date(token, d)) {
      list_error(lines);
      return -1;
    }
    note_scanned_date(m, lines, lines, d.year, d.month, d.day, d.hour);
  }
  if (!m.console_quiet_on) std::printf("End of hmet_ASCII file encountered after %d lines\n", lines);
  m.hmet_record_count = lines;
  std::rewind(fp);
  return 0;
}

struct hour_grid {
  bool open = false;
  raster_header h;
  std::vector<double> values;  // the header's columns x rows; no data where the file fell short
  long count = 0;              // values above -998000
};

// Reads one grid whole; false (reported, the run stops) for a grid that cannot be opened, a
// header out of range, a body of another size than the header's, or a value outside its range.
bool read_grid(const std::string& name, int kind, hour_grid& g) {
  checked_file f;
  if (planned_file_path(name, 'r').empty() || !checked_file_open(f, name.c_str(), 'r')) {
    stop_run("Error: the %s grid %s of the hourly weather cannot be opened.\n", grid_word[kind], name.c_str());
    return false;
  }
  g.open = true;
  if (!read_raster_header(f, g.h)) {
    checked_file_close(f);
    stop_run("Error: the header of weather grid %s is not six lines, each a label and a number (columns, "
             "rows, the lower-left corner's x and y, the cell size, the no-data value).\n",
             name.c_str());
    return false;
  }
  if (g.h.cols < 1 || g.h.rows < 1 ||
      (long long)g.h.cols * g.h.rows > grid_value_limit || !(g.h.cell_size > 0.0)) {
    checked_file_close(f);
    stop_run("Error: weather grid %s gives %d columns, %d rows and cell size %lf; each count must\n"
             "be at least 1, their product at most %lld, and the cell size above 0.\n",
             name.c_str(), g.h.cols, g.h.rows, g.h.cell_size, grid_value_limit);
    return false;
  }
  // The body is read as it is, not sized by the header, and must hold the header's values.
  const long long expected = (long long)g.h.cols * g.h.rows;
  // Each value read whole: "12x" or "0,5" is text after the values read, never 12 or 0.
  double v = 0.0;
  std::string text;
  int got = 0;
  while ((got = scan_whole_real(f.stream, v, text, false)) == 1 && (long long)g.values.size() <= expected)
    g.values.push_back(v);
  const bool text_left = got == 0;
  checked_file_close(f);
  if ((long long)g.values.size() != expected || text_left) {
    stop_run("Error: weather grid %s holds %s%zu values; its header gives %d columns and %d rows (%lld values).\n",
             name.c_str(), (long long)g.values.size() > expected ? "more than " : (text_left ? "text after " : ""),
             std::min(g.values.size(), size_t(expected)), g.h.cols, g.h.rows, expected);
    return false;
  }
  const grid_range& r = value_range[kind];
  for (size_t k = 0; k < g.values.size(); ++k) {
    const double value = g.values[k];
    if (value > -998000.0) ++g.count;
    if (value <= no_data_limit || (value >= r.low && value <= r.high)) continue;
    stop_run("Error: value %zu (row %zu, column %zu) of the %s grid %s is %g %s; it must be from %g to %g %s "
             "(%g or below marks no data).\n",
             k + 1, k / size_t(g.h.cols) + 1, k % size_t(g.h.cols) + 1, grid_word[kind], name.c_str(), value, r.unit,
             r.low, r.high, r.unit, no_data_limit);
    return false;
  }
  return true;
}

double convert(int kind, double raw) {
  switch (kind) {
    case g_cloud: return raw / 10.0;
    case g_pressure: return raw * 1013.25 / 29.92;
    case g_temperature: return (raw - 32.0) * 0.5555555555555556;
    default: return raw;
  }
}

// Watershed mean of a per-cell array over the cells that hold data, in cell order.
double watershed_mean(const std::vector<double>& v, int n) {
  double sum = 0.0;
  int counted = 0;
  for (int i = 1; i <= n; ++i) {
    if (v[size_t(i)] > no_data_limit) {
      sum += v[size_t(i)];
      ++counted;
    }
  }
  return counted > 0 ? sum / counted : 0.0;
}

// A weather-grid cell whose direct radiation is above its global radiation would give the model
// cells under it negative diffuse light; a cell without data in either grid is not looked at.
bool direct_above_global(const hour_grid (&grids)[grid_kinds], size_t k, const std::string& token) {
  const hour_grid& direct = grids[g_direct];
  const hour_grid& global = grids[g_global];
  if (k >= direct.values.size() || k >= global.values.size()) return false;
  const double d = direct.values[k], g = global.values[k];
  if (d <= no_data_limit || g <= no_data_limit || d <= g) return false;
  const size_t cols = size_t(direct.h.cols);
  stop_run("Error: value %zu (row %zu, column %zu) of the %s grid %s%s is %g W/m2; it must be from 0 to %g W/m2, the "
           "value of the %s grid %s%s there (%g or below marks no data).\n",
           k + 1, k / cols + 1, k % cols + 1, grid_word[g_direct], token.c_str(), suffix[g_direct], d, g,
           grid_word[g_global], token.c_str(), suffix[g_global], no_data_limit);
  return true;
}

int read_hour(model_state& m, int call_mode) {
  std::string token;
  if (!next_list_token(m.hmet_fp.stream, token)) return -1;
  hour_date d;
  if (!token_date(token, d)) {
    list_error(m.hmet_records_read - 1);
    return -1;
  }
  hour_grid grids[grid_kinds];
  int last_open = -1;
  for (int k = 0; k < grid_kinds; ++k) {
    if (!read_grid(token + suffix[k], k, grids[k])) return -1;
    last_open = k;
  }
  // The grids of an hour hold data in the same cells.
  for (int k = 1; k <= g_temperature; ++k) {
    if (grids[k].count == grids[0].count) continue;
    stop_run("Error: the weather grids of hour %s hold data in different counts of cells: %ld in %s%s, %ld in "
             "%s%s.\n",
             token.c_str(), grids[0].count, token.c_str(), suffix[0], grids[k].count, token.c_str(), suffix[k]);
    return -1;
  }
  if (call_mode == 2)
    for (int k = 0; k < grid_kinds; ++k) std::printf("Filling %s Array\n", filling_word[k]);

  const int n = m.cell_count;
  std::vector<double>* target[grid_kinds] = {&m.cloud_cover_gridded, nullptr, &m.pres_gridded,
                                             &m.rh_gridded,          &m.temper_gridded,
                                             &m.direct_gridded,      &m.diffuse_gridded,
                                             &m.vel_gridded};
  for (auto* v : target)
    if (v) grow_cells(*v, n);
  const raster_header& geo = grids[last_open].h;
  // One cell index serves every grid of the hour: their headers must agree.
  for (int k = 0; k < grid_kinds; ++k) {
    const raster_header& h = grids[k].h;
    if (h.cols == geo.cols && h.rows == geo.rows && h.ll_x == geo.ll_x && h.ll_y == geo.ll_y &&
        h.cell_size == geo.cell_size)
      continue;
    stop_run("Error: the weather grid %s%s (%d columns, %d rows, corner %g %g, cell size %g) does not lie on the "
             "grid of %s%s (%d columns, %d rows, corner %g %g, cell size %g).\n",
             token.c_str(), suffix[k], h.cols, h.rows, h.ll_x, h.ll_y, h.cell_size, token.c_str(), suffix[last_open],
             geo.cols, geo.rows, geo.ll_x, geo.ll_y, geo.cell_size);
    return -1;
  }
  const int nc = geo.cols, nr = geo.rows;
  const double ch = geo.cell_size;
  int i = 0;
  for (int r = 1; r <= m.mask_rows; ++r) {
    for (int c = 1; c <= m.mask_cols; ++c) {
      if (m.cell_number_grid(r, c) == 0) continue;
      if (++i > n) break;
      const double x = m.grid_west + m.cell_size / 2.0 + (c - 1) * m.cell_size;
      const double y = m.grid_north - m.cell_size / 2.0 - (r - 1) * m.cell_size;
      const double fc = (x - geo.ll_x) / ch, fr = (nr * ch + geo.ll_y - y) / ch;
      // A cell the weather grid does not cover would take the weather of its edge.
      if (!(fc >= 0.0 && fc < nc && fr >= 0.0 && fr < nr)) {
        stop_run("Error: the weather grids of hour %s (west %g, south %g, %d columns and %d rows of %g) do not "
                 "cover the centre (%g, %g) of the watershed's cell at row %d, column %d.\n",
                 token.c_str(), geo.ll_x, geo.ll_y, nc, nr, ch, x, y, r, c);
        return -1;
      }
      const int ic = int(fc), ir = int(fr);
      const size_t k = size_t(nc) * size_t(ir) + size_t(ic);
      for (int kind = 0; kind < grid_kinds; ++kind) {
        if (!target[kind]) continue;
        double& cell = (*target[kind])[size_t(i)];
        const hour_grid& g = grids[kind];
        // No data: the cell keeps its previous hour.
        if (k >= g.values.size() || g.values[k] <= no_data_limit) {
          ++m.hmet_repaired_count;
          continue;
        }
        // The cell's diffuse radiation is its global minus its direct radiation.
        if (kind == g_global && direct_above_global(grids, k, token)) return -1;
        cell = kind == g_global ? g.values[k] - m.direct_gridded[size_t(i)]
                                : convert(kind, g.values[k]);
      }
      check_hmet_grid_alignment(r, c, m.grid_north, m.grid_west, m.cell_size, m.mask_cols,
                                m.mask_rows, geo.ll_y, geo.ll_x, ch, ic, ir, nr);
    }
  }
  m.hmet_temperature = watershed_mean(m.temper_gridded, n);
  m.hmet_direct_rad = watershed_mean(m.direct_gridded, n);
  m.hmet_diffuse_rad = watershed_mean(m.diffuse_gridded, n);
  m.hmet_cloud_cover = watershed_mean(m.cloud_cover_gridded, n);
  m.hmet_rh = watershed_mean(m.rh_gridded, n);
  m.hmet_pressure = watershed_mean(m.pres_gridded, n);
  m.hmet_wind_speed = watershed_mean(m.vel_gridded, n);
  m.hmet_year = d.year;
  m.hmet_month = d.month;
  m.hmet_day = d.day;
  m.hmet_hour = d.hour;
  return 1;
}

}  // namespace

double check_hmet_grid_alignment(int r, int c, double grid_north, double grid_west,
                                 double cell_size, int, int, double y0, double x0, double ch,
                                 int ic, int ir, int nr) {
  if (ic < 0 || ir < 0) return 0.0;
  const double x = grid_west + cell_size / 2.0 + (c - 1) * cell_size;
  const double y = grid_north - cell_size / 2.0 - (r - 1) * cell_size;
  const double xh = x0 + ic * ch;
  const double yh = y0 + (nr - 1 - ir) * ch;
  const double dx = std::fabs(std::fabs(x) - std::fabs(xh));
  const double dy = std::fabs(std::fabs(y) - std::fabs(yh));
  if (dx > 1.3 * ch) std::printf("\nERROR!! in the conversion of X coordinates in the ASCII HMET");
  if (dy > 1.3 * ch) std::printf("\nERROR!! in the conversion of Y coordinates in the ASCII HMET");
  return dx > dy ? dx : dy;
}

int read_hmet_grids(model_state& m, int call_mode) {
  return call_mode == 1 ? scan_list(m) : read_hour(m, call_mode);
}

}  // namespace pluvo
