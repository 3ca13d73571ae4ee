// The manual's aquifer under the demo's streams made a continuous run of two storms, split by its
// hotstarts inside the second storm: the continuation goes on with the stream-aquifer exchange of
// the uninterrupted run, and the halves' books add up to its own, through the real project reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "output/continuous_demos.hpp"
#include "run/scratch_dir.hpp"
#include "run/split_run.hpp"
#include "run/whole_project.hpp"

namespace {

using pluvo_test::read_file;
using pluvo_test::write_file;

// The links of the demo's channel file with a bed, and the boundary map that marks their cells
// 4 (the outlet cell stays a held head), as the manual builds them.
void give_the_streams_a_bed() {
  const std::string demo = std::string(PLUVO_TEST_DATA) + "/../examples/demo/";
  std::string chn = read_file(demo + "luxa.chn");
  const std::string plain = "\nTRAPEZOID\n", bedded = "\nSUBSURFACE_TRAPEZOID\nK_RIVER 0.01\nM_RIVER 1.0\n";
  for (size_t at = chn.find(plain); at != std::string::npos; at = chn.find(plain, at + bedded.size()))
    chn.replace(at, plain.size(), bedded);
  write_file("luxa_gw.chn", chn);
  const std::string stm = read_file(demo + "luxa.stm");
  write_file("luxa.stm", stm);
  std::set<std::pair<int, int>> streams;
  std::istringstream cells(stm);
  for (std::string line; std::getline(cells, line);) {
    std::istringstream fields(line);
    std::string word;
    int row = 0, col = 0;
    if (fields >> word >> row >> col && word == "CELLIJ") streams.insert({row, col});
  }
  std::istringstream mask(read_file("luxa.msk"));
  std::string map, line;
  for (int k = 0; k < 6 && std::getline(mask, line); ++k) map += line + "\n";
  for (int row = 1; std::getline(mask, line); ++row) {
    std::istringstream values(line);
    std::string v, out;
    for (int col = 1; values >> v; ++col) {
      const char* type = v == "0" ? "0" : std::pair{row, col} == std::pair{19, 27} ? "2" : streams.count({row, col}) ? "4" : "0";
      out += (col > 1 ? " " : "") + std::string(type);
    }
    if (!out.empty()) map += out + "\n";
  }
  write_file("gwbound.asc", map);
}

TEST(AquiferStreamSplits, ASplitInsideAStormBooksTheExchangeOfTheUninterruptedRun) {
  pluvo_test::scratch_dir dir;
  pluvo_test::copy_example("reference/groundwater");
  std::filesystem::create_directory("gw_out");
  give_the_streams_a_bed();
  write_file("storms.gag", pluvo_test::demo_storms({"2020 6 1 ", "2020 6 2 "}));
  pluvo_test::write_continuous_demo_inputs(3);
  const std::string cards = pluvo_test::continuous_demo_cards("groundwater.prj") +
                            "CHAN_EXPLIC\nCHANNEL_INPUT luxa_gw.chn\nSTREAM_CELL luxa.stm\n";
  using namespace pluvo_test::split_runs;
  const run_record whole = run(cards);
  ASSERT_FALSE(whole.result.stopped) << whole.result.out;
  ASSERT_EQ(whole.events.size(), 2u) << whole.summary;
  ASSERT_GT(pluvo_test::number_after(whole.summary, "Total flux from gw to river="), 1000.0) << whole.summary;
  expect_split_continues(cards, whole, "2020 6 2 15 10");
}

// The manual's long-term run over the aquifer of its groundwater example, stepped every 30 s, its
// second storm falling at 21:10 as the first storm's event still runs: the event it cuts closes
// with the water the cells had infiltrated and the soil's step had yet to take in counted in the
// soil, each window's books close, and a split at the cut continues the uninterrupted run.
TEST(AquiferStreamSplits, AStormThatCutsAnEventFindsTheInfiltratedWaterInTheSoil) {
  pluvo_test::scratch_dir dir;
  pluvo_test::copy_example("reference/longterm");
  const std::string aquifer = std::string(PLUVO_TEST_DATA) + "/../examples/reference/groundwater/";
  for (const char* map : {"watertable.asc", "aquiferbottom.asc", "gwbound.asc"})
    write_file(map, read_file(aquifer + map));
  std::string storms = read_file("storms.gag");
  storms.replace(storms.find("EVENT \"Storm 2"), std::string::npos,
                 "EVENT \"Storm 2\"\nNRGAG 2\nNRPDS 3\nCOORD 272000 5538000 \"north-west gauge\"\n"
                 "COORD 282000 5527000 \"south-east gauge\"\nRATES 2026 6 2 21 10 30.0 25.0\n"
                 "RATES 2026 6 2 22 10 10.0 12.0\nRATES 2026 6 2 23 10 0.0 0.0\n");
  write_file("storms.gag", storms);
  // Three days of its weather: the second storm's event ends on the third.
  std::string weather = read_file("weather.kal");
  size_t end = 0;
  for (int hour = 0; hour < 72; ++hour) end = weather.find('\n', end) + 1;
  write_file("weather.kal", weather.substr(0, end));
  std::string cards = read_file("longterm.prj");
  cards.erase(0, cards.find('\n') + 1);
  cards += "WATER_TABLE watertable.asc\nAQUIFER_BOTTOM aquiferbottom.asc\nGW_SIMULATION\nGW_BOUNDFILE gwbound.asc\n"
           "GW_UNIF_HYCOND 2.0\nGW_UNIF_POROSITY 0.25\nGW_TIMESTEP 30\nGW_RELAX_COEFF 1.0\n";
  using namespace pluvo_test::split_runs;
  const run_record whole = run(cards);
  ASSERT_FALSE(whole.result.stopped) << whole.result.out;
  ASSERT_EQ(whole.events.size(), 2u) << whole.summary;
  ASSERT_NE(whole.summary.find("-Event 1 was cut at"), std::string::npos) << whole.summary;
  const std::vector<double> errors = pluvo_test::figures_of(whole.summary, "Whole-system balance error (m3)=");
  ASSERT_GE(errors.size(), 5u) << whole.summary;
  for (double e : errors) EXPECT_NEAR(e, 0.0, 0.5) << whole.summary;
  expect_split_continues(cards, whole, "2026 6 2 21 10");
  // Split a step before the cut, the continuation carries the event open and closes it before its
  // first routing: the streams' water it ends with is still counted.
  expect_split_continues(cards, whole, "2026 6 2 21 09", [](const run_record&, const run_record&, const run_record& second) {
    const std::vector<double> errors = pluvo_test::figures_of(second.summary, "mass conservation error:");
    ASSERT_FALSE(errors.empty()) << second.summary;
    for (double e : errors) EXPECT_NEAR(e, 0.0, 0.01) << second.summary;
    EXPECT_GT(pluvo_test::figures_of(second.summary, "final volume in channels (cu. m):").front(), 1e5) << second.summary;
  });
}

}  // namespace
