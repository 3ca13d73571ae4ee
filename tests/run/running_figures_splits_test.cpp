// Figures a run keeps from its first step to its last, split in two by the hotstarts, through the
// real project reader: the maximum-depth maps of the land and the streams, the numbered
// incremental recharge maps, a channel point input of several dated records, and what a BMP unit
// has taken and given in an open event. After the split each is the uninterrupted run's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "output/output_projects.hpp"
#include "run/scratch_dir.hpp"
#include "run/split_run.hpp"
#include "run/store_projects.hpp"
#include "run/whole_project.hpp"

namespace {

using namespace pluvo_test::split_runs;
using pluvo_test::read_file;
using pluvo_test::write_file;

// The recharge maps by name, and the two maximum-depth files.
std::map<std::string, std::string> figure_files_written() {
  std::map<std::string, std::string> files;
  for (const auto& f : std::filesystem::directory_iterator("gw"))
    files["gw/" + f.path().filename().string()] = read_file(f.path().string());
  for (const char* name : {"max.asc", "s.fls"}) files[name] = read_file(name);
  return files;
}

// Two texts alike word by word, their numbers within 1e-5 of each other's size and the last
// of four decimals.
void expect_same_figures(const std::string& name, const std::string& got, const std::string& want) {
  std::istringstream a(got), b(want);
  std::string x, y;
  int words = 0;
  while (b >> y) {
    ASSERT_TRUE(a >> x) << name << ": ends after " << words << " words";
    char *x_end = nullptr, *y_end = nullptr;
    const double u = std::strtod(x.c_str(), &x_end), v = std::strtod(y.c_str(), &y_end);
    if (*y_end == '\0' && *x_end == '\0') {
      ASSERT_NEAR(u, v, 1e-5 * std::fabs(v) + 1.5e-4) << name << " word " << words;
    } else {
      ASSERT_EQ(x, y) << name << " word " << words;
    }
    ++words;
  }
  EXPECT_FALSE(a >> x) << name << ": more words than " << words;
}

// The last n values of an ASCII grid: its rows of cells, after its head.
std::vector<double> grid_values(const std::string& text, size_t n) {
  std::istringstream in(text);
  std::vector<double> v;
  for (std::string word; in >> word;) v.push_back(std::strtod(word.c_str(), nullptr));
  return v.size() < n ? std::vector<double>() : std::vector<double>(v.end() - long(n), v.end());
}

std::string erased(std::string cards, const std::string& card) {
  const size_t at = cards.find(card);
  if (at != std::string::npos) cards.erase(at, card.size());
  return cards;
}

}  // namespace

