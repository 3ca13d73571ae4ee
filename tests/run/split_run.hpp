#pragma once
// A run split in two by its hotstarts at an END_TIME against the uninterrupted run, through the
// real project reader: the joined outlet series, each event's figures, each half's books and the
// halves' totals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/julian.hpp"
#include "output/run_summary.hpp"
#include "record/model_state.hpp"
#include "run/driver.hpp"
#include "run/run_books.hpp"
#include "run/whole_project.hpp"

namespace pluvo_test::split_runs {

// One event's summary figures.
struct event_figures {
  double began, ended, peak, discharge, error;
};

struct run_record {
  pluvo_test::project_result result;
  std::string summary;
  std::vector<event_figures> events;
  std::vector<std::string> optimize;  // the event lines of the OPTIMIZE file
  std::map<double, double> outlet;    // the outlet discharge at each step's clock
  std::map<double, double> outflow;   // the water out at the outlet since the run began, m3, at each step's clock
  // With channel sediment: the outlet node's sediment discharge at each step's clock, m3/s, each
  // class and the sand total as the outlet sediment file has them, in full digits.
  std::map<double, std::vector<double>> sediment;
  int sediment_classes = 0;
  // The last storm's rain on the land, m3, at each step's clock: a long-term run's channels pace
  // their dry-spell steps by it.
  std::map<double, double> event_rain;
  std::map<double, double> tracer_out;  // the tracer that left the watershed since the run began, kg
  // Each constituent's mass that left the watershed since the run began, kg.
  std::map<double, std::vector<double>> constituents_out;
  // The hourly soil file's lines (with Richards or soil-moisture accounting), by date and hour.
  std::map<std::string, std::vector<double>> hourly;
  std::map<double, double> frozen_index;  // with CFGI: the frozen-ground index summed over the cells
  // With Richards columns over a water table: each column's node count, flood mark and node
  // spacings at each step's clock.
  std::map<double, std::vector<double>> columns;
  // With store columns over a simulated aquifer: each cell's water table, its column's depth and
  // water, its flag of a table at the ground and its surface moisture, and whether the surface
  // trades water with the table, at each step's clock.
  std::map<double, std::vector<double>> tables;
  // With ADJUST_CHANNEL_BED: each node's bed and set-up bed, and the spacing of each section
  // table, as the run ended.
  std::vector<double> beds;
};

inline std::vector<event_figures> events_of(const std::string& sum) {
  const auto began = numbers_after(sum, "Event began on strict Julian date:");
  const auto ended = numbers_after(sum, "Event ended on strict Julian date:");
  const auto peak = numbers_after(sum, "Event peak discharge (cubic meters per second):");
  const auto volume = numbers_after(sum, "volume of discharge:");
  const auto error = numbers_after(sum, "mass conservation error:");
  std::vector<event_figures> e;
  for (size_t k = 0; k < began.size(); ++k)
    e.push_back({began[k], k < ended.size() ? ended[k] : NAN, k < peak.size() ? peak[k] : NAN,
                 k < volume.size() ? volume[k] : NAN, k < error.size() ? error[k] : NAN});
  return e;
}

// The event lines of the OPTIMIZE file (number, peak, volume); the run's own line that closes
// the file has two fields.
inline std::vector<std::string> event_lines_of(const std::string& file) {
  std::istringstream in(read_file(file));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string a, b, c;
    if (fields >> a >> b >> c) lines.push_back(line);
  }
  return lines;
}

