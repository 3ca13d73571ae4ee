// Wetlands that start with standing water, run through the project file: the water they start
// with is on the books of each event and of the whole run, once, also over several storms of a
// continuous run.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "input/table_fixture.hpp"
#include "run/scratch_dir.hpp"
#include "run/whole_project.hpp"
#include "soil/long_term_project.hpp"

namespace {

using pluvo_test::number_after;
using pluvo_test::numbers_after;
using pluvo_test::write_file;

struct wetland_case {
  const char* name;
  const char* ids;      // the wetland index map over the strip (0: no wetland)
  int wet_cells;        // cells of the map that are wetland
  bool continuous;      // three storms of a long-term run instead of one storm
};

TEST(WetlandBooks, StartingWaterIsCountedOnceAndBalancesClose) {
  const wetland_case cases[] = {
      {"two_cells_one_storm", "1 0 0\n1 0 0\n", 2, false},
      {"every_cell_one_storm", "1 1 1\n1 1 1\n", 6, false},
      {"two_cells_three_storms", "1 0 0\n1 0 0\n", 2, true},
  };
  for (const wetland_case& c : cases) {
    pluvo_test::scratch_dir dir;
    write_file("t.idx", std::string(pluvo_test::strip_header()) + c.ids);
    // 10 mm of starting water, 50 mm of wetland body, a slow body and Manning n 0.1.
    write_file("w.cmt", "PLUVO_INDEX_MAP_TABLES\nINDEX_MAP t.idx Units\nWETLAND_PROPERTIES Units\nNUM_IDS 1\nheader\n" +
                            pluvo_test::table_row(1, "10 50 8.64 20 86.4 0.1 0"));
    std::string cards = pluvo_test::strip_cards() + "MAPPING_TABLE w.cmt\n";
    if (c.continuous) {
      cards = pluvo_test::long_term_cards(pluvo_test::two_layered_soils() + "MAPPING_TABLE w.cmt\n");
      cards.replace(cards.find("TOT_TIME 30"), 11, "TOT_TIME 4320");
      write_file("met.kal", pluvo_test::june_weather(4));
      write_file("storms.gag", pluvo_test::three_storms());
      pluvo_test::write_long_term_maps();
    }
    const pluvo_test::project_result r = pluvo_test::run_strip_cards(cards);
    ASSERT_FALSE(r.stopped) << c.name << ":\n" << r.out;
    const std::string sum = pluvo_test::read_file("w.sum");
    // 10 mm on 100 m2 cells: 1 m3 a wetland cell, booked once at the run's start.
    EXPECT_NEAR(number_after(sum, "Initial volume on surface="), c.wet_cells * 1.0, 0.005) << c.name << ":\n" << sum;
    EXPECT_NEAR(number_after(sum, "Overall mass balance error ="), 0.0, 1e-6) << c.name << ":\n" << sum;
    const std::vector<double> events = numbers_after(sum, "mass conservation error:");
    EXPECT_EQ(events.size(), c.continuous ? 3u : 1u) << c.name << ":\n" << sum;
    for (double e : events) EXPECT_NEAR(e, 0.0, 1e-6) << c.name << ":\n" << sum;
  }
}

}  // namespace
