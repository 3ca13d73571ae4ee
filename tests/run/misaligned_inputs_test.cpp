// Weather and storm files that do not line up, run through the project reader on the strip: each
// is refused before the first step with a message naming the file and the dates, or runs with
// every storm at its own time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/julian.hpp"
#include "run/scratch_dir.hpp"
#include "run/store_projects.hpp"
#include "run/whole_project.hpp"
#include "soil/long_term_project.hpp"

namespace {

using pluvo_test::read_file;
using pluvo_test::write_file;

std::string storm(int day, int hour, int minute, int minutes) { return pluvo_test::june_storm(day, hour, minute, minutes); }

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l;
  return text;
}

// Two days of June weather from 1 June 0:00, edited by the case: hour k of the file is line k.
using weather_edit = void (*)(std::vector<std::string>&);

struct misaligned_case {
  const char* name;
  weather_edit edit;
  std::string storms;
  const char* cards;
  const char* refusal;  // null: the run goes on
  int events;           // events the run closes
  const char* warning = nullptr;  // the summary's warning of a run that goes on
};

void as_written(std::vector<std::string>&) {}
void from_13h(std::vector<std::string>& w) { w.erase(w.begin(), w.begin() + 13); }
void from_18h(std::vector<std::string>& w) { w.erase(w.begin(), w.begin() + 18); }
void without_5h(std::vector<std::string>& w) { w.erase(w.begin() + 5); }
void without_first_day(std::vector<std::string>& w) {
  // The first day's 6:00 and the third day, so that a day is missing in the middle.
  std::vector<std::string> third = lines_of(pluvo_test::june_weather(3));
  w.assign(third.begin(), third.begin() + 7);
  w.insert(w.end(), third.begin() + 48, third.end());
}
void with_5h_twice(std::vector<std::string>& w) { w.insert(w.begin() + 5, w[5]); }
void with_5h_and_6h_swapped(std::vector<std::string>& w) { std::swap(w[5], w[6]); }

std::vector<misaligned_case> cases() {
  const std::string two = storm(1, 12, 0, 30) + storm(2, 9, 0, 30);
  return {
      {"weather from 13:00, storm from 12:00", from_13h, two, "", "Error: Storm 1 of storms.gag (2020/6/1 12:00 to 2020/6/1 12:30) begins before the first record of the hydrometeorological file met.kal (records from 2020/6/1 13:00 to 2020/6/2 23:00); a long-term run needs the weather of every hour of every storm.", 0},
      {"weather from 13:00, storm from 12:00 to 13:30", from_13h, storm(1, 12, 0, 90) + storm(2, 9, 0, 30), "", "Error: Storm 1 of storms.gag (2020/6/1 12:00 to 2020/6/1 13:30) begins before the first record of the hydrometeorological file met.kal (records from 2020/6/1 13:00 to 2020/6/2 23:00)", 0},
      {"weather after the whole storm", from_18h, two, "", "Error: Storm 1 of storms.gag (2020/6/1 12:00 to 2020/6/1 12:30) begins before the first record", 0},
      {"a missing hour", without_5h, two, "", "\nError: The hydrometeorological file met.kal, line 6: the record of 2020/6/1 hour 5 was expected, but 2020/6/1 hour 6 was found; the weather needs one record an hour, in date order, with no hour missing or repeated.\n", 0},
      {"the missing hour present", as_written, two, "", nullptr, 2},
      {"a missing day", without_first_day, two, "", "Error: The hydrometeorological file met.kal, line 8: the record of 2020/6/1 hour 7 was expected, but 2020/6/3 hour 0 was found", 0},
      {"a duplicated hour", with_5h_twice, two, "", "line 7: the record of 2020/6/1 hour 6 was expected, but 2020/6/1 hour 5 was found", 0},
      {"hours out of order", with_5h_and_6h_swapped, two, "", "line 6: the record of 2020/6/1 hour 5 was expected, but 2020/6/1 hour 6 was found", 0},
      {"START_DATE before the weather", as_written, two, "START_DATE 2020 5 30\nSTART_TIME 0 0\n", "Error: START_DATE 2020/5/30 0:00 lies outside the hydrometeorological file met.kal (records from 2020/6/1 0:00 to 2020/6/2 23:00)", 0},
      {"START_DATE after the weather", as_written, two, "START_DATE 2020 6 3\nSTART_TIME 1 0\n", "Error: START_DATE 2020/6/3 1:00 lies outside", 0},
      {"START_DATE between the storms", as_written, two, "START_DATE 2020 6 1\nSTART_TIME 15 0\n", nullptr, 1},
      {"END_TIME before START_DATE", as_written, two, "START_DATE 2020 6 1\nSTART_TIME 6 0\nEND_TIME 2020 6 1 5 0\n", "Error: END_TIME 2020/6/1 5:00 lies before the start of the run (2020/6/1 6:00); the run would simulate nothing.", 0},
      {"storms overlapping", as_written, storm(1, 12, 0, 30) + storm(1, 12, 20, 30), "", "Error: Storm 2 of storms.gag begins at 2020/6/1 12:20, before the rain of storm 1 ends (2020/6/1 12:30); storms must not overlap", 0},
      {"a storm after the weather", as_written, two + storm(3, 9, 0, 30), "", nullptr, 2, "-The rain of storm 3 of storms.gag (2020/6/3 9:00 to 2020/6/3 9:30) goes on after the last record of met.kal (2020/6/2 23:00): the run ends with the weather, and that rain is not simulated.\n"},
      {"a storm in a month without weather", as_written, two + "EVENT \"august\"\nNRGAG 1\nNRPDS 2\nCOORD 15 20 \"gauge\"\nRATES 2020 8 1 9 0 30.0\nRATES 2020 8 1 9 30 0.0\n", "", nullptr, 2, "-The rain of storm 3 of storms.gag (2020/8/1 9:00 to 2020/8/1 9:30) goes on after the last record"},
      {"storms back to back", as_written, storm(1, 12, 0, 30) + storm(1, 12, 30, 30) + storm(2, 9, 0, 30), "", nullptr, 3},
      {"storms out of date order", as_written, storm(1, 12, 0, 30) + storm(2, 9, 0, 30) + storm(1, 18, 0, 30), "", nullptr, 3},
      {"storms in date order", as_written, storm(1, 12, 0, 30) + storm(1, 18, 0, 30) + storm(2, 9, 0, 30), "", nullptr, 3},
  };
}

