// The manual's card table made executable: each row runs a small project without a card and with
// it (or at two values), through the real reader, and checks the direction of the effect the
// manual promises on a named figure of the run summary. A card that cannot act is refused before
// the first step or named once; those rows check the message.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "channel/strip_channel.hpp"
#include "input/table_fixture.hpp"
#include "run/whole_project.hpp"
#include "soil/long_term_project.hpp"

namespace {

using pluvo_test::read_file;
using pluvo_test::scratch_dir;
using pluvo_test::write_file;

// The strip under its ten minutes of rain, Green and Ampt with redistribution on 1 cm/h soil.
std::string soil_strip(const std::string& cards = "") {
  return pluvo_test::strip_cards() + pluvo_test::redistribution_soil("0.2") + cards;
}

// The strip's cards with MANNING_N taken out (a roughness map or table gives it).
std::string without_manning(std::string cards) {
  const std::string manning = "MANNING_N 0.03\n";
  cards.erase(cards.find(manning), manning.size());
  return cards;
}

// A map of the strip holding one value, written under the name; returns the name.
std::string strip_map(const char* name, const char* value) {
  write_file(name, pluvo_test::strip_map(value));
  return name;
}

// A mapping table file t.cmt over one index map of class 1 everywhere, holding the given tables
// (each its keyword line, NUM_IDS, header and rows); returns its card.
std::string mapping_table(const std::string& tables) {
  write_file("idx.map", pluvo_test::strip_map("1"));
  write_file("t.cmt", "PLUVO_INDEX_MAP_TABLES\nINDEX_MAP idx.map \"Land use\"\n\n" + tables);
  return "MAPPING_TABLE t.cmt\n";
}

std::string table(const char* keyword, const char* values) {
  return std::string(keyword) + " \"Land use\"\nNUM_IDS 1\n    ID  Description" + std::string(72, ' ') + "Values\n" +
         pluvo_test::table_row(1, values);
}

// The strip's stream through a lake over a weir (the lake over cells (2, 2) and (2, 1) starts at
// 10.15 m, above the first), with the given cards in the lake's link.
std::string lake_strip(const std::string& lake_cards = "") {
  std::string network = pluvo_test::strip_lake_network;
  const std::string lake = "LINK 2\nLAKE\n";
  network.replace(network.find(lake), lake.size(), lake + lake_cards);
  write_file("c.chn", network);
  write_file("c.stm", pluvo_test::strip_lake_stream);
  return soil_strip("CHAN_EXPLIC\nCHANNEL_INPUT c.chn\nSTREAM_CELL c.stm\n");
}

// A long-term run on the strip over two days of June weather.
std::string long_term_strip(const std::string& cards) {
  pluvo_test::write_long_term_inputs(2);
  pluvo_test::write_long_term_maps();
  return pluvo_test::long_term_cards(pluvo_test::redistribution_soil("0.2")) + cards;
}

struct effect_row {
  const char* name;
  std::function<std::string()> without;  // writes the inputs, returns the cards of the run without the card
  std::function<std::string()> with;     // the same with the card
  const char* figure;                    // a label of the run summary, the number after it compared
  int direction;                         // +1: the card raises the figure; -1: lowers it
};

std::ostream& operator<<(std::ostream& o, const effect_row& r) { return o << r.name; }

struct run_figure {
  double value = 0.0;
  std::string out;
};

// The figure of a run, and the run's books closed. A figure the run without the card does not
// write (its process is off) counts as 0 there.
run_figure figure_of(const std::function<std::string()>& project, const char* figure, bool with_card) {
  pluvo_test::write_strip_grid();
  const pluvo_test::project_result r = pluvo_test::run_project_cards(project(), 1);
  EXPECT_FALSE(r.stopped) << r.out;
  const std::string sum = read_file("w.sum");
  EXPECT_NEAR(pluvo_test::number_after(sum, "Whole-system balance error="), 0.0, 1e-4) << sum;
  const bool written = sum.find(figure) != std::string::npos;
  EXPECT_TRUE(written || !with_card) << figure << "\n" << sum;
  return {written ? pluvo_test::number_after(sum, figure) : 0.0, r.out};
}

class CardEffects : public testing::TestWithParam<effect_row> {};

TEST_P(CardEffects, MoveTheirFigureTheWayTheManualSays) {
  const effect_row& row = GetParam();
  scratch_dir dir;
  const run_figure without = figure_of(row.without, row.figure, false);
  const run_figure with = figure_of(row.with, row.figure, true);
  if (row.direction > 0) {
    EXPECT_GT(with.value, without.value * 1.001 + 1e-9) << row.figure << "\n" << with.out;
  } else {
    EXPECT_LT(with.value, without.value * 0.999 - 1e-9) << row.figure << "\n" << with.out;
  }
}

const char* const infiltrated = "Total amount of infiltration=";
const char* const peak = "Event peak discharge (cubic meters per second):";

INSTANTIATE_TEST_SUITE_P(
    ManualRows, CardEffects,
    testing::Values(
        // The value is the sealed share of the cell: infiltration takes 1 minus it.
        effect_row{"AREA_REDUCTION_sealed_share", [] { return soil_strip(); },
                   [] { return soil_strip("AREA_REDUCTION " + strip_map("ar.map", "0.8") + "\n"); }, infiltrated, -1},
        // Evapotranspiration between storms takes the same share.
        effect_row{"AREA_REDUCTION_evapotranspiration", [] { return long_term_strip(""); },
                   [] { return long_term_strip("AREA_REDUCTION " + strip_map("ar.map", "0.8") + "\n"); },
                   "Total amount of evaporation=", -1},
        effect_row{"AREA_REDUCTION_table_without_its_card", [] { return soil_strip(); },
                   [] { return soil_strip(mapping_table(table("AREA_REDUCTION", "0.8"))); }, infiltrated, -1},
        // On the bare strip, which sheds all its rain.
        effect_row{"RETENTION_holds_water_back", [] { return pluvo_test::strip_cards(); },
                   [] { return pluvo_test::strip_cards() + "RETENTION 3\n"; }, peak, -1},
        effect_row{"RETENTION_table_without_its_card", [] { return pluvo_test::strip_cards(); },
                   [] { return pluvo_test::strip_cards() + mapping_table(table("RETENTION", "3")); }, peak, -1},
        effect_row{"ROUGHNESS_table_without_its_card", [] { return pluvo_test::strip_cards(); },
                   [] { return without_manning(pluvo_test::strip_cards() + mapping_table(table("ROUGHNESS", "0.40"))); },
                   peak, -1},
        // A lake given a bed loses water through it to the ground.
        effect_row{"MLAKE_lake_bed", [] { return lake_strip(); }, [] { return lake_strip("MLAKE 10\n"); },
                   "Total flux from lakes to gw=", +1}),
    [](const testing::TestParamInfo<effect_row>& i) { return std::string(i.param.name); });

// A card that cannot act in its project: refused before the first step when the run would be
// wrong, named once otherwise; the message byte for byte, once.
struct cannot_act_row {
  const char* name;
  std::function<std::string()> project;
  std::string message;
  bool refused;
};

std::ostream& operator<<(std::ostream& o, const cannot_act_row& r) { return o << r.name; }

class CardsThatCannotAct : public testing::TestWithParam<cannot_act_row> {};

size_t occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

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

INSTANTIATE_TEST_SUITE_P(
    ManualRows, CardsThatCannotAct,
    testing::Values(
        cannot_act_row{"MANNING_N_with_a_ROUGHNESS_table",
                       [] { return soil_strip(mapping_table(table("ROUGHNESS", "0.40"))); },
                       "Error: You have specified both spatially-varied and uniform Manning roughness\nusing both the "
                       "ROUGHNESS and MANNING_N project file cards.  Only one of\nthese may be specified.  Select only "
                       "one option.\n",
                       true},
        cannot_act_row{"two_snow_models", [] { return long_term_strip("NWSRFS_SNOW\nHY_SNOW\n"); },
                       "Error: Project cards NWSRFS_SNOW and HY_SNOW ask for two snow models, the temperature index "
                       "and the hybrid energy balance; a snowpack follows one.  Remove one of the two cards.\n",
                       true},
        cannot_act_row{"RETENTION_under_a_RETENTION_table",
                       [] { return soil_strip("RETENTION 2\n" + mapping_table(table("RETENTION", "3"))); },
                       "Warning: Card RETENTION (uniform retention) has no effect with RETEN_DEPTH or the mapping "
                       "table's RETENTION table (the map gives the retention); it is ignored.\n",
                       false},
        cannot_act_row{"OROGVAR_HMET", [] { return long_term_strip("OROGVAR_HMET\nHMET_ELEV_GAGE 10\n"); },
                       "Warning: Card OROGVAR_HMET (orographic variation (the station stands at HMET_ELEV_GAGE, else "
                       "at the lowest cell, without it)) is read but has no effect in this version; it is ignored.\n",
                       false},
        cannot_act_row{"MLAKE_without_a_soil_conductivity",
                       [] {
                         std::string cards = lake_strip("MLAKE 10\n");
                         return pluvo_test::strip_cards() + cards.substr(cards.find("CHAN_EXPLIC"));
                       },
                       "Error: MLAKE in the channel input file c.chn gives a lake a bed that exchanges water with "
                       "the ground, at the soil's conductivity, and this project gives the soil none.\nAdd an "
                       "infiltration scheme with CONDUCTIVITY (or the mapping table's GREEN_AMPT_INFILTRATION), or "
                       "remove MLAKE.\n",
                       true},
        cannot_act_row{"UNITS_1", [] { return soil_strip("UNITS 1\n"); },
                       "  UNITS 1: elevations and GRIDSIZE in feet (give them in metres, and UNITS 0 or no UNITS "
                       "card)\n",
                       true},
        cannot_act_row{"OV_DECAY_COEF_without_overland_transport", [] { return soil_strip("OV_DECAY_COEF 0.5\n"); },
                       "Warning: Card OV_DECAY_COEF (uniform land decay) has no effect without OV_CON_TRANS, or "
                       "beside the mapping table's CONTAMINANT_TRANSPORT table or SOIL_EROSION (which give it by "
                       "class); it is ignored.\n",
                       false},
        cannot_act_row{"INIT_CHAN_CONC_without_stream_transport", [] { return soil_strip("INIT_CHAN_CONC 50\n"); },
                       "Warning: Card INIT_CHAN_CONC (starting stream concentration) has no effect without "
                       "CHAN_CON_TRANS; it is ignored.\n",
                       false},
        cannot_act_row{"REPLACE_LINE_not_a_whole_number", [] { return soil_strip("REPLACE_LINE 1.5\n"); },
                       "Error: Project card REPLACE_LINE gives 1.5; the line of the value file must be a whole number "
                       "of at least 1.\n",
                       true}),
    [](const testing::TestParamInfo<cannot_act_row>& i) { return std::string(i.param.name); });

}  // namespace
