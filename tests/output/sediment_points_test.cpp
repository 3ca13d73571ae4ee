// The sediment hydrograph points of a whole run through the project reader: the file OUT_SED_LOC
// names lists the points and then, every output time, the sediment carried at each of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "channel/strip_channel.hpp"
#include "output/output_projects.hpp"
#include "output/text_lines.hpp"
#include "quality/erosion_fixture.hpp"
#include "run/whole_project.hpp"
#include "soil/long_term_project.hpp"

namespace {

using pluvo_test::lines_of;
using pluvo_test::numbers_of;
using pluvo_test::read_file;

// The points' series against the outlet sediment hydrograph, line by line: the first point is
// the outlet node, so its classes repeat the outlet's; the largest value of each point's classes
// per line is returned (the time, the outlet point's, the second point's).
struct point_peaks {
  double time, outlet, upstream;
};
std::vector<point_peaks> compare_with_outlet(const std::string& points_file, const std::string& outlet_file,
                                             const std::vector<std::string>& listed) {
  const std::vector<std::string> points = lines_of(read_file(points_file));
  const std::vector<std::string> outlet = lines_of(read_file(outlet_file));
  std::vector<point_peaks> peaks;
  const size_t head = listed.size();
  EXPECT_GE(points.size(), head);
  if (points.size() < head) return peaks;
  for (size_t i = 0; i < head; i++) EXPECT_EQ(points[i], listed[i]);
  EXPECT_EQ(points.size() - head, outlet.size());
  EXPECT_GT(outlet.size(), 3u);
  for (size_t t = 0; t < outlet.size() && t + head < points.size(); t++) {
    const std::vector<double> at_points = numbers_of(points[t + head]);
    const std::vector<double> at_outlet = numbers_of(outlet[t]);
    const size_t classes = at_outlet.size() - 1;
    EXPECT_GT(classes, 0u);
    EXPECT_EQ(at_points.size(), 1 + 2 * classes) << points[t + head];
    if (classes == 0 || at_points.size() != 1 + 2 * classes) break;
    EXPECT_NEAR(at_points[0], at_outlet[0], 1e-6) << t;  // the same output time
    point_peaks p{at_outlet[0], 0.0, 0.0};
    for (size_t k = 1; k <= classes; k++) {
      EXPECT_EQ(at_points[k], at_outlet[k]) << "time " << t << " class " << k;
      p.outlet = std::max(p.outlet, at_points[k]);
      p.upstream = std::max(p.upstream, at_points[classes + k]);
    }
    peaks.push_back(p);
  }
  return peaks;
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
  const std::vector<point_peaks> peaks =
      compare_with_outlet("s.out", "demo_sediment.sed", {"2", "  42    2", "   6    4"});
  double outlet_peak = 0.0, upstream_peak = 0.0;
  for (const point_peaks& p : peaks) {
    outlet_peak = std::max(outlet_peak, p.outlet);
    upstream_peak = std::max(upstream_peak, p.upstream);
  }
  EXPECT_GT(outlet_peak, 0.0);
  EXPECT_GT(upstream_peak, 0.0);
}

// IN_SED_LOC with OUT_TSS_LOC and no OUT_SED_LOC: the run stops before its first step naming the
// card it lacks and the nodes' file, not an output file without a name.
TEST(SedimentPoints, NodesWithoutTheirFileNameTheCardTheyLack) {
  pluvo_test::scratch_dir dir;
  pluvo_test::copy_sediment_demo("IN_SED_LOC s.loc\nOUT_TSS_LOC s.tss\n");
  pluvo_test::write_file("s.loc", "1\n42 2\n");
  const pluvo_test::project_result r = pluvo_test::run_sediment_demo();
  EXPECT_TRUE(r.stopped);
  EXPECT_NE(r.out.find("Error: Project card IN_SED_LOC (s.loc) asks for sediment hydrographs at its nodes, and no "
                       "card OUT_SED_LOC names the file they are written to (OUT_TSS_LOC writes their suspended "
                       "solids only).  Add OUT_SED_LOC with a file name.\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Unable to open"), std::string::npos) << r.out;
}

// Erosion without OUTLET_SED_FLUX: the run stops as its cards are checked, naming the card it
// lacks, not an output file without a name.
TEST(SedimentPoints, ErosionWithoutItsOutletFileNamesTheCardItLacks) {
  pluvo_test::scratch_dir dir;
  pluvo_test::copy_sediment_demo("");
  std::string project = pluvo_test::read_file("s.prj");
  const std::string card = "OUTLET_SED_FLUX demo_sediment.sed\n";
  ASSERT_NE(project.find(card), std::string::npos);
  pluvo_test::write_file("s.prj", project.erase(project.find(card), card.size()));
  const pluvo_test::project_result r = pluvo_test::run_sediment_demo();
  EXPECT_TRUE(r.stopped);
  EXPECT_NE(r.out.find("Error: Project card SOIL_EROSION asks for overland erosion, and no card OUTLET_SED_FLUX names "
                       "the file its outlet sediment hydrograph is written to.  Add OUTLET_SED_FLUX with a file name.\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Unable to open"), std::string::npos) << r.out;
}

// The sediment demo at one-minute steps with an outlet sediment line every step, its classes in
// the table's order or reversed (the erosion fractions reordered with them): the outlet file's
// columns summed over the steps, and the summary's per-class volumes keyed by class name.
struct class_books {
  std::map<std::string, double> outlet, eroded, deposited;
  double wash_out = 0.0, sand_out = 0.0;
};

class_books run_demo_with_classes(const std::vector<std::string>& order) {
  pluvo_test::copy_sediment_demo("");
  std::string project = read_file("s.prj");
  project.replace(project.find("HYD_FREQ 15"), 11, "HYD_FREQ 1");
  pluvo_test::write_file("s.prj", project);
  // The table's rows and each land use's fractions, listed in the order asked for.
  const std::vector<std::string> demo = {"Sand", "Silt", "Clay"};
  std::vector<std::string> table = lines_of(read_file("demo.cmt"));
  std::vector<std::string> rows;
  for (const std::string& name : order)
    for (const std::string& line : table)
      if (line.rfind(name + " ", 0) == 0) rows.push_back(line);
  std::string cmt;
  size_t next_row = 0;
  bool erosion = false;
  for (std::string line : table) {
    if (std::find(demo.begin(), demo.end(), line.substr(0, 4)) != demo.end()) line = rows.at(next_row++);
    if (line.rfind("SOIL_EROSION_PROPS", 0) == 0) erosion = true;
    if (line.rfind("CONTAMINANT_TRANSPORT", 0) == 0) erosion = false;
    std::istringstream words(line);
    std::vector<std::string> w{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
    if (erosion && w.size() == 10 && std::isdigit(static_cast<unsigned char>(w[0][0]))) {
      // A land use's row ends in its sand, silt and clay fractions.
      line = line.substr(0, line.size() - (w[7].size() + w[8].size() + w[9].size() + 2));
      for (const std::string& name : order)
        line += " " + w[7 + size_t(std::find(demo.begin(), demo.end(), name) - demo.begin())];
    }
    cmt += line + "\n";
  }
  pluvo_test::write_file("demo.cmt", cmt);
  const pluvo_test::project_result r = pluvo_test::run_sediment_demo();
  EXPECT_FALSE(r.stopped) << r.out;
  class_books b;
  const std::string summary = read_file("demo_sediment.sum");
  b.wash_out = pluvo_test::number_after(summary, "Total wash-load outlet discharge:");
  b.sand_out = pluvo_test::number_after(summary, "Total sand outlet discharge:");
  // The layout: the wash-load classes in the table's order, the sand classes, the sand total.
  std::vector<std::string> columns;
  for (const std::string& name : order)
    if (name != "Sand") columns.push_back(name);
  columns.push_back("Sand");
  columns.push_back("sand total");
  for (const std::string& line : lines_of(read_file("demo_sediment.sed"))) {
    const std::vector<double> v = numbers_of(line);
    EXPECT_EQ(v.size(), columns.size() + 1) << line;
    for (size_t k = 0; k < columns.size() && k + 1 < v.size(); ++k) b.outlet[columns[k]] += 60.0 * v[k + 1];
  }
  for (size_t k = 0; k < order.size(); ++k) {
    const std::string n = std::to_string(k + 1);
    b.eroded[order[k]] = pluvo_test::number_after(summary, "Total sediment " + n + " eroded from surface:");
    b.deposited[order[k]] = pluvo_test::number_after(summary, "Total sediment " + n + " deposited on surface:");
  }
  return b;
}

// The outlet sediment file holds the wash-load classes, then sand, then the sand total, whatever
// order the table lists the classes in; its columns summed over the run are the summary's outlet
// volumes; and the classes listed the other way round move exactly as before, class by class.
TEST(SedimentPoints, OutletColumnsFollowTheClassesInAnyOrder) {
  pluvo_test::scratch_dir dir;
  const class_books listed = run_demo_with_classes({"Sand", "Silt", "Clay"});
  const class_books reversed = run_demo_with_classes({"Clay", "Silt", "Sand"});
  for (const class_books* b : {&listed, &reversed}) {
    ASSERT_GT(b->wash_out, 100.0);
    ASSERT_GT(b->sand_out, 1.0);
    EXPECT_NEAR(b->outlet.at("Silt") + b->outlet.at("Clay"), b->wash_out, 1e-3 * b->wash_out);
    EXPECT_NEAR(b->outlet.at("sand total"), b->sand_out, 1e-3 * b->sand_out);
    EXPECT_LE(b->outlet.at("Sand"), b->outlet.at("sand total") + 1e-9);
    EXPECT_GT(b->outlet.at("Clay"), 0.0);
    EXPECT_GT(b->outlet.at("Silt"), 0.0);
  }
  for (const std::string name : {"Sand", "Silt", "Clay", "sand total"}) {
    EXPECT_NEAR(reversed.outlet.at(name), listed.outlet.at(name), 1e-9 * listed.outlet.at(name) + 1e-12) << name;
    if (name == "sand total") continue;
    EXPECT_NEAR(reversed.eroded.at(name), listed.eroded.at(name), 1e-9 * listed.eroded.at(name)) << name;
    EXPECT_NEAR(reversed.deposited.at(name), listed.deposited.at(name), 1e-9 * listed.deposited.at(name)) << name;
  }
}

// Three storms of a continuous run on the eroding strip: the points' file keeps its lines from
// one event to the next, and each storm brings sediment past both points.
TEST(SedimentPoints, OutletPointFollowsTheOutletThroughThreeStorms) {
  pluvo_test::scratch_dir dir;
  pluvo_test::write_long_term_inputs(4);
  pluvo_test::write_file("storms.gag", pluvo_test::three_storms());
  pluvo_test::write_file("land.idx", pluvo_test::strip_map("1"));
  pluvo_test::write_file("e.cmt", pluvo_test::erosion_mapping_table());
  pluvo_test::write_file("c.chn", pluvo_test::routed_strip_network());
  pluvo_test::write_file("c.stm", pluvo_test::strip_stream);
  // Node 2 of link 2 is the outlet node; node 2 is link 1's last computational node.
  pluvo_test::write_file("s.loc", "2\n2 2\n1 2\n");
  const std::string soil = pluvo_test::redistribution_soil("0.25", pluvo_test::strip_map, "0.001");
  const pluvo_test::project_result r = pluvo_test::run_strip_cards(pluvo_test::long_term_cards(
      soil + "CHAN_EXPLIC\nCHANNEL_INPUT c.chn\nSTREAM_CELL c.stm\nMAPPING_TABLE e.cmt\nSOIL_EROSION 1\n"
             "OUTLET_SED_FLUX e.sed\nSAND_SIZE 0.062\nWATER_TEMP 20\nIN_SED_LOC s.loc\nOUT_SED_LOC s.out\n"));
  ASSERT_FALSE(r.stopped) << r.out;
  const std::vector<point_peaks> peaks = compare_with_outlet("s.out", "e.sed", {"2", "   2    2", "   1    2"});
  // The time is the decimal year of 2020 (a leap year): its day of the year tells the storms apart.
  std::vector<int> storm_days;
  for (const point_peaks& p : peaks) {
    const int day = int((p.time - 2020.0) * 527040.0 / 1440.0);
    if (p.outlet > 0.0 && p.upstream > 0.0 &&
        std::find(storm_days.begin(), storm_days.end(), day) == storm_days.end())
      storm_days.push_back(day);
  }
  EXPECT_EQ(storm_days.size(), 3u) << read_file("s.out");
}

}  // namespace
