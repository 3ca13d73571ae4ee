// Cards the run reads and will not act on: each is named once, on the console and in the summary,
// and the run goes on to its usual end, within 1 GB and 60 s.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "channel/strip_channel.hpp"
#include "groundwater/aquifer_strip.hpp"
#include "input/inert_cards.hpp"
#include "input/table_fixture.hpp"
#include "run/whole_project.hpp"
#include "soil/long_term_project.hpp"

namespace {

using pluvo_test::read_file;
using pluvo_test::run_command;
using pluvo_test::scratch_dir;
using pluvo_test::write_file;

// The strip under its ten minutes of uniform rain, with the caller's cards after its own.
std::string strip(const std::string& cards = "") {
  // The strip's grid is written under relative names, so a test must hold its scratch_dir before
  // it calls this or any helper built on it.
  pluvo_test::write_strip_grid();
  // The caller's cards come after the strip's own, which matters for cards where the later of two
  // decides. Nothing is put between the two parts, so each card the caller passes must end its own
  // line with a newline. A card that has to stand before one of the strip's own cannot come in
  // this way; the rain-file case edits the returned text instead.
  return pluvo_test::strip_cards() + cards;
}

// The strip with its routed two-link stream network; network_lines go into link 1.
std::string channel_strip(const std::string& cards = "", const std::string& network_lines = "") {
  // The fixture's network is edited as text before it is written, so the one c.chn on disk already
  // holds the extra lines.
  std::string network = pluvo_test::routed_strip_network();
  // The anchor must match the fixture's text exactly, both the node number and its elevation. If
  // the fixture changes, find returns npos and replace throws std::out_of_range, so the test fails
  // loudly instead of running without the extra lines.
  const std::string node = "NODE 2\nELEV 10.2\n";
  // The anchor is put back in front of the new lines, so they follow node 2 and nothing is lost.
  // With the pump case the text becomes NODE 2, ELEV 10.2, PUMPTO 2 1 TS pump_rate. With empty
  // network_lines the same 17 characters are written back and the network stays as the fixture
  // gave it.
  network.replace(network.find(node), node.size(), node + network_lines);
  write_file("c.chn", network);
  write_file("c.stm", pluvo_test::strip_stream);
  // CHAN_EXPLIC is the card that turns the streams on; unrouted_strip gives the same two files
  // without it. The file names here must match the two written above. The caller's cards come
  // last, so they follow the routing card.
  return strip("CHAN_EXPLIC\nCHANNEL_INPUT c.chn\nSTREAM_CELL c.stm\n" + cards);
}

// The strip with the nutrient object of one overland class.
std::string nutrient_strip(const std::string& cards) {
  // One class is declared and the heading line ends the file: no row of rates follows it. The
  // cases built on this helper expect status 0 and a warning for AQ_ENV, not an error about its
  // contents.
  write_file("w.aqe", "AQUATIC_ENV_TVX10\nOV_MAP w.msk\nNUM_IDS 1\nheading\n");
  // WATER_TEMP, CHAN_PH and AQ_ENV each bring a warning of their own in every project built here.
  // A card added to or taken from this line must be matched in nutrient_strip_warnings, or all the
  // nutrient cases fail together.
  return strip("WATER_TEMP 25\nCHAN_PH 7\nNUTRIENTS\nAQ_ENV w.aqe\n" + cards);
}

// Writing the file and naming it happen in one expression, so a case can create a card's map while
// it spells the card: "OV_POINT_SOURCE " + map("q.map", "0.001") writes q.map and gives
// "OV_POINT_SOURCE q.map". It must run inside the test's scratch directory, as the other helpers
// do.
std::string map(const char* name, const char* value) {
  write_file(name, pluvo_test::strip_map(value));
  return name;
}

// The lines of text that begin with the inert-card (or inert-table) warning, in order.
std::vector<std::string> warnings(const std::string& text) {
  // Repeated lines are kept as they come, not merged, so a card warned of twice gives two entries
  // and fails the comparison with the expected list.
  std::vector<std::string> found;
  // The position is at the start of a line on each pass: 0 first, then the character after the
  // next newline. When the text ends in a newline the position reaches text.size() and the loop
  // stops there.
  for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
    // The counts 14 and 15 are the lengths of the two prefixes, trailing space included, and must
    // change with them. Only the start of a line is compared, so the same words in the middle of a
    // line do not count, nor do warnings about other things. The kept text includes its newline,
    // which is why the expected strings end in one. On a last line without a newline the length
    // wraps to a huge number and substr takes the rest of the text.
    if (text.compare(at, 14, "Warning: Card ") == 0 || text.compare(at, 15, "Warning: Table ") == 0)
      found.push_back(text.substr(at, text.find('\n', at) + 1 - at));
    // Without this break a last line that has no newline would never end the loop: find gives
    // npos, npos + 1 wraps to 0, and the scan would start again from the top.
    if (text.find('\n', at) == std::string::npos) break;
  }
  // The result may be empty, which is what the cases with an empty expected list ask for.
  return found;
}

// The strip's stream files without a routing card, and the channel cards the caller gives.
std::string unrouted_strip(const std::string& cards) {
  // The network is the fixture's, unedited, so the missing routing card is the only thing that
  // keeps it from being used.
  write_file("c.chn", pluvo_test::routed_strip_network());
  write_file("c.stm", pluvo_test::strip_stream);
  // These two cards are themselves without effect here, so a case built on this helper must expect
  // a warning for each of them besides those for the cards it adds.
  return strip("CHANNEL_INPUT c.chn\nSTREAM_CELL c.stm\n" + cards);
}

