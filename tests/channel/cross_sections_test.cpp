// Node section properties against closed forms, and the break-point tables against the
// geometry of simple sections.
#include "channel/cross_sections.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/error_state.hpp"

namespace pluvo {
namespace {

// One link of `nodes` nodes with room for `tables` tables.
channel_state one_link(int type, int nodes, int tables = 0, int max_interp = 0, int max_pairs = 0) {
  // Links, nodes and tables count from 1, so slot 0 of each array is only a filler.
  channel_state ch;
  ch.nlinks = 1;
  ch.max_nodes = nodes;
  ch.chan_node_extent = nodes + 1;
  // Row 0 of the link index is unused and row 1 holds the link, so node j sits at 1 * extent + j.
  // With one node the extent is 2, which gives four slots and puts node 1 at index 3, the index
  // most tests below use.
  const size_t slots = static_cast<size_t>(ch.chan_node_extent) * 2;
  ch.nx = {0, nodes};
  ch.ltype = {0, type};
  ch.ldex = {0, 1};
  // The state holds the inverse of Manning's n, while the expected conveyances below divide by
  // 0.035. The two values must change together.
  ch.inv_mannings_n = {0.0, 1.0 / 0.035};
  // Bit 2 of the link type marks an erodible link: 8 | 2 gives break-point link 1 and a count of
  // one, while 8 or 4 alone leaves both at zero.
  ch.bplink = {0, (type & 2) ? 1 : 0};
  ch.num_erodible_bp_links = (type & 2) ? 1 : 0;
  for (auto *v : {&ch.bottom, &ch.sslope, &ch.bel, &ch.yp, &ch.chan_depth, &ch.area,
                  &ch.conv})
    v->assign(slots, 0.0);
  ch.table_num.assign(slots, 0);
  ch.num_xsec_tables = tables;
  ch.max_num_interp = max_interp;
  ch.max_npairs = max_pairs;
  // The three table limits must be in the state before this call, since it is given nothing else
  // to size the tables from.
  size_xsec_tables(ch);
  return ch;
}

// The second argument is the number of depth steps in the table, not the number of points; x holds
// the stations and y the elevations, pair by pair.
breakpoint_section section(int node, int n, std::vector<double> x, std::vector<double> y) {
  return breakpoint_section{node, n, std::move(x), std::move(y)};
}

// A one-section break-point link, its table built.
channel_state breakpoint_link_of(const breakpoint_section &sec, int nodes = 1) {
  // Room is made for exactly one table, with as many depth steps and pairs as the section itself
  // has.
  channel_state ch = one_link(8, nodes, 1, sec.num_interp, static_cast<int>(sec.x.size()));
  int counter = 0;
  interp_breakpoint_xsecs(ch, counter, breakpoint_link{1, 8, nodes, 0.035, {sec}}, 0, "chan.in");
  EXPECT_EQ(error_state.error_code, 0);
  // The builder raises the counter it gets by reference for each table it fills, so one section on
  // a one-node link must leave it at 1.
  EXPECT_EQ(counter, 1);
  return ch;
}

// Value of table t at depth step i, that is at the height i * ht_spc[t] above the lowest point of
// the section.
double row(const channel_state &ch, const std::vector<double> &v, int t, int i) {
  return v[xsec_key(ch, t, i)];
}

class CrossSections : public ::testing::Test {
 protected:
  // The test framework makes a new fixture object for each test, so this starts at 0. A forward
  // pass that reads above the top of a table turns it to 1.
  int32_t exceeded_ = 0;
};

// Pass 2 of ex_section goes from the water surface to area and conveyance. The shapes include a
// rectangle (slope 0), a shallow wide-sided section and a deep, steep one.
TEST_F(CrossSections, TrapezoidForwardMatchesClosedForms) {
  struct trapezoid {
    double b, s, d;
  };
  for (const trapezoid c : {trapezoid{3.0, 0.0, 0.7}, trapezoid{2.0, 1.5, 1.2},
                            trapezoid{0.5, 3.0, 0.05}, trapezoid{10.0, 0.25, 4.0}}) {
    // Each call builds a new link, so the three depths tried per shape share no state.
    auto props = [&](double d, double &a, double &k) {
      channel_state ch = one_link(4, 1);
      ch.bottom[1 * 2 + 1] = c.b;  // ldex 1, node 1, extent 2
      ch.sslope[1 * 2 + 1] = c.s;
      // The bed lies at 100 rather than 0, so the result is right only if the depth is taken as
      // water surface less bed.
      ch.bel[3] = 100.0;
      ch.yp[3] = 100.0 + d;
      ex_section(ch, 2, exceeded_);
      a = ch.area[3];
      k = ch.conv[3];
    };
    double a, k;
    props(c.d, a, k);
    // For the second shape this is (2 + 1.5 * 1.2) * 1.2 = 4.56, and the perimeter is 2 + 2.4 *
    // sqrt(3.25), about 6.33.
    const double area = (c.b + c.s * c.d) * c.d;
    const double perim = c.b + 2.0 * c.d * std::sqrt(1.0 + c.s * c.s);
    EXPECT_NEAR(a, area, 1e-9 * area);
    // Manning's formula: area times hydraulic radius to the power 2/3, divided by n.
    const double k_exact = area * std::pow(area / perim, 2.0 / 3.0) / 0.035;
    EXPECT_NEAR(k, k_exact, 1e-9 * k_exact);
    // The area grows with the depth at the rate of the top width.
    const double e = 1e-5 * c.d, top = c.b + 2.0 * c.s * c.d;
    double a1, k1, a2, k2;
    props(c.d + e, a1, k1);
    props(c.d - e, a2, k2);
    // The area is quadratic in the depth, so the central difference has no truncation error and
    // the tolerance only covers rounding. For the second shape the top width is 2 + 2 * 1.5 * 1.2
    // = 5.6.
    EXPECT_NEAR((a1 - a2) / (2.0 * e), top, 1e-6 * top) << c.b << " " << c.s;
  }
  EXPECT_EQ(error_state.error_code, 0);
}

// Pass 1 is the inverse of pass 2: it solves the area for the depth. With bottom 4, slope 0.5 and
// area 13.125, the root is (sqrt(16 + 26.25) - 4) / 1 = 2.5, the depth put in.
TEST_F(CrossSections, TrapezoidAreaReturnsWaterSurface) {
  // Slopes 0 and 1e-9 matter because the usual root formula divides by twice the slope: it fails
  // at zero and loses its digits to cancellation close to it.
  for (const double s : {0.0, 1e-9, 0.5, 2.0}) {
    for (const double d : {1e-4, 0.3, 2.5}) {
      channel_state ch = one_link(4, 1);
      ch.bottom[3] = 4.0;
      ch.sslope[3] = s;
      ch.bel[3] = 250.0;
      ch.yp[3] = 250.0 + d;
      ex_section(ch, 2, exceeded_);
      // The surface is overwritten so that an inverse pass that did nothing could not pass the
      // check.
      ch.yp[3] = -1.0;
      ex_section(ch, 1, exceeded_);
      EXPECT_NEAR(ch.yp[3], 250.0 + d, 1e-12) << s << " " << d;
      EXPECT_NEAR(ch.chan_depth[3], d, 1e-12);
    }
  }
  EXPECT_EQ(error_state.error_code, 0);
}

// The limit between dry and an error lies between the two sizes tried: 0.00009 below zero is cut
// to zero silently, 0.001 below stops the run.
TEST_F(CrossSections, TrapezoidSmallNegativesAreDryLargerOnesStop) {
  channel_state ch = one_link(4, 1);
  ch.bottom[3] = 2.0;
  ch.sslope[3] = 1.0;
  ch.bel[3] = 10.0;
  ch.yp[3] = 10.0 - 0.00009;
  ex_section(ch, 2, exceeded_);
  EXPECT_EQ(ch.area[3], 0.0);
  // The inverse pass corrects the area in place as well as returning a depth of zero, so later
  // users of the area see no negative value.
  ch.area[3] = -0.00009;
  ex_section(ch, 1, exceeded_);
  EXPECT_EQ(ch.area[3], 0.0);
  EXPECT_EQ(ch.chan_depth[3], 0.0);
  EXPECT_EQ(error_state.error_code, 0);
  testing::internal::CaptureStdout();
  ch.yp[3] = 10.0 - 0.001;
  ex_section(ch, 2, exceeded_);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("In the channel section properties (trapezoid):\nprogram stopped for negative depth, "
                     "node 1, link 1\n"),
            std::string::npos);
  EXPECT_EQ(error_state.error_terminate,
            1);  // reported (code 4000) and the run ends
}

// Both sides rise 3 over a run of 3, so at depth d the width is 2d, the area d * d and the
// perimeter 2 * sqrt(2) * d. Step 10 of 20 is depth 1.5, with area 2.25 and width 3.
TEST_F(CrossSections, VSectionAreaGrowsWithSquareOfDepth) {
  const int n = 20;
  channel_state ch = breakpoint_link_of(section(1, n, {0.0, 3.0, 6.0}, {5.0, 2.0, 5.0}));
  const double h = ch.ht_spc[1];
  EXPECT_DOUBLE_EQ(h, 3.0 / n);
  for (int i = 1; i <= n; ++i) {
    const double d = i * h;
    // The tolerances scale with the values at full depth: 9 is the area at depth 3, and 6 below is
    // the width there.
    EXPECT_NEAR(row(ch, ch.xarea, 1, i), d * d, 1e-12 * 9.0) << i;
    EXPECT_NEAR(row(ch, ch.xtw, 1, i), 2.0 * d, 1e-12 * 6.0) << i;
    EXPECT_NEAR(row(ch, ch.xp, 1, i), 2.0 * std::sqrt(2.0) * d, 1e-12 * 9.0) << i;
  }
}

// Repeated stations make vertical walls, which add to the perimeter but not to the width. At step
// 8 of 16 the depth is 1, the area 7.5 and the perimeter 9.5.
TEST_F(CrossSections, RectanglePolylineGivesWidthTimesDepth) {
  const double b = 7.5;
  const int n = 16;
  channel_state ch = breakpoint_link_of(section(1, n, {0.0, 0.0, b, b}, {2.0, 0.0, 0.0, 2.0}));
  for (int i = 1; i <= n; ++i) {
    const double d = i * ch.ht_spc[1];
    EXPECT_NEAR(row(ch, ch.xarea, 1, i), b * d, 1e-12 * b * 2.0) << i;
    EXPECT_NEAR(row(ch, ch.xp, 1, i), b + 2.0 * d, 1e-12 * b) << i;
    EXPECT_NEAR(row(ch, ch.xtw, 1, i), b, 1e-12 * b) << i;
  }
}

// A W-shaped section must give twice the values of a single V, since the properties of separate
// wet intervals are summed. At step 5 the depth is 1: one V has area 0.5, the pair 1.0.
TEST_F(CrossSections, TwoSeparateLowChannelsAdd) {
  const int n = 10;
  channel_state one = breakpoint_link_of(section(1, n, {0.0, 1.0, 2.0}, {2.0, 0.0, 2.0}));
  channel_state two =
      breakpoint_link_of(section(1, n, {0.0, 1.0, 2.0, 3.0, 4.0}, {2.0, 0.0, 2.0, 0.0, 2.0}));
  for (int i = 1; i < n; ++i) {  // below the middle bank top: two intervals
    EXPECT_NEAR(row(two, two.xarea, 1, i), 2.0 * row(one, one.xarea, 1, i), 1e-12) << i;
    EXPECT_NEAR(row(two, two.xtw, 1, i), 2.0 * row(one, one.xtw, 1, i), 1e-12) << i;
    EXPECT_NEAR(row(two, two.xp, 1, i), 2.0 * row(one, one.xp, 1, i), 1e-12) << i;
  }
}

// Both passes must interpolate the table in the same way, or the surface would not come back. The
// lopsided section with unequal banks keeps symmetry from hiding a difference.
TEST_F(CrossSections, BreakpointAreaReturnsWaterSurface) {
  const int n = 12;
  channel_state ch =
      breakpoint_link_of(section(1, n, {0.0, 2.0, 3.0, 5.0, 9.0}, {3.0, 1.0, 0.4, 1.5, 3.6}));
  const double h = ch.ht_spc[1];
  // The bed is set to the section's lowest elevation, so that surface less bed is the depth the
  // table is entered with.
  ch.bel[3] = 0.4;
  ch.table_num[3] = 1;
  // The depths lie below the first step, on a step, between steps, exactly at the top, and 0.8 and
  // 3 steps above it.
  for (const double d : {0.3 * h, h, 1.5 * h, 4.7 * h, n * h, n * h + 0.8 * h, n * h + 3.0 * h}) {
    ch.yp[3] = 0.4 + d;
    ex_section(ch, 2, exceeded_);
    ch.yp[3] = -7.0;
    ex_section(ch, 1, exceeded_);
    EXPECT_NEAR(ch.yp[3], 0.4 + d, 1e-12) << d / h;
  }
  EXPECT_EQ(error_state.error_code, 0);
}

TEST_F(CrossSections, TableTopIsNotExtrapolatedAboveItIs) {
  const int n = 8;
  channel_state ch = breakpoint_link_of(section(1, n, {0.0, 1.0, 4.0}, {2.0, 0.0, 2.0}));
  const double h = ch.ht_spc[1];
  ch.table_num[3] = 1;
  // Eight steps of 0.25 give exactly 2.0 in binary, so the surface lies on the last entry without
  // rounding and the area can be compared for equality.
  ch.yp[3] = n * h;
  ex_section(ch, 2, exceeded_);
  EXPECT_EQ(ch.area[3], row(ch, ch.xarea, 1, n));
  EXPECT_EQ(exceeded_, 0);
  ch.yp[3] = (n + 1) * h;
  ex_section(ch, 2, exceeded_);
  EXPECT_EQ(exceeded_, 1);
  // Above the top the last two entries are continued in a straight line. The areas are 3.0625 at
  // step 7 and 4 at step 8, so one step higher gives 4.9375, not the area of the continued banks.
  EXPECT_NEAR(ch.area[3], 2.0 * row(ch, ch.xarea, 1, n) - row(ch, ch.xarea, 1, n - 1), 1e-12);
}

TEST_F(CrossSections, IntermediateNodeGetsMeanOfDefinedTables) {
  // Rectangles 2 m wide and 1 m deep at node 1, 4 m wide and 2 m deep at node 3.
  channel_state ch = one_link(8, 3, 3, 10, 4);
  int counter = 0;
  interp_breakpoint_xsecs(
      ch, counter,
      breakpoint_link{1,
                      8,
                      3,
                      0.035,
                      {section(1, 10, {0.0, 0.0, 2.0, 2.0}, {1.0, 0.0, 0.0, 1.0}),
                       section(3, 10, {0.0, 0.0, 4.0, 4.0}, {2.0, 0.0, 0.0, 2.0})}},
      0, "chan.in");
  ASSERT_EQ(error_state.error_code, 0);
  // Three tables come from two sections, because the node between them gets one of its own.
  EXPECT_EQ(counter, 3);
  EXPECT_EQ(ch.table_num[1 * 4 + 1], 1);
  EXPECT_EQ(ch.table_num[1 * 4 + 2], 2);
  EXPECT_EQ(ch.table_num[1 * 4 + 3], 3);
  // The step is also a mean: 1 m and 2 m over ten steps give 0.1 and 0.2, hence 0.15.
  EXPECT_NEAR(ch.ht_spc[2], 0.15, 1e-15);
  // Below the first step of node 3's table its values are read linearly from zero.
  EXPECT_NEAR(row(ch, ch.xtw, 2, 1), 0.5 * (2.0 + 0.15 / 0.2 * 4.0), 1e-12);
  // From step 2 on both defined tables are read inside or above their first step, where
  // the rectangles' properties are linear in depth.
  for (int i = 2; i <= 10; ++i) {
    const double d = i * 0.15;
    // At step 10 the depth is 1.5, above node 1's top of 1. Its area is extrapolated to 3, node 3
    // gives 6, and the mean is 4.5.
    EXPECT_NEAR(row(ch, ch.xarea, 2, i), 3.0 * d, 1e-12) << i;
    EXPECT_NEAR(row(ch, ch.xtw, 2, i), 3.0, 1e-12) << i;
    EXPECT_NEAR(row(ch, ch.xp, 2, i), 3.0 + 2.0 * d, 1e-12) << i;
  }
}

TEST_F(CrossSections, DepthStepRangesAreChecked) {
  struct range_case {
    int n;
    double height;
    int code;  // 4000: reported at once and the run ends; 200: left for the caller's check
    const char *message;
  };
  // The accepted cases sit on the limits: 3 / 30000 is the smallest step of 0.0001 and 5 / 5 the
  // largest of 1. One point more breaks the count limit, and 6 / 4 = 1.5 breaks the distance
  // limit.
  const range_case cases[] = {
      {30000, 3.0, 0, ""},
      {5, 5.0, 0, ""},
      {30001, 3.0, 4000,
       "\n\nError: The number of interpolation points [30001] for table 1 in "
       "link 1 is invalid. "
       "(Range is 1-30000.) \n"},
      {4, 6.0, 200,
       "\n\nError: The interpolation distance [1.50000] produced by the number "
       "of interpolation "
       "points [4]\nfor table 1 in link 1 is invalid. (Range is 0.0001 to "
       "1.0)\n"},
  };
  for (const range_case &c : cases) {
    // The error state is global, so what one case leaves must be cleared before the next.
    error_state = error_state_record{};
    // Room for 30001 steps lets the count just over the limit reach the range check without
    // outgrowing the tables.
    channel_state ch = one_link(8, 1, 1, 30001, 3);
    int counter = 0;
    testing::internal::CaptureStdout();
    interp_breakpoint_xsecs(
        ch, counter,
        breakpoint_link{
            1, 8, 1, 0.035, {section(1, c.n, {0.0, 1.0, 2.0}, {c.height, 0.0, c.height})}},
        0, "chan.in");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(error_state.error_terminate, c.code != 0 ? 1 : 0) << c.n;
    // Both refusals set the terminate flag, but only the distance error still has its code set on
    // return.
    EXPECT_EQ(error_state.error_code, c.code == 200 ? 200 : 0) << c.n;
    if (c.code == 0) {
      EXPECT_EQ(ch.ht_spc[1], c.height / c.n);
      EXPECT_NEAR(row(ch, ch.xarea, 1, c.n), c.height,
                  1e-9);  // triangle 2 wide, height deep
    } else {
      EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
  }
}

TEST_F(CrossSections, MissingOrUnknownTablesStopTheForwardPass) {
  struct table_case {
    int table;
    double depth;
    const char *message;
  };
  // Only table 1 exists, so 0 stands for a node without a table and 2 for a number past the last
  // one.
  const table_case cases[] = {
      {0, 0.0, "Error in section node 1 link 1: No table specified for node\n"},
      {2, 0.5,
       "Error in section node 1 link 1: Request for table beyond max. table "
       "number.\n"},
  };
  for (const table_case &c : cases) {
    error_state = error_state_record{};
    channel_state ch = breakpoint_link_of(section(1, 4, {0.0, 1.0, 2.0}, {2.0, 0.0, 2.0}));
    ch.table_num[3] = c.table;
    ch.yp[3] = c.depth;
    testing::internal::CaptureStdout();
    ex_section(ch, 2, exceeded_);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(error_state.error_terminate, 1);
  }
  // The inverse pass only reports a table past the last one and leaves the node as it was.
  error_state = error_state_record{};
  channel_state ch = breakpoint_link_of(section(1, 4, {0.0, 1.0, 2.0}, {2.0, 0.0, 2.0}));
  ch.table_num[3] = 2;
  ch.area[3] = 0.5;
  ch.yp[3] = 3.25;
  // The inverse pass writes its message to stderr, whereas the forward pass above writes to
  // stdout.
  testing::internal::CaptureStderr();
  ex_section(ch, 1, exceeded_);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error in section: Request for table beyond max. table number.\n");
  EXPECT_EQ(ch.yp[3], 3.25);
  EXPECT_EQ(error_state.error_terminate, 0);
}

TEST_F(CrossSections, TwoSectionsOfDifferentSizesWarnAndShareTheTable) {
  channel_state ch = one_link(8, 2, 2, 6, 4);
  int counter = 0;
  testing::internal::CaptureStdout();
  interp_breakpoint_xsecs(
      ch, counter,
      breakpoint_link{1,
                      8,
                      2,
                      0.035,
                      {section(1, 4, {0.0, 1.0, 2.0, 3.0}, {2.0, 0.0, 2.0, 3.0}),
                       section(2, 6, {0.0, 1.0, 2.0}, {2.0, 0.0, 2.0})}},
      0, "chan.in");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "\n\nWARNING!!!! When using two break-point cross-sections the "
            "number of pairs \n"
            "            must be equal, which they are not for link 1.\n\n"
            "  ---> Disregarding the last 1 pairs of the first cross-section. "
            "<---\n\n"
            "\nUsing the greater of the two number of interpolation points \n"
            "for both cross-section in link 1.\n");
  EXPECT_EQ(error_state.error_terminate, 0);
  // Both tables take the greater step count, 6 instead of 4, and the smaller pair count, 3 instead
  // of 4. The first section loses its point at (3, 3) and becomes the same V as the second: width
  // 2, depth 2, area 2.
  for (int t = 1; t <= 2; ++t) {
    EXPECT_EQ(ch.numhts[t], 6);
    EXPECT_EQ(ch.numpairs[t], 3);
    EXPECT_NEAR(row(ch, ch.xarea, t, 6), 2.0,
                1e-12);  // the V of the first three pairs
  }
}

TEST_F(CrossSections, JaggedAndFlatSectionsStop) {
  struct shape_case {
    std::vector<double> x, y;
    int n;
    bool stops;
    const char *message;
  };
  // Even points are crests at 1 and odd points are bottoms at 0, so each valley is one separate
  // wet interval at depths below 1. 49 valleys take 99 points and pass; 50 take 101 and stop.
  auto zigzag = [](int valleys) {
    shape_case c;
    for (int i = 0; i <= 2 * valleys; ++i) {
      c.x.push_back(i);
      c.y.push_back(i % 2 == 0 ? 1.0 : 0.0);
    }
    c.n = 4;
    return c;
  };
  shape_case cases[] = {zigzag(49),
                        zigzag(50),
                        {{0.0, 1.0, 2.0, 3.0, 4.0, 5.0},
                         {2.0, 0.0, 1.0, 1.0, 0.0, 2.0},
                         2,
                         true,
                         "Error in your channel (1). Each Z values must be different from it's "
                         "neighbor\n"}};
  // The zigzag helper fills only the points and the step count, so the verdict and message must be
  // set here before the loop reads them.
  cases[0].stops = false;
  cases[0].message = "";
  cases[1].stops = true;
  cases[1].message =
      "\n\nThere is a serious problem with a channel cross-section in\n"
      "link 1.  The cross-section interpolation routine has found\n"
      "that this cross-section is very jagged, with over 50 'islands'\n"
      "for certain depths.  Calculating cross-section properties in\n"
      "this case is very dubious.  Check your cross section, smooth\n"
      "it if necessary and try again.\n";
  for (const shape_case &c : cases) {
    error_state = error_state_record{};
    const int m = static_cast<int>(c.x.size());
    channel_state ch = one_link(8, 1, 1, c.n, m);
    int counter = 0;
    testing::internal::CaptureStdout();
    interp_breakpoint_xsecs(ch, counter,
                            breakpoint_link{1, 8, 1, 0.035, {section(1, c.n, c.x, c.y)}}, 0, "chan.in");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(error_state.error_terminate, c.stops ? 1 : 0) << m;
    if (c.stops) {
      EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
  }
}

// On an erodible link the points are interpolated, not the finished table values. Node 2 gets
// stations 0, 1.5, 3 and depth 3, a true V with step 0.25; at step 6 the depth is 1.5 and the area
// 1.125.
TEST_F(CrossSections, ErodibleNodesGetTheirOwnInterpolatedSections) {
  channel_state ch = one_link(8 | 2, 3, 3, 12, 3);
  int counter = 0;
  interp_breakpoint_xsecs(ch, counter,
                          breakpoint_link{1,
                                          8 | 2,
                                          3,
                                          0.035,
                                          {section(1, 12, {0.0, 1.0, 2.0}, {2.0, 0.0, 2.0}),
                                           section(3, 12, {0.0, 2.0, 4.0}, {4.0, 0.0, 4.0})}},
                          0, "chan.in");
  ASSERT_EQ(error_state.error_terminate, 0);
  EXPECT_EQ(counter, 3);
  // Side slopes (horizontal per vertical): 0.5 at every node; depths 2, 3 and 4.
  const double top[] = {0.0, 2.0, 3.0, 4.0};
  for (int j = 1; j <= 3; ++j) {
    // The table is looked up through the node, and the next check fixes the order: tables are
    // numbered along the link.
    const int t = ch.table_num[1 * 4 + j];
    EXPECT_EQ(t, j);
    EXPECT_NEAR(ch.ht_spc[t], top[j] / 12, 1e-15);
    for (int i = 1; i <= 12; ++i) {
      const double d = i * ch.ht_spc[t];
      EXPECT_NEAR(row(ch, ch.xarea, t, i), 0.5 * d * d, 1e-12) << j << " " << i;
      EXPECT_NEAR(row(ch, ch.xtw, t, i), d, 1e-12) << j << " " << i;
    }
  }
}

// With 1 as the argument before the file name, the builder also fills xdkda, the change of
// conveyance with area. It is compared with the derivative in depth divided by b, because the area
// of a rectangle grows by b per unit of depth.
TEST_F(CrossSections, MeshConveyanceSlopeFollowsTheRectangle) {
  const double b = 10.0;
  const int n = 100;
  channel_state ch = one_link(8, 1, 1, n, 4);
  int counter = 0;
  interp_breakpoint_xsecs(
      ch, counter,
      breakpoint_link{1, 8, 1, 0.035, {section(1, n, {0.0, 0.0, b, b}, {1.0, 0.0, 0.0, 1.0})}}, 1, "chan.in");
  ASSERT_EQ(error_state.error_terminate, 0);
  const double h = ch.ht_spc[1];
  // The steps run from 5 to 96, so each has a neighbour on both sides for the two differences. The
  // tolerance shrinks with depth: at step 5 it is 0.1 * 0.2 * 0.2, or 0.4 percent, and at step 96
  // about 0.001 percent.
  for (int i = 5; i < n; i += 7) {
    const double d = i * h;
    const double p = b + 2.0 * d;
    // dK/dA of a rectangle, from K = b d (b d / P)^(2/3) / n with A = b d.
    const double dkdd = (5.0 / 3.0 * std::pow(b * d / p, 2.0 / 3.0) * b -
                         2.0 / 3.0 * std::pow(b * d / p, 5.0 / 3.0) * 2.0) /
                        0.035;
    // The mean of the two neighbouring differences is second order in the step.
    EXPECT_NEAR(row(ch, ch.xdkda, 1, i), dkdd / b, 0.1 * (h / d) * (h / d) * dkdd / b) << i;
    // For xi1 only the sign is checked, not the value.
    EXPECT_GT(row(ch, ch.xi1, 1, i), 0.0);
  }
}

}  // namespace
}  // namespace pluvo
