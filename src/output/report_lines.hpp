#pragma once
// Small parts shared by the hydrograph, summary and balance writers.
#include <cstdint>
#include <cstdio>
#include <vector>

namespace pluvo {

// Cubic feet in a cubic metre as the optimisation lines write volumes.
constexpr double cubic_feet_per_cubic_metre = 35.32;

// True on a step whose count is a multiple of the hydrograph interval.
bool hydrograph_output_time(int step_count, int hyd_write_steps);

// True on a map output time: steps 1, 1 + the map interval, and so on. The first maps show the
// state after the first step; the start of the run (step 0) is none, whatever the interval.
bool map_output_time(int step_count, int map_write_steps);

// Decimal year of a long-term hydrograph line; (year - 1900) divisible by 4 counts as a leap year.
double decimal_year(int year, int day_of_year, int hour, int minute);

// The time column and discharge of one outlet hydrograph output time.
struct hydrograph_line {
  int long_term = 0;
  int strict_julian = 0;
  int cfs = 0;
  double time = 0.0;       // elapsed minutes, Julian date or decimal year, as the run kind says
  double discharge = 0.0;  // already in the unit written
};

// Writes the outlet hydrograph line to main and, when six is given, the six-decimal line.
void write_hydrograph_lines(std::FILE* main, std::FILE* six, const hydrograph_line& line);

// Value formats of dotted summary lines: amounts and the finer percentages.
enum class summary_format { amount, fine };

// Label, a blank and dots to column 50, blanks that put the decimal point in column 66, the
// value, then 1 + extra_newlines line ends.
void write_summary_line(std::FILE* f, const char* label, double value, summary_format format,
                        int extra_newlines);

// Writes text and a line end.
void put_line(std::FILE* f, const char* text);

// numerator x 100 / divisor, or 0 when the divisor is not positive: a balance with nothing to
// divide by shows no error rather than an infinity or NaN.
double balance_percent(double numerator, double divisor);

// The balance error (in - out) / in x 100. With nothing in (in not above 1e-16) there is no
// share to give: 0 when nothing of note left either, else all that left is unaccounted for and
// the line says so, -100 (more left than came in) or 100, never a 0 that hides the gap.
double error_percent(double in, double out);

}  // namespace pluvo
