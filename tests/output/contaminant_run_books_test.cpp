// The contaminant demo made a continuous run of two storms, read by the real project reader:
// the run's overland book shows every term its balance sums, so its figures add up, and its
// exchange with the soil is the events' and the dry spells' exchanges added up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "output/continuous_demos.hpp"

namespace {

using pluvo_test::figures_of;
using pluvo_test::read_file;
using pluvo_test::write_file;

double sum(const std::vector<double>& v) {
  double s = 0.0;
  for (double x : v) s += x;
  return s;
}

TEST(ContaminantRunBooks, OverlandBookOfAContinuousRunCarriesTheSoilUptake) {
  pluvo_test::scratch_dir dir;
  pluvo_test::copy_example("demo-contaminant");
  write_file("storms.gag", pluvo_test::demo_storms({"2020 6 1 ", "2020 6 2 "}));
  pluvo_test::write_continuous_demo_inputs(3);
  const pluvo_test::project_result r =
      pluvo_test::run_project_cards(pluvo_test::continuous_demo_cards("demo_contaminant.prj"), 2);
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

  // Two storms, each taking up mass from the soil; with the dry spells before, between and after
  // them (events and spells alike are in the text before the run's books) they add up to the run.
  const std::vector<double> event_uptake = figures_of(events, "Uptake from soil .");
  ASSERT_EQ(event_uptake.size(), 5u) << events;
  EXPECT_GE(std::count_if(event_uptake.begin(), event_uptake.end(), [](double u) { return u > 100.0; }), 2) << events;
  const std::vector<double> uptake = figures_of(run_overland, "Uptake from soil  ");
  ASSERT_EQ(uptake.size(), 1u) << run_overland;
  EXPECT_NEAR(uptake[0], sum(event_uptake), 0.05);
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
