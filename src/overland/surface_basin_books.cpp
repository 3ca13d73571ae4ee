// The surface's water and the lakes' (channel lakes and overland lakes), summed in cell and lake
// order, with what its point sources, boundaries, pumps, BMPs and lakes passed across the basin's
// edge.
#include "overland/surface_basin_books.hpp"

#include "output/end_event.hpp"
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

void add_surface_terms(const model_state& m, basin_moment at, basin_terms& t) {
  const overland_state& o = m.overland;
  switch (at) {
    case basin_moment::start:
      t.surface = m.ov_volume_initial;
      t.lakes = m.lake_volume_initial_run;
      // The initial surface volume leaves the overland lakes' cells out; the final counts them.
      t.overland_lakes = m.overland_lake_map_flag ? o.olake_volume_initial : 0.0;
      break;
    case basin_moment::now:
      t.surface = surface_water_now(m);
      t.lakes = lake_water_now(m);
      break;
    case basin_moment::end:
      t.surface = m.surface_volume_final;
      t.lakes = m.lake_volume_final;
      break;
  }
  t.surface_sources = o.ov_point_source_total;
  t.cleanup = o.ov_cleanup_volume;
  if (m.ov_boundary || m.ov_boundary2_on || m.ov_pump_flag) {
    t.boundary_gain = o.ov_discharge_bound_gain + o.ov_head_bound_gain;
    t.boundary_loss = o.ov_slope_bound_loss + o.ov_head_bound_loss + o.ov_discharge_bound_loss;
  }
  t.lake_evaporation = o.lake_evap_volume;
  t.bmp_to_surface = o.bmp_to_ov_total;
  t.bmp_out = o.bmp_precip_total + o.bmp_from_ov_total - o.bmp_to_gw_total;
  t.bmp_to_aquifer = o.bmp_to_gw_total;
  // Without channel routing the water leaves the basin at the surface's outlet.
  if (!m.channel_routing->routes_network) t.discharge = o.total_discharge_volume;
}

}  // namespace

const basin_books_entry surface_basin_books{&add_surface_terms};

}  // namespace pluvo
