// The hourly weather reader: per format, the records a small file delivers, its scan, its
// repairs and its messages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/error_state.hpp"
#include "common/printed.hpp"
#include "common/scratch_dir.hpp"
#include "hydromet/hmet_reader.hpp"
#include "hydromet/hmet_fixture.hpp"
#include "hydromet/hydromet_phases.hpp"
#include "hydromet/precip_fixture.hpp"
#include "record/model_state.hpp"

namespace {

// Selects the one format flag that reader_for sets. The enumerator grids stands for the ASCII grid
// list, whose file names further files instead of holding the weather itself.
enum format { kal, samson, surface_airways, grids };

// One delivered hour, copied out of the model because the next data call overwrites the same
// fields. The member order matters: read_file and the expected tables fill it by position.
struct hour_record {
  int year, month, day, hour;
  double direct, diffuse, cloud, temperature, rh, pressure, wind;
};

// Everything a test may want to know about one file. When the scan fails, only scan_out,
// scan_result and m carry information; the lists stay empty and repaired stays 0.
struct reading {
  std::string scan_out;
  int scan_result = 0;
  std::vector<int> scan_first;  // the first record's year, month, day and hour the scan found
  std::vector<hour_record> records;
  std::vector<int> results;  // of the data calls, the last one -1
  int repaired = 0;
  // Kept so that tests can still ask for the last date, the record count, the station and the file
  // path after the reading is over.
  std::unique_ptr<pluvo::model_state> m;
};

// Builds a one-cell model with the text stored as its weather file, sets exactly one format flag
// and leaves the file open for the scan. The reader gets its input from hmet_fp; hmet_file holds
// the path, which messages quote.
std::unique_ptr<pluvo::model_state> reader_for(const pluvo::scratch_dir& dir, format f,
                                               const std::string& text) {
  auto m = precip_test::make_grid(1, 1, 10.0);
  const std::string path = precip_test::file_in(dir, "hmet.dat", text);
  m->hmet_file = path;
  (f == kal ? m->hmet_kal_flag : f == samson ? m->hmet_samson_flag : f == surface_airways ? m->hmet_surfaways_flag
                                                                                      : m->hmet_ascii_flag) = 1;
  pluvo::checked_file_open(m->hmet_fp, path.c_str(), 'r');
  return m;
}

// Scans the file and reads it to its end as the hourly phase does.
reading read_file(format f, const std::string& text) {
  // The directory lasts only for this call while the returned model lives on, so tests may use
  // hmet_file afterwards as text but should not read through it.
  pluvo::scratch_dir dir;
  // The error state is global. Without this reset, an error raised by one case would still be set
  // when the next case checks error_code or error_terminate.
  pluvo::error_state = pluvo::error_state_record();
  reading r;
  r.m = reader_for(dir, f, text);
  pluvo::model_state& m = *r.m;
  // Mode 1 is the scan: it goes through the whole file, and a result of 0 means the data calls may
  // follow. Both failure values, -1 and 1, occur in the tests below.
  r.scan_out = pluvo::printed_by([&] { r.scan_result = pluvo::read_hmet_data(m, 1); });
  if (r.scan_result != 0) return r;
  // Taken before the first data call, since the data calls write their own record's date into
  // these same four fields.
  r.scan_first = {m.hmet_year, m.hmet_month, m.hmet_day, m.hmet_hour};
  // Data calls count up from mode 2, one per record. The limit of 100 only ends the loop should a
  // reader never return -1, so a test file must hold fewer than 98 records.
  for (int mode = 2; mode < 100; ++mode) {
    const int result = pluvo::read_hmet_data(m, mode);
    // Stored before the check for the end, so results is one longer than records: three records
    // give four results, the last being -1.
    r.results.push_back(result);
    if (result == -1) break;
    r.records.push_back({m.hmet_year, m.hmet_month, m.hmet_day, m.hmet_hour, m.hmet_direct_rad,
                         m.hmet_diffuse_rad, m.hmet_cloud_cover, m.hmet_temperature, m.hmet_rh,
                         m.hmet_pressure, m.hmet_wind_speed});
  }
  r.repaired = m.hmet_repaired_count;
  return r;
}

void expect_records(const std::vector<hour_record>& got, const std::vector<hour_record>& want) {
  // A fatal check, because the loop indexes got by the length of want. It leaves only this helper,
  // so the calling test still runs its remaining checks.
  ASSERT_EQ(got.size(), want.size());
  for (size_t k = 0; k < want.size(); ++k) {
    const hour_record &g = got[k], &w = want[k];
    // Dates must match exactly, while the seven values get a tolerance of 1e-9 for the rounding in
    // unit conversions.
    EXPECT_EQ(std::vector<int>({g.year, g.month, g.day, g.hour}),
              std::vector<int>({w.year, w.month, w.day, w.hour}))
        << "record " << k + 1;
    const double gv[7] = {g.direct, g.diffuse, g.cloud, g.temperature, g.rh, g.pressure, g.wind};
    const double wv[7] = {w.direct, w.diffuse, w.cloud, w.temperature, w.rh, w.pressure, w.wind};
    // The value number in a failure follows the arrays above: 0 is direct radiation, 3 is
    // temperature and 6 is wind.
    for (int q = 0; q < 7; ++q) EXPECT_NEAR(gv[q], wv[q], 1e-9) << "record " << k + 1 << " value " << q;
  }
}

const double hg = 1013.25 / 29.92;  // millibars per inch of mercury
// Metres per second in one knot, so a wind of 10 in a KAL file is expected as 5.14444.
const double knot = 0.514444;
// The factor is 5/9 written out: 50 F gives 18 * 5/9 = 10 C, and 68 F gives 20 C.
double from_f(double f) { return (f - 32.0) * 0.5555555555555556; }

TEST(HmetKal, DeliversEachRecordConvertedAndRepaired) {
  // Record 1's pressure is missing before any good one: it takes the file's first good value.
  const reading r = read_file(kal,
                              "1996 2 28 13 999.0 60 30 10 50 100.0 300.0\n"
                              "1996 2 28 14 30.00 999 999 999 999 10000 400.0\n"
                              "1996 2 29 13 29.92 70 100 20 68 10000 500.0\n");
  EXPECT_EQ(r.scan_result, 0);
  // The count is of lines read, so a good scan still prints this message; it is not an error.
  EXPECT_EQ(r.scan_out, "End of hmet_KAL file encountered after 3 lines\n");
  EXPECT_EQ(r.m->hmet_record_count, 3);
  EXPECT_EQ(std::vector<int>({r.m->hmet_last_year, r.m->hmet_last_month, r.m->hmet_last_day, r.m->hmet_last_hour}),
            std::vector<int>({1996, 2, 29, 13}));
  expect_records(r.records, {
                                {1996, 2, 28, 13, 100, 200, 3.0, from_f(50), 60, 30 * hg, 10 * knot},
                                // Hour 14 has no memory yet: the first good values stand in.
                                {1996, 2, 28, 14, 100, 300, 3.0, from_f(50), 60, 30 * hg, 10 * knot},
                                // Direct radiation from the last good hour-13 record.
                                {1996, 2, 29, 13, 100, 400, 10.0, 20.0, 70, 29.92 * hg, 20 * knot},
                            });
  // For this format a data call returns 11, the number of values on a line, until the file ends.
  EXPECT_EQ(r.results, (std::vector<int>{11, 11, 11, -1}));
  // One repair for the pressure of record 1, five in record 2 (humidity, sky, wind, temperature,
  // direct radiation) and one for the direct radiation of record 3. Diffuse radiation is global
  // less the repaired direct value, 400 - 100 = 300 in record 2, and is not counted itself.
  EXPECT_EQ(r.repaired, 7);
}

TEST(HmetKal, AnEmptyFileHasNoRecords) {
  // An empty file passes the scan, as read_file makes data calls only after a result of 0. The
  // very first of them then reports the end.
  const reading r = read_file(kal, "");
  EXPECT_EQ(r.scan_out, "End of hmet_KAL file encountered after 0 lines\n");
  EXPECT_EQ(r.m->hmet_record_count, 0);
  EXPECT_EQ(r.results, (std::vector<int>{-1}));
}

TEST(HmetKal, BadRecordsStopTheScan) {
  // The @ in a message stands for the path of the scratch file, which is known only at run time.
  // In the byte-order mark case the literal is split before 1996, because a hex escape would
  // otherwise take the digits after it as part of itself.
  const struct {
    const char* text;
    std::string message;
  } cases[] = {
      {"1996 2 28 13 29.92 60 30 10 50 100.0 300.0\n1996 2 28 14 29.92 60 30 10 50 abc 300.0\n",
       "Error: Value 10 (direct radiation) on line 2 of the KAL weather file @ is \"abc\", which is not a number.\n\n"},
      {"1996 2 28 13 29.92 60 30 10 50 100.0 300.0\n1996 2 28 14 29.92 60 30 10 50 100.0\n",
       "Error: Problem encountered in hmet_KAL file, line 2, near parameter 11\n\n"
       "Make sure your file is in the correct format, including making sure\n"
       "all input data are listed as floats or ints as specified in the following\nformat table:\n"
       " Format:\n1   2   3   4    5     6           7        8         9    10        11  \n"
       "Yr  Mo  Day Hr  Press. RelHumidity SkyCover WindSpeed Temp DirectRad GlobalRad\n"
       "int int int int float  int         int      int       int  float     float\n\n"},
      // A decimal temperature is named in its own column, not read as 53 with ".5" for the radiation.
      {"1996 2 28 13 29.92 60 30 10 53.5 100.0 300.0\n",
       "Error: Value 9 (temperature) on line 1 of the KAL weather file @ is \"53.5\", which is not a whole number.\n\n"},
      {"\xEF\xBB\xBF" "1996 2 28 13 29.92 60 30 10 50 100.0 300.0\n",
       "Error: The KAL weather file @ begins with a UTF-8 byte-order mark (the bytes EF BB BF) on line 1, which an "
       "editor writes when it saves \"UTF-8 with BOM\"; save the file as plain UTF-8 or ASCII.\n\n"},
      {"1996 2 28 26 29.92 60 30 10 50 100.0 300.0\n",
       "Error: hour 26 of record 1 in hydrometeorological file @ is outside 0..25.\n"},
  };
  for (const auto& c : cases) {
    const reading r = read_file(kal, c.text);
    std::string message = c.message;
    // Only the first @ is replaced, and the message about parameter 11 has none, hence the check
    // for npos.
    const size_t at = message.find('@');
    if (at != std::string::npos) message.replace(at, 1, r.m->hmet_file);
    EXPECT_EQ(r.scan_result, -1);
    EXPECT_EQ(r.scan_out, message);
    // A message the reporter prints (its blank line after it) leaves the run stopped instead of the code.
    EXPECT_TRUE(pluvo::error_state.error_code == 4000 || pluvo::error_state.error_terminate == 1);
  }
}

using hmet_test::samson_line;

TEST(HmetSamson, DeliversEveryLineWithHour24AsTheNextDay) {
  // The station name is expected with its trailing blanks: the 22 characters that follow the seven
  // of "~94846 ", not a trimmed word.
  const std::string header = "~94846 CHICAGO MIDWAY        IL  -6  N41 59  W 87 54  190\n";
  // The third record is dated before the first two and lacks a line break, so the test also covers
  // unsorted input and an unterminated last line.
  const std::string text =
      header + "~ header line two\n" +
      samson_line("96 02 28 23", "100", "50", "5", "2.5", "80", "1000", "3.1") + "\n" +
      // Missing: direct (no hour-24 memory: the first good), sky, humidity, pressure, wind 99.5.
      samson_line("96 02 28 24", "9999", "60", "99", "3.0", "999", "9999", "99.5") + "\n" +
      samson_line("95 12 31 24", "0", "0", "10", "-4.5", "90", "990", "4.25");  // no line break
  const reading r = read_file(samson, text);
  EXPECT_EQ(r.scan_result, 0);
  EXPECT_EQ(r.m->hmet_station, "CHICAGO MIDWAY        ");
  EXPECT_EQ(r.m->hmet_record_count, 3);
  // The last date is that of the last line, not the latest one. 95 12 31 24 becomes hour 0 of 1
  // January 1996, which lies before the February records.
  EXPECT_EQ(std::vector<int>({r.m->hmet_last_year, r.m->hmet_last_month, r.m->hmet_last_day, r.m->hmet_last_hour}),
            std::vector<int>({1996, 1, 1, 0}));
  // Hour 24 of 28 February 1996 rolls over to 29 February because 1996 is a leap year. The second
  // record's gaps are filled from the first: direct 100, sky 5, humidity 80, pressure 1000 and
  // wind 3.1.
  expect_records(r.records, {
                                {1996, 2, 28, 23, 100, 50, 5, 2.5, 80, 1000, 3.1},
                                {1996, 2, 29, 0, 100, 60, 5, 3.0, 80, 1000, 3.1},
                                {1996, 1, 1, 0, 0, 0, 10, -4.5, 90, 990, 4.25},
                            });
  EXPECT_EQ(r.results, (std::vector<int>{1, 1, 1, -1}));
  // All five repairs belong to the second record; 99.5 counts as a missing wind speed.
  EXPECT_EQ(r.repaired, 5);
}

// A fixed-column field is a number only in all its text: a word there is not read as 0, nor "3.0x"
// as 3.0; a blank field stays the reader's to fill.
TEST(HmetSamson, AWordInAFieldStopsTheScanNamingLineAndColumns) {
  const std::string header = "~94846 CHICAGO MIDWAY        IL  -6  N41 59  W 87 54  190\n~ header line two\n";
  const struct {
    std::string line;
    const char* message;
  } cases[] = {
      {samson_line("96 02 28 23", "100", "50", "5", "warm", "80", "1000", "3.1"),
       "(columns 56 to 60) is \"warm\", which is not a number.\n"},
      {samson_line("96 02 28 23", "100", "50", "5", "2.5", "80", "1000", "3.0x"),
       "(columns 80 to 85) is \"3.0x\", which is not a number.\n"},
      {samson_line("96 02 28 23", "100", "5O", "5", "2.5", "80", "1000", "3.1"),
       "(columns 42 to 45) is \"5O\", which is not a whole number.\n"},
  };
  // Only parts of the message are compared, because the full text holds the scratch path. The
  // third case has the letter O in "5O", which must be refused rather than read as 5.
  for (const auto& c : cases) {
    const reading r = read_file(samson, header + c.line + "\n");
    EXPECT_EQ(r.scan_result, -1) << c.line;
    EXPECT_NE(r.scan_out.find(" on line 3 of hydrometeorological file "), std::string::npos) << r.scan_out;
    EXPECT_NE(r.scan_out.find(c.message), std::string::npos) << r.scan_out;
  }
}

using hmet_test::airways_line;

// Two days; the second day's line of the element named by left_out is left out.
std::string airways_file(const std::string& left_out = "") {
  // Only RHUM, TSKC and WIND are recognised in left_out; another name leaves the file whole. Each
  // group pairs an hour such as 0100 with a coded value.
  const char* d1 = "19960228";
  const char* d2 = "19960229";
  std::string t;
  // Radiation is coded in tenths: 1000 is delivered as 100. The value 99999 marks a missing hour.
  t += airways_line("DRAD", d1, {{"0100", 1000}, {"0200", 99999}});
  t += airways_line("GRAD", d1, {{"0100", 2000}, {"0200", 2500}});
  t += airways_line("PRES", d1, {{"0100", 29920}, {"0200", 99999}});
  t += airways_line("RHUM", d1, {{"0100", 50}, {"0200", 60}});
  t += airways_line("TMPD", d1, {{"0100", 50}, {"0200", 68}});
  t += airways_line("TSKC", d1, {{"0100", 5}, {"0200", 99907}});
  // The last three digits carry the speed in knots, so 27010 is 10 knots and 27999 is a missing
  // speed. Likewise 9005 on the second day is 5 knots.
  t += airways_line("WIND", d1, {{"0100", 27010}, {"0200", 27999}});
  // The second day has no direct radiation line.
  t += airways_line("GRAD", d2, {{"0100", 3000}, {"0200", 3000}});
  t += airways_line("PRES", d2, {{"0100", 29920}, {"0200", 29920}});
  if (left_out != "RHUM") t += airways_line("RHUM", d2, {{"0100", 70}, {"0200", 70}});
  t += airways_line("TMPD", d2, {{"0100", 32}, {"0200", 32}});
  if (left_out != "TSKC") t += airways_line("TSKC", d2, {{"0100", 8}, {"0200", 8}});
  if (left_out != "WIND") t += airways_line("WIND", d2, {{"0100", 9005}, {"0200", 9005}});
  return t;
}

TEST(HmetSurfaceAirways, DeliversTheSlotsOfEachDayInTurn) {
  const reading r = read_file(surface_airways, airways_file());
  EXPECT_EQ(r.scan_result, 0);
  // The numbers under the names count the lines of each element. DRAD has 1 because the second day
  // lacks it, which the scan accepts for this element.
  EXPECT_EQ(r.scan_out, "DRAD GRAD PRES RHUM TMPD TSKC WIND\n 1  2  2  2  2  2  2\n");
  // Two days of 24 slots each, although only the four slots with data come out of the data calls.
  EXPECT_EQ(r.m->hmet_record_count, 48);
  // The data period runs from the first slot's hour to the last one's.
  EXPECT_EQ(r.scan_first, std::vector<int>({1996, 2, 28, 1}));
  EXPECT_EQ(std::vector<int>({r.m->hmet_last_year, r.m->hmet_last_month, r.m->hmet_last_day, r.m->hmet_last_hour}),
            std::vector<int>({1996, 2, 29, 2}));
  // Pressure is coded in thousandths of an inch of mercury: 29920 is 29.92 inches, or 1013.25
  // millibars.
  const double p = 29920 * 33.86530748663101 / 1000.0;
  expect_records(r.records, {
                                {1996, 2, 28, 1, 100, 200, 5, 10, 50, p, 10 * knot},
                                // The missing sky cover 99907 keeps 5: the first good value.
                                {1996, 2, 28, 2, 100, 250, 5, 20, 60, p, 10 * knot},
                                {1996, 2, 29, 1, 0, 300, 8, 0, 70, p, 5 * knot},
                                {1996, 2, 29, 2, 0, 300, 8, 0, 70, p, 5 * knot},
                            });
  EXPECT_EQ(r.results, (std::vector<int>{0, 0, 0, 0, -1}));
  // Direct radiation, pressure, sky cover and wind of the second slot. The second day's direct
  // radiation is delivered as 0 and not counted, since its line is absent rather than marked
  // missing.
  EXPECT_EQ(r.repaired, 4);
}

TEST(HmetSurfaceAirways, ADayShortOfAnElementOrALineTooLongStopsTheScan) {
  // The scan prints the counts before it compares them, so they precede each message about a short
  // day. The line that is too long stops the scan earlier, and no counts appear.
  const std::string counts = "DRAD GRAD PRES RHUM TMPD TSKC WIND\n";
  const struct {
    std::string text;
    std::string out;
  } cases[] = {
      {airways_file("RHUM"), counts + " 1  2  2  1  2  2  2\n" +
                                 "There is an error in the Surface Airways hydrometeorology\n"
                                 "data file.  There appears to be a different number of \n"
                                 "days of rel. humidity data than temperature data.  Rel. hum.\n"
                                 "data is required for each day.  Examine the file and supply\n"
                                 "the missing data.  Program terminating\n\n\n"},  // the reporter's line end
      {airways_file("TSKC"), counts + " 1  2  2  2  2  1  2\n" +
                                 "There is an error in the Surface Airways hydrometeorology\n"
                                 "data file.  There appear to be a different number of days\n"
                                 "of cloud cover data than temperature data.  Clouds data is\n"
                                 "required for each day.  Examine the file and supply the \n"
                                 "missing data.  Program terminating\n\n\n"},
      {airways_file("WIND"), counts + " 1  2  2  2  2  2  1\n" +
                                 "There is an error in the Surface Airways hydrometeorology\n"
                                 "data file.  There appear to be different number of days of "
                                 "wind data than temperature data.  Wind speed data is\n"
                                 "required for each day.  Examine the file and supply the \n"
                                 "missing data.  Program terminating\n\n\n"},
      {airways_file() + std::string(791, 'x') + "\n", "Line too long in hmet_NCDC input file.  Program exiting\n\n"},
  };
  for (const auto& c : cases) {
    const reading r = read_file(surface_airways, c.text);
    // This format reports a failed scan as 1, where the KAL and SAMSON tests expect -1.
    EXPECT_EQ(r.scan_result, 1);
    EXPECT_EQ(r.scan_out, c.out);
    EXPECT_EQ(pluvo::error_state.error_terminate, 1);
  }
}

TEST(HmetSurfaceAirways, GroupCountsBeyondADayStopTheScan) {
  // Twenty-seven copies of the same group on one line, more than a day of hourly values can fill.
  // The count itself must be refused, whatever the hours say.
  std::vector<std::pair<const char*, long>> groups(27, {"0100", 50});
  const reading r = read_file(surface_airways, airways_line("TMPD", "19960228", groups));
  EXPECT_EQ(r.scan_result, 1);
  EXPECT_NE(r.scan_out.find("Error: group count 27 of record 1 in hydrometeorological file "),
            std::string::npos)
      << r.scan_out;
}

TEST(HmetGrids, TheListDateSplitsIntoYearMonthDayAndHour) {
  // The last ten characters of a list line are the date as yyyymmddhh; whatever stands before them
  // is path and name. Hour 24 stays hour 24 of the same day, unlike in the SAMSON format. None of
  // the named grids is written, so the scan must succeed from the list alone.
  const struct {
    const char* list;
    int first[4];
    int last[4];
  } cases[] = {
      {"grids/w2008050100\n", {2008, 5, 1, 0}, {2008, 5, 1, 0}},
      {"a2008050100\nb2008050124\n", {2008, 5, 1, 0}, {2008, 5, 1, 24}},
      {"c:\\met\\x1999123123\n", {1999, 12, 31, 23}, {1999, 12, 31, 23}},
  };
  for (const auto& c : cases) {
    const reading r = read_file(grids, c.list);
    EXPECT_EQ(r.scan_result, 0) << c.list;
    const pluvo::model_state& m = *r.m;
    EXPECT_EQ(std::vector<int>({m.hmet_year, m.hmet_month, m.hmet_day, m.hmet_hour}),
              std::vector<int>(c.first, c.first + 4))
        << c.list;
    EXPECT_EQ(std::vector<int>({m.hmet_last_year, m.hmet_last_month, m.hmet_last_day, m.hmet_last_hour}),
              std::vector<int>(c.last, c.last + 4))
        << c.list;
  }
  const reading bad = read_file(grids, "a2008050100\nshort\n");
  EXPECT_EQ(bad.scan_result, -1);
  EXPECT_EQ(bad.scan_out,
            "Error: Problem encountered in hmet_ASCII file, line 2 \n\n"
            "Make sure your file is in the correct format, including making sure\n"
            "the dates are in integers and in the following format:\n"
            " Format:\nyyyymmddhh\n2008050100int\n\n");
}

}  // namespace

