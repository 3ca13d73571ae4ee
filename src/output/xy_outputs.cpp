// XY outputs of an outer run: the depth and head at the points of an inset's boundary (from a
// points file or the inset's mask) and the discharge where stream links cross that boundary,
// written as the files the inset run reads.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/checked_file.hpp"
#include "common/console.hpp"
#include "common/error_state.hpp"
#include "common/julian.hpp"
#include "common/line_reader.hpp"
#include "input/ascii_map.hpp"
#include "output/output_phases.hpp"
#include "output/series_files.hpp"
#include "output/xy_boundaries.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// Turns the depths, groundwater heads and stream discharges of an outer run into series for an
// inset's boundary. setup_xy_outputs gathers points from a list or from the edge cells of a mask,
// opens the files, gives each point its weighted cells and writes the headers; stream crossings
// come from intersecting channel node pairs with the open sides of the mask. write_xy_output_step
// then adds one row per call in the column order of those headers, and close_xy_outputs ends each
// open file. The ov_on, gw_on and st_on flags tell the later calls which files to write.
constexpr double min_distance = 0.0001;

// Errors of the set-up go to the error stream and the console.
void say_twice(const char* text) {
  std::fputs(text, stderr);
  std::fputs(text, stdout);
}

bool inside(const xy_grid& g, int row, int col) { return row >= 1 && row <= g.rows && col >= 1 && col <= g.cols; }

// Appends at cells_used without a bound check; locate_xy_point resets that count and adds at most
// four cells.
void add_cell(xy_output_point& p, const xy_grid& g, int row, int col, double distance) {
  p.cells[p.cells_used] = (*g.cells)(row, col);
  p.weights[p.cells_used] = distance;  // turned into a weight once every cell is known
  p.cells_used++;
}

double centre_distance(const xy_grid& g, int row, int col, double x, double y) {
  // Rows count southward from the north edge and columns eastward from the west edge, both from 1:
  // with north 100 and size 10, the centre of row 3 is at y = 75.
  const double dx = g.west + (col - 0.5) * g.size - x;
  const double dy = g.north - (row - 0.5) * g.size - y;
  if (std::fabs(dx) < 1e-5 && std::fabs(dy) < 1e-5) return 0.0;
  return std::sqrt(dx * dx + dy * dy);
}

// A point off the active cells takes the single nearest active cell.
void nearest_single_cell(xy_output_point& p, const xy_grid& g) {
  char text[256];
  std::snprintf(text, sizeof text,
                "Warning... an XY output point (x=%8.2lf, y=%8.2lf) is not located in an active cell. \n    The "
                "result will be the value of the single nearest neighbor.\n",
                p.x, p.y);
  say_twice(text);
  note_console_warning("XY output points off the active cells, the nearest cell taken", text);
  // The whole grid is searched, and the strict comparison below keeps the first of equally near
  // cells in row order. Rows start at 1, so best_row still at 0 means that no cell is active.
  double best = 9e16;
  int best_row = 0, best_col = 0;
  for (int r = 1; r <= g.rows; r++)
    for (int c = 1; c <= g.cols; c++) {
      if ((*g.cells)(r, c) <= 0) continue;
      const double d = centre_distance(g, r, c, p.x, p.y);
      if (d < best) {
        best = d;
        best_row = r;
        best_col = c;
      }
    }
  if (best_row == 0) {
    say_twice("Error: unable to find nearest neighbor for out-of-bound x/y value. Something is really messed up "
              "with your input. Reverting to cell id 1.\n");
    // One cell is still recorded, so that xy_point_value has something to read and a weight sum
    // that is not zero.
    p.cells[0] = 1;
    p.weights[0] = 1.0;
    p.cells_used = 1;
    return;
  }
  // The 1.0 stands in for a distance; locate_xy_point gives a single cell the weight 1 whatever
  // its distance.
  add_cell(p, g, best_row, best_col, 1.0);
}

}  // namespace