// The aquifer strip under ten minutes of rain with maps every ten minutes, split five minutes
// after the rain: the deepest water on the land and in the streams came before the split, and
// the continuation numbers its maps on from the first half's and counts its recharge increments
// from the first half's last map; the soil's drainage waiting for the aquifer's next step at the
// split reaches the aquifer. The outlet (to 1e-6), the maximum-depth files (their heads name the
// run's start) and every recharge map are the uninterrupted run's, and each increment is the
// change of the cumulative recharge since the map before, across the split too; so are the lines
// of the XY water-table file. The split falls inside an interval of the stream-aquifer exchange
// file, which joins; the stream exchange waiting for the aquifer at the split is booked by the
// first half alone, whose aquifer ends with it and the continuation's starts with it: each half's
// books close and add up to the run's, the exchange lines too, and the continued event books the
// exchange of the whole event.
TEST(RunningFigureSplits, TheMaximumDepthAndRechargeMapsOfASplitRunJoin) {
  pluvo_test::scratch_dir dir;
  std::string cards = pluvo_test::aquifer_run_cards();
  cards.replace(cards.find("RAIN_DURATION 30"), 16, "RAIN_DURATION 10");
  cards.replace(cards.find("HYD_FREQ 1"), 10, "HYD_FREQ 3");
  cards += "FLOOD_GRID max.asc\nFLOOD_STREAM s.fls\nGW_RECHARGE_INC gw/\nGW_RECHARGE_CUM gw/\n"
           "IN_GWFLUX_LOCATION g.loc\nOUT_GWFLUX_LOCATION g.out\n";
  write_file("g.loc", "4\n1 1\n1 2\n2 1\n2 2\n");
  // The water table under an inset over the two eastern columns, for its boundary cells.
  write_file("inset.msk", std::string(pluvo_test::strip_header()) + "0 1 1\n0 1 1\n");
  cards += "XYBDYOUTPUT_MASK inset.msk\nXYBDYOUTPUT_GWHEAD gw.xy\n";
  std::filesystem::create_directories("gw");
  const run_record whole = run(cards);
  ASSERT_FALSE(whole.result.stopped) << whole.result.out;
  running_files files;
  files.names = {"g.out", "gw.xy"};
  files.keep_whole();
  const std::map<std::string, std::string> uninterrupted = figure_files_written();
  ASSERT_EQ(uninterrupted.size(), 10u);  // four maps of the recharge and four of its increments; the two maxima
  // The continuation's channels and clock are the first half's.
  const std::string second = erased(erased(erased(cards, "READ_CHAN_HOTSTART h.lst\n"), "HOTSTART_IS_DEPTH\n"),
                                    "START_DATE 2020 6 1\nSTART_TIME 10 0\n");
  std::filesystem::remove_all("gw");
  std::filesystem::create_directories("gw");
  const run_record first = run(cards + "END_TIME 2020 6 1 10 15\nWRITE_SM_HOTSTART sm.hot\nWRITE_OV_HOTSTART ov.hot\n"
                                       "WRITE_CHAN_HOTSTART ch\n");
  ASSERT_FALSE(first.result.stopped) << first.result.out;
  files.keeper()(true);
  const run_record continued =
      run(second + "READ_SM_HOTSTART sm.hot\nREAD_OV_HOTSTART ov.hot\nREAD_CHAN_HOTSTART ch\n");
  ASSERT_FALSE(continued.result.stopped) << continued.result.out;
  EXPECT_EQ(continued.result.out.find("Note:"), std::string::npos) << continued.result.out;
  expect_outlet_joins(whole, first, continued);
  expect_books_close_and_add(whole, first, continued);
  files.expect_joined();
  // The continued event's exchange with the streams is the whole event's, the first half's part too.
  for (const char* exchanged : {"volume of gw to chan:", "volume of water from chan to gw:"}) {
    const double w = pluvo_test::number_after(whole.summary, exchanged);
    EXPECT_NEAR(pluvo_test::number_after(continued.summary, exchanged), w, 0.051) << exchanged;
  }
  const std::map<std::string, std::string> joined = figure_files_written();
  ASSERT_EQ(joined.size(), uninterrupted.size());
  for (const auto& [name, text] : uninterrupted) ASSERT_EQ(joined.count(name), 1u) << name;
  for (const char* name : {"s.fls", "max.asc"}) expect_same_figures(name, joined.at(name), uninterrupted.at(name));
  // The grids hold four decimals: every map is the uninterrupted run's, and each increment the
  // change of the cumulative recharge since the map before, across the split too.
  std::vector<double> before(6, 0.0);
  double recharged = 0.0;
  for (const char* k : {"0001", "0002", "0003", "0004"}) {
    SCOPED_TRACE(k);
    const std::string cum_name = std::string("gw/gwrechargecum.") + k + ".asc",
                      inc_name = std::string("gw/gwrechargeinc.") + k + ".asc";
    expect_same_figures(cum_name, joined.at(cum_name), uninterrupted.at(cum_name));
    expect_same_figures(inc_name, joined.at(inc_name), uninterrupted.at(inc_name));
    const std::vector<double> cum = grid_values(joined.at(cum_name), 6), inc = grid_values(joined.at(inc_name), 6);
    ASSERT_EQ(cum.size(), before.size());
    ASSERT_EQ(inc.size(), before.size());
    for (size_t c = 0; c < cum.size(); ++c) {
      EXPECT_NEAR(inc[c], cum[c] - before[c], 2e-4) << "cell " << c;
      recharged = std::max(recharged, inc[c]);
    }
    before = cum;
  }
  EXPECT_GT(recharged, 0.01);  // the rain reaches the aquifer
}

// A continuous strip whose streams take a point input that changes at 9:20 and stops at 9:40,
// split between its records: the continuation reads the file up to its clock and goes on with
// the record in force, so no step of any record is lost or counted twice.
TEST(RunningFigureSplits, APointInputOfSeveralRecordsContinuesAcrossASplit) {
  pluvo_test::scratch_dir dir;
  const std::string second = pluvo_test::store_projects::three_storm_cards() +
                             "CHAN_POINT_INPUT points.txt\nEND_TIME 2020 6 1 10 0\n";
  write_file("points.txt",
             "NUMPT 1\nPOINT 1 1 0.005\nNRPDS 3\nINPUT 2020 6 1 9 0\n0.005\nINPUT 2020 6 1 9 20\n0.02\n"
             "INPUT 2020 6 1 9 40\n0\n");
  const std::string cards = second + "START_DATE 2020 6 1\nSTART_TIME 9 0\n";
  const run_record whole = run(cards);
  ASSERT_FALSE(whole.result.stopped) << whole.result.out;
  const char* label = "Total channel point sources=";
  // Twenty minutes at each flow, to a step.
  ASSERT_NEAR(pluvo_test::number_after(whole.summary, label), 0.005 * 1200.0 + 0.02 * 1200.0, 0.02 * 60.0);
  const auto point_sources_add_up = [label](const run_record& w, const run_record& a, const run_record& b) {
    EXPECT_NEAR(pluvo_test::number_after(a.summary, label) + pluvo_test::number_after(b.summary, label),
                pluvo_test::number_after(w.summary, label), 1e-6);
  };
  for (const char* split : {"2020 6 1 9 30", "2020 6 1 9 50"})
    expect_split_continues(cards, whole, split, point_sources_add_up, nullptr, second);
}

