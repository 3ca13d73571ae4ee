// The streams' water as the run last noted it, their point sources and sinks, and the water that
// left through the channel outlet.
#include "channel/channel_basin_books.hpp"

#include "record/model_state.hpp"

namespace pluvo {

namespace {

void add_channel_terms(const model_state& m, basin_moment at, basin_terms& t) {
  switch (at) {
    case basin_moment::start: t.channels = m.chan_volume_initial_run; break;
    case basin_moment::now: t.channels = m.chan_volume_balanced; break;
    case basin_moment::end: t.channels = m.chan_volume_final; break;
  }
  t.stream_sources = m.stream_point_source_total;
  t.stream_sinks = m.stream_point_sink_total;
  if (m.channel_routing->routes_network) {
    t.discharge = m.outlet_volume_total;
    t.channels_take = m.sac_chan_inflow_total;
  }
}

}  // namespace

const basin_books_entry channel_basin_books{&add_channel_terms};

}  // namespace pluvo
