// The soil's water (the method's own store, the simple soil-moisture store or the Sacramento
// zones'), the water below its columns, and what it evaporated and let down, summed in cell order.
#include "soil/soil_basin_books.hpp"

#include "record/model_state.hpp"
#include "soil/soil_services.hpp"

namespace pluvo {

namespace {

// The infiltration method's own store or the simple soil-moisture store.
double soil_water_now(const model_state& m) {
  const double area = m.cell_size * m.cell_size;
  const size_t n = size_t(m.cell_count) + 1;
  double soil = 0.0;
  if (own_soil_water_m3(*m.infiltration, m, soil)) return soil;
  if (m.soil_moisture_accounting_on && m.sm_water_cell.size() >= n)
    for (int i = 1; i <= m.cell_count; ++i) soil += m.sm_water_cell[size_t(i)] / 100.0 * area;
  return soil + infiltrated_not_yet_stored(m);
}

// The ponded water the soil step has evaporated: the run's total and what the cells hold until an
// event's close or the run's end books it there (a continuation's total opens short of what its
// cells carry in).
double direct_evaporation_now(const model_state& m) {
  double cm = 0.0;
  for (int i = 1; i <= m.cell_count && size_t(i) < m.direct_evap_cell.size(); ++i) cm += m.direct_evap_cell[size_t(i)];
  return m.direct_evap_volume_total + cm / 100.0 * m.cell_size * m.cell_size;
}

// The Sacramento zones hold the soil's and the aquifer's water, the infiltrated water they have
// yet to take included; their evaporation, outflow and deep recharge are their own run figures (mm
// over the basin), and ponded water the soil step evaporated leaves the basin as it evaporates.
// Their books print the water the balance made as positive.
void add_zone_terms(const model_state& m, basin_moment at, basin_terms& t) {
  switch (at) {
    // The run's close parts the zones' water into the soil's and the groundwater's (the free water).
    case basin_moment::start: t.zones = m.soil_volume_initial_simple + m.gw_volume_initial; break;
    case basin_moment::now: t.zones = sac_subsurface_volume(m, m.watershed_area, m.cell_count); break;
    case basin_moment::end: t.zones = m.soil_volume_final + m.gw_volume_final; break;
  }
  const double a = m.watershed_area / 1000.0;
  t.evaporation = m.sac_aet_mm * a;
  t.direct_evaporation = direct_evaporation_now(m);
  t.sacramento_runoff = m.sac_runoff_mm * a;
  t.deep_recharge = m.sac_deep_recharge_mm * a;
  t.reports_water_made = 1.0;
}

void add_soil_terms(const model_state& m, basin_moment at, basin_terms& t) {
  if (m.sacramento_flag) return add_zone_terms(m, at, t);
  switch (at) {
    case basin_moment::start: t.soil = m.soil_volume_initial_simple; break;
    case basin_moment::now:
      t.soil = soil_water_now(m);
      t.below = water_below_the_columns(m);
      break;
    case basin_moment::end:
      t.soil = m.soil_volume_final;
      t.below = water_below_the_columns(m);
      break;
  }
  // With no store of its own the method's infiltrated water leaves the soil downward as it enters,
  // where no aquifer takes it.
  const bool passes_through = infiltrates(*m.infiltration) && !m.infiltration->holds_soil_water;
  t.soil_drainage = !m.gw_simulation_on && passes_through ? m.infil_volume_total : m.unsat_downward_volume;
  t.evaporation = m.evap_volume_total;
}

using T = basin_terms;
constexpr basin_term_role soil_roles[] = {
    {&T::zones, basin_role::held},
    {&T::soil, basin_role::held},
    {&T::below, basin_role::held},
    {&T::evaporation, basin_role::left},
    {&T::direct_evaporation, basin_role::left},
    {&T::sacramento_runoff, basin_role::left},
    {&T::deep_recharge, basin_role::left},
    {&T::soil_drainage, basin_role::left},
};

// The soil takes the surface's infiltrated water and gives back what exfiltrates. Where the
// surface pays the evaporation it is the event's; the Sacramento zones' and the Richards columns'
// evaporation leave the soil, of which only the ponded water the soil step evaporated was the
// surface's. The zones keep the infiltrated water inside the watershed; their outflow leaves it
// unless the channels take it.
void add_soil_event(const model_state& m, event_terms& t) {
  const bool soil_pays = m.sacramento_flag || !m.infiltration->evaporates_from_surface;
  t.exfiltration = m.exfiltrated_volume;
  t.subsurface_at_start = m.subsurface_volume_event_start;
  t.infiltration = m.infiltrated_volume;
  t.surface_evaporation = !m.infiltration->evaporates_from_surface && !m.sacramento_flag ? 0.0 : m.evap_volume_event;
  t.subsurface_at_end = m.subsurface_volume_event_end;
  if (m.sacramento_flag) {
    t.kept_in_zones = m.infiltrated_volume;
    if (!m.channel_routing->routes_network) t.zones_outflow = m.sac_baseflow_volume;
  }
  if (soil_pays) t.direct_evaporation = m.direct_evap_volume_event;
}

using E = event_terms;
constexpr event_term_role soil_event_roles[] = {
    {&E::exfiltration, basin_role::entered},
    {&E::subsurface_at_start, basin_role::entered},
    {&E::infiltration, basin_role::left},
    {&E::surface_evaporation, basin_role::left},
    {&E::subsurface_at_end, basin_role::left},
    {&E::kept_in_zones, basin_role::left_less},
    {&E::zones_outflow, basin_role::left},
    {&E::direct_evaporation, basin_role::left},
};

// Over the run the soil took the surface's infiltrated water and the ponded water its step
// evaporated, and gave back what exfiltrated.
void add_soil_run_surface(const model_state& m, surface_part part, event_terms& t) {
  if (part != surface_part::passed) return;
  t.exfiltration = m.exfiltrated_volume_total;
  t.infiltration = m.infil_volume_total;
  t.direct_evaporation = m.direct_evap_volume_total;
}

}  // namespace

const basin_books_entry soil_basin_books{&add_soil_terms, soil_roles, &add_soil_event, soil_event_roles,
                                         &add_soil_run_surface};

}  // namespace pluvo
