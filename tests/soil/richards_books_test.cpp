// The Richards columns' books over three storms of a long-term run, where the columns dry down to
// their wilting point or residual content between the storms, or push water up into a pond.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/error_state.hpp"
#include "record/model_state.hpp"
#include "run/scratch_dir.hpp"
#include "run/whole_project.hpp"
#include "soil/hydraulic_functions.hpp"
#include "soil/infiltration_method.hpp"
#include "soil/long_term_project.hpp"
#include "soil/richards_column_fixture.hpp"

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
    // A slow, moist soil: the storms pond over it while it wets.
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

// An aquifer whose head stands 20 cm above the ground presses water up through a saturated
// column into the 1 cm pond on it: the pond gains what came up, nothing evaporates (no
// evapotranspiration in an event run), and the water comes off what the cell infiltrated.
TEST(RichardsBooks, WaterPushedUpIntoAPondIsThePondsOnce) {
  pluvo_test::scratch_dir dir;
  pluvo_test::richards_columns c(1, pluvo_test::brooks_soil_table(0.2, 1.0), true);
  pluvo::model_state& m = c.m;
  ASSERT_EQ(pluvo::error_state.error_terminate, 0);
  const int n = m.numcells[1];
  double depth = 0.0;  // cm, of the node centres
  for (int j = 1; j <= n; ++j) {
    depth += m.DZ[1][j] / 2.0;
    m.PHEAD[1][j] = depth + 20.0;
    pluvo::retention_content(m.PHEAD, m.THETA, m.THETAS, m.THETAR, m.thehac, m.ALPHA, m.BETA, m.LAM, m.BP, m.BChc, 1,
                             j, 1);
    depth += m.DZ[1][j] / 2.0;
  }
  pluvo::brooks_corey_layer_functions(m, 1);
  m.overland.ov_depth[1] = 0.01;
  m.bound_type[1] = 2;
  const double stored = c.storage(1);
  double evaporated = 0.0;
  for (int step = 0; step < 3; ++step) evaporated += pluvo::solve_richards_columns(m, 600.0);
  ASSERT_EQ(pluvo::error_state.error_terminate, 0);
  const double gained = (m.overland.ov_depth[1] - 0.01) * 100.0;  // cm
  EXPECT_GT(gained, 0.02);
  EXPECT_EQ(evaporated, 0.0);
  // What the pond gained is what the aquifer gave and the column lost, and what the cell infiltrated
  // went back.
  EXPECT_NEAR(gained + (c.storage(1) - stored) + m.unsat_downward_flux[1], 0.0, 1e-9);
  EXPECT_NEAR(m.infil_depth[1] * 100.0, -gained, 1e-9);
}

// Roots of a soil whose wilting point lies below its residual content draw on top nodes just
// above their residual content under a strong evaporation demand: a node gives no more than it
// holds, and what the column loses is what evaporated and what drained from its bottom.
TEST(RichardsBooks, RootsTakeNoWaterANodeDoesNotHold) {
  pluvo_test::scratch_dir dir;
  std::string table = "1\n0\n1\n";
  for (const char* thickness : {"10", "40", "50"})
    table += std::string("1.0 0.45 0.05 0.051 0.02 0.3 ") + thickness + " 0.4 20 1\n";
  pluvo_test::richards_columns c(1, table);
  pluvo::model_state& m = c.m;
  ASSERT_EQ(pluvo::error_state.error_terminate, 0);
  m.long_term = m.continuous_run_on = 1;
  m.root_depth[1] = 0.3;
  for (std::vector<double>* v : {&m.pot_et, &m.pot_aet, &m.direct_evap_cell}) v->assign(2, 0.0);
  m.pot_et[1] = m.pot_aet[1] = 1e-4;  // cm/s
  const double stored = c.storage(1);
  double evaporated = 0.0;  // m
  for (int hour = 0; hour < 6; ++hour) evaporated += pluvo::solve_richards_columns(m, 3600.0);
  ASSERT_EQ(pluvo::error_state.error_terminate, 0);
  EXPECT_GT(evaporated * 100.0, 0.01);
  EXPECT_NEAR(stored - c.storage(1), evaporated * 100.0 + m.unsat_downward_flux[1], 1e-9);
  for (int j = 1; j < m.numcells[1]; ++j) EXPECT_GE(m.THETA[1][j], m.THETAR[1][j] - 1e-12) << "node " << j;
}

}  // namespace