// The strip with a mapping-table file holding the given tables of the index map land.idx.
std::string strip_with_tables(const std::string& tables, const std::string& cards = "") {
  // The index map is filled with 1, the same number as the single row that table() writes, so the
  // cells have a row to refer to.
  write_file("land.idx", pluvo_test::strip_map("1"));
  // The quoted name "Land use" ties the map to its tables: table() repeats it after each keyword,
  // and the two must be changed together. The tables are joined straight on, so each has to end
  // its last line itself.
  write_file("w.cmt", "PLUVO_INDEX_MAP_TABLES\nINDEX_MAP land.idx \"Land use\"\n" + tables);
  // The cards go after MAPPING_TABLE. A case gives the switch of a table here, as the INTERCEPTION
  // case does, or leaves it out to get the warning.
  return strip("MAPPING_TABLE w.cmt\n" + cards);
}

// The block is the keyword with the index map's name, a count of one, the heading line and the row
// of class 1. For table("INTERCEPTION", "2.0 0.5") the first line is INTERCEPTION "Land use" and
// the row carries 2.0 0.5. How many values belong in the row depends on the table, and the caller
// must give them all.
std::string table(const char* keyword, const char* values) {
  // The std::string around the keyword is needed: the + operator cannot join two character
  // pointers. The closing newline lets several blocks be added one after another, as the case with
  // four tables does.
  return std::string(keyword) + " \"Land use\"\nNUM_IDS 1\n    ID  Description\n" + pluvo_test::table_row(1, values) +
         "\n";
}

// This is the tail of a warning, from the space after the closing parenthesis of the card's
// description to the final newline. It is a plain character pointer, so each use wraps the text on
// its left in std::string before adding it.
const char* const without_routing =
    " has no effect without CHAN_EXPLIC (without a channel routing card no network is read and no stream carries "
    "water); it is ignored.\n";

// The warnings of the nutrient strip itself, after those before them and before those after: its
// kinetics compute no reactions, so their water temperature, the stream pH and the
// aquatic-environment rates move nothing.
std::vector<std::string> nutrient_strip_warnings(std::vector<std::string> before,
                                                 const std::vector<std::string>& after = {}) {
  // The list comes in by value, so it can be extended and returned without touching the caller's.
  // The order is that of the program's output, not of the project's cards. For the nutrient series
  // without streams it gives TOTAL_CHAN_N, OUT_ST_NO3, then WATER_TEMP, CHAN_PH and AQ_ENV: two
  // before and three from here, five lines in all.
  for (const char* kinetics :
       {"Warning: Card WATER_TEMP (water temperature) has no effect without SOIL_EROSION (the nutrient kinetics, "
        "which take it too, compute no reactions); it is ignored.\n",
        "Warning: Card CHAN_PH (stream pH (the nutrient kinetics compute no reactions)) is read but has no effect in "
        "this version; it is ignored.\n",
        "Warning: Card AQ_ENV (aquatic-environment rates (the nutrient kinetics compute no reactions)) is read but "
        "has no effect in this version; it is ignored.\n"})
    before.push_back(kinetics);
  // Which argument a case uses depends on where the program prints its warnings. The starting
  // concentrations and the overland maps come after the kinetics: two concentration cards on dry
  // land make five lines, three map cards make six.
  before.insert(before.end(), after.begin(), after.end());
  return before;
}

// The tail is the same whether the concentration comes from a number or from a map, so the case
// with OV_INIT_NO3 50 and an OV_INIT_CBOD map uses it for both. As with without_routing, the text
// on its left has to be a std::string.
const char* const on_dry_land =
    " while every cell starts dry (it is a concentration of the water on the land, and the land starts with none; "
    "OV_INIT_DEPTH gives a starting depth); it is ignored.\n";

// One project and all the warnings it should bring. A case with an empty list is as strict as the
// others: it fails on the first card or table warning.
struct inert_case {
  // It becomes part of the test's name through the last argument of the instantiation, so
  // GoogleTest accepts only letters, digits and underscores in it, and no two cases may share one.
  const char* name;
  // It is a function and not a ready string because the cases are built when the tests are
  // registered, before any scratch directory exists. The files have to be written when the test
  // body calls it.
  std::function<std::string()> project;  // writes the inputs, returns the cards of w.prj
  // Each entry is a whole line with its newline, in the form warnings() returns. The order is that
  // of the output, which need not be the order of the cards in the project.
  std::vector<std::string> expected;     // the warnings, byte for byte, in order
};

// GoogleTest prints a parameter through this operator; without it a failure would show the bytes
// of the struct. It has to stay in the namespace of inert_case to be found by argument-dependent
// lookup.
std::ostream& operator<<(std::ostream& o, const inert_case& c) { return o << c.name; }

// The fixture holds no state. Each case makes its own directory in the test body, so the cases do
// not depend on the order they run in.
class InertCards : public testing::TestWithParam<inert_case> {};

// The built program is run on a project file and judged from outside, by its exit status, its
// console text and the files it leaves. That way reading the cards, warning about them and running
// to the end are tested together.
TEST_P(InertCards, AreNamedOnceAndTheRunGoesOn) {
  // This must come before c.project(), which writes its input files under relative names.
  scratch_dir dir;
  const inert_case& c = GetParam();
  // The call to c.project() does two things here: it puts the case's input files on disk and
  // returns the cards. Both must be done before the program starts.
  write_file("w.prj", "PLUVOPROJECT\n" + c.project());
  // The starting value is not 0, so a status that is never set cannot pass for a good run.
  int status = -1;
  // Redirecting standard error puts both streams in one string, so a warning is found on whichever
  // of them it is printed. The same string is attached to the checks below to show what the
  // program said.
  const std::string out = pluvo_test::run_bounded(std::string(PLUVO_BINARY) + " w.prj 2>&1", status);
  EXPECT_EQ(status, 0) << out;
  // Comparing the whole lists catches a missing warning, an extra one, a repeated one, a changed
  // word and a changed order at once.
  EXPECT_EQ(warnings(out), c.expected) << out;
  // The summary is held to the same list as the console, so the two must agree in wording and
  // order as well as in which cards they name.
  EXPECT_EQ(warnings(read_file("w.sum")), c.expected);
  // A single newline is enough: the check asks that the hydrograph has a line, not what discharge
  // it holds.
  EXPECT_NE(read_file("w.hyd").find("\n"), std::string::npos) << "the run wrote no hydrograph";
}

