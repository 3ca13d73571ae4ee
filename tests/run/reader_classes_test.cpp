// Bad input to the stream, pipe, groundwater, weather and soil-column readers, one row for each
// kind of fault, run through the built program on the strip watershed: each run stops with exit
// status 1 and a message naming the file or card at fault, and leaves every input as it was. Each
// run is held to 1 GB and 60 s; the rows that crashed run under the sanitizers with the rest.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "channel/strip_channel.hpp"
#include "groundwater/aquifer_strip.hpp"
#include "run/whole_project.hpp"
#include "soil/long_term_project.hpp"
#include "soil/richards_column_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using pluvo_test::read_file;
using pluvo_test::run_command;
using pluvo_test::scratch_dir;
using pluvo_test::write_file;

// Only the first occurrence changes, so from must be long enough to pick out the right place. If
// it is absent the test is marked as failed and the text comes back unchanged; without that, a
// changed fixture would turn a row into a run on sound input.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at == std::string::npos) ADD_FAILURE() << from << " is not in " << text;
  else text.replace(at, from.size(), to);
  return text;
}

// Changes the first occurrence of from in a file already written.
void edit(const char* file, const std::string& from, const std::string& to) {
  // The file must exist already, so a row calls this after the function that writes its project.
  write_file(file, replaced(read_file(file), from, to));
}

// The strip's stream network with an outlet link of two computational nodes, as routing needs.
std::string routed_network() {
  // The appended NODE 3 belongs to link 2 only because that link's block ends the network text.
  // The count and the extra node go together: NODES 3 promises the node that the last two lines
  // supply.
  return replaced(pluvo_test::strip_network, "LINK 2\nTRAPEZOID\nDX 10\nNODES 2\n", "LINK 2\nTRAPEZOID\nDX 10\nNODES 3\n") +
         "NODE 3\nELEV 9.6\n";
}

// The strip with its two-link stream network; returns the cards.
std::string channel_strip(const std::string& network = routed_network(),
                          const std::string& stream = pluvo_test::strip_stream) {
  // The files go into the current folder, while the cards are only returned: the caller puts the
  // PLUVOPROJECT line before them and writes w.prj. That lets a row still change a card after the
  // input files are in place.
  pluvo_test::write_strip_grid();
  write_file("c.chn", network);
  write_file("c.stm", stream);
  return pluvo_test::strip_cards() + "CHAN_EXPLIC\nCHANNEL_INPUT c.chn\nSTREAM_CELL c.stm\n";
}

// The strip's storm sewer (two inlets into a junction that drains into the outlet stream).
const char* strip_sewer =
    "SJUNC 1 10.2 10.10 1 10 2 1 0 0\nSJUNC 2 10.1 10.05 1 2 2 2 0.6 0.5\nSJUNC 3 10.05 10.0 1 999 2 1 0 0\n"
    "CONNECT 1 1 2\nCONNECT 2 2 3\n"
    "SLINK 1 1\nNODE 1 10.2 10.10 0 0 2 1 0 0\nNODE 2 10.1 10.05 0 0 2 2 0 0\nPIPE 1 1 0.3 0 0.005 0.013 10 0 0 0\n"
    "SLINK 2 1\nNODE 1 10.1 10.05 0 0 2 2 0 0\nNODE 2 10.05 10.0 0 0 2 3 0 0\nPIPE 1 1 0.3 0 0.005 0.013 10 0 0 0\n";

std::string sewer_strip() {
  const std::string cards = channel_strip();
  write_file("s.sl", strip_sewer);
  return cards + "STORM_SEWER s.sl\n";
}

// The same sewer with its second pipe leaky, so that its cells come from the grid-pipe file.
std::string leaky_sewer_strip() {
  // The whole block of superlink 2 is replaced because both superlinks have the same PIPE line,
  // and a search for that line alone would change superlink 1.
  const std::string cards = sewer_strip();
  edit("s.sl", "SLINK 2 1\nNODE 1 10.1 10.05 0 0 2 2 0 0\nNODE 2 10.05 10.0 0 0 2 3 0 0\nPIPE 1 1 0.3 0 0.005 0.013 10 0 0 0\n",
       "SLINK 2 1\nNODE 1 10.1 10.05 0 0 2 2 0 0\nNODE 2 10.05 10.0 0 0 2 3 0 0\nPIPE 1 1 0.3 0 0.005 0.013 10 0.5 10 1\n");
  write_file("s.gpi", "GRIDPIPEFILE\nPIPECELLS 1\nCELLIJ 2 2\nNUMPIPES 1\nSPIPE 2 1 100\n");
  return cards + "GRID_PIPE s.gpi\n";
}