inline run_record run(const std::string& cards) {
  run_record r;
  pluvo::set_phase_observer([&](const char* phase, int, pluvo::model_state& m) {
    if (std::string(phase) != "write_time_series") return;
    r.outlet[m.cur_julian] = m.outlet_discharge;
    r.outflow[m.cur_julian] = pluvo::run_discharge_volume(m);
    r.event_rain[m.cur_julian] = m.rain_to_overland_volume;
    if (m.chan_con_trans_on && m.GLOBAL_MASS_OUT.count >= 1) r.tracer_out[m.cur_julian] = m.GLOBAL_MASS_OUT[1];
    for (int k = 1; m.overland_transport_on && k <= m.num_constituents && k <= m.GLOBAL_MASS_OUT.count; ++k)
      r.constituents_out[m.cur_julian].push_back(m.GLOBAL_MASS_OUT[k]);
    if (m.long_term_cfgi_on) {
      double index = 0.0;
      for (size_t i = 1; i < m.cfgi_cell.size(); ++i) index += m.cfgi_cell[i];
      r.frozen_index[m.cur_julian] = index;
    }
    if (m.inf_method == pluvo::infiltration_method::richards && m.water_table_flag) {
      std::vector<double>& c = r.columns[m.cur_julian];
      for (int i = 1; i <= m.cell_count; ++i) {
        c.push_back(m.numcells[size_t(i)]);
        c.push_back(m.yes_exfil[size_t(i)]);
        c.insert(c.end(), m.DZ[i], m.DZ[i] + m.numcells[size_t(i)] + 1);
      }
    }
    if (m.gw_simulation_on && m.soil_moisture_accounting_on &&
        m.inf_method != pluvo::infiltration_method::richards) {
      std::vector<double>& t = r.tables[m.cur_julian];
      for (int i = 1; i <= m.cell_count; ++i)
        for (double x : {m.elevgw[size_t(i)], m.sm_depth_cell[size_t(i)], m.sm_water_cell[size_t(i)],
                         double(m.yes_exfil[size_t(i)]), m.surface_moisture[size_t(i)]})
          t.push_back(x);
      t.push_back(m.exfil_on);
    }
    if (m.adjust_channel_bed == 1) {
      r.beds = m.bel;
      r.beds.insert(r.beds.end(), m.org_bel.begin(), m.org_bel.end());
      r.beds.insert(r.beds.end(), m.ht_spc.begin(), m.ht_spc.end());
    }
    if (!m.chan_sed_transport_on || !m.ov_sed) return;
    const pluvo::ov_sed_record& s = *m.ov_sed;
    r.sediment_classes = s.num_sed_classes;
    const int outlet = m.nlinks * m.chan_node_extent + m.nx[size_t(m.nlinks)];
    std::vector<double>& q = r.sediment[m.cur_julian];
    for (int slot = 1; slot <= s.sand_total_slot(); ++slot) q.push_back(m.qsmax[s.node_flux(outlet, slot)]);
  });
  std::remove("evap_out");
  r.result = pluvo_test::run_strip_cards(cards + "OPTIMIZE opt.out\n");
  pluvo::set_phase_observer(nullptr);
  std::istringstream hourly(std::ifstream("evap_out") ? read_file("evap_out") : "");
  std::string line;
  std::getline(hourly, line);  // the header
  while (std::getline(hourly, line)) {
    std::istringstream fields(line);
    std::string date, hour;
    fields >> date >> hour;
    std::vector<double>& v = r.hourly[date + " " + hour];
    for (double x; fields >> x;) v.push_back(x);
  }
  const size_t card = cards.find("\nSUMMARY ");
  r.summary = read_file(card == std::string::npos ? "w.sum" : cards.substr(card + 9, cards.find('\n', card + 1) - card - 9));
  r.events = events_of(r.summary);
  r.optimize = event_lines_of("opt.out");
  return r;
}

// What a caller checks besides, on the uninterrupted run and the two halves of one split.
using split_check = std::function<void(const run_record& whole, const run_record& first, const run_record& second)>;

