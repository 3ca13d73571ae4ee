// A rated lake losing its tracer-laden water to a deep table through its bed, in a continuous
// run of two still, saturated days and two storms through the real project reader: the tracer
// stands at 50 g/m3 in the lake, the streams, the land's water and the rain, and nothing
// evaporates, so no water anywhere holds less. The lake starts over both its cells and uncovers
// the higher as it falls while the lower still seeps. Listed with its higher cell first, the
// cells under the lake are not the first of its list; listed either way round, the seeped water
// takes the tracer with it, every lake block closes by hand from its printed lines, and the books
// are the same line for line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "channel/strip_channel.hpp"
#include "quality/contaminant_fixture.hpp"
#include "run/scratch_dir.hpp"
#include "run/whole_project.hpp"
#include "soil/long_term_project.hpp"

namespace {

using pluvo_test::number_after;

// Two days of still, saturated, sunless air at 60 F: nothing evaporates, so no water leaves the
// tracer behind.
std::string saturated_weather() {
  std::string text;
  char line[96];
  for (int day = 1; day <= 2; ++day)
    for (int hour = 0; hour < 24; ++hour) {
      std::snprintf(line, sizeof line, "2020 6 %d %d 29.92 100 10 0 60 0.0 0.0\n", day, hour);
      text += line;
    }
  return text;
}

// The strip's lake over cells (2, 1) at 10.2 m and (2, 2) at 10.1 m, listed as cells gives their
// row and column pairs, its bed 1 cm thick and its weir above it, over a table 1.6 m under the
// lake's ground that its seepage never lifts to it; it starts at 10.25 m and its rating curve
// follows its cells' ground.
std::string rated_tracer_lake_project(const char* cells) {
  pluvo_test::write_long_term_inputs(2);
  pluvo_test::write_file("met.kal", saturated_weather());
  std::string net = pluvo_test::strip_lake_network;
  const auto swap = [&](const std::string& from, const std::string& to) { net.replace(net.find(from), from.size(), to); };
  swap("LINK 2\nLAKE\n", "LINK 2\nLAKE\nMLAKE 1\nNUMRATE 3\n10.1 0 100\n10.2 10 100\n11 170 200\n");
  swap("INITWSE 10.15", "INITWSE 10.25");
  swap("NUMPTS 2\n2 2 2 1\n", std::string("NUMPTS 2\n") + cells + "\n");
  swap("CREST_LOW_ELEV 10.1", "CREST_LOW_ELEV 10.3");
  pluvo_test::write_file("c.chn", net);
  pluvo_test::write_file("c.stm", pluvo_test::strip_lake_stream);
  pluvo_test::write_file("wt.map", std::string(pluvo_test::strip_header()) + "8.5 8.5 8.5\n8.5 8.5 8.5\n");
  pluvo_test::write_file("bot.map", pluvo_test::strip_map("0"));
  pluvo_test::write_file("gwb.map", pluvo_test::strip_map("0"));
  pluvo_test::write_file("c.idx", pluvo_test::strip_map("1"));
  pluvo_test::write_file("c.cmt", pluvo_test::contaminant_table(50.0, {"50 0 0.02 0 0 0 0 0"}));
  return pluvo_test::long_term_cards(pluvo_test::redistribution_soil("0.25") +
                                     "SOIL_MOIST_DEPTH 0.4\nTOP_LAYER_DEPTH 0.2\nCHAN_EXPLIC\nCHANNEL_INPUT c.chn\n"
                                     "STREAM_CELL c.stm\nEVENT_MIN_Q 0.0005\nWATER_TABLE wt.map\nAQUIFER_BOTTOM bot.map\n"
                                     "GW_SIMULATION\nGW_BOUNDFILE gwb.map\nGW_UNIF_HYCOND 0.36\nGW_UNIF_POROSITY 0.3\n"
                                     "GW_TIMESTEP 300\nMAPPING_TABLE c.cmt\nOV_CON_TRANS\nCHAN_CON_TRANS\n"
                                     "INIT_CHAN_CONC 50\n");
}

// The figure of a dotted line of a block ("label ....  value"), 0 when the block has no such line.
double dotted(const std::string& block, const std::string& label) {
  const size_t at = block.find(label + " ...");
  if (at == std::string::npos) return 0.0;
  const size_t value = block.find_first_not_of(". ", at + label.size());
  return std::strtod(block.c_str() + value, nullptr);
}

// The dotted lake blocks of the events and dry spells, in order.
std::vector<std::string> lake_blocks(const std::string& sum) {
  std::vector<std::string> blocks;
  const std::string head = "Lake Contaminant Transport Summary for tracer";
  for (size_t at = sum.find(head); at != std::string::npos; at = sum.find(head, at + 1))
    blocks.push_back(sum.substr(at, sum.find("Final Mass in lake", at) - at));
  return blocks;
}

// The run's lake books of the tracer; each of its blocks closes by hand, and what the lake seeped
// took at least its 50 g/m3 with it.
std::string expect_lake_books_close(const char* cells) {
  SCOPED_TRACE(std::string("cells listed ") + cells);
  const auto r = pluvo_test::run_strip_cards(rated_tracer_lake_project(cells));
  EXPECT_FALSE(r.stopped) << r.out;
  EXPECT_NE(r.out.find("Removing cell 4 from lake 1"), std::string::npos) << r.out;
  const std::string sum = pluvo_test::read_file("w.sum");
  const size_t closing = sum.rfind("SIMULATION TOTALS");
  if (closing == std::string::npos) {
    ADD_FAILURE() << sum;
    return "";
  }
  const std::string totals = sum.substr(closing);
  const double seeped = number_after(totals, "Total flux from lakes to gw=");
  EXPECT_GT(seeped, 10.0) << sum;
  EXPECT_EQ(number_after(totals, "Total flux from gw to lakes="), 0.0) << sum;

  // The run's lake block: each line printed to 10 g.
  const std::string run = sum.substr(sum.rfind("Lake Contaminant Transport Summary for Constituent"));
  const double initial = number_after(run, "Initial Mass in Lakes"), gw = number_after(run, "Groundwater mass gain/loss");
  const double lines = initial + number_after(run, "Mass gain from overland") +
                       number_after(run, "Mass channel trib inflow") - number_after(run, "Mass lake outlet flow") +
                       number_after(run, "Lake chan exchange mass") + number_after(run, "Point source mass gain") +
                       gw + number_after(run, "Precip mass flux") - number_after(run, "Mass decay loss") -
                       number_after(run, "Final Mass in Lakes");
  EXPECT_NEAR(lines, 0.0, 0.05) << run;
  EXPECT_NEAR(number_after(run, "Contam mass balance error"), 0.0, 1e-3) << run;
  EXPECT_NEAR(initial, 1.0, 0.005) << run;
  EXPECT_GE(-gw, 0.97 * 0.05 * seeped) << sum;

  // Each event's and dry spell's lake block closes by hand, and their seepage is the run's.
  const std::vector<std::string> blocks = lake_blocks(sum);
  EXPECT_GE(blocks.size(), 5u) << sum;
  double seeped_mass = 0.0;
  for (const std::string& b : blocks) {
    const double in = dotted(b, "Initial Dissolved in Lakes") + dotted(b, "Precip") + dotted(b, "Inflow") +
                      dotted(b, "Lake/chan exchange") + dotted(b, "Overland flux") + dotted(b, "Point source") +
                      dotted(b, "Groundwater flux");
    const double out = dotted(b, "Final Dissolved in Lakes") + dotted(b, "Outflow") + dotted(b, "Dissolved decay loss");
    EXPECT_NEAR(in - out, 0.0, 0.045) << b;
    seeped_mass += dotted(b, "Groundwater flux");
  }
  EXPECT_NEAR(seeped_mass, gw, 0.005 * double(blocks.size()) + 1e-9) << sum;
  return sum.substr(sum.find("Lake Contaminant Transport Summary"));
}

// A rated lake floods and uncovers its cells by their ground, whatever their order in its list.
TEST(LakeSeepageConstituents, ARatedLakeThatUncoversACellBooksItsSeepedTracerWhateverTheOrderOfItsCells) {
  pluvo_test::scratch_dir dir;
  const std::string higher_first = expect_lake_books_close("2 1 2 2");
  const std::string lower_first = expect_lake_books_close("2 2 2 1");
  EXPECT_EQ(higher_first, lower_first);
}

}  // namespace