// The strip as a continuous run over two days of KAL weather with redistribution soils.
std::string long_term_strip() {
  // Two days are the least the rows need: weather_day_0 edits the first record of 2 June. The
  // storms and maps are written here too, so rows that alter met.kal do it after this call.
  pluvo_test::write_strip_grid();
  pluvo_test::write_long_term_inputs(2);
  return pluvo_test::long_term_cards(pluvo_test::redistribution_soil("0.2"));
}

// write_aquifer_strip both writes the aquifer's files and returns its cards, so calling it is what
// puts gwb.map in the folder for a row to edit.
std::string aquifer_strip() {
  pluvo_test::write_strip_grid();
  return pluvo_test::strip_cards() + pluvo_test::write_aquifer_strip();
}

// The rows find the first soil layer in soil.tab by the text "0.3 10 0.4 20": thickness 10 cm,
// pore-size index 0.4 and bubbling head 20 cm. Other arguments to brooks_soil_table may change
// that text, and edit() would then report it missing.
std::string richards_strip() {
  pluvo_test::write_strip_grid();
  write_file("one.map", pluvo_test::strip_map("1"));
  write_file("soil.tab", pluvo_test::brooks_soil_table(0.2, 5.0));
  return pluvo_test::strip_cards() +
         "INF_RICHARDS\nRICHARDS_C_OPTION brooks\nRICHARDS_K_OPTION arithmetic\nRICHARDS_UPPER_OPTION average\n"
         "SOIL_TYPE_MAP one.map\nSOIL_LAYER_INPUT_FILE soil.tab\n";
}

// One row of the table. Its project function runs inside the test, once the scratch folder exists,
// and not while the table is built.
struct reader_case {
  // Becomes the end of the test's name, so GoogleTest needs it unique and made of letters, digits
  // and underscores.
  const char* name;
  std::function<std::string()> project;  // writes the inputs, returns the cards of w.prj
  // Searched for anywhere in the output, so it may stop before the end of the real message where
  // the rest is not to be pinned down.
  std::string message;
};

// GoogleTest prints a parameter through this operator; without it a failing row would be shown as
// raw bytes.
std::ostream& operator<<(std::ostream& o, const reader_case& c) { return o << c.name; }

// Every file of the scratch folder, with its bytes.
std::map<std::string, std::string> inputs_here() {
  // Paths are relative to the current folder, so this works only while a scratch_dir is in place,
  // and the names can be passed straight back to read_file.
  std::map<std::string, std::string> files;
  for (const auto& f : fs::recursive_directory_iterator("."))
    if (f.is_regular_file()) files[f.path().string()] = read_file(f.path().string());
  return files;
}

// The instantiated suite is called Classes/BadReaderInput, so the plain TESTs named BadReaderInput
// can stand beside it without using this fixture class.
class BadReaderInput : public ::testing::TestWithParam<reader_case> {};

// Builds the broken project, records every file, runs the program and then checks the message, the
// exit status and the bytes. The checks do not stop at the first failure, so one run shows
// everything that went wrong.
TEST_P(BadReaderInput, StopsWithItsMessageAndLeavesEveryInputAsItWas) {
  const reader_case& c = GetParam();
  scratch_dir dir;
  // c.project() is evaluated before write_file runs, so the other inputs are on disk when w.prj is
  // written.
  write_file("w.prj", "PLUVOPROJECT\n" + c.project());
  // Taken after the last input is written and before the program starts, so w.prj is covered as
  // well. Files the run creates are not in the map and are not compared.
  const auto before = inputs_here();
  int status = -1;
  // The redirection merges the error stream into out, so a message is found whichever stream it
  // was sent to.
  const std::string out = pluvo_test::run_bounded(std::string(PLUVO_BINARY) + " w.prj 2>&1", status);
  EXPECT_NE(out.find(c.message), std::string::npos) << out;
  EXPECT_EQ(status, 1) << out;
  for (const auto& [name, text] : before) EXPECT_EQ(read_file(name), text) << name << " was changed";
}

