// The stores each family carries through a hotstart, named by the family, written in full digits
// and taken up only when every one of them fits this run and holds a value it can hold.
#include "run/carried_stores.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "common/error_state.hpp"
#include "channel/carried_channel.hpp"
#include "channel/carried_channel_sediment.hpp"
#include "groundwater/carried_aquifer.hpp"
#include "groundwater/carried_pipes.hpp"
#include "output/series_files.hpp"
#include "output/transport_summary.hpp"
#include "overland/carried_lakes.hpp"
#include "quality/carried_constituents.hpp"
#include "quality/carried_sediment.hpp"
#include "soil/carried_soil.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

using namespace carried;

// Entries 1..n of a per-cell array of the record.
template <class T>
carried_store cells(model_state& m, const char* name, std::vector<T>& v, double lo, double hi) {
  return carried::cells(m.cell_count, name, v, lo, hi);
}

// The hour's weather: it acts until the next hour's record is read.
void weather_stores(model_state& m, std::vector<carried_store>& s) {
  if (!m.long_term) return;
  for (auto [name, v] : {std::pair{"temper_gridded", &m.temper_gridded}, {"direct_gridded", &m.direct_gridded},
                         {"diffuse_gridded", &m.diffuse_gridded}, {"cloud_cover_gridded", &m.cloud_cover_gridded},
                         {"rh_gridded", &m.rh_gridded}, {"pres_gridded", &m.pres_gridded},
                         {"vel_gridded", &m.vel_gridded}, {"R_short", &m.R_short}, {"R_long", &m.R_long},
                         {"inc_solar_rad", &m.inc_solar_rad}, {"eff_temp_gridded", &m.eff_temp_gridded},
                         {"temper_gridded_sum", &m.temper_gridded_sum}, {"albedo_w_snow", &m.albedo_w_snow}})
    s.push_back(cells(m, name, *v, -largest, largest));
  s.push_back(cells(m, "Hours_Since_Snow", m.Hours_Since_Snow, 0, most_count));
  s.push_back(cells(m, "shade_by_hour", m.shade_by_hour, 0, 1));
  s.push_back(list("Gage_XYZ_Lev_P_rh_c_w_t_qh", m.Gage_XYZ_Lev_P_rh_c_w_t_qh, -largest, largest));
  s.push_back(list("El_T_P_e_es_LR", m.El_T_P_e_es_LR, -largest, largest));
  for (auto [name, v] : {std::pair{"hmet_temperature", &m.hmet_temperature}, {"hmet_rh", &m.hmet_rh},
                         {"hmet_wind_speed", &m.hmet_wind_speed}, {"hmet_direct_rad", &m.hmet_direct_rad},
                         {"hmet_diffuse_rad", &m.hmet_diffuse_rad}, {"hmet_cloud_cover", &m.hmet_cloud_cover},
                         {"hmet_pressure", &m.hmet_pressure}, {"solar_declination", &m.solar_declination},
                         {"daily_radiation_index", &m.daily_radiation_index},
                         {"max_daily_radiation_index", &m.max_daily_radiation_index}, {"dalr_value", &m.dalr_value},
                         {"aet_avg", &m.aet_avg}, {"avg_surface_moisture", &m.avg_surface_moisture},
                         {"avg_infil_rate", &m.avg_infil_rate}, {"avg_unsat_flux", &m.avg_unsat_flux}})
    s.push_back(value(name, *v, -largest, largest));
  s.push_back(evaporation_since_hour(m));
  s.push_back(cells(m, "icep_dep", m.icep_dep, 0.0, most_water));
  s.push_back(value("hmet_day_of_year", m.hmet_day_of_year, 0, 366));
  s.push_back(value("albedo_hour_count", m.albedo_hour_count, 0, most_count));
}