// Every hour evap_out holds, from the run's first, one after another: the station's temperature
// (C) written for it is the one of the weather file's own record of that date (F).
void expect_each_hour_takes_its_record(const std::string& weather, const std::string& evap, double first_hour) {
  std::map<long, double> celsius;  // by hours since the run's first
  const auto hour_of = [first_hour](int y, int mo, int d, int h) {
    return std::lround((pluvo::julian_date(y, mo, d, h, 0, 0.0) - first_hour) * 24.0);
  };
  for (const std::string& line : lines_of(weather)) {
    int y = 0, mo = 0, d = 0, h = 0, rh = 0, sky = 0, wind = 0, fahrenheit = 0;
    double pressure = 0.0;
    if (std::sscanf(line.c_str(), "%d %d %d %d %lf %d %d %d %d", &y, &mo, &d, &h, &pressure, &rh, &sky, &wind,
                    &fahrenheit) == 9)
      celsius[hour_of(y, mo, d, h)] = (fahrenheit - 32.0) * 5.0 / 9.0;
  }
  const std::vector<std::string> hours = lines_of(evap);
  ASSERT_GT(hours.size(), 2u) << evap;
  for (size_t k = 1; k < hours.size(); ++k) {
    SCOPED_TRACE(hours[k]);
    int y = 0, mo = 0, d = 0, h = 0;
    double v[7] = {};
    ASSERT_EQ(std::sscanf(hours[k].c_str(), "%d/%d/%d %d:00 %lf %lf %lf %lf %lf %lf %lf", &y, &mo, &d, &h, &v[0],
                          &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]),
              11);
    ASSERT_EQ(hour_of(y, mo, d, h), long(k - 1)) << "the hours follow one another from the run's first";
    ASSERT_EQ(celsius.count(long(k - 1)), 1u) << "an hour the weather holds";
    EXPECT_NEAR(v[6], celsius[long(k - 1)], 5e-7);
  }
}

struct run_figures {
  std::vector<double> began, peaks, volumes;
  double rain = 0.0;
};

