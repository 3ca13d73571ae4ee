// Soil-moisture columns over a two-dimensional aquifer, through three storms of a continuous run
// read by the real project reader: each event's recharge is the water the aquifer took from the
// columns between the event's start and its end, as the event's window counts it: the water is now
// in the aquifer or has left it through its bottom.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "record/model_state.hpp"
#include "run/driver.hpp"
#include "run/whole_project.hpp"
#include "soil/long_term_project.hpp"

namespace {

using pluvo::model_state;
using pluvo_test::write_file;

// The aquifer's water and what crossed its books so far, m3.
struct aquifer_books {
  double stored = 0.0;       // (water table - bottom) x porosity x area
  double handed_over = 0.0;  // the columns' share handed to the aquifer as the table moved
  double leaked = 0.0;       // to the deep aquifer
};

aquifer_books books_of(const model_state& m) {
  aquifer_books b;
  const double area = m.cell_size * m.cell_size;
  for (int i = 1; i <= m.cell_count; ++i) {
    const size_t c = size_t(i);
    if (c < m.elevgw.size()) b.stored += (m.elevgw[c] - m.bottom_elev[c]) * m.gw_porosity[c] * area;
  }
  b.handed_over = m.gw_input_total;
  b.leaked = m.gw_deep_leakage;
  return b;
}

struct storm_run {
  pluvo_test::project_result r;
  std::string summary;
  std::vector<aquifer_books> opens, closes;  // at each event's start and end
  std::vector<double> recharge;       // each event's recharge as the event's end set it
};

// The strip's water table 1.2 m down (below every soil column), its aquifer bottom at 0 m, no
// boundaries: the aquifer's water comes only from the soil above it.
storm_run run_storms(const std::string& soil_cards, const std::string& extra_cards) {
  pluvo_test::write_long_term_inputs(4);
  write_file("storms.gag", pluvo_test::three_storms());
  write_file("wt.map", std::string(pluvo_test::strip_header()) + "9.0 8.9 8.8\n9.0 8.9 8.85\n");
  write_file("bot.map", pluvo_test::strip_map("0"));
  write_file("one.map", pluvo_test::strip_map("1"));
  const std::string cards = pluvo_test::long_term_cards(
      soil_cards + extra_cards +
      "WATER_TABLE wt.map\nAQUIFER_BOTTOM bot.map\nGW_SIMULATION\nGW_BOUNDFILE one.map\nGW_UNIF_HYCOND 0.36\n"
      "GW_UNIF_POROSITY 0.45\nGW_TIMESTEP 60\nGW_LSOR_CON 1e-13\nGW_RELAX_COEFF 1.2\n");
  storm_run run;
  bool closing = false;
  std::string previous;
  aquifer_books before_close;
  int closed = 0;
  pluvo::set_phase_observer([&](const char* phase, int, model_state& m) {
    const std::string p = phase;
    // The observer sees a phase before it runs: what the event's start set shows at the next one.
    if (previous == "begin_event" && std::fabs(m.cur_julian - m.event_start) < m.time_tolerance)
      run.opens.push_back(books_of(m));
    previous = p;
    // The books as the event that closes in this step stood before it closed.
    if (p == "check_event_end") before_close = books_of(m);
    if (p == "open_dry_spell_books" && m.events_done != closed) {
      closed = m.events_done;
      run.closes.push_back(before_close);
      closing = true;
    }
    if (p == "compute_nutrient_totals" && closing) {
      run.recharge.push_back(m.recharge_volume);
      closing = false;
    }
  });
  run.r = pluvo_test::run_strip_cards(cards);
  pluvo::set_phase_observer(nullptr);
  run.summary = pluvo_test::read_file("w.sum");
  return run;
}

// The two layered soils, every layer starting halfway between its field capacity and its
// porosity, so that the columns drain from the start.
std::string layered_soils_at_field_capacity() {
  const std::string cards = pluvo_test::two_layered_soils();
  std::istringstream in(pluvo_test::read_file("layers.tab"));
  std::string table;
  for (std::string line; std::getline(in, line);) {
    std::istringstream values(line);
    std::vector<std::string> v;
    for (std::string x; values >> x;) v.push_back(x);
    // Conductivity, pore index, suction, porosity, field capacity, wilting point, residual, initial.
    if (v.size() >= 8) v[7] = std::to_string((std::stod(v[3]) + std::stod(v[4])) / 2.0);
    for (size_t k = 0; k < v.size(); ++k) table += (k ? " " : "") + v[k];
    table += "\n";
  }
  write_file("layers.tab", table);
  return cards;
}

TEST(SoilMoistureRecharge, EachEventsRechargeIsWhatReachedTheAquifer) {
  const struct {
    const char* what;
    std::string (*soil)();
    const char* cards;
  } cases[] = {
      {"redistribution", [] { return pluvo_test::redistribution_soil("0.4"); }, ""},
      {"layered soils", layered_soils_at_field_capacity, ""},
      {"redistribution over a leaking aquifer", [] { return pluvo_test::redistribution_soil("0.4"); },
       "GW_LEAKAGE_RATE 0.05\n"},
  };
  for (const auto& c : cases) {
    pluvo_test::scratch_dir dir;
    const storm_run run = run_storms(c.soil(), c.cards);
    ASSERT_FALSE(run.r.stopped) << c.what << run.r.out;
    ASSERT_EQ(run.opens.size(), 3u) << c.what;
    ASSERT_EQ(run.closes.size(), 3u) << c.what;
    ASSERT_EQ(run.recharge.size(), 3u) << c.what;
    const std::vector<double> table = pluvo_test::numbers_after(run.summary, "volume of groundwater recharge:      ");
    const std::vector<double> block =
        pluvo_test::numbers_after(run.summary, "vol groundwater recharge (cu. m):                             ");
    ASSERT_EQ(table.size(), 3u) << c.what;
    ASSERT_EQ(block.size(), 3u) << c.what;
    for (size_t e = 0; e < 3; ++e) {
      const aquifer_books& a = run.opens[e];
      const aquifer_books& b = run.closes[e];
      const double reached = b.stored - a.stored - (b.handed_over - a.handed_over) + (b.leaked - a.leaked);
      EXPECT_GT(reached, 0.01) << c.what << " event " << e + 1;
      EXPECT_NEAR(run.recharge[e], reached, 1e-6) << c.what << " event " << e + 1;
      EXPECT_NEAR(table[e], reached, 0.05 + 1e-9) << c.what << " event " << e + 1;
      EXPECT_EQ(block[e], table[e]) << c.what << " event " << e + 1;
    }
    if (c.cards[0] != '\0') {
      EXPECT_GT(run.closes[2].leaked, 0.1) << c.what;
    }
    // The events' water balances, which the recharge does not enter, still close.
    for (double error : pluvo_test::numbers_after(run.summary, "mass conservation error:"))
      EXPECT_LE(std::fabs(error), 1e-4) << c.what << run.summary;
  }
}

}  // namespace
