// Run shapes split in two by their hotstarts, through the real project reader: a single event inside
// its storm (uniform and gauge rain, with and without START_DATE, with and without an infiltration
// method), the sediment-bound tracer of a wide grid, and a continuous run with a channel point
// input and a lake. The second half continues the uninterrupted run and ends where it ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "channel/strip_channel.hpp"
#include "quality/contaminant_fixture.hpp"
#include "quality/erosion_fixture.hpp"
#include "quality/strip_nutrients.hpp"
#include "run/constituent_splits.hpp"
#include "run/scratch_dir.hpp"
#include "run/split_run.hpp"
#include "run/store_projects.hpp"
#include "run/whole_project.hpp"
#include "soil/long_term_project.hpp"

namespace {

using namespace pluvo_test::split_runs;
using pluvo_test::write_file;

std::string without(std::string cards, const char* card) {
  const size_t at = cards.find(std::string("\n") + card + " ");
  if (at != std::string::npos) cards.erase(at + 1, cards.find('\n', at + 1) - at);
  return cards;
}

// The strip's half hour at 10 s steps: ten minutes of uniform rain from 10:00, or the gauge's
// twenty-minute storm from 10:00 (a single event runs the first storm of the file only).
std::string event_cards(bool gauge) {
  std::string cards = pluvo_test::strip_cards();
  if (!gauge) return cards;
  write_file("storms.gag", pluvo_test::two_storms());
  cards.replace(cards.find("PRECIP_UNIF\n"), 12, "PRECIP_FILE storms.gag\nRAIN_THIESSEN\n");
  return without(without(cards, "RAIN_INTENSITY"), "RAIN_DURATION");
}

// The shipped sediment demo's cards in the scratch folder, its six hours cut to the given TOT_TIME
// card.
std::string sediment_demo_cards(const char* tot_time) {
  pluvo_test::copy_example("demo-sediment");
  std::string cards = pluvo_test::read_file("demo_sediment.prj");
  cards.erase(0, cards.find('\n') + 1);  // PLUVOPROJECT: the runner writes its own
  cards.replace(cards.find("TOT_TIME 360"), 12, tot_time);
  return cards;
}

// A map on the grid of a mask file: each active cell of the mask takes value(row, column), every
// other cell 0.
std::string split_map_on_mask(const std::string& mask, const std::function<int(int, int)>& value) {
  std::istringstream in(mask);
  std::string map, line;
  int rows = 0, cols = 0;
  for (int k = 0; k < 6 && std::getline(in, line); ++k) {
    map += line + "\n";
    std::istringstream head(line);
    std::string key;
    head >> key;
    if (key == "rows:") head >> rows;
    if (key == "cols:") head >> cols;
  }
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= cols; ++c) {
      int active = 0;
      in >> active;
      map += (c > 1 ? " " : "") + std::to_string(active ? value(r, c) : 0);
    }
    map += "\n";
  }
  return map;
}

// A figure of a block: the first after its label, 0 when the block has no such line.
double block_figure(const std::string& block, const std::string& label) {
  const std::vector<double> v = pluvo_test::numbers_after(block, label.c_str());
  return v.empty() ? 0.0 : v.front();
}

// The run's own channel and lake sediment blocks, which the summary writes after every event's.
std::string run_channel_sediment_block(const std::string& summary) {
  const size_t balance = summary.find("Total channel sediment mass-balance:");
  if (balance == std::string::npos) return "";
  const size_t head = summary.rfind("Channel sediment routing mass quantities\n", balance);
  return head == std::string::npos ? "" : summary.substr(head, balance - head);
}
std::string run_lake_sediment_block(const std::string& summary) {
  const size_t head = summary.rfind("\nLake Summary \n");
  return head == std::string::npos ? "" : summary.substr(head);
}

// Each lake's lines in the run's lake block, in lake order.
struct lake_books {
  double opened, from_chan, from_land, to_chan, settled, held;
};
std::vector<lake_books> lakes_of(const std::string& summary) {
  const std::string block = run_lake_sediment_block(summary);
  std::vector<lake_books> lakes;
  for (size_t at = block.find("Summary for lake "); at != std::string::npos; at = block.find("Summary for lake ", at + 1)) {
    const std::string lake = block.substr(at, block.find("Summary for lake ", at + 1) - at);
    lakes.push_back({block_figure(lake, "Initial vol of SS in lake:"), block_figure(lake, "Total vol of SS from chan to lake"),
                     block_figure(lake, "Total net vol of SS from overland to lake"),
                     block_figure(lake, "Total vol of SS from lake to chan"), block_figure(lake, "Total vol of SS settled in lake"),
                     block_figure(lake, "Total Suspended Sediment in lake")});
  }
  return lakes;
}

// The run's sediment blocks of the uninterrupted run and of each half close by hand, to the printed
// digits: the overland's (each class's erosion and opening suspension against its deposit, its
// suspension at the end and what it gave the streams and, the fine classes, the lakes), the
// channels' sand and wash load (what they opened with and took in against what left and what they
// hold), and each lake's wash load (what it opened with and took in against what it gave back,
// settled and holds). The halves' erosion and deposits and their lakes' settled sediment add up to
// the uninterrupted run's, and each continued lake opens with what the first half's held.
void expect_sediment_blocks_close(const run_record& whole, const run_record& first, const run_record& second) {
  ASSERT_GE(whole.sediment_classes, 1);
  for (const run_record* r : {&whole, &first, &second}) expect_overland_sediment_closes(*r, whole.sediment_classes, 5e-8);
  for (int k = 1; k <= whole.sediment_classes; ++k) {
    SCOPED_TRACE("sediment " + std::to_string(k));
    const std::string total = "Total sediment " + std::to_string(k);
    for (const char* rest : {" eroded from surface:", " deposited on surface:"}) {
      SCOPED_TRACE(rest);
      const double w = run_sediment_figure(whole, total + rest);
      EXPECT_NEAR(run_sediment_figure(first, total + rest) + run_sediment_figure(second, total + rest), w,
                  1e-6 * std::fabs(w) + 2e-8);
    }
  }
  for (const run_record* r : {&whole, &first, &second}) {
    SCOPED_TRACE(r == &whole ? "the uninterrupted run" : r == &first ? "the first half" : "the continuation");
    const std::string c = run_channel_sediment_block(r->summary);
    ASSERT_FALSE(c.empty()) << r->summary;
    const double sand_in = block_figure(c, "Initial volume of sand in channels:") + block_figure(c, "Total sand to chan from overland:");
    const double sand_out = block_figure(c, "Total sand from chan to lakes:") + block_figure(c, "Total sand outlet discharge:") +
                            block_figure(c, "Final sand in channels:");
    EXPECT_NEAR(sand_in, sand_out, 1e-6 * sand_in + 5e-8) << c;
    const double wash_in = block_figure(c, "Initial wash load in suspension:") +
                           block_figure(c, "Total wash-load to chan from overland:") +
                           block_figure(c, "Total wash-load from lake to chan:");
    const double wash_out = block_figure(c, "Total wash-load from chan to lakes :") +
                            block_figure(c, "Total wash-load outlet discharge:") +
                            block_figure(c, "Final wash-load remaining in suspension:");
    EXPECT_NEAR(wash_in, wash_out, 1e-6 * wash_in + 5e-8) << c;
    const std::vector<lake_books> lakes = lakes_of(r->summary);
    ASSERT_FALSE(lakes.empty()) << r->summary;
    for (const lake_books& l : lakes) {
      const double in = l.opened + l.from_chan + l.from_land;
      EXPECT_NEAR(in, l.to_chan + l.settled + l.held, 1e-6 * std::fabs(in) + 5e-8) << run_lake_sediment_block(r->summary);
    }
  }
  const std::vector<lake_books> w = lakes_of(whole.summary), a = lakes_of(first.summary), b = lakes_of(second.summary);
  ASSERT_EQ(a.size(), w.size());
  ASSERT_EQ(b.size(), w.size());
  for (size_t l = 0; l < w.size(); ++l) {
    SCOPED_TRACE("lake " + std::to_string(l + 1));
    EXPECT_EQ(w[l].opened, 0.0);
    EXPECT_NEAR(b[l].opened, a[l].held, 1e-8);
    EXPECT_NEAR(a[l].settled + b[l].settled, w[l].settled, 1e-6 * w[l].settled + 2e-8);
    EXPECT_NEAR(b[l].held, w[l].held, 1e-6 * w[l].held + 1e-8);
  }
}