// The snowpack of every snow model and band, the water in and under it, and its clock.
void snow_stores(model_state& m, std::vector<carried_store>& s) {
  if (!m.long_term) return;
  for (auto [name, v] : {std::pair{"snow_swe", &m.snow_swe}, {"snow_depth", &m.snow_depth},
                         {"snow_melt_to_ov", &m.snow_melt_to_ov}, {"Wq", &m.Wq},
                         {"canopy_snow_load", &m.canopy_snow_load}})
    s.push_back(cells(m, name, *v, 0.0, most_water));
  for (auto [name, v] : {std::pair{"snow_density", &m.snow_density}, {"snow_temperature", &m.snow_temperature},
                         {"snow_prev_air_temp", &m.snow_prev_air_temp}, {"ATI_2", &m.ATI_2}, {"D_2", &m.D_2},
                         {"Wi", &m.Wi}, {"H_Val", &m.H_Val}, {"Snow_Accumulated_Hr", &m.Snow_Accumulated_Hr}})
    s.push_back(cells(m, name, *v, -largest, largest));
  s.push_back(cells(m, "snow_no_infil_cell", m.snow_no_infil_cell, 0, 1));
  s.push_back(cells(m, "melt_occurred", m.melt_occurred, 0, most_count));
  s.push_back(cells(m, "SNOW_PRECIP_6HR", m.SNOW_PRECIP_6HR, -largest, largest));
  s.push_back(cells(m, "Melt_Waves", m.Melt_Waves, -largest, largest));
  s.push_back(cells(m, "sn_stat", m.sn_stat, -largest, largest));
  s.push_back(cells(m, "snap_pluvo_params", m.snap_pluvo_params, -largest, largest));
  s.push_back(cells(m, "wave", m.wave, -largest, largest));
  s.push_back(value("snow_present", m.snow_present, 0, 1));
  s.push_back(value("melt_occurring", m.melt_occurring, 0, 1));
  s.push_back(value("melt_stepping_on", m.melt_stepping_on, 0, 1));
  s.push_back(value("melt_wave_count", m.melt_wave_count, 1, 6));
  s.push_back(value("snow_hours_accumulated", m.snow_hours_accumulated, 0.0, 1e6));
}

// The lumped models' stores and the marks of the infiltration they have taken.
void lumped_stores(model_state& m, std::vector<carried_store>& s) {
  if (!m.sacramento_file.empty()) {
    s.push_back(fixed("sac_params", m.sac_params, 0.0, most_water));
    s.push_back(value("sac_pbase", m.sac_pbase, 0.0, most_water));
    s.push_back(value("sac_step_count", m.sac_step_count, 0, most_count));
    s.push_back(value("sac_infil_mark", m.sac_infil_mark, -largest, largest));
    s.push_back(value("sac_infil_depth_sum", m.sac_infil_depth_sum, -largest, largest));
  }
  if (!m.conceptual_gw_file.empty()) {
    s.push_back(list("cgw_params", m.cgw_params, -largest, largest));
    s.push_back(value("cgw_step_count", m.cgw_step_count, 0, most_count));
    s.push_back(value("cgw_infil_mark", m.cgw_infil_mark, -largest, largest));
    s.push_back(value("cgw_infil_depth_sum", m.cgw_infil_depth_sum, -largest, largest));
  }
}

// The level and volume of each overland lake and the cells it covers now.
void overland_lake_stores(model_state& m, std::vector<carried_store>& s) {
  overland_state& o = m.overland;
  if (!m.overland_lake_map_flag) return;
  auto& lakes = o.overland_lake_records;
  carried_store levels;
  levels.name = "overland_lake";
  levels.width = 3;
  levels.lo = -largest;
  levels.hi = largest;
  levels.entries = [&lakes] { return lakes.empty() ? size_t(0) : lakes.size() - 1; };
  levels.make = [&lakes](size_t entries) { return entries + 1 == lakes.size(); };
  levels.get = [&lakes](size_t e, int k) {
    const overland_lake_record& l = lakes[e + 1];
    return k == 0 ? l.wse : k == 1 ? l.volume : double(l.lake_cell_count);
  };
  levels.set = [&lakes](size_t e, int k, double x) {
    overland_lake_record& l = lakes[e + 1];
    if (k == 0) l.wse = x;
    else if (k == 1) l.volume = x < 0.0 ? 0.0 : x;
    else l.lake_cell_count = int32_t(x);
  };
  s.push_back(levels);
  s.push_back(cells(m, "oland_lake_new", o.oland_lake_new, 0.0, double(o.overland_lake_count)));
}

// The nutrients that left through the outlet since the nutrient files' last line, g, which the
// continuation's first line reports with its own.
void nutrient_outlet_stores(model_state& m, std::vector<carried_store>& s) {
  if (!m.tvx_state || m.first_type2_constituent < 1) return;
  carried_store unwritten;
  unwritten.name = "tvx_outlet_mass_unwritten";
  unwritten.width = 9;
  unwritten.lo = 0.0;  // mass only leaves through the outlet
  unwritten.hi = most_mass;
  unwritten.entries = [] { return size_t(1); };
  unwritten.make = [](size_t entries) { return entries == 1; };
  unwritten.get = [&m](size_t, int k) { return tvx_outlet_mass_unwritten(m, k); };
  unwritten.set = [&m](size_t, int k, double x) { carry_tvx_outlet_mass_unwritten(m, k, x); };
  s.push_back(unwritten);
}

}  // namespace

