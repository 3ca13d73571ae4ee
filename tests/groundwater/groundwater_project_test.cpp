// A small basin with the aquifer under it, run through the real project reader: soil-moisture
// accounting above the water table, a stream that loses in its upper reach and gains at the
// outlet, and the aquifer's books closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "aquifer_strip.hpp"
#include "channel/channel_services.hpp"
#include "output/end_event.hpp"
#include "run/driver.hpp"
#include "soil/long_term_project.hpp"

namespace {

using pluvo::model_state;
using pluvo_test::read_file;
using pluvo_test::write_file;

struct aquifer_books {
  double start = 0.0, end = 0.0;
  double recharge = 0.0, pumping = 0.0, leakage = 0.0, handover = 0.0;
  double river_to_gw = 0.0, gw_to_river = 0.0, net_sources = 0.0;
};

double aquifer_volume(const model_state& m) {
  double v = 0.0;
  for (int c = 1; c <= m.cell_count; ++c)
    v += (m.elevgw[size_t(c)] - m.bottom_elev[size_t(c)]) * m.gw_porosity[size_t(c)] * m.cell_size * m.cell_size;
  return v;
}

TEST(GroundwaterProject, LosingAndGainingStreamOverTheAquiferKeepsItsBooks) {
  pluvo_test::scratch_dir dir;
  const std::string aquifer_cards = pluvo_test::write_aquifer_strip();
  aquifer_books b;
  bool first = true;
  pluvo::set_phase_observer([&](const char* phase, int, model_state& m) {
    if (std::string(phase) != "write_time_series") return;
    if (first) b.start = m.gw_volume_initial;
    first = false;
    // What the streams gave or took after the aquifer's last step it takes at the run's close.
    const pluvo::aquifer_exchange p = pluvo::pending_aquifer_exchange(m);
    const double waiting = p.chan_to_gw - p.gw_to_chan;
    b.end = aquifer_volume(m) + waiting;
    b.recharge = m.gw_recharge_total;
    b.pumping = m.gw_pumping_total;
    b.leakage = m.gw_deep_leakage;
    b.handover = m.gw_input_total;
    b.river_to_gw = m.river_to_gw_total + p.chan_to_gw;
    b.gw_to_river = m.gw_to_river_total + p.gw_to_chan;
    b.net_sources = m.gw_net_source_total + waiting;
  });
  const pluvo_test::project_result r = pluvo_test::run_strip_project(aquifer_cards);
  ASSERT_FALSE(r.stopped) << r.out;
  EXPECT_GT(b.river_to_gw, 0.0) << "the upper reach loses";
  EXPECT_GT(b.gw_to_river, 0.0) << "the outlet reach gains";
  const double change = b.end - b.start;
  const double booked = b.recharge - b.pumping - b.leakage + b.handover + b.river_to_gw - b.gw_to_river;
  ASSERT_GT(std::fabs(change), 1e-3);
  EXPECT_NEAR(change, booked, 1e-8 * std::fabs(change));
  EXPECT_NEAR(change, b.net_sources, 1e-8 * std::fabs(change));
  const std::string summary = read_file("w.sum");
  EXPECT_NE(summary.find("GROUNDWATER CALCULATIONS \n"), std::string::npos) << summary;
  EXPECT_NEAR(pluvo_test::number_after(summary, "GW volume start =                "), b.start, 0.006);
  EXPECT_NEAR(pluvo_test::number_after(summary, "GW volume end =                  "), b.end, 0.006);
  EXPECT_NEAR(pluvo_test::number_after(summary, "Total inputs to groundwater=     "), b.net_sources, 0.006);
  EXPECT_EQ(pluvo_test::number_after(summary, "Mass Balance error =             "), 0.0) << summary;
  EXPECT_NEAR(pluvo_test::number_after(summary, "Total flux from river to gw=                    "), b.river_to_gw, 0.006);
  EXPECT_NEAR(pluvo_test::number_after(summary, "Total flux from gw to river=                    "), b.gw_to_river, 0.006);
}

}  // namespace

