// The stores each family carries through a hotstart, named by the family, written in full digits
// and taken up only when every one of them fits this run and holds a value it can hold.
#include "run/carried_stores.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/error_state.hpp"
#include "common/julian.hpp"
#include "common/text_numbers.hpp"
#include "channel/carried_channel.hpp"
#include "channel/carried_channel_sediment.hpp"
#include "groundwater/carried_aquifer.hpp"
#include "groundwater/carried_pipes.hpp"
#include "hydromet/carried_snow.hpp"
#include "hydromet/carried_weather.hpp"
#include "output/carried_maps.hpp"
#include "output/family_outputs.hpp"
#include "output/linknode_series.hpp"
#include "output/series_files.hpp"
#include "overland/carried_lakes.hpp"
#include "overland/carried_surface.hpp"
#include "quality/carried_constituents.hpp"
#include "quality/carried_sediment.hpp"
#include "run/hotstart_event_books.hpp"
#include "soil/carried_soil.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// Every family's entries, in the order the companions hold their stores; each family names its
// own stores (what they hold, their layout and the values they can hold), the part of the
// companions they ride in and the books they open, in its folder. The books open in this order
// too: the soil constituents' first of the late parts, as they measure the sediment the take-up
// brought before another family's books move it.
constexpr const carried_entry* family_entries[] = {
    &event_cycle_books_entry,
    &rain_event_books_entry,
    &surface_event_books_entry,
    &channel_event_books_entry,
    &soil_event_books_entry,
    &aquifer_event_books_entry,
    &quality_clock_entry,
    &weather_entry,
    &hour_evaporation_entry,
    &weather_day_entry,
    &snow_entry,
    &soil_column_entry,
    &lumped_entry,
    &soil_constituent_entry,
    &nutrient_entry,
    &aquifer_entry,
    &recharge_map_entry,
    &overland_lake_entry,
    &bmp_entry,
    &surface_maximum_entry,
    &surface_flag_entry,
    &wetland_entry,
    &map_number_entry,
    &overland_constituent_entry,
    &overland_sediment_entry,
    &pipe_network_entry,
    &pipe_series_entry,
    &nutrient_outlet_entry,
    &segment_flux_entry,
    &channel_node_entry,
    &channel_maximum_entry,
    &channel_lake_water_entry,
    &channel_lake_cell_entry,
    &channel_constituent_entry,
    &channel_sediment_entry,
    &suspended_sediment_entry,
    &stream_series_entry,
    &event_constituent_books_entry,
};

}  // namespace

std::vector<carried_store> companion_stores(model_state& m, carried_part part) {
  std::vector<carried_store> s;
  for (const carried_entry* e : family_entries)
    if (e->part == part && e->add) e->add(m, s);
  return s;
}

void open_carried_books(model_state& m, bool late) {
  for (const carried_entry* e : family_entries)
    if (late_part(e->part) == late && e->open_books) e->open_books(m);
}

void say_part_taken_up(const model_state& m, carried_part part, const std::string& path,
                       const std::vector<std::string>& given) {
  for (const carried_entry* e : family_entries)
    if (e->part == part && e->taken_up) e->taken_up(m, path, given);
}

std::string stores_not_carried(const model_state& m) {
  std::string list;
  for (const carried_entry* e : family_entries)
    if (const char* name = e->not_carried ? e->not_carried(m) : nullptr)
      list += (list.empty() ? "" : ", ") + std::string(name);
  return list;
}

bool companion_value_holds(const std::string& path, const char* field, double value, double lo, double hi) {
  if (value >= lo && value <= hi) return true;
  stop_run("Error: the hotstart state %s gives %s the value %g; it must be a number from %g to %g.\n", path.c_str(),
           field, value, lo, hi);
  return false;
}

date_said::date_said(double julian) {
  const double first = julian_date(first_calendar_year, 1, 1, 0, 0, 0.0);
  const double last = julian_date(last_calendar_year, 12, 31, 0, 0, 0.0);
  if (!(julian >= first && julian <= last)) {
    std::snprintf(text, sizeof text, "%g", julian);
    return;
  }
  int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
  double seconds = 0.0;
  calendar_from_julian(julian + 0.5 / 86400.0, year, month, day, hour, minute, seconds);
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", int(year), int(month), int(day), int(hour),
                int(minute), int(seconds));
}

bool companion_date_holds(const std::string& path, const char* field, double julian, double lo, double hi) {
  if (julian >= lo && julian <= hi) return true;
  const date_said v(julian), from(lo), to(hi);
  stop_run("Error: the hotstart state %s gives %s the time %s; it must be a time from %s to %s.\n", path.c_str(),
           field, v.text, from.text, to.text);
  return false;
}

void write_carried_entries(checked_file& f, const carried_store& s, size_t entries) {
  for (size_t e = 0; e < entries; ++e) {
    for (int k = 0; k < s.width; ++k) write_family_output(f, k ? " %.17g" : "%.17g", s.get(e, k));
    write_family_output(f, "\n");
  }
}

void write_carried_stores(checked_file& f, const std::vector<carried_store>& stores) {
  for (const carried_store& s : stores) {
    const size_t entries = s.entries();
    if (entries == 0 || s.width < 1) continue;  // never started in this run: the continuation starts it as usual
    write_family_output(f, "STORE %s %zu %d\n", s.name.c_str(), entries, s.width);
    write_carried_entries(f, s, entries);
  }
}

bool carried_values_hold(const std::string& path, const carried_store& s, const std::vector<double>& values) {
  const size_t w = size_t(s.width < 1 ? 1 : s.width);
  for (size_t j = 0; j < values.size(); ++j) {
    if (s.nought_unset && values[j] == 0.0) continue;
    const auto [lo, hi] = s.range(j / w);
    const bool holds = s.dated ? companion_date_holds(path, s.name.c_str(), values[j], lo, hi)
                               : companion_value_holds(path, s.name.c_str(), values[j], lo, hi);
    if (!holds) return false;
    // A count, an index or a stage of 2.5 would be taken as 2 without a word.
    if (s.whole && values[j] != std::floor(values[j])) {
      stop_run("Error: the hotstart state %s gives %s the value %s; it must be a whole number from %g to %g.\n",
               path.c_str(), s.name.c_str(), exact_text(values[j]).c_str(), lo, hi);
      return false;
    }
  }
  return true;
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
    if (it != held.end() && !carried_values_hold(path, s, it->second.values)) return false;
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
