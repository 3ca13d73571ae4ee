// Every event of a long run closes its own water balance: whole long-term projects of three
// storms, each a combination of processes that users run, through the real project reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "channel/channel_services.hpp"
#include "channel/strip_channel.hpp"
#include "groundwater/aquifer_strip.hpp"
#include "groundwater/soil_over_aquifer.hpp"
#include "groundwater/strip_sewer.hpp"
#include "input/table_fixture.hpp"
#include "output/end_event.hpp"
#include "quality/contaminant_fixture.hpp"
#include "quality/erosion_fixture.hpp"
#include "quality/strip_nutrients.hpp"
#include "output/run_summary.hpp"
#include "output/transport_summary.hpp"
#include "common/julian.hpp"
#include "record/basin_books.hpp"
#include "record/model_state.hpp"
#include "run/card_fixtures.hpp"
#include "run/driver.hpp"
#include "run/run_books.hpp"
#include "run/scratch_dir.hpp"
#include "run/whole_project.hpp"
#include "run/window_sums.hpp"
#include "soil/long_term_project.hpp"

namespace {

using pluvo_test::write_file;

using pluvo_test::numbers_after;

double sum_of(const std::vector<double>& v) {
  double s = 0.0;
  for (double x : v) s += x;
  return s;
}

std::string channel_cards(const std::string& network, const char* stream) {
  write_file("c.chn", network);
  write_file("c.stm", stream);
  return "CHAN_EXPLIC\nCHANNEL_INPUT c.chn\nSTREAM_CELL c.stm\n";
}

struct row {
  const char* name;
  std::string (*cards)();
  bool sediment;
  bool snow = false;
  double precip = 108.0;  // m3: three storms of 36 m3
  bool sorbing = false;
  void (*edit_inputs)() = nullptr;
  int kinetics_factor = 0;  // the soil nutrient clock's SOIL_KINETICS_TIMESTEP_FACTOR, 0 without nutrients
  const char* timestep = nullptr;  // a TIMESTEP card in place of the long-term cards' 60 s
};

double cell_class_sum(const std::vector<double>& v, int cells, int slots) {
  double s = 0.0;
  for (int j = 1; j <= cells; ++j) s += v[size_t(j * slots)];
  return s;
}

// A long run needs a soil: this one takes hardly any water, so the storms run off the land.
std::string tight_soil() {
  const std::string cards = pluvo_test::redistribution_soil("0.25");
  write_file("k.map", pluvo_test::strip_map("0.001"));
  return cards;
}
std::string overland_only() { return tight_soil(); }
std::string with_channels() {
  return tight_soil() + channel_cards(pluvo_test::routed_strip_network(), pluvo_test::strip_stream);
}
std::string with_lake() {
  return tight_soil() + channel_cards(pluvo_test::strip_lake_network, pluvo_test::strip_lake_stream);
}
std::string with_redistribution() {
  return pluvo_test::redistribution_soil("0.25") + "SOIL_MOIST_DEPTH 0.6\nTOP_LAYER_DEPTH 0.2\n";
}
std::string with_aquifer() { return pluvo_test::write_aquifer_strip(); }
// A canopy that holds 2 mm and a third of the rain beyond, on the tight soil.
std::string with_interception() {
  write_file("ic.map", pluvo_test::strip_map("2"));
  write_file("icc.map", pluvo_test::strip_map("0.3"));
  return tight_soil() + "STORAGE_CAPACITY ic.map\nINTERCEPTION_COEFF icc.map\n";
}
std::string with_layered_soil() { return pluvo_test::two_layered_soils(); }
std::string with_richards() { return pluvo_test::richards_soil(); }
std::string with_sacramento() {
  return pluvo_test::redistribution_soil("0.25") + "SOIL_MOIST_DEPTH 0.6\nTOP_LAYER_DEPTH 0.2\n" +
         pluvo_test::sacramento_soil();
}
std::string with_erosion() {
  write_file("land.idx", pluvo_test::strip_map("1"));
  write_file("e.cmt", pluvo_test::erosion_mapping_table());
  return with_channels() + "MAPPING_TABLE e.cmt\nSOIL_EROSION 1\nOUTLET_SED_FLUX e.sed\nSAND_SIZE 0.062\nWATER_TEMP 20\n";
}

// The erosion row with a tracer in the rain that sorbs to the suspended fine sediment, and a pit
// in the middle of the lower row where muddy water stands between the storms. It runs at 5 s
// steps: the erosion reads the water of a step's end, and at 60 s the sheet on the slopes has
// run into the pit by then, so each storm's erosion was what the standing pit's surface did
// (a thousandth of what 1 s steps erode, and none once the pit stood still); at 5 s the running
// totals are 0.029, 0.039 and 0.043 m3 against 1 s's 0.021, 0.025 and 0.028.
void dig_pit() {
  write_file("w.ele", std::string(pluvo_test::strip_header()) + "10.2 10.1 10.0\n10.2 9.9 10.05\n");
}
std::string with_sorbing_erosion() {
  write_file("c.idx", pluvo_test::strip_map("1"));
  write_file("c.cmt", pluvo_test::contaminant_table(5.0, {"0 0 0.02 0 0 0 0 0"},
                                                    pluvo_test::erosion_table_blocks("\"Land\""), 50.0));
  return with_channels() + "MAPPING_TABLE c.cmt\nOV_CON_TRANS\nSOIL_EROSION 1\nSEDIMENT_CONTAM\nOUTLET_SED_FLUX e.sed\n"
                           "SAND_SIZE 0.062\nWATER_TEMP 20\n";
}

// The nutrients in the rain, carried on the land and in the soil under the redistribution soil,
// whose nutrient clock ticks every fourth soil step.
std::string with_soil_kinetics() { return with_redistribution() + pluvo_test::strip_soil_nutrients(); }

// Overland boundaries and a pump on the tight soil: the lower row's last cell lets water out down
// a 2 % slope, its first cell is held at a stage 1 cm below its ground, and the middle cell is
// pumped out by a depth-discharge curve.
std::string with_boundaries_and_pump() {
  write_file("b.idx", std::string(pluvo_test::strip_header()) + "3 3 3\n2 3 1\n");
  write_file("b.cmt", "PLUVO_INDEX_MAP_TABLES\nINDEX_MAP b.idx Boundaries\nOVERLAND_BOUNDARY Boundaries\nNUM_IDS 3\n"
                      "id type value\n" + pluvo_test::table_row(1, "1 0.02") + pluvo_test::table_row(2, "2 10.19") +
                          pluvo_test::table_row(3, "0 0"));
  write_file("es.txt", "PLUVO_ES\ndrain\n0 0\n0.001 0.0002\n1 0.01\nEND_ES\n");
  write_file("pumps.txt", "2 2 ELEV drain\n");
  return tight_soil() + "MAPPING_TABLE b.cmt\nOV_BOUNDARY\nELEV_SERIES_FILE es.txt\nOV_PUMP pumps.txt\n";
}

// The channels with a storm sewer under the lower row and a drain from its last cell.
std::string with_sewer_and_drain() { return with_channels() + pluvo_test::strip_sewer_and_drain(); }

// The snow of the NWSRFS melt model, on the tight soil.
std::string snow_cards() {
  return tight_soil() + "NWSRFS_SNOW\nNWSRFS_MF_MAX 1.2\nNWSRFS_MF_MIN 1.2\nSNOW_PXTEMP 0.5\n";
}
// The second storm falls as snow on a freezing 2 June; the third rains on the pack as it melts.
std::string with_snowfall_between_storms() {
  std::istringstream weather(pluvo_test::june_weather(4));
  std::string text, line;
  while (std::getline(weather, line)) {
    std::istringstream fields(line);
    std::vector<std::string> f((std::istream_iterator<std::string>(fields)), std::istream_iterator<std::string>());
    if (f[1] == "6" && f[2] == "2") f[8] = "20";  // deg F
    for (const std::string& x : f) text += x + " ";
    text += "\n";
  }
  write_file("met.kal", text);
  return snow_cards();
}
// The same with the gauge's snowfall corrected by 1.1: the added water is precipitation. The pack
// takes the third storm's rain with the correction too, so two of the three storms count 1.1 times.
std::string with_corrected_snowfall() { return with_snowfall_between_storms() + "NWSRFS_SCF 1.1\n"; }
// A run that starts under 20 cm of snow water, which melts through the three storms.
std::string with_initial_snow() { return snow_cards() + "INIT_SWE_DEPTH 0.2\n"; }

// A water term of the books: its event figure, the run's total it is part of, and its line in a
// dry spell's block of the summary.
struct water_term {
  const char* name;
  double (*event)(const pluvo::model_state&);
  double (*total)(const pluvo::model_state&);
  const char* spell_line;
};

// The exchange the streams made since the aquifer's last step belongs to the time it happened.
pluvo::aquifer_exchange unbooked(const pluvo::model_state& m) { return pluvo::pending_aquifer_exchange(m); }

const water_term water_terms[] = {
    {"discharge", [](const pluvo::model_state& m) { return m.event_discharge_volume; }, pluvo::run_discharge_volume,
     "Volume of discharge="},
    {"interception", [](const pluvo::model_state& m) { return m.intercepted_volume_event; },
     [](const pluvo::model_state& m) { return m.intercepted_volume; }, "Volume of interception="},
    // The run's precipitation is what passed the canopy; the canopy's share is interception's.
    {"rain", [](const pluvo::model_state& m) { return m.rain_to_overland_volume + m.lakes.precip_to_lake_volume; },
     [](const pluvo::model_state& m) { return m.rain_volume_total; }, "Volume of precip="},
    {"infiltration", [](const pluvo::model_state& m) { return m.infiltrated_volume; },
     [](const pluvo::model_state& m) { return m.infil_volume_total; }, "Volume of infiltration="},
    {"direct evaporation", [](const pluvo::model_state& m) { return m.direct_evap_volume_event; },
     [](const pluvo::model_state& m) { return m.direct_evap_volume_total; }, "Volume of direct evaporation="},
    {"exfiltration", [](const pluvo::model_state& m) { return m.exfiltrated_volume; },
     [](const pluvo::model_state& m) { return m.exfiltrated_volume_total; }, "Volume of exfiltration="},
    {"gw to river", [](const pluvo::model_state& m) { return m.gw_to_chan_volume; },
     [](const pluvo::model_state& m) { return m.gw_to_river_total + unbooked(m).gw_to_chan; }, "Flux from gw to river="},
    {"river to gw", [](const pluvo::model_state& m) { return m.chan_to_gw_volume; },
     [](const pluvo::model_state& m) { return m.river_to_gw_total + unbooked(m).chan_to_gw; }, "Flux from river to gw="},
    {"lateral inflow", [](const pluvo::model_state& m) { return m.chan_lat_in_volume - m.chan_lat_in_start; },
     [](const pluvo::model_state& m) { return m.chan_lat_in_volume; }, "Lateral inflow into channels="},
    {"specified head out", [](const pluvo::model_state& m) { return m.overland.ov_head_bound_loss_event; },
     [](const pluvo::model_state& m) { return m.overland.ov_head_bound_loss; }, "Volume overland lost to specified head boundary:"},
    {"specified slope out", [](const pluvo::model_state& m) { return m.overland.ov_slope_bound_loss_event; },
     [](const pluvo::model_state& m) { return m.overland.ov_slope_bound_loss; },
     "Volume overland lost to specified slope boundary:"},
    {"pumped", [](const pluvo::model_state& m) { return m.overland.ov_discharge_bound_loss_event; },
     [](const pluvo::model_state& m) { return m.overland.ov_discharge_bound_loss; },
     "Volume overland lost from specified discharge boundary:"},
    {"overland to drains", [](const pluvo::model_state& m) { return m.ov_to_superlink_volume + m.ov_to_drain_volume; },
     [](const pluvo::model_state& m) { return m.ov_to_superlink_total + m.ov_to_drain_total; },
     "Volume of overland to subsurface drains"},
    {"drains to overland", [](const pluvo::model_state& m) { return m.superlink_to_ov_volume + m.drain_to_ov_volume; },
     [](const pluvo::model_state& m) { return m.superlink_to_ov_total + m.drain_to_ov_total; },
     "Volume of subsurface drains to overland"},
    {"drains to channels",
     [](const pluvo::model_state& m) { return m.superlink_to_chan_volume + m.drain_to_chan_volume; },
     [](const pluvo::model_state& m) { return m.superlink_to_chan_total + m.drain_to_chan_total; },
     "Volume of subsurface drains to channels"},
};
constexpr size_t water_term_count = sizeof water_terms / sizeof water_terms[0];

std::vector<double> water_totals(const pluvo::model_state& m) {
  std::vector<double> v;
  for (const water_term& t : water_terms) v.push_back(t.total(m));
  return v;
}

// The discharge of each event and the channel sediment books of each event at its end, and the
// run's, read from the record at full precision (the summary prints them to 0.1 and 1e-8 m3).
struct event_books {
  // The run's water totals at each event's start and end and at the run's end, each event's
  // figures, its initial channel volume against the channels' water as it starts, the water the
  // pipes gained and did not give or hold in it, and its direct evaporation as the balance takes it.
  std::vector<std::vector<double>> at_start, at_end, figures;
  double run_initial_snow = 0.0;  // m3
  std::vector<double> at_run_end, chan_initial, chan_held, pipe_residual, balance_evaporation;
  void watch_water(const pluvo::model_state& m, bool started, bool closed) {
    if (started && std::fabs(m.cur_julian - m.event_start) < m.time_tolerance) {
      at_start.push_back(water_totals(m));
      chan_initial.push_back(m.event_chan_volume_initial);
      chan_held.push_back(m.channel_routing->routes_network ? pluvo::channel_stored_volume(m) : 0.0);
    }
    if (!closed) return;
    at_end.push_back(water_totals(m));
    std::vector<double> f;
    for (const water_term& t : water_terms) f.push_back(t.event(m));
    figures.push_back(f);
    pipe_residual.push_back(m.superlink_initial_volume + m.ov_to_superlink_volume + m.gw_to_tile_volume +
                            m.drain_to_superlink_volume - m.superlink_to_ov_volume - m.superlink_to_chan_volume -
                            m.superlink_volume);
    balance_evaporation.push_back(m.sacramento_flag || !m.infiltration->evaporates_from_surface ? m.direct_evap_volume_event
                                                                       : m.evap_volume_event);
  }

