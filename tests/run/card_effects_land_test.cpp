// The manual's rows for the cards of the soil, frozen ground, snow and weather, made executable:
// each row runs a small project without a card and with it (or at two values), through the real
// reader, and checks the direction of the effect the manual promises on a named figure. A card
// that cannot act in its project is refused before the first step or named once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "quality/strip_nutrients.hpp"
#include "record/model_state.hpp"
#include "run/driver.hpp"
#include "run/card_fixtures.hpp"
#include "run/card_rows.hpp"
#include "run/store_projects.hpp"

namespace {

using pluvo_test::cannot_act_row;
using pluvo_test::occurrences;

using pluvo_test::long_term_strip;
using pluvo_test::read_file;
using pluvo_test::scratch_dir;
using pluvo_test::strip_map;
using pluvo_test::with_card;
using pluvo_test::without_card;
using pluvo_test::write_file;
namespace store = pluvo_test::store_projects;

// A figure of a finished run, read from what it wrote in the working folder.
using figure_reader = std::function<double()>;

// The number after a label of the run summary: its occurrence `which` from 0, the last (the
// run's) by default; 0 when the summary does not write it (its process is off).
figure_reader summary(const char* label, int which = -1) {
  return [label, which] {
    const std::vector<double> all = pluvo_test::numbers_after(read_file("w.sum"), label);
    if (all.empty()) return 0.0;
    return which < 0 || which >= int(all.size()) ? all.back() : all[size_t(which)];
  };
}

// The largest value of a column of the hourly evaporation file (the tokens of a line from 0: the
// date, the hour, then the figures).
figure_reader evap_out_largest(int token) {
  return [token] {
    std::istringstream lines(read_file("evap_out"));
    std::string line;
    std::getline(lines, line);  // the header
    double largest = 0.0;
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      std::string w;
      for (int k = 0; k <= token && words >> w; ++k)
        if (k == token) largest = std::max(largest, std::strtod(w.c_str(), nullptr));
    }
    return largest;
  };
}
const figure_reader frozen_index = evap_out_largest(7);



// The size of a file the run writes, 0 when it does not.
figure_reader size_of(const char* name) {
  return [name] { return std::filesystem::exists(name) ? double(std::filesystem::file_size(name)) : 0.0; };
}

struct effect_row {
  const char* name;
  const char* covers;  // the project cards whose manual rows this row shows, a word each
  std::function<std::string()> without, with;
  figure_reader figure;
  int direction;  // +1: the card raises the figure; -1: lowers it; 0: moves it
};

std::ostream& operator<<(std::ostream& o, const effect_row& r) { return o << r.name; }

struct run_figure {
  double value = 0.0;
  std::string out;
};

// The figure of a run whose books close.
run_figure figure_of(const std::function<std::string()>& project, const figure_reader& figure) {
  pluvo_test::write_strip_grid();
  const pluvo_test::project_result r = pluvo_test::run_project_cards(project(), 1);
  EXPECT_FALSE(r.stopped) << r.out;
  const std::string sum = read_file("w.sum");
  const double error = pluvo_test::number_after(sum, "Whole-system balance error=");
  if (!std::isnan(error)) {
    EXPECT_NEAR(error, 0.0, 1e-4) << sum;
  }
  return {figure(), r.out};
}

class LandCardEffects : public testing::TestWithParam<effect_row> {};

TEST_P(LandCardEffects, MoveTheirFigureTheWayTheManualSays) {
  const effect_row& row = GetParam();
  scratch_dir dir;
  const run_figure without = figure_of(row.without, row.figure);
  const run_figure with = figure_of(row.with, row.figure);
  if (row.direction > 0) {
    EXPECT_GT(with.value, without.value * 1.001 + 1e-9) << without.value << "\n" << with.out;
  } else if (row.direction < 0) {
    EXPECT_LT(with.value, without.value * 0.999 - 1e-9) << without.value << "\n" << with.out;
  } else {
    EXPECT_GT(std::fabs(with.value - without.value), std::fabs(without.value) * 0.001 + 1e-9)
        << without.value << " " << with.value;
  }
}

const figure_reader infiltrated = summary("Total amount of infiltration=");
const figure_reader first_storm_infiltrated = summary("Total amount of infiltration=", 0);
const figure_reader evaporated = summary("Total amount of evaporation=");
const figure_reader rained = summary("Total amount of precip=");
const figure_reader discharged = summary("Total amount of discharge=");
const figure_reader peak = summary("Event peak discharge (cubic meters per second):");
const figure_reader first_peak = summary("Event peak discharge (cubic meters per second):", 0);
// The January pack at the end of the snowfall's event (0) and of the rain's after the thaw (1).
const figure_reader snow_after_snowfall = summary("final volume of snow (cu. m):", 0);
const figure_reader snow_after_thaw = summary("final volume of snow (cu. m):", 1);
const figure_reader melt_released = summary("Snow and melt water released=");

