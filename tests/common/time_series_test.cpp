/*
 * Writes small time series files into a scratch directory, loads them through the library, and
 * checks the console text, the stored series and the values looked up from them. The tests share
 * the library's global state: the list of series, the index and well lists, and the error record.
 * Loading adds to the list and does not clear it, so a test that counts its entries relies on the
 * list being empty when it starts. Tests of refused input put a fresh error record in place first,
 * then read back what the library left in it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "common/checked_file.hpp"
#include "common/error_state.hpp"
#include "common/julian.hpp"
#include "common/time_series.hpp"
#include "run/scratch_dir.hpp"

namespace {

using pluvo_test::scratch_dir;
using pluvo_test::write_file;

const char* const two_blocks =
    "Flows of the upper gauge\n"
    "PLUVO_TS\n"
    "  \"inflow_north\"  \n"
    "ABSOLUTE\n"
    "2020 6 1 0 0 1.0\n"
    "2020 6 1 1 0 3.0\n"
    "\n"
    "2020 6 1 3 0 -1.0\n"
    "2020 6 1 24 0 2.0\n"
    "END_TS\n"
    "text between the blocks\n"
    "PLUVO_TS\n"
    "release\n"
    "RELATIVE\n"
    "0 0 0 0 0 10.0\n"
    "0 0 1 12 0 20.0\n"
    "END_TS\n";

// Errors go to the same stream as the progress messages, so the returned text fixes their order as
// well as their wording. The capture must be ended before another one starts, which is why it
// opens and closes within this one call.
std::string load(const char* name) {
  testing::internal::CaptureStdout();
  pluvo::load_time_series_file(name);
  return testing::internal::GetCapturedStdout();
}

TEST(TimeSeriesFile, BlocksNamesAndTimes) {
  scratch_dir dir;
  write_file("ts.txt", two_blocks);
  EXPECT_EQ(load("ts.txt"),
            "Read time series inflow_north\nRead time series release\n2 time series read from file ts.txt\n");
  // An ASSERT, because the lines below index the list and would read past its end if a block had
  // been dropped.
  ASSERT_EQ(pluvo::time_series_list.size(), 2u);
  const pluvo::time_series& north = *pluvo::time_series_list[0];
  // The empty line between the second and third records makes no entry.
  EXPECT_EQ(north.count, 4);
  EXPECT_EQ(north.relative, 0);
  EXPECT_EQ(north.times[1], pluvo::julian_date(2020, 6, 1, 1, 0, 0.0));
  EXPECT_DOUBLE_EQ(north.times[3], pluvo::julian_date(2020, 6, 2, 0, 0, 0.0));  // 24 0 ends the day
  const pluvo::time_series& release = *pluvo::time_series_list[1];
  EXPECT_EQ(release.relative, 1);
  EXPECT_DOUBLE_EQ(release.times[1], 1.5);  // day 1, 12:00 after the origin
  // The origin is added to the stored times in place: 2458000.5 + 1.5 = 2458002.0. The references
  // taken above therefore see the shifted values.
  pluvo::shift_relative_time_series(2458000.5);
  EXPECT_DOUBLE_EQ(release.times[1], 2458002.0);
  EXPECT_EQ(north.times[0], pluvo::julian_date(2020, 6, 1, 0, 0, 0.0));  // absolute series stay
  // The list owns the series, so north and release must not be used after this call.
  pluvo::free_time_series();
  EXPECT_TRUE(pluvo::time_series_list.empty());
}

// A refusal drops the whole series, including the good records before the bad one, so these cases
// count 0 series read. The byte-order mark stops the load earlier still, and its expected text has
// no closing count line.
TEST(TimeSeriesFile, RefusedSeriesStopTheRun) {
  scratch_dir dir;
  const struct {
    const char* label;
    const char* text;
    const char* console;
  } cases[] = {
      {"times that do not ascend",
       "PLUVO_TS\nback\nABSOLUTE\n2020 6 1 2 0 1.0\n2020 6 1 1 0 2.0\nEND_TS\n",
       "Error: the times of time series [back] do not ascend at entry 2.\n\n0 time series read from file bad.txt\n"},
      {"a line without a date",
       "PLUVO_TS\nshort\nABSOLUTE\n2020 6 1 2 0 1.0\n2020 6 1 x\nEND_TS\n",
       "Error: line 2 of time series [short] does not hold a date and a value: 2020 6 1 x\n\n"
       "0 time series read from file bad.txt\n"},
      // The first record was taken as the mode line, and any word but RELATIVE as ABSOLUTE.
      {"no mode line", "notes\nPLUVO_TS\ninflow\n2020 6 1 0 0 0.0\n2020 6 1 3 0 4.5\nEND_TS\n",
       "Error: Line 4 of the time series file bad.txt holds \"2020 6 1 0 0 0.0\" where time series [inflow] takes "
       "its mode, ABSOLUTE or RELATIVE, on the line after its name.\n\n0 time series read from file bad.txt\n"},
      {"a misspelt mode", "PLUVO_TS\ninflow\nABSOLUT\n2020 6 1 0 0 0.0\nEND_TS\n",
       "Error: Line 3 of the time series file bad.txt holds \"ABSOLUT\" where time series [inflow] takes its mode, "
       "ABSOLUTE or RELATIVE, on the line after its name.\n\n0 time series read from file bad.txt\n"},
      {"the file ends before the mode", "PLUVO_TS\ninflow\n",
       "Error: The time series file bad.txt ends after the name of time series [inflow], before its mode (ABSOLUTE or "
       "RELATIVE).\n\n0 time series read from file bad.txt\n"},
      {"a decimal comma makes two values", "PLUVO_TS\ninflow\nABSOLUTE\n2020 6 1 0 0 1,5\nEND_TS\n",
       "Error: Line 4 of the time series file bad.txt holds more than a date and a value for time series [inflow]: "
       "2020 6 1 0 0 1,5\n\n0 time series read from file bad.txt\n"},
      // Hour 99 would be taken as four days on, month 13 as January of the next year.
      {"an hour past the day", "PLUVO_TS\nbnd\nABSOLUTE\n2026 6 1 12 00 0.5\n2026 6 1 99 00 3.0\nEND_TS\n",
       "Error: Line 5 of the time series file bad.txt dates time series [bnd] 2026 6 1 99 0 (year, month, day, hour, "
       "minute), which is no date and time of the calendar: months run from 1 to 12, days to the month's last, hours "
       "from 0 to 23 (or 24 0) and minutes from 0 to 59: 2026 6 1 99 00 3.0\n\n0 time series read from file bad.txt\n"},
      {"a month past the year", "PLUVO_TS\nbnd\nABSOLUTE\n2026 13 1 0 0 0.5\nEND_TS\n",
       "Error: Line 4 of the time series file bad.txt dates time series [bnd] 2026 13 1 0 0 (year, month, day, hour, "
       "minute), which is no date and time of the calendar: months run from 1 to 12, days to the month's last, hours "
       "from 0 to 23 (or 24 0) and minutes from 0 to 59: 2026 13 1 0 0 0.5\n\n0 time series read from file bad.txt\n"},
      {"a byte-order mark", "\xEF\xBB\xBFPLUVO_TS\ninflow\nABSOLUTE\n2020 6 1 0 0 1.0\nEND_TS\n",
       "Error: The time series file bad.txt begins with a UTF-8 byte-order mark (the bytes EF BB BF) on line 1, which "
       "an editor writes when it saves \"UTF-8 with BOM\"; save the file as plain UTF-8 or ASCII.\n\n"},
  };
  for (const auto& c : cases) {
    // Without a fresh record, the error_terminate left at 1 by the previous case would let the
    // check below pass even if this case were accepted.
    pluvo::error_state = pluvo::error_state_record();
    write_file("bad.txt", c.text);
    EXPECT_EQ(load("bad.txt"), c.console) << c.label;
    EXPECT_TRUE(pluvo::time_series_list.empty()) << c.label;
    EXPECT_EQ(pluvo::error_state.error_terminate, 1) << c.label;  // stopped and reported at once
  }
  pluvo::error_state = pluvo::error_state_record();
  const std::string missing = load("none.txt");
  // Searches for the one line that matters instead of comparing the whole console text.
  EXPECT_NE(missing.find("Error: Time series file not found [none.txt]\n"), std::string::npos);
  EXPECT_EQ(pluvo::error_state.error_code, 0);  // the consumers report a missing series
}

// A lookup finds the first series of a name, so a second one, in its file or another, would never
// be read.
TEST(TimeSeriesFile, ASecondSeriesOfOneNameStopsTheRun) {
  scratch_dir dir;
  const std::string inflow = "PLUVO_TS\ninflow\nABSOLUTE\n2020 6 1 0 0 1.0\nEND_TS\n";
  write_file("a.txt", inflow + inflow);
  write_file("b.txt", "\nPLUVO_TS\n  inflow\nRELATIVE\n0 0 0 0 0 2.0\nEND_TS\n");
  pluvo::error_state = pluvo::error_state_record();
  EXPECT_EQ(load("a.txt"), "Read time series inflow\nError: Line 7 of the time series file a.txt names time series "
                           "[inflow] again; a name finds one series, so each block needs a name of its own.\n\n"
                           "1 time series read from file a.txt\n");
  // The list still holds the series from a.txt, so the clash is found across files and not just
  // within one.
  EXPECT_EQ(load("b.txt"), "Error: Line 3 of the time series file b.txt names time series [inflow] again; a name "
                           "finds one series, so each block needs a name of its own.\n\n"
                           "0 time series read from file b.txt\n");
  ASSERT_EQ(pluvo::time_series_list.size(), 1u);
  EXPECT_EQ(pluvo::time_series_list[0]->values[0], 1.0);
  EXPECT_EQ(pluvo::error_state.error_terminate, 1);  // stopped and reported at once
  pluvo::free_time_series();
  pluvo::error_state = pluvo::error_state_record();
}

// Between entries the value is linear: at 12.5, three quarters of the way from 11 to 13, it is 3 +
// 0.75 * (-1 - 3) = 0. Before the first entry and after the last, the end value holds.
TEST(TimeSeriesValue, InterpolationClampedAtBothEnds) {
  pluvo::time_series s;
  s.name = "q";
  s.times = {10.0, 11.0, 13.0};
  s.values = {1.0, 3.0, -1.0};
  s.count = 3;
  const struct {
    double t, value;
  } cases[] = {{9.0, 1.0},  {10.0, 1.0}, {10.5, 2.0}, {11.0, 3.0}, {12.0, 1.0},
               {12.5, 0.0}, {13.0, -1.0}, {20.0, -1.0}, {10.25, 1.5}};  // the last one moves back in time
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(pluvo::time_series_value(c.t, &s), c.value) << c.t;

  // A single entry leaves no interval to interpolate in, so its value holds at every time tried.
  pluvo::time_series one;
  one.times = {5.0};
  one.values = {7.5};
  one.count = 1;
  for (double t : {0.0, 5.0, 9.0}) EXPECT_EQ(pluvo::time_series_value(t, &one), 7.5);

  pluvo::time_series step;  // two entries at one time make a step, never a division by zero
  step.times = {0.0, 1.0, 1.0, 2.0};
  step.values = {0.0, 0.0, 4.0, 4.0};
  step.count = 4;
  step.last_interval = 1;
  // At the time of the step the value before it is expected, 0.0; the 4.0 applies after it.
  EXPECT_EQ(pluvo::time_series_value(1.0, &step), 0.0);
  EXPECT_EQ(pluvo::time_series_value(1.5, &step), 4.0);
}

// All threads pass the same series object, which carries a last_interval member, so an answer must
// not depend on where another thread's lookup left off.
TEST(TimeSeriesValue, SameAnswersFromManyThreads) {
  pluvo::time_series s;
  for (int i = 0; i <= 100; i++) {
    s.times.push_back(i);
    s.values.push_back(std::sin(0.1 * i));
  }
  s.count = 101;
  std::vector<double> serial(4000), parallel(4000);
  // The times run from -1.0 to 98.975 over entries at 0 to 100, so the first 40 lie before the
  // series and test the clamped start along with the interpolation.
  for (int k = 0; k < 4000; k++) serial[size_t(k)] = pluvo::time_series_value(0.025 * k - 1.0, &s);
#pragma omp parallel for schedule(static) num_threads(8)
  for (int k = 0; k < 4000; k++) parallel[size_t(k)] = pluvo::time_series_value(0.025 * k - 1.0, &s);
  EXPECT_EQ(serial, parallel);
}

TEST(TimeSeriesValue, MissingSeriesAndUnknownIndexStopTheRun) {
  pluvo::time_series empty;
  empty.name = "dry";
  // Emptied so that index 42 is unknown whatever ran before.
  pluvo::time_series_index_list.clear();
  const struct {
    const char* label;
    std::function<double()> lookup;
    const char* console;
  } cases[] = {
      {"no series", [] { return pluvo::time_series_value(1.0, nullptr); },
       "Error: attempting to extract a value from a time series that does not exist.\n\n"},
      {"no entries", [&] { return pluvo::time_series_value(1.0, &empty); },
       "Error: attempting to extract a value from a time series [dry] with no entries.\n\n"},
      {"unknown index", [] { return pluvo::time_series_value_by_index(42, 1.0); },
       "Error: attempting to extract a value from an unknown time series in the time series table.    Check the "
       "mapping table file (.cmt). The specified time series index is 42, but the \nindex is not found in the "
       "time series index table.\n\n"},
  };
  for (const auto& c : cases) {
    pluvo::error_state = pluvo::error_state_record();
    testing::internal::CaptureStdout();
    // A failed lookup still returns to its caller, with 0.0 as the value.
    EXPECT_EQ(c.lookup(), 0.0) << c.label;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.console) << c.label;
    EXPECT_EQ(pluvo::error_state.error_code, 0) << c.label;  // reported at once
    EXPECT_EQ(pluvo::error_state.error_terminate, 1) << c.label;
  }
}

TEST(TimeSeriesLookup, ByNamePrefixIndexAndWells) {
  scratch_dir dir;
  write_file("ts.txt",
             "PLUVO_TS\npump_long\nABSOLUTE\n2020 1 1 0 0 2.0\nEND_TS\n"
             "PLUVO_TS\npump\nABSOLUTE\n2020 1 1 0 0 5.0\nEND_TS\n");
  load("ts.txt");
  // An exact "pump" is also loaded, but it stands second in the file; list order decides, not the
  // closer match.
  EXPECT_EQ(pluvo::find_time_series("pump")->name, "pump_long");  // the first whose name begins so
  EXPECT_EQ(pluvo::find_time_series("pump_l")->name, "pump_long");
  EXPECT_EQ(pluvo::find_time_series("well"), nullptr);

  // The indices are deliberately not the list positions, and their order is reversed, so a lookup
  // by position would give the wrong value. The entries only point into the series list.
  pluvo::time_series_index_list = {{7, pluvo::time_series_list[1].get()}, {3, pluvo::time_series_list[0].get()}};
  EXPECT_EQ(pluvo::time_series_value_by_index(3, 0.0), 2.0);
  EXPECT_EQ(pluvo::time_series_value_by_index(7, 0.0), 5.0);

  // The first well has a fixed rate of -8.0 and the second takes its rate from the series of index
  // 7, which is 5.0. With a cell size of 2.0 the area is 4, giving -2.0 in cell 1 and 1.25 in cell
  // 3; cells 0 and 2 keep their 9.0.
  pluvo::well_cell_list = {{1, 0, -8.0, 0}, {3, 1, 0.0, 7}};
  std::vector<double> cells(4, 9.0);
  pluvo::gw_time_series_value_by_index(cells.data(), 0.0, 2.0);
  EXPECT_EQ(cells, (std::vector<double>{9.0, -2.0, 9.0, 1.25}));  // rate over the cell area
  pluvo::free_time_series();
  // The index entries point at the freed series, so they have to go with them.
  EXPECT_TRUE(pluvo::time_series_index_list.empty());
  EXPECT_TRUE(pluvo::well_cell_list.empty());
}

TEST(EmbeddedTimeSeries, DatedColumns) {
  scratch_dir dir;
  write_file("xy.txt",
             "2020 1 1 0 0 1 10 100\n2020 1 1 1 0 2 20 200\n2020 1 1 2 0 3 30 300\n2020 1 1 3 0 4 40 400\n"
             "END_TS\n");
  pluvo::checked_file file;
  ASSERT_TRUE(pluvo::checked_file_open(file, "xy.txt", 'r'));
  // Asking for no columns must also consume no line: the next call on the same open file still
  // finds all four records.
  EXPECT_EQ(pluvo::read_embedded_time_series(file, 0, "bdy"), nullptr);
  pluvo::time_series* first = pluvo::read_embedded_time_series(file, 3, "bdy");
  pluvo::checked_file_close(file);
  ASSERT_EQ(pluvo::time_series_list.size(), 3u);
  EXPECT_EQ(first, pluvo::time_series_list[0].get());
  const char* names[] = {"bdy_0000", "bdy_0001", "bdy_0002"};
  for (size_t k = 0; k < 3; k++) {
    const pluvo::time_series& s = *pluvo::time_series_list[k];
    EXPECT_EQ(s.name, names[k]);
    EXPECT_EQ(s.count, 4);
    EXPECT_EQ(s.times, pluvo::time_series_list[0]->times);
    // The last row is 4, 40, 400, so column k holds 4 * 10^k; a swapped or shifted column would
    // show here.
    EXPECT_EQ(s.values[3], 4.0 * std::pow(10.0, double(k)));
  }
  EXPECT_EQ(first->times[2], pluvo::julian_date(2020, 1, 1, 2, 0, 0.0));
}

}  // namespace
