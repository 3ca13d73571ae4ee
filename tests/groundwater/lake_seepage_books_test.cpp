// A channel lake whose bed trades water with the simulated aquifer, in a continuous run of two
// days and two storms through the real project reader: the lake over a low table loses to it, the
// lake under a high table gains from it, a lake that drains over its weir leaves a cell while the
// table still feeds it, and a closed lake (no link below it) loses to a low table. A reader closes
// the lake's lines, the land's, the surface waters' and the whole system's from the summary alone,
// each exchange counted once. The closed lake's run split at night continues from its checkpoint.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "channel/strip_channel.hpp"
#include "run/run_books.hpp"
#include "run/scratch_dir.hpp"
#include "run/split_run.hpp"
#include "run/whole_project.hpp"
#include "soil/long_term_project.hpp"

namespace {

using pluvo_test::number_after;

struct seepage_case {
  const char* name;
  const char* stage;      // the lake's starting level (INITWSE), m
  const char* crest;      // the weir's crest below the lake, m
  const char* lake_table;  // the water table under cells (2, 1) and (2, 2), m
  bool gains;             // the aquifer gives the lake more than it takes
  bool closed = false;    // the lake has no link below it (nor a weir)
};

// The strip's lake over cells (2, 2) at 10.1 m and (2, 1) at 10.2 m, its bed 1 cm thick, its
// streams without a bed, over an aquifer whose table stands at 9.5 m elsewhere (9.7 m under the
// outlet cell).
std::string seepage_project(const seepage_case& c) {
  pluvo_test::write_long_term_inputs(2);
  std::string net = c.closed ? pluvo_test::strip_closed_lake_network : pluvo_test::strip_lake_network;
  const auto swap = [&](const std::string& from, const std::string& to) { net.replace(net.find(from), from.size(), to); };
  swap("LINK 2\nLAKE\n", "LINK 2\nLAKE\nMLAKE 1\n");
  swap("INITWSE 10.15", std::string("INITWSE ") + c.stage);
  if (!c.closed) swap("CREST_LOW_ELEV 10.1", std::string("CREST_LOW_ELEV ") + c.crest);
  pluvo_test::write_file("c.chn", net);
  pluvo_test::write_file("c.stm", c.closed ? pluvo_test::strip_closed_lake_stream : pluvo_test::strip_lake_stream);
  pluvo_test::write_file("wt.map", std::string(pluvo_test::strip_header()) + "9.5 9.5 9.7\n" + c.lake_table + " " +
                                       c.lake_table + " 9.5\n");
  pluvo_test::write_file("bot.map", pluvo_test::strip_map("0"));
  pluvo_test::write_file("gwb.map", pluvo_test::strip_map("0"));
  return pluvo_test::long_term_cards(pluvo_test::redistribution_soil("0.25") +
                                     "SOIL_MOIST_DEPTH 0.4\nTOP_LAYER_DEPTH 0.2\nCHAN_EXPLIC\nCHANNEL_INPUT c.chn\n"
                                     "STREAM_CELL c.stm\nEVENT_MIN_Q 0.0005\nWATER_TABLE wt.map\nAQUIFER_BOTTOM bot.map\n"
                                     "GW_SIMULATION\nGW_BOUNDFILE gwb.map\nGW_UNIF_HYCOND 0.36\nGW_UNIF_POROSITY 0.3\n"
                                     "GW_TIMESTEP 300\n");
}

// The sum of the lines of the run's totals, and how many of them the summary prints.
double seep_total_lines(const std::string& totals, const std::vector<const char*>& labels, int& printed) {
  double sum = 0.0;
  for (const char* label : labels) {
    const double v = number_after(totals, label);
    if (std::isnan(v)) continue;
    sum += v;
    ++printed;
  }
  return sum;
}

class LakeSeepageBooks : public ::testing::TestWithParam<seepage_case> {};

TEST_P(LakeSeepageBooks, EveryBlockClosesByHandWithTheSeepageCountedOnce) {
  const seepage_case& c = GetParam();
  pluvo_test::scratch_dir dir;
  const auto r = pluvo_test::run_strip_cards(seepage_project(c));
  ASSERT_FALSE(r.stopped) << r.out;
  const std::string sum = pluvo_test::read_file("w.sum");
  const std::string totals = sum.substr(sum.rfind("SIMULATION TOTALS"));
  const double to_aquifer = number_after(totals, "Total flux from lakes to gw="),
               from_aquifer = number_after(totals, "Total flux from gw to lakes=");
  ASSERT_FALSE(std::isnan(to_aquifer) || std::isnan(from_aquifer)) << sum;
  // The seepage runs clearly one way.
  if (c.gains) {
    EXPECT_GT(from_aquifer, 5.0) << sum;
    EXPECT_GT(from_aquifer, 10.0 * to_aquifer) << sum;
  } else {
    EXPECT_GT(to_aquifer, 5.0) << sum;
    EXPECT_GT(to_aquifer, 2.0 * from_aquifer) << sum;
  }

  // The lake's own lines: what flowed in and out holds its rain and its seepage, once.
  int lake_lines = 0;
  const double lake = seep_total_lines(totals, {"Initial volume in perennial lakes", "Volume of flow into lakes="},
                                       lake_lines) -
                      seep_total_lines(totals, {"Volume of flow from lakes=", "Volume of lake evap=",
                                                "Final volume in perennial lakes"},
                                       lake_lines);
  EXPECT_EQ(lake_lines, 5) << sum;
  EXPECT_NEAR(lake, 0.0, 0.005 * lake_lines) << sum;
  EXPECT_NEAR(number_after(totals, "Perennial lake mass bal error m^3="), 0.0, 0.005) << sum;

  // The surface waters (land, streams and lakes): the aquifer's exchange with the lakes is one of
  // their inputs and one of their outputs.
  int lines = 0;
  const double in = seep_total_lines(totals, {"Initial volume on surface=", "Initial volume in channels=",
                                              "Initial volume in perennial lakes", "Total amount of precip=",
                                              "Total flux from gw to river=", "Total flux from gw to lakes=",
                                              "Total amount of exfiltration=", "Total overland point sources=",
                                              "Total channel point sources="},
                                     lines);
  const double out = seep_total_lines(totals, {"Final volume on surface=", "Final volume in channels=",
                                               "Final volume in perennial lakes", "Final volume of snow=",
                                               "Final volume of melt water =", "Total flux from river to gw=",
                                               "Total flux from lakes to gw=", "Total direct evaporation=",
                                               "Total amount of discharge=", "Total amount of infiltration=",
                                               "Volume of lake evap=", "Total channel point sinks="},
                                      lines);
  EXPECT_NEAR(in - out, 0.0, 0.005 * lines + 1e-4 * in) << sum;
  EXPECT_NEAR(number_after(totals, "Mass balance error of surface components ="), 0.0, 0.01) << sum;

  // The whole system holds the aquifer: the seepage neither enters nor leaves it.
  pluvo_test::expect_run_books_close_by_hand(sum);
  const pluvo_test::whole_system_lines run = pluvo_test::whole_system_block(sum);
  EXPECT_NEAR(run.in, number_after(totals, "Total amount of precip="), 0.01) << sum;
  EXPECT_NEAR(run.error, 0.0, 1e-4 * (run.start + run.in)) << sum;

  // Each event's balance of its surface waters, the lakes' seepage among its lines.
  const std::vector<double> held = pluvo_test::numbers_after(sum, "Mass input + original mass:"),
                            left = pluvo_test::numbers_after(sum, "Mass output + final mass:");
  ASSERT_EQ(held.size(), 2u) << sum;
  ASSERT_EQ(left.size(), held.size()) << sum;
  for (size_t k = 0; k < held.size(); ++k) EXPECT_NEAR(held[k], left[k], 1e-4 * held[k]) << sum;

  // Each event's lines of the land and of the lakes, each printed to 0.1 m3, close by hand: the
  // seepage is on the aquifer's lines, not on those the lakes trade with the land.
  const std::string note = "Note: all volumes in cubic meters.";
  int events = 0;
  for (size_t at = sum.find(note); at != std::string::npos; at = sum.find(note, at + 1), ++events) {
    const std::string e = sum.substr(at, sum.find("GROUNDWATER CALCULATION SUMMARIES", at) - at);
    int land_lines = 0, lake_event_lines = 0;
    const double land =
        seep_total_lines(e, {"initial volume of overland flow:", "volume of rainfall to overland:",
                             "volume of water exfiltrated:", "volume overland from lake:"},
                         land_lines) -
        seep_total_lines(e, {"volume of infiltrated water:", "volume of direct evaporation:",
                             "net volume of lateral inflow:", "volume overland to lake:",
                             "volume remaining on surface:"},
                         land_lines);
    const double lakes =
        seep_total_lines(e, {"initial volume in lakes", "volume precip to lake:", "volume overland to lake:",
                             "volume of gw to lakes:", "volume of lake point sources:"},
                         lake_event_lines) -
        seep_total_lines(e, {"volume overland from lake:", "volume of water from lakes to gw:",
                             "volume of lake point sinks:", "volume of lake evaporation:", "volume remaining in lakes"},
                         lake_event_lines);
    EXPECT_EQ(land_lines, 9) << e;
    EXPECT_EQ(lake_event_lines, 10) << e;
    EXPECT_NEAR(land, 0.0, 0.05 * land_lines) << e;
    EXPECT_NEAR(lakes, 0.0, 0.05 * lake_event_lines) << e;
  }
  EXPECT_EQ(events, 2) << sum;
}

INSTANTIATE_TEST_SUITE_P(
    Lakes, LakeSeepageBooks,
    ::testing::Values(seepage_case{"losing", "10.25", "10.3", "9.5", false},
                      seepage_case{"gaining", "10.15", "10.3", "10.4", true},
                      // The lake falls below cell (2, 1) over its weir while the table under the
                      // cell still feeds it: what the cell seeped before it left is still booked.
                      seepage_case{"gaining_as_it_leaves_a_cell", "10.25", "10.1", "10.4", true},
                      // A closed lake: what its stream brings leaves only over its shore, into the
                      // air or into the ground.
                      seepage_case{"closed_losing", "10.25", "", "9.5", false, true}),
    [](const ::testing::TestParamInfo<seepage_case>& info) { return std::string(info.param.name); });

// The closed lake over the low table, split by its hotstarts in the night after its first storm:
// the table, fed by the lake, stands at the ground under cell (2, 2) and falls away again, leaving
// a column under the lake that the soil step passes by, filled at no content. Its stores keep their
// residual water as every column's do, so the surface moisture the checkpoint carries stays within
// the soil's contents, the continuation takes the checkpoint and goes on as the uninterrupted run.
TEST(LakeSeepageBooks, AColumnUnderALakeKeepsItsResidualWaterAndTheRunContinuesFromItsCheckpoint) {
  pluvo_test::scratch_dir dir;
  const std::string cards = seepage_project({"closed_losing", "10.25", "", "9.5", false, true});
  using namespace pluvo_test::split_runs;
  const run_record whole = run(cards);
  ASSERT_FALSE(whole.result.stopped) << whole.result.out;
  ASSERT_FALSE(whole.tables.empty());
  // Each cell's table, column depth and water, flag and surface moisture; the soil's residual
  // content is 0.05 and its porosity 0.45 everywhere.
  const size_t lake_cell = 5, fields = 5;
  bool opened = false;
  for (const auto& [t, v] : whole.tables) {
    for (size_t i = 1; i <= 6; ++i) {
      const double surface = v[(i - 1) * fields + 4];
      EXPECT_GE(surface, 0.05 - 1e-12) << "cell " << i << " at " << t;
      EXPECT_LE(surface, 0.45 + 1e-12) << "cell " << i << " at " << t;
    }
    const double depth = v[(lake_cell - 1) * fields + 1];
    opened |= depth > 1e-16 && depth < 40.0 && t > whole.tables.begin()->first + 0.5;
  }
  // The table left the ground under the lake after it had stood there.
  EXPECT_TRUE(opened);
  expect_split_continues(cards, whole, "2020 6 2 0 10");
}

}  // namespace
