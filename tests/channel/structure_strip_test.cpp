// The strip's stream through an ordinary reach, a round culvert or a weir, as a continuous run of
// two storms a day apart read by the real project reader: the velocities written and the run's
// books.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "run/scratch_dir.hpp"
#include "run/whole_project.hpp"
#include "soil/long_term_project.hpp"
#include "strip_channel.hpp"

namespace {

struct strip_run {
  pluvo_test::project_result result;
  std::string summary, velocity;
};

// extra_cards given: added, and the hydrograph written every minute.
strip_run run_structure_strip(const char* middle_link, const std::string& extra_cards = "") {
  strip_run run;
  pluvo_test::write_long_term_inputs(3);
  pluvo_test::write_file("c.chn", pluvo_test::structure_strip_network(middle_link));
  pluvo_test::write_file("c.stm", pluvo_test::structure_strip_stream);
  std::string cards = pluvo_test::long_term_cards(pluvo_test::redistribution_soil("0.25")) +
                      "CHAN_EXPLIC\nCHANNEL_INPUT c.chn\nSTREAM_CELL c.stm\nCHAN_VELOCITY v.out\n" + extra_cards;
  if (!extra_cards.empty()) cards.replace(cards.find("HYD_FREQ 5\n"), 11, "HYD_FREQ 1\n");
  run.result = pluvo_test::run_strip_cards(cards);
  run.summary = pluvo_test::read_file("w.sum");
  run.velocity = pluvo_test::read_file("v.out");
  return run;
}

// The outlet flows of a SIG_OUTLET_HYDRO file (8 decimals), one a line.
std::vector<double> outlet_flows(const std::string& text) {
  std::vector<double> q;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    double time = 0.0, flow = 0.0;
    if (fields >> time >> flow) q.push_back(flow);
  }
  return q;
}

struct written_velocities {
  int nodes = 0;        // node values written, over all records
  double largest = 0;   // m/s
};

// The node values of a link/node velocity file (records of lines "count  1 v  1 v ...").
written_velocities velocities(const std::string& text) {
  written_velocities found;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    int count = 0;
    if (!(fields >> count)) continue;  // the header's and the records' own lines
    for (int j = 0; j < count; j++) {
      int valid = 0;
      double v = 0.0;
      if (!(fields >> valid >> v) || valid != 1) continue;
      found.nodes++;
      found.largest = std::fmax(found.largest, std::fabs(v));
    }
  }
  return found;
}

struct middle {
  const char* name;
  const char* link;
};
const middle middles[] = {{"reach", pluvo_test::strip_middle_reach},
                          {"culvert", pluvo_test::strip_middle_culvert},
                          {"weir", pluvo_test::strip_middle_weir}};

// The stream above a structure runs nearly dry between the storms: a flow over the vanishing area
// of such a node read as thousands of metres a second. And the run's books close with the stream
// through each middle link: what fell is what soaked in, evaporated, left at the outlet or is
// still held.
TEST(StructureStrip, WrittenVelocitiesArePhysicalAndTheBooksClose) {
  for (const middle& c : middles) {
    SCOPED_TRACE(c.name);
    pluvo_test::scratch_dir dir;
    const strip_run run = run_structure_strip(c.link);
    ASSERT_FALSE(run.result.stopped) << run.result.out;
    const written_velocities v = velocities(run.velocity);
    EXPECT_GT(v.nodes, 1000);
    EXPECT_GT(v.largest, 0.05);  // the storms' flows are there
    EXPECT_LT(v.largest, 20.0);
    EXPECT_NEAR(pluvo_test::number_after(run.summary, "Total amount of precip="), 72.0, 1e-9);
    EXPECT_GT(pluvo_test::number_after(run.summary, "Total amount of discharge="), 30.0);
    EXPECT_NEAR(pluvo_test::number_after(run.summary, "Overall mass balance error ="), 0.0, 1e-5);
    EXPECT_NEAR(pluvo_test::number_after(run.summary, "Mass balance error of surface components ="), 0.0, 1e-5);
  }
}

// A structure's flow is read from the levels at its ends once per sub-step, a time error the
// default MAX_COURANT_NUMBER must keep small: each minute of both storms and their recessions
// (every minute with at least 1 l/s at the outlet) within 1e-3 of the run at a tenth of it.
TEST(StructureStrip, TheDefaultSubStepKeepsTheHydrographWithin1e3OfAFinerOne) {
  for (const middle& c : {middles[1], middles[2]}) {
    SCOPED_TRACE(c.name);
    std::vector<double> flows[2];
    for (const int finer : {0, 1}) {
      pluvo_test::scratch_dir dir;
      std::string cards = "SIG_OUTLET_HYDRO w.sig\n";
      if (finer) cards += "MAX_COURANT_NUMBER 0.004\n";
      strip_run run = run_structure_strip(c.link, cards);
      ASSERT_FALSE(run.result.stopped) << run.result.out;
      flows[finer] = outlet_flows(pluvo_test::read_file("w.sig"));
    }
    ASSERT_EQ(flows[0].size(), flows[1].size());
    int compared = 0;
    for (size_t k = 0; k < flows[0].size(); k++) {
      if (flows[1][k] < 1e-3) continue;
      compared++;
      EXPECT_NEAR(flows[0][k], flows[1][k], 1e-3 * flows[1][k]) << "line " << k;
    }
    EXPECT_GE(compared, 4);
  }
}

}  // namespace
