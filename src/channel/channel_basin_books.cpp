// The streams' water as the run last noted it, their point sources and sinks, and the water that
// left through the channel outlet.
#include "channel/channel_basin_books.hpp"

#include "record/model_state.hpp"

namespace pluvo {

namespace {

// Only the storage term depends on the moment asked for: the run's initial volume, the last
// balanced one or the final one. Sources and sinks are run totals whichever moment is given.
void add_channel_terms(const model_state& m, basin_moment at, basin_terms& t) {
  switch (at) {
    case basin_moment::start: t.channels = m.chan_volume_initial_run; break;
    case basin_moment::now: t.channels = m.chan_volume_balanced; break;
    case basin_moment::end: t.channels = m.chan_volume_final; break;
  }
  t.stream_sources = m.stream_point_source_total;
  t.stream_sinks = m.stream_point_sink_total;
  // Without a routed network these two terms keep whatever value the caller's t already held.
  if (m.channel_routing->routes_network) {
    t.discharge = m.outlet_volume_total;
    t.channels_take = m.sac_chan_inflow_total;
  }
}

using T = basin_terms;
// Each member that add_channel_terms sets has its row here, so a term added there needs a role
// here too.
constexpr basin_term_role channel_roles[] = {
    {&T::channels, basin_role::held},
    {&T::stream_sources, basin_role::entered},
    {&T::stream_sinks, basin_role::left},
    {&T::discharge, basin_role::left},
    {&T::channels_take, basin_role::left_less},
};

void add_channel_event(const model_state& m, event_terms& t) {
  t.channels_at_start = m.event_chan_volume_initial;
  t.lake_sources = m.lake_point_source_event;
  t.stream_sources = m.stream_point_source_event;
  // This reads the stored final volume and does not sum the channels again, so
  // take_final_channel_volume has to refresh it first.
  t.channels_at_end = m.chan_volume_final;
  t.lake_sinks = m.lake_point_sink_event;
  t.stream_sinks = m.stream_point_sink_event;
  if (m.channel_routing->routes_network) t.discharge = m.event_discharge_volume;
}

using E = event_terms;
// Storage at the start counts as entered and storage at the end as left, so no separate storage
// change is needed: 100 held plus 20 from sources matches 90 held plus 30 discharged.
constexpr event_term_role channel_event_roles[] = {
    {&E::channels_at_start, basin_role::entered},
    {&E::lake_sources, basin_role::entered},
    {&E::stream_sources, basin_role::entered},
    {&E::channels_at_end, basin_role::left},
    {&E::discharge, basin_role::left},
    {&E::lake_sinks, basin_role::left},
    {&E::stream_sinks, basin_role::left},
};

// Fills one part per call and leaves the other fields of t alone, using run totals where
// add_channel_event takes the event's own.
void add_channel_run_surface(const model_state& m, surface_part part, event_terms& t) {
  switch (part) {
    case surface_part::opened: t.channels_at_start = m.chan_volume_initial_run; break;
    case surface_part::closed: t.channels_at_end = m.chan_volume_final; break;
    case surface_part::passed:
      t.stream_sources = m.stream_point_source_total;
      t.stream_sinks = m.stream_point_sink_total;
      if (m.channel_routing->routes_network) t.discharge = m.outlet_volume_total;
      break;
  }
}

}  // namespace

const basin_books_entry channel_basin_books{&add_channel_terms, channel_roles, &add_channel_event, channel_event_roles,
                                            &add_channel_run_surface};

}  // namespace pluvo
