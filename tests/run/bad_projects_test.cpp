// Bad projects, as a careless or hurried user writes them, run through the built program: each
// stops with its message and exit status 1 within 1 GB and 60 s, and leaves every input file as
// it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "channel/strip_channel.hpp"
#include "common/error_state.hpp"
#include "common/file_plan.hpp"
#include "common/run_context.hpp"
#include "input/project_cards.hpp"
#include "input/table_fixture.hpp"
#include "run/bad_project_fixture.hpp"
#include "run/driver.hpp"
#include "run/scratch_dir.hpp"
#include "run/whole_project.hpp"

namespace {

using pluvo_test::read_file;
using pluvo_test::run_command;
using pluvo_test::scratch_dir;
using pluvo_test::write_file;

using bad_project::both;
using bad_project::card;
using bad_project::change;
using bad_project::good_project;
using bad_project::grid_header;
using bad_project::kal_weather;
using bad_project::long_term_cards;
using bad_project::named_file;
using bad_project::project_files;
using bad_project::uniform_map;
using bad_project::write_project;

const std::string sacramento_text =
    "PLUVO_SACRAMENTO\nuztwm 20\nuzfwm 30\nuzk 0.1\nzperc 30\nrexp 2\nlztwm 100\nlzfsm 20\nlzfpm 60\nlzsk 0.02\n"
    "lzpk 0.005\npfree 0.1\nsaved 0\nuztwc 0.95\nuzfwc 0.1\nlztwc 0.6\nlzfsc 0.3\nlzfpc 0.5\n";
// The same kind of base for the conceptual groundwater model. Its rates and contents are shares
// between 0 and 1, which is why 1.5 for fast_rate and 2 for slow_content are the values the cases
// put in. Slow and fast names differ from their first letter, so a search for "fast_rate 0.2"
// cannot land on the slow store's line.
const std::string conceptual_text =
    "PLUVO_CONCEPTUAL_GW\nslow_max 100\nfast_max 20\nslow_rate 0.01\nfast_rate 0.2\nslow_content 0.5\n"
    "fast_content 0.5\nunderflow_percent 0.1\n";

// The parameter file of a lumped model with one card's line replaced.
std::function<void(project_files&)> lumped(const char* keyword, const std::string& text, const std::string& from,
                                           const std::string& to) {
  // The text is copied first because the base strings are shared by several cases and must stay
  // whole for the next one.
  std::string file = text;
  // Only the first occurrence of from is replaced, and it has to be there: with no match find
  // gives npos and replace throws std::out_of_range. That happens while the parameter values of
  // the suite are being built, so it would end the program before a test has run instead of
  // failing one case.
  file.replace(file.find(from), from.size(), to);
  // The name l.par is fixed for both models, and the expected messages quote it ("card pfree in
  // l.par is -1"). Renaming it here means changing those messages too.
  return named_file(keyword, "l.par", file);
}

// Every cell one class of a table of the mapping-table file, switched on by its card: the table's
// lines before its header, then the class's values.
std::function<void(project_files&)> one_class_table(const std::string& table_lines, const std::string& keyword,
                                                    const std::string& values) {
  // The pieces agree on one id: the index map holds 1 in every position, the table's own lines
  // declare NUM_IDS 1, and the single row is written for id 1. So each active cell takes the row's
  // values and the first one is reported. The messages count active cells only, row by row: with
  // rows 0 1 1 0, 1 1 1 1 and 0 1 1 0, cell 1 is row 1, column 2, cell 4 is row 2, column 2 and
  // cell 8 is row 3, column 3.
  return both(named_file("MAPPING_TABLE", "b.cmt",
                         "PLUVO_INDEX_MAP_TABLES\nINDEX_MAP b.idx Units\n" + table_lines + "header\n" +
                             pluvo_test::table_row(1, values)),
              both(card(keyword, ""), [](project_files& f) { f["b.idx"] = uniform_map("1"); }));
}

// Every cell a BMP unit of the given BMPS values (type, rules, area, outlet, seepage, the rules'
// parameters, soil depth, trapping efficiency).
std::function<void(project_files&)> bmp_unit(const std::string& values) {
  // A BMPS table carries a NUM_CON line after NUM_IDS, here 0. Of the ten values in a row the two
  // cases change the seventh and the tenth: "1 1 1 20 2 0 150 10 0 0" is refused for the inflow
  // percentage 150, and "1 1 1 20 2 0 50 10 0 1.5" for the trapping efficiency 1.5.
  return one_class_table("BMPS Units\nNUM_IDS 1\nNUM_CON 0\n", "OV_BMP", values);
}

// The Green and Ampt soil replaced by one three-layer class whose first layer line is given.
std::function<void(project_files&)> layered_soil(const std::string& first_layer) {
  // The five lines are replaced as one block, so they must stand in the base project file in
  // exactly this order with nothing between them. The layered soil takes its properties from the
  // class table, which is why the four map cards of Green and Ampt go out together with the method
  // card.
  return both(change("p.prj", "GREEN_AMPT\nCONDUCTIVITY k.map\nCAPILLARY h.map\nPOROSITY p.map\nMOISTURE w.map\n",
                     "INF_LAYERED_SOIL\nSOIL_TYPE_MAP s.map\nSOIL_LAYER_INPUT_FILE s.lay\n"),
              [=](project_files& f) {
                // Class 1 everywhere, matching the one class that s.lay describes.
                f["s.map"] = uniform_map("1");
                f["s.lay"] = "1\n0\n1\n" + first_layer + "\n0.5 0.3 15 0.40 0.3 0.1 0.05 0.20 30\n"
                             "0.2 0.2 20 0.35 0.3 0.1 0.05 0.25\n";
              });
}

// The project replaced by the strip watershed under the stream network and grid-stream file
// given, its summary p.sum.
std::function<void(project_files&)> strip_channel(const std::string& network,
                                                  const std::string& stream = pluvo_test::strip_stream) {
  // The closure captures by value because it is run long after this function has returned: the
  // case is built while the suite is set up and its change is applied inside the test. Capturing
  // the two string references themselves would leave them dangling.
  return [=](project_files& f) {
    // The grid goes straight to the current folder and not into f. The change therefore has to run
    // after the test has entered its scratch folder, and loops that compare the entries of a
    // project_files with the disk do not look at these grid files.
    pluvo_test::write_strip_grid();
    std::string cards = pluvo_test::strip_cards();
    // The 13 is the length of "SUMMARY w.sum": 7 letters, a blank and 5 characters of file name.
    // The summary has to be p.sum because the tests that look for warnings read that name for
    // every project, strip or not.
    cards.replace(cards.find("SUMMARY w.sum"), 13, "SUMMARY p.sum");
    // The project file is replaced whole, not extended, so a change to p.prj made before this one
    // is lost. Changes that are meant to act on the strip, such as the one that moves OUTROW, must
    // come second in both().
    f["p.prj"] = "PLUVOPROJECT\n" + cards + "CHAN_EXPLIC\nCHANNEL_INPUT c.chn\nSTREAM_CELL c.stm\n";
    // The network goes in under the fixed name c.chn, the name that the messages on channel input
    // quote and that later changes edit. Being an entry of f, it is also compared with the disk
    // after the run, as c.stm is.
    f["c.chn"] = network;
    f["c.stm"] = stream;
  };
}

// The strip's two-link stream network, its outlet link routed, with one edit.
std::function<void(project_files&)> strip_network_edit(const std::string& from, const std::string& to) {
  // The order inside both() matters: c.chn exists only once strip_channel has put it in, so the
  // edit has to follow. The text to replace must be long enough to hit the link meant;
  // "BOTTOM_WIDTH 2 ... NODE 2" runs over several lines for that reason.
  return both(strip_channel(pluvo_test::routed_strip_network()), change("c.chn", from, to));
}

// The strip with a round culvert between two reaches, the culvert's cards edited.
std::function<void(project_files&)> strip_culvert_edit(const std::string& from, const std::string& to) {
  // The structure network brings its own grid-stream file, and the two must be passed together,
  // since the default stream belongs to the network without a structure. The culvert is link 2 and
  // structure element 1 in the expected messages. A case can also swap the whole culvert block for
  // strip_middle_weir and then edit the weir's cards with a further change.
  return both(strip_channel(pluvo_test::structure_strip_network(pluvo_test::strip_middle_culvert),
                            pluvo_test::structure_strip_stream),
              change("c.chn", from, to));
}

// The project replaced by the strip watershed with its two-link stream network, started from the
// channel hotstart files given (READ_CHAN_HOTSTART h.lst with HOTSTART_IS_DEPTH, else h).
std::function<void(project_files&)> strip_hotstart(const project_files& hotstart) {
  // The hotstart cards are appended to p.prj, so they must follow strip_channel, which writes that
  // file anew. This uses the plain two-link network, whose link 1 has nodes 1 and 2: hence "names
  // link 5" for the line "1 5 1.0 1.0" and "names node 4 of link 1" for "4 1 0.2 0.1".
  return both(strip_channel(pluvo_test::strip_network), [=](project_files& f) {
    // The file names alone choose the form. A map with h.lst is the single list of node, link,
    // depth and discharge; otherwise the files are expected to be the pair h.dht and h.qht.
    const bool list = hotstart.count("h.lst") > 0;
    // In the second form the card gives only the base name h, while the files carry the endings
    // .dht (water surface) and .qht (discharge) that the expected messages quote.
    // HOTSTART_IS_DEPTH belongs to the list form alone, where the third value of a line is a
    // depth.
    f["p.prj"] += list ? "READ_CHAN_HOTSTART h.lst\nHOTSTART_IS_DEPTH\n" : "READ_CHAN_HOTSTART h\n";
    // The hotstart files become entries of the project, so they are written with the rest and
    // count as inputs that the run must leave unchanged.
    for (const auto& [name, text] : hotstart) f[name] = text;
  });
}

// The same with a day of SAMSON weather (1995), the temperature of 11 o'clock given as text.
std::function<void(project_files&)> samson_weather(const std::string& temperature) {
  // Captured by value, so the temperature text lives on in the case until its test runs.
  return [=](project_files& f) {
    std::string samson = "~" + std::string(6, ' ') + "DENVER                \nheader\n";
    // The hours run from 1 to 24, not from 0 to 23, and each gets a record, so the day is complete
    // and the temperature of hour 11 is the only odd value in it.
    for (int hour = 1; hour <= 24; ++hour) {
      // A record is read by position, so it starts as 86 blanks and the fields are laid over them.
      // Positions that no field covers stay blank.
      std::string line(86, ' ');
      // The position counts from 0. Text is replaced by text of the same length, so the line keeps
      // its 86 characters as long as a field ends inside it; the last one starts at 79 and takes
      // 6, ending at 85.
      const auto put = [&](size_t at, const std::string& text) { line.replace(at, text.size(), text); };
      // Eleven characters and the closing zero are written, for example "95 06 01 11", so 16 is
      // enough; snprintf would cut a longer text rather than run past the end.
      char date[16];
      std::snprintf(date, sizeof date, "95 06 01 %02d", hour);
      put(1, date);
      put(33, " 560");
      put(41, " 240");
      put(49, " 4");
      // The replacement must be as wide as the usual value, five characters: "  nan" stands in for
      // " 22.0". A longer text would run on into the positions that follow and a shorter one would
      // be read out of its place.
      put(55, hour == 11 ? temperature : " 22.0");
      put(67, " 60");
      put(71, "1013");
      put(79, "   3.1");
      samson += line + "\n";
    }
    f["w.sam"] = samson;
    // The weather file needs its card, and the card needs a long-term run around it, so the helper
    // is given the card line along with the project.
    long_term_cards(f, "HMET_SAMSON w.sam");
  };
}

// The Green and Ampt soil with redistribution, its residual content given.
std::function<void(project_files&)> redistribution(const char* residual) {
  // Only the method line is exchanged, and the two new map cards land in front of the Green and
  // Ampt maps, which the redistribution method goes on using. The porosity map p.map is the one
  // the residual content is compared with.
  return both(change("p.prj", "GREEN_AMPT\n", "INF_REDIST\nPORE_INDEX l.map\nRESIDUAL_SAT r.map\n"),
              [=](project_files& f) {
                // The pore index is an ordinary value, so that the residual content is the only
                // thing left to refuse.
                f["l.map"] = uniform_map("0.3");
                // With a porosity of 0.4 in p.map both 0.4 and 0.45 are refused, because the
                // residual content must be strictly below the porosity. The pointer is captured,
                // not the text, which is enough for the string literals the cases pass but would
                // not be for a temporary string.
                f["r.map"] = uniform_map(residual);
              });
}

// The common end of three messages; each case puts the card and the value in front. The value
// there is the number as the program prints it, so the card text 1e300 is expected as 1e+300. For
// cards that quote the text itself, such as SNOW_ROUGHNESS, the same input is expected back as
// 1e300.
const char* const soil_column = "the depth of the soil column must be a number of metres above 0 and at most 1000.\n";
// Kept apart from the text for the whole column although the bounds are the same, since the
// message must say which of the two depths is wrong.
const char* const top_layer =
    "the depth of the top soil layer must be a number of metres above 0 and at most 1000.\n";
// The start of the messages on the weather file. The cases change text that belongs to the twelfth
// record, so one of them that matched an earlier record would fail on the number 12.
const char* const kal_record = "Error: record 12 in hydrometeorological file w.kal gives the ";

// One row of the tables below. mutate edits a fresh copy of the good project held in memory, and
// options is added to the command line. Rows with three entries leave options empty by its
// default, so a new field must go after it and have a default as well, or the existing rows would
// no longer mean the same.
struct bad_case {
  // Used as the last part of the test's name, so it may hold only letters, digits and underscores
  // and must be unique within its suite; GoogleTest refuses to register a name that breaks either
  // rule.
  const char* name;
  std::function<void(project_files&)> mutate;
  // May be just a part of what the program prints: "Error: Project card TIMESTEP gives -30; "
  // leaves out the range. It is a std::string and not a pointer because many rows put it together
  // from a beginning and a shared end.
  std::string message;
  const char* options = "";
};

// GoogleTest prints the parameter of a failing test with this operator. Without it the struct
// would be shown as a dump of its bytes.
std::ostream& operator<<(std::ostream& o, const bad_case& c) { return o << c.name; }

// The parameterised tests are registered under the names of their instantiations,
// Classes/BadProject and NumberFields/BadProject. The plain TEST(BadProject, ...) cases therefore
// form a suite of their own and may share the name without sharing this class.
class BadProject : public ::testing::TestWithParam<bad_case> {};

// The control for the whole set. The cases change the good project in one respect, and their stops
// say something about that change only if the unchanged project runs to the end with status 0.
TEST(BadProject, TheFixtureRunsClean) {
  scratch_dir dir;
  for (const auto& [name, text] : good_project()) write_file(name, text);
  // Starts at a value that neither success (0) nor a reported stop (1) gives, so a status that is
  // never filled in cannot pass for a result.
  int status = -1;
  const std::string out = run_command(std::string(PLUVO_BINARY) + " p.prj 2>&1", status);
  EXPECT_EQ(status, 0) << out;
  // Confirms that a run which gets through its checks does print "Running....". The tests on
  // refused outputs rely on the absence of the same text, which would prove nothing if the program
  // had stopped printing it.
  EXPECT_NE(out.find("Running...."), std::string::npos) << out;
}

// Runs once for each row of both tables. The work is done in expect_stop, which gets the change
// and not a finished project, because some changes write files into the current folder when they
// are applied.
TEST_P(BadProject, StopsWithItsMessageAndLeavesEveryInputAsItWas) {
  const bad_case& c = GetParam();
  bad_project::expect_stop(c.mutate, c.message, c.options);
}

// One output named after an input, run in process: the run stops with the message naming both
// and on a reported error (exit status 1), and every input is as it was.
// context numbers the run as a run of a batch does; links are hard links (name, file) made after
// the files are written.
void expect_refused(const project_files& files, const std::string& message, const std::string& what,
                    pluvo::run_context context = {},
                    const std::vector<std::pair<std::string, std::string>>& links = {}) {
  // The inputs must be on disk before the links are made, since a hard link can only be given to a
  // file that exists.
  write_project(files);
  for (const auto& [name, target] : links) {
    // create_hard_link fails if the name is taken, for instance by a link from an earlier call in
    // the same folder. Removing a name that is not there is no error, so this line serves both
    // cases.
    std::filesystem::remove(name);
    // Both names now stand for one file with one content. If the run opened the output name for
    // writing, the input itself would be emptied, and the comparison at the end of this function
    // would show it.
    std::filesystem::create_hard_link(target, name);
  }
  // The flag is shared by the whole process and the runs here are made in process, one after
  // another. Cleared first, it can be true afterwards only because of this run.
  pluvo::run_stopped_on_error = false;
  // The capture has to be closed by GetCapturedStdout before another one starts, so it spans just
  // the run, and the output is fetched before the first check.
  testing::internal::CaptureStdout();
  pluvo::run_pluvo("p.prj", nullptr, nullptr, context);
  const std::string out = testing::internal::GetCapturedStdout();
  // "A|B": either refusal is the run's own (a map card's missing folder is found before the clash).
  const size_t bar = message.find('|');
  // Without a bar the whole text must be found. For "...card ELEVATION (|Error: Card X gives
  // o.out..." the part before the bar runs up to bar and the part after starts at bar + 1; one of
  // the two is enough. An empty part would match any output.
  const bool found = bar == std::string::npos ? out.find(message) != std::string::npos
                                              : out.find(message.substr(0, bar)) != std::string::npos ||
                                                    out.find(message.substr(bar + 1)) != std::string::npos;
  // Checks are EXPECT and not ASSERT, so that after a wrong message the comparison of the input
  // files further down still takes place.
  EXPECT_TRUE(found) << what << "\n" << message << "\n" << out;
  // The refusal must come before the run proper begins, not merely at some point in it.
  EXPECT_EQ(out.find("Running...."), std::string::npos) << what << "\n" << out;
  EXPECT_TRUE(pluvo::run_stopped_on_error) << what;
  // Put back so that a later in-process run in the same program does not begin with the error of
  // this one.
  pluvo::run_stopped_on_error = false;
  // The comparison is with the text in memory, not with a copy on disk, so it also catches a file
  // that was rewritten through a link or another path. It covers what files holds and nothing
  // else.
  for (const auto& [name, text] : files) EXPECT_EQ(read_file(name), text) << what << ": " << name << " was changed";
}

// Every output card of the card table (a card added later included), given the elevation grid's
// name. The nutrient outputs need the NUTRIENTS card before them.
TEST(OutputGate, EveryOutputCardOfTheTableNamedAfterAnInputIsRefused) {
  scratch_dir dir;
  // Counts the cards that were really tried, for the check after the loop.
  int cards = 0;
  // The table is the program's own, so a new output card is tested without a change here. The
  // filter on io leaves out inputs and cards that name no file.
  for (const pluvo::project_card& c : pluvo::project_card_table()) {
    if (c.io != pluvo::card_io::output) continue;
    ++cards;
    // A fresh project for each card, so that exactly one output clashes with the elevation grid in
    // each run.
    project_files files = good_project();
    files["p.prj"] += std::string("NUTRIENTS\n") + c.keyword + " m.ele\n";
    // The expected text stops at the opening bracket after ELEVATION; what the program adds inside
    // the brackets is left open.
    expect_refused(files,
                   std::string("Error: Card ") + c.keyword +
                       " names the output file m.ele, which is also the input file m.ele of card ELEVATION (",
                   c.keyword);
  }
  // Guards against a loop that checks nothing: if the table came back empty, or outputs were no
  // longer marked as such, the loop above would pass without a single run. The bound is a floor,
  // so adding cards does not break it.
  EXPECT_GT(cards, 90);
}

// A run of a batch numbered n (of count runs).
pluvo::run_context batch_run(int n, int count) {
  // Index and number are the same here, counted from 0. With the prefix on, run n puts n in four
  // digits before an output's name: run 0 writes 0000_o.out and run 1 writes 0001_o.out. A context
  // of batch_run(0, 2) is the first of two runs.
  pluvo::run_context context;
  context.run_index = n;
  context.run_number = n;
  context.run_number_prefix_on = 1;
  context.run_count = count;
  return context;
}

// The gate compares files, not names: every output card given a hard link of the elevation grid,
// and, in a numbered batch, the name the output is opened under by its second run (the first run
// refuses it before anything is written).
TEST(OutputGate, EveryOutputCardIsComparedAsAFileAndUnderItsRunPrefix) {
  // Each card is run twice in the one folder, once against a hard link and once as part of a
  // batch, so names left by one half must not reach the other.
  scratch_dir dir;
  int cards = 0;
  for (const pluvo::project_card& c : pluvo::project_card_table()) {
    if (c.io != pluvo::card_io::output) continue;
    ++cards;
    // Both halves use the same card text, with the output called o.out. Only the state of the
    // disk, the elevation card and the run context differ between them.
    const std::string card_text = std::string("NUTRIENTS\n") + c.keyword + " o.out\n";
    const std::string refused = std::string("Error: Card ") + c.keyword + " names the output file ";
    project_files files = good_project();
    files["p.prj"] += card_text;
    // The output is called o.out and the input m.ele, and the names have nothing in common. The
    // clash can be seen only by finding that both lead to the same file.
    expect_refused(files, refused + "o.out, which is also the input file m.ele of card ELEVATION (",
                   std::string(c.keyword) + " hard link", {}, {{"o.out", "m.ele"}});
    // The second half needs o.out to be gone: one of its two accepted messages is that o.out "is
    // not there", which a map card gives under MAP_TYPE 0, where the name must be a folder.
    std::filesystem::remove("o.out");
    project_files numbered = good_project();
    // The elevation grid is now read from 0001_o.out, the name that the second run of the batch
    // would write, while the run made here is the first, numbered 0. The card still says o.out, so
    // the clash exists only after the prefix of a later run has been added.
    numbered["0001_o.out"] = numbered["m.ele"];
    card("ELEVATION", "0001_o.out")(numbered);
    numbered["p.prj"] += card_text;
    // Two refusals are accepted, parted by the bar. Most cards clash with the elevation grid; a
    // card that takes a folder is stopped earlier because there is none of that name.
    expect_refused(numbered,
                   refused + "0001_o.out, which is also the input file 0001_o.out of card ELEVATION (|" +
                       "Error: Card " + c.keyword + " gives o.out, which is not there: under MAP_TYPE 0",
                   std::string(c.keyword) + " -b2", batch_run(0, 2));
    // Leaves the folder without the prefixed name, so that the hard-link half of the next card
    // meets only its own files.
    std::filesystem::remove("0001_o.out");
  }
  EXPECT_GT(cards, 90);
}

// The name of the run's own prefix, and a hard link under another run's.
TEST(OutputGate, ANumberedRunComparesItsOwnPrefixAndHardLinksOfOtherRuns) {
  // Two situations in one folder: an input that has the name of the run's own output, and a link
  // that a later run would write through.
  scratch_dir dir;
  project_files numbered = good_project();
  // Run 0 of a batch of one still has the prefix, so SUMMARY o.out is opened as 0000_o.out, the
  // file the elevation card reads. Here the message gives the output as o.out, as the card has it,
  // and the input by its full name.
  numbered["0000_o.out"] = numbered["m.ele"];
  card("ELEVATION", "0000_o.out")(numbered);
  numbered["p.prj"] += "SUMMARY o.out\n";
  expect_refused(numbered,
                 "Error: Card SUMMARY names the output file o.out, which is also the input file 0000_o.out of card "
                 "ELEVATION (",
                 "-b1", batch_run(0, 1));
  // Removed before the second situation is set up, so that the only clash left to find there is
  // the hard link.
  std::filesystem::remove("0000_o.out");
  project_files files = good_project();
  files["p.prj"] += "OUTLET_HYDRO o.out\n";
  // In a batch of three the runs are 0, 1 and 2, and 0002_o.out belongs to the last. It is a
  // second name of m.ele, so the check needs both the prefix of another run and the comparison by
  // file. Run 0 refuses it already, before the runs ahead of it in the batch have spent any time.
  expect_refused(files,
                 "Error: Card OUTLET_HYDRO names the output file 0002_o.out, which is also the input file m.ele of "
                 "card ELEVATION (",
                 "hard link of run 2", batch_run(0, 3), {{"0002_o.out", "m.ele"}});
}

// DEPTH maps under MAP_TYPE 0 writes maps/depth.0001.asc, .0002.asc and so on. Every other output
// card of the table naming one of them, and an input read from one (this run's map, or another
// run's in a numbered batch), is refused before any file is opened, and before the series' folder
// is cleared of an earlier run's maps: every file stays as it was.
TEST(OutputGate, AFileNamedAsANumberedMapIsRefused) {
  // Three kinds of clash with a numbered map: another output card, an input read from such a name,
  // and an input read through a symbolic link of that name.
  scratch_dir dir;
  int cards = 0;
  for (const pluvo::project_card& c : pluvo::project_card_table()) {
    // DEPTH itself is left out because it is the card that owns the series; the project text below
    // gives it the folder maps.
    if (c.io != pluvo::card_io::output || std::string(c.keyword) == "DEPTH") continue;
    ++cards;
    project_files files = good_project();
    // An entry of the project, so it is written before the run and compared after it. If the run
    // cleared the folder of old maps before refusing, this file would be missing and the
    // comparison would fail.
    files["maps/depth.0005.asc"] = "left by an earlier run\n";
    // The folder is given to DEPTH, and the card under test names the second map of the series
    // outright. No file of that name is there, so the clash must be worked out from the pattern
    // depth.NNNN.asc.
    files["p.prj"] += std::string("NUTRIENTS\nDEPTH maps\n") + c.keyword + " maps/depth.0002.asc\n";
    // A map card names a folder under MAP_TYPE 0: that one is refused first.
    expect_refused(files,
                   std::string("Error: Card ") + c.keyword +
                       " names the output file maps/depth.0002.asc, which is also the output file "
                       "maps/depth.0002.asc of card DEPTH (|Error: Card " + c.keyword +
                       " gives maps/depth.0002.asc, which is not there: under MAP_TYPE 0",
                   c.keyword);
  }
  // The floor holds here as well although DEPTH is not counted.
  EXPECT_GT(cards, 90);
  // An elevation file placed at a name of the map series, the number of runs in the batch, and the
  // refusal expected for it.
  struct input_case {
    const char* file;
    int runs;
    const char* message;
  };
  // The first row is an ordinary number of the series. The second has five digits, so the pattern
  // must go on past 9999 and not insist on four. The third is a map of the second run, whose
  // prefix stands before the file name and not before the folder: maps/0001_depth.0002.asc.
  const input_case inputs[] = {
      {"maps/depth.0002.asc", 1,
       "Error: Card DEPTH names the output file maps/depth.0002.asc, which is also the input file "
       "maps/depth.0002.asc of card ELEVATION ("},
      {"maps/depth.10000.asc", 1,
       "Error: Card DEPTH names the output file maps/depth.10000.asc, which is also the input file "
       "maps/depth.10000.asc of card ELEVATION ("},
      {"maps/0001_depth.0002.asc", 2,
       "Error: Card DEPTH names the output file maps/0001_depth.0002.asc, which is also the input file "
       "maps/0001_depth.0002.asc of card ELEVATION ("},
  };
  for (const input_case& c : inputs) {
    project_files files = good_project();
    // A full copy of the grid, so the elevation card names a valid map and the clash is the only
    // reason to stop.
    files[c.file] = files["m.ele"];
    // Maps of an earlier run under the plain name and, in the next line, under the prefix of run
    // 0. With both there, clearing the folder too early is noticed whether or not the run is
    // numbered.
    files["maps/depth.0005.asc"] = "left by an earlier run\n";
    files["maps/0000_depth.0005.asc"] = "left by an earlier run\n";
    card("ELEVATION", c.file)(files);
    files["p.prj"] += "DEPTH maps\n";
    // A count of 1 stands for a plain run without a prefix, made with a default context; a larger
    // count makes this the first run of a batch.
    expect_refused(files, c.message, c.file, c.runs > 1 ? batch_run(0, c.runs) : pluvo::run_context{});
    // The folder goes after each row, so that a grid left under one map name cannot meet the next
    // row. After the last row it also leaves the name free for the symbolic link, which could not
    // be created over an existing file.
    std::filesystem::remove_all("maps");
  }
  // A link under a map's name that the card reads through: the map would be written through it.
  project_files files = good_project();
  // The entry for the link is kept out of files on purpose. Were it listed, write_project would
  // write to that name and go through the link into m.ele.
  card("ELEVATION", "maps/depth.0003.asc")(files);
  files["p.prj"] += "DEPTH maps\n";
  // Written once here so that m.ele exists when the link is made. expect_refused writes the same
  // files again and does not touch the link.
  write_project(files);
  std::filesystem::create_directory("maps");
  // The target of a symbolic link is taken from the folder the link lies in, not from the current
  // one. From maps, "../m.ele" is the grid in the project's folder; "m.ele" alone would lead
  // nowhere.
  std::filesystem::create_symlink("../m.ele", "maps/depth.0003.asc");
  expect_refused(files,
                 "Error: Card DEPTH names the output file maps/depth.0003.asc, which is also the input file "
                 "maps/depth.0003.asc of card ELEVATION (",
                 "link");
  // The contents of m.ele have been compared by expect_refused. This adds that the link itself is
  // still a link and was not removed or replaced by an ordinary file.
  EXPECT_TRUE(std::filesystem::is_symlink("maps/depth.0003.asc"));
}

// Every name the program writes without a card, as a hard link of the elevation grid.
TEST(OutputGate, EveryFixedOutputNameThatIsAHardLinkOfAnInputIsRefused) {
  scratch_dir dir;
  // Creating a hard link makes no folders, so a folder that is part of a fixed name must be there
  // beforehand.
  std::filesystem::create_directory("exchange");
  // These names come from no card, so the message puts the role text of the entry where a card's
  // keyword would stand. The project is the plain good one, since nothing has to be switched on
  // for the name to be checked.
  for (const pluvo::fixed_output& f : pluvo::fixed_output_names()) {
    expect_refused(good_project(),
                   std::string("Error: Card ") + f.role + " names the output file " + f.name +
                       ", which is also the input file m.ele of card ELEVATION (",
                   f.name, {}, {{f.name, "m.ele"}});
    // Only one fixed name at a time may be a link to the grid; a link left behind would be found
    // in the next round, perhaps ahead of the name being tested.
    std::filesystem::remove(f.name);
  }
}

// The other way round: the file of every input card of the table (a card added later included)
// is planned as an input, so an output named after it is refused whether or not its process reads
// it. A synonym is named by the first keyword of its code; the nutrient inputs need NUTRIENTS.
TEST(OutputGate, AnOutputNamedAfterTheFileOfEveryInputCardIsRefused) {
  scratch_dir dir;
  // Kept in a variable because the search below needs a begin and an end taken from the same
  // object for as long as the loop runs.
  const auto table = pluvo::project_card_table();
  int cards = 0;
  for (const pluvo::project_card& c : table) {
    if (c.io != pluvo::card_io::input) continue;
    ++cards;
    // Synonyms share a code, and the message gives the keyword that stands first in the table for
    // it, so the expected name can differ from the card written in the project. The search cannot
    // come back empty, because the entry c itself is in the table, and reading keyword from the
    // result needs no check.
    const char* named = std::find_if(table.begin(), table.end(), [&](const auto& t) { return t.code == c.code; })->keyword;
    project_files files = good_project();
    // One line that is a valid input for none of the cards counted on here: the refusal has to
    // come from comparing names, before a reader gets as far as the contents.
    files["i.in"] = "x\n";
    // RUNOFF_MMPH is the output in every round, given the same name as the input card under test.
    files["p.prj"] += std::string("NUTRIENTS\n") + c.keyword + " i.in\nRUNOFF_MMPH i.in\n";
    // The files read while the project file is read (the mapping-table file is checked whole then)
    // stop the reading on this text first.
    const std::string keyword = c.keyword;
    // rfind with position 0 tests whether the keyword starts with XYBDYINPUT, so the whole family
    // of such cards is covered. REPLACE_PARAMS and MAPPING_TABLE are compared in full.
    const bool read_at_once =
        keyword.rfind("XYBDYINPUT", 0) == 0 || keyword == "REPLACE_PARAMS" || keyword == "MAPPING_TABLE";
    // For files read at once the check is only that an error is printed. The other conditions of
    // expect_refused hold for them too: no "Running....", the error flag set and the files
    // unchanged.
    expect_refused(files,
                   read_at_once ? std::string("Error")
                                : std::string("Error: Card RUNOFF_MMPH names the output file i.in, which is also the "
                                              "input file i.in of card ") + named + " (",
                   c.keyword);
  }
  EXPECT_GT(cards, 90);
}

// Every name the program writes without a card, given to the elevation grid.
TEST(OutputGate, EveryFixedOutputNameGivenToAnInputIsRefused) {
  // The opposite of the hard-link test on fixed names: the input really has the name the program
  // would write to.
  scratch_dir dir;
  for (const pluvo::fixed_output& f : pluvo::fixed_output_names()) {
    project_files files = good_project();
    // The copy gives the elevation card a valid grid under the fixed name. It is a file of its
    // own, and the next round's elevation card names another one, so copies from earlier rounds
    // cause no clash and need not be removed.
    files[f.name] = files["m.ele"];
    card("ELEVATION", f.name)(files);
    expect_refused(files,
                   std::string("Error: Card ") + f.role + " names the output file " + f.name +
                       ", which is also the input file " + f.name + " of card ELEVATION (",
                   f.name);
  }
}

// These ends of messages are shared so that the cases differ only in the card and the value. A
// negative number, inf and 1e300 are all tried against this one, and the value is expected as it
// was typed.
const char* const snow_n = "the Manning n of snow must be a number above 0 and at most 1.\n";
// The range has no lower end, since 0 or less means that the grain size is used instead. That is
// why the cases for this card are nan and 1e300 and there is none with a negative number.
const char* const snow_k =
    "the conductivity of the snowpack must be a number of m/s of at most 1 (0 or below takes it from the grain "
    "size).\n";
// Tried with -60, with a word and with no text at all. For the last the message says "gives
// nothing", so an empty card is told apart from one that gives 0.
const char* const gw_step = "the aquifer step must be a number of seconds above 0 and at most 86400.\n";
// Two separate ranges, 1 to 6 and 11 to 16. The cases fall below the first (0 and -1), into the
// gap between them (7), above the second (20), and on values that are no whole number of use (nan,
// 1e300).
const char* const erosion =
    "the erosion method must be a whole number from 1 to 6, or 11 to 16 to carry the size classes as "
    "constituents.\n";
// Zero is allowed, with a warning, so the refusals are for -60, nan and the fraction 7.5. The
// hydrograph interval below takes fractions and has no such case.
const char* const map_interval =
    "the map interval must be a whole number of minutes above 0 (0 takes 360 minutes, with a warning).\n";
// Besides this lower bound there is an upper one that depends on the time step; the case with 1e12
// minutes expects a message of its own for it.
const char* const hyd_interval =
    "the hydrograph interval must be a number of minutes above 0 (0 takes 60 minutes, with a warning).\n";
// A limit of 0 or less is replaced by 0.04 and not refused, which leaves nan and inf as the values
// to try. A nan needs its own test in the program, as it is neither above 1 nor at most 1.
const char* const courant =
    "the Courant limit of the channel sub-steps must be a number of at most 1 (0 or below takes 0.04).\n";
const char* const sand = "the smallest sand diameter must be a number of mm from 0 to 1000.\n";
// The 0 in the brackets has a meaning of its own, the elevation of the lowest cell, although it
// also lies inside the range.
const char* const station =
    "the station elevation must be a number of metres from -1000 to 10000, the range of the grid's elevations (0 "
    "takes the lowest cell's).\n";
// The number of the record goes between this and the next text. It begins with a line break, as
// the message does on the console. For example, 1000000 mm in a record of 10 minutes is expected
// as 1e+06 mm and 6e+06 mm/h, six such intervals making an hour, and is refused against 10000
// mm/h.
const char* const gauge_record = "\nERROR: record ";
const char* const storm = " of the event entitled:\n   \"test storm\"\n";
// Rows and columns are bounded singly and as a product. 50000 x 50000 passes the first bound but
// gives 2500000000 cells and is refused here. 10000 x 10000 gives 100000000 and passes, so it gets
// as far as the size of the mask file, which must be at least 199999999 bytes: a digit for each
// value and a blank between each two.
const char* const grid_range = "the grid must have 1 to 1000000 rows and columns and at most 250000000 cells.\n";
// The date and time cards are judged together. A START_DATE without a START_TIME is therefore
// expected with 0:00 after it, and a wrong hour such as 25 0 is reported along with its date as
// "2020 6 1 25:00".
const char* const date_range =
    "it must be a real date of the years 1 to 9999 and a time of day from 0:00 to 23:59.\n";

// Used for the card and for the SCF column of the elevation bands, which are held to the same
// rule.
const char* const snowfall_correction = "the snowfall correction factor must be a number of at least 0.\n";
// The upper end is excluded, so 1 itself is among the refused values, next to 1.5 and -0.2. The
// elevation bands' PLWHC column is expected to give the same text.
const char* const liquid_water =
    "the liquid water the pack holds must be a fraction of its water from 0 up to, but not including, 1.\n";
// The beginning of the message; the four months in the order of the cards and then the next text
// complete it.
const char* const seasonal_order =
    "Error: Project cards SEASONAL_RS_SPRING, SEASONAL_RS_SUMMER_START, SEASONAL_RS_SUMMER_END and SEASONAL_RS_FALL "
    "give ";
// A month that is not given counts as 0 in the list: with only the spring card set to 4 the
// message reads "4, 0, 0 and 0", and the order is broken because the summer's start is before
// spring.
const char* const seasonal_order_end =
    "; the months must follow one another within the calendar year, spring at most the summer's start, the start at "
    "most its end, the end at most fall, and spring before fall (each card from 1 to 12; a season that runs on past "
    "December cannot be given).\n";
// Shared by the overland and the stream cards. The cases that use it add the NUTRIENTS card first.
const char* const starting_concentration =
    "a starting concentration must be a number of g/m3 of at least 0 (or a map, or nothing for the mapping table's).\n";

// The project made a long-term run of the temperature-index snow model.
std::function<void(project_files&)> snow_run() { return both(kal_weather("", ""), card("NWSRFS_SNOW", "")); }

// The same with the melt parameters by elevation band, the second band's row (MF_Min to PLWHC) given.
std::function<void(project_files&)> snow_bands(const std::string& second_band) {
  // Two bands, 0 to 7.5 and 7.5 to 100 m. The first always has MF_Min 0.2 and MF_Max 1.2, so
  // errors in the row passed in are reported for band 2. One case passes a sound second row and
  // sets the card NWSRFS_MF_MAX to 0.1: the card then takes the place of the column, and band 1 is
  // refused because its 0.2 is above 0.1.
  return both(snow_run(), named_file("NWSRFS_ELEV_SNOW", "b.snw",
                                     "Number_Bands: 2\nLower_Elevation Upper_Elevation MF_Min MF_Max SCF FR_USE TIPM "
                                     "NMF FUA PLWHC\n0 7.5 0.2 1.2 1.0 0.0 0.2 0.2 0.18 0.05\n7.5 100 " +
                                         second_band + "\n"));
}

// The seasonal canopy resistance with its months: spring, summer start, summer end, fall.
std::function<void(project_files&)> seasonal_months(const char* spring, const char* start, const char* end,
                                                    const char* fall) {
  // The nesting only joins five changes two at a time. Months of 10, 12, 2 and 4 are refused
  // because the summer would end before it starts, and 7, 5, 8 and 10 because spring comes after
  // the summer's start.
  return both(both(card("SEASONAL_RS", ""), card("SEASONAL_RS_SPRING", spring)),
              both(both(card("SEASONAL_RS_SUMMER_START", start), card("SEASONAL_RS_SUMMER_END", end)),
                   card("SEASONAL_RS_FALL", fall)));
}

INSTANTIATE_TEST_SUITE_P(
    Classes, BadProject,
    ::testing::Values(
        // Outputs that name an input, or another output: refused before anything is opened.
        bad_case{"output_names_the_elevation", card("SUMMARY", "m.ele"),
                 "Error: Card SUMMARY names the output file m.ele, which is also the input file m.ele of card "
                 "ELEVATION ("},
        bad_case{"output_names_the_project_file", card("OUTLET_HYDRO", "p.prj"),
                 "Error: Card OUTLET_HYDRO names the output file p.prj, which is also the input file p.prj of card "
                 "(the project file) ("},
        bad_case{"output_names_an_input_by_another_path",
                 both(card("RUNOFF_MMPH", "./x/../p.gag"), [](project_files& f) { f["x/note.txt"] = "a folder\n"; }),
                 "Error: Card RUNOFF_MMPH names the output file ./x/../p.gag, which is also the input file p.gag of "
                 "card PRECIP_FILE ("},
        bad_case{"output_names_an_index_map_of_the_mapping_table",
                 both(both(change("p.prj", "MOISTURE w.map\n", "MAPPING_TABLE t.cmt\nMOISTURE w.map\n"),
                           [](project_files& f) {
                             // The project names only t.cmt; s.idx is mentioned nowhere but inside
                             // it. The output can be refused only if the index maps listed in the
                             // mapping-table file are counted among the inputs.
                             f["t.cmt"] = "PLUVO_INDEX_MAP_TABLES\nINDEX_MAP s.idx \"Soils\"\n";
                             // A whole index map with its header, so that nothing is wrong with
                             // the project apart from the name of the output.
                             f["s.idx"] = grid_header + "0 1 1 0\n1 1 1 1\n0 1 1 0\n";
                           }),
                      card("SIG_OUTLET_HYDRO", "s.idx")),
                 "Error: Card SIG_OUTLET_HYDRO names the output file s.idx, which is also the input file s.idx of "
                 "card INDEX_MAP (mapping-table file) ("},
        bad_case{"output_names_a_time_series_file",
                 both(both(change("p.prj", "PLUVOPROJECT\n", "PLUVOPROJECT\nTIME_SERIES_FILE s.ts\n"),
                           [](project_files& f) { f["s.ts"] = "PLUVO_TS\nflow\nABSOLUTE\n2020 6 1 1 0 1.0\n2020 6 1 2 0 2.0\nEND_TS\n"; }),
                      card("RAINFALL_MMPH", "s.ts")),
                 "Error: Card RAINFALL_MMPH names the output file s.ts, which is also the input file s.ts of card "
                 "TIME_SERIES_FILE ("},
        bad_case{"output_of_the_second_run_of_a_batch_names_the_gauge_file",
                 both(card("OUTLET_HYDRO", "w.hyd"),
                      [](project_files& f) {
                        // The gauge file is given the name that OUTLET_HYDRO w.hyd gets in the
                        // second run. With -b2 the runs are 0000 and 0001, so the first run would
                        // write 0000_w.hyd without harm and the second would overwrite its own
                        // rain.
                        card("PRECIP_FILE", "0001_w.hyd")(f);
                        // The same gauge records under the new name, so the precipitation card
                        // stays valid.
                        f["0001_w.hyd"] = f["p.gag"];
                      }),
                 "Error: Card OUTLET_HYDRO names the output file 0001_w.hyd, which is also the input file 0001_w.hyd "
                 "of card PRECIP_FILE (",
                 "-b2"},
        bad_case{"two_outputs_one_file", card("OUTLET_HYDRO", "p.sum"),
                 "Error: Card OUTLET_HYDRO names the output file p.sum, which is also the output file p.sum of card "
                 "SUMMARY ("},
        // The thread count: a team of none cannot run, and there is an upper bound.
        bad_case{"no_threads", card("NUM_THREADS", "0"),
                 "Error: Project card NUM_THREADS gives 0; the thread count must be a whole number from 1 to 1024.\n"},
        bad_case{"threads_beyond_any_machine", card("NUM_THREADS", "100000"),
                 "Error: Project card NUM_THREADS gives 100000; the thread count must be a whole number from 1 to "
                 "1024.\n"},
        // Sizes checked before memory is taken.
        bad_case{"negative_rows", card("ROWS", "-3"), std::string("Error: Project card ROWS gives -3; ") + grid_range},
        bad_case{"rows_of_a_billion", card("ROWS", "1000000000"),
                 std::string("Error: Project card ROWS gives 1000000000; ") + grid_range},
        bad_case{"a_grid_too_large", both(card("ROWS", "50000"), card("COLS", "50000")),
                 std::string("Error: Project card ROWS x COLS gives 50000 x 50000; ") + grid_range},
        bad_case{"a_grid_the_mask_cannot_hold", both(card("ROWS", "10000"), card("COLS", "10000")),
                 "Error: Map m.msk holds 86 bytes, too few for the 10000 x 10000 values of ROWS and COLS (at least "
                 "199999999 bytes).\n"},
        bad_case{"gauge_counts_the_file_cannot_hold", change("p.gag", "NRGAG 2\nNRPDS 3", "NRGAG 10000\nNRPDS 10000000"),
                 "ask for at least 200120000000 bytes of records, but only 146 bytes are left in the precipitation "
                 "file p.gag.\n"},
        // Numbers checked where they are read.
        bad_case{"timestep_nan", card("TIMESTEP", "nan"),
                 "Error: Project card TIMESTEP gives nan; the time step must be a number of seconds above 0 and at "
                 "most 120 (the run length, TOT_TIME).\n"},
        bad_case{"timestep_of_years", card("TIMESTEP", "1e9"),
                 "Error: Project card TIMESTEP gives 1e+09; the time step must be a number of seconds above 0 and "
                 "at most 120 (the run length, TOT_TIME).\n"},
        bad_case{"timestep_negative", card("TIMESTEP", "-30"), "Error: Project card TIMESTEP gives -30; "},
        bad_case{"timestep_a_thousandth", card("TIMESTEP", "0.001"),
                 "Error: Project card TIMESTEP gives 0.001; the time step must be a number of seconds above 0.001 "
                 "and at most 120 (the run length, TOT_TIME).\n"},
        // Soil depths: the column and its top layer.
        bad_case{"soil_column_negative", card("SOIL_MOIST_DEPTH", "-1"),
                 std::string("Error: Project card SOIL_MOIST_DEPTH gives -1; ") + soil_column},
        bad_case{"soil_column_nan", card("SOIL_MOIST_DEPTH", "nan"),
                 std::string("Error: Project card SOIL_MOIST_DEPTH gives nan; ") + soil_column},
        bad_case{"soil_column_1e300", card("SOIL_MOIST_DEPTH", "1e300"),
                 std::string("Error: Project card SOIL_MOIST_DEPTH gives 1e+300; ") + soil_column},
        bad_case{"top_layer_negative", card("TOP_LAYER_DEPTH", "-1"),
                 std::string("Error: Project card TOP_LAYER_DEPTH gives -1; ") + top_layer},
        bad_case{"top_layer_nan", card("TOP_LAYER_DEPTH", "nan"),
                 std::string("Error: Project card TOP_LAYER_DEPTH gives nan; ") + top_layer},
        bad_case{"top_layer_1e300", card("TOP_LAYER_DEPTH", "1e300"),
                 std::string("Error: Project card TOP_LAYER_DEPTH gives 1e+300; ") + top_layer},
        // Soil contents against each other.
        bad_case{"residual_content_at_the_porosity", redistribution("0.4"),
                 "Error: The residual saturation 0.4 of cell 1 (row 1, column 2) from map r.map is not below the "
                 "porosity 0.4 of the cell from map p.map.\n"},
        bad_case{"residual_content_above_the_porosity", redistribution("0.45"),
                 "Error: The residual saturation 0.45 of cell 1 (row 1, column 2) from map r.map is not below the "
                 "porosity 0.4 of the cell from map p.map.\n"},
        // Weather values: each against its physical range, the missing marks aside.
        bad_case{"kal_humidity_500", kal_weather(" 60 40 ", " 500 40 "),
                 std::string(kal_record) + "relative humidity 500 percent; it must be from 0 to 100 percent (999 "
                 "marks a missing value).\n"},
        bad_case{"kal_direct_radiation_9999", kal_weather("560.0", "9999"),
                 std::string(kal_record) + "direct radiation 9999 W/m2; it must be from 0 to 1500 W/m2 (a value "
                 "above 9999.9 marks a missing value).\n"},
        // Diffuse radiation is global less direct: direct above global would make it negative.
        bad_case{"kal_direct_radiation_above_global", kal_weather("560.0", "900.0"),
                 std::string(kal_record) + "direct radiation 900 W/m2; it must be from 0 to 800 W/m2 (a value "
                 "above 9999.9 marks a missing value).\n"},
        bad_case{"kal_temperature_minus_500", kal_weather(" 72 ", " -500 "),
                 std::string(kal_record) + "temperature -500 degrees F; it must be from -130 to 140 degrees F (999 "
                 "marks a missing value).\n"},
        bad_case{"kal_wind_of_a_million_knots", kal_weather(" 6 72 ", " 1000000 72 "),
                 std::string(kal_record) + "wind speed 1e+06 knots; it must be from 0 to 250 knots (999 marks a "
                 "missing value).\n"},
        bad_case{"kal_pressure_negative", kal_weather("29.92", "-29.92"),
                 std::string(kal_record) + "pressure -29.92 inches of mercury; it must be from 10 to 35 inches of "
                 "mercury (999.0 marks a missing value).\n"},
        bad_case{"kal_sky_cover_150", kal_weather(" 60 40 ", " 60 150 "),
                 std::string(kal_record) + "sky cover 150 percent; it must be from 0 to 100 percent (999 marks a "
                 "missing value).\n"},
        bad_case{"samson_temperature_nan", samson_weather("  nan"),
                 "Error: record 11 in hydrometeorological file w.sam gives the temperature nan degrees C; it must be "
                 "from -90 to 60 degrees C (999.9 marks a missing value).\n"},
        bad_case{"hydrograph_interval_no_step_count_can_hold", card("HYD_FREQ", "1e12"),
                 "Error: Project card HYD_FREQ gives 1e+12; the interval must be a number of minutes up to 1e+09 at "
                 "this time step.\n"},
        bad_case{"tot_time_zero", card("TOT_TIME", "0"),
                 "Error: Project card TOT_TIME gives 0; the run length must be a whole number of minutes of at least "
                 "1.\n"},
        bad_case{"tot_time_negative", card("TOT_TIME", "-5"), "Error: Project card TOT_TIME gives -5; "},
        bad_case{"tot_time_nan", card("TOT_TIME", "nan"),
                 "Error: Project card TOT_TIME gives nan; the card takes a whole number.\n"},
        bad_case{"rain_duration_negative",
                 both(change("p.prj", "PRECIP_FILE p.gag\n", "RAIN_INTENSITY 10\nSTART_DATE 2020 6 1\n"),
                      card("RAIN_DURATION", "-30")),
                 "Error: Project card RAIN_DURATION gives -30; the rain duration must be a number of minutes of at "
                 "least 0.\n"},
        bad_case{"area_reduction_in_percent", change("a.map", "0.1 0.1 0.1 0.1\n0.1", "100 100 100 100\n0.1"),
                 "Error: The area reduction fraction 100 of cell 1 (row 1, column 2) from map a.map is outside the "
                 "range 0 to 1.\n"},
        bad_case{"porosity_above_one", change("p.map", "0.4 0.4 0.4 0.4\n0.4 0.4", "0.4 0.4 0.4 0.4\n0.4 1.5"),
                 "Error: The porosity 1.5 of cell 4 (row 2, column 2) from map p.map is outside the range 0 to below "
                 "1.\n"},
        bad_case{"overland_scheme_unknown", card("OVERTYPE", "7"),
                 "Error: Project card OVERTYPE gives 7; the overland scheme must be 1 or explicit, 2 or ade, 3 or "
                 "ade-pc.\n"},
        bad_case{"outslope_inf", card("OUTSLOPE", "inf"),
                 "Error: Project card OUTSLOPE gives inf; the outlet slope must be a finite number above 0.\n"},
        bad_case{"elevation_no_data_inside_the_mask", change("m.ele", "9 8 7 8", "9 8 -9999 8"),
                 "Error: The elevation -9999 m of cell 5 (row 2, column 3) from map m.ele is outside the range -1000 "
                 "m to 10000 m.\n"},
        bad_case{"elevation_float_no_data_inside_the_mask", change("m.ele", "9 8 7 8", "9 8 -3.4e38 8"),
                 "Error: The elevation -3.4e+38 m of cell 5 (row 2, column 3) from map m.ele"},
        bad_case{"gauge_coordinate_nan", change("p.gag", "COORD 1030 1010", "COORD nan 1010"),
                 "ERROR: the COORD card of gauge 2 of the event entitled:\n   \"test storm\"\nin the precipitation "
                 "file p.gag gives x nan and y 1010; both must be finite numbers.\n"},
        bad_case{"start_month_13", card("START_DATE", "2020 13 1"),
                 std::string("Error: Project card START_DATE/START_TIME gives 2020 13 1 0:00; ") + date_range},
        bad_case{"start_on_30_february", card("START_DATE", "2021 2 30"),
                 std::string("Error: Project card START_DATE/START_TIME gives 2021 2 30 0:00; ") + date_range},
        bad_case{"start_hour_25", both(card("START_DATE", "2020 6 1"), card("START_TIME", "25 0")),
                 std::string("Error: Project card START_DATE/START_TIME gives 2020 6 1 25:00; ") + date_range},
        bad_case{"start_minute_61", both(card("START_DATE", "2020 6 1"), card("START_TIME", "10 61")),
                 std::string("Error: Project card START_DATE/START_TIME gives 2020 6 1 10:61; ") + date_range},
        bad_case{"start_year_minus_5", card("START_DATE", "-5 6 1"),
                 std::string("Error: Project card START_DATE/START_TIME gives -5 6 1 0:00; ") + date_range},
        bad_case{"end_year_at_the_integer_limit", card("END_TIME", "2147483647 1 1 0 0"),
                 std::string("Error: Project card END_TIME gives 2147483647 1 1 0:00; ") + date_range},
        // After a line too long the cards are still taken over unchecked: under uniform rain the
        // start was worked out from a date outside the calendar, overflowing.
        bad_case{"uniform_rain_start_month_at_the_integer_limit_after_a_long_line",
                 both(both(change("p.prj", "PRECIP_FILE p.gag\nRAIN_THIESSEN\n",
                                  "PRECIP_UNIF\nRAIN_INTENSITY 10\nRAIN_DURATION 10\n"),
                           card("START_DATE", "2020 2147483647 1")),
                      [](project_files& f) { f["p.prj"] += std::string(300, '7') + "\n"; }),
                 "Error: line 28 of the project file p.prj is longer than 255 characters.\n"},
        bad_case{"uniform_rain_start_hour_at_the_integer_limit_after_a_long_line",
                 both(both(change("p.prj", "PRECIP_FILE p.gag\nRAIN_THIESSEN\n",
                                  "PRECIP_UNIF\nRAIN_INTENSITY 10\nRAIN_DURATION 10\n"),
                           both(card("START_DATE", "2020 6 1"), card("START_TIME", "2147483647 0"))),
                      [](project_files& f) { f["p.prj"] += std::string(300, '7') + "\n"; }),
                 "Error: line 29 of the project file p.prj is longer than 255 characters.\n"},
        bad_case{"gauge_time_13_75", change("p.gag", "10 10 2.0", "13 75 2.0"),
                 "ERROR: record 2 of the event entitled:\n   \"test storm\"\nin the precipitation file p.gag is dated "
                 "2020/6/1 13:75, which is not a real date and time of day (years 1 to 9999, hours 0 to 23, minutes "
                 "0 to 59).\n"},
        // Grids read whole and on the mask's grid.
        bad_case{"real_row_short_of_one_value", change("m.ele", "9 8 7 8", "9 8 7"),
                 "Error: Row 2 of map m.ele holds 3 values; the map has 4 columns.\n"},
        bad_case{"elevation_5_km_from_the_mask", change("m.ele", "north: 1030\nsouth: 1000", "north: 6030\nsouth: 6000"),
                 "Error: The edges of map m.ele (north 6030.00, south 6000.00, east 1040.00, west 1000.00) differ from "
                 "the watershed mask's (north 1030.00, south 1000.00, east 1040.00, west 1000.00) by more than 0.1 "
                 "m.\n"},
        bad_case{"elevation_of_another_cell_size", change("m.ele", "east: 1040", "east: 1080"),
                 "Error: The edges of map m.ele (north 1030.00, south 1000.00, east 1080.00, west 1000.00) differ"},
        // A declared count the records do not reach, before the next event.
        bad_case{"fewer_gauge_records_than_nrpds_before_the_next_event",
                 both(change("p.gag", "NRPDS 3", "NRPDS 4"),
                      [](project_files& f) { f["p.gag"] += f["p.gag"]; }),
                 "ERROR: the event entitled:\n   \"test storm\"\nin the precipitation file p.gag declares NRPDS 4 "
                 "records, but only 3 follow it.\n"},
        bad_case{"record_with_more_values_than_gauges", change("p.gag", "10 10 2.0 1.0", "10 10 2.0 1.0 4.0"),
                 "ERROR: record 2 of the event entitled:\n   \"test storm\"\non line 7 of the precipitation file p.gag "
                 "gives 3 values, but NRGAG is 2: a record gives one value for each gauge.\n"},
        // A command line whose count or option is not valid.
        bad_case{"batch_count_minus_one", [](project_files&) {},
                 "Error: The run count -1 of option -b-1 is outside 1 to 1000000; nothing was run.\n", "-b-1"},
        bad_case{"unknown_option", [](project_files&) {},
                 "Error: Unknown option -z on the command line; nothing was run.\n", "-z"},
        // Messages that name what is wrong.
        bad_case{"negative_retention", card("RETENTION", "-5"),
                 "Error: Project card RETENTION gives -5; the retention depth must be a number of mm from 0 to "
                 "10000.\n"},
        bad_case{"empty_mapping_table_file",
                 both(change("p.prj", "MOISTURE w.map\n", "MAPPING_TABLE e.cmt\n"),
                      [](project_files& f) { f["e.cmt"] = ""; }),
                 "Error: The mapping-table file e.cmt does not begin with the line PLUVO_INDEX_MAP_TABLES: its line 1 "
                 "is \"\". Does MAPPING_TABLE name another file (the watershed mask, an index map)?\n"},
        bad_case{"huge_negative_elevation", change("m.ele", "9 7 6 9", "9 7 -1e30 9"),
                 "Error: The elevation -1e+30 m of cell 8 (row 3, column 3) from map m.ele is outside the range "
                 "-1000 m to 10000 m.\n"},
        // Snow cards: a Manning n and a conductivity of the pack, whatever the text gives.
        bad_case{"snow_roughness_negative", card("SNOW_ROUGHNESS", "-0.1"), std::string("Error: Project card SNOW_ROUGHNESS gives -0.1; ") + snow_n},
        bad_case{"snow_roughness_inf", card("SNOW_ROUGHNESS", "inf"), std::string("Error: Project card SNOW_ROUGHNESS gives inf; ") + snow_n},
        bad_case{"snow_roughness_1e300", card("SNOW_ROUGHNESS", "1e300"), std::string("Error: Project card SNOW_ROUGHNESS gives 1e300; ") + snow_n},
        bad_case{"snow_darcy_nan", card("SNOW_DARCY", "nan"), std::string("Error: Project card SNOW_DARCY gives nan; ") + snow_k},
        bad_case{"snow_darcy_1e300", card("SNOW_DARCY", "1e300"), std::string("Error: Project card SNOW_DARCY gives 1e300; ") + snow_k},
        // The aquifer step as the text gives it, not the loop step it silently became.
        bad_case{"gw_timestep_negative", card("GW_TIMESTEP", "-60"), std::string("Error: Project card GW_TIMESTEP gives -60; ") + gw_step},
        bad_case{"gw_timestep_a_word", card("GW_TIMESTEP", "x"), std::string("Error: Project card GW_TIMESTEP gives x; ") + gw_step},
        bad_case{"gw_timestep_empty", card("GW_TIMESTEP", ""), std::string("Error: Project card GW_TIMESTEP gives nothing; ") + gw_step},
        // Only the erosion methods the model has, with or without the classes carried.
        bad_case{"soil_erosion_0", card("SOIL_EROSION", "0"), std::string("Error: Project card SOIL_EROSION gives 0; ") + erosion},
        bad_case{"soil_erosion_negative", card("SOIL_EROSION", "-1"), std::string("Error: Project card SOIL_EROSION gives -1; ") + erosion},
        bad_case{"soil_erosion_nan", card("SOIL_EROSION", "nan"), std::string("Error: Project card SOIL_EROSION gives nan; ") + erosion},
        bad_case{"soil_erosion_7", card("SOIL_EROSION", "7"), std::string("Error: Project card SOIL_EROSION gives 7; ") + erosion},
        bad_case{"soil_erosion_20", card("SOIL_EROSION", "20"), std::string("Error: Project card SOIL_EROSION gives 20; ") + erosion},
        bad_case{"soil_erosion_1e300", card("SOIL_EROSION", "1e300"), std::string("Error: Project card SOIL_EROSION gives 1e300; ") + erosion},
        // The lumped models' parameters against their physical ranges.
        bad_case{"sacramento_pfree_negative", lumped("SACRAMENTO", sacramento_text, "pfree 0.1", "pfree -1"),
                 "The Sacramento parameter card pfree in l.par is -1: the share of percolation going to free water "
                 "must be from 0 to 1.\nProgram terminated in read_sacramento\n"},
        bad_case{"sacramento_zperc_negative", lumped("SACRAMENTO", sacramento_text, "zperc 30", "zperc -5"),
                 "The Sacramento parameter card zperc in l.par is -5: the percolation multiplier must be from 0 to "
                 "1000.\n"},
        bad_case{"sacramento_rexp_negative", lumped("SACRAMENTO", sacramento_text, "rexp 2", "rexp -1"),
                 "The Sacramento parameter card rexp in l.par is -1: the percolation exponent must be from 0 to 10.\n"},
        bad_case{"sacramento_capacity_1e300", lumped("SACRAMENTO", sacramento_text, "lztwm 100", "lztwm 1e300"),
                 "The Sacramento parameter card lztwm in l.par is 1e+300: a store capacity must be above 0 and at "
                 "most 100000 mm.\n"},
        bad_case{"sacramento_saved_negative", lumped("SACRAMENTO", sacramento_text, "saved 0", "saved -3"),
                 "The Sacramento parameter card saved in l.par is -3: the water held back from transpiration must be "
                 "from 0 to 100000 mm.\n"},
        bad_case{"conceptual_rate_above_one", lumped("CONCEPTUAL_GW", conceptual_text, "fast_rate 0.2", "fast_rate 1.5"),
                 "The Conceptual_GW parameter card fast_rate in l.par is 1.5: a release rate must be a share of the "
                 "store from 0 to 1 per step.\nProgram terminated in read_conceptual_gw\n"},
        bad_case{"conceptual_content_above_one",
                 lumped("CONCEPTUAL_GW", conceptual_text, "slow_content 0.5", "slow_content 2"),
                 "The Conceptual_GW parameter card slow_content in l.par is 2: a content must be a share of the "
                 "store's capacity from 0 to 1.\n"},
        // BMP shares: a trapping efficiency, and a rule 1 percentage of the water.
        bad_case{"bmp_trapping_above_one", bmp_unit("1 1 1 20 2 0 50 10 0 1.5"),
                 "Error: The BMP trapping efficiency 1.5 of cell 1 (row 1, column 2) in the BMPS table of the "
                 "mapping-table file b.cmt must be a share from 0 to 1.\n"},
        bad_case{"bmp_rule_one_percentage_150", bmp_unit("1 1 1 20 2 0 150 10 0 0"),
                 "Error: The BMP inflow parameter 150 of cell 1 (row 1, column 2) in the BMPS table of the "
                 "mapping-table file b.cmt must be a percentage from 0 to 100 under rule 1.\n"},
        // A blocked share of 1 or more ran as no blockage at all, and a negative one booked more rain
        // than fell.
        bad_case{"blocked_share_of_one", one_class_table("OVR_FLOW_BLOCK Units\nNUM_IDS 1\n", "OVR_FLOW_BLOCK", "1 0 0 0 0"),
                 "Error: The blocked share of the cell area 1 of cell 1 (row 1, column 2) from the mapping-table file "
                 "b.cmt is outside the range 0 to below 1.\n"},
        // A row whose values stand before their column gave its cells zeros.
        bad_case{"mapping_table_row_values_before_their_column",
                 both(named_file("MAPPING_TABLE", "b.cmt",
                                 "PLUVO_INDEX_MAP_TABLES\nINDEX_MAP b.idx Units\nOVR_FLOW_BLOCK Units\nNUM_IDS 1\n"
                                 "header\n1     paved  0.5 0 0 0 0\n"),
                      both(card("OVR_FLOW_BLOCK", ""), [](project_files& f) { f["b.idx"] = uniform_map("1"); })),
                 "Error: Row 1 (id 1) of the OVR_FLOW_BLOCK table of the mapping-table file b.cmt ends before its "
                 "value 1 of 5 (a row's values begin at column 87).\n"},
        // A layer of no thickness or conductivity wrote NaN and ended with exit 0.
        bad_case{"layer_of_no_thickness", layered_soil("1.0 0.3 10 0.45 0.3 0.1 0.05 0.15 0"),
                 "Error: the thickness 0 of layer 1 of soil class 1 on line 4 of the multi-layer soil table s.lay is "
                 "not above 0.\n"},
        bad_case{"layer_of_no_conductivity", layered_soil("0 0.3 10 0.45 0.3 0.1 0.05 0.15 20"),
                 "Error: the conductivity 0 of layer 1 of soil class 1 on line 4 of the multi-layer soil table s.lay "
                 "is not above 0.\n"},
        // Channel hotstarts: nodes the network has, water a channel holds.
        bad_case{"hotstart_link_outside_the_network", strip_hotstart({{"h.lst", "1 1 0.2 0.1\n1 5 1.0 1.0\n"}}),
                 "Error: line 2 of the channel hotstart file h.lst names link 5; the network has links 1 to 2.\n"},
        bad_case{"hotstart_node_beyond_its_link", strip_hotstart({{"h.lst", "4 1 0.2 0.1\n"}}),
                 "Error: line 1 of the channel hotstart file h.lst names node 4 of link 1; the link has nodes 1 to "
                 "2.\n"},
        bad_case{"hotstart_discharge_nan", strip_hotstart({{"h.lst", "1 1 0.2 nan\n"}}),
                 "Error: line 1 of the channel hotstart file h.lst gives the discharge nan m3/s; it must be a number "
                 "from -1e+06 to 1e+06 m3/s.\n"},
        bad_case{"hotstart_depth_negative", strip_hotstart({{"h.lst", "1 1 -0.2 0.1\n"}}),
                 "Error: line 1 of the channel hotstart file h.lst gives the depth -0.2 m at node 1 of link 1; it "
                 "must be a number from 0 to 10000 m.\n"},
        bad_case{"hotstart_surface_nan",
                 strip_hotstart({{"h.dht", "1 1 10.45\n2 1 nan\n1 2 9.9\n"}, {"h.qht", "1 1 0\n2 1 0\n1 2 0\n"}}),
                 "Error: line 2 of the channel hotstart file h.dht gives the water surface nan m at node 2 of link 1"},
        bad_case{"hotstart_discharge_file_inf",
                 strip_hotstart({{"h.dht", "1 1 10.45\n2 1 10.3\n1 2 9.9\n"}, {"h.qht", "1 1 0\n2 1 -inf\n1 2 0\n"}}),
                 "Error: line 2 of the channel hotstart file h.qht gives the discharge -inf m3/s;"},
        // Errors that ran on: files the project file's cards read, a subsurface link without its bed.
        bad_case{"time_series_file_missing", card("TIME_SERIES_FILE", "none.ts"),
                 "Error: Project card TIME_SERIES_FILE names the file none.ts, which cannot be opened.\n"},
        bad_case{"time_series_file_a_folder", both(card("TIME_SERIES_FILE", "d"), [](project_files& f) { f["d/x"] = "x\n"; }),
                 "Error: Project card TIME_SERIES_FILE names the file d, which is a folder.\n"},
        bad_case{"elevation_series_file_missing", card("ELEV_SERIES_FILE", "none.es"),
                 "Error: Project card ELEV_SERIES_FILE names the file none.es, which cannot be opened.\n"},
        bad_case{"replacement_pair_file_missing", card("REPLACE_PARAMS", "none.par"),
                 "Error: Project card REPLACE_PARAMS names the file none.par, which cannot be opened.\n"},
        bad_case{"replacement_value_file_a_folder", both(card("REPLACE_VALS", "d"), [](project_files& f) { f["d/x"] = "x\n"; }),
                 "Error: Project card REPLACE_VALS names the file d, which is a folder.\n"},
        bad_case{"nrpds_beyond_the_records", change("p.gag", "NRPDS 3", "NRPDS 4"),
                 "ERROR: the event entitled:\n   \"test storm\"\nin the precipitation file p.gag declares NRPDS 4 "
                 "records, but only 3 follow it.\n"},
        bad_case{"subsurface_link_without_k_river",
                 strip_network_edit("LINK 1\nTRAPEZOID", "LINK 1\nSUBSURFACE_TRAPEZOID\nM_RIVER 0.5"),
                 "Error in the channel input file c.chn: link 1 is a subsurface link but gives no K_RIVER (the "
                 "conductivity of its bed, with M_RIVER its thickness).\n"},
        // A replacement pair of text format put a word where a card takes a number.
        bad_case{"pair_format_text_for_a_number",
                 both(change("p.prj", "MANNING_N 0.05\n", "REPLACE_PARAMS r.par\nREPLACE_VALS r.val\nMANNING_N [N]\n"),
                      [](project_files& f) {
                        f["r.par"] = "1\n[N] \"%s\"\n";
                        // The value for the only key. Through the text format it reaches the card
                        // as a word, and the refusal has to trace it back to the key and its
                        // format, since "abc" is nowhere in the project file.
                        f["r.val"] = "abc\n";
                      }),
                 "Error: Project card MANNING_N on line 17 of the project file p.prj gives \"abc\", the value of the "
                 "replacement key [N] with the pair format \"%s\"; the card takes a number"},
        // Values the manual bounds, checked where the card is read.
        bad_case{"rain_share_above_one", card("NWSRFS_FR_USE", "1.01"),
                 "Error: Project card NWSRFS_FR_USE gives 1.01; the share of the precipitation taken as rain must be a "
                 "number from 0 to 1.\n"},
        // Snow, melt, stream decay, seasonal months and starting concentrations that make water or
        // mass from nothing, or that the process cannot mean.
        bad_case{"starting_snow_negative", card("INIT_SWE_DEPTH", "-0.1"),
                 "Error: Project card INIT_SWE_DEPTH gives -0.1; the starting snow water equivalent must be a number "
                 "of metres of at least 0 (or a map).\n"},
        bad_case{"starting_snow_map_negative",
                 both(kal_weather("", ""), named_file("INIT_SWE_DEPTH", "s.map", uniform_map("-0.1"))),
                 "Error: The snow water equivalent -0.1 m of cell 1 (row 1, column 2) from map s.map is outside the "
                 "range 0 m to 1e+12 m.\n"},
        bad_case{"snowfall_correction_negative", card("NWSRFS_SCF", "-1"),
                 std::string("Error: Project card NWSRFS_SCF gives -1; ") + snowfall_correction},
        bad_case{"liquid_water_above_one", card("NWSRFS_PLWHC", "1.5"),
                 std::string("Error: Project card NWSRFS_PLWHC gives 1.5; ") + liquid_water},
        bad_case{"liquid_water_one", card("NWSRFS_PLWHC", "1"),
                 std::string("Error: Project card NWSRFS_PLWHC gives 1; ") + liquid_water},
        bad_case{"liquid_water_negative", card("NWSRFS_PLWHC", "-0.2"),
                 std::string("Error: Project card NWSRFS_PLWHC gives -0.2; ") + liquid_water},
        bad_case{"negative_melt_factor_negative", card("NWSRFS_NMF", "-1"),
                 "Error: Project card NWSRFS_NMF gives -1; the negative melt factor must be a number of at least "
                 "0.\n"},
        bad_case{"largest_melt_factor_negative", card("NWSRFS_MF_MAX", "-2"),
                 "Error: Project card NWSRFS_MF_MAX gives -2; the largest melt factor must be a number of mm per "
                 "degree C per 6 hours of at least 0.\n"},
        bad_case{"antecedent_index_weight_above_one", card("NWSRFS_TIPM", "2"),
                 "Error: Project card NWSRFS_TIPM gives 2; the antecedent temperature index parameter must be a "
                 "number from 0 to 1.\n"},
        bad_case{"melt_factors_swapped",
                 both(snow_run(), both(card("NWSRFS_MF_MIN", "5"), card("NWSRFS_MF_MAX", "1"))),
                 "Error: Project cards NWSRFS_MF_MIN and NWSRFS_MF_MAX give 5 and 1; the smallest melt factor must be "
                 "at most the largest.\n"},
        bad_case{"smallest_melt_factor_above_the_default_largest", both(snow_run(), card("NWSRFS_MF_MIN", "5")),
                 "Error: Project card NWSRFS_MF_MIN gives 5; the smallest melt factor must be at most the largest, "
                 "1.2 without NWSRFS_MF_MAX.\n"},
        bad_case{"band_liquid_water_above_one", snow_bands("0.2 1.2 1.0 0.0 0.2 0.2 0.18 1.5"),
                 std::string("Error: band 2 of the elevation based NWSRFS snow input parameter file b.snw gives PLWHC "
                             "1.5; ") + liquid_water},
        bad_case{"band_snowfall_correction_negative", snow_bands("0.2 1.2 -1 0.0 0.2 0.2 0.18 0.05"),
                 std::string("Error: band 2 of the elevation based NWSRFS snow input parameter file b.snw gives SCF "
                             "-1; ") + snowfall_correction},
        bad_case{"band_melt_factors_swapped", snow_bands("5 1 1.0 0.0 0.2 0.2 0.18 0.05"),
                 "Error: band 2 of the elevation based NWSRFS snow input parameter file b.snw gives a smallest melt "
                 "factor of 5 (MF_Min) above the largest, 1 (MF_Max); the smallest must be at most the largest.\n"},
        bad_case{"band_melt_factor_above_the_card", both(snow_bands("0.2 1.2 1.0 0.0 0.2 0.2 0.18 0.05"),
                                                         card("NWSRFS_MF_MAX", "0.1")),
                 "Error: band 1 of the elevation based NWSRFS snow input parameter file b.snw gives a smallest melt "
                 "factor of 0.2 (MF_Min) above the largest, 0.1 (card NWSRFS_MF_MAX); the smallest must be at most "
                 "the largest.\n"},
        bad_case{"stream_decay_negative", card("CHAN_DECAY_COEF", "-5"),
                 "Error: Project card CHAN_DECAY_COEF gives -5; the decay rate in the streams must be a number of "
                 "1/day of at least 0.\n"},
        bad_case{"seasonal_month_13", card("SEASONAL_RS_SPRING", "13"),
                 "Error: Project card SEASONAL_RS_SPRING gives 13; the spring month must be a whole number from 1 to "
                 "12 (0 takes the month-and-latitude table).\n"},
        bad_case{"seasonal_fall_month_0", card("SEASONAL_RS_FALL", "0"),
                 "Error: Project card SEASONAL_RS_FALL gives 0; the fall month must be a whole number from 1 to "
                 "12.\n"},
        bad_case{"seasonal_months_wrapped_past_december", seasonal_months("10", "12", "2", "4"),
                 std::string(seasonal_order) + "10, 12, 2 and 4" + seasonal_order_end},
        bad_case{"seasonal_spring_after_the_summer_starts", seasonal_months("7", "5", "8", "10"),
                 std::string(seasonal_order) + "7, 5, 8 and 10" + seasonal_order_end},
        bad_case{"seasonal_months_without_a_fall", both(card("SEASONAL_RS", ""), card("SEASONAL_RS_SPRING", "4")),
                 std::string(seasonal_order) + "4, 0, 0 and 0" + seasonal_order_end},
        bad_case{"starting_nitrate_negative", both(card("NUTRIENTS", ""), card("OV_INIT_NO3", "-0.5")),
                 std::string("Error: Project card OV_INIT_NO3 gives -0.5; ") + starting_concentration},
        bad_case{"starting_stream_oxygen_negative", both(card("NUTRIENTS", ""), card("ST_INIT_DO", "-1")),
                 std::string("Error: Project card ST_INIT_DO gives -1; ") + starting_concentration},
        bad_case{"mixing_layer_negative", card("MIXING_LAYER_DEPTH", "-0.05"),
                 "Error: Project card MIXING_LAYER_DEPTH gives -0.05; the depth of the soil mixing layer must be a "
                 "number of metres from 0 to 1000.\n"},
        bad_case{"map_interval_negative", card("MAP_FREQ", "-60"), std::string("Error: Project card MAP_FREQ gives -60; ") + map_interval},
        bad_case{"map_interval_nan", card("MAP_FREQ", "nan"), std::string("Error: Project card MAP_FREQ gives nan; ") + map_interval},
        bad_case{"map_interval_fraction", card("MAP_FREQ", "7.5"), std::string("Error: Project card MAP_FREQ gives 7.5; ") + map_interval},
        bad_case{"hydrograph_interval_negative", card("HYD_FREQ", "-15"),
                 std::string("Error: Project card HYD_FREQ gives -15; ") + hyd_interval},
        bad_case{"hydrograph_interval_nan", card("HYD_FREQ", "nan"), std::string("Error: Project card HYD_FREQ gives nan; ") + hyd_interval},
        bad_case{"tot_time_fraction", card("TOT_TIME", "1.5"),
                 "Error: Project card TOT_TIME gives 1.5; the card takes a whole number.\n"},
        bad_case{"tot_time_exponent", card("TOT_TIME", "1e3"),
                 "Error: Project card TOT_TIME gives 1e3; the card takes a whole number.\n"},
        bad_case{"courant_limit_nan", card("MAX_COURANT_NUMBER", "nan"), std::string("Error: Project card MAX_COURANT_NUMBER gives nan; ") + courant},
        bad_case{"courant_limit_inf", card("MAX_COURANT_NUMBER", "inf"), std::string("Error: Project card MAX_COURANT_NUMBER gives inf; ") + courant},
        bad_case{"initial_head_nan", card("INIT_ELEV_HEAD", "nan"),
                 "Error: Project card INIT_ELEV_HEAD gives nan; the water-surface elevation must be a number of metres "
                 "from -1000 to 10000, the range of the grid's elevations.\n"},
        bad_case{"sand_size_negative", card("SAND_SIZE", "-1"), std::string("Error: Project card SAND_SIZE gives -1; ") + sand},
        bad_case{"sand_size_nan", card("SAND_SIZE", "nan"), std::string("Error: Project card SAND_SIZE gives nan; ") + sand},
        bad_case{"station_elevation_1e12", card("HMET_ELEV_GAGE", "1e12"), std::string("Error: Project card HMET_ELEV_GAGE gives 1e12; ") + station},
        bad_case{"station_elevation_1e9", card("HMET_ELEV_GAGE", "1e9"), std::string("Error: Project card HMET_ELEV_GAGE gives 1e9; ") + station},
        bad_case{"station_elevation_nan", card("HMET_ELEV_GAGE", "nan"), std::string("Error: Project card HMET_ELEV_GAGE gives nan; ") + station},
        // Gauge records against RAIN_INTENSITY's range, and counts that disagree named with their line.
        bad_case{"gauge_record_of_a_million_mm", change("p.gag", "10 10 2.0 1.0", "10 10 1000000 1.0"),
                 std::string(gauge_record) + "2" + storm + "on line 7 of the precipitation file p.gag gives gauge 1 1e+06 mm "
                 "in 10 minutes (6e+06 mm/h); rain must be from 0 to 10000 mm/h, the range of RAIN_INTENSITY.\n"},
        bad_case{"gauge_record_negative", change("p.gag", "10 20 1.0 3.0", "10 20 1.0 -3.0"),
                 std::string(gauge_record) + "3" + storm + "on line 8 of the precipitation file p.gag gives gauge 2 the "
                 "value -3 mm; rain must be from 0 to 10000 mm/h, the range of RAIN_INTENSITY.\n"},
        bad_case{"gauge_rate_above_the_bound",
                 change("p.gag", "GAGES 2020 6 1 10 00 0.0 0.0\nGAGES 2020 6 1 10 10 2.0 1.0\nGAGES 2020 6 1 10 20",
                        "RATES 2020 6 1 10 00 0.0 0.0\nRATES 2020 6 1 10 10 20000 1.0\nRATES 2020 6 1 10 20"),
                 std::string(gauge_record) + "2" + storm + "on line 7 of the precipitation file p.gag gives gauge 1 the "
                 "value 20000 mm/h; rain must be from 0 to 10000 mm/h, the range of RAIN_INTENSITY.\n"},
        bad_case{"more_coord_lines_than_gauges",
                 change("p.gag", "\"east gauge\"\n", "\"east gauge\"\nCOORD 1020 1000 \"third gauge\"\n"),
                 std::string("\nERROR: the event entitled:\n   \"test storm\"\n") + "in the precipitation file p.gag gives NRGAG 2, but "
                 "line 6 holds a COORD card for a gauge 3.\nNRGAG must give the number of COORD cards, one "
                 "for each gauge.\n"},
        bad_case{"fewer_coord_lines_than_gauges", change("p.gag", "NRGAG 2", "NRGAG 3"),
                 std::string("\nERROR: the event entitled:\n   \"test storm\"\n") + "in the precipitation file p.gag gives NRGAG 3, but "
                 "line 6 holds no COORD card for gauge 3 (x, y and the gauge's name).\n"},
        bad_case{"record_with_twice_the_values_of_its_gauges", change("p.gag", "10 10 2.0 1.0", "10 10 2.0 1.0 3.0 4.0"),
                 std::string(gauge_record) + "2" + storm + "on line 7 of the precipitation file p.gag gives 4 values, "
                 "but NRGAG is 2: a record gives one value for each gauge.\n"},
        bad_case{"record_with_fewer_values_than_gauges", change("p.gag", "10 10 2.0 1.0", "10 10 2.0"),
                 std::string(gauge_record) + "2" + storm + "on line 7 of the precipitation file p.gag gives 1 value, "
                 "but NRGAG is 2: a record gives one value for each gauge.\n"},
        bad_case{"last_record_with_fewer_values_than_gauges", change("p.gag", "10 20 1.0 3.0", "10 20 1.0"),
                 std::string(gauge_record) + "3" + storm + "on line 8 of the precipitation file p.gag gives 1 value, "
                 "but NRGAG is 2: a record gives one value for each gauge.\n"},
        // Channel structures without what they need, named by link, structure and card.
        bad_case{"culvert_without_its_forward_coefficient", strip_culvert_edit("INLET_DISCH_COEFF 0.9\n", ""),
                 "Error in the channel input file c.chn: link 2, structure element 1 (ROUND_CULVERT) needs "
                 "DISCHARGE_COEFF_FORWARD (or INLET_DISCH_COEFF), the discharge coefficient of its forward flow, above "
                 "0; it has 0 (a card left out gives 0).\n"},
        bad_case{"culvert_without_its_barrel_length", strip_culvert_edit("LENGTH 10\n", ""),
                 "Error in the channel input file c.chn: link 2, structure element 1 (ROUND_CULVERT) needs LENGTH, the "
                 "length of its barrel in m, above 0; it has 0 (a card left out gives 0).\n"},
        // A word that is no card before values is a card misspelt, refused where it stands.
        bad_case{"culvert_barrel_length_misnamed", strip_culvert_edit("LENGTH 10\n", "BARREL_LENGTH 10\n"),
                 "Error: Line 29 of the channel input file c.chn begins with \"BARREL_LENGTH\" before 1 number, but "
                 "BARREL_LENGTH is no card of a channel input file; is the card misspelt?\n"},
        bad_case{"weir_crest_elevation_misspelt",
                 both(strip_culvert_edit(pluvo_test::strip_middle_culvert, pluvo_test::strip_middle_weir),
                      change("c.chn", "CREST_LOW_ELEV 10.1", "CREST_LOW_ELEVATION 10.1")),
                 "Error: Line 30 of the channel input file c.chn begins with \"CREST_LOW_ELEVATION\" before 1 number, "
                 "but CREST_LOW_ELEVATION is no card of a channel input file; is the card misspelt?\n"},
        bad_case{"channel_card_misspelt",
                 strip_network_edit("BOTTOM_WIDTH 2\nBANKFULL_DEPTH 1\nSIDE_SLOPE 1.5\nNODE 2",
                                    "BOTTOM_WIDTH 2\nBANKFULLDEPTH 1\nSIDE_SLOPE 1.5\nNODE 2"),
                 "Error: Line 18 of the channel input file c.chn begins with \"BANKFULLDEPTH\" before 1 number, but "
                 "BANKFULLDEPTH is no card of a channel input file; is the card misspelt?\n"},
        // With channels the outlet may lie outside the mask, but a cell off the grid was taken too.
        bad_case{"outlet_off_the_grid_with_channels",
                 both(strip_channel(pluvo_test::routed_strip_network()), change("p.prj", "OUTROW 1\n", "OUTROW 99\n")),
                 "Error: The outlet of the project file p.prj, OUTROW 99 and OUTCOL 3, lies off the grid of map w.ele, "
                 "which has 2 rows and 3 columns.\n"},
        bad_case{"weir_without_its_forward_coefficient",
                 both(strip_culvert_edit(pluvo_test::strip_middle_culvert, pluvo_test::strip_middle_weir),
                      change("c.chn", "DISCHARGE_COEFF_FORWARD 0.6\n", "")),
                 "Error in the channel input file c.chn: link 2, structure element 1 (WEIR) needs "
                 "DISCHARGE_COEFF_FORWARD (or INLET_DISCH_COEFF), the discharge coefficient of its forward flow, above "
                 "0; it has 0 (a card left out gives 0).\n"}),
    [](const testing::TestParamInfo<bad_case>& i) { return std::string(i.param.name); });

// The retention depths of a mapping-table file (one class over every cell) whose row is given.
std::function<void(project_files&)> retention_row(const std::string& row) {
  // The row is passed in whole, unlike in one_class_table, because these cases spoil the fixed
  // columns in front of the values. The row stands directly under the header line and is row 1 in
  // the messages. A row given here must bring its own line end if the builder of the row does not.
  return both(named_file("MAPPING_TABLE", "b.cmt",
                         "PLUVO_INDEX_MAP_TABLES\nINDEX_MAP b.idx Units\nRETENTION Units\nNUM_IDS 1\nheader\n" + row),
              both(card("RETEN_DEPTH", ""), [](project_files& f) { f["b.idx"] = uniform_map("1"); }));
}

// The same row with its blanks from column first (from 1) up to the description typed as a tab.
std::string row_with_tab(int first, const std::string& values) {
  // The description begins with two blanks and a capital C, which marks where the blanks end.
  std::string row = pluvo_test::table_row(1, values, "  Cropland");
  // Columns are counted from 1 and string positions from 0, so column 7 is position 6.
  const size_t at = size_t(first) - 1;
  // All characters from there up to the C give way to a single tab, so what follows moves left by
  // their number less one and the values no longer begin at column 87. The column asked for must
  // lie before the C; otherwise the length wraps round to a huge number and the rest of the row is
  // cut off.
  row.replace(at, row.find('C') - at, "\t");
  return row;
}

const char* const words_line = " on line 26 of the project file p.prj gives ";
// For cards whose range is any finite number. The value before it keeps the spelling of the
// project file: NaN is expected as NaN and not as nan.
const char* const not_finite = "; the card takes a finite number.\n";

// The end of the message that refuses a number written in double quotes.
std::string quoted(const std::string& number) {
  // Gives back the quoted number alone. A card text of "500" in quotes with blanks before it and a
  // remark after it is expected as just "500" in quotes.
  return "\"" + number + "\", a number in double quotes; the card takes the number without them (quotes are for "
         "file names).\n";
}

// A field is a number only when all of its text is one: a word is never 0, and nan or inf is taken
// only where the card's range allows it. Each refusal names the card or file, the line or row and
// the text found.
INSTANTIATE_TEST_SUITE_P(
    NumberFields, BadProject,
    ::testing::Values(
        // A tab among the fixed columns of a mapping-table row would move the values' column 87
        // (retention 25.0 read as 5.0).
        bad_case{"tab_between_id_and_description",
                 retention_row(row_with_tab(7, "25.0")),
                 "Error: Row 1 of the RETENTION table of the mapping-table file b.cmt holds a tab at column 7, within "
                 "its columns 1 to 86, which are read by position (its values begin at column 87); a tab has no width "
                 "the reader can know, so write those blanks as spaces.\n"},
        bad_case{"tab_before_the_id",
                 retention_row("\t1" + pluvo_test::table_row(1, "2.0").substr(6)),
                 "Error: Row 1 of the RETENTION table of the mapping-table file b.cmt holds a tab at column 1, within "
                 "its columns 1 to 86"},
        bad_case{"word_after_a_table_value",
                 retention_row(pluvo_test::table_row(1, "25.0mm")),
                 "Error: Value 1 of row 1 (id 1) of the RETENTION table of the mapping-table file b.cmt is \"25.0mm\", "
                 "not a number (a row's values begin at column 87).\n"},
        // Words in real-number cards.
        bad_case{"mixing_layer_depth_a_word", card("MIXING_LAYER_DEPTH", "depth"),
                 std::string("Error: Project card MIXING_LAYER_DEPTH") + words_line +
                     "\"depth\", which is not a number; the card takes one.\n"},
        bad_case{"water_temp_a_number_and_a_word", card("WATER_TEMP", "12C"),
                 std::string("Error: Project card WATER_TEMP") + words_line +
                     "\"12C\", which is not a number; the card takes one.\n"},
        bad_case{"sed_porosity_a_word", card("SED_POROSITY", "loose"),
                 std::string("Error: Project card SED_POROSITY") + words_line +
                     "\"loose\", which is not a number; the card takes one.\n"},
        bad_case{"chan_ph_a_word", card("CHAN_PH", "neutral"),
                 std::string("Error: Project card CHAN_PH") + words_line +
                     "\"neutral\", which is not a number; the card takes one.\n"},
        bad_case{"no3_km_a_word", card("NO3_KM", "high"),
                 std::string("Error: Project card NO3_KM") + words_line +
                     "\"high\", which is not a number; the card takes one.\n"},
        bad_case{"m_lake_partial_digits", card("M_LAKE", "1.5.2"),
                 std::string("Error: Project card M_LAKE") + words_line +
                     "\"1.5.2\", which is not a number; the card takes one.\n"},
        // A number in quotes passed the check and was stored as 0 (RETENTION "5" ran with none).
        bad_case{"retention_in_quotes", card("RETENTION", "\"5\""),
                 std::string("Error: Project card RETENTION") + words_line + quoted("5")},
        bad_case{"hyd_freq_in_quotes", card("HYD_FREQ", "\"15\""),
                 "Error: Project card HYD_FREQ on line 12 of the project file p.prj gives " + quoted("15")},
        bad_case{"gridsize_in_quotes", card("GRIDSIZE", "  \"500\" # cells"),
                 "Error: Project card GRIDSIZE on line 4 of the project file p.prj gives " + quoted("500")},
        bad_case{"timestep_in_quotes", card("TIMESTEP", "\"30\""),
                 "Error: Project card TIMESTEP on line 10 of the project file p.prj gives " + quoted("30")},
        // A word no scheme goes by would leave the one the user did not choose.
        bad_case{"overtype_an_unknown_word", card("OVERTYPE", "adept"),
                 "Error: Project card OVERTYPE gives adept; the overland scheme must be 1 or explicit, 2 or ade, 3 or "
                 "ade-pc.\n"},
        bad_case{"units_a_word", card("UNITS", "metric"),
                 "Error: Project card UNITS gives metric; the card takes a whole number.\n"},
        // A replacement key above the REPLACE cards is not filled in: it was taken as 0.
        bad_case{"replacement_key_above_the_replace_cards",
                 both(card("MIXING_LAYER_DEPTH", "[M]"),
                      both(named_file("REPLACE_PARAMS", "r.in", "1\n[M] %lf\n"),
                           named_file("REPLACE_VALS", "v.in", "0.1\n"))),
                 "Error: Project card MIXING_LAYER_DEPTH on line 26 of the project file p.prj holds the replacement "
                 "key [M], which was not filled in: keys are filled in only on the lines after the REPLACE_PARAMS and "
                 "REPLACE_VALS cards, so those cards must come first.\n"},
        bad_case{"replacement_key_in_a_file_name_above_the_replace_cards",
                 both(card("SUMMARY", "p[RUN].sum"),
                      both(named_file("REPLACE_PARAMS", "r.in", "1\n[RUN] %d\n"),
                           named_file("REPLACE_VALS", "v.in", "7\n"))),
                 "Error: Project card SUMMARY on line 24 of the project file p.prj holds the replacement key [RUN], "
                 "which was not filled in: keys are filled in only on the lines after the REPLACE_PARAMS and "
                 "REPLACE_VALS cards, so those cards must come first.\n"},
        // nan and inf, on cards whose range is any finite number.
        bad_case{"event_min_q_nan", card("EVENT_MIN_Q", "nan"),
                 std::string("Error: Project card EVENT_MIN_Q") + words_line + "nan" + not_finite},
        bad_case{"event_min_q_inf", card("EVENT_MIN_Q", "inf"),
                 std::string("Error: Project card EVENT_MIN_Q") + words_line + "inf" + not_finite},
        bad_case{"snow_pxtemp_nan", card("SNOW_PXTEMP", "nan"),
                 std::string("Error: Project card SNOW_PXTEMP") + words_line + "nan" + not_finite},
        bad_case{"cfgi_index_minus_inf", card("CFGI_INDEX", "-inf"),
                 std::string("Error: Project card CFGI_INDEX") + words_line + "-inf" + not_finite},
        bad_case{"hmet_xcoord_gage_nan", card("HMET_XCOORD_GAGE", "NaN"),
                 std::string("Error: Project card HMET_XCOORD_GAGE") + words_line + "NaN" + not_finite},
        // A value out of range is quoted whole, never rounded into the range.
        bad_case{"sed_porosity_just_above_1", card("SED_POROSITY", "1.000001"),
                 "Error: Project card SED_POROSITY gives 1.000001; the bed porosity must be a number from 0 up to, "
                 "but not including, 1.\n"},
        bad_case{"gmt_far_beyond_a_day", card("GMT", "1e300"),
                 "Error: Project card GMT gives 1e+300; the time offset must be a number of hours from -24 to "
                 "24.\n"},
        bad_case{"culvert_of_diameter_minus_1", strip_culvert_edit("DIAMETER 0.4", "DIAMETER -1"),
                 "Error in the channel input file c.chn: link 2, structure element 1: DIAMETER is -1; it must be a "
                 "number of m above 0.\n"},
        // A byte-order mark or commas in a rain-gauge file or a map, named as such.
        bad_case{"gauge_file_with_a_byte_order_mark", change("p.gag", "EVENT", "\xEF\xBB\xBF" "EVENT"),
                 "\nERROR: the precipitation file p.gag begins with a UTF-8 byte-order mark (the bytes EF BB BF) on "
                 "line 1, which an editor writes when it saves \"UTF-8 with BOM\"; save the file as plain UTF-8 or "
                 "ASCII.\n"},
        bad_case{"gauge_coordinates_separated_by_commas", change("p.gag", "COORD 1010 1020", "COORD 1010,1020,"),
                 "\nERROR: the COORD card of gauge 1 of the event entitled:\n   \"test storm\"\non line 4 of the "
                 "precipitation file p.gag reads \"COORD 1010,1020, \"west gauge\"\", not x and y as numbers.\n"
                 "Its values are separated by commas (a file saved as CSV): separate them with blanks.\n"},
        bad_case{"map_with_a_byte_order_mark", change("k.map", "north", "\xEF\xBB\xBF" "north"),
                 "Error: Map k.map begins with a UTF-8 byte-order mark (the bytes EF BB BF) on line 1, which an editor "
                 "writes when it saves \"UTF-8 with BOM\"; save the map as plain UTF-8 or ASCII.\n"}),
    [](const testing::TestParamInfo<bad_case>& i) { return std::string(i.param.name); });

// What changes a method by its absence, or puts the rain in the wrong place, runs on but is named
// among the summary's warnings.
TEST(BadProject, QuietMistakesAreNamedAmongTheSummarysWarnings) {
  // These projects finish with status 0, so they cannot be rows of bad_case, whose test expects a
  // stop. The warning is looked for in the summary file and not in the console output.
  const struct {
    const char* name;
    std::function<void(project_files&)> mutate;
    const char* warning;
  } cases[] = {
      {"misspelled Thiessen card", change("p.prj", "RAIN_THIESSEN", "RAIN_THEISSEN"),
       "-Unknown card RAIN_THEISSEN in the project file was ignored (a misspelled card leaves its method at the "
       "default).\n"},
      {"gauge in longitude and latitude", change("p.gag", "COORD 1030 1010", "COORD -105.2 40.1"),
       "-The rain gauge 2 of event \"test storm\" at (-105.2, 40.1) lies more than three grid widths outside the "
       "grid; are its coordinates in the grid's system?\n"},
      {"more gauge records than NRPDS", change("p.gag", "NRPDS 3", "NRPDS 2"),
       "-The rain event \"test storm\" of the precipitation file p.gag declares NRPDS 2 records, but 3 follow it; the "
       "records beyond the count were passed over.\n"},
      {"a decimal comma", card("RETENTION", "2,5"),
       "-Project card RETENTION on line 26 of the project file gives more than the one value it takes (\"2,5\"); only "
       "the first, 2, was taken (a decimal comma separates values: write a point).\n"},
      {"a flag given a value", change("p.prj", "RAIN_THIESSEN\n", "RAIN_THIESSEN 0\n"),
       "-Project card RAIN_THIESSEN on line 17 of the project file takes no value; \"0\" was ignored and the card "
       "acts as it does alone (to leave its option off, leave the card out).\n"},
      {"a file name with a blank", card("OUTLET_HYDRO", "my run.hyd"),
       "-Project card OUTLET_HYDRO on line 25 of the project file gives more than the one name it takes (\"my "
       "run.hyd\"); only the first, my, was taken (write a name that holds blanks or commas in double quotes).\n"},
      // A line of words in the channel file may be a note; a misspelt card before values is refused.
      {"word alone in the channel file", strip_network_edit("BOTTOM_WIDTH 2\nBANKFULL_DEPTH 1\nSIDE_SLOPE 1.5\nNODE 2",
                                                           "BOTTOM_WIDTH 2\nBANKFULLDEPTH\nSIDE_SLOPE 1.5\nNODE 2"),
       "-Unknown card BANKFULLDEPTH on line 18 of the channel input file c.chn was ignored (a misspelled card leaves "
       "its value at the default).\n"},
  };
  for (const auto& c : cases) {
    // A new folder for each case. In a shared one, a run that wrote no summary would be judged by
    // the p.sum of the case before it.
    scratch_dir dir;
    project_files files = good_project();
    // Must come after the scratch folder is set up, because the strip cases write their grid files
    // into the current folder while they change the project.
    c.mutate(files);
    write_project(files);
    int status = -1;
    const std::string out = pluvo_test::run_bounded(std::string(PLUVO_BINARY) + " p.prj 2>&1", status);
    EXPECT_EQ(status, 0) << c.name << "\n" << out;
    // Every project here has its summary in p.sum, the strip included, since strip_channel renames
    // it.
    const std::string summary = read_file("p.sum");
    EXPECT_NE(summary.find(c.warning), std::string::npos) << c.name << "\n" << summary;
    // The summary must not list a warning and also state that there are none.
    EXPECT_EQ(summary.find("No Warnings."), std::string::npos) << c.name;
    // A run that goes on to the end writes its outputs, so this is where an input overwritten
    // during the simulation would show.
    for (const auto& [name, text] : files) EXPECT_EQ(read_file(name), text) << c.name << ": " << name << " was changed";
  }
}

// A reader that stops the run with its own text writes it to the console and to the run summary
// already open, in one piece, with exit status 1.
TEST(BadProject, AReadersStopMessageReachesTheSummary) {
  // A change and the text that must arrive in two places. The name is only for the failure
  // messages, as these cases share one test.
  struct stop_case {
    const char* name;
    std::function<void(project_files&)> mutate;
    const char* message;
  };
  // The grid size case follows from the mask's header: north 1030 less south 1000 over 3 rows
  // gives 10 m, against 11 on the card, both printed with four decimals. The gauge case ends at
  // "between 1 and ", which leaves the upper limit out of the test.
  const stop_case cases[] = {
      {"grid size", card("GRIDSIZE", "11"),
       "\nThe grid size specified in the project file: 11.0000 m differs from\n"
       "the north-south dimension of the raster grid cells 10.0000 m as calculated\n"
       "from the WATERSHED_MASK header.  Check your data to make sure they agree.\n"
       "PLUVO terminating.\n\n"},
      {"gauge count", change("p.gag", "NRGAG 2", "NRGAG 0"),
       "\nERROR: the NRGAG card of the event entitled:\n   \"test storm\"\n"
       "in the precipitation file p.gag gives 0; it must lie between 1 and "},
  };
  for (const stop_case& c : cases) {
    // Made anew in each round, so that the p.sum searched below can only come from this run.
    scratch_dir dir;
    project_files files = good_project();
    c.mutate(files);
    for (const auto& [name, text] : files) write_file(name, text);
    int status = -1;
    // Standard error is thrown away here, while the other runs join it to the output. The message
    // must therefore arrive on standard output.
    const std::string out = run_command(std::string(PLUVO_BINARY) + " p.prj 2>/dev/null", status);
    EXPECT_EQ(status, 1) << c.name << "\n" << out;
    // The text runs over several lines and is searched for as one string, so a message printed
    // with other output between its parts does not pass.
    EXPECT_NE(out.find(c.message), std::string::npos) << c.name << "\n" << out;
    // The same search in the summary. It needs the summary to be open already when the reader
    // stops and its text to be written out before the program ends with status 1.
    EXPECT_NE(read_file("p.sum").find(c.message), std::string::npos) << c.name << "\n" << read_file("p.sum");
  }
}

}  // namespace
