// The contaminant demo made a continuous run of two storms, read by the real project reader:
// the run's overland book shows every term its balance sums, so its figures add up, and its
// exchange with the soil is the events' exchanges added up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "run/scratch_dir.hpp"
#include "run/whole_project.hpp"
#include "soil/long_term_project.hpp"

namespace {

using pluvo_test::read_file;
using pluvo_test::write_file;

// A map of the demo's Luxembourg grid holding one value in every cell.
std::string luxa_map(const char* value) {
  std::istringstream mask(read_file("luxa.msk"));
  std::string map, line;
  for (int i = 0; i < 6 && std::getline(mask, line); ++i) map += line + "\n";
  std::string row = value;
  for (int c = 1; c < 28; ++c) row += std::string(" ") + value;
  for (int r = 0; r < 33; ++r) map += row + "\n";
  return map;
}

// The demo storm of 1 June 2026 on 1 and 2 June 2020, the days of the long-term weather.
std::string two_demo_storms() {
  const std::string storm = read_file("demo_storm.gag");
  std::string storms;
  for (const char* day : {"2020 6 1 ", "2020 6 2 "}) {
    std::string s = storm;
    for (size_t at = s.find("2026 6 1 "); at != std::string::npos; at = s.find("2026 6 1 ", at)) s.replace(at, 9, day);
    storms += s;
  }
  return storms;
}

// The demo's cards as a continuous run: continuous_cards turns uniform rain into the storms of
// storms.gag; the soil keeps its water between storms with redistribution.
std::string continuous_demo_cards() {
  std::istringstream in(read_file("demo_contaminant.prj"));
  std::string cards, line;
  std::getline(in, line);  // PLUVOPROJECT
  while (std::getline(in, line)) {
    const std::string card = line.substr(0, line.find(' '));
    if (card == "PRECIP_FILE" || card == "RAIN_THIESSEN" || card == "TOT_TIME") continue;
    cards += (card == "GREEN_AMPT" ? std::string("INF_REDIST") : line) + "\n";
  }
  cards += "PRECIP_UNIF\nRAIN_INTENSITY 0\nRAIN_DURATION 0\nSTART_DATE 2020 6 1\nSTART_TIME 12 0\n";
  return pluvo_test::continuous_cards(cards, "");
}

// The figure closing each line of text that starts with label, before an optional "percent".
std::vector<double> figures_of(const std::string& text, const std::string& label) {
  std::vector<double> found;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(label, 0) != 0) continue;
    if (const size_t p = line.find("percent"); p != std::string::npos) line.erase(p);
    const size_t end = line.find_last_not_of(' ');
    const size_t start = line.find_last_of(' ', end);
    found.push_back(std::strtod(line.c_str() + start + 1, nullptr));
  }
  return found;
}

double sum(const std::vector<double>& v) {
  double s = 0.0;
  for (double x : v) s += x;
  return s;
}

TEST(ContaminantRunBooks, OverlandBookOfAContinuousRunCarriesTheSoilUptake) {
  pluvo_test::scratch_dir dir;
  pluvo_test::copy_example("demo-contaminant");
  write_file("storms.gag", two_demo_storms());
  write_file("met.kal", pluvo_test::june_weather(3));
  pluvo_test::write_long_term_maps(luxa_map);
  const pluvo_test::project_result r = pluvo_test::run_project_cards(continuous_demo_cards(), 2);
  ASSERT_FALSE(r.stopped) << r.out;
  const std::string summary = read_file("demo_contaminant.sum");
  const size_t overland = summary.find(" *************   Overland Transport Summaries");
  const size_t channels = summary.find(" *************   Channel Transport Summaries");
  const size_t soil = summary.rfind("Soil Contaminant Transport Summary \n", overland);
  ASSERT_NE(overland, std::string::npos) << summary;
  ASSERT_NE(channels, std::string::npos) << summary;
  ASSERT_NE(soil, std::string::npos) << summary;
  const std::string events = summary.substr(0, soil);
  const std::string run_soil = summary.substr(soil, overland - soil);
  const std::string run_overland = summary.substr(overland, channels - overland);

  // Two storms, each taking up mass from the soil.
  const std::vector<double> event_uptake = figures_of(events, "Uptake from soil .");
  ASSERT_EQ(event_uptake.size(), 2u) << events;
  for (double u : event_uptake) EXPECT_GT(u, 100.0);
  const std::vector<double> uptake = figures_of(run_overland, "Uptake from soil  ");
  ASSERT_EQ(uptake.size(), 1u) << run_overland;
  EXPECT_NEAR(uptake[0], sum(event_uptake), 0.02);
  EXPECT_EQ(figures_of(run_soil, "Uptake from soil  "), uptake);

  // The book's figures add up, with the mass the events put back on cells that went negative.
  const auto figure = [&](const char* label) {
    const std::vector<double> v = figures_of(run_overland, label);
    EXPECT_EQ(v.size(), 1u) << label << run_overland;
    return v.empty() ? NAN : v[0];
  };
  const double in = figure("Initial Dissolved mass on ov") + figure("Point source mass gain") +
                    figure("Precipitation mass gain") + uptake[0] + sum(figures_of(events, "Negative mass ."));
  const double out = figure("Final Dissolved mass on ov") + figure("Mass loss to infiltration") +
                     figure("Mass loss to stream") + figure("Outlet mass flux") + figure("Mass decay loss on overland");
  EXPECT_GT(in, 1000.0);
  EXPECT_NEAR(in, out, 0.1) << run_overland;
  EXPECT_EQ(figures_of(run_overland, "Contam mass balance error"), std::vector<double>{0.0}) << run_overland;
}

}  // namespace
