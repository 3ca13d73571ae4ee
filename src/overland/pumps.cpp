// Overland pumps: the OV_PUMP file and the pumps' step.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/console.hpp"
#include "common/error_state.hpp"
#include "common/line_reader.hpp"
#include "common/pumps.hpp"
#include "common/text_numbers.hpp"
#include "common/time_series.hpp"
#include "overland/overland_phases.hpp"
#include "overland/sources_sinks.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// Converts a token to int through a 64-bit read, so a number too large for int is refused rather
// than cut down. On failure value keeps what it held.
bool whole_int(const char* token, int& value) {
  long long v = 0;
  if (!read_whole_int64(token, token + std::strlen(token), v) || v < INT_MIN || v > INT_MAX) return false;
  value = int(v);
  return true;
}

// One line "row column ELEV|TS name" into a pump; false after a stop naming the file and line.
bool read_pump_line(model_state& m, char* line, int number, const char* file, pump_record& p) {
  // Kept whole for the error message, because next_token takes each word off the buffer it reads.
  const std::string text = line;
  char row_text[token_buffer_size] = {}, col_text[token_buffer_size] = {};
  char word[token_buffer_size] = {}, name[token_buffer_size] = {};
  next_token(line, row_text);
  next_token(line, col_text);
  next_token(line, word);
  next_token(line, name);
  int row = 0, col = 0;
  // Tokens are read in order, so an empty name also catches a line that ends sooner. The flow type
  // word is checked further down, by pump_flow_type.
  if (!whole_int(row_text, row) || !whole_int(col_text, col) || name[0] == 0) {
    stop_run("Error: line %d of the overland pump file %s must give a row, a column, ELEV or TS and a series "
             "name: %s\n",
             number, file, text.c_str());
    return false;
  }
  const int rows = m.cell_number_grid.rows(), cols = m.cell_number_grid.cols();
  // Rows and columns count from 1. This test has to come before cell_number_grid is indexed with
  // them.
  if (row < 1 || row > rows || col < 1 || col > cols) {
    stop_run("Error: line %d of the overland pump file %s names row %d, column %d; the grid has %d rows and %d "
             "columns.\n",
             number, file, row, col, rows, cols);
    return false;
  }
  p.cell = m.cell_number_grid(row, col);
  // apply_overland_pumps indexes the depths with p.cell and makes no check of its own, so a pump
  // without a cell number must be refused here.
  if (p.cell < 1) {
    stop_run("Error: line %d of the overland pump file %s names row %d, column %d, which lies outside the "
             "watershed.\n",
             number, file, row, col);
    return false;
  }
  p.flow_type = pump_flow_type(word);
  if (p.flow_type < 0) {
    stop_run("Error: line %d of the overland pump file %s: the flow type %s must be ELEV or TS.\n", number, file,
             word);
    return false;
  }
  find_pump_series(p, name);
  // Which field shows that the series was found depends on the flow type: an index of 0 or more
  // for ELEV, a non-null pointer for TS. The flow type must therefore be settled first.
  if (p.flow_type == pump_from_elevation ? p.elevation_series < 0 : p.series == nullptr) {
    stop_run("Error: line %d of the overland pump file %s: there is no %s series named %s.\n", number, file,
             p.flow_type == pump_from_elevation ? "elevation" : "time", name);
    return false;
  }
  return true;
}

}  // namespace

// The list is emptied before the flag is looked at, so a run with pumps off has none and a second
// read replaces the first. Pumps keep the order of the file, which is the order they are applied
// in.
void read_overland_pump_file(model_state& m) {
  m.overland.ov_pumps.clear();
  if (!m.ov_pump_flag) return;
  checked_file file;
  if (!checked_file_open(file, m.ov_pump_file.c_str(), 'r')) {
    set_error(83);
    return;
  }
  std::vector<char> line(line_buffer_size, 0);
  // Blank lines are skipped but still counted, so the number in a message matches the line in the
  // file.
  for (int number = 1; read_line(line.data(), file); number++) {
    if (line_is_blank(line.data())) continue;
    pump_record p;
    if (!read_pump_line(m, line.data(), number, m.ov_pump_file.c_str(), p)) return;
    m.overland.ov_pumps.push_back(p);
  }
  message_out("%d overland pumps read from file %s\n", int(m.overland.ov_pumps.size()), m.ov_pump_file.c_str());
  checked_file_close(file);
}

void apply_overland_pumps(const std::vector<pump_record>& pumps, double* depth, double dt, double t, double dx,
                          double& gain, double& loss) {
  const double area = dx * dx;
  for (const pump_record& p : pumps) {
    double& h = depth[p.cell];
    // The rate becomes a depth over the cell, capped at the water there. With dx 10, dt 60 and a
    // rate of 0.5, 30 m3 over 100 m2 asks for 0.3 m; a cell holding 0.2 m gives 0.2 and loss grows
    // by 20. At a rate of -0.5, removed is -0.3, the depth rises and gain grows by 30. As h refers
    // to the stored depth, a second pump on the same cell sees what the first one left.
    const double removed = std::min(pump_rate(p, t, h) * dt / area, h);  // a negative rate adds water
    h -= removed;
    if (removed > 0.0) loss += removed * area;
    else gain -= removed * area;
  }
}

}  // namespace pluvo