// The sum of a figure over every occurrence (every constituent's block).
figure_reader summary_total(const char* label) {
  return [label] {
    double sum = 0.0;
    for (double v : pluvo_test::numbers_after(read_file("w.sum"), label)) sum += v;
    return sum;
  };
}

// The January project (a snowfall, a cold day, then a thaw with rain; CFGI on), its cards changed.
std::string thaw(const char* line = nullptr, const char* replacement = nullptr) {
  const std::string cards = store::nwsrfs_winter();
  return line ? with_card(cards, line, replacement) : cards;
}

// The same with its first storm falling as rain on the ground the cold night froze.
std::string frost(const std::string& extra = "") { return thaw("SNOW_PXTEMP 0.5\n", "SNOW_PXTEMP -15\n") + extra; }

// The June project on two layered soils, with soil-temperature columns frozen to 2 m when asked.
std::string layered_june(bool frozen) {
  std::string cards = long_term_strip();
  cards = with_card(cards, pluvo_test::redistribution_soil("0.2"), pluvo_test::two_layered_soils());
  if (!frozen) return cards;
  write_file("perma.msk", pluvo_test::strip_map("1"));
  return cards + pluvo_test::frozen_columns("perma.msk");
}

// The June project on Richards columns, frozen to 2 m under PERMAFROST_GIPL when asked.
std::string richards_june(bool frozen) {
  pluvo_test::write_long_term_inputs(2);
  const std::string cards = pluvo_test::long_term_cards(pluvo_test::richards_soil());
  if (!frozen) return cards;
  write_file("perma.msk", pluvo_test::strip_map("1"));
  return cards + with_card(pluvo_test::frozen_columns("perma.msk"), "MULTI_LAYER_INFIL_GIPL", "PERMAFROST_GIPL");
}

// Two June days of weather in 1996 (SAMSON's years have two digits), clear and warm or dull and
// cold, with the two storms moved to them.
std::string weather_1996(const std::string& card) {
  pluvo_test::write_long_term_inputs(2);
  std::string storms = pluvo_test::two_storms();
  for (size_t at = storms.find("2020 6"); at != std::string::npos; at = storms.find("2020 6", at))
    storms.replace(at, 6, "1996 6");
  write_file("storms.gag", storms);
  return with_card(pluvo_test::long_term_cards(pluvo_test::redistribution_soil("0.2")), "HMET_KAL met.kal\n", card);
}

// The hour's sun, W/m2, of a clear June day, and its temperature in C; a dull day has neither.
double sun_at(int hour, bool clear) {
  return clear && hour > 6 && hour < 18 ? 600.0 * std::sin(3.14159265 * (hour - 6) / 12.0) : 0.0;
}
double celsius_at(bool clear) { return clear ? 28.0 : 2.0; }

std::string samson_weather(bool clear) {
  std::string text = "~94846 CHICAGO MIDWAY        IL  -6  N41 59  W 87 54  190\n~ header line two\n";
  char date[16], direct[16], diffuse[16], temperature[16];
  for (int day = 1; day <= 2; ++day)
    for (int hour = 1; hour <= 24; ++hour) {  // SAMSON's hours end its day at 24
      std::snprintf(date, sizeof date, "96 06 %02d %02d", day, hour);
      std::snprintf(direct, sizeof direct, "%d", int(sun_at(hour, clear)));
      std::snprintf(diffuse, sizeof diffuse, "%d", int(0.3 * sun_at(hour, clear)));
      std::snprintf(temperature, sizeof temperature, "%.1f", celsius_at(clear));
      std::string line(86, ' ');
      const auto put = [&](size_t offset, size_t width, const std::string& t) {
        line.replace(offset + width - t.size(), t.size(), t);
      };
      line.replace(1, 11, date);
      put(33, 4, direct);
      put(41, 4, diffuse);
      put(49, 2, clear ? "0" : "10");
      put(55, 5, temperature);
      put(67, 3, "40");
      put(71, 4, "1000");
      put(79, 6, "3.0");
      text += line + "\n";
    }
  return text;
}

// One Surface Airways element of a day, its 24 hourly values.
std::string airways_day(const char* element, int day, const std::function<long(int)>& value) {
  std::string line(30 + 12 * 24, ' ');
  const auto put = [&](size_t offset, size_t width, const std::string& t) {
    line.replace(offset + width - t.size(), t.size(), t);
  };
  put(11, 4, element);
  line.replace(17, 4, "2020");
  line.replace(21, 2, "06");
  char d[4];
  std::snprintf(d, sizeof d, "%02d", day);
  line.replace(25, 2, d);
  put(27, 3, "24");
  for (int h = 0; h < 24; ++h) {
    char hour[8];
    std::snprintf(hour, sizeof hour, "%02d00", h);
    put(30 + 12 * size_t(h), 4, hour);
    put(30 + 12 * size_t(h) + 5, 5, std::to_string(value(h)));
  }
  return line + "\n";
}

