#include <gtest/gtest.h>

#include <string>

#include "input/grid_fixture.hpp"
#include "overland/overland_water.hpp"

namespace {

// Whatever transfers a channel lake makes through the overland water calls, once they are booked
// its change of volume is its run inflow less its run outflow and evaporation: no call moves lake
// water unbooked. The run inflow holds the rain once, beside the other inflows of the event.
TEST(OverlandWater, EveryLakeTransferIsBookedOnce) {
  auto m = pluvo_test::new_model();
  m->cell_size = 10.0;
  pluvo::size_cell_water(*m, 2);
  m->overland.ov_depth[1] = 0.25;
  for (auto* v : {&m->lakes.lake_volume, &m->lakes.prevlake_volume, &m->lakes.lake_volume_last_chan,
                  &m->lakes.lake_in_dv, &m->lakes.lake_out_dv, &m->lakes.lake_flooded_volume,
                  &m->lakes.cumulative_lake_evap})
    v->assign(3, 0.0);
  pluvo::set_starting_lake_volume(*m, 1, 100.0);
  pluvo::rain_into_lake(*m, 1, 3.0);
  pluvo::lake_inflow(*m, 1, 7.0);
  pluvo::lake_outflow(*m, 1, 2.0);
  pluvo::lake_exchange(*m, 1, 4.0);
  pluvo::lake_exchange(*m, 1, -1.5);
  pluvo::lake_outlet_flow(*m, 1, 0.5, 10.0);   // 5 m3 out
  pluvo::lake_outlet_flow(*m, 1, -0.25, 4.0);  // 1 m3 in
  EXPECT_EQ(pluvo::cell_water_into_lake(*m, 1, 1), 25.0);
  EXPECT_EQ(m->overland.ov_depth[1], 0.0);
  const double evaporated = pluvo::lake_evaporation(*m, 1, 2.0);
  pluvo::book_lake_exchange(*m, 1);

  EXPECT_EQ(m->lakes.lake_volume[1], 129.5);
  EXPECT_EQ(m->lakes.lake_inflow_total, 40.0);
  EXPECT_EQ(m->overland.lake_outflow_volume, 8.5);
  EXPECT_EQ(evaporated, 2.0);
  EXPECT_EQ(m->lakes.lake_volume[1] - 100.0,
            m->lakes.lake_inflow_total - m->overland.lake_outflow_volume - m->lakes.cumulative_lake_evap[1]);
  EXPECT_EQ(m->lakes.lake_inflow_total, m->lakes.precip_to_lake_total + m->overland.ov_to_lake_volume);
  EXPECT_EQ(m->lakes.precip_to_lake_volume, 3.0);
  EXPECT_EQ(m->overland.ov_from_lake_volume, 8.5);
  EXPECT_EQ(m->lakes.lake_in_dv[1], 0.0);
  EXPECT_EQ(m->lakes.lake_out_dv[1], 0.0);
}

}  // namespace
