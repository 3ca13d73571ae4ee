// The Richards columns' books over three storms of a long-term run, where the columns dry down to
// their wilting point or residual content between the storms, or push water up into a pond.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "run/scratch_dir.hpp"
#include "run/whole_project.hpp"
#include "soil/long_term_project.hpp"

namespace {

struct books_case {
  const char* name;
  const char* layers;  // the class's three layer lines: Ks, θs, θr, initial, wilting point, field capacity,
                       // thickness, λ, hb, node spacing
};

const books_case cases[] = {
    // The top 10 cm at its wilting point over a moist root zone: the roots draw from below it.
    {"top node at wilting point",
     "1.0 0.45 0.05 0.08 0.08 0.3 10 0.4 20 1\n2.0 0.40 0.05 0.30 0.08 0.3 20 0.5 15 2\n"
     "0.5 0.40 0.05 0.30 0.08 0.3 20 0.3 25 2\n"},
    // The top 10 cm at its residual content.
    {"top node at residual content",
     "1.0 0.45 0.05 0.05 0.08 0.3 10 0.4 20 1\n2.0 0.40 0.05 0.30 0.08 0.3 20 0.5 15 2\n"
     "0.5 0.40 0.05 0.30 0.08 0.3 20 0.3 25 2\n"},
    // A slow, moist soil: the storms pond over it while it wets, and its top pushes water back up.
    {"pond above a wetting column",
     "0.2 0.45 0.05 0.38 0.08 0.3 10 0.4 20 1\n0.05 0.40 0.05 0.38 0.08 0.3 20 0.5 15 2\n"
     "0.01 0.40 0.05 0.38 0.08 0.3 20 0.3 25 2\n"},
};

TEST(RichardsBooks, ColumnsCloseTheirBooksOverThreeStorms) {
  for (const books_case& c : cases) {
    SCOPED_TRACE(c.name);
    pluvo_test::scratch_dir dir;
    pluvo_test::write_long_term_inputs(3);
    pluvo_test::write_file("storms.gag", pluvo_test::three_storms());
    pluvo_test::write_file("soil.map", pluvo_test::strip_map("3"));
    pluvo_test::write_file("soil.tab", std::string("1\n0\n3\n0.23 0.3 0.8 60\n") + c.layers);
    const std::string soil =
        "INF_RICHARDS\nRICHARDS_C_OPTION brooks\nRICHARDS_K_OPTION arithmetic\nRICHARDS_UPPER_OPTION average\n"
        "SOIL_TYPE_MAP soil.map\nSOIL_LAYER_INPUT_FILE soil.tab\nSOIL_MOIST_DEPTH 0.3\n";
    const pluvo_test::project_result r = pluvo_test::run_strip_cards(pluvo_test::long_term_cards(soil));
    ASSERT_FALSE(r.stopped) << r.out;
    const std::string summary = pluvo_test::read_file("w.sum");
    const std::vector<double> events = pluvo_test::numbers_after(summary, "mass conservation error:");
    EXPECT_EQ(events.size(), 3u);
    for (double e : events) EXPECT_LT(std::fabs(e), 1e-6) << summary;
    const std::vector<double> columns = pluvo_test::numbers_after(summary, "Richard equation mass balance error");
    EXPECT_EQ(columns.size(), 3u);
    for (double e : columns) EXPECT_NEAR(e, 0.0, 1e-4) << summary;
    EXPECT_NEAR(pluvo_test::number_after(summary, "Overall mass balance error ="), 0.0, 1e-6) << summary;
    EXPECT_NEAR(pluvo_test::number_after(summary, "Mass balance error of surface components ="), 0.0, 1e-6)
        << summary;
  }
}

}  // namespace