namespace {

// A 1200 m square of 30 m model cells under a 2 x 2 weather grid of 1000 m cells whose north
// edge is the model's: the model cells split 33 + 7 each way between the weather cells.
struct grid_hours {
  // Declared before m so that it is destroyed after it: the model, with its open list file, goes
  // first.
  pluvo::scratch_dir dir;
  std::unique_ptr<pluvo::model_state> m;
  std::string out;

  grid_hours() {
    m = precip_test::make_grid(40, 40, 30.0);
    m->hmet_ascii_flag = 1;
  }
  void write_grid(const std::string& name, const char* values) {
    // The lower edge at -800 plus two rows of 1000 m puts the north edge at 1200, which is 40
    // model rows of 30 m. The first line of values is the northern row.
    dir.write(name, std::string("ncols 2\nnrows 2\nxllcorner 0\nyllcorner -800\ncellsize 1000\n"
                                "NODATA_value -9999\n") + values);
  }
  // Writes the eight grids of one hour.
  void write_hour(const std::string& base, const char* temperature, const char* cloud) {
    write_grid(base + "_Temp.asc", temperature);
    write_grid(base + "_Clod.asc", cloud);
    write_grid(base + "_Pres.asc", "29.92 29.92\n29.92 29.92\n");
    write_grid(base + "_WndS.asc", "3 3\n3 3\n");
    // Global radiation is 500 and direct is 100, so each model cell should get 400 of diffuse
    // radiation.
    for (const char* s : {"_Prcp.asc", "_RlHm.asc", "_Drad.asc", "_Grad.asc"})
      write_grid(base + s, std::string(s) == "_Grad.asc" ? "500 500\n500 500\n" : "100 100\n100 100\n");
  }
  // Must come before next(): it writes the list, opens it and runs the scan. Each list line must
  // be the full path given to write_hour as base, including the date at its end, without the
  // suffix.
  void start(const std::string& list) {
    dir.write("list.txt", list);
    m->hmet_file = dir.path("list.txt");
    pluvo::checked_file_open(m->hmet_fp, m->hmet_file.c_str(), 'r');
    out = pluvo::printed_by([&] { pluvo::read_hmet_data(*m, 1); });
  }
  // Call with mode 2 for the first hour and one more for each later hour. Each call replaces out,
  // so check the messages before the next one.
  int next(int mode) {
    int result = 0;
    out = pluvo::printed_by([&] { result = pluvo::read_hmet_data(*m, mode); });
    return result;
  }
  // The cell whose centre lies in row r, column c of the model grid.
  double at(const std::vector<double>& v, int r, int c) const { return v[size_t((r - 1) * 40 + c)]; }
};

TEST(HmetGrids, ModelCellsTakeTheWeatherCellUnderTheirCentreAndKeepTheLastGoodHour) {
  grid_hours g;
  g.write_hour("w2008050101", "50 68\n32 41\n", "10 20\n30 40\n");
  g.write_hour("w2008050102", "59 59\n59 -9999\n", "50 50\n50 50\n");
  const std::string h1 = g.dir.path("w2008050101"), h2 = g.dir.path("w2008050102");
  g.start(h1 + "\n" + h2 + "\n");
  ASSERT_EQ(g.next(2), 1) << g.out;
  // Printed by the first data call only; the second hour below is expected to print nothing.
  const char* const fill_lines =
      "Filling Cloud Array\nFilling Precipitation Array\nFilling Pressure Array\n"
      "Filling Relative Humidity Array\nFilling Temperature Array\nFilling Direct Radiation Array\n"
      "Filling Global Radiation Array\nFilling Wind Speed Array\n";
  EXPECT_EQ(g.out, fill_lines);
  const pluvo::model_state& m = *g.m;
  EXPECT_EQ(std::vector<int>({m.hmet_year, m.hmet_month, m.hmet_day, m.hmet_hour}),
            std::vector<int>({2008, 5, 1, 1}));
  // Row 33 / column 33 is the last in the first weather row / column (centres 195 and 975 m).
  const struct {
    int r, c;
    double temperature, cloud;
  } cells[] = {{1, 1, 10.0, 1.0}, {33, 33, 10.0, 1.0}, {1, 34, 20.0, 2.0}, {34, 1, 0.0, 3.0}, {40, 40, 5.0, 4.0}};
  // Rows and columns count from 1, and at() maps (1, 1) to index 1 and (40, 40) to 1600. Column 34
  // has its centre at 1005 m, past the weather cell edge at 1000, and row 34 at 195 m, below the
  // edge at 200.
  for (const auto& c : cells) {
    EXPECT_NEAR(g.at(m.temper_gridded, c.r, c.c), c.temperature, 1e-12) << c.r << "," << c.c;
    EXPECT_NEAR(g.at(m.cloud_cover_gridded, c.r, c.c), c.cloud, 1e-12) << c.r << "," << c.c;
    EXPECT_EQ(g.at(m.vel_gridded, c.r, c.c), 3.0);
    EXPECT_NEAR(g.at(m.diffuse_gridded, c.r, c.c), 400.0, 1e-12);
    EXPECT_NEAR(g.at(m.pres_gridded, c.r, c.c), 1013.25, 1e-9);
  }
  // The model's single value is the mean over all 1600 cells, weighted by how many fall in each
  // weather cell: (10890 + 4620 + 0 + 245) / 1600 = 9.846875.
  const double mean = (33 * 33 * 10.0 + 33 * 7 * 20.0 + 7 * 33 * 0.0 + 7 * 7 * 5.0) / 1600.0;
  EXPECT_NEAR(m.hmet_temperature, mean, 1e-12);
  EXPECT_NEAR(m.hmet_cloud_cover, (33 * 33 * 1.0 + 33 * 7 * 2.0 + 7 * 33 * 3.0 + 7 * 7 * 4.0) / 1600.0, 1e-12);
  EXPECT_EQ(m.hmet_wind_speed, 3.0);
  EXPECT_EQ(m.hmet_repaired_count, 0);

  // The second hour: no data in the south-east weather cell keeps the first hour's 5 degrees.
  ASSERT_EQ(g.next(3), 1);
  EXPECT_EQ(g.out, "");
  EXPECT_NEAR(g.at(m.temper_gridded, 40, 40), 5.0, 1e-12);
  EXPECT_NEAR(g.at(m.temper_gridded, 1, 1), 15.0, 1e-12);
  // Repairs are counted per model cell, not per weather cell: the one gap covers 7 * 7 = 49 of
  // them.
  EXPECT_EQ(m.hmet_repaired_count, 49);
  // The list names two hours, so the third data call finds the end.
  EXPECT_EQ(g.next(4), -1);
}

// A grid of the hour that cannot be read whole, does not cover the watershed, or holds a value
// no weather has stops the run naming the grid: nothing is sized by a header before its body is
// counted.
TEST(HmetGrids, AGridThatIsMissingShortLongOffTheWatershedOrOutOfRangeStopsTheRun) {
  // Repeats the header of write_grid because the cases replace whole files, some of them with a
  // header of their own.
  const std::string header = "ncols 2\nnrows 2\nxllcorner 0\nyllcorner -800\ncellsize 1000\nNODATA_value -9999\n";
  const struct {
    const char* name;
    const char* grid;  // the grid of the hour replaced, or removed when text is empty
    std::string text;
    std::string message;
  } cases[] = {
      {"no wind grid", "_WndS.asc", "", "Error: the Wind Speed grid "},
      {"one value short", "_Temp.asc", header + "50 68\n32\n", "_Temp.asc holds 3 values; its header gives 2 columns and 2 rows (4 values).\n"},
      {"one value more", "_Temp.asc", header + "50 68\n32 41 7\n",
       "_Temp.asc holds more than 4 values; its header gives 2 columns and 2 rows (4 values).\n"},
      {"a header of 10000 x 10000 over six values", "_RlHm.asc",
       "ncols 10000\nnrows 10000\nxllcorner 0\nyllcorner -800\ncellsize 1000\nNODATA_value -9999\n1 2 3\n4 5 6\n",
       "_RlHm.asc holds 6 values; its header gives 10000 columns and 10000 rows (100000000 values).\n"},
      {"a word in the body", "_Temp.asc", header + "50 68\n32 warm\n",
       "_Temp.asc holds text after 3 values; its header gives 2 columns and 2 rows (4 values).\n"},
      {"a header label without its value", "_Temp.asc",
       "ncols 2\nnrows 2\nxllcorner\nyllcorner -800\ncellsize 1000\nNODATA_value -9999\n50 68\n32 41\n",
       "_Temp.asc is not six lines, each a label and a number (columns, rows, the lower-left corner's x and y, the "
       "cell size, the no-data value).\n"},
      {"temperature nan", "_Temp.asc", header + "50 68\n32 nan\n",
       "_Temp.asc is nan degrees F; it must be from -130 to 140 degrees F (-9990 or below marks no data).\n"},
      {"humidity 500", "_RlHm.asc", header + "100 500\n100 100\n",
       "Error: value 2 (row 1, column 2) of the Relative Humidity grid "},
      // The cells' diffuse radiation is global less direct: direct above global is refused.
      {"direct radiation above global", "_Drad.asc", header + "100 100\n100 900\n",
       "_Drad.asc is 900 W/m2; it must be from 0 to 500 W/m2, the value of the Global Radiation grid "},
      {"one grid 100 km away", "_Temp.asc",
       "ncols 2\nnrows 2\nxllcorner 100000\nyllcorner -800\ncellsize 1000\nNODATA_value -9999\n50 68\n32 41\n",
       "_Temp.asc (2 columns, 2 rows, corner 100000 -800, cell size 1000) does not lie on the grid of "},
      {"no data in another count of cells", "_Clod.asc", header + "10 -999999\n30 40\n",
       " hold data in different counts of cells: 3 in "},
  };
  // Each case starts from a complete, valid hour and spoils one grid, so the expected message can
  // only come from that change. A fresh grid_hours also means no earlier hour is there to fill a
  // gap.
  for (const auto& c : cases) {
    grid_hours g;
    g.write_hour("w2008050101", "50 68\n32 41\n", "10 20\n30 40\n");
    const std::string grid = g.dir.path(std::string("w2008050101") + c.grid);
    if (c.text.empty()) std::remove(grid.c_str());
    else g.dir.write(std::string("w2008050101") + c.grid, c.text);
    g.start(g.dir.path("w2008050101") + "\n");
    // Cleared after the scan, so that the check of error_terminate below sees only what the data
    // call did.
    pluvo::error_state = pluvo::error_state_record();
    EXPECT_EQ(g.next(2), -1) << c.name;
    // A fragment is enough, as the whole message holds scratch paths.
    EXPECT_NE(g.out.find(c.message), std::string::npos) << c.name << "\n" << g.out;
    EXPECT_EQ(pluvo::error_state.error_terminate, 1) << c.name;
    pluvo::error_state = pluvo::error_state_record();
  }
  // Every grid of the hour 100 km off the watershed.
  grid_hours g;
  g.write_hour("w2008050101", "50 68\n32 41\n", "10 20\n30 40\n");
  // Moves the model and leaves the grids alone, so they still agree with each other and only the
  // cover check can fail. The first cell's centre is then at 100000 + 15 = 100015 and 1200 - 15 =
  // 1185.
  g.m->grid_west += 100000.0;
  g.start(g.dir.path("w2008050101") + "\n");
  pluvo::error_state = pluvo::error_state_record();
  EXPECT_EQ(g.next(2), -1);
  EXPECT_NE(g.out.find("(west 0, south -800, 2 columns and 2 rows of 1000) do not cover the centre (100015, 1185) of "
                       "the watershed's cell at row 1, column 1.\n"),
            std::string::npos)
      << g.out;
  EXPECT_EQ(pluvo::error_state.error_terminate, 1);
}

TEST(HmetGrids, AlignmentMessagesForCellsFarOutsideTheWeatherGrid) {
  const struct {
    double x_west;  // model grid_west
    const char* out;
  } cases[] = {
      {0.0, ""},
      {-2000.0, "\nERROR!! in the conversion of X coordinates in the ASCII HMET"},
  };
  for (const auto& c : cases) {
    // With a west edge of -2000 the cell's centre lies at -1985, more than one weather cell
    // outside the corner at 0. Its y of 1185 stays inside, so only the X message is expected.
    std::string out = pluvo::printed_by([&] {
      // Model cell (1, 1) of 30 m, north edge 1200; weather grid 2 x 2 of 1000 m, corner (0, -800).
      const int ic = 0, ir = 0;
      pluvo::check_hmet_grid_alignment(1, 1, 1200.0, c.x_west, 30.0, 40, 40, -800.0, 0.0, 1000.0, ic, ir, 2);
    });
    EXPECT_EQ(out, c.out) << c.x_west;
  }
}

}  // namespace