TEST(MisalignedInputs, EachIsRefusedBeforeTheFirstStepOrRunsEveryStormAtItsOwnTime) {
  pluvo_test::scratch_dir dir;
  std::map<std::string, run_figures> ran;
  for (const misaligned_case& c : cases()) {
    SCOPED_TRACE(c.name);
    const std::string cards = pluvo_test::store_projects::june(c.cards);
    std::vector<std::string> weather = lines_of(pluvo_test::june_weather(2));
    c.edit(weather);
    write_file("met.kal", joined(weather));
    write_file("storms.gag", c.storms);
    std::remove("w.sum");
    std::remove("evap_out");
    const pluvo_test::project_result r = pluvo_test::run_strip_cards(cards);
    if (c.refusal) {
      EXPECT_TRUE(r.stopped);
      EXPECT_NE(r.out.find(c.refusal), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find("Running...."), std::string::npos) << "refused before the first step";
      continue;
    }
    ASSERT_FALSE(r.stopped) << r.out;
    int y = 2020, mo = 6, d = 1, h = 0;
    std::sscanf(c.cards, "START_DATE %d %d %d\nSTART_TIME %d", &y, &mo, &d, &h);
    expect_each_hour_takes_its_record(joined(weather), read_file("evap_out"), pluvo::julian_date(y, mo, d, h, 0, 0.0));
    const std::string sum = read_file("w.sum");
    run_figures f;
    f.began = pluvo_test::numbers_after(sum, "Event began on strict Julian date:");
    f.peaks = pluvo_test::numbers_after(sum, "Event peak discharge (cubic meters per second):");
    f.volumes = pluvo_test::numbers_after(sum, "volume of discharge:");
    ASSERT_EQ(f.began.size(), size_t(c.events)) << sum;
    if (c.warning) {
      EXPECT_NE(sum.find(c.warning), std::string::npos) << sum;
      EXPECT_NE(r.out.find("Warning: The rain of storm 3"), std::string::npos) << r.out;
      continue;
    }
    EXPECT_TRUE(std::is_sorted(f.began.begin(), f.began.end()));
    // Every storm rains its 15 mm on the 600 m2 of the strip: 9 m3 each.
    f.rain = pluvo_test::number_after(sum, "Total amount of precip=");
    EXPECT_NEAR(f.rain, 9.0 * c.events, 1e-6) << sum;
    ran[c.name] = f;
  }
  // Back to back: the second storm opens as the first one's rain ends, at 12:30.
  ASSERT_EQ(ran.size(), 5u);
  EXPECT_NEAR(ran["storms back to back"].began[1], 2459002.0 + 0.5 / 24.0, 1e-6);
  // From 15:00 the run's one event is the second storm, at its own 2 June 9:00.
  EXPECT_NEAR(ran["START_DATE between the storms"].began[0], 2459002.5 + 9.0 / 24.0, 1e-6);
  // Out of order and in order: the same events, peaks and volumes.
  const run_figures& shuffled = ran["storms out of date order"];
  const run_figures& sorted = ran["storms in date order"];
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(shuffled.began[k], sorted.began[k]) << k;
    EXPECT_EQ(shuffled.peaks[k], sorted.peaks[k]) << k;
    EXPECT_EQ(shuffled.volumes[k], sorted.volumes[k]) << k;
  }
}

// The evap_out rows of a run, by their date and hour: the figures after the hour.
std::map<std::string, std::vector<double>> hourly_rows(const std::string& evap) {
  std::map<std::string, std::vector<double>> rows;
  const std::vector<std::string> lines = lines_of(evap);
  for (size_t k = 1; k < lines.size(); ++k) {
    std::istringstream in(lines[k]);
    std::string date, hour;
    in >> date >> hour;
    std::vector<double>& row = rows[date + " " + hour];
    for (double v; in >> v;) row.push_back(v);
  }
  return rows;
}

