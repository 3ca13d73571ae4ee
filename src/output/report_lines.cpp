/*
 * Decides on which steps output is due, turns a clock time into a decimal year, and formats
 * hydrograph and summary lines along with their percentages. The functions keep no state between
 * calls: each works from its arguments alone, and the writers put text on streams the caller has
 * already opened.
 */
#include "output/report_lines.hpp"

#include <cmath>
#include <cstring>

namespace pluvo {

bool hydrograph_output_time(int step_count, int hyd_write_steps) {
  if (hyd_write_steps < 1) hyd_write_steps = 1;
  return step_count % hyd_write_steps == 0;
}

// Counts from the first step, unlike the hydrograph test: with 10, maps fall on steps 1, 11, 21
// and hydrographs on 10, 20. Zero or less means no maps.
bool map_output_time(int step_count, int map_write_steps) {
  return map_write_steps > 0 && step_count >= 1 && (step_count - 1) % map_write_steps == 0;
}

double decimal_year(int year, int day_of_year, int hour, int minute) {
  // The usual convention: 1 January 00:00 is the year itself, so the day of the year counts from 0.
  const double minutes_in_year = (year - 1900) % 4 == 0 ? 527040.0 : 525600.0;
  // Day 184 of 2000 at 00:00 gives 183 * 1440 / 527040 = 0.5, so 2000.5.
  return year + ((day_of_year - 1) * 1440.0 + hour * 60.0 + minute) / minutes_in_year;
}

// Either stream may be null and is then skipped.
void write_hydrograph_lines(std::FILE* main, std::FILE* six, const hydrograph_line& l) {
  if (main) {
    if (l.long_term)
      std::fprintf(main, l.cfs ? "%16.8lf %16.8lf\n" : "%16.8lf %11.4lf\n", l.time, l.discharge);
    else if (l.strict_julian)
      std::fprintf(main, "%16.8lf %16.8lf\n", l.time, l.discharge);
    else
      std::fprintf(main, l.cfs ? "%8.2lf %10.3lf\n" : "%8.2lf %16.8lf\n", l.time, l.discharge);
  }
  // A decimal year or a Julian date needs its eight decimals to tell one line's time from the next.
  if (six) std::fprintf(six, l.long_term || l.strict_julian ? "%16.8lf %16.8lf\n" : "%8.2lf %16.8lf\n", l.time, l.discharge);
}

void write_summary_line(std::FILE* f, const char* label, double value, summary_format format,
                        int extra_newlines) {
  char number[64];
  std::snprintf(number, sizeof number, format == summary_format::fine ? "%14.4lf" : "%14.2lf",
                value);
  const char* point = std::strchr(number, '.');
  const long p = point ? long(point - number) : long(std::strlen(number));
  const long label_length = long(std::strlen(label));
  std::fputs(label, f);
  std::fputc(' ', f);
  for (long i = label_length + 1; i < 50; ++i) std::fputc('.', f);
  // Puts the decimal point 15 places past the dots in both formats: "%14.2lf" gives p = 11 and 4
  // blanks, "%14.4lf" gives 9 and 6.
  const long blanks = p <= 14 ? 15 - p : 1;
  for (long i = 0; i < blanks; ++i) std::fputc(' ', f);
  std::fputs(number, f);
  for (int i = 0; i < 1 + extra_newlines; ++i) std::fputc('\n', f);
}

void put_line(std::FILE* f, const char* text) {
  std::fputs(text, f);
  std::fputc('\n', f);
}

double balance_percent(double numerator, double divisor) {
  // Written negated so that a NaN divisor also returns zero.
  if (!(divisor > 0.0)) return 0.0;
  return numerator * 100.0 / divisor;
}

double error_percent(double in, double out) {
  if (in > 1e-16) return (in - out) / in * 100.0;
  // A microlitre or a microgram: below every figure the blocks print.
  constexpr double unseen_gap = 1e-9;
  // With no inflow to divide by, only the sign of the gap counts: in 0, out 2 gives -100.
  const double gap = in - out;
  if (std::fabs(gap) <= unseen_gap) return 0.0;
  return gap < 0.0 ? -100.0 : 100.0;
}

}  // namespace pluvo
