// A dissolved tracer in the rain over a water table that reaches the ground: springs rise in the
// lower row, ponded water leaks down into the aquifer there, and the recharge lifts the table in
// the upper row. The tracer travels with the water the table trades with the surface, and every
// constituent balance closes, in one event and over three storms of a continuous run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/checked_array.hpp"
#include "quality/contaminant_fixture.hpp"
#include "record/model_state.hpp"
#include "run/driver.hpp"
#include "run/scratch_dir.hpp"
#include "run/whole_project.hpp"
#include "soil/long_term_project.hpp"

namespace {

using pluvo::model_state;
using pluvo_test::write_file;

double rel(double a, double b) { return std::fabs(a - b) / std::max(std::fabs(a), 1e-300); }

// The soil, the aquifer under it and the tracer (5 g/m3 in the rain); returns their cards.
std::string tracer_over_a_high_table() {
  const std::string soil = pluvo_test::redistribution_soil("0.3");
  // The upper row's table lies 5 cm down; in the lower row it stands 1 cm over the ground of the
  // first two cells 5 cm over the ground and 2 cm under the third's.
  write_file("wt.map", std::string(pluvo_test::strip_header()) + "10.15 10.05 9.95\n10.25 10.15 10.03\n");
  write_file("bot.map", pluvo_test::strip_map("5"));
  write_file("gwb.map", pluvo_test::strip_map("1"));
  write_file("c.idx", pluvo_test::strip_map("1"));
  write_file("c.cmt", pluvo_test::contaminant_table(5.0, {"0 0 0.02 0 0 0 0 0"}));
  return soil + "WATER_TABLE wt.map\nAQUIFER_BOTTOM bot.map\nGW_SIMULATION\nGW_BOUNDFILE gwb.map\n"
                "GW_UNIF_HYCOND 0.36\nGW_UNIF_POROSITY 0.3\nGW_TIMESTEP 60\nGW_LSOR_CON 1e-13\nGW_LEAKAGE_RATE 2\n"
                "MAPPING_TABLE c.cmt\nOV_CON_TRANS\n";
}

struct exchange_books {
  double worst = 0.0;       // the event's overland tracer balance, relative, over every step
  double leaked = 0.0;      // kg the downward water took (event)
  double exfiltrated = 0.0;  // m3 the table traded with the surface, net up
};

// Watches the event's overland tracer balance at every step.
void watch(exchange_books& b) {
  pluvo::set_phase_observer([&b](const char* phase, int, model_state& m) {
    if (std::string(phase) != "write_time_series" || m.num_constituents < 1) return;
    const auto books = pluvo_test::event_overland_books(m, 1);
    if (books.first > 1e-9) b.worst = std::max(b.worst, rel(books.first, books.second));
    b.leaked = std::min(b.leaked, m.event_ov_exfil_mass[1]);
    b.exfiltrated = m.exfiltrated_volume_total;
  });
}

// The strip's event run, an hour long, with the extra cards.
std::string an_hour_of_the_strip_with(const std::string& extra) {
  std::string cards = pluvo_test::strip_cards() + extra;
  cards.replace(cards.find("TOT_TIME 30"), 11, "TOT_TIME 60");
  return cards;
}

void expect_summary_books_close(const std::string& sum, size_t events) {
  const auto event_errors = pluvo_test::event_balance_errors(sum);
  EXPECT_EQ(event_errors.size(), events) << sum;
  for (double e : event_errors) EXPECT_NEAR(e, 0.0, 1e-4) << sum;
  const auto run_errors = pluvo_test::run_balance_errors(sum);
  EXPECT_GE(run_errors.size(), 1u) << sum;
  for (double e : run_errors) EXPECT_NEAR(e, 0.0, 1e-4) << sum;
  EXPECT_EQ(pluvo_test::number_after(sum, "Mass Balance error =             "), 0.0) << sum;
}

TEST(SurfaceExchangeConstituents, TracerFollowsTheWaterTheTableTradesInAnEvent) {
  pluvo_test::scratch_dir dir;
  const std::string cards = an_hour_of_the_strip_with(tracer_over_a_high_table());
  exchange_books b;
  watch(b);
  const auto r = pluvo_test::run_strip_cards(cards);
  ASSERT_FALSE(r.stopped) << r.out;
  EXPECT_NE(b.exfiltrated, 0.0);
  EXPECT_LT(b.leaked, -1e-6) << "the water leaking down takes its tracer";
  EXPECT_LT(b.worst, 1e-6);
  expect_summary_books_close(pluvo_test::read_file("w.sum"), 1);
}

TEST(SurfaceExchangeConstituents, TracerFollowsTheWaterTheTableTradesOverThreeStorms) {
  pluvo_test::scratch_dir dir;
  pluvo_test::write_long_term_inputs(4);
  write_file("storms.gag", pluvo_test::three_storms());
  exchange_books b;
  watch(b);
  const auto r = pluvo_test::run_strip_cards(pluvo_test::long_term_cards(tracer_over_a_high_table()));
  ASSERT_FALSE(r.stopped) << r.out;
  EXPECT_NE(b.exfiltrated, 0.0);
  EXPECT_LT(b.worst, 1e-6);
  // Three events and the dry spells around them.
  expect_summary_books_close(pluvo_test::read_file("w.sum"), 7);
}

// The nine nutrients over the same table, from the land's tables and its rain, with a nitrogen
// concentration of the groundwater (TVX_GW_N: NO2, NO3, NH4, ON in g/m3); returns the cards.
const double groundwater_no3 = 2.0;

std::string nutrients_over_a_high_table() {
  std::string cards = tracer_over_a_high_table();
  cards.replace(cards.find("OV_CON_TRANS\n"), 13,
                "OV_CON_TRANS\nNUTRIENTS\nAQ_ENV c.aqe\nWATER_TEMP 20\nCHAN_PH 7\nOV_INIT_NO2\nOV_INIT_NO3\n"
                "OV_INIT_NH4\nOV_INIT_ON\nOV_INIT_OP\nOV_INIT_DP\nOV_INIT_ALG\nOV_INIT_CBOD\nOV_INIT_DO\n");
  write_file("c.cmt", pluvo_test::nutrient_tables + "TVX_GW_N \"Land\"\nNUM_IDS 1\nheader\n" +
                          pluvo_test::table_row(1, "0.05 2.0 0.1 0.3"));
  write_file("c.aqe", pluvo_test::land_aquatic_environment);
  return cards;
}

// What the water rising from the aquifer brought of NO3 in each step's exchange with the surface,
// cell by cell, against the volume it rose with.
struct rising_mass {
  double volume = 0.0;  // m3 that rose
  double mass = 0.0;    // NO3 it brought
  std::vector<double> depth_before, mass_before;
};

void watch_rising_no3(rising_mass& r) {
  pluvo::set_phase_observer([&r](const char* p, int, model_state& m) {
    const std::string phase = p;
    if (phase != "compute_infiltration" && phase != "update_hydrometeorology") return;
    const int no3 = m.first_type2_constituent + 1;
    const double* mass = pluvo::checked_array_2d_row(m.ov_exfil_mass_step, no3);
    if (!mass) return;
    std::vector<double> depth(size_t(m.cell_count) + 1, 0.0), held(size_t(m.cell_count) + 1, 0.0);
    for (int i = 1; i <= m.cell_count; ++i) {
      if (size_t(i) < m.gw_extracted_depth.size()) depth[size_t(i)] = m.gw_extracted_depth[size_t(i)];
      held[size_t(i)] = mass[i];
    }
    if (phase == "update_hydrometeorology" && !r.depth_before.empty()) {
      for (int i = 1; i <= m.cell_count; ++i) {
        const double rose = depth[size_t(i)] - r.depth_before[size_t(i)];
        if (rose <= 0.0) continue;
        r.volume += rose * m.cell_size * m.cell_size;
        r.mass += held[size_t(i)] - r.mass_before[size_t(i)];
      }
    }
    r.depth_before = depth;
    r.mass_before = held;
  });
}

// Runs the cards: the NO3 the rising water brings is the volume that rose times its groundwater
// concentration, and every nutrient balance of the summary closes (balances of them).
void expect_nutrients_rise_at_their_groundwater_concentration(const std::string& cards, size_t balances) {
  rising_mass r;
  watch_rising_no3(r);
  const auto run = pluvo_test::run_strip_cards(cards);
  pluvo::set_phase_observer(nullptr);
  ASSERT_FALSE(run.stopped) << run.out;
  EXPECT_GT(r.volume, 0.0);
  EXPECT_LT(rel(groundwater_no3 * r.volume, r.mass), 1e-9) << r.mass << " for " << r.volume << " m3";
  expect_summary_books_close(pluvo_test::read_file("w.sum"), balances);
}

// Water rising from the aquifer brings its groundwater's nutrients to the surface.
TEST(SurfaceExchangeConstituents, RisingGroundwaterBringsItsNutrientConcentrationInAnEvent) {
  pluvo_test::scratch_dir dir;
  const std::string cards = an_hour_of_the_strip_with(nutrients_over_a_high_table());
  expect_nutrients_rise_at_their_groundwater_concentration(cards, 10);
}

TEST(SurfaceExchangeConstituents, RisingGroundwaterBringsItsNutrientConcentrationOverThreeStorms) {
  pluvo_test::scratch_dir dir;
  pluvo_test::write_long_term_inputs(4);
  write_file("storms.gag", pluvo_test::three_storms());
  // Three events and the dry spells around them, each block with its ten dissolved balances.
  expect_nutrients_rise_at_their_groundwater_concentration(
      pluvo_test::long_term_cards(nutrients_over_a_high_table()), 7 * 10);
}

}  // namespace