// The run's totals that each half books for its own part: the halves add up to the whole.
inline const char* const run_totals[] = {
    "Total amount of precip=", "Total amount of interception=", "Total amount of canopy sublimation=",
    "Total amount of infiltration=", "Total amount of evaporation=", "Total direct evaporation=",
    "Total amount of exfiltration=", "Total downward flux from unsaturated zone=", "Total recharge to deep g.w.=",
    "Total lateral inflow into channels=", "Total amount of discharge=", "Volume precip to lakes=",
    "Volume of flow into lakes=", "Volume of flow from lakes=", "Volume of lake evap=",
    // The exchange with the aquifer, which a split finds waiting for the aquifer's next step.
    "Total flux from river to gw=", "Total flux from gw to river=", "Total flux from lakes to gw=",
    "Total flux from gw to lakes=", "Total recharge inputs to groundwater=", "Total inputs to groundwater=",
    // What crossed the overland boundaries; the dry spells' blocks print the same labels.
    "Volume overland lost to specified head boundary:", "Volume overland gained from specified head boundary:",
    "Volume overland lost to specified slope boundary:", "Volume overland gained from specified discharge boundary:",
    "Volume overland lost from specified discharge boundary:", "Volume of overland specified discharge boundary unmet:"};

// The continuation's whole-system books hold its own part: each of its blocks opens with the
// stores the last one closed with, the first with the stores the first half ended with; what the
// halves' runs took in and sent out adds up to the uninterrupted run's; and each run's books
// close by hand from its listed stores.
inline void expect_whole_system_splits(const run_record& whole, const run_record& first, const run_record& second) {
  for (const run_record* r : {&whole, &first, &second}) {
    SCOPED_TRACE(r == &whole ? "the uninterrupted run" : r == &first ? "the first half" : "the continuation");
    expect_run_books_close_by_hand(r->summary);
    // The blocks of the events and dry spells follow one another, the run's last block spans them.
    const std::vector<double> starts = numbers_after(r->summary, "Whole-system stores at start=");
    const std::vector<double> ends = numbers_after(r->summary, "Whole-system stores at end=");
    ASSERT_EQ(starts.size(), ends.size());
    for (size_t k = 1; k + 1 < starts.size(); ++k)
      EXPECT_NEAR(starts[k], ends[k - 1], 0.011 + 1e-12 * std::fabs(starts[k])) << "block " << k;
    if (starts.size() >= 2) {
      EXPECT_NEAR(starts.front(), starts.back(), 0.011 + 1e-12 * std::fabs(starts.back()));
    }
  }
  const whole_system_lines w = whole_system_block(whole.summary), a = whole_system_block(first.summary),
                           b = whole_system_block(second.summary);
  EXPECT_NEAR(b.start, a.end, 0.011 + 1e-12 * std::fabs(a.end)) << second.summary;
  EXPECT_NEAR(whole_system_block(second.summary, 0).start, a.end, 0.011 + 1e-12 * std::fabs(a.end)) << second.summary;
  EXPECT_NEAR(a.in + b.in, w.in, 1e-6 * std::fabs(w.in) + 0.0201);
  EXPECT_NEAR(a.out + b.out, w.out, 1e-6 * std::fabs(w.out) + 0.0201);
}

