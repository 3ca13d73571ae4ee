// The channel event books close: the point inflows and sinks of the lakes and of the stream
// nodes are the run totals less their values at the event's start.
#include "channel/channel_clock_calls.hpp"
#include "channel/channel_phases.hpp"
#include "record/model_state.hpp"

namespace pluvo {

void close_channel_event_books(model_state& m) {
  if (m.point_source_sink_on) {
    m.lake_point_source_event = m.lake_point_source_total - m.lake_point_source_start;
    m.lake_point_sink_event = m.lake_point_sink_total - m.lake_point_sink_start;
  }
  // The channel phase books every point inflow and sink of the stream nodes.
  if (m.channel_routing->routes_network) {
    // The streams' water now: an event a continuation carries may close before its first routing,
    // which is what keeps the figure current. A record without a sized network keeps its figure.
    if (m.nlinks > 0 && m.ltype.size() > size_t(m.nlinks)) take_final_channel_volume(m);
    m.stream_point_source_event = m.stream_point_source_total - m.stream_point_source_start;
    m.stream_point_sink_event = m.stream_point_sink_total - m.stream_point_sink_start;
  }
}

}  // namespace pluvo
