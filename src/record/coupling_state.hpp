#pragma once
// The records of the XY boundary inputs a nested (inset) run imposes (the outputs an outer run
// writes for it are the output record's).
#include <cstdint>
#include <string>
#include <vector>

#include "common/checked_file.hpp"
#include "common/grid.hpp"

namespace pluvo {

struct time_series;

// A boundary point: a cell number (cell-form files) or x and y (coordinate-form files), and
// its series in the process-wide time-series list.
struct xy_point {
  int32_t cell = 0;
  double x = 0.0;
  double y = 0.0;
  time_series* series = nullptr;
};

// A stream input; fixed when its file gave the link and node, so matching leaves them alone.
struct xy_stream_point {
  int32_t link = 0;
  int32_t node = 0;
  double x = 0.0;
  double y = 0.0;
  time_series* series = nullptr;
  uint8_t fixed = 0;
};

// An interpolated boundary cell: the nearest (at most 5) interpolation points and their weights.
struct xy_interp_cell {
  std::vector<time_series*> series;
  std::vector<double> weights;
  int32_t count = 0;
  int32_t cell = 0;
};

// What the XYBDYINPUT_* cards read. The point counts are the sizes of the point arrays; the
// stream count is the entries of stpts that came from the stream file and are matched.
struct xy_input {
  std::vector<xy_point> ovpts;
  time_series* ov_series_head = nullptr;  // first series of the last overland file read
  time_series* gw_series_head = nullptr;  // and of the last groundwater file
  int32_t st_point_count = 0;
  std::vector<xy_point> gwpts;
  std::vector<xy_point> gwInterpSrcPts;
  std::vector<xy_point> ovInterpSrcPts;
  std::vector<xy_stream_point> stpts;
  std::vector<xy_interp_cell> gwInterpPts;
  std::vector<xy_interp_cell> ovInterpPts;
  // The files the cell numbers of ovpts and gwpts came from, named when one lies off the grid.
  std::string ov_points_file;
  std::string gw_points_file;
};

}  // namespace pluvo