// Splits a minute and five minutes into the storm, with and without an infiltration method, with
// and without START_DATE in the second half.
void expect_storm_splits_continue(bool gauge) {
  const struct {
    const char* name;
    bool infiltration;
    bool start_date;  // the second half gives START_DATE and START_TIME
  } cases[] = {
      {"no infiltration", false, true},
      {"no infiltration, without START_DATE", false, false},
      {"redistribution", true, true},
      {"redistribution, without START_DATE", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pluvo_test::scratch_dir dir;
    std::string cards = event_cards(gauge);
    if (c.infiltration) cards += pluvo_test::redistribution_soil("0.25");
    // Gauge rain needs no START_DATE at all; uniform rain needs it in the run that starts the event.
    if (gauge && !c.start_date) cards = without(without(cards, "START_DATE"), "START_TIME");
    const run_record whole = run(cards);
    ASSERT_FALSE(whole.result.stopped) << whole.result.out;
    ASSERT_EQ(whole.outlet.size(), 181u);  // the start and 180 steps
    for (const char* minute : {"1", "5"}) {
      // The second half starts at the split, as its START_TIME says, or where the hotstarts say.
      std::string second = without(without(cards, "START_DATE"), "START_TIME");
      if (c.start_date) second += std::string("START_DATE 2020 6 1\nSTART_TIME 10 ") + minute + "\n";
      expect_split_continues(cards, whole, std::string("2020 6 1 10 ") + minute, nullptr, nullptr, second);
    }
  }
}

TEST(RunShapeSplits, AUniformRainSplitInsideContinuesAndEndsWithTheUninterruptedEvent) {
  expect_storm_splits_continue(false);
}

TEST(RunShapeSplits, AGaugeStormSplitInsideContinuesAndEndsWithTheUninterruptedEvent) {
  expect_storm_splits_continue(true);
}

// A uniform-rain hour on the strip with its streams, split at END_TIME inside the storm: read back
// with the first run's own START_DATE and START_TIME, which name the storm, it goes on one step
// after the checkpoint with the rain left of the storm. A run ended by TOT_TIME closed its event:
// its hotstarts start the event again, and the run says so.
TEST(RunShapeSplits, AUniformRainEventWithStreamsContinuesFromItsOwnStartDate) {
  pluvo_test::scratch_dir dir;
  write_file("c.chn", pluvo_test::routed_strip_network());
  write_file("c.stm", pluvo_test::strip_stream);
  std::string cards = event_cards(false) + "CHAN_EXPLIC\nCHANNEL_INPUT c.chn\nSTREAM_CELL c.stm\n";
  cards.replace(cards.find("TOT_TIME 30"), 11, "TOT_TIME 60");
  const run_record whole = run(cards);
  ASSERT_FALSE(whole.result.stopped) << whole.result.out;
  for (const char* split : {"2020 6 1 10 5", "2020 6 1 10 9"}) expect_split_continues(cards, whole, split, nullptr, nullptr, cards);

  std::string five = cards;
  five.replace(five.find("TOT_TIME 60"), 11, "TOT_TIME 5");
  const run_record first = run(five + "WRITE_OV_HOTSTART ov.hot\nWRITE_CHAN_HOTSTART ch\n");
  ASSERT_FALSE(first.result.stopped) << first.result.out;
  const run_record again = run(cards + "READ_OV_HOTSTART ov.hot\nREAD_CHAN_HOTSTART ch\n");
  ASSERT_FALSE(again.result.stopped) << again.result.out;
  EXPECT_NE(again.result.out.find("Note: The clock in ov.hot.clock is not taken up (its event ended in the run that "
                                  "wrote it); the run keeps its own.\n"),
            std::string::npos)
      << again.result.out;
}

// The same storm with its streams stepping at 5 s under the land's 10 s (ST_TIME_STEP): the run
// goes on from the checkpoint it wrote itself, step for step as the uninterrupted run.
TEST(RunShapeSplits, AShorterStreamStepContinuesFromItsOwnCheckpoint) {
  pluvo_test::scratch_dir dir;
  write_file("c.chn", pluvo_test::routed_strip_network());
  write_file("c.stm", pluvo_test::strip_stream);
  std::string cards = event_cards(false) + "CHAN_EXPLIC\nCHANNEL_INPUT c.chn\nSTREAM_CELL c.stm\nST_TIME_STEP 5\n";
  const run_record whole = run(cards);
  ASSERT_FALSE(whole.result.stopped) << whole.result.out;
  ASSERT_EQ(whole.outlet.size(), 361u);  // the start and 360 steps of 5 s
  for (const char* split : {"2020 6 1 10 5", "2020 6 1 10 9"}) expect_split_continues(cards, whole, split, nullptr, nullptr, cards);
}

// A single event whose soil hotstart is set aside (its map rewritten since) cannot go on with its
// event: it stops before its first step and says why, rather than run on past its end.
TEST(RunShapeSplits, AnEventThatCannotBeContinuedStopsBeforeItsFirstStep) {
  pluvo_test::scratch_dir dir;
  const std::string cards = event_cards(false) + pluvo_test::redistribution_soil("0.25");
  const run_record first =
      run(cards + "END_TIME 2020 6 1 10 5\nWRITE_SM_HOTSTART sm.hot\nWRITE_OV_HOTSTART ov.hot\n");
  ASSERT_FALSE(first.result.stopped) << first.result.out;
  write_file("sm.hot", pluvo_test::strip_map("0.3"));
  const run_record second = run(without(without(cards, "START_DATE"), "START_TIME") +
                                "READ_SM_HOTSTART sm.hot\nREAD_OV_HOTSTART ov.hot\n");
  EXPECT_TRUE(second.result.stopped);
  EXPECT_TRUE(second.outlet.empty());
  EXPECT_NE(second.result.out.find("Error: The event in the hotstart state ov.hot.clock cannot be continued (the "
                                   "soil state beside it is not taken up); a single-event run goes on only from the "
                                   "event its first run cut.\n"),
            std::string::npos)
      << second.result.out;
}

// An event run through its streams split five minutes into its storm, taken up as a new event on
// the water of the hotstarts with a rain file of its own from the split: its first hydrograph line
// reports the outlet that water gives (what the first run's last step gave), not a dry outlet.
TEST(RunShapeSplits, ANewEventFromTheMapsReportsTheRestoredOutletFirst) {
  pluvo_test::scratch_dir dir;
  write_file("c.chn", pluvo_test::routed_strip_network());
  write_file("c.stm", pluvo_test::strip_stream);
  const std::string cards = event_cards(true) + pluvo_test::redistribution_soil("0.25") +
                            "CHAN_EXPLIC\nCHANNEL_INPUT c.chn\nSTREAM_CELL c.stm\n";
  const run_record first = run(cards + "END_TIME 2020 6 1 10 5\nWRITE_SM_HOTSTART sm.hot\nWRITE_OV_HOTSTART ov.hot\n"
                                       "WRITE_CHAN_HOTSTART ch\n");
  ASSERT_FALSE(first.result.stopped) << first.result.out;
  const double restored = pluvo_test::number_after(pluvo_test::read_file("ch.clock"), "OUTLET");
  ASSERT_GT(restored, 1e-3);
  EXPECT_EQ(restored, first.outlet.rbegin()->second);
  write_file("rest.gag", "EVENT \"rest\"\nNRGAG 1\nNRPDS 2\nCOORD 15 20 \"gauge\"\n"
                         "GAGES 2020 6 1 10 05 60.0\nGAGES 2020 6 1 10 20 0.0\n");
  std::string second = without(without(cards, "START_DATE"), "START_TIME") +
                       "READ_SM_HOTSTART sm.hot\nREAD_OV_HOTSTART ov.hot\nREAD_CHAN_HOTSTART ch\n";
  second.replace(second.find("storms.gag"), 10, "rest.gag");
  const run_record r = run(second);
  ASSERT_FALSE(r.result.stopped) << r.result.out;
  ASSERT_FALSE(r.outlet.empty());
  EXPECT_EQ(r.outlet.begin()->second, restored);
  EXPECT_NE(r.result.out.find("Note: The clock in sm.hot.state is not taken up (its event is not this project's "
                              "storm); the run keeps its own.\n"),
            std::string::npos)
      << r.result.out;
  // The file's first line, as written: the event's start and that outlet.
  std::istringstream hydrograph(pluvo_test::read_file("w.hyd"));
  double minutes = NAN, q = NAN;
  ASSERT_TRUE(hydrograph >> minutes >> q);
  EXPECT_EQ(minutes, 0.0);
  EXPECT_NEAR(q, restored, 5e-9);
  EXPECT_NEAR(pluvo_test::number_after(r.summary, "Overall mass balance error ="), 0.0, 1e-4) << r.summary;
}

// A tracer sorbed to the eroding sediment of a basin of 256 cells (the strip in its corner), whose
// hotstarts hold the tracer of every cell by class in one row: the continuation takes them up.
TEST(RunShapeSplits, SedimentBoundTracerOfAWideGridContinues) {
  pluvo_test::scratch_dir dir;
  std::string cards = pluvo_test::write_corner_basin_apart(16);
  write_file("c.idx", pluvo_test::read_file("b.msk"));
  write_file("c.cmt", pluvo_test::contaminant_table(5.0, {"0 0 0.02 0 0 0 0 0"},
                                                    pluvo_test::erosion_table_blocks("\"Land\""), 50.0));
  cards += "MAPPING_TABLE c.cmt\nOV_CON_TRANS\nSOIL_EROSION 1\nSEDIMENT_CONTAM\nOUTLET_SED_FLUX e.sed\nSAND_SIZE 0.062\n"
           "WATER_TEMP 20\n";
  const run_record whole = run(cards);
  ASSERT_FALSE(whole.result.stopped) << whole.result.out;
  // In the storm and in its recession.
  const std::string second = without(without(cards, "START_DATE"), "START_TIME");
  // The continued event's constituent blocks hold the continuation's part, as its water block
  // does: they open with what the first half's blocks closed with, and the two parts' flows add up
  // to the uninterrupted event's.
  int parted = 0;  // the lines a split parts, each half holding some of it
  const auto event_books_own = [&parted](const run_record& w, const run_record& a, const run_record& b) {
    expect_constituent_books_close(w, a, b);
    for (const char* line : {"Mass added by infiltration", "Precipitation gain", "Infiltration", "Outlet flux",
                             "Sediment source"}) {
      const std::vector<double> whole_event = pluvo_test::figures_of(w.summary, line),
                                before = pluvo_test::figures_of(a.summary, line),
                                continued = pluvo_test::figures_of(b.summary, line);
      if (whole_event.empty()) continue;
      ASSERT_FALSE(before.empty() || continued.empty()) << line;
      EXPECT_NEAR(before.front() + continued.front(), whole_event.front(), 1e-6 * std::fabs(whole_event.front()) + 0.011)
          << line;
      if (std::fabs(before.front()) > 0.01 && std::fabs(continued.front()) > 0.01) ++parted;
    }
    for (const auto& [closed, opened] : {std::pair{"Final Mass in Soil Column", "Initial Mass in Soil Column"},
                                         {"Final Dissolved Mass on Overland", "Initial Dissolved Mass on Overland"}}) {
      const std::vector<double> left = pluvo_test::figures_of(a.summary, closed),
                                taken = pluvo_test::figures_of(b.summary, opened);
      if (left.empty()) continue;
      ASSERT_FALSE(taken.empty()) << opened;
      EXPECT_NEAR(taken.front(), left.front(), 1e-6 * std::fabs(left.front()) + 0.011) << opened;
    }
  };
  for (const char* split : {"2020 6 1 10 5", "2020 6 1 10 20"})
    expect_split_continues(cards, whole, split, event_books_own, nullptr, second);
  EXPECT_GE(parted, 2);
}

// The shipped sediment demo (sand, silt and clay eroded from the land and carried down its streams,
// a contaminant sorbed to the fine sediment) cut to two hours, split inside its 90 minute storm and
// in its recession: the outlet's water and sediment go on as in the uninterrupted event, each
// half's water, sediment and contaminant books close, and the halves' totals add up to the run's.
TEST(RunShapeSplits, TheSedimentDemoWithSorbedContaminantContinuesInItsStormAndRecession) {
  pluvo_test::scratch_dir dir;
  std::string cards = sediment_demo_cards("TOT_TIME 120");
  // Its running files: the outlet's, two stream points' (below the lake and at the outlet), two
  // cells' (the outlet's and one on the land), the lake's and the network's series.
  write_file("points.txt", "2\n3 1\n42 2\n");
  write_file("cells.txt", "2\n19 27\n15 20\n");
  // The water-quality model's two segments on the western land, fed besides by a node each; an
  // inset over the east of the basin whose edge cells and stream crossings get the XY files.
  const std::string mask = pluvo_test::read_file("luxa.msk");
  write_file("seg.map", split_map_on_mask(mask, [](int r, int c) { return c > 14 ? 0 : r <= 16 ? 1 : 2; }));
  write_file("pairs.txt", "2\n3 1 1\n42 2 2\n");
  write_file("inset.msk", split_map_on_mask(mask, [](int r, int c) { return r >= 12 && r <= 26 && c >= 13; }));
  cards += "ALL_CONTAM_OUTPUT\nQ4_FLUXES\nQ4_SEGMENT_MAP seg.map\nQ4_NODES_TO_SEGS pairs.txt\nXYBDYOUTPUT_MASK inset.msk\n";
  running_files files;
  ask_for_running_files(cards, files,
                        {{"OUTLET_HYDRO", "demo_sediment.hyd"}, {"OUTLET_SED_FLUX", "demo_sediment.sed"},
                         {"OUTLET_SED_TSS", "o.tss"}, {"SIG_OUTLET_HYDRO", "o6.hyd"}, {"RUNOFF_MMPH", "r.mmh"},
                         {"RAINFALL_MMPH", "p.mmh"}, {"OUT_HYD_LOCATION", "p.hyd"}, {"OUT_DEP_LOCATION", "p.dep"},
                         {"OUT_CON_LOCATION", "p.con"}, {"OUT_MASS_LOCATION", "p.mass"}, {"OUT_SED_LOC", "p.sed"},
                         {"OUT_TSS_LOC", "p.tss"}, {"OUT_CELLDEPDIS_LOCATION", "c.dd"}, {"OVERLAND_DEPTHS", "o.dep"},
                         {"OVERLAND_WSE", "o.wse"}, {"LAKE_OUTPUT", "l.out"}, {"CHAN_DEPTH", "c.dep"},
                         {"CHAN_DISCHARGE", "c.q"}, {"CHAN_STAGE", "c.stg"}, {"CHAN_VELOCITY", "c.vel"},
                         {"CHAN_SED_FLUX", "c.sed"}, {"Q4_SEGMENT_FLUXES", "q4.out"},
                         {"XYBDYOUTPUT_OVDEP", "xy_ov.out"}, {"XYBDYOUTPUT_STFLOW", "xy_st.out"}});
  // The contaminant's own series of the stream nodes, named by the mapping table.
  files.names.insert(files.names.end(), {"atrazine.chan.conc", "atrazine.chan.mass"});
  cards += "IN_HYD_LOCATION points.txt\nIN_SED_LOC points.txt\nIN_CELLDEPDIS_LOCATION cells.txt\n"
           "OVERLAND_DEPTH_LOCATION cells.txt\nOVERLAND_WSE_LOCATION cells.txt\n";
  // The net erosion and deposit of every cell since the run began, every quarter hour.
  cards += "NET_SED_VOLUME net\nMAP_FREQ 15\n";
  numbered_maps maps("net");
  // The contaminant's maps are numbered by the map times as the others: a continuation goes on
  // from the first half's numbers and writes none of them again.
  numbered_maps contaminant_maps("atrazine");
  const run_record whole = run(cards);
  ASSERT_FALSE(whole.result.stopped) << whole.result.out;
  files.keep_whole();
  maps.keep_whole();
  contaminant_maps.keep_whole();
  ASSERT_EQ(whole.sediment_classes, 3);
  const auto sediment_books = [](const std::string& summary) {
    double e = 0.0;
    for (const char* line : {"Mass balance error for sediment", "Overall channel sediment mass cons. error:"})
      for (double x : pluvo_test::figures_of(summary, line)) e = std::max(e, std::fabs(x));
    return e;
  };
  ASSERT_FALSE(pluvo_test::figures_of(whole.summary, "Mass balance error for sediment").empty()) << whole.summary;
  const auto sediment_goes_on = [&](const run_record& w, const run_record& a, const run_record& b) {
    // The lake holds wash load in suspension at both splits: the continuation's lake opens with it.
    EXPECT_GT(lakes_of(b.summary).at(0).opened, 0.0) << b.summary;
    expect_overland_sediment_adds_up(w, a, b);
    expect_sediment_blocks_close(w, a, b);
    files.expect_joined();
    maps.expect_joined();
    contaminant_maps.expect_joined();
    expect_constituent_books_close(w, a, b);
    const double own = std::max(sediment_books(w.summary), 1e-4);
    EXPECT_LE(sediment_books(a.summary), own) << a.summary;
    EXPECT_LE(sediment_books(b.summary), own) << b.summary;
    // The outlet's sediment discharge, class by class and the sand total, step by step.
    ASSERT_EQ(a.sediment.size() + b.sediment.size(), w.sediment.size());
    double peak = 0.0;
    for (const auto& [t, q] : w.sediment)
      for (double x : q) peak = std::max(peak, x);
    ASSERT_GT(peak, 0.0);
    for (const auto& [t, q] : w.sediment) {
      const auto& half = a.sediment.count(t) ? a.sediment : b.sediment;
      const auto it = half.lower_bound(t - 1e-9);
      ASSERT_TRUE(it != half.end() && std::fabs(it->first - t) < 1e-9) << t;
      ASSERT_EQ(it->second.size(), q.size());
      for (size_t k = 0; k < q.size(); ++k) ASSERT_NEAR(it->second[k], q[k], 1e-6 * q[k] + 1e-12 * peak) << t;
    }
  };
  // Uniform rain: the continuation takes its start from the hotstarts.
  const std::string second = without(without(cards, "START_DATE"), "START_TIME");
  const auto keep_first_half = [&](bool continuation) {
    files.keeper()(continuation);
    maps.keeper()(continuation);
    contaminant_maps.keeper()(continuation);
  };
  for (const char* split : {"2026 6 1 12 45", "2026 6 1 13 45"})
    expect_split_continues(cards, whole, split, sediment_goes_on, keep_first_half, second);
}

// The sediment demo with its erodible stream beds following the sand they gain and lose
// (ADJUST_CHANNEL_BED), split inside its storm and in its recession: the continuation's beds, the
// set-up beds they are measured from and the section tables end as the uninterrupted run's.
TEST(RunShapeSplits, AdjustedChannelBedsContinueAcrossASplit) {
  pluvo_test::scratch_dir dir;
  std::string cards = sediment_demo_cards("TOT_TIME 100");
  // The beds need no contaminant.
  for (const char* card : {"\nOV_CON_TRANS\n", "\nCHAN_CON_TRANS\n", "\nSEDIMENT_CONTAM\n"})
    cards.erase(cards.find(card), std::string(card).size() - 1);
  cards += "ADJUST_CHANNEL_BED\n";
  const run_record whole = run(cards);
  ASSERT_FALSE(whole.result.stopped) << whole.result.out;
  ASSERT_FALSE(whole.beds.empty());
  const std::string moved = pluvo_test::read_file("new_bed_elevations.txt");
  // The storm moved beds by a millimetre or more.
  std::istringstream lines(moved);
  int shifted = 0;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    int link = 0, node = 0;
    double bed = 0.0, set_up = 0.0;
    if (fields >> link >> node >> bed >> set_up) shifted += bed != set_up;
  }
  ASSERT_GT(shifted, 0) << moved;
  const auto beds_end_alike = [&](const run_record& w, const run_record&, const run_record& b) {
    ASSERT_EQ(b.beds.size(), w.beds.size());
    for (size_t k = 0; k < w.beds.size(); ++k) ASSERT_NEAR(b.beds[k], w.beds[k], 1e-9) << k;
    EXPECT_EQ(pluvo_test::read_file("new_bed_elevations.txt"), moved);
  };
  const std::string second = without(without(cards, "START_DATE"), "START_TIME");
  for (const char* split : {"2026 6 1 12 45", "2026 6 1 13 35"})
    expect_split_continues(cards, whole, split, beds_end_alike, nullptr, second);
}

