// A long-term run split in two by its hotstarts: the first half ends at END_TIME and writes the
// soil-moisture, overland and channel hotstarts, the second reads them and goes on. From the
// split on it gives what the uninterrupted run gives, for each soil scheme, through the real
// project reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "channel/strip_channel.hpp"
#include "common/julian.hpp"
#include "common/printed.hpp"
#include "common/process.hpp"
#include "groundwater/strip_sewer.hpp"
#include "quality/contaminant_fixture.hpp"
#include "record/model_state.hpp"
#include "run/driver.hpp"
#include "run/scratch_dir.hpp"
#include "run/split_run.hpp"
#include "run/whole_project.hpp"
#include "soil/long_term_project.hpp"
#include "soil/richards_columns.hpp"

namespace {

using pluvo_test::write_file;

// The water every scheme keeps below ground, m3: the soil-moisture stores, or the Richards columns.
double soil_water(const pluvo::model_state& m) {
  double cm = 0.0;
  for (int i = 1; i <= m.cell_count; ++i)
    cm += m.inf_method == pluvo::infiltration_method::richards ? pluvo::column_water_cm(m, i) : m.sm_water_cell[size_t(i)];
  return cm / 100.0 * m.cell_size * m.cell_size;
}

struct outlet_point {
  double julian, q;
};

struct run_record {
  pluvo_test::project_result result;
  std::map<int, outlet_point> outlet;  // by step: the clock and the discharge written at it
  double first_soil = NAN;             // before the first step
  std::map<int, double> soil;          // by step, as the step's output is written
  std::map<int, double> ground;        // by step: the ground temperature the hour's energy balance left, K, summed
  std::map<int, double> tracer_out;    // by step: the tracer that left through the outlet since the run began
};

run_record run(const std::string& cards) {
  run_record r;
  pluvo::set_phase_observer([&](const char* phase, int, pluvo::model_state& m) {
    const std::string p = phase;
    if (p == "advance_clock" && m.loop_pass == 0) r.first_soil = soil_water(m);
    if (p != "write_time_series") return;
    r.outlet[m.step_count] = {m.cur_julian, m.outlet_discharge};
    r.soil[m.step_count] = soil_water(m);
    double ground = 0.0;
    for (size_t i = 1; i < m.ground_temp.size(); ++i) ground += m.ground_temp[i];
    r.ground[m.step_count] = ground;
    if (m.chan_con_trans_on && m.GLOBAL_MASS_OUT.count >= 1) r.tracer_out[m.step_count] = m.GLOBAL_MASS_OUT[1];
  });
  r.result = pluvo_test::run_strip_cards(cards);
  pluvo::set_phase_observer(nullptr);
  return r;
}

// Peak and volume (m3) of the outlet series between two times.
std::pair<double, double> storm(const run_record& r, double from, double to) {
  double peak = 0.0, volume = 0.0;
  for (const auto& [step, p] : r.outlet)
    if (p.julian >= from && p.julian < to) {
      peak = std::max(peak, p.q);
      volume += p.q * 60.0;
    }
  return {peak, volume};
}

struct split_case {
  const char* name;
  std::string (*soil)();
  const char* end_time;  // the first half's END_TIME
  int overtype = 1;
  const char* network = nullptr;  // the streams, when not the routed strip's
  const char* stream = nullptr;
};

std::string redistribution() {
  return pluvo_test::redistribution_soil("0.25") + "SOIL_MOIST_DEPTH 0.6\nTOP_LAYER_DEPTH 0.2\n";
}

// A tracer in the rain and on the land, carried through the soil layers and the streams.
std::string tracer_in_streams() {
  write_file("c.idx", pluvo_test::strip_map("1"));
  write_file("c.cmt", pluvo_test::contaminant_table(2.0, {"0 5 0.02 3 40 500 0.5 0"}));
  return redistribution() + "MAPPING_TABLE c.cmt\nOV_CON_TRANS\nSOIL_CON_TRANS\nMIXING_LAYER_DEPTH 0.05\nCHAN_CON_TRANS\n";
}

// The storm sewer under the lower row and the drain from its last cell.
std::string sewer_and_drain() { return redistribution() + pluvo_test::strip_sewer_and_drain(); }

// Three storms on the strip with its streams; the split falls in the recession of the first
// storm, or in the dry night before the second.
TEST(HotstartSplit, TheSecondHalfContinuesTheUninterruptedRun) {
  const split_case cases[] = {
      {"redistribution, recession", redistribution, "2020 6 1 10 22"},
      {"redistribution, dry night", redistribution, "2020 6 2 6 0"},
      {"layered soil, recession", pluvo_test::two_layered_soils, "2020 6 1 10 22"},
      {"Richards columns, recession", pluvo_test::richards_soil, "2020 6 1 10 22"},
      // ADE adapts its sub-steps as it goes; the hotstart carries them with the last faces.
      {"redistribution, recession, ADE", redistribution, "2020 6 1 10 22", 2},
      {"redistribution, recession, ADE-PC", redistribution, "2020 6 1 10 22", 3},
      {"a tracer in the streams, dry night", tracer_in_streams, "2020 6 2 6 0"},
      {"a tracer in the streams, recession", tracer_in_streams, "2020 6 1 10 22"},
      {"a tracer in the streams, in a storm", tracer_in_streams, "2020 6 2 14 10"},
      // The pipes fill in each storm and empty into the streams and onto the outlet cell.
      {"a storm sewer and a drain, recession", sewer_and_drain, "2020 6 1 10 22"},
      {"a storm sewer and a drain, in a storm", sewer_and_drain, "2020 6 2 14 10"},
      // The lake fills in each storm and spills over its weir.
      {"a channel lake, dry night", redistribution, "2020 6 2 6 0", 1, pluvo_test::strip_lake_network,
       pluvo_test::strip_lake_stream},
      {"a channel lake, recession", redistribution, "2020 6 1 10 22", 1, pluvo_test::strip_lake_network,
       pluvo_test::strip_lake_stream},
      {"a channel lake, in a storm", redistribution, "2020 6 2 14 10", 1, pluvo_test::strip_lake_network,
       pluvo_test::strip_lake_stream},
  };
  for (const split_case& c : cases) {
    SCOPED_TRACE(c.name);
    pluvo_test::scratch_dir dir;
    pluvo_test::write_long_term_inputs(3);
    write_file("storms.gag", pluvo_test::three_storms());
    write_file("c.chn", c.network ? std::string(c.network) : pluvo_test::routed_strip_network());
    write_file("c.stm", c.stream ? c.stream : pluvo_test::strip_stream);
    std::string cards = pluvo_test::long_term_cards(c.soil() + "CHAN_EXPLIC\nCHANNEL_INPUT c.chn\nSTREAM_CELL c.stm\n");
    cards.replace(cards.find("OVERTYPE 1"), 10, "OVERTYPE " + std::to_string(c.overtype));
    const std::string overall = "Overall mass balance error =";
    const run_record whole = run(cards);
    ASSERT_FALSE(whole.result.stopped) << whole.result.out;
    // Each half's books close as the uninterrupted run's do: to the print, or, for a run whose own
    // books are off (the sewer's pipes, by a centilitre), to within twice its figure.
    const double own_error = std::fabs(pluvo_test::number_after(pluvo_test::read_file("w.sum"), overall));
    const double books_to = own_error <= 1e-6 ? 1e-6 : 2.0 * own_error;
    const run_record first = run(cards + "END_TIME " + c.end_time +
                                 "\nWRITE_SM_HOTSTART sm.hot\nWRITE_OV_HOTSTART ov.hot\nWRITE_CHAN_HOTSTART ch\n");
    ASSERT_FALSE(first.result.stopped) << first.result.out;
    EXPECT_NEAR(pluvo_test::number_after(pluvo_test::read_file("w.sum"), overall), 0.0, books_to);
    // The map stays the plain grid other tools read; the state goes beside it.
    EXPECT_EQ(pluvo_test::read_file("sm.hot").rfind("north:", 0), 0u);
    const run_record second = run(cards + "READ_SM_HOTSTART sm.hot\nREAD_OV_HOTSTART ov.hot\nREAD_CHAN_HOTSTART ch\n");
    ASSERT_FALSE(second.result.stopped) << second.result.out;
    EXPECT_EQ(second.result.out.find("Note:"), std::string::npos) << second.result.out;
    // The second half's books open with the water the hotstarts gave and close, as the first half's do.
    EXPECT_NEAR(pluvo_test::number_after(pluvo_test::read_file("w.sum"), overall), 0.0, books_to);
    ASSERT_FALSE(first.outlet.empty());
    ASSERT_FALSE(second.outlet.empty());

    // The second half starts one step after the first ended, its steps and clock counting on.
    const int split = first.outlet.rbegin()->first;
    EXPECT_EQ(second.outlet.begin()->first, split + 1);
    EXPECT_EQ(second.outlet.rbegin()->first, whole.outlet.rbegin()->first);
    // The same soil water at the split.
    EXPECT_NEAR(first.soil.at(split), whole.soil.at(split), 1e-9 * whole.soil.at(split));
    EXPECT_NEAR(second.first_soil, whole.soil.at(split), 1e-9 * whole.soil.at(split));

    double peak = 0.0;
    for (const auto& [step, p] : whole.outlet) peak = std::max(peak, p.q);
    ASSERT_GT(peak, 0.1);
    double worst = 0.0, worst_ground = 0.0;
    for (const auto& [step, p] : second.outlet) {
      const outlet_point& w = whole.outlet.at(step);
      ASSERT_NEAR(p.julian, w.julian, 1e-8) << step;
      worst = std::max(worst, std::fabs(p.q - w.q));
      worst_ground = std::max(worst_ground, std::fabs(second.ground.at(step) - whole.ground.at(step)));
    }
    EXPECT_LT(worst, 1e-6 * peak);
    // The ground's energy balance goes on from the temperature the hotstart carried.
    EXPECT_GT(whole.ground.at(split), 0.0);
    EXPECT_LT(worst_ground, 1e-9 * whole.ground.at(split));
    // No dip at the join: the outlet goes on from where the first half left it.
    const double last = first.outlet.rbegin()->second.q, next = second.outlet.begin()->second.q;
    EXPECT_GT(next, 0.0);
    EXPECT_NEAR(next, whole.outlet.at(split + 1).q, 1e-6 * peak);
    if (whole.outlet.at(split + 1).q <= whole.outlet.at(split).q) {
      EXPECT_LE(next, last);
    }

    // The tracer that leaves at the outlet: the halves' joined series is the uninterrupted run's.
    if (!whole.tracer_out.empty()) {
      const double before = first.tracer_out.at(split), total = whole.tracer_out.rbegin()->second;
      ASSERT_GT(total - whole.tracer_out.at(split), 1e-3 * total);
      double worst_out = 0.0;
      for (const auto& [step, out] : second.tracer_out)
        worst_out = std::max(worst_out, std::fabs(before + out - whole.tracer_out.at(step)));
      EXPECT_LE(worst_out, 1e-6 * total);
    }
    // Each later storm, from its start to the next one's, or to the end, in the joined series.
    run_record joined = first;
    for (const auto& [step, p] : second.outlet) joined.outlet[step] = p;
    const double starts[] = {pluvo::julian_date(2020, 6, 2, 14, 0, 0.0), pluvo::julian_date(2020, 6, 3, 9, 0, 0.0),
                             1e30};
    for (int s = 0; s < 2; ++s) {
      const auto [whole_peak, whole_volume] = storm(whole, starts[s], starts[s + 1]);
      const auto [split_peak, split_volume] = storm(joined, starts[s], starts[s + 1]);
      EXPECT_GT(whole_volume, 1.0);
      EXPECT_NEAR(split_peak, whole_peak, 1e-6 * whole_peak) << "storm " << s + 2;
      EXPECT_NEAR(split_volume, whole_volume, 1e-6 * whole_volume) << "storm " << s + 2;
    }
  }
}

// The demo project of the working directory run whole, then split at the first half's END_TIME.
void expect_demo_split_joins(const char* time_step, const char* end_time, size_t later_lines) {
  std::string project = pluvo_test::read_file("demo.prj");
  project.replace(project.find("TIMESTEP 30"), 11, time_step);
  const auto run_demo = [&](const std::string& cards) {
    write_file("demo.prj", project + cards);
    run_record r;
    r.result.out = pluvo::printed_by([] { pluvo::run_pluvo("demo.prj", nullptr, "demo.prj"); });
    r.result.stopped = pluvo::run_stopped_on_error;
    pluvo::run_stopped_on_error = false;
    return std::pair{r, std::pair{pluvo_test::read_file("demo.hyd"), pluvo_test::read_file("demo.sum")}};
  };
  const auto [whole, whole_files] = run_demo("");
  ASSERT_FALSE(whole.result.stopped) << whole.result.out;
  const auto [first, first_files] =
      run_demo(std::string("END_TIME ") + end_time + "\nWRITE_OV_HOTSTART ov.hot\nWRITE_CHAN_HOTSTART ch\n");
  ASSERT_FALSE(first.result.stopped) << first.result.out;
  const auto [second, second_files] = run_demo("READ_OV_HOTSTART ov.hot\nREAD_CHAN_HOTSTART ch\n");
  ASSERT_FALSE(second.result.stopped) << second.result.out;

  const auto lines = [](const std::string& text) {
    std::vector<std::string> v;
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
      end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      v.push_back(text.substr(at, end - at));
    }
    return v;
  };
  // The hydrograph has no heading: the second half's lines follow the first half's.
  std::vector<std::string> joined = lines(first_files.first), expected = lines(whole_files.first);
  const std::vector<std::string> later = lines(second_files.first);
  ASSERT_GT(joined.size(), 2u);
  ASSERT_EQ(later.size(), later_lines) << second_files.first;
  joined.insert(joined.end(), later.begin(), later.end());
  EXPECT_EQ(joined, expected) << whole_files.first << "\n----\n" << first_files.first << "\n----\n" << second_files.first;