  struct event {
    double start_held, in, out, end_held;
  };
  std::vector<event> events;
  double run_in = 0.0, run_out = 0.0, run_held = 0.0;
  std::vector<double> discharge;  // each event's, m3
  double run_discharge = 0.0;
  // Each event's rain, infiltration and direct evaporation, m3, and the run's.
  std::vector<double> rain, infiltration, evaporation;
  double run_rain = 0.0, run_infiltration = 0.0, run_evaporation = 0.0;
  // The cells' cumulative erosion (all classes) and the erosion not yet kept, m3; what each event
  // start took into the cumulative erosion, and whether it took all there was.
  double kept = 0.0, pending = 0.0, worst_keep = 0.0;
  std::vector<double> kept_at_start;
  // Tracer in the cells' pools and given to the soil (g), as the last phase left it; the
  // largest change an event start made to it, and the most it gave the soil.
  double tracer = NAN, worst_move = 0.0, most_settled = 0.0;
  int done = 0;

  void watch_erosion(const pluvo::model_state& m, bool starting) {
    const auto& s = *m.ov_sed;
    const int slots = s.num_sed_classes + 1;
    const double now_kept = cell_class_sum(s.ov_qsvol, m.cell_count, slots);
    const double now_pending = cell_class_sum(s.ov_sed_vol_eroded, m.cell_count, slots);
    if (starting && now_kept != kept) {
      kept_at_start.push_back(now_kept - kept);
      worst_keep = std::max(worst_keep, std::fabs(now_kept - kept - pending));
    }
    kept = now_kept;
    pending = now_pending;
  }

