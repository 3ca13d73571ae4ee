// The channel family's stores in the hotstart companions: the cells its lakes hold and flood, and
// its part of an open event's books.
#include "channel/carried_channel.hpp"

#include <utility>

#include "output/report_lines.hpp"
#include "record/model_state.hpp"

namespace pluvo {

using namespace carried;

void add_channel_event_books(model_state& m, std::vector<carried_store>& s) {
  const double most = most_volume(m.watershed_area, m.cell_count, m.cell_size);
  s.push_back(held_volume("event_chan_volume_initial", m.event_chan_volume_initial, most));
  s.push_back(volume("outlet_volume", m.outlet_volume, most));
  s.push_back(since("chan_lat_in_since_event", m.chan_lat_in_start, m.chan_lat_in_volume));
  s.push_back(since("chan_lat_out_since_event", m.chan_lat_out_start, m.chan_lat_out_volume));
  s.push_back(since("chan_lat_net_since_event", m.chan_lat_net_start, m.chan_lat_net_total));
  s.push_back(since("stream_point_source_since_event", m.stream_point_source_start, m.stream_point_source_total));
  s.push_back(since("stream_point_sink_since_event", m.stream_point_sink_start, m.stream_point_sink_total));
  s.push_back(since("lake_point_source_since_event", m.lake_point_source_start, m.lake_point_source_total));
  s.push_back(since("lake_point_sink_since_event", m.lake_point_sink_start, m.lake_point_sink_total));
}

const carried_entry channel_event_books_entry{carried_part::event, add_channel_event_books};

void add_section_table_store(model_state& m, std::vector<carried_store>& s) {
  s.push_back(value("xsec_table_exceeded", m.xsec_table_exceeded, -most_count, most_count));
}

void add_channel_node_stores(model_state& m, std::vector<carried_store>& s) {
  if (!m.channel_routing->routes_network) return;
  for (auto [name, v] : {std::pair{"qp", &m.qp}, {"yp", &m.yp}, {"chan_depth", &m.chan_depth}, {"area", &m.area},
                         {"area_old", &m.area_old}, {"conv", &m.conv}, {"qlat", &m.qlat},
                         {"pct_flooded", &m.pct_flooded}})
    s.push_back(list(name, *v, -1e15, 1e15));
  s.push_back(list("status_node", m.status_node, 0, 1));
  // What the last update saw, by which a dry spell paces the next ones.
  for (auto [name, v] : {std::pair{"external_channel_inflow_on", &m.external_channel_inflow_on},
                         {"lake_exchange_seen", &m.lake_exchange_seen}, {"lake_routing_active", &m.lake_routing_active},
                         {"lake_gw_seen", &m.lake_gw_seen}})
    s.push_back(value(name, *v, 0, 1));
  s.push_back(value("stream_gw_exchange_state", m.stream_gw_exchange_state, 0, 2));
  // Whether the run began on a channel hotstart's water, which keeps the aquifer on the model step
  // as the surface goes still: a continuation goes on as the run that wrote it, not as one started
  // on its streams' water.
  s.push_back(value("chan_hotstart_water", m.chan_hotstart_water, 0, 1));
  // The exchange summed since the exchange file's last line, so that the continuation's first line
  // averages its whole interval. The checkpoint is taken before its step's line: at a line's step
  // that line takes the sum, and the next interval starts from nothing.
  if (m.in_gwflux_location_flag == 1) {
    carried_store q = list("av_qriv", m.av_qriv, -1e15, 1e15);
    q.get = [&m](size_t e, int) { return hydrograph_output_time(m.step_count, m.hyd_write_steps) ? 0.0 : m.av_qriv[e]; };
    s.push_back(q);
  }
  // The rates of the last channel step, which the aquifer's next step takes (and adds to the
  // exchange file's sum) before the channels reckon them again.
  if (m.stream_loss_on) s.push_back(list("qriv", m.qriv, -1e15, 1e15));
}

const carried_entry channel_node_entry{carried_part::channel, add_channel_node_stores, open_channel_water_books};

void add_channel_maximum_stores(model_state& m, std::vector<carried_store>& s) {
  if (!m.channel_routing->routes_network) return;
  // Water surfaces, as the nodes' own.
  if (!m.max_yp.empty()) s.push_back(list("max_yp", m.max_yp, -1e15, 1e15));
  if (m.flood_stream_flag) s.push_back(list("yp_max_flood", m.yp_max_flood, -1e15, 1e15));
}

const carried_entry channel_maximum_entry{carried_part::channel, add_channel_maximum_stores};

void add_channel_lake_cell_stores(model_state& m, std::vector<carried_store>& s) {
  if (!m.lakes_on || m.nlakes < 1) return;
  const int n = m.cell_count;
  constexpr double most_int = 2147483647.0;
  s.push_back(cells(n, "lake_mask", m.lake_mask, 0, most_int));
  s.push_back(list("lake_cells", m.lake_cells, 0, most_int));
  s.push_back(cells(n, "new_flooded_grid", m.new_flooded_grid, -most_int, most_int));
  s.push_back(cells(n, "lake_saved_boundary_type", m.lake_saved_boundary_type, -most_int, most_int));
  s.push_back(value("lake_cells_unmarked", m.lake_cells_unmarked, 0, 1));
  s.push_back(value("lake_water_present", m.lake_water_present, 0, 1));
}

const carried_entry channel_lake_cell_entry{carried_part::channel, add_channel_lake_cell_stores, book_channel_lake_water};

void book_channel_lake_water(model_state& m) {
  if (!m.lakes_on) return;
  m.lake_volume_initial_run = 0.0;
  for (int lake = 1; lake <= m.nlakes && size_t(lake) < m.lakes.lake_volume.size(); ++lake)
    m.lake_volume_initial_run += m.lakes.lake_volume[size_t(lake)];
}

void open_channel_water_books(model_state& m) {
  if (m.channel_routing->routes_network) book_channel_water(m);
}

}  // namespace pluvo
