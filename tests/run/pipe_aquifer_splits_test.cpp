// The running files of the pipe networks and the aquifer, split in two by the hotstarts, through
// the real project reader: the first half's lines and the continuation's are the uninterrupted
// run's, and the halves' books close and add up to the whole run's.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/julian.hpp"
#include "groundwater/strip_sewer.hpp"
#include "output/output_projects.hpp"
#include "run/card_fixtures.hpp"
#include "run/scratch_dir.hpp"
#include "run/split_run.hpp"
#include "run/store_projects.hpp"
#include "run/whole_project.hpp"

namespace {

using namespace pluvo_test::split_runs;
using pluvo_test::write_file;

// A split point, and the clock of the first half's last step when that step writes the files after
// its checkpoint (0 when it writes none).
struct pipe_split {
  const char* at;
  double last_step_written;
};

// The strip's sewer with its upper pipe leaky (conductivity as given) under cells (2, 1) and
// (2, 2): s.sl and its grid-pipe file s.gpi.
void write_leaky_sewer(const std::string& conductivity) {
  std::string sewer = pluvo_test::strip_sewer;
  sewer.replace(sewer.find("0.013 10 0 0 0"), 14, "0.013 10 " + conductivity + " 10 1");
  write_file("s.sl", sewer);
  write_file("s.gpi", "GRIDPIPEFILE\nPIPECELLS 2\nCELLIJ 2 1\nNUMPIPES 1\nSPIPE 1 1 0.5\nCELLIJ 2 2\nNUMPIPES 1\n"
                      "SPIPE 1 1 0.5\n");
}

// The first half's last step is the one the split names, and its lines come after the checkpoint.
void expect_last_step(const run_record& first, double written) {
  if (written > 0.0) {
    EXPECT_NEAR(first.outlet.rbegin()->first, written, 1e-9);
  }
}

// A continuous run from 9:00 to 11:00 on the day of the first storm, its sewer under the lower row
// and its drain from the last cell filling in the storm and emptying in its recession: split in
// the storm and in the recession, between two lines of the point files and on a step that writes
// them after its checkpoint, the pipe series, the superjunction and pipe-node flows and the drain's
// outlets go on as in the uninterrupted run.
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
  const double output_step = pluvo::julian_date(2020, 6, 1, 10, 25, 0.0);
  for (const pipe_split& split : {pipe_split{"2020 6 1 10 7", 0.0}, {"2020 6 1 10 33", 0.0}, {"2020 6 1 10 24", output_step}})
    expect_split_continues(
        cards, whole, split.at,
        [&](const run_record&, const run_record& first, const run_record&) {
          expect_last_step(first, split.last_step_written);
          files.expect_joined();
        },
        files.keeper(), second);
}

// The aquifer strip under twenty minutes of rain with a leaky sewer under its lower row, fifty
// minutes in all: split in the rain and in the recession, between two lines of the point files,
// the well levels, the stream-aquifer exchange averaged over each line's interval and the tile
// flows into the pipes go on as in the uninterrupted run; each half's books close and add up to
// the whole run's, the stream exchange waiting for the aquifer at the split booked once. Split on a
// step that writes them and its maps after the checkpoint, the numbered depth and incremental
// recharge maps go on with the next number and the recharge since the last map.
TEST(PipeAquiferSplits, TheWellExchangeAndTileFilesJoinAcrossASplit) {
  pluvo_test::scratch_dir dir;
  std::string cards = pluvo_test::aquifer_run_cards();
  for (const auto& [from, to] : {std::pair{"TOT_TIME 31", "TOT_TIME 50"}, {"RAIN_DURATION 30", "RAIN_DURATION 20"},
                                 {"HYD_FREQ 1\n", "HYD_FREQ 5\n"}, {"MAP_FREQ 10", "MAP_FREQ 12"}})
    cards.replace(cards.find(from), std::string(from).size(), to);
  // The sewer's upper pipe takes in the water of the table around it.
  write_leaky_sewer("1e-4");
  write_file("wells.loc", "2\n1 2\n2 3\n");
  write_file("g.loc", "3\n1 1\n1 2\n2 2\n");
  running_files files;
  ask_for_running_files(cards, files,
                        {{"OUTLET_HYDRO", "w.hyd"}, {"GW_WELL_LEVEL", "wells.out"}, {"OUT_GWFLUX_LOCATION", "g.out"},
                         {"PIPE_TILE", "p.tl"}});
  cards += "STORM_SEWER s.sl\nGRID_PIPE s.gpi\nOUT_WELL_LOCATION wells.loc\nIN_GWFLUX_LOCATION g.loc\n"
           "DEPTH maps\nGW_RECHARGE_INC maps\n";
  numbered_maps maps("maps");
  const run_record whole = run(cards);
  ASSERT_FALSE(whole.result.stopped) << whole.result.out;
  files.keep_whole();
  maps.keep_whole();
  // The continuation's channels and clock are the first half's.
  std::string second = cards;
  for (const char* card : {"READ_CHAN_HOTSTART h.lst\n", "HOTSTART_IS_DEPTH\n", "START_DATE 2020 6 1\n", "START_TIME 10 0\n"})
    second.erase(second.find(card), std::string(card).size());
  // Maps every 12 minutes from 10:01: the step of 10:25 writes maps and lines.
  const double output_step = pluvo::julian_date(2020, 6, 1, 10, 25, 0.0);
  for (const pipe_split& split :
       {pipe_split{"2020 6 1 10 12", 0.0}, {"2020 6 1 10 37", 0.0}, {"2020 6 1 10 24", output_step}}) {
    SCOPED_TRACE(split.at);
    const run_record first = run(cards + "END_TIME " + split.at +
                                 "\nWRITE_SM_HOTSTART sm.hot\nWRITE_OV_HOTSTART ov.hot\nWRITE_CHAN_HOTSTART ch\n");
    ASSERT_FALSE(first.result.stopped) << first.result.out;
    expect_last_step(first, split.last_step_written);
    files.keeper()(true);
    maps.keeper()(true);
    const run_record continued = run(second + "READ_SM_HOTSTART sm.hot\nREAD_OV_HOTSTART ov.hot\nREAD_CHAN_HOTSTART ch\n");
    ASSERT_FALSE(continued.result.stopped) << continued.result.out;
    EXPECT_EQ(continued.result.out.find("Note:"), std::string::npos) << continued.result.out;
    expect_outlet_joins(whole, first, continued);
    expect_books_close_and_add(whole, first, continued);
    files.expect_joined();
    maps.expect_joined();
  }
}

