// Values a project may not give, each refused by the program with one message naming the file or
// card, the value and its limit, and exit status 1: output points on a channel link's last node
// (only the nodes before it are computed), a bed porosity of 1 or more, a negative concentration
// in the rain, a word or a number with text after it in any input file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run/scratch_dir.hpp"

namespace {

using pluvo_test::read_file;
using pluvo_test::write_file;

// Replaces the first from in the file by to.
void edit(const std::string& file, const std::string& from, const std::string& to) {
  // The search is plain text over the whole file and knows nothing of lines or cards, so from must
  // be long enough that its first occurrence is the intended one. Cards are added by the same
  // means: SED_POROSITY is replaced by two new card lines followed by SED_POROSITY itself, which
  // leaves the value after it in place.
  std::string text = read_file(file);
  const size_t at = text.find(from);
  // Guards the replace below, which would throw on npos. A failed ASSERT returns from this helper
  // only: the test is marked as failed, but the caller carries on and runs the program on the
  // unedited file.
  ASSERT_NE(at, std::string::npos) << file << ": " << from;
  write_file(file, text.replace(at, from.size(), to));
}

// Each row copies a shipped project, makes one edit that gives a refused value, runs the real
// program on it and looks for the exact message in what it prints. A new refusal needs only a new
// row.
TEST(RefusedValues, EachStopsTheProgramWithItsMessage) {
  const struct {
    const char* label;
    const char* example;  // the shipped project the case edits
    const char* project;
    // The file is named relative to the copied project; it may be the project file itself or
    // another input file such as demo.cmt.
    std::string file, from, to;  // one edit
    // The first line is the number of points, then comes one link and node pair a line. In the
    // list "2, 42 2, 42 3" link 42 has 2 computational nodes, so the first point passes and the
    // message must name location 2. Null means that no list is written.
    const char* list;             // the point list p.loc, when the case has one
    // The whole line with its newline, so text added at the end of the message fails the test as
    // well.
    const char* message;
  } cases[] = {
      {"hydrograph point on the outlet link's last node", "demo-sediment", "demo_sediment.prj",
       "demo_sediment.prj", "SED_POROSITY", "IN_HYD_LOCATION p.loc\nOUT_HYD_LOCATION p.out\nSED_POROSITY",
       "2\n42 2\n42 3\n",
       "Error: node 3 of link 42 (location 2) in file p.loc is outside the link's 2 computational nodes.\n"},
      {"sediment point on a link's last node", "demo-sediment", "demo_sediment.prj", "demo_sediment.prj",
       "SED_POROSITY", "IN_SED_LOC p.loc\nOUT_SED_LOC p.out\nSED_POROSITY", "1\n6 5\n",
       "Error: node 5 of link 6 (location 1) in file p.loc is outside the link's 4 computational nodes.\n"},
      {"bed porosity above 1", "demo-sediment", "demo_sediment.prj", "demo_sediment.prj", "SED_POROSITY 0.4",
       "SED_POROSITY 1.5", nullptr,
       "Error: Project card SED_POROSITY gives 1.5; the bed porosity must be a number from 0 up to, but not "
       "including, 1.\n"},
      {"negative rain concentration of a contaminant", "demo-sediment", "demo_sediment.prj", "demo.cmt",
       "PRECIP_CONC 0.5", "PRECIP_CONC -0.5", nullptr,
       "Error: PRECIP_CONC -0.5 (constituent 1) in the mapping-table file demo.cmt is out of range; a concentration "
       "must be a finite number of 0 or more\n"},
      {"negative rain concentration of a nutrient", "demo-nutrients", "demo_nutrients.prj", "demo.cmt",
       "PRECIP_CONC 0.002 0.40", "PRECIP_CONC 0.002 -0.5", nullptr,
       "Error: PRECIP_CONC -0.5 (value 2) in the mapping-table file demo.cmt is out of range; a concentration must "
       "be a finite number of 0 or more\n"},
  };
  // The directory object lives for one pass of the loop, so each case starts from a fresh copy of
  // its project and sees no edit of another case.
  for (const auto& c : cases) {
    pluvo_test::scratch_dir dir;
    pluvo_test::copy_example(c.example);
    edit(c.file, c.from, c.to);
    // The name is fixed, so a row with a list must also add a card that names p.loc through its
    // edit.
    if (c.list) write_file("p.loc", c.list);
    int status = 0;
    // 2>&1 joins the error stream to the captured output, so the message is found on whichever
    // stream the program writes it.
    const std::string out =
        pluvo_test::run_command(std::string(PLUVO_BINARY) + " " + c.project + " 2>&1", status);
    // EXPECT lets the remaining cases run after a failure. The label tells which row failed, since
    // they all share this line.
    EXPECT_EQ(status, 1) << c.label << "\n" << out;
    const size_t at = out.find(c.message);
    // The message must start a line: it is either the first thing printed or follows a newline.
    // Only the first occurrence is looked at.
    EXPECT_TRUE(at != std::string::npos && (at == 0 || out[at - 1] == '\n')) << c.label << "\n" << out;
  }
}

// A word, a number with text after it or nan where an input file takes a number is never read as
// 0 or as the digits before the text: the run stops naming the file, the line (or the row or
// card) and the text. One case a file kind, each through the shipped project that reads it.
TEST(RefusedValues, AWordInANumberFieldStopsTheRunNamingItsPlace) {
  // One replacement, with the fields in the order edit takes them.
  struct file_edit {
    std::string file, from, to;
  };
  // The bad values often start with digits, so a reader that stops at the first odd character
  // would accept them: "36OO" and "5531OOO" end in capital letters O and would pass as 36 and
  // 5531, and "3e" as 3. Other rows cut a line short or swap header items, where the message must
  // name what was expected.
  const struct {
    const char* label;
    const char* example;
    const char* project;
    // Applied in order, each to the file as the one before left it, so a later from must match the
    // text already edited.
    std::vector<file_edit> edits;
    // The name must match the one that the row's edit puts in the project file, as with ts.txt,
    // a.ana or p.xy. With an empty name nothing is written.
    std::string extra_file, extra_text;  // a file the edits make the project read
    const char* message;
  } cases[] = {
      {"channel input file", "demo", "demo.prj", {{"luxa.chn", "ELEV 396.065702", "ELEV 396.065702m"}}, "", "",
       "Error: Card ELEV on line 57 of the channel input file luxa.chn is \"396.065702m\", which is not a number.\n"},
      {"channel input file, a link of CONNECT", "demo", "demo.prj",
       {{"luxa.chn", "CONNECT 4 38 3 1 2 3", "CONNECT 4 38 3 1 two 3"}}, "", "",
       "Error: Value 5 of card CONNECT on line 12 of the channel input file luxa.chn is \"two\", which is not a whole "
       "number.\n"},
      {"channel input card that ends before its value", "demo", "demo.prj",
       {{"luxa.chn", "ELEV 396.065702", "ELEV"}}, "", "",
       "Error: Line 57 of the channel input file luxa.chn ends before the value of card ELEV.\n"},
      {"grid-stream file", "demo", "demo.prj", {{"luxa.stm", "LINKNODE 1 1 1.0000", "LINKNODE 1 1 1.0000x"}}, "", "",
       "Error: Value 3 of card LINKNODE on line 5 of the grid-stream file luxa.stm is \"1.0000x\", which is not a "
       "number.\n"},
      {"rain-gauge value", "demo", "demo.prj", {{"demo_storm.gag", "5.0  4.0  2.0", "5.0  4.0mm  2.0"}}, "", "",
       "on line 9 of the precipitation file demo_storm.gag gives gauge 2 \"4.0mm\", which is not a number.\n"},
      {"rain-gauge date", "demo", "demo.prj", {{"demo_storm.gag", "GAGES 2026 6 1 12 30", "GAGES 2026 6 1 12h 30"}},
       "", "", "on line 9 of the precipitation file demo_storm.gag gives its date \"12h\", which is not a whole number.\n"},
      {"time-series file", "demo", "demo.prj", {{"demo.prj", "CHAN_EXPLIC", "TIME_SERIES_FILE ts.txt\nCHAN_EXPLIC"}},
       "ts.txt", "PLUVO_TS\nflow\nABSOLUTE\n2026 6 1 12 0 1.5\n2026 6 1 13 0 2.5x\nEND_TS\n",
       "Error: line 2 of time series [flow] does not hold a date and a value: 2026 6 1 13 0 2.5x\n"},
      {"PRECIP_CONC of the nutrients", "demo-nutrients", "demo_nutrients.prj",
       {{"demo.cmt", "PRECIP_CONC 0.002 0.40", "PRECIP_CONC 0.002 0.40mg"}}, "", "",
       "Error: PRECIP_CONC (value 2) in the mapping-table file demo.cmt is \"0.40mg\", which is not a number\n"},
      {"PRECIP_CONC of a contaminant", "demo-sediment", "demo_sediment.prj",
       {{"demo.cmt", "PRECIP_CONC 0.5", "PRECIP_CONC half"}}, "", "",
       "Error: PRECIP_CONC (constituent 1) in the mapping-table file demo.cmt is \"half\", which is not a number\n"},
      {"uniform value of a nutrient card, which a map name may take", "demo-nutrients", "demo_nutrients.prj",
       {{"demo_nutrients.prj", "OV_INIT_NO3 0.5", "OV_INIT_NO3 1.5x"}}, "", "",
       "Error: Unable to open the nutrient file 1.5x\n"},
      {"mapping-table count", "demo-tables", "demo_tables.prj", {{"demo.cmt", "NUM_IDS 3", "NUM_IDS 3x"}}, "", "",
       "Error: NUM_IDS in the mapping-table file demo.cmt is \"3x\", which is not a whole number.\n"},
      {"location list", "demo-sediment", "demo_sediment.prj",
       {{"demo_sediment.prj", "SED_POROSITY", "IN_HYD_LOCATION p.loc\nOUT_HYD_LOCATION p.out\nSED_POROSITY"}},
       "p.loc", "2\n42 2\n4x 1\n",
       "Error: Value 1 of location 2 on line 3 of the location file p.loc is \"4x\", which is not a whole number.\n"},
      {"well location file", "reference/groundwater", "groundwater.prj", {{"wells.txt", "19 27", "19 27b"}}, "", "",
       "Error: Value 2 of well 1 on line 2 of the well location file wells.txt is \"27b\", which is not a whole "
       "number.\n"},
      {"date card", "demo-tables", "demo_tables.prj", {{"demo_tables.prj", "START_DATE 2026 6 1", "START_DATE 2026 June 1"}},
       "", "",
       "Error: Project card START_DATE on line 15 of the project file demo_tables.prj gives \"June\" as its value 2, "
       "which is not a whole number; the card takes 3.\n"},
      {"analyzer threshold", "demo", "demo.prj", {{"demo.prj", "CHAN_EXPLIC", "ANALYZERS a.ana\nCHAN_EXPLIC"}},
       "a.ana", "# depth tests\n2DS depth t < 0.01x vcs 3600\n",
       "Error: The threshold on line 2 of the analyzers file a.ana is \"0.01x\", which is not a number.\n"},
      {"analyzer interval", "demo", "demo.prj", {{"demo.prj", "CHAN_EXPLIC", "ANALYZERS a.ana\nCHAN_EXPLIC"}},
       "a.ana", "2DS depth t < 0.01 vcs 36OO\n",
       "Error: The interval in seconds on line 1 of the analyzers file a.ana is \"36OO\", which is not a whole "
       "number.\n"},
      {"analyzer line that ends before its threshold", "demo", "demo.prj",
       {{"demo.prj", "CHAN_EXPLIC", "ANALYZERS a.ana\nCHAN_EXPLIC"}}, "a.ana", "# depth tests\n2DS depth t <\n",
       "Error: Line 2 of the analyzers file a.ana ends before its threshold.\n"},
      {"analyzer line that ends before its interval", "demo", "demo.prj",
       {{"demo.prj", "CHAN_EXPLIC", "ANALYZERS a.ana\nCHAN_EXPLIC"}}, "a.ana", "2DS depth t < 0.01 vcs\n",
       "Error: Line 1 of the analyzers file a.ana ends before its interval in seconds (its trigger letters hold t).\n"},
      {"analyzer line that ends before its file name", "demo", "demo.prj",
       {{"demo.prj", "CHAN_EXPLIC", "ANALYZERS a.ana\nCHAN_EXPLIC"}}, "a.ana", "2DS flow S > 1.5 cf\n",
       "Error: Line 1 of the analyzers file a.ana ends before its file name (its output letters hold f).\n"},
      {"map header", "demo", "demo.prj", {{"luxa.ele", "east: 283311.22", "east: 283311.22m"}}, "", "",
       "Error: The header item east on line 3 of the map luxa.ele is \"283311.22m\", which is not a number.\n"},
      {"index-map header", "demo-tables", "demo_tables.prj", {{"landuse.idx", "rows: 33", "rows: 3e"}}, "", "",
       "Error: The header item rows on line 5 of the map landuse.idx is \"3e\", which is not a whole number.\n"},
      {"map header in another order", "demo", "demo.prj", {{"luxa.ele", "rows: 33\ncols: 28", "cols: 28\nrows: 33"}},
       "", "",
       "Error: The header of map luxa.ele gives the tag \"cols:\" on line 5 where rows is expected; the six header "
       "items are read in the order north, south, east, west, rows, cols, each after its tag.\n"},
      {"index-map header without a tag", "demo-tables", "demo_tables.prj", {{"landuse.idx", "rows: 33", "33"}}, "", "",
       "Error: The header of map landuse.idx gives the tag \"33\" on line 5 where rows is expected; the six header "
       "items are read in the order north, south, east, west, rows, cols, each after its tag.\n"},
      {"XY output mask header", "demo", "demo.prj",
       {{"demo.prj", "CHAN_EXPLIC", "XYBDYOUTPUT_MASK inset.msk\nXYBDYOUTPUT_OVDEP ov.xy\nCHAN_EXPLIC"}}, "inset.msk",
       "north 5541523.8\nsouth 5525023.8\neast 283311.22\nwest 269311.22\nrows 1O\ncols 10\n",
       "Error: The header item rows on line 5 of the map inset.msk is \"1O\", which is not a whole number.\n"},
      {"XY output point with a word for its y", "demo", "demo.prj",
       {{"demo.prj", "CHAN_EXPLIC", "XYBDYOUTPUT_PTS p.xy\nXYBDYOUTPUT_OVDEP ov.xy\nCHAN_EXPLIC"}}, "p.xy",
       "2\n275000 5530000 1\n276000 5531OOO 2\n",
       "Error: The y coordinate on line 3 of the XY output points file p.xy is \"5531OOO\", which is not a number.\n"},
      {"XY output point without its id", "demo", "demo.prj",
       {{"demo.prj", "CHAN_EXPLIC", "XYBDYOUTPUT_PTS p.xy\nXYBDYOUTPUT_OVDEP ov.xy\nCHAN_EXPLIC"}}, "p.xy",
       "2\n275000 5530000 1\n276000 5531000\n", "Error: Line 3 of the XY output points file p.xy ends before its point id.\n"},
      {"KAL weather record, text on its last value", "reference/longterm", "longterm.prj",
       {{"weather.kal", "2026 6 1 1 29.92 87 40 6 53 0.0 0.0\n", "2026 6 1 1 29.92 87 40 6 53 0.0 0.0x\n"}}, "", "",
       "Error: Value 11 (global radiation) on line 2 of the KAL weather file weather.kal is \"0.0x\", which is not a "
       "number.\n"},
      {"KAL weather record, a word after its values", "reference/longterm", "longterm.prj",
       {{"weather.kal", "2026 6 1 1 29.92 87 40 6 53 0.0 0.0\n", "2026 6 1 1 29.92 87 40 6 53 0.0 0.0 W/m2\n"}}, "",
       "", "Error: Line 2 of the KAL weather file weather.kal holds \"W/m2\" after its 11 values.\n"},
      {"NUM_SED of the sediments block", "demo-sediment", "demo_sediment.prj",
       {{"demo.cmt", "NUM_SED 3", "NUM_SED 3x"}}, "", "",
       "Error: NUM_SED in the mapping-table file demo.cmt is \"3x\", which is not a whole number.\n"},
      {"NUM_CONTAM of the contaminants block", "demo-sediment", "demo_sediment.prj",
       {{"demo.cmt", "NUM_CONTAM 1", "NUM_CONTAM one"}}, "", "",
       "Error: NUM_CONTAM in the mapping-table file demo.cmt is \"one\", which is not a whole number.\n"},
  };
  for (const auto& c : cases) {
    pluvo_test::scratch_dir dir;
    pluvo_test::copy_example(c.example);
    // An edit whose text is not found fails the test but does not end this loop, so the program
    // still runs and its output is checked too.
    for (const file_edit& e : c.edits) edit(e.file, e.from, e.to);
    if (!c.extra_file.empty()) write_file(c.extra_file, c.extra_text);
    // Made for every case, whichever project it uses, so that a lack of these folders cannot be
    // what stops the run with status 1. A folder that already exists is no error here.
    for (const char* folder : {"out", "gw_out"}) std::filesystem::create_directories(folder);
    // Starts at 0, a value the check below rejects, so the test cannot pass on a status that was
    // never set.
    int status = 0;
    const std::string out =
        pluvo_test::run_command(std::string(PLUVO_BINARY) + " " + c.project + " 2>&1", status);
    // Exactly 1 is asked for: a run that ends normally with 0, or with some other code, fails even
    // if the message was printed.
    EXPECT_EQ(status, 1) << c.label << "\n" << out;
    const size_t at = out.find(c.message);
    EXPECT_TRUE(at != std::string::npos && (at == 0 || out[at - 1] == '\n')) << c.label << "\n" << out;
  }
}

}  // namespace
