#include "common/console.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

std::string by_printf(double v) {
  char text[400];
  std::snprintf(text, sizeof text, "%lf", v);
  return text;
}

std::string by_put_lf(double v) {
  char text[400];
  return std::string(text, pluvo::put_lf(text, text + sizeof text, v));
}

// The console lines users compare runs by keep printf's digits, ties and signs included.
TEST(PutLf, WritesWhatPrintfWrites) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const double v : {0.0, -0.0, -1e-9, 1e-9, 0.0078125, -0.0078125, 0.0000005, 2.5e-6, 0.1234565,
                         1.0 / 3.0, 0.849393, -0.060364, 1e300, -DBL_MAX, DBL_MIN, 5e-324, 123456789.0,
                         inf, -inf, nan, -nan})
    EXPECT_EQ(by_put_lf(v), by_printf(v)) << by_printf(v);
  // Random depths, flows and bit patterns, and dyadic values whose seventh decimal is a tie.
  std::mt19937_64 g(7);
  std::uniform_real_distribution<double> u(-3.0, 3.0);
  int differ = 0;
  for (int k = 0; k < 300000; ++k) {
    double v = 0.0;
    switch (k % 3) {
      case 0:
        v = u(g) * std::pow(10.0, int(g() % 12) - 8);
        break;
      case 1:
        v = std::ldexp(double(int64_t(g() % 2000000000) - 1000000000), -int(g() % 40));
        break;
      default: {
        const uint64_t bits = g();
        std::memcpy(&v, &bits, sizeof v);
      }
    }
    if (by_put_lf(v) != by_printf(v)) ++differ;
  }
  EXPECT_EQ(differ, 0);
}

}  // namespace

// A warning of several lines is kept in the summary's tally on one line, without its label, once
// per kind with its count: the text's line ends and indents each become one space.
TEST(ConsoleWarningTally, KeepsAWarningOfSeveralLinesOnOneLine) {
  const char* text = "\nWARNING: When reading the channel input file, link 1:\n    only 1 node \n\tor removing it \n";
  pluvo::note_console_warning("links", text);
  pluvo::note_console_warning("links", text);
  pluvo::note_console_warning("spaces", "Warning  a  b\r\n");
  const auto given = pluvo::console_warnings_given();
  ASSERT_EQ(given.size(), 2u);
  EXPECT_EQ(given[0].first, "When reading the channel input file, link 1: only 1 node or removing it");
  EXPECT_EQ(given[0].count, 2);
  EXPECT_EQ(given[1].first, "a  b");
}