// The projects the rows below break run clean as written.
TEST(BadReaderInput, TheFixturesRunClean) {
  // channel_strip is wrapped in a lambda because default arguments are lost when a function is
  // stored in std::function; the other two take no arguments and are stored directly.
  const std::function<std::string()> projects[] = {[] { return channel_strip(); }, sewer_strip, long_term_strip};
  for (const auto& project : projects) {
    scratch_dir dir;
    write_file("w.prj", "PLUVOPROJECT\n" + project());
    int status = -1;
    const std::string out = run_command(std::string(PLUVO_BINARY) + " w.prj 2>&1", status);
    EXPECT_EQ(status, 0) << out;
  }
}

// Each row takes a working project and breaks one thing in it, so the message can be tied to that
// one change. Line numbers, limits and values in the messages follow from the fixture texts, and a
// change to a fixture may need the same change here. Cards are altered in the returned string with
// replaced(), files on disk with edit() or write_file().
INSTANTIATE_TEST_SUITE_P(
    Classes, BadReaderInput,
    ::testing::Values(
        // Crashes.
        reader_case{"channel_file_of_another_kind",
                    [] { return channel_strip(replaced(routed_network(), "PLUVO_CHAN\n", "CHANNELS\n")); },
                    "Error: The channel input file c.chn must begin with PLUVO_CHAN; its first line is \"CHANNELS\".\n"},
        reader_case{"redistribution_without_porosity",
                    [] { return replaced(long_term_strip(), "POROSITY p.map\n", ""); },
                    "Error: The soil porosity file is needed but no card POROSITY names it.\n"},
        reader_case{"redistribution_without_conductivity",
                    [] { return replaced(long_term_strip(), "CONDUCTIVITY k.map\n", ""); },
                    "Error: The Ks file is needed but no card CONDUCTIVITY names it.\n"},
        // Counts checked before memory is taken.
        reader_case{"break_point_pairs_of_a_billion",
                    [] {
                      // The limit of 8 in the message is the number of lines after NPAIRS:
                      // NUM_INTERP, the three X1 lines and the four lines left of the network, the
                      // last two being NODE 3 and ELEV 9.6.
                      return channel_strip(replaced(
                          routed_network(), "LINK 2\nTRAPEZOID\nDX 10\nNODES 3\nMANNINGS_N 0.04\nNODE 1\nELEV 9.9\nXSEC\nBOTTOM_WIDTH 2\nBANKFULL_DEPTH 1\nSIDE_SLOPE 1.5\n",
                          "LINK 2\nBREAKPOINT\nDX 10\nNODES 2\nMANNINGS_N 0.04\nNODE 1\nELEV 9.9\nXSEC\nNPAIRS 1000000000\nNUM_INTERP 10\n"
                          "X1 0 10.5\nX1 1 9.5\nX1 2 10.5\n"));
                    },
                    "Error in the channel input file c.chn: NPAIRS 1000000000 of link 2 (line 32) is above 8, the lines "
                    "that follow it.\n"},
        reader_case{"break_point_interpolation_of_a_billion",
                    [] {
                      return channel_strip(replaced(
                          routed_network(), "LINK 2\nTRAPEZOID\nDX 10\nNODES 3\nMANNINGS_N 0.04\nNODE 1\nELEV 9.9\nXSEC\nBOTTOM_WIDTH 2\nBANKFULL_DEPTH 1\nSIDE_SLOPE 1.5\n",
                          "LINK 2\nBREAKPOINT\nDX 10\nNODES 2\nMANNINGS_N 0.04\nNODE 1\nELEV 9.9\nXSEC\nNPAIRS 3\nNUM_INTERP 1000000000\n"
                          "X1 0 10.5\nX1 1 9.5\nX1 2 10.5\n"));
                    },
                    "Error in the channel input file c.chn: NUM_INTERP 1000000000 of link 2 (line 33) is outside "
                    "1..30000.\n"},
        reader_case{"superlink_of_a_billion_pipes",
                    [] {
                      const std::string cards = sewer_strip();
                      // The limit of 2 comes from the two PIPE lines in the whole file, not from
                      // the one PIPE line of this superlink.
                      edit("s.sl", "SLINK 1 1\n", "SLINK 1 1000000000\n");
                      return cards;
                    },
                    "Error: pipe count 1000000000 on line 6 of s.sl is outside 1..2 (the PIPE lines of the file).\n"},
        reader_case{"grid_pipe_cells_of_a_billion",
                    [] {
                      const std::string cards = leaky_sewer_strip();
                      // The upper limit of 6 equals the number of cells in the strip, two rows of
                      // three.
                      edit("s.gpi", "PIPECELLS 1", "PIPECELLS 1000000000");
                      return cards;
                    },
                    "Error: PIPECELLS 1000000000 on line 2 of s.gpi is outside 1..6.\n"},
        reader_case{"grid_pipe_count_of_a_billion",
                    [] {
                      const std::string cards = leaky_sewer_strip();
                      // One SPIPE line follows, so 1 is the most that NUMPIPES may claim; 0 is
                      // allowed.
                      edit("s.gpi", "NUMPIPES 1", "NUMPIPES 1000000000");
                      return cards;
                    },
                    "Error: NUMPIPES 1000000000 on line 4 of s.gpi is outside 0..1 (the SPIPE lines of the file).\n"},
        reader_case{"richards_layer_of_ten_thousand_km",
                    [] {
                      const std::string cards = richards_strip();
                      edit("soil.tab", "0.3 10 0.4", "0.3 1e9 0.4");
                      return cards;
                    },
                    "Error: soil class 1 of the Richards soil table soil.tab has layers of 1e+09, 40 and 50 cm"},
        reader_case{"wells_of_the_integer_limit",
                    [] {
                      // The file lists one well, so reading fails at well 2, long before the
                      // claimed count is reached.
                      write_file("wells.loc", "2147483647\n1 2\n");
                      return aquifer_strip() + "OUT_WELL_LOCATION wells.loc\nGW_WELL_LEVEL wells.out\n";
                    },
                    "Error: the well location file wells.loc ends or is unreadable at well 2 of 2147483647\n"},
        // Soil-column values that hung the run or ended it on a flux that is not a number.
        reader_case{"richards_pore_size_index_minus_one",
                    [] {
                      const std::string cards = richards_strip();
                      // The search text starts at the thickness, so the first match is layer 1,
                      // the layer the message names.
                      edit("soil.tab", "10 0.4 20", "10 -1 20");
                      return cards;
                    },
                    "Error: layer 1 of soil class 1 of the Richards soil table soil.tab gives the pore-size index -1; "
                    "it must be from 0.01 to 10.\n"},
        reader_case{"richards_bubbling_head_0",
                    [] {
                      const std::string cards = richards_strip();
                      edit("soil.tab", "10 0.4 20", "10 0.4 0");
                      return cards;
                    },
                    "Error: layer 1 of soil class 1 of the Richards soil table soil.tab gives the bubbling head (cm) 0; "
                    "it must be above 0 and at most 10000 cm.\n"},
        // A hang: the weather clock would walk a billion years.
        reader_case{"weather_year_999999999",
                    [] {
                      const std::string cards = long_term_strip();
                      // The trailing space belongs to the search text and ends the hour field, so
                      // the match is hour 0 of 1 June, record 1.
                      edit("met.kal", "2020 6 1 0 ", "999999999 6 1 0 ");
                      return cards;
                    },
                    "Error: record 1 in hydrometeorological file met.kal is dated 999999999/6/1, which is not a real "
                    "date (years 1 to 9999).\n"},
        reader_case{"weather_month_13",
                    [] {
                      const std::string cards = long_term_strip();
                      // Hours count from 0 and records from 1, so hour 5 of the first day is
                      // record 6.
                      edit("met.kal", "2020 6 1 5 ", "2020 13 1 5 ");
                      return cards;
                    },
                    "Error: record 6 in hydrometeorological file met.kal is dated 2020/13/1, which is not a real date"},
        reader_case{"weather_day_0",
                    [] {
                      const std::string cards = long_term_strip();
                      // The first day fills records 1 to 24, so hour 0 of 2 June is record 25.
                      edit("met.kal", "2020 6 2 0 ", "2020 6 0 0 ");
                      return cards;
                    },
                    "Error: record 25 in hydrometeorological file met.kal is dated 2020/6/0, which is not a real date"},
        // Accepted and silently wrong.
        reader_case{"links_in_a_ring",
                    [] {
                      // Each link now names the other both downstream and upstream, so the two
                      // cards agree with each other; the ring shows only when the links are
                      // followed from one to the next.
                      return channel_strip(
                          replaced(routed_network(), "CONNECT 1 2 0\nCONNECT 2 0 1 1\n", "CONNECT 1 2 1 2\nCONNECT 2 1 1 1\n"));
                    },
                    "Error in the channel input file c.chn: the CONNECT cards send link 1 back into itself through its "
                    "downstream links"},
        reader_case{"grid_stream_file_without_its_first_word",
                    [] {
                      // With the first word gone, the line after it, "STREAMCELLS 4", moves to the
                      // top and is the one quoted.
                      return channel_strip(routed_network(),
                                           replaced(pluvo_test::strip_stream, "GRIDSTREAMFILE\n", ""));
                    },
                    "Error: The grid-stream file c.stm must begin with GRIDSTREAMFILE; its first line is \"STREAMCELLS "
                    "4\".\n"},
        reader_case{"mannings_n_nan",
                    [] {
                      // Every ordered comparison with a NaN is false, so a test of the form "below
                      // the minimum or above the maximum" lets it through. This row and the other
                      // nan rows keep the range checks from being written that way.
                      return channel_strip(replaced(routed_network(), "MANNINGS_N 0.04\n", "MANNINGS_N nan\n"));
                    },
                    "Error in the channel input file c.chn: MANNINGS_N nan of link 1 (line 13) is outside 1e-08..1.\n"},
        reader_case{"mannings_n_inf",
                    [] {
                      return channel_strip(replaced(routed_network(), "MANNINGS_N 0.04\n", "MANNINGS_N inf\n"));
                    },
                    "Error in the channel input file c.chn: MANNINGS_N inf of link 1 (line 13) is outside 1e-08..1.\n"},
        reader_case{"aquifer_conductivity_nan",
                    [] { return replaced(aquifer_strip(), "GW_UNIF_HYCOND 0.36", "GW_UNIF_HYCOND nan"); },
                    "Error: The groundwater hydraulic conductivity (cm/h) nan of cell 1 from card GW_UNIF_HYCOND is "
                    "outside the range 0 to 1e+06.\n"},
        reader_case{"aquifer_flux_inf",
                    [] {
                      const std::string cards = aquifer_strip();
                      // The cell changed to 6 is row 2, column 1 of the map, the same cell that
                      // the single row of flux.tab names, so the table's entry and the map agree
                      // and only the flux is at fault.
                      edit("gwb.map", "4 4 4\n1 1 1", "4 4 4\n6 1 1");
                      write_file("flux.tab", "1\n2 1 inf\n");
                      return cards + "GW_FLUXBOUNDTABLE flux.tab\n";
                    },
                    "Error: row 1 of the static flux table flux.tab gives a flux of inf m3/day; it must be a number "
                    "from -1e+09 to 1e+09.\n"},
        reader_case{"weather_radiation_nan",
                    [] {
                      const std::string cards = long_term_strip();
                      // Hour 3 is record 4. The long search text reaches as far as the radiation
                      // field, because a bare 0.0 could match somewhere else.
                      edit("met.kal", "2020 6 1 3 29.92 40 20 6 55 0.0 ", "2020 6 1 3 29.92 40 20 6 55 nan ");
                      return cards;
                    },
                    "Error: record 4 in hydrometeorological file met.kal gives direct radiation nan"},
        reader_case{"junction_of_minus_one_square_metre",
                    [] {
                      const std::string cards = sewer_strip();
                      // The space after the 1 makes sure that the whole plan area field is
                      // replaced.
                      edit("s.sl", "SJUNC 2 10.1 10.05 1 ", "SJUNC 2 10.1 10.05 -1 ");
                      return cards;
                    },
                    "Error: junction 2 on line 2 of s.sl gives ground 10.1 m, invert 10.05 m and plan area -1 m2"},
        reader_case{"superlink_joining_a_junction_to_itself",
                    [] {
                      const std::string cards = sewer_strip();
                      // Only the upstream end changes, from junction 2 to 3, which makes both ends
                      // the same.
                      edit("s.sl", "CONNECT 2 2 3\n", "CONNECT 2 3 3\n");
                      return cards;
                    },
                    "Error: superlink 2 on line 5 of s.sl joins junction 3 to itself"},
        reader_case{"weather_file_empty",
                    [] {
                      const std::string cards = long_term_strip();
                      // This has to follow long_term_strip(), which writes a full met.kal that
                      // would otherwise replace the empty one.
                      write_file("met.kal", "");
                      return cards;
                    },
                    "Error: The hydrometeorological file met.kal holds no weather record"},
        reader_case{"weather_ending_before_the_storms",
                    [] {
                      const std::string cards = long_term_strip();
                      const std::string day = pluvo_test::june_weather(1);
                      size_t end = 0;
                      // Each pass moves end just past the next line break. Four passes keep the
                      // records of hours 0 to 3, so the weather stops seven hours before the storm
                      // at 10:00.
                      for (int hour = 0; hour < 4; ++hour) end = day.find('\n', end) + 1;
                      write_file("met.kal", day.substr(0, end));
                      return cards;
                    },
                    "Error: The hydrometeorological file met.kal ends at 2020/6/1 hour 3, before the first storm of "
                    "storms.gag begins (2020/6/1 10:00)"},
        // Messages that misled.
        reader_case{"lake_starting_above_its_rating_curve",
                    [] {
                      // The curve covers elevations 10.0 to 10.1, while the lake starts at 10.15,
                      // so it is refused on its starting level.
                      return channel_strip(replaced(pluvo_test::strip_lake_network, "NUMPTS 2\n2 2 2 1\n",
                                                    "NUMPTS 2\n2 2 2 1\nNUMRATE 2\n10.0 0 0\n10.1 100 200\n"),
                                           pluvo_test::strip_lake_stream);
                    },
                    "Error in the channel input file c.chn: INITWSE 10.15 of lake 1 is outside the elevations 10..10.1 "
                    "of its rating curve (NUMRATE 2).\n"},
        reader_case{"lake_leaving_its_rating_curve",
                    [] {
                      // This curve spans 10.14 to 10.16 and so includes the start at 10.15; the
                      // fault is in the volumes, which cover only 1 to 3 m3. The volume in the
                      // message is computed by the program, so a change in the numerics can alter
                      // its digits.
                      return channel_strip(replaced(pluvo_test::strip_lake_network, "NUMPTS 2\n2 2 2 1\n",
                                                    "NUMPTS 2\n2 2 2 1\nNUMRATE 2\n10.14 1 200\n10.16 3 200\n"),
                                           pluvo_test::strip_lake_stream);
                    },
                    "Error: lake 1 of the channel input file c.chn holds 5.08312e-05 m3, outside the volumes 1..3 of its "
                    "rating curve (NUMRATE 2); the curve must cover every volume the lake reaches.\n"},
        reader_case{"grid_pipe_file_of_another_kind",
                    [] {
                      const std::string cards = leaky_sewer_strip();
                      edit("s.gpi", "GRIDPIPEFILE\n", "");
                      return cards;
                    },
                    "Error: The grid-pipe file s.gpi must begin with GRIDPIPEFILE; its first line is \"PIPECELLS 1\".\n"},
        reader_case{"grid_pipe_file_empty",
                    [] {
                      const std::string cards = leaky_sewer_strip();
                      // An empty file has no first line to quote, so the expected text ends at the
                      // missing word.
                      write_file("s.gpi", "");
                      return cards;
                    },
                    "Error: The grid-pipe file s.gpi must begin with GRIDPIPEFILE"},
        reader_case{"pipe_length_nan",
                    [] {
                      const std::string cards = sewer_strip();
                      edit("s.sl", "0.013 10 0 0 0\n", "0.013 nan 0 0 0\n");
                      return cards;
                    },
                    "Error: pipe 1 of superlink 1 on line 9 of s.sl gives nan; every number of a PIPE line must be "
                    "finite.\n"},
        // Inputs the clash check missed, and inputs named like a fixed output.
        reader_case{"outlet_hydrograph_over_the_channel_hotstart",
                    [] { return replaced(aquifer_strip(), "OUTLET_HYDRO w.hyd", "OUTLET_HYDRO h.lst"); },
                    "Error: Card OUTLET_HYDRO names the output file h.lst, which is also the input file h.lst of card "
                    "READ_CHAN_HOTSTART ("},
        reader_case{"summary_over_the_storm_sewer",
                    [] { return replaced(sewer_strip(), "SUMMARY w.sum", "SUMMARY s.sl"); },
                    "Error: Card SUMMARY names the output file s.sl, which is also the input file s.sl of card "
                    "STORM_SEWER ("},
        reader_case{"outlet_hydrograph_over_the_flux_table",
                    [] {
                      const std::string cards = aquifer_strip();
                      // The table must be a real file, so that the comparison after the run can
                      // show that the refused output did not overwrite it. The other rows of this
                      // group rest on the same check.
                      write_file("flux.tab", "0\n");
                      return replaced(cards, "OUTLET_HYDRO w.hyd", "OUTLET_HYDRO flux.tab") + "GW_FLUXBOUNDTABLE flux.tab\n";
                    },
                    "Error: Card OUTLET_HYDRO names the output file flux.tab, which is also the input file flux.tab of "
                    "card GW_FLUXBOUNDTABLE ("},
        reader_case{"stream_cells_named_like_a_fixed_output",
                    [] {
                      const std::string cards = channel_strip();
                      // No card asks for short_links.out: the program uses that name itself, so
                      // the message gives a description in brackets where a card name would stand.
                      write_file("short_links.out", pluvo_test::strip_stream);
                      return replaced(cards, "STREAM_CELL c.stm", "STREAM_CELL short_links.out");
                    },
                    "Error: Card (one-node link output) names the output file short_links.out, which is also the input "
                    "file short_links.out of card STREAM_CELL ("},
        reader_case{"sewer_named_like_the_superlink_log",
                    [] {
                      const std::string cards = sewer_strip();
                      // The sewer text is written again under the log's name and the card is
                      // pointed to it; s.sl stays in the folder, unused.
                      write_file("superlink_flows.out", strip_sewer);
                      return replaced(cards, "STORM_SEWER s.sl", "STORM_SEWER superlink_flows.out");
                    },
                    "Error: Card (superlink flow log) names the output file superlink_flows.out, which is also the "
                    "input file superlink_flows.out of card STORM_SEWER ("}),
    [](const testing::TestParamInfo<reader_case>& i) { return std::string(i.param.name); });

