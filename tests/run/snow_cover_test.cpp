// The ground under a snowpack: covered whatever depth the pack's compaction has given it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "record/model_state.hpp"
#include "run/driver.hpp"
#include "run/scratch_dir.hpp"
#include "run/store_projects.hpp"
#include "run/whole_project.hpp"

namespace {

// The January snowfall comes in one step on bare ground, so the pack holds its water with no
// depth; on the mild days the pack stays until the 13th. Every hour it covers a cell, that cell
// neither evaporates nor warms above freezing: the night's frost stays in the ground below.
TEST(SnowCover, APackWithoutDepthStillCoversTheGround) {
  pluvo_test::scratch_dir dir;
  pluvo_test::write_strip_grid();
  const std::string cards = pluvo_test::store_projects::nwsrfs_winter();
  int covered_warm_hours = 0, depthless = 0;
  double warmest_covered = 0.0, most_demand = 0.0;
  pluvo::set_phase_observer([&](const char* phase, int, pluvo::model_state& m) {
    if (std::string(phase) != "update_soil_temperature" || m.ground_temp.empty()) return;
    if (!(std::fabs(m.et_last_time - m.cur_julian) < m.time_tolerance)) return;
    for (int i = 1; i <= m.cell_count; ++i) {
      if (!(m.snow_swe[size_t(i)] > 1e-16)) continue;
      if (m.snow_depth[size_t(i)] <= 1e-16) ++depthless;
      if (m.temper_gridded[size_t(i)] > 5.0) ++covered_warm_hours;
      warmest_covered = std::max(warmest_covered, m.ground_temp[size_t(i)] - 273.15);
      most_demand = std::max(most_demand, m.pot_et[size_t(i)]);
    }
  });
  const pluvo_test::project_result r = pluvo_test::run_project_cards(cards, 1);
  ASSERT_FALSE(r.stopped) << r.out;
  EXPECT_GT(depthless, 0);             // the fixture shows the depthless pack
  EXPECT_GT(covered_warm_hours, 6);    // under mild air
  EXPECT_LE(warmest_covered, 0.0);     // the ground below stays frozen
  EXPECT_EQ(most_demand, 0.0);         // and nothing evaporates through the pack
}

}  // namespace
