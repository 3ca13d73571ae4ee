// The channels take up their cards: the routing method, the network files, the explicit
// router's boundaries and hotstarts.
#include "channel/channel_phases.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

void set_routing_method(model_state& m) {
  m.chan_mesh_on = 0;
  switch (m.chan_method) {
    case 3:
      m.chan_explic_on = 1;
      break;
    case 2:
      m.chan_drain_on = 1;
      break;
    case 4:
      m.chan_mesh_on = 1;
      break;
    default:
      break;
  }
}

void set_explicit_routing(model_state& m) {
  m.overbank_flow_on = m.overbank_flow;
  if (m.overbank_max_dv_flag == 1) m.overbank_max_dv_value = m.overbank_max_dv;
  m.overland_backwater_on = m.overland_backwater;
  m.gst_mode_on = 1;
  m.head_bound_on = m.head_bound;
  m.chan_bound_depth = m.bound_depth;
  m.bound_ts_on = m.bound_ts_flag;
  m.bound_ts_path = m.bound_ts_file;
  m.write_chan_hotstart_on = m.explic_backwater_flag || m.write_chan_hotstart_flag;
  // With HOTSTART_IS_DEPTH the named hotstart is one list of node depths and discharges, read
  // as it is named, in place of the water-surface (.dht) and discharge (.qht) pair.
  m.read_chan_hotstart_on = (m.explic_hotstart_flag || m.read_chan_hotstart_flag) && !m.hotstart_is_depth;
  if (m.hotstart_is_depth && (m.explic_hotstart_flag || m.read_chan_hotstart_flag))
    m.chan_hotstart_list_path = m.chan_hotstart_in_file;
  m.stream_loss_on = m.stream_loss;
  m.stream_cell_path = m.stream_cell_file;
  m.first_order_chan_q_value = m.first_order_chan_q;
}

}  // namespace

void set_channel_parameters(model_state& m) {
  m.lakes_on = 0;
  set_routing_method(m);
  m.channel_input_path = m.channel_input_file;
  if (m.chan_explic_on) set_explicit_routing(m);
  // A simulated aquifer (WATER_TABLE with GW_SIMULATION) always trades water with the streams.
  if (m.water_table_flag && m.gw_simulation) m.stream_loss_on = 1;
  m.chan_hotstart_in_depth_path = m.chan_hotstart_in_file + ".dht";
  m.chan_hotstart_in_flow_path = m.chan_hotstart_in_file + ".qht";
  m.chan_hotstart_out_flow_path = m.chan_hotstart_out_file + ".qht";
  m.chan_hotstart_out_depth_path = m.chan_hotstart_out_file + ".dht";
}

}  // namespace pluvo