// A run that starts within an hour takes that hour's record until the next whole hour, and every
// record on its own hour after it: from 6:30 or 6:45 each hour's row holds the weather, the sun and
// the evaporation of the run from 6:00, but for the first hour's, of which it has the part after
// its start.
TEST(MisalignedInputs, AStartWithinAnHourTakesTheRecordOfThatHour) {
  pluvo_test::scratch_dir dir;
  const std::string cards = pluvo_test::store_projects::june("");
  const std::string weather = read_file("met.kal");
  struct start_case {
    int minute;
    std::map<std::string, std::vector<double>> rows;
  };
  start_case starts[] = {{0, {}}, {30, {}}, {45, {}}};
  for (start_case& c : starts) {
    SCOPED_TRACE(c.minute);
    std::remove("evap_out");
    const pluvo_test::project_result r =
        pluvo_test::run_strip_cards(cards + "START_DATE 2020 6 1\nSTART_TIME 6 " + std::to_string(c.minute) + "\n");
    ASSERT_FALSE(r.stopped) << r.out;
    const std::string evap = read_file("evap_out");
    expect_each_hour_takes_its_record(weather, evap, pluvo::julian_date(2020, 6, 1, 6, 0, 0.0));
    c.rows = hourly_rows(evap);
  }
  // The first hour's evaporation is booked by its step at 7:00 and shown in the row of 8:00.
  const std::string first_hour = "2020/6/1 8:00";
  const start_case& on_the_hour = starts[0];
  ASSERT_GT(on_the_hour.rows.at(first_hour).at(2), 0.001) << "the first hour evaporates";
  for (size_t s = 1; s < 3; ++s) {
    const start_case& c = starts[s];
    SCOPED_TRACE(c.minute);
    ASSERT_EQ(c.rows.size(), on_the_hour.rows.size());
    for (const auto& [hour, row] : on_the_hour.rows) {
      SCOPED_TRACE(hour);
      ASSERT_EQ(c.rows.count(hour), 1u);
      const std::vector<double>& other = c.rows.at(hour);
      ASSERT_EQ(other.size(), row.size());
      // Potential evaporation and the air's and the ground's temperatures: the hour's record and sun.
      for (size_t k : {1u, 6u, 7u, 8u}) EXPECT_EQ(other[k], row[k]) << k;
      const double share = hour == first_hour ? (60.0 - c.minute) / 60.0 : 1.0;
      EXPECT_NEAR(other[2], share * row[2], 0.002 * row[2] + 2e-6) << "evaporation, cm";
      // The soil's moisture and infiltration: the same hours, less the part of the first before the start.
      for (size_t k : {0u, 3u}) EXPECT_NEAR(other[k], row[k], 0.002 * row[k] + 2e-6) << k;
    }
  }
}

// The headings in the summary, in their order: the events' and the dry spells'.
std::vector<std::string> headings_of(const std::string& sum) {
  std::vector<std::string> h;
  std::istringstream in(sum);
  for (std::string line; std::getline(in, line);) {
    const size_t event = line.find("SUMMARY- EVENT ");
    if (event != std::string::npos) h.push_back("EVENT " + line.substr(event + 15));
    for (const char* spell : {"Before event ", "Between events ", "After event "})
      if (line.rfind(spell, 0) == 0) h.push_back(line);
  }
  return h;
}

