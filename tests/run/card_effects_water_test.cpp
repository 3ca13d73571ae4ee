// The manual's rows for the cards that hold and move water on the land, in the streams, the pipes
// and the aquifer, for the constituents' cards and for the boundaries of nested runs: each row
// runs a small project through the real reader without the card and with it (or at two values)
// and checks the direction of the effect on a named figure of the run summary, or that a written
// file changes. A card that cannot act in its project says so once; those rows check the message.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "groundwater/aquifer_strip.hpp"
#include "groundwater/soil_over_aquifer.hpp"
#include "groundwater/strip_sewer.hpp"
#include "output/output_projects.hpp"
#include "run/card_fixtures.hpp"
#include "run/card_rows.hpp"

namespace {

using pluvo_test::cannot_act_row;
using pluvo_test::occurrences;

using pluvo_test::channel_strip;
using pluvo_test::read_file;
using pluvo_test::scratch_dir;
using pluvo_test::strip_cards;
using pluvo_test::with_card;
using pluvo_test::write_file;

struct water_row {
  const char* name;
  const char* covers;                    // the project cards whose manual rows this row shows, a word each
  std::function<std::string()> without;  // writes the inputs, returns the cards of the run without the card
  std::function<std::string()> with;     // the same with the card
  const char* figure;                    // a label of the run summary, the number after it compared
  int direction;                         // +1: the card raises the figure; -1: lowers it; 0: moves it
  const char* file = nullptr;            // instead of a figure: a written file the card changes
  int which = -1;                        // the figure's occurrence compared, from 0; -1 the last (the run's)
  double balance = 1e-4;                 // the whole-system balance error tolerated, percent
};

std::ostream& operator<<(std::ostream& o, const water_row& r) { return o << r.name; }

struct water_run {
  double value = 0.0;
  std::string file;
  std::string out;
};

// A run and what the row reads of it; its books closed.
water_run run_row(const std::function<std::string()>& project, const water_row& row) {
  pluvo_test::write_strip_grid();
  const pluvo_test::project_result r = pluvo_test::run_project_cards(project(), 1);
  EXPECT_FALSE(r.stopped) << r.out;
  const std::string sum = read_file("w.sum");
  EXPECT_NEAR(pluvo_test::number_after(sum, "Whole-system balance error="), 0.0, row.balance) << sum;
  water_run w;
  w.out = r.out;
  if (row.file) {
    w.file = read_file(row.file);
    std::filesystem::remove(row.file);
  } else {
    const std::vector<double> all = pluvo_test::numbers_after(sum, row.figure);
    if (!all.empty()) w.value = row.which < 0 || row.which >= int(all.size()) ? all.back() : all[size_t(row.which)];
  }
  return w;
}

class WaterCardEffects : public testing::TestWithParam<water_row> {};

TEST_P(WaterCardEffects, MoveTheirFigureTheWayTheManualSays) {
  const water_row& row = GetParam();
  scratch_dir dir;
  std::filesystem::create_directories("maps");
  const water_run without = run_row(row.without, row);
  const water_run with = run_row(row.with, row);
  if (row.file) {
    EXPECT_FALSE(with.file.empty()) << row.file << "\n" << with.out;
    EXPECT_TRUE(with.file != without.file) << row.file << " is the same with the card";
  } else if (row.direction > 0) {
    EXPECT_GT(with.value, without.value * 1.001 + 1e-9) << row.figure << "\n" << with.out;
  } else if (row.direction < 0) {
    EXPECT_LT(with.value, without.value * 0.999 - 1e-9) << row.figure << "\n" << with.out;
  } else {
    EXPECT_GT(std::fabs(with.value - without.value), std::fabs(without.value) * 0.001 + 1e-9) << row.figure;
  }
}

const char* const discharged = "Total amount of discharge=";
const char* const peak = "Event peak discharge (cubic meters per second):";
const char* const head_gain = "Volume overland gained from specified head boundary:";
const char* const pumped = "Total pumping from groundwater=";
const char* const lateral = "Total lateral inflow into channels=";

// The strip over its aquifer (tests/groundwater/aquifer_strip.hpp) with a well's head written at
// each hydrograph time, its cards changed by `edit`.
std::string aquifer_wells(const std::function<std::string(std::string)>& edit = nullptr) {
  write_file("wells.txt", "1\n2 2\n");
  const std::string cards =
      strip_cards() + pluvo_test::write_aquifer_strip() + "OUT_WELL_LOCATION wells.txt\nGW_WELL_LEVEL o.wl\n";
  return edit ? edit(cards) : cards;
}

// The same with one well of the mapping table's well table in cell (2, 2), pumping rate m3/s.
std::string table_well(const char* rate) {
  write_file("wells.idx", std::string(pluvo_test::strip_header()) + "0 0 0\n0 1 0\n");
  write_file("t.cmt", "PLUVO_INDEX_MAP_TABLES\nINDEX_MAP wells.idx Wells\nWELL_TABLE Wells\nNUM_IDS 1\n"
                      "id kind rate\n" + pluvo_test::table_row(1, std::string("0 ") + rate + " 0"));
  return aquifer_wells() + "MAPPING_TABLE t.cmt\nUSE_WELLS\n";
}

// The same, its solver stopping at a loose tolerance.
std::string loosely_solved_aquifer() {
  return with_card(aquifer_wells(), "GW_LSOR_CON 1e-13\n", "GW_LSOR_CON 1e-6\n");
}

// A series file of one series, the given value from the start of the run on.
void write_series(const char* name, const char* value) {
  write_file("ts.txt", std::string("PLUVO_TS\n") + name + "\nABSOLUTE\n2020 6 1 10 00 " + value + "\n2020 6 1 11 00 " +
                           value + "\nEND_TS\n");
}

// The nutrients of one overland class on the strip.
std::string nutrient_strip(const std::string& cards) {
  write_file("w.aqe", "AQUATIC_ENV_TVX10\nOV_MAP w.msk\nNUM_IDS 1\nheading\n");
  return strip_cards() + "WATER_TEMP 25\nNUTRIENTS\nAQ_ENV w.aqe\n" + cards;
}

// The nutrient strip starting 2 cm deep with 5 g/m3 of ammonium, its nitrogen totals mapped.
std::string nutrient_maps(const std::string& cards) {
  std::filesystem::create_directories("tn");
  return nutrient_strip("OV_INIT_DEPTH " + pluvo_test::written_strip_map("d0.map", "0.02") +
                        "\nOV_INIT_NH4 5\nTOTAL_OV_N tn\n" + cards);
}

// The routed strip starting 3 m deep in its streams.
std::string full_streams(const std::string& cards) {
  write_file("h.lst", "1 1 3 0.0\n2 1 3 0.0\n1 2 3 0.0\n2 2 3 0.0\n");
  return channel_strip("READ_CHAN_HOTSTART h.lst\nHOTSTART_IS_DEPTH\n" + cards);
}

// The continuous strip of two storms with the routed streams.
std::string continuous_streams(const std::string& cards) {
  channel_strip();
  return pluvo_test::long_term_strip("CHAN_EXPLIC\nCHANNEL_INPUT c.chn\nSTREAM_CELL c.stm\n" + cards);
}

// The conceptual groundwater stores; returns their card.
std::string conceptual_stores() {
  write_file("cgw.txt",
             "PLUVO_CONCEPTUAL_GW\nslow_max 100\nfast_max 20\nslow_rate 0.05\nfast_rate 0.5\nslow_content 0.9\n"
             "fast_content 0.9\nunderflow_percent 0.1\n");
  return "CONCEPTUAL_GW cgw.txt\n";
}

// The link of each stream cell of the routed strip; returns the card.
std::string stream_links() {
  write_file("links.map", std::string(pluvo_test::strip_header()) + "1 1 2\n1 0 0\n");
  return "LINKS links.map\n";
}

// A tracer loaded 5 g/m2 on the land of the soil strip, carried over the land and into the soil.
std::string loaded_soil(const std::string& cards) {
  write_file("c.idx", pluvo_test::strip_map("1"));
  write_file("c.cmt", pluvo_test::contaminant_table(0.0, {"0 0 0 0 0 5 0 0"}));
  return pluvo_test::soil_strip("MAPPING_TABLE c.cmt\nOV_CON_TRANS\nSOIL_CON_TRANS\n" + cards);
}


// The nutrient strip's routed streams starting 0.5 m deep, their nitrate series written, with the
// given cards.
std::string nutrient_streams(const std::string& cards) {
  const std::string network = channel_strip("READ_CHAN_HOTSTART " + pluvo_test::channel_hotstart() + "\n");
  return nutrient_strip(network.substr(network.find("CHAN_EXPLIC")) + "OUT_ST_NO3 st_no3\n" + cards);
}

// The stream mapping table: 5 g/m3 of nitrate in every link; returns its card.
std::string stream_nitrate_table() {
  write_file("s.map", "STREAM_MAP\nNLINKS 2\n1\n1\n");
  write_file("st.cmt", "PLUVO_STREAM_INDEX_MAP_TABLES\nST_INDEX_MAP s.map chan\nTVX_N chan\nNUM_IDS 1\nhdr\n" +
                           pluvo_test::table_row(1, "0 5 0 0"));
  return "ST_MAPPING_TABLE st.cmt\n";
}

// The strip's mapping table with one table over one class everywhere.
std::string strip_table(const char* keyword, const char* values) {
  return pluvo_test::mapping_table(pluvo_test::property_table(keyword, values));
}

// The strip with a dike on the east and south face of every cell: no water reaches the outlet.
std::string diked_strip() {
  return strip_cards() + "DIKE_MAP " + pluvo_test::written_strip_map("dike.map", "6") + "\n";
}

// The strip's west column held by an inset's boundary file.
std::string west_column(const char* kind, const char* value) {
  write_file("b.xy", std::string(kind) + "\n2\nDATE       TIME \t         1         4\n2020 06 01 10 00\t     " + value +
                         "     " + value + "\n2020 06 01 11 00\t     " + value + "     " + value + "\nEND_TS\n");
  return "b.xy";
}

// Five points around the strip for the interpolating boundary files, the given value at each.
std::string five_points(const char* kind, const char* value) {
  std::string text = std::string(kind) + "\n5\nX 0 10 20 30 15\nY 10 30 10 30 20\n";
  for (const char* at : {"2020 06 01 10 00", "2020 06 01 11 00"}) {
    text += at;
    for (int k = 0; k < 5; ++k) text += std::string(" ") + value;
    text += "\n";
  }
  write_file("b.xy", text + "END_TS\n");
  return "b.xy";
}

// The aquifer strip at one-minute steps, its table under the lower row above the pipes, with a
// sewer whose upper pipe leaks when asked; the leaky pipe's cells from its grid-pipe file.
std::string sewer_over_aquifer(bool leaky, const std::string& cards) {
  const std::string project = pluvo_test::aquifer_run_cards();
  write_file("wt.map", std::string(pluvo_test::strip_header()) + "8.0 8.0 9.9\n10.15 10.08 9.85\n");
  std::string sewer = pluvo_test::strip_sewer;
  if (leaky) sewer.replace(sewer.find("0.013 10 0 0 0"), 14, "0.013 10 10 10 1");
  write_file("s.sl", sewer);
  write_file("s.gpi", "GRIDPIPEFILE\nPIPECELLS 2\nCELLIJ 2 1\nNUMPIPES 1\nSPIPE 1 1 0.5\nCELLIJ 2 2\nNUMPIPES 1\n"
                      "SPIPE 1 1 0.5\n");
  return project + "STORM_SEWER s.sl\n" + cards;
}

// The same with a drain under cell (2, 3) in place of the sewer.
std::string drain_over_aquifer(bool leaky, const std::string& cards) {
  const std::string project = pluvo_test::aquifer_run_cards();
  write_file("wt.map", std::string(pluvo_test::strip_header()) + "8.0 8.0 9.9\n8.0 8.2 10.0\n");
  std::string drain = pluvo_test::strip_drain;
  if (leaky) drain.replace(drain.find("0.013 10 0 0 0"), 14, "0.013 10 10 10 1");
  write_file("d.dr", drain);
  write_file("d.gpi", "GRIDPIPEFILE\nPIPECELLS 1\nCELLIJ 2 3\nNUMPIPES 1\nSPIPE 1 1 1.0\n");
  return project + "STORM_DRAIN d.dr\n" + cards;
}

const char* const tiles = "Volume of groundwater to tile drains";

std::vector<water_row> water_rows() {
  const auto strip = [] { return strip_cards(); };
  const auto streams = [] { return channel_strip(); };
  return {
      // Overland pumps take water from the land: less leaves through the outlet.
      {"OV_PUMP_series", "OV_PUMP TIME_SERIES_FILE", strip,
       [] {
         write_series("pumping", "0.01");
         write_file("pumps.txt", "1 2 TS pumping\n");
         return strip_cards() + "TIME_SERIES_FILE ts.txt\nOV_PUMP pumps.txt\n";
       },
       discharged, -1},
      // The pump's rate from the water surface of its cell, through an elevation series.
      {"OV_PUMP_elevation_series", "ELEV_SERIES_FILE", strip,
       [] {
         write_file("es.txt", "PLUVO_ES\ndrain\n10 0.01\n11 0.01\nEND_ES\n");
         write_file("pumps.txt", "1 2 ELEV drain\n");
         return strip_cards() + "ELEV_SERIES_FILE es.txt\nOV_PUMP pumps.txt\n";
       },
       discharged, -1},
      // A boundary cell held at a water surface above its ground gains water.
      {"OV_BOUNDARY_held_surface", "OV_BOUNDARY", strip,
       [] {
         write_file("b.idx", std::string(pluvo_test::strip_header()) + "1 2 2\n2 2 2\n");
         write_file("b.cmt", "PLUVO_INDEX_MAP_TABLES\nINDEX_MAP b.idx Boundaries\nOVERLAND_BOUNDARY Boundaries\n"
                             "NUM_IDS 2\nid type value\n" +
                                 pluvo_test::table_row(1, "2 10.3") + pluvo_test::table_row(2, "0 0"));
         return strip_cards() + "MAPPING_TABLE b.cmt\nOV_BOUNDARY\n";
       },
       head_gain, +1},
      // A gap in the dikes lets the water on toward the outlet.
      {"LOWSPOT_FILE_gap_in_the_dike", "LOWSPOT_FILE", diked_strip,
       [] {
         write_file("spots.txt", "LOWSPOT\nSPOT 1 3 8 1.0 10.101\n");
         return diked_strip() + "LOWSPOT_FILE spots.txt\n";
       },
       discharged, +1},
      // Blocked shares of the cells and their faces slow the water.
      {"OVR_FLOW_BLOCK_blocked_faces", "OVR_FLOW_BLOCK", strip,
       [] { return strip_cards() + strip_table("OVR_FLOW_BLOCK", "0.5 0.9 0.9 0.9 0.9") + "OVR_FLOW_BLOCK\n"; }, peak,
       -1},
      // An inset's named cells held 5 cm deep, from the start.
      {"XYBDYINPUT_OVDEP_held_depth", "XYBDYINPUT_OVDEP", strip,
       [] { return strip_cards() + "XYBDYINPUT_OVDEP " + west_column("XY_OV_DEPTH", "0.050") + "\n"; }, head_gain, +1},
      // Cells of boundary type 8 take the points' depth, or their water surface.
      {"XYBDYINPUT_OVDEPTHINTERP_type_8_cells", "XYBDYINPUT_OVDEPTHINTERP", strip,
       [] {
         return strip_cards() + strip_table("OVERLAND_BOUNDARY", "8 0") + "OV_BOUNDARY\nXYBDYINPUT_OVDEPTHINTERP " +
                five_points("XY_OV_DEPTH_INTERP", "0.05") + "\n";
       },
       head_gain, +1},
      {"XYBDYINPUT_OV_STAGE_INTERP_type_8_cells", "XYBDYINPUT_OV_STAGE_INTERP", strip,
       [] {
         return strip_cards() + strip_table("OVERLAND_BOUNDARY", "8 0") + "OV_BOUNDARY\nXYBDYINPUT_OV_STAGE_INTERP " +
                five_points("XY_OV_DEPTH_INTERP", "10.3") + "\n";
       },
       head_gain, +1},
      // The aquifer: its heads at a well move with the solver's settings, its conductivity, its step.
      // A solution converged tightly is the same whatever the relaxation; a loose one shows it (and
      // leaves its tolerance in the books).
      {"GW_RELAX_COEFF", "GW_RELAX_COEFF", [] { return loosely_solved_aquifer(); },
       [] { return with_card(loosely_solved_aquifer(), "GW_RELAX_COEFF 1.2\n", "GW_RELAX_COEFF 0.3\n"); }, nullptr,
       0, "o.wl", -1, 0.1},
      {"GW_HYCOND_MAP", "GW_HYCOND_MAP", [] { return aquifer_wells(); },
       [] {
         return aquifer_wells([](std::string c) {
           return with_card(c, "GW_UNIF_HYCOND 0.36\n", "GW_HYCOND_MAP " + pluvo_test::written_strip_map("gwk.map", "36") + "\n");
         });
       },
       nullptr, 0, "o.wl"},
      // Wells of the mapping table's well table pump the aquifer.
      {"USE_WELLS_well_table", "USE_WELLS", [] { return aquifer_wells(); }, [] { return table_well("0.001"); },
       pumped, +1},
      // A well asking more than its cell's aquifer holds pumps what it holds, the books closed.
      {"USE_WELLS_rate_above_its_cell", "", [] { return table_well("0.001"); }, [] { return table_well("10"); },
       pumped, +1},
      // An inset's cells held at a higher head fill the aquifer.
      {"XYBDYINPUT_GWHEAD_held_heads", "XYBDYINPUT_GWHEAD", [] { return aquifer_wells(); },
       [] { return aquifer_wells() + "XYBDYINPUT_GWHEAD " + west_column("XY_GW_HEAD", "9.5") + "\n"; }, nullptr, 0,
       "o.wl"},
      {"XYBDYINPUT_GWHEADINTERP_type_8_cells", "XYBDYINPUT_GWHEADINTERP", [] { return aquifer_wells(); },
       [] {
         const std::string cards = aquifer_wells();
         write_file("gwb.map", std::string(pluvo_test::strip_header()) + "4 4 4\n8 1 1\n");
         return cards + "XYBDYINPUT_GWHEADINTERP " + five_points("XY_GW_HEAD_INTERP", "9.5") + "\n";
       },
       nullptr, 0, "o.wl"},
      // The streams: a cell's water taken at most a share a step, full nodes spilling.
      {"OVERBANK_FLOW_full_nodes_spill", "OVERBANK_FLOW", [] { return full_streams(""); },
       [] { return full_streams("OVERBANK_FLOW\n"); }, "Final volume on surface=", +1},
      {"OVERBANK_MAX_DV_larger_share", "OVERBANK_MAX_DV", [] { return full_streams("OVERBANK_FLOW\n"); },
       [] { return full_streams("OVERBANK_FLOW\nOVERBANK_MAX_DV 0.5\n"); }, lateral, 0},
      // A shorter loop step: as many more passes between the hydrograph's lines (the routed
      // results seldom change).
      {"ST_TIME_STEP_shorter_loop", "ST_TIME_STEP", streams, [] { return channel_strip("ST_TIME_STEP 2\n"); },
       "THE FOLLOWING ASCII OUTPUT FILES WERE WRITTEN TO EVERY", +1},
      // The first storm's event on the continuous strip with streams ends sooner when its outlet
      // need only fall below a higher value.
      {"EVENT_MIN_Q", "EVENT_MIN_Q", [] { return continuous_streams("EVENT_MIN_Q 0.00002\n"); },
       [] { return continuous_streams("EVENT_MIN_Q 0.01\n"); }, nullptr, 0, "w.hyd"},
      // Pipes: leaky pipes under their cells take in the aquifer's water.
      {"GRID_PIPE_leaky_pipes", "GRID_PIPE", [] { return sewer_over_aquifer(false, ""); },
       [] { return sewer_over_aquifer(true, "GRID_PIPE s.gpi\n"); }, tiles, +1},
      {"DRAIN_GRID_PIPE_leaky_drain", "DRAIN_GRID_PIPE", [] { return drain_over_aquifer(false, ""); },
       [] { return drain_over_aquifer(true, "DRAIN_GRID_PIPE d.gpi\n"); }, tiles, +1},
      {"SUPERLINK_DRAINMOD_tile_inflow", "SUPERLINK_DRAINMOD", [] { return sewer_over_aquifer(true, "GRID_PIPE s.gpi\n"); },
       [] { return sewer_over_aquifer(true, "GRID_PIPE s.gpi\nSUPERLINK_DRAINMOD\n"); }, tiles, 0},
      {"SUPERLINK_C_OPT_shorter_pipes", "SUPERLINK_C_OPT", [] { return sewer_over_aquifer(false, "PIPE_HEAD o.ph\n"); },
       [] { return sewer_over_aquifer(false, "PIPE_HEAD o.ph\nSUPERLINK_C_OPT\n"); }, nullptr, 0, "o.ph"},
      {"HIGH_HEAD_RELEASE_surcharged_junction", "HIGH_HEAD_RELEASE",
       [] {
         write_file("s.sl", pluvo_test::strip_sewer);
         return with_card(channel_strip("STORM_SEWER s.sl\n"), "RAIN_INTENSITY 36\n", "RAIN_INTENSITY 720\n");
       },
       [] {
         write_file("s.sl", pluvo_test::strip_sewer);
         return with_card(channel_strip("STORM_SEWER s.sl\nHIGH_HEAD_RELEASE\n"), "RAIN_INTENSITY 36\n",
                          "RAIN_INTENSITY 720\n");
       },
       "Volume of subsurface drains to overland", +1},
      // The stream pH sets the un-ionized share of the ammonia, which the nitrogen totals count.
      {"CHAN_PH_unionized_ammonia", "CHAN_PH", [] { return nutrient_maps("CHAN_PH 7\n"); },
       [] { return nutrient_maps("CHAN_PH 9\n"); }, nullptr, 0, "tn/Total_ov_N.0001.asc"},
      // The land's load lies in the soil's mixing layer: a deeper layer holds more of it.
      {"MIXING_LAYER_DEPTH_deeper_layer", "MIXING_LAYER_DEPTH", [] { return loaded_soil("MIXING_LAYER_DEPTH 0.01\n"); },
       [] { return loaded_soil("MIXING_LAYER_DEPTH 0.05\n"); }, "Initial Mass in Soil Column ......................",
       +1},
      // The streams' starting nitrate from the stream mapping table.
      {"ST_MAPPING_TABLE_starting_nitrate", "ST_MAPPING_TABLE", [] { return nutrient_streams("ST_INIT_NO3 0\n"); },
       [] { return nutrient_streams("ST_INIT_NO3\n" + stream_nitrate_table()); }, nullptr, 0, "st_no3.conc"},
      // The conceptual stores take the infiltration and give it back to the streams as base flow.
      {"CONCEPTUAL_GW_base_flow", "CONCEPTUAL_GW LINKS", [] { return continuous_streams(""); },
       [] { return continuous_streams(conceptual_stores() + stream_links()); }, discharged, +1},
      // An analyzer of the stream depths at the start of the run writes its own file.
      {"ANALYZERS_report_file", "ANALYZERS", streams,
       [] {
         write_file("a.ana", "2DS depth S > -1 f a.out\n");
         return channel_strip("ANALYZERS a.ana\n");
       },
       nullptr, 0, "a.out"},
  };
}

// The first example of REFERENCE.md after the text `after` (a block indented by four spaces whose
// first line starts as `first` does), its indent taken off; empty when the text is not there.
std::string manual_example(const std::string& after, const std::string& first = "") {
  const std::string manual = read_file(std::string(PLUVO_TEST_DATA) + "/../REFERENCE.md");
  const size_t section = manual.find(after);
  if (section == std::string::npos) return "";
  const size_t start = manual.find("\n    " + first, section) + 1, end = manual.find("\n\n", start);
  std::string example;
  std::istringstream lines(manual.substr(start, end - start));
  for (std::string line; std::getline(lines, line);) example += line.substr(4) + "\n";
  return example;
}

// The manual's example of an analyzers file, read through the project file: its analyzer reports
// the streams' depths at the first step and at the end of the run, one line per link, to its file.
TEST(ManualAnalyzers, TheExampleLineIsRead) {
  scratch_dir dir;
  const std::string example = manual_example("### 4.10 Threshold analyzers", "#");
  ASSERT_NE(example.find("2DS depth ts > 0.01 vcf 3600 depth.out"), std::string::npos) << example;
  write_file("a.ana", example);
  pluvo_test::write_strip_grid();
  const pluvo_test::project_result r = pluvo_test::run_project_cards(channel_strip("ANALYZERS a.ana\n"), 1);
  ASSERT_FALSE(r.stopped) << r.out;
  EXPECT_NE(r.out.find("Set up 1 analyzers..."), std::string::npos) << r.out;
  const std::string report = read_file("depth.out");
  EXPECT_EQ(occurrences(report, "Results for logic test of the 2D stream array depth at "), 2u) << report;
  EXPECT_EQ(occurrences(report, "Nodes with values > 0.010000:\n"), 2u) << report;
  EXPECT_EQ(occurrences(report, "\n   1:["), 2u) << report;
  EXPECT_EQ(occurrences(report, "\n   2:["), 2u) << report;
  EXPECT_EQ(occurrences(report, " nodes passed the logic test.\n"), 2u) << report;
  EXPECT_NE(report.find(" at the end of simulation at "), std::string::npos) << report;
}

// The manual's Sacramento file, read through a long-term project: the stores evaporate.
TEST(ManualLumpedStores, TheSacramentoExampleIsRead) {
  scratch_dir dir;
  const std::string example = manual_example("`SACRAMENTO` (header `PLUVO_SACRAMENTO`");
  ASSERT_EQ(example.rfind("PLUVO_SACRAMENTO\nuztwm 20\n", 0), 0u) << example;
  write_file("sac.txt", example);
  pluvo_test::write_strip_grid();
  const pluvo_test::project_result r =
      pluvo_test::run_project_cards(pluvo_test::long_term_strip("SOIL_MOIST_DEPTH 0.6\nSACRAMENTO sac.txt\n"), 1);
  ASSERT_FALSE(r.stopped) << r.out;
  EXPECT_GT(pluvo_test::number_after(read_file("w.sum"), "AET calculated by Sacramento (mm):"), 0.0);
}

// The manual's conceptual groundwater file, read through a long-term project with streams: its
// stores, 90 percent full, give the streams base flow.
TEST(ManualLumpedStores, TheConceptualGroundwaterExampleIsRead) {
  scratch_dir dir;
  const std::string example = manual_example("`CONCEPTUAL_GW` (header `PLUVO_CONCEPTUAL_GW`");
  ASSERT_EQ(example.rfind("PLUVO_CONCEPTUAL_GW\nslow_max 100\n", 0), 0u) << example;
  double discharge[2] = {};
  for (int with = 0; with < 2; ++with) {
    pluvo_test::write_strip_grid();
    std::string cards = continuous_streams("");
    if (with) {
      write_file("cgw.txt", example);
      cards += "CONCEPTUAL_GW cgw.txt\n" + stream_links();
    }
    const pluvo_test::project_result r = pluvo_test::run_project_cards(cards, 1);
    ASSERT_FALSE(r.stopped) << r.out;
    discharge[with] = pluvo_test::number_after(read_file("w.sum"), discharged);
  }
  EXPECT_GT(discharge[1], discharge[0] * 1.001 + 1e-9);
}

// The manual's Surface Airways day, read through a long-term project: its four hours of all seven
// elements are read, and the storm within them falls whole (30 mm/h for 20 minutes on 600 m2).
TEST(ManualWeather, TheSurfaceAirwaysExampleIsRead) {
  scratch_dir dir;
  const std::string example = manual_example("**Surface Airways** (`HMET_SURFAWAYS`)", "14819");
  ASSERT_NE(example.find("TMPD  202006  01  40900 00068"), std::string::npos) << example;
  pluvo_test::write_strip_grid();
  const std::string cards = with_card(pluvo_test::long_term_strip(), "HMET_KAL met.kal\n", "HMET_SURFAWAYS met.ncd\n");
  write_file("met.ncd", example);
  write_file("storms.gag", pluvo_test::june_storm(1, 10, 0, 20));
  const pluvo_test::project_result r = pluvo_test::run_project_cards(cards, 1);
  ASSERT_FALSE(r.stopped) << r.out;
  EXPECT_NE(r.out.find("DRAD GRAD PRES RHUM TMPD TSKC WIND\n 1  1  1  1  1  1  1\n"), std::string::npos) << r.out;
  EXPECT_NEAR(pluvo_test::number_after(read_file("w.sum"), "Total amount of precip="), 6.0, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(ManualRows, WaterCardEffects, testing::ValuesIn(water_rows()),
                         [](const testing::TestParamInfo<water_row>& i) { return std::string(i.param.name); });

// A card that cannot act in its project: refused before the first step when the run would be
// wrong, named once otherwise, in the console and the summary; the message byte for byte.
class WaterCardsThatCannotAct : public testing::TestWithParam<cannot_act_row> {};

TEST_P(WaterCardsThatCannotAct, SaySoOnce) {
  const cannot_act_row& row = GetParam();
  scratch_dir dir;
  pluvo_test::write_strip_grid();
  const std::string cards = row.project();
  const pluvo_test::project_result r = pluvo_test::run_project_cards(cards, 1);
  EXPECT_EQ(r.stopped, row.refused) << r.out;
  EXPECT_EQ(occurrences(r.out, row.message), 1u) << r.out;
  if (row.refused) EXPECT_EQ(r.out.find("Running...."), std::string::npos) << r.out;
  else EXPECT_EQ(occurrences(read_file("w.sum"), row.message), 1u);
}

std::string passed_over(const std::string& card, const std::string& what) {
  return "Warning: Card " + card + " (" + what + ") is read but has no effect in this version; it is ignored.\n";
}

// The nutrients are carried with the water and react with nothing: the cards of their reactions
// are each named once.
std::vector<cannot_act_row> nutrient_reaction_rows() {
  std::vector<cannot_act_row> rows;
  static const char* const cards[] = {"NO2_KM",  "NO3_KM",  "NH4_KM", "ON_KM",  "OP_KM",  "DP_KM",
                                      "NO2_KOC", "NO3_KOC", "NH4_KOC", "ON_KOC", "OP_KOC", "DP_KOC"};
  for (const char* card : cards) {
    const bool koc = std::string(card).find("KOC") != std::string::npos;
    rows.push_back({card, card, [card] { return nutrient_strip(std::string(card) + " 5\n"); },
                    passed_over(card, std::string(koc ? "organic-carbon partition coefficient" : "soil partition coefficient") +
                                          " (the nutrient kinetics compute no reactions)"),
                    false});
  }
  rows.push_back({"OV_DOC_INIT", "OV_DOC_INIT", [] { return nutrient_strip("OV_DOC_INIT 5\n"); },
                  passed_over("OV_DOC_INIT", "starting dissolved organic carbon (the nutrient kinetics compute no reactions)"),
                  false});
  rows.push_back({"OV_DOC_FOC", "OV_DOC_FOC", [] { return nutrient_strip("OV_DOC_FOC 0.5\n"); },
                  passed_over("OV_DOC_FOC", "organic carbon fraction (the nutrient kinetics compute no reactions)"), false});
  rows.push_back({"OV_DISPERSION", "OV_DISPERSION", [] { return nutrient_strip("OV_DISPERSION 0.5\n"); },
                  passed_over("OV_DISPERSION", "overland nutrient dispersion (the nutrients are carried without it)"), false});
  return rows;
}

std::vector<cannot_act_row> cannot_act_rows() {
  std::vector<cannot_act_row> rows = nutrient_reaction_rows();
  const std::vector<cannot_act_row> more = {
      {"AQUIFER_DELTA_Z_needed_by_Richards_over_an_aquifer", "AQUIFER_DELTA_Z",
       [] {
         return pluvo_test::without_card(strip_cards() + pluvo_test::soil_over_aquifer(false, 0.4, 0.2, 5, 0.3, 60),
                                         "AQUIFER_DELTA_Z 0.1\n");
       },
       "Error: Groundwater cell vertical grid size not specified in project file.\nIf you are simulating the influence "
       "of the water table on Richards\nequation, you must put the AQUIFER_DELTA_Z card in the project file.\n",
       true},
      {"GW_TIMESTEP_whole_loop_steps", "GW_TIMESTEP",
       [] { return with_card(aquifer_wells(), "GW_TIMESTEP 60\n", "GW_TIMESTEP 65\n"); },
       "Error: Project card GW_TIMESTEP gives 65; the aquifer steps on passes of the time loop, so its step must be a "
       "whole multiple of the time step (TIMESTEP 10 seconds).\n",
       true},
      {"STREAM_LOSS_without_an_aquifer", "STREAM_LOSS", [] { return channel_strip("STREAM_LOSS\n"); },
       "Warning: Card STREAM_LOSS (stream bed exchange) has no effect without an aquifer (GW_SIMULATION with "
       "WATER_TABLE); it is ignored.\n",
       false},
      {"OVERBANK_MAX_DV_without_OVERBANK_FLOW", "", [] { return channel_strip("OVERBANK_MAX_DV 0.5\n"); },
       "Warning: Card OVERBANK_MAX_DV (limit of the water a full node spills onto its cell per step) has no effect "
       "without OVERBANK_FLOW (or a link marked OVERBANK); it is ignored.\n",
       false},
      {"CONCEPTUAL_GW_without_streams", "", [] { return pluvo_test::long_term_strip(conceptual_stores()); },
       "Warning: Card CONCEPTUAL_GW (conceptual groundwater stores) has no effect without CHAN_EXPLIC (their outflow "
       "feeds the streams); it is ignored.\n",
       false},
      {"CONCEPTUAL_GW_without_LINKS", "", [] { return continuous_streams(conceptual_stores()); },
       "Error: CONCEPTUAL_GW with CHAN_EXPLIC gives its outflow to the streams by link, and no card LINKS names the "
       "link map (the link number of each stream cell, 0 elsewhere).\n",
       true},
      {"USE_WELLS_limited_by_its_cell", "", [] { return table_well("10"); },
       "The well in row 2, column 2 asks for more than its cell's aquifer holds; it pumps what the cell holds, and "
       "the books count that.\n",
       false},
      // A flux boundary (type 6) drawing more than its cell's aquifer holds in a step: limited as a well is.
      {"GW_FLUXBOUNDTABLE_limited_by_its_cell", "",
       [] {
         const std::string cards = aquifer_wells();
         write_file("gwb.map", std::string(pluvo_test::strip_header()) + "4 4 4\n1 6 1\n");
         write_file("flux.tab", "1\n2 2 864000\n");
         return cards + "GW_FLUXBOUNDTABLE flux.tab\n";
       },
       "The flux boundary in row 2, column 2 draws more than its cell's aquifer holds; it draws what the cell holds, "
       "and the books count that.\n",
       false},
      {"DRAIN_GRID_PIPE_needed_by_a_leaky_drain", "", [] { return drain_over_aquifer(true, ""); },
       "\n Since you have leaky pipes you must include the DRAIN_GRID_PIPE card and grid pipe input file in your "
       "project file",
       true},
      // QIR runs beside OMBA, without an aquifer; its summary call lists the storms and runs none.
      {"QIR_without_OMBA", "QIR", [] { return pluvo_test::long_term_strip("QIR\n"); },
       "Error: You have specified that PLUVO is being run within QIR, but you did\n", true},
      {"QIR_with_an_aquifer", "QIR",
       [] {
         std::filesystem::create_directories("exchange");
         return strip_cards() + pluvo_test::write_aquifer_strip() + "QIR\nOMBA ctl.txt\n";
       },
       "Error: Groundwater simulations in PLUVO within the QIR environment\nare not yet supported. \n", true},
      {"QIR_EVENT_NUM_summary_call", "QIR_EVENT_NUM",
       [] {
         std::filesystem::create_directories("exchange");
         return pluvo_test::long_term_strip("QIR\nOMBA ctl.txt\nQIR_EVENT_NUM 0\n");
       },
       "PLUVO wrote precipitation data event summary to file: exchange/QIR_PRECIP.SUM\n", true},
      {"QIR_EVENT_NUM_without_QIR", "", [] { return pluvo_test::long_term_strip("QIR_EVENT_NUM 1\n"); },
       "Error: Project card QIR_EVENT_NUM asks for one event of a QIR run, and no card QIR says the run is within "
       "QIR.  Add QIR (with OMBA), or remove QIR_EVENT_NUM.\n",
       true},
      // The boundaries of an inset: each needs the process or the cells it acts on.
      {"XYBDYINPUT_GWHEAD_without_an_aquifer", "",
       [] { return strip_cards() + "XYBDYINPUT_GWHEAD " + west_column("XY_GW_HEAD", "9.5") + "\n"; },
       "Warning: Card XYBDYINPUT_GWHEAD (groundwater heads at XY points) has no effect without GW_SIMULATION; it is "
       "ignored.\n",
       false},
      {"XYBDYINPUT_GWHEADINTERP_without_type_8_cells", "",
       [] { return aquifer_wells() + "XYBDYINPUT_GWHEADINTERP " + five_points("XY_GW_HEAD_INTERP", "9.5") + "\n"; },
       "Warning: Card XYBDYINPUT_GWHEADINTERP (groundwater heads from XY points) has no effect without cells of type 8 "
       "in the groundwater boundary map (GW_BOUNDFILE); it is ignored.\n",
       false},
      {"XYBDYINPUT_OVDEPTHINTERP_without_type_8_cells", "",
       [] { return strip_cards() + "XYBDYINPUT_OVDEPTHINTERP " + five_points("XY_OV_DEPTH_INTERP", "0.05") + "\n"; },
       "Warning: Card XYBDYINPUT_OVDEPTHINTERP (overland boundary from XY points) has no effect without cells of type 8 "
       "in the mapping table's OVERLAND_BOUNDARY table; it is ignored.\n",
       false},
      {"XYBDYINPUT_STFLOW_not_applied", "XYBDYINPUT_STFLOW",
       [] {
         write_file("st.xy", "XY_STREAM_HYDROGRAPHS\n1\nX 5\nY 20\n2020 06 01 10 00 1\nEND_TS\n");
         return channel_strip("XYBDYINPUT_STFLOW st.xy\n");
       },
       passed_over("XYBDYINPUT_STFLOW", "stream inflows at XY points (matched to nodes and reported, not applied)"),
       false},
      {"XYBDYINPUT_STTIMESERIES_not_applied", "XYBDYINPUT_STTIMESERIES",
       [] {
         write_series("tail", "1");
         write_file("sts.xy", "PLUVO_XY_ST_BDY_TS\nPLUVO_TS\nXY 5 20\nLINKNODE 1 1\nTIMESERIES \"tail\"\nEND_TS\n");
         return channel_strip("TIME_SERIES_FILE ts.txt\nXYBDYINPUT_STTIMESERIES sts.xy\n");
       },
       passed_over("XYBDYINPUT_STTIMESERIES",
                   "stream inflow series at XY points (matched to nodes and reported, not applied)"),
       false},
  };
  rows.insert(rows.end(), more.begin(), more.end());
  return rows;
}

INSTANTIATE_TEST_SUITE_P(ManualRows, WaterCardsThatCannotAct, testing::ValuesIn(cannot_act_rows()),
                         [](const testing::TestParamInfo<cannot_act_row>& i) { return std::string(i.param.name); });

}  // namespace

std::vector<std::string> pluvo_test::card_effect_water_row_cards() {
  std::vector<std::string> cards;
  for (const water_row& r : water_rows()) append_words(cards, r.covers);
  for (const cannot_act_row& r : cannot_act_rows()) append_words(cards, r.covers);
  return cards;
}
