// Culvert flows, one case per regime against the hand calculation, the critical depth, the root
// finder and the failures that stop a run.
#include "channel/culverts.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "channel/channel_routines.hpp"
#include "common/printed.hpp"
#include "network_fixture.hpp"
#include "read_network.hpp"
#include "run/scratch_dir.hpp"
#include "run/whole_project.hpp"
#include "strip_channel.hpp"

namespace pluvo {
namespace {

constexpr double pi_short = 3.14159;  // the full area of the long-barrel branch
constexpr double pi_long = 3.1415926;  // the section routines
constexpr double n_value = 0.013;

class Culverts : public ::testing::Test {};

// A culvert whose entrance invert is at 10 m, falling `slope` over `length`.
hydraulic_structure culvert(int type, double length, double slope, double width = 1.0, double height = 0.0) {
  hydraulic_structure c;
  c.structtype = type;
  c.length = length;
  c.upinvert = 10.0;
  c.slope = slope;
  c.inlet_disch_coeff = 0.6;
  c.rev_flow_disch_coeff = 0.5;
  c.inlet_coeff = 0.9;
  c.size1 = width;
  c.size2 = height;
  c.rough_coeff = n_value;
  return c;
}

double flow(const hydraulic_structure& c, double up, double down, double* rise = nullptr) {
  std::vector<hydraulic_structure> s{hydraulic_structure(), c};
  double q = 0.0, r = 0.0, a = 0.0;
  culv_flow(s, 1, up, down, q, r, a);
  if (rise) *rise = r;
  return q;
}

// Circle of diameter 1 at depth y.
double circle_area(double y) {
  const double t = std::acos((0.5 - y) / 0.5);
  return 0.25 * t - (0.5 - y) * 0.5 * std::sin(t);
}
double circle_perimeter(double y) { return std::acos((0.5 - y) / 0.5); }

// Friction and exit term of a long barrel of length 100 m.
double friction(double r) { return n_value * n_value * 100.0 * 100.0 / std::pow(r, 4.0 / 3.0) + 1.0 / 19.62; }

TEST_F(Culverts, EachRegimeMatchesItsHandCalculation) {
  const double full_circle = pi_short * 0.25, full_round = pi_long / 4.0;
  // Long mild round barrel: 100 m at 0.001, exit invert 9.9.
  const hydraulic_structure long_mild = culvert(3, 100.0, 0.001);
  // Short mild round barrel: 10 m at 0.001, exit invert 9.99.
  const hydraulic_structure short_mild = culvert(3, 10.0, 0.001);
  // Short steep round barrel: 10 m at 0.15, exit invert 8.5.
  const hydraulic_structure short_steep = culvert(3, 10.0, 0.15);
  const double k20 = 29.0 * 0.36 * n_value * n_value * 20.0 / std::pow(0.25, 4.0 / 3.0) + 1.0;
  struct regime {
    const char* name;
    hydraulic_structure c;
    double up, down, want;
  };
  const regime cases[] = {
      {"long, low head, tailwater in the barrel", long_mild, 11.0, 10.4,
       circle_area(0.6) * std::sqrt(0.6 / friction(circle_area(0.6) / circle_perimeter(0.6)))},
      {"long, low head, tailwater below the exit", long_mild, 11.0, 9.5,
       circle_area(0.5) * std::sqrt(1.5 / friction(circle_area(0.5) / circle_perimeter(0.5)))},
      {"long, low head, tailwater over the crown", long_mild, 11.0, 10.95,
       full_circle * std::sqrt(0.05 / friction(0.25))},
      {"long, high head, tailwater over mid-barrel", long_mild, 11.5, 10.5,
       full_circle * std::sqrt(1.0 / friction(0.25))},
      {"long, high head, low tailwater", long_mild, 11.5, 9.0, full_circle * std::sqrt(1.1 / friction(0.25))},
      {"short box, inlet control", culvert(5, 10.0, 0.001, 2.0, 1.0), 10.9, 9.5,
       std::sqrt(0.91 - 0.91 * 2.0 / 3.0) * (0.91 * 2.0 / 3.0) * 2.0 * 0.9 * std::sqrt(19.62)},
      {"short oval, inlet control", culvert(4, 10.0, 0.001, 1.5, 1.0), 10.9, 9.5, 0.0},
      {"short, tailwater high in the barrel", short_mild, 10.8, 10.6,
       circle_area(0.61) * 0.6 * std::sqrt(0.2 * 19.62)},
      {"short, both ends submerged, 10 m", short_mild, 12.0, 11.5, full_round * 0.6 * std::sqrt(19.62 * 0.5)},
      {"short, both ends submerged, 15 m", culvert(3, 15.0, 0.001), 12.0, 11.5,
       full_round * 0.6 * std::sqrt(19.62 * 0.5)},
      {"short, both ends submerged, 20 m", culvert(3, 20.0, 0.001), 12.0, 11.5,
       full_round * 0.6 * std::sqrt(19.62 * 0.5 / k20)},
      {"short, outlet orifice", short_mild, 11.8, 9.5, std::sqrt((11.8 - 10.99) * 19.62) * full_round * 0.6},
      {"short steep, inlet orifice", short_steep, 12.0, 9.0, std::sqrt(2.0 * 19.62) * full_round * 0.6},
      {"reverse, both ends submerged", short_mild, 11.5, 12.0, -full_round * 0.5 * std::sqrt(19.62 * 0.5)},
      {"headwater at the higher invert", short_mild, 10.0, 9.0, 0.0},
      {"headwater at the higher invert, reverse", short_mild, 9.0, 10.0, 0.0},
  };
  for (const regime& c : cases) {
    const double q = flow(c.c, c.up, c.down);
    EXPECT_NEAR(q, c.want, 1e-12 * std::max(1.0, std::fabs(c.want))) << c.name;
  }
  EXPECT_EQ(error_state.error_code, 0);
}

// A 0.3 m wide, 0.2 m high box barrel in every regime against the energy equation with the box's
// own section: head = (1/c^2 + 2g n^2 L / R^(4/3)) v^2 / 2g, where 1/c^2 = 1 + ke (a long
// barrel has no entrance loss, c = 1) and a flow governed at the inlet has no friction. Each row
// names the depth of the section the regime takes (at or above the rise: full) and the head that
// drives it. Round barrels keep their figures (the rows above and the strip's pinned hydrograph).
constexpr double box_width = 0.3, box_rise = 0.2;

// Long: 10 m at 0.001 (over 40 rises), exit invert 9.99. Short: 5 m, exit 9.995; steep: 5 m at 0.3.
enum class box_barrel { long_mild, short_mild, short_steep };

hydraulic_structure box_culvert(box_barrel b) {
  switch (b) {
    case box_barrel::long_mild: return culvert(5, 10.0, 0.001, box_width, box_rise);
    case box_barrel::short_mild: return culvert(5, 5.0, 0.001, box_width, box_rise);
    default: return culvert(5, 5.0, 0.3, box_width, box_rise);
  }
}

struct box_regime {
  const char* name;
  box_barrel barrel;
  double up, down;
  double depth, head;
  double coeff;  // 0: the barrel's inlet coefficient
  bool friction;
};

std::vector<box_regime> box_regimes() {
  const double d = box_rise, inlet_yc = 2.0 / 3.0 * 0.205;
  using enum box_barrel;
  return {
      {"long, surcharged, tailwater over mid-barrel", long_mild, 11.79, 10.1, d, 1.69, 1.0, true},
      {"long, surcharged, low tailwater", long_mild, 11.79, 9.0, d, 11.79 - 10.09, 1.0, true},
      {"long, low head, tailwater in the barrel", long_mild, 10.2, 10.1, 0.125, 0.1, 1.0, true},
      {"long, low head, tailwater below the exit", long_mild, 10.2, 9.5, 0.1, 0.7, 1.0, true},
      {"long, low head, tailwater over the crown", long_mild, 10.25, 10.2, d, 0.05, 1.0, true},
      {"short, inlet control", short_mild, 10.2, 9.5, inlet_yc, 0.205 - inlet_yc, 0.0, false},
      {"short, tailwater high in the barrel", short_mild, 10.2, 10.15, 0.155, 0.05, 0.6, true},
      {"short, both ends submerged", short_mild, 10.5, 10.3, d, 0.2, 0.6, true},
      {"short, outlet orifice", short_mild, 10.5, 9.5, d, 10.5 - 10.195, 0.6, true},
      {"short steep, inlet orifice", short_steep, 10.5, 8.6, d, 0.5, 0.6, false},
  };
}

// The energy equation's flow of a row through a barrel of the given length and inlet coefficient.
double energy_equation_flow(const box_regime& c, double length, double inlet_coeff) {
  const double w = box_width, d = box_rise;
  const double y = std::min(c.depth, d), a = w * y;
  const double r = a / (c.depth >= d ? 2.0 * w + 2.0 * d : w + 2.0 * y);
  const double coeff = c.coeff > 0.0 ? c.coeff : inlet_coeff;
  const double friction = c.friction ? 19.62 * n_value * n_value * length / std::pow(r, 4.0 / 3.0) : 0.0;
  return a * std::sqrt(19.62 * c.head / (1.0 / (coeff * coeff) + friction));
}

TEST_F(Culverts, BoxBarrelsFollowTheEnergyEquationInEveryRegime) {
  for (const box_regime& c : box_regimes()) {
    const hydraulic_structure b = box_culvert(c.barrel);
    const double want = energy_equation_flow(c, b.length, b.inlet_coeff);
    EXPECT_NEAR(flow(b, c.up, c.down), want, 0.05 * want) << c.name;
  }
  // The surcharged long box of the first row passed a 0.2 m round pipe's 0.0415 m3/s.
  EXPECT_GT(flow(box_culvert(box_barrel::long_mild), 11.79, 10.1), 0.2);
  EXPECT_EQ(error_state.error_code, 0);
}

// The channel input file's lines of a culvert link: link 2 of the structure strip, one barrel.
std::string culvert_link(const hydraulic_structure& c) {
  char text[400];
  if (c.structtype == 3)
    std::snprintf(text, sizeof text, "STRUCTTYPE ROUND_CULVERT\nDIAMETER %g\n", c.size1);
  else
    std::snprintf(text, sizeof text, "STRUCTTYPE RECT_CULVERT\nWIDTH %g\nHEIGHT %g\n", c.size1, c.size2);
  std::string link = std::string("LINK 2\nSTRUCTURE\nNUMSTRUCTS 1\n") + text;
  std::snprintf(text, sizeof text,
                "LENGTH %g\nUPINVERT %g\nSLOPE %g\nINLET_DISCH_COEFF %g\nREV_FLOW_DISCH_COEFF %g\nROUGH_COEFF %g\n",
                c.length, c.upinvert, c.slope, c.inlet_disch_coeff, c.rev_flow_disch_coeff, c.rough_coeff);
  return link + text;
}

// Reads the structure strip with the culvert as its middle link through the project reader; look
// sees the record.
void read_culvert_project(const hydraulic_structure& c, const std::function<void(model_state&)>& look) {
  pluvo_test::scratch_dir dir;
  const std::string link = culvert_link(c);
  const pluvo_test::network_read r = pluvo_test::read_strip_network(
      pluvo_test::structure_strip_network(link.c_str()), pluvo_test::structure_strip_stream, look);
  EXPECT_FALSE(r.stopped) << r.out;
}

// Culvert cards in a project's channel input file: a box barrel, long, short or steep, flows
// within 5 % of the energy equation in every regime, with the inlet coefficient the run works
// out; a round barrel, long or short, keeps the figures of the barrel built by hand above.
TEST_F(Culverts, CulvertCardsInAProjectGiveTheirBarrelsFlows) {
  for (const box_barrel b : {box_barrel::long_mild, box_barrel::short_mild, box_barrel::short_steep}) {
    const hydraulic_structure box = box_culvert(b);
    int regimes = 0;
    read_culvert_project(box, [&](model_state& m) {
      ASSERT_EQ(m.structures[1].structtype, 5);
      for (const box_regime& c : box_regimes()) {
        if (c.barrel != b) continue;
        const double q = structure_flow(m, 2, c.up, c.down);
        const double want = energy_equation_flow(c, box.length, m.structures[1].inlet_coeff);
        EXPECT_NEAR(q, want, 0.05 * want) << c.name;
        regimes++;
      }
    });
    EXPECT_GT(regimes, 0);
  }
  const struct {
    hydraulic_structure c;
    std::vector<std::pair<double, double>> levels;
  } round[] = {
      {culvert(3, 100.0, 0.001), {{11.0, 10.4}, {11.0, 9.5}, {11.0, 10.95}, {11.5, 10.5}, {11.5, 9.0}}},
      {culvert(3, 10.0, 0.001), {{10.8, 10.6}, {12.0, 11.5}, {11.8, 9.5}, {11.5, 12.0}, {10.0, 9.0}}},
  };
  for (const auto& [c, levels] : round) {
    int compared = 0;
    read_culvert_project(c, [&](model_state& m) {
      for (const auto& [up, down] : levels) {
        const double q = structure_flow(m, 2, up, down);
        hydraulic_structure by_hand = c;
        by_hand.inlet_coeff = m.structures[1].inlet_coeff;
        EXPECT_NEAR(q, flow(by_hand, up, down), 1e-12 * std::max(1.0, std::fabs(q))) << c.length << " m, " << up;
        compared++;
      }
    });
    EXPECT_EQ(compared, int(levels.size()));
  }
  EXPECT_EQ(error_state.error_code, 0);
}

TEST_F(Culverts, ShortRoundBarrelSolvesForCriticalFlowAtTheInlet) {
  const hydraulic_structure c = culvert(3, 10.0, 0.001);
  double yc = 0.0;
  const double q = flow(c, 10.8, 9.5, &yc);
  // The blended coefficient at r = 0.81 and the energy equation at the critical depth.
  const double r = 0.81, coeff = (1.0 - r / 1.5) * 0.6 + r * 0.9 / 1.5;
  ASSERT_GT(q, 0.0);
  double check = 0.0;
  culvert_critical_depth(1, 1.0, 1.0, q, check);
  EXPECT_DOUBLE_EQ(yc, check);
  EXPECT_NEAR(q, circle_area(yc) * coeff * std::sqrt(19.62 * (0.81 - yc)), 2e-4);
  EXPECT_EQ(error_state.error_code, 0);
}

TEST_F(Culverts, CircularCriticalDepthMeetsTheCriticalCondition) {
  for (const double d : {0.3, 1.0, 2.5})
    for (const double scaled : {0.001, 0.05, 0.3, 0.8}) {
      // Q / D^2.5 up to 0.8 keeps the critical depth inside the barrel.
      const double q = scaled * std::pow(d, 2.5);
      double yc = -1.0;
      culvert_critical_depth(1, d, d, q, yc);
      ASSERT_GT(yc, 0.0) << d << " " << q;
      ASSERT_LT(yc, d) << d << " " << q;
      double a = 0.0, p = 0.0, t = 0.0;
      culvert_section_props(d, yc, d, 1, a, p, t);
      EXPECT_NEAR(q * q * t / (9.81 * a * a * a), 1.0, 1e-8) << d << " " << q;
    }
  double yc = 0.0;
  culvert_critical_depth(3, 1.0, 2.0, 1.2, yc);
  EXPECT_NEAR(yc, std::cbrt(0.36 / 9.81), 1e-12);
  EXPECT_EQ(error_state.error_code, 0);
  culvert_critical_depth(2, 1.0, 2.0, 1.2, yc);
  EXPECT_EQ(error_state.error_code, 123);
  EXPECT_EQ(error_state.error_terminate, 1);
}

// A round barrel's inlet-control table against the energy equation at the critical section,
// worked backward: a critical depth yc gives the flow sqrt(g A^3 / T) and the head
// yc + (Q / (A c sqrt(2g)))^2 that passes it. With the inlet coefficient equal to the discharge
// coefficient the blend leaves c alone, and an inlet coefficient under 0.01 is not blended.
TEST_F(Culverts, InletControlTableGivesTheCriticalFlowOfEachHead) {
  struct row {
    double d, c, ci, depth;  // depth: yc in rises
    bool back;
  };
  const row rows[] = {{0.5, 0.9, 0.9, 0.1, false}, {0.5, 0.9, 0.9, 0.55, false}, {0.5, 0.8, 0.005, 0.3, true},
                      {1.0, 0.6, 0.6, 0.02, false}, {1.0, 0.6, 0.005, 0.45, false}, {1.0, 0.8, 0.8, 0.6, true},
                      {2.0, 0.7, 0.7, 0.6, false},  {2.0, 0.6, 0.005, 0.25, true}};
  for (const row& r : rows) {
    hydraulic_structure c = culvert(3, 10.0, 0.001, r.d);
    (r.back ? c.rev_flow_disch_coeff : c.inlet_disch_coeff) = r.c;
    c.inlet_coeff = r.ci;
    make_inlet_control_tables(c);
    ASSERT_EQ(c.inlet_flow_forward.size(), c.inlet_flow_reverse.size());
    ASSERT_GT(c.inlet_flow_forward.size(), 100u);
    const double yc = r.depth * r.d;
    double a = 0.0, p = 0.0, t = 0.0;
    culvert_section_props(r.d, yc, r.d, 1, a, p, t);
    const double q = std::sqrt(9.81 * a * a * a / t);
    const double lift = q / (a * r.c * std::sqrt(19.62));
    const double h = yc + lift * lift;
    ASSERT_LT(h, 1.5 * r.d) << r.d << " " << r.depth;
    // The head stands over the exit invert of the flow's direction (9.99 forward, 10 back).
    const double got = r.back ? -flow(c, 9.0, 10.0 + h) : flow(c, 9.99 + h, 9.0);
    EXPECT_NEAR(got, q, 1e-9 * q) << r.d << " " << r.depth << (r.back ? " back" : "");
  }
  EXPECT_EQ(error_state.error_code, 0);
}

// The critical depths of round barrels as the Newton steps from the centre line found them,
// from nearly dry to nearly full.
TEST_F(Culverts, CircularCriticalDepthKeepsItsEarlierValues) {
  struct row {
    double d, q, yc;
  };
  const row rows[] = {
      {0.3, 2.4647515087732473e-05, 0.0036372212276757909}, {0.3, 0.0049295030175464946, 0.052294488540818015},
      {0.3, 0.049295030175464945, 0.17190664419085222},     {0.3, 0.19718012070185978, 0.29345252255667348},
      {0.5, 8.8388347648318453e-05, 0.0060620353794460513}, {0.5, 0.088388347648318447, 0.19942063407297028},
      {0.5, 0.70710678118654757, 0.48908753759445578},      {1, 0.0005, 0.012124070758892047},
      {1, 0.1, 0.17431496180272671},                        {1, 1, 0.57302214730284085},
      {1, 4, 0.97817507518891156},                          {2, 0.0028284271247461905, 0.024248141517784094},
      {2, 2.8284271247461903, 0.79768253629188102},         {2, 22.627416997969522, 1.9563501503778231}};
  for (const row& r : rows) {
    double yc = 0.0;
    culvert_critical_depth(1, r.d, r.d, r.q, yc);
    EXPECT_NEAR(yc, r.yc, 1e-6 * r.yc) << r.d << " " << r.q;
  }
  EXPECT_EQ(error_state.error_terminate, 0);
}

// Round barrels through the link flows (the inlet coefficient worked out, then the flow), as the
// root search gave them when each of its trials solved the critical depth by Newton's method:
// mild, steep, wide and long barrels from inlet control over the lower rise to the regimes above
// it, and flow back through two of them. Every row is under inlet control, where the search
// stopped within 0.0001 m3/s (and 1.2e-7 of the flow) of the equation's exact root: the barrel's
// inlet-control table holds the exact root of each head, so the rows agree within that tolerance.
TEST_F(Culverts, RoundBarrelFlowsKeepTheirNewtonSolvedValues) {
  struct barrel {
    double d, length, downinvert, c_forward, c_reverse;
  };
  const barrel barrels[] = {
      {0.5, 10.0, 9.95, 0.9, 0.8}, {0.5, 10.0, 9.7, 0.9, 0.8}, {1.0, 10.0, 9.99, 0.6, 0.5}, {2.0, 20.0, 9.98, 0.7, 0.6}};
  struct row {
    int barrel;
    double head;  // over the upper invert, in rises; on the downstream side for flow back
    double q;
  };
  const row rows[] = {
      {0, 0.03, 0.0047250916004097782}, {0, 0.25, 0.029666506384527305},   {0, 0.6, 0.090033652635184244},
      {0, 0.95, 0.14469263013810571},   {0, 1.3, 0.17167593454562333},     {1, 0.03, 0.00025563878825077399},
      {1, 0.25, 0.018165979585081874},  {1, 0.6, 0.097313700565200431},    {1, 0.95, 0.22166103461512479},
      {1, 1.3, 0.36579534257344093},    {2, 0.03, 0.0014416886096313207},  {2, 0.25, 0.04930639372089584},
      {2, 0.6, 0.18848179229063219},    {2, 0.95, 0.30159975908121128},    {2, 1.3, 0.3294764319892321},
      {3, 0.03, 0.010586122082377475},  {3, 0.25, 0.37488929000332571},    {3, 0.6, 1.4773602093579539},
      {3, 0.95, 2.4386184873428496},    {3, 1.3, 2.7618579161542751},      {0, 0.1, -0.0024565551855153453},
      {0, 0.8, -0.09587080409893288},   {2, 0.1, -0.0057641584657429842}, {2, 0.8, -0.19632347640097708}};
  std::unique_ptr<model_state> m;
  for (size_t i = 0; i < std::size(rows); i++) {
    const row& r = rows[i];
    const barrel& b = barrels[r.barrel];
    const double head = 10.0 + r.head * b.d;
    const bool back = r.q < 0.0;
    // One network per barrel and direction: the barrel keeps the inlet coefficient it worked out.
    if (i == 0 || r.barrel != rows[i - 1].barrel || back != (rows[i - 1].q < 0.0)) {
      hydraulic_structure c = culvert(3, b.length, 0.0, b.d);
      c.downinvert = b.downinvert;
      c.inlet_disch_coeff = b.c_forward;
      c.rev_flow_disch_coeff = b.c_reverse;
      m = back ? pluvo_test::structure_network({c}, 9.93, 0.0, 10.0, 0.0)
               : pluvo_test::structure_network({c}, 10.0, 0.0, 9.01, 0.0);
    }
    // The headwater stands level along the link above, or at the first node below.
    const int link = back ? 3 : 1, last = back ? 1 : 3;
    for (int n = 1; n <= last; n++) {
      const size_t k = pluvo_test::node_key(*m, n, link);
      m->chan_depth[k] = head - m->bel[k];
      m->yp[k] = head;
    }
    std::vector<double> q(size_t(m->chan_slot_count), 0.0);
    ASSERT_EQ(link_boundary_flows(*m, q, 1.0, 60.0), 0);
    EXPECT_NEAR(q[pluvo_test::node_key(*m, 1, 2)], r.q, 1e-4 + 1.2e-7 * std::fabs(r.q)) << r.barrel << " " << r.head;
  }
  EXPECT_EQ(error_state.error_code, 0);
}

TEST_F(Culverts, DownstreamInvertComesFromTheSlopeUnlessGiven) {
  hydraulic_structure by_slope = culvert(3, 10.0, 0.02);
  hydraulic_structure given = by_slope;
  given.downinvert = 9.8;  // the slope card says 0.02, the invert 0.02 as well
  EXPECT_DOUBLE_EQ(flow(by_slope, 12.0, 9.0), flow(given, 12.0, 9.0));
  given.downinvert = 9.5;  // now 0.05: another regime
  EXPECT_NE(flow(by_slope, 12.0, 10.6), flow(given, 12.0, 10.6));
}

TEST_F(Culverts, FailuresGiveTheFailedFlowWithTheirLines) {
  hydraulic_structure zero = culvert(3, 0.0, 0.001);
  std::string out = printed_by([&] { EXPECT_EQ(flow(zero, 11.0, 9.0), culvert_failed_flow); });
  EXPECT_EQ(out,
            "Problem in the culvert flow.  The culvert barrel length\n"
            "in culvert number 1 is 0.0.  This is not possible. Program terminated.\n");
  int iterations = 0;
  // Both ends above the root: the residual is positive at both bounds.
  out = printed_by([&] { EXPECT_EQ(zbrent(1, 1.0, 1.0, 0.6, 0.5, 2.0, 3.0, 0.0001, iterations), culvert_failed_flow); });
  EXPECT_EQ(out, "Problem in ZBRENT root finder\nRoot must be bracketed\n");
  // Brent's method finds the root of a bracket within its tolerance.
  const double root = zbrent(1, 1.0, 1.0, 0.6, 0.5, 0.0001, 2.0, 1e-9, iterations);
  EXPECT_NEAR(culvert_energy_residual(1, 1.0, 1.0, 0.6, 0.5, root), 0.0, 1e-8);
  EXPECT_LE(iterations, 100);
}

TEST_F(Culverts, AFailedCulvertStopsTheRunThroughTheLinkFlows) {
  struct failure {
    const char* name;
    hydraulic_structure barrel;
    double headwater;
    const char* line;
  };
  const failure cases[] = {
      {"no barrel length", culvert(3, 0.0, 0.001), 11.5, "in culvert number 1 is 0.0."},
  };
  for (const failure& c : cases) {
    error_state = error_state_record{};
    // The last node above the culvert at the headwater; the first node below at 9 m.
    auto m = pluvo_test::structure_network({c.barrel}, 9.53, c.headwater - 9.5, 9.01, 0.0);
    std::vector<double> q(size_t(m->chan_slot_count), 0.0);
    int result = 1;
    const std::string out = printed_by([&] { result = link_boundary_flows(*m, q, 1.0, 60.0); });
    EXPECT_EQ(result, 0) << c.name;
    EXPECT_NE(out.find(c.line), std::string::npos) << c.name << "\n" << out;
    EXPECT_NE(out.find("Error in link number 2: \n"), std::string::npos) << c.name << "\n" << out;
    // The stop is reported (code 4000) and the failed flow is not passed on.
    EXPECT_EQ(error_state.error_terminate, 1) << c.name;
    EXPECT_EQ(q[pluvo_test::node_key(*m, 1, 2)], 0.0) << c.name;
  }
}

// Small round barrels under a head a centimetre or a few over the inlet (and a 1 cm barrel under
// 1.2 cm) pass the flow whose critical section the head just drives: read from the barrel's
// inlet-control table or searched for without one. The search's lower bound of 0.0001 m3/s lay
// above these flows, and the run stopped with "Root must be bracketed".
TEST_F(Culverts, SmallBarrelsJustUnderWaterPassTheirCriticalFlow) {
  struct row {
    double d, h;  // rise and head over the entrance invert, m
  };
  const row rows[] = {{0.2, 0.011}, {0.2, 0.02}, {0.3, 0.011}, {0.3, 0.015}, {0.3, 0.05}, {0.01, 0.012}};
  for (const row& r : rows)
    for (const bool table : {false, true}) {
      hydraulic_structure c = culvert(3, 5.0, 0.02, r.d);
      if (table) make_inlet_control_tables(c);
      double q = 0.0;
      const std::string out = printed_by([&] { q = flow(c, 10.0 + r.h, 9.0); });
      EXPECT_EQ(out, "") << r.d << " " << r.h << (table ? " table" : "");
      ASSERT_GT(q, 0.0) << r.d << " " << r.h << (table ? " table" : "");
      // Steep: the head over the entrance invert; the coefficient blended at r = h / d.
      const double ratio = r.h / r.d, coeff = (1.0 - ratio / 1.5) * 0.6 + ratio * 0.9 / 1.5;
      const double residual = culvert_energy_residual(1, r.d, r.d, coeff, r.h, q);
      EXPECT_LT(std::fabs(residual), (table ? 1e-6 : 2e-2) * q) << r.d << " " << r.h << (table ? " table" : "");
    }
  EXPECT_EQ(error_state.error_code, 0);
}

TEST_F(Culverts, TheLinkFlowsSkipABarrelDryAtBothInverts) {
  for (const double headwater : {9.9, 10.3}) {
    auto m = pluvo_test::structure_network({culvert(3, 10.0, 0.001)}, 9.43, headwater - 9.4, 9.01, 0.0);
    std::vector<double> q(size_t(m->chan_slot_count), 0.0);
    ASSERT_EQ(link_boundary_flows(*m, q, 1.0, 60.0), 0);
    const bool wet = headwater > 10.0;
    // Dry: the inlet coefficient is not worked out again and nothing passes.
    EXPECT_EQ(m->structures[1].inlet_coeff == 0.9, !wet) << headwater;
    EXPECT_EQ(q[pluvo_test::node_key(*m, 1, 2)] > 0.0, wet) << headwater;
  }
}

}  // namespace
}  // namespace pluvo

