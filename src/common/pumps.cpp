/*
 * Turns a pump's type word into a flow type, ties the pump to a series and reads its rate there;
 * flow_type must be set before find_pump_series, which picks the lookup by it.
 */
#include "common/pumps.hpp"

#include <cstring>

#include "common/elevation_series.hpp"
#include "common/time_series.hpp"

namespace pluvo {

std::vector<pump_record> channel_pump_list;

int pump_flow_type(const char* word) {
  // Only the leading letters count: ELEVATION passes as ELEV.
  if (std::strncmp(word, "ELEV", 4) == 0) return pump_from_elevation;
  if (std::strncmp(word, "TS", 2) == 0) return pump_from_time_series;
  return -1;
}

void find_pump_series(pump_record& p, const char* name) {
  if (p.flow_type == pump_from_elevation) p.elevation_series = find_elevation_series(name);
  else p.series = find_time_series_exact_first(name);
}

const pump_record* channel_pump(int handle) {
  if (handle < 1 || size_t(handle) > channel_pump_list.size()) return nullptr;
  // Points into the vector, so it dangles once channel_pump_list reallocates or is emptied.
  return &channel_pump_list[size_t(handle) - 1];
}

double pump_rate(const pump_record& p, double t, double level) {
  if (p.flow_type == pump_from_time_series) return time_series_value(t, p.series);
  return elevation_series_value(level, elevation_series_at(p.elevation_series));
}

}  // namespace pluvo
