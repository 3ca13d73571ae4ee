// Runs that start from hotstart maps: Richards columns take the soil-moisture map into their top
// nodes, and maps holding values no soil or surface can hold stop the run.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/process.hpp"
#include "record/model_state.hpp"
#include "run/driver.hpp"
#include "run/scratch_dir.hpp"
#include "run/whole_project.hpp"
#include "soil/long_term_project.hpp"

namespace {

using pluvo_test::write_file;

// Top-node contents of the six strip cells, all below the 0.38 the soil table starts with.
const double map_moisture[] = {0.12, 0.16, 0.20, 0.24, 0.28, 0.32};

std::string moisture_map() {
  return std::string(pluvo_test::strip_header()) + "0.12 0.16 0.20\n0.24 0.28 0.32\n";
}

// Three storms on Richards columns hotstarted from the map: each column's top node (1 cm of the
// 50 cm soil) starts with the map's water, its head and conductivity on the Brooks and Corey curve
// of the soil (bubbling head -20 cm, pore index 0.4, contents 0.05 to 0.45), and the books kept
// from that start close over every storm and the run.
TEST(SoilHotstart, RichardsColumnsStartFromTheMapAndTheirBooksClose) {
  pluvo_test::scratch_dir dir;
  const std::string soil = pluvo_test::richards_soil() + "READ_SM_HOTSTART sm.hot\n";
  pluvo_test::write_long_term_inputs(3);
  write_file("storms.gag", pluvo_test::three_storms());
  write_file("sm.hot", moisture_map());
  std::vector<double> theta, head, conductivity;
  pluvo::set_phase_observer([&](const char* phase, int, pluvo::model_state& m) {
    if (!theta.empty() || std::string(phase) != "advance_clock") return;
    for (int i = 1; i <= m.cell_count; ++i) {
      theta.push_back(m.THETA[i][1]);
      head.push_back(m.PHEAD[i][1]);
      conductivity.push_back(m.KHEAD[i][1]);
    }
  });
  const pluvo_test::project_result r = pluvo_test::run_strip_cards(pluvo_test::long_term_cards(soil));
  ASSERT_FALSE(r.stopped) << r.out;
  const std::string summary = pluvo_test::read_file("w.sum");

  ASSERT_EQ(theta.size(), 6u);
  double taken = 0.0;  // water the map takes from the table's 0.38, cm per cell summed
  for (size_t k = 0; k < 6; ++k) {
    EXPECT_DOUBLE_EQ(theta[k], map_moisture[k]) << k;
    const double h = -20.0 / std::pow((map_moisture[k] - 0.05) / 0.40, 1.0 / 0.4);
    EXPECT_NEAR(head[k], h, 1e-9 * std::fabs(h)) << k;
    EXPECT_NEAR(conductivity[k], std::pow(h / -20.0, -3.0 * 0.4 - 2.0), 1e-12) << k;
    taken += (0.38 - map_moisture[k]) * 1.0;
  }
  // 30 nodes over 50 cm at 0.38 hold 19 cm a cell: 114 m3 over the six 100 m2 cells.
  EXPECT_NEAR(pluvo_test::number_after(summary, "Inital volume of water in soil column="), 114.0 - taken, 1e-6)
      << summary;
  // The first hourly Theta is the mean of the top nodes the map set.
  const std::string evap = pluvo_test::read_file("evap_out");
  const double first_theta = pluvo_test::number_after(evap, "2020/6/1   0:00");
  EXPECT_NEAR(first_theta, 0.22, 1e-6) << evap.substr(0, 400);

  const std::vector<double> events = pluvo_test::numbers_after(summary, "mass conservation error:");
  EXPECT_EQ(events.size(), 3u) << summary;
  for (double e : events) EXPECT_LT(std::fabs(e), 1e-6) << summary;
  const std::vector<double> columns = pluvo_test::numbers_after(summary, "Richard equation mass balance error");
  EXPECT_EQ(columns.size(), 3u);
  for (double e : columns) EXPECT_NEAR(e, 0.0, 1e-4) << summary;
  EXPECT_NEAR(pluvo_test::number_after(summary, "Overall mass balance error ="), 0.0, 1e-6) << summary;
}

// Hotstart maps with values outside what their cells can hold stop the set-up with a message
// naming the value, the cell and the map, in this process and in the program with exit status 1.
// Top nodes at the residual or saturated content are dry or full, not wrong: the columns take them.
TEST(SoilHotstart, ValuesNoCellCanHoldStopTheRun) {
  struct bad_map {
    bool richards;  // Richards columns, else Green and Ampt with redistribution
    const char* card;
    const char* file;
    const char* values;
    const char* message;  // empty: the set-up goes on
  };
  const bad_map cases[] = {
      {true, "READ_SM_HOTSTART", "sm.hot", "0.2 0.04 0.2\n0.2 0.2 0.2\n",
       "Error: The soil moisture 0.04 of cell 2 (row 1, column 2) from map sm.hot must lie between the residual "
       "content 0.05 and the saturated content 0.45 of its Richards soil.\n"},
      {true, "READ_SM_HOTSTART", "sm.hot", "0.2 0.2 0.2\n0.2 0.46 0.2\n",
       "Error: The soil moisture 0.46 of cell 5 (row 2, column 2) from map sm.hot must lie between the residual "
       "content 0.05 and the saturated content 0.45 of its Richards soil.\n"},
      {true, "READ_SM_HOTSTART", "sm.hot", "0.05 0.2 0.2\n0.2 0.2 0.45\n", ""},
      {false, "READ_SM_HOTSTART", "sm.hot", "0.2 0.2 1.5\n0.2 0.2 0.2\n",
       "Error: The soil moisture 1.5 of cell 3 (row 1, column 3) from map sm.hot is outside the range 0 to 1.\n"},
      {false, "READ_SM_HOTSTART", "sm.hot", "0.2 0.2 0.2\n0.2 0.2 -0.1\n",
       "Error: The soil moisture -0.1 of cell 6 (row 2, column 3) from map sm.hot is outside the range 0 to 1.\n"},
      {false, "READ_OV_HOTSTART", "ov.hot", "0 0 0\n-0.002 0 0\n",
       "Error: The overland depth -0.002 m of cell 4 (row 2, column 1) from map ov.hot is negative.\n"},
  };
  for (const bad_map& c : cases) {
    SCOPED_TRACE(std::string(c.card) + " " + c.values);
    pluvo_test::scratch_dir dir;
    const std::string soil = c.richards ? pluvo_test::richards_soil() : pluvo_test::redistribution_soil("0.2");
    pluvo_test::write_long_term_inputs(3);
    pluvo_test::write_strip_grid();
    write_file(c.file, std::string(pluvo_test::strip_header()) + c.values);
    write_file("w.prj", "PLUVOPROJECT\n" + pluvo_test::long_term_cards(soil + c.card + " " + c.file + "\n"));
    std::vector<double> top;
    const pluvo_test::set_up_result r = pluvo_test::set_up_past_refusal("w.prj", [&](pluvo::model_state& m) {
      for (int i = 1; i <= m.cell_count && m.THETA.rows() >= m.cell_count; ++i) top.push_back(m.THETA[i][1]);
    });
    EXPECT_FALSE(r.refused) << r.out;
    const std::string message = c.message;
    if (message.empty()) {
      EXPECT_FALSE(r.stopped) << r.out;
      EXPECT_EQ(top, (std::vector<double>{0.05, 0.2, 0.2, 0.2, 0.2, 0.45}));
      continue;
    }
    EXPECT_TRUE(r.stopped);
    EXPECT_NE(r.out.find(message), std::string::npos) << r.out;
    int status = 0;
    const std::string out = pluvo_test::run_command(std::string(PLUVO_BINARY) + " w.prj 2>&1", status);
    EXPECT_NE(out.find(message), std::string::npos) << out;
    EXPECT_EQ(out.find("Running...."), std::string::npos) << out;
    EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << out;
    EXPECT_EQ(status, 1);
  }
}

}  // namespace