// The result is a quadrant code from 0 to 3, not a cell number: bit 1 is set in the eastern half
// of the cell and bit 2 in the southern half. The point must not lie west or north of the grid,
// where fmod turns negative; locate_xy_point checks that beforehand.
int grid_cell_of_xy(const xy_grid& g, double x, double y) {
  int bits = 0;
  if (std::fmod(x - g.west, g.size) / g.size >= 0.5) bits |= 1;
  if (std::fmod(g.north - y, g.size) / g.size >= 0.5) bits |= 2;
  return bits;
}

void locate_xy_point(xy_output_point& p, const xy_grid& g) {
  p.cells_used = 0;
  // floor matters for points just off the grid: at -0.2 cells it gives -1 and so column 0, which
  // is outside, while plain truncation would place the point in column 1.
  const int col = int(std::floor((p.x - g.west) / g.size)) + 1;
  const int row = int(std::floor((g.north - p.y) / g.size)) + 1;
  if (inside(g, row, col) && (*g.cells)(row, col) > 0) {
    const int bits = grid_cell_of_xy(g, p.x, p.y);
    // The tables list the 2 by 2 block of cells whose centres surround the point. With west 0,
    // north 100 and size 10, the point (27, 72) is in row 3, column 3, with both bits set, so rows
    // 3 and 4 and columns 3 and 4 are taken.
    const int row_up[] = {-1, -1, 0, 0}, row_down[] = {0, 0, 1, 1};
    const int col_left[] = {-1, 0, -1, 0}, col_right[] = {0, 1, 0, 1};
    const int* dr = bits & 2 ? row_down : row_up;
    const int* dc = bits & 1 ? col_right : col_left;
    for (int k = 0; k < 4; k++) {
      const int r = row + dr[k], c = col + dc[k];
      // Neighbours that are inactive or off the grid are left out and the rest share the weight.
      // The point's own cell is part of each block, so at least one cell is added.
      if (inside(g, r, c) && (*g.cells)(r, c) > 0) add_cell(p, g, r, c, centre_distance(g, r, c, p.x, p.y));
    }
  } else {
    nearest_single_cell(p, g);
  }
  // A single cell supplies its value unchanged, so its distance is not needed.
  if (p.cells_used == 1) {
    p.weights[0] = 1.0;
    p.weight_sum = 1.0;
    return;
  }
  p.weight_sum = 0.0;
  for (int k = 0; k < p.cells_used; k++) {
    // Up to here weights holds distances. The floor keeps a point on a cell centre from dividing
    // by zero; that cell then outweighs the others almost completely.
    const double d = std::max(p.weights[k], min_distance);
    p.weights[k] = 1.0 / (d * d);
    p.weight_sum += p.weights[k];
  }
}

// values is indexed by cell number, and the point must have been through locate_xy_point, which
// sets the cells, the weights and their sum.
double xy_point_value(const xy_output_point& p, const double* values) {
  double sum = 0.0;
  for (int k = 0; k < p.cells_used; k++) sum += values[p.cells[k]] * p.weights[k];
  return sum / p.weight_sum;
}

void read_xy_output_points(std::vector<xy_output_point>& points, const std::string& name) {
  checked_file f;
  if (name.empty() || !checked_file_open(f, name.c_str(), 'r')) {
    if (name.empty()) std::printf("Error: filename for XY Output File not specified.\n");
    else std::printf("Error: unable to open the xy output file %s.\n", name.c_str());
    return;
  }
  std::vector<char> line(size_t(line_buffer_size), 0);
  if (!read_line(line.data(), f)) return;
  // The count and each point read whole: a word or a short line is never a point at 0.
  double values[3] = {0, 0, 0};
  int bad = 0;
  std::string text;
  const int got_count = read_whole_numbers(line.data(), "i", values, bad, text);
  if (got_count < 0) return refuse_not_a_number("The point count", 1, "XY output points file", name, text, true);
  if (got_count == 0) return refuse_missing_field("its point count", 1, "XY output points file", name);
  const int n = int(values[0]);
  for (int i = 0; i < n; i++) {
    // A file that ends early gives a warning, and the points read so far stay in the list.
    if (!read_line(line.data(), f)) {
      console_warning("XY output files with fewer points than they count",
                      "Warning!!! The number of points specified in the xy output file is more than the actual points "
                      "in the file.\n");
      return;
    }
    const long line_number = 2 + i;
    const int got = read_whole_numbers(line.data(), "rri", values, bad, text);
    constexpr const char* fields[3] = {"The x coordinate", "The y coordinate", "The point id"};
    if (got < 0)
      return refuse_not_a_number(fields[bad - 1], line_number, "XY output points file", name, text, bad == 3);
    constexpr const char* missing[3] = {"its x coordinate", "its y coordinate", "its point id"};
    // A short line returns how many numbers it had, which is also the index of the first missing
    // field: got == 2 means that the id is missing.
    if (got < 3) return refuse_missing_field(missing[got], line_number, "XY output points file", name);
    xy_output_point p;
    p.x = values[0];
    p.y = values[1];
    p.id = int32_t(values[2]);
    points.push_back(p);
  }
}