  void watch_tracer(const pluvo::model_state& m, bool starting) {
    const size_t cells = size_t(m.cell_count) + 1;
    double pool = 0.0, soil = 0.0;
    for (size_t j = 1; j < cells; ++j) {
      pool += m.ov_total_con_mass[cells + j];
      soil += m.ov_sed_con_soil_exchange[cells + j];
    }
    if (starting && !std::isnan(tracer)) {
      worst_move = std::max(worst_move, std::fabs(pool + soil - tracer));
      most_settled = std::max(most_settled, m.ov_sed_con_soil_exchange[cells] - settled_before);
    }
    tracer = pool + soil;
    settled_before = m.ov_sed_con_soil_exchange[cells];
  }
  double settled_before = 0.0;
  std::string previous;

  // The soil steps and the soil nutrient clock's ticks, seen after the soil step.
  struct soil_step {
    double julian, dt_s;
    int event;
    bool tick;
    double tick_dt_s;
  };
  std::vector<soil_step> soil_steps;
  double soil_last = NAN, tick_next = NAN;
  void watch_kinetics(const pluvo::model_state& m) {
    if (m.soil_wq_last_time == soil_last) return;
    const bool tick = m.soil_wq_next_time != tick_next;  // a kinetics tick sets the next one
    soil_steps.push_back({m.soil_wq_last_time, (m.soil_wq_last_time - soil_last) * 86400.0, m.events_done, tick,
                          tick ? m.ov_tvx_dt : NAN});
    soil_last = m.soil_wq_last_time;
    tick_next = m.soil_wq_next_time;
  }

