// The quality family's books of what other families move: the soil water-quality step and the
// rain hand their figures here, and quality books them in its own totals.
#include "quality/quality_services.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

void add(checked_array<double>& total, int k, double x) { total[k] += x / 1000.0; }

}  // namespace

void book_soil_constituent_kinetics(model_state& m, int k, double decayed) {
  m.soil_decay_step[k] += decayed;
  const int type = int(m.constituent_type[k]);
  if (type == 2 || type == 3) m.soil_noflux_by_kinetics = 1;
}

void book_soil_constituent_moves(model_state& m, int k, const soil_constituent_moves& moved) {
  add(m.soil_exfil_total, k, moved.exfiltrated);
  add(m.event_soil_inflow_mass, k, moved.inflow);
  add(m.soil_inflow_total, k, moved.inflow);
  add(m.event_soil_exchange_loss, k, moved.released);
  add(m.event_soil_exchange_gain, k, moved.gained);
  m.soil_out_step[k] += moved.down;
  m.soil_deep_step[k] += moved.down;
  add(m.GLOBAL_MASS_OUT, k, m.soil_out_step[k]);
  for (auto* total : {&m.soil_deep_total, &m.event_soil_deep}) add(*total, k, m.soil_deep_step[k]);
  for (auto* total : {&m.soil_decay_total, &m.event_soil_decay, &m.GLOBAL_MASS_DECAY}) add(*total, k, m.soil_decay_step[k]);
  m.soil_out_step[k] = m.soil_deep_step[k] = m.soil_decay_step[k] = 0.0;
}

void rain_into_lake_constituents(model_state& m, int lake, double v) {
  if (m.chan_con_trans_on && size_t(lake) < m.lake_precip_volume.size()) m.lake_precip_volume[size_t(lake)] += v;
}

}  // namespace pluvo
