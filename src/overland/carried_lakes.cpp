// The lakes' and the BMP units' water in the hotstart companions, in full digits.
#include "overland/carried_lakes.hpp"

#include <utility>

#include "record/model_state.hpp"

namespace pluvo {

using namespace carried;

// Gathers the water that lakes and BMP units hold or have moved, as named stores with the range of
// values each may take. The add functions append to s, and the carried_entry constants tie them to
// the overland, channel or event part; the lakes' volume at an event's start has no entry here, so
// its caller places it. The overland lakes' opening volume is not among the stores:
// book_overland_lake_water sums it again from the lake records.
void add_overland_lake_stores(model_state& m, std::vector<carried_store>& s) {
  overland_state& o = m.overland;
  if (!m.overland_lake_map_flag) return;
  auto& lakes = o.overland_lake_records;
  carried_store levels;
  levels.name = "overland_lake";
  levels.width = 3;
  // One range serves level, volume and cell count alike, and a level may lie below 0, so the range
  // cannot keep a volume from going negative; set does that.
  levels.lo = -largest;
  levels.hi = largest;
  // Record 0 belongs to no lake, so entry e is lake e + 1: four records give three entries. The
  // lambdas hold a reference to the records, so the store must not outlive m.
  levels.entries = [&lakes] { return lakes.empty() ? size_t(0) : lakes.size() - 1; };
  // The records are never resized here; a count that does not match the lakes already set up is
  // refused.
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
  // A cell's value runs from 0 to the number of overland lakes.
  s.push_back(cells(m.cell_count, "oland_lake_new", o.oland_lake_new, 0.0, double(o.overland_lake_count)));
}

const carried_entry overland_lake_entry{carried_part::overland, add_overland_lake_stores, open_overland_lake_books};

void add_surface_event_books(model_state& m, std::vector<carried_store>& s) {
  overland_state& o = m.overland;
  const double most = most_volume(m.watershed_area, m.cell_count, m.cell_size);
  // These two restart from 0 in open_overland_event_books, so the figure itself is the event's.
  s.push_back(volume("event_ov_outflow_volume", o.event_ov_outflow_volume, most));
  s.push_back(volume("ov_point_source_volume", o.ov_point_source_volume, most));
  // These totals run on through events, so each goes with its mark from the event's start.
  // close_overland_event_books takes the difference: a total of 120 over a start of 100 books 20.
  s.push_back(since("ov_cleanup_since_event", o.ov_cleanup_volume_start, o.ov_cleanup_volume));
  s.push_back(since("ov_head_bound_loss_since_event", o.ov_head_bound_loss_start, o.ov_head_bound_loss));
  s.push_back(since("ov_head_bound_gain_since_event", o.ov_head_bound_gain_start, o.ov_head_bound_gain));
  s.push_back(since("ov_slope_bound_loss_since_event", o.ov_slope_bound_loss_start, o.ov_slope_bound_loss));
  s.push_back(since("ov_discharge_bound_gain_since_event", o.ov_discharge_bound_gain_start, o.ov_discharge_bound_gain));
  s.push_back(since("ov_discharge_bound_loss_since_event", o.ov_discharge_bound_loss_start, o.ov_discharge_bound_loss));
  s.push_back(
      since("ov_discharge_bound_unmet_since_event", o.ov_discharge_bound_unmet_start, o.ov_discharge_bound_unmet));
  s.push_back(since("lake_evap_since_event", o.lake_evap_volume_start, o.lake_evap_volume));
  // What the channel lakes took of the rain and exchanged with the land since the event began.
  s.push_back(held_volume("precip_to_lake_volume", m.lakes.precip_to_lake_volume, most));
  s.push_back(volume("ov_to_lake_volume", o.ov_to_lake_volume, most));
  s.push_back(volume("ov_from_lake_volume", o.ov_from_lake_volume, most));
  // What the BMP units took of the rain and the land and gave back since the event began.
  if (m.ov_BMP)
    for (auto [name, v] : {std::pair{"bmp_precip_volume", &o.bmp_precip_volume},
                           {"bmp_from_ov_volume", &o.bmp_from_ov_volume}, {"bmp_to_ov_volume", &o.bmp_to_ov_volume},
                           {"bmp_to_gw_volume", &o.bmp_to_gw_volume}})
      s.push_back(volume(name, *v, most));
}

const carried_entry surface_event_books_entry{carried_part::event, add_surface_event_books};

void add_lake_event_start_store(model_state& m, std::vector<carried_store>& s) {
  // start_lake_event_books sums this once as the event begins; the lakes' volumes move on
  // afterwards, so it cannot be had from them in mid-event.
  s.push_back(volume("lake_initial_volume", m.lakes.lake_initial_volume,
                     most_volume(m.watershed_area, m.cell_count, m.cell_size)));
}

void add_channel_lake_water_stores(model_state& m, std::vector<carried_store>& s) {
  if (!m.lakes_on || m.nlakes < 1) return;
  lake_state& l = m.lakes;
  // Lakes count from 1, and the lists have a place before the first and one after the last: 3
  // lakes make 5 places.
  const size_t n = size_t(m.nlakes) + 2;
  for (auto [name, v] : {std::pair{"lake_volume", &l.lake_volume}, {"prevlake_volume", &l.prevlake_volume},
                         {"lake_volume_last_chan", &l.lake_volume_last_chan}, {"lake_area", &l.lake_area},
                         {"cumulative_lake_evap", &l.cumulative_lake_evap}, {"lake_flooded_volume", &l.lake_flooded_volume}})
    s.push_back(list_of(n, name, *v, 0.0, 1e15));
  // Levels, and below them the exchanged volumes, may be negative, unlike the volumes and areas
  // above.
  s.push_back(list_of(n, "lake_elev", l.lake_elev, -1e5, 1e5));
  for (auto [name, v] : {std::pair{"lake_in_dv", &l.lake_in_dv}, {"lake_out_dv", &l.lake_out_dv},
                         {"lake_gw_in_dv", &l.lake_gw_in_dv}, {"lake_gw_out_dv", &l.lake_gw_out_dv}})
    s.push_back(list_of(n, name, *v, -1e15, 1e15));
}

namespace {

// The lakes' water rides in the channel companion.
const char* channel_lakes_not_carried(const model_state& m) {
  // Names the lakes only when there are some and neither hotstart flag is set; null means there is
  // nothing to report.
  return m.nlakes > 0 && !m.read_chan_hotstart_flag && !m.explic_hotstart_flag ? "the channel lakes" : nullptr;
}

}  // namespace

// Naming the members leaves the opening step, which overland_lake_entry fills, at its default.
const carried_entry channel_lake_water_entry{.part = carried_part::channel,
                                             .add = add_channel_lake_water_stores,
                                             .not_carried = channel_lakes_not_carried};

void add_bmp_stores(model_state& m, std::vector<carried_store>& s) {
  if (!m.ov_BMP) return;
  bmp_record& b = m.overland.BMP;
  // One place more than there are units, so 4 units carry 5 values.
  const size_t n = size_t(b.unit_count) + 1;
  s.push_back(list_of(n, "bmp_storage", b.storage, 0.0, 1e15));
  s.push_back(list_of(n, "bmp_soil_storage", b.soil_storage, 0.0, 1e15));
  s.push_back(value("bmp_water_present", m.overland.bmp_water_present, 0, 1));
  s.push_back(value("bmp_keep_stepping", m.overland.bmp_keep_stepping, 0, 1));
}

const carried_entry bmp_entry{carried_part::overland, add_bmp_stores};

void book_overland_lake_water(model_state& m) {
  // Starting from 0 lets this be called again after a take-up without counting the water twice;
  // lakes of 100 and 50 give 150 each time. The records must reach index overland_lake_count.
  m.overland.olake_volume_initial = 0.0;
  for (int j = 1; j <= m.overland.overland_lake_count; ++j)
    m.overland.olake_volume_initial += m.overland.overland_lake_records[size_t(j)].volume;
}

void open_overland_lake_books(model_state& m) {
  if (m.overland_lake_map_flag) book_overland_lake_water(m);
}

}  // namespace pluvo
