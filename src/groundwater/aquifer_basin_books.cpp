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
  t.pipes = at == basin_moment::start ? m.superlink_volume_initial_run : m.superlink_volume;
  // The Sacramento zones hold the aquifer's water: the soil's entry books them.
  if (m.sacramento_flag) return;
  switch (at) {
    case basin_moment::start: t.aquifer = m.gw_volume_initial; break;
    case basin_moment::now:
      t.aquifer = m.gw_volume_balanced;
      t.unbooked = unbooked_exchange(m);
      break;
    case basin_moment::end:
      t.aquifer = m.gw_volume_final;
      t.unbooked = unbooked_exchange(m);
      break;
  }
  t.head_boundary_flux = m.gw_head_bound_flux;
  t.xy_gain = m.xy_gw_gain;
  t.xy_loss = m.xy_gw_loss;
  if (m.gw_simulation_on) {
    // A simulated aquifer takes what the soil lets down and keeps what the lakes and streams seep
    // into it: that water stays in the basin.
    t.aquifer_recharge = m.gw_recharge_total;
    t.aquifer_out = m.gw_deep_leakage + m.gw_pumping_total;
    return;
  }
  // Without one the seepage leaves the basin, and what the ground gives the lakes and streams
  // enters it.
  t.aquifer_to_lakes = m.gw_to_lake_total;
  t.lakes_to_aquifer = m.lake_to_gw_total;
  t.streams_to_aquifer = m.river_to_gw_total;
  t.aquifer_to_streams = m.gw_to_river_total;
}

using T = basin_terms;
constexpr basin_term_role aquifer_roles[] = {
    {&T::aquifer, basin_role::held},
    {&T::unbooked, basin_role::held_less},
    {&T::pipes, basin_role::held},
    {&T::head_boundary_flux, basin_role::entered},
    {&T::aquifer_to_lakes, basin_role::entered},
    {&T::aquifer_to_streams, basin_role::entered},
    {&T::xy_gain, basin_role::entered},
    {&T::lakes_to_aquifer, basin_role::left},
    {&T::aquifer_recharge, basin_role::left_less},
    {&T::aquifer_out, basin_role::left},
    {&T::streams_to_aquifer, basin_role::left},
    {&T::xy_loss, basin_role::left},
};

// The aquifer's, the sewer network's and the tile drains' exchange with the surface waters.
void add_aquifer_event(const model_state& m, event_terms& t) {
  t.aquifer_to_streams = m.gw_to_chan_volume;
  t.aquifer_to_lakes = m.gw_to_lake_volume;
  t.pipes_to_streams = m.superlink_to_chan_volume;
  t.pipes_to_surface = m.superlink_to_ov_volume;
  t.drains_to_streams = m.drain_to_chan_volume;
  t.drains_to_surface = m.drain_to_ov_volume;
  t.streams_to_aquifer = m.chan_to_gw_volume;
  t.lakes_to_aquifer = m.lake_to_gw_volume;
  t.surface_to_pipes = m.ov_to_superlink_volume;
  t.surface_to_drains = m.ov_to_drain_volume;
}

using E = event_terms;
constexpr event_term_role aquifer_event_roles[] = {
    {&E::aquifer_to_streams, basin_role::entered},
    {&E::aquifer_to_lakes, basin_role::entered},
    {&E::pipes_to_streams, basin_role::entered},
    {&E::pipes_to_surface, basin_role::entered},
    {&E::drains_to_streams, basin_role::entered},
    {&E::drains_to_surface, basin_role::entered},
    {&E::streams_to_aquifer, basin_role::left},
    {&E::lakes_to_aquifer, basin_role::left},
    {&E::surface_to_pipes, basin_role::left},
    {&E::surface_to_drains, basin_role::left},
};

// The same exchange over the run.
void add_aquifer_run_surface(const model_state& m, surface_part part, event_terms& t) {
  if (part != surface_part::passed) return;
  t.aquifer_to_streams = m.gw_to_river_total;
  t.aquifer_to_lakes = m.gw_to_lake_total;
  t.pipes_to_streams = m.superlink_to_chan_total;
  t.pipes_to_surface = m.superlink_to_ov_total;
  t.drains_to_streams = m.drain_to_chan_total;
  t.drains_to_surface = m.drain_to_ov_total;
  t.streams_to_aquifer = m.river_to_gw_total;
  t.lakes_to_aquifer = m.lake_to_gw_total;
  t.surface_to_pipes = m.ov_to_superlink_total;
  t.surface_to_drains = m.ov_to_drain_total;
}

}  // namespace

const basin_books_entry aquifer_basin_books{&add_aquifer_terms, aquifer_roles, &add_aquifer_event, aquifer_event_roles,
                                            &add_aquifer_run_surface};

}  // namespace pluvo
