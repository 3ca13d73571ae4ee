// Files read whole, run through the built program: a map's rows as its header says, a mask's
// no-data cells, a mapping-table file that begins with its first line and ties every table to an
// index map, a rain-gauge file with nothing before its first EVENT card or after its records, KAL
// records read value by value, and a pipe network file that holds a network. Each bad file stops
// the run with its message and exit status 1, and leaves every input as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "input/table_fixture.hpp"
#include "run/bad_project_fixture.hpp"
#include "run/scratch_dir.hpp"

namespace whole_file_checks {

using bad_project::both;
using bad_project::card;
using bad_project::change;
using bad_project::good_project;
using bad_project::grid_header;
using bad_project::kal_weather;
using bad_project::named_file;
using bad_project::project_files;
using bad_project::uniform_map;
using bad_project::write_project;

// Every cell of class 1 of a RETENTION table tied to the index map b.idx ("Land use"); edit
// changes the mapping-table file's text.
std::function<void(project_files&)> retention_table(const std::string& from = "", const std::string& to = "") {
  return both(named_file("MAPPING_TABLE", "b.cmt",
                         "PLUVO_INDEX_MAP_TABLES\nINDEX_MAP b.idx \"Land use\"\nRETENTION \"Land use\"\nNUM_IDS 1\n"
                         "    ID  Description\n" +
                             pluvo_test::table_row(1, "2.0")),
              [=](project_files& f) {
                // The captures are copies, so the returned function still has its strings once the
                // arguments of the call are gone. With class 1 in every cell, the single row of id
                // 1 covers the whole map, and the unedited table has no class without a row.
                f["b.idx"] = uniform_map("1");
                // The edit finds b.cmt by name, so it has to follow the step that puts the file
                // into the project. An empty from means no edit: a case then gets the valid table
                // and spoils it, or b.idx, in a step of its own.
                if (!from.empty()) change("b.cmt", from, to)(f);
              });
}

// The project's storm sewer given as text.
std::function<void(project_files&)> storm_sewer(const std::string& text) {
  // An empty text still gives a file that the project names, which is how a network with no cards
  // is tested. The text is a std::string, so it can carry a NUL byte inside a card.
  return named_file("STORM_SEWER", "s.sl", text);
}

// One way to spoil the project and what the program must then say. A new case is one more entry in
// the list of values below; the test body stays as it is.
struct bad_file {
  // Becomes the last part of the test's name, so it must be unique in the list and made of
  // characters an identifier may hold. GoogleTest refuses a duplicate or a name with a space.
  const char* name;
  // Changes the project's files in place, as a map from file name to text, before anything is on
  // disk. Cases can thus append with +=, replace a passage, or chain two edits where the second
  // relies on the first.
  std::function<void(project_files&)> mutate;
  // Owns its text, since many messages are joined from pieces at run time. They include the line
  // breaks the program prints, a leading one for the rain-gauge errors; the last case gives just
  // an opening sentence, with no line break at its end.
  std::string message;
};

// GoogleTest prints a parameter with this operator when a case fails. Without it the struct would
// appear as a dump of its bytes. It stands in the struct's own namespace so that
// argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& o, const bad_file& c) { return o << c.name; }

// Holds no state of its own: what a case needs comes through GetParam(), so cases do not depend on
// one another's order.
class BadFile : public ::testing::TestWithParam<bad_file> {};

// Runs once for each entry of the list below, as a separate test that can be filtered by its case
// name.
TEST_P(BadFile, StopsWithItsMessageAndLeavesEveryInputAsItWas) {
  // The run and its checks are shared through expect_stop, so a case cannot leave out the exit
  // status or the comparison of the inputs.
  bad_project::expect_stop(GetParam().mutate, GetParam().message);
}

// Built once by a lambda called on the spot, because the text is needed twice: appended to h.map,
// and cut for the message that quotes it. It tests that a very long stray line is quoted in part
// and not in full.
const std::string twenty_thousand_ones = [] {
  std::string line;
  for (int k = 0; k < 20000; ++k) line += "1 ";
  return line + "\n";
}();

const char* const more_rows = " rows its header gives: line 10 (\"";
// The row number is fixed at 3, so this piece fits just the maps whose header gives three rows.
const char* const after_rows = "\") follows row 3; a map holds its header's rows, each on its own line, and nothing "
                               "after them.\n";
// How a rain-gauge message names its event, with the title on a line of its own. The title is the
// one in the good project's p.gag, so the two must change together. It ends with a line break, and
// the rest of each message starts on the next line.
const char* const storm = "the event entitled:\n   \"test storm\"\n";

// Bytes that are not text need care in these literals. A string with a NUL is given its length, as
// 33 for the SJUNC line, because a plain literal would end at the NUL. Literals are split after \0
// or \xBF where a digit follows, since that digit would otherwise be read as part of the escape.
// Where a case edits b.idx or b.cmt, retention_table comes first, because it creates them.
INSTANTIATE_TEST_SUITE_P(
    WholeFiles, BadFile,
    ::testing::Values(
        // Maps: exactly the header's rows, each of the header's columns.
        bad_file{"elevation_with_its_first_row_doubled", change("m.ele", "9 9 8 9\n", "9 9 8 9\n9 9 8 9\n"),
                 std::string("Error: Map m.ele holds more than the 3") + more_rows + "9 7 6 9" + after_rows},
        bad_file{"mask_with_its_first_row_doubled", change("m.msk", "0 1 1 0\n", "0 1 1 0\n0 1 1 0\n"),
                 std::string("Error: Map m.msk holds more than the 3") + more_rows + "0 1 1 0" + after_rows},
        bad_file{"mask_with_a_short_row", change("m.msk", "1 1 1 1\n", "1 1 1\n"),
                 "Error: Row 2 of map m.msk holds 3 values; the map has 4 columns.\n"},
        bad_file{"values_after_the_last_row", [](project_files& f) { f["k.map"] += "1 1 1 1\n"; },
                 std::string("Error: Map k.map holds more than the 3") + more_rows + "1 1 1 1" + after_rows},
        bad_file{"twenty_thousand_values_after_a_map", [](project_files& f) { f["h.map"] += twenty_thousand_ones; },
                 std::string("Error: Map h.map holds more than the 3") + more_rows + twenty_thousand_ones.substr(0, 40) +
                     after_rows},
        // A header of the other ASCII grid format: its corner would be an edge, its cell size a count.
        bad_file{"elevation_with_another_formats_header",
                 change("m.ele", grid_header, "ncols 4\nnrows 3\nxllcorner 1000\nyllcorner 1000\ncellsize 10\n"
                                              "nodata_value -9999\n"),
                 "Error: The header of map m.ele gives the tag \"ncols\" on line 1 where north is expected: a header of "
                 "another grid format (ncols, nrows, xllcorner, yllcorner, cellsize), whose items are not this one's; "
                 "the six header items are north, south, east, west, rows, cols, each after its tag.\n"},
        // The mask: 1 inside, 0 or a no-data value outside.
        bad_file{"mask_value_2", change("m.msk", "0 1 1 0\n1 1 1 1", "0 1 1 0\n1 1 2 1"),
                 "Error: Row 2, column 3 of the watershed mask m.msk holds 2; a mask holds 1 inside the watershed and "
                 "0, or a no-data value below 0 such as -9999, outside.\n"},
        // Index maps hold whole class numbers an int holds ("1.0" is class 1).
        bad_file{"index_map_value_1_5", both(retention_table(), change("b.idx", "1 1 1 1\n1 1", "1 1 1 1\n1 1.5")),
                 "Error: Value \"1.5\" in row 2, column 2 of map b.idx is not a whole number from -2147483648 to "
                 "2147483647.\n"},
        bad_file{"index_map_value_beyond_32_bits",
                 both(retention_table(), change("b.idx", "1 1 1 1\n1 1", "1 1 1 1\n1 4294967297")),
                 "Error: Value \"4294967297\" in row 2, column 2 of map b.idx is not a whole number from -2147483648 to "
                 "2147483647.\n"},
        bad_file{"index_map_with_a_row_doubled", both(retention_table(), change("b.idx", "1 1 1 1\n", "1 1 1 1\n1 1 1 1\n")),
                 std::string("Error: Map b.idx holds more than the 3") + more_rows + "1 1 1 1" + after_rows},
        // Mapping-table files: the first line, and every table tied to an index map of the file.
        bad_file{"mapping_table_with_a_byte_order_mark", retention_table("PLUVO_INDEX", "\xEF\xBB\xBF" "PLUVO_INDEX"),
                 "Error: The mapping-table file b.cmt begins with a UTF-8 byte-order mark (the bytes EF BB BF) on line "
                 "1, which an editor writes when it saves \"UTF-8 with BOM\"; save the file as plain UTF-8 or "
                 "ASCII.\n"},
        bad_file{"mask_named_as_the_mapping_table", card("MAPPING_TABLE", "m.msk"),
                 "Error: The mapping-table file m.msk does not begin with the line PLUVO_INDEX_MAP_TABLES: its line 1 "
                 "is \"north: 1030\". Does MAPPING_TABLE name another file (the watershed mask, an index map)?\n"},
        bad_file{"misspelt_table", retention_table("RETENTION", "RETENTON"),
                 "Error: Line 3 of the mapping-table file b.cmt begins with RETENTON before the index map \"Land use\", "
                 "but RETENTON is no table of a mapping-table file (is the table's name misspelt?).\n"},
        bad_file{"table_of_an_index_map_no_line_names", retention_table("RETENTION \"Land use\"", "RETENTION \"land use\""),
                 "Error: The RETENTION table on line 3 of the mapping-table file b.cmt names the index map \"land use\", "
                 "which no INDEX_MAP line of the file names (they name \"Land use\"); the names are compared as "
                 "written, letter case included.\n"},
        bad_file{"row_beyond_the_count", both(retention_table(), [](project_files& f) {
                   f["b.cmt"] += pluvo_test::table_row(2, "3.0");
                 }),
                 "Error: Line 7 of the mapping-table file b.cmt holds \"     2class\" after the last of the 1 rows of the RETENTION table that its NUM_IDS announces; no reader "
                 "reads a row beyond the count (raise NUM_IDS, or remove the line).\n"},
        bad_file{"a_second_table_of_one_keyword", both(retention_table(), [](project_files& f) {
                   f["b.cmt"] += "\nRETENTION \"Land use\"\nNUM_IDS 1\n    ID  Description\n" +
                                 pluvo_test::table_row(1, "5.0");
                 }),
                 "Error: Line 8 of the mapping-table file b.cmt begins a second RETENTION table; the first is on line "
                 "3, and a run reads only the first table of a keyword (merge the two, or remove one).\n"},
        bad_file{"values_after_the_last_table", both(retention_table(), [](project_files& f) { f["b.cmt"] += "\n0.1 0.2\n"; }),
                 "Error: Line 8 of the mapping-table file b.cmt holds \"0.1 0.2\" after the last of the 1 rows of the "
                 "RETENTION table that its NUM_IDS announces; no reader reads a row beyond the count (raise NUM_IDS, or "
                 "remove the line).\n"},
        bad_file{"words_after_the_last_table",
                 both(retention_table(), [](project_files& f) { f["b.cmt"] += "\nINTERCEPTON values to come\n"; }),
                 "Error: Line 8 of the mapping-table file b.cmt holds \"INTERCEPTON values to come\" after the last row "
                 "of the RETENTION table, where a table's keyword line or nothing is expected; no reader reads it "
                 "(remove the line, or begin the table it belongs to with its keyword).\n"},
        // Tables counted otherwise than by NUM_IDS alone: a row past the count, or text after the last.
        bad_file{"sediment_row_past_its_count",
                 both(retention_table(), [](project_files& f) {
                   f["b.cmt"] += "SEDIMENTS\nNUM_SED 1\nName  gravity, diameter (mm), binding\nSand  2.65 0.5 0.1\n"
                                 "Silt  2.65 0.02 0.1\n";
                 }),
                 "Error: Line 11 of the mapping-table file b.cmt holds \"Silt  2.65 0.02 0.1\" after the last row of "
                 "the SEDIMENTS table, where a table's keyword line or nothing is expected; no reader reads it (remove "
                 "the line, or begin the table it belongs to with its keyword).\n"},
        bad_file{"contaminant_past_its_count",
                 both(retention_table(), [](project_files& f) {
                   f["b.cmt"] += "CONTAMINANT_TRANSPORT\nNUM_CONTAM 1\n\"Tracer\" \"Land use\" \"t\"\nNUM_IDS 1\n"
                                 "    ID  Description\n" + pluvo_test::table_row(1, "0 20 1 0.5 24 50 0 0") +
                                 "\"Bromide\" \"Land use\" \"b\"\n";
                 }),
                 "Error: Line 13 of the mapping-table file b.cmt holds \"\"Bromide\" \"Land use\" \"b\"\" after the last "
                 "row of the CONTAMINANT_TRANSPORT table, where a table's keyword line or nothing is expected; no "
                 "reader reads it (remove the line, or begin the table it belongs to with its keyword).\n"},
        bad_file{"rating_curve_row_past_its_count",
                 both(retention_table(), [](project_files& f) {
                   f["b.cmt"] += "RATINGCURVES\nNUM_IDS 1\nid name\n     1 weir_a\n     2 weir_b\n";
                 }),
                 "Error: Line 11 of the mapping-table file b.cmt holds \"     2 weir_b\" after the last of the 1 rows of "
                 "the RATINGCURVES table that its NUM_IDS announces; no reader reads a row beyond the count (raise "
                 "NUM_IDS, or remove the line).\n"},
        bad_file{"soil_layer_past_its_count",
                 both(retention_table(), [](project_files& f) {
                   f["b.cmt"] += "MULTI_LAYER_SOIL \"Land use\"\nNUM_IDS 1\nNUM_LAYERS 3\nID  DESCRIPTION  K  LAMBDA\n"
                                 "1 loam 0.5 0.3 12 0.4 0.3 0.1 0.05 0.2 30\n0.5 0.3 12 0.4 0.3 0.1 0.05 0.2 40\n"
                                 "0.2 0.3 12 0.4 0.3 0.1 0.05 0.2\n0.2 0.3 12 0.4 0.3 0.1 0.05 0.2\n";
                 }),
                 "Error: Line 14 of the mapping-table file b.cmt holds \"0.2 0.3 12 0.4 0.3 0.1 0.05 0.2\" after the last "
                 "of the 3 rows of the MULTI_LAYER_SOIL table that its NUM_IDS and NUM_LAYERS announce; no reader reads "
                 "a row beyond the count (raise NUM_IDS or NUM_LAYERS, or remove the line).\n"},
        bad_file{"row_id_with_a_letter", retention_table("     1class", "    1xclass"),
                 "Error: Row 1 of the RETENTION table of the mapping-table file b.cmt holds \"1x\" in its columns 1 to "
                 "6, where its id, a whole number, stands.\n"},
        // Rain-gauge files: nothing before the first EVENT card, nothing but records after the last.
        bad_file{"nul_before_the_first_event", change("p.gag", "EVENT", std::string("\0EVENT", 6)),
                 "\nERROR: the precipitation file p.gag holds the byte 00 (NUL) on line 1, before its first EVENT card; "
                 "the file begins with its first EVENT card.\n"},
        bad_file{"ctrl_z_before_the_first_event", change("p.gag", "EVENT", "\x1A\nEVENT"),
                 "\nERROR: the precipitation file p.gag holds the byte 1A (Ctrl-Z) on line 1, before its first EVENT "
                 "card; the file begins with its first EVENT card.\n"},
        bad_file{"letter_before_the_first_event", change("p.gag", "EVENT", "xEVENT"),
                 "\nERROR: the precipitation file p.gag holds \"xEVENT\" on line 1, before its first EVENT card; the "
                 "file begins with its first EVENT card.\n"},
        // A misspelt EVENT card leaves its storm's counts before the first EVENT: that storm would be dropped.
        bad_file{"event_card_misspelt", change("p.gag", "EVENT", "EVNT"),
                 "\nERROR: the precipitation file p.gag holds the card \"NRGAG\" on line 2, before its first EVENT "
                 "card; an event's cards follow its EVENT card (is that card misspelt?).\n"},
        bad_file{"text_after_the_last_record", [](project_files& f) { f["p.gag"] += "end of the storms\n"; },
                 std::string("\nERROR: the precipitation file p.gag holds \"end\" on line 9, after the last record of ") +
                     storm + "where only a further record or the next EVENT card may stand.\n"},
        bad_file{"nul_inside_a_record_minute", change("p.gag", "10 10 2.0", std::string("10 1\0" "0 2.0", 9)),
                 std::string("\nERROR: record 2 of ") + storm +
                     "on line 7 of the precipitation file p.gag gives its date \"1<NUL>0\", which is not a whole "
                     "number.\n"},
        bad_file{"event_without_nrpds", both(change("p.gag", "NRPDS 3\n", ""),
                                             [](project_files& f) { f["p.gag"] += f["p.gag"]; }),
                 std::string("\nERROR: ") + storm +
                     "in the precipitation file p.gag has no NRPDS card before the COORD card on line 3.\nAn event "
                     "gives NRGAG and NRPDS after its EVENT card, before its gauges' COORD cards and its records.\n"},
        // KAL weather: the file's own first byte, and each value in its column.
        bad_file{"kal_with_a_byte_order_mark",
                 both(kal_weather("29.92", "29.92"), change("w.kal", "2020 6 1 0 ", "\xEF\xBB\xBF" "2020 6 1 0 ")),
                 "Error: The KAL weather file w.kal begins with a UTF-8 byte-order mark (the bytes EF BB BF) on line 1, "
                 "which an editor writes when it saves \"UTF-8 with BOM\"; save the file as plain UTF-8 or ASCII.\n"},
        bad_file{"kal_temperature_53_5", kal_weather(" 72 560.0", " 53.5 560.0"),
                 "Error: Value 9 (temperature) on line 12 of the KAL weather file w.kal is \"53.5\", which is not a "
                 "whole number.\n"},
        // Pipe networks: a file that holds one.
        bad_file{"empty_storm_sewer", storm_sewer(""),
                 "Error: The storm-sewer network file s.sl holds no network: 0 SJUNC and 0 CONNECT lines. A network "
                 "file gives its superjunctions (SJUNC), the superlinks that join them (CONNECT) and their pipes "
                 "(SLINK, NODE, PIPE).\n"},
        bad_file{"ctrl_z_before_the_first_junction", storm_sewer("\x1a\nSJUNC 1 10.2 10.10 1 10 2 1 0 0\n"),
                 "Error: Line 1 of the pipe network file s.sl holds the byte 1A (Ctrl-Z); a network file holds its "
                 "cards and notes as text (save it as plain text).\n"},
        bad_file{"nul_inside_a_junction", storm_sewer(std::string("SJUNC 1 10.2 10.1\0" "0 1 10 2 1 0 0\n", 33)),
                 "Error: Line 1 of the pipe network file s.sl holds the byte 00 (NUL); a network file holds its cards "
                 "and notes as text (save it as plain text).\n"},
        bad_file{"misspelt_junction_card",
                 storm_sewer("SJUNC 1 10.2 10.10 1 10 2 1 0 0\nSJUCN 2 10.1 10.05 1 2 2 2 0.6 0.5\n"),
                 "Error: Line 2 of the storm-sewer network file s.sl begins with \"SJUCN\" before 9 numbers, but SJUCN "
                 "is no card of a network file (SJUNC, CONNECT, SLINK, NODE, PIPE, in capitals); is the card "
                 "misspelt?\n"},
        bad_file{"mask_named_as_the_storm_sewer", card("STORM_SEWER", "m.msk"),
                 "Error: The storm-sewer network file m.msk holds no network: 0 SJUNC and 0 CONNECT lines."}),
    [](const testing::TestParamInfo<bad_file>& i) { return std::string(i.param.name); });

// What a hydrologist means by a mask clipped in a GIS: its no-data cells lie outside, said once on
// the console and in the summary.
TEST(WholeFiles, AMasksNoDataCellsLieOutsideAndAreNamedOnce) {
  // Comes before any file is written and lives to the end of the test, because the project, the
  // run and the later reading of p.sum all use names without a directory.
  pluvo_test::scratch_dir dir;
  project_files files = good_project();
  // All three rows are replaced in one match, which turns the four corner zeros into -9999 and
  // keeps the eight cells of 1. The watershed is the same as before, so the run should differ by
  // its warning alone.
  change("m.msk", "0 1 1 0\n1 1 1 1\n0 1 1 0\n", "-9999 1 1 -9999\n1 1 1 1\n-9999 1 1 -9999\n")(files);
  write_project(files);
  // Starts at a value that is not success, so a run that sets no status fails the check below.
  int status = -1;
  // The error stream is joined to the output, so the warning is found whichever of the two it is
  // printed on.
  const std::string out = pluvo_test::run_bounded(std::string(PLUVO_BINARY) + " p.prj 2>&1", status);
  EXPECT_EQ(status, 0) << out;
  // The count and the position are part of the text: four corner cells, with the first met in row
  // 1, column 1 when reading row by row.
  const std::string note =
      "Warning: The watershed mask m.msk holds a no-data value below 0 in 4 cells (the first -9999, in row 1, column "
      "1); they were taken as outside the watershed.\n";
  // The console and the summary file are checked alike, each for one copy of the warning.
  for (const std::string& text : {out, pluvo_test::read_file("p.sum")}) {
    const size_t at = text.find(note);
    EXPECT_NE(at, std::string::npos) << text;
    // Searches again from one character past the first find. If the warning was missing, at is
    // npos and at + 1 wraps to 0, so this finds nothing either and the failure is reported once,
    // by the check above.
    EXPECT_EQ(text.find(note, at + 1), std::string::npos) << "said more than once\n" << text;
    // The rows hold 2, 4 and 2 cells of 1, which makes 8. This shows that the no-data cells were
    // really left out of the watershed and not just warned about.
    EXPECT_NE(text.find("number of grid cells in watershed: 8\n"), std::string::npos) << text;
  }
}

// An index map written by a GIS as a float grid: "1.0" is class 1, said once, and the run goes on.
TEST(WholeFiles, AnIndexMapOfWholeValuesWrittenAsDecimalsIsReadAsItsClasses) {
  pluvo_test::scratch_dir dir;
  project_files files = good_project();
  // The second step overwrites the "1" map that retention_table has just put in, so their order
  // matters. The table still has its row under id 1, which the cells written "1.0" must find.
  both(retention_table(), [](project_files& f) { f["b.idx"] = uniform_map("1.0"); })(files);
  write_project(files);
  int status = -1;
  const std::string out = pluvo_test::run_bounded(std::string(PLUVO_BINARY) + " p.prj 2>&1", status);
  EXPECT_EQ(status, 0) << out;
  // The map has 12 cells of "1.0", but the 8 inside the mask are what is counted. The class is
  // printed as 1, which shows it was taken as a whole number.
  EXPECT_NE(out.find("In map b.idx category 1 has 8 values\n"), std::string::npos) << out;
  // The cell named lies outside the good project's mask, whose first row is "0 1 1 0": the
  // position is that of the first decimal in the map, not the first in the watershed.
  const std::string note = "Warning: Map b.idx writes its whole numbers as decimals (the first \"1.0\", in row 1, "
                           "column 1); they were read as the whole numbers they are.\n";
  const size_t at = out.find(note);
  EXPECT_NE(at, std::string::npos) << out;
  // One warning stands for the whole map, although every cell is written as a decimal. Here the
  // console output alone is searched.
  EXPECT_EQ(out.find(note, at + 1), std::string::npos) << "said more than once\n" << out;
}

}  // namespace whole_file_checks