// The snow maps of an event run are passed over as the warning says: none is written.
TEST(InertSnowMaps, AnEventRunWritesNone) {
  // The folder below is created under a relative name, so the scratch directory has to come first.
  scratch_dir dir;
  // The folder is made beforehand for two reasons: is_empty throws on a path that does not exist,
  // and a run that did write snow maps would have a place to put them.
  std::filesystem::create_directories("snow");
  // All three cards name the same folder, so one look at it covers the three kinds of map.
  // LONG_TERM is left out, which makes this an event run.
  write_file("w.prj", "PLUVOPROJECT\n" + strip("SNOW_SWE_FILE snow\nSNOW_SD_FILE snow\nSNOW_TEMP snow\n"));
  int status = -1;
  const std::string out = run_command(std::string(PLUVO_BINARY) + " w.prj 2>&1", status);
  // An empty folder means something only after a complete run, since a run that stopped early
  // would leave it empty too.
  EXPECT_EQ(status, 0) << out;
  EXPECT_TRUE(std::filesystem::is_empty("snow"));
}

// A stream sediment series without sediment in the streams is not written: it would be a header
// with no records.
TEST(InertChannelSediment, WritesNoSeries) {
  // The series would be written under a relative name, so both the run and the look for the file
  // belong in this directory.
  scratch_dir dir;
  // The streams are routed here, so SOIL_EROSION is the one condition of the card that is not met.
  // The parameterised case with the same card checks the wording of the warning; this test checks
  // the disk.
  write_file("w.prj", "PLUVOPROJECT\n" + channel_strip("CHAN_SED_FLUX sed.chn\n"));
  int status = -1;
  const std::string out = run_command(std::string(PLUVO_BINARY) + " w.prj 2>&1", status);
  EXPECT_EQ(status, 0) << out;
  // The file must be absent altogether: one that is there but empty fails as well.
  EXPECT_FALSE(std::filesystem::exists("sed.chn"));
}