// A continuous run whose streams take a steady point input and pass through a channel lake, from
// 9:00 to 11:00 on the day of the first storm: a split before the storm and one in it lose no step
// of the input, and the outlet goes on as in the uninterrupted run.
TEST(RunShapeSplits, AChannelPointInputAndALakeContinueAcrossASplit) {
  pluvo_test::scratch_dir dir;
  std::string cards = pluvo_test::store_projects::three_storm_cards();
  write_file("c.chn", pluvo_test::strip_lake_network);
  write_file("c.stm", pluvo_test::strip_lake_stream);
  // 30 s steps: the lake has the channels route once a minute, every other step.
  cards.replace(cards.find("TIMESTEP 60"), 11, "TIMESTEP 30");
  write_file("points.txt", "NUMPT 1\nPOINT 1 1 0.005\nNRPDS 1\nINPUT 2020 6 1 0 0\n0.005\n");
  // The continuation starts where its hotstarts say.
  std::string second = cards + "CHAN_POINT_INPUT points.txt\nEND_TIME 2020 6 1 11 0\n";
  // The running files of a long-term run: two stream points (above the lake and at the outlet), two
  // cells, the soil of one, the lake's level and the network's series.
  write_file("spots.txt", "2\n1 2\n4 2\n");
  write_file("cells.txt", "2\n1 3\n1 2\n");
  // The water-quality model's segment on the outlet's column, fed besides by the outlet link; an
  // inset over the same column. The split before the storm falls between two of their lines.
  write_file("seg.map", std::string(pluvo_test::strip_header()) + "0 0 1\n0 0 1\n");
  write_file("pairs.txt", "1\n4 2 1\n");
  write_file("inset.msk", std::string(pluvo_test::strip_header()) + "0 0 1\n0 0 1\n");
  second += "Q4_FLUXES\nQ4_SEGMENT_MAP seg.map\nQ4_NODES_TO_SEGS pairs.txt\nXYBDYOUTPUT_MASK inset.msk\n";
  running_files files;
  ask_for_running_files(second, files,
                        {{"OUTLET_HYDRO", "w.hyd"}, {"SIG_OUTLET_HYDRO", "o6.hyd"}, {"RUNOFF_MMPH", "r.mmh"},
                         {"RAINFALL_MMPH", "p.mmh"}, {"OUT_HYD_LOCATION", "p.hyd"}, {"OUT_DEP_LOCATION", "p.dep"},
                         {"OUT_CELLDEPDIS_LOCATION", "c.dd"}, {"OVERLAND_DEPTHS", "o.dep"}, {"OVERLAND_WSE", "o.wse"},
                         {"OUT_THETA_LOCATION", "theta.out"}, {"LAKE_OUTPUT", "l.out"}, {"CHAN_DEPTH", "c.dep"},
                         {"CHAN_DISCHARGE", "c.q"}, {"CHAN_STAGE", "c.stg"}, {"CHAN_VELOCITY", "c.vel"},
                         {"Q4_SEGMENT_FLUXES", "q4.out"}, {"XYBDYOUTPUT_OVDEP", "xy_ov.out"}});
  second += "IN_HYD_LOCATION spots.txt\nIN_CELLDEPDIS_LOCATION cells.txt\nOVERLAND_DEPTH_LOCATION cells.txt\n"
            "OVERLAND_WSE_LOCATION cells.txt\nIN_THETA_LOCATION cells.txt\n";
  cards = second + "START_DATE 2020 6 1\nSTART_TIME 9 0\n";
  const run_record whole = run(cards);
  ASSERT_FALSE(whole.result.stopped) << whole.result.out;
  files.keep_whole();
  ASSERT_NEAR(pluvo_test::number_after(whole.summary, "Total channel point sources="), 0.005 * 7200.0, 1e-6);
  const auto point_sources_add_up = [&](const run_record& w, const run_record& a, const run_record& b) {
    files.expect_joined();
    const char* label = "Total channel point sources=";
    EXPECT_NEAR(pluvo_test::number_after(a.summary, label) + pluvo_test::number_after(b.summary, label),
                pluvo_test::number_after(w.summary, label), 1e-6);
  };
  // Before the storm, in it, and after it.
  for (const char* split : {"2020 6 1 9 31", "2020 6 1 10 5", "2020 6 1 10 50"})
    expect_split_continues(cards, whole, split, point_sources_add_up, files.keeper(), second);
}