// Each whole-system block of a run (its events, dry spells and the run) within 1e-6 of the water
// it moved, and the run's block closed by hand from its own lines.
void expect_pipes_books_closed(const std::string& sum) {
  const std::vector<double> errors = pluvo_test::numbers_after(sum, "Whole-system balance error=");
  ASSERT_FALSE(errors.empty()) << sum;
  for (double percent : errors) EXPECT_NEAR(percent, 0.0, 1e-4) << sum;
  pluvo_test::expect_run_books_close_by_hand(sum);
}

// A superjunction that its pipe drains below its invert in a step, once by leaky pipes taking in
// the table around them and once by a junction surcharged in a cloudburst that releases water to
// its cell, is held at its invert by the water the pipe gives back: the books close to round-off
// in the event, across a split in the storm, and in a continuous run of storms split in its first.
TEST(PipeAquiferSplits, ASuperjunctionDrainedBelowItsInvertMakesNoWater) {
  pluvo_test::scratch_dir dir;
  // The leaky sewer under the aquifer strip's lower row.
  write_leaky_sewer("10");
  const std::string leaky = pluvo_test::aquifer_run_cards() + "STORM_SEWER s.sl\nGRID_PIPE s.gpi\n";
  const run_record whole = run(leaky);
  ASSERT_FALSE(whole.result.stopped) << whole.result.out;
  expect_pipes_books_closed(whole.summary);
  std::string second = leaky;
  for (const char* card :
       {"READ_CHAN_HOTSTART h.lst\n", "HOTSTART_IS_DEPTH\n", "START_DATE 2020 6 1\n", "START_TIME 10 0\n"})
    second.erase(second.find(card), std::string(card).size());
  const std::string written = "WRITE_SM_HOTSTART sm.hot\nWRITE_OV_HOTSTART ov.hot\nWRITE_CHAN_HOTSTART ch\n";
  const run_record first = run(leaky + "END_TIME 2020 6 1 10 12\n" + written);
  ASSERT_FALSE(first.result.stopped) << first.result.out;
  const run_record continued = run(second + "READ_SM_HOTSTART sm.hot\nREAD_OV_HOTSTART ov.hot\nREAD_CHAN_HOTSTART ch\n");
  ASSERT_FALSE(continued.result.stopped) << continued.result.out;
  for (const run_record* r : {&first, &continued}) expect_pipes_books_closed(r->summary);
  expect_books_close_and_add(whole, first, continued);

  // The sewer of the strip with streams surcharged by 720 mm/h, releasing through its junctions.
  write_file("s.sl", pluvo_test::strip_sewer);
  std::string burst = pluvo_test::channel_strip("STORM_SEWER s.sl\nHIGH_HEAD_RELEASE\n");
  burst.replace(burst.find("RAIN_INTENSITY 36\n"), 18, "RAIN_INTENSITY 720\n");
  const run_record released = run(burst);
  ASSERT_FALSE(released.result.stopped) << released.result.out;
  EXPECT_GT(pluvo_test::number_after(released.summary, "Volume of subsurface drains to overland"), 0.0);
  expect_pipes_books_closed(released.summary);

  const std::string continuation = pluvo_test::store_projects::three_storm_cards() +
                                   "STORM_SEWER s.sl\nHIGH_HEAD_RELEASE\nEND_TIME 2020 6 1 11 0\n";
  const std::string storms = continuation + "START_DATE 2020 6 1\nSTART_TIME 9 0\n";
  const run_record storm_run = run(storms);
  ASSERT_FALSE(storm_run.result.stopped) << storm_run.result.out;
  expect_pipes_books_closed(storm_run.summary);
  const auto halves_closed = [](const run_record&, const run_record& a, const run_record& b) {
    expect_pipes_books_closed(a.summary);
    expect_pipes_books_closed(b.summary);
  };
  expect_split_continues(storms, storm_run, "2020 6 1 10 7", halves_closed, nullptr, continuation);
}

}  // namespace