// Storms listed out of date order keep the numbers the file gives them in every heading, whatever
// part of the run a run is: from the weather's start, from a START_DATE after the first storm or
// after the second, and the two halves of a run split in either storm. A run that ends before its first storm books
// what moved in it under that storm's heading.
TEST(MisalignedInputs, HeadingsNameTheStormsByTheirNumberInTheFile) {
  pluvo_test::scratch_dir dir;
  const std::string cards = pluvo_test::store_projects::june("");
  write_file("met.kal", pluvo_test::june_weather(2));
  // Storm 1 of the file rains second, storm 2 first.
  write_file("storms.gag", storm(1, 18, 0, 30) + storm(1, 12, 0, 30) + storm(2, 9, 0, 30));
  const auto run = [&](const std::string& more) {
    std::remove("w.sum");
    const pluvo_test::project_result r = pluvo_test::run_strip_cards(cards + more);
    EXPECT_FALSE(r.stopped) << r.out;
    return read_file("w.sum");
  };
  using list = std::vector<std::string>;
  // In order: the halves of a split read the hotstarts the half before wrote.
  const struct {
    const char* cards;
    list headings;
  } runs[] = {
      {"", {"Before event 2", "EVENT 2", "Between events 2 and 1", "EVENT 1", "Between events 1 and 3", "EVENT 3",
            "After event 3"}},
      // No spell is named after a storm the START_DATE passed over: the run's first is before the
      // first storm it holds.
      {"START_DATE 2020 6 1\nSTART_TIME 15 0\n",
       {"Before event 1", "EVENT 1", "Between events 1 and 3", "EVENT 3", "After event 3"}},
      {"START_DATE 2020 6 1\nSTART_TIME 19 0\n", {"Before event 3", "EVENT 3", "After event 3"}},
      // Split in storm 1 (the second by date): the first half closes it with the run, and no
      // dry spell after it, the second takes it up from the hotstarts.
      {"END_TIME 2020 6 1 18 10\nWRITE_SM_HOTSTART sm.hot\nWRITE_OV_HOTSTART ov.hot\n",
       {"Before event 2", "EVENT 2", "Between events 2 and 1", "EVENT 1"}},
      {"READ_SM_HOTSTART sm.hot\nREAD_OV_HOTSTART ov.hot\n",
       {"EVENT 1", "Between events 1 and 3", "EVENT 3", "After event 3"}},
      // Split in storm 2 (the first by date).
      {"END_TIME 2020 6 1 12 10\nWRITE_SM_HOTSTART sm.hot\nWRITE_OV_HOTSTART ov.hot\n",
       {"Before event 2", "EVENT 2"}},
      {"READ_SM_HOTSTART sm.hot\nREAD_OV_HOTSTART ov.hot\n",
       {"EVENT 2", "Between events 2 and 1", "EVENT 1", "Between events 1 and 3", "EVENT 3", "After event 3"}},
  };
  for (const auto& each : runs) {
    SCOPED_TRACE(each.cards);
    EXPECT_EQ(headings_of(run(each.cards)), each.headings);
  }
  // Ended at 6:00, before the first storm: the run's whole evaporation is its one spell's.
  const std::string early = run("END_TIME 2020 6 1 6 0\n");
  EXPECT_EQ(headings_of(early), (list{"Before event 2"}));
  const std::vector<double> evaporation = pluvo_test::numbers_after(early, "Volume of evaporation=");
  ASSERT_FALSE(evaporation.empty()) << early;
  EXPECT_GT(evaporation.front(), 0.0);
  EXPECT_NEAR(evaporation.front(), pluvo_test::number_after(early, "Total amount of evaporation="), 0.006) << early;
}

// A run that takes a storm up after its start from a hotstart within it holds a later hour of the
// weather than the storm's first, the weather having begun long before: no check of the storm's
// dates warns of it (within an hour of the storm's start), nor stops the run (in the next month).
TEST(MisalignedInputs, AStormTakenUpAfterItsStartIsNotWarnedOf) {
  const struct {
    const char* name;
    std::string storms;
    const char* start;  // the first half's
    const char* split;  // its END_TIME
    int weather_days;
  } splits[] = {
      {"an hour after the storm's start", storm(1, 12, 0, 90) + storm(2, 9, 0, 30), "", "2020 6 1 13 10", 2},
      {"in the month after the storm's start",
       "EVENT \"storm\"\nNRGAG 1\nNRPDS 2\nCOORD 15 20 \"gauge\"\nRATES 2020 6 30 23 0 30.0\n"
       "RATES 2020 7 1 0 30 0.0\n",
       "START_DATE 2020 6 30\nSTART_TIME 12 0\n", "2020 7 1 0 10", 31},
  };
  for (const auto& split : splits) {
    SCOPED_TRACE(split.name);
    pluvo_test::scratch_dir dir;
    const std::string cards = pluvo_test::store_projects::june("");
    write_file("met.kal", pluvo_test::june_weather(split.weather_days));
    write_file("storms.gag", split.storms);
    const std::string halves[][2] = {
        {std::string(split.start) + "END_TIME " + split.split + "\nWRITE_SM_HOTSTART sm.hot\nWRITE_OV_HOTSTART ov.hot\n",
         "Before event 1"},
        {"READ_SM_HOTSTART sm.hot\nREAD_OV_HOTSTART ov.hot\n", "EVENT 1"},
    };
    for (const auto& half : halves) {
      SCOPED_TRACE(half[0]);
      std::remove("w.sum");
      const pluvo_test::project_result r = pluvo_test::run_strip_cards(cards + half[0]);
      ASSERT_FALSE(r.stopped) << r.out;
      EXPECT_EQ(r.out.find("Raingage"), std::string::npos) << r.out;
      const std::vector<std::string> headings = headings_of(read_file("w.sum"));
      ASSERT_FALSE(headings.empty());
      EXPECT_EQ(headings.front(), half[1]);
    }
  }
}

}  // namespace