// The nutrients in the rain, on the land and in the soil, with the outlet's nitrate mass file, from
// 9:00 to 11:00 on the day of the first storm, split between two of the file's lines in the storm
// and in its recession: the halves' lines join to the uninterrupted run's, the continuation's first
// line included, so the grams that left between the first half's last line and the split count once.
TEST(RunShapeSplits, TheNutrientOutletMassFileJoinsAcrossASplit) {
  pluvo_test::scratch_dir dir;
  const std::string second = pluvo_test::store_projects::june(pluvo_test::strip_soil_nutrients()) +
                             "OUT_HYD_NO3 no3\nEND_TIME 2020 6 1 11 0\n";
  // Rain rich in nitrate: the file's four decimals then hold each line to some 1e-5 of itself.
  std::string tables = pluvo_test::read_file("c.cmt");
  tables.replace(tables.find("PRECIP_CONC 0.1 0.2 "), 20, "PRECIP_CONC 0.1 200 ");
  write_file("c.cmt", tables);
  const std::string cards = second + "START_DATE 2020 6 1\nSTART_TIME 9 0\n";
  const run_record whole = run(cards);
  ASSERT_FALSE(whole.result.stopped) << whole.result.out;
  const auto lines_of = [](const std::string& text) {
    std::vector<std::pair<double, double>> v;  // time, grams
    std::istringstream in(text);
    for (double t, g; in >> t >> g;) v.push_back({t, g});
    return v;
  };
  running_files files;
  files.names = {"no3.conc"};  // the outlet's nitrate concentration
  files.keep_whole();
  const auto uninterrupted = lines_of(pluvo_test::read_file("no3.mass"));
  ASSERT_EQ(uninterrupted.size(), 25u);  // every five minutes from 9:00 to 11:00
  double grams = 0.0;
  for (const auto& line : uninterrupted) grams += line.second;
  ASSERT_GT(grams, 10.0);
  std::string first_half;
  const auto keep_first_half = [&](bool second_half) {
    if (second_half) first_half = pluvo_test::read_file("no3.mass");
    files.keeper()(second_half);
  };
  const auto file_joins = [&](const run_record&, const run_record&, const run_record&) {
    files.expect_joined();
    const auto joined = lines_of(first_half + pluvo_test::read_file("no3.mass"));
    ASSERT_EQ(joined.size(), uninterrupted.size());
    for (size_t k = 0; k < joined.size(); ++k) {
      EXPECT_NEAR(joined[k].first, uninterrupted[k].first, 1e-7) << k;
      // The file holds four decimals.
      EXPECT_NEAR(joined[k].second, uninterrupted[k].second, 1e-6 * uninterrupted[k].second + 1e-4)
          << "line " << k + 1 << " at " << uninterrupted[k].first;
    }
  };
  for (const char* split : {"2020 6 1 10 7", "2020 6 1 10 33"})
    expect_split_continues(cards, whole, split, file_joins, keep_first_half, second);
}

