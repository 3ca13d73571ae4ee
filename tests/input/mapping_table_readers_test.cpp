/*
 * Checks the readers that turn mapping-table text and index maps into values by cell, by id or by
 * class. A test first makes a fixture or scratch directory, then writes the table file and any
 * index map it needs, calls one reader and compares the return code, the filled arrays and the
 * printed text. Arrays by cell count the cells row by row from 1, so element 0 belongs to no cell.
 * A refusal shows as a return of 0 with a message, and several tests also look at error_state,
 * which is shared between calls and so is read straight after the one concerned.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/printed.hpp"
#include "record/model_state.hpp"
#include "table_fixture.hpp"

namespace {

using namespace pluvo;
using pluvo_test::table_row;
using pluvo_test::write_file;

// The INDEX_MAP line binds the map name Land to the file m.idx, and a table whose header line also
// says Land takes its ids from that file. Tests that begin a table with this text therefore have
// to write m.idx as well.
const std::string top = "PLUVO_INDEX_MAP_TABLES\nINDEX_MAP m.idx Land\n";

// A 6 x 8 watershed, every cell inside; one well id at row 5, column 7 (cell 39) and id 5 at cell 1.
std::string well_map(int id_at_5_7) {
  // Cells are counted row by row from 1, so row 5, column 7 is (5 - 1) * 8 + 7 = 39. Cells left at
  // 0 carry no well.
  std::string ids;
  for (int i = 1; i <= 6; ++i) {
    for (int j = 1; j <= 8; ++j) {
      int id = 0;
      if (i == 5 && j == 7) id = id_at_5_7;
      if (i == 1 && j == 1) id = 5;
      ids += std::to_string(id) + (j == 8 ? "\n" : " ");
    }
  }
  return ids;
}
// Six rows of eight ones make 48 cells, the shape that well_map writes. Changing one without the
// other would shift the cell numbers the tests expect.
const char* const six_by_eight = "11111111\n11111111\n11111111\n11111111\n11111111\n11111111\n";

// The first value of a row decides what the second one means. With 0 it is a rate: id 3 gets
// 0.002, and its trailing 9 reaches none of the checked fields. With 2 it is a series index: id 5
// gets 7 and its rate stays 0. The 46 cells with id 0 add nothing to the list.
TEST(WellTable, OneEntryPerWellCell) {
  pluvo_test::table_fixture fx(six_by_eight);
  write_file("t.cmt", top + "WELL_TABLE Land\nNUM_IDS 2\nheader\n" + table_row(3, "0 0.002 9") + table_row(5, "2 7 0"));
  write_file("m.idx", fx.map(well_map(3)));
  printed_by([&] { EXPECT_EQ(read_gw_boundary_table(fx.target, "t.cmt"), 1); });
  // An ASSERT, because the lines below index elements 0 and 1 and must not run on a shorter list.
  ASSERT_EQ(well_cell_list.size(), 2u);
  // Newest first: the map is walked row by row, so the cell at row 5 comes last and heads the list.
  EXPECT_EQ(well_cell_list[0].cell, 39);
  EXPECT_EQ(well_cell_list[0].from_series, 0);
  EXPECT_DOUBLE_EQ(well_cell_list[0].rate, 0.002);
  EXPECT_EQ(well_cell_list[0].series_index, 0);
  EXPECT_EQ(well_cell_list[1].cell, 1);
  EXPECT_EQ(well_cell_list[1].from_series, 2);
  EXPECT_EQ(well_cell_list[1].series_index, 7);
  EXPECT_DOUBLE_EQ(well_cell_list[1].rate, 0.0);
}

// Id 5 at cell 1 has its row in the table, so the refusal can only come from the cell at row 5,
// column 7. The message gives that cell as row and column, not as number 39.
TEST(WellTable, AWellIdWithoutARowStopsTheRunNamingItsCell) {
  for (int id : {4, 9}) {  // between the table's ids, and above the largest
    pluvo_test::table_fixture fx(six_by_eight);
    write_file("t.cmt", top + "WELL_TABLE Land\nNUM_IDS 2\nheader\n" + table_row(3, "0 0.002 0") + table_row(5, "1 2 0"));
    write_file("m.idx", fx.map(well_map(id)));
    // Neither success (1) nor refusal (0), so the check fails if the call never assigns a result.
    int result = -1;
    const std::string out = printed_by([&] { result = read_gw_boundary_table(fx.target, "t.cmt"); });
    EXPECT_EQ(result, 0) << id;
    EXPECT_EQ(error_state.error_terminate, 1) << id;
    EXPECT_NE(out.find("Error: A well was found in the index map (cell [5,7]) that \n  was not found in the well table.\n"),
              std::string::npos)
        << out;
  }
}

// Keeps what one call of the wetland reader leaves behind. The records are indexed by wetland
// number, not by table id, and number gives that wetland number for each cell, with 0 for a cell
// that has none.
struct wetland_read {
  int result = -1;
  std::vector<std::array<double, 8>> records;
  std::vector<int32_t> number;
  std::string out;
};

// The fixture comes from the caller because the map text, the cell count and the reader's target
// are all taken from it. The rows text begins at the NUM_IDS line, since the table's header line
// is put before it here.
wetland_read read_wetlands(pluvo_test::table_fixture& fx, const std::string& rows, const std::string& ids) {
  write_file("t.cmt", top + "WETLAND_PROPERTIES Land\n" + rows);
  write_file("m.idx", fx.map(ids));
  wetland_read w;
  // One element more than there are cells, as cell numbers begin at 1. The fill of -1 tells an
  // element the reader did not write (element 0) from a cell it set to 0 for having no wetland.
  w.number.assign(size_t(fx.cells) + 1, -1);
  w.out = printed_by([&] { w.result = read_wetland_table(fx.target, "t.cmt", w.records, w.number); });
  return w;
}

// Numbers follow the first appearance in the map, not the order of the rows. Id 7 is met first and
// becomes wetland 1, id 3 becomes wetland 2, so records[1] holds the values of the second row.
TEST(WetlandTable, NumbersWetlandsInMapOrderAndConvertsUnits) {
  pluvo_test::table_fixture fx("111\n111\n");
  const wetland_read w = read_wetlands(fx,
                                       "NUM_IDS 2\nheader\n" + table_row(3, "10 20 8.64 40 172.8 6 70") +
                                           table_row(7, "100 200 86.4 400 864 0.6 700"),
                                       "7 7 0\n3 0 3\n");
  ASSERT_EQ(w.result, 1);
  EXPECT_EQ(*std::max_element(w.number.begin(), w.number.end()), 2);  // two wetlands
  EXPECT_EQ(w.number, (std::vector<int32_t>{-1, 1, 1, 0, 2, 0, 2}));
  ASSERT_EQ(w.records.size(), 8u);  // one record per id up to the largest
  // Columns 1, 2, 4 and 7 are divided by 1000, so 100 gives 0.1 and 700 gives 0.7. Columns 3 and 5
  // are divided by 86400, so 864 gives 0.01.
  EXPECT_DOUBLE_EQ(w.records[1][0], 0.1);
  EXPECT_DOUBLE_EQ(w.records[1][1], 0.2);
  EXPECT_DOUBLE_EQ(w.records[1][2], 0.001);  // 86.4 per day
  EXPECT_DOUBLE_EQ(w.records[1][3], 0.4);
  EXPECT_DOUBLE_EQ(w.records[1][4], 0.01);
  // Slot 5 is filled from no column: the seven columns go to slots 0 to 4, 6 and 7. The sixth
  // column, 0.6, therefore stands in slot 6, and without a change of unit.
  EXPECT_DOUBLE_EQ(w.records[1][5], 0.0);
  EXPECT_DOUBLE_EQ(w.records[1][6], 0.6);
  EXPECT_DOUBLE_EQ(w.records[1][7], 0.7);
  // Wetland 2 is id 3: 8.64 / 86400 = 0.0001 and 172.8 / 86400 = 0.002.
  EXPECT_DOUBLE_EQ(w.records[2][2], 0.0001);
  EXPECT_DOUBLE_EQ(w.records[2][4], 0.002);
}

TEST(WetlandTable, RefusesMapsThatDoNotFitTheTable) {
  // In the first case the map holds ids 1, 2 and 3 against two rows, so the counts differ. In the
  // last case map and table both hold three ids and the counts agree; the row of id 5 is found out
  // only by looking for it in the map, which has 4 in its place.
  const struct {
    const char* label;
    std::string rows;
    std::string ids;
    std::string message;
  } cases[] = {
      {"more wetlands in the map than rows",
       "NUM_IDS 2\nheader\n" + table_row(1, "1 1 1 1 1 1 1") + table_row(3, "1 1 1 1 1 1 1"), "1 2 3\n0 0 0\n",
       "There is a problem with the wetlands index map.  It contains\n3 ID's, while the mapping table file contains 2 "
       "ID's.\n"},
      {"largest id above 300", "NUM_IDS 2\nheader\n" + table_row(1, "1 1 1 1 1 1 1") + table_row(301, "1 1 1 1 1 1 1"),
       "1 301 0\n0 0 0\n", "The number of wetland ids specified in the master table file \nis over 300!"},
      {"a row no cell uses",
       "NUM_IDS 3\nheader\n" + table_row(1, "1 1 1 1 1 1 1") + table_row(5, "1 1 1 1 1 1 1") +
           table_row(9, "1 1 1 1 1 1 1"),
       "1 4 9\n0 0 0\n", "Error: wetland id 5 of the WETLAND_PROPERTIES table is not in its index map.\n"},
  };
  for (const auto& c : cases) {
    pluvo_test::table_fixture fx("111\n111\n");
    const wetland_read w = read_wetlands(fx, c.rows, c.ids);
    EXPECT_EQ(w.result, 0) << c.label;
    EXPECT_EQ(error_state.error_terminate, 1) << c.label;
    EXPECT_NE(w.out.find(c.message), std::string::npos) << c.label << "\n" << w.out;
  }
}

// The two lists give each cell's boundary type and value, with element 0 unused. Cells 1, 3 and 4
// have type 6 or 7, and their value is the id to look up in the table; cell 2 has type 0, so its
// value of 2 is ignored even though a row for id 2 exists.
TEST(RatingCurves, EachBoundaryCellFindsItsSeriesFromOneReading) {
  pluvo_test::scratch_dir dir;
  // Quotes let a series name contain a blank: "weir b" reaches the finder as one name, without its
  // quotes. Id 1 has two rows with different names, so the result shows which of them counts.
  write_file("t.cmt", "PLUVO_INDEX_MAP_TABLES\nRATINGCURVES\nNUM_IDS 3\nid name\n     1 weir_a\n     2 \"weir b\"\n"
                      "     1 weir_c\n");
  const std::vector<std::string> series = {"weir_a", "weir b", "weir_c2"};
  // Matches by prefix, comparing only as many characters as the name has. Thus weir_c finds
  // weir_c2 and gives 2, while the earlier row's weir_a would have given 0.
  auto finder = [&](const char* name) {
    for (size_t i = 0; i < series.size(); ++i)
      if (series[i].compare(0, std::strlen(name), name) == 0) return int(i);
    return -1;
  };
  std::vector<rating_curve_record> curves;
  EXPECT_EQ(read_rating_curves("t.cmt", 4, {0, 6, 0, 7, 6}, {0, 1, 2, 2.9, 3}, finder, curves), 1);
  ASSERT_EQ(curves.size(), 5u);
  EXPECT_EQ(curves[1].elevation_series, 2);  // the later row of id 1 stands
  EXPECT_EQ(curves[2].elevation_series, -1);  // not a rating-curve boundary
  EXPECT_EQ(curves[3].elevation_series, 1);   // 2.9 truncates to id 2
  EXPECT_EQ(curves[4].elevation_series, -1);  // no row for id 3

  // A missing series is treated more strictly than a missing row. Id 3 had no row above, which
  // left -1 and still returned 1; here id 2 has its row but the finder knows no series, so the
  // call returns 0 and raises error_terminate.
  const std::string out = printed_by([&] {
    EXPECT_EQ(read_rating_curves("t.cmt", 1, {0, 6}, {0, 2}, [](const char*) { return -1; }, curves), 0);
  });
  EXPECT_EQ(error_state.error_terminate, 1);
  EXPECT_NE(out.find("Error: The elevation series for a RATING_CURVE card is not found."), std::string::npos);
}

// Two constituents on a 1 x 2 watershed, both on the map "Land".
std::string contaminant_file(const std::string& second_head) {
  // The argument supplies the second constituent's name line and its three coefficient lines, so a
  // caller can drop a line or change the map name. The second table lists id 2 before id 1, which
  // makes a reader that places rows by position instead of by id give wrong values.
  return "PLUVO_INDEX_MAP_TABLES\nINDEX_MAP m.idx \"Land\"\nCONTAMINANT_TRANSPORT\nNUM_CONTAM 2\n"
         "\"Nitrate\" \"Land\" \"no3.out\"\nPRECIP_CONC 0.1\nOV_PARTITION 0.2\nCHAN_PARTITION 0.3\nNUM_IDS 2\nheader\n" +
         table_row(1, "1 2 3 4 5 6 7 8") + table_row(2, "11 12 13 14 15 16 17 18") + second_head +
         "NUM_IDS 2\nheader\n" + table_row(2, "21 22 23 24 25 26 27 28") + table_row(1, "31 32 33 34 35 36 37 38");
}

// There is one array for each of the eight value columns, indexed by constituent from 0 and then
// by cell from 1. With the map "2 1", cell 1 takes row 2 and cell 2 takes row 1, so the first
// column of Nitrate becomes 0, 11, 1. Phosphate gives 0, 21, 31 although its rows stand in the
// other order.
TEST(ContaminantTable, ReadsEverySectionIntoItsConstituent) {
  pluvo_test::table_fixture fx("11\n");
  write_file("t.cmt", contaminant_file("\"Phosphate\" \"Land\" \"po4.out\"\nPRECIP_CONC 1\nOV_PARTITION 2\n"
                                       "CHAN_PARTITION 3\n"));
  write_file("m.idx", fx.map("2 1\n"));
  std::array<std::vector<std::vector<double>>, 8> arrays;
  std::vector<double> precip, ov, chan;
  contaminant_tables c;
  // The struct only points at vectors that the test owns, so they have to outlive the call. They
  // start empty, and the reader gives them their size.
  for (size_t i = 0; i < 8; ++i) c.per_cell[i] = &arrays[i];
  c.precip_conc = &precip;
  c.ov_partition_coef = &ov;
  c.chan_partition_coef = &chan;
  c.cell_count = fx.cells;
  int result = -1;
  const std::string out = printed_by([&] { result = read_contaminant_table(fx.target, "t.cmt", c); });
  // Dots fill each name up to 35 characters: 7 + 28 for Nitrate and 9 + 26 for Phosphate.
  const std::string dots_n(28, '.'), dots_p(26, '.');
  const std::string histogram = "In map m.idx category 1 has 1 values\nIn map m.idx category 2 has 1 values\n";
  EXPECT_EQ(out, "\nReading contaminant table...  2 contaminants found\n"
                 "  Checking Nitrate" + dots_n + "  Checking Nitrate" + dots_n + histogram +
                 "found and read index map\n"
                 "  Checking Phosphate" + dots_p + "  Checking Phosphate" + dots_p + histogram +
                 "found and read index map\n");
  ASSERT_EQ(result, 1);
  EXPECT_EQ(c.count, 2);
  EXPECT_EQ(c.descriptions, (std::vector<std::string>{"Nitrate", "Phosphate"}));
  EXPECT_EQ(c.output_file_names, (std::vector<std::string>{"no3.out", "po4.out"}));
  EXPECT_EQ(precip, (std::vector<double>{0.1, 1.0}));
  EXPECT_EQ(ov, (std::vector<double>{0.2, 2.0}));
  EXPECT_EQ(chan, (std::vector<double>{0.3, 3.0}));
  ASSERT_EQ(arrays[0].size(), 2u);
  EXPECT_EQ(arrays[0][0], (std::vector<double>{0.0, 11.0, 1.0}));
  EXPECT_EQ(arrays[7][0], (std::vector<double>{0.0, 18.0, 8.0}));
  EXPECT_EQ(arrays[0][1], (std::vector<double>{0.0, 21.0, 31.0}));
}

// Both cells carry id 2, so the row of id 1 has no cell and the call is refused. Messages count
// constituents from 1, while the arrays count them from 0.
TEST(ContaminantTable, ARowNoCellUsesIsRefused) {
  pluvo_test::table_fixture fx("11\n");
  write_file("t.cmt", contaminant_file(""));
  write_file("m.idx", fx.map("2 2\n"));
  std::vector<std::vector<double>> first;
  contaminant_tables c;
  c.per_cell[0] = &first;
  c.cell_count = fx.cells;
  int result = -1;
  const std::string out = printed_by([&] { result = read_contaminant_table(fx.target, "t.cmt", c); });
  EXPECT_EQ(result, 0);
  EXPECT_NE(out.find("Error: contaminant table id 1 of constituent #1 is not in its index map m.idx\n"),
            std::string::npos)
      << out;
}

TEST(ContaminantTable, AWrongLineStopsTheReading) {
  // Where a coefficient line is left out, the next line stands in its place: OV_PARTITION where
  // PRECIP_CONC is expected, or NUM_IDS where CHAN_PARTITION is expected. In the last case the
  // INDEX_MAP line names "Land" in quotes, and a bare Land does not match it, so the quotes count
  // in the comparison.
  const struct {
    const char* label;
    std::string second_head;
    std::string message;
  } cases[] = {
      {"precipitation line missing", "\"Phosphate\" \"Land\" \"po4.out\"\nOV_PARTITION 2\nCHAN_PARTITION 3\n",
       "Error in reading the precip concentration of constituent #2\n"},
      {"channel partition line missing", "\"Phosphate\" \"Land\" \"po4.out\"\nPRECIP_CONC 1\nOV_PARTITION 2\n",
       "Error in reading the channel partition coefficient of constituent #2\n"},
      {"index map name unmatched", "\"Phosphate\" \"Hills\" \"po4.out\"\nPRECIP_CONC 1\nOV_PARTITION 2\n"
                                   "CHAN_PARTITION 3\n",
       "unable to match index map\n"},
      {"bare name does not match the quoted one", "\"Phosphate\" Land \"po4.out\"\nPRECIP_CONC 1\nOV_PARTITION 2\n"
                                                  "CHAN_PARTITION 3\n",
       "unable to match index map\n"},
  };
  for (const auto& c : cases) {
    pluvo_test::table_fixture fx("11\n");
    write_file("t.cmt", contaminant_file(c.second_head));
    write_file("m.idx", fx.map("1 2\n"));
    std::vector<std::vector<double>> first;
    std::vector<double> precip;
    contaminant_tables t;
    t.per_cell[0] = &first;
    t.precip_conc = &precip;
    t.cell_count = fx.cells;
    int result = -1;
    const std::string out = printed_by([&] { result = read_contaminant_table(fx.target, "t.cmt", t); });
    EXPECT_EQ(result, 0) << c.label;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.label << "\n" << out;
    // The general line is expected in addition to the specific one, whichever line was wrong.
    EXPECT_NE(out.find("\nError reading the contaminant transport tables in the mapping table file.\n"),
              std::string::npos)
        << c.label;
    EXPECT_EQ(first[0], (std::vector<double>{0.0, 1.0, 11.0})) << c.label;  // the first constituent was read
  }
}

// Five fixed columns come first, then one column for each size class. A null pointer in the list
// skips its column, so only columns 1 and 4 are stored here, and the class columns 6 and 7 go to
// the second list.
TEST(SoilErosionTable, SizeClassCountMustMatchTheSediments) {
  pluvo_test::table_fixture fx("11\n");
  write_file("t.cmt", top + "SOIL_EROSION_PROPS Land\nNUM_IDS 2\nNUM_SED 2\nheader\n" +
                          table_row(1, "1 2 3 4 5 0.25 0.75") + table_row(2, "6 7 8 9 10 0.5 0.5"));
  write_file("m.idx", fx.map("2 1\n"));
  std::vector<double> splash = fx.per_cell(), crit = fx.per_cell(), fine = fx.per_cell(), coarse = fx.per_cell();
  printed_by([&] {
    EXPECT_EQ(read_soil_erosion_table(fx.target, "t.cmt", {&splash, nullptr, nullptr, &crit, nullptr},
                                      {&fine, &coarse}, 2),
              1);
  });
  EXPECT_EQ(splash, (std::vector<double>{0.0, 6.0, 1.0}));
  EXPECT_EQ(crit, (std::vector<double>{0.0, 9.0, 4.0}));
  EXPECT_EQ(fine, (std::vector<double>{0.0, 0.5, 0.25}));
  EXPECT_EQ(coarse, (std::vector<double>{0.0, 0.5, 0.75}));

  // The model's count of 3 is set against NUM_SED 2 in the file. The whole output is compared, so
  // the refusal has to be the only thing printed.
  const std::string out = printed_by([&] {
    EXPECT_EQ(read_soil_erosion_table(fx.target, "t.cmt", {&splash, nullptr, nullptr, nullptr, nullptr}, {}, 3), 0);
  });
  EXPECT_EQ(out, "\nError: The number of sediments specified in the SEDIMENTS table is 3 while the number of sediments "
                 "\nspecified in the SED_EROS_PROPS table is 2. The values must match.\n");
}

// Nine null pointers skip the columns before the tenth. The eleventh column goes to the second
// list, which has one target for each contaminant that NUM_CON announces.
TEST(BmpTable, ContaminantColumnsFollowTheTenFixedOnes) {
  pluvo_test::table_fixture fx("11\n");
  write_file("t.cmt", top + "BMPS Land\nNUM_IDS 2\nNUM_CON 1\nheader\n" + table_row(1, "1 2 3 4 5 6 7 8 9 10 0.5") +
                          table_row(2, "11 12 13 14 15 16 17 18 19 20 0.7"));
  write_file("m.idx", fx.map("1 2\n"));
  std::vector<double> tenth = fx.per_cell(), removal = fx.per_cell();
  printed_by([&] {
    EXPECT_EQ(read_bmp_map_table(fx.target, "t.cmt",
                                 {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &tenth},
                                 {&removal}, 1),
              1);
  });
  EXPECT_EQ(tenth, (std::vector<double>{0.0, 10.0, 20.0}));
  EXPECT_EQ(removal, (std::vector<double>{0.0, 0.5, 0.7}));

  const std::string out = printed_by([&] { EXPECT_EQ(read_bmp_map_table(fx.target, "t.cmt", {}, {}, 2), 0); });
  EXPECT_EQ(out, "Error: The BMPS table of the mapping-table file gives NUM_CON 1, but the model has 2 contaminants. "
                 "The values must match.\n\n");  // the reporter adds its own line
  EXPECT_EQ(error_state.error_terminate, 1);
  // The two counts are also kept as error arguments: first the model's 2, then the file's 1.
  EXPECT_EQ(error_state.error_arg1, 2);
  EXPECT_EQ(error_state.error_arg2, 1);
}

// A description owns the first 40 columns whatever it contains, so the digits in "clay 1 2 3" must
// not be taken for values. After it, values may be parted by a comma, a tab or blanks, and a
// quoted file name may contain a blank.
TEST(SedimentsTable, ClassesFromColumn41) {
  pluvo_test::scratch_dir dir;
  char row[2][128];
  // The format pads the description with blanks to 40 characters, which puts the first value in
  // column 41.
  std::snprintf(row[0], sizeof row[0], "%-40s%s\n", "fine sand", "2.65, 0.0001\t0.1 \"fine sand.out\"");
  std::snprintf(row[1], sizeof row[1], "%-40s%s\n", "clay 1 2 3", "2.5 0.00001 0.9 clay.out");
  write_file("t.cmt", std::string("PLUVO_INDEX_MAP_TABLES\nSEDIMENTS\nNUM_SED 2\nheader\n") + row[0] + row[1]);
  int count = 0;
  std::vector<double> grav, diam, bind;
  std::vector<std::string> names;
  // This table names no index map, so a target left as constructed is enough. The results are
  // indexed by class from 1, with element 0 left at 0 or empty.
  pluvo::map_table_target none;
  EXPECT_EQ(read_sediments_table(none, "t.cmt", count, grav, diam, names, bind), 1);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(grav, (std::vector<double>{0.0, 2.65, 2.5}));
  EXPECT_EQ(diam, (std::vector<double>{0.0, 0.0001, 0.00001}));
  EXPECT_EQ(bind, (std::vector<double>{0.0, 0.1, 0.9}));
  EXPECT_EQ(names, (std::vector<std::string>{"", "fine sand.out", "clay.out"}));
}

// The line after NUM_IDS has to be examined to tell the two forms apart. If the reader skipped one
// more line when PRECIP_CONC is missing, the row of id 1 would be lost and cell 2 would not get 1
// and 4.
TEST(PrecipConcentration, OptionalLineBeforeTheHeader) {
  const struct {
    const char* label;
    std::string lines;
    // The count of 3 passed to the reader sets the size: the array grows to 3 + 1 elements, and
    // the third value, which the line does not give, becomes 0. Without the line the array keeps
    // its two elements of 9.
    std::vector<double> precip;
  } cases[] = {
      {"given", "PRECIP_CONC 1.5 2.5\nheader\n", {9.0, 1.5, 2.5, 0.0}},  // element 0 untouched
      {"missing: the line is the header", "header\n", {9.0, 9.0}},
  };
  for (const auto& c : cases) {
    pluvo_test::table_fixture fx("11\n");
    write_file("t.cmt", top + "TVX_N Land\nNUM_IDS 2\n" + c.lines + table_row(1, "1 2 3 4") + table_row(2, "5 6 7 8"));
    write_file("m.idx", fx.map("2 1\n"));
    std::vector<double> first = fx.per_cell(), fourth = fx.per_cell();
    std::vector<double> precip = {9.0, 9.0};
    printed_by([&] {
      EXPECT_EQ(read_index_map_table(fx.target, "t.cmt", map_table::tvx_n, {&first, nullptr, nullptr, &fourth}, 3,
                                     &precip),
                1);
    });
    EXPECT_EQ(precip, c.precip) << c.label;
    EXPECT_EQ(first, (std::vector<double>{0.0, 5.0, 1.0})) << c.label;
    EXPECT_EQ(fourth, (std::vector<double>{0.0, 8.0, 4.0})) << c.label;
  }
}

}  // namespace

namespace {

// The multi-layer reader first stores the index map in soiltype and then hands the open file,
// placed just after the table's header line, to the block reader it was given. That block reader's
// return value decides the outcome: 0 makes the whole call return 0 with a message.
TEST(SoilBlockTables, IndexMapThenTheBlockReaderFromAfterTheHeader) {
  pluvo_test::scratch_dir dir;
  auto m = std::make_unique<pluvo::model_state>();
  m->project_rows = m->project_cols = 1;
  m->cell_count = 1;
  // The grid is addressed from row 1 and column 1, and its single cell has number 1. That is why
  // soiltype needs two elements.
  m->cell_number_grid.resize(1, 1, 0);
  m->cell_number_grid(1, 1) = 1;
  m->soiltype.assign(2, 0);
  m->mapping_table_file = "t.cmt";
  // The file gone.idx is named here but never written, so the table that uses the map Lost has no
  // map to read.
  write_file("t.cmt", "PLUVO_INDEX_MAP_TABLES\nINDEX_MAP s.idx Soils\nINDEX_MAP gone.idx Lost\n"
                      "MULTI_LAYER_SOIL Soils\nfirst line of the block\nRICHARDS_EQN_INFILTRATION_BROOKS Lost\n");
  write_file("s.idx", pluvo_test::index_map_text(1, 1, "4\n"));
  std::string seen;
  int result = 0;
  std::string out = printed_by([&] {
    result = read_multilayer_ga_table(*m, [&](checked_file& f) {
      char line[256];
      seen = std::fgets(line, sizeof line, f.stream);
      return 0;  // the block reader found the table wanting
    });
  });
  EXPECT_EQ(seen, "first line of the block\n");
  // The map's value is in place even though the block was refused, because the map is read first.
  EXPECT_EQ(m->soiltype[1], 4);
  EXPECT_EQ(result, 0);
  EXPECT_NE(out.find("\nProblems in your multi layer G&A table \nPLUVO termanating \n"), std::string::npos) << out;

  std::string map_file;
  find_richards_index_map("t.cmt", 1, map_file);
  EXPECT_EQ(map_file, "gone.idx");
  // This block reader would report success, so the -1 comes from the unreadable index map. The
  // value differs from the 0 that an unknown scheme number gives below.
  out = printed_by([&] { result = read_layered_soil_map_table(*m, 1, [](checked_file&) { return 1; }); });
  EXPECT_EQ(result, -1);
  EXPECT_NE(out.find("\nYou are trying to simulate Richards' Equation soil dynamics but without using a valid soil "
                     "type index map.\nIndex map filename = gone.idx\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(read_layered_soil_map_table(*m, 3, [](checked_file&) { return 1; }), 0);  // no such scheme
}

}  // namespace
