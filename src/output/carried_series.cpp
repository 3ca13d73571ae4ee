// The output family's stores in the hotstart companions: the record counters of the stream and pipe
// series.
#include <initializer_list>
#include <utility>
#include <vector>

#include "common/carried_store.hpp"
#include "output/linknode_series.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// The records a continuation writes go on with the numbers of the run it continues, which its
// header counts from the run's start.
void add_counters(std::vector<carried_store>& s, std::initializer_list<std::pair<const char*, int*>> counters) {
  for (auto [name, v] : counters) s.push_back(carried::value(name, *v, 0.0, carried::most_count));
}

}  // namespace

void add_stream_series_stores(model_state& m, std::vector<carried_store>& s) {
  if (!m.channel_routing->routes_network) return;
  add_counters(s, {{"chan_depth_series_step", &m.chan_depth_series_step},
                   {"chan_discharge_series_step", &m.chan_discharge_series_step},
                   {"chan_velocity_series_step", &m.chan_velocity_series_step},
                   {"chan_stage_series_step", &m.chan_stage_series_step},
                   {"chan_sed_flux_series_step", &m.chan_sed_flux_series_step}});
}

void add_pipe_series_stores(model_state& m, std::vector<carried_store>& s) {
  if (!m.storm_sewer_flag) return;
  add_counters(s, {{"superlink_flow_series_step", &m.superlink_flow_series_step},
                   {"superlink_head_series_step", &m.superlink_head_series_step},
                   {"superlink_tile_series_step", &m.superlink_tile_series_step}});
}

}  // namespace pluvo
