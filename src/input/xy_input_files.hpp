#pragma once
// The XY boundary input files of an inset run: point or cell lists with their embedded series.
#include <string>
#include <vector>

#include "record/coupling_state.hpp"

namespace pluvo {

struct option_files_block;
struct time_series;

// The reader of an XYBDYINPUT_* card (by its code in the card table), run the moment the card is read.
void read_xy_boundary_input(int code, const char* name, option_files_block& o);

// Cell form (cell_form true) or x/y form of an XY boundary file: its points are appended to
// points, their series to the time-series list; head takes the first series of the file.
void read_xy_boundary_file(xy_input& xy, const char* name, const char* kind, const char* header,
                           time_series*& head, std::vector<xy_point>& points, bool cell_form);
void read_xy_stream_boundary_file(xy_input& xy, const char* name);
void read_xy_stream_ts_file(xy_input& xy, const char* name);

}  // namespace pluvo
