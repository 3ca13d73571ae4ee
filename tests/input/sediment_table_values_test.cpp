// Values of the sediment demo's mapping table that no process can take are refused as the project
// is read, naming the table, the row and the value; an erosion coefficient of 0 stands for its
// default. Each case edits one line of the shipped demo and runs it through the real reader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "run/scratch_dir.hpp"
#include "run/whole_project.hpp"

namespace sediment_table_values {

// The demo's cards without its format line, run for an hour.
std::string demo_cards() {
  std::string cards = pluvo_test::read_file("demo_sediment.prj");
  cards = cards.substr(cards.find('\n') + 1);
  const size_t at = cards.find("TOT_TIME 360");
  if (at != std::string::npos) cards.replace(at, 12, "TOT_TIME 60");
  return cards;
}

// The demo's mapping table with one text replaced.
void edit_table(const std::string& from, const std::string& to) {
  std::string table = pluvo_test::read_file("demo.cmt");
  const size_t at = table.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  table.replace(at, from.size(), to);
  pluvo_test::write_file("demo.cmt", table);
}

struct refused_value {
  const char* name;
  const char* from;
  const char* to;
  const char* message;  // byte for byte
};

class RefusedTableValue : public testing::TestWithParam<refused_value> {};

TEST_P(RefusedTableValue, StopsTheRunNamingTableRowAndValue) {
  const refused_value& c = GetParam();
  pluvo_test::scratch_dir dir;
  pluvo_test::copy_example("demo-sediment");
  edit_table(c.from, c.to);
  const pluvo_test::project_result r = pluvo_test::run_project_cards(demo_cards(), 1);
  EXPECT_TRUE(r.stopped) << r.out;
  EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Running...."), std::string::npos) << "the run went on to its steps";
}

INSTANTIATE_TEST_SUITE_P(
    sediment_demo, RefusedTableValue,
    testing::Values(
        refused_value{"grain_lighter_than_water", "Silt                                    2.65 0.02",
                      "Silt                                    0.5 0.02",
                      "Error: The specific gravity 0.5 (value 1) of row 2 of the SEDIMENTS table of the mapping-table "
                      "file demo.cmt must be a number above 1.\n"},
        refused_value{"negative_diameter", "2.65 0.002 0.1", "2.65 -0.002 0.1",
                      "Error: The particle diameter -0.002 (value 2) of row 3 of the SEDIMENTS table of the "
                      "mapping-table file demo.cmt must be a number above 0.\n"},
        refused_value{"class_row_short_of_values", "2.65 0.002 0.1 clay.out", "2.65",
                      "Error: Row 3 of the SEDIMENTS table of the mapping-table file demo.cmt ends before its value 2 "
                      "of 3 (a row's values begin at column 41).\n"},
        refused_value{"word_after_the_class_file", "2.65 0.002 0.1 clay.out", "2.65 0.002 0.1 fine clay.out",
                      "Error: Row 3 of the SEDIMENTS table of the mapping-table file demo.cmt holds \"clay.out\" after "
                      "its output file fine, which ends the row (a file name with blanks is written in double "
                      "quotes).\n"},
        // The pasture class of the land-use map, its row renumbered: its cells would hold no soil.
        refused_value{"map_class_without_an_erosion_row", "     2  Pasture", "     4  Pasture",
                      "Error: Class 2 of the index map landuse.idx (row 3, column 6) has no row in the "
                      "SOIL_EROSION_PROPS table of the mapping-table file demo.cmt; its cells would take 0 for every "
                      "value (give the class a row).\n"},
        refused_value{"erosion_row_given_twice", "     2  Pasture", "     1  Pasture",
                      "Error: Rows 1 and 2 of the SOIL_EROSION_PROPS table of the mapping-table file demo.cmt both give "
                      "id 1; a class has one row (the later would stand for both).\n"},
        refused_value{"fractions_summing_to_one_and_a_half", "60 2e-5 1 0 1 0.3 0.5 0.2", "60 2e-5 1 0 1 0.8 0.5 0.2",
                      "Error: The size-class fractions (values 6 to 8) of row 1 (id 1) of the SOIL_EROSION_PROPS table "
                      "of the mapping-table file demo.cmt sum to 1.5; a soil's fractions sum to 1.\n"},
        refused_value{"negative_splash_erodibility", "60 2e-5 1 0 1 0.3", "-60 2e-5 1 0 1 0.3",
                      "Error: Value 1 of row 1 (id 1) of the SOIL_EROSION_PROPS table of the mapping-table file "
                      "demo.cmt is -60; the splash erodibility cannot be negative.\n"},
        refused_value{"negative_decay_rate", "0 0 1 0.5 0 0 0 0", "0 0 1 -0.5 0 0 0 0",
                      "Error: Value 4 of row 1 (id 1) of the CONTAMINANT_TRANSPORT table of the mapping-table file "
                      "demo.cmt is -0.5; the decay rate cannot be negative.\n"},
        refused_value{"negative_partition_coefficient", "OV_PARTITION 10", "OV_PARTITION -10",
                      "Error: OV_PARTITION -10 (constituent 1) in the mapping-table file demo.cmt is out of range; a "
                      "partition coefficient must be a finite number of 0 or more\n"}),
    [](const testing::TestParamInfo<refused_value>& i) { return std::string(i.param.name); });

// The volumes eroded from the surface, class by class, that the summary's overland sediment
// blocks give.
std::vector<double> eroded_volumes(const std::string& summary) {
  std::vector<double> eroded;
  std::istringstream in(summary);
  for (std::string line; std::getline(in, line);)
    if (const size_t at = line.find("eroded from surface:"); at != std::string::npos)
      eroded.push_back(std::strtod(line.c_str() + line.find(':', at) + 1, nullptr));
  return eroded;
}

// The demo's volumes eroded in its hour, run through the real reader; none when it stopped.
std::vector<double> demo_eroded_volumes() {
  const pluvo_test::project_result r = pluvo_test::run_project_cards(demo_cards(), 1);
  EXPECT_FALSE(r.stopped) << r.out;
  return r.stopped ? std::vector<double>() : eroded_volumes(pluvo_test::read_file("demo_sediment.sum"));
}

// A class's 0 stands for the default of its value: the demo's first class, given the defaults
// themselves, erodes the same when they are written as zeros.
TEST(ZeroErosionCoefficients, StandForTheDefaults) {
  pluvo_test::scratch_dir dir;
  pluvo_test::copy_example("demo-sediment");
  const std::vector<double> demo = demo_eroded_volumes();
  ASSERT_FALSE(demo.empty());
  for (double v : demo) EXPECT_GT(v, 0.0);
  edit_table("60 2e-5 1 0 1", "0 0 0 0 1");
  EXPECT_EQ(demo_eroded_volumes(), demo);
}

// The erosion table may hold rows of classes the land-use map does not use, and its ids need not
// follow one another: such a row changes nothing.
TEST(ErosionTableRows, ARowOfAClassTheMapDoesNotHoldChangesNothing) {
  pluvo_test::scratch_dir dir;
  pluvo_test::copy_example("demo-sediment");
  const std::vector<double> demo = demo_eroded_volumes();
  ASSERT_FALSE(demo.empty());
  std::string marsh = "     7  Marsh";
  marsh.resize(86, ' ');
  edit_table("NUM_IDS 3\nNUM_SED 3", "NUM_IDS 4\nNUM_SED 3");
  edit_table("20 5e-6 1 1 0.2 0.3 0.5 0.2\n", "20 5e-6 1 1 0.2 0.3 0.5 0.2\n" + marsh + "90 1e-4 1 0 1 1 0 0\n");
  EXPECT_EQ(demo_eroded_volumes(), demo);
}

}  // namespace sediment_table_values