// The nutrients carried down the strip's streams from 9:00 to 11:00, their series of the stream
// nodes written at the hourly map times, with the stream discharge series and the water-quality
// segment fluxes at the hydrograph times, split where the last step of the first half writes a
// record of the map series (10:01), one of the hydrograph series (10:05), and in the recession:
// the continuation's records follow the first half's with its numbers and sums, as in the
// uninterrupted run.
TEST(RunShapeSplits, TheNutrientStreamSeriesJoinAcrossASplit) {
  pluvo_test::scratch_dir dir;
  write_file("c.chn", pluvo_test::routed_strip_network());
  write_file("c.stm", pluvo_test::strip_stream);
  write_file("seg.map", std::string(pluvo_test::strip_header()) + "0 1 1\n0 1 1\n");
  write_file("pairs.txt", "1\n1 2 1\n");
  const std::string second =
      pluvo_test::store_projects::june(pluvo_test::strip_soil_nutrients() +
                                       "CHAN_EXPLIC\nCHANNEL_INPUT c.chn\nSTREAM_CELL c.stm\nCHAN_CON_TRANS\n"
                                       "OUT_ST_NO3 st\nTOTAL_CHAN_N tn.lnd\nCHAN_DISCHARGE c.q\nQ4_FLUXES\n"
                                       "Q4_SEGMENT_MAP seg.map\nQ4_NODES_TO_SEGS pairs.txt\nQ4_SEGMENT_FLUXES q4.out\n") +
      "END_TIME 2020 6 1 11 0\n";
  const std::string cards = second + "START_DATE 2020 6 1\nSTART_TIME 9 0\n";
  running_files files;
  files.names = {"st.mass", "st.conc", "tn.lnd", "c.q", "q4.out"};
  const run_record whole = run(cards);
  ASSERT_FALSE(whole.result.stopped) << whole.result.out;
  files.keep_whole();
  const auto series_join = [&](const run_record&, const run_record&, const run_record&) { files.expect_joined(); };
  for (const char* split : {"2020 6 1 10 0", "2020 6 1 10 4", "2020 6 1 10 33"})
    expect_split_continues(cards, whole, split, series_join, files.keeper(), second);
}

