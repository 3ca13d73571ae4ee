/*
 * Checks the functions that format hydrograph and summary lines and those that work out output
 * times, decimal years and percent errors, against values worked out by hand. Printed text goes
 * through capture, which gives the writer a memory stream and returns what was written, so blanks
 * and newlines are compared exactly. The tables are local to their tests, so no state passes from
 * one test to the next.
 */
#include <gtest/gtest.h>

#include <string>

#include "output/report_lines.hpp"
#include "output_fixture.hpp"

namespace {

using pluvo::hydrograph_line;
using pluvo_test::capture;

// The eight-decimal line keeps minutes to two decimals; a decimal year or a Julian date keeps its
// eight, so that lines an hour apart do not share one time.
TEST(HydrographLines, SixFormsOfTheOutletLineAndTheSixDecimalLine) {
  // The three flags pick the form of the line; main is the text expected on the first stream and
  // six the text on the second, for the same time and flow.
  struct row {
    int long_term, strict, cfs;
    double time, q;
    const char* main;
    const char* six;
  } rows[] = {
      {0, 0, 0, 12.5, 1.25, "   12.50       1.25000000\n", "   12.50       1.25000000\n"},
      {0, 1, 0, 2451545.25, 1.25, "2451545.25000000       1.25000000\n",
       "2451545.25000000       1.25000000\n"},
      {1, 0, 0, 2000.5, 1.25, "   2000.50000000      1.2500\n", "   2000.50000000       1.25000000\n"},
      {0, 0, 1, 12.5, 44.14, "   12.50     44.140\n", "   12.50      44.14000000\n"},
      {0, 1, 1, 2451545.25, 44.14, "2451545.25000000      44.14000000\n",
       "2451545.25000000      44.14000000\n"},
      {1, 0, 1, 2000.5, 44.14, "   2000.50000000      44.14000000\n",
       "   2000.50000000      44.14000000\n"},
  };
  for (const row& r : rows) {
    hydrograph_line l;
    l.long_term = r.long_term;
    l.strict_julian = r.strict;
    l.cfs = r.cfs;
    l.time = r.time;
    l.discharge = r.q;
    std::string six;
    // The writer fills both streams in one call, so the inner capture runs inside the outer one
    // while both are open. The outer capture calls its function before it returns, so six is set
    // by the time the checks read it.
    const std::string main = capture([&](std::FILE* f) {
      six = capture([&](std::FILE* g) { pluvo::write_hydrograph_lines(f, g, l); });
    });
    EXPECT_EQ(main, r.main) << r.long_term << r.strict << r.cfs;
    EXPECT_EQ(six, r.six) << r.long_term << r.strict << r.cfs;
  }
}

TEST(HydrographOutputTime, EveryMultipleOfTheIntervalAndEveryStepForOne) {
  // Step 0 is an output time, and an interval of 0 writes at every step.
  const struct {
    int step, interval;
    bool out;
  } rows[] = {{0, 6, true}, {5, 6, false}, {6, 6, true}, {7, 6, false}, {12, 6, true},
              {1, 1, true}, {2, 1, true}, {3, 0, true}};
  for (const auto& r : rows)
    EXPECT_EQ(pluvo::hydrograph_output_time(r.step, r.interval), r.out) << r.step << "/" << r.interval;
}

TEST(DecimalYear, CountsTheDaysBeforeTheDateAndTheYearsLeapDaysSince1900) {
  // The fraction is whole minutes since 1 January over the minutes of the year, 525600 or 527040
  // in a leap year. Day 2 at 12:00 gives 1440 + 720 = 2160 minutes.
  const struct {
    int year, doy, hour, minute;
    double expected;
  } rows[] = {
      {2001, 1, 0, 0, 2001.0},  // 1 January 00:00 is the year itself
      {2001, 2, 12, 0, 2001.0 + 2160.0 / 525600.0},
      {2026, 153, 0, 0, 2026.0 + 152.0 / 365.0},  // 2 June 2026, 00:00: 2026.4164
      {2026, 365, 23, 59, 2026.0 + (364.0 * 1440.0 + 1439.0) / 525600.0},
      {2000, 184, 0, 0, 2000.0 + 183.0 * 1440.0 / 527040.0},
      {1900, 184, 0, 0, 1900.0 + 183.0 * 1440.0 / 527040.0},  // 1900 counts as a leap year here
      {2004, 11, 6, 30, 2004.0 + (14400.0 + 390.0) / 527040.0},
  };
  for (const auto& r : rows)
    EXPECT_DOUBLE_EQ(pluvo::decimal_year(r.year, r.doy, r.hour, r.minute), r.expected) << r.year;
  // 2026.4164 is rounded to four decimals, hence the wider tolerance: 152 / 365 is 0.416438.
  EXPECT_NEAR(pluvo::decimal_year(2026, 153, 0, 0), 2026.4164, 5e-5);
}

TEST(SummaryLine, DotsToColumnFiftyAndTheDecimalPointInColumnSixtySix) {
  // These lengths straddle the end of the dots: 48 letters and a blank leave room for one dot, 49
  // leave none, and 55 push the value to the right.
  const std::string label48(48, 'a'), label49(49, 'b'), label55(55, 'c');
  const struct {
    std::string label;
    double value;
    pluvo::summary_format format;
    int extra;
    std::string expected;
  } rows[] = {
      {"Total", 12.5, pluvo::summary_format::amount, 0,
       "Total " + std::string(44, '.') + std::string(13, ' ') + "12.50\n"},
      {"Error", -0.25, pluvo::summary_format::fine, 1,
       "Error " + std::string(44, '.') + std::string(13, ' ') + "-0.2500\n\n"},
      {label48, 1.0, pluvo::summary_format::amount, 0, label48 + " ." + std::string(14, ' ') + "1.00\n"},
      {label49, 1.0, pluvo::summary_format::amount, 0, label49 + " " + std::string(14, ' ') + "1.00\n"},
      {label55, 1.0, pluvo::summary_format::amount, 0, label55 + " " + std::string(14, ' ') + "1.00\n"},
      // An integer part that fills the field leaves exactly one blank before the value.
      {"Big", 123456789012345.0, pluvo::summary_format::amount, 0,
       "Big .............................................. 123456789012345.00\n"},
  };
  for (const auto& r : rows) {
    const std::string text = capture([&](std::FILE* f) {
      pluvo::write_summary_line(f, r.label.c_str(), r.value, r.format, r.extra);
    });
    EXPECT_EQ(text, r.expected) << r.label;
    // The search starts past the dots, and index 65 is column 66. The long labels and the value
    // too wide for its field are left out here; their full text is compared above.
    if (r.label.size() <= 48 && r.value < 1e12) {
      EXPECT_EQ(text.find('.', 50), 65u) << r.label;
    }
  }
}

TEST(BalancePercent, NothingToDivideByGivesNoError) {
  // The share is 100 * 1 / 200 = 0.5; a divisor of zero or below gives 0 whatever the error.
  EXPECT_DOUBLE_EQ(pluvo::balance_percent(1.0, 200.0), 0.5);
  EXPECT_DOUBLE_EQ(pluvo::balance_percent(5.0, 0.0), 0.0);
  EXPECT_DOUBLE_EQ(pluvo::balance_percent(5.0, -3.0), 0.0);
}

// A balance with nothing in cannot give a share: it shows 0 only when nothing of note left
// either; anything that left (or a store that changed) unaccounted for shows all of it missing.
TEST(ErrorPercent, NothingInShowsTheGapNotAZero) {
  // The sign follows in minus out: 0 in and 864.7 out gives -100, while -5 in and 0 out also
  // leaves a negative gap. An inflow of 1e-17 counts as nothing in.
  const struct {
    double in, out, percent;
  } cases[] = {{200.0, 199.0, 0.5}, {0.0, 0.0, 0.0},       {0.0, 1e-12, 0.0},     {0.0, 864.7, -100.0},
               {0.0, -864.7, 100.0}, {-5.0, -5.0, 0.0},    {-5.0, 0.0, -100.0},   {1e-17, 3.0, -100.0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(pluvo::error_percent(c.in, c.out), c.percent) << c.in << " " << c.out;
}

}  // namespace
