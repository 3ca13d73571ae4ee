// The manual's card table made executable: each row runs a small project without a card and with
// it (or at two values), through the real reader, and checks the direction of the effect the
// manual promises on a named figure of the run summary. A card that cannot act is refused before
// the first step or named once; those rows check the message.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "groundwater/aquifer_strip.hpp"
#include "run/card_fixtures.hpp"
#include "run/store_projects.hpp"
#include "run/card_rows.hpp"

namespace {

using pluvo_test::cannot_act_row;
using pluvo_test::occurrences;

using pluvo_test::channel_hotstart;
using pluvo_test::channel_strip;
using pluvo_test::contaminant_stream_strip;
using pluvo_test::lake_strip;
using pluvo_test::long_term_strip;
using pluvo_test::mapping_table;
using pluvo_test::read_file;
using pluvo_test::scratch_dir;
using pluvo_test::soil_strip;
using pluvo_test::strip_cards;
using pluvo_test::with_card;
using pluvo_test::without_manning;
using pluvo_test::write_file;

std::string strip_map(const char* name, const char* value) { return pluvo_test::written_strip_map(name, value); }
std::string table(const char* keyword, const char* values) { return pluvo_test::property_table(keyword, values); }

// The strip on a soil of 0.1 cm/h, which takes part of the rain.
std::string tight_soil() { return strip_cards() + pluvo_test::redistribution_soil("0.2", pluvo_test::strip_map, "0.1"); }

// The same with one of its maps written again with another value.
std::string tight_soil_with(const char* map, const char* value) {
  const std::string project = tight_soil();
  strip_map(map, value);
  return project;
}

struct effect_row {
  const char* name;
  const char* covers;                    // the project cards whose manual rows this row shows, a word each
  std::function<std::string()> without;  // writes the inputs, returns the cards of the run without the card
  std::function<std::string()> with;     // the same with the card
  const char* figure;                    // a label of the run summary, the number after it compared
  int direction;                         // +1: the card raises the figure; -1: lowers it; 0: moves it
  int which = -1;                        // the figure's occurrence compared, from 0; -1 the last (the run's)
};

std::ostream& operator<<(std::ostream& o, const effect_row& r) { return o << r.name; }

struct run_figure {
  double value = 0.0;
  std::string out;
};

// The figure of a run (its last occurrence: the run's block after the events'), and the run's
// books closed. A figure the run without the card does not write (its process is off) counts as 0
// there.
run_figure figure_of(const std::function<std::string()>& project, const char* figure, bool with_card, int which) {
  pluvo_test::write_strip_grid();
  const pluvo_test::project_result r = pluvo_test::run_project_cards(project(), 1);
  EXPECT_FALSE(r.stopped) << r.out;
  const std::string sum = read_file("w.sum");
  EXPECT_NEAR(pluvo_test::number_after(sum, "Whole-system balance error="), 0.0, 1e-4) << sum;
  const bool written = sum.find(figure) != std::string::npos;
  EXPECT_TRUE(written || !with_card) << figure << "\n" << sum;
  if (!written) return {0.0, r.out};
  const std::vector<double> all = pluvo_test::numbers_after(sum, figure);
  EXPECT_LT(which, int(all.size())) << figure << "\n" << sum;
  return {which < 0 || which >= int(all.size()) ? all.back() : all[size_t(which)], r.out};
}

class CardEffects : public testing::TestWithParam<effect_row> {};

TEST_P(CardEffects, MoveTheirFigureTheWayTheManualSays) {
  const effect_row& row = GetParam();
  scratch_dir dir;
  const run_figure without = figure_of(row.without, row.figure, false, row.which);
  const run_figure with = figure_of(row.with, row.figure, true, row.which);
  if (row.direction > 0) {
    EXPECT_GT(with.value, without.value * 1.001 + 1e-9) << row.figure << "\n" << with.out;
  } else if (row.direction < 0) {
    EXPECT_LT(with.value, without.value * 0.999 - 1e-9) << row.figure << "\n" << with.out;
  } else {
    EXPECT_GT(std::fabs(with.value - without.value), std::fabs(without.value) * 0.001 + 1e-9) << row.figure;
  }
}

const char* const infiltrated = "Total amount of infiltration=";
const char* const peak = "Event peak discharge (cubic meters per second):";
const char* const rained = "Total amount of precip=";
const char* const discharged = "Total amount of discharge=";
const char* const surface_at_start = "Initial volume on surface=";
const char* const channels_at_start = "Initial volume in channels=";
const char* const evaporated = "Total amount of evaporation=";
const char* const gw_at_start = "Initial volume in groundwater=";
const char* const snow_at_end = "final volume of snow (cu. m):";
const char* const soil_at_end = "Final volume in soil over simple soil depth";

// The strip over its aquifer (tests/groundwater/aquifer_strip.hpp), its cards changed by `edit`.
std::string aquifer(const std::function<std::string(std::string)>& edit = nullptr) {
  const std::string cards = strip_cards() + pluvo_test::write_aquifer_strip();
  return edit ? edit(cards) : cards;
}

// The same with one of its maps written again.
std::string aquifer_with_map(const char* name, const std::string& text) {
  const std::string cards = aquifer();
  write_file(name, text);
  return cards;
}

// The aquifer with cell (2, 2) pumped at 10 m3/day through the given card.
std::string pumped_aquifer(const char* card) {
  const std::string cards = aquifer();
  write_file("gwb.map", std::string(pluvo_test::strip_header()) + "4 4 4\n1 6 1\n");
  write_file("flux.txt", "1\n2 2 10\n");
  return cards + card + " flux.txt\n";
}

std::string strip_rows(const char* row1, const char* row2) {
  return std::string(pluvo_test::strip_header()) + row1 + "\n" + row2 + "\n";
}

// Two gauges on the strip, 30 mm/h in the west and 90 mm/h in the east, for twenty minutes.
std::string two_gauges(const char* interpolation) {
  write_file("g2.gag",
             "EVENT \"two gauges\"\nNRGAG 2\nNRPDS 2\nCOORD 5 25 \"west\"\nCOORD 28 12 \"east\"\n"
             "RATES 2020 6 1 10 00 30.0 90.0\nRATES 2020 6 1 10 20 0.0 0.0\n");
  std::string cards = strip_cards();
  cards.replace(cards.find("PRECIP_UNIF\n"), 12, std::string("PRECIP_FILE g2.gag\n") + interpolation);
  for (const char* card : {"RAIN_INTENSITY 36\n", "RAIN_DURATION 10\n", "START_DATE 2020 6 1\n", "START_TIME 10 0\n"})
    cards = pluvo_test::without_card(cards, card);
  return cards;
}

namespace store = pluvo_test::store_projects;

// The temperature-index pack of a January snowfall and thaw, its cards changed.
std::string thaw(const char* line = nullptr, const char* replacement = nullptr) {
  const std::string cards = store::nwsrfs_winter();
  return line ? with_card(cards, line, replacement) : cards;
}

// A tracer in 2 g/m3 rain on the soil strip, carried over the land with the given cards.
std::string tracer_rain(const std::string& cards) {
  write_file("c.idx", pluvo_test::strip_map("1"));
  write_file("c.cmt", pluvo_test::contaminant_table(2.0, {"0 0 0 0 0 0 0 0"}));
  return soil_strip("MAPPING_TABLE c.cmt\n" + cards);
}

// The long-term strip on Richards columns.
std::string richards() {
  pluvo_test::write_long_term_inputs(2);
  return pluvo_test::long_term_cards(pluvo_test::richards_soil());
}

std::vector<effect_row> effect_rows() {
  const auto strip = [] { return strip_cards(); };
  const auto soil = [] { return soil_strip(); };
  const auto streams = [] { return channel_strip(); };
  const auto long_term = [] { return long_term_strip(); };
  return {
      // The value is the sealed share of the cell: infiltration takes 1 minus it.
      {"AREA_REDUCTION_sealed_share", "AREA_REDUCTION", soil,
       [] { return soil_strip("AREA_REDUCTION " + strip_map("ar.map", "0.8") + "\n"); }, infiltrated, -1},
      // Evapotranspiration between storms takes the same share.
      {"AREA_REDUCTION_evapotranspiration", "AREA_REDUCTION", long_term,
       [] { return long_term_strip("AREA_REDUCTION " + strip_map("ar.map", "0.8") + "\n"); }, evaporated, -1},
      {"AREA_REDUCTION_table_without_its_card", "MAPPING_TABLE", soil,
       [] { return soil_strip(mapping_table(table("AREA_REDUCTION", "0.8"))); }, infiltrated, -1},
      // On the bare strip, which sheds all its rain.
      {"RETENTION_holds_water_back", "RETENTION", strip, [] { return strip_cards() + "RETENTION 3\n"; }, peak, -1},
      {"RETENTION_table_without_its_card", "MAPPING_TABLE", strip,
       [] { return strip_cards() + mapping_table(table("RETENTION", "3")); }, peak, -1},
      {"RETEN_DEPTH_map", "RETEN_DEPTH", strip,
       [] { return strip_cards() + "RETEN_DEPTH " + strip_map("ret.map", "3") + "\n"; }, peak, -1},
      {"ROUGHNESS_table_without_its_card", "MAPPING_TABLE", strip,
       [] { return without_manning(strip_cards() + mapping_table(table("ROUGHNESS", "0.40"))); }, peak, -1},
      {"ROUGHNESS_map", "ROUGHNESS", strip,
       [] { return without_manning(strip_cards() + "ROUGHNESS " + strip_map("n.map", "0.3") + "\n"); }, peak, -1},
      {"MANNING_N_rougher", "MANNING_N", strip,
       [] { return with_card(strip_cards(), "MANNING_N 0.03\n", "MANNING_N 0.3\n"); }, peak, -1},
      {"OUTSLOPE_steeper", "OUTSLOPE", strip,
       [] { return with_card(strip_cards(), "OUTSLOPE 0.01\n", "OUTSLOPE 0.1\n"); }, peak, +1},
      // A dike on the east and south face of every cell: no water crosses to the outlet.
      {"DIKE_MAP_blocks_faces", "DIKE_MAP", strip,
       [] { return strip_cards() + "DIKE_MAP " + strip_map("dike.map", "6") + "\n"; }, peak, -1},
      {"EMBANKMENT_blocks_faces", "EMBANKMENT", strip,
       [] { return strip_cards() + "EMBANKMENT " + strip_map("dike.map", "6") + "\n"; }, peak, -1},
      {"RAIN_INTENSITY_doubled", "RAIN_INTENSITY PRECIP_UNIF", strip,
       [] { return with_card(strip_cards(), "RAIN_INTENSITY 36\n", "RAIN_INTENSITY 72\n"); }, rained, +1},
      {"RAIN_DURATION_doubled", "RAIN_DURATION", strip,
       [] { return with_card(strip_cards(), "RAIN_DURATION 10\n", "RAIN_DURATION 20\n"); }, rained, +1},
      {"TOT_TIME_longer", "TOT_TIME", strip, [] { return with_card(strip_cards(), "TOT_TIME 30\n", "TOT_TIME 60\n"); },
       discharged, +1},
      {"OV_INIT_DEPTH_starting_water", "OV_INIT_DEPTH", strip,
       [] { return strip_cards() + "OV_INIT_DEPTH " + strip_map("d0.map", "0.02") + "\n"; }, surface_at_start, +1},
      {"READ_OV_HOTSTART_starting_water", "READ_OV_HOTSTART", strip,
       [] { return strip_cards() + "READ_OV_HOTSTART " + strip_map("d0.map", "0.02") + "\n"; }, surface_at_start, +1},
      {"INIT_ELEV_HEAD_fills_below_it", "INIT_ELEV_HEAD", strip, [] { return strip_cards() + "INIT_ELEV_HEAD 10.15\n"; },
       surface_at_start, +1},
      {"STORAGE_CAPACITY_and_INTERCEPTION_COEFF", "STORAGE_CAPACITY INTERCEPTION_COEFF", strip,
       [] {
         return strip_cards() + "STORAGE_CAPACITY " + strip_map("sc.map", "2") + "\nINTERCEPTION_COEFF " +
                strip_map("ic.map", "0.8") + "\n";
       },
       "Total amount of interception=", +1},
      // Infiltration, and the way each soil map moves it.
      {"INF_REDIST_infiltrates", "INF_REDIST", strip, soil, infiltrated, +1},
      {"GREEN_AMPT_infiltrates", "GREEN_AMPT", strip,
       [] { return with_card(soil_strip(), "INF_REDIST\n", "GREEN_AMPT\n"); }, infiltrated, +1},
      {"CONDUCTIVITY_higher", "CONDUCTIVITY", tight_soil, [] { return tight_soil_with("k.map", "0.3"); }, infiltrated,
       +1},
      {"CAPILLARY_higher", "CAPILLARY", tight_soil, [] { return tight_soil_with("h.map", "30"); }, infiltrated, +1},
      {"POROSITY_higher", "POROSITY", tight_soil, [] { return tight_soil_with("p.map", "0.5"); }, infiltrated, +1},
      {"MOISTURE_wetter", "MOISTURE", tight_soil, [] { return tight_soil_with("w.map", "0.35"); }, infiltrated, -1},
      // Streams.
      {"CHAN_EXPLIC_routes_streams", "CHAN_EXPLIC CHANNEL_INPUT STREAM_CELL", strip, streams,
       "Total lateral inflow into channels=", +1},
      {"DIFFUSIVE_WAVE_routes_streams", "DIFFUSIVE_WAVE", strip,
       [] { return with_card(channel_strip(), "CHAN_EXPLIC\n", "DIFFUSIVE_WAVE\n"); },
       "Total lateral inflow into channels=", +1},
      {"READ_CHAN_HOTSTART_starting_streams", "READ_CHAN_HOTSTART", streams,
       [] { return channel_strip("READ_CHAN_HOTSTART " + channel_hotstart() + "\n"); }, channels_at_start, +1},
      {"EXPLIC_HOTSTART_starting_streams", "EXPLIC_HOTSTART", streams,
       [] { return channel_strip("EXPLIC_HOTSTART " + channel_hotstart() + "\n"); }, channels_at_start, +1},
      {"HOTSTART_IS_DEPTH_depth_list", "HOTSTART_IS_DEPTH", streams,
       [] {
         write_file("h.lst", "1 1 0.5 0.0\n2 1 0.5 0.0\n1 2 0.5 0.0\n2 2 0.5 0.0\n");
         return channel_strip("READ_CHAN_HOTSTART h.lst\nHOTSTART_IS_DEPTH\n");
       },
       channels_at_start, +1},
      {"FIRST_ORDER_CHAN_Q_base_flow", "FIRST_ORDER_CHAN_Q", streams,
       [] { return channel_strip("FIRST_ORDER_CHAN_Q 0.01\n"); }, discharged, +1},
      // The outlet node held 0.5 m deep keeps water in the streams.
      {"HEAD_BOUND_holds_the_outlet", "HEAD_BOUND BOUND_DEPTH", streams,
       [] { return channel_strip("HEAD_BOUND\nBOUND_DEPTH 0.5\n"); }, "Final volume in channels=", +1},
      {"CHAN_POINT_INPUT_inflow", "CHAN_POINT_INPUT", streams,
       [] {
         write_file("p.dat", "NUMPT 1\nPOINT 2 1 0.5 0\nNRPDS 1\nINPUT 2020 6 1 10 10\n0.2\n 0\n");
         return channel_strip("CHAN_POINT_INPUT p.dat\n");
       },
       "Total channel point sources=", +1},
      // The starting concentration over the starting water of the streams.
      {"INIT_CHAN_CONC_starting_mass", "INIT_CHAN_CONC CHAN_CON_TRANS", [] { return contaminant_stream_strip(); },
       [] { return contaminant_stream_strip("INIT_CHAN_CONC 50\n"); }, "Initial Mass in Channels", +1},
      // Rain from gauges: each cell the nearest gauge's, or a mean weighted by the distances.
      {"RAIN_THIESSEN_nearest_gauge", "RAIN_THIESSEN PRECIP_FILE", [] { return two_gauges(""); },
       [] { return two_gauges("RAIN_THIESSEN\n"); }, rained, 0},
      {"RAIN_INV_DISTANCE_weighted_gauges", "RAIN_INV_DISTANCE", [] { return two_gauges("RAIN_THIESSEN\n"); },
       [] { return two_gauges("RAIN_THIESSEN\nRAIN_INV_DISTANCE\n"); }, rained, 0},
      // The aquifer: its store is the specific yield times the saturated thickness.
      {"GW_SIMULATION_aquifer", "GW_SIMULATION WATER_TABLE AQUIFER_BOTTOM",
       [] { return aquifer([](std::string c) { return pluvo_test::without_card(c, "GW_SIMULATION\n"); }); },
       [] { return aquifer(); }, gw_at_start, +1},
      {"WATER_TABLE_higher", "WATER_TABLE", [] { return aquifer(); },
       [] { return aquifer_with_map("wt.map", strip_rows("8.5 8.5 9.9", "8.5 8.7 9.85")); }, gw_at_start, +1},
      {"AQUIFER_BOTTOM_lower", "AQUIFER_BOTTOM", [] { return aquifer(); },
       [] { return aquifer_with_map("bot.map", pluvo_test::strip_map("-1")); }, gw_at_start, +1},
      {"GW_UNIF_POROSITY_lower", "GW_UNIF_POROSITY", [] { return aquifer(); },
       [] { return aquifer([](std::string c) { return with_card(c, "GW_UNIF_POROSITY 0.45\n", "GW_UNIF_POROSITY 0.3\n"); }); },
       gw_at_start, -1},
      {"GW_POROSITY_MAP_lower", "GW_POROSITY_MAP", [] { return aquifer(); },
       [] {
         return aquifer([](std::string c) {
           return with_card(c, "GW_UNIF_POROSITY 0.45\n", "GW_POROSITY_MAP " + strip_map("gwp.map", "0.3") + "\n");
         });
       },
       gw_at_start, -1},
      {"GW_LEAKAGE_RATE_through_the_bottom", "GW_LEAKAGE_RATE", [] { return aquifer(); },
       [] { return aquifer() + "GW_LEAKAGE_RATE 0.1\n"; }, "Leakage to deep aquifer+", +1},
      // Between storms: evapotranspiration and what moves it.
      {"LONG_TERM_evapotranspiration", "LONG_TERM HMET_KAL ET_CALC_PENMAN", soil, long_term, evaporated, +1},
      {"ET_CALC_DEARDORFF", "ET_CALC_DEARDORFF", long_term,
       [] { return with_card(long_term_strip(), "ET_CALC_PENMAN\n", "ET_CALC_DEARDORFF\n"); }, evaporated, 0},
      {"CANOPY_resistance_higher", "CANOPY", long_term, [] { return long_term_strip() + "CANOPY " + strip_map("c2.map", "300") + "\n"; },
       evaporated, -1},
      {"VHEIGHT_taller", "VHEIGHT", long_term, [] { return long_term_strip() + "VHEIGHT " + strip_map("v2.map", "3") + "\n"; },
       evaporated, 0},
      {"TCOEFF_lower", "TCOEFF", long_term, [] { return long_term_strip() + "TCOEFF " + strip_map("t2.map", "0.3") + "\n"; },
       evaporated, 0},
      // Snow of a January pack (tests/run/store_projects.hpp): the pack at the end of the snowfall's event
      // (0) and of the rain's after a thaw (1).
      {"SNOW_PXTEMP_lower", "SNOW_PXTEMP", [] { return thaw(); },
       [] { return thaw("SNOW_PXTEMP 0.5\n", "SNOW_PXTEMP -15\n"); }, snow_at_end, -1, 0},
      {"NWSRFS_melt_factors_higher", "NWSRFS_MF_MAX NWSRFS_MF_MIN NWSRFS_SNOW", [] { return thaw(); },
       [] { return thaw("NWSRFS_MF_MAX 1.2\nNWSRFS_MF_MIN 1.2\n", "NWSRFS_MF_MAX 3\nNWSRFS_MF_MIN 3\n"); }, snow_at_end,
       -1, 1},
      {"SNOW_TEMP_BASE_higher", "SNOW_TEMP_BASE", [] { return thaw(); }, [] { return thaw() + "SNOW_TEMP_BASE 3\n"; },
       snow_at_end, +1, 1},
      {"NWSRFS_SCF_more_snowfall", "NWSRFS_SCF", [] { return thaw(); }, [] { return thaw() + "NWSRFS_SCF 1.5\n"; },
       snow_at_end, +1, 0},
      {"INIT_SWE_DEPTH_starting_pack", "INIT_SWE_DEPTH", [] { return thaw(); },
       [] { return thaw() + "INIT_SWE_DEPTH 0.05\n"; }, "Initial volume of snow and melt water=", +1},
      // The station 500 m above the basin: the basin's air is warmer than the station's.
      {"HMET_ELEV_GAGE_above_the_basin", "HMET_ELEV_GAGE", [] { return thaw(); },
       [] { return thaw() + "HMET_ELEV_GAGE 500\n"; }, snow_at_end, -1, 1},
      // Water held on the land: an overland lake, a BMP unit.
      {"OVERLAND_LAKE_pond", "OVERLAND_LAKE_MAP OVERLAND_LAKE_FILE", [] { return store::june(""); },
       [] { return store::overland_lake(); }, "Initial volume in overland lakes=", +1},
      {"OV_BMP_unit", "OV_BMP", [] { return with_card(store::bmp_unit(), "OV_BMP\n", ""); },
       [] { return store::bmp_unit(); }, "Volume from overland to BMPs:", +1},
      // Contaminants: carried by the rain onto the land, into the soil, decaying in the streams.
      {"OV_CON_TRANS_rain_brings_mass", "OV_CON_TRANS", [] { return tracer_rain(""); },
       [] { return tracer_rain("OV_CON_TRANS\n"); }, "Precipitation mass gain       ", +1},
      {"SOIL_CON_TRANS_mass_into_the_soil", "SOIL_CON_TRANS", [] { return tracer_rain("OV_CON_TRANS\n"); },
       [] { return tracer_rain("OV_CON_TRANS\nSOIL_CON_TRANS\n"); }, "Mass added by infiltration    ", +1},
      {"SOIL_CONTAM_mass_into_the_soil", "SOIL_CONTAM", [] { return tracer_rain("OV_CON_TRANS\n"); },
       [] { return tracer_rain("OV_CON_TRANS\nSOIL_CONTAM\n"); }, "Mass added by infiltration    ", +1},
      {"CHAN_DECAY_COEF_decay", "CHAN_DECAY_COEF", [] { return contaminant_stream_strip("INIT_CHAN_CONC 50\n"); },
       [] { return contaminant_stream_strip("INIT_CHAN_CONC 50\nCHAN_DECAY_COEF 100\n"); },
       "Mass decay loss               ", +1},
      {"NWSRFS_PLWHC", "NWSRFS_PLWHC", [] { return thaw(); }, [] { return thaw() + "NWSRFS_PLWHC 0.3\n"; }, snow_at_end, 0,
       1},
      {"NWSRFS_NMF", "NWSRFS_NMF", [] { return thaw(); }, [] { return thaw() + "NWSRFS_NMF 1\n"; }, snow_at_end, 0, 1},
      {"NWSRFS_TIPM", "NWSRFS_TIPM", [] { return thaw(); }, [] { return thaw() + "NWSRFS_TIPM 0.9\n"; }, snow_at_end, 0,
       1},
      {"NWSRFS_SNOW_W_RAD", "NWSRFS_SNOW_W_RAD NWSRFS_MF_CONSTANT", [] { return thaw(); },
       [] { return thaw("NWSRFS_SNOW\n", "NWSRFS_SNOW_W_RAD\nNWSRFS_MF_CONSTANT 2\n"); }, snow_at_end, 0, 1},
      {"EB_SNOW", "EB_SNOW", [] { return thaw(); }, [] { return thaw("NWSRFS_SNOW\n", "EB_SNOW\n"); }, snow_at_end, 0,
       1},
      // The January project's first storm falls as rain on ground frozen by the cold night before:
      // frozen ground takes less of it.
      {"GTFSM_frozen_ground_takes_less", "GTFSM", [] { return thaw("SNOW_PXTEMP 0.5\n", "SNOW_PXTEMP -15\n"); },
       [] { return thaw("SNOW_PXTEMP 0.5\n", "SNOW_PXTEMP -15\nGTFSM\n"); }, infiltrated, -1, 0},
      // A roughness map found only in the project folder slows the water. The outputs of such a
      // project go to that folder unless OUTPUT_FOLDER sends them elsewhere: here to the working
      // folder, where the row reads the summary.
      {"PROJECT_FOLDER_roughness_map", "PROJECT_FOLDER PROJECT_PATH", [] { return strip_cards(); },
       [] {
         std::filesystem::create_directory("proj");
         write_file("proj/rough.map", pluvo_test::strip_map("0.3"));
         return without_manning(strip_cards()) + "PROJECT_PATH proj\nROUGHNESS rough.map\nOUTPUT_FOLDER " +
                std::filesystem::current_path().string() + "/\n";
       },
       peak, -1},
      {"SNOW_NO_INFILTRATE", "SNOW_NO_INFILTRATE", [] { return thaw(); }, [] { return thaw() + "SNOW_NO_INFILTRATE\n"; },
       infiltrated, -1},
      {"YES_DALR_FLAG", "YES_DALR_FLAG", [] { return thaw() + "HMET_ELEV_GAGE 500\n"; },
       [] { return thaw() + "HMET_ELEV_GAGE 500\nYES_DALR_FLAG -0.002\n"; }, snow_at_end, 0, 1},
      // The soil column between storms.
      {"SEASONAL_RS", "SEASONAL_RS SEASONAL_RS_SPRING SEASONAL_RS_FALL SEASONAL_RS_SUMMER_START SEASONAL_RS_SUMMER_END",
       long_term,
       [] {
         return long_term_strip(
             "SEASONAL_RS\nSEASONAL_RS_SPRING 3\nSEASONAL_RS_FALL 10\nSEASONAL_RS_SUMMER_START 7\nSEASONAL_RS_SUMMER_END 8\n");
       },
       evaporated, 0},
      {"PORE_INDEX", "PORE_INDEX", long_term,
       [] {
         const std::string cards = long_term_strip();
         strip_map("l.map", "0.9");
         return cards;
       },
       soil_at_end, 0},
      // Richards columns between storms, and their options.
      {"INF_RICHARDS_columns", "INF_RICHARDS RICHARDS_C_OPTION", long_term, [] { return richards(); }, infiltrated, 0},
      {"RICHARDS_K_OPTION", "RICHARDS_K_OPTION", [] { return richards(); },
       [] { return with_card(richards(), "RICHARDS_K_OPTION arithmetic\n", "RICHARDS_K_OPTION geometric\n"); },
       infiltrated, 0},
      {"RICHARDS_WEIGHT", "RICHARDS_WEIGHT", [] { return richards(); }, [] { return richards() + "RICHARDS_WEIGHT 0.5\n"; },
       infiltrated, 0},
      {"RICHARDS_ITER_MAX", "RICHARDS_ITER_MAX", [] { return richards(); },
       [] { return richards() + "RICHARDS_ITER_MAX 5\n"; }, infiltrated, 0},
      {"RICHARDS_DTHETA_MAX", "RICHARDS_DTHETA_MAX", [] { return richards(); },
       [] { return richards() + "RICHARDS_DTHETA_MAX 0.05\n"; }, infiltrated, 0},
      {"SNOW_ROUGHNESS", "SNOW_ROUGHNESS", [] { return thaw(); }, [] { return thaw() + "SNOW_ROUGHNESS 0.5\n"; },
       discharged, 0},
      // A contaminant load on the land, and the soil's contaminant settings.
      {"CONTAM_MAP_land_load", "CONTAM_MAP", [] { return tracer_rain("OV_CON_TRANS\n"); },
       [] { return tracer_rain("OV_CON_TRANS\nCONTAM_MAP " + strip_map("load.map", "5") + "\n"); },
       "Initial undissolved mass      ", +1},
      {"SOIL_STATIC_CONC", "SOIL_STATIC_CONC", [] { return tracer_rain("OV_CON_TRANS\nSOIL_CON_TRANS\n"); },
       [] { return tracer_rain("OV_CON_TRANS\nSOIL_CON_TRANS\nSOIL_STATIC_CONC\n"); }, "Final Mass in Soil Column     ",
       0},
      // The outlet node held at the depth of a named series.
      {"BOUND_TS_series_depth", "BOUND_TS TIME_SERIES_FILE", streams,
       [] {
         write_file("ts.txt", "PLUVO_TS\nout_depth\nABSOLUTE\n2020 6 1 10 00 0.5\n2020 6 1 11 00 0.5\nEND_TS\n");
         return channel_strip("TIME_SERIES_FILE ts.txt\nHEAD_BOUND\nBOUND_TS out_depth\n");
       },
       "Final volume in channels=", +1},
      // The soil column holds its moisture over its depth.
      {"SOIL_MOIST_DEPTH_deeper", "SOIL_MOIST_DEPTH", soil, [] { return soil_strip("SOIL_MOIST_DEPTH 0.8\n"); },
       "Initial volume in soil over simple soil depth", +1},
      {"INF_LAYERED_SOIL_infiltrates", "INF_LAYERED_SOIL SOIL_TYPE_MAP SOIL_LAYER_INPUT_FILE", strip,
       [] { return strip_cards() + pluvo_test::two_layered_soils(); }, infiltrated, +1},
      // Canopy interception from the mapping table's table.
      {"INTERCEPTION_table", "INTERCEPTION", strip,
       [] { return strip_cards() + "INTERCEPTION\n" + mapping_table(table("INTERCEPTION", "2 0.8")); },
       "Total amount of interception=", +1},
      // The roughness given through a replacement key of the value file's first line.
      {"REPLACE_PARAMS_and_REPLACE_VALS", "REPLACE_PARAMS REPLACE_VALS", strip,
       [] {
         write_file("pairs.txt", "1\n[n] \"%.8lf\"\n");
         write_file("values.txt", "0.3\n");
         return "REPLACE_PARAMS pairs.txt\nREPLACE_VALS values.txt\n" +
                with_card(strip_cards(), "MANNING_N 0.03\n", "MANNING_N [n]\n");
       },
       peak, -1},
      // A cell of the aquifer pumped at 10 m3/day.
      {"GW_FLUXBOUNDTABLE_pumping", "GW_FLUXBOUNDTABLE GW_BOUNDFILE", [] { return aquifer(); },
       [] { return pumped_aquifer("GW_FLUXBOUNDTABLE"); }, "Total pumping from groundwater=", +1},
      {"GW_FLUX_BOUNDTABLE_pumping", "GW_FLUX_BOUNDTABLE", [] { return aquifer(); },
       [] { return pumped_aquifer("GW_FLUX_BOUNDTABLE"); }, "Total pumping from groundwater=", +1},
      // A lake given a bed loses water through it to the ground.
      {"MLAKE_lake_bed", "", [] { return lake_strip(); }, [] { return lake_strip("MLAKE 10\n"); },
       "Total flux from lakes to gw=", +1},
      // Between storms: a brighter surface takes less of the sun.
      {"ALBEDO_brighter", "ALBEDO", long_term, [] { return long_term_strip() + "ALBEDO " + strip_map("a2.map", "0.6") + "\n"; },
       evaporated, -1},
  };
}

INSTANTIATE_TEST_SUITE_P(ManualRows, CardEffects, testing::ValuesIn(effect_rows()),
                         [](const testing::TestParamInfo<effect_row>& i) { return std::string(i.param.name); });

// A card that cannot act in its project: refused before the first step when the run would be
// wrong, named once otherwise; the message byte for byte, once.
class CardsThatCannotAct : public testing::TestWithParam<cannot_act_row> {};

TEST_P(CardsThatCannotAct, SaySoOnce) {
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

std::vector<cannot_act_row> cannot_act_rows() {
  return {
        cannot_act_row{"MANNING_N_with_a_ROUGHNESS_table", "",
                       [] { return soil_strip(mapping_table(table("ROUGHNESS", "0.40"))); },
                       "Error: You have specified both spatially-varied and uniform Manning roughness\nusing both the "
                       "ROUGHNESS and MANNING_N project file cards.  Only one of\nthese may be specified.  Select only "
                       "one option.\n",
                       true},
        cannot_act_row{"two_snow_models", "HY_SNOW", [] { return long_term_strip("NWSRFS_SNOW\nHY_SNOW\n"); },
                       "Error: Project cards NWSRFS_SNOW and HY_SNOW ask for two snow models, the temperature index "
                       "and the hybrid energy balance; a snowpack follows one.  Remove one of the two cards.\n",
                       true},
        cannot_act_row{"RETENTION_under_a_RETENTION_table", "",
                       [] { return soil_strip("RETENTION 2\n" + mapping_table(table("RETENTION", "3"))); },
                       "Warning: Card RETENTION (uniform retention) has no effect with RETEN_DEPTH or the mapping "
                       "table's RETENTION table (the map gives the retention); it is ignored.\n",
                       false},
        cannot_act_row{"OROGVAR_HMET", "OROGVAR_HMET", [] { return long_term_strip("OROGVAR_HMET\nHMET_ELEV_GAGE 10\n"); },
                       "Warning: Card OROGVAR_HMET (orographic variation (the station stands at HMET_ELEV_GAGE, else "
                       "at the lowest cell, without it)) is read but has no effect in this version; it is ignored.\n",
                       false},
        cannot_act_row{"MLAKE_without_a_soil_conductivity", "",
                       [] {
                         std::string cards = lake_strip("MLAKE 10\n");
                         return pluvo_test::strip_cards() + cards.substr(cards.find("CHAN_EXPLIC"));
                       },
                       "Error: MLAKE in the channel input file c.chn gives a lake a bed that exchanges water with "
                       "the ground, at the soil's conductivity, and this project gives the soil none.\nAdd an "
                       "infiltration scheme with CONDUCTIVITY (or the mapping table's GREEN_AMPT_INFILTRATION), or "
                       "remove MLAKE.\n",
                       true},
        cannot_act_row{"UNITS_1", "UNITS", [] { return soil_strip("UNITS 1\n"); },
                       "  UNITS 1: elevations and GRIDSIZE in feet (give them in metres, and UNITS 0 or no UNITS "
                       "card)\n",
                       true},
        cannot_act_row{"OV_DECAY_COEF_without_overland_transport", "", [] { return soil_strip("OV_DECAY_COEF 0.5\n"); },
                       "Warning: Card OV_DECAY_COEF (uniform land decay) has no effect with or without OV_CON_TRANS "
                       "(the land holds contaminant mass only from the mapping table's CONTAMINANT_TRANSPORT table, "
                       "which gives this value by class); it is ignored.\n",
                       false},
        cannot_act_row{"INIT_CHAN_CONC_without_stream_transport", "", [] { return soil_strip("INIT_CHAN_CONC 50\n"); },
                       "Warning: Card INIT_CHAN_CONC (starting stream concentration) has no effect without "
                       "CHAN_CON_TRANS; it is ignored.\n",
                       false},
        // The streams of a storm cut at 10:15 go on from their hotstarts and the clock beside them:
        // the carried concentrations stand, and the card is named once.
        cannot_act_row{"INIT_CHAN_CONC_on_a_continued_run", "",
                       [] {
                         const std::string first = with_card(contaminant_stream_strip(), "READ_CHAN_HOTSTART h\n",
                                                             "END_TIME 2020 6 1 10 15\nWRITE_CHAN_HOTSTART ch\n");
                         EXPECT_FALSE(pluvo_test::run_project_cards(first, 1).stopped);
                         return with_card(contaminant_stream_strip("INIT_CHAN_CONC 50\n"), "READ_CHAN_HOTSTART h\n",
                                          "READ_CHAN_HOTSTART ch\n");
                       },
                       "Warning: Card INIT_CHAN_CONC (starting stream concentration) has no effect on a continued "
                       "run: the hotstart state ch.clock carries the streams' concentrations; it is ignored.\n",
                       false},
        cannot_act_row{"REPLACE_LINE_not_a_whole_number", "REPLACE_LINE", [] { return soil_strip("REPLACE_LINE 1.5\n"); },
                       "Error: Project card REPLACE_LINE gives 1.5; the line of the value file must be a whole number "
                       "of at least 1.\n",
                       true}};
}

INSTANTIATE_TEST_SUITE_P(ManualRows, CardsThatCannotAct, testing::ValuesIn(cannot_act_rows()),
                         [](const testing::TestParamInfo<cannot_act_row>& i) { return std::string(i.param.name); });

}  // namespace

std::vector<std::string> pluvo_test::card_effect_row_cards() {
  std::vector<std::string> cards;
  for (const effect_row& r : effect_rows()) append_words(cards, r.covers);
  for (const cannot_act_row& r : cannot_act_rows()) append_words(cards, r.covers);
  return cards;
}
