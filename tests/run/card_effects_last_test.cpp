// The manual's rows for the aquifer solver's sweep direction, the contaminant that travels sorbed
// to the eroded sediment, the porosity of the channel bed and the pace of the soil nutrient
// kinetics: each row runs small projects through the real reader and checks what the card does
// against a physical truth of the run (a converged solution, a closed balance, the bed's solid
// share), or the warning that names it as read without effect.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "groundwater/aquifer_strip.hpp"
#include "quality/erosion_fixture.hpp"
#include "run/card_fixtures.hpp"
#include "run/card_rows.hpp"

namespace {

using pluvo_test::read_file;
using pluvo_test::scratch_dir;
using pluvo_test::strip_cards;
using pluvo_test::with_card;
using pluvo_test::write_file;

struct last_row {
  const char* name;
  const char* covers;          // the project cards whose manual rows this row shows, a word each
  std::function<void()> show;  // runs the projects in the working folder and checks them
};

std::ostream& operator<<(std::ostream& o, const last_row& r) { return o << r.name; }

// A run of the strip's grid with the cards; its summary. The run must go through.
std::string summary_of(const std::string& cards) {
  pluvo_test::write_strip_grid();
  const pluvo_test::project_result r = pluvo_test::run_project_cards(cards, 1);
  EXPECT_FALSE(r.stopped) << r.out;
  return read_file("w.sum");
}

std::vector<double> numbers_of(const std::string& text) {
  std::vector<double> v;
  std::istringstream in(text);
  for (double x; in >> x;) v.push_back(x);
  return v;
}

// The aquifer strip's well heads at each hydrograph time, its aquifer 360 cm/h, its solver at the
// given tolerance and sweeping the given lines ("" the default, the columns).
std::vector<double> well_heads(const char* tolerance, const std::string& direction) {
  write_file("wells.txt", "1\n2 2\n");
  std::string cards = strip_cards() + pluvo_test::write_aquifer_strip() +
                      "OUT_WELL_LOCATION wells.txt\nGW_WELL_LEVEL o.wl\n" + direction;
  cards = with_card(cards, "GW_UNIF_HYCOND 0.36\n", "GW_UNIF_HYCOND 360\n");
  const std::string sum = summary_of(with_card(cards, "GW_LSOR_CON 1e-13\n", std::string("GW_LSOR_CON ") + tolerance + "\n"));
  EXPECT_NEAR(pluvo_test::number_after(sum, "Whole-system balance error="), 0.0, 0.01) << sum;
  const std::vector<double> heads = numbers_of(read_file("o.wl"));
  std::filesystem::remove("o.wl");
  return heads;
}

// Line sweeps over the rows solve the same system as sweeps over the columns: converged, the
// heads agree to the file's last digit; stopped early, the sweep direction shows in the iterate
// the aquifer keeps, which the next steps build on.
void sweep_direction() {
  const std::vector<double> columns = well_heads("1e-13", ""), rows = well_heads("1e-13", "GW_LSOR_DIR 1\n");
  ASSERT_EQ(rows.size(), columns.size());
  ASSERT_GT(rows.size(), 4u);
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_NEAR(rows[i], columns[i], 2e-6) << i;
  const std::vector<double> loose_columns = well_heads("1e-4", ""), loose_rows = well_heads("1e-4", "GW_LSOR_DIR 1\n");
  ASSERT_EQ(loose_rows.size(), loose_columns.size());
  double apart = 0.0;
  for (size_t i = 0; i < loose_rows.size(); ++i) apart = std::max(apart, std::fabs(loose_rows[i] - loose_columns[i]));
  EXPECT_GT(apart, 1e-5);
}

// The strip eroding a soil whose mixing layer holds 2000 g/m2 of a contaminant that sorbs to the
// sediment in the water (1000 l/kg), with the given cards.
std::string contaminated_eroding_strip(const std::string& cards) {
  write_file("c.idx", pluvo_test::strip_map("1"));
  write_file("c.cmt", pluvo_test::contaminant_table(0.0, {"0 0 0.02 0 0 2000 2 0"},
                                                    pluvo_test::green_ampt_blocks(1, "0.3") +
                                                        pluvo_test::erosion_table_blocks("\"Land\""),
                                                    1000.0));
  return with_card(strip_cards(), "RAIN_INTENSITY 36\n", "RAIN_INTENSITY 80\n") +
         "MAPPING_TABLE c.cmt\nGREEN_AMPT\nOV_CON_TRANS\nSOIL_CON_TRANS\nMIXING_LAYER_DEPTH 0.05\nSOIL_EROSION 1\n"
         "OUTLET_SED_FLUX o.sed\nSAND_SIZE 0.062\nWATER_TEMP 20\n" + cards;
}

// Contaminant sorbed to the eroded sediment leaves the soil with it and travels with it to the
// outlet, no more than the soil gave up; without the card none leaves the land. The
// contaminant's books close either way.
void sorbed_contaminant() {
  const char* const attached_out = "Attached exiting watershed";
  const std::string without = summary_of(contaminated_eroding_strip(""));
  const std::string with = summary_of(contaminated_eroding_strip("SEDIMENT_CONTAM\n"));
  EXPECT_EQ(without.find(attached_out), std::string::npos) << without;
  EXPECT_EQ(pluvo_test::number_after(without, "Outlet mass flux"), 0.0) << without;
  const double eroded = -pluvo_test::number_after(with, "Sediment eroded(-)/deposited  ");
  const double carried = pluvo_test::number_after(with, attached_out);
  EXPECT_GT(carried, 0.0) << with;
  EXPECT_LE(carried + pluvo_test::number_after(with, "Outlet mass flux"), eroded) << with;
  for (const std::string* sum : {&without, &with}) {
    const std::vector<double> errors = pluvo_test::run_balance_errors(*sum);
    EXPECT_FALSE(errors.empty()) << *sum;
    for (double e : errors) EXPECT_NEAR(e, 0.0, 1e-3) << *sum;
  }
}

// The strip's routed streams, link 1 an erodible trapezoid 0.2 m deep (its two computational
// nodes 2 m wide and 10 m long), under eroding land; the given cards.
std::string erodible_streams(const std::string& cards) {
  write_file("land.idx", pluvo_test::strip_map("1"));
  write_file("e.cmt", pluvo_test::erosion_mapping_table());
  const std::string project =
      pluvo_test::channel_strip("MAPPING_TABLE e.cmt\nSOIL_EROSION 1\nOUTLET_SED_FLUX o.sed\n" + cards);
  std::string network = pluvo_test::routed_strip_network();
  network = with_card(network, "LINK 1\nTRAPEZOID\n", "LINK 1\nTRAP_ERODE\n");
  write_file("c.chn", with_card(network, "SIDE_SLOPE 1.5\n", "SIDE_SLOPE 1.5\nMAX_EROSION 0.2\n"));
  return project;
}

// The bed's sand is its solid share: at a porosity of 0.4 the erodible layer holds 0.6 of the
// 8 m3 it holds without pores. The sand's books close either way.
void bed_porosity() {
  const char* const initial = "Initial volume of sand in channels:";
  const std::string solid = summary_of(erodible_streams(""));
  const std::string porous = summary_of(erodible_streams("SED_POROSITY 0.4\n"));
  const double v0 = pluvo_test::number_after(solid, initial), v = pluvo_test::number_after(porous, initial);
  EXPECT_NEAR(v0, 8.0, 1e-6) << solid;
  EXPECT_NEAR(v, 0.6 * v0, 1e-6) << porous;
  for (const std::string* sum : {&solid, &porous})
    for (double e : pluvo_test::numbers_after(*sum, "Mass conservation error for sand load:")) EXPECT_NEAR(e, 0.0, 1e-3);
}

// A run that goes on and names a card once, on the console and in the summary.
void named_once(const std::string& cards, const std::string& message) {
  pluvo_test::write_strip_grid();
  const pluvo_test::project_result r = pluvo_test::run_project_cards(cards, 1);
  ASSERT_FALSE(r.stopped) << r.out;
  EXPECT_EQ(pluvo_test::occurrences(r.out, message), 1u) << r.out;
  EXPECT_EQ(pluvo_test::occurrences(read_file("w.sum"), message), 1u);
}

// The soil nutrient kinetics compute no reactions: their pace is read and the run says, once,
// that it has no effect.
void soil_kinetics_pace() {
  write_file("w.aqe", "AQUATIC_ENV_TVX10\nOV_MAP w.msk\nNUM_IDS 1\nheading\n");
  named_once(pluvo_test::soil_strip("WATER_TEMP 25\nNUTRIENTS\nAQ_ENV w.aqe\nSOIL_KINETICS_TIMESTEP_FACTOR 4\n"),
             "Warning: Card SOIL_KINETICS_TIMESTEP_FACTOR (soil nutrient kinetics step (the nutrient kinetics compute no "
             "reactions)) is read but has no effect in this version; it is ignored.\n");
}

// Without the process that carries them, the sorbed share and the bed's pores act on nothing.
void sorption_without_erosion() {
  named_once(strip_cards() + "OV_CON_TRANS\nSEDIMENT_CONTAM\n",
             "Warning: Card SEDIMENT_CONTAM (contaminants sorbed to sediment) has no effect without SOIL_EROSION, "
             "OV_CON_TRANS and the mapping table's CONTAMINANT_TRANSPORT table; it is ignored.\n");
}

void pores_without_streams() {
  write_file("land.idx", pluvo_test::strip_map("1"));
  write_file("e.cmt", pluvo_test::erosion_mapping_table());
  named_once(strip_cards() + "MAPPING_TABLE e.cmt\nSOIL_EROSION 1\nOUTLET_SED_FLUX o.sed\nSED_POROSITY 0.4\n",
             "Warning: Card SED_POROSITY (bed porosity) has no effect without SOIL_EROSION and CHAN_EXPLIC; it is "
             "ignored.\n");
}

// The same, for a card named as passed over: "has no effect <when>".
void ignored_once(const std::string& cards, const char* card, const char* what, const char* when) {
  named_once(cards, std::string("Warning: Card ") + card + " (" + what + ") has no effect " + when + "; it is ignored.\n");
}

// A network of fixed beds (no TRAP_ERODE or BREAK_ERODE link) has no pores to fill.
void pores_without_an_erodible_bed() {
  write_file("land.idx", pluvo_test::strip_map("1"));
  write_file("e.cmt", pluvo_test::erosion_mapping_table());
  ignored_once(pluvo_test::channel_strip("MAPPING_TABLE e.cmt\nSOIL_EROSION 1\nOUTLET_SED_FLUX o.sed\nSED_POROSITY 0.4\n"),
               "SED_POROSITY", "bed porosity",
               "where no link of the channel input file is erodible (TRAP_ERODE or BREAK_ERODE)");
}

// Under Green and Ampt the soil's constituents lie in one mixing layer, with no flux to hold back;
// without SOIL_CON_TRANS the soil carries none.
const char* const noflux_when =
    "without SOIL_CON_TRANS under INF_REDIST or INF_LAYERED_SOIL (only their drainage carries constituents between "
    "the soil layers)";
void no_flux_under_green_and_ampt() {
  write_file("c.idx", pluvo_test::strip_map("1"));
  write_file("c.cmt", pluvo_test::contaminant_table(0.0, {"0 0 0.02 0 0 2000 2 0"},
                                                    pluvo_test::green_ampt_blocks(1, "0.3")));
  ignored_once(strip_cards() + "MAPPING_TABLE c.cmt\nGREEN_AMPT\nOV_CON_TRANS\nSOIL_CON_TRANS\nMIXING_LAYER_DEPTH 0.05\n"
                               "SOIL_NOFLUX\n",
               "SOIL_NOFLUX", "no constituent flux between the soil layers", noflux_when);
}
void no_flux_without_soil_transport() {
  ignored_once(pluvo_test::soil_strip("SOIL_NOFLUX\n"), "SOIL_NOFLUX", "no constituent flux between the soil layers",
               noflux_when);
}

// The form of a channel hotstart that no card names.
void depth_hotstart_without_a_hotstart() {
  ignored_once(pluvo_test::channel_strip("HOTSTART_IS_DEPTH\n"), "HOTSTART_IS_DEPTH", "channel hotstart of depths",
               "without READ_CHAN_HOTSTART or EXPLIC_HOTSTART under CHAN_EXPLIC (it says how the channel hotstart they "
               "name is written)");
}

// Streams without an aquifer under them trade no water with one: the points' lines hold 0.
void exchange_points_without_an_aquifer() {
  write_file("pts.txt", "1\n1 2\n");
  ignored_once(pluvo_test::channel_strip("IN_GWFLUX_LOCATION pts.txt\nOUT_GWFLUX_LOCATION o.gf\n"),
               "OUT_GWFLUX_LOCATION", "groundwater fluxes at points",
               "without IN_GWFLUX_LOCATION, CHAN_EXPLIC and an aquifer under the streams (GW_SIMULATION with "
               "WATER_TABLE)");
}

// The points of the depth, concentration and flux series are the list of IN_HYD_LOCATION.
void point_series_without_points() {
  const std::string cards = pluvo_test::contaminant_stream_strip(
      "INIT_CHAN_CONC 50\nOUT_DEP_LOCATION o.hd\nOUT_CON_LOCATION o.con\nOUT_MASS_LOCATION o.mass\n");
  const char* const when = "without IN_HYD_LOCATION and OUT_HYD_LOCATION";
  ignored_once(cards, "OUT_DEP_LOCATION", "depths at points", when);
  ignored_once(cards, "OUT_CON_LOCATION", "concentrations at points", when);
  ignored_once(cards, "OUT_MASS_LOCATION", "constituent fluxes at points", when);
}

// Over the land under OV_CON_TRANS without the contaminant table no mass ever stands: the
// uniform land values move none, and each is named once.
void uniform_land_values_under_transport() {
  const std::string cards =
      strip_cards() + "OV_CON_TRANS\nOV_DECAY_COEF 0.5\nOV_DISP_COEF 0.5\nOV_UPTAKE_RATE 0.5\nOV_MASS_LOAD 0.5\n";
  const char* const when =
      "with or without OV_CON_TRANS (the land holds contaminant mass only from the mapping table's "
      "CONTAMINANT_TRANSPORT table, which gives this value by class)";
  ignored_once(cards, "OV_DECAY_COEF", "uniform land decay", when);
  ignored_once(cards, "OV_DISP_COEF", "uniform land dispersion", when);
  ignored_once(cards, "OV_UPTAKE_RATE", "uniform land uptake", when);
  ignored_once(cards, "OV_MASS_LOAD", "uniform land load", when);
}

std::vector<last_row> last_rows() {
  return {
      {"GW_LSOR_DIR_sweep_direction", "GW_LSOR_DIR", sweep_direction},
      {"SEDIMENT_CONTAM_sorbed_contaminant", "SEDIMENT_CONTAM", sorbed_contaminant},
      {"SED_POROSITY_bed_solids", "SED_POROSITY", bed_porosity},
      {"SOIL_KINETICS_TIMESTEP_FACTOR_no_reactions", "SOIL_KINETICS_TIMESTEP_FACTOR", soil_kinetics_pace},
      {"SEDIMENT_CONTAM_without_erosion", "", sorption_without_erosion},
      {"SED_POROSITY_without_streams", "", pores_without_streams},
      {"SED_POROSITY_without_an_erodible_bed", "", pores_without_an_erodible_bed},
      {"SOIL_NOFLUX_under_Green_and_Ampt", "", no_flux_under_green_and_ampt},
      {"SOIL_NOFLUX_without_soil_transport", "", no_flux_without_soil_transport},
      {"HOTSTART_IS_DEPTH_without_a_hotstart", "", depth_hotstart_without_a_hotstart},
      {"OUT_GWFLUX_LOCATION_without_an_aquifer", "", exchange_points_without_an_aquifer},
      {"point_series_without_points", "OUT_DEP_LOCATION OUT_CON_LOCATION OUT_MASS_LOCATION", point_series_without_points},
      {"uniform_land_values_under_transport", "OV_DECAY_COEF OV_DISP_COEF OV_UPTAKE_RATE OV_MASS_LOAD",
       uniform_land_values_under_transport},
  };
}

class LastCardRows : public testing::TestWithParam<last_row> {};

TEST_P(LastCardRows, DoWhatTheManualSays) {
  scratch_dir dir;
  GetParam().show();
}

INSTANTIATE_TEST_SUITE_P(ManualRows, LastCardRows, testing::ValuesIn(last_rows()),
                         [](const testing::TestParamInfo<last_row>& i) { return std::string(i.param.name); });

}  // namespace

std::vector<std::string> pluvo_test::card_effect_last_row_cards() {
  std::vector<std::string> cards;
  for (const last_row& r : last_rows()) append_words(cards, r.covers);
  return cards;
}
