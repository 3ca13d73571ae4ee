// The aquifer's water as the run last noted it, the sewer network's, and what the aquifer took in
// and gave across its bounds, to and from the lakes and the streams.
#include "groundwater/aquifer_basin_books.hpp"

#include "output/end_event.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// Water the streams and lakes exchanged after the aquifer's last step is in both stores: the
// aquifer has not yet given or taken it.
double unbooked_exchange(const model_state& m) {
  const aquifer_exchange p = pending_aquifer_exchange(m);
  return p.gw_to_chan - p.chan_to_gw + p.gw_to_lake - p.lake_to_gw;
}

void add_aquifer_terms(const model_state& m, basin_moment at, basin_terms& t) {
  switch (at) {
    case basin_moment::start:
      t.aquifer = m.gw_volume_initial;
      t.pipes = m.superlink_volume_initial_run;
      break;
    case basin_moment::now:
      t.aquifer = m.gw_volume_balanced;
      t.unbooked = unbooked_exchange(m);
      t.pipes = m.superlink_volume;
      break;
    case basin_moment::end:
      t.aquifer = m.gw_volume_final;
      t.unbooked = m.sacramento_flag ? 0.0 : unbooked_exchange(m);
      t.pipes = m.superlink_volume;
      break;
  }
  t.head_boundary_flux = m.gw_head_bound_flux;
  // A simulated aquifer holds what the lakes seep into it: the water stays in the basin. Without
  // one the seepage leaves it (and what the ground gives the lakes enters it).
  if (!m.gw_simulation_on) {
    t.aquifer_to_lakes = m.gw_to_lake_total;
    t.lakes_to_aquifer = m.lake_to_gw_total;
  }
  t.aquifer_recharge = m.gw_recharge_total;
  t.aquifer_out = m.gw_deep_leakage + m.gw_pumping_total;
  t.streams_to_aquifer = m.river_to_gw_total;
  t.aquifer_to_streams = m.gw_to_river_total;
  t.xy_gain = m.xy_gw_gain;
  t.xy_loss = m.xy_gw_loss;
}

}  // namespace

const basin_books_entry aquifer_basin_books{&add_aquifer_terms};

}  // namespace pluvo