// A BMP unit on the strip through storm 2, split ten minutes into the storm: the continued event's
// books hold what the unit took of the rain and the land before the split, so that its balance
// and its volumes are the uninterrupted event's.
TEST(RunningFigureSplits, AnEventWithABmpUnitContinuesAcrossASplitInItsStorm) {
  pluvo_test::scratch_dir dir;
  const std::string second = pluvo_test::store_projects::bmp_unit() + "END_TIME 2020 6 2 15 0\n";
  const std::string cards = second + "START_DATE 2020 6 2\nSTART_TIME 13 0\n";
  const run_record whole = run(cards);
  ASSERT_FALSE(whole.result.stopped) << whole.result.out;
  const char* taken = "Volume of precip to the BMPs:";
  const std::vector<double> blocks = pluvo_test::numbers_after(whole.summary, taken);
  ASSERT_FALSE(blocks.empty());
  ASSERT_GT(*std::max_element(blocks.begin(), blocks.end()), 0.1) << whole.summary;
  // The continuation's blocks are the uninterrupted run's last ones, the storm's first.
  const auto bmp_books_alike = [taken](const run_record& w, const run_record&, const run_record& b) {
    const std::vector<double> all = pluvo_test::numbers_after(w.summary, taken),
                              continued = pluvo_test::numbers_after(b.summary, taken);
    ASSERT_FALSE(continued.empty());
    ASSERT_LE(continued.size(), all.size());
    for (size_t k = 0; k < continued.size(); ++k)
      EXPECT_NEAR(continued[k], all[all.size() - continued.size() + k], 1e-6) << k;
  };
  expect_split_continues(cards, whole, "2020 6 2 14 10", bmp_books_alike, nullptr, second);
}

// Soil-temperature columns under the layered soil of a 7 x 7 basin, the column of cell 45 alone
// (the one both files show): eight and a half hours of an event at ten-second steps, split
// between the column steps temprof_out.txt shows (1349 and 3034). The continuation goes on
// counting the column steps, and heads its OUT_GIPL_TEMP file as the uninterrupted run did.
TEST(RunningFigureSplits, TheSoilTemperatureFilesOfASplitEventJoin) {
  pluvo_test::scratch_dir dir;
  std::string cards = pluvo_test::write_corner_basin_apart(7);
  cards.replace(cards.find("TOT_TIME 30"), 11, "TOT_TIME 520");
  const auto basin_map = [](const char* value, const char* cell_45) {
    std::string text = "north: 30\nsouth: -40\neast: 70\nwest: 0\nrows: 7\ncols: 7\n";
    for (int cell = 1; cell <= 49; ++cell) text += std::string(cell == 45 ? cell_45 : value) + (cell % 7 ? " " : "\n");
    return text;
  };
  cards += pluvo_test::two_layered_soils();
  write_file("soil.map", basin_map("4", "7"));
  write_file("types.map", basin_map("1", "1"));
  std::string columns = pluvo_test::frozen_columns("types.map");
  columns.replace(columns.find(" types.map\n"), 11, " cell45.map\n");
  write_file("cell45.map", basin_map("0", "1"));
  cards += columns;
  running_files files;
  ask_for_running_files(cards, files, {{"OUT_GIPL_TEMP", "gipl.out"}});
  files.names.push_back("temprof_out.txt");
  const run_record whole = run(cards);
  ASSERT_FALSE(whole.result.stopped) << whole.result.out;
  files.keep_whole();
  const std::string second = erased(erased(cards, "START_DATE 2020 6 1\n"), "START_TIME 10 0\n");
  const auto files_join = [&](const run_record&, const run_record&, const run_record&) { files.expect_joined(); };
  expect_split_continues(cards, whole, "2020 6 1 16 0", files_join, files.keeper(), second);
  // Each half shows one of the two column steps.
  ASSERT_EQ(files.first.at("temprof_out.txt").size(), 21u);
  EXPECT_EQ(files.first.at("temprof_out.txt").front().substr(0, 6), " 1349 ");
}
