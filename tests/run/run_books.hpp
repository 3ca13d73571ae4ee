#pragma once
// The run's water books as a reader closes them by hand from the summary file alone: the stores
// the SIMULATION TOTALS list against the run's whole-system balance, and that balance's error
// against its own lines.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "run/whole_project.hpp"

namespace pluvo_test {

// One whole-system block's lines (m3).
struct whole_system_lines {
  double start = NAN, end = NAN, in = NAN, out = NAN, error = NAN;
};

// The k-th whole-system block of a summary (an event's, a dry spell's, the run's last); from the
// end when k is negative (-1: the run's).
inline whole_system_lines whole_system_block(const std::string& sum, int k = -1) {
  const auto pick = [&](const char* label) {
    const std::vector<double> v = numbers_after(sum, label);
    const long at = k < 0 ? long(v.size()) + k : long(k);
    return at >= 0 && at < long(v.size()) ? v[size_t(at)] : NAN;
  };
  return {pick("Whole-system stores at start="), pick("Whole-system stores at end="), pick("Whole-system inflow="),
          pick("Whole-system outflow="), pick("Whole-system balance error (m3)=")};
}

// The stores the run's totals list, added as a reader adds them: the initial lines, or the final
// ones. The surface's final line holds the overland lakes' water already.
inline double listed_run_stores(const std::string& sum, bool initial, int* lines = nullptr) {
  const size_t at = sum.rfind("SIMULATION TOTALS");
  if (at == std::string::npos) return NAN;
  const std::string totals = sum.substr(at);
  static const char* const initial_lines[] = {
      "Initial volume on surface=", "Initial volume in channels=", "Initial volume in soils=",
      "Initial volume in soil over simple soil depth", "Initial volume in groundwater=",
      "Initial volume in perennial lakes", "Initial volume in overland lakes=", "Initial volume in drains=",
      "Initial volume of snow and melt water="};
  static const char* const final_lines[] = {
      "Final volume on surface=", "Final volume in channels=", "Final volume in drains=", "Final volume in soils=",
      "Final volume in soil over simple soil depth", "Final volume in groundwater=",
      "Final volume between soil and aquifer=", "Final volume of snow=", "Final volume of melt water =",
      "Final volume in perennial lakes"};
  double sum_of = 0.0;
  int n = 0;
  for (const char* label : initial ? std::vector<const char*>(std::begin(initial_lines), std::end(initial_lines))
                                   : std::vector<const char*>(std::begin(final_lines), std::end(final_lines))) {
    const double v = number_after(totals, label);
    if (std::isnan(v)) continue;
    sum_of += v;
    ++n;
  }
  if (lines) *lines = n;
  return sum_of;
}

// The run's whole-system stores at its start and end are the stores its totals list, each line
// printed to the centilitre; and the block's error is its start and inflow less its end and
// outflow (with the Sacramento model the opposite sign).
inline void expect_run_books_close_by_hand(const std::string& sum) {
  const whole_system_lines run = whole_system_block(sum);
  ASSERT_FALSE(std::isnan(run.start)) << sum;
  int initial_lines = 0, final_lines = 0;
  const double initial = listed_run_stores(sum, true, &initial_lines);
  const double final = listed_run_stores(sum, false, &final_lines);
  EXPECT_NEAR(initial, run.start, 0.005 * (initial_lines + 1) + 1e-12 * std::fabs(run.start)) << sum;
  EXPECT_NEAR(final, run.end, 0.005 * (final_lines + 1) + 1e-12 * std::fabs(run.end)) << sum;
  const double lost = run.start + run.in - run.end - run.out;
  const bool sacramento = sum.find("Sacramento Soil Moisture Accounting Model") != std::string::npos;
  EXPECT_NEAR(sacramento ? -lost : lost, run.error, 0.03) << sum;
}

// The run's printed errors are near zero, not only equal to their lines: its whole-system error
// within 1e-6 of the water that moved, its overall error within 1e-6 of its water, and no window
// left unclosed.
inline void expect_run_errors_near_zero(const std::string& sum) {
  const std::vector<double> shares = numbers_after(sum, "Whole-system balance error=");
  ASSERT_FALSE(shares.empty()) << sum;
  for (double percent : shares) EXPECT_NEAR(percent, 0.0, 1e-4) << sum;
  EXPECT_NEAR(number_after(sum, "Overall mass balance error ="), 0.0, 1e-4) << sum;
  EXPECT_EQ(sum.find("does not close"), std::string::npos) << sum;
}

}  // namespace pluvo_test
