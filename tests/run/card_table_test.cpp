// The manual's card table and the reader's are one list: every card REFERENCE.md lists in its
// card tables is a card of the reader's table and the other way round, and every card has a row
// that shows through a real project file what it does: a figure it moves (card_effects_test.cpp),
// a file it writes or changes, the message that refuses it, or the warning that names it as
// passed over in that project.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "input/project_cards.hpp"
#include "groundwater/aquifer_strip.hpp"
#include "groundwater/strip_sewer.hpp"
#include "quality/erosion_fixture.hpp"
#include "run/card_fixtures.hpp"
#include "run/card_rows.hpp"

namespace {

using pluvo_test::channel_strip;
using pluvo_test::read_file;
using pluvo_test::scratch_dir;
using pluvo_test::soil_strip;
using pluvo_test::strip_cards;
using pluvo_test::with_card;
using pluvo_test::without_card;
using pluvo_test::write_file;

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool is_keyword(const std::string& w) {
  if (w.empty()) return false;
  for (char c : w)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// The cards REFERENCE.md lists: the keywords named as code in the first column of the card tables
// of its section 3, and in its list of the cards not offered.
std::set<std::string> reference_cards() {
  const std::string text = read_text(std::string(PLUVO_TEST_DATA) + "/../REFERENCE.md");
  const size_t from = text.find("\n## 3. "), to = text.find("\n## 4. ");
  std::set<std::string> cards;
  if (from == std::string::npos || to == std::string::npos) return cards;
  std::istringstream lines(text.substr(from, to - from));
  bool not_offered = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("### ", 0) == 0) not_offered = line.find("Not offered") != std::string::npos;
    std::string part;
    if (line.rfind("| `", 0) == 0)
      part = line.substr(1, line.find('|', 1) - 1);
    else if (not_offered)
      part = line;
    for (size_t a = part.find('`'); a != std::string::npos;) {
      const size_t b = part.find('`', a + 1);
      if (b == std::string::npos) break;
      const std::string word = part.substr(a + 1, b - a - 1);
      if (is_keyword(word)) cards.insert(word);
      a = part.find('`', b + 1);
    }
  }
  return cards;
}

std::set<std::string> reader_cards() {
  std::set<std::string> cards;
  for (const pluvo::project_card& c : pluvo::project_card_table()) cards.insert(c.keyword);
  return cards;
}

std::string listed(const std::set<std::string>& cards) {
  std::string text;
  for (const std::string& c : cards) text += "  " + c + "\n";
  return text;
}

TEST(CardTable, TheManualAndTheReaderListTheSameCards) {
  const std::set<std::string> manual = reference_cards(), reader = reader_cards();
  ASSERT_GT(manual.size(), 400u) << "REFERENCE.md's card tables were not found";
  std::set<std::string> only_manual, only_reader;
  for (const std::string& c : manual)
    if (!reader.count(c)) only_manual.insert(c);
  for (const std::string& c : reader)
    if (!manual.count(c)) only_reader.insert(c);
  EXPECT_TRUE(only_manual.empty()) << "cards of REFERENCE.md the reader does not know:\n" << listed(only_manual);
  EXPECT_TRUE(only_reader.empty()) << "cards of the reader REFERENCE.md's card tables do not list:\n"
                                   << listed(only_reader);
}

// What a row shows of its cards.
enum class shows {
  writes,       // the files of `expected` are written with the cards and not without them
  changes,      // the file expected[0] is written otherwise with the cards than without them
  refused,      // the run with the cards stops before its first step with the message expected[0], once
  passed_over,  // the run goes on and names each card once as having no effect, on the console and in the summary
  silent,       // the run writes the same hydrograph with the cards as without them, and names none of them
  console,      // the console shows fewer lines with the cards (expected[0] "fewer") or more ("more")
};

struct table_row {
  const char* name;
  shows kind;
  std::function<std::string()> base;  // writes the inputs, returns the cards of the project without the row's
  std::string cards;                  // the card lines the row adds
  std::vector<std::string> expected;
  const char* covers = nullptr;  // the cards the row shows; by default the first word of each card line
};

std::ostream& operator<<(std::ostream& o, const table_row& r) { return o << r.name; }

std::vector<std::string> covered_cards(const table_row& r) {
  std::vector<std::string> cards;
  if (r.covers) {
    pluvo_test::append_words(cards, r.covers);
    return cards;
  }
  std::istringstream lines(r.cards);
  for (std::string line; std::getline(lines, line);) pluvo_test::append_words(cards, line.substr(0, line.find(' ')));
  return cards;
}

size_t occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

size_t line_count(const std::string& text) { return occurrences(text, "\n"); }

pluvo_test::project_result run(const std::string& cards) {
  pluvo_test::write_strip_grid();
  return pluvo_test::run_project_cards(cards, 1);
}

class CardTableRows : public testing::TestWithParam<table_row> {};

