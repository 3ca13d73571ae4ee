// The groundwater family's stores in the hotstart companions: the heads and the water the
// groundwater step takes up at its next step, with the books opened again on what was taken up.
#include "groundwater/carried_aquifer.hpp"

#include <utility>

#include "groundwater/groundwater_phases.hpp"
#include "record/model_state.hpp"

namespace pluvo {

using namespace carried;

void add_aquifer_stores(model_state& m, std::vector<carried_store>& s) {
  if (m.gw_simulation_on == 0) return;
  const int n = m.cell_count;
  s.push_back(cells(n, "elevgw", m.elevgw, -1e5, 1e5));
  s.push_back(cells(n, "gw_inf_redist_theta", m.gw_inf_redist_theta, 0.0, 1.0));
  for (auto [name, v] : {std::pair{"gw_recharge_cum", &m.gw_recharge_cum},
                         {"gw_extracted_depth", &m.gw_extracted_depth},
                         {"gw_unsat_exchange_cm", &m.gw_unsat_exchange_cm},
                         {"cell_stream_exchange_volume", &m.cell_stream_exchange_volume},
                         {"lake_source", &m.lake_source},
                         {"gw_head_old", &m.gw_head_old},
                         {"gw_storage_coeff", &m.gw_storage_coeff}})
    s.push_back(cells(n, name, *v, -largest, largest));
  s.push_back(value("gw_step_toggle", m.gw_step_toggle, 1, 2));
  // Whether the last step found the table at the ground somewhere: until the next step the surface
  // and the table trade water, and the cells' clocks wake on it.
  s.push_back(value("gw_exfil_seen", m.gw_exfil_seen, 0, 1));
  s.push_back(value("exfil_on", m.exfil_on, 0, 1));
}

const carried_entry aquifer_entry{carried_part::soil_late, add_aquifer_stores, book_carried_aquifer};

void add_aquifer_event_books(model_state& m, std::vector<carried_store>& s) {
  // The open event's exchange with the streams and lakes, which the continued event goes on with.
  if (!m.gw_simulation_on && !m.water_table_flag && !m.stream_loss_on) return;
  const double most = most_volume(m.watershed_area, m.cell_count, m.cell_size);
  for (auto [name, v] : {std::pair{"gw_to_chan_volume", &m.gw_to_chan_volume}, {"chan_to_gw_volume", &m.chan_to_gw_volume},
                         {"gw_to_lake_volume", &m.gw_to_lake_volume}, {"lake_to_gw_volume", &m.lake_to_gw_volume}})
    s.push_back(volume(name, *v, most));
}

const carried_entry aquifer_event_books_entry{carried_part::event, add_aquifer_event_books};

void book_carried_aquifer(model_state& m) {
  if (m.gw_simulation_on == 0) return;
  m.gw_volume_initial = aquifer_water_volume(m);
  open_continued_aquifer_books(m);
}

}  // namespace pluvo