namespace {

// The cards of the aquifer strip with one card's line replaced (an empty line drops it).
std::string with_card(std::string cards, const std::string& card, const std::string& line) {
  cards.insert(0, "\n");
  size_t at = cards.find("\n" + card);
  while (at != std::string::npos && cards[at + 1 + card.size()] != ' ' && cards[at + 1 + card.size()] != '\n')
    at = cards.find("\n" + card, at + 1);
  if (at == std::string::npos) return cards.substr(1) + line;
  return cards.replace(at + 1, cards.find('\n', at + 1) - at, line).substr(1);
}

struct aquifer_run {
  pluvo_test::project_result r;
  std::vector<double> start, end;  // the heads of every cell
  double change = 0.0, booked = 0.0;
  double head_flux = 0.0;  // m3 the fixed heads gave the aquifer
};

aquifer_run run_aquifer(const std::string& cards) {
  aquifer_run a;
  pluvo::set_phase_observer([&](const char* phase, int, model_state& m) {
    if (std::string(phase) != "write_time_series") return;
    if (a.start.empty()) a.start = m.elevgw;
    a.end = m.elevgw;
    a.change = aquifer_volume(m) - m.gw_volume_initial;
    a.head_flux = m.gw_head_bound_flux;
    a.booked = m.gw_recharge_total - m.gw_pumping_total - m.gw_deep_leakage + m.gw_input_total +
               m.river_to_gw_total - m.gw_to_river_total + m.gw_head_bound_flux;
  });
  a.r = pluvo_test::run_strip_project(cards);
  pluvo::set_phase_observer(nullptr);
  return a;
}

// The exchange of single nodes worked out by hand from the project's files: Darcy flow through the
// bed (K_RIVER 0.036 m/h over M_RIVER 0.5 m) across the section at the exchange depth (bottom 2 m,
// side slope 1.5, taken as 2 D s + w), times the head across the bed, the entry's share and the
// node's 10 m. The upper reach holds 0.2 m over a table far below its bed and loses at its depth;
// the outlet reach lies under a table above its water surface and gains at the head over it,
// across the section at the head over its bed.
TEST(GroundwaterProject, ANodesExchangeIsDarcyFlowThroughItsBed) {
  pluvo_test::scratch_dir dir;
  std::string cards = pluvo_test::strip_cards() + pluvo_test::write_aquifer_strip();
  cards.replace(cards.find("TOT_TIME 30"), 11, "TOT_TIME 1");
  const struct {
    const char* name;
    int link, node, col;
    double bed, share;
    bool gaining;
  } cases[] = {
      {"losing reach: link 1 node 1 on cell (1, 1)", 1, 1, 1, (9.7 + 9.6) / 2, 1.0, false},
      {"gaining reach: link 2 node 1 on cell (1, 3)", 2, 1, 3, (9.5 + 9.4) / 2, 0.5, true},
      {"gaining reach: link 2 node 2 on cell (1, 3)", 2, 2, 3, (9.4 + 9.35) / 2, 0.5, true},
  };
  struct node_seen {
    double depth = 0.0, head = 0.0, bed = 0.0, flow = 0.0;  // flow in m3/s, + from the aquifer
  };
  std::vector<node_seen> seen;
  pluvo::set_phase_observer([&](const char* phase, int, model_state& m) {
    if (!seen.empty() || std::strcmp(phase, "route_channels_step") != 0) return;
    // What the router evaluates as it starts the step.
    pluvo::compute_stream_aquifer_flux(m, m.time_step);
    for (const auto& c : cases) {
      const size_t k = size_t(pluvo::chan_key(m, c.link, c.node));
      seen.push_back({m.chan_depth[k], m.elevgw[size_t(m.cell_number_grid(1, c.col))], m.bel[k],
                      m.qriv[k] * m.link_dx[c.link]});
    }
  });
  const pluvo_test::project_result r = pluvo_test::run_strip_cards(cards);
  ASSERT_FALSE(r.stopped) << r.out;
  ASSERT_EQ(seen.size(), 3u);
  const double conductance = 0.036 / 3600.0 / 0.5;  // per second
  const double dx = 10.0;
  for (size_t i = 0; i < 3; ++i) {
    const auto& c = cases[i];
    const node_seen& n = seen[i];
    EXPECT_NEAR(n.bed, c.bed, 1e-12) << c.name;
    double expected = 0.0;
    if (c.gaining) {
      EXPECT_NEAR(n.head, 9.9, 1e-3) << c.name;
      EXPECT_GT(n.head, c.bed + n.depth) << c.name;
      const double exchange_depth = n.head - c.bed;
      expected = conductance * (n.head - (c.bed + n.depth)) * (2.0 * exchange_depth * 1.5 + 2.0) * c.share * dx;
    } else {
      EXPECT_NEAR(n.depth, 0.2, 1e-9) << c.name;
      EXPECT_NEAR(n.head, 8.0, 1e-3) << c.name;
      expected = -n.depth * conductance * (2.0 * n.depth * 1.5 + 2.0) * c.share * dx;
    }
    EXPECT_EQ(expected > 0.0, c.gaining) << c.name;
    EXPECT_NEAR(n.flow, expected, 1e-9 * std::fabs(expected)) << c.name;
  }
}
// Without GW_RELAX_COEFF the sweeps take the whole of each change, as with 1: the aquifer moves
// and keeps its books. (A coefficient of 0 held every head at its start.)
TEST(GroundwaterProject, TheAquiferMovesWithoutARelaxationCard) {
  pluvo_test::scratch_dir dir;
  const std::string cards = pluvo_test::write_aquifer_strip();
  const aquifer_run given = run_aquifer(with_card(cards, "GW_RELAX_COEFF", "GW_RELAX_COEFF 1.0\n"));
  const aquifer_run left_out = run_aquifer(with_card(cards, "GW_RELAX_COEFF", ""));
  ASSERT_FALSE(given.r.stopped) << given.r.out;
  ASSERT_FALSE(left_out.r.stopped) << left_out.r.out;
  ASSERT_EQ(left_out.end.size(), 7u);
  double moved = 0.0;
  for (size_t c = 1; c < left_out.end.size(); ++c) {
    EXPECT_NEAR(left_out.end[c], given.end[c], 1e-9) << "cell " << c;
    moved = std::max(moved, std::fabs(left_out.end[c] - left_out.start[c]));
  }
  EXPECT_GT(moved, 1e-3);
  ASSERT_GT(std::fabs(left_out.change), 1e-3);
  EXPECT_NEAR(left_out.change, left_out.booked, 1e-8 * std::fabs(left_out.change));
  EXPECT_EQ(pluvo_test::number_after(read_file("w.sum"), "Mass Balance error =             "), 0.0);
}

// A tolerance the line sweeps cannot reach (below the least change a pass measures) stops every
// solve at its pass limit: the heads are those of the settled solve, and the summary says how
// many solves stopped and how far their last pass still moved a head. A settled run says nothing.
TEST(GroundwaterProject, SweepsStoppedAtTheirPassLimitSaySoInTheSummary) {
  pluvo_test::scratch_dir dir;
  const std::string cards = pluvo_test::write_aquifer_strip();
  const aquifer_run settled = run_aquifer(cards);
  ASSERT_FALSE(settled.r.stopped) << settled.r.out;
  EXPECT_EQ(read_file("w.sum").find("Line sweeps stopped"), std::string::npos);
  const aquifer_run stopped = run_aquifer(with_card(cards, "GW_LSOR_CON", "GW_LSOR_CON 1e-21\n"));
  ASSERT_FALSE(stopped.r.stopped) << stopped.r.out;
  ASSERT_EQ(stopped.end.size(), settled.end.size());
  for (size_t c = 1; c < stopped.end.size(); ++c) EXPECT_NEAR(stopped.end[c], settled.end[c], 1e-9) << "cell " << c;
  const std::string sum = read_file("w.sum");
  const size_t at = sum.find("Line sweeps stopped");
  ASSERT_NE(at, std::string::npos) << sum;
  EXPECT_EQ(sum.substr(at, sum.find('\n', at) + 1 - at),
            "Line sweeps stopped unconverged at their pass limit in 179 solves; largest head change of a last pass "
            "1.000000e-20 m \n");
}

// A cell held at its head (type 2) feeds or drains the free cells around it (type 0 or 1): what
// it gives is booked, and the aquifer's store moves by exactly its booked terms. A cell held
// without booking (type 5) leaves the same heads and books nothing, and the summary's error,
// measured against the water that moved, shows the missing term.
TEST(GroundwaterProject, FixedHeadsBookWhatTheyGiveTheAquifer) {
  pluvo_test::scratch_dir dir;
  const std::string cards = pluvo_test::write_aquifer_strip();
  const auto run_with = [&](const char* types) {
    write_file("gwb.map", std::string(pluvo_test::strip_header()) + types);
    aquifer_run a = run_aquifer(cards);
    a.r.out = read_file("w.sum");
    return a;
  };
  const aquifer_run fixed = run_with("4 4 4\n0 1 2\n");
  const aquifer_run held = run_with("4 4 4\n0 1 5\n");
  ASSERT_FALSE(fixed.r.stopped) << fixed.r.out;
  ASSERT_FALSE(held.r.stopped) << held.r.out;
  ASSERT_GT(std::fabs(fixed.head_flux), 1e-3);
  ASSERT_GT(std::fabs(fixed.change), 1e-3);
  EXPECT_NEAR(fixed.change, fixed.booked, 1e-6 * std::fabs(fixed.change));
  EXPECT_EQ(pluvo_test::number_after(fixed.r.out, "Mass Balance error =             "), 0.0) << fixed.r.out;
  EXPECT_NEAR(pluvo_test::number_after(fixed.r.out, "Flux across head boundaries=     "), fixed.head_flux, 0.006);
  EXPECT_EQ(held.head_flux, 0.0);
  ASSERT_EQ(held.end.size(), fixed.end.size());
  for (size_t c = 1; c < held.end.size(); ++c) EXPECT_EQ(held.end[c], fixed.end[c]) << "cell " << c;
  EXPECT_NEAR(held.change - held.booked, fixed.head_flux, 1e-6 * std::fabs(fixed.change));
  EXPECT_NE(pluvo_test::number_after(held.r.out, "Mass Balance error =             "), 0.0) << held.r.out;
}

// What the aquifer cannot start from, or cannot move with, stops the run before it starts, with a
// message naming the card, the cell or what is missing.
TEST(GroundwaterProject, AquiferInputsItCannotUseAreRefused) {
  const std::string needs_tail =
      ".\nThe aquifer starts from the WATER_TABLE and AQUIFER_BOTTOM maps and moves with the water that "
      "soil-moisture\naccounting (INF_REDIST, INF_LAYERED_SOIL) or Richards' columns (INF_RICHARDS) pass down to "
      "it.\nAdd them or remove GW_SIMULATION.\n";
  const char* const relax_range =
      "; the relaxation of the aquifer's line sweeps must be a number above 0 and below 2 (1 unless given).\n";
  const struct {
    const char* label;
    std::vector<std::string> dropped;  // cards taken out
    std::string added;                 // and lines put in
    const char* bottom;      // the aquifer bottom map's values, when changed
    std::string message;
  } cases[] = {
      {"no relaxation", {"GW_RELAX_COEFF"}, "GW_RELAX_COEFF 0\n", nullptr,
       std::string("Error: Project card GW_RELAX_COEFF gives 0") + relax_range},
      {"relaxation of 2", {"GW_RELAX_COEFF"}, "GW_RELAX_COEFF 2\n", nullptr,
       std::string("Error: Project card GW_RELAX_COEFF gives 2") + relax_range},
      {"negative relaxation", {"GW_RELAX_COEFF"}, "GW_RELAX_COEFF -0.5\n", nullptr,
       std::string("Error: Project card GW_RELAX_COEFF gives -0.5") + relax_range},
      {"bottom above the ground", {}, "", "0 0 10.5\n0 0 0\n",
       "Error: The aquifer bottom 10.500 m of cell 3 (row 1, column 3) from the AQUIFER_BOTTOM map bot.map lies above "
       "the cell's ground at 10.000 m.\n"},
      {"water table below the bottom", {}, "", "0 0 0\n0 8.5 0\n",
       "Error: The water table 8.200 m of cell 5 (row 2, column 2) from the WATER_TABLE map wt.map lies below the "
       "cell's aquifer bottom at 8.500 m (AQUIFER_BOTTOM map bot.map).\n"},
      {"no soil scheme", {"INF_REDIST"}, "", nullptr,
       "Error: GW_SIMULATION needs one of INF_REDIST, INF_LAYERED_SOIL and INF_RICHARDS" + needs_tail},
      {"no water table", {"WATER_TABLE"}, "", nullptr, "Error: GW_SIMULATION needs WATER_TABLE" + needs_tail},
      {"no water table nor bottom", {"WATER_TABLE", "AQUIFER_BOTTOM"}, "", nullptr,
       "Error: GW_SIMULATION needs WATER_TABLE and AQUIFER_BOTTOM" + needs_tail},
  };
  for (const auto& c : cases) {
    pluvo_test::scratch_dir dir;
    std::string cards = pluvo_test::write_aquifer_strip();
    for (const std::string& card : c.dropped) cards = with_card(cards, card, "");
    cards += c.added;
    if (c.bottom) write_file("bot.map", std::string(pluvo_test::strip_header()) + c.bottom);
    const pluvo_test::project_result r = pluvo_test::run_strip_project(cards);
    EXPECT_TRUE(r.stopped) << c.label;
    const size_t at = r.out.find(c.message);
    EXPECT_TRUE(at != std::string::npos && (at == 0 || r.out[at - 1] == '\n')) << c.label << "\n" << r.out;
    EXPECT_EQ(r.out.find("Running...."), std::string::npos) << c.label;
  }
}

}  // namespace

