// Water between the soil and the aquifer when a run ends between two aquifer steps: layered Green
// and Ampt over a table 0.3 m down, an event of an hour whose last aquifer step lies before its
// end. The run's totals list that water among their stores, so that a reader closes the books by
// hand from the summary, through the real project reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "groundwater/soil_over_aquifer.hpp"
#include "run/run_books.hpp"
#include "run/scratch_dir.hpp"
#include "run/whole_project.hpp"
#include "soil/long_term_project.hpp"

namespace {

using pluvo_test::number_after;

// Layered Green and Ampt, or soil-moisture stores with redistribution, over a table 0.3 m down.
std::string layered() { return pluvo_test::two_layered_soils(); }
std::string redistributing() {
  return pluvo_test::redistribution_soil("0.40") + "SOIL_MOIST_DEPTH 0.6\nTOP_LAYER_DEPTH 0.2\n";
}

TEST(WaitingExchange, WaterBetweenTheSoilAndTheAquiferIsAListedStore) {
  double most_waiting = 0.0;
  for (std::string (*soil)() : {layered, redistributing}) {
    pluvo_test::scratch_dir dir;
    std::string cards = pluvo_test::strip_cards();
    cards.replace(cards.find("TOT_TIME 30"), 11, "TOT_TIME 60");
    cards.replace(cards.find("RAIN_INTENSITY 36"), 17, "RAIN_INTENSITY 90");
    cards.replace(cards.find("RAIN_DURATION 10"), 16, "RAIN_DURATION 50");
    const std::string aquifer = pluvo_test::soil_over_aquifer(false, 0.45, 0.44, 2.0, 0.45, 420);
    pluvo_test::write_file("wt.map", pluvo_test::strip_from_ground(0.3));
    cards += soil() + aquifer.substr(aquifer.find("WATER_TABLE"));
    const auto r = pluvo_test::run_strip_cards(cards);
    ASSERT_FALSE(r.stopped) << r.out;
    const std::string sum = pluvo_test::read_file("w.sum");
    // The run ends before the aquifer takes what the soil last let down (or gave up to it).
    const double waiting = number_after(sum, "Final volume between soil and aquifer=");
    ASSERT_FALSE(std::isnan(waiting)) << sum;
    most_waiting = std::max(most_waiting, std::fabs(waiting));
    pluvo_test::expect_run_books_close_by_hand(sum);
    EXPECT_NEAR(number_after(sum, "Overall mass balance error ="), 0.0, 1e-6) << sum;
    EXPECT_EQ(sum.find("does not close"), std::string::npos) << sum;
  }
  EXPECT_GT(most_waiting, 0.005);
}

}  // namespace
