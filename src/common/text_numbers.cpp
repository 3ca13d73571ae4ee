#include "common/text_numbers.hpp"
#include "common/decimal_comma_word.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

namespace pluvo {

namespace {

bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

const char* skip_digits(const char* p, const char* end, int& count) {
  while (p < end && is_digit(*p)) {
    ++p;
    ++count;
  }
  return p;
}

// [+-] digits [. digits] [(e|E) [+-] digits], a digit at least before the exponent and in it:
// the form from_chars and strtod read alike.
bool plain_decimal(const char* p, const char* end) {
  if (p < end && (*p == '+' || *p == '-')) ++p;
  int digits = 0;
  p = skip_digits(p, end, digits);
  if (p < end && *p == '.') p = skip_digits(p + 1, end, digits);
  if (digits == 0) return false;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    int exponent_digits = 0;
    p = skip_digits(p, end, exponent_digits);
    if (exponent_digits == 0) return false;
  }
  return p == end;
}

}  // namespace

int scan_int(std::FILE* f, int& value) {
  int c = 0;
  do c = getc_unlocked(f);
  while (is_space(c));
  if (c == EOF) return EOF;
  const bool negative = c == '-';
  if (c == '-' || c == '+') c = getc_unlocked(f);
  if (!is_digit(c)) {
    if (c != EOF) std::ungetc(c, f);
    return 0;
  }
  // The digits convert as strtol converts them: held at LONG_MAX, or LONG_MIN when negative.
  const unsigned long limit = negative ? static_cast<unsigned long>(LONG_MAX) + 1 : static_cast<unsigned long>(LONG_MAX);
  unsigned long magnitude = 0;
  do {
    const unsigned long digit = static_cast<unsigned long>(c - '0');
    magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    c = getc_unlocked(f);
  } while (is_digit(c));
  if (c != EOF) std::ungetc(c, f);
  const long whole = negative ? static_cast<long>(0UL - magnitude) : static_cast<long>(magnitude);
  value = static_cast<int>(whole);  // %d stores the long's low 32 bits
  return 1;
}

bool read_whole_real(const char* token, const char* end, double& value) {
  const bool plain = plain_decimal(token, end);
  if (plain) {
    // A number out of a double's range is left to strtod, which gives it as infinity or zero.
    double v = 0.0;
    const std::from_chars_result r = std::from_chars(*token == '+' ? token + 1 : token, end, v);
    if (r.ec == std::errc() && r.ptr == end) {
      value = v;
      return true;
    }
  }
  // Besides a decimal out of a double's range, only inf, infinity and nan (of any case, signed, nan
  // with its "(chars)") are left to strtod: never a hexadecimal.
  const char* p = token;
  if (p < end && (*p == '+' || *p == '-')) ++p;
  if (!plain && p < end && !(*p == 'i' || *p == 'I' || *p == 'n' || *p == 'N')) return false;
  char* stop = nullptr;
  value = std::strtod(token, &stop);
  return stop == end;
}

bool read_whole_int64(const char* token, const char* end, long long& value) {
  const char* p = token;
  const bool negative = p < end && *p == '-';
  if (p < end && (*p == '+' || *p == '-')) ++p;
  if (p == end) return false;
  unsigned long long magnitude = 0;
  const unsigned long long limit = negative ? static_cast<unsigned long long>(LLONG_MAX) + 1 : LLONG_MAX;
  for (; p < end; ++p) {
    if (!is_digit(*p)) return false;
    const unsigned long long digit = static_cast<unsigned long long>(*p - '0');
    if (magnitude > (limit - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  value = negative ? static_cast<long long>(0ULL - magnitude) : static_cast<long long>(magnitude);
  return true;
}

bool is_decimal_comma(const std::string& text) {
  const size_t comma = text.find(',');
  if (comma == std::string::npos || text.find(',', comma + 1) != std::string::npos) return false;
  if (comma == 0 || !is_digit(text[comma - 1]) || comma + 1 >= text.size() || !is_digit(text[comma + 1])) return false;
  std::string point = text;
  point[comma] = '.';
  double v = 0.0;
  return plain_decimal(point.data(), point.data() + point.size()) && read_whole_real(point.data(), point.data() + point.size(), v);
}

int decimal_comma_word(const std::string& line, std::string& word) {
  int place = 0;
  for (size_t at = line.find_first_not_of(" \t"); at != std::string::npos; at = line.find_first_not_of(" \t", at)) {
    const size_t end = std::min(line.find_first_of(" \t", at), line.size());
    ++place;
    if (is_decimal_comma(line.substr(at, end - at))) {
      word = line.substr(at, end - at);
      return place;
    }
    at = end;
  }
  return 0;
}

void name_decimal_comma(const std::string& line, int count, int& got, int& bad, std::string& text) {
  std::string comma;
  const int at = decimal_comma_word(line, comma);
  if (at < 1 || at > count || (got < 0 && at > bad)) return;
  got = -1;
  bad = at;
  text = comma;
}

std::string decimal_comma_note(const std::string& text) {
  if (!is_decimal_comma(text)) return "";
  std::string point = text;
  point[point.find(',')] = '.';
  return " (a decimal comma: write " + point + ")";
}

bool read_whole_int(const char* token, const char* end, int& value) {
  double v = 0.0;
  if (token == end || !read_whole_real(token, end, v) || !(v >= INT_MIN && v <= INT_MAX) || v != std::floor(v)) return false;
  // "12.0" is 12; "1e3" (which %d reads as 1) is not a whole number here.
  const char* digits_end = token;
  if (digits_end < end && (*digits_end == '+' || *digits_end == '-')) ++digits_end;
  while (digits_end < end && is_digit(*digits_end)) ++digits_end;
  long long whole = 0;
  if (!read_whole_int64(token, digits_end, whole) || whole != static_cast<long long>(v)) return false;
  value = int(v);
  return true;
}

std::string exact_text(double value) {
  // As %g writes it when that reads back, else with as many more digits as it takes.
  char text[64];
  for (int digits = 6; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (!std::isfinite(value) || std::strtod(text, nullptr) == value) break;
  }
  return text;
}

}  // namespace pluvo