namespace {

// A water table a little above the ground is a seep the cells start saturated under, and is said;
// one far above it (5000 m over a 461 m ground) would pour that depth out onto the cell.
TEST(GroundwaterProject, AWaterTableAboveTheGroundIsSaidOrRefused) {
  const struct {
    const char* water_table;
    std::string message;
    bool stops;
  } cases[] = {
      {"8.0 8.0 9.9\n8.0 10.35 9.85\n",
       "Warning: The water table of 1 cells from the WATER_TABLE map wt.map stands above their ground, by up to "
       "0.250 m at cell 5 (row 2, column 2); those cells start saturated and pass the water above their ground up "
       "onto the land.\n",
       false},
      {"8.0 8.0 9.9\n8.0 8.2 150.05\n",
       "Error: The water table 150.050 m of cell 6 (row 2, column 3) from the WATER_TABLE map wt.map stands 140.000 m "
       "above the cell's ground at 10.050 m; a water table may stand at most 100 m above the ground.\n",
       true},
  };
  for (const auto& c : cases) {
    pluvo_test::scratch_dir dir;
    const std::string cards = pluvo_test::write_aquifer_strip();
    write_file("wt.map", std::string(pluvo_test::strip_header()) + c.water_table);
    const pluvo_test::project_result r = pluvo_test::run_strip_project(cards);
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    EXPECT_EQ(r.stopped, c.stops) << r.out;
    EXPECT_EQ(r.out.find("Running....") == std::string::npos, c.stops);
  }
}

}  // namespace