// Each half's books close, the soil's own as closely as the uninterrupted run's, and so does each
// of its whole-system balances; the continuation's aquifer starts with the water the first half's
// ended with; the halves' totals add up to the whole run's. A run whose own books are off (the
// sewer's pipes, by a centilitre) holds each half to twice its figure.
inline void expect_books_close_and_add(const run_record& whole, const run_record& first, const run_record& second) {
  const char* simple = "Simple soil moisture mass balance =";
  const char* overall = "Overall mass balance error =";
  const double own = number_after(whole.summary, simple);
  // The run's figure is the last of its label: the lakes' lines come in each window's block too.
  const auto run_figure = [](const std::string& summary, const char* label) {
    const std::vector<double> v = numbers_after(summary, label);
    return v.empty() ? NAN : v.back();
  };
  const double books_to = std::max(1e-4, 2.0 * std::fabs(number_after(whole.summary, overall)));
  const char* basin = "Whole-system balance error (m3)=";
  double basin_to = 0.005;
  for (double e : numbers_after(whole.summary, basin)) basin_to = std::max(basin_to, 2.0 * std::fabs(e));
  for (const run_record* half : {&first, &second}) {
    EXPECT_NEAR(number_after(half->summary, overall), 0.0, books_to);
    for (double e : numbers_after(half->summary, basin)) EXPECT_NEAR(e, 0.0, basin_to) << half->summary;
    if (!std::isnan(own)) {
      EXPECT_LE(std::fabs(number_after(half->summary, simple)), std::fabs(own) + 1e-4) << half->summary;
    }
  }
  const double aquifer_left = run_figure(first.summary, "GW volume end =");
  if (!std::isnan(aquifer_left)) {
    EXPECT_NEAR(run_figure(second.summary, "GW volume start ="), aquifer_left, 0.01);
  }
  for (const char* total : run_totals) {
    SCOPED_TRACE(total);
    const double w = run_figure(whole.summary, total);
    if (std::isnan(w)) continue;
    // Each half's figure is printed to the centilitre.
    EXPECT_NEAR(run_figure(first.summary, total) + run_figure(second.summary, total), w, 1e-6 * std::fabs(w) + 0.0101);
  }
  expect_whole_system_splits(whole, first, second);
}

// The second half of a run split by its hotstarts at END_TIME split continues the uninterrupted
// run: the joined outlet series, every event's peak and volume (the event cut by the split is
// continued by the second half with the books the first kept), each half's own books closing and
// the halves' totals adding up to the whole run's.
// Without a split time the first half runs until its weather ends: inputs(false) writes the first
// half's inputs, inputs(true) the second's. second_cards, when given, are the second half's cards
// in place of the first's (a continuation that leaves out its START_DATE).
// The joined outlet series: no step lost, none twice, every value the uninterrupted one.
inline void expect_outlet_joins(const run_record& whole, const run_record& first, const run_record& second) {
  ASSERT_FALSE(first.outlet.empty());
  const double last = first.outlet.rbegin()->first;
  double peak = 0.0;
  for (const auto& [t, q] : whole.outlet) peak = std::max(peak, q);
  ASSERT_EQ(first.outlet.size() + second.outlet.size(), whole.outlet.size());
  for (const auto& [t, q] : whole.outlet) {
    const auto& half = t <= last + 1e-9 ? first.outlet : second.outlet;
    const auto it = half.lower_bound(t - 1e-9);
    ASSERT_TRUE(it != half.end() && std::fabs(it->first - t) < 1e-9) << t;
    ASSERT_NEAR(it->second, q, 1e-6 * q + 1e-12 * peak) << t;
  }
}

