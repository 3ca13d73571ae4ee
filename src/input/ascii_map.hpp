#pragma once
// ASCII grid maps: a six-line header (north, south, east, west, rows, cols) and the values row by row.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/checked_file.hpp"
#include "common/grid.hpp"

namespace pluvo {

// Counts of the category values of the inside cells of the last mode-4 map, entries 0..10000.
constexpr int category_histogram_size = 10001;
extern int category_histogram[category_histogram_size];

// A map whose header gives another size than the ROWS and COLS cards stops the run with a message
// naming the cards, the map and both sizes.
void refuse_map_extent(const char* map_name, int rows, int cols, int project_rows, int project_cols);

// A map's header edges (north, south, east, west) against the grid held (the watershed mask's
// edges and rows): true when they agree within round-off, or when no grid is held yet; otherwise
// the run stops naming the map and both sets of edges.
bool map_edges_match(const char* map_name, const double edges[4], double north, double south, double east,
                     double west, int rows);

// A map saved as "UTF-8 with BOM", whose mark would spoil its first header line, stops the run
// saying so; true when the file holds no mark.
bool map_without_byte_order_mark(std::FILE* f, const char* map_name);

// Reads the six header items of a map by position (their tags are not compared), each value whole:
// 1 when all were read, 0 when the file ended or a tag was missing first, -1 when a value was no
// number (the run then stopped naming the header item, the line, the map and the text).
int read_map_header_items(std::FILE* f, const char* map_name, double edges[4], int& rows, int& cols);

// A map file too small for rows x cols values stops the run with its message before any grid
// of that size is allocated; true when it may hold them.
bool map_file_can_hold(checked_file& file, const char* map_name, int rows, int cols);

// Reads the rows x cols values after a map's header, each row a line of exactly cols values,
// read whole (a whole number an int holds when whole, "3.0" included and warned of once); take gets each row's
// values and may stop the read by returning false. A missing row, a row of another length, a
// value that is no such number, or anything but blank lines after the last row stops the run
// naming the row (or line) and the map. True when every row was read and taken.
bool read_map_rows(checked_file& f, const char* map_name, int rows, int cols, bool whole,
                   const std::function<bool(int r, const std::vector<double>& values)>& take);

// A watershed mask as read (mode 2) holds 1 inside and 0 outside. A value below 0 is the
// no-data value a GIS tool writes outside a clipped basin (-9999): it is set to 0, and note
// tells once how many cells held one. Any other value stops the run naming its cell and the
// value; false then.
bool settle_mask_values(grid<int>& mask, int rows, int cols, const char* map_name, std::string& note);

// The header destinations: the first map read into them (no grid held on entry: the watershed
// mask) sets north, south, east and west; a later map must have the same edges,
// beyond round-off, and leaves them unchanged.
// Real rows are read whole; a row with other than cols values, a value that is not a number,
// or one inside the mask that is not finite is refused with its row.
// Modes: 1 and 3 real values onto the inside cells of mask_grid (into real_out_a and real_out_b),
// 2 integers into mask_grid itself, 4 integer categories onto the inside cells (into index_out).
// On failure the run has been stopped with its message; the file stays open.
void read_ascii_map(checked_file& file, const char* map_name, int mode, double& north,
                    double& south, double& east, double& west, int& rows, int& cols,
                    grid<int>& mask_grid, std::vector<double>* real_out_a,
                    std::vector<double>* real_out_b, std::vector<int>* index_out,
                    int expected_rows, int expected_cols, int quiet);

}  // namespace pluvo