namespace {

// Stream beds over a simulated aquifer trade water only on the cells the boundary map marks 4: a
// map that marks none of them is refused, naming the map, the stream cells and the rule.
TEST(GroundwaterProject, StreamBedsOverAnAquiferWithoutStreamCellsAreRefused) {
  pluvo_test::scratch_dir dir;
  const std::string cards = pluvo_test::write_aquifer_strip();
  write_file("gwb.map", std::string(pluvo_test::strip_header()) + "1 1 1\n1 1 1\n");
  const pluvo_test::project_result r = pluvo_test::run_strip_project(cards);
  EXPECT_TRUE(r.stopped);
  const std::string message =
      "Error: The stream beds exchange water with the simulated aquifer only on cells of type 4 of the groundwater "
      "boundary map (GW_BOUNDFILE gwb.map),\nand none of the 3 stream cells of c.stm whose links have a bed is of "
      "type 4 (the first is cell 1, row 1, column 1).\nMark the stream cells 4 in the boundary map, or give the "
      "links no bed.\n";
  EXPECT_NE(r.out.find(message), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Running...."), std::string::npos);
}

}  // namespace

namespace {

// A 0.6 m soil column over an aquifer whose table starts 0.3 m below the ground: the table moves
// inside the column under the storm, or falls out of it where the aquifer leaks. The soil gives
// up what the aquifer books as coming from it, so the whole basin's stores change by what
// entered less what left.
// With aquifer steps of 700 s the run ends 400 s after the last one, between two aquifer steps.
TEST(GroundwaterProject, ATableInsideTheSoilColumnCreatesNoWater) {
  const struct {
    const char *card, *line;
  } variants[] = {{"GW_LEAKAGE_RATE", ""}, {"GW_LEAKAGE_RATE", "GW_LEAKAGE_RATE 2\n"}, {"GW_TIMESTEP", "GW_TIMESTEP 700\n"}};
  for (const auto& v : variants) {
    const char* leakage = v.line;
    SCOPED_TRACE(leakage);
    pluvo_test::scratch_dir dir;
    write_file("wt.map", std::string(pluvo_test::strip_header()) + "9.9 9.8 9.7\n9.9 9.8 9.75\n");
    write_file("bot.map", std::string(pluvo_test::strip_header()) + "5 5 5\n5 5 5\n");
    write_file("gwb.map", pluvo_test::strip_map("1"));
    const std::string cards = with_card(pluvo_test::redistribution_soil("0.3") +
                                            "SOIL_MOIST_DEPTH 0.6\nWATER_TABLE wt.map\nAQUIFER_BOTTOM bot.map\n"
                                            "GW_SIMULATION\nGW_BOUNDFILE gwb.map\nGW_UNIF_HYCOND 0.36\n"
                                            "GW_UNIF_POROSITY 0.3\nGW_TIMESTEP 60\nGW_LSOR_CON 1e-13\nGW_RELAX_COEFF 1.2\n",
                                        v.card, v.line);
    double error_pct = NAN;
    pluvo::set_phase_observer([&](const char* phase, int value, model_state& m) {
      if (std::string(phase) == "run_analyzers" && value == 16) error_pct = m.overall_error_pct;
    });
    const pluvo_test::project_result r = pluvo_test::run_strip_project(cards);
    ASSERT_FALSE(r.stopped) << r.out;
    const std::string summary = read_file("w.sum");
    double start_and_rain = 0.0;
    for (const char* label : {"Initial volume on surface=", "Initial volume in soils=", "Initial volume in groundwater=",
                              "Total amount of precip="})
      start_and_rain += pluvo_test::number_after(summary, label);
    const double start = pluvo_test::number_after(summary, "GW volume start =                "),
                 end = pluvo_test::number_after(summary, "GW volume end =                  ");
    // The table moved: by the leakage out of the column, or up under the storm.
    EXPECT_GT(std::fabs(end - start), 0.005) << leakage;
    // The whole basin's water to 1e-6 of the water that moved (the strip's 3.6 m3 of rain).
    EXPECT_NEAR(error_pct / 100.0 * start_and_rain, 0.0, 3.6e-6) << leakage << summary;
    EXPECT_NEAR(pluvo_test::number_after(summary, "Mass Balance error =             "), 0.0, 1e-9) << summary;
    for (double e : pluvo_test::numbers_after(summary, "Whole-system balance error (m3)=")) EXPECT_NEAR(e, 0.0, 0.005) << summary;
    for (double e : pluvo_test::numbers_after(summary, "Whole-system balance error=")) EXPECT_LE(std::fabs(e), 1e-4) << summary;
  }
}

}  // namespace

namespace {

// The whole basin over the aquifer strip with a fixed head under the outlet column: each exchange
// is one figure on both sides (the soil's bottom and the aquifer's recharge, the event's stream
// lines and the aquifer's), whether the aquifer's last step falls on the run's end or before it,
// and the basin's stores change by what entered less what left.
TEST(GroundwaterProject, EachExchangeIsOneFigureOnBothSidesAndTheBasinCloses) {
  for (const char* step : {"GW_TIMESTEP 60\n", "GW_TIMESTEP 700\n"}) {
    SCOPED_TRACE(step);
    pluvo_test::scratch_dir dir;
    std::string cards = with_card(pluvo_test::write_aquifer_strip(), "GW_TIMESTEP", step);
    write_file("gwb.map", std::string(pluvo_test::strip_header()) + "4 4 4\n1 1 2\n");
    double waiting = NAN;
    struct {
      double left_soil = NAN, recharge = NAN, event_from = NAN, event_to = NAN, run_from = NAN, run_to = NAN;
    } books;
    pluvo::set_phase_observer([&](const char* phase, int value, model_state& m) {
      if (std::string(phase) == "write_time_series") {
        const pluvo::aquifer_exchange p = pluvo::pending_aquifer_exchange(m);
        waiting = p.gw_to_chan + p.chan_to_gw;
      }
      if (std::string(phase) != "run_analyzers" || value != 16) return;
      books = {m.unsat_downward_volume, m.gw_recharge_total, m.gw_to_chan_volume, m.chan_to_gw_volume,
               m.gw_to_river_total, m.river_to_gw_total};
    });
    const pluvo_test::project_result r = pluvo_test::run_strip_project(cards);
    ASSERT_FALSE(r.stopped) << r.out;
    const std::string s = read_file("w.sum");
    const auto at = [&](const char* label) { return pluvo_test::number_after(s, label); };
    EXPECT_EQ(at("Total downward flux from unsaturated zone="), at("Recharge to groundwater =")) << s;
    EXPECT_NEAR(books.left_soil, books.recharge, 1e-9);
    EXPECT_NE(at("Total flux of gw across bounds="), 0.0) << s;
    // One event: its stream books are the run's.
    EXPECT_GT(books.run_from + books.run_to, 0.1) << s;
    EXPECT_NEAR(books.event_from, books.run_from, 1e-9 * books.run_from);
    EXPECT_NEAR(books.event_to, books.run_to, 1e-9 * books.run_to);
    const double start = at("Initial volume on surface=") + at("Initial volume in channels=") + at("Initial volume in soils=") +
            at("Initial volume in groundwater=");
    const double end = at("Final volume on surface=") + at("Final volume in channels=") + at("Final volume in soils=") +
          at("Final volume in groundwater=");
    const double in = at("Total amount of precip=") + at("Total flux of gw across bounds=");
    const double out = at("Total amount of evaporation=") + at("Total amount of discharge=");
    // The printed figures carry 0.01 m3 each.
    EXPECT_NEAR(end - start, in - out, 0.05) << s;
    EXPECT_NEAR(at("Overall mass balance error ="), 0.0, 1e-6) << s;
    // The whole system closes in the event and the run.
    const auto errors = pluvo_test::numbers_after(s, "Whole-system balance error (m3)=");
    ASSERT_EQ(errors.size(), 2u) << s;
    for (double e : errors) EXPECT_NEAR(e, 0.0, 0.005) << s;
    for (double e : pluvo_test::numbers_after(s, "Whole-system balance error=")) EXPECT_LE(std::fabs(e), 1e-4) << s;
    if (std::string(step) == "GW_TIMESTEP 700\n") {
      EXPECT_GT(waiting, 0.0) << "the run ends between aquifer steps";
    }
  }
}

}  // namespace

namespace {

// A wet 0.6 m soil column draining toward a table 2 m down through June weather, with a storm at
// 10:00 and the run's end at 18:00, before the next. Between storms the soil steps hourly and the
// aquifer every hour or every five: the drainage of the run's last hour or hours (some 0.4 and
// 1.7 m3) has left the column and waits for the aquifer's next step when the run ends. That water
// is counted once: the soil's books have given it up, the aquifer has not booked it, and the whole
// basin holds it between them.
TEST(GroundwaterProject, WaterWaitingForTheAquifersNextStepIsCountedOnce) {
  for (const char* step : {"GW_TIMESTEP 3600\n", "GW_TIMESTEP 18000\n"}) {
    SCOPED_TRACE(step);
    pluvo_test::scratch_dir dir;
    pluvo_test::write_long_term_inputs(2);
    write_file("wt.map", std::string(pluvo_test::strip_header()) + "8.2 8.1 8.0\n8.2 8.1 8.05\n");
    write_file("bot.map", pluvo_test::strip_map("5"));
    write_file("gwb.map", pluvo_test::strip_map("1"));
    const std::string cards = pluvo_test::long_term_cards(
        pluvo_test::redistribution_soil("0.44", pluvo_test::strip_map, "5") +
        "SOIL_MOIST_DEPTH 0.6\nWATER_TABLE wt.map\nAQUIFER_BOTTOM bot.map\nGW_SIMULATION\nGW_BOUNDFILE gwb.map\n"
        "GW_UNIF_HYCOND 0.36\nGW_UNIF_POROSITY 0.3\nGW_LSOR_CON 1e-13\nGW_RELAX_COEFF 1.2\nEND_TIME 2020 6 1 18 0\n" +
        step);
    double waiting = NAN, left_soil = NAN, recharge = NAN;
    pluvo::set_phase_observer([&](const char* phase, int value, model_state& m) {
      if (std::string(phase) != "run_analyzers" || value != 16) return;
      waiting = 0.0;
      for (int i = 1; i <= m.cell_count; ++i) waiting += m.unsat_downward_flux[size_t(i)] / 100.0 * m.cell_size * m.cell_size;
      left_soil = m.unsat_downward_volume;
      recharge = m.gw_recharge_total;
    });
    const pluvo_test::project_result r = pluvo_test::run_strip_cards(cards);
    ASSERT_FALSE(r.stopped) << r.out;
    const std::string s = read_file("w.sum");
    const auto at = [&](const char* label) { return pluvo_test::number_after(s, label); };
    EXPECT_GT(waiting, 0.3);
    // The aquifer's side: it booked what the soil handed it, no more, and its own books close.
    EXPECT_GT(recharge, 0.5);
    EXPECT_NEAR(recharge, left_soil, 1e-9 * recharge);
    EXPECT_EQ(at("Recharge to groundwater ="), at("Total downward flux from unsaturated zone=")) << s;
    EXPECT_NEAR(at("Mass Balance error ="), 0.0, 0.005) << s;
    // The soil's side: its store has given the waiting water up, and its books close.
    EXPECT_NEAR(at("Simple soil moisture mass balance ="), 0.0, 1e-6) << s;
    // The basin's: the waiting water is in its stores once, beside the soil's and the aquifer's.
    EXPECT_NEAR(pluvo_test::numbers_after(s, "Whole-system stores at end=").back(),
                at("Final volume on surface=") + at("Final volume in soils=") + at("Final volume in groundwater=") + waiting,
                0.02)
        << s;
    for (double e : pluvo_test::numbers_after(s, "Whole-system balance error (m3)=")) EXPECT_NEAR(e, 0.0, 0.005) << s;
    EXPECT_EQ(s.find("does not close"), std::string::npos) << s;
    EXPECT_LE(std::fabs(at("Overall mass balance error =")), 1e-6) << s;
    for (double e : pluvo_test::numbers_after(s, "mass conservation error:")) EXPECT_NEAR(e, 0.0, 1e-6) << s;
  }
}

}  // namespace
