// The soil's water (the method's own store, the simple soil-moisture store or the Sacramento
// zones'), the water below its columns, and what it evaporated and let down, summed in cell order.
#include "soil/soil_basin_books.hpp"

#include "record/model_state.hpp"
#include "soil/soil_services.hpp"

namespace pluvo {

namespace {

// The infiltration method's own store, the simple soil-moisture store, or the Sacramento zones'
// subsurface water (soil and aquifer alike).
double soil_water_now(const model_state& m) {
  if (m.sacramento_flag) return sac_subsurface_volume(m, m.watershed_area, m.cell_count);
  const double area = m.cell_size * m.cell_size;
  const size_t n = size_t(m.cell_count) + 1;
  double soil = 0.0;
  if (own_soil_water_m3(*m.infiltration, m, soil)) return soil;
  if (m.soil_moisture_accounting_on && m.sm_water_cell.size() >= n)
    for (int i = 1; i <= m.cell_count; ++i) soil += m.sm_water_cell[size_t(i)] / 100.0 * area;
  return soil + infiltrated_not_yet_stored(m);
}

// Water that has left the columns' bottoms and that no book has taken yet (the aquifer's next
// step takes it): still the basin's, on its way down.
double water_below_the_columns(const model_state& m) {
  double cm = 0.0;
  for (int i = 1; i <= m.cell_count && size_t(i) < m.unsat_downward_flux.size(); ++i) cm += m.unsat_downward_flux[size_t(i)];
  return cm / 100.0 * m.cell_size * m.cell_size;
}

// The ponded water the soil step has evaporated: the run's total and what the cells hold until an
// event's close or the run's end books it there (a continuation's total opens short of what its
// cells carry in).
double direct_evaporation_now(const model_state& m) {
  double cm = 0.0;
  for (int i = 1; i <= m.cell_count && size_t(i) < m.direct_evap_cell.size(); ++i) cm += m.direct_evap_cell[size_t(i)];
  return m.direct_evap_volume_total + cm / 100.0 * m.cell_size * m.cell_size;
}

void add_soil_terms(const model_state& m, basin_moment at, basin_terms& t) {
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
  t.soil_drainage = m.unsat_downward_volume;
  // With no store of its own the method's infiltrated water leaves the soil downward as it enters.
  t.lost_below = infiltrates(*m.infiltration) && !m.infiltration->holds_soil_water ? m.infil_volume_total
                                                                                   : m.unsat_downward_volume;
  if (m.sacramento_flag) {
    // The zones' evaporation, outflow and deep recharge are their own run figures (mm over the basin).
    const double a = m.watershed_area / 1000.0;
    t.evaporation = m.sac_aet_mm * a;
    t.direct_evaporation = direct_evaporation_now(m);
    t.sacramento_runoff = m.sac_runoff_mm * a;
    t.deep_recharge = m.sac_deep_recharge_mm * a;
  } else {
    t.evaporation = m.evap_volume_total;
  }
}

}  // namespace

const basin_books_entry soil_basin_books{&add_soil_terms};

}  // namespace pluvo