std::vector<carried_store> companion_stores(model_state& m, carried_part part) {
  using adder = void (*)(model_state&, std::vector<carried_store>&);
  // Each part's families, in the order their stores are written.
  static constexpr adder soil[] = {weather_stores, snow_stores, add_soil_column_stores, lumped_stores};
  static constexpr adder soil_late[] = {add_soil_constituent_stores, add_nutrient_stores, add_aquifer_stores};
  static constexpr adder overland[] = {overland_lake_stores, add_bmp_stores};
  static constexpr adder overland_late[] = {add_overland_constituent_stores, add_overland_sediment_stores,
                                            add_pipe_network_stores, nutrient_outlet_stores};
  static constexpr adder channel[] = {add_channel_node_stores, add_channel_lake_water_stores,
                                      add_channel_lake_cell_stores, add_channel_constituent_stores,
                                      add_channel_sediment_stores, add_suspended_sediment_stores};
  const std::span<const adder> adders = part == carried_part::soil            ? std::span<const adder>(soil)
                                        : part == carried_part::soil_late     ? std::span<const adder>(soil_late)
                                        : part == carried_part::overland      ? std::span<const adder>(overland)
                                        : part == carried_part::overland_late ? std::span<const adder>(overland_late)
                                                                              : std::span<const adder>(channel);
  std::vector<carried_store> s;
  for (adder add : adders) add(m, s);
  return s;
}

void book_carried_late_stores(model_state& m) {
  // The constituents sorbed to the sediment the take-up brought open the books too, as the final
  // books count them (none at a run's own start).
  std::vector<double> sorbed(size_t(std::max(m.num_constituents, 0)) + 1, 0.0);
  for (int k = 1; m.sediment_contam && k <= m.num_constituents; ++k) sorbed[size_t(k)] = sorbed_constituent_mass(m, k);
  book_carried_constituents(m, sorbed);
  book_carried_aquifer(m);
  book_carried_pipe_networks(m);
  if (m.chan_explic_on) book_channel_water(m);
  book_channel_lake_water(m);
  book_carried_overland_sediment(m);
  book_carried_channel_sediment(m);
}

bool companion_value_holds(const std::string& path, const char* field, double value, double lo, double hi) {
  if (value >= lo && value <= hi) return true;
  stop_run("Error: the hotstart state %s gives %s the value %g; it must be a number from %g to %g.\n", path.c_str(),
           field, value, lo, hi);
  return false;
}

void write_carried_stores(std::FILE* f, const std::vector<carried_store>& stores) {
  for (const carried_store& s : stores) {
    const size_t entries = s.entries();
    if (entries == 0 || s.width < 1) continue;  // never started in this run: the continuation starts it as usual
    std::fprintf(f, "STORE %s %zu %d\n", s.name.c_str(), entries, s.width);
    for (size_t e = 0; e < entries; ++e) {
      for (int k = 0; k < s.width; ++k) std::fprintf(f, k ? " %.17g" : "%.17g", s.get(e, k));
      std::fputc('\n', f);
    }
  }
}

bool take_up_carried_stores(const std::string& path, const stored_set& held, std::vector<carried_store> stores,
                            std::string& why, std::string& missing) {
  // Every layout first: a companion of another project gives nothing.
  for (carried_store& s : stores) {
    const auto it = held.find(s.name);
    if (it == held.end()) continue;
    if (it->second.width != s.width || !s.make(it->second.entries)) {
      why = "its " + s.name + " differs from this project's";
      return false;
    }
  }
  for (const carried_store& s : stores) {
    const auto it = held.find(s.name);
    if (it == held.end()) continue;
    for (double x : it->second.values)
      if (!companion_value_holds(path, s.name.c_str(), x, s.lo, s.hi)) return false;
  }
  for (const carried_store& s : stores) {
    const auto it = held.find(s.name);
    if (it == held.end()) {
      if (s.entries() > 0) missing += (missing.empty() ? "" : ", ") + s.name;
      continue;
    }
    const stored_values& v = it->second;
    for (size_t e = 0; e < v.entries; ++e)
      for (int k = 0; k < v.width; ++k) s.set(e, k, v.values[e * size_t(v.width) + size_t(k)]);
  }
  return true;
}

}  // namespace pluvo
