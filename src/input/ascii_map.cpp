#include "input/ascii_map.hpp"

#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "common/console.hpp"
#include "common/error_state.hpp"
#include "common/line_reader.hpp"
#include "common/replace_params.hpp"
#include "common/run_context.hpp"
#include "common/text_numbers.hpp"

namespace pluvo {

int category_histogram[category_histogram_size];

namespace {

void fail_end_of_file(const char* map_name) {
  stop_run("Unexpected end of file in file: %s\n", map_name);
}

// Both extents wrong give one message that names both.

// A row read whole, whatever its length, without its line end; false at end of file. A NUL byte
// stands as its mark, so that it is named where it is rather than end the row's text there.
bool read_row(checked_file& f, std::string& row) { return read_whole_line(f, row) == 1; }

// Bracketed replacement keys may stand in a row like in any other line of input.
void substitute_keys(std::string& row, std::vector<char>& buffer) {
  run_context& context = current_run_context();
  if (!context.replace_pairs_active) return;
  buffer.assign(row.begin(), row.end());
  buffer.resize(row.size() + line_buffer_size, 0);
  replace_params_in_line(context, buffer.data(), int(buffer.size()));
  row.assign(buffer.data());
}

bool is_value_delimiter(char c) { return c == ' ' || c == '\t' || c == ','; }

// Splits a row into its values; a token that is not wholly a number (a whole number an int
// holds, for whole maps) is refused with its place.
// The first value of a whole map written as a decimal ("3.0", as a GIS writes a float grid).
struct decimal_class {
  std::string text;
  int row = 0, col = 0;
};

bool parse_row(const char* map_name, int r, std::string& row, bool whole, std::vector<double>& values,
               decimal_class& decimal) {
  values.clear();
  char* p = row.data();
  for (;;) {
    while (*p && is_value_delimiter(*p)) ++p;
    if (!*p) return true;
    char* end = p;
    while (*end && !is_value_delimiter(*end)) ++end;
    const char saved = *end;
    *end = 0;
    double v = 0.0;
    int n = 0;
    if (whole ? !read_whole_int(p, end, n) : !read_whole_real(p, end, v)) {
      stop_run(whole ? "Error: Value \"%.40s\" in row %d, column %d of map %s is not a whole number from -2147483648 "
                       "to 2147483647.\n"
                     : "Error: Value \"%.40s\" in row %d, column %d of map %s is not a number.\n",
               p, r, int(values.size()) + 1, map_name);
      return false;
    }
    if (whole && decimal.row == 0 && std::strpbrk(p, ".eE")) decimal = {p, r, int(values.size()) + 1};
    *end = saved;
    values.push_back(whole ? double(n) : v);
    p = end;
  }
}

// Only blank lines may follow the last row: a row given twice, or values after the last row,
// mean the rows above are not the ones the header counts.
bool nothing_after_rows(checked_file& file, const char* map_name, int rows) {
  std::string row;
  for (;;) {
    const long at = std::ftell(file.stream);
    if (!read_row(file, row)) return true;
    if (line_is_blank(row.c_str())) continue;
    stop_run("Error: Map %s holds more than the %d rows its header gives: line %ld (\"%.40s\") follows row %d; a "
             "map holds its header's rows, each on its own line, and nothing after them.\n",
             map_name, rows, line_at_position(file.stream, at), row.c_str(), rows);
    return false;
  }
}

struct read_tally {
  bool any_non_zero = false;
  int zero_cells = 0;
};

}  // namespace

bool read_map_rows(checked_file& f, const char* map_name, int rows, int cols, bool whole,
                   const std::function<bool(int r, const std::vector<double>& values)>& take) {
  std::string row;
  std::vector<char> buffer;
  std::vector<double> values;
  values.reserve(size_t(cols));
  decimal_class decimal;
  for (int r = 1; r <= rows; ++r) {
    if (!read_row(f, row)) {
      stop_run("Unexpected end of file in file: %s\nError: Map %s ends before row %d of its %d rows.\n", map_name,
               map_name, r, rows);
      return false;
    }
    substitute_keys(row, buffer);
    if (!parse_row(map_name, r, row, whole, values, decimal)) return false;
    if (values.size() != size_t(cols)) {
      stop_run("Error: Row %d of map %s holds %d values; the map has %d columns.\n", r, map_name,
               int(values.size()), cols);
      return false;
    }
    if (!take(r, values)) return false;
  }
  if (!nothing_after_rows(f, map_name, rows)) return false;
  // Read as the whole numbers they are, but said once: a map of decimals may not be the one meant.
  if (decimal.row > 0)
    console_warning("Maps of whole numbers written as decimals",
                    "Warning: Map %s writes its whole numbers as decimals (the first \"%.40s\", in row %d, column "
                    "%d); they were read as the whole numbers they are.\n",
                    map_name, decimal.text.c_str(), decimal.row, decimal.col);
  return true;
}

namespace {

bool read_real_rows(checked_file& f, const char* map_name, int rows, int cols,
                    const grid<int>& mask, std::vector<double>* out, read_tally& t) {
  size_t k = 1;
  return read_map_rows(f, map_name, rows, cols, false, [&](int r, const std::vector<double>& values) {
    for (int c = 1; c <= cols; ++c) {
      const double v = values[size_t(c - 1)];
      if (v != 0.0) t.any_non_zero = true;
      if (mask(r, c) == 0) continue;
      if (!std::isfinite(v)) {
        stop_run("Error: Value %g in row %d, column %d of map %s lies inside the watershed mask and is not a "
                 "finite number.\n",
                 v, r, c, map_name);
        return false;
      }
      if (out && k < out->size()) (*out)[k] = v;
      ++k;
      if (v == 0.0) ++t.zero_cells;
    }
    return true;
  });
}

bool read_int_grid(checked_file& f, const char* map_name, int rows, int cols, grid<int>& dest, read_tally& t) {
  return read_map_rows(f, map_name, rows, cols, true, [&](int r, const std::vector<double>& values) {
    for (int c = 1; c <= cols; ++c) {
      const int v = int(values[size_t(c - 1)]);
      if (v != 0) t.any_non_zero = true;
      dest(r, c) = v;
    }
    return true;
  });
}

bool read_categories(checked_file& f, const char* map_name, int rows, int cols,
                     const grid<int>& mask, std::vector<int>* out, read_tally& t, int quiet) {
  for (int i = 1; i < category_histogram_size; ++i) category_histogram[i] = 0;
  size_t k = 1;
  const bool read = read_map_rows(f, map_name, rows, cols, true, [&](int r, const std::vector<double>& values) {
    for (int c = 1; c <= cols; ++c) {
      const int v = int(values[size_t(c - 1)]);
      if (v != 0) t.any_non_zero = true;
      if (mask(r, c) == 0) continue;
      if (out && k < out->size()) (*out)[k] = v;
      ++k;
      if (v >= 0 && v < category_histogram_size) ++category_histogram[v];
    }
    return true;
  });
  if (!read) return false;
  if (quiet != 1)
    for (int i = 1; i < category_histogram_size; ++i)
      if (category_histogram[i] > 0)
        message_out("In map %s category %d has %d values\n", map_name, i, category_histogram[i]);
  return true;
}

}  // namespace

bool map_without_byte_order_mark(std::FILE* f, const char* map_name) {
  if (!begins_with_byte_order_mark(f)) return true;
  stop_run("Error: Map %s begins with a UTF-8 byte-order mark (the bytes EF BB BF) on line 1, which an editor "
           "writes when it saves \"UTF-8 with BOM\"; save the map as plain UTF-8 or ASCII.\n",
           map_name);
  return false;
}

namespace {

constexpr const char* header_names[6] = {"north", "south", "east", "west", "rows", "cols"};

// Which header item a tag names ("rows", "ROWS:"), or -1 for another word.
int named_header_item(const char* tag) {
  std::string word = tag;
  if (!word.empty() && word.back() == ':') word.pop_back();
  for (char& c : word) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (int k = 0; k < 6; ++k)
    if (word == header_names[k]) return k;
  return -1;
}

// A tag of the other common ASCII grid header, whose items are counts, a corner and a cell size:
// taken by position, its corner would be an edge and its cell size a row count.
bool other_grid_tag(const char* tag) {
  std::string word = tag;
  for (char& c : word) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (const char* other : {"ncols", "nrows", "xllcorner", "yllcorner", "xllcenter", "yllcenter", "cellsize",
                            "nodata_value"})
    if (word == other) return true;
  return false;
}

// The items are taken by position and the tags' wording is free, but a tag that names another
// item, or a number where a tag stands, means a header in another order or one without a tag:
// taken by position, an edge or a count would be another's.
bool tag_fits_place(std::FILE* f, const char* map_name, const char* tag, int k) {
  const int named = named_header_item(tag);
  double number = 0.0;
  const bool is_number = read_whole_real(tag, tag + std::strlen(tag), number);
  if (!is_number && named < 0 && other_grid_tag(tag)) {
    stop_run("Error: The header of map %s gives the tag \"%.100s\" on line %ld where %s is expected: a header of "
             "another grid format (ncols, nrows, xllcorner, yllcorner, cellsize), whose items are not this one's; the "
             "six header items are north, south, east, west, rows, cols, each after its tag.\n",
             map_name, tag, line_at_position(f, std::ftell(f) - 1), header_names[k]);
    return false;
  }
  if (!is_number && (named < 0 || named == k)) return true;
  stop_run("Error: The header of map %s gives the tag \"%.100s\" on line %ld where %s is expected; the six header "
           "items are read in the order north, south, east, west, rows, cols, each after its tag.\n",
           map_name, tag, line_at_position(f, std::ftell(f) - 1), header_names[k]);
  return false;
}

}  // namespace

int read_map_header_items(std::FILE* f, const char* map_name, double edges[4], int& rows, int& cols) {
  const char* const* names = header_names;
  for (int k = 0; k < 6; ++k) {
    char tag[256];
    if (std::fscanf(f, "%255s", tag) != 1) return 0;
    if (!tag_fits_place(f, map_name, tag, k)) return -1;
    std::string text;
    const int got = k < 4 ? scan_whole_real(f, edges[k], text) : scan_whole_int(f, k == 4 ? rows : cols, text);
    if (got == EOF) return 0;
    if (got == 1) continue;
    const std::string what = std::string("The header item ") + names[k];
    refuse_not_a_number(what.c_str(), line_at_position(f, std::ftell(f) - 1), "map", map_name, text, k >= 4);
    return -1;
  }
  // The values start on the next line that holds any.
  if (std::fscanf(f, " ") == EOF) std::clearerr(f);
  return 1;
}

namespace {

struct map_header {
  double north = 0, south = 0, east = 0, west = 0;
  int rows = 0, cols = 0;
};

// Header items are taken by position; a tag is compared only with the other items' names. A header that cannot be
// read, or whose edges are not numbers, is refused before any value is read.
bool read_header(std::FILE* f, const char* map_name, map_header& h) {
  if (!map_without_byte_order_mark(f, map_name)) return false;
  double edges[4] = {0, 0, 0, 0};
  const int got = read_map_header_items(f, map_name, edges, h.rows, h.cols);
  if (got < 0) return false;
  h.north = edges[0];
  h.south = edges[1];
  h.east = edges[2];
  h.west = edges[3];
  const bool read = got == 1;
  if (!read && std::feof(f)) {
    fail_end_of_file(map_name);
    return false;
  }
  if (!read || !std::isfinite(h.north) || !std::isfinite(h.south) || !std::isfinite(h.east) ||
      !std::isfinite(h.west) || h.north <= h.south || h.east <= h.west || h.rows < 1 || h.cols < 1) {
    stop_run("Error: The header of map %s is not north, south, east, west, rows and cols of a grid "
             "(north above south, east beyond west, at least one row and column).\n",
             map_name);
    return false;
  }
  return true;
}

// Edges may differ by the round-off of the programs that wrote them, not by a part of a cell.
bool same_grid(const char* map_name, const map_header& h, const map_header& mask) {
  const double tolerance = 0.01 * (mask.north - mask.south) / mask.rows;
  const bool same = std::fabs(h.north - mask.north) <= tolerance && std::fabs(h.south - mask.south) <= tolerance &&
                    std::fabs(h.east - mask.east) <= tolerance && std::fabs(h.west - mask.west) <= tolerance;
  if (same) return true;
  stop_run("Error: The edges of map %s (north %.2f, south %.2f, east %.2f, west %.2f) differ from the "
           "watershed mask's (north %.2f, south %.2f, east %.2f, west %.2f) by more than %g m.\n",
           map_name, h.north, h.south, h.east, h.west, mask.north, mask.south, mask.east, mask.west, tolerance);
  return false;
}

}  // namespace

bool map_edges_match(const char* map_name, const double edges[4], double north, double south, double east,
                     double west, int rows) {
  if (rows < 1 || !(north > south) || !(east > west)) return true;
  return same_grid(map_name, map_header{edges[0], edges[1], edges[2], edges[3], rows, 0},
                   map_header{north, south, east, west, rows, 0});
}

void refuse_map_extent(const char* map_name, int rows, int cols, int project_rows, int project_cols) {
  stop_run("Error: ROWS %d and COLS %d of the project file do not match map %s, whose header gives rows %d and cols "
           "%d.\n",
           project_rows, project_cols, map_name, rows, cols);
}

bool map_file_can_hold(checked_file& file, const char* map_name, int rows, int cols) {
  struct stat st {};
  if (!file.stream || fstat(fileno(file.stream), &st) != 0 || !S_ISREG(st.st_mode)) return true;
  // Each value takes a character and a separator at the least.
  const double needed = 2.0 * double(rows) * double(cols) - 1.0;
  if (double(st.st_size) >= needed) return true;
  stop_run("Error: Map %s holds %lld bytes, too few for the %d x %d values of ROWS and COLS "
           "(at least %.0f bytes).\n",
           map_name, static_cast<long long>(st.st_size), rows, cols, needed);
  return false;
}

void read_ascii_map(checked_file& file, const char* map_name, int mode, double& north,
                    double& south, double& east, double& west, int& rows, int& cols,
                    grid<int>& mask_grid, std::vector<double>* real_out_a,
                    std::vector<double>* real_out_b, std::vector<int>* index_out,
                    int expected_rows, int expected_cols, int quiet) {
  std::FILE* f = file.stream;
  if (!f) {
    fail_end_of_file(map_name);
    return;
  }
  // The first map read into a header (the watershed mask) sets it; every later map must lie
  // on the same grid, and leaves the header as it is.
  map_header reference{north, south, east, west, rows, cols};
  const bool has_reference = rows > 0 && cols > 0 && north > south && east > west;
  map_header h;
  if (!read_header(f, map_name, h)) return;
  if (!has_reference) {
    north = h.north;
    south = h.south;
    east = h.east;
    west = h.west;
  }
  rows = h.rows;
  cols = h.cols;
  // A header larger than the grid is refused before any value lands outside it.
  if (rows > expected_rows || cols > expected_cols || rows > mask_grid.rows() ||
      cols > mask_grid.cols()) {
    refuse_map_extent(map_name, rows, cols, expected_rows, expected_cols);
    return;
  }

  read_tally t;
  bool ok = false;
  const stream_lock held(f);
  switch (mode) {
    case 1: ok = read_real_rows(file, map_name, rows, cols, mask_grid, real_out_a, t); break;
    case 2: ok = read_int_grid(file, map_name, rows, cols, mask_grid, t); break;
    case 3: ok = read_real_rows(file, map_name, rows, cols, mask_grid, real_out_b, t); break;
    case 4: ok = read_categories(file, map_name, rows, cols, mask_grid, index_out, t, quiet); break;
    default: break;
  }
  if (!ok) return;
  if (rows != expected_rows || cols != expected_cols) {
    refuse_map_extent(map_name, rows, cols, expected_rows, expected_cols);
    return;
  }
  if (has_reference) {
    rows = reference.rows;
    cols = reference.cols;
    if (!same_grid(map_name, h, reference)) return;
  }
  if (!t.any_non_zero)
    console_warning("Input maps of zeros only", "Warning: Map contains only zero values. Map: %s\n", map_name);
  if (t.zero_cells >= 1 && quiet != 1)
    console_warning("Input maps with cells of zero", "Warning: Map contains %d cells with zero values. Map: %s\n",
                    t.zero_cells, map_name);
}

bool settle_mask_values(grid<int>& mask, int rows, int cols, const char* map_name, std::string& note) {
  int no_data = 0, first_value = 0, first_row = 0, first_col = 0;
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c) {
      int& v = mask(r, c);
      if (v == 0 || v == 1) continue;
      if (v > 1) {
        stop_run("Error: Row %d, column %d of the watershed mask %s holds %d; a mask holds 1 inside the watershed "
                 "and 0, or a no-data value below 0 such as -9999, outside.\n",
                 r, c, map_name, v);
        return false;
      }
      if (no_data++ == 0) {
        first_value = v;
        first_row = r;
        first_col = c;
      }
      v = 0;
    }
  note.clear();
  if (no_data == 0) return true;
  char text[1400];
  std::snprintf(text, sizeof text,
                "The watershed mask %.1023s holds a no-data value below 0 in %d cells (the first %d, in row %d, "
                "column %d); they were taken as outside the watershed.",
                map_name, no_data, first_value, first_row, first_col);
  note = text;
  return true;
}

}  // namespace pluvo
