#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "channel/channel_input.hpp"
#include "common/elevation_series.hpp"
#include "common/printed.hpp"
#include "common/time_series.hpp"
#include "overland/sources_sinks.hpp"
#include "overland_fixture.hpp"

namespace {

using pluvo_test::grid_spec;
using pluvo_test::make_overland_grid;
using pluvo_test::stored_volume;

constexpr double cubic_feet = 0.0283168466;

// Series of one case in the process-wide lists: each case of a table starts from empty lists,
// so that its series take the places it counts on.
struct series_lists {
  series_lists() {
    pluvo::error_state = pluvo::error_state_record();
    pluvo::free_time_series();
    pluvo::free_elevation_series();
  }
  // A series holding one value at every time, reached through its TIME_SERIES_INDEX id.
  void constant(int index, double value) {
    pluvo::time_series* s = pluvo::new_time_series();
    s->name = "series" + std::to_string(index);
    s->times = {0.0};
    s->values = {value};
    s->count = 1;
    pluvo::time_series_index_list.push_back({index, s});
  }
  // A rating curve through the origin: discharge = slope x head (m3/s per m).
  int line(const char* name, double slope) {
    pluvo::elevation_series* s = pluvo::new_elevation_series();
    s->name = name;
    s->x = {0.0, 10.0};
    s->y = {0.0, 10.0 * slope};
    s->count = 2;
    return int(pluvo::elevation_series_list.size()) - 1;
  }
};

// A flat grid of 10 m cells with its boundary arrays, every cell of type 0.
std::unique_ptr<pluvo::model_state> boundary_grid(int rows, int cols) {
  grid_spec g;
  g.rows = rows;
  g.cols = cols;
  g.outlet_row = g.outlet_col = 0;  // a closed box
  auto m = make_overland_grid(g);
  const size_t size = size_t(m->cell_count) + 1;
  m->ov_boundary = 1;
  m->overland.boundary_type.assign(size, 0);
  m->overland.ov_bound_input.assign(size, 0.0);
  m->overland.ov_bound_value.assign(size, 0.0);
  m->overland.ov_rating_curves.assign(size, -1);
  m->roughness_exp.assign(size, 0.0);
  m->ov_mann_exp.assign(size, 0.0);
  return m;
}

void set_boundary(pluvo::model_state& m, int cell, int type, double input) {
  m.overland.boundary_type[size_t(cell)] = type;
  m.overland.ov_bound_input[size_t(cell)] = input;
}

// One pass of the sources and sinks for a step of dt seconds.
void step_sources_sinks(pluvo::model_state& m, double dt) {
  pluvo_test::due_in(m, dt);
  pluvo::apply_overland_sources_sinks(m);
}

struct totals {
  double head_loss, head_gain, slope_loss, gain, loss, unmet;
};

totals totals_of(const pluvo::model_state& m) {
  return {m.overland.ov_head_bound_loss,      m.overland.ov_head_bound_gain,      m.overland.ov_slope_bound_loss,
          m.overland.ov_discharge_bound_gain, m.overland.ov_discharge_bound_loss, m.overland.ov_discharge_bound_unmet};
}

TEST(OverlandBoundaries, SingleCellsBookWhatCrossesTheirBoundary) {
  struct cell_case {
    const char* what;
    int type;
    double input;        // table value (type 1, 2) or the series value (types 3 to 5)
    double depth;        // before, m
    double ground;       // m
    double depth_after;  // m
    totals booked;       // m3
  };
  const double w = -0.2 / cubic_feet;  // cfs that take 2 cm from a 10 m cell in 10 s
  const cell_case cases[] = {
      {"type 4 withdrawal beyond the depth", 4, w, 0.005, 0.0, 0.0, {0, 0, 0, 0, 0.5, 1.5}},
      {"type 5 withdrawal within the depth", 5, -0.05, 0.01, 0.0, 0.005, {0, 0, 0, 0, 0.5, 0}},
      {"type 5 inflow", 5, 0.1, 0.0, 0.0, 0.01, {0, 0, 0, 1.0, 0, 0}},
      {"type 4 inflow of 0", 4, 0.0, 0.01, 0.0, 0.01, {0, 0, 0, 0, 0, 0}},
      {"type 2 stage below the ground", 2, 9.5, 0.02, 10.0, 0.0, {2.0, 0, 0, 0, 0, 0}},
      {"type 2 stage above the water", 2, 10.05, 0.02, 10.0, 0.05, {0, 3.0, 0, 0, 0, 0}},
      {"type 3 stage below the ground", 3, 9.5, 0.02, 10.0, 0.0, {2.0, 0, 0, 0, 0, 0}},
  };
  for (const cell_case& c : cases) {
    series_lists lists;
    lists.constant(1, c.input);
    auto m = boundary_grid(3, 3);
    set_boundary(*m, 5, c.type, c.type <= 2 ? c.input : 1.0);
    m->elevation[5] = c.ground;
    m->overland.ov_depth[5] = c.depth;
    step_sources_sinks(*m, 10.0);
    EXPECT_EQ(pluvo::error_state.error_code, 0) << c.what;
    // An inflow is booked now and left to the scheme's sub-steps; a step routed by none puts it in.
    EXPECT_EQ(m->overland.routed_inflows.size(), size_t(c.booked.gain > 0.0)) << c.what;
    pluvo::settle_routed_inflows(*m);
    EXPECT_NEAR(m->overland.ov_depth[5], c.depth_after, 1e-15) << c.what;
    const totals t = totals_of(*m);
    EXPECT_NEAR(t.head_loss, c.booked.head_loss, 1e-12) << c.what;
    EXPECT_NEAR(t.head_gain, c.booked.head_gain, 1e-12) << c.what;
    EXPECT_NEAR(t.gain, c.booked.gain, 1e-12) << c.what;
    EXPECT_NEAR(t.loss, c.booked.loss, 1e-12) << c.what;
    EXPECT_NEAR(t.unmet, c.booked.unmet, 1e-12) << c.what;
    EXPECT_EQ(t.slope_loss, 0.0) << c.what;
  }
}

TEST(OverlandBoundaries, SlopeOutflowLeavesThroughEveryOpenFace) {
  series_lists lists;
  auto m = boundary_grid(3, 3);
  const double slope = 0.01, h = 0.01, dt = 10.0;
  for (int cell : {1, 2, 3, 5}) set_boundary(*m, cell, 1, slope);
  // The schemes drain slope cells after each sub-step; with channel lakes this phase does, once
  // a step.
  m->lakes_on = 1;
  m->lake_mask.assign(10, 0);
  m->lakes.lake_elev = m->lakes.lake_volume = m->lakes.lake_in_dv = m->lakes.lake_out_dv = {0.0};
  m->overland.ov_depth[1] = 0.1;  // its two open faces would take more than it holds
  m->overland.ov_depth[2] = m->overland.ov_depth[5] = h;
  m->overland.ov_depth[3] = 0.03;  // shallow enough for its two open faces to leave some
  step_sources_sinks(*m, dt);
  const double k = std::sqrt(slope) * 10.0 / 0.03 * dt / 100.0;
  const double one_face = k * std::pow(h, 1.666667), corner = 2.0 * k * std::pow(0.03, 1.666667);
  EXPECT_EQ(m->overland.ov_depth[5], h);  // no open face
  EXPECT_NEAR(m->overland.ov_depth[2], h - one_face, 1e-15);
  EXPECT_EQ(m->overland.ov_depth[1], 0.0);
  EXPECT_NEAR(m->overland.ov_depth[3], 0.03 - corner, 1e-15);
  EXPECT_NEAR(m->overland.ov_slope_bound_loss, (0.1 + one_face + corner) * 100.0, 1e-12);
}

TEST(OverlandBoundaries, SlopeOutflowOfALakeCellTakesAtMostTheLake) {
  struct lake_case {
    double surface, volume, taken;
  };
  const double rate = std::sqrt(0.04) * 10.0 / 0.03 * 10.0 * 2.0;  // m3 per m^(5/3), two open faces
  const lake_case cases[] = {
      {9.0, 50.0, 0.0},                                     // the lake lies below the ground
      {10.0, 50.0, 0.0},                                    // at the ground
      {10.5, 1e6, rate * std::pow(0.5, 1.666667)},          // the outflow of both faces
      {10.5, 20.0, 20.0},                                   // no more than the lake holds
  };
  for (const lake_case& c : cases) {
    series_lists lists;
    auto m = boundary_grid(3, 3);
    set_boundary(*m, 1, 1, 0.04);
    m->elevation[1] = 10.0;
    m->lakes_on = 1;
    m->nlakes = 1;
    m->lake_mask.assign(10, 0);
    m->lake_mask[1] = 1;
    m->lakes.lake_elev = {0.0, c.surface};
    m->lakes.lake_volume = {0.0, c.volume};
    m->lakes.lake_in_dv = m->lakes.lake_out_dv = {0.0, 0.0};
    step_sources_sinks(*m, 10.0);
    EXPECT_NEAR(m->overland.ov_slope_bound_loss, c.taken, 1e-9) << c.surface;
    EXPECT_NEAR(m->lakes.lake_volume[1], c.volume - c.taken, 1e-9) << c.surface;
    EXPECT_NEAR(m->lakes.lake_out_dv[1], c.taken, 1e-9) << c.surface;
    EXPECT_GE(m->lakes.lake_volume[1], 0.0);
  }
}

TEST(OverlandBoundaries, StagesLeaveChannelLakeCellsAlone) {
  for (int type : {2, 3}) {
    series_lists lists;
    lists.constant(1, 12.0);
    auto m = boundary_grid(3, 3);
    set_boundary(*m, 5, type, type == 2 ? 12.0 : 1.0);
    m->lakes_on = 1;
    m->nlakes = 1;
    m->lake_mask.assign(10, 0);
    m->lake_mask[5] = 1;
    m->lakes.lake_elev = {0.0, 0.3};
    m->lakes.lake_volume = {0.0, 30.0};
    m->lakes.lake_in_dv = m->lakes.lake_out_dv = {0.0, 0.0};
    m->overland.ov_depth[5] = 0.3;
    step_sources_sinks(*m, 10.0);
    EXPECT_EQ(m->overland.ov_depth[5], 0.3) << type;
    EXPECT_EQ(m->lakes.lake_volume[1], 30.0) << type;
    EXPECT_EQ(m->overland.ov_head_bound_gain, 0.0) << type;
  }
}

TEST(OverlandBoundaries, ChannelLakeCellsExchangeTheirLakesVolume) {
  struct lake_case {
    const char* what;
    int type;
    double input;      // series value of types 4 and 5, m3/s
    int lake_cell;     // the cell of lake 1: 1 the boundary cell, 2 its neighbour
    double elev, volume;
    double curve;      // m3/s per m of head
    double lake_after, out_dv, in_dv, depth_1, depth_2, gain, loss, unmet;
  };
  const lake_case cases[] = {
      {"type 5 withdrawal beyond the lake", 5, -10.0, 1, 0.5, 30.0, 1.0, 0.0, 30.0, 0.0, 0, 0, 0, 30.0, 70.0},
      {"type 5 inflow", 5, 1.0, 1, 0.5, 30.0, 1.0, 40.0, 0.0, 10.0, 0, 0, 10.0, 0, 0},
      {"type 6 from a neighbouring lake, at most its volume", 6, 0.0, 2, 0.5, 2.0, 100.0, 0.0, 2.0, 0.0, 0.02, 0,
       0, 0, 0},
      {"type 7 out of its lake by the lake's head", 7, 0.0, 1, 0.3, 100.0, 1.0, 97.0, 3.0, 0.0, 0, 0.03, 0, 0, 0},
  };
  for (const lake_case& c : cases) {
    series_lists lists;
    lists.constant(1, c.input);
    auto m = boundary_grid(1, 2);
    set_boundary(*m, 1, c.type, 1.0);
    m->overland.boundary_type[2] = 99;
    m->overland.ov_rating_curves[1] = lists.line("curve", c.curve);
    m->lakes_on = 1;
    m->nlakes = 1;
    m->lake_mask = {0, 0, 0};
    m->lake_mask[size_t(c.lake_cell)] = 1;
    m->lakes.lake_elev = {0.0, c.elev};
    m->lakes.lake_volume = {0.0, c.volume};
    m->lakes.lake_in_dv = m->lakes.lake_out_dv = {0.0, 0.0};
    step_sources_sinks(*m, 10.0);
    EXPECT_EQ(pluvo::error_state.error_code, 0) << c.what;
    EXPECT_NEAR(m->lakes.lake_volume[1], c.lake_after, 1e-12) << c.what;
    EXPECT_NEAR(m->lakes.lake_out_dv[1], c.out_dv, 1e-12) << c.what;
    EXPECT_NEAR(m->lakes.lake_in_dv[1], c.in_dv, 1e-12) << c.what;
    EXPECT_NEAR(m->overland.ov_depth[1], c.depth_1, 1e-15) << c.what;
    EXPECT_NEAR(m->overland.ov_depth[2], c.depth_2, 1e-15) << c.what;
    EXPECT_NEAR(m->overland.ov_discharge_bound_gain, c.gain, 1e-12) << c.what;
    EXPECT_NEAR(m->overland.ov_discharge_bound_loss, c.loss, 1e-12) << c.what;
    EXPECT_NEAR(m->overland.ov_discharge_bound_unmet, c.unmet, 1e-12) << c.what;
  }
}

TEST(OverlandBoundaries, RatingCurvesMoveWaterOnlyAcrossAHead) {
  struct exchange_case {
    const char* what;
    int type;
    double own_depth, own_ground, other_depth, other_ground;
    int other_type;
    double curve;  // m3/s per m of head: at 1, a head of 0.1 m moves 1 cm in 10 s
    double moved;  // m of depth from the boundary cell to its neighbour
  };
  const exchange_case cases[] = {
      {"type 6 with equal surfaces", 6, 0.1, 0.0, 0.05, 0.05, 99, 1.0, 0.0},
      {"type 6 toward the lower surface", 6, 0.1, 0.0, 0.0, 0.0, 99, 1.0, 0.01},
      {"type 6 from the higher neighbour", 6, 0.0, 0.0, 0.1, 0.0, 99, 1.0, -0.01},
      {"type 6 at most the head", 6, 0.004, 0.0, 0.0, 0.0, 99, 100.0, 0.004},
      {"type 6 beside a cell that is not of type 99", 6, 0.1, 0.0, 0.0, 0.0, 0, 1.0, 0.0},
      {"type 7 by its own depth", 7, 0.1, 0.0, 0.2, 0.0, 99, 1.0, 0.01},
      {"type 7 at most its depth", 7, 0.004, 0.0, 0.2, 0.0, 99, 100.0, 0.004},
      {"type 7 when dry", 7, 0.0, 0.0, 0.2, 0.0, 99, 1.0, 0.0},
  };
  for (const exchange_case& c : cases) {
    series_lists lists;
    auto m = boundary_grid(1, 2);
    set_boundary(*m, 1, c.type, 0.0);
    m->overland.boundary_type[2] = c.other_type;
    m->overland.ov_rating_curves[1] = lists.line("curve", c.curve);
    m->overland.ov_depth[1] = c.own_depth;
    m->elevation[1] = c.own_ground;
    m->overland.ov_depth[2] = c.other_depth;
    m->elevation[2] = c.other_ground;
    step_sources_sinks(*m, 10.0);
    EXPECT_EQ(pluvo::error_state.error_code, 0) << c.what;
    EXPECT_NEAR(m->overland.ov_depth[1], c.own_depth - c.moved, 1e-15) << c.what;
    EXPECT_NEAR(m->overland.ov_depth[2], c.other_depth + c.moved, 1e-15) << c.what;
    const totals t = totals_of(*m);
    EXPECT_EQ(t.head_loss + t.head_gain + t.slope_loss + t.gain + t.loss + t.unmet, 0.0) << c.what;
  }
}

TEST(OverlandBoundaries, ARatingCellWithoutItsCurveStopsTheRun) {
  series_lists lists;
  auto m = boundary_grid(1, 2);
  set_boundary(*m, 1, 7, 0.0);
  m->overland.boundary_type[2] = 99;
  m->overland.ov_depth[1] = 0.1;
  const std::string out = pluvo::printed_by([&] { step_sources_sinks(*m, 10.0); });
  EXPECT_EQ(out, "Error: attempting to extract a value from an elevation series that does not exist.\n\n");
  EXPECT_EQ(pluvo::error_state.error_terminate, 1);
}

TEST(OverlandPumps, EmptyTheirCellExactlyAndBookWhatTheyMove) {
  series_lists lists;
  const int big = lists.line("big", 100.0);
  pluvo::time_series* back = pluvo::new_time_series();
  back->times = {0.0};
  back->values = {-0.3};
  back->count = 1;
  auto m = boundary_grid(1, 3);
  m->ov_boundary = 0;
  m->ov_pump_flag = 1;
  m->overland.ov_depth = {0.0, 0.0123, 0.2, 0.0};
  pluvo::pump_record empties;
  empties.cell = 1;
  empties.elevation_series = big;
  pluvo::pump_record adds;
  adds.cell = 3;
  adds.flow_type = 1;
  adds.series = back;
  m->overland.ov_pumps = {empties, adds};
  step_sources_sinks(*m, 10.0);
  EXPECT_EQ(m->overland.ov_depth[1], 0.0);
  EXPECT_NEAR(m->overland.ov_depth[3], 0.03, 1e-15);  // a negative rate adds water
  EXPECT_NEAR(m->overland.ov_discharge_bound_loss, 1.23, 1e-12);
  EXPECT_NEAR(m->overland.ov_discharge_bound_gain, 3.0, 1e-12);
}

TEST(OverlandPointSources, AHeldCellKeepsItsDepthAndTheBoundaryTakesTheWater) {
  auto m = boundary_grid(1, 3);
  m->overland.boundary_type[2] = 2;
  m->overland_transport_on = 1;
  m->ov_point_source_flag = 1;
  m->overland.ov_point_source_flow = {0.0, 0.01, 0.02, 0.0};
  m->overland.ov_depth = {0.0, 0.001, 0.05, 0.0};
  pluvo_test::due_in(*m, 10.0);
  m->ov_con_last_time = m->step_last_time;
  m->ov_con_next_time = m->cur_julian;
  pluvo::apply_cell_inflows(*m);
  EXPECT_NEAR(m->overland.ov_depth[1], 0.002, 1e-15);
  EXPECT_EQ(m->overland.ov_depth[2], 0.05);
  EXPECT_NEAR(m->overland.ov_head_bound_loss, 0.2, 1e-12);
  EXPECT_NEAR(m->overland.ov_point_source_volume, 0.3, 1e-12);
  EXPECT_NEAR(m->overland.ov_point_source_total, 0.3, 1e-12);

  m->overland_transport_on = 0;  // without overland transport the sources wait
  pluvo::apply_cell_inflows(*m);
  EXPECT_NEAR(m->overland.ov_point_source_total, 0.3, 1e-12);
}

// A box with no outlet whose top-left 3 x 4 cells hold one cell of every boundary type and a
// pump; the rest of the box is plain ground. Whatever the scheme moves, the storage changes by
// the boundary gains less the losses.
struct box_result {
  double imbalance = NAN;
  std::vector<double> depth;
};

box_result closed_box(int scheme, int threads, int rows, int cols) {
  pluvo_test::thread_count_guard guard(threads);
  series_lists lists;
  lists.constant(3, 0.08);   // type 3 stage
  lists.constant(4, -50.0);  // type 4 withdrawal, cfs: more than the cell can give
  lists.constant(5, 0.02);   // type 5 inflow, m3/s
  const int curve = lists.line("curve", 0.5);
  pluvo::time_series* pumped = pluvo::new_time_series();
  pumped->times = {0.0};
  pumped->values = {0.01};
  pumped->count = 1;
  auto m = boundary_grid(rows, cols);
  pluvo_test::use_overland_scheme(*m, scheme);
  const auto cell = [&](int r, int c) { return m->cell_number_grid(r, c); };
  for (int r = 1; r <= rows; r++)
    for (int c = 1; c <= cols; c++) {
      m->elevation[size_t(cell(r, c))] = 0.01 * ((c - 1) % 4) + 0.02 * ((r - 1) % 3);
      m->overland.ov_depth[size_t(cell(r, c))] = 0.03;
    }
  // row 1: slope, fixed stage, series stage, series cfs; row 2: m3/s, two-way, 99, one-way;
  // row 3: pumped, 99, plain, 99.
  set_boundary(*m, cell(1, 1), 1, 0.02);
  set_boundary(*m, cell(1, 2), 2, 0.025);  // below the first surface: the first step loses, later ones gain
  set_boundary(*m, cell(1, 3), 3, 3.0);
  set_boundary(*m, cell(1, 4), 4, 4.0);
  set_boundary(*m, cell(2, 1), 5, 5.0);
  set_boundary(*m, cell(2, 2), 6, 0.0);
  set_boundary(*m, cell(2, 4), 7, 0.0);
  for (int k : {cell(2, 3), cell(3, 2), cell(3, 4)}) m->overland.boundary_type[size_t(k)] = 99;
  m->overland.ov_rating_curves[size_t(cell(2, 2))] = m->overland.ov_rating_curves[size_t(cell(2, 4))] = curve;
  pluvo::pump_record pump;
  pump.cell = cell(3, 1);
  pump.flow_type = 1;
  pump.series = pumped;
  m->overland.ov_pumps = {pump};
  m->ov_pump_flag = 1;
  const double start = stored_volume(*m);
  box_result r;
  for (int step = 0; step < 40; step++) {
    step_sources_sinks(*m, 5.0);
    pluvo::route_overland_step(*m);
    if (pluvo::error_state.error_code != 0) return r;
  }
  const totals t = totals_of(*m);
  EXPECT_GT(t.head_loss, 0.0);
  EXPECT_GT(t.head_gain, 0.0);
  EXPECT_GT(t.slope_loss, 0.0);
  EXPECT_GT(t.gain, 0.0);
  EXPECT_GT(t.loss, 0.0);
  EXPECT_GT(t.unmet, 0.0);  // the type 4 cell ran dry
  const double change = stored_volume(*m) - start;
  const double booked = t.head_gain - t.head_loss + t.gain - t.loss - t.slope_loss - m->overland.total_discharge_volume +
                        m->overland.ov_cleanup_volume;
  // Round-off of the sums over the cells: measured against all the water the books hold.
  r.imbalance = std::fabs(change - booked) / (start + t.gain + t.loss + t.head_gain + t.head_loss + t.slope_loss);
  r.depth = m->overland.ov_depth;
  return r;
}

TEST(OverlandBoundaries, AClosedBoxWithEveryTypeAndAPumpClosesItsBalance) {
  for (int scheme = 1; scheme <= 3; scheme++) {
    const box_result small = closed_box(scheme, 1, 3, 4);
    EXPECT_LT(small.imbalance, 1e-12) << "scheme " << scheme;
    // A box large enough for a thread team gives the same depths on one thread and on eight.
    const box_result one = closed_box(scheme, 1, 64, 64);
    const box_result eight = closed_box(scheme, 8, 64, 64);
    EXPECT_LT(one.imbalance, 1e-12) << "scheme " << scheme;
    EXPECT_EQ(one.depth, eight.depth) << "scheme " << scheme;
  }
}

}  // namespace