// The strip's three storms with their streams, cut twice in the spell between the first two events:
// from its middle, and half an hour before the second storm. The middle run holds that dry spell
// alone, its streams asleep with the little water the first storm left in them: its books, its
// spell's and the run's, close by hand to near zero, read back from the maps with or without a
// START_DATE naming the cut; and the three runs together are the uninterrupted one.
TEST(RunShapeSplits, AContinuationHoldingOnlyADrySpellClosesTheRunsBooks) {
  for (const bool start_date : {false, true}) {
    SCOPED_TRACE(start_date ? "with START_DATE at the cut" : "without START_DATE");
    pluvo_test::scratch_dir dir;
    const std::string cards = pluvo_test::store_projects::three_storm_cards();
    const run_record whole = run(cards);
    ASSERT_FALSE(whole.result.stopped) << whole.result.out;
    ASSERT_EQ(whole.events.size(), 3u) << whole.summary;
    const double cut = 0.5 * (whole.events[0].ended + whole.events[1].began);
    const double stop = whole.events[1].began - 30.0 / 1440.0;
    const run_record first = run(cards + "END_TIME " + end_time(cut) +
                                 "\nWRITE_SM_HOTSTART sm.hot\nWRITE_OV_HOTSTART ov.hot\nWRITE_CHAN_HOTSTART ch\n");
    ASSERT_FALSE(first.result.stopped) << first.result.out;
    std::string named;
    if (start_date) {
      int32_t y, mo, d, h, mi;
      double s;
      pluvo::calendar_from_julian(cut + 1e-7, y, mo, d, h, mi, s);
      named = "START_DATE " + std::to_string(y) + " " + std::to_string(mo) + " " + std::to_string(d) + "\nSTART_TIME " +
              std::to_string(h) + " " + std::to_string(mi) + "\n";
    }
    const run_record dry = run(cards + named + "END_TIME " + end_time(stop) +
                               "\nREAD_SM_HOTSTART sm.hot\nREAD_OV_HOTSTART ov.hot\nREAD_CHAN_HOTSTART ch\n"
                               "WRITE_SM_HOTSTART sm2.hot\nWRITE_OV_HOTSTART ov2.hot\nWRITE_CHAN_HOTSTART ch2\n");
    ASSERT_FALSE(dry.result.stopped) << dry.result.out;
    const run_record last = run(cards + "READ_SM_HOTSTART sm2.hot\nREAD_OV_HOTSTART ov2.hot\nREAD_CHAN_HOTSTART ch2\n");
    ASSERT_FALSE(last.result.stopped) << last.result.out;

    // The middle run is the spell alone: its one window spans the run.
    EXPECT_TRUE(dry.events.empty()) << dry.summary;
    EXPECT_NE(dry.summary.find("\n\nBetween events 1 and 2\n"), std::string::npos) << dry.summary;
    EXPECT_EQ(pluvo_test::numbers_after(dry.summary, "Whole-system stores at start=").size(), 2u) << dry.summary;
    const pluvo_test::whole_system_lines spell = pluvo_test::whole_system_block(dry.summary, 0),
                                         total = pluvo_test::whole_system_block(dry.summary);
    EXPECT_GT(total.out, 0.5) << dry.summary;  // the day's evapotranspiration
    EXPECT_EQ(spell.start, total.start);
    EXPECT_EQ(spell.end, total.end);
    EXPECT_EQ(spell.out, total.out);
    for (const run_record* r : {&whole, &first, &dry, &last}) {
      pluvo_test::expect_run_books_close_by_hand(r->summary);
      pluvo_test::expect_run_errors_near_zero(r->summary);
    }
    EXPECT_NEAR(total.start, pluvo_test::whole_system_block(first.summary).end, 0.011);
    EXPECT_NEAR(pluvo_test::whole_system_block(last.summary).start, total.end, 0.011);

    // The three runs together: the outlet series and every total of the uninterrupted run.
    run_record later = dry;
    later.outlet.insert(last.outlet.begin(), last.outlet.end());
    expect_outlet_joins(whole, first, later);
    EXPECT_EQ(first.events.size() + last.events.size(), whole.events.size());
    for (const char* line : run_totals) {
      const std::vector<double> w = pluvo_test::numbers_after(whole.summary, line);
      if (w.empty()) continue;
      double parts = 0.0;
      for (const run_record* r : {&first, &dry, &last}) parts += pluvo_test::numbers_after(r->summary, line).back();
      EXPECT_NEAR(parts, w.back(), 1e-6 * std::fabs(w.back()) + 0.0151) << line;
    }
  }
}

// Temperature-index snow on its thaw day: the pack that fell on the 10th, taken up at midnight,
// melts through the morning of the 12th (10 C). Split at 06:00 and at 12:00, the second half
// goes on with the melt of the hour under way: the snow and melt water left at the end, and the
// water the soil took, are the uninterrupted run's.
TEST(RunShapeSplits, TemperatureIndexSnowOnAThawDayContinuesAcrossASplit) {
  pluvo_test::scratch_dir dir;
  const std::string winter = pluvo_test::store_projects::nwsrfs_winter();
  const run_record night = run(winter + "END_TIME 2021 1 12 0 0\nWRITE_SM_HOTSTART n.hot\nWRITE_OV_HOTSTART nov.hot\n");
  ASSERT_FALSE(night.result.stopped) << night.result.out;
  const std::string second = winter + "END_TIME 2021 1 12 13 0\n";
  const std::string cards = second + "READ_SM_HOTSTART n.hot\nREAD_OV_HOTSTART nov.hot\n";
  const run_record whole = run(cards);
  ASSERT_FALSE(whole.result.stopped) << whole.result.out;
  const auto figure = [](const run_record& r, const char* label) {
    const std::vector<double> v = pluvo_test::numbers_after(r.summary, label);
    return v.empty() ? NAN : v.back();
  };
  const double snow = figure(whole, "Final volume of snow=");
  ASSERT_GT(snow, 1.0) << whole.summary;
  ASSERT_LT(snow, figure(night, "Final volume of snow=") - 1.0);  // it melts
  const auto snow_left_alike = [&](const run_record& w, const run_record&, const run_record& b) {
    for (const char* label : {"Final volume of snow=", "Final volume of melt water ="})
      EXPECT_NEAR(figure(b, label), figure(w, label), 1e-6 * snow) << label;
  };
  for (const char* split : {"2021 1 12 6 0", "2021 1 12 12 0"})
    expect_split_continues(cards, whole, split, snow_left_alike, nullptr, second);
}

// A June run that starts with 2 mm of snow: the pack melts away in the warm hours before the
// first storm, and the melt clock waits for that storm. Split in the first storm, the checkpoint
// holds the clock as a time of the run, and the continuation takes it up and goes on.
TEST(RunShapeSplits, ARunThatStartsWithSnowContinuesFromAStormAfterTheMelt) {
  pluvo_test::scratch_dir dir;
  const std::string cards = pluvo_test::store_projects::june("INIT_SWE_DEPTH 0.002\n");
  const run_record whole = run(cards);
  ASSERT_FALSE(whole.result.stopped) << whole.result.out;
  ASSERT_GE(whole.events.size(), 1u) << whole.summary;
  EXPECT_GT(pluvo_test::numbers_after(whole.summary, "Initial volume of snow and melt water=").at(0), 1.0);
  EXPECT_EQ(pluvo_test::numbers_after(whole.summary, "Final volume of snow=").at(0), 0.0);
  expect_split_continues(cards, whole, end_time(whole.events[0].began + 5.0 / 1440.0));
}