std::string airways_weather(bool clear) {
  std::string text;
  const long fahrenheit = long(celsius_at(clear) * 1.8 + 32.0);
  for (int day = 1; day <= 2; ++day) {
    text += airways_day("DRAD", day, [&](int h) { return long(10.0 * sun_at(h, clear)); });
    text += airways_day("GRAD", day, [&](int h) { return long(14.0 * sun_at(h, clear)); });
    text += airways_day("PRES", day, [](int) { return 29920L; });
    text += airways_day("RHUM", day, [](int) { return 40L; });
    text += airways_day("TMPD", day, [&](int) { return fahrenheit; });
    text += airways_day("TSKC", day, [&](int) { return clear ? 0L : 10L; });
    text += airways_day("WIND", day, [](int) { return 27006L; });
  }
  return text;
}

// Hourly weather grids (one 100 m cell over the strip) and their list; returns the list's name.
std::string weather_grids(bool clear) {
  std::string list;
  for (int day = 1; day <= 2; ++day)
    for (int hour = 0; hour < 24; ++hour) {
      char base[32];
      std::snprintf(base, sizeof base, "w202006%02d%02d", day, hour);
      list += std::string(base) + "\n";
      const struct {
        const char* suffix;
        double value;
      } grids[] = {{"_Clod", clear ? 0.0 : 10.0}, {"_Prcp", 0.0}, {"_Pres", 29.92}, {"_RlHm", 40.0},
                   {"_Temp", celsius_at(clear) * 1.8 + 32.0}, {"_Drad", sun_at(hour, clear)},
                   {"_Grad", 1.4 * sun_at(hour, clear)}, {"_WndS", 6.0}};
      for (const auto& g : grids) {
        char text[160];
        std::snprintf(text, sizeof text, "ncols 1\nnrows 1\nxllcorner 0\nyllcorner -70\ncellsize 100\nNODATA_value -9999\n%g\n",
                      g.value);
        write_file(std::string(base) + g.suffix + ".asc", text);
      }
    }
  write_file("list.txt", list);
  return "list.txt";
}

// The January project with the orographic gauge file of its weather: the base 1000 m above the
// basin, the gauge 1000 m above the base and 10 C colder.
std::string orographic_thaw() {
  const std::string cards = thaw();
  std::string text = "Orographic gages\nbase 1000 gauge 2000\nyr mo dy hr temp\n";
  for (int day = 10; day < 15; ++day)
    for (int hour = 0; hour < 24; ++hour)
      text += "2021 1 " + std::to_string(day) + " " + std::to_string(hour) + (day < 12 ? " -20\n" : " 0\n");
  write_file("orog.txt", text);
  return cards + "HMET_OROG_GAGES orog.txt\n";
}

// The strip under a radar storm: two ten-minute grids of 1 (inches per hour, or mm per hour with
// RADAR_MM) after the grid that maps the cells.
std::string radar_storm(const std::string& cards = "") {
  const auto grid = [](const char* values) {
    return std::string("ncols 3\nnrows 2\nxllcorner 0\nyllcorner 10\ncellsize 10\nNODATA_value -9999\n") + values;
  };
  write_file("r1.asc", grid("1 1 1\n1 1 1\n"));
  write_file("storm.gag", "EVENT radar\nNRGAG FILES\nNRPDS 3\nRADAR 2020 6 1 10 0 r1.asc\n"
                          "RADAR 2020 6 1 10 10 r1.asc\nRADAR 2020 6 1 10 20 r1.asc\n");
  std::string strip = pluvo_test::strip_cards();
  strip = with_card(strip, "PRECIP_UNIF\n", "PRECIP_FILE storm.gag\n");
  for (const char* uniform : {"RAIN_INTENSITY 36\n", "RAIN_DURATION 10\n"}) strip = without_card(strip, uniform);
  return strip + cards;
}

// Two storms a day apart on Green and Ampt soils in QIR mode, OMBA's maps in exchange/.
std::string qir(const std::string& cards = "") {
  std::string strip = pluvo_test::strip_cards();
  strip = with_card(strip, "PRECIP_UNIF\n", "PRECIP_FILE storms.gag\nRAIN_THIESSEN\n");
  strip = with_card(strip, "TIMESTEP 10\n", "TIMESTEP 60\n");
  for (const char* card : {"RAIN_INTENSITY 36\n", "RAIN_DURATION 10\n", "START_DATE 2020 6 1\n", "START_TIME 10 0\n"})
    strip = without_card(strip, card);
  write_file("storms.gag", pluvo_test::two_storms());
  write_file("k.map", strip_map("0.5"));
  write_file("h.map", strip_map("10"));
  write_file("p.map", strip_map("0.45"));
  write_file("w.map", strip_map("0.2"));
  std::filesystem::create_directory("exchange");
  write_file("exchange/wet.map", strip_map("0.44"));
  write_file("exchange/fast.map", strip_map("5"));
  write_file("exchange/rough.map", strip_map("0.3"));
  return strip + "GREEN_AMPT\nCONDUCTIVITY k.map\nCAPILLARY h.map\nPOROSITY p.map\nMOISTURE w.map\nQIR\nOMBA ctl.txt\n" +
         cards;
}

