// A uniform reach fed a steady flow at its head settles at the flow everywhere and at Manning's
// normal depth, at the default MAX_COURANT_NUMBER: a mild reach (where the diffusive part of
// the flow law limits the sub-step), a steep one, and the mild one with a break-point section.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "run/scratch_dir.hpp"
#include "run/whole_project.hpp"

namespace {

struct reach {
  const char* name;
  double slope;
  bool breakpoint;
};

constexpr int vok_nodes = 31;  // 30 computational nodes of 10 m: 300 m
constexpr double bottom = 2.0, side = 1.5, mannings_n = 0.03, flow = 1.0;

// Manning's normal depth of the trapezoid for the flow on the slope.
double normal_depth(double slope) {
  double low = 0.0, high = 5.0;
  for (int i = 0; i < 200; i++) {
    const double d = 0.5 * (low + high);
    const double a = (bottom + side * d) * d, p = bottom + 2.0 * d * std::sqrt(1.0 + side * side);
    (a * std::pow(a / p, 2.0 / 3.0) * std::sqrt(slope) / mannings_n < flow ? low : high) = d;
  }
  return 0.5 * (low + high);
}

std::string reach_network(const reach& r) {
  char line[160];
  std::string net = "PLUVO_CHAN\nALPHA 0.5\nBETA 0.9\nTHETA 1.0\nLINKS 1\nMAXNODES 31\nCONNECT 1 0 0\nLINK 1\n";
  net += r.breakpoint ? "BREAKPOINT\n" : "TRAPEZOID\n";
  std::snprintf(line, sizeof line, "DX 10\nNODES %d\nMANNINGS_N %g\n", vok_nodes, mannings_n);
  net += line;
  for (int n = 1; n <= vok_nodes; n++) {
    // The bed well below the cells, so no water passes between them and the stream.
    std::snprintf(line, sizeof line, "NODE %d\nELEV %.6f\n", n, 5.0 - r.slope * 10.0 * (n - 1));
    net += line;
    if (n > 1) continue;
    if (r.breakpoint)
      net += "XSEC\nNPAIRS 4\nNUM_INTERP 400\nX1 0 2\nX1 3 0\nX1 5 0\nX1 8 2\n";  // the same trapezoid
    else
      net += "XSEC\nBOTTOM_WIDTH 2\nBANKFULL_DEPTH 2\nSIDE_SLOPE 1.5\n";
  }
  return net;
}

// The values of every node of link 1 in the last record of a link/node series file.
std::vector<double> last_record(const std::string& text) {
  const size_t at = text.rfind("TS ");
  std::istringstream in(text.substr(text.find('\n', at) + 1));
  int count = 0;
  in >> count;
  std::vector<double> values;
  for (int j = 0; j < count; j++) {
    int valid = 0;
    double v = 0.0;
    in >> valid >> v;
    values.push_back(v);
  }
  return values;
}

TEST(SteadyReach, EveryNodeCarriesTheFlowAtNormalDepthAtTheDefaultCourantNumber) {
  EXPECT_NEAR(normal_depth(0.001), 0.5919, 5e-5);
  for (const reach& r : {reach{"mild", 0.001, false}, reach{"steep", 0.01, false}, reach{"mild, break-point", 0.001, true}}) {
    SCOPED_TRACE(r.name);
    pluvo_test::scratch_dir dir;
    pluvo_test::write_file("c.chn", reach_network(r));
    pluvo_test::write_file("c.stm", "GRIDSTREAMFILE\nSTREAMCELLS 1\nCELLIJ 1 1\nNUMNODES 1\nLINKNODE 1 1 1.0\n");
    std::string cards = pluvo_test::strip_cards() +
                        "CHAN_EXPLIC\nCHANNEL_INPUT c.chn\nSTREAM_CELL c.stm\nFIRST_ORDER_CHAN_Q 1.0\n"
                        "CHAN_DISCHARGE q.out\nCHAN_DEPTH d.out\n";
    cards.replace(cards.find("TOT_TIME 30\n"), 12, "TOT_TIME 240\n");
    cards.replace(cards.find("RAIN_INTENSITY 36\n"), 18, "RAIN_INTENSITY 0.001\n");  // next to none
    cards.replace(cards.find("HYD_FREQ 5\n"), 11, "HYD_FREQ 240\n");
    const pluvo_test::project_result run = pluvo_test::run_strip_cards(cards);
    ASSERT_FALSE(run.stopped) << run.out;
    const std::vector<double> q = last_record(pluvo_test::read_file("q.out"));
    const std::vector<double> depth = last_record(pluvo_test::read_file("d.out"));
    ASSERT_EQ(q.size(), size_t(vok_nodes - 1));
    ASSERT_EQ(depth.size(), q.size());
    const double normal = normal_depth(r.slope);
    for (size_t n = 0; n < q.size(); n++) {
      EXPECT_NEAR(q[n], flow, 1e-3 * flow) << "node " << n + 1;
      EXPECT_NEAR(depth[n], normal, 5e-3 * normal) << "node " << n + 1;
    }
  }
}

}  // namespace