// The March thaw: the second storm rains on the pack and its melt water soaks in. Split at the
// step its event ends (and the step before), the first half closes the event in that step as the
// uninterrupted run does, and that step's infiltration is the event's; the dry spell after it
// goes on in the second half.
TEST(RunShapeSplits, ASplitAtTheStepAnEventEndsClosesItThere) {
  pluvo_test::scratch_dir dir;
  const std::string cards = pluvo_test::store_projects::nwsrfs_march() + "EVENT_MIN_Q 0.0005\n";
  const run_record whole = run(cards);
  ASSERT_FALSE(whole.result.stopped) << whole.result.out;
  ASSERT_GE(whole.events.size(), 2u) << whole.summary;
  const double ended = whole.events[1].ended, step = 60.0 / 86400.0;
  // END_TIME t leaves its last step at t and one step: the event's last step, and the one before.
  for (const double at : {ended - step, ended - 2.0 * step}) expect_split_continues(cards, whole, end_time(at));
}

// Temperature-index snow at its seasonal melt factor (no NWSRFS_MF cards) on the March thaw: the
// factor takes the day of the year of the weather hour under way, which the continuation goes on
// with until its next record. Split at noon of the thaw day, the first hour melts as the
// uninterrupted run's, and the pack and its melt water end as that run's.
TEST(RunShapeSplits, TheSeasonalMeltFactorOfAThawDayContinuesAcrossASplit) {
  pluvo_test::scratch_dir dir;
  const std::string cards = pluvo_test::store_projects::winter("NWSRFS_SNOW\nSNOW_PXTEMP 0.5\n", 3);
  const run_record whole = run(cards);
  ASSERT_FALSE(whole.result.stopped) << whole.result.out;
  const auto figure = [](const run_record& r, const char* label) {
    const std::vector<double> v = pluvo_test::numbers_after(r.summary, label);
    return v.empty() ? NAN : v.back();
  };
  const double snow = figure(whole, "Final volume of snow=");
  ASSERT_GT(snow, 1.0) << whole.summary;
  const auto snow_left_alike = [&](const run_record& w, const run_record& a, const run_record& b) {
    ASSERT_LT(figure(w, "Final volume of snow="), figure(a, "Final volume of snow=") - 1.0);  // it melts after the split
    for (const char* label : {"Final volume of snow=", "Final volume of melt water ="})
      EXPECT_NEAR(figure(b, label), figure(w, label), 1e-6 * snow) << label;
  };
  expect_split_continues(cards, whole, "2021 3 12 12 0", snow_left_alike);
}

// A tracer in the rain and on the land of the March thaw, which the water carries into the soil:
// the soil's last step before it sleeps (after a storm, or after melt woke it) books water whose
// transfer waits for the next storm (a cell whose water is gone sends its tracer down whole). Split in
// the thaw before the rain, as the rain's event begins and in the dry spell after it, the
// continuation's tracer books, run by run and window by window, are the uninterrupted run's. A
// soil state written before it carried that water is still taken up.
TEST(RunShapeSplits, ATracerOnAThawingPackContinuesAcrossASplit) {
  pluvo_test::scratch_dir dir;
  std::string cards = pluvo_test::store_projects::nwsrfs_march() + "EVENT_MIN_Q 0.0005\n";
  write_file("c.idx", pluvo_test::strip_map("1"));
  write_file("c.cmt", pluvo_test::contaminant_table(20000.0, {"0 5 0.02 0.1 40 500 0.5 0"}));
  cards += "MAPPING_TABLE c.cmt\nOV_CON_TRANS\nSOIL_CON_TRANS\nMIXING_LAYER_DEPTH 0.05\n";
  const run_record whole = run(cards);
  ASSERT_FALSE(whole.result.stopped) << whole.result.out;
  ASSERT_GE(whole.events.size(), 2u) << whole.summary;
  const auto last = [](const run_record& r, const char* label) {
    const std::vector<double> v = pluvo_test::figures_of(r.summary, label);
    return v.empty() ? NAN : v.back();
  };
  ASSERT_GT(last(whole, "Mass added by infiltration"), 1.0) << whole.summary;
  // The tracer blocks of the windows and the run, line by line: a window the split falls in opens
  // in the first half and closes in the second, its flows parted between them.
  const auto blocks_alike = [&](const run_record& w, const run_record& a, const run_record& b) {
    expect_constituent_books_close(w, a, b);
    for (const char* store : {"Final Mass in Soil Column", "Final Dissolved Mass on Overland",
                              "Final Dissolved mass on ov", "Total final Mass"}) {
      const std::vector<double> x = pluvo_test::figures_of(w.summary, store),
                                y = pluvo_test::figures_of(b.summary, store);
      ASSERT_FALSE(x.empty() || y.size() > x.size()) << store;
      // The continuation's windows are the uninterrupted run's last ones.
      for (size_t k = 1; k <= y.size(); ++k)
        EXPECT_NEAR(y[y.size() - k], x[x.size() - k], 1e-6 * std::fabs(x[x.size() - k]) + 0.011) << store << " " << k;
    }
    for (const char* flow : {"Mass added by infiltration", "Soil decay mass", "Uptake from soil",
                             "Mass loss to infiltration", "Mass decay loss"}) {
      const double x = last(w, flow);
      EXPECT_NEAR(last(a, flow) + last(b, flow), x, 1e-6 * std::fabs(x) + 0.021) << flow;
    }
  };
  const double rain = whole.events[1].began, dry = whole.events[1].ended + 30.0 / 1440.0;
  for (const double at : {rain - 2.0 / 24.0, rain, dry})
    expect_split_continues(cards, whole, end_time(at), blocks_alike);
  // A soil state without the water infiltrated since the last transfer: the continuation says so
  // and starts it at none.
  const run_record first = run(cards + "END_TIME " + end_time(rain) + "\nWRITE_SM_HOTSTART sm.hot\n"
                               "WRITE_OV_HOTSTART ov.hot\n");
  ASSERT_FALSE(first.result.stopped) << first.result.out;
  std::istringstream state(pluvo_test::read_file("sm.hot.state"));
  std::string older;
  size_t skip = 0;
  for (std::string line; std::getline(state, line);) {
    if (line.rfind("STORE ov_infil_volume ", 0) == 0) skip = size_t(std::stoul(line.substr(22))) + 1;
    if (skip > 0) {
      --skip;
      continue;
    }
    older += line + "\n";
  }
  ASSERT_LT(older.size(), pluvo_test::read_file("sm.hot.state").size());
  write_file("sm.hot.state", older);
  const run_record second = run(cards + "READ_SM_HOTSTART sm.hot\nREAD_OV_HOTSTART ov.hot\n");
  ASSERT_FALSE(second.result.stopped) << second.result.out;
  EXPECT_NE(second.summary.find("Note: The hotstart state sm.hot.state does not carry ov_infil_volume; the run starts "
                                "them as a new run would.\n"),
            std::string::npos)
      << second.summary;
}

