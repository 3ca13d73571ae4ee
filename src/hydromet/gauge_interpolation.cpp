#include "hydromet/gauge_interpolation.hpp"

#include <atomic>
#include <cmath>
#include <cstdio>

#include "common/error_state.hpp"
#include "common/parallel_team.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

double centre_x(const model_state& m, int col) {
  return m.grid_west + col * m.cell_size - m.cell_size / 2.0;
}

double centre_y(const model_state& m, int row) {
  return m.grid_north - row * m.cell_size + m.cell_size / 2.0;
}

double gauge_distance(const model_state& m, int g, double x, double y) {
  const double dx = m.gauge_x[g] - x, dy = m.gauge_y[g] - y;
  return std::sqrt(dx * dx + dy * dy);
}

// Runs cell(c, x, y) for every cell of the mask with its centre's coordinates, rows shared
// among the crew; each call writes only what belongs to its cell.
template <typename Cell>
void for_each_cell_centre(const model_state& m, Cell cell) {
  parallel_for_ranges(m.mask_rows, m.cell_count, [&](int first, int last) {
    for (int i = first; i <= last; ++i) {
      const double y = centre_y(m, i);
      for (int j = 1; j <= m.mask_cols; ++j)
        if (const int c = m.cell_number_grid(i, j)) cell(c, centre_x(m, j), y);
    }
  });
}

}  // namespace

void note_gauges_far_off_grid(model_state& m) {
  const double width = m.grid_east - m.grid_west, height = m.grid_north - m.grid_south;
  if (!(width > 0.0 && height > 0.0)) return;  // no grid edges known to compare with
  for (int g = 1; g <= m.gauge_count && size_t(g) < m.gauge_x.size() && size_t(g) < m.gauge_y.size(); ++g) {
    const double x = m.gauge_x[size_t(g)], y = m.gauge_y[size_t(g)];
    if (x >= m.grid_west - 3.0 * width && x <= m.grid_east + 3.0 * width && y >= m.grid_south - 3.0 * height &&
        y <= m.grid_north + 3.0 * height)
      continue;
    char text[400];
    std::snprintf(text, sizeof text, "gauge %d of event %.200s at (%g, %g)", g, m.event_title.c_str(), x, y);
    m.gauges_far_off_grid.push_back(text);
    std::printf("Warning: %s lies more than three grid widths outside the grid (west %g, east %g, south %g, north "
                "%g); are its coordinates in the grid's system?\n",
                text, m.grid_west, m.grid_east, m.grid_south, m.grid_north);
  }
}

bool find_nearest_gauges(model_state& m) {
  const int gauges = m.gauge_count;
  // Failures are only counted inside the loop; the message is printed once afterwards.
  std::atomic<int> failures{0};
  for_each_cell_centre(m, [&](int c, double x, double y) {
    double best = 1000000.0;
    for (int g = 1; g <= gauges; ++g) {
      const double d = gauge_distance(m, g, x, y);
      if (d < best) {  // the first gauge wins a tie
        m.nearest[c] = g;
        best = d;
      }
    }
    if (best > 900000.0) failures.fetch_add(1, std::memory_order_relaxed);
  });
  if (failures.load() == 0) return true;
  stop_run("Failure to identify closest raingauge in find_neighbor\n"
           "check rain gage data file, particularly gage coordinates\n");
  return false;
}

void distribute_precip_idw(model_state& m, int record) {
  const int gauges = m.gauge_count;
  const double cell_size = m.cell_size;
  for_each_cell_centre(m, [&](int c, double x, double y) {
    if (gauges == 1) {
      m.cell_rain_rate[c] = m.precip_table.rows[1][record];
      return;
    }
    double w = 0.0, v = 0.0;
    for (int g = 1; g <= gauges; ++g) {
      const double rate = m.precip_table.rows[g][record];
      const double d = gauge_distance(m, g, x, y);
      if (d < cell_size) {  // a gauge inside the cell's reach speaks for it alone
        w = 1.0;
        v = rate;
        break;
      }
      w += 1.0 / (d * d);
      v += rate / (d * d);
    }
    m.cell_rain_rate[c] = v / w;
  });
  m.cell_rain_rate_checked = 0;
}

}  // namespace pluvo
