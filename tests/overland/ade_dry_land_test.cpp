// ADE's face loops pass blocks of dry land by: the faces they set without the Manning law must
// be the law's own numbers, to the bit, or a flood's edge would move differently.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "overland/ade_scheme.hpp"
#include "overland_fixture.hpp"

namespace {

using pluvo_test::grid_spec;
using pluvo_test::make_overland_grid;

// A flood's edge on rough ground with retention: a wet patch in one corner, dry land beyond it
// (depths of +0 and -0), and scattered cells that hold water below the retention, just at it,
// or a trace above it, so that blocks of every kind (dry, wet, a dry block beside a wet one)
// meet the tests.
TEST(AdeDryLand, DryBlocksGetTheFacesTheLawGivesThem) {
  const int rows = 30, cols = 45;
  auto m = make_overland_grid(grid_spec{.rows = rows,
                                        .cols = cols,
                                        .dx = 20.0,
                                        .retention = 0.002,
                                        .elevation = [](int r, int c) { return 0.01 * c + 0.02 * r + 0.3 * ((r * 7 + c * 3) % 5); },
                                        .outlet_row = rows,
                                        .outlet_col = cols});
  m->ov_mann_exp = m->overland.dist_rough;
  const size_t size = size_t(m->cell_count) + 1;
  std::vector<double> h(size, 0.0);
  for (int i = 1; i <= m->cell_count; i++) {
    const int r = (i - 1) / cols + 1, c = (i - 1) % cols + 1;
    if (r <= 8 && c <= 12) h[size_t(i)] = 0.05 + 0.01 * ((r + c) % 4);
    if (i % 37 == 0) h[size_t(i)] = 0.001;         // below the retention
    if (i % 41 == 0) h[size_t(i)] = 0.002;         // at it
    if (i % 43 == 0) h[size_t(i)] = 0.002 + 1e-9;  // a trace above it
    if (i % 11 == 0 && h[size_t(i)] == 0.0) h[size_t(i)] = -0.0;
  }
  // A neighbour's water on a block's far edge only: the block's faces into it must be made.
  h[size_t(20 * cols + 17)] = 0.3;
  m->overland.ov_depth = h;
  pluvo::ade_view v = pluvo::make_ade_view(*m);
  ASSERT_TRUE(v.plain_sweeps());
  ASSERT_TRUE(v.dry_land);
  pluvo::ade_tiles tiles =
      pluvo::make_ade_tiles(m->cell_count, m->cell_row.data(), m->rightcon.data(), m->belowcon.data());
  tiles.x_runs = pluvo::make_offset_runs(m->cell_count, m->leftcon.data(), m->rightcon.data());
  tiles.y_runs = pluvo::make_offset_runs(m->cell_count, m->abovecon.data(), m->belowcon.data());
  std::vector<double> passed(size, 0.0), mean_with(size, 0.0);
  for (size_t i = 1; i < size; i++) {
    passed[i] = i % 3 == 0 ? 0.01 * double(i % 7) : 0.0;
    mean_with[i] = 0.001 * double(i % 5) - 0.002;
  }
  const pluvo::ade_tiles* with_runs = &tiles;
  for (const pluvo::ade_tiles* t : {static_cast<const pluvo::ade_tiles*>(nullptr), with_runs})
    for (bool x : {true, false})
      for (double transfer_time : {0.0, 0.5, 5.0})
        for (const double* mean : {static_cast<const double*>(nullptr), static_cast<const double*>(mean_with.data())}) {
          SCOPED_TRACE(testing::Message() << (t ? "runs" : "no runs") << (x ? " x " : " y ") << transfer_time
                                          << (mean ? " mean" : ""));
          v.tiles = t;
          v.passed_x = v.passed_y = transfer_time > 0.0 ? passed.data() : nullptr;
          std::vector<double> skipped(size, 7.0), made(size, 7.0);
          v.dry_land = true;
          pluvo::ade_fluxes(v, h.data(), skipped.data(), x, transfer_time, mean);
          v.dry_land = false;
          pluvo::ade_fluxes(v, h.data(), made.data(), x, transfer_time, mean);
          int moving = 0;
          for (size_t i = 1; i < size; i++) {
            EXPECT_EQ(std::memcmp(&skipped[i], &made[i], sizeof(double)), 0) << i << ' ' << skipped[i] << ' ' << made[i];
            moving += made[i] != 0.0;
          }
          EXPECT_GT(moving, 50);  // the wet patch's faces move water
        }
}

}  // namespace
