// The output family's stores in the hotstart companions: the record counters of the stream series.
#include <utility>
#include <vector>

#include "common/carried_store.hpp"
#include "output/linknode_series.hpp"
#include "record/model_state.hpp"

namespace pluvo {

void add_stream_series_stores(model_state& m, std::vector<carried_store>& s) {
  if (!m.channel_routing->routes_network) return;
  // The records a continuation writes go on with the numbers of the run it continues, which its
  // header counts from the run's start.
  for (auto [name, v] : {std::pair{"chan_depth_series_step", &m.chan_depth_series_step},
                         {"chan_discharge_series_step", &m.chan_discharge_series_step},
                         {"chan_velocity_series_step", &m.chan_velocity_series_step},
                         {"chan_stage_series_step", &m.chan_stage_series_step},
                         {"chan_sed_flux_series_step", &m.chan_sed_flux_series_step}})
    s.push_back(carried::value(name, *v, 0.0, carried::most_count));
}

}  // namespace pluvo
