// The channel family's sediment in the hotstart companions, and the run's sediment books opened
// again on what was taken up.
#include "channel/carried_channel_sediment.hpp"

#include "channel/channel_services.hpp"
#include "channel/cross_sections.hpp"
#include "output/transport_summary.hpp"
#include "record/model_state.hpp"

namespace pluvo {

using namespace carried;

void add_channel_sediment_stores(model_state& m, std::vector<carried_store>& s) {
  if (!m.chan_sed_transport_on || !m.ov_sed) return;
  const int classes = sediment_class_count(m);
  const size_t keys = size_t(m.chan_slot_count), slots = size_t(classes) + 1;
  s.push_back(rows_of(keys, "ch_sand_vol", m.ch_sand_vol, classes + 2, -most_water, most_water));
  s.push_back(rows_of(keys, "ch_wash_vol", m.ch_wash_vol, classes + 1, -most_water, most_water));
  s.push_back(list("bel", m.bel, -most_water, most_water));
  s.push_back(list("new_bel", m.new_bel, -most_water, most_water));
  // The books of the event under way (a split in a storm continues it) and its peak.
  s.push_back(list_of(slots, "event_sed_to_chan", m.event_sed_to_chan, -most_water, most_water));
  for (auto [name, v] : {std::pair{"event_sand_to_chan", &m.event_sand_to_chan}, {"event_sand_out", &m.event_sand_out},
                         {"event_wash_out", &m.event_wash_out}, {"event_sand_to_lakes", &m.event_sand_to_lakes},
                         {"init_chan_sand_volume", &m.init_chan_sand_volume},
                         {"init_wash_load_volume", &m.init_wash_load_volume},
                         {"max_wash_outflow_rate", &m.max_wash_outflow_rate}})
    s.push_back(value(name, *v, -most_water, most_water));
  if (m.sediment_contam && m.num_constituents >= 1)
    s.push_back(list_of(size_t(m.num_constituents) + 1, "event_attached_to_chan", m.event_attached_to_chan, -most_mass,
                        most_mass));
  // The floors of the erodible beds are fixed at the run's first bed update, from the beds of that
  // moment; the break-point sections follow the beds, and their tables are built again from them.
  if (m.num_erodible_bp_links > 0) {
    s.push_back(list_of(keys, "min_bel", m.min_bel, -most_water, most_water));
    if (m.adjust_channel_bed == 1) s.push_back(list("ybp_lnn", m.ybp_lnn, -most_water, most_water));
  }
  if (!m.lakes_on) return;
  const size_t lakes = size_t(m.nlakes) + 2;
  s.push_back(rows_of(lakes, "sand_vol_deposited_lakebank", m.sand_vol_deposited_lakebank, classes + 2, -most_water,
                      most_water));
  for (auto [name, v] : {std::pair{"event_lake_ss_to_chan", &m.event_lake_ss_to_chan},
                         {"event_chan_ss_to_lake", &m.event_chan_ss_to_lake},
                         {"event_ov_ss_to_lake", &m.event_ov_ss_to_lake},
                         {"event_lake_ss_settled", &m.event_lake_ss_settled},
                         {"event_start_lake_ss", &m.event_start_lake_ss},
                         // the sand the event has settled into each lake's bottom and boundary
                         {"event_lake_sand_in", &m.event_lake_sand_in}, {"event_lake_depo_in", &m.event_lake_depo_in}})
    s.push_back(list_of(lakes, name, *v, -most_water, most_water));
}

const carried_entry channel_sediment_entry{carried_part::channel, add_channel_sediment_stores, book_carried_channel_sediment};

void book_carried_channel_sediment(model_state& m) {
  if (!(m.read_chan_hotstart_flag || m.explic_hotstart_flag) || !m.chan_sed_transport_on || !m.ov_sed) return;
  m.total_chan_sand_vol = channel_sand_volume(m);
  m.total_chan_wash_vol = channel_wash_volume(m);
  // The lakes' books open likewise on the wash load they hold: the run's lake balance counts it.
  if (m.lakes_on) {
    m.run_start_lake_ss.assign(size_t(m.nlakes) + 2, 0.0);
    for (int l = 1; l <= m.nlakes; ++l) m.run_start_lake_ss[size_t(l)] = lake_suspended_volume(m, l);
  }
  // The continued event's channel sediment books hold its own part, as its constituents' do: they
  // open with the sand and wash load taken up, and count what moves from the take-up on.
  start_event_sediment(m);
  if (m.adjust_channel_bed != 1 || m.num_erodible_bp_links < 1) return;
  for (int link = 1; link <= m.nlinks; ++link)
    for (int node = 1; m.bplink[size_t(link)] > 0 && node <= m.nx[size_t(link)]; ++node)
      if (!xsec_properties_table(m, m.channel_routing->mesh_sections, link, node)) return;
}

}  // namespace pluvo