  void watch(bool sediment, bool sorbing, bool kinetics) {
    pluvo::set_phase_observer([this, sediment, sorbing, kinetics](const char* phase, int value, pluvo::model_state& m) {
      const std::string name = phase;
      if (name == "run_analyzers" && value == 16) {
        at_run_end = water_totals(m);
        run_initial_snow = m.snow_volume_initial_run;
      }
      if (kinetics && name == "apply_overland_sources_sinks") watch_kinetics(m);
      // An event still open when the next storm begins is closed as that storm is read: its
      // books are whole until the event start that follows.
      const bool closed = m.events_done != done && (name == "compute_nutrient_totals" || name == "begin_event");
      watch_water(m, previous == "begin_event", closed);
      if (closed) {
        done = m.events_done;
        discharge.push_back(m.event_discharge_volume);
        rain.push_back(m.rain_to_overland_volume + m.intercepted_volume_event + m.lakes.precip_to_lake_volume);
        infiltration.push_back(m.infiltrated_volume);
        evaporation.push_back(m.direct_evap_volume_event);
      }
      run_discharge = pluvo::run_discharge_volume(m);
      run_rain = m.rain_volume_total;
      run_infiltration = m.infil_volume_total;
      run_evaporation = m.direct_evap_volume_total;
      // The observer sees each phase before it runs: what the event start did shows at the next.
      const bool started = previous == "begin_event";
      previous = name;
      if (m.ov_sed && m.ov_sed->ov_qsvol.size() == m.ov_sed->ov_sed_vol_eroded.size()) watch_erosion(m, started);
      if (sorbing && m.ov_total_con_mass.size() >= 2 * (size_t(m.cell_count) + 1) &&
          m.ov_sed_con_soil_exchange.size() == m.ov_total_con_mass.size())
        watch_tracer(m, started);
      if (!sediment) return;
      // Read as the event has closed its books, before the dry spell's open.
      if (m.events_done > int(events.size()) && std::string(phase) == "open_dry_spell_books") {
        events.push_back({m.init_chan_sand_volume + m.init_wash_load_volume, m.event_sand_to_chan + m.event_sed_to_chan[0],
                          m.event_sand_out + m.event_wash_out,
                          pluvo::channel_sand_volume(m) + pluvo::channel_wash_volume(m)});
      }
      run_in = m.sand_to_chan_total + (m.ov_to_chan_sed_total.empty() ? 0.0 : m.ov_to_chan_sed_total[0]);
      run_out = m.sand_out_total + m.wash_out_total;
      run_held = pluvo::channel_sand_volume(m) + pluvo::channel_wash_volume(m);
    });
  }
};

// Each event's water figures are what moved in it: the change of the run's total across the event.
// What moved before the first event, between two events and after the last is the dry spells',
// printed in their blocks; the events and the spells add up to the run's totals.
void expect_water_windows(const event_books& b, const std::string& sum, double scale) {
  ASSERT_EQ(b.at_start.size(), 3u);
  ASSERT_EQ(b.at_end.size(), 3u);
  ASSERT_EQ(b.at_run_end.size(), water_term_count);
  for (size_t k = 0; k < water_term_count; ++k) {
    const water_term& t = water_terms[k];
    SCOPED_TRACE(t.name);
    const double tolerance = 1e-9 * std::max(scale, std::fabs(b.at_run_end[k]));
    double spells[4] = {b.at_start[0][k], 0.0, 0.0, b.at_run_end[k] - b.at_end[2][k]};
    double books = spells[0] + spells[3];
    for (size_t e = 0; e < 3; ++e) {
      EXPECT_NEAR(b.figures[e][k], b.at_end[e][k] - b.at_start[e][k], tolerance) << "event " << e + 1;
      books += b.figures[e][k];
      if (e > 0) books += spells[e] = b.at_start[e][k] - b.at_end[e - 1][k];
    }
    EXPECT_NEAR(books, b.at_run_end[k], tolerance);
    // The spells' blocks and the events' alternate, the run's total line (where it has the same
    // text) after them: each event's block holds what moved in it.
    const auto printed = numbers_after(sum, t.spell_line);
    if (printed.empty()) continue;
    ASSERT_GE(printed.size(), 7u) << sum;
    for (size_t s = 0; s < 4; ++s) EXPECT_NEAR(printed[2 * s], spells[s], 0.006) << "spell " << s << "\n" << sum;
    for (size_t e = 0; e < 3; ++e)
      EXPECT_NEAR(printed[2 * e + 1], b.at_end[e][k] - b.at_start[e][k], 0.006) << "event " << e + 1 << "\n" << sum;
  }
  for (const char* heading : {"\nBefore event 1\n", "\nBetween events 1 and 2\n", "\nBetween events 2 and 3\n",
                              "\nAfter event 3\n"})
    EXPECT_NE(sum.find(heading), std::string::npos) << heading;
  for (size_t e = 0; e < 3; ++e) {
    // The event starts with the water its channels hold, and the pipes keep what they took.
    EXPECT_NEAR(b.chan_initial[e], b.chan_held[e], 1e-9 * scale) << e;
    EXPECT_NEAR(b.pipe_residual[e], 0.0, 1e-6 * scale) << e;
  }
  const auto evaporation = numbers_after(sum, "volume of direct evaporation:");
  ASSERT_EQ(evaporation.size(), 3u);
  for (size_t e = 0; e < 3; ++e) EXPECT_NEAR(evaporation[e], b.balance_evaporation[e], 0.051) << e;
  // The rain of a later storm may find water on the ground; it never began before its event.
  for (double t : numbers_after(sum, "elapsed time when rain began:")) EXPECT_GE(t, 0.0) << sum;
  for (double e : numbers_after(sum, "Simple soil moisture mass balance =")) EXPECT_NEAR(e, 0.0, 1e-6) << sum;
}

// The sediment the channels hold at an event's end and no longer hold at the next event's start
// left through the outlet between the events: booked to the run, in no event.
void expect_sediment_books_add_up(const event_books& b) {
  ASSERT_EQ(b.events.size(), 3u);
  double in = 0.0, out = 0.0;
  for (size_t e = 0; e < b.events.size(); ++e) {
    const auto& v = b.events[e];
    EXPECT_GT(v.in, 0.0) << e;
    EXPECT_NEAR(v.start_held + v.in, v.out + v.end_held, 1e-6 * v.in) << e;
    in += v.in;
    out += v.out;
    if (e + 1 < b.events.size()) out += v.end_held - b.events[e + 1].start_held;
  }
  EXPECT_NEAR(in, b.run_in, 1e-6 * b.run_in);
  EXPECT_NEAR(out, b.run_out, 1e-6 * b.run_in);
  EXPECT_NEAR(b.events.back().end_held, b.run_held, 1e-6 * b.run_in);
}

// The soil nutrient clock ticks every factor soil steps through the run, across the events' ends
// and starts; where the soil step changed length (hourly before the first storm, each minute in
// it) it may tick sooner, never later. Each tick keeps the soil step's interval. It ticks within
// each storm, and the soil's books and the watershed's for every nutrient close in each event and
// over the run.
void expect_kinetics_clock(const event_books& b, int factor, const std::string& sum) {
  ASSERT_GT(b.soil_steps.size(), 100u);
  ASSERT_TRUE(b.soil_steps[0].tick);
  size_t last = 0, irregular = 0, regular = 0;
  for (size_t k = 1; k < b.soil_steps.size(); ++k) {
    const auto& s = b.soil_steps[k];
    if (!s.tick) continue;
    EXPECT_NEAR(s.tick_dt_s, s.dt_s, 1e-6) << k;
    bool steady = last > 0;
    for (size_t j = last + 1; j <= k; ++j) steady = steady && std::fabs(b.soil_steps[j].dt_s - b.soil_steps[last].dt_s) < 1e-3;
    const size_t gap = k - last;
    if (steady) {
      EXPECT_EQ(gap, size_t(factor)) << "soil step " << k << " at " << s.julian;
      ++regular;
    } else {
      EXPECT_GE(gap, 1u) << k;
      EXPECT_LE(gap, size_t(factor)) << "soil step " << k << " at " << s.julian;
      ++irregular;
    }
    last = k;
  }
  EXPECT_GT(regular, 100u);
  EXPECT_LE(irregular, 3u);
  // The storms: 1 June 10:00, 2 June 14:00 and 3 June 9:00, twenty minutes each.
  for (const double start : {pluvo::julian_date(2020, 6, 1, 10, 0, 0.0), pluvo::julian_date(2020, 6, 2, 14, 0, 0.0),
                             pluvo::julian_date(2020, 6, 3, 9, 0, 0.0)}) {
    int ticks = 0;
    for (const auto& s : b.soil_steps) ticks += s.tick && s.julian > start && s.julian < start + 20.0 / 1440.0;
    EXPECT_GE(ticks, 20 / factor - 1) << start;
  }
  // The soil's books and the land's, each event's (printed to 1e-4 %) and the run's, with the
  // watershed's: a nutrient's water soaks into the soil pool that the book of another holds.
  const auto events = pluvo_test::event_balance_errors(sum);
  EXPECT_GE(events.size(), 3u * 13u) << sum;
  for (double e : events) EXPECT_NEAR(e, 0.0, 1e-4) << sum;
  const auto soil = numbers_after(sum, "Soil mass balance error  ");
  EXPECT_GE(soil.size(), 13u) << sum;
  for (double e : soil) EXPECT_NEAR(e, 0.0, 1e-4) << sum;
  const auto run = pluvo_test::run_balance_errors(sum);
  EXPECT_GE(run.size(), 2u * 9u) << sum;
  for (double e : run) EXPECT_NEAR(e, 0.0, 1e-4) << sum;
  // The rain brings every nutrient: the books move mass.
  EXPECT_GT(pluvo_test::number_after(sum, "Soil Constituent Transport Summary for Nitrate (NO3-) \n\n"
                                          "Initial Mass in Soil Column             0.13 \n"
                                          "Final Mass in Soil Column     "),
            0.13)
      << sum;
}

// The whole basin closes in every window: the three events, the four dry spells around them and
// the run (its block last), each to 0.01 % of the water that moved in it, and the windows' errors
// add up to the run's (each printed to 0.005 m3).
void expect_whole_system_closes(const std::string& sum) {
  const auto errors = numbers_after(sum, "Whole-system balance error (m3)=");
  ASSERT_EQ(errors.size(), 8u) << sum;
  double windows = 0.0;
  for (size_t k = 0; k + 1 < errors.size(); ++k) windows += errors[k];
  EXPECT_NEAR(windows, errors.back(), 0.04) << sum;
  const auto percents = numbers_after(sum, "Whole-system balance error=");
  ASSERT_EQ(percents.size(), 8u) << sum;
  for (double e : percents) EXPECT_LE(std::fabs(e), 0.01) << sum;
  EXPECT_EQ(sum.find("does not close"), std::string::npos) << sum;
}

TEST(EventBalance, EveryEventOfThreeStormsClosesItsBooks) {
  const row rows[] = {
      {"overland only", overland_only, false},
      {"interception", with_interception, false},
      {"channels", with_channels, false},
      {"channels and a lake", with_lake, false},
      {"slope and fixed-stage boundaries with a pump", with_boundaries_and_pump, false},
      {"a storm sewer and a drain", with_sewer_and_drain, false},
      {"INF_REDIST", with_redistribution, false},
      {"layered soil", with_layered_soil, false},
      {"INF_RICHARDS", with_richards, false},
      {"SACRAMENTO", with_sacramento, false},
      {"groundwater and stream-aquifer exchange", with_aquifer, false},
      {"erosion and channel sediment", with_erosion, true},
      {"erosion with a sorbing tracer", with_sorbing_erosion, true, false, 108.0, true, dig_pit, 0, "TIMESTEP 5\n"},
      {"snowfall between storms", with_snowfall_between_storms, false, true},
      {"NWSRFS_SCF 1.1", with_corrected_snowfall, false, true, 36.0 * (1.0 + 2.0 * 1.1)},
      {"INIT_SWE_DEPTH", with_initial_snow, false, true},
      {"SOIL_KINETICS_TIMESTEP_FACTOR 4", with_soil_kinetics, false, false, 108.0, false, nullptr, 4},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    pluvo_test::scratch_dir dir;
    pluvo_test::write_long_term_inputs(4);
    write_file("storms.gag", pluvo_test::three_storms());
    event_books books;
    books.watch(r.sediment, r.sorbing, r.kinetics_factor > 0);
    std::string cards = pluvo_test::long_term_cards(r.cards());
    if (r.timestep) cards = pluvo_test::with_card(cards, "TIMESTEP 60\n", r.timestep);
    const auto run = pluvo_test::run_strip_cards(cards, r.edit_inputs);
    ASSERT_FALSE(run.stopped) << run.out;
    const std::string sum = pluvo_test::read_file("w.sum");
    const auto errors = numbers_after(sum, "mass conservation error:");
    ASSERT_EQ(errors.size(), 3u) << r.name;
    for (double e : errors) EXPECT_NEAR(e, 0.0, 1e-6) << r.name;
    EXPECT_NEAR(pluvo_test::number_after(sum, "Overall mass balance error ="), 0.0, 1e-6) << r.name << "\n" << sum;
    // The Richards columns' own books close in every event too (printed to 1e-4 %).
    for (double e : numbers_after(sum, "Richard equation mass balance error")) EXPECT_NEAR(e, 0.0, 1e-4) << r.name;
    // Each event's figures are its own: printed to 0.1 m3, three events add up to the run's.
    // The summary names no map the project did not ask for.
    EXPECT_EQ(sum.find("maps were"), std::string::npos) << r.name;
    EXPECT_EQ(sum.find("maps of:"), std::string::npos) << r.name;
    // Each event's figures are what moved in it; the dry spells hold the rest of the run's.
    ASSERT_EQ(books.discharge.size(), 3u);
    EXPECT_GT(books.run_discharge, 30.0) << r.name;
    expect_water_windows(books, sum, books.run_rain);
    // Every water line of the windows adds up to the run's own.
    pluvo_test::expect_windows_add_up(sum, books.run_initial_snow);
    expect_whole_system_closes(sum);
    // The run's stores are the lines its totals list, the snow it starts under among them.
    pluvo_test::expect_run_books_close_by_hand(sum);
    // The events' rain is what fell on the land (the canopy's share with it) and on the lakes.
    const double run_rain = pluvo_test::number_after(sum, "Total amount of precip=") +
                            pluvo_test::number_after(sum, "Total amount of interception=");
    EXPECT_NEAR(sum_of(numbers_after(sum, "volume of rainfall to overland:")) +
                    sum_of(numbers_after(sum, "volume precip to lake:")),
                run_rain, 0.16)
        << r.name;
    EXPECT_NEAR(run_rain, r.precip, 0.011) << r.name;
    if (r.snow) {
      // The events carry a pack: one of them ends under snow.
      const auto snow = numbers_after(sum, "final volume of snow (cu. m):");
      ASSERT_EQ(snow.size(), 3u) << r.name;
      EXPECT_GT(*std::max_element(snow.begin(), snow.end()), 1.0) << sum;
    }
    if (r.sediment) {
      const auto sed = numbers_after(sum, "Overall channel sediment mass cons. error:");
      EXPECT_GE(sed.size(), 3u) << r.name;
      for (double e : sed) EXPECT_NEAR(e, 0.0, 1e-4) << r.name;
      for (const char* k : {"1", "2", "3"}) {
        const auto overland = numbers_after(sum, std::string("Mass balance error for sediment ") + k);
        EXPECT_GE(overland.size(), 3u);
        for (double e : overland) EXPECT_NEAR(e, 0.0, 1e-4) << k;
        // The overland block of an event is a running total of the run: it grows from event
        // to event, and the last event's is the run's.
        const auto eroded = numbers_after(sum, std::string("Total sediment ") + k + " eroded from surface:");
        ASSERT_EQ(eroded.size(), 4u) << k;
        EXPECT_GT(eroded[1], eroded[0]) << k << "\n" << sum;
        EXPECT_GT(eroded[2], eroded[1]) << k;
        EXPECT_EQ(eroded[3], eroded[2]) << k;
      }
      expect_sediment_books_add_up(books);
      // Each event start keeps the erosion booked since the last one in the cells' cumulative
      // erosion: after the run it holds the first two events' erosion, the last event's is booked.
      // (The sorbing tracer's steps keep it as they take it up.)
      EXPECT_LT(books.worst_keep, 1e-12 * books.kept) << r.name;
      EXPECT_GT(books.kept, 0.0) << r.name;
      if (!r.sorbing) {
        ASSERT_EQ(books.kept_at_start.size(), 2u) << r.name;
        EXPECT_GT(books.kept_at_start[0], 0.0) << r.name;
        EXPECT_GT(books.kept_at_start[1], 0.0) << r.name;
        EXPECT_NEAR(books.kept, books.kept_at_start[0] + books.kept_at_start[1], 1e-12 * books.kept) << r.name;
        EXPECT_GT(books.pending, 0.0) << r.name;
      }
    }
    if (r.kinetics_factor > 0) expect_kinetics_clock(books, r.kinetics_factor, sum);
    if (r.sorbing) {
      // The suspended sediment settles between events: the tracer sorbed to it goes to the soil,
      // and none is made or lost on the way. (The pit holds the tracer; its mud has settled by
      // the time each storm ends, so what moves at the event starts is the sediment's residue.)
      EXPECT_GT(books.tracer, 10.0) << r.name;
      EXPECT_GE(books.most_settled, 0.0) << r.name;
      EXPECT_LT(books.worst_move, 1e-9 * books.tracer) << r.name;
      // Every event's tracer balance on the land closes, and every dry spell's around them, and so
      // do the run's: the land's and the whole watershed's, across the settling between the
      // storms. The streams carry no tracer: what the land gives them has left the watershed.
      const auto events = pluvo_test::event_balance_errors(sum);
      EXPECT_EQ(events.size(), 7u) << sum;
      for (double e : events) EXPECT_NEAR(e, 0.0, 1e-4) << sum;
      const auto run_errors = pluvo_test::run_balance_errors(sum);
      EXPECT_EQ(run_errors.size(), 2u) << sum;
      for (double e : run_errors) EXPECT_NEAR(e, 0.0, 1e-4) << sum;
    }
  }
}

// Three equal storms under a canopy that holds 2 mm and 0.3 of the rain beyond: each storm meets
// an empty store, so each canopy takes the same, its store filled (2 mm over the strip's 600 m2,
// 1.2 m3) and 0.3 of the rest; a canopy still full would take only the 0.3.
TEST(EventBalance, EachStormMeetsAnEmptyCanopy) {
  pluvo_test::scratch_dir dir;
  pluvo_test::write_long_term_inputs(4);
  write_file("storms.gag", pluvo_test::three_storms());
  const auto run = pluvo_test::run_strip_cards(pluvo_test::long_term_cards(with_interception()));
  ASSERT_FALSE(run.stopped) << run.out;
  const std::string sum = pluvo_test::read_file("w.sum");
  const auto held = numbers_after(sum, "volume of interception:");
  const auto rain = numbers_after(sum, "volume of rainfall to overland:");
  ASSERT_EQ(held.size(), 3u) << sum;
  ASSERT_EQ(rain.size(), 3u) << sum;
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(held[k], 1.2 + 0.3 * (rain[k] - 1.2), 0.06) << sum;
  }
  // What the canopy took is the run's interception, outside the precipitation that reached the land.
  EXPECT_NEAR(held[0] + held[1] + held[2], pluvo_test::number_after(sum, "Total amount of interception="), 0.2);
  expect_whole_system_closes(sum);
}