inline void expect_split_continues(const std::string& cards, const run_record& whole, const std::string& split,
                                   const split_check& more = nullptr,
                                   const std::function<void(bool second)>& inputs = nullptr,
                                   const std::string& second_cards = "") {
  SCOPED_TRACE(split.empty() ? std::string("split where the weather ends") : "split at " + split);
  // A project without streams has no channel hotstart.
  const bool streams = cards.find("CHANNEL_INPUT") != std::string::npos;
  if (inputs) inputs(false);
  const run_record first = run(cards + (split.empty() ? "" : "END_TIME " + split + "\n") +
                               "WRITE_SM_HOTSTART sm.hot\nWRITE_OV_HOTSTART ov.hot\n" +
                               (streams ? "WRITE_CHAN_HOTSTART ch\n" : ""));
  ASSERT_FALSE(first.result.stopped) << first.result.out;
  if (inputs) inputs(true);
  const run_record second = run((second_cards.empty() ? cards : second_cards) + "READ_SM_HOTSTART sm.hot\nREAD_OV_HOTSTART ov.hot\n" +
                                (streams ? "READ_CHAN_HOTSTART ch\n" : ""));
  ASSERT_FALSE(second.result.stopped) << second.result.out;
  EXPECT_EQ(second.result.out.find("Note:"), std::string::npos) << second.result.out;

  expect_outlet_joins(whole, first, second);
  if (::testing::Test::HasFatalFailure()) return;
  const double last = first.outlet.rbegin()->first;

  // The first half closes every event begun by its end, the one it cuts with what it had; the
  // second half continues that one.
  size_t begun = 0, closed = 0;
  for (const event_figures& e : whole.events) {
    begun += e.began < last + 1e-9;
    closed += e.ended < last + 1e-9;
  }
  ASSERT_EQ(first.events.size(), begun) << first.summary;
  ASSERT_EQ(second.events.size(), whole.events.size() - closed) << second.summary;
  // A single event's summary has no event lines: the second half gives the whole event's peak and
  // volume.
  if (whole.events.empty()) {
    EXPECT_EQ(second.optimize, whole.optimize);
  } else {
    ASSERT_EQ(second.optimize.size(), whole.events.size() - closed);
  }
  std::vector<event_figures> joined(first.events.begin(), first.events.begin() + long(closed));
  joined.insert(joined.end(), second.events.begin(), second.events.end());
  for (size_t k = 0; k < whole.events.size(); ++k) {
    SCOPED_TRACE(k);
    const event_figures &j = joined[k], &w = whole.events[k];
    EXPECT_NEAR(j.began, w.began, 1e-9);
    EXPECT_NEAR(j.ended, w.ended, 1e-7);
    EXPECT_NEAR(j.peak, w.peak, 1e-6 * w.peak);
    EXPECT_NEAR(j.discharge, w.discharge, 1e-6 * w.discharge);
    EXPECT_NEAR(j.error, w.error, 1e-4);
    if (k >= closed) {
      EXPECT_EQ(second.optimize[k - closed], whole.optimize[k]);
    }
  }

  expect_books_close_and_add(whole, first, second);
  if (more) more(whole, first, second);
}

// A figure of the run's overland sediment block (the last), 0 when the run has no such line.
inline double run_sediment_figure(const run_record& r, const std::string& label) {
  const std::vector<double> v = numbers_after(r.summary, label.c_str());
  return v.empty() ? 0.0 : v.back();
}

// Each class of a run's overland sediment block closes by hand from its lines: what was eroded and
// held in suspension at the start against what was deposited, is held and went to the streams and,
// the fine classes, the lakes; within a millionth and the given slack.
inline void expect_overland_sediment_closes(const run_record& r, int classes, double slack) {
  for (int k = 1; k <= classes; ++k) {
    SCOPED_TRACE("sediment " + std::to_string(k));
    const std::string total = "Total sediment " + std::to_string(k);
    const double in = run_sediment_figure(r, total + " eroded from surface:") +
                      run_sediment_figure(r, total + " in suspension at start:");
    double out = run_sediment_figure(r, total + " deposited on surface:") +
                 run_sediment_figure(r, total + " remaining in suspension:") +
                 run_sediment_figure(r, total + " transported into channels:");
    if (k > 1) out += run_sediment_figure(r, "Net sediment " + std::to_string(k) + " from overland to lakes:");  // fines only
    EXPECT_NEAR(in, out, 1e-6 * std::fabs(in) + slack) << r.summary;
  }
}

// The overland sediment of each class, as the run's block (the last) gives it: each half's closes
// by hand from its lines, what the continuation opens with in suspension is what the first half
// left there, and the halves' erosion, deposit and delivery to the streams add up to the whole's.
inline void expect_overland_sediment_adds_up(const run_record& w, const run_record& a, const run_record& b) {
  ASSERT_GE(w.sediment_classes, 1);
  for (const run_record* r : {&w, &a, &b}) expect_overland_sediment_closes(*r, w.sediment_classes, 1e-7);
  for (int k = 1; k <= w.sediment_classes; ++k) {
    SCOPED_TRACE("sediment " + std::to_string(k));
    const std::string total = "Total sediment " + std::to_string(k);
    EXPECT_NEAR(run_sediment_figure(b, total + " in suspension at start:"),
                run_sediment_figure(a, total + " remaining in suspension:"), 1e-7);
    for (const char* rest : {" eroded from surface:", " deposited on surface:", " transported into channels:"}) {
      SCOPED_TRACE(rest);
      const double whole = run_sediment_figure(w, total + rest);
      EXPECT_GT(whole, 0.0);
      EXPECT_NEAR(run_sediment_figure(a, total + rest) + run_sediment_figure(b, total + rest), whole, 1e-6 * whole);
    }
  }
}

