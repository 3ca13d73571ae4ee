// The hourly weather phase of a long-term project, read through the real project reader: the
// catch-up to a start date, the end of the data, the copy to the cells, the orographic lapse
// rate, and the energy balance spreading the station over the cells by elevation. The set-up runs
// up to the time loop, takes the driver's set-up steps and steps the phase hour by hour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "hydromet/hmet_fixture.hpp"
#include "hydromet/hydromet_phases.hpp"
#include "hydromet/solar_energy.hpp"
#include "input/input_phases.hpp"
#include "record/model_state.hpp"
#include "run/driver.hpp"
#include "run/event_cycle.hpp"
#include "run/run_phases.hpp"
#include "run/whole_project.hpp"

namespace {

using pluvo_test::write_file;

struct hour_seen {
  int hour;
  double temperature;  // degrees C
  double dalr;
  std::vector<double> cells;  // temper_gridded of cells 1..N
  double radiation_index;     // daily_radiation_index
};

struct phase_run {
  pluvo_test::set_up_result set_up;
  std::vector<hour_seen> hours;
  std::string loop_out;  // what the set-up and the hourly steps printed
  bool kept_running = true;
  double next_time = 0.0, et_next_time = 0.0;
  bool cells_follow_station = true;  // every cell holds the record's temperature and pressure
  bool station_row_follows = true;   // row 0 of the station table holds the record
  double station_elev = 0.0;
  int repaired = 0;
  std::vector<double> elevation;  // cells 1..N
  double max_radiation_index = 0.0;
};

// Hourly KAL records of 1 June 2020 from 7:00 with the given temperatures (degrees F).
std::string kal_hours(const std::vector<int>& fahrenheit) {
  std::string text;
  for (size_t k = 0; k < fahrenheit.size(); ++k)
    text += "2020 6 1 " + std::to_string(7 + k) + " 29.92 50 30 10 " + std::to_string(fahrenheit[k]) +
            " 100.0 300.0\n";
  return text;
}

std::string orographic_file(const char* base, const char* gauge, const std::vector<double>& celsius) {
  std::string text = std::string("Orographic gages\nbase ") + base + " gauge " + gauge + "\nyr mo dy hr temp\n";
  for (size_t k = 0; k < celsius.size(); ++k)
    text += "2020 6 1 " + std::to_string(7 + k) + " " + std::to_string(celsius[k]) + "\n";
  return text;
}

struct phase_setting {
  bool from_start_date = false;  // the strip project's START_DATE 2020 6 1 at 10:00
  std::string extra_cards;
  bool last_event_running = false;  // the last event of the file is still running at the data end
  const char* weather_card = "HMET_KAL met.kal\n";
  const char* elevations = nullptr;  // the strip's two rows of three cells, when not its own
  std::string storm_year = "2020";  // the storm falls within the weather, which must reach it
  std::string storm_first = "6 1 7 0", storm_last = "6 1 8 0";  // month day hour minute of its two records