  // The storm falls once over the two halves.
  const double rain = pluvo_test::number_after(whole_files.second, "Total amount of precip=");
  EXPECT_GT(rain, 0.0);
  EXPECT_NEAR(pluvo_test::number_after(first_files.second, "Total amount of precip=") +
                  pluvo_test::number_after(second_files.second, "Total amount of precip="),
              rain, 1e-6 * rain + 0.02);
  // The second half continues the event the first cut: its summary has the event's peak, its
  // time and its volume whole. Each half's books close, and the halves' totals add up to the run's.
  EXPECT_EQ(second.result.out.find("Note:"), std::string::npos) << second.result.out;
  const auto figure = [](const std::string& sum, const char* label) { return pluvo_test::number_after(sum, label); };
  for (const auto& [label, within] : {std::pair{"Event peak discharge (cubic meters per second):", 1e-6},
                                      {"volume of discharge:", 1e-6}, {"peak occured on strict Julian date:", 0.0}}) {
    SCOPED_TRACE(label);
    const double w = figure(whole_files.second, label);
    EXPECT_GT(w, 100.0);
    EXPECT_NEAR(figure(second_files.second, label), w, within * w + 1e-8);  // dates to the printed 1e-8 day
  }
  for (const auto* half : {&first_files.second, &second_files.second}) {
    EXPECT_NEAR(figure(*half, "mass conservation error:"), 0.0, 1e-4) << *half;
    EXPECT_NEAR(figure(*half, "Overall mass balance error ="), 0.0, 1e-4) << *half;
  }
  for (const char* total : pluvo_test::split_runs::run_totals) {
    SCOPED_TRACE(total);
    const double w = figure(whole_files.second, total);
    if (std::isnan(w)) continue;
    EXPECT_NEAR(figure(first_files.second, total) + figure(second_files.second, total), w, 1e-6 * std::fabs(w) + 0.02);
  }
}