// A card read but without effect in this version is named once, in the console and the summary,
// and the run goes on; the file it names need not exist.
TEST(BadReaderInput, ACardWithoutEffectIsNamedOnce) {
  scratch_dir dir;
  pluvo_test::write_strip_grid();
  // no_such_file.map is never created, so exit status 0 also shows that the ignored card's file is
  // not needed.
  write_file("w.prj", "PLUVOPROJECT\n" + pluvo_test::strip_cards() + "INITIAL_DEPTH no_such_file.map\nDAILY_OUTPUT d.out\n");
  int status = -1;
  const std::string out = run_command(std::string(PLUVO_BINARY) + " w.prj 2>&1", status);
  EXPECT_EQ(status, 0) << out;
  for (const char* line :
       {"Warning: Card INITIAL_DEPTH (initial depth (OV_INIT_DEPTH gives the starting overland depth)) is read but has "
        "no effect in this version; it is ignored.\n",
        "Warning: Card DAILY_OUTPUT (daily output) is read but has no effect in this version; it is ignored.\n"}) {
    const size_t at = out.find(line);
    EXPECT_NE(at, std::string::npos) << out;
    // The second search starts one character after the first match, so it finds only a repeat. If
    // the line is missing, at + 1 wraps round to 0 and the whole text is searched again without a
    // match, so only the check above fails.
    EXPECT_EQ(out.find(line, at + 1), std::string::npos) << out;
    EXPECT_NE(read_file("w.sum").find(line), std::string::npos) << read_file("w.sum");
  }
}

}  // namespace
