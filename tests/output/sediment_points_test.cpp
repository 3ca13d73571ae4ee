// The sediment hydrograph points of a whole run through the project reader: the file OUT_SED_LOC
// names lists the points and then, every output time, the sediment carried at each of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "output/output_projects.hpp"
#include "run/whole_project.hpp"

namespace {

using pluvo_test::read_file;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<double> numbers_of(const std::string& line) {
  std::vector<double> v;
  std::istringstream in(line);
  for (double x; in >> x;) v.push_back(x);
  return v;
}

// Node 2 of link 42 is the outlet node: its series is the outlet sediment hydrograph, class by
// class and time by time. Node 4 of link 6, the last computational node of a link read with five
// nodes, carries sediment of its own.
TEST(SedimentPoints, OutletPointRepeatsTheOutletSedimentHydrograph) {
  pluvo_test::scratch_dir dir;
  pluvo_test::copy_sediment_demo("IN_SED_LOC s.loc\nOUT_SED_LOC s.out\n");
  pluvo_test::write_file("s.loc", "2\n42 2\n6 4\n");
  const pluvo_test::project_result r = pluvo_test::run_sediment_demo();
  ASSERT_FALSE(r.stopped) << r.out;

  const std::vector<std::string> points = lines_of(read_file("s.out"));
  const std::vector<std::string> outlet = lines_of(read_file("demo_sediment.sed"));
  ASSERT_GE(points.size(), 3u);
  EXPECT_EQ(points[0], "2");
  EXPECT_EQ(points[1], "  42    2");
  EXPECT_EQ(points[2], "   6    4");
  ASSERT_EQ(points.size() - 3, outlet.size());
  ASSERT_GT(outlet.size(), 3u);
  double outlet_peak = 0.0, upstream_peak = 0.0;
  for (size_t t = 0; t < outlet.size(); t++) {
    const std::vector<double> at_points = numbers_of(points[t + 3]);
    const std::vector<double> at_outlet = numbers_of(outlet[t]);
    const size_t classes = at_outlet.size() - 1;
    ASSERT_GT(classes, 0u);
    ASSERT_EQ(at_points.size(), 1 + 2 * classes) << points[t + 3];
    EXPECT_NEAR(at_points[0], at_outlet[0], 1e-6) << t;  // the same output time
    for (size_t k = 1; k <= classes; k++) {
      EXPECT_EQ(at_points[k], at_outlet[k]) << "time " << t << " class " << k;
      outlet_peak = std::max(outlet_peak, at_points[k]);
      upstream_peak = std::max(upstream_peak, at_points[classes + k]);
    }
  }
  EXPECT_GT(outlet_peak, 0.0);
  EXPECT_GT(upstream_peak, 0.0);
}

}  // namespace
