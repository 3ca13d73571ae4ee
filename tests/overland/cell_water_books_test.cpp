// The overland family's own books of the cells' ponded water: whatever the rain, the soil, the
// evaporation and the streams move through its cell calls is booked on a term, so at every phase
// of a whole run the water on the cells is what the books put there less what the routing let
// out of the outlet.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "channel/strip_channel.hpp"
#include "record/model_state.hpp"
#include "run/driver.hpp"
#include "run/scratch_dir.hpp"
#include "run/whole_project.hpp"
#include "soil/long_term_project.hpp"

namespace {

using pluvo::model_state;
using pluvo_test::write_file;

// The 64 x 64 basin of write_corner_basin, every cell holding the value.
std::string basin_map(const char* value) {
  std::string map = "north: 30\nsouth: -610\neast: 640\nwest: 0\nrows: 64\ncols: 64\n";
  for (int r = 0; r < 64; ++r) {
    for (int c = 0; c < 64; ++c) map += std::string(c ? " " : "") + value;
    map += "\n";
  }
  return map;
}

// The water on the cells, what the cell books hold (closed, open per cell and open as block
// sums; a term's per-cell book exists from its first write) and what the routing let out, all m3.
struct cell_water {
  double stored = 0.0, booked = 0.0, routed_out = 0.0;
};

cell_water measure(const model_state& m) {
  cell_water w;
  const double area = m.cell_size * m.cell_size;
  for (int c = 1; c <= m.cell_count; ++c) w.stored += m.overland.ov_depth[size_t(c)] * pluvo::open_share(m, c) * area;
  for (size_t t = 0; t < size_t(pluvo::cell_water_term_count); ++t) {
    w.booked += m.overland.cell_water_booked[t] + m.overland.cell_water_in_blocks[t] * area;
    if (m.overland.cell_water_moved[t].empty()) continue;
    for (int c = 1; c <= m.cell_count; ++c)
      w.booked += m.overland.cell_water_moved[t][size_t(c)] * pluvo::open_share(m, c) * area;
  }
  w.routed_out = m.overland.total_discharge_volume - m.overland.ov_cleanup_volume;
  return w;
}

struct books_seen {
  bool started = false;
  cell_water first;
  double worst = 0.0;  // m3: the largest gap between the water on the cells and the books
  std::array<double, pluvo::cell_water_term_count> booked{};
  std::array<size_t, pluvo::cell_water_term_count> book_cells{};  // cells a term's per-cell book holds
};

// Follows a run phase by phase, from the first phase that finds the cells and their books sized.
void watch(books_seen& seen) {
  pluvo::set_phase_observer([&seen](const char*, int, model_state& m) {
    const size_t size = size_t(m.cell_count) + 1;
    if (m.cell_count < 1 || m.overland.ov_depth.size() < size) return;
    const cell_water now = measure(m);
    if (!seen.started) {
      seen.started = true;
      seen.first = now;
    }
    const double gap = (now.stored - seen.first.stored) - (now.booked - seen.first.booked) +
                       (now.routed_out - seen.first.routed_out);
    seen.worst = std::max(seen.worst, std::fabs(gap));
    seen.booked = m.overland.cell_water_booked;
    for (size_t t = 0; t < seen.book_cells.size(); ++t) seen.book_cells[t] = m.overland.cell_water_moved[t].size();
  });
}

std::string redistribution() {
  return pluvo_test::redistribution_soil("0.25") + "SOIL_MOIST_DEPTH 0.6\nTOP_LAYER_DEPTH 0.2\n";
}
std::string channels() {
  write_file("c.chn", pluvo_test::routed_strip_network());
  write_file("c.stm", pluvo_test::strip_stream);
  return redistribution() + "CHAN_EXPLIC\nCHANNEL_INPUT c.chn\nSTREAM_CELL c.stm\n";
}

TEST(CellWaterBooks, EveryPhaseOfALongRunClosesTheCellsBooks) {
  struct row {
    const char* name;
    std::string (*soil)();
    pluvo::cell_water_term moved;  // a term the row's process must have booked
  };
  const row rows[] = {
      {"INF_REDIST", redistribution, pluvo::infiltration_term},
      {"channels", channels, pluvo::stream_term},
      {"layered soil", pluvo_test::two_layered_soils, pluvo::infiltration_term},
      {"INF_RICHARDS", pluvo_test::richards_soil, pluvo::infiltration_term},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    pluvo_test::scratch_dir dir;
    pluvo_test::write_long_term_inputs(4);
    write_file("storms.gag", pluvo_test::three_storms());
    books_seen seen;
    watch(seen);
    const auto run = pluvo_test::run_strip_cards(pluvo_test::long_term_cards(r.soil()));
    pluvo::set_phase_observer(nullptr);
    ASSERT_FALSE(run.stopped) << run.out;
    ASSERT_TRUE(seen.started);
    // Three storms of 36 m3 each, booked as rain.
    EXPECT_NEAR(seen.booked[pluvo::rain_term], 108.0, 1e-6);
    EXPECT_NE(seen.booked[size_t(r.moved)], 0.0);
    EXPECT_LT(seen.worst, 1e-9 * 108.0);
  }
}

// An event on a basin big enough for a thread team: the books close, and their totals are the
// same to the last bit on 1 and 8 threads.
TEST(CellWaterBooks, AnEventsBooksCloseAndAgreeOnAnyThreadCount) {
  std::array<double, pluvo::cell_water_term_count> booked[2];
  const int threads[2] = {1, 8};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(threads[k]);
    pluvo_test::scratch_dir dir;
    const std::string cards = pluvo_test::write_corner_basin(64) + pluvo_test::redistribution_soil("0.25", basin_map);
    books_seen seen;
    watch(seen);
    const auto run = pluvo_test::run_project_cards(cards, threads[k]);
    pluvo::set_phase_observer(nullptr);
    ASSERT_FALSE(run.stopped) << run.out;
    // Ten minutes of 36 mm/h on 4096 cells of 100 m2.
    const double rain = 0.036 / 6.0 * 4096.0 * 100.0;
    EXPECT_NEAR(seen.booked[pluvo::rain_term], rain, 1e-9 * rain);
    EXPECT_LT(seen.booked[pluvo::infiltration_term], 0.0);
    EXPECT_LT(seen.worst, 1e-9 * rain);
    // Books per cell only for what moves cell by cell: the soil's draw; the rain, which every
    // cell takes whole, closes by block sums; nothing melts.
    EXPECT_EQ(seen.book_cells[pluvo::infiltration_term], 4097u);
    EXPECT_EQ(seen.book_cells[pluvo::rain_term], 0u);
    EXPECT_EQ(seen.book_cells[pluvo::melt_term], 0u);
    booked[k] = seen.booked;
  }
  for (size_t t = 0; t < size_t(pluvo::cell_water_term_count); ++t) EXPECT_EQ(booked[0][t], booked[1][t]) << "term " << t;
}

}  // namespace
