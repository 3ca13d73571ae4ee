// The lakes' and the BMP units' water in the hotstart companions, in full digits.
#include "overland/carried_lakes.hpp"

#include <utility>

#include "record/model_state.hpp"

namespace pluvo {

using namespace carried;

void add_channel_lake_water_stores(model_state& m, std::vector<carried_store>& s) {
  if (!m.lakes_on || m.nlakes < 1) return;
  lake_state& l = m.lakes;
  const size_t n = size_t(m.nlakes) + 2;
  for (auto [name, v] : {std::pair{"lake_volume", &l.lake_volume}, {"prevlake_volume", &l.prevlake_volume},
                         {"lake_volume_last_chan", &l.lake_volume_last_chan}, {"lake_area", &l.lake_area},
                         {"cumulative_lake_evap", &l.cumulative_lake_evap}, {"lake_flooded_volume", &l.lake_flooded_volume}})
    s.push_back(list_of(n, name, *v, 0.0, 1e15));
  s.push_back(list_of(n, "lake_elev", l.lake_elev, -1e5, 1e5));
  for (auto [name, v] : {std::pair{"lake_in_dv", &l.lake_in_dv}, {"lake_out_dv", &l.lake_out_dv}})
    s.push_back(list_of(n, name, *v, -1e15, 1e15));
}

void add_bmp_stores(model_state& m, std::vector<carried_store>& s) {
  if (!m.ov_BMP) return;
  bmp_record& b = m.overland.BMP;
  const size_t n = size_t(b.unit_count) + 1;
  s.push_back(list_of(n, "bmp_storage", b.storage, 0.0, 1e15));
  s.push_back(list_of(n, "bmp_soil_storage", b.soil_storage, 0.0, 1e15));
  s.push_back(value("bmp_water_present", m.overland.bmp_water_present, 0, 1));
  s.push_back(value("bmp_keep_stepping", m.overland.bmp_keep_stepping, 0, 1));
}

void book_overland_lake_water(model_state& m) {
  m.overland.olake_volume_initial = 0.0;
  for (int j = 1; j <= m.overland.overland_lake_count; ++j)
    m.overland.olake_volume_initial += m.overland.overland_lake_records[size_t(j)].volume;
}

}  // namespace pluvo
