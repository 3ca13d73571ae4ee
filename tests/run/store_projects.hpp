#pragma once
// Projects on the strip whose stores a hotstart must carry: snow with frozen ground in winter,
// the lumped Sacramento and conceptual-groundwater stores, an overland lake, wetlands, a BMP unit,
// a tracer in the water and the soil, Richards columns over the aquifer, each written into the current folder with its inputs; and
// the three-storm strip with its streams.
#include <string>

#include "channel/strip_channel.hpp"
#include "groundwater/soil_over_aquifer.hpp"
#include "input/table_fixture.hpp"
#include "quality/contaminant_fixture.hpp"
#include "run/whole_project.hpp"
#include "soil/long_term_project.hpp"

namespace pluvo_test::store_projects {

// A snowfall on the 10th of the month (January unless given), a rain on the pack as it melts on
// the 12th, and a dry record that keeps the run going to the 14th.
inline std::string snow_storms(int month = 1) {
  std::string text = "EVENT \"snow\"\nNRGAG 1\nNRPDS 3\nCOORD 15 20 \"gauge\"\n"
                     "GAGES 2021 1 10 10 00 0.0\nGAGES 2021 1 10 10 01 60.0\nGAGES 2021 1 10 10 21 0.0\n"
                     "EVENT \"rain\"\nNRGAG 1\nNRPDS 3\nCOORD 15 20 \"gauge\"\n"
                     "GAGES 2021 1 12 14 00 0.0\nGAGES 2021 1 12 14 01 30.0\nGAGES 2021 1 12 14 21 0.0\n"
                     "EVENT \"dry\"\nNRGAG 1\nNRPDS 2\nCOORD 15 20 \"gauge\"\n"
                     "GAGES 2021 1 14 20 00 0.0\nGAGES 2021 1 14 20 01 0.0\n";
  const std::string date = "2021 " + std::to_string(month) + " ";
  for (size_t at = text.find("2021 1 "); at != std::string::npos; at = text.find("2021 1 ", at + date.size()))
    text.replace(at, 7, date);
  return text;
}

inline std::string redistribution() {
  return pluvo_test::redistribution_soil("0.25") + "SOIL_MOIST_DEPTH 0.6\nTOP_LAYER_DEPTH 0.2\n";
}

// The strip with its streams, three twenty-minute storms (1 June 10:00, 2 June 14:00, 3 June
// 9:00) and three days of weather, Green and Ampt with redistribution unless other soil is given.
// The soil's cards are made last: a soil of another season writes its own weather and storms.
inline std::string three_storm_cards(std::string (*soil)() = redistribution) {
  pluvo_test::write_long_term_inputs(3);
  pluvo_test::write_file("storms.gag", pluvo_test::three_storms());
  pluvo_test::write_file("c.chn", pluvo_test::routed_strip_network());
  pluvo_test::write_file("c.stm", pluvo_test::strip_stream);
  return pluvo_test::long_term_cards(soil() + "CHAN_EXPLIC\nCHANNEL_INPUT c.chn\nSTREAM_CELL c.stm\nEVENT_MIN_Q 0.0005\n");
}

// A cold day with the snowfall and a cold day after it, then three mild ones; the frozen-ground
// index runs under the pack. In January the days are sunless; in March a thaw: a frost after
// the snowfall, then days warming under the spring sun.
inline std::string winter(const char* snow_cards, int month = 1) {
  pluvo_test::write_file("met.kal", month == 1 ? pluvo_test::winter_weather({14, 14, 50, 50, 50})
                                               : pluvo_test::winter_weather({30, 26, 40, 48, 56}, month, 400.0));
  pluvo_test::write_file("storms.gag", snow_storms(month));
  pluvo_test::write_long_term_maps();
  return pluvo_test::long_term_cards(redistribution()) + snow_cards + "CFGI\n";
}

inline std::string nwsrfs_snow(int month) {
  return winter("NWSRFS_SNOW\nNWSRFS_MF_MAX 1.2\nNWSRFS_MF_MIN 1.2\nSNOW_PXTEMP 0.5\n", month);
}
inline std::string nwsrfs_winter() { return nwsrfs_snow(1); }
inline std::string nwsrfs_march() { return nwsrfs_snow(3); }
inline std::string energy_balance_winter() { return winter("EB_SNOW\nSNOW_PXTEMP 0.5\n"); }

inline std::string june(const std::string& extra, std::string (*soil)() = redistribution) {
  pluvo_test::write_long_term_inputs(3);
  pluvo_test::write_file("storms.gag", pluvo_test::three_storms());
  return pluvo_test::long_term_cards(soil()) + extra;
}

inline std::string lumped() {
  const std::string sac = pluvo_test::sacramento_soil();
  pluvo_test::write_file("cgw.txt",
             "PLUVO_CONCEPTUAL_GW\nslow_max 100\nfast_max 20\nslow_rate 0.005\nfast_rate 0.1\nslow_content 0.5\n"
             "fast_content 0.2\nunderflow_percent 0.1\n");
  return june(sac + "CONCEPTUAL_GW cgw.txt\n");
}

// A pond on the middle cell of the southern row, 5 cm deep at the start; returns its cards.
inline std::string pond() {
  pluvo_test::write_file("lake.map", std::string(pluvo_test::strip_header()) + "0 0 0\n0 1 0\n");
  pluvo_test::write_file("lake.txt", "PLUVO_OVERLAND_LAKE_FILE\nLAKE 1 10.15 1.0\n");
  return "OVERLAND_LAKE_MAP lake.map\nOVERLAND_LAKE_FILE lake.txt\n";
}

// The pond in the June project.
inline std::string overland_lake() { return june(pond()); }

// Two wetland cells on the western column, 10 mm of standing water over a 50 mm body, their ground
// lowered 30 mm, in the June project on layered soils (whose storms each start an event: the first
// sets the wetlands' water and lowers their ground, once).
inline std::string wetlands() {
  pluvo_test::write_file("t.idx", std::string(pluvo_test::strip_header()) + "1 0 0\n1 0 0\n");
  pluvo_test::write_file("w.cmt", "PLUVO_INDEX_MAP_TABLES\nINDEX_MAP t.idx Units\nWETLAND_PROPERTIES Units\nNUM_IDS 1\n"
                                  "header\n" + pluvo_test::table_row(1, "10 50 8.64 20 86.4 0.1 30"));
  return june("MAPPING_TABLE w.cmt\n", pluvo_test::two_layered_soils);
}

// A BMP unit of 20 m2 on the middle cell of the southern row, holding 10 cm below its outlet, in
// the June project.
inline std::string bmp_unit() {
  const std::string cards = june("MAPPING_TABLE w.cmt\nOV_BMP\n");
  pluvo_test::write_file("bmp.idx", std::string(pluvo_test::strip_header()) + "2 2 2\n2 1 2\n");
  pluvo_test::write_file("w.cmt", "PLUVO_INDEX_MAP_TABLES\nINDEX_MAP bmp.idx Units\nBMPS Units\nNUM_IDS 2\nNUM_CON 0\n"
                                  "header\n" + pluvo_test::table_row(1, "1 1 1 20 100 0 50 10 0 0") +
                                  pluvo_test::table_row(2, "0 0 0 0 0 0 0 0 0 0", "none"));
  return cards;
}

// A tracer in the rain and on the land, released to the water, decaying, taken up and lost into
// the soil layers with the infiltrating water.
inline std::string tracer() {
  pluvo_test::write_file("c.idx", pluvo_test::strip_map("1"));
  pluvo_test::write_file("c.cmt", pluvo_test::contaminant_table(2.0, {"0 5 0.02 3 40 500 0.5 0"}));
  return june("MAPPING_TABLE c.cmt\nOV_CON_TRANS\nSOIL_CON_TRANS\nMIXING_LAYER_DEPTH 0.05\n");
}

// A storm on the first morning, then a dry event at noon that keeps the run going.
inline void write_storm_and_dry_noon() {
  pluvo_test::write_long_term_inputs(1);
  const std::string storms = pluvo_test::two_storms();
  pluvo_test::write_file("storms.gag", storms.substr(0, storms.find("EVENT \"second\"")) +
                                           "EVENT \"dry\"\nNRGAG 1\nNRPDS 2\nCOORD 15 20 \"gauge\"\n"
                                           "GAGES 2020 6 1 12 00 0.0\nGAGES 2020 6 1 12 01 0.0\n");
}

// Wet Richards columns over the aquifer under the first June storm, and a dry record that keeps
// the run going to noon: the table rises into the soil and the columns shorten and flood under it.
inline std::string richards_over_aquifer() {
  write_storm_and_dry_noon();
  return pluvo_test::long_term_cards(pluvo_test::soil_over_aquifer(false, 0.45, 0.44, 2.0, 0.45, 600));
}

// The same storm and aquifer under soil-moisture stores with Green and Ampt redistribution.
inline std::string soil_moisture_over_aquifer() {
  write_storm_and_dry_noon();
  const std::string full = pluvo_test::soil_over_aquifer(false, 0.45, 0.44, 2.0, 0.45, 600);
  return pluvo_test::long_term_cards(pluvo_test::redistribution_soil("0.44") + "SOIL_MOIST_DEPTH 0.6\nTOP_LAYER_DEPTH 0.2\n" +
                                     full.substr(full.find("WATER_TABLE")));
}

}  // namespace pluvo_test::store_projects