  phase_setting& start_date() { from_start_date = true; return *this; }
  phase_setting& cards(std::string c) { extra_cards = std::move(c); return *this; }
  phase_setting& event_running() { last_event_running = true; return *this; }
  phase_setting& weather(const char* card) { weather_card = card; return *this; }
  phase_setting& relief(const char* rows) { elevations = rows; return *this; }
  phase_setting& storm_in(std::string year) { storm_year = std::move(year); return *this; }
  phase_setting& storm_at(std::string first, std::string last) {
    storm_first = std::move(first);
    storm_last = std::move(last);
    return *this;
  }
};

// Runs the project's set-up past the refusal, the driver's grid and station set-up, the pre-run
// scan and the clock start, then the hourly phase at each of its hours. weather: the text of the
// file the weather card names. Without a start date the run starts with the data, and a rain
// file replaces the strip's uniform rain.
phase_run run_hours(const std::string& weather, const phase_setting& set = {}) {
  pluvo_test::write_strip_grid();
  if (set.elevations) write_file("w.ele", std::string(pluvo_test::strip_header()) + set.elevations);
  const std::string card = set.weather_card;
  const size_t name_at = card.find(' ') + 1;
  if (!weather.empty()) write_file(card.substr(name_at, card.size() - name_at - 1), weather);
  std::string cards = pluvo_test::strip_cards();
  if (!set.from_start_date) {
    write_file("storm.gag", "EVENT one\nNRGAG 1\nNRPDS 2\nCOORD 0 0 g\nGAGES " + set.storm_year + " " + set.storm_first +
                                " 1\nGAGES " + set.storm_year + " " + set.storm_last + " 1\n");
    cards.replace(cards.find("PRECIP_UNIF\n"), 12, "PRECIP_FILE storm.gag\n");
    for (const char* c : {"RAIN_INTENSITY 36\n", "RAIN_DURATION 10\n", "START_DATE 2020 6 1\n", "START_TIME 10 0\n"})
      cards.erase(cards.find(c), std::string(c).size());
  }
  write_file("w.prj", "PLUVOPROJECT\n" + cards + "LONG_TERM\n" + card + "LATITUDE 40\nLONGITUDE -105\nGMT -7\n" +
                          set.extra_cards);
  phase_run run;
  run.set_up = pluvo_test::set_up_past_refusal("w.prj", [&](pluvo::model_state& m) {
    run.station_elev = m.hmet_station_elev;
    run.elevation.assign(m.elevation.begin() + 1, m.elevation.begin() + 1 + m.cell_count);
    [&] {
      for (auto step : {pluvo::build_cell_connectivity, pluvo::compute_face_slopes, pluvo::compute_centered_slopes,
                        pluvo::init_hmet_stations_and_bands, pluvo::scan_precip_events}) {
        step(m);
        if (pluvo::error_state.error_code != 0) return;
      }
      pluvo::init_simulation_clock(m);
      // A step between the hours changes nothing.
      m.cur_julian = m.hmet_next_time - 0.5 / 24.0;
      pluvo::update_hydrometeorology(m);
      if (m.hmet_records_read != 2) ADD_FAILURE() << "the phase acted between its hours";
      for (int n = 0; n < 40 && !pluvo::run_over(m) && m.hmet_next_time > 0.0; ++n) {
        m.cur_julian = m.hmet_next_time;
        if (set.last_event_running) {
          m.stage = pluvo::event_stage::storm;
          m.event_number = m.event_count;
        }
        pluvo::update_hydrometeorology(m);
        if (m.hmet_last_time != m.cur_julian) continue;
        run.hours.push_back({m.hmet_hour, m.hmet_temperature, m.dalr_value,
                             std::vector<double>(m.temper_gridded.begin() + 1, m.temper_gridded.begin() + 1 + m.cell_count),
                             m.daily_radiation_index});
        for (int c = 1; c <= m.cell_count; ++c)
          if (m.temper_gridded[size_t(c)] != m.hmet_temperature || m.pres_gridded[size_t(c)] != m.hmet_pressure)
            run.cells_follow_station = false;
        const auto& row = m.Gage_XYZ_Lev_P_rh_c_w_t_qh[0];
        if (row[8] != m.hmet_temperature || row[4] != m.hmet_pressure) run.station_row_follows = false;
      }
      run.kept_running = !pluvo::run_over(m);
      run.next_time = m.hmet_next_time;
      run.et_next_time = m.et_next_time;
      run.repaired = m.hmet_repaired_count;
      run.max_radiation_index = m.max_daily_radiation_index;
    }();
  });
  run.loop_out = run.set_up.out;
  return run;
}

double from_f(double f) { return (f - 32.0) * 0.5555555555555556; }

std::vector<int> hours_of(const phase_run& r) {
  std::vector<int> h;
  for (const auto& s : r.hours) h.push_back(s.hour);
  return h;
}

TEST(HmetPhase, AStartThreeHoursInUsesTheFourthRecordAndEndsWithTheData) {
  pluvo_test::scratch_dir dir;
  const phase_run r = run_hours(kal_hours({50, 51, 52, 53, 54, 55, 56, 57}), phase_setting().start_date());
  EXPECT_FALSE(r.set_up.refused);  // long-term runs are built
  ASSERT_FALSE(r.set_up.stopped) << r.set_up.out;
  // 10:00 is the fourth record; the hour whose read meets the end uses no record.
  EXPECT_EQ(hours_of(r), (std::vector<int>{10, 11, 12, 13, 14})) << r.loop_out;
  ASSERT_EQ(r.hours.size(), 5u);
  EXPECT_DOUBLE_EQ(r.hours[0].temperature, from_f(53));
  EXPECT_DOUBLE_EQ(r.hours[4].temperature, from_f(57));
  EXPECT_TRUE(r.station_row_follows);
  // The station stands at the lowest cell (no HMET_ELEV_GAGE); the unsaturated air lapses dry to
  // the strip's other cells.
  EXPECT_EQ(r.station_elev, 10.0);
  for (const hour_seen& h : r.hours)
    for (size_t c = 0; c < r.elevation.size(); ++c)
      EXPECT_NEAR(h.cells[c], h.temperature - 0.009761194029850746 * (r.elevation[c] - 10.0), 1e-9)
          << h.hour << " " << c;
  // The weather clocks stop; the event cycle ends the run in that step.
  EXPECT_EQ(r.next_time, -10.0);
  EXPECT_EQ(r.et_next_time, -10.0);
}

// Three hours of 1 June (1996 for SAMSON, whose years have two digits) from 7:00, each file with
// one missing value the reader repairs.
std::string samson_hours() {
  using hmet_test::samson_line;
  return "~94846 CHICAGO MIDWAY        IL  -6  N41 59  W 87 54  190\n~ header line two\n" +
         samson_line("96 06 01 07", "100", "50", "5", "12.0", "50", "1000", "3.1") + "\n" +
         samson_line("96 06 01 08", "200", "60", "5", "14.0", "50", "1000", "99.5") + "\n" +
         samson_line("96 06 01 09", "300", "70", "5", "16.0", "50", "1000", "4.0") + "\n";
}

std::string airways_hours() {
  using hmet_test::airways_line;
  const char* d = "20200601";
  const auto hours = [](long a, long b, long c) {
    return std::vector<std::pair<const char*, long>>{{"0700", a}, {"0800", b}, {"0900", c}};
  };
  return airways_line("DRAD", d, hours(1000, 2000, 3000)) + airways_line("GRAD", d, hours(2000, 3000, 4000)) +
         airways_line("PRES", d, hours(29920, 29920, 29920)) + airways_line("RHUM", d, hours(50, 50, 50)) +
         airways_line("TMPD", d, hours(50, 99999, 59)) + airways_line("TSKC", d, hours(5, 5, 5)) +
         airways_line("WIND", d, hours(27010, 27010, 27010));
}

TEST(HmetPhase, EveryStationFormatRunsHourByHourWithTemperaturesFallingWithElevation) {
  const char* const relief = "500 560 620\n680 700 640\n";
  const std::string station_600 = "OROGVAR_HMET\nHMET_ELEV_GAGE 600\n";
  const struct {
    const char* what;
    const char* card;
    std::string text;
    std::string cards;
    double station_elevation;
    std::vector<double> celsius;  // the records delivered
    const char* storm_year = "2020";
  } cases[] = {
      {"KAL", "HMET_KAL met.kal\n", kal_hours({50, 999, 59}), station_600, 600.0, {10, 10, 15}},
      {"SAMSON", "HMET_SAMSON met.sam\n", samson_hours(), station_600, 600.0, {12, 14, 16}, "1996"},
      {"Surface Airways", "HMET_SURFAWAYS met.ncd\n", airways_hours(), station_600, 600.0, {10, 10, 15}},
      // No station elevation: the station stands at the lowest cell.
      {"KAL, station at the lowest cell", "HMET_KAL met.kal\n", kal_hours({50, 999, 59}), "", 500.0, {10, 10, 15}},
      // A station below the sea, far below the basin, keeps its elevation; the bands reach it.
      {"KAL, station at -100 m", "HMET_KAL met.kal\n", kal_hours({50, 999, 59}), "HMET_ELEV_GAGE -100\n", -100.0,
       {10, 10, 15}},
  };
  for (const auto& c : cases) {
    pluvo_test::scratch_dir dir;
    const phase_run r =
        run_hours(c.text, phase_setting().cards(c.cards).weather(c.card).relief(relief).storm_in(c.storm_year));
    ASSERT_FALSE(r.set_up.stopped) << c.what << "\n" << r.loop_out;
    EXPECT_EQ(hours_of(r), (std::vector<int>{7, 8, 9})) << c.what << "\n" << r.loop_out;
    ASSERT_EQ(r.hours.size(), c.celsius.size()) << c.what;
    EXPECT_EQ(r.repaired, 1) << c.what;
    EXPECT_EQ(r.next_time, -10.0) << c.what;
    EXPECT_TRUE(r.station_row_follows) << c.what;
    EXPECT_EQ(r.station_elev, c.station_elevation) << c.what;
    for (size_t k = 0; k < r.hours.size(); ++k) {
      const hour_seen& h = r.hours[k];
      EXPECT_NEAR(h.temperature, c.celsius[k], 1e-12) << c.what << " hour " << h.hour;
      // Unsaturated air: the dry adiabatic lapse from the station to every cell.
      for (size_t a = 0; a < r.elevation.size(); ++a)
        EXPECT_NEAR(h.cells[a], h.temperature - 0.009761194029850746 * (r.elevation[a] - c.station_elevation), 1e-9)
            << c.what << " hour " << h.hour << " cell " << a + 1;
    }
  }
}

// A Surface Airways day: every element's line with a slot for each hour (hhmm), 50 F throughout.
std::string airways_day(const char* date, const std::vector<const char*>& hours) {
  using hmet_test::airways_line;
  const auto slots = [&](long value) {
    std::vector<std::pair<const char*, long>> s;
    for (const char* h : hours) s.push_back({h, value});
    return s;
  };
  return airways_line("DRAD", date, slots(1000)) + airways_line("GRAD", date, slots(2000)) +
         airways_line("PRES", date, slots(29920)) + airways_line("RHUM", date, slots(50)) +
         airways_line("TMPD", date, slots(50)) + airways_line("TSKC", date, slots(5)) +
         airways_line("WIND", date, slots(27010));
}

// Surface Airways hours follow one another across the days, as the other formats' records do: a
// missing hour or day stops the run before its first step naming the temperature line and both
// hours; the same days with the hour present run hour by hour.
TEST(HmetPhase, SurfaceAirwaysHoursMustFollowOneAnother) {
  const std::string first_day = airways_day("20200601", {"2200", "2300", "2400"});
  const struct {
    const char* what;
    std::string text;
    const char* refusal;  // null: the hours run
  } cases[] = {
      {"every hour", first_day + airways_day("20200602", {"0100", "0200", "0300"}), nullptr},
      {"hour 1 missing", first_day + airways_day("20200602", {"0200", "0300"}),
       "Error: The hydrometeorological file met.ncd, line 12: the record of 2020/6/2 hour 1 was expected, but "
       "2020/6/2 hour 2 was found; the weather needs one record an hour, in date order, with no hour missing or "
       "repeated.\n"},
      {"a day missing", first_day + airways_day("20200603", {"0100", "0200", "0300"}),
       "line 12: the record of 2020/6/2 hour 1 was expected, but 2020/6/3 hour 1 was found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pluvo_test::scratch_dir dir;
    const phase_run r = run_hours(c.text, phase_setting().weather("HMET_SURFAWAYS met.ncd\n").storm_at("6 2 1 0", "6 2 1 10"));
    if (c.refusal) {
      EXPECT_TRUE(r.set_up.stopped);
      EXPECT_NE(r.loop_out.find(c.refusal), std::string::npos) << r.loop_out;
      EXPECT_TRUE(r.hours.empty());
      continue;
    }
    ASSERT_FALSE(r.set_up.stopped) << r.loop_out;
    EXPECT_EQ(hours_of(r), (std::vector<int>{22, 23, 24, 1, 2, 3}));
  }
}

// Whole long-term runs through run_pluvo, one per weather format, on the relief strip: an event
// of the rain file falls at 8:00 and the run goes on hour by hour to the end of the data, which
// comes before the second event.
TEST(HmetRun, ALongTermProjectRunsToTheEndOfItsWeatherData) {
  const struct {
    const char* what;
    const char* card;
    std::string text;  // the weather file (the ASCII grids are written below)
    const char* year;
    const char* period;  // the summary's data period and repair count
    bool by_elevation;   // the energy balance spreads the station over the cells
  } cases[] = {
      {"KAL", "HMET_KAL met.kal\n", kal_hours({50, 999, 59}), "2020",
       "Hydrometeorology data began on: 06/01/2020 at  7:00\nand ended on:                   06/01/2020 at  9:00\n"
       "The following number of hydromet. data points were repaired:1\n",
       true},
      {"SAMSON", "HMET_SAMSON met.sam\n", samson_hours(), "1996",
       "Hydrometeorology data began on: 06/01/1996 at  7:00\nand ended on:                   06/01/1996 at  9:00\n"
       "The following number of hydromet. data points were repaired:1\n",
       true},
      {"Surface Airways", "HMET_SURFAWAYS met.ncd\n", airways_hours(), "2020",
       "Hydrometeorology data began on: 06/01/2020 at  7:00\nand ended on:                   06/01/2020 at  9:00\n"
       "The following number of hydromet. data points were repaired:1\n",
       true},
      {"ASCII grids", "HMET_ASCII list.txt\n", "", "2020",
       "Hydrometeorology data began on: 06/01/2020 at  7:00\nand ended on:                   06/01/2020 at  9:00\n"
       "The following number of hydromet. data points were repaired:0\n",
       false},
  };
  for (const auto& c : cases) {
    pluvo_test::scratch_dir dir;
    pluvo_test::write_strip_grid();
    write_file("w.ele", std::string(pluvo_test::strip_header()) + "500 560 620\n680 700 640\n");
    const std::string card = c.card;
    if (!c.text.empty()) write_file(card.substr(card.find(' ') + 1, card.size() - card.find(' ') - 2), c.text);
    for (const char* hour : {"07", "08", "09"}) {
      for (const char* g : {"_Clod", "_Prcp", "_Pres", "_RlHm", "_Temp", "_Drad", "_Grad", "_WndS"})
        write_file(std::string("w20200601") + hour + g + ".asc",
                   std::string("ncols 1\nnrows 1\nxllcorner 0\nyllcorner -70\ncellsize 100\nNODATA_value -9999\n") +
                       (std::string(g) == "_Temp" ? "50\n" : "10\n"));
    }
    write_file("list.txt", "w2020060107\nw2020060108\nw2020060109\n");
    // The second event lies after the data: the run ends with them, not with the last event.
    const std::string y = c.year;
    write_file("storm.gag", "EVENT one\nNRGAG 1\nNRPDS 2\nCOORD 0 0 g\nGAGES " + y + " 6 1 8 0 1\nGAGES " + y +
                                " 6 1 8 10 1\nEVENT two\nNRGAG 1\nNRPDS 2\nCOORD 0 0 g\nGAGES " + y + " 6 3 8 0 1\nGAGES " +
                                y + " 6 3 8 10 1\n");
    std::string cards = pluvo_test::strip_cards();
    cards.replace(cards.find("PRECIP_UNIF\n"), 12, "PRECIP_FILE storm.gag\n");
    for (const char* k : {"RAIN_INTENSITY 36\n", "RAIN_DURATION 10\n", "START_DATE 2020 6 1\n", "START_TIME 10 0\n"})
      cards.erase(cards.find(k), std::string(k).size());
    // A long-term run keeps the soil water between storms and evaporates it.
    const char* const soil[][3] = {{"CONDUCTIVITY", "k.map", "1"},  {"CAPILLARY", "h.map", "10"},
                                   {"POROSITY", "p.map", "0.45"},    {"MOISTURE", "w.map", "0.15"},
                                   {"PORE_INDEX", "l.map", "0.3"},   {"RESIDUAL_SAT", "r.map", "0.05"},
                                   {"ALBEDO", "a.map", "0.2"}};
    std::string soil_cards = "INF_REDIST\nET_CALC_DEARDORFF\n";
    for (const auto& s : soil) {
      write_file(s[1], std::string(pluvo_test::strip_header()) + s[2] + " " + s[2] + " " + s[2] + "\n" + s[2] + " " +
                           s[2] + " " + s[2] + "\n");
      soil_cards += std::string(s[0]) + " " + s[1] + "\n";
    }
    write_file("w.prj", "PLUVOPROJECT\n" + cards + soil_cards + "LONG_TERM\n" + card +
                            "LATITUDE 40\nLONGITUDE -105\nGMT -7\nOROGVAR_HMET\nHMET_ELEV_GAGE 600\n");
    std::vector<double> elevation;
    std::vector<std::vector<double>> hours;  // the cell temperatures of each hourly update
    pluvo::set_phase_observer([&](const char* phase, int, pluvo::model_state& m) {
      if (std::string(phase) != "hourly_et_and_soil_moisture" || m.hmet_last_time != m.cur_julian) return;
      elevation.assign(m.elevation.begin() + 1, m.elevation.begin() + 1 + m.cell_count);
      hours.emplace_back(m.temper_gridded.begin() + 1, m.temper_gridded.begin() + 1 + m.cell_count);
    });
    pluvo::run_stopped_on_error = false;
    int result = -1;
    const std::string out = pluvo::printed_by([&] { result = pluvo::run_pluvo("w.prj", nullptr, "w.prj"); });
    const bool stopped = pluvo::run_stopped_on_error;
    pluvo::run_stopped_on_error = false;
    SCOPED_TRACE(c.what);
    EXPECT_EQ(result, 0) << out;
    EXPECT_FALSE(stopped) << out;
    EXPECT_NE(out.find("End of meteorology data reached.  PLUVO terminated\n"), std::string::npos) << out;
    EXPECT_NE(pluvo_test::read_file("w.sum").find(c.period), std::string::npos) << pluvo_test::read_file("w.sum");
    EXPECT_EQ(hours.size(), 3u);  // the hour whose read meets the end uses no record
    if (!c.by_elevation) continue;
    for (const auto& cells : hours)
      for (size_t a = 0; a < cells.size(); ++a)
        for (size_t b = 0; b < cells.size(); ++b)
          if (elevation[a] < elevation[b]) {
            EXPECT_GT(cells[a], cells[b]) << a + 1 << " below " << b + 1;
          }
  }
}

TEST(HmetPhase, TheDataEndingInsideTheLastEventStopsTheHourlyUpdatesOnly) {
  pluvo_test::scratch_dir dir;
  const phase_run r = run_hours(kal_hours({50, 51, 52}), phase_setting().event_running());
  ASSERT_FALSE(r.set_up.stopped) << r.set_up.out;
  EXPECT_EQ(hours_of(r), (std::vector<int>{7, 8, 9})) << r.loop_out;
  EXPECT_TRUE(r.kept_running);
  EXPECT_EQ(r.next_time, -10.0);
  EXPECT_EQ(r.et_next_time, -10.0);
  EXPECT_EQ(r.loop_out.find("End of meteorology data reached."), std::string::npos);
}

TEST(HmetPhase, TheOrographicLapseRateIsClampedAndStaysInStepWithTheRecords) {
  pluvo_test::scratch_dir dir;
  // Station 50 F (10 C) then 68 F (20 C); the orographic gauge 1000 m below it.
  write_file("orog.txt", orographic_file("1000", "2000", {0.0, 25.0}));
  const phase_run r = run_hours(kal_hours({50, 68}), phase_setting().cards("HMET_OROG_GAGES orog.txt\n"));
  ASSERT_FALSE(r.set_up.stopped) << r.set_up.out;
  ASSERT_GE(r.hours.size(), 2u) << r.loop_out;
  EXPECT_EQ(r.hours[0].dalr, 0.00981);  // 10 degrees colder 1000 m lower: 0.01, clamped
  EXPECT_EQ(r.hours[1].dalr, 0.0);      // warmer below: no lapse

  // From a start date the orographic file is read along with the catch-up.
  write_file("orog.txt", orographic_file("1000", "2000", {30, 30, 30, 0, 30, 30}));
  const phase_run late =
      run_hours(kal_hours({50, 51, 52, 53, 54, 55}), phase_setting().start_date().cards("HMET_OROG_GAGES orog.txt\n"));
  ASSERT_GE(late.hours.size(), 2u) << late.loop_out;
  EXPECT_EQ(late.hours[0].dalr, 0.00981);
  EXPECT_EQ(late.hours[1].dalr, 0.0);
}

// Each orographic line goes with the weather record of its hour: a line out of step stops the run
// before its first step naming the line and both hours.
TEST(HmetPhase, AnOrographicLineOutOfStepWithTheWeatherStops) {
  pluvo_test::scratch_dir dir;
  std::string lines = orographic_file("1000", "2000", {0.0, 25.0, 25.0});
  lines.replace(lines.find("2020 6 1 8 "), 11, "2020 6 1 9 ");
  write_file("orog.txt", lines);
  const phase_run r = run_hours(kal_hours({50, 68, 68}), phase_setting().cards("HMET_OROG_GAGES orog.txt\n"));
  EXPECT_TRUE(r.set_up.stopped);
  EXPECT_TRUE(r.hours.empty());
  EXPECT_NE(r.loop_out.find("Error: The orographic station file orog.txt, data line 2: the hour 2020/6/1 hour 8 of "
                            "weather record 2 was expected, but 2020/6/1 hour 9 was found; each line holds the hour "
                            "of the weather record it goes with.\n"),
            std::string::npos)
      << r.loop_out;
}

TEST(HmetPhase, EqualOrographicElevationsStopAtTheHeader) {
  pluvo_test::scratch_dir dir;
  write_file("orog.txt", orographic_file("1500", "1500", {0.0}));
  const phase_run r = run_hours(kal_hours({50, 51}), phase_setting().cards("HMET_OROG_GAGES orog.txt\n"));
  EXPECT_NE(r.loop_out.find("Error: the orographic station file orog.txt gives the same base and gauge "
                            "elevation\n(1500.000000 m); the lapse rate between them is undefined.\n"),
            std::string::npos)
      << r.loop_out;
  EXPECT_TRUE(r.hours.empty());
}

TEST(HmetPhase, TheRadiationIndexFollowsTheDayAndPeaksAtTheSolstice) {
  pluvo_test::scratch_dir dir;
  const phase_run r = run_hours("2020 6 1 23 29.92 50 30 10 50 0.0 0.0\n2020 6 2 0 29.92 50 30 10 50 0.0 0.0\n"
                                "2020 6 2 1 29.92 50 30 10 50 0.0 0.0\n",
                                phase_setting().cards("NWSRFS_SNOW_W_RAD\n").storm_at("6 2 0 0", "6 2 1 0"));
  ASSERT_FALSE(r.set_up.stopped) << r.set_up.out;
  ASSERT_EQ(hours_of(r), (std::vector<int>{23, 0, 1})) << r.loop_out;
  double mean = 0.0;
  for (double z : r.elevation) mean += z;
  mean /= double(r.elevation.size());
  std::vector<double> scratch;
  const auto noon = [&](int year, int month, int day) {
    return pluvo::extraterrestrial_radiation(6, year, month, day, 12.0, 40.0, scratch, mean);
  };
  EXPECT_EQ(r.hours[0].radiation_index, noon(2020, 6, 1));
  EXPECT_EQ(r.hours[1].radiation_index, noon(2020, 6, 2));  // a new day at hour 0
  EXPECT_EQ(r.hours[2].radiation_index, noon(2020, 6, 2));
  EXPECT_GT(r.hours[1].radiation_index, r.hours[0].radiation_index);  // the days still lengthen
  // At 40 N the clear noon sun is strongest at the June solstice.
  double solstice = 0.0;
  for (int day = 15; day <= 25; ++day) solstice = std::max(solstice, noon(2008, 6, day));
  EXPECT_EQ(r.max_radiation_index, solstice);
}

// The station stands at HMET_ELEV_GAGE, with or without OROGVAR_HMET; without it, at the lowest
// cell (10 m), never at 0 m below a basin it would chill by the lapse of the whole height.
TEST(HmetPhase, TheStationStandsAtItsElevationCardElseAtTheLowestCell) {
  const struct {
    const char* cards;
    double elevation;
  } cases[] = {
      {"", 10.0},
      {"OROGVAR_HMET\n", 10.0},
      {"OROGVAR_HMET\nHMET_LAPSE_RATE 0.3\nHMET_ELEV_GAGE 1500\n", 1500.0},
      {"HMET_LAPSE_RATE 0.3\nHMET_ELEV_GAGE 1500\n", 1500.0},
  };
  for (const auto& c : cases) {
    pluvo_test::scratch_dir dir;
    const phase_run r = run_hours(kal_hours({50}), phase_setting().cards(c.cards));
    EXPECT_EQ(r.station_elev, c.elevation) << c.cards;
    // The station's lapse rate is passed over, and the run says so.
    const bool warned = r.set_up.out.find("Warning: Card HMET_LAPSE_RATE (station lapse rate) is read but has no "
                                          "effect in this version; it is ignored.\n") != std::string::npos;
    EXPECT_EQ(warned, std::string(c.cards).find("HMET_LAPSE_RATE") != std::string::npos) << r.set_up.out;
  }
}

TEST(HmetPhase, WeatherGridsFillTheCellsThemselves) {
  pluvo_test::scratch_dir dir;
  // One 100 m weather cell over the whole strip (north edge 30, west edge 0).
  for (const char* hour : {"07", "08"})
    for (const char* s : {"_Clod", "_Prcp", "_Pres", "_RlHm", "_Temp", "_Drad", "_Grad", "_WndS"})
      write_file(std::string("w20200601") + hour + s + ".asc",
                 std::string("ncols 1\nnrows 1\nxllcorner 0\nyllcorner -70\ncellsize 100\nNODATA_value -9999\n") +
                     (std::string(s) == "_Temp" ? (hour[1] == '7' ? "50\n" : "68\n") : "10\n"));
  write_file("list.txt", "w2020060107\nw2020060108\n");
  const phase_run r = run_hours("", phase_setting().weather("HMET_ASCII list.txt\n"));
  ASSERT_FALSE(r.set_up.stopped) << r.set_up.out;
  EXPECT_NE(r.loop_out.find("End of hmet_ASCII file encountered after 2 lines\n"), std::string::npos) << r.loop_out;
  EXPECT_EQ(hours_of(r), (std::vector<int>{7, 8})) << r.loop_out;
  ASSERT_EQ(r.hours.size(), 2u);
  EXPECT_DOUBLE_EQ(r.hours[0].temperature, 10.0);
  EXPECT_DOUBLE_EQ(r.hours[1].temperature, from_f(68));
  EXPECT_TRUE(r.cells_follow_station);  // one weather cell: every cell is the mean
  EXPECT_EQ(r.next_time, -10.0);
}

}  // namespace