// The strip's streams over an aquifer (their cells of type 4, beds that lose to it), through a
// channel lake and over a weir, with a point input and a withdrawal in the afternoon of the first
// storm, over store columns of 0.4 m (or the two layered soils' columns of 0.5 m): the streams raise
// the table under the outlet cell through its column (in the 0.4 m column to the ground, where it
// stands from about 15:35 to 15:45), then it falls back into the column.
std::string aquifer_under_streams_cards(bool layered) {
  pluvo_test::write_long_term_inputs(3);
  write_file("storms.gag", pluvo_test::three_storms());
  std::string net = pluvo_test::strip_lake_network;
  for (const char* link : {"LINK 1\nTRAPEZOID\nDX 10\nNODES 3\nMANNINGS_N 0.04\n", "LINK 4\nTRAPEZOID\nDX 10\nNODES 3\nMANNINGS_N 0.035\n"}) {
    std::string bedded = link;
    bedded.replace(bedded.find("TRAPEZOID"), 9, "SUBSURFACE_TRAPEZOID");
    net.replace(net.find(link), std::string(link).size(), bedded + "K_RIVER 0.5\nM_RIVER 0.1\n");
  }
  write_file("c.chn", net);
  write_file("c.stm", pluvo_test::strip_lake_stream);
  write_file("wt.map", std::string(pluvo_test::strip_header()) + "9.5 9.5 9.7\n9.5 9.5 9.5\n");
  write_file("bot.map", pluvo_test::strip_map("0"));
  write_file("gwb.map", std::string(pluvo_test::strip_header()) + "4 0 4\n0 0 0\n");
  write_file("p.dat", "NUMPT 2\nPOINT 1 1 0.0\nPOINT 2 4 0.0\nNRPDS 2\nINPUT 2020 6 1 14 0\n0.01\n-0.003\n"
                      "INPUT 2020 6 1 16 0\n0\n0\n");
  const std::string soil = layered ? pluvo_test::two_layered_soils()
                                   : pluvo_test::redistribution_soil("0.25") + "SOIL_MOIST_DEPTH 0.4\nTOP_LAYER_DEPTH 0.2\n";
  return pluvo_test::long_term_cards(soil + "CHAN_EXPLIC\nCHANNEL_INPUT c.chn\n"
                                     "STREAM_CELL c.stm\nEVENT_MIN_Q 0.0005\nCHAN_POINT_INPUT p.dat\nWATER_TABLE wt.map\n"
                                     "AQUIFER_BOTTOM bot.map\nGW_SIMULATION\nGW_BOUNDFILE gwb.map\nGW_UNIF_HYCOND 0.36\n"
                                     "GW_UNIF_POROSITY 0.3\nGW_TIMESTEP 300\n");
}

// Split while the table stands at the outlet cell's ground (between two aquifer steps) and once it
// is back in the column in the dry spell after the first storm, the continuation goes on with every
// cell's table, column and surface moisture as the uninterrupted run, and with the outlet, through
// the second and third storms (in which the aquifer steps with the model and returns to its own step
// as the surface goes still, as in the uninterrupted run).
TEST(RunShapeSplits, AColumnTheTableHasEnteredContinuesAcrossASplit) {
  for (const bool layered : {false, true}) {
    SCOPED_TRACE(layered ? "layered soils" : "redistribution over store columns");
    pluvo_test::scratch_dir dir;
    const std::string cards = aquifer_under_streams_cards(layered);
    const run_record whole = run(cards);
    ASSERT_FALSE(whole.result.stopped) << whole.result.out;
    const size_t width = 5, outlet = 2;  // values per cell; the outlet cell (1, 3) is the third
    const auto at_ground = [&](double t) { return whole.tables.at(t)[outlet * width + 3] == 1.0; };
    const double ground = pluvo::julian_date(2020, 6, 1, 15, 40, 0.0), column = pluvo::julian_date(2020, 6, 1, 19, 20, 0.0);
    const auto near = [&](double t) { return whole.tables.lower_bound(t - 1e-7)->first; };
    if (!layered) {
      ASSERT_TRUE(at_ground(near(ground)));
    }
    ASSERT_FALSE(at_ground(near(column)));
    ASSERT_GT(whole.tables.at(near(column))[outlet * width], 10.0 - (layered ? 0.5 : 0.4));  // in the column
    const auto tables_join = [&](const run_record& w, const run_record& a, const run_record& b) {
      std::map<double, std::vector<double>> joined = a.tables;
      joined.insert(b.tables.begin(), b.tables.end());
      ASSERT_EQ(joined.size(), w.tables.size());
      for (const auto& [t, v] : w.tables) {
        const std::vector<double>& got = joined.at(t);
        ASSERT_EQ(got.size(), v.size());
        for (size_t k = 0; k < v.size(); ++k) ASSERT_NEAR(got[k], v[k], 1e-9 * std::fabs(v[k]) + 1e-12) << t << " " << k;
      }
    };
    // The layered columns keep the table below the ground: they are split in the dry spell only.
    for (const char* split : {"2020 6 1 15 40", "2020 6 1 19 20"})
      if (!layered || std::string(split) == "2020 6 1 19 20") expect_split_continues(cards, whole, split, tables_join);
    // Split at the step the first event ends, and in the spell after it while the streams still
    // trade with the aquifer: the continuation goes on with that event's rain, by which its
    // channels pace their steps until the next storm, as the uninterrupted run does.
    ASSERT_GE(whole.events.size(), 2u) << whole.summary;
    const double ended = whole.events[0].ended, step = 60.0 / 86400.0;
    const auto rain_goes_on = [&](const run_record& w, const run_record& a, const run_record& b) {
      tables_join(w, a, b);
      ASSERT_FALSE(b.event_rain.empty());
      EXPECT_GT(b.event_rain.begin()->second, 0.0);
      for (const auto& [t, v] : b.event_rain) ASSERT_EQ(v, w.event_rain.at(t)) << t;
    };
    for (const double at : {ended - step, ended + 0.5 * (whole.events[1].began - ended)})
      expect_split_continues(cards, whole, end_time(at), rain_goes_on);
    // Split as the second storm begins, the first event still open with water standing on the
    // lake's shore: the continuation takes up the checkpoint whole (the maps are of its moment)
    // and opens with each store the first half ended with; the water joins the lake as the event
    // closes there.
    const auto stores_join = [&](const run_record& w, const run_record& a, const run_record& b) {
      tables_join(w, a, b);
      for (const char* store : {"on surface=", "in channels=", "in soils=", "in groundwater="}) {
        const std::vector<double> ended = pluvo_test::numbers_after(a.summary, std::string("Final volume ") + store),
                                  opened = pluvo_test::numbers_after(b.summary, std::string("Initial volume ") + store);
        ASSERT_FALSE(ended.empty() || opened.empty()) << store;
        EXPECT_NEAR(opened.back(), ended.back(), 0.011) << store;
      }
    };
    if (!layered) expect_split_continues(cards, whole, end_time(whole.events[1].began), stores_join);
  }
}

// The eroding strip of three storms whose streams pass through a channel lake with a weir, at 20 s
// steps (the land beside the lake erodes while the lake is low): the lake settles wash load onto its
// cells in each storm.
std::string eroding_through_a_lake() {
  write_file("c.chn", pluvo_test::strip_lake_network);
  write_file("c.stm", pluvo_test::strip_lake_stream);
  write_file("land.idx", pluvo_test::strip_map("1"));
  write_file("e.cmt", pluvo_test::erosion_mapping_table());
  return pluvo_test::store_projects::redistribution() +
         "MAPPING_TABLE e.cmt\nSOIL_EROSION 1\nOUTLET_SED_FLUX e.sed\nSAND_SIZE 0.062\nWATER_TEMP 20\n";
}

// Split in the second storm and in the dry morning after the first event's end, each half's
// sediment blocks close by hand: its overland deposit is its own (the wash load its lake settled
// is the lake's, in whichever half it settled), its lake opens with what it took up, and the
// halves' deposits add up to the uninterrupted run's.
TEST(RunShapeSplits, ALakesSedimentBooksCloseInEachHalfOfAContinuousRun) {
  pluvo_test::scratch_dir dir;
  std::string cards = pluvo_test::store_projects::three_storm_cards(eroding_through_a_lake);
  cards.replace(cards.find("TIMESTEP 60\n"), 12, "TIMESTEP 20\n");
  const run_record whole = run(cards);
  ASSERT_FALSE(whole.result.stopped) << whole.result.out;
  ASSERT_EQ(whole.events.size(), 3u) << whole.summary;
  ASSERT_GT(lakes_of(whole.summary).at(0).settled, 0.0) << whole.summary;
  for (const char* split : {"2020 6 2 14 10", "2020 6 2 6 0"})
    expect_split_continues(cards, whole, split, expect_sediment_blocks_close);
}

}  // namespace