TEST_P(CardTableRows, ShowWhatTheManualSays) {
  const table_row& row = GetParam();
  scratch_dir dir;
  std::filesystem::create_directories("maps");
  const std::string base = row.base();
  if (row.kind == shows::refused) {
    const pluvo_test::project_result r = run(base + row.cards);
    EXPECT_TRUE(r.stopped) << r.out;
    EXPECT_EQ(occurrences(r.out, row.expected[0]), 1u) << r.out;
    EXPECT_EQ(r.out.find("Running...."), std::string::npos) << r.out;
    return;
  }
  if (row.kind == shows::passed_over) {
    const pluvo_test::project_result r = run(base + row.cards);
    ASSERT_FALSE(r.stopped) << r.out;
    const std::string sum = read_file("w.sum");
    for (const std::string& card : covered_cards(row)) {
      EXPECT_EQ(occurrences(r.out, "Warning: Card " + card + " ("), 1u) << card << "\n" << r.out;
      EXPECT_EQ(occurrences(sum, "Warning: Card " + card + " ("), 1u) << card;
    }
    return;
  }
  const pluvo_test::project_result without = run(base);
  ASSERT_FALSE(without.stopped) << without.out;
  const std::string first = row.expected.empty() ? "" : read_file(row.expected[0]);
  const std::string hydrograph = read_file("w.hyd");
  if (row.kind == shows::writes) {
    for (const std::string& f : row.expected) EXPECT_FALSE(std::filesystem::exists(f)) << f << " without the cards";
  }
  const pluvo_test::project_result with = run(base + row.cards);
  ASSERT_FALSE(with.stopped) << with.out;
  switch (row.kind) {
    case shows::writes:
      for (const std::string& f : row.expected)
        EXPECT_TRUE(std::filesystem::exists(f) && std::filesystem::file_size(f) > 0) << f << "\n" << with.out;
      break;
    case shows::changes:
      EXPECT_FALSE(first.empty());
      EXPECT_NE(read_file(row.expected[0]), first) << row.expected[0];
      break;
    case shows::silent:
      EXPECT_EQ(read_file("w.hyd"), hydrograph);
      EXPECT_EQ(with.out.find("Warning: Card "), std::string::npos) << with.out;
      break;
    case shows::console:
      if (row.expected[0] == "fewer") {
        EXPECT_LT(line_count(with.out), line_count(without.out)) << with.out;
      } else {
        EXPECT_GT(line_count(with.out), line_count(without.out)) << with.out;
      }
      break;
    default:
      break;
  }
}

// The not-offered message names each card on a line of its own.
std::string not_offered(const char* what) {
  return std::string("Error: This version of PLUVO does not offer what was asked:\n  ") + what +
         "\nRemove these from the project file.  Nothing was run.\n";
}

// The strip project without one of its card lines.
std::function<std::string()> strip_without(const char* line) {
  return [line] { return without_card(strip_cards(), line); };
}

const auto strip = [] { return strip_cards(); };
const auto soil = [] { return soil_strip(); };
const auto streams = [] { return channel_strip(); };
const auto contaminant_streams = [] {
  std::filesystem::create_directories("tracer");
  return pluvo_test::contaminant_stream_strip();
};
const std::vector<std::string> contaminant_files = {"tracer/conc_01.conc.0001.asc", "tracer/mass_01.mass.0001.asc",
                                                    "tracer.chan.conc", "tracer.chan.mass"};

const char* const nutrient_switch = "NUTRIENTS\nAQ_ENV w.aqe\n";

// The contaminant streams starting at 50 g/m3, with the tracer's node series.
std::string contaminant_series() {
  std::filesystem::create_directories("tracer");
  return pluvo_test::contaminant_stream_strip("INIT_CHAN_CONC 50\nALL_CONTAM_OUTPUT\n");
}

// Two cells, for the cell lists of the location cards.
std::string cells() {
  write_file("cells.txt", "2\n1 3\n2 2\n");
  return "cells.txt";
}

// The strip with the sand, silt and clay of the erosion tests on its land, and its streams when
// asked; SOIL_EROSION 1 and the outlet's sediment file when eroding.
std::string sediment_strip(bool streams, bool eroding) {
  write_file("land.idx", pluvo_test::strip_map("1"));
  write_file("e.cmt", pluvo_test::erosion_mapping_table());
  const std::string cards = "MAPPING_TABLE e.cmt\n" + std::string(eroding ? "SOIL_EROSION 1\nOUTLET_SED_FLUX o.sed\n" : "");
  return streams ? channel_strip(cards) : strip_cards() + cards;
}

// The strip with the nutrients of one overland class.
std::string nutrient_strip() {
  write_file("w.aqe", "AQUATIC_ENV_TVX10\nOV_MAP w.msk\nNUM_IDS 1\nheading\n");
  return strip_cards() + "WATER_TEMP 25\nCHAN_PH 7\n" + nutrient_switch;
}

const char* const nutrient_codes[] = {"no2", "no3", "nh4", "on", "op", "dp", "alg", "cbod", "do"};

// OUT_HYD_NO2 hyd_no2, ..., then OUT_OV_NO2 ov_no2, ...
std::string nutrient_cards() {
  std::string cards;
  for (const char* kind : {"HYD", "OV"})
    for (const char* s : nutrient_codes) {
      std::string code = s;
      for (char& c : code) c = char(std::toupper(static_cast<unsigned char>(c)));
      cards += std::string("OUT_") + kind + "_" + code + " " + (kind[0] == 'H' ? "hyd_" : "ov_") + s + "\n";
    }
  return cards;
}

// The outlet's concentration and mass series, and the first overland mass and concentration maps.
std::vector<std::string> nutrient_files() {
  std::vector<std::string> files;
  for (const char* s : nutrient_codes) {
    const std::string code = s;
    for (const char* f : {".conc", ".mass"}) files.push_back("hyd_" + code + f);
    files.push_back("ov_" + code + "/OV_" + code + "_mass.mass.0001.asc");
    files.push_back("ov_" + code + "/OV_" + code + "_conc.conc.0001.asc");
  }
  return files;
}

// The nutrient strip starting 2 cm deep, with the overland maps of one constituent (its lower-case
// code).
std::string nutrient_maps(const std::string& code) {
  std::filesystem::create_directories("ov_" + code);
  pluvo_test::written_strip_map("d0.map", "0.02");
  std::string upper = code;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  return nutrient_strip() + "OV_INIT_DEPTH d0.map\nOUT_OV_" + upper + " ov_" + code + "\n";
}

