// The rain that reached the basin, the snow the canopies sublimated, and the snowpack's and the
// melt water's store, summed in cell order.
#include "hydromet/weather_basin_books.hpp"

#include "record/model_state.hpp"

namespace pluvo {

namespace {

// Each cell's water depth times the cell area gives a volume: 0.02 on a 10 by 10 cell adds 2.
// Cells count from 1, so the vector must hold cell_count + 1 entries; a shorter one, or no snow,
// gives 0.
double snow_water_now(const model_state& m) {
  const double area = m.cell_size * m.cell_size;
  double snow = 0.0;
  if (m.snow_present && m.snow_swe.size() > size_t(m.cell_count))
    for (int i = 1; i <= m.cell_count; ++i) snow += snow_water_held(m, size_t(i)) * area;
  return snow;
}

// Unlike the snow sum this does not ask for snow_present; the size of the vector alone decides.
double melt_water_now(const model_state& m) {
  const double area = m.cell_size * m.cell_size;
  double melt = 0.0;
  if (m.snow_melt_to_ov.size() > size_t(m.cell_count))
    for (int i = 1; i <= m.cell_count; ++i) melt += m.snow_melt_to_ov[size_t(i)] * area;
  return melt;
}

// The stores depend on the moment: saved volumes at the start and end, a fresh sum over the cells
// in between. At the start melt is left as the caller had it. The three running totals are set at
// every moment.
void add_weather_terms(const model_state& m, basin_moment at, basin_terms& t) {
  switch (at) {
    case basin_moment::start: t.snow = m.snow_volume_initial_run; break;
    case basin_moment::now:
      t.snow = snow_water_now(m);
      t.melt = melt_water_now(m);
      break;
    case basin_moment::end:
      t.snow = m.snow_volume_final;
      t.melt = m.melt_volume_final;
      break;
  }
  t.rain = m.rain_volume_total;
  t.sublimation = m.canopy_sublimation_total;
  t.calibration_taken = m.snow_calibration_taken;
}

using T = basin_terms;
constexpr basin_term_role weather_roles[] = {
    {&T::snow, basin_role::held},
    {&T::melt, basin_role::held},
    {&T::rain, basin_role::entered},
    {&T::sublimation, basin_role::left},
    {&T::calibration_taken, basin_role::left},
};

// The calibration counter runs through the whole run, so its value at the event's start is
// subtracted: 12 now and 9 then give 3. The sublimation has a counter of its own for the event.
void add_weather_event(const model_state& m, event_terms& t) {
  t.rain_to_surface = m.rain_to_overland_volume;
  t.snow_at_start = m.snow_volume_initial;
  t.melt = m.melt_volume;
  t.snow_at_end = m.snow_volume_final;
  t.melt_at_end = m.melt_volume_final;
  t.calibration_taken = m.snow_calibration_taken - m.snow_calibration_taken_start;
  t.sublimation = m.canopy_sublimation_event;
}

using E = event_terms;
// Here the stores are booked as flows: what lay there at the start counts as entered, what remains
// at the end as left.
constexpr event_term_role weather_event_roles[] = {
    {&E::rain_to_surface, basin_role::entered},
    {&E::snow_at_start, basin_role::entered},
    {&E::melt, basin_role::entered},
    {&E::snow_at_end, basin_role::left},
    {&E::melt_at_end, basin_role::left},
    {&E::calibration_taken, basin_role::left},
    {&E::sublimation, basin_role::left},
};

// Each part sets different fields, so calls for several parts can fill the same t without
// overwriting each other. The melt field is not set here.
void add_weather_run_surface(const model_state& m, surface_part part, event_terms& t) {
  switch (part) {
    case surface_part::opened: t.snow_at_start = m.snow_volume_initial_run; break;
    case surface_part::closed:
      t.snow_at_end = m.snow_volume_final;
      t.melt_at_end = m.melt_volume_final;
      break;
    // The run's rain, on the lakes and the snow too, and what left the snow on the trees and the cells.
    case surface_part::passed:
      t.rain_to_surface = m.rain_volume_total;
      t.calibration_taken = m.snow_calibration_taken;
      t.sublimation = m.canopy_sublimation_total;
      break;
  }
}

}  // namespace

// The entries go by position, each filling function followed by the table that gives its fields
// their roles. The extern declaration in the header gives this const object external linkage.
const basin_books_entry weather_basin_books{&add_weather_terms, weather_roles, &add_weather_event, weather_event_roles,
                                            &add_weather_run_surface};

}  // namespace pluvo
