// The quality family's sediment in the hotstart companions: every layer of the overland beds and
// the suspended load by class, and the channels' suspended load, with the overland books opened
// again on what was taken up.
#include "quality/carried_sediment.hpp"

#include <algorithm>
#include <string>

#include "quality/overland_erosion.hpp"
#include "record/model_state.hpp"

namespace pluvo {

using namespace carried;

namespace {

// The least a store of the sorbed constituents holds: a pool (a mass or a concentration a cell,
// node or lake holds) is never below nothing; what moved may go either way.
double least_of(const std::string& name) {
  for (const char* pool : {"ov_total_con_mass", "ov_sed_con_conc", "chan_tot_node_mass", "chan_sed_contam_node_conc",
                           "lake_tot_mass", "lake_settled_sed_mass", "lake_sed_contam_conc"})
    if (name == pool) return least_mass;
  return -most_mass;
}

}  // namespace

void add_overland_sediment_stores(model_state& m, std::vector<carried_store>& s) {
  if (!m.soil_erosion_flag || !m.ov_sed || m.ov_sed->num_sed_classes < 1) return;
  ov_sed_record& o = *m.ov_sed;
  const size_t cells = size_t(m.cell_count) + 1;
  const int classes = o.num_sed_classes + 1;
  // The parent soil's layer books what it gave (negative) and the outlet's what left.
  s.push_back(rows_of(cells, "vol_sed", o.vol_sed, classes * ov_sed_record::layers, -most_water, most_water));
  s.push_back(rows_of(cells, "sed_fract", o.sed_fract, classes * ov_sed_record::layers, 0.0, 1.0));
  for (auto [name, v] : {std::pair{"ov_sed_conc", &o.ov_sed_conc}, {"ov_sed_vol_deposited", &o.ov_sed_vol_deposited},
                         {"ov_sed_vol_eroded", &o.ov_sed_vol_eroded}, {"ov_qsvol", &o.ov_qsvol}})
    s.push_back(rows_of(cells, name, *v, classes, -most_water, most_water));
  s.push_back(carried::cells(m.cell_count, "sed_qsx", o.qsx, -most_water, most_water));
  s.push_back(carried::cells(m.cell_count, "sed_qsy", o.qsy, -most_water, most_water));
  if (o.net_sed_volume_on) s.push_back(carried::cells(m.cell_count, "ov_net_sed", o.ov_net_sed, -most_water, most_water));
  if (!m.sediment_contam || m.num_constituents < 1) return;
  // The constituents bound to the sediment: each constituent's pools on the cells, by class.
  const size_t pools = size_t(m.num_constituents) + 1;
  for (auto [name, v] : {std::pair{"ov_total_con_mass", &m.ov_total_con_mass},
                         {"ov_sed_con_soil_exchange", &m.ov_sed_con_soil_exchange},
                         {"ov_sed_con_source", &m.ov_sed_con_source}, {"ov_con_frac_diss", &m.ov_con_frac_diss},
                         {"ov_sed_con_outlet_mass", &m.ov_sed_con_outlet_mass}})
    s.push_back(rows_of(pools, name, *v, int(cells), least_of(name), most_mass));
  for (auto [name, v] : {std::pair{"ov_sed_con_conc", &m.ov_sed_con_conc},
                         {"ov_sed_con_bound_frac", &m.ov_sed_con_bound_frac}})
    s.push_back(rows_of(pools, name, *v, int(cells) * classes, least_of(name), most_mass));
  for (auto [name, v] : {std::pair{"ov_sed_vol_qsx", &m.ov_sed_vol_qsx}, {"ov_sed_vol_qsy", &m.ov_sed_vol_qsy},
                         {"ov_sed_vol_susp", &m.ov_sed_vol_susp}, {"ov_vol_sed_susp", &m.ov_vol_sed_susp}})
    s.push_back(rows_of(cells, name, *v, classes, -most_water, most_water));
  s.push_back(list("ov_sed_outlet_vol", m.ov_sed_outlet_vol, -most_water, most_water));
}

const carried_entry overland_sediment_entry{carried_part::overland_late, add_overland_sediment_stores, book_carried_overland_sediment};

void add_suspended_sediment_stores(model_state& m, std::vector<carried_store>& s) {
  if (!m.chan_sed_transport_on || !m.ov_sed) return;
  const int classes = m.ov_sed->num_sed_classes + 1;
  const size_t keys = size_t(m.chan_slot_count);
  for (auto [name, v] : {std::pair{"SS_node_conc_vol", &m.SS_node_conc_vol}, {"chan_sed_conc", &m.chan_sed_conc},
                         {"advect_flux", &m.advect_flux}})
    s.push_back(rows_of(keys, name, *v, classes, -most_water, most_water));
  s.push_back(rows_of(keys, "qsmax", m.qsmax, int(m.ov_sed->flux_slots()), -most_water, most_water));
  s.push_back(list("chan_sand_outflow", m.chan_sand_outflow, -most_water, most_water));
  s.push_back(value("chan_wash_outflow", m.chan_wash_outflow, -most_water, most_water));
  const bool bound = m.sediment_contam && m.chan_con_trans_on && m.num_constituents >= 1;
  const size_t pools = size_t(m.num_constituents) + 1;
  if (bound) {
    for (auto [name, v] : {std::pair{"chan_tot_node_mass", &m.chan_tot_node_mass},
                           {"chan_node_fraction_dissolved", &m.chan_node_fraction_dissolved},
                           {"chan_node_sed_source_mass", &m.chan_node_sed_source_mass},
                           {"attached_chan_flux", &m.attached_chan_flux}})
      s.push_back(matrix_by_column(name, *v, least_of(name), most_mass));
    for (auto [name, v] : {std::pair{"chan_sed_contam_node_conc", &m.chan_sed_contam_node_conc},
                           {"chan_sed_fract_attached", &m.chan_sed_fract_attached}})
      s.push_back(rows_of(pools * keys, name, *v, classes, least_of(name), most_mass));
  }
  if (!m.lakes_on) return;
  const size_t lakes = size_t(m.nlakes) + 2;
  for (auto [name, v] : {std::pair{"SS_conc_lake", &m.SS_conc_lake}, {"SS_conc_vol_lake", &m.SS_conc_vol_lake},
                         {"SS_vol_lake", &m.SS_vol_lake}, {"SS_vol_lake_settled", &m.SS_vol_lake_settled}})
    s.push_back(rows_of(lakes, name, *v, classes, -most_mass, most_mass));
  if (!bound) return;
  for (auto [name, v] : {std::pair{"ov_lake_sed_source", &m.ov_lake_sed_source},
                         {"chan_lake_sed_source", &m.chan_lake_sed_source}, {"lake_tot_mass", &m.lake_tot_mass},
                         {"lake_settled_sed_mass", &m.lake_settled_sed_mass},
                         {"lake_sed_contam_source", &m.lake_sed_contam_source},
                         {"lake_fraction_dissolved", &m.lake_fraction_dissolved}})
    s.push_back(matrix_by_column(name, *v, least_of(name), most_mass));
  for (auto [name, v] : {std::pair{"lake_sed_contam_conc", &m.lake_sed_contam_conc},
                         {"lake_sed_fract_attached", &m.lake_sed_fract_attached}})
    s.push_back(rows_of(pools * lakes, name, *v, classes, least_of(name), most_mass));
  for (auto [name, v] : {std::pair{"event_ov_lake_sed_contam_mass", &m.event_ov_lake_sed_contam_mass},
                         {"event_chan_lake_sed_contam_mass", &m.event_chan_lake_sed_contam_mass}})
    s.push_back(list_of(pools, name, *v, -most_mass, most_mass));
}

const carried_entry suspended_sediment_entry{carried_part::channel, add_suspended_sediment_stores};

void book_carried_overland_sediment(model_state& m) {
  if (!m.ov_init_depth_flag || !m.soil_erosion_flag || !m.ov_sed) return;
  // Without a soil the transport follows, what the sorbed pools gave the soil or took from it is
  // a book alone, which the run's books count from the run's start: the continued run's from its own.
  if (m.sediment_contam && !m.soil_con_trans)
    std::fill(m.ov_sed_con_soil_exchange.begin(), m.ov_sed_con_soil_exchange.end(), 0.0);
  ov_sed_record& o = *m.ov_sed;
  const int n = o.num_sed_classes;
  if (n < 1 || o.vol_sed.size() != o.cell_class_layer(m.cell_count, n, ov_sed_record::layers - 1) + 1) return;
  // Laid out [class][layer] as the class totals are. The cells keep what they booked since the run
  // began (the net sediment maps show it); the continued run's books are the change from these.
  o.opening_loose_sed.assign((size_t(n) + 1) * ov_sed_record::layers, 0.0);
  // In cell order, so the books are the same on any thread count.
  for (int c = 1; c <= m.cell_count; ++c)
    for (int k = 1; k <= n; ++k)
      for (int layer : {int(parent_soil), int(suspended), int(deposit), int(exported)})
        o.opening_loose_sed[size_t(k) * ov_sed_record::layers + size_t(layer)] +=
            o.vol_sed[o.cell_class_layer(c, k, layer)];
}

}  // namespace pluvo