// The elevation-band file of the January project: one band over the basin.
std::string snow_bands(const char* scf) {
  write_file("bands.txt", std::string("Number_Bands: 1\nLower_Elevation Upper_Elevation MF_Min MF_Max SCF FR_USE TIPM "
                                      "NMF FUA PLWHC\n0 100 0.5 1.2 ") +
                              scf + " 0 0.2 0.2 0.18 0.05\n");
  return "NWSRFS_ELEV_SNOW bands.txt\n";
}

// A forest on every cell of the January project: canopy flag 1, leaf-on index 3, leaf-off 1.
std::string forest() {
  write_file("land.idx", pluvo_test::strip_map("1"));
  write_file("f.cmt", "PLUVO_INDEX_MAP_TABLES\nINDEX_MAP land.idx Land use\nSNOW_CANOPY_INTERCEPTION Land use\n"
                      "NUM_IDS 1\nid\n" + pluvo_test::table_row(1, "1 3 1"));
  return "MAPPING_TABLE f.cmt\n";
}

// The project of the given month (April unless given) under the radiation temperature index
// beneath a 5 m forest on every cell.
std::string april_forest(const std::string& cards, int month = 4) {
  const std::string project = store::winter("NWSRFS_SNOW_W_RAD\nNWSRFS_MF_CONSTANT 2\nSNOW_PXTEMP 0.5\n", month) + forest() + "SNOW_CANOPY_INTERCEPT\n" + cards;
  write_file("v.map", strip_map("5"));
  return project;
}

// The June Richards columns with a top layer of 0.1 cm/h, their upper boundary as given.
std::string tight_richards(const char* upper) {
  std::string cards = with_card(richards_june(false), "RICHARDS_UPPER_OPTION average\n",
                                std::string("RICHARDS_UPPER_OPTION ") + upper + "\n");
  std::string table = read_file("soil.tab");
  for (size_t at = table.find("\n1.0 0.45"); at != std::string::npos; at = table.find("\n1.0 0.45", at + 1))
    table.replace(at, 9, "\n0.1 0.45");
  write_file("soil.tab", table);
  return cards;
}

// The June strip with the Sacramento stores (their file sac.txt), the given cards after them.
std::string sacramento(const std::string& cards = "SACRAMENTO sac.txt\n") {
  pluvo_test::sacramento_soil();
  return long_term_strip("SOIL_MOIST_DEPTH 0.6\n" + cards);
}

// The conceptual groundwater's parameter file; returns no card (the caller names it).
std::string conceptual_groundwater_file() {
  write_file("cgw.txt",
             "PLUVO_CONCEPTUAL_GW\nslow_max 100\nfast_max 20\nslow_rate 0.005\nfast_rate 0.1\nslow_content 0.5\n"
             "fast_content 0.2\nunderflow_percent 0.1\n");
  return "";
}

// The June project with the nutrients in the rain carried into the soil.
std::string soil_nutrients(const char* line = nullptr, const char* replacement = "") {
  const std::string cards = store::june(pluvo_test::strip_soil_nutrients());
  return line ? with_card(cards, line, replacement) : cards;
}