// Expected lists follow the program's order and name a card once however often it is given. In
// recognised_cards_without_an_effect the project gives ZELPS_WAVES, LAKES_MASK, RADAR_INTENSITY
// and ZELPS_WAVES again, and the warnings are for RADAR_INTENSITY, LAKES_MASK and ZELPS_WAVES,
// three lines for four. When a case is added, take the order from the output and not from its
// cards.
INSTANTIATE_TEST_SUITE_P(
    ByClass, InertCards,
    testing::Values(
        inert_case{"a_project_that_uses_every_card", [] { return strip(); }, {}},
        inert_case{"a_card_no_process_uses",
                   [] { return strip("HMET_LAPSE_RATE -6.5\nUNIF_AREA_REDUCTION 0.2\nXWIN_WIDTH 800\n"); },
                   {"Warning: Card HMET_LAPSE_RATE (station lapse rate) is read but has no effect in this version; it "
                    "is ignored.\n",
                    "Warning: Card UNIF_AREA_REDUCTION (uniform area reduction (AREA_REDUCTION gives the reduction)) "
                    "is read but has no effect in this version; it is ignored.\n",
                    "Warning: Card XWIN_WIDTH (window display) is read but has no effect in this version; it is "
                    "ignored.\n"}},
        inert_case{"recognised_cards_without_an_effect",
                   [] { return strip("ZELPS_WAVES 3\nLAKES_MASK l.msk\nRADAR_INTENSITY 1\nZELPS_WAVES 4\n"); },
                   {"Warning: Card RADAR_INTENSITY (radar intensity (radar grids come through the rain-gauge file)) is "
                    "read but has no effect in this version; it is ignored.\n",
                    "Warning: Card LAKES_MASK (lake mask (lakes are links of the channel input file or overland "
                    "lakes)) is read but has no effect in this version; it is ignored.\n",
                    "Warning: Card ZELPS_WAVES (melt waves) is read but has no effect in this version; it is "
                    "ignored.\n"}},
        inert_case{"a_coupling_file_nothing_reads",
                   [] { return strip("ET_DEMAND_FROM_OMBA et.asc\n"); },
                   {"Warning: Card ET_DEMAND_FROM_OMBA (OMBA evapotranspiration demand) is read but has no effect in "
                    "this version; it is ignored.\n"}},
        inert_case{"point_sources_without_overland_transport",
                   [] { return strip("OV_POINT_SOURCE " + map("q.map", "0.001") + "\n"); },
                   {"Warning: Card OV_POINT_SOURCE (overland point sources) has no effect without OV_CON_TRANS; it is "
                    "ignored.\n"}},
        inert_case{"concentration_maps_without_overland_transport", [] { return strip("OV_CON_MAP conc\n"); },
                   {"Warning: Card OV_CON_MAP (overland concentration maps) has no effect without OV_CON_TRANS; it is "
                    "ignored.\n"}},
        inert_case{"every_contaminants_outputs_without_overland_transport",
                   [] { return strip("ALL_CONTAM_OUTPUT\n"); },
                   {"Warning: Card ALL_CONTAM_OUTPUT (maps and stream series of every named contaminant) has no "
                    "effect without OV_CON_TRANS; it is ignored.\n"}},
        inert_case{"groundwater_outputs_without_groundwater",
                   [] { return strip("GW_OUTPUT heads\nGW_WELL_LEVEL wells.out\n"); },
                   {"Warning: Card GW_OUTPUT (groundwater head maps) has no effect without GW_SIMULATION; it is "
                    "ignored.\n",
                    "Warning: Card GW_WELL_LEVEL (well levels) has no effect without GW_SIMULATION; it is ignored.\n"}},
        inert_case{"groundwater_outputs_with_groundwater",
                   [] {
                     // The folder is there before the run because GW_OUTPUT is expected to be in
                     // effect in this case and needs somewhere to write its maps.
                     std::filesystem::create_directories("heads");
                     // This is the counterpart of the case before it: the same GW_OUTPUT card, now
                     // after the cards of an aquifer, must bring no warning. A check that warned
                     // of the card regardless of its condition would pass there and fail here.
                     return strip(pluvo_test::write_aquifer_strip() + "GW_OUTPUT heads\n");
                   },
                   {}},
        inert_case{"sediment_outputs_without_erosion",
                   [] { return strip("MAX_SED_FLUX sed\nOUTLET_SED_FLUX w.sed\n"); },
                   {"Warning: Card MAX_SED_FLUX (sediment flux maps) has no effect without SOIL_EROSION; it is "
                    "ignored.\n",
                    "Warning: Card OUTLET_SED_FLUX (outlet sediment) has no effect without SOIL_EROSION; it is "
                    "ignored.\n"}},
        inert_case{"snow_depth_maps_in_a_dataset", [] { return strip("MAP_TYPE 1\nSNOW_SD_FILE sd.dat\n"); },
                   {"Warning: Card SNOW_SD_FILE (snow depth maps) has no effect without LONG_TERM (snow is simulated "
                    "in long-term runs only) or under MAP_TYPE 1 or 2 (numbered grids only); it is ignored.\n"}},
        inert_case{"snow_maps_in_an_event_run",
                   [] {
                     // The cards get a real folder, so a missing one cannot be what the run
                     // objects to.
                     std::filesystem::create_directories("snow");
                     // The three warnings are not alike: the one for SNOW_SD_FILE also names
                     // MAP_TYPE 1 or 2, since either condition alone is enough to make it idle.
                     // The case before this one meets both and gets the same text.
                     return strip("SNOW_SWE_FILE snow\nSNOW_SD_FILE snow\nSNOW_TEMP snow\n");
                   },
                   {"Warning: Card SNOW_SWE_FILE (snow water equivalent maps) has no effect without LONG_TERM (snow "
                    "is simulated in long-term runs only); it is ignored.\n",
                    "Warning: Card SNOW_SD_FILE (snow depth maps) has no effect without LONG_TERM (snow is simulated "
                    "in long-term runs only) or under MAP_TYPE 1 or 2 (numbered grids only); it is ignored.\n",
                    "Warning: Card SNOW_TEMP (snow temperature maps) has no effect without LONG_TERM (snow is "
                    "simulated in long-term runs only); it is ignored.\n"}},
        // The Sacramento model steps hourly in an event run too, taking the infiltration.
        inert_case{"sacramento_in_an_event_run",
                   [] { return strip(pluvo_test::redistribution_soil("0.2") + pluvo_test::sacramento_soil()); }, {}},
        inert_case{"nutrient_series_without_streams",
                   [] { return nutrient_strip("OUT_ST_NO3 st\nTOTAL_CHAN_N n.chn\n"); },
                   nutrient_strip_warnings({"Warning: Card TOTAL_CHAN_N (stream nitrogen series) has no effect "
                                            "without NUTRIENTS and CHAN_EXPLIC; it is ignored.\n",
                                            "Warning: Card OUT_ST_NO3 (stream nutrient series) has no effect without "
                                            "CHAN_EXPLIC; it is ignored.\n"})},
        // A starting concentration is of the water on the land: land that starts dry holds none of it,
        // from a number, a map or the mapping table alike.
        inert_case{"starting_concentrations_on_land_that_starts_dry",
                   [] { return nutrient_strip("OV_INIT_NO3 50\nOV_INIT_CBOD " + map("cbod.map", "2") + "\n"); },
                   nutrient_strip_warnings({}, {std::string("Warning: Card OV_INIT_NO3 (starting overland "
                                                            "concentration) has no effect") + on_dry_land,
                                                std::string("Warning: Card OV_INIT_CBOD (starting overland "
                                                            "concentration) has no effect") + on_dry_land})},
        inert_case{"starting_concentrations_on_land_that_starts_wet",
                   [] { return nutrient_strip("OV_INIT_DEPTH " + map("d0.map", "0.02") + "\nOV_INIT_NO3 50\n"); },
                   nutrient_strip_warnings({})},
        // The nutrients' overland maps are map cards as any other: no map form, no maps.
        inert_case{"nutrient_maps_without_a_map_form",
                   [] { return nutrient_strip("MAP_TYPE 3\nOUT_OV_DO do\nTOTAL_OV_N n\nOUT_OV_NO3 no3\n"); },
                   nutrient_strip_warnings({}, {"Warning: Card TOTAL_OV_N (overland nitrogen maps) has no effect "
                                                "under MAP_TYPE 3 (no maps are written); it is ignored.\n",
                                                "Warning: Card OUT_OV_NO3 (overland nutrient maps) has no effect "
                                                "under MAP_TYPE 3 (no maps are written); it is ignored.\n",
                                                "Warning: Card OUT_OV_DO (overland nutrient maps) has no effect "
                                                "under MAP_TYPE 3 (no maps are written); it is ignored.\n"})},
        inert_case{"soil_hotstart_without_infiltration",
                   [] { return strip("READ_SM_HOTSTART " + map("sm.map", "0.3") + "\n"); },
                   {"Warning: Card READ_SM_HOTSTART (starting soil moisture) has no effect without an infiltration "
                    "method; it is ignored.\n"}},
        // No infiltration, no rate to map; the storage map alone holds no rain.
        inert_case{"infiltration_rate_maps_without_infiltration",
                   [] {
                     std::filesystem::create_directory("maps");  // map cards name folders under MAP_TYPE 0
                     // With its folder in place, the missing infiltration method is the only thing
                     // that leaves the card idle.
                     return strip("RATE_OF_INFIL maps\n");
                   },
                   {"Warning: Card RATE_OF_INFIL (infiltration rate maps) has no effect without an infiltration "
                    "method; it is ignored.\n"}},
        inert_case{"interception_storage_without_its_coefficients",
                   [] { return strip("STORAGE_CAPACITY " + map("s.map", "2") + "\n"); },
                   {"Warning: Card STORAGE_CAPACITY (interception storage map) has no effect without "
                    "INTERCEPTION_COEFF or INTERCEPTION (the coefficients turn interception on); it is ignored.\n"}},
        inert_case{"soil_nutrient_pools_without_nutrients", [] { return strip("SOILS_TVX_N\nSOILS_TVX_C\n"); },
                   {"Warning: Card SOILS_TVX_N (soil nitrogen pools) has no effect without NUTRIENTS and "
                    "SOIL_CON_TRANS; it is ignored.\n",
                    "Warning: Card SOILS_TVX_C (soil carbon pools) has no effect without NUTRIENTS and "
                    "SOIL_CON_TRANS; it is ignored.\n"}},
        // The soil's maps and options without the scheme that reads them; the strip infiltrates nothing.
        inert_case{"green_ampt_maps_without_green_ampt",
                   [] { return strip("CONDUCTIVITY ks.map\nCAPILLARY hc.map\nPOROSITY phi.map\n"); },
                   {"Warning: Card CONDUCTIVITY (conductivity map) has no effect without GREEN_AMPT or INF_REDIST; it "
                    "is ignored.\n",
                    "Warning: Card CAPILLARY (capillary head map) has no effect without GREEN_AMPT or INF_REDIST; it "
                    "is ignored.\n",
                    "Warning: Card POROSITY (porosity map) has no effect without GREEN_AMPT or INF_REDIST; it is "
                    "ignored.\n"}},
        inert_case{"redistribution_maps_without_redistribution",
                   [] { return strip("PORE_INDEX lambda.map\nRESIDUAL_SAT theta_r.map\n"); },
                   {"Warning: Card PORE_INDEX (pore-size index map) has no effect without INF_REDIST; it is ignored.\n",
                    "Warning: Card RESIDUAL_SAT (residual saturation map) has no effect without INF_REDIST; it is "
                    "ignored.\n"}},
        inert_case{"soil_classes_without_a_layered_soil",
                   [] { return strip("SOIL_TYPE_MAP soils.map\nSOIL_LAYER_INPUT_FILE soils.txt\n"); },
                   {"Warning: Card SOIL_TYPE_MAP (soil class map) has no effect without INF_LAYERED_SOIL or "
                    "INF_RICHARDS; it is ignored.\n",
                    "Warning: Card SOIL_LAYER_INPUT_FILE (soil class table) has no effect without INF_LAYERED_SOIL or "
                    "INF_RICHARDS; it is ignored.\n"}},
        inert_case{"richards_options_without_richards",
                   [] {
                     // All six options hang on the one card INF_RICHARDS, and each is named on a
                     // line of its own rather than in one warning for the group. Here the warnings
                     // come in the order of the cards.
                     return strip("RICHARDS_C_OPTION brooks\nRICHARDS_K_OPTION arithmetic\n"
                                  "RICHARDS_UPPER_OPTION average\nRICHARDS_WEIGHT 0.5\nRICHARDS_ITER_MAX 3\n"
                                  "RICHARDS_DTHETA_MAX 0.01\n");
                   },
                   {"Warning: Card RICHARDS_C_OPTION (Richards retention curve) has no effect without INF_RICHARDS; "
                    "it is ignored.\n",
                    "Warning: Card RICHARDS_K_OPTION (Richards conductivity mean) has no effect without INF_RICHARDS; "
                    "it is ignored.\n",
                    "Warning: Card RICHARDS_UPPER_OPTION (Richards upper boundary) has no effect without "
                    "INF_RICHARDS; it is ignored.\n",
                    "Warning: Card RICHARDS_WEIGHT (Richards time weight) has no effect without INF_RICHARDS; it is "
                    "ignored.\n",
                    "Warning: Card RICHARDS_ITER_MAX (Richards iterations) has no effect without INF_RICHARDS; it is "
                    "ignored.\n",
                    "Warning: Card RICHARDS_DTHETA_MAX (Richards water content step) has no effect without "
                    "INF_RICHARDS; it is ignored.\n"}},
        inert_case{"aquifer_inputs_without_groundwater",
                   [] {
                     // This case writes none of the five files the cards name, and the run must
                     // still end with status 0. So it also shows that the file of an ignored card
                     // need not exist. USE_WELLS takes no file and is named all the same.
                     return strip("AQUIFER_BOTTOM bottom.map\nGW_HYCOND_MAP k.map\nGW_POROSITY_MAP n.map\n"
                                  "GW_BOUNDFILE bound.map\nGW_FLUXBOUNDTABLE flux.txt\nUSE_WELLS\n");
                   },
                   {"Warning: Card AQUIFER_BOTTOM (aquifer bottom map) has no effect without GW_SIMULATION; it is "
                    "ignored.\n",
                    "Warning: Card GW_HYCOND_MAP (aquifer conductivity map) has no effect without GW_SIMULATION; it "
                    "is ignored.\n",
                    "Warning: Card GW_POROSITY_MAP (aquifer porosity map) has no effect without GW_SIMULATION; it is "
                    "ignored.\n",
                    "Warning: Card GW_BOUNDFILE (aquifer boundary map) has no effect without GW_SIMULATION; it is "
                    "ignored.\n",
                    "Warning: Card GW_FLUXBOUNDTABLE (aquifer flux table) has no effect without GW_SIMULATION; it is "
                    "ignored.\n",
                    "Warning: Card USE_WELLS (wells of the mapping table) has no effect without GW_SIMULATION; it is "
                    "ignored.\n"}},
        inert_case{"pipe_cards_without_their_networks",
                   [] {
                     // Two switches are tested together: the first five cards need STORM_SEWER and
                     // the last needs STORM_DRAIN. The warnings must name the right one for each.
                     return strip("GRID_PIPE grid.pip\nSUPERLINK_C_OPT\nSUPERLINK_DRAINMOD\nSUPERLINK_JUNC_FLOW j.out\n"
                                  "SUPERLINK_NODE_FLOW n.out\nDRAIN_GRID_PIPE drain.pip\n");
                   },
                   {"Warning: Card GRID_PIPE (storm-sewer grid pipes) has no effect without STORM_SEWER; it is "
                    "ignored.\n",
                    "Warning: Card SUPERLINK_C_OPT (storm-sewer computational pipes) has no effect without "
                    "STORM_SEWER; it is ignored.\n",
                    "Warning: Card SUPERLINK_DRAINMOD (storm-sewer tile inflow form) has no effect without "
                    "STORM_SEWER; it is ignored.\n",
                    "Warning: Card SUPERLINK_JUNC_FLOW (superjunction flows) has no effect without STORM_SEWER; it is "
                    "ignored.\n",
                    "Warning: Card SUPERLINK_NODE_FLOW (superlink node flows) has no effect without STORM_SEWER; it "
                    "is ignored.\n",
                    "Warning: Card DRAIN_GRID_PIPE (drain grid pipes) has no effect without STORM_DRAIN; it is "
                    "ignored.\n"}},
        inert_case{"overland_inputs_without_their_switches",
                   [] {
                     // Each of the three cards waits for a different switch: DIKE_MAP,
                     // OVERLAND_LAKE_MAP and OVERLAND_DEPTHS. The files they name are not written
                     // here either.
                     return strip("LOWSPOT_FILE spots.txt\nOVERLAND_LAKE_FILE lakes.txt\n"
                                  "OVERLAND_DEPTH_LOCATION depth_points.txt\n");
                   },
                   {"Warning: Card LOWSPOT_FILE (low spots) has no effect without DIKE_MAP (the low spots are gaps in "
                    "the dikes); it is ignored.\n",
                    "Warning: Card OVERLAND_LAKE_FILE (overland lake levels) has no effect without OVERLAND_LAKE_MAP; "
                    "it is ignored.\n",
                    "Warning: Card OVERLAND_DEPTH_LOCATION (overland depth points) has no effect without "
                    "OVERLAND_DEPTHS; it is ignored.\n"}},
        inert_case{"an_outlet_depth_without_head_bound",
                   [] { return channel_strip("BOUND_DEPTH 0.5\nBOUND_TS outlet_depth\n"); },
                   {"Warning: Card BOUND_DEPTH (held outlet depth) has no effect without HEAD_BOUND under "
                    "CHAN_EXPLIC; it is ignored.\n",
                    "Warning: Card BOUND_TS (held outlet depth series) has no effect without HEAD_BOUND under "
                    "CHAN_EXPLIC; it is ignored.\n"}},
        inert_case{"segments_and_omba_maps_without_their_switches",
                   [] {
                     // Q4_SEGMENT_FLUXES is given last on purpose for reading the expected list:
                     // its warning is the third, next to the other two that need Q4_FLUXES, and
                     // the three OMBA cards follow.
                     return strip("Q4_SEGMENT_MAP seg.map\nQ4_NODES_TO_SEGS pairs.txt\nMOIST_FROM_OMBA m.asc\n"
                                  "KSAT_FROM_OMBA k.asc\nROUGH_FROM_OMBA r.asc\nQ4_SEGMENT_FLUXES seg.out\n");
                   },
                   {"Warning: Card Q4_SEGMENT_MAP (Q4 segment map) has no effect without Q4_FLUXES; it is ignored.\n",
                    "Warning: Card Q4_NODES_TO_SEGS (Q4 stream segments) has no effect without Q4_FLUXES; it is "
                    "ignored.\n",
                    "Warning: Card Q4_SEGMENT_FLUXES (Q4 segment fluxes) has no effect without Q4_FLUXES; it is "
                    "ignored.\n",
                    "Warning: Card MOIST_FROM_OMBA (OMBA exchange maps) has no effect without OMBA; it is ignored.\n",
                    "Warning: Card KSAT_FROM_OMBA (OMBA exchange maps) has no effect without OMBA; it is ignored.\n",
                    "Warning: Card ROUGH_FROM_OMBA (OMBA exchange maps) has no effect without OMBA; it is ignored.\n"}},
        inert_case{"sediment_cards_without_stream_sediment",
                   [] {
                     // The streams are on, so only SOIL_EROSION is missing. ADJUST_CHANNEL_BED and
                     // CHAN_SED_FLUX still name both of their conditions, since the text is fixed
                     // and does not say which one fails. The WATER_TEMP text also stands in
                     // nutrient_strip_warnings and has to be changed in both places.
                     return channel_strip(
                         "SAND_SIZE 0.0625\nWATER_TEMP 15\nADJUST_CHANNEL_BED\nCHAN_SED_FLUX sed.chn\n");
                   },
                   {"Warning: Card SAND_SIZE (sand size) has no effect without SOIL_EROSION; it is ignored.\n",
                    "Warning: Card WATER_TEMP (water temperature) has no effect without SOIL_EROSION (the nutrient "
                    "kinetics, which take it too, compute no reactions); it is ignored.\n",
                    "Warning: Card ADJUST_CHANNEL_BED (channel beds that follow the sediment) has no effect without "
                    "SOIL_EROSION and CHAN_EXPLIC; it is ignored.\n",
                    "Warning: Card CHAN_SED_FLUX (stream sediment series) has no effect without SOIL_EROSION and "
                    "CHAN_EXPLIC; it is ignored.\n"}},
        // The mixing layer holds only the soil's constituents.
        inert_case{"mixing_layer_without_soil_transport", [] { return strip("MIXING_LAYER_DEPTH 0.05\n"); },
                   {"Warning: Card MIXING_LAYER_DEPTH (soil mixing layer) has no effect without SOIL_CON_TRANS (only "
                    "the soil's constituents live in it); it is ignored.\n"}},
        inert_case{"contaminant_cards_without_their_transport",
                   [] { return channel_strip("SOIL_STATIC_CONC\nCHAN_DECAY_COEF 0.1\n"); },
                   {"Warning: Card SOIL_STATIC_CONC (static soil concentrations) has no effect without "
                    "SOIL_CON_TRANS; it is ignored.\n",
                    "Warning: Card CHAN_DECAY_COEF (stream decay) has no effect without CHAN_CON_TRANS (or "
                    "SOIL_EROSION 10 and up) under CHAN_EXPLIC; it is ignored.\n"}},
        inert_case{"a_point_output_without_its_points", [] { return strip("OUT_HYD_LOCATION points.out\n"); },
                   {"Warning: Card OUT_HYD_LOCATION (hydrographs at points) has no effect without IN_HYD_LOCATION; it "
                    "is ignored.\n"}},
        inert_case{"a_rain_file_under_uniform_rain",
                   [] {
                     // The strip's own text is edited here because strip(cards) can only add at
                     // the end. A PRECIP_FILE after PRECIP_UNIF would be the later of the two and
                     // would win.
                     std::string cards = strip();
                     // The 12 is the length of "PRECIP_UNIF\n", newline included, so the whole
                     // line is replaced by the two. If the strip ever lost that card, find would
                     // give npos and replace would throw. The file storm.gag is not written,
                     // because the losing card must not need it.
                     cards.replace(cards.find("PRECIP_UNIF\n"), 12, "PRECIP_FILE storm.gag\nPRECIP_UNIF\n");
                     return cards;
                   },
                   {"Warning: Card PRECIP_FILE (rain-gauge file) has no effect under PRECIP_UNIF (the later of the "
                    "two decides); it is ignored.\n"}},
        inert_case{"a_stream_project_that_uses_every_card", [] { return channel_strip(); }, {}},
        // A forgotten CHAN_EXPLIC leaves the project without streams: each card that needs them says so.
        inert_case{"channel_cards_without_a_routing_card",
                   [] {
                     // Ten warnings are expected for the eight cards here, as CHANNEL_INPUT and
                     // STREAM_CELL from unrouted_strip are idle too. CHAN_CON_TRANS is given last
                     // but named first, and with its own text, because it needs a constituent to
                     // carry as well as the routing card.
                     return unrouted_strip(
                         "FIRST_ORDER_CHAN_Q 5\nOVERBANK_FLOW\nSTREAM_INFO\nMAX_COURANT_NUMBER 0.5\n"
                         "OVERLAND_BACKWATER\nWRITE_CHAN_HOTSTART hs\nCHAN_DEPTH depth.chn\nCHAN_CON_TRANS\n");
                   },
                   {"Warning: Card CHAN_CON_TRANS (stream constituent transport) has no effect without CHAN_EXPLIC "
                    "and a constituent to carry (the contaminants of the mapping table's CONTAMINANT_TRANSPORT table "
                    "under OV_CON_TRANS, NUTRIENTS, or SOIL_EROSION 10 and up); it is ignored.\n",
                    std::string("Warning: Card CHANNEL_INPUT (channel network)") + without_routing,
                    std::string("Warning: Card STREAM_CELL (cells of the stream nodes)") + without_routing,
                    std::string("Warning: Card WRITE_CHAN_HOTSTART (channel hotstart output)") + without_routing,
                    std::string("Warning: Card OVERBANK_FLOW (flow from the streams onto their cells)") +
                        without_routing,
                    std::string("Warning: Card OVERLAND_BACKWATER (backwater of the streams on their cells' inflow)") +
                        without_routing,
                    std::string("Warning: Card FIRST_ORDER_CHAN_Q (inflow at the head of every first-order link)") +
                        without_routing,
                    std::string("Warning: Card MAX_COURANT_NUMBER (channel Courant limit)") + without_routing,
                    std::string("Warning: Card STREAM_INFO (stream depth and discharge extremes)") + without_routing,
                    std::string("Warning: Card CHAN_DEPTH (stream depth series)") + without_routing}},
        // Only the contaminant table gives a contaminant mass; INIT_CHAN_CONC gives the streams'.
        inert_case{"contaminant_transport_without_its_table",
                   [] { return channel_strip("OV_CON_TRANS\nCHAN_CON_TRANS\n"); },
                   {"Warning: Card OV_CON_TRANS (overland contaminant transport) has no effect without the mapping "
                    "table's CONTAMINANT_TRANSPORT table (no contaminant mass enters the run); it is ignored.\n",
                    "Warning: Card CHAN_CON_TRANS (stream constituent transport) has no effect without CHAN_EXPLIC "
                    "and a constituent to carry (the contaminants of the mapping table's CONTAMINANT_TRANSPORT table "
                    "under OV_CON_TRANS, NUTRIENTS, or SOIL_EROSION 10 and up); it is ignored.\n"}},
        inert_case{"a_uniform_contaminant_the_streams_start_with",
                   [] { return channel_strip("OV_CON_TRANS\nCHAN_CON_TRANS\nINIT_CHAN_CONC 5\n"); }, {}},
        // Tables a process reads only with its card.
        inert_case{"tables_without_their_process",
                   [] {
                     // All four tables use the one index map, and none of the cards that would
                     // switch them on is given. Their warnings begin with "Warning: Table ", the
                     // second prefix that warnings() looks for, and name the table and not a card.
                     return strip_with_tables(table("INTERCEPTION", "2.0 0.5") +
                                              table("OVR_FLOW_BLOCK", "0.5 0 0 0 0") +
                                              table("OVERLAND_BOUNDARY", "1 0.5") + table("GROUNDWATER", "1.0 0.3"));
                   },
                   {"Warning: Table INTERCEPTION of the mapping-table file (interception storage and coefficient by "
                    "class) has no effect without the INTERCEPTION or INTERCEPTION_COEFF card (the card turns "
                    "interception on); it is ignored.\n",
                    "Warning: Table OVR_FLOW_BLOCK of the mapping-table file (blocked shares of the cells and their "
                    "faces) has no effect without the OVR_FLOW_BLOCK card; it is ignored.\n",
                    "Warning: Table OVERLAND_BOUNDARY of the mapping-table file (overland boundary types and values by "
                    "class) has no effect without OV_BOUNDARY; it is ignored.\n",
                    "Warning: Table GROUNDWATER of the mapping-table file (aquifer conductivity and porosity by class) "
                    "has no effect without GW_SIMULATION; it is ignored.\n"}},
        inert_case{"an_interception_table_with_its_card",
                   [] { return strip_with_tables(table("INTERCEPTION", "2.0 0.5"), "INTERCEPTION\n"); }, {}},
        inert_case{"two_rain_interpolations",
                   [] { return strip("RAIN_THIESSEN\nRAIN_INV_DISTANCE\n"); },
                   {"Warning: Card RAIN_THIESSEN (Thiessen polygons of the gauges) has no effect under "
                    "RAIN_INV_DISTANCE given after it (the later of the two decides); it is ignored.\n"}},
        inert_case{"one_rain_interpolation_given_again",
                   [] { return strip("RAIN_INV_DISTANCE\nRAIN_THIESSEN\nRAIN_INV_DISTANCE\n"); },
                   {"Warning: Card RAIN_THIESSEN (Thiessen polygons of the gauges) has no effect under "
                    "RAIN_INV_DISTANCE given after it (the later of the two decides); it is ignored.\n"}},
        // No map form: no map is written, and each map card is named once, for the first reason.
        inert_case{"map_cards_without_a_map_form",
                   [] { return strip("MAP_TYPE 3\nDEPTH depth.out\nDIS_RAIN rain.out\nMAX_SED_FLUX sed.out\n"); },
                   {"Warning: Card MAX_SED_FLUX (sediment flux maps) has no effect without SOIL_EROSION; it is "
                    "ignored.\n",
                    "Warning: Card DEPTH (overland depth maps) has no effect under MAP_TYPE 3 (no maps are written); it "
                    "is ignored.\n",
                    "Warning: Card DIS_RAIN (rain maps) has no effect under MAP_TYPE 3 (no maps are written); it is "
                    "ignored.\n"}},
        inert_case{"channel_pumps",
                   [] { return channel_strip("", "PUMPTO 2 1 TS pump_rate\n"); },
                   {"Warning: Card PUMPTO (channel pumps of the channel input file) is read but has no effect in this "
                    "version; it is ignored.\n"}}),
    [](const testing::TestParamInfo<inert_case>& i) { return std::string(i.param.name); });