// The same on the routed streams, starting 0.5 m deep, with the stream series of the constituent.
std::string nutrient_streams(const std::string& code) {
  std::string upper = code;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  const std::string network = channel_strip("READ_CHAN_HOTSTART " + pluvo_test::channel_hotstart() + "\n");
  return nutrient_strip() + network.substr(network.find("CHAN_EXPLIC")) + "OUT_ST_" + upper + " st_" + code + "\n";
}

// The aquifer strip with a well's head written at each hydrograph time.
std::string aquifer_wells() {
  write_file("wells.txt", "1\n2 2\n");
  pluvo_test::written_strip_map("gwk.map", "36");
  return strip_cards() + pluvo_test::write_aquifer_strip() + "OUT_WELL_LOCATION wells.txt\nGW_WELL_LEVEL o.wl\n";
}

// The long-term strip with the soil moisture of two cells written at each hydrograph time.
std::string long_term_theta() {
  cells();
  pluvo_test::written_strip_map("wp2.map", "0.19");
  pluvo_test::written_strip_map("r2.map", "0.15");
  return pluvo_test::long_term_strip("IN_THETA_LOCATION cells.txt\nOUT_THETA_LOCATION o.theta\n");
}

// The long-term strip without one of its card lines.
std::function<std::string()> long_term_without(const char* line) {
  return [line] { return without_card(pluvo_test::long_term_strip(), line); };
}