// A line of values as the uninterrupted run wrote it: each value within 1e-6 of itself or one unit of
// its last printed digit, no value more or fewer.
inline ::testing::AssertionResult line_near(const std::string& got, const std::string& want) {
  std::istringstream a(got), b(want);
  std::string x, y;
  for (int column = 1; b >> y; ++column) {
    if (!(a >> x)) return ::testing::AssertionFailure() << " column " << column << ": " << got << " against " << want;
    const size_t point = y.find('.');
    const double digit = point == std::string::npos ? 1.0 : std::pow(10.0, -double(y.size() - point - 1));
    const double wanted = std::strtod(y.c_str(), nullptr);
    if (!(std::fabs(std::strtod(x.c_str(), nullptr) - wanted) <= 1e-6 * std::fabs(wanted) + 1.01 * digit))
      return ::testing::AssertionFailure() << " column " << column << ": " << got << " against " << want;
  }
  if (a >> x) return ::testing::AssertionFailure() << ": " << got << " against " << want;
  return ::testing::AssertionSuccess();
}

// The files a run writes line by line over time, kept from the uninterrupted run and from the
// first half of each split, to be joined with the continuation's. Only the lines of values count:
// a line that starts with a word (a heading, a series' record number) is the file's frame.
struct running_files {
  std::vector<std::string> names;
  std::map<std::string, std::vector<std::string>> whole, first;

  // The lines of values, or (frame) the others that are not blank.
  static std::vector<std::string> value_lines(const std::string& name, bool frame = false) {
    std::vector<std::string> lines;
    std::istringstream in(read_file(name));
    for (std::string line; std::getline(in, line);) {
      std::istringstream fields(line);
      double x;
      if (line.find_first_not_of(" \t\r") != std::string::npos && bool(fields >> x) != frame) lines.push_back(line);
    }
    return lines;
  }
  std::map<std::string, std::vector<std::string>> whole_frame, first_frame;
  void keep(std::map<std::string, std::vector<std::string>>& into,
            std::map<std::string, std::vector<std::string>>& frame) const {
    for (const std::string& name : names) {
      into[name] = value_lines(name);
      frame[name] = value_lines(name, true);
    }
  }
  void keep_whole() {
    keep(whole, whole_frame);
    for (const std::string& name : names) EXPECT_GT(whole[name].size(), 2u) << name;
  }
  // For expect_split_continues' inputs: the first half's files, before the second half writes.
  std::function<void(bool)> keeper() {
    return [this](bool second) {
      if (second) keep(first, first_frame);
    };
  }
  // The first half's lines and the continuation's are the uninterrupted run's: none lost, none
  // twice, each value within 1e-6 of itself or one unit of its last printed digit. A heading of
  // whole numbers (a point file's list of its points) begins each half's file as it begins the whole.
  void expect_joined() const {
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      std::vector<std::string> joined = first.at(name);
      const std::vector<std::string> later = value_lines(name);
      const std::vector<std::string>& w = whole.at(name);
      size_t heading = 0;
      while (heading < later.size() && heading < joined.size() && heading < w.size() &&
             later[heading].find('.') == std::string::npos && later[heading] == w[heading] &&
             joined[heading] == w[heading])
        ++heading;
      joined.insert(joined.end(), later.begin() + long(heading), later.end());
      EXPECT_EQ(joined.size(), w.size());
      // A series' frame: the continuation's heading is the uninterrupted run's (the same start and
      // count) and its records go on with the numbers the first half's reached.
      std::vector<std::string> frame = first_frame.at(name), later_frame = value_lines(name, true);
      const auto record_number = [](const std::string& line) { return line.rfind("TS ", 0) == 0; };
      frame.erase(std::remove_if(frame.begin(), frame.end(), [&](const std::string& l) { return !record_number(l); }),
                  frame.end());
      std::vector<std::string> later_heading;
      for (const std::string& line : later_frame) (record_number(line) ? frame : later_heading).push_back(line);
      std::vector<std::string> whole_heading, whole_numbers;
      for (const std::string& line : whole_frame.at(name))
        (record_number(line) ? whole_numbers : whole_heading).push_back(line);
      EXPECT_EQ(later_heading, whole_heading);
      EXPECT_EQ(frame, whole_numbers);
      // A file that differs stops at its first difference; the next file is still compared.
      for (size_t k = 0; k < std::min(w.size(), joined.size()); ++k) {
        const ::testing::AssertionResult same = line_near(joined[k], w[k]);
        if (!same) {
          ADD_FAILURE() << "line " << k + 1 << same.message();
          break;
        }
      }
    }
  }
};