// The cell itself is not tested, so callers first make sure that it is in the mask. A neighbour
// beyond the map counts as outside, which makes mask cells on the map's border edge cells;
// diagonal neighbours do not count.
bool is_mask_edge_cell(const inset_mask& mask, int row, int col) {
  const int dr[] = {-1, 0, 1, 0}, dc[] = {0, 1, 0, -1};
  for (int k = 0; k < 4; k++) {
    const int r = row + dr[k], c = col + dc[k];
    if (r < 1 || r > mask.mask.rows() || c < 1 || c > mask.mask.cols() || mask.mask(r, c) == 0) return true;
  }
  return false;
}

void read_xy_output_mask(xy_output& out, const std::string& name) {
  inset_mask& k = out.inset;
  checked_file f;
  if (!checked_file_open(f, name.c_str(), 'r')) {
    std::printf("Error: unable to open the XY output mask file.\n");
    return;
  }
  // The header gives the mask's own grid; the map reader then reads it on that grid.
  double edges[4] = {0.0, 0.0, 0.0, 0.0};
  int rows = 0, cols = 0;
  if (read_map_header_items(f.stream, name.c_str(), edges, rows, cols) < 0) return;
  // The sizes are checked before they are used to allocate the mask and to divide the height by
  // the rows; north must also lie above south.
  if (rows < 1 || cols < 1 || rows > 100000 || cols > 100000 || !(edges[0] > edges[1])) {
    std::printf("Error: the XY output mask file %s has no valid grid header.\n", name.c_str());
    return;
  }
  // The map reader starts from the header again, so the stream goes back to its beginning.
  std::rewind(f.stream);
  k.mask.resize(rows, cols, 0);
  double north = 0.0, south = 0.0, east = 0.0, west = 0.0;
  int r = 0, c = 0;
  read_ascii_map(f, name.c_str(), 2, north, south, east, west, r, c, k.mask, nullptr, nullptr, nullptr, rows, cols,
                 1);
  k.north = north;
  k.south = south;
  k.east = east;
  k.west = west;
  // Taken from the north-south extent and used in both directions, so the mask cells are treated
  // as square: 1000 m over 50 rows gives 20 m.
  k.inset_cell_size = (north - south) / rows;
  int id = 0;
  for (int i = 1; i <= rows; i++)
    for (int j = 1; j <= cols; j++) {
      if (k.mask(i, j) == 0) continue;
      // The number advances for interior cells too, before the edge test, so an edge cell's id is
      // its place among all nonzero mask cells, row by row. Counting edge cells alone would change
      // the ids in the output header.
      id++;
      if (!is_mask_edge_cell(k, i, j)) continue;
      xy_output_point p;
      p.x = west + (j - 0.5) * k.inset_cell_size;
      p.y = north - (i - 0.5) * k.inset_cell_size;
      p.id = id;
      out.points.push_back(p);
    }
}