std::vector<table_row> rows() {
  return {
      // Cards of the grid the run cannot go without, and cards this version does not offer.
      {"WATERSHED_MASK_needed", shows::refused, strip_without("WATERSHED_MASK w.msk\n"), "",
       {"Error: The watershed mask file is needed but no card WATERSHED_MASK names it.\n"}, "WATERSHED_MASK"},
      {"ELEVATION_needed", shows::refused, strip_without("ELEVATION w.ele\n"), "",
       {"Error: The elevation data file is needed but no card ELEVATION names it.\n"}, "ELEVATION"},
      {"GRIDSIZE_needed", shows::refused, strip_without("GRIDSIZE 10\n"), "",
       {"Error: Project card GRIDSIZE gives 0; the cell size must be a number of metres from 0.001 to 1e+06.\n"},
       "GRIDSIZE"},
      {"GRIDSIZE_against_the_mask", shows::refused, strip, "GRIDSIZE 20\n",
       {"The grid size specified in the project file: 20.0000 m differs from\n"}, "GRIDSIZE"},
      {"ROWS_needed", shows::refused, strip_without("ROWS 2\n"), "",
       {"Error: Project card ROWS gives 0; the grid must have 1 to 1000000 rows and columns"}, "ROWS"},
      {"COLS_needed", shows::refused, strip_without("COLS 3\n"), "",
       {"Error: Project card COLS gives 0; the grid must have 1 to 1000000 rows and columns"}, "COLS"},
      {"OUTROW_needed", shows::refused, strip_without("OUTROW 1\n"), "", {"OUTROW and OUTCOL project file cards."},
       "OUTROW"},
      {"OUTCOL_needed", shows::refused, strip_without("OUTCOL 3\n"), "", {"OUTROW and OUTCOL project file cards."},
       "OUTCOL"},
      {"OUTSLOPE_needed", shows::refused, strip_without("OUTSLOPE 0.01\n"), "",
       {"Error: Outlet slope not specified, is zero, or is negative.\n"}, "OUTSLOPE"},
      {"TIMESTEP_needed", shows::refused, strip_without("TIMESTEP 10\n"), "", {"Error: Time step is 0 seconds.\n"},
       "TIMESTEP"},
      // One channel scheme at a time: the later card decides.
      {"CHAN_PREISS_not_offered", shows::refused, strip, "CHAN_PREISS\n",
       {not_offered("CHAN_PREISS: Preissmann channel routing")}},
      {"CHAN_DRAIN_not_offered", shows::refused, strip, "CHAN_DRAIN\n",
       {not_offered("CHAN_DRAIN: channel drainage routing")}},
      {"CHAN_MESH_not_offered", shows::refused, strip, "CHAN_MESH\n", {not_offered("CHAN_MESH: mesh channel routing")}},
      {"CHAN_BACKWATER_not_offered", shows::refused, strip, "CHAN_BACKWATER\n",
       {not_offered("CHAN_BACKWATER: backwater channel routing")}},
      {"lake_pumps_and_sources_not_offered", shows::refused, strip, "LAKE_PUMP lp.txt\nSOURCEFILE src.txt\n",
       {"Error: This version of PLUVO does not offer what was asked:\n  LAKE_PUMP: lake pumps\n  SOURCEFILE: "
        "contaminant sources\nRemove these from the project file.  Nothing was run.\n"}},
      // Cards the reader takes as comments.
      {"comment_cards", shows::silent, strip, "VOK vok.txt\nMETRIC\nSIMULATION_INPUT sim.txt\n", {}},
      // Results do not depend on the thread count.
      {"NUM_THREADS", shows::silent, strip, "NUM_THREADS 2\n", {}},
      // Cards no process of this version uses, each named once.
      {"read_without_effect", shows::passed_over, strip,
       "INITIAL_DEPTH initial_depth\nDIS_PROFILE dis_profile\nDIS_PROFILE_OUT dis_profile_out\nWAT_SURF_PROFILE "
       "wat_surf_profile\nWAT_SURF_PROFILE_OUT wat_surf_profile_out\nCELL_HYDRO cell_hydro\nDAILY_OUTPUT "
       "daily_output\nPAXL_FILE paxl_file\nPAXL_BASE_GRID paxl_base_grid\nPAXL_BASE_STREAM paxl_base_stream\n"
       "PAXL_COMPRESSION 1\nPAXL_DATASETGROUP paxl_datasetgroup\nEROSIVITY_TO_OMBA erosivity_to_omba\n"
       "CROP_FACT_TO_OMBA crop_fact_to_omba\nNET_EROSION_TO_OMBA net_erosion_to_omba\nEROSIVITY_FROM_OMBA "
       "erosivity_from_omba\nCROP_FACT_FROM_OMBA crop_fact_from_omba\nET_DEMAND_FROM_OMBA et_demand_from_omba\n"
       "MATERIALS materials\nSUPPRESS_PRINTING 1\nHMET_LAPSE_RATE -6.5\nNWSRFS_RETENTION\nMULTIPLE_MELT_WAVES\n"
       "SNOW_REYNOLDS 1\nUNIF_AREA_REDUCTION 0.2\nNO_CONT_INF_REDIST\nNON_ORTHO_CHANNELS\nNODES nodes\nSECTION_TABLE "
       "section_table\nK_RIVER 1\nM_RIVER 2\nM_LAKE 5\nGW_ASSIGN_THETA\nSINGLE_UNSAT_SAT 0.5\nSILT_SIZE 0.01\n"
       "CLAY_SIZE 0.001\nSOIL_ERODABILITY soil_erodability\nCROP_MANAGEMENT crop_management\nCONSERVATION_PRACTICE "
       "conservation_practice\nSAND_MAP sand_map\nSILT_MAP silt_map\nINCLUDE_CHANNEL_DEPTH\nCALIB_COMP_DATA EVENT\n"
       "CALIB_OBJ_FUNC HMLE\nCALIB_OBS_DATA calib_obs_data\nXWINDOWS\nXRAIN\nXGWRECHARGE\nXDEPTH\nXINFDEP\nXSURF\n"
       "XCHAN\nXBIG\nX_FREQ 5\nXWIN_WIDTH 800\nXWIN_HEIGHT 600\nHMET_ASCII_PET hmet_ascii_pet\nLAKE lake\n"
       "LAKE_ELEV 1\nRADAR_INTENSITY 1\nLAKES_MASK lakes_mask\nLAKES_ELEVATION lakes_elevation\nFLINE fline\n"
       "NTR_SUM ntr_sum\nZELPS_WAVES 3\n",
       {}},
      // Cards whose process this project does not simulate, each named once.
      {"process_off", shows::passed_over,
       [] {
         std::filesystem::create_directories("snow");
         pluvo_test::written_strip_map("sm.map", "0.3");
         pluvo_test::written_strip_map("q.map", "0.001");
         return strip_cards();
       },
       "OV_DECAY_COEF 0.5\nOV_DISP_COEF 0.5\nOV_UPTAKE_RATE 0.5\nOV_MASS_LOAD 0.5\nINIT_CHAN_CONC 50\n"
       "READ_SM_HOTSTART sm.map\nOV_POINT_SOURCE q.map\nOV_CON_MAP conc\nLINKS links\nGW_OUTPUT gw_output\n"
       "GW_WELL_LEVEL gw_well_level\nOUT_WELL_LOCATION out_well_location\nXYBDYOUTPUT_OVDEP xybdyoutput_ovdep\n"
       "XYBDYOUTPUT_GWHEAD xybdyoutput_gwhead\nXYBDYOUTPUT_STFLOW xybdyoutput_stflow\nMAX_SED_FLUX max_sed_flux\n"
       "NET_SED_VOLUME net_sed_volume\nVOL_SED_SUSP vol_sed_susp\nOUTLET_SED_FLUX outlet_sed_flux\nOUTLET_SED_TSS "
       "outlet_sed_tss\nADJUST_ELEV adjust_elev\nIN_SED_LOC in_sed_loc\nOUT_SED_LOC out_sed_loc\nOUT_TSS_LOC "
       "out_tss_loc\nFYSSI fyssi\nSNOW_SWE_FILE snow\nSNOW_SD_FILE snow\nSNOW_TEMP snow\nOUT_GIPL_TEMP "
       "out_gipl_temp\nOUT_HYD_LOCATION out_hyd_location\nOUT_GWFLUX_LOCATION out_gwflux_location\n"
       "OUT_CELLDEPDIS_LOCATION out_celldepdis_location\nOUT_THETA_LOCATION out_theta_location\nPIPE_FLOW pipe_flow\n"
       "PIPE_HEAD pipe_head\nPIPE_TILE pipe_tile\nDRAIN_OUTPUT drain_output\nMOIST_TO_OMBA moist_to_omba\n"
       "KSAT_TO_OMBA ksat_to_omba\nROUGH_TO_OMBA rough_to_omba\nPOROS_TO_OMBA poros_to_omba\nTOTAL_OV_N total_ov_n\n"
       "TOTAL_OV_P total_ov_p\nTOTAL_CHAN_N total_chan_n\nTOTAL_CHAN_KN total_chan_kn\nTOTAL_CHAN_P total_chan_p\n",
       {}},
      {"RETENTION_under_RETEN_DEPTH", shows::passed_over,
       [] { return strip_cards() + "RETEN_DEPTH " + pluvo_test::written_strip_map("ret.map", "3") + "\n"; },
       "RETENTION 2\n", {}},
      {"stream_series_without_streams", shows::passed_over, nutrient_strip,
       "OUT_ST_NO2 st_no2\nOUT_ST_NO3 st_no3\nOUT_ST_NH4 st_nh4\nOUT_ST_ON st_on\nOUT_ST_OP st_op\nOUT_ST_DP st_dp\n"
       "OUT_ST_ALG st_alg\nOUT_ST_CBOD st_cbod\nOUT_ST_DO st_do\n",
       {}},
      // The later of the two cards decides the kind of rain.
      {"PRECIP_FILE_under_PRECIP_UNIF", shows::passed_over,
       [] { return with_card(strip_cards(), "PRECIP_UNIF\n", "PRECIP_FILE storm.gag\nPRECIP_UNIF\n"); }, "", {},
       "PRECIP_FILE"},
      // Numbers the reader prints and does not keep.
      {"printed_channel_numbers", shows::silent, streams,
       "ALPHA 0.5\nBETA 0.9\nTHETA 1\nCHANNEL_GRIDSIZE 10\nCHANNEL_DELTAT 10\nDRAIN_TIME 1\nQ_MIN 0.1\nN_LINKS 2\n"
       "MAX_NODES 3\n",
       {}},
      // No terminal waits for a key; the flushed console says the same.
      {"PAUSE_and_FLUSH_BUFFER", shows::silent, strip, "PAUSE\nFLUSH_BUFFER 5\n", {}},
      // A long-term run needs its place, its clock's offset and its weather.
      {"LATITUDE_needed", shows::refused, long_term_without("LATITUDE 40\n"), "", {"Error: Latitude and longitude of basin centroid required for long-term simulations.\n"}, "LATITUDE"},
      {"LONGITUDE_needed", shows::refused, long_term_without("LONGITUDE -105\n"), "", {"Error: Latitude and longitude of basin centroid required for long-term simulations.\n"}, "LONGITUDE"},
      {"GMT_needed", shows::refused, long_term_without("GMT -7\n"), "", {"Error: GMT time offset required for long-term simulations.\n"}, "GMT"},
      // The nutrients' outlet series and overland maps, each constituent its own.
      {"nutrient_outputs", shows::writes,
       [] {
         for (const char* s : nutrient_codes) std::filesystem::create_directories(std::string("ov_") + s);
         return without_card(nutrient_strip(), nutrient_switch);
       },
       nutrient_switch + nutrient_cards(), nutrient_files()},
      {"LAKE_OUTPUT", shows::writes, [] { return pluvo_test::lake_strip(); }, "LAKE_OUTPUT o.lake\n", {"o.lake"}},
      // The water-quality model's segments and the points of an inset's boundary.
      {"segment_fluxes", shows::writes,
       [] {
         pluvo_test::written_strip_map("seg.map", "1");
         write_file("pairs.txt", "1\n1 1 1\n");
         return channel_strip();
       },
       "Q4_FLUXES\nQ4_SEGMENT_MAP seg.map\nQ4_NODES_TO_SEGS pairs.txt\nQ4_SEGMENT_FLUXES o.q4s\n", {"o.q4s"}},
      {"boundary_points", shows::writes,
       [] {
         write_file("xy.txt", "1\n15 20 1\n");
         return strip_cards();
       },
       "XYBDYOUTPUT_PTS xy.txt\nXYBDYOUTPUT_OVDEP o.xy\n", {"o.xy"}},
      {"boundary_mask", shows::writes,
       [] {
         pluvo_test::written_strip_map("inset.msk", "1");
         return strip_cards();
       },
       "XYBDYOUTPUT_MASK inset.msk\nXYBDYOUTPUT_OVDEP o.xy\n", {"o.xy"}, "XYBDYOUTPUT_MASK"},
      // A contaminant's concentration and flux at stream points.
      {"contaminant_points", shows::writes,
       [] {
         write_file("pts.txt", "1\n1 2\n");
         return pluvo_test::contaminant_stream_strip("INIT_CHAN_CONC 50\nIN_HYD_LOCATION pts.txt\nOUT_HYD_LOCATION o.hq\n");
       },
       "OUT_CON_LOCATION o.con\nOUT_MASS_LOCATION o.mass\n", {"o.con", "o.mass"}},
      // The streams' routing, their exchange with the land.
      {"MAX_COURANT_NUMBER", shows::changes, streams, "MAX_COURANT_NUMBER 0.5\n", {"w.hyd"}},
      {"OVERLAND_BACKWATER", shows::changes, streams, "OVERLAND_BACKWATER\n", {"w.hyd"}},
      // Erosion and its outputs over the land, and down the streams.
      {"SOIL_EROSION_outputs", shows::writes, [] { return sediment_strip(false, false); },
       "SOIL_EROSION 1\nOUTLET_SED_FLUX o.sed\nMAX_SED_FLUX maps\nNET_SED_VOLUME maps\nVOL_SED_SUSP maps\n",
       {"o.sed", "maps/max_sed_flux.0001.asc", "maps/net_sed_volume.0001.asc", "maps/vol_sed_susp.0001.asc"}},
      {"stream_sediment_outputs", shows::writes,
       [] {
         write_file("pts.txt", "1\n1 2\n");
         return sediment_strip(true, true);
       },
       "CHAN_SED_FLUX o.csf\nFYSSI o.fy\nIN_SED_LOC pts.txt\nOUT_SED_LOC o.sl\nOUT_TSS_LOC o.tl\nOUTLET_SED_TSS o.tss\n",
       {"o.csf", "o.fy", "o.sl", "o.tl", "o.tss"}},
      {"OUTLET_SED_TSS_without_streams", shows::passed_over, [] { return sediment_strip(false, true); },
       "OUTLET_SED_TSS o.tss\n", {}},
      {"ADJUST_CHANNEL_BED", shows::changes, [] { return sediment_strip(true, true); }, "ADJUST_CHANNEL_BED\n",
       {"new_bed_elevations.txt"}},
      {"WATER_TEMP_settling", shows::changes, [] { return sediment_strip(false, true); }, "WATER_TEMP 35\n", {"o.sed"}},
      {"SAND_SIZE_in_the_streams", shows::changes, [] { return sediment_strip(true, true); }, "SAND_SIZE 0.01\n",
       {"o.sed"}},
      {"OPTIMIZE_SED", shows::changes,
       [] {
         write_file("pts.txt", "1\n1 2\n");
         return sediment_strip(true, true) + "IN_SED_LOC pts.txt\nOUT_SED_LOC o.sl\nOPTIMIZE o.opt\n";
       },
       "OPTIMIZE_SED\n", {"o.opt"}},
      // A quiet run for snow calibration, in a long-term run; an event run keeps no snow to calibrate.
      {"SNOW_CALIBRATE", shows::console, [] { return pluvo_test::long_term_strip(); }, "SNOW_CALIBRATE\n", {"fewer"}},
      // An event run keeps no snow and reads no hourly weather: each of their cards is named once.
      {"snow_and_weather_in_an_event_run", shows::passed_over, strip,
       "HMET_KAL met.kal\nHMET_SAMSON met.sam\nHMET_SURFAWAYS met.saw\nHMET_ASCII met.lst\nHMET_ELEV_GAGE 100\n"
       "HMET_OROG_GAGES orog.txt\nSNOW_PXTEMP 1\nSNOW_TEMP_BASE 1\nNWSRFS_SNOW\nNWSRFS_SNOW_W_RAD\n"
       "HY_SNOW\nEB_SNOW\nREB_SNOW\nNWSRFS_MF_MAX 1\nNWSRFS_MF_MIN 0.1\nNWSRFS_MF_CONSTANT 1\nNWSRFS_SCF 1.1\n"
       "NWSRFS_FR_USE 0.5\nNWSRFS_TIPM 0.3\nNWSRFS_NMF 0.3\nNWSRFS_FUA 0.2\nNWSRFS_PLWHC 0.1\n"
       "NWSRFS_ELEV_SNOW bands.txt\nSNAP_RETENTION\nSNAP_SNOW_DEPTH\nSNOW_CANOPY_INTERCEPT\nROUTE_LAT_SNOW\n"
       "SNOW_NO_INFILTRATE\nSNOW_ROUGHNESS 0.1\nSNOW_CALIBRATE\n",
       {}},
      {"evapotranspiration_in_an_event_run", shows::passed_over, strip,
       "ET_CALC_PENMAN\nET_CALC_DEARDORFF\nALBEDO a.map\nVHEIGHT v.map\nTCOEFF t.map\nCANOPY c.map\n"
       "WILTING_POINT wp.map\nSEASONAL_RS\n",
       {}},
      // Starting concentrations of each nutrient on the land and in streams that start 0.5 m deep.
      {"OV_INIT_NO2", shows::changes, [] { return nutrient_maps("no2"); }, "OV_INIT_NO2 5\n", {"ov_no2/OV_no2_conc.conc.0001.asc"}},
      {"OV_INIT_NO3", shows::changes, [] { return nutrient_maps("no3"); }, "OV_INIT_NO3 5\n", {"ov_no3/OV_no3_conc.conc.0001.asc"}},
      {"OV_INIT_NH4", shows::changes, [] { return nutrient_maps("nh4"); }, "OV_INIT_NH4 5\n", {"ov_nh4/OV_nh4_conc.conc.0001.asc"}},
      {"OV_INIT_ON", shows::changes, [] { return nutrient_maps("on"); }, "OV_INIT_ON 5\n", {"ov_on/OV_on_conc.conc.0001.asc"}},
      {"OV_INIT_OP", shows::changes, [] { return nutrient_maps("op"); }, "OV_INIT_OP 5\n", {"ov_op/OV_op_conc.conc.0001.asc"}},
      {"OV_INIT_DP", shows::changes, [] { return nutrient_maps("dp"); }, "OV_INIT_DP 5\n", {"ov_dp/OV_dp_conc.conc.0001.asc"}},
      {"OV_INIT_ALG", shows::changes, [] { return nutrient_maps("alg"); }, "OV_INIT_ALG 5\n", {"ov_alg/OV_alg_conc.conc.0001.asc"}},
      {"OV_INIT_CBOD", shows::changes, [] { return nutrient_maps("cbod"); }, "OV_INIT_CBOD 5\n", {"ov_cbod/OV_cbod_conc.conc.0001.asc"}},
      {"OV_INIT_DO", shows::changes, [] { return nutrient_maps("do"); }, "OV_INIT_DO 5\n", {"ov_do/OV_do_conc.conc.0001.asc"}},
      {"ST_INIT_NO2", shows::changes, [] { return nutrient_streams("no2"); }, "ST_INIT_NO2 5\n", {"st_no2.conc"}},
      {"ST_INIT_NO3", shows::changes, [] { return nutrient_streams("no3"); }, "ST_INIT_NO3 5\n", {"st_no3.conc"}},
      {"ST_INIT_NH4", shows::changes, [] { return nutrient_streams("nh4"); }, "ST_INIT_NH4 5\n", {"st_nh4.conc"}},
      {"ST_INIT_ON", shows::changes, [] { return nutrient_streams("on"); }, "ST_INIT_ON 5\n", {"st_on.conc"}},
      {"ST_INIT_OP", shows::changes, [] { return nutrient_streams("op"); }, "ST_INIT_OP 5\n", {"st_op.conc"}},
      {"ST_INIT_DP", shows::changes, [] { return nutrient_streams("dp"); }, "ST_INIT_DP 5\n", {"st_dp.conc"}},
      {"ST_INIT_ALG", shows::changes, [] { return nutrient_streams("alg"); }, "ST_INIT_ALG 5\n", {"st_alg.conc"}},
      {"ST_INIT_CBOD", shows::changes, [] { return nutrient_streams("cbod"); }, "ST_INIT_CBOD 5\n", {"st_cbod.conc"}},
      {"ST_INIT_DO", shows::changes, [] { return nutrient_streams("do"); }, "ST_INIT_DO 5\n", {"st_do.conc"}},
      // Pipe networks under the streams, and their outputs.
      {"sewer_outputs", shows::writes,
       [] {
         write_file("s.sl", pluvo_test::strip_sewer);
         write_file("junctions.txt", "1\n3\n");
         write_file("pipe_nodes.txt", "1\n1 1\n");
         return channel_strip();
       },
       "STORM_SEWER s.sl\nPIPE_FLOW o.pf\nPIPE_HEAD o.ph\nSUPERLINK_JUNC_LOCATION junctions.txt\nSUPERLINK_JUNC_FLOW o.jf\n"
       "SUPERLINK_NODE_LOCATION pipe_nodes.txt\nSUPERLINK_NODE_FLOW o.nf\n",
       {"o.pf", "o.ph", "o.jf", "o.nf"}},
      {"drain_outputs", shows::writes,
       [] {
         write_file("d.dr", pluvo_test::strip_drain);
         return channel_strip();
       },
       "STORM_DRAIN d.dr\nDRAIN_OUTPUT o.do\n", {"o.do"}},
      // The aquifer's heads at a well move with its conductivity and its solver's settings.
      {"GW_UNIF_HYCOND", shows::changes, aquifer_wells, "GW_UNIF_HYCOND 36\n", {"o.wl"}},
      {"GW_LSOR_CON", shows::changes, aquifer_wells, "GW_LSOR_CON 0.01\n", {"o.wl"}},
      {"TOP_LAYER_DEPTH", shows::changes, long_term_theta, "TOP_LAYER_DEPTH 0.05\n", {"o.theta"}},
      {"RESIDUAL_SAT", shows::changes, long_term_theta, "RESIDUAL_SAT r2.map\n", {"o.theta"}},
      // A contaminant's node series move with its stream settings.
      {"CHAN_DISP_COEF", shows::changes, contaminant_series, "CHAN_DISP_COEF 5\n", {"tracer.chan.conc"}},
      {"KINETICS_TIMESTEP_FACTOR", shows::changes, [] { return contaminant_series() + "CHAN_DECAY_COEF 100\n"; },
       "KINETICS_TIMESTEP_FACTOR 10\n", {"tracer.chan.mass"}},
      // The outputs of an aquifer.
      {"aquifer_outputs", shows::writes,
       [] {
         write_file("wells.txt", "1\n2 2\n");
         write_file("pts.txt", "1\n1 1\n");
         return strip_cards() + pluvo_test::write_aquifer_strip();
       },
       "GW_OUTPUT maps\nGW_RECHARGE_CUM maps\nGW_RECHARGE_INC maps\nOUT_WELL_LOCATION wells.txt\nGW_WELL_LEVEL o.wl\n"
       "IN_GWFLUX_LOCATION pts.txt\nOUT_GWFLUX_LOCATION o.gf\n",
       {"maps/gw_head.0001.asc", "maps/gwrechargecum.0001.asc", "maps/gwrechargeinc.0001.asc", "o.wl", "o.gf"}},
      // The outputs of a soil strip.
      {"soil_outputs", shows::writes,
       [] {
         cells();
         return soil_strip();
       },
       "SIG_OUTLET_HYDRO o.sig\nVOK_HYDRO o.vok\nRUNOFF_MMPH o.run\nRAINFALL_MMPH o.rain\nDEPTH maps\nDISCHARGE "
       "maps\nDIS_RAIN maps\nINF_DEPTH maps\nRATE_OF_INFIL maps\nSURF_MOIST maps\nFLOOD_GRID o.flood\n"
       "OVERLAND_DEPTH_LOCATION cells.txt\nOVERLAND_DEPTHS o.depths\nOVERLAND_WSE_LOCATION cells.txt\nOVERLAND_WSE "
       "o.wse\nIN_CELLDEPDIS_LOCATION cells.txt\nOUT_CELLDEPDIS_LOCATION o.cdd\nIN_THETA_LOCATION cells.txt\n"
       "OUT_THETA_LOCATION o.theta\nWRITE_OV_HOTSTART o.ovh\nWRITE_SM_HOTSTART o.smh\nOPTIMIZE o.opt\n",
       {"o.sig", "o.vok", "o.run", "o.rain", "maps/depth.0001.asc", "maps/discharge.0001.asc", "maps/rain.0001.asc",
        "maps/infdep.0001.asc", "maps/infrate.0001.asc", "maps/smoist.0001.asc", "o.flood", "o.depths", "o.wse",
        "o.cdd", "o.theta", "o.ovh", "o.ovh.clock", "o.smh", "o.smh.state", "o.opt"},
       "SIG_OUTLET_HYDRO VOK_HYDRO RUNOFF_MMPH RAINFALL_MMPH DEPTH DISCHARGE DIS_RAIN INF_DEPTH RATE_OF_INFIL "
       "SURF_MOIST FLOOD_GRID OVERLAND_DEPTH_LOCATION OVERLAND_DEPTHS OVERLAND_WSE_LOCATION OVERLAND_WSE "
       "IN_CELLDEPDIS_LOCATION OUT_CELLDEPDIS_LOCATION IN_THETA_LOCATION OUT_THETA_LOCATION WRITE_OV_HOTSTART "
       "WRITE_SM_HOTSTART OPTIMIZE"},
      {"SUMMARY_needed", shows::refused, strip_without("SUMMARY w.sum\n"), "",
       {"Error: The output summary file is needed but no card SUMMARY names it.\n"}, "SUMMARY"},
      {"OUTLET_HYDRO_needed", shows::refused, strip_without("OUTLET_HYDRO w.hyd\n"), "",
       {"Error: The output hydrograph file is needed but no card OUTLET_HYDRO names it.\n"}, "OUTLET_HYDRO"},
      // The folder takes the outputs of the cards after it.
      {"OUTPUT_FOLDER", shows::writes, strip, "OUTPUT_FOLDER maps\nSIG_OUTLET_HYDRO o.sig\n", {"maps/o.sig"},
       "OUTPUT_FOLDER"},
      {"REPLACE_FOLDER", shows::writes, strip, "REPLACE_FOLDER maps\nSIG_OUTLET_HYDRO o.sig\n", {"maps/o.sig"},
       "REPLACE_FOLDER"},
      {"MAP_FREQ_more_maps", shows::writes, [] { return strip_cards() + "DEPTH maps\n"; }, "MAP_FREQ 10\n",
       {"maps/depth.0003.asc"}},
      {"MAP_TYPE_dataset", shows::writes, strip, "MAP_TYPE 1\nDEPTH depth.dat\n", {"depth.dat"}, "MAP_TYPE"},
      // The outputs of a stream network.
      {"stream_outputs", shows::writes,
       [] {
         write_file("pts.txt", "2\n1 2\n2 2\n");
         return channel_strip();
       },
       "CHAN_DEPTH o.cd\nCHAN_DISCHARGE o.cq\nCHAN_VELOCITY o.cv\nCHAN_STAGE o.cs\nFLOOD_STREAM o.fs\n"
       "IN_HYD_LOCATION pts.txt\nOUT_HYD_LOCATION o.hq\nOUT_DEP_LOCATION o.hd\nWRITE_CHAN_HOTSTART o.ch\nQ4_INPUT o.q4\n",
       {"o.cd", "o.cq", "o.cv", "o.cs", "o.fs", "o.hq", "o.hd", "o.ch", "o.ch.dht", "o.ch.qht", "o.ch.clock", "o.q4"}},
      // The contaminant's own maps (in its folder under MAP_TYPE 0) and node series.
      {"OV_CON_MAP_contaminant_files", shows::writes, contaminant_streams, "OV_CON_MAP conc.dat\n", contaminant_files},
      {"ALL_CONTAM_OUTPUT", shows::writes, contaminant_streams, "ALL_CONTAM_OUTPUT\n", contaminant_files},
      // Numbered maps need their folder before the run starts.
      {"OV_CON_MAP_without_its_folder", shows::refused, [] { return pluvo_test::contaminant_stream_strip(); },
       "OV_CON_MAP conc.dat\n",
       {"Error: The maps of the contaminant output name tracer (OV_CON_MAP or ALL_CONTAM_OUTPUT, under MAP_TYPE 0) go "
        "into the folder tracer, which is not there.\nMake the folder, or give MAP_TYPE 1 or 2 (a dataset file per "
        "map).\n"}},
      {"EXPLIC_BACKWATER", shows::writes, streams, "EXPLIC_BACKWATER o.ch\n", {"o.ch", "o.ch.dht", "o.ch.qht"}},
      // The hydrograph's units and clock.
      {"QOUT_CFS", shows::changes, strip, "QOUT_CFS\n", {"w.hyd"}},
      {"HYD_FREQ", shows::changes, strip, "HYD_FREQ 1\n", {"w.hyd"}},
      {"STRICT_JULIAN_DATE", shows::changes, strip, "STRICT_JULIAN_DATE\n", {"w.hyd"}},
      {"START_DATE", shows::changes, [] { return strip_cards() + "STRICT_JULIAN_DATE\n"; }, "START_DATE 2021 6 1\n",
       {"w.hyd"}},
      {"START_TIME", shows::changes, [] { return strip_cards() + "STRICT_JULIAN_DATE\n"; }, "START_TIME 12 0\n",
       {"w.hyd"}},
      {"END_TIME", shows::changes, strip, "END_TIME 2020 6 1 10 15\n", {"w.hyd"}},
      {"OVERTYPE", shows::changes, strip, "OVERTYPE 2\n", {"w.hyd"}},
      // The console.
      {"QUIET", shows::console, strip, "QUIET\n", {"fewer"}},
      {"SUPER_QUIET", shows::console, strip, "SUPER_QUIET\n", {"fewer"}},
      {"STREAM_INFO", shows::console, streams, "STREAM_INFO\n", {"more"}},
  };
}