// Asks for each running file of the list (card, file name) that the cards do not write yet, and
// names it among the files whose halves must join.
inline void ask_for_running_files(std::string& cards, running_files& files,
                                  std::initializer_list<std::pair<const char*, const char*>> list) {
  for (const auto& [card, name] : list) {
    if (cards.find(std::string("\n") + card + " ") == std::string::npos) cards += std::string(card) + " " + name + "\n";
    files.names.push_back(name);
  }
}

// The numbered maps (MAP_TYPE 0) a run writes into a folder: each half numbers its own maps on
// from the other's, and the halves' maps together are the uninterrupted run's, name by name.
struct numbered_maps {
  std::string folder;
  std::map<std::string, std::string> whole, first;

  explicit numbered_maps(std::string f) : folder(std::move(f)) { std::filesystem::create_directory(folder); }
  // The maps written since the last take, which leaves the folder empty for the next run.
  std::map<std::string, std::string> take() const {
    std::map<std::string, std::string> maps;
    for (const auto& f : std::filesystem::directory_iterator(folder))
      maps[f.path().filename().string()] = read_file(f.path().string());
    for (const auto& [name, text] : maps) std::filesystem::remove(std::filesystem::path(folder) / name);
    return maps;
  }
  void keep_whole() {
    whole = take();
    EXPECT_GT(whole.size(), 2u);
  }
  // For expect_split_continues' inputs: the first half's maps, before the second half writes.
  std::function<void(bool)> keeper() {
    return [this](bool second) {
      if (second) first = take();
    };
  }
  void expect_joined() const {
    std::map<std::string, std::string> joined = first;
    for (const auto& [name, text] : take()) EXPECT_TRUE(joined.emplace(name, text).second) << name << " written twice";
    std::vector<std::string> names, whole_names;
    for (const auto& [name, text] : joined) names.push_back(name);
    for (const auto& [name, text] : whole) whole_names.push_back(name);
    ASSERT_EQ(names, whole_names);
    for (const auto& [name, text] : whole) {
      std::istringstream a(joined.at(name)), b(text);
      for (std::string x, y; std::getline(b, y);) {
        std::getline(a, x);
        EXPECT_TRUE(line_near(x, y)) << name;
      }
    }
  }
};

inline std::string end_time(double julian) {
  int32_t y, mo, d, h, mi;
  double s;
  pluvo::calendar_from_julian(julian + 1e-7, y, mo, d, h, mi, s);
  char text[64];
  std::snprintf(text, sizeof text, "%d %d %d %d %d", y, mo, d, h, mi);
  return text;
}

}  // namespace pluvo_test::split_runs