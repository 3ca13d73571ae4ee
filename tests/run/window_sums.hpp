#pragma once
// The water lines of a continuous run's windows (before the first event, each event, between
// events, after the last) in its summary file, against the run's own totals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "run/whole_project.hpp"

namespace pluvo_test {

struct window_lines {
  std::map<std::string, double> sums;  // by label
  int blocks = 0;
  // Each window's heading ("Event 2", "Between events 1 and 2", ...) and its lines, in order.
  std::vector<std::pair<std::string, std::map<std::string, double>>> windows;
};

// Every window block's water lines summed, by label: the label ends at its '=', or for the
// boundary lines at their ':'.
inline window_lines window_sums(const std::string& sum) {
  window_lines w;
  std::istringstream in(sum);
  bool in_block = false;
  std::string before;
  for (std::string line; std::getline(in, line); before = line) {
    if (line == "Water volumes in cubic meters:") {
      in_block = true;
      ++w.blocks;
      w.windows.push_back({before, {}});
      continue;
    }
    if (!in_block) continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) eq = line.find(':');
    if (line.empty() || eq == std::string::npos) {
      in_block = false;
      continue;
    }
    const double value = std::strtod(line.c_str() + eq + 1, nullptr);
    w.sums[line.substr(0, eq)] += value;
    w.windows.back().second[line.substr(0, eq)] = value;
  }
  return w;
}

// The last figure of a label: the run's total, where its windows print the same label.
inline double last_number_after(const std::string& text, const std::string& label) {
  const std::vector<double> v = numbers_after(text, label);
  return v.empty() ? NAN : v.back();
}

// Each window line, summed over the windows, against the run's total of it to 1e-6 of the total,
// beyond the rounding of the printed figures (0.005 m3 on each). A line the windows leave out
// (its process is off) has nothing in the run's total either. The snow and melt water the
// windows released is what the run began with (m3) less what it ends with. A run has at least
// `least_blocks` windows (one, when it ends before its first storm).
inline void expect_windows_add_up(const std::string& sum, double initial_snow = 0.0, int least_blocks = 2) {
  window_lines w = window_sums(sum);
  // What a soil profile hands the aquifer as the table moves is a line of its own in the windows
  // and part of the run's recharge.
  const auto handed = w.sums.find("Sat/unsat. volume (into gw)");
  if (handed != w.sums.end()) w.sums["Recharge inputs to groundwater"] += handed->second;
  ASSERT_GE(w.blocks, least_blocks);
  const double rounding = 0.005 * (w.blocks + 2);
  const auto expect_near = [&](double windows, double run_total) {
    EXPECT_NEAR(windows, run_total, 1e-6 * std::fabs(run_total) + rounding);
  };
  const struct {
    const char* window;
    const char* run;
  } lines[] = {
      {"Volume of precip", "Total amount of precip="},
      {"Volume of interception", "Total amount of interception="},
      {"Volume of canopy sublimation", "Total amount of canopy sublimation="},
      {"Volume taken off by calibration", "Total rain and melt taken off by calibration="},
      {"Volume of infiltration", "Total amount of infiltration="},
      {"Volume of evaporation", "Total amount of evaporation="},
      {"Volume of direct evaporation", "Total direct evaporation="},
      {"Downward flux from unsaturated zone", "Total downward flux from unsaturated zone="},
      {"Recharge inputs to groundwater", "Total recharge inputs to groundwater="},
      {"Sat/unsat. volume (into gw)", "Sat/unsat. volume (into gw) ="},
      // The aquifer's bounds, whose run figures the groundwater block and the totals print.
      {"Flux of gw across bounds", "Total flux of gw across bounds="},
      {"Leakage to deep aquifer", "Leakage to deep aquifer+"},
      {"Pumping from groundwater", "Total pumping from groundwater="},
      {"Volume of discharge", "Total amount of discharge="},
      {"Lateral inflow into channels", "Total lateral inflow into channels="},
      {"Volume of channel point sources", "Total channel point sources="},
      {"Volume of channel point sinks", "Total channel point sinks="},
      {"Volume of overland point sources", "Total overland point sources="},
      // The boundaries' lines, which the run's totals print under the same labels.
      {"Volume overland lost to specified head boundary", "Volume overland lost to specified head boundary:"},
      {"Volume overland gained from specified head boundary", "Volume overland gained from specified head boundary:"},
      {"Volume overland lost to specified slope boundary", "Volume overland lost to specified slope boundary:"},
      {"Volume overland gained from specified discharge boundary",
       "Volume overland gained from specified discharge boundary:"},
      {"Volume overland lost from specified discharge boundary", "Volume overland lost from specified discharge boundary:"},
      {"Volume of overland specified discharge boundary unmet", "Volume of overland specified discharge boundary unmet:"},
  };
  for (const auto& l : lines) {
    SCOPED_TRACE(l.window);
    const bool shared_label = std::string(l.run).back() == ':';
    const double run_total = shared_label ? last_number_after(sum, l.run) : number_after(sum, l.run);
    if (w.sums.count(l.window) == 0) {
      if (!std::isnan(run_total)) {
        EXPECT_NEAR(run_total, 0.0, 0.005);
      }
      continue;
    }
    ASSERT_FALSE(std::isnan(run_total));
    expect_near(w.sums.at(l.window), run_total);
  }
  const auto released = w.sums.find("Snow and melt water released");
  if (released == w.sums.end()) return;
  SCOPED_TRACE("snow and melt water");
  expect_near(released->second, initial_snow - number_after(sum, "Final volume of snow=") -
                                    number_after(sum, "Final volume of melt water ="));
}

}  // namespace pluvo_test