std::vector<effect_row> effect_rows() {
  const auto long_term = [] { return long_term_strip(); };
  return {
      // Frozen ground: the first storm falls as rain on ground the night froze.
      {"CFGI_frozen_ground_takes_no_water", "CFGI",
       [] { return without_card(frost(), "CFGI\n") + "CFGI_INDEX 2\n"; }, [] { return frost("CFGI_INDEX 2\n"); },
       first_storm_infiltrated, -1},
      {"CFGI_INDEX_lower", "CFGI_INDEX", [] { return frost(); }, [] { return frost("CFGI_INDEX 2\n"); },
       first_storm_infiltrated, -1},
      {"CFGI_INDEX_on_layered_soil", "", [] { return frost(); },
       [] { return with_card(frost("CFGI_INDEX 2\n"), pluvo_test::redistribution_soil("0.25"), pluvo_test::two_layered_soils()); },
       first_storm_infiltrated, -1},
      // The pack over the cold ground keeps the index down, the more so the more it insulates.
      {"CFGI_K_snow_insulates", "CFGI_K", [] { return thaw(); }, [] { return thaw() + "CFGI_K 5\n"; }, frozen_index, -1},
      {"MULTI_LAYER_INFIL_GIPL_frozen_layers", "MULTI_LAYER_INFIL_GIPL", [] { return layered_june(false); },
       [] { return layered_june(true); }, infiltrated, -1},
      {"PERMAFROST_GIPL_frozen_columns", "PERMAFROST_GIPL", [] { return richards_june(false); },
       [] { return richards_june(true); }, infiltrated, -1},
      {"GIPL_TIMESTEP", "GIPL_TIMESTEP", [] { return layered_june(true); },
       [] { return layered_june(true) + "GIPL_TIMESTEP 600\n"; }, infiltrated, 0},
      // Weather in each station format: a clear warm June evaporates more than a dull cold one.
      {"HMET_SAMSON", "HMET_SAMSON",
       [] {
         write_file("met.sam", samson_weather(false));
         return weather_1996("HMET_SAMSON met.sam\n");
       },
       [] {
         write_file("met.sam", samson_weather(true));
         return weather_1996("HMET_SAMSON met.sam\n");
       },
       evaporated, +1},
      {"HMET_SURFAWAYS", "HMET_SURFAWAYS",
       [] {
         write_file("met.ncd", airways_weather(false));
         return with_card(long_term_strip(), "HMET_KAL met.kal\n", "HMET_SURFAWAYS met.ncd\n");
       },
       [] {
         write_file("met.ncd", airways_weather(true));
         return with_card(long_term_strip(), "HMET_KAL met.kal\n", "HMET_SURFAWAYS met.ncd\n");
       },
       evaporated, +1},
      {"HMET_ASCII", "HMET_ASCII",
       [] { return with_card(long_term_strip(), "HMET_KAL met.kal\n", "HMET_ASCII " + weather_grids(false) + "\n"); },
       [] { return with_card(long_term_strip(), "HMET_KAL met.kal\n", "HMET_ASCII " + weather_grids(true) + "\n"); },
       evaporated, +1},
      // The gauges give the lapse from the station 1000 m above the basin down to it: the
      // basin's air is warmer than the station's while the gauge above is colder.
      {"HMET_OROG_GAGES", "HMET_OROG_GAGES", [] { return thaw() + "HMET_ELEV_GAGE 1000\n"; },
       [] { return orographic_thaw(); }, snow_after_thaw, 0},
      // The same grids in inches fall 25.4 times as heavily as in millimetres.
      {"RADAR_MM", "RADAR_MM", [] { return radar_storm(); }, [] { return radar_storm("RADAR_MM\n"); }, rained, -1},
      // OMBA's exchange: the control file, and its maps read before the first storm.
      {"OMBA_control_file", "OMBA", [] { return without_card(without_card(qir(), "QIR\n"), "OMBA ctl.txt\n"); }, [] { return qir(); },
       size_of("exchange/ctl.txt"), +1},
      {"OMBA_FIRST_wetter_soil", "OMBA_FIRST MOIST_FROM_OMBA", [] { return qir("MOIST_FROM_OMBA wet.map\n"); },
       [] { return qir("MOIST_FROM_OMBA wet.map\nOMBA_FIRST\n"); }, first_storm_infiltrated, -1},
      {"KSAT_FROM_OMBA_faster_soil", "KSAT_FROM_OMBA", [] { return qir("OMBA_FIRST\n"); },
       [] { return qir("OMBA_FIRST\nKSAT_FROM_OMBA fast.map\n"); }, first_storm_infiltrated, +1},
      {"ROUGH_FROM_OMBA_rougher_land", "ROUGH_FROM_OMBA", [] { return qir("OMBA_FIRST\n"); },
       [] { return qir("OMBA_FIRST\nROUGH_FROM_OMBA rough.map\n"); }, first_peak, -1},
      // Snow.
      {"NWSRFS_ELEV_SNOW_band_snowfall_correction", "NWSRFS_ELEV_SNOW", [] { return thaw(); },
       [] { return thaw() + snow_bands("1.5"); }, snow_after_snowfall, +1},
      {"NWSRFS_FR_USE_rain_melts", "NWSRFS_FR_USE", [] { return thaw(); }, [] { return thaw() + "NWSRFS_FR_USE 1\n"; },
       discharged, +1},
      // The lag needs a pack that conducts as snow does: at the pack's starting permeability an
      // hour's melt passes within the hour (the manual's row says so).
      {"SNAP_RETENTION_lagged_waves", "SNAP_RETENTION", [] { return thaw() + "SNOW_DARCY 0.00001\n"; },
       [] { return thaw() + "SNOW_DARCY 0.00001\nSNAP_RETENTION\n"; }, discharged, 0},
      {"SNOW_DARCY_pack_conductivity", "SNOW_DARCY", [] { return thaw() + "SNAP_RETENTION\n"; },
       [] { return thaw() + "SNAP_RETENTION\nSNOW_DARCY 0.00001\n"; }, discharged, 0},
      {"ROUTE_LAT_SNOW", "ROUTE_LAT_SNOW", [] { return thaw("OVERTYPE 1\n", "OVERTYPE 2\n"); },
       [] { return thaw("OVERTYPE 1\n", "OVERTYPE 2\n") + "ROUTE_LAT_SNOW\n"; }, discharged, 0},
      {"SNAP_SNOW_DEPTH_layered_pack", "SNAP_SNOW_DEPTH", [] { return thaw(); }, [] { return thaw() + "SNAP_SNOW_DEPTH\n"; },
       frozen_index, 0},
      {"SNOW_CANOPY_INTERCEPT_forest_holds_snowfall", "SNOW_CANOPY_INTERCEPT", [] { return thaw() + forest(); },
       [] { return thaw() + forest() + "SNOW_CANOPY_INTERCEPT\n"; },
       summary_total("Volume of canopy sublimation="), +1},
      // Soil water and evapotranspiration.
      {"WILTING_POINT_higher", "WILTING_POINT", long_term,
       [] {
         const std::string cards = long_term_strip();
         write_file("wp.map", strip_map("0.2"));
         return cards;
       },
       evaporated, -1},
      // An April pack under a 5 m forest canopy: a darker canopy sublimates less of its snow.
      {"VEG_TRANS_MIN", "VEG_TRANS_MIN", [] { return april_forest(""); }, [] { return april_forest("VEG_TRANS_MIN 0.05\n"); },
       melt_released, 0},
      // On a tight top layer (0.1 cm/h) the storms pond, and the columns' upper boundary holds a head.
      {"RICHARDS_UPPER_OPTION", "RICHARDS_UPPER_OPTION", [] { return tight_richards("average"); },
       [] { return tight_richards("green_ampt"); }, infiltrated, 0},
      {"SACRAMENTO_stores", "SACRAMENTO", long_term, [] { return sacramento(); }, summary("AET calculated by Sacramento (mm):"),
       +1},
      {"SACRAMENTO_PARS_stores", "SACRAMENTO_PARS", long_term, [] { return sacramento("SACRAMENTO_PARS sac.txt\n"); },
       summary("AET calculated by Sacramento (mm):"), +1},
      // The soil's nutrients.
      {"SOILS_TVX_N_soil_pools", "SOILS_TVX_N", [] { return soil_nutrients("SOILS_TVX_N\n"); },
       [] { return soil_nutrients(); }, summary_total("Initial Mass in Soil Column"), +1},
      // Held in its upper layer the tracer is taken up more; the column's final mass, printed to
      // 0.01 kg, moves by less than that.
      {"SOIL_NOFLUX", "SOIL_NOFLUX", [] { return store::tracer(); }, [] { return store::tracer() + "SOIL_NOFLUX\n"; },
       summary("Uptake from soil"), +1},
  };
}

