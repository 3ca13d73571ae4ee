// The multi-layer soil table and the lumped models' card files as a project names them: a value
// that is no number or no soil's, a table cut short or a class it lacks stops the run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/scratch_dir.hpp"
#include "run/whole_project.hpp"
#include "soil/long_term_project.hpp"

namespace {

using pluvo_test::write_file;

// One table case. The text is written as layers.tab, and the message does double duty: whether it
// is empty says if the run must stop, and otherwise it is sought in the output.
struct bad_file {
  const char* name;
  std::string text;     // the file, or the map for a class the table lacks
  std::string message;  // "" for a file that runs
};

// Swaps the first occurrence only, in a copy, so the shared text stays intact for the next case.
// The pattern must occur: find would otherwise give npos and replace would throw, which fails the
// test instead of quietly running an unedited file.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

// Classes 4 and 7; line 5 is layer 2 of class 4, line 10 layer 3 of class 7.
const std::string layers =
    "2\n0\n"
    "4\n1.0 0.3 10 0.45 0.3 0.1 0.05 0.15 5\n0.5 0.3 15 0.40 0.3 0.1 0.05 0.20 10\n"
    "0.2 0.2 20 0.35 0.3 0.1 0.05 0.25\n"
    "7\n2.0 0.4 8 0.45 0.3 0.1 0.05 0.10 3\n1.0 0.4 12 0.45 0.3 0.1 0.05 0.10 6\n"
    "0.1 0.2 25 0.40 0.3 0.1 0.05 0.30\n";

TEST(LayeredSoilTableProject, BadTablesStopTheRunNamingTheirPlace) {
  // Uses both classes and no other, so a stop in the loop comes from the table and not from the
  // map.
  const std::string map = std::string(pluvo_test::strip_header()) + "4 4 7\n7 7 4\n";
  const std::string table = " of the multi-layer soil table layers.tab ";
  const std::vector<bad_file> cases = {
      {"legal", layers, ""},
      {"legal_missing_value_reads_0", replaced(layers, "0.05 0.30\n", "0.05\n"), ""},
      {"short_table", replaced(layers, "2\n0\n", "3\n0\n"),
       "Error: the multi-layer soil table layers.tab ends at line 10, before the 3 soil classes of one id line and "
       "three layer lines each that its first line announces.\n"},
      {"class_cut_short", replaced(layers, "0.1 0.2 25 0.40 0.3 0.1 0.05 0.30\n", ""),
       "Error: the multi-layer soil table layers.tab ends at line 9, before the 2 soil classes of one id line and "
       "three layer lines each that its first line announces.\n"},
      {"class_count_too_big", replaced(layers, "2\n0\n", "100001\n0\n"),
       "Error: the soil class count 100001 on line 1" + table + "is outside 1..100000.\n"},
      {"porosity_above_1", replaced(layers, "0.5 0.3 15 0.40", "0.5 0.3 15 1.40"),
       "Error: the porosity 1.4 of layer 2 of soil class 4 on line 5" + table + "is outside the range above 0 to 1.\n"},
      {"moisture_above_porosity", replaced(layers, "0.05 0.30\n", "0.05 0.50\n"),
       "Error: the initial water content 0.5 of layer 3 of soil class 7 on line 10" + table +
           "is outside the range 0 to the layer's porosity 0.4.\n"},
      {"conductivity_negative", replaced(layers, "7\n2.0 ", "7\n-2.0 "),
       "Error: the conductivity -2 of layer 1 of soil class 7 on line 8" + table + "is not above 0.\n"},
      {"suction_a_word", replaced(layers, "0.5 0.3 15", "0.5 0.3 abc"),
       "Error: The value 3 (suction head) of layer 2 of soil class 4 on line 5" + table + "is \"abc\", not a number.\n"},
      {"class_a_word", replaced(layers, "7\n2.0", "x7\n2.0"),
       "Error: The soil class number on line 7" + table + "is \"x7\", not a number.\n"},
  };
  for (const bad_file& c : cases) {
    // Made anew for each case, because all cases write the same two file names.
    pluvo_test::scratch_dir dir;
    write_file("soil.map", map);
    write_file("layers.tab", c.text);
    const pluvo_test::project_result r =
        pluvo_test::run_strip_project("INF_LAYERED_SOIL\nSOIL_TYPE_MAP soil.map\nSOIL_LAYER_INPUT_FILE layers.tab\n");
    // Expectations rather than assertions, so one failing case does not hide those after it; the
    // case name tells them apart.
    EXPECT_EQ(r.stopped, !c.message.empty()) << c.name << ":\n" << r.out;
    if (!c.message.empty()) {
      EXPECT_NE(r.out.find(c.message), std::string::npos) << c.name << ":\n" << r.out;
    }
  }
  // A cell of a class the table does not hold would be a soil without pores.
  pluvo_test::scratch_dir dir;
  // The table is legal here and only the map is wrong. With three columns a row, row 2, column 2
  // is cell (2 - 1) * 3 + 2 = 5, which happens to equal the class number put there.
  write_file("soil.map", std::string(pluvo_test::strip_header()) + "4 4 7\n7 5 4\n");
  write_file("layers.tab", layers);
  const pluvo_test::project_result r =
      pluvo_test::run_strip_project("INF_LAYERED_SOIL\nSOIL_TYPE_MAP soil.map\nSOIL_LAYER_INPUT_FILE layers.tab\n");
  EXPECT_TRUE(r.stopped) << r.out;
  EXPECT_NE(r.out.find("Error: soil class 5 of cell 5 (row 2, column 2) is not in the multi-layer soil table "
                       "layers.tab.\n"),
            std::string::npos)
      << r.out;
}

// The bad values are a word, a number with a unit stuck to it and nan, which common number parsers
// accept. The message must echo the card as typed, hence the upper-case UZK.
TEST(LumpedCardFileProject, AValueThatIsNoNumberStopsTheRun) {
  const struct {
    const char* card;
    const char* bad;
    const char* message;
  } cases[] = {
      {"lzsk 0.02", "lzsk abc", "Error: the value \"abc\" of card lzsk on line 10 of sac.txt is not a number.\n"},
      {"uzk 0.1", "UZK 0.1mm", "Error: the value \"0.1mm\" of card UZK on line 4 of sac.txt is not a number.\n"},
      {"lzfpc 0.5", "lzfpc nan", "Error: the value \"nan\" of card lzfpc on line 18 of sac.txt is not a number.\n"},
  };
  for (const auto& c : cases) {
    pluvo_test::scratch_dir dir;
    pluvo_test::write_long_term_inputs(3);
    const std::string cards = pluvo_test::sacramento_soil();
    // The file is read back, edited and overwritten before the run, so the calls above have to
    // come first. No edit adds or removes a line break, which keeps the line numbers in the
    // messages valid.
    write_file("sac.txt", replaced(pluvo_test::read_file("sac.txt"), c.card, c.bad));
    const pluvo_test::project_result r = pluvo_test::run_strip_cards(
        pluvo_test::long_term_cards(pluvo_test::redistribution_soil("0.25") + "SOIL_MOIST_DEPTH 0.6\n" + cards));
    EXPECT_TRUE(r.stopped) << c.bad << ":\n" << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.bad << ":\n" << r.out;
  }
}

// The Richards soil table: a value of a layer or evapotranspiration line is read whole.
TEST(RichardsSoilTableProject, AValueThatIsNoNumberStopsTheRun) {
  // The first two messages name the soil by its class number, 3. In the last case that number is
  // itself unreadable, so the message counts the class by its place in the table, 1.
  const struct {
    const char* value;
    const char* bad;
    const char* message;
  } cases[] = {
      {"1.0 0.45 0.05", "1.0 0.45x 0.05",
       "Error: Value 2 of layer 1 of soil class 3 on line 5 of the Richards soil table soil.tab is \"0.45x\", which "
       "is not a number.\n"},
      {"0.23 0.3 0.8 60", "0.23 0.3 0.8 sixty",
       "Error: Value 4 of the evapotranspiration line of soil class 3 on line 4 of the Richards soil table soil.tab is "
       "\"sixty\", which is not a number.\n"},
      {"2\n0\n3\n", "2\n0\nthree\n",
       "Error: The number of soil class 1 on line 3 of the Richards soil table soil.tab is \"three\", which is not a "
       "whole number.\n"},
  };
  for (const auto& c : cases) {
    pluvo_test::scratch_dir dir;
    pluvo_test::write_long_term_inputs(3);
    const std::string cards = pluvo_test::richards_soil();
    // Only the table changes; the cards passed to the run stay as the helper returned them.
    write_file("soil.tab", replaced(pluvo_test::read_file("soil.tab"), c.value, c.bad));
    const pluvo_test::project_result r = pluvo_test::run_strip_cards(pluvo_test::long_term_cards(cards));
    EXPECT_TRUE(r.stopped) << c.bad << ":\n" << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.bad << ":\n" << r.out;
  }
}

}  // namespace