namespace {

inset_segment make_segment(double x1, double y1, double x2, double y2) {
  inset_segment s;
  s.x1 = x1;
  s.y1 = y1;
  s.x2 = x2;
  s.y2 = y2;
  s.length = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
  return s;
}

// The open sides of one edge cell: above, right, below, left.
void add_cell_segments(inset_mask& k, int row, int col) {
  const double xw = k.west + (col - 1) * k.inset_cell_size, xe = k.west + col * k.inset_cell_size;
  const double yn = k.north - (row - 1) * k.inset_cell_size, ys = k.north - row * k.inset_cell_size;
  // The same test as in is_mask_edge_cell, here for one side at a time. A side shared by two mask
  // cells is not open, so the segments trace just the outline of the mask, including any holes.
  const auto open = [&k](int r, int c) {
    return r < 1 || r > k.mask.rows() || c < 1 || c > k.mask.cols() || k.mask(r, c) == 0;
  };
  if (open(row - 1, col)) k.segments.push_back(make_segment(xw, yn, xe, yn));
  if (open(row, col + 1)) k.segments.push_back(make_segment(xe, yn, xe, ys));
  if (open(row + 1, col)) k.segments.push_back(make_segment(xw, ys, xe, ys));
  if (open(row, col - 1)) k.segments.push_back(make_segment(xw, yn, xw, ys));
}

// The link segment (ax, ay)-(bx, by) crosses the boundary side: 0 <= s <= 1 along the side,
// 0 < u <= 1 along the link; parallel segments never cross.
bool segment_crosses(const inset_segment& b, double ax, double ay, double bx, double by) {
  // Segments whose bounding boxes do not overlap cannot meet. Boxes that merely touch go on to the
  // exact test, since an end may lie on the side.
  if (std::max(ax, bx) < std::min(b.x1, b.x2) || std::min(ax, bx) > std::max(b.x1, b.x2) ||
      std::max(ay, by) < std::min(b.y1, b.y2) || std::min(ay, by) > std::max(b.y1, b.y2))
    return false;
  const double sx = b.x2 - b.x1, sy = b.y2 - b.y1;
  const double lx = bx - ax, ly = by - ay;
  const double denom = sx * ly - sy * lx;
  // A zero cross product means parallel or collinear segments, or two nodes at the same place; the
  // divisions below need it nonzero.
  if (denom == 0.0) return false;
  const double qx = ax - b.x1, qy = ay - b.y1;
  // Solves b1 + s * side = a + u * link by cross products. For the side (0,0)-(10,0) and the link
  // (4,-5)-(4,5), denom is 100, s = 40 / 100 = 0.4 and u = 50 / 100 = 0.5, so they cross.
  const double s = (qx * ly - qy * lx) / denom;
  const double u = (qx * sy - qy * sx) / denom;
  // Leaving out u = 0 but keeping u = 1 gives a node lying exactly on the side to the pair that
  // ends there, not also to the pair that starts there.
  return s >= 0.0 && s <= 1.0 && u > 0.0 && u <= 1.0;
}

// Keeps one crossing per link, the one with the highest node number, so a link that enters and
// leaves the inset still gets a single column.
void record_crossing(std::vector<xy_output_point>& crossings, double x, double y, int link, int node) {
  for (xy_output_point& c : crossings)
    if (c.link == link) {
      if (node > c.node) {
        c.x = x;
        c.y = y;
        c.node = node;
      }
      return;
    }
  xy_output_point c;
  c.x = x;
  c.y = y;
  c.link = link;
  c.node = node;
  crossings.push_back(c);
}

}  // namespace