INSTANTIATE_TEST_SUITE_P(ManualRows, LandCardEffects, testing::ValuesIn(effect_rows()),
                         [](const testing::TestParamInfo<effect_row>& i) { return std::string(i.param.name); });

// A card that cannot act in its project: refused before the first step when the run would be
// wrong, named once otherwise; the message byte for byte, once.
class LandCardsThatCannotAct : public testing::TestWithParam<cannot_act_row> {};

TEST_P(LandCardsThatCannotAct, SaySoOnce) {
  const cannot_act_row& row = GetParam();
  scratch_dir dir;
  pluvo_test::write_strip_grid();
  const pluvo_test::project_result r = pluvo_test::run_project_cards(row.project(), 1);
  EXPECT_EQ(r.stopped, row.refused) << r.out;
  EXPECT_EQ(occurrences(r.out, row.message), 1u) << r.out;
  if (row.refused)
    EXPECT_EQ(r.out.find("Running...."), std::string::npos) << r.out;
  else
    EXPECT_EQ(occurrences(read_file("w.sum"), row.message), 1u);
}

std::string ignored(const char* card, const char* what, const char* when) {
  return std::string("Warning: Card ") + card + " (" + what + ") has no effect " + when + "; it is ignored.\n";
}
std::string read_only(const char* card, const char* what) {
  return std::string("Warning: Card ") + card + " (" + what + ") is read but has no effect in this version; it is ignored.\n";
}

const char* const reb_snow_when =
    "under any snow model (the radiation-adjusted temperature comes only with NWSRFS_SNOW_W_RAD, whose "
    "temperature-index melt takes no energy balance)";
const char* const lateral_snow_when =
    "under OVERTYPE 1 (water moves through the pack only under the ADE schemes, OVERTYPE 2 or 3)";
const char* const pack_conductivity_when =
    "without SNAP_RETENTION, ROUTE_LAT_SNOW under OVERTYPE 2 or 3, or SNOW_ROUGHNESS in a long-term run (the "
    "conductivity paces only the melt waves' lag and the water moving through the pack)";
const char* const transition_months_when =
    "in a run through neither April nor October (the months in which the canopy stands between the canopy-snow "
    "table's leaf-on and leaf-off indices)";

