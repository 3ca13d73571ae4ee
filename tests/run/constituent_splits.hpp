#pragma once
// The constituents of a run split by its hotstarts against the uninterrupted run: each
// constituent's mass out of the watershed step by step, each half's constituent books and the
// mass the halves bring in and send out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "output/continuous_demos.hpp"
#include "run/split_run.hpp"

namespace pluvo_test::split_runs {

// Each constituent's mass out of the watershed in each step: the second half's count goes on from
// the first's, and the joined steps are the uninterrupted run's.
inline void expect_constituents_out_continue(const run_record& whole, const run_record& first,
                                             const run_record& second) {
  ASSERT_FALSE(first.constituents_out.empty());
  ASSERT_EQ(first.constituents_out.size() + second.constituents_out.size(), whole.constituents_out.size());
  const std::vector<double> before = first.constituents_out.rbegin()->second;
  std::vector<double> joined_prev(before.size(), 0.0), whole_prev(before.size(), 0.0), peak(before.size(), 0.0);
  for (auto it = whole.constituents_out.begin(); it != whole.constituents_out.end(); ++it)
    for (size_t k = 0; k < it->second.size(); ++k) {
      peak[k] = std::max(peak[k], it->second[k] - whole_prev[k]);
      whole_prev[k] = it->second[k];
    }
  ASSERT_GT(*std::max_element(peak.begin(), peak.end()), 0.0);
  std::fill(whole_prev.begin(), whole_prev.end(), 0.0);
  for (const auto& [t, w] : whole.constituents_out) {
    const bool in_first = first.constituents_out.count(t) > 0;
    const std::vector<double>& half = in_first ? first.constituents_out.at(t) : second.constituents_out.at(t);
    ASSERT_EQ(half.size(), w.size()) << t;
    for (size_t k = 0; k < w.size(); ++k) {
      const double joined = in_first ? half[k] : before[k] + half[k];
      const double step = w[k] - whole_prev[k];
      ASSERT_NEAR(joined - joined_prev[k], step, 1e-6 * std::fabs(step) + 1e-9 * peak[k])
          << "constituent " << k + 1 << " at " << t;
      joined_prev[k] = joined;
      whole_prev[k] = w[k];
    }
  }
}

// The contaminant demo as a continuous run of two storms: each constituent's outlet series goes
// on, each half's constituent books close as closely as the uninterrupted run's, and the mass the
// halves bring in and send out adds up to the run's.
inline void expect_constituent_books_close(const run_record& whole, const run_record& first, const run_record& second) {
  expect_constituents_out_continue(whole, first, second);
  const auto worst = [](const std::string& summary) {
    double e = 0.0;
    for (const char* line : {"Soil mass balance error", "Contam mass balance error", "Dissolved mass balance error"})
      for (double x : figures_of(summary, line)) e = std::max(e, std::fabs(x));
    return e;
  };
  const double own = std::max(worst(whole.summary), 1e-4);
  EXPECT_LE(worst(first.summary), own) << first.summary;
  EXPECT_LE(worst(second.summary), own) << second.summary;
  // The run's books are the last of each line; an event's or a spell's come before.
  const auto run_figure = [](const std::string& summary, const char* line) {
    const std::vector<double> v = figures_of(summary, line);
    return v.empty() ? NAN : v.back();
  };
  for (const char* line : {"Precipitation mass gain", "Outlet mass flux", "Mass loss to infiltration"}) {
    SCOPED_TRACE(line);
    const double w = run_figure(whole.summary, line);
    if (std::isnan(w)) continue;  // without streams the outlet's mass is the overland book's
    EXPECT_NEAR(run_figure(first.summary, line) + run_figure(second.summary, line), w, 1e-6 * std::fabs(w) + 0.02);
  }
  // Each run's events and dry spells hold its own part: their soil books add up to its run's, the
  // continuation's too (an event it continues is booked from the split on).
  for (const run_record* r : {&whole, &first, &second})
    for (const char* line : {"Mass added by infiltration", "Soil decay mass"}) {
      SCOPED_TRACE(line);
      const std::vector<double> v = figures_of(r->summary, line);
      if (v.size() < 2) continue;
      double windows = 0.0;
      for (size_t k = 0; k + 1 < v.size(); ++k) windows += v[k];
      EXPECT_NEAR(windows, v.back(), 1e-6 * std::fabs(v.back()) + 0.01 * double(v.size())) << r->summary;
    }
}

}  // namespace pluvo_test::split_runs
