// The overland sediment and atrazine books of the sediment demo close while its lake gives cells
// back to the land and, between storms, runs dry: every class of every event and of the run,
// eroded = deposited + in suspension + into the streams + (wash load) net into the lake, and
// every dissolved balance, read from the summary the real reader's run wrote.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "run/scratch_dir.hpp"
#include "run/whole_project.hpp"

namespace {

// A map of the demo's basin (33 x 28 cells, the grid of its elevation file) of one value.
std::string basin_map(const char* value) {
  std::istringstream ele(pluvo_test::read_file("luxa.ele"));
  std::string map, line;
  for (int i = 0; i < 6 && std::getline(ele, line); ++i) map += line + "\n";
  for (int r = 0; r < 33; ++r) {
    for (int c = 0; c < 28; ++c) map += std::string(c ? " " : "") + value;
    map += "\n";
  }
  return map;
}

// Three 40-minute storms of 20 mm/h a day apart, and four days of hourly summer weather.
void write_three_storms() {
  std::string gag;
  const char* names[] = {"first", "second", "third"};
  const int days[] = {1, 2, 3}, hours[] = {10, 14, 9};
  for (int e = 0; e < 3; ++e) {
    char block[512];
    std::snprintf(block, sizeof block,
                  "EVENT \"%s\"\nNRGAG 1\nNRPDS 4\nCOORD 278000 5533000 \"centre\"\n"
                  "GAGES 2020 6 %d %02d 00 0.0\nGAGES 2020 6 %d %02d 01 20\nGAGES 2020 6 %d %02d 40 20\n"
                  "GAGES 2020 6 %d %02d 00 0.0\n",
                  names[e], days[e], hours[e], days[e], hours[e], days[e], hours[e], days[e], hours[e] + 1);
    gag += block;
  }
  pluvo_test::write_file("storms.gag", gag);
  std::string met;
  for (int d = 1; d <= 4; ++d)
    for (int h = 0; h < 24; ++h) {
      char row[128];
      // The daytime sun is all direct: the global radiation holds it.
      const char* sun = h >= 7 && h <= 18 ? "300.0" : "0.0";
      std::snprintf(row, sizeof row, "2020 6 %d %d 29.92 40 20 6 60 %s %s\n", d, h, sun, sun);
      met += row;
    }
  pluvo_test::write_file("met.kal", met);
}

// The demo's cards without its format line.
std::string demo_cards() {
  std::string cards = pluvo_test::read_file("demo_sediment.prj");
  return cards.substr(cards.find('\n') + 1);
}

double figure_of(const std::string& line) {
  const size_t colon = line.find(':');
  return std::strtod(line.c_str() + colon + 1, nullptr);
}

bool starts_with(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

struct class_books {
  std::string label;
  double eroded = 0, deposited = 0, suspended = 0, to_streams = 0, to_lake = 0;
  bool wash = false;
};

// Every class block of every overland sediment summary in the file.
std::vector<class_books> overland_books(const std::string& summary) {
  std::istringstream in(summary);
  std::vector<class_books> books;
  for (std::string line; std::getline(in, line);) {
    if (line.find("eroded from surface:") != std::string::npos) {
      books.emplace_back();
      books.back().label = line.substr(0, line.find(" eroded"));
      books.back().eroded = figure_of(line);
    }
    // Only the class lines: the channel block below has its own "remaining in suspension".
    if (books.empty() || !(starts_with(line, "Total sediment ") || starts_with(line, "Net sediment ") ||
                           starts_with(line, "NOTE:")))
      continue;
    class_books& b = books.back();
    if (line.find("deposited on surface:") != std::string::npos) b.deposited = figure_of(line);
    if (line.find("remaining in suspension:") != std::string::npos) b.suspended = figure_of(line);
    if (line.find("transported into channels:") != std::string::npos) b.to_streams = figure_of(line);
    if (line.find("from overland to lakes:") != std::string::npos) b.to_lake = figure_of(line);
    if (starts_with(line, "NOTE:  Interactions between sediment")) b.wash = true;
  }
  return books;
}

struct lake_case {
  const char* name;
  bool continuous;
  const char* lake_event;  // what the run shows the lake doing
  size_t blocks;           // class blocks: 3 classes in each event summary and in the run's
};

class lake_sediment_books : public ::testing::TestWithParam<lake_case> {};

TEST_P(lake_sediment_books, overland_books_close_as_the_lake_changes_its_cells) {
  const lake_case& c = GetParam();
  pluvo_test::scratch_dir dir;
  pluvo_test::copy_example("demo-sediment");
  const std::string soil = pluvo_test::redistribution_soil("0.2", basin_map, "0.5");
  std::string cards = demo_cards() + soil;
  if (c.continuous) {
    pluvo_test::write_long_term_maps(basin_map);
    write_three_storms();
    cards = pluvo_test::continuous_cards(demo_cards(), soil);
  }
  const pluvo_test::project_result r = pluvo_test::run_project_cards(cards, 2);
  ASSERT_FALSE(r.stopped) << r.out;
  EXPECT_NE(r.out.find(c.lake_event), std::string::npos) << "the fixture no longer moves the lake's shore";
  const std::vector<class_books> books = overland_books(pluvo_test::read_file("demo_sediment.sum"));
  ASSERT_EQ(books.size(), c.blocks);
  int wash = 0;
  for (const class_books& b : books) {
    const double out = b.deposited + b.suspended + b.to_streams + (b.wash ? b.to_lake : 0.0);
    EXPECT_GT(b.eroded, 1.0) << b.label;
    // The figures are printed to 1e-8 m3.
    EXPECT_NEAR(b.eroded - out, 0.0, 1e-6) << c.name << ", " << b.label << ": eroded " << b.eroded << ", out " << out;
    if (b.wash && b.to_lake > 0.0) ++wash;
  }
  EXPECT_GT(wash, 0) << "no wash load reached the lake";
  // The rain's atrazine on the land: what runs onto a cell the lake has just given back is the
  // lake's, not lost.
  std::istringstream sum(pluvo_test::read_file("demo_sediment.sum"));
  int dissolved = 0;
  for (std::string line; std::getline(sum, line);) {
    if (!starts_with(line, "Dissolved mass balance error")) continue;
    ++dissolved;
    const std::string figure = line.substr(line.find_last_of(' ', line.find_last_not_of(' ')) + 1);
    EXPECT_LE(std::fabs(std::strtod(figure.c_str(), nullptr)), 1e-4) << c.name << ": " << line;
  }
  EXPECT_GE(dissolved, int(c.blocks / 3));
}

INSTANTIATE_TEST_SUITE_P(
    redistribution, lake_sediment_books,
    ::testing::Values(lake_case{"event", false, "Removing cell", 6},
                      lake_case{"three_storms", true, "has gone completely dry", 12}),
    [](const ::testing::TestParamInfo<lake_case>& i) { return std::string(i.param.name); });

}  // namespace
