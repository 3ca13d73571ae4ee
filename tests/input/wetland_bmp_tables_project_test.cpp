// The wetland and BMP tables of the mapping-table file as a project names them: a value that is
// no number, or that no wetland or unit can have, stops the run with its message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/table_fixture.hpp"
#include "run/whole_project.hpp"

namespace {

using pluvo_test::table_row;
using pluvo_test::write_file;

// One variant of a table. The message doubles as the expected outcome: when it is empty the
// project must run to its end, otherwise it must stop and print that text.
struct bad_table {
  const char* name;
  std::string rows;     // the rows after NUM_IDS (and NUM_CON) and the header line
  std::string message;  // "" for a table that runs
};

// The strip with the mapping table holding block over the index map ids; the run's result.
pluvo_test::project_result run_with_table(const std::string& block, const std::string& ids, const std::string& rows,
                                          const std::string& cards) {
  // The ids follow the strip's own header, so they have to fill its grid of 2 rows by 3 columns.
  write_file("t.idx", std::string(pluvo_test::strip_header()) + ids);
  // The block is the table's card without its map name; Units is added here to tie it to the index
  // map above. The rows argument brings the count lines and the header line with it.
  write_file("w.cmt", "PLUVO_INDEX_MAP_TABLES\nINDEX_MAP t.idx Units\n" + block + " Units\n" + rows);
  return pluvo_test::run_strip_project("MAPPING_TABLE w.cmt\n" + cards);
}

// Runs each case as a project of its own. The counts, such as NUM_IDS 2, stay the same for the
// whole list, so a case with fewer rows than announced tests just that. The case name goes into
// each failure text, because the failing line is the same for all of them.
void expect_refusals(const std::vector<bad_table>& cases, const std::string& block, const std::string& ids,
                     const std::string& counts, const std::string& cards) {
  for (const bad_table& c : cases) {
    // A new folder per case keeps the tables and results of one run away from the next.
    pluvo_test::scratch_dir dir;
    const pluvo_test::project_result r = run_with_table(block, ids, counts + "header\n" + c.rows, cards);
    // Checked in both directions: a legal table that stops is as much a failure as a bad one that
    // runs.
    EXPECT_EQ(r.stopped, !c.message.empty()) << c.name << ":\n" << r.out;
    if (!c.message.empty()) {
      EXPECT_NE(r.out.find(c.message), std::string::npos) << c.name << ":\n" << r.out;
    }
  }
}

TEST(WetlandTableProject, ValuesNoWetlandCanHaveStopTheRun) {
  const std::string good = "10 50 8.64 20 86.4 0.1 0";
  // Row 1 stays legal and only row 2 varies, so a message has to name id 2 and cannot be right by
  // pointing at the first row.
  const auto row = [&](const std::string& values) { return table_row(1, good) + table_row(2, values); };
  // Classes 1 and 2 each hold one cell and the 0 cells have no wetland. The limits differ by
  // value: a roughness of 0 is refused, while a height is refused only below 0.
  expect_refusals(
      {
          {"legal", row(good), ""},
          {"roughness_0", row("10 50 8.64 20 86.4 0 0"),
           "Error: The Manning roughness 0 (value 6) of wetland id 2 in the WETLAND_PROPERTIES table of the "
           "mapping-table file w.cmt must be a number above 0.\n"},
          {"roughness_negative", row("10 50 8.64 20 86.4 -0.1 0"),
           "Error: The Manning roughness -0.1 (value 6) of wetland id 2 in the WETLAND_PROPERTIES table of the "
           "mapping-table file w.cmt must be a number above 0.\n"},
          {"height_negative", row("10 -50 8.64 20 86.4 0.1 0"),
           "Error: The height -50 (value 2) of wetland id 2 in the WETLAND_PROPERTIES table of the mapping-table "
           "file w.cmt must be a number of at least 0.\n"},
          {"roughness_a_word", row("10 50 8.64 20 86.4 rough 0"),
           "Error: Value 6 of row 2 (id 2) of the WETLAND_PROPERTIES table of the mapping-table file w.cmt is "
           "\"rough\", not a number (a row's values begin at column 87).\n"},
          {"row_cut_short", row("10 50 8.64"),
           "Error: Row 2 (id 2) of the WETLAND_PROPERTIES table of the mapping-table file w.cmt ends before its value "
           "4 of 7 (a row's values begin at column 87).\n"},
          {"row_missing", table_row(1, good),
           "Error: The WETLAND_PROPERTIES table of the mapping-table file w.cmt ends before its row 2 of the 2 that "
           "NUM_IDS announces.\n"},
      },
      "WETLAND_PROPERTIES", "0 0 0\n1 2 0\n", "NUM_IDS 2\n", "");
}

// Row 2 is all zeros and covers five of the six cells. In the legal case it passes although its
// area and rules of 0 would be refused in row 1, so a row of type 0 is not held to those limits.
TEST(BmpTableProject, ValuesNoUnitCanHaveStopTheRun) {
  // Type, inflow and outflow rules, area m2, outlet mm, seepage cm/h, the rules' parameters,
  // soil depth cm, trapping.
  const auto row = [](const std::string& values) { return table_row(1, values) + table_row(2, "0 0 0 0 0 0 0 0 0 0"); };
  // A value out of range is reported by cell. Class 1 is found only in row 2, column 3 of the
  // index map, and with cells numbered along the rows that is (2 - 1) * 3 + 3 = 6. A word in place
  // of a number is reported by table row instead, so that case spells out its whole message.
  const char* const at = " of cell 6 (row 2, column 3) in the BMPS table of the mapping-table file w.cmt ";
  expect_refusals(
      {
          {"legal", row("1 1 1 20 2 0 50 10 0 0"), ""},
          {"area_negative", row("1 1 1 -20 2 0 50 10 0 0"), std::string("Error: The BMP area -20") + at +
                                                                 "must be a number above 0.\n"},
          {"inflow_rule_5", row("1 5 1 20 2 0 50 10 0 0"), std::string("Error: The BMP inflow rule 5") + at +
                                                                "must be a whole number from 1 to 4.\n"},
          {"outflow_rule_0", row("1 1 0 20 2 0 50 10 0 0"), std::string("Error: The BMP outflow rule 0") + at +
                                                                 "must be a whole number from 1 to 4.\n"},
          {"type_negative", row("-1 1 1 20 2 0 50 10 0 0"), std::string("Error: The BMP type -1") + at +
                                                                 "must be a whole number of at least 0.\n"},
          {"type_a_fraction", row("1.5 1 1 20 2 0 50 10 0 0"), std::string("Error: The BMP type 1.5") + at +
                                                                    "must be a whole number of at least 0.\n"},
          {"seepage_negative", row("1 1 1 20 2 -1 50 10 0 0"), std::string("Error: The BMP seepage rate -1") + at +
                                                                    "must be a number of at least 0.\n"},
          {"area_a_word", row("1 1 1 big 2 0 50 10 0 0"),
           "Error: Value 4 of row 1 (id 1) of the BMPS table of the mapping-table file w.cmt is \"big\", not a "
           "number (a row's values begin at column 87).\n"},
      },
      "BMPS", "2 2 2\n2 2 1\n", "NUM_IDS 2\nNUM_CON 0\n", "OV_BMP\n");
}

}  // namespace
