// Continuous runs of three storms, read by the real project reader: each event's sediment and
// constituent books count what moved inside the event, from the stores it found; each dry spell
// between storms (and after the last) has lines of its own; events and dry spells add up to the
// run's books.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "output/continuous_demos.hpp"
#include "output/transport_summary.hpp"
#include "quality/water_quality_clocks.hpp"
#include "record/model_state.hpp"
#include "run/driver.hpp"

namespace {

using pluvo::model_state;
using pluvo_test::read_file;
using pluvo_test::write_file;

// One book as the record holds it: what it has moved in the open window (an event or a dry
// spell), the stores that window started from and the stores as summed at its close; and the
// run's own figures of the same terms.
struct book {
  const char* name;
  std::function<std::vector<double>(const model_state&)> moved, initial, final_stores;
  std::function<std::vector<double>(const model_state&)> run_moved, run_initial, run_final;
  std::function<double(const model_state&)> outlet;  // the run's own outlet series so far
};

std::vector<double> terms_of(const pluvo::constituent_terms& t) {
  return {t.soil_seep_up,     t.soil_exfil,     t.soil_uptake,        t.soil_tvx_uptake, t.soil_tvx_decay,
          t.soil_sed_exchange, t.ov_tvx_gain,   t.ov_tvx_loss,        t.ov_to_lake,      t.ov_sed_source,
          t.ov_attached_out,  t.chan_from_ov,   t.chan_point,         t.chan_tvx_gain,   t.chan_tvx_loss,
          t.chan_from_lake,   t.chan_lake_exchange, t.chan_gw,        t.chan_sed_exchange, t.chan_to_lake,
          t.chan_out,         t.chan_decay,     t.attached_out,       t.lake_precip,     t.lake_from_ov,
          t.lake_point,       t.lake_gw,        t.lake_decay,         t.lake_sed_exchange};
}

double entry(const std::vector<double>& v, int i) { return size_t(i) < v.size() ? v[size_t(i)] : 0.0; }

std::vector<double> joined(std::vector<double> a, const std::vector<double>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The soil, overland and channel books of constituent c; its outlet is the channels' when they
// route it, else the grid's.
book constituent_book(int c) {
  book b{"constituent", {}, {}, {}, {}, {}, {}, {}};
  b.outlet = [c](const model_state& m) {
    return m.channel_routing->routes_network ? m.run_constituent_terms[size_t(c)].chan_out : m.OV_MASS_OUT[c];
  };
  b.moved = [c](const model_state& m) {
    return joined({m.event_ov_precip_mass[c], m.event_ov_infil_mass[c], m.event_ov_qlat_mass[c], m.event_ov_mass_out[c],
                   m.event_ov_decay_mass[c], m.event_ov_uptake_mass[c], m.event_ov_neg_mass[c], m.event_ov_land_mass[c],
                   m.event_ov_point_mass[c], m.event_ov_exfil_mass[c], m.event_soil_inflow_mass[c],
                   m.event_soil_decay[c], m.event_soil_deep[c]},
                  terms_of(m.event_constituent_terms[size_t(c)]));
  };
  b.run_moved = [c](const model_state& m) {
    return joined({m.OV_PRECIP_MASS[c], m.OV_INFIL_MASS[c], m.OV_QLAT_MASS[c], m.OV_MASS_OUT[c], m.OV_MASS_DECAY[c],
                   m.OV_UPTAKE_MASS[c], m.OV_NEG_MASS[c], m.OV_LAND_MASS[c], m.OV_POINT_MASS[c], m.OV_EXFIL_MASS[c],
                   m.soil_inflow_total[c], m.soil_decay_total[c], m.soil_deep_total[c]},
                  terms_of(m.run_constituent_terms[size_t(c)]));
  };
  b.initial = [c](const model_state& m) {
    const auto& t = m.event_constituent_terms[size_t(c)];
    return std::vector<double>{m.event_ov_mass_init[c], t.soil_initial, t.chan_initial};
  };
  b.final_stores = [c](const model_state& m) {
    return std::vector<double>{m.OV_MASS_FINAL[c], entry(m.soil_mass_final, c), entry(m.chan_mass_final, c)};
  };
  b.run_initial = [c](const model_state& m) {
    return std::vector<double>{m.OV_MASS_INIT[c], m.run_constituent_terms[size_t(c)].soil_initial,
                               entry(m.chan_con_mass_initial, c)};
  };
  b.run_final = b.final_stores;
  return b;
}

// Where a constituent book's moved terms hold the grid's and the channels' outlet mass.
constexpr size_t ov_out_term = 3, chan_out_term = 13 + 20;

// The channel sediment book: sand and wash load of every class, in and out of the channels.
book channel_sediment_book() {
  book b{"channel sediment", {}, {}, {}, {}, {}, {}, {}};
  b.outlet = [](const model_state& m) { return m.wash_out_total; };
  b.moved = [](const model_state& m) {
    return joined({m.event_sand_to_chan, m.event_sand_out, m.event_wash_out, m.event_sand_to_lakes},
                  m.event_sed_to_chan);
  };
  b.run_moved = [](const model_state& m) {
    return joined({m.sand_to_chan_total, m.sand_out_total, m.wash_out_total, m.sand_to_lakes_total},
                  m.ov_to_chan_sed_total);
  };
  b.initial = [](const model_state& m) { return std::vector<double>{m.init_chan_sand_volume, m.init_wash_load_volume}; };
  b.final_stores = [](const model_state& m) {
    return std::vector<double>{pluvo::channel_sand_volume(m), pluvo::channel_wash_volume(m)};
  };
  b.run_initial = [](const model_state& m) { return std::vector<double>{m.total_chan_sand_vol, 0.0}; };
  b.run_final = b.final_stores;
  return b;
}

// One window of a book as the run went: an event or a dry spell.
struct window {
  bool event = false;
  std::vector<double> moved, initial, final_stores;
  double run_out_start = 0.0, run_out_end = 0.0;  // the run's outlet series at the window's ends
};

struct books_of_run {
  std::vector<window> windows;
  double window_start_out = 0.0;
  std::vector<double> run_moved, run_initial, run_final;
};

// Runs the cards and reads the books at each window's close: an event's at the end of its
// summary, a dry spell's as the next event begins (its final stores once they are summed) or as
// the run ends.
std::vector<books_of_run> run_and_read(const std::string& cards, const std::vector<book>& books, int threads) {
  std::vector<books_of_run> runs(books.size());
  bool spell_final_due = false;
  pluvo::set_phase_observer([&](const char* phase, int value, model_state& m) {
    const std::string p = phase;
    const bool event_begins = p == "begin_event" && std::fabs(m.cur_julian - m.event_start) < m.time_tolerance;
    // A spell whose books never opened (its event closed as the next was read) moved nothing.
    const bool spell_closes = (event_begins || p == "write_run_summary") && m.dry_spell_books != 0;
    const bool event_closes = p == "open_dry_spell_books" && m.dry_spell_books == 1;
    // An event whose water was still on its way closes as the next storm is read: its books are
    // as it left them when that storm's event begins.
    const bool event_closed_at_read = event_begins && m.dry_spell_books == 1;
    for (size_t i = 0; i < books.size(); ++i) {
      const book& b = books[i];
      books_of_run& r = runs[i];
      if (event_closed_at_read) {
        window e;
        e.event = true;
        e.moved = b.moved(m);
        e.initial = b.initial(m);
        e.final_stores = b.final_stores(m);
        e.run_out_start = r.window_start_out;
        e.run_out_end = r.window_start_out = b.outlet(m);
        r.windows.push_back(e);
      }
      if (spell_final_due && (p == "update_precipitation" || p == "run_analyzers"))
        r.windows.back().final_stores = b.final_stores(m);
      if (spell_closes || event_closes) {
        window w;
        w.event = event_closes;
        w.moved = b.moved(m);
        w.initial = b.initial(m);
        if (m.dry_spell_books == 1 && spell_closes) {
          std::fill(w.moved.begin(), w.moved.end(), 0.0);
          w.initial = r.windows.back().final_stores;
        }
        if (w.event) w.final_stores = b.final_stores(m);
        w.run_out_start = r.window_start_out;
        w.run_out_end = r.window_start_out = b.outlet(m);
        r.windows.push_back(w);
      }
      if (event_begins) r.window_start_out = b.outlet(m);
      if (p == "run_analyzers" && value == 16) {
        r.run_moved = b.run_moved(m);
        r.run_initial = b.run_initial(m);
        r.run_final = b.run_final(m);
      }
    }
    if (spell_final_due && (p == "update_precipitation" || p == "run_analyzers")) spell_final_due = false;
    if (spell_closes) spell_final_due = true;
  });
  const pluvo_test::project_result run = pluvo_test::run_project_cards(cards, threads);
  pluvo::set_phase_observer(nullptr);
  EXPECT_FALSE(run.stopped) << run.out;
  return runs;
}

void expect_close(double a, double b, const std::string& what) {
  EXPECT_NEAR(a, b, 1e-9 * std::max({std::fabs(a), std::fabs(b), 1e-3})) << what;
}

// Three events, each followed by a dry spell (the clock may start with one before the first):
// they hand their stores on; together they move what the run moved.
void expect_books_add_up(const books_of_run& r, const char* name) {
  std::string kinds;
  for (const window& w : r.windows) kinds += w.event ? 'E' : 'D';
  ASSERT_TRUE(kinds == "EDEDED" || kinds == "DEDEDED") << name << " " << kinds;
  std::vector<double> sum(r.run_moved.size(), 0.0);
  for (size_t i = 0; i < r.windows.size(); ++i) {
    const window& w = r.windows[i];
    const std::string at = std::string(name) + " window " + std::to_string(i) + " " + kinds[i];
    const std::vector<double>& start = i == 0 ? r.run_initial : r.windows[i - 1].final_stores;
    ASSERT_EQ(w.initial.size(), start.size()) << at;
    for (size_t j = 0; j < start.size(); ++j) expect_close(w.initial[j], start[j], at + " store " + std::to_string(j));
    ASSERT_EQ(w.moved.size(), sum.size()) << at;
    for (size_t j = 0; j < sum.size(); ++j) sum[j] += w.moved[j];
  }
  for (size_t j = 0; j < sum.size(); ++j) expect_close(sum[j], r.run_moved[j], std::string(name) + " term " + std::to_string(j));
  ASSERT_EQ(r.windows.back().final_stores.size(), r.run_final.size());
  for (size_t j = 0; j < r.run_final.size(); ++j)
    expect_close(r.windows.back().final_stores[j], r.run_final[j], std::string(name) + " final store " + std::to_string(j));
}

// The balance errors of the summary's sediment and constituent lines, events, dry spells and run.
std::vector<double> transport_errors(const std::string& summary) {
  std::vector<double> errors;
  for (const char* label : {"Soil mass balance error", "Dissolved mass balance error", "Contam mass balance error",
                            "Mass conservation error for wash load:", "Mass conservation error for sand load:",
                            "Overall channel sediment mass cons. error:"}) {
    const std::vector<double> e = pluvo_test::figures_of(summary, label);
    errors.insert(errors.end(), e.begin(), e.end());
  }
  return errors;
}

// The summary holds three events, the dry spells between them and the one after the last, and
// every sediment and constituent error is within 1e-4 percent.
void expect_summary_books(const std::string& summary, size_t errors_at_least) {
  for (const char* heading : {"\nBetween events 1 and 2\n", "\nBetween events 2 and 3\n", "\nAfter event 3\n"})
    EXPECT_NE(summary.find(heading), std::string::npos) << heading << summary;
  EXPECT_LT(summary.find("SUMMARY- EVENT 2"), summary.find("Between events 2 and 3"));
  EXPECT_LT(summary.find("Between events 1 and 2"), summary.find("SUMMARY- EVENT 2"));
  const std::vector<double> errors = transport_errors(summary);
  EXPECT_GE(errors.size(), errors_at_least) << summary;
  for (double e : errors) EXPECT_LE(std::fabs(e), 1e-4) << summary;
}

const std::vector<const char*> three_days = {"2020 6 1 ", "2020 6 2 ", "2020 6 3 "};

// The storms end while their water recedes, so that the dry spells move mass of their own: an
// event ends once what its streams hold could not lift the outlet above the cut-off in one step,
// so the cut-off is high. One-minute steps keep the runs short.
std::string receding_storms(const char* project) {
  std::string cards = pluvo_test::continuous_demo_cards(project);
  cards.replace(cards.find("TIMESTEP 30"), 11, "TIMESTEP 60");
  return cards + "EVENT_MIN_Q 500\n";
}

TEST(TransportEventBooks, ContaminantWithChannelsAndSoilTransport) {
  pluvo_test::scratch_dir dir;
  pluvo_test::copy_example("demo-contaminant");
  write_file("storms.gag", pluvo_test::demo_storms(three_days));
  pluvo_test::write_continuous_demo_inputs(4);
  const books_of_run r = run_and_read(receding_storms("demo_contaminant.prj"), {constituent_book(1)}, 2)[0];
  expect_books_add_up(r, "contaminant");
  // Each event's outlet mass is what the run's outlet series carried over the event, and some
  // leaves between the storms too.
  double between = 0.0;
  for (const window& w : r.windows) {
    const double outlet = w.moved[chan_out_term];
    if (w.event) {
      EXPECT_GT(outlet, 100.0);
    } else {
      between += outlet;
    }
    expect_close(outlet, w.run_out_end - w.run_out_start, "outlet over its window");
  }
  EXPECT_GT(between, 1.0) << "dry spells moved " << between;
  // Soil, overland and channel blocks of 3 events, 3 dry spells and the run.
  expect_summary_books(read_file("demo_contaminant.sum"), 3 * 7);
}

// The sediment demo on the contaminant demo's soils, whose water a continuous run follows.
void copy_sediment_demo_on_soils() {
  pluvo_test::copy_example("demo-sediment");
  const std::string contaminant = std::string(PLUVO_TEST_DATA) + "/../examples/demo-contaminant/";
  write_file("soils.idx", read_file(contaminant + "soils.idx"));
  const std::string soils = read_file(contaminant + "demo.cmt");
  const size_t from = soils.find("GREEN_AMPT_INFILTRATION"), to = soils.find("CONTAMINANT_TRANSPORT");
  std::string table = read_file("demo.cmt");
  const std::string land = "INDEX_MAP landuse.idx \"Land use\"\n";
  table.insert(table.find(land) + land.size(), "INDEX_MAP soils.idx \"Soil texture\"\n");
  write_file("demo.cmt", table + "\n" + soils.substr(from, to - from));
}

TEST(TransportEventBooks, OverlandErosionWithChannelSediment) {
  pluvo_test::scratch_dir dir;
  copy_sediment_demo_on_soils();
  write_file("storms.gag", pluvo_test::demo_storms(three_days));
  pluvo_test::write_continuous_demo_inputs(4);
  // The contaminant sorbed to the sediment, in the streams and the lake, is booked alike.
  const std::vector<books_of_run> runs =
      run_and_read(receding_storms("demo_sediment.prj") + "INF_REDIST\n", {channel_sediment_book(), constituent_book(1)}, 2);
  const books_of_run& r = runs[0];
  expect_books_add_up(r, "channel sediment");
  expect_books_add_up(runs[1], "sediment-bound contaminant");
  for (const window& w : r.windows) {
    if (!w.event) continue;
    EXPECT_GT(w.moved[2], 0.0);  // wash load through the outlet
    expect_close(w.moved[2], w.run_out_end - w.run_out_start, "wash load over its window");
  }
  expect_summary_books(read_file("demo_sediment.sum"), 3 * 3 + 3);
}

TEST(TransportEventBooks, NutrientsOnTheGrid) {
  pluvo_test::scratch_dir dir;
  pluvo_test::copy_example("demo-nutrients");
  write_file("storms.gag", pluvo_test::demo_storms(three_days));
  pluvo_test::write_continuous_demo_inputs(4);
  std::vector<book> books;
  for (int c = 1; c <= 9; ++c) books.push_back(constituent_book(c));
  const std::vector<books_of_run> runs = run_and_read(receding_storms("demo_nutrients.prj"), books, 2);
  for (int c = 1; c <= 9; ++c) {
    const std::string name = "nutrient " + std::to_string(c);
    expect_books_add_up(runs[size_t(c - 1)], name.c_str());
    for (const window& w : runs[size_t(c - 1)].windows)
      expect_close(w.moved[ov_out_term], w.run_out_end - w.run_out_start, name + " outlet over its window");
  }
  expect_summary_books(read_file("demo_nutrients.sum"), 3 * 9);
}

}  // namespace