// Aquifers whose windows close by hand: one that is pumped, leaks to the deep ground and takes
// water across its head boundary, and one under Richards columns that the water table moves
// through, handing the aquifer their water ("Sat/unsat. volume (into gw)=", apart from what left
// the columns' bottoms). Every window's whole-system lines are the sums of its printed lines, and
// its change of the aquifer's water adds up over the windows to the run's.
std::string pumped_aquifer() {
  write_file("gwb.map", std::string(pluvo_test::strip_header()) + "4 4 4\n1 6 1\n");
  write_file("flux.txt", "1\n2 2 10\n");
  return with_aquifer() + "GW_FLUXBOUNDTABLE flux.txt\nGW_LEAKAGE_RATE 0.05\n";
}
std::string richards_over_aquifer() { return pluvo_test::soil_over_aquifer(false, 0.45, 0.44, 2.0, 0.45, 600); }

TEST(EventBalance, AnAquifersWindowsCloseByHand) {
  const struct {
    const char* name;
    std::string (*cards)();
    bool pumped;  // pumped, leaking and bounded; else its table moves through a soil profile
  } rows[] = {
      {"a pumped, leaking, bounded aquifer", pumped_aquifer, true},
      {"Richards columns over an aquifer", richards_over_aquifer, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    pluvo_test::scratch_dir dir;
    pluvo_test::write_long_term_inputs(4);
    write_file("storms.gag", pluvo_test::three_storms());
    const auto run = pluvo_test::run_strip_cards(pluvo_test::long_term_cards(r.cards()));
    ASSERT_FALSE(run.stopped) << run.out;
    const std::string sum = pluvo_test::read_file("w.sum");
    const pluvo_test::window_lines w = pluvo_test::window_sums(sum);
    const auto in = numbers_after(sum, "Whole-system inflow=");
    const auto out = numbers_after(sum, "Whole-system outflow=");
    const auto start = numbers_after(sum, "Whole-system stores at start=");
    const auto end = numbers_after(sum, "Whole-system stores at end=");
    // The windows in order, then the run's own block.
    ASSERT_EQ(w.windows.size(), 7u) << sum;
    ASSERT_EQ(in.size(), 8u) << sum;
    double pumped = 0.0, leaked = 0.0, across = 0.0;
    for (size_t k = 0; k < w.windows.size(); ++k) {
      SCOPED_TRACE(w.windows[k].first);
      const auto& l = w.windows[k].second;
      for (const char* label : {"Flux of gw across bounds", "Leakage to deep aquifer", "Pumping from groundwater",
                                "Change of volume in groundwater"})
        ASSERT_EQ(l.count(label), 1u) << label << "\n" << sum;
      ASSERT_EQ(l.count("Sat/unsat. volume (into gw)"), r.pumped ? 0u : 1u) << sum;
      const double handed = r.pumped ? 0.0 : l.at("Sat/unsat. volume (into gw)");
      EXPECT_NEAR(in[k], l.at("Volume of precip") + l.at("Flux of gw across bounds"), 0.03) << sum;
      EXPECT_NEAR(out[k],
                  l.at("Volume of evaporation") + l.at("Volume of discharge") + l.at("Leakage to deep aquifer") +
                      l.at("Pumping from groundwater") + l.at("Downward flux from unsaturated zone") -
                      l.at("Recharge inputs to groundwater") - handed,
                  0.05)
          << sum;
      EXPECT_NEAR(end[k] - start[k], in[k] - out[k], 0.05) << sum;
      pumped += l.at("Pumping from groundwater");
      leaked += l.at("Leakage to deep aquifer");
      across += l.at("Flux of gw across bounds");
    }
    if (r.pumped) {
      EXPECT_GT(pumped, 1.0) << sum;
      EXPECT_GT(leaked, 0.0) << sum;
    } else {
      // The table moved through the columns: the handover is a line of its own.
      EXPECT_GT(w.sums.at("Sat/unsat. volume (into gw)"), 1.0) << sum;
    }
    EXPECT_NEAR(pumped, pluvo_test::number_after(sum, "Total pumping from groundwater="), 0.05);
    EXPECT_NEAR(leaked, pluvo_test::number_after(sum, "Leakage to deep aquifer+"), 0.05);
    EXPECT_NEAR(across, pluvo_test::number_after(sum, "Total flux of gw across bounds="), 0.05);
    EXPECT_NEAR(w.sums.at("Change of volume in groundwater"),
                pluvo_test::number_after(sum, "Final volume in groundwater=") -
                    pluvo_test::number_after(sum, "Initial volume in groundwater="),
                0.05)
        << sum;
    pluvo_test::expect_windows_add_up(sum);
    expect_whole_system_closes(sum);
  }
}

// SOIL_EROSION 11 carries the sand, silt and clay classes as constituents 1..3, ahead of the
// table's tracer (constituent 4, in the rain at 5 g/m3). A channel point input brings the classes
// in at concentrations 1 : 10 : 20 (doubled from the second storm): nothing decays or sorbs, so
// every channel figure of the classes keeps that ratio. Each event's balances and the run's close.
// Each family fills its own terms of the whole-system balance and no other's: at every step of
// three storms through channels and a lake, boundaries and a pump, a sewer, the aquifer, the
// Sacramento zones and snow, no term of the start, the present or the end is filled by two
// entries, so the order the run lists them in is no part of the figures.
TEST(EventBalance, EachFamilyFillsOnlyItsOwnBalanceTerms) {
  constexpr size_t n = sizeof(pluvo::basin_terms) / sizeof(double);
  using figures = std::array<double, n>;
  const row rows[] = {
      {"channels and a lake", with_lake, false},
      {"slope and fixed-stage boundaries with a pump", with_boundaries_and_pump, false},
      {"a storm sewer and a drain", with_sewer_and_drain, false},
      {"SACRAMENTO", with_sacramento, false},
      {"groundwater and stream-aquifer exchange", with_aquifer, false},
      {"snowfall between storms", with_snowfall_between_storms, false, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    pluvo_test::scratch_dir dir;
    pluvo_test::write_long_term_inputs(4);
    write_file("storms.gag", pluvo_test::three_storms());
    size_t steps = 0, owners = 0, filled = 0, shared = 0;
    pluvo::set_phase_observer([&](const char* phase, int, pluvo::model_state& m) {
      if (std::string(phase) != "write_time_series") return;
      ++steps;
      owners = m.basin_owners.size();
      for (const auto at : {pluvo::basin_moment::start, pluvo::basin_moment::now, pluvo::basin_moment::end}) {
        std::array<int, n> fillers{};
        for (const pluvo::basin_books_entry* owner : m.basin_owners) {
          pluvo::basin_terms t;
          owner->add(m, at, t);
          const figures f = std::bit_cast<figures>(t);
          for (size_t k = 0; k < n; ++k) fillers[k] += f[k] != 0.0;
        }
        for (const int c : fillers) {
          filled += c > 0;
          shared += c > 1;
        }
      }
    });
    const auto run = pluvo_test::run_strip_cards(pluvo_test::long_term_cards(r.cards()), r.edit_inputs);
    ASSERT_FALSE(run.stopped) << run.out;
    EXPECT_GT(steps, 0u);
    EXPECT_EQ(owners, 5u);
    EXPECT_GT(filled, 0u);
    EXPECT_EQ(shared, 0u);
  }
}

TEST(EventBalance, SedimentClassesCarriedAsConstituentsCloseTheirBooks) {
  pluvo_test::scratch_dir dir;
  pluvo_test::write_long_term_inputs(4);
  write_file("storms.gag", pluvo_test::three_storms());
  write_file("c.idx", pluvo_test::strip_map("1"));
  write_file("c.cmt", pluvo_test::contaminant_table(5.0, {"0 0 0 0 0 0 0 0"}, pluvo_test::erosion_table_blocks("\"Land\"")));
  write_file("p.dat", "NUMPT 1\nPOINT 2 1 0.01 1 10 20 0\nNRPDS 1\nINPUT 2020 6 2 14 10\n0.02\n 2 20 40 0\n");
  const std::string cards = with_channels() +
                            "MAPPING_TABLE c.cmt\nOV_CON_TRANS\nSOIL_EROSION 11\nOUTLET_SED_FLUX e.sed\n"
                            "SAND_SIZE 0.062\nWATER_TEMP 20\nCHAN_POINT_INPUT p.dat\n";
  constexpr int constituents = 4;
  struct books {
    std::vector<double> overland, channel;  // balance errors, %, per constituent
  };
  std::vector<books> events;
  books run_errors;
  std::vector<pluvo::constituent_terms> run_terms;
  std::vector<double> channel_final;
  int done = 0;
  const auto errors_of = [](const pluvo::model_state& m) {
    books b;
    for (int c = 1; c <= m.num_constituents; ++c) {
      b.overland.push_back(m.OV_MASS_ERROR[c]);
      b.channel.push_back(size_t(c) < m.chan_mass_error.size() ? m.chan_mass_error[size_t(c)] : NAN);
    }
    return b;
  };
  pluvo::set_phase_observer([&](const char* phase, int, pluvo::model_state& m) {
    if (m.events_done != done && std::string(phase) == "compute_nutrient_totals") {
      done = m.events_done;
      events.push_back(errors_of(m));
    }
    if (std::string(phase) != "write_run_summary") return;
    run_errors = errors_of(m);
    run_terms = m.run_constituent_terms;
    channel_final = m.chan_mass_final;
  });
  const auto run = pluvo_test::run_strip_cards(pluvo_test::long_term_cards(cards));
  ASSERT_FALSE(run.stopped) << run.out;
  const std::string sum = pluvo_test::read_file("w.sum");
  const auto water = numbers_after(sum, "mass conservation error:");
  ASSERT_EQ(water.size(), 3u);
  for (double e : water) EXPECT_NEAR(e, 0.0, 1e-6);
  EXPECT_NEAR(pluvo_test::number_after(sum, "Overall mass balance error ="), 0.0, 1e-6);
  // The classes are not eroded on the grid: they travel only as constituents.
  EXPECT_EQ(sum.find("Overland Sediment Summary"), std::string::npos);

  const char* names[constituents] = {"sand.out", "silt.out", "clay.out", "tracer"};
  for (int c = 1; c <= constituents; ++c) {
    const std::string name = names[c - 1];
    // Three events and the four dry spells before, between and after them.
    for (const char* block : {"Overland Contaminant Transport Summary for ", "Channel Contaminant Transport Summary for "})
      EXPECT_EQ(numbers_after(sum, block + name + " \n").size(), 7u) << block << name;
    char line[100];
    std::snprintf(line, sizeof line, "Overland Constituent Transport Summary for Constituent %5d (%s)\n", c,
                  name.c_str());
    EXPECT_NE(sum.find(line), std::string::npos) << line;
  }
  ASSERT_EQ(events.size(), 3u);
  for (const books& b : {events[0], events[1], events[2], run_errors}) {
    ASSERT_EQ(b.overland.size(), size_t(constituents));
    for (int c = 0; c < constituents; ++c) {
      EXPECT_NEAR(b.overland[size_t(c)], 0.0, 1e-4) << names[c];
      EXPECT_NEAR(b.channel[size_t(c)], 0.0, 1e-4) << names[c];
    }
  }
  ASSERT_GT(run_terms.size(), size_t(constituents));
  // The rain's tracer runs off the grid into the streams; the classes come from the point only.
  EXPECT_GT(run_terms[4].chan_from_ov, 0.0);
  const auto& sand = run_terms[1];
  ASSERT_GT(sand.chan_point, 0.0);
  EXPECT_GT(sand.chan_out, 0.5 * sand.chan_point);
  for (int c = 2; c <= 3; ++c) {
    const double ratio = c == 2 ? 10.0 : 20.0;
    const auto& t = run_terms[size_t(c)];
    EXPECT_EQ(t.chan_from_ov, 0.0) << names[c - 1];
    EXPECT_NEAR(t.chan_point, ratio * sand.chan_point, 1e-9 * t.chan_point) << names[c - 1];
    EXPECT_NEAR(t.chan_out, ratio * sand.chan_out, 1e-9 * t.chan_out) << names[c - 1];
    EXPECT_NEAR(channel_final[size_t(c)], ratio * channel_final[1], 1e-9 * t.chan_point) << names[c - 1];
  }
}

// After each event of a long run the basin-averaged soil water is the mean of the cells' water
// contents against their porosity, as the summary prints it.
TEST(EventBalance, RedistributionSoilWaterAfterEachEventIsTheCellsMean) {
  pluvo_test::scratch_dir dir;
  pluvo_test::write_long_term_inputs(4);
  write_file("storms.gag", pluvo_test::three_storms());
  std::vector<double> mean, kept;
  int done = 0;
  pluvo::set_phase_observer([&](const char* phase, int, pluvo::model_state& m) {
    if (std::string(phase) != "compute_nutrient_totals" || m.events_done == done) return;
    done = m.events_done;
    double w = 0.0;
    for (int i = 1; i <= m.cell_count; ++i) w += m.redist_theta[size_t(i)] / m.porosity_cell[size_t(i)];
    mean.push_back(w / m.cell_count);
    kept.push_back(m.final_soil_water);
  });
  const auto run = pluvo_test::run_strip_cards(pluvo_test::long_term_cards(with_redistribution()));
  ASSERT_FALSE(run.stopped) << run.out;
  const auto printed = numbers_after(pluvo_test::read_file("w.sum"), "final basin-averaged soil water content:");
  ASSERT_EQ(mean.size(), 3u);
  ASSERT_EQ(printed.size(), 3u);
  for (size_t e = 0; e < 3; ++e) {
    EXPECT_GT(mean[e], 0.2) << e;
    EXPECT_NEAR(kept[e], mean[e], 1e-12) << e;
    EXPECT_NEAR(printed[e], 100.0 * mean[e], 0.005) << e;
  }
}

// A run that starts with water in its streams books that water as the event's initial channel
// volume: the run's initial channel volume, and the balance closes.
void expect_hotstart_books(const std::string& summary) {
  const double held = pluvo_test::number_after(summary, "Initial volume in channels=");
  EXPECT_GT(held, 1.0) << summary;
  EXPECT_NEAR(pluvo_test::number_after(summary, "initial volume in channels:"), held, 0.06) << summary;
  const auto errors = numbers_after(summary, "mass conservation error:");
  ASSERT_EQ(errors.size(), 1u) << summary;
  EXPECT_NEAR(errors[0], 0.0, 1e-6) << summary;
}

TEST(EventBalance, DemoRerunFromItsOwnChannelHotstartClosesItsBooks) {
  pluvo_test::scratch_dir dir;
  pluvo_test::copy_demo_project("TOT_TIME 150");
  std::string cards = pluvo_test::read_file("demo.prj");
  cards.erase(0, cards.find('\n') + 1);
  ASSERT_FALSE(pluvo_test::run_project_cards(cards + "WRITE_CHAN_HOTSTART hot\n", 1).stopped);
  const double left = pluvo_test::number_after(pluvo_test::read_file("demo.sum"), "final volume in channels (cu. m):");
  ASSERT_FALSE(pluvo_test::run_project_cards(cards + "READ_CHAN_HOTSTART hot\n", 1).stopped);
  const std::string summary = pluvo_test::read_file("demo.sum");
  expect_hotstart_books(summary);
  EXPECT_NE(summary.find(" TIMESTEP(S):\nFloating point GRASS output maps were written.\n     overland flow depth.\n"),
            std::string::npos)
      << summary;
  EXPECT_NEAR(pluvo_test::number_after(summary, "initial volume in channels:"), left, 0.5) << summary;
}

TEST(EventBalance, TwoLinkStripFromADepthHotstartClosesItsBooks) {
  pluvo_test::scratch_dir dir;
  const std::string cards = channel_cards(pluvo_test::routed_strip_network(), pluvo_test::strip_stream);
  // Node, link, depth and discharge: 30 cm standing in every node.
  write_file("h.lst", "1 1 0.3 0.0\n2 1 0.3 0.0\n1 2 0.3 0.0\n2 2 0.3 0.0\n");
  const auto run = pluvo_test::run_strip_project(cards + "READ_CHAN_HOTSTART h.lst\nHOTSTART_IS_DEPTH\n");
  ASSERT_FALSE(run.stopped) << run.out;
  expect_hotstart_books(pluvo_test::read_file("w.sum"));
}

// Sacramento under channels (sharing the stores' outflow by topographic index): each channel step
// takes the outflow at the rate the last hourly step set, so an event's channels take a little
// more than the stores gave within it; the errors stay under 1 %. The channels route only during
// events: what the stores give between events leaves unrouted, and the run's books close.
TEST(EventBalance, SacramentoUnderChannelsStaysWithinItsNote) {
  pluvo_test::scratch_dir dir;
  pluvo_test::write_long_term_inputs(4);
  write_file("storms.gag", pluvo_test::three_storms());
  const auto run = pluvo_test::run_strip_cards(pluvo_test::long_term_cards(with_channels() + pluvo_test::sacramento_soil() + "TOPO_INDEX\n"));
  ASSERT_FALSE(run.stopped) << run.out;
  const std::string sum = pluvo_test::read_file("w.sum");
  const auto errors = numbers_after(sum, "mass conservation error:");
  ASSERT_EQ(errors.size(), 3u);
  for (double e : errors) {
    EXPECT_GT(e, 0.0) << sum;
    EXPECT_LT(e, 1.0) << sum;
  }
  EXPECT_NEAR(pluvo_test::number_after(sum, "Overall mass balance error ="), 0.0, 1e-6) << sum;


}

// Half a cubic metre put on a cell between the first two storms on no book, as an exchange the
// books miss would: that dry spell's whole-system balance and the run's are off by it, each named
// in the run's warnings with its share of the water that moved, the events close, and the run's
// overall error says the same volume over the run's start and inflow.
TEST(EventBalance, WaterOnNoBookIsNamedInTheWarnings) {
  pluvo_test::scratch_dir dir;
  pluvo_test::write_long_term_inputs(4);
  write_file("storms.gag", pluvo_test::three_storms());
  bool added = false;
  pluvo::set_phase_observer([&added](const char* phase, int, pluvo::model_state& m) {
    if (added || m.events_done != 1 || m.event_number != 1 || std::string(phase) != "apply_rainfall") return;
    m.overland.ov_depth[1] += 0.5 / (m.cell_size * m.cell_size);
    added = true;
  });
  const auto run = pluvo_test::run_strip_cards(pluvo_test::long_term_cards(overland_only()));
  ASSERT_FALSE(run.stopped) << run.out;
  ASSERT_TRUE(added);
  const std::string sum = pluvo_test::read_file("w.sum");
  const auto errors = numbers_after(sum, "Whole-system balance error (m3)=");
  ASSERT_EQ(errors.size(), 8u) << sum;
  // Before event 1, event 1, between events 1 and 2, event 2, ... : the third window is off.
  for (size_t k = 0; k < 7; ++k) EXPECT_NEAR(errors[k], k == 2 ? -0.5 : 0.0, 0.005) << k << "\n" << sum;
  EXPECT_NEAR(errors.back(), -0.5, 0.005) << sum;
  const std::string spell = "WARNING:  The whole-system balance of the dry spell between events 1 and 2 does not close: -0.50 m3, ";
  const std::string whole = "WARNING:  The whole-system balance of the run does not close: -0.50 m3, ";
  ASSERT_NE(sum.find(spell), std::string::npos) << sum;
  ASSERT_NE(sum.find(whole), std::string::npos) << sum;
  EXPECT_EQ(numbers_after(sum, "does not close").size(), 2u) << sum;
  // The run's share is of what it moved: its 108 m3 of rain, or its outflow were that larger.
  const double run_percent = numbers_after(sum, "Whole-system balance error=").back();
  EXPECT_LT(run_percent, -0.1) << sum;
  EXPECT_GT(run_percent, -0.5 / 108.0 * 100.0 - 1e-3) << sum;
  // The overall error is the same volume over the run's starting stores and inflow.
  double initial = 0.0;
  for (const char* label : {"Initial volume on surface=", "Initial volume in channels=", "Initial volume in soils=",
                            "Initial volume in soil over simple soil depth", "Initial volume in groundwater="}) {
    const double v = pluvo_test::number_after(sum, label);
    if (!std::isnan(v)) initial += v;
  }
  const double in = pluvo_test::number_after(sum, "Total amount of precip=");
  EXPECT_NEAR(pluvo_test::number_after(sum, "Overall mass balance error =") / 100.0 * (initial + in), errors.back(), 0.01)
      << sum;
  for (double e : numbers_after(sum, "mass conservation error:")) EXPECT_NEAR(e, 0.0, 1e-6) << sum;
}

// An event run's whole system: the strip's 3.6 m3 of rain is the event's and the run's inflow, both
// close, and the run's error in m3 is the overall error's numerator. With streams whose cells feed
// every computational node of the network (the outlet cell both nodes of the outlet link) too, and
// with a storm sewer and a drain under the streamed strip, whose pipes start with the film of water
// their solver keeps in them (some 1.5e-5 m3): a store of the basin from the run's start.
std::string with_streams_on_every_node() {
  std::string every_node = pluvo_test::strip_stream;
  const std::string outlet_cell = "CELLIJ 1 3\nNUMNODES 1\nLINKNODE 2 1 1.0\n";
  every_node.replace(every_node.find(outlet_cell), outlet_cell.size(),
                     "CELLIJ 1 3\nNUMNODES 2\nLINKNODE 2 1 0.5\nLINKNODE 2 2 0.5\n");
  return channel_cards(pluvo_test::routed_strip_network(), every_node.c_str());
}
std::string with_streamed_sewer_and_drain() {
  return channel_cards(pluvo_test::routed_strip_network(), pluvo_test::strip_stream) + pluvo_test::strip_sewer_and_drain();
}

TEST(EventBalance, AnEventRunsWholeSystemCloses) {
  const struct {
    const char* name;
    std::string (*cards)();
    bool streams;
  } cases[] = {{"the land alone", [] { return std::string(); }, false},
               {"stream cells on every node", with_streams_on_every_node, true},
               {"a storm sewer and a drain", with_streamed_sewer_and_drain, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pluvo_test::scratch_dir dir;
    const auto run = pluvo_test::run_strip_project(c.cards());
    ASSERT_FALSE(run.stopped) << run.out;
    const std::string sum = pluvo_test::read_file("w.sum");
    const auto in = numbers_after(sum, "Whole-system inflow=");
    ASSERT_EQ(in.size(), 2u) << sum;
    for (double v : in) EXPECT_NEAR(v, 3.6, 0.005) << sum;
    for (double v : numbers_after(sum, "Whole-system stores at start=")) EXPECT_NEAR(v, 0.0, 0.005) << sum;
    for (double v : numbers_after(sum, "Whole-system balance error (m3)=")) EXPECT_NEAR(v, 0.0, 0.005) << sum;
    for (double v : numbers_after(sum, "Whole-system balance error=")) EXPECT_LE(std::fabs(v), 1e-6) << sum;
    EXPECT_EQ(sum.find("does not close"), std::string::npos) << sum;
    EXPECT_LE(std::fabs(pluvo_test::number_after(sum, "Overall mass balance error =")), 1e-6) << sum;
    if (c.streams) {
      EXPECT_GT(pluvo_test::number_after(sum, "Total lateral inflow into channels="), 0.5) << sum;
    }
  }
}

// Water withdrawn from a stream node leaves the basin: a point input of 10 l/s at the head of
// the upper link and a withdrawal downstream, both for the first twenty minutes, the second
// larger than all that reaches its node. The withdrawal takes what the node holds, no more, and
// what it took is an outflow of the overall error and of the whole-system balance, both of which
// close, with the event's.
TEST(EventBalance, AStreamWithdrawalIsAnOutflowOfTheWholeSystem) {
  const struct {
    const char* name;
    double withdrawal;  // m3/s at node 1 of link 2
    double taken;       // m3, NAN where the node runs dry
  } cases[] = {{"within the flow", -0.003, 3.6}, {"above the flow", -0.05, NAN}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pluvo_test::scratch_dir dir;
    char points[200];
    std::snprintf(points, sizeof points, "NUMPT 2\nPOINT 1 1 0.01\nPOINT 1 2 %g\nNRPDS 1\nINPUT 2020 6 1 10 20\n0\n0\n",
                  c.withdrawal);
    write_file("p.dat", points);
    const auto run = pluvo_test::run_strip_project(
        channel_cards(pluvo_test::routed_strip_network(), pluvo_test::strip_stream) + "CHAN_POINT_INPUT p.dat\n");
    ASSERT_FALSE(run.stopped) << run.out;
    const std::string sum = pluvo_test::read_file("w.sum");
    const double sink = pluvo_test::number_after(sum, "volume of stream point sinks:");
    // The channels route once water reaches them: the withdrawal runs for at most twenty minutes.
    EXPECT_LE(sink, (std::isnan(c.taken) ? 12.0 + 3.6 : c.taken) + 0.005) << sum;
    EXPECT_GT(sink, std::isnan(c.taken) ? 1.0 : 0.9 * c.taken) << sum;
    for (double v : numbers_after(sum, "Whole-system outflow=")) EXPECT_GT(v, sink - 0.005) << sum;
    for (double v : numbers_after(sum, "Whole-system balance error (m3)=")) EXPECT_NEAR(v, 0.0, 0.005) << sum;
    EXPECT_EQ(sum.find("does not close"), std::string::npos) << sum;
    EXPECT_LE(std::fabs(pluvo_test::number_after(sum, "Overall mass balance error =")), 1e-6) << sum;
    for (double e : numbers_after(sum, "mass conservation error:")) EXPECT_NEAR(e, 0.0, 1e-6) << sum;
  }
}

}  // namespace