namespace {

// The strip's lake link, starting at the given level, drained through a round culvert instead of
// its weir, an hour of the strip's storm: the outlet hydrograph, one value a minute.
std::vector<double> culvert_strip_hydrograph(const char* lake_level) {
  std::string network = pluvo_test::strip_lake_network;
  const std::string start = "INITWSE 10.15\n";
  network.replace(network.find(start), start.size(), std::string("INITWSE ") + lake_level + "\n");
  const std::string weir =
      "STRUCTTYPE WEIR\nCREST_LENGTH 2\nCREST_LOW_ELEV 10.1\nDISCHARGE_COEFF_FORWARD 0.6\nDISCHARGE_COEFF_REVERSE 0.5\n";
  network.replace(network.find(weir), weir.size(),
                  "STRUCTTYPE ROUND_CULVERT\nLENGTH 10\nDIAMETER 0.5\nUPINVERT 9.95\nDOWNINVERT 9.9\n"
                  "INLET_DISCH_COEFF 0.9\nREV_FLOW_DISCH_COEFF 0.8\nROUGH_COEFF 0.013\n");
  pluvo_test::scratch_dir dir;
  pluvo_test::write_file("c.chn", network);
  pluvo_test::write_file("c.stm", pluvo_test::strip_lake_stream);
  std::string cards = pluvo_test::strip_cards() + "CHAN_EXPLIC\nCHANNEL_INPUT c.chn\nSTREAM_CELL c.stm\n";
  cards.replace(cards.find("TOT_TIME 30\n"), 12, "TOT_TIME 60\n");
  cards.replace(cards.find("HYD_FREQ 5\n"), 11, "HYD_FREQ 1\n");
  const pluvo_test::project_result r = pluvo_test::run_strip_cards(cards);
  EXPECT_FALSE(r.stopped) << r.out;
  std::vector<double> q;
  const std::string hydrograph = pluvo_test::read_file("w.hyd");
  double minutes = 0.0, value = 0.0;
  for (size_t at = 0; at < hydrograph.size();) {
    if (std::sscanf(hydrograph.c_str() + at, "%lf %lf", &minutes, &value) == 2) q.push_back(value);
    at = hydrograph.find('\n', at);
    at = at == std::string::npos ? hydrograph.size() : at + 1;
  }
  return q;
}

// The hydrograph of the strip's culvert (written to 8 decimals), pinned: the lake at its usual
// level, and 45 cm higher, so that the barrel starts near full. Taken with the inlet-control flows
// read from the barrel's table and the sub-step cut finer below the structure; these values keep
// within 1.3e-3 of the same strip at MAX_COURANT_NUMBER 0.0004 (the values pinned before, with the
// coarser sub-step, were up to 3.6 % off it). The high case's first minutes moved by up to 3e-4 of
// their values as the strip's ponded land holds its standing faces to what they passed at the
// step's start; its largest gap to the fine-step answer stays 1.27e-3. They moved again by up
// to 3e-4 as a held face keeps within its hold of that start flow either way and a sub-step whose
// holds keep back 3 mm of water is divided. The high case's first minutes moved by up to 0.6 %
// of their values (1.9e-3 m3/s at minute 1) as a divided overland sub-step grows back within the
// step: at 1 s overland steps minute 1 is 0.6359, 0.043 above the old value and 0.045 above the
// new; the largest gap to MAX_COURANT_NUMBER 0.0004 stays 1.2e-4 m3/s.
TEST(CulvertStrip, TheHydrographStaysAsPinned) {
  const std::vector<double> usual = {
      0.00000000, 0.02595623, 0.02287939, 0.01459103, 0.01011288, 0.00783854,
      0.00667686, 0.00609666, 0.00583075, 0.00573463, 0.00572590, 0.00523035,
      0.00431246, 0.00343670, 0.00273327, 0.00219542, 0.00178722, 0.00147497,
      0.00123296, 0.00104264, 0.00089084, 0.00076817, 0.00066785, 0.00058491,
      0.00051566, 0.00045733, 0.00040780, 0.00036544, 0.00032896, 0.00029735,
      0.00026982, 0.00024572, 0.00022450, 0.00020575, 0.00018910, 0.00017427,
      0.00016101, 0.00014911, 0.00013840, 0.00012873, 0.00011997, 0.00011203,
      0.00010479, 0.00009818, 0.00009215, 0.00008661, 0.00008153, 0.00007685,
      0.00007254, 0.00006856, 0.00006487, 0.00006146, 0.00005851, 0.00005548,
      0.00005264, 0.00004998, 0.00004749, 0.00004516, 0.00004299, 0.00004097,
      0.00003909,
  };
  const std::vector<double> high = {
      0.00000000, 0.59091644, 0.22673016, 0.08721015, 0.03690205, 0.02054790,
      0.01380537, 0.01052571, 0.00875228, 0.00772605, 0.00710534, 0.00614578,
      0.00490506, 0.00383138, 0.00300689, 0.00239212, 0.00193288, 0.00158542,
      0.00131833, 0.00110969, 0.00094423, 0.00081120, 0.00070288, 0.00061371,
      0.00053954, 0.00047728, 0.00042459, 0.00037966, 0.00034109, 0.00030776,
      0.00027879, 0.00025349, 0.00023126, 0.00021166, 0.00019429, 0.00017885,
      0.00016506, 0.00015271, 0.00014160, 0.00013160, 0.00012254, 0.00011433,
      0.00010687, 0.00010007, 0.00009385, 0.00008816, 0.00008294, 0.00007814,
      0.00007372, 0.00006964, 0.00006586, 0.00006237, 0.00005936, 0.00005628,
      0.00005339, 0.00005067, 0.00004813, 0.00004576, 0.00004355, 0.00004148,
      0.00003956,
  };
  const std::pair<const char*, const std::vector<double>*> cases[] = {{"10.15", &usual}, {"10.6", &high}};
  for (const auto& [level, before] : cases) {
    const std::vector<double> q = culvert_strip_hydrograph(level);
    ASSERT_EQ(q.size(), before->size()) << level;
    // Within 1e-6 of the value, or half the last decimal written.
    for (size_t k = 0; k < q.size(); k++)
      EXPECT_NEAR(q[k], (*before)[k], 1e-6 * (*before)[k] + 5e-9) << level << ", minute " << k;
  }
}

// Small round barrels as the middle link of the structure strip, an event of the strip's storm,
// their outlets 5 cm over the outlet link's bed so that they wet under inlet control: the stream
// passes the first centimetre over the inlet (where the search had no root between its bounds
// and the run stopped) and the run goes on. The run's books close, and the outlet's peak is that
// of water held back, below the storm's 6 l/s.
TEST(CulvertStrip, SmallBarrelsRunAndTheBooksClose) {
  const char* const barrels[] = {"LENGTH 5\nDIAMETER 0.2\nUPINVERT 10.12\nDOWNINVERT 10.05\n",
                                 "LENGTH 5\nDIAMETER 0.3\nUPINVERT 10.12\nDOWNINVERT 10.05\n"};
  for (const char* barrel : barrels) {
    SCOPED_TRACE(barrel);
    pluvo_test::scratch_dir dir;
    const std::string middle = std::string("LINK 2\nSTRUCTURE\nNUMSTRUCTS 1\nSTRUCTTYPE ROUND_CULVERT\n") + barrel +
                               "INLET_DISCH_COEFF 0.9\nREV_FLOW_DISCH_COEFF 0.8\nROUGH_COEFF 0.013\n";
    pluvo_test::write_file("c.chn", pluvo_test::structure_strip_network(middle.c_str()));
    pluvo_test::write_file("c.stm", pluvo_test::structure_strip_stream);
    const pluvo_test::project_result r =
        pluvo_test::run_strip_cards(pluvo_test::hour_of_strip_streams(pluvo_test::strip_cards()));
    ASSERT_FALSE(r.stopped) << r.out;
    EXPECT_EQ(r.out.find("Root must be bracketed"), std::string::npos) << r.out;
    const std::string summary = pluvo_test::read_file("w.sum");
    const double peak = pluvo_test::number_after(summary, "Event peak discharge (cubic meters per second):");
    EXPECT_GT(peak, 1e-4) << summary;
    EXPECT_LT(peak, 0.006) << summary;
    EXPECT_LT(std::fabs(pluvo_test::number_after(summary, "mass conservation error:")), 1e-4) << summary;
    EXPECT_LT(std::fabs(pluvo_test::number_after(summary, "Overall mass balance error =")), 1e-4) << summary;
  }
}

}  // namespace