void find_inset_crossings(xy_output& out, const std::string& channel_file) {
  inset_mask& k = out.inset;
  // The mask must have been read before this. Without nonzero cells there are no segments, and no
  // crossing can be found.
  k.segments.clear();
  for (int i = 1; i <= k.mask.rows(); i++)
    for (int j = 1; j <= k.mask.cols(); j++)
      if (k.mask(i, j) != 0 && is_mask_edge_cell(k, i, j)) add_cell_segments(k, i, j);
  checked_file f;
  if (!checked_file_open(f, channel_file.c_str(), 'r')) {
    std::printf("Error: unable to open the .cif file for reading for the stream boundary XY hydrograph ouput file\n");
    out.st_on = 0;
    return;
  }
  std::vector<char> line(size_t(line_buffer_size), 0);
  int link = 0, node = 0, previous_node = 0;
  bool have_previous = false;
  double px = 0.0, py = 0.0;
  long line_number = 0;
  // The card's numbers read whole (the channel reader took the same file whole before).
  const auto numbers = [&](const char* card, const char* kinds, double* v) {
    int bad = 0;
    std::string text;
    // Anything other than the full count of numbers asked for is refused; kinds has one letter per
    // number, so its length is that count.
    if (read_whole_numbers(find_second_token(line.data()), kinds, v, bad, text) == int(std::strlen(kinds))) return true;
    const std::string what = std::string("The value of ") + card;
    refuse_not_a_number(what.c_str(), line_number, "channel input file", channel_file, text, kinds[0] == 'i');
    return false;
  };
  while (read_line(line.data(), f)) {
    ++line_number;
    double v[2] = {0, 0};
    if (line_begins_with(line.data(), "LINK ")) {
      if (!numbers("LINK", "i", v)) return;
      link = int(v[0]);
      // Forgetting the last position keeps the end of one link from being joined to the start of
      // the next.
      have_previous = false;
    } else if (line_begins_with(line.data(), "NODE ")) {
      if (!numbers("NODE", "i", v)) return;
      // The number is held until the X_Y card, so a node's NODE card has to come before its
      // coordinates.
      node = int(v[0]);
    } else if (line_begins_with(line.data(), "X_Y ")) {
      if (!numbers("X_Y", "rr", v)) return;
      const double x = v[0], y = v[1];
      if (have_previous)
        for (const inset_segment& s : k.segments)
          if (segment_crosses(s, px, py, x, y)) {
            // The place stored is the midpoint of the node pair, not the intersection, and the
            // node is the first of the pair. match_stream_xy_inputs measures to the same kind of
            // midpoint.
            record_crossing(out.crossings, 0.5 * (px + x), 0.5 * (py + y), link, previous_node);
            // One side is enough: a pair that cuts several sides, as at a corner, is recorded
            // once.
            break;
          }
      px = x;
      py = y;
      previous_node = node;
      have_previous = true;
    }
  }
  std::printf("PLUVO identified %d stream link/nodes as crossing the inset mask boundary.\n",
              int(out.crossings.size()));
  for (const xy_output_point& c : out.crossings) std::printf("%d,%d\t", c.link, c.node);
  std::printf("\n");
}

void write_xy_output_header(const std::vector<xy_output_point>& points, std::FILE* f, const char* header) {
  std::fprintf(f, "%s\n%d\nDATE       TIME \t", header, int(points.size()));
  // The ids follow the order of points, which write_values also follows, so the list must not be
  // reordered between the header and the data rows.
  for (const xy_output_point& p : points) std::fprintf(f, "  %8d", p.id);
  std::fputs("\n", f);
}

// Coordinates head the columns in place of ids, in the order in which write_xy_output_step writes
// the discharges.
void write_xy_stream_header(const std::vector<xy_output_point>& crossings, std::FILE* f) {
  std::fprintf(f, "XY_STREAM_HYDROGRAPHS\n%d\nX                 \t", int(crossings.size()));
  for (const xy_output_point& c : crossings) std::fprintf(f, "   %12.3lf", c.x);
  std::fputs("\nY                 \t", f);
  for (const xy_output_point& c : crossings) std::fprintf(f, "   %12.3lf", c.y);
  std::fputs("\n", f);
}

