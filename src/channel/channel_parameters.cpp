// The channels take up their cards: the routing method, the network files, the explicit
// router's boundaries and hotstarts.
#include "channel/channel_phases.hpp"
#include "channel/channel_schemes.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// The explicit router's own cards act with explicit routing only: under any other method the
// switches and the head links' inflow stay off.
void set_explicit_routing(model_state& m) {
  const bool on = m.channel_routing->routes_network;
  m.overbank_flow_on = on && m.overbank_flow;
  m.overland_backwater_on = on && m.overland_backwater;
  m.head_bound_on = on && m.head_bound;
  m.bound_ts_on = on && m.bound_ts_flag;
  m.first_order_inflow_q = on ? m.first_order_chan_q : 0.0;
  // A simulated aquifer (WATER_TABLE with GW_SIMULATION) always trades water with the streams.
  m.stream_loss_on = (on && m.stream_loss) || (m.water_table_flag && m.gw_simulation);
  if (!on) return;
  m.gst_mode_on = 1;
  m.write_chan_hotstart_on = m.explic_backwater_flag || m.write_chan_hotstart_flag;
  if (m.explic_hotstart_flag || m.read_chan_hotstart_flag)
    m.chan_hotstart_read = m.hotstart_is_depth ? chan_hotstart_form::depth_list
                                               : chan_hotstart_form::surface_pair;
}

}  // namespace

void set_channel_parameters(model_state& m) {
  m.lakes_on = 0;
  settle_channel_scheme(m);
  set_explicit_routing(m);
  m.chan_hotstart_in_depth_path = m.chan_hotstart_in_file + ".dht";
  m.chan_hotstart_in_flow_path = m.chan_hotstart_in_file + ".qht";
  m.chan_hotstart_out_flow_path = m.chan_hotstart_out_file + ".qht";
  m.chan_hotstart_out_depth_path = m.chan_hotstart_out_file + ".dht";
}

}  // namespace pluvo