std::vector<cannot_act_row> cannot_act_rows() {
  const char* const one_station = "station position (the one station's weather reaches every cell by elevation band)";
  return {
      {"CFGI_INDEX_without_CFGI", "", [] { return without_card(frost(), "CFGI\n") + "CFGI_INDEX 2\n"; },
       ignored("CFGI_INDEX", "frozen-ground index threshold", "without CFGI in a long-term run"), false},
      {"CFGI_K_without_CFGI", "", [] { return without_card(thaw(), "CFGI\n") + "CFGI_K 5\n"; },
       ignored("CFGI_K", "snow insulation of the frozen-ground index", "without CFGI in a long-term run"), false},
      {"CFGI_in_an_event_run", "", [] { return pluvo_test::soil_strip("CFGI\n"); },
       ignored("CFGI", "frozen-ground index", "without LONG_TERM (the index follows the hourly weather)"), false},
      {"GIPL_TIMESTEP_without_columns", "", [] { return long_term_strip("GIPL_TIMESTEP 600\n"); },
       ignored("GIPL_TIMESTEP", "soil-temperature step", "without PERMAFROST_GIPL or MULTI_LAYER_INFIL_GIPL"), false},
      // The radiation-adjusted temperature comes only with NWSRFS_SNOW_W_RAD, whose melt takes no
      // energy balance: the card's term reaches no melt the run uses, with that model or another.
      {"REB_SNOW_without_the_radiation_index", "REB_SNOW", [] { return thaw("NWSRFS_SNOW\n", "EB_SNOW\nREB_SNOW\n"); },
       ignored("REB_SNOW", "radiation-adjusted long-wave term", reb_snow_when), false},
      {"REB_SNOW_with_the_radiation_index", "", [] { return april_forest("REB_SNOW\n"); },
       ignored("REB_SNOW", "radiation-adjusted long-wave term", reb_snow_when), false},
      // Water moves through the pack only under the ADE schemes, in a long-term run's snow.
      {"ROUTE_LAT_SNOW_under_OVERTYPE_1", "", [] { return thaw() + "ROUTE_LAT_SNOW\n"; },
       ignored("ROUTE_LAT_SNOW", "water moving through the snow pack", lateral_snow_when), false},
      // The pack's conductivity paces the melt waves' lag and the flow through the pack alone.
      {"SNOW_DARCY_without_lag_or_lateral_flow", "", [] { return thaw() + "SNOW_DARCY 0.00001\n"; },
       ignored("SNOW_DARCY", "snow pack conductivity", pack_conductivity_when), false},
      {"SNOW_DARCY_with_ROUTE_LAT_SNOW_under_OVERTYPE_1", "", [] { return thaw() + "ROUTE_LAT_SNOW\nSNOW_DARCY 0.00001\n"; },
       ignored("SNOW_DARCY", "snow pack conductivity", pack_conductivity_when), false},
      // The canopy's transmission falls toward the least value only in April and October.
      {"VEG_TRANS_MIN_in_March", "", [] { return april_forest("VEG_TRANS_MIN 0.05\n", 3); },
       ignored("VEG_TRANS_MIN", "least canopy transmission", transition_months_when), false},
      {"VEG_TRANS_MIN_in_June", "", [] { return april_forest("VEG_TRANS_MIN 0.05\n", 6); },
       ignored("VEG_TRANS_MIN", "least canopy transmission", transition_months_when), false},
      {"VEG_TRANS_MIN_without_the_canopy_table", "", [] { return long_term_strip("VEG_TRANS_MIN 0.05\n"); },
       ignored("VEG_TRANS_MIN", "least canopy transmission",
               "without SNOW_CANOPY_INTERCEPT in a long-term run (it acts in April and October, between the "
               "canopy-snow table's leaf-on and leaf-off indices)"),
       false},
      {"NWSRFS_FUA", "NWSRFS_FUA", [] { return thaw() + "NWSRFS_FUA 0.3\n"; },
       read_only("NWSRFS_FUA", "rain-on-snow wind function"), false},
      {"HMET_XCOORD_GAGE", "HMET_XCOORD_GAGE", [] { return thaw() + "HMET_XCOORD_GAGE 500\n"; },
       read_only("HMET_XCOORD_GAGE", one_station), false},
      {"HMET_YCOORD_GAGE", "HMET_YCOORD_GAGE", [] { return thaw() + "HMET_YCOORD_GAGE 500\n"; },
       read_only("HMET_YCOORD_GAGE", one_station), false},
      {"TOPO_INDEX_without_SACRAMENTO", "", [] { return long_term_strip("TOPO_INDEX\n"); },
       ignored("TOPO_INDEX", "Sacramento's topographic index form", "without SACRAMENTO"), false},
      {"TOPO_INDEX_CGS", "TOPO_INDEX_CGS",
       [] { return pluvo_test::long_term_strip("CONCEPTUAL_GW cgw.txt\nTOPO_INDEX_CGS\n") + conceptual_groundwater_file(); },
       read_only("TOPO_INDEX_CGS", "topographic index form of the conceptual groundwater (its outflow follows the links' "
                                   "upslope areas)"),
       false},
      {"OMBA_without_QIR", "", [] { return without_card(qir(), "QIR\n"); },
       "Error: You have specified that PLUVO is being run with OMBA, but you did\nnot specify that PLUVO is being run "
       "within the QIR environment.\nPLUVO only runs with OMBA in the QIR environment.  You must place the\nQIR project "
       "file card in the project file, and pay close attention to\nstart-up conditions. (e.g. QIR_EVENT_NUM card). \n",
       true},
      {"OMBA_FIRST_without_OMBA", "", [] { return pluvo_test::soil_strip("OMBA_FIRST\n"); },
       ignored("OMBA_FIRST", "OMBA exchange maps", "without OMBA in a QIR run"), false},
      {"SOILS_TVX_P_without_its_table", "SOILS_TVX_P", [] { return soil_nutrients() + "SOILS_TVX_P\n"; },
       ignored("SOILS_TVX_P", "soil phosphorus pools", "without the mapping table's TVX_SOIL_P table"), false},
      {"SOILS_TVX_C_without_its_table", "SOILS_TVX_C", [] { return soil_nutrients() + "SOILS_TVX_C\n"; },
       ignored("SOILS_TVX_C", "soil carbon pools", "without the mapping table's TVX_SOIL_C table"), false},
  };
}