// The list holds each card once: a card named twice would be warned of twice. So does the list of
// tables.
TEST(InertCardList, NamesEachCardOnce) {
  // Both calls must return the same type, as the braces make one list of them. The lists are
  // checked one at a time, so a name may stand once among the cards and once among the tables.
  for (const auto list : {pluvo::inert_cards(), pluvo::inert_tables_of_mapping()}) {
    // The names are collected afresh for each list, which keeps the two from being compared with
    // each other.
    std::vector<std::string> names;
    for (const pluvo::inert_card& c : list) {
      // Each entry is compared with those before it, so every pair is looked at once: four entries
      // make six comparisons. EXPECT_NE does not stop at the first hit, so one run shows all the
      // duplicates.
      for (const std::string& n : names) EXPECT_NE(n, c.name);
      // The name is added only after the comparison; added before it, each entry would be found
      // equal to itself.
      names.push_back(c.name);
    }
  }
}

// Without a routing card the stream outputs and the channel hotstart are not written: they would
// be headers with no records. Under MAP_TYPE 3 no map is written, not even a dataset's header.
TEST(InertOutputs, WriteNoFile) {
  // The outputs are all named by relative paths, so the directory must be in place before the run
  // for the checks of absence to look in the right spot.
  scratch_dir dir;
  // One project covers two separate reasons for writing nothing: the missing CHAN_EXPLIC for the
  // hotstart and the stream series, and MAP_TYPE 3 for DEPTH and DISCHARGE. The overland maps
  // would therefore be held back even if the streams were routed.
  write_file("w.prj", "PLUVOPROJECT\n" + unrouted_strip("WRITE_CHAN_HOTSTART hs\nCHAN_DEPTH depth.chn\n"
                                                          "CHAN_DISCHARGE q.chn\nFLOOD_STREAM flood.chn\n"
                                                          "MAP_TYPE 3\nDEPTH depth.out\nDISCHARGE q.out\n"));
  int status = -1;
  const std::string out = run_command(std::string(PLUVO_BINARY) + " w.prj 2>&1", status);
  // The run has to reach its end for the missing files to mean anything.
  EXPECT_EQ(status, 0) << out;
  // The hotstart card gives only the base name hs, so the names made from it by adding .dht, .qht
  // and .clock are looked for as well as hs itself. The other names are those given on the cards
  // above; a name changed there must be changed here too.
  for (const char* name : {"hs.dht", "hs.qht", "hs", "hs.clock", "depth.chn", "q.chn", "flood.chn", "depth.out", "q.out"})
    EXPECT_FALSE(std::filesystem::exists(name)) << name;
  // Leaving out the files is not enough: the summary must not speak of them as outputs either.
  const std::string summary = read_file("w.sum");
  // These phrases have to be kept in step with the summary's wording, since the check is that they
  // are absent. This one stands for the overland maps that MAP_TYPE 3 turns off.
  EXPECT_EQ(summary.find("overland flow depth."), std::string::npos) << summary;
  // The same check for the stream series, which the missing routing card turns off. The whole
  // summary is attached, so a failure shows where the phrase stands.
  EXPECT_EQ(summary.find("channel depth."), std::string::npos) << summary;
}

}  // namespace
