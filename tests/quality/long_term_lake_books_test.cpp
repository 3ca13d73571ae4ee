// The atrazine books of a continuous run whose lake runs low between storms and hands water back
// to the land: every event and dry-spell block closes from its own printed lines (land and water
// together, streams, lake, and the mass attached to the streams' sediment), and the mass put back
// on cells that went below zero stays a rounding, not a source.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "output/continuous_demos.hpp"
#include "run/scratch_dir.hpp"
#include "run/whole_project.hpp"

namespace long_term_lake_books {

// One dotted constituent block of an event or a dry spell: its kind and its labelled figures.
struct block {
  std::string kind;
  std::map<std::string, double> v;
  double operator[](const std::string& label) const {
    const auto f = v.find(label);
    return f == v.end() ? 0.0 : f->second;
  }
  bool has(const std::string& label) const { return v.count(label) != 0; }
};

std::vector<block> dotted_blocks(const std::string& summary) {
  std::vector<block> blocks;
  std::istringstream in(summary);
  bool attached = false;
  for (std::string line; std::getline(in, line);) {
    for (const char* kind : {"Overland", "Channel", "Lake"})
      if (line.rfind(std::string(kind) + " Contaminant Transport Summary for ", 0) == 0) {
        blocks.push_back({kind, {}});
        attached = false;
      }
    if (blocks.empty()) continue;
    if (line.rfind("Contaminants Attached to Sediment", 0) == 0) attached = true;
    const size_t dots = line.find(" ...");
    if (dots == std::string::npos) continue;
    const size_t value = line.find_first_not_of(". ", dots);
    if (value == std::string::npos) continue;
    blocks.back().v[(attached ? "A:" : "") + line.substr(0, dots)] = std::strtod(line.c_str() + value, nullptr);
  }
  // The run's own blocks print no dotted lines.
  std::erase_if(blocks, [](const block& b) { return b.v.empty(); });
  return blocks;
}

// The books close to the printed rounding (0.01 kg a line) or a millionth of what moved.
void expect_closed(double in, double out, const std::string& what) {
  EXPECT_NEAR(in, out, std::max(0.05, 1e-6 * std::max(std::fabs(in), std::fabs(out)))) << what;
}

TEST(LongTermLakeBooks, EverySpanClosesFromItsOwnLines) {
  pluvo_test::scratch_dir dir;
  // The demo storm on 1 and 3 June: the lake runs low in the dry spell between them.
  pluvo_test::copy_example("demo-sediment");
  pluvo_test::write_file("storms.gag", pluvo_test::demo_storms({"2020 6 1 ", "2020 6 3 "}));
  pluvo_test::write_continuous_demo_inputs(4);
  const std::string cards = pluvo_test::continuous_demo_cards("demo_sediment.prj") + "EVENT_MIN_Q 1\n" +
                            pluvo_test::redistribution_soil("0.2", pluvo_test::luxa_map, "0.5");
  const pluvo_test::project_result r = pluvo_test::run_project_cards(cards, 2);
  ASSERT_FALSE(r.stopped) << r.out;
  EXPECT_EQ(r.out.find("below zero"), std::string::npos) << r.out;
  const std::string summary = pluvo_test::read_file("demo_sediment.sum");
  EXPECT_NE(summary.find("Between events"), std::string::npos) << "the run has no dry spell";
  const std::vector<block> blocks = dotted_blocks(summary);
  int overland = 0, channel = 0, lake = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const block& b = blocks[i];
    const std::string at = b.kind + " block " + std::to_string(i);
    if (b.kind == "Overland") {
      ++overland;
      // The land's load and the water's mass together: the release from the land and the mass
      // dried cells leave on it move between the two.
      const double in = b["Initial Dissolved Mass on Overland"] + b["Initial undissolved mass"] +
                        b["Point source mass gain"] + b["Precipitation gain"] + b["Sediment source"] +
                        b["Negative mass"];
      const double out = b["Final Dissolved Mass on Overland"] + b["Final undissolved mass"] + b["Infiltration"] +
                         b["Lateral flow to streams"] + b["Decay loss"] + b["Flux to lake"];
      expect_closed(in, out, at);
      EXPECT_LE(b["Negative mass"], 1e-3 * in) << at;
    } else if (b.kind == "Channel") {
      ++channel;
      const double in = b["Initial Dissolved Mass in Channels"] + b["Mass gain from overland"] +
                        b["Point source mass gain"] + b["Flow from lake to channel"] + b["Exhange with sediments"];
      const double out = b["Final Dissolved Mass in Channels"] + b["Outlet mass flux"] + b["Mass decay loss"] +
                         b["Flows to lake"] + b["Exchange with lakes (-)"];
      expect_closed(in, out, at);
      ASSERT_TRUE(b.has("A:Initial suspended")) << at;
      const double a_in = b["A:Initial suspended"] + b["A:Lateral flow into channels"] + b["A:Exchange with dissolved"];
      const double a_out = b["A:Exiting watershed"] + b["A:Attached to suspended sed"] + b["A:Attached entering lakes"];
      expect_closed(a_in, a_out, at + " attached");
      EXPECT_NEAR(b["A:Attached mass balance error %"], 0.0, 1e-3) << at;
    } else {
      ++lake;
      const double in = b["Initial Dissolved in Lakes"] + b["Precip"] + b["Inflow"] + b["Lake/chan exchange"] +
                        b["Overland flux"] + b["Point source"] + b["Groundwater flux"];
      const double out = b["Final Dissolved in Lakes"] + b["Outflow"] + b["Dissolved decay loss"] -
                         b["Exchange with attached"];
      expect_closed(in, out, at);
    }
  }
  // Before the first storm, the first storm, between the storms, the second storm, after it.
  EXPECT_GE(overland, 4);
  EXPECT_EQ(channel, overland);
  EXPECT_EQ(lake, overland);
}

}  // namespace long_term_lake_books
