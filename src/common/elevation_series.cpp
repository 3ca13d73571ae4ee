/*
 * Reads named x/y tables from text blocks into one shared list and looks values up in them. Each
 * read appends a series, fills it with strictly ascending points and takes it off again if a line
 * is refused. Callers find a series by name, hold its position and turn that into a pointer for
 * the two lookups, which share one search and change nothing in the series. The list has to be
 * filled before names are looked up in it.
 */
#include "common/elevation_series.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "common/error_state.hpp"
#include "common/line_reader.hpp"

namespace pluvo {

std::vector<std::unique_ptr<elevation_series>> elevation_series_list;

namespace {

// Reads the points up to END_ES (or the end of the file); false when a line was refused.
bool read_points(checked_file& file, const char* file_name, elevation_series& s, char* line) {
  // Notes where each line begins before reading it, so that a refusal can name its line number
  // after the stream has moved on.
  for (long start = std::ftell(file.stream); read_line(line, file) && !line_begins_with(line, "END_ES");
       start = std::ftell(file.stream)) {
    if (line_is_blank(line)) continue;
    double xy[2] = {};
    int got = 1;
    std::string text;
    // The numbers are taken from a copy, so the messages below can still show the line as it
    // stood.
    std::vector<char> rest(line, line + std::strlen(line) + 1);
    // Each number read whole: "2.5x" or nan would be taken as 2.5 or carried into the lookups.
    for (int k = 0; k < 2 && got > 0; k++) got = next_whole_double(rest.data(), xy[k], text);
    const double x = xy[0], y = xy[1];
    if (got <= 0) {
      stop_run("Error: line %d of elevation series [%s] in file %s does not hold two numbers: %s\n",
               int(line_at_position(file.stream, start)), s.name.c_str(), file_name, line);
      return false;
    }
    // A lookup needs ascending abscissae: one out of order would make later lookups answer 0.
    if (!s.x.empty() && !(x > s.x.back())) {
      stop_run("Error: line %d of elevation series [%s] in file %s: the abscissa %g does not ascend after %g.\n",
               int(line_at_position(file.stream, start)), s.name.c_str(), file_name, x, s.x.back());
      return false;
    }
    // Only an x above the last one gets here; a repeated x is refused too, so the division in
    // lookup has no zero divisor.
    s.x.push_back(x);
    s.y.push_back(y);
  }
  s.count = int32_t(s.x.size());
  return true;
}

int read_block(checked_file& file, const char* file_name) {
  std::vector<char> line(line_buffer_size, 0);
  bool found = false;
  while (!found && read_line(line.data(), file)) found = line_begins_with(line.data(), "PLUVO_ES");
  if (!found) return 0;
  elevation_series* s = new_elevation_series();
  char token[token_buffer_size] = {};
  if (read_line(line.data(), file)) next_token(line.data(), token);
  s->name = token;
  if (read_points(file, file_name, *s, line.data())) return 1;
  // The refused series is the last entry, so this removes it; the 0 also ends the loop over the
  // file's blocks.
  elevation_series_list.pop_back();
  return 0;
}

double failed_lookup(const elevation_series* s) {
  if (!s)
    stop_run("Error: attempting to extract a value from an elevation series that does not exist.\n");
  else
    stop_run("Error: attempting to extract a value from an elevation series [%s] with no entries.\n",
             s->name.c_str());
  // stop_run returns, so the caller still needs a number.
  return 0.0;
}

// Both lookups: the first pair that brackets x gives the value.
double lookup(double x, const elevation_series* s, bool step) {
  if (!s || s->count == 0) return failed_lookup(s);
  const std::vector<double>& xs = s->x;
  const std::vector<double>& ys = s->y;
  const size_t n = size_t(s->count);
  if (n == 1) return ys[0];
  if (x <= xs[0]) return ys[0];
  if (x >= xs[n - 1]) return ys[n - 1];
  // An x on an inner point falls in the pair that ends there: with (0,1), (1,5), (2,9), x = 1
  // steps to 1 but interpolates to 5.
  for (size_t i = 0; i + 1 < n; i++) {
    if (!(xs[i] <= x && x <= xs[i + 1])) continue;
    if (step) return ys[i];
    const double f = (x - xs[i]) / (xs[i + 1] - xs[i]);
    return (1.0 - f) * ys[i] + f * ys[i + 1];
  }
  // Reached with a NaN x, for which each comparison is false; the run goes on with 0.
  std::printf("Error: something is really messed up with your elevation series [%s].\n", s->name.c_str());
  return 0.0;
}

}  // namespace

elevation_series* new_elevation_series() {
  elevation_series_list.push_back(std::make_unique<elevation_series>());
  return elevation_series_list.back().get();
}

int read_elevation_series(checked_file& file) { return read_block(file, file.path.c_str()); }

void read_elevation_series_file(const char* name) {
  checked_file file;
  if (!checked_file_open(file, name, 'r')) {
    std::printf("Error: Elevation series file not found [%s]\n", name);
    return;
  }
  int blocks = 0;
  while (read_block(file, name)) blocks++;
  message_out("%d elevation series read from file %s\n", blocks, name);
  checked_file_close(file);
}

int find_elevation_series(const char* name) {
  const size_t n = std::strlen(name);
  if (n == 0) return -1;  // an empty name would begin every name
  int prefix = -1;
  for (size_t k = 0; k < elevation_series_list.size(); k++) {
    const std::string& stored = elevation_series_list[k]->name;
    // A whole name wins even after an earlier prefix match: with "weir_high" and "weir" listed,
    // "weir" gives 1 and "weir_h" gives 0.
    if (stored == name) return int(k);
    if (prefix < 0 && std::strncmp(stored.c_str(), name, n) == 0) prefix = int(k);
  }
  return prefix;
}

const elevation_series* elevation_series_at(int position) {
  if (position < 0 || size_t(position) >= elevation_series_list.size()) return nullptr;
  return elevation_series_list[size_t(position)].get();
}

double elevation_series_value(double x, const elevation_series* s) { return lookup(x, s, false); }

double elevation_series_step_value(double x, const elevation_series* s) { return lookup(x, s, true); }

double largest_magnitude(const elevation_series* s) {
  double most = 0.0;
  if (s)
    for (const double v : s->y) most = std::max(most, std::fabs(v));
  return most;
}

// Destroys the series themselves, so pointers and positions obtained earlier are no longer valid.
void free_elevation_series() { elevation_series_list.clear(); }

}  // namespace pluvo
