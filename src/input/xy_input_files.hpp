#pragma once
// The XY boundary input files of an inset run: point or cell lists with their embedded series.
#include <string>
#include <vector>

#include "record/coupling_state.hpp"

namespace pluvo {

struct option_files_block;
struct time_series;

// Card codes of the XYBDYINPUT_* cards.
constexpr int xybdyinput_ovdep = 455;
constexpr int xybdyinput_gwhead = 456;
constexpr int xybdyinput_stflow = 457;
constexpr int xybdyinput_sttimeseries = 458;
constexpr int xybdyinput_gwheadinterp = 459;
constexpr int xybdyinput_ovdepthinterp = 460;
constexpr int xybdyinput_ov_stage_interp = 461;

// The reader of an XYBDYINPUT_* card, run the moment the card is read.
void read_xy_boundary_input(int code, const char* name, option_files_block& o);

// Cell form (cell_form true) or x/y form of an XY boundary file: its points are appended to
// points, their series to the time-series list; head takes the first series of the file.
void read_xy_boundary_file(xy_input& xy, const char* name, const char* kind, const char* header,
                           time_series*& head, std::vector<xy_point>& points, bool cell_form);
void read_xy_stream_boundary_file(xy_input& xy, const char* name);
void read_xy_stream_ts_file(xy_input& xy, const char* name);

}  // namespace pluvo
