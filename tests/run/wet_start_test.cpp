// A continuous run of Green and Ampt with redistribution that starts with water on the land,
// through the real project reader: the water soaks in before the first storm starts the
// scheme's profile, and the run keeps its books over three storms.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "run/scratch_dir.hpp"
#include "run/whole_project.hpp"
#include "soil/long_term_project.hpp"

namespace {

TEST(WetStart, RedistributionSoaksInTheStartingWaterAndKeepsItsBooks) {
  const struct {
    const char* what;
    const char* depths;  // m, the strip's two rows
    double volume;       // m3 on the land at the start
  } cases[] = {
      {"a pit holding water", "0 0 0\n0.018 0 0\n", 1.8},
      {"a film on every cell", "0.01 0.01 0.01\n0.01 0.01 0.01\n", 6.0},
  };
  for (const auto& c : cases) {
    pluvo_test::scratch_dir dir;
    pluvo_test::write_long_term_inputs(4);
    pluvo_test::write_file("storms.gag", pluvo_test::three_storms());
    pluvo_test::write_file("ov.map", std::string(pluvo_test::strip_header()) + c.depths);
    const std::string soil = pluvo_test::redistribution_soil("0.2") + "OV_INIT_DEPTH ov.map\n";
    const auto r = pluvo_test::run_strip_cards(pluvo_test::long_term_cards(soil));
    ASSERT_FALSE(r.stopped) << c.what << "\n" << r.out;
    const std::string sum = pluvo_test::read_file("w.sum");
    EXPECT_NEAR(pluvo_test::number_after(sum, "Initial volume on surface="), c.volume, 0.005) << c.what;
    const auto events = pluvo_test::numbers_after(sum, "mass conservation error:");
    EXPECT_EQ(events.size(), 3u) << c.what << "\n" << sum;
    for (double e : events) EXPECT_NEAR(e, 0.0, 1e-6) << c.what;
    EXPECT_NEAR(pluvo_test::number_after(sum, "Overall mass balance error ="), 0.0, 1e-6) << c.what;
    EXPECT_NEAR(pluvo_test::number_after(sum, "Mass balance error of surface components ="), 0.0, 1e-6) << c.what;
  }
}

}  // namespace
