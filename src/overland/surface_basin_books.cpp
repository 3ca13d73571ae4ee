// The surface's water and the lakes' (channel lakes and overland lakes), summed in cell and lake
// order, with what its point sources, boundaries, pumps, BMPs and lakes passed across the basin's
// edge.
#include "overland/surface_basin_books.hpp"

#include "output/end_event.hpp"
#include "overland/bmps.hpp"
#include "record/model_state.hpp"

namespace pluvo {

double surface_water_now(const model_state& m) {
  const double area = m.cell_size * m.cell_size;
  const size_t n = size_t(m.cell_count) + 1;
  double surface = 0.0;
  for (int i = 1; i <= m.cell_count; ++i) {
    if (in_channel_lake(m, i)) continue;
    if (in_overland_lake(m, i)) surface += overland_lake_cell_water(m, i, area);
    else if (m.overland.ov_depth.size() >= n) surface += m.overland.ov_depth[size_t(i)] * area * open_share(m, i);
  }
  return surface;
}

namespace {

double lake_water_now(const model_state& m) {
  double lakes = 0.0;
  if (m.lakes_on)
    for (int l = 1; l <= m.nlakes && size_t(l) < m.lakes.lake_volume.size(); ++l) lakes += m.lakes.lake_volume[size_t(l)];
  return lakes;
}

// The surface's figures over the run (its rain is the weather's): the run's surface books and
// the whole-system balance take them.
void add_surface_run(const model_state& m, surface_part part, event_terms& t) {
  const overland_state& o = m.overland;
  switch (part) {
    case surface_part::opened:
      t.surface_at_start = m.ov_volume_initial;
      t.lakes_at_start = m.lake_volume_initial_run;
      t.overland_lakes_at_start = m.overland_lake_map_flag ? o.olake_volume_initial : 0.0;
      return;
    case surface_part::closed:
      t.surface_at_end = m.surface_volume_final;
      t.lakes_at_end = m.lake_volume_final;
      return;
    case surface_part::passed: break;
  }
  t.surface_sources = o.ov_point_source_total;
  if (m.ov_boundary || m.ov_boundary2_on || m.ov_pump_flag) {
    t.discharge_boundary_gain = o.ov_discharge_bound_gain;
    t.head_boundary_gain = o.ov_head_bound_gain;
    t.slope_boundary_loss = o.ov_slope_bound_loss;
    t.head_boundary_loss = o.ov_head_bound_loss;
    t.discharge_boundary_loss = o.ov_discharge_bound_loss;
  }
  if (m.ov_BMP) {
    t.bmp_to_surface = o.bmp_to_ov_total;
    t.bmp_out = o.bmp_precip_total + o.bmp_from_ov_total;
  }
  t.cleanup = o.ov_cleanup_volume;
  t.lake_evaporation = o.lake_evap_volume;
  if (!m.channel_routing->routes_network) t.discharge = o.total_discharge_volume;
}

void add_surface_terms(const model_state& m, basin_moment at, basin_terms& t) {
  // The run's own figures, which its surface books take too.
  event_terms run;
  for (surface_part part : {surface_part::opened, surface_part::closed, surface_part::passed})
    add_surface_run(m, part, run);
  switch (at) {
    case basin_moment::start:
      t.surface = run.surface_at_start;
      t.lakes = run.lakes_at_start;
      t.overland_lakes = run.overland_lakes_at_start;
      break;
    case basin_moment::now:
      t.surface = surface_water_now(m);
      t.lakes = lake_water_now(m);
      break;
    case basin_moment::end:
      t.surface = run.surface_at_end;
      t.lakes = run.lakes_at_end;
      break;
  }
  t.surface_sources = run.surface_sources;
  t.cleanup = run.cleanup;
  t.boundary_gain = run.discharge_boundary_gain + run.head_boundary_gain;
  t.boundary_loss = run.slope_boundary_loss + run.head_boundary_loss + run.discharge_boundary_loss;
  t.lake_evaporation = run.lake_evaporation;
  if (m.ov_BMP) {
    t.bmp_to_surface = run.bmp_to_surface;
    // The units' water is outside the basin's stores: all they take leaves the surface, and what
    // percolates below them comes back into the basin where it joins the soil's bottom water (the
    // soil's and the aquifer's books carry it from there); elsewhere it has left.
    t.bmp_out = run.bmp_out;
    if (bmp_percolation_joins_soil(m)) t.bmp_let_down = m.overland.bmp_to_gw_total;
  }
  // Without channel routing the water leaves the basin at the surface's outlet.
  t.discharge = run.discharge;
}

using T = basin_terms;
constexpr basin_term_role surface_roles[] = {
    {&T::surface, basin_role::held},
    {&T::lakes, basin_role::held},
    {&T::overland_lakes, basin_role::held},
    {&T::surface_sources, basin_role::entered},
    {&T::boundary_gain, basin_role::entered},
    {&T::bmp_to_surface, basin_role::entered},
    {&T::cleanup, basin_role::entered},
    {&T::discharge, basin_role::left},
    {&T::boundary_loss, basin_role::left},
    {&T::lake_evaporation, basin_role::left},
    {&T::bmp_out, basin_role::left},
    {&T::bmp_let_down, basin_role::left_less},
};

void add_surface_event(const model_state& m, event_terms& t) {
  const overland_state& o = m.overland;
  t.rain_to_lakes = m.lakes.precip_to_lake_volume;
  t.surface_at_start = m.event_ov_volume_initial;
  t.lakes_at_start = m.lakes.lake_initial_volume;
  t.surface_sources = o.ov_point_source_volume;
  t.head_boundary_gain = o.ov_head_bound_gain_event;
  t.discharge_boundary_gain = o.ov_discharge_bound_gain_event;
  t.cleanup = o.ov_cleanup_volume_event;
  t.surface_at_end = m.surface_volume_final;
  t.lakes_at_end = m.lake_volume_final;
  t.head_boundary_loss = o.ov_head_bound_loss_event;
  t.slope_boundary_loss = o.ov_slope_bound_loss_event;
  t.lake_evaporation = o.lake_evap_volume_event;
  t.discharge_boundary_loss = o.ov_discharge_bound_loss_event;
  if (m.ov_BMP) {
    t.bmp_to_surface = o.bmp_to_ov_volume;
    t.bmp_out = o.bmp_precip_volume + o.bmp_from_ov_volume;
  }
  if (!m.channel_routing->routes_network) t.discharge = m.event_discharge_volume;
}

using E = event_terms;
constexpr event_term_role surface_event_roles[] = {
    {&E::rain_to_lakes, basin_role::entered},
    {&E::surface_at_start, basin_role::entered},
    {&E::lakes_at_start, basin_role::entered},
    {&E::overland_lakes_at_start, basin_role::entered},
    {&E::surface_sources, basin_role::entered},
    {&E::head_boundary_gain, basin_role::entered},
    {&E::discharge_boundary_gain, basin_role::entered},
    {&E::cleanup, basin_role::entered},
    {&E::bmp_to_surface, basin_role::entered},
    {&E::surface_at_end, basin_role::left},
    {&E::lakes_at_end, basin_role::left},
    {&E::head_boundary_loss, basin_role::left},
    {&E::slope_boundary_loss, basin_role::left},
    {&E::lake_evaporation, basin_role::left},
    {&E::discharge_boundary_loss, basin_role::left},
    {&E::bmp_out, basin_role::left},
    {&E::discharge, basin_role::left},
};

}  // namespace

const basin_books_entry surface_basin_books{&add_surface_terms, surface_roles, &add_surface_event, surface_event_roles,
                                            &add_surface_run};

}  // namespace pluvo
