#include "common/text_numbers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using pluvo::read_whole_int;
using pluvo::read_whole_real;
using pluvo::scan_int;

struct read_step {
  int got;
  int value;
  long position;
  bool operator==(const read_step&) const = default;
};

// Every read of text until one does not give a number: what it returned, the value and where
// the stream then stands.
template <typename Read>
std::vector<read_step> read_all(const std::string& text, Read read) {
  std::vector<read_step> steps;
  std::string copy = text;
  std::FILE* f = fmemopen(copy.data(), copy.size(), "r");
  if (!f) return steps;
  for (int k = 0; k < 8; ++k) {
    int value = -12345;
    const int got = read(f, value);
    steps.push_back({got, value, std::ftell(f)});
    if (got != 1) break;
  }
  std::fclose(f);
  return steps;
}

// The integer maps are read by scan_int where they were read by fscanf's %d: every awkward
// text gives the same results, values and stream positions.
TEST(ScanInt, ReadsEveryTextAsFscanfPercentD) {
  const std::string texts[] = {
      "0 1 2",         "42",          "-17 +5 007",   " \t\n\r\v\f 3", "1\r\n2\r\n-3\r\n", "1.5 2",
      "0x1A",          "-",           "+",            "- 5",           "--5",             "+-1",
      "-0",            "12abc",       "abc",          "",              "   \n",           "1,2",
      "1e5",           "2147483647",  "2147483648",   "-2147483648",   "-2147483649",     "4294967297",
      "9223372036854775807",          "9223372036854775808",           "-9223372036854775808",
      "-9223372036854775809",         "99999999999999999999999 7",     "-99999999999999999999999",
      "000000000000000000000000000000000000012",                         "-9999 -9999\n",
  };
  for (const std::string& text : texts) {
    const auto by_fscanf = read_all(text, [](std::FILE* f, int& v) { return std::fscanf(f, "%d", &v); });
    const auto by_scan = read_all(text, [](std::FILE* f, int& v) { return scan_int(f, v); });
    ASSERT_FALSE(by_fscanf.empty()) << text;
    EXPECT_EQ(by_scan, by_fscanf) << "text \"" << text << "\"";
  }
}

// The real maps' tokens are read by read_whole_real where strtod read them: the same tokens are
// numbers, with the same bits, but for hexadecimal ("0x1p3" is no 8 in a decimal field).
TEST(ReadWholeReal, ReadsEveryTokenAsStrtod) {
  const char* tokens[] = {
      "249.950", "0", "-0", "+5", "-17.25", "007.500", "1e5", "1E-5", "+1.5e+3", "-2.5E-003", ".5", "5.", "-.5e-2",
      "+.5", "-9999", "-9999.0", "-3.4e38", "3.4028235e38", "1e308", "1.7976931348623157e308",
      "1.7976931348623159e308", "1e400", "-1e400", "1e-400", "4.9e-324", "2.4703282292062327e-324",
      "2.2250738585072011e-308", "2.2250738585072014e-308", "9007199254740993", "0.1000000000000000055511151231257827",
      "123456789012345678901234567890", "0.30000000000000004", "1e", "1e+", "1e-", "e5", ".", "+", "-", "+-1", "--1",
      "1..2", "1.2.3", "1e5e5", "1e5.", "3x", "0x1p3", "0X1A", "inf", "-Infinity", "nan", "NaN(123)", "1,5", "",
  };
  for (const char* token : tokens) {
    std::string text = token;  // read_whole_real reads up to the NUL at its end
    char* stop = nullptr;
    const double by_strtod = std::strtod(text.c_str(), &stop);
    const bool hexadecimal = text.find_first_of("xX") != std::string::npos;
    const bool whole = *stop == 0 && !hexadecimal;
    double got = -12345.0;
    const bool read = read_whole_real(text.data(), text.data() + text.size(), got);
    EXPECT_EQ(read, whole) << "token \"" << token << "\"";
    if (!whole) continue;
    uint64_t a = 0, b = 0;
    std::memcpy(&a, &got, sizeof a);
    std::memcpy(&b, &by_strtod, sizeof b);
    EXPECT_EQ(a, b) << "token \"" << token << "\"";
  }
}