namespace {

TEST(ChannelPumps, PumptoLinesBecomePumpsReachedByHandle) {
  series_lists lists;
  lists.line("pump2", 1.0);
  const int pump = lists.line("pump", 2.0);
  pluvo::time_series* flow = pluvo::new_time_series();
  flow->name = "flow";
  struct pump_case {
    const char* line;
    int link_type;
    int first, second, flow_type;
    int elevation_series;
    bool series;
  };
  const pump_case cases[] = {
      {"3 7 ELEV pump", 1, 3, 7, 0, pump, false},      // the whole name before the earlier pump2
      {"3 7 ELEVATION pump", 4, 3, 1, 0, pump, false},  // link code 4: the second value is 1
      {"2 5 TS flow", 2, 2, 5, 1, -1, true},
      {"2 5 TSX flow", 2, 2, 5, 1, -1, true},           // the first two letters decide
      {"1 1 ELEV sump", 1, 1, 1, 0, -1, false},         // not found: the run stops when it is used
      {"1 1 ELEV", 1, 1, 1, 0, -1, false},              // no name finds nothing
      {"1 1 TS", 1, 1, 1, 1, -1, false},
  };
  for (const pump_case& c : cases) {
    std::vector<char> text(c.line, c.line + std::strlen(c.line) + 1);
    const int handle = pluvo::read_channel_pump(text.data(), 9, c.link_type);
    ASSERT_EQ(handle, int(pluvo::channel_pump_list.size())) << c.line;
    const pluvo::pump_record& p = *pluvo::channel_pump(handle);
    EXPECT_EQ(p.first_value, c.first) << c.line;
    EXPECT_EQ(p.second_value, c.second) << c.line;
    EXPECT_EQ(p.flow_type, c.flow_type) << c.line;
    EXPECT_EQ(p.elevation_series, c.elevation_series) << c.line;
    EXPECT_EQ(p.series, c.series ? flow : nullptr) << c.line;
  }
  EXPECT_EQ(pluvo::error_state.error_code, 0);
  char bad[] = "1 1 elev pump";
  const std::string out = pluvo::printed_by([&] { EXPECT_EQ(pluvo::read_channel_pump(bad, 12, 1), 0); });
  EXPECT_EQ(out,
            "\n\nError in the channel input file: Flow type for pump is incorrectly\ndefined for link 12. Must be ELEV "
            "or TS.\n\n");
  EXPECT_EQ(pluvo::error_state.error_terminate, 1);
}

}  // namespace