// The demo event (no LONG_TERM) split by its overland and channel hotstarts at minute 60, or with
// only its last step left to the continuation (at 30 s and at 60 s steps): the joined hydrograph
// is the uninterrupted one line for line, the second half's first line included, and the second
// half rains only what was left of the storm and closes the whole event.
TEST(HotstartSplit, TheDemoEventSplitGoesOnLineForLine) {
  const struct {
    const char* name;
    const char* time_step;  // the TIMESTEP card, the same in all three runs
    const char* end_time;   // the first half's
    size_t later_lines;     // the hydrograph lines the second half writes
  } cases[] = {{"at an hour", "TIMESTEP 30", "2026 6 1 13 0", 20},
               {"one step left", "TIMESTEP 30", "2026 6 1 17 59", 1},
               {"one step of 60 s left", "TIMESTEP 60", "2026 6 1 17 58", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pluvo_test::scratch_dir dir;
    pluvo_test::copy_demo_project();
    expect_demo_split_joins(c.time_step, c.end_time, c.later_lines);
  }
}

// A continuation at another TIMESTEP than the run that wrote its checkpoint would count the
// checkpoint's timers, its soil's hour and its event in steps they were not made in: long-term in
// the dry night, or a single event cut in its storm, it stops before its first step, naming the
// first companion with a clock and both steps.
TEST(HotstartSplit, AContinuationAtAnotherStepStopsBeforeItsFirstStep) {
  const struct {
    const char* name;
    bool long_term;
    const char* end_time;  // the first half's
    const char* own_step, *other_step;
    const char* says;
  } cases[] = {
      {"long-term, dry night", true, "2020 6 2 6 0", "TIMESTEP 60", "TIMESTEP 30",
       "Error: The hotstart state sm.hot.state was written by a run stepping 60 s, and this run's TIMESTEP is 30 s; a "
       "run goes on from a checkpoint only at the step that wrote it: give TIMESTEP 60 to go on from it.\n"},
      {"an event in its storm", false, "2020 6 1 10 5", "TIMESTEP 10", "TIMESTEP 5",
       "Error: The hotstart state sm.hot.state was written by a run stepping 10 s, and this run's TIMESTEP is 5 s; a "
       "run goes on from a checkpoint only at the step that wrote it: give TIMESTEP 10 to go on from it.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pluvo_test::scratch_dir dir;
    std::string cards = pluvo_test::strip_cards() + pluvo_test::redistribution_soil("0.25");
    if (c.long_term) {
      pluvo_test::write_long_term_inputs(3);
      write_file("storms.gag", pluvo_test::three_storms());
      cards = pluvo_test::long_term_cards(redistribution());
    }
    const auto hotstarts = [](const std::string& verb) {
      return verb + "_SM_HOTSTART sm.hot\n" + verb + "_OV_HOTSTART ov.hot\n";
    };
    const run_record first = run(cards + "END_TIME " + c.end_time + "\n" + hotstarts("WRITE"));
    ASSERT_FALSE(first.result.stopped) << first.result.out;
    std::string other = cards + hotstarts("READ");
    other.replace(other.find(c.own_step), std::strlen(c.own_step), c.other_step);
    const run_record refused = run(other);
    EXPECT_TRUE(refused.result.stopped);
    EXPECT_NE(refused.result.out.find(c.says), std::string::npos) << refused.result.out;
    EXPECT_TRUE(refused.outlet.empty());
    // At the checkpoint's own step the continuation goes on from it.
    const run_record goes_on = run(cards + hotstarts("READ"));
    ASSERT_FALSE(goes_on.result.stopped) << goes_on.result.out;
    ASSERT_FALSE(goes_on.outlet.empty());
    EXPECT_EQ(goes_on.outlet.begin()->first, first.outlet.rbegin()->first + 1);
  }
}

// A companion left beside a map that another tool has rewritten since, or a START_DATE that
// names another time, is not taken up: the run starts from the map and its own clock, and says so.
TEST(HotstartSplit, CompanionsThatNoLongerFitAreLeftWithANote) {
  pluvo_test::scratch_dir dir;
  pluvo_test::write_long_term_inputs(3);
  write_file("storms.gag", pluvo_test::three_storms());
  const std::string cards = pluvo_test::long_term_cards(redistribution());
  const run_record first = run(cards + "END_TIME 2020 6 2 6 0\nWRITE_SM_HOTSTART sm.hot\nWRITE_OV_HOTSTART ov.hot\n");
  ASSERT_FALSE(first.result.stopped) << first.result.out;
  const std::string written = pluvo_test::read_file("sm.hot");

  write_file("sm.hot", pluvo_test::strip_map("0.3"));
  const run_record rewritten = run(cards + "READ_SM_HOTSTART sm.hot\n");
  ASSERT_FALSE(rewritten.result.stopped) << rewritten.result.out;
  EXPECT_NE(rewritten.result.out.find("Note: The hotstart state sm.hot.state is not used (the soil moisture map no "
                                      "longer matches it); the run starts from the map alone.\n"),
            std::string::npos)
      << rewritten.result.out;
  // 60 cm of soil at the map's 0.3 in each of the six 100 m2 cells.
  EXPECT_NEAR(rewritten.first_soil, 6 * 0.6 * 0.3 * 100.0, 1e-9);

  write_file("sm.hot", written);
  const run_record elsewhere = run(cards + "READ_OV_HOTSTART ov.hot\nSTART_DATE 2020 6 2\nSTART_TIME 12 0\n");
  ASSERT_FALSE(elsewhere.result.stopped) << elsewhere.result.out;
  EXPECT_NE(elsewhere.result.out.find("Note: The clock in ov.hot.clock is not taken up (START_DATE and START_TIME name "
                                      "another time); the run keeps its own.\n"),
            std::string::npos)
      << elsewhere.result.out;
  ASSERT_FALSE(elsewhere.outlet.empty());
  EXPECT_EQ(elsewhere.outlet.begin()->first, 0);
  EXPECT_NEAR(elsewhere.outlet.begin()->second.julian, pluvo::julian_date(2020, 6, 2, 12, 0, 0.0), 1e-8);

  // The overland state fits only the scheme and the depths it was written with; a companion set
  // aside gives nothing, its clock neither: the run starts at its own start. (A damaged one stops
  // the run: the companion damage tables.)
  const std::string depths = pluvo_test::read_file("ov.hot"), state = pluvo_test::read_file("ov.hot.clock");
  struct overland_case {
    const char* name;
    const char* overtype;
    std::string map, state;
    const char* why;
  } overland_cases[] = {
      {"another scheme", "OVERTYPE 2", depths, state, "it was written by another overland scheme"},
      {"a rewritten map", "OVERTYPE 1", pluvo_test::strip_map("0.01"), state,
       "the overland depth map no longer matches it"},
  };
  for (const overland_case& c : overland_cases) {
    SCOPED_TRACE(c.name);
    write_file("ov.hot", c.map);
    write_file("ov.hot.clock", c.state);
    std::string other = cards + "READ_OV_HOTSTART ov.hot\n";
    other.replace(other.find("OVERTYPE 1"), 10, c.overtype);
    const run_record r = run(other);
    ASSERT_FALSE(r.result.stopped) << r.result.out;
    EXPECT_NE(r.result.out.find(std::string("Note: The hotstart state ov.hot.clock is not used (") + c.why +
                                "); the run starts from the map alone.\n"),
              std::string::npos)
        << r.result.out;
    ASSERT_FALSE(r.outlet.empty());
    EXPECT_EQ(r.outlet.begin()->first, 0);
  }
}

// The next stretch of a long simulation, with weather of its own from a day after the checkpoint:
// without START_DATE it cannot go on (its weather does not hold the checkpoint's time), and says
// both dates and what to change; with START_DATE in its weather it takes the state up there, as
// it was, and says how long a gap the state bridges.
TEST(HotstartSplit, ALaterStretchTakesTheStateUpAtItsStartOrIsRefused) {
  pluvo_test::scratch_dir dir;
  pluvo_test::write_long_term_inputs(3);
  write_file("storms.gag", pluvo_test::three_storms());
  const std::string cards = pluvo_test::long_term_cards(redistribution());
  const run_record first = run(cards + "END_TIME 2020 6 1 18 0\nWRITE_SM_HOTSTART sm.hot\nWRITE_OV_HOTSTART ov.hot\n");
  ASSERT_FALSE(first.result.stopped) << first.result.out;
  ASSERT_FALSE(first.soil.empty());

  // The next stretch's weather from 2 June 00:00, its storms the second and the third.
  const std::string weather = pluvo_test::june_weather(3);
  size_t day = 0;
  for (int line = 0; line < 24; ++line) day = weather.find('\n', day) + 1;
  write_file("met.kal", weather.substr(day));
  const std::string storms = pluvo_test::three_storms();
  write_file("storms.gag", storms.substr(storms.find("EVENT \"second\"")));
  const std::string read = "READ_SM_HOTSTART sm.hot\nREAD_OV_HOTSTART ov.hot\n";

  const run_record refused = run(cards + read);
  EXPECT_TRUE(refused.result.stopped);
  EXPECT_NE(refused.result.out.find(
                "Error: The hotstart state sm.hot.state holds the state of 2020-06-01 18:01:00, before this project's "
                "weather (2020-06-02 00:00:00 to 2020-06-04 00:00:00); give START_DATE and START_TIME within the "
                "weather to take that state up there, or weather from 2020-06-01 18:01:00 on to go on from it.\n"),
            std::string::npos)
      << refused.result.out;
  EXPECT_TRUE(refused.outlet.empty());

  const run_record later = run(cards + read + "START_DATE 2020 6 2\nSTART_TIME 0 0\n");
  ASSERT_FALSE(later.result.stopped) << later.result.out;
  EXPECT_NE(later.result.out.find("Note: The run takes up the hotstart state of 2020-06-01 18:01:00 at its START_DATE, "
                                  "2020-06-02 00:00:00: it bridges a gap of 5 h 58 min with no weather and no rain.\n"),
            std::string::npos)
      << later.result.out;
  // The soil holds at the start what it held at the checkpoint; the clock is the stretch's own.
  EXPECT_NEAR(later.first_soil, first.soil.rbegin()->second, 1e-9 * first.soil.rbegin()->second);
  ASSERT_FALSE(later.outlet.empty());
  EXPECT_EQ(later.outlet.begin()->first, 0);
  EXPECT_NEAR(later.outlet.begin()->second.julian, pluvo::julian_date(2020, 6, 2, 0, 0, 0.0), 1e-8);
}

}  // namespace
