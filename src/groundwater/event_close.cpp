// The aquifer's books close: an event's with the exchange the aquifer has not yet stepped, the
// run's with the water the aquifer holds.
#include <cmath>

#include "groundwater/groundwater_phases.hpp"
#include "groundwater/groundwater_solver.hpp"
#include "output/end_event.hpp"
#include "output/report_lines.hpp"
#include "record/model_state.hpp"

namespace pluvo {

// The streams and lakes changed by the exchange since the aquifer's last step in this event:
// it is this event's, though the aquifer books it to the run at its next step.
void close_groundwater_event_books(model_state& m) {
  const aquifer_exchange p = pending_aquifer_exchange(m);
  m.gw_to_chan_volume += p.gw_to_chan;
  m.chan_to_gw_volume += p.chan_to_gw;
  m.gw_to_lake_volume += p.gw_to_lake;
  m.lake_to_gw_volume += p.lake_to_gw;
}

namespace {

// The water that moved into and out of the aquifer over the run, m3: its balance error is a
// share of that, since against the whole store a missing term would not show. A run in which
// nothing moved measures against the store.
double groundwater_moved(const model_state& m) {
  double moved = 0.0;
  for (double v : {m.gw_recharge_total, m.gw_input_total, m.gw_pumping_total, m.gw_deep_leakage,
                   m.river_to_gw_total, m.gw_to_river_total, m.lake_to_gw_total, m.gw_to_lake_total,
                   m.gw_to_drain_tile_total + m.gw_to_tile_total, m.gw_head_bound_flux, m.xy_gw_gain, m.xy_gw_loss})
    moved += std::fabs(v);
  return moved > 0.0 ? moved : m.gw_volume_initial;
}

}  // namespace

void close_groundwater_run_books(model_state& m) {
  if (!m.gw_simulation_on) return;
  const double area = m.cell_size * m.cell_size;
  const size_t n = size_t(m.cell_count) + 1;
  if (m.elevgw.size() >= n && m.bottom_elev.size() >= n && m.gw_porosity.size() >= n) {
    double aquifer = settle_waiting_exchange(m);
    for (int i = 1; i <= m.cell_count; ++i)
      aquifer += (m.elevgw[size_t(i)] - m.bottom_elev[size_t(i)]) * m.gw_porosity[size_t(i)] * area;
    m.gw_volume_final = aquifer;
    // The exchange just settled is the aquifer's water now, as the balance reads it.
    m.gw_volume_balanced = aquifer;
  }
  m.gw_error_pct = balance_percent(m.gw_volume_final - m.gw_volume_initial - m.gw_net_source_total -
                                       m.gw_head_bound_flux - m.xy_gw_gain + m.xy_gw_loss,
                                   groundwater_moved(m));
}

// The Sacramento zones' free water is the run's groundwater: its start and end, what the channels
// lost to it and what went on to the deep aquifer.
void close_sacramento_aquifer_books(model_state& m) {
  if (!m.sacramento_flag) return;
  const double a = m.watershed_area / 1000.0;
  const auto& p = m.sac_params;
  const auto& s = m.sac_saved_contents;  // uztwc, uzfwc, lztwc, lzfpc, lzfsc
  m.gw_volume_initial = (s[4] + s[1] + s[3]) * a;
  m.gw_volume_final = (p[sac_uzfwc] + p[sac_lzfsc] + p[sac_lzfpc]) * a;
  m.river_to_gw_total = m.sac_channel_loss_total;
  m.gw_deep_leakage = m.sac_deep_recharge_mm * a;
}

}  // namespace pluvo