void setup_xy_outputs(model_state& m) {
  if (!m.xybdyoutput_flag) return;
  xy_output& out = m.xybdy_outputs;
  if (m.xybdyoutput_is_mask == 1) read_xy_output_mask(out, m.xybdyoutput_file);
  else read_xy_output_points(out.points, m.xybdyoutput_file);
  // Reading the points can end the run; stopping here avoids opening output files for it.
  if (run_must_end()) return;
  if (m.gw_simulation_on && !m.xybdyoutput_gwhead_file.empty()) {
    out.gw_on = checked_file_open(out.gw_file, m.xybdyoutput_gwhead_file.c_str(), 'w');
    if (!out.gw_on) say_twice("Error: XY Groundwater output file name is not valid\n");
  }
  if (!m.xybdyoutput_ovdep_file.empty()) {
    out.ov_on = checked_file_open(out.ov_file, m.xybdyoutput_ovdep_file.c_str(), 'w');
    if (!out.ov_on) say_twice("Error: XY Overland Flow output file name is not valid\n");
  }
  const xy_grid g{m.grid_north, m.grid_west, m.mask_rows, m.mask_cols, m.cell_size, &m.cell_number_grid};
  // Has to come before the first data row, since xy_point_value divides by the weight sum set
  // here. The grid keeps a pointer to the model's cell numbers, not a copy.
  for (xy_output_point& p : out.points) locate_xy_point(p, g);
  if (out.ov_on) write_xy_output_header(out.points, out.ov_file.stream, "XY_OV_DEPTH");
  if (out.gw_on) write_xy_output_header(out.points, out.gw_file.stream, "XY_GW_HEAD");
  // The stream crossings need the network and a file to write them to.
  if (!m.channel_routing->routes_network || m.channel_input_file.empty() || m.xybdyoutput_stflow_file.empty()) return;
  // Set before the search because find_inset_crossings clears it when the channel file cannot be
  // opened.
  out.st_on = 1;
  find_inset_crossings(out, m.channel_input_file);
  if (!out.st_on) return;
  if (!checked_file_open(out.st_file, m.xybdyoutput_stflow_file.c_str(), 'w')) {
    std::printf("Error: unable to open the stream boundary XY hydrograph ouput file\n");
    out.st_on = 0;
    return;
  }
  write_xy_stream_header(out.crossings, out.st_file.stream);
}

namespace {

void write_values(const std::vector<xy_output_point>& points, std::FILE* f, const char* date, const double* values) {
  std::fputs(date, f);
  for (const xy_output_point& p : points) std::fprintf(f, "  %8.3lf", xy_point_value(p, values));
  std::fputs("\n", f);
}

}  // namespace

void write_xy_output_step(model_state& m, double julian) {
  xy_output& out = m.xybdy_outputs;
  int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
  double seconds = 0.0;
  // The added hundredth of a second keeps a time that rounding left just below a full minute from
  // being written as the minute before, since the seconds are dropped from the row.
  calendar_from_julian(julian + julian_hundredth_second, year, month, day, hour, minute, seconds);
  char date[64];
  std::snprintf(date, sizeof date, "%4d %02d %02d %02d %02d\t", year, month, day, hour, minute);
  // Cell numbers start at 1, so the array needs more than cell_count entries; otherwise no row is
  // written for this step.
  if (out.ov_on && m.overland.ov_depth.size() > size_t(m.cell_count))
    write_values(out.points, out.ov_file.stream, date, m.overland.ov_depth.data());
  if (out.gw_on && m.elevgw.size() > size_t(m.cell_count))
    write_values(out.points, out.gw_file.stream, date, m.elevgw.data());
  if (out.st_on) {
    std::fputs(date, out.st_file.stream);
    for (const xy_output_point& c : out.crossings) {
      const size_t key = size_t(c.link) * size_t(m.chan_node_extent) + size_t(c.node);
      // A crossing beyond the discharge array gets 0 instead of being skipped, which keeps the
      // later columns under their headers.
      std::fprintf(out.st_file.stream, "   %12.4lf", key < m.qp.size() ? m.qp[key] : 0.0);
    }
    std::fputs("\n", out.st_file.stream);
  }
}

void close_coupling_files(model_state& m) {
  close_xy_outputs(m.xybdy_outputs);
  free_q4_data(m.q4);
}

void close_xy_outputs(xy_output& out) {
  for (checked_file* f : {&out.ov_file, &out.gw_file, &out.st_file}) {
    if (!f->is_open()) continue;
    // The end mark has to be written while the stream is still open; files that were never opened
    // are passed over.
    std::fputs("END_TS\n", f->stream);
    checked_file_close(*f);
  }
  // With the flags down, a later write_xy_output_step writes nothing to the closed streams.
  out.ov_on = out.gw_on = out.st_on = 0;
  out.crossings.clear();
  out.inset.segments.clear();
  out.points.clear();
}

}  // namespace pluvo