INSTANTIATE_TEST_SUITE_P(ManualRows, LandCardsThatCannotAct, testing::ValuesIn(cannot_act_rows()),
                         [](const testing::TestParamInfo<cannot_act_row>& i) { return std::string(i.param.name); });

// The permafrost block's count lines take labels of any length, and OUT_GIPL_TEMP is optional: the
// frozen June columns labelled NUM_TYPES, MAX_LAYERS, MAX_INIT_POINTS and NUM_NODES, without the
// temperature file, infiltrate what they infiltrate with the short labels and the file.
TEST(PermafrostBlock, TakesLongCountLabelsAndRunsWithoutItsTemperatureFile) {
  double infiltration[2] = {};
  for (int long_labels = 0; long_labels < 2; ++long_labels) {
    scratch_dir dir;
    std::string cards = richards_june(true);
    if (long_labels) {
      std::string block = read_file("p.cmt");
      block = with_card(block, "NUM_IDS 1\nMAX_NUM_OF_LAYERS 2\nMAX_INIT_PT 2\nNUM_PT 21\n",
                        "NUM_TYPES 1\nMAX_LAYERS 2\nMAX_INIT_POINTS 2\nNUM_NODES 21\n");
      ASSERT_NE(block.find("NUM_TYPES 1\n"), std::string::npos);
      write_file("p.cmt", block);
      cards = without_card(cards, "OUT_GIPL_TEMP gipl.out\n");
    }
    pluvo_test::write_strip_grid();
    const pluvo_test::project_result r = pluvo_test::run_project_cards(cards, 1);
    ASSERT_FALSE(r.stopped) << r.out;
    EXPECT_EQ(std::filesystem::exists("gipl.out"), long_labels == 0);
    infiltration[long_labels] = pluvo_test::number_after(read_file("w.sum"), "Total amount of infiltration=");
  }
  EXPECT_GT(infiltration[0], 0.0);
  EXPECT_EQ(infiltration[1], infiltration[0]);
}

// Sacramento's outflow reaches the strip's four stream cells, evenly without TOPO_INDEX (the run
// used to stop on the first step, every share 0), by each cell's topographic index with it: the
// shares of the grid-stream entries, as the run hands them on, sum to 1 either way.
TEST(LumpedStreamShares, EvenWithoutTheTopographicIndexAndByItWithIt) {
  for (const bool topo : {false, true}) {
    scratch_dir dir;
    pluvo_test::sacramento_soil();
    const std::string cards = store::three_storm_cards() + "SACRAMENTO sac.txt\n" + (topo ? "TOPO_INDEX\n" : "");
    std::vector<double> by_cell;
    double total = 0.0;
    pluvo::set_phase_observer([&](const char* p, int, pluvo::model_state& m) {
      if (!by_cell.empty() || std::string(p) != "sacramento_step") return;
      by_cell.assign(size_t(m.cell_count) + 1, 0.0);
      for (int i = 1; i <= m.gst_num_cells; ++i)
        for (int e = 1; e <= m.gst_ncellsingrid[size_t(i)]; ++e) {
          by_cell[size_t(m.gst_gnum[size_t(i)][size_t(e)])] += m.gst_sac_weight[size_t(i)][size_t(e)];
          total += m.gst_sac_weight[size_t(i)][size_t(e)];
        }
    });
    pluvo_test::write_strip_grid();
    const pluvo_test::project_result r = pluvo_test::run_project_cards(cards, 1);
    ASSERT_FALSE(r.stopped) << r.out;
    ASSERT_EQ(by_cell.size(), 7u) << r.out;
    EXPECT_NEAR(total, 1.0, 1e-12);
    // The stream cells (1, 1), (1, 2), (1, 3) and (2, 1) are cells 1, 2, 3 and 4.
    std::vector<double> stream(by_cell.begin() + 1, by_cell.begin() + 5);
    const auto [low, high] = std::minmax_element(stream.begin(), stream.end());
    if (topo) {
      EXPECT_GT(*high - *low, 0.01) << *low << " " << *high;
    } else {
      for (double w : stream) EXPECT_NEAR(w, 0.25, 1e-12);
    }
  }
}

}  // namespace

std::vector<std::string> pluvo_test::card_effect_land_row_cards() {
  std::vector<std::string> cards;
  for (const effect_row& r : effect_rows()) append_words(cards, r.covers);
  for (const cannot_act_row& r : cannot_act_rows()) append_words(cards, r.covers);
  cards.push_back("TOPO_INDEX");  // LumpedStreamShares
  return cards;
}
