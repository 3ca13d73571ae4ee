// The running files of the pipe networks and the aquifer, split in two by the hotstarts, through
// the real project reader: the first half's lines and the continuation's are the uninterrupted
// run's, and the halves' books close and add up to the whole run's.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "groundwater/strip_sewer.hpp"
#include "output/output_projects.hpp"
#include "run/scratch_dir.hpp"
#include "run/split_run.hpp"
#include "run/store_projects.hpp"
#include "run/whole_project.hpp"

namespace {

using namespace pluvo_test::split_runs;
using pluvo_test::write_file;

// A continuous run from 9:00 to 11:00 on the day of the first storm, its sewer under the lower row
// and its drain from the last cell filling in the storm and emptying in its recession: split in
// the storm and in the recession, between two lines of the point files, the pipe series, the
// superjunction and pipe-node flows and the drain's outlets go on as in the uninterrupted run.
TEST(PipeAquiferSplits, TheSewerAndDrainFilesJoinAcrossASplit) {
  pluvo_test::scratch_dir dir;
  std::string second = pluvo_test::store_projects::three_storm_cards() + pluvo_test::strip_sewer_and_drain() +
                       "END_TIME 2020 6 1 11 0\n";
  write_file("j.loc", "3\n1\n2\n3\n");
  write_file("n.loc", "2\n1 1\n2 2\n");
  running_files files;
  ask_for_running_files(second, files,
                        {{"PIPE_FLOW", "p.flo"}, {"PIPE_HEAD", "p.hd"}, {"SUPERLINK_JUNC_FLOW", "j.out"},
                         {"SUPERLINK_NODE_FLOW", "n.out"}, {"DRAIN_OUTPUT", "d.out"}});
  second += "SUPERLINK_JUNC_LOCATION j.loc\nSUPERLINK_NODE_LOCATION n.loc\n";
  const std::string cards = second + "START_DATE 2020 6 1\nSTART_TIME 9 0\n";
  const run_record whole = run(cards);
  ASSERT_FALSE(whole.result.stopped) << whole.result.out;
  files.keep_whole();
  const auto files_join = [&](const run_record&, const run_record&, const run_record&) { files.expect_joined(); };
  for (const char* split : {"2020 6 1 10 7", "2020 6 1 10 33"})
    expect_split_continues(cards, whole, split, files_join, files.keeper(), second);
}

// The aquifer strip under twenty minutes of rain with a leaky sewer under its lower row, fifty
// minutes in all: split in the rain and in the recession, between two lines of the point files,
// the well levels, the stream-aquifer exchange averaged over each line's interval and the tile
// flows into the pipes go on as in the uninterrupted run; each half's books close and add up to
// the whole run's, the stream exchange waiting for the aquifer at the split booked once.
TEST(PipeAquiferSplits, TheWellExchangeAndTileFilesJoinAcrossASplit) {
  pluvo_test::scratch_dir dir;
  std::string cards = pluvo_test::aquifer_run_cards();
  for (const auto& [from, to] : {std::pair{"TOT_TIME 31", "TOT_TIME 50"}, {"RAIN_DURATION 30", "RAIN_DURATION 20"},
                                 {"HYD_FREQ 1\n", "HYD_FREQ 5\n"}})
    cards.replace(cards.find(from), std::string(from).size(), to);
  // The sewer's upper pipe takes in the water of the table around it.
  std::string sewer = pluvo_test::strip_sewer;
  sewer.replace(sewer.find("0.013 10 0 0 0"), 14, "0.013 10 1e-4 10 1");
  write_file("s.sl", sewer);
  write_file("s.gpi", "GRIDPIPEFILE\nPIPECELLS 2\nCELLIJ 2 1\nNUMPIPES 1\nSPIPE 1 1 0.5\nCELLIJ 2 2\nNUMPIPES 1\n"
                      "SPIPE 1 1 0.5\n");
  write_file("wells.loc", "2\n1 2\n2 3\n");
  write_file("g.loc", "3\n1 1\n1 2\n2 2\n");
  running_files files;
  ask_for_running_files(cards, files,
                        {{"OUTLET_HYDRO", "w.hyd"}, {"GW_WELL_LEVEL", "wells.out"}, {"OUT_GWFLUX_LOCATION", "g.out"},
                         {"PIPE_TILE", "p.tl"}});
  cards += "STORM_SEWER s.sl\nGRID_PIPE s.gpi\nOUT_WELL_LOCATION wells.loc\nIN_GWFLUX_LOCATION g.loc\n";
  const run_record whole = run(cards);
  ASSERT_FALSE(whole.result.stopped) << whole.result.out;
  files.keep_whole();
  // The continuation's channels and clock are the first half's.
  std::string second = cards;
  for (const char* card : {"READ_CHAN_HOTSTART h.lst\n", "HOTSTART_IS_DEPTH\n", "START_DATE 2020 6 1\n", "START_TIME 10 0\n"})
    second.erase(second.find(card), std::string(card).size());
  for (const char* split : {"2020 6 1 10 12", "2020 6 1 10 37"}) {
    SCOPED_TRACE(split);
    const run_record first = run(cards + "END_TIME " + split + "\nWRITE_SM_HOTSTART sm.hot\nWRITE_OV_HOTSTART ov.hot\n"
                                 "WRITE_CHAN_HOTSTART ch\n");
    ASSERT_FALSE(first.result.stopped) << first.result.out;
    files.keeper()(true);
    const run_record continued = run(second + "READ_SM_HOTSTART sm.hot\nREAD_OV_HOTSTART ov.hot\nREAD_CHAN_HOTSTART ch\n");
    ASSERT_FALSE(continued.result.stopped) << continued.result.out;
    EXPECT_EQ(continued.result.out.find("Note:"), std::string::npos) << continued.result.out;
    expect_outlet_joins(whole, first, continued);
    expect_books_close_and_add(whole, first, continued);
    files.expect_joined();
  }
}

}  // namespace
