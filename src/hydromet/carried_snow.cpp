// The snow books and the albedo of a run that continues from its hotstarts.
#include "hydromet/carried_snow.hpp"

#include "record/model_state.hpp"

namespace pluvo {

// Lists the snow state that a hotstart carries, each item with the range it may hold, and reopens
// the run's snow volume from the pack taken up. The stores are added for long-term runs alone and
// refer to the model's own arrays and values by name. snow_entry ties this list to
// book_carried_snow, which sums the pack, so it needs the carried values to be in place first. The
// open event's two volumes are listed by a separate function.
void add_snow_stores(model_state& m, std::vector<carried_store>& s) {
  using carried::largest;
  using carried::value;
  if (!m.long_term) return;
  const int n = m.cell_count;
  // The first pair fixes the type for the whole list, so a vector of another element type needs
  // its own push_back. These are amounts of water, hence the lower limit of 0.
  for (auto [name, v] : {std::pair{"snow_swe", &m.snow_swe}, {"snow_depth", &m.snow_depth},
                         {"snow_melt_to_ov", &m.snow_melt_to_ov}, {"Wq", &m.Wq},
                         {"canopy_snow_load", &m.canopy_snow_load}})
    s.push_back(carried::cells(n, name, *v, 0.0, carried::most_water));
  // These take either sign, so the limits are just the widest finite range.
  for (auto [name, v] : {std::pair{"snow_density", &m.snow_density}, {"D_2", &m.D_2}, {"Wi", &m.Wi},
                         {"H_Val", &m.H_Val}, {"Snow_Accumulated_Hr", &m.Snow_Accumulated_Hr}})
    s.push_back(carried::cells(n, name, *v, -largest, largest));
  // The pack's temperatures and the air's before them, degrees C.
  for (auto [name, v] : {std::pair{"snow_temperature", &m.snow_temperature},
                         {"snow_prev_air_temp", &m.snow_prev_air_temp}, {"ATI_2", &m.ATI_2}})
    s.push_back(carried::cells(n, name, *v, carried::coldest_air, carried::warmest_air));
  s.push_back(carried::cells(n, "snow_no_infil_cell", m.snow_no_infil_cell, 0, 1));
  s.push_back(carried::cells(n, "melt_occurred", m.melt_occurred, 0, carried::most_count));
  s.push_back(carried::cells(n, "SNOW_PRECIP_6HR", m.SNOW_PRECIP_6HR, -largest, largest));
  s.push_back(carried::cells(n, "Melt_Waves", m.Melt_Waves, -largest, largest));
  s.push_back(carried::cells(n, "sn_stat", m.sn_stat, -largest, largest));
  s.push_back(carried::cells(n, "snap_pluvo_params", m.snap_pluvo_params, -largest, largest));
  s.push_back(carried::cells(n, "wave", m.wave, -largest, largest));
  s.push_back(value("snow_present", m.snow_present, 0, 1));
  s.push_back(value("melt_occurring", m.melt_occurring, 0, 1));
  s.push_back(value("melt_stepping_on", m.melt_stepping_on, 0, 1));
  s.push_back(value("melt_wave_count", m.melt_wave_count, 1, 6));
  s.push_back(value("snow_hours_accumulated", m.snow_hours_accumulated, 0.0, 1e6));
}

const carried_entry snow_entry{carried_part::soil, add_snow_stores, book_carried_snow};

// Unlike add_snow_stores, this does not depend on long_term. Both volumes share one ceiling,
// worked out from the watershed's area and its cells.
void add_snow_event_books(model_state& m, std::vector<carried_store>& s) {
  const double most = carried::most_volume(m.watershed_area, m.cell_count, m.cell_size);
  s.push_back(carried::held_volume("snow_volume_initial", m.snow_volume_initial, most));
  s.push_back(carried::held_volume("melt_volume", m.melt_volume, most));
}

// Cells count from 1, so snow_swe must have more than cell_count elements; otherwise the opening
// volume is left alone. Melt water is added where its array reaches the cell. Depths summing to
// 0.15 over cells of size 10 give 0.15 * 10 * 10 = 15.
void book_carried_snow(model_state& m) {
  if (!m.continuous_run_on || m.snow_swe.size() <= size_t(m.cell_count)) return;
  double held = 0.0;
  for (int k = 1; k <= m.cell_count; ++k)
    held += snow_water_held(m, size_t(k)) + (m.snow_melt_to_ov.size() > size_t(k) ? m.snow_melt_to_ov[size_t(k)] : 0.0);
  m.snow_volume_initial_run = held * m.cell_size * m.cell_size;
}

}  // namespace pluvo