// A count, a class or a date is a whole number only when %d would read the same number from all of
// its text: "12.0" is 12, "1e3" (read as 1) and "1.5" (read as 1) are none.
TEST(ReadWholeInt, TakesOnlyTokensThatAreAllOneWholeNumber) {
  const struct {
    const char* token;
    bool whole;
    int value;
  } cases[] = {{"12", true, 12},          {"-3", true, -3},         {"+7", true, 7},
               {"12.0", true, 12},        {"007", true, 7},         {"2147483647", true, 2147483647},
               {"-2147483648", true, -2147483647 - 1},              {"2147483648", false, 0},
               {"1.5", false, 0},         {"1e3", false, 0},        {"0x10", false, 0},
               {"12a", false, 0},         {"nan", false, 0},        {"inf", false, 0},
               {"", false, 0},            {"-", false, 0}};
  for (const auto& c : cases) {
    std::string text = c.token;
    int got = -99;
    EXPECT_EQ(read_whole_int(text.data(), text.data() + text.size(), got), c.whole) << c.token;
    if (c.whole) {
      EXPECT_EQ(got, c.value) << c.token;
    }
  }
}

// Whole numbers that must never wrap: a 64-bit integer's range, decimal digits only.
TEST(ReadWholeInt64, TakesDecimalDigitsWithinSixtyFourBitsOnly) {
  const struct {
    const char* token;
    bool whole;
    long long value;
  } cases[] = {{"4294967299", true, 4294967299LL},
               {"-7", true, -7},
               {"+7", true, 7},
               {"9223372036854775807", true, 9223372036854775807LL},
               {"-9223372036854775808", true, -9223372036854775807LL - 1},
               {"9223372036854775808", false, 0},
               {"99999999999999999999", false, 0},
               {"12.0", false, 0},
               {"1e3", false, 0},
               {"0x1E", false, 0},
               {"", false, 0},
               {"-", false, 0},
               {"1 2", false, 0}};
  for (const auto& c : cases) {
    std::string text = c.token;
    long long got = -99;
    EXPECT_EQ(pluvo::read_whole_int64(text.data(), text.data() + text.size(), got), c.whole) << c.token;
    if (c.whole) {
      EXPECT_EQ(got, c.value) << c.token;
    }
  }
  int narrow = -99;
  const std::string past = "4294967299";
  EXPECT_FALSE(read_whole_int(past.data(), past.data() + past.size(), narrow));  // never 3
}

// A NUL inside a token is no part of a number: "1<NUL>20" is neither 1 nor 120.
TEST(ReadWholeReal, RefusesATokenWithANulInside) {
  const std::string token("1\0" "20", 4);
  double v = -1.0;
  int n = -1;
  EXPECT_FALSE(read_whole_real(token.data(), token.data() + token.size(), v));
  EXPECT_FALSE(read_whole_int(token.data(), token.data() + token.size(), n));
}

// A decimal comma is named with the number's point form; other texts get no note.
TEST(DecimalComma, IsNamedWithItsPointForm) {
  const struct {
    const char* text;
    const char* note;
  } cases[] = {{"0,5", " (a decimal comma: write 0.5)"},
               {"389,067702", " (a decimal comma: write 389.067702)"},
               {"-2,5e3", " (a decimal comma: write -2.5e3)"},
               {"1,2,3", ""},
               {"x,5", ""},
               {",5", ""},
               {"5,", ""},
               {"0.5", ""},
               {"1.5,2", ""}};
  for (const auto& c : cases) EXPECT_EQ(pluvo::decimal_comma_note(c.text), c.note) << c.text;
}

}  // namespace

// A value quoted in a refusal reads back as itself: written as %g writes it where that is exact,
// with the digits %g would round away otherwise (1.000001 is no porosity of 1).
TEST(ExactText, WritesEveryValueSoThatItReadsBackWhole) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {1.000001, "1.000001"}, {0.1, "0.1"},     {100000.0, "100000"}, {1e300, "1e+300"},  {-1e30, "-1e+30"},
      {0.0001, "0.0001"},     {-5.0, "-5"},     {1.0 / 3.0, "0.3333333333333333"},     {0.999999999, "0.999999999"},
      {HUGE_VAL, "inf"},      {-HUGE_VAL, "-inf"}, {std::nan(""), "nan"},
  };
  for (const auto& c : cases) EXPECT_EQ(pluvo::exact_text(c.value), c.text) << c.text;
}