INSTANTIATE_TEST_SUITE_P(ManualRows, CardTableRows, testing::ValuesIn(rows()),
                         [](const testing::TestParamInfo<table_row>& i) { return std::string(i.param.name); });

// Cards with no row yet: each is a card of the manual and has no row, so that a row added for one
// takes it off this list.
const char* const without_a_row = "";

TEST(CardTable, EveryCardOfTheManualHasARow) {
  std::set<std::string> covered;
  for (const table_row& r : rows())
    for (const std::string& c : covered_cards(r)) covered.insert(c);
  for (const std::string& c : pluvo_test::card_effect_row_cards()) covered.insert(c);
  for (const std::string& c : pluvo_test::card_effect_land_row_cards()) covered.insert(c);
  for (const std::string& c : pluvo_test::card_effect_water_row_cards()) covered.insert(c);
  for (const std::string& c : pluvo_test::card_effect_last_row_cards()) covered.insert(c);
  std::vector<std::string> pending_list;
  pluvo_test::append_words(pending_list, without_a_row);
  const std::set<std::string> pending(pending_list.begin(), pending_list.end());
  std::set<std::string> all = reference_cards();
  for (const std::string& c : reader_cards()) all.insert(c);
  std::set<std::string> missing, listed_with_a_row, unknown;
  for (const std::string& c : all) {
    if (covered.count(c) && pending.count(c)) listed_with_a_row.insert(c);
    if (!covered.count(c) && !pending.count(c)) missing.insert(c);
  }
  for (const std::string& c : covered)
    if (!all.count(c)) unknown.insert(c);
  for (const std::string& c : pending)
    if (!all.count(c)) unknown.insert(c);
  EXPECT_TRUE(missing.empty()) << missing.size() << " cards have no row:\n" << listed(missing);
  EXPECT_TRUE(listed_with_a_row.empty()) << "cards with a row still listed as without one:\n"
                                         << listed(listed_with_a_row);
  EXPECT_TRUE(unknown.empty()) << "rows name cards that are no card:\n" << listed(unknown);
}

}  // namespace
