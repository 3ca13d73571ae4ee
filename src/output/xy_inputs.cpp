// XY boundary inputs of an inset run: the nearest-point weights of interpolated boundary cells,
// and the values imposed on the boundary cells at a time (input/ reads the files at card time).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/error_state.hpp"
#include "common/time_series.hpp"
#include "input/inert_cards.hpp"
#include "output/output_phases.hpp"
#include "output/xy_boundaries.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// Imposes depths, water surfaces or groundwater heads from time series on the boundary cells of an
// inset run, and ties its stream inputs to the channel network. The two weight builders have to
// run before the matching apply functions: they check the cell numbers used there as array indexes
// and fill the lists of interpolated cells. At a given time, cells with a series of their own are
// set first, then the interpolated cells from inverse-distance-squared means. Both kinds go
// through impose, which books the volume change as gain or loss.
constexpr int max_interp_points = 5;
// Floor put under a distance before it is squared and inverted: a source on the cell centre gets
// the weight 1e8 instead of infinity and so dominates the mean.
constexpr double min_distance = 0.0001;
constexpr double same_place = 1e-5;
constexpr double no_pair_yet = 999999.99;

double point_distance(double dx, double dy) {
  if (std::fabs(dx) < same_place && std::fabs(dy) < same_place) return 0.0;
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

void sort_index_by_key(const std::vector<double>& keys, std::vector<int>& index, int first, int last) {
  if (last <= first) return;
  // Stable: points at equal distance keep their file order.
  std::stable_sort(index.begin() + first, index.begin() + last + 1,
                   [&keys](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
}

void build_interp_cells(const std::vector<xy_point>& sources, const int32_t* code, int cell_count,
                        const double* cell_x, const double* cell_y, std::vector<xy_interp_cell>& cells) {
  cells.clear();
  const int points = int(sources.size());
  const int k = std::min(points, max_interp_points);
  std::vector<double> weight(static_cast<size_t>(points));
  std::vector<int> order(static_cast<size_t>(points));
  // Cells are numbered from 1, so code, cell_x and cell_y need cell_count + 1 entries, with entry
  // 0 unused.
  for (int c = 1; c <= cell_count; c++) {
    if (code[c] != 8) continue;
    for (int i = 0; i < points; i++) {
      const double d = std::max(point_distance(cell_x[c] - sources[size_t(i)].x, cell_y[c] - sources[size_t(i)].y),
                                min_distance);
      // Distances of 10 and 20 give weights of 0.01 and 0.0025. They are left unnormalised because
      // weighted_series_value divides by their sum.
      weight[size_t(i)] = 1.0 / (d * d);
      order[size_t(i)] = i;
    }
    // Up to five points are all used in file order; a longer list has to be sorted so that the
    // first k entries of order are the nearest.
    if (points > max_interp_points) {
      std::vector<double> distance(static_cast<size_t>(points));
      // The reciprocal of the weight is the squared distance, which sorts in the same order as the
      // distance itself.
      for (int i = 0; i < points; i++) distance[size_t(i)] = 1.0 / weight[size_t(i)];
      sort_index_by_key(distance, order, 0, points - 1);
    }
    xy_interp_cell e;
    e.cell = c;
    // Without sources k is 0; the cell still gets an entry, and the apply functions pass over it.
    e.count = k;
    for (int j = 0; j < k; j++) {
      e.series.push_back(sources[size_t(order[size_t(j)])].series);
      e.weights.push_back(weight[size_t(order[size_t(j)])]);
    }
    cells.push_back(std::move(e));
  }
}

namespace {

// Every cell number of a cell-form file lies on the grid; else the run stops naming the file.
bool point_cells_on_grid(const std::vector<xy_point>& points, int cell_count, const std::string& file) {
  // The apply functions index depth, head and factor with these numbers unchecked, so a bad one
  // has to be caught here. An empty list passes.
  for (const xy_point& p : points)
    if (p.cell < 1 || p.cell > cell_count) {
      stop_run("Error: the XY boundary input file %s names cell %d; the cells of this grid are 1 to %d.\n",
               file.c_str(), p.cell, cell_count);
      return false;
    }
  return true;
}

}  // namespace

void build_xy_weights(model_state& m) {
  if (!m.ov_boundary || !m.xybdy_ov_input_on) return;
  xy_input& xy = m.xybdy_inputs;
  if (!point_cells_on_grid(xy.ovpts, m.cell_count, xy.ov_points_file)) return;
  // The codes are read up to index cell_count, so a table without that many entries is left alone.
  if (m.overland.boundary_type.size() <= size_t(m.cell_count)) return;
  build_interp_cells(xy.ovInterpSrcPts, m.overland.boundary_type.data(), m.cell_count, m.cell_x.data(), m.cell_y.data(),
                     xy.ovInterpPts);
  // The points hold only the cells the boundary table marks for them.
  if (!xy.ovInterpSrcPts.empty() && xy.ovInterpPts.empty())
    warn_inert_card(m, m.xybdy_ov_stage_on ? "XYBDYINPUT_OV_STAGE_INTERP" : "XYBDYINPUT_OVDEPTHINTERP",
                    "overland boundary from XY points",
                    "without cells of type 8 in the mapping table's OVERLAND_BOUNDARY table");
}

void build_gw_xy_weights(model_state& m) {
  if (m.gw_simulation_on != 1) return;
  xy_input& xy = m.xybdy_inputs;
  if (!point_cells_on_grid(xy.gwpts, m.cell_count, xy.gw_points_file)) return;
  if (m.gwbound.size() <= size_t(m.cell_count)) return;
  // This has to come before the loop that overwrites the boundary codes, because the cells are
  // recognised by their code 8.
  build_interp_cells(xy.gwInterpSrcPts, m.gwbound.data(), m.cell_count, m.cell_x.data(), m.cell_y.data(),
                     xy.gwInterpPts);
  if (!xy.gwInterpSrcPts.empty() && xy.gwInterpPts.empty())
    warn_inert_card(m, "XYBDYINPUT_GWHEADINTERP", "groundwater heads from XY points",
                    "without cells of type 8 in the groundwater boundary map (GW_BOUNDFILE)");
  // Interpolated groundwater cells are held at their imposed head.
  for (const xy_interp_cell& e : xy.gwInterpPts) m.gwbound[size_t(e.cell)] = 2;
}

double weighted_series_value(const std::vector<time_series*>& series, const std::vector<double>& weights, int count,
                             double t) {
  // Weights 0.01 and 0.0025 with series values 1.0 and 2.0 give 0.015 / 0.0125 = 1.2. The count
  // must be at least 1, or the division is 0 by 0; the apply functions test that first.
  double sum = 0.0, wsum = 0.0;
  for (int i = 0; i < count; i++) {
    sum += weights[size_t(i)] * time_series_value(t, series[size_t(i)]);
    wsum += weights[size_t(i)];
  }
  return sum / wsum;
}

namespace {

// Sets one cell to v and books the change of its volume (scaled by factor).
void impose(double& target, double v, double volume_per_metre, double& gain, double& loss) {
  // The change is taken before the target is overwritten. Raising a depth from 0.3 to 0.5 on a 10
  // m cell books 0.2 * 100 = 20 m3 as gain; a drop is booked as a positive loss.
  const double d = v - target;
  if (d < 0.0) loss += -d * volume_per_metre;
  else gain += d * volume_per_metre;
  target = v;
}

// The overland forms differ only in what the series value means: depth or water surface.
template <typename ToDepth>
void apply_overland(const xy_input& xy, double* depth, double dx, double& gain, double& loss, double t,
                    ToDepth to_depth) {
  // Both totals restart here, so the caller gets the volumes of this call and has to accumulate
  // them itself.
  gain = loss = 0.0;
  const double area = dx * dx;
  for (const xy_point& p : xy.ovpts)
    impose(depth[p.cell], std::max(to_depth(time_series_value(t, p.series), p.cell), 0.0), area, gain, loss);
  // A cell in both lists ends with the interpolated value; both changes are booked, so gain minus
  // loss still equals its net change.
  for (const xy_interp_cell& e : xy.ovInterpPts) {
    if (e.count < 1) continue;  // no interpolation point: nothing to impose
    const double v = weighted_series_value(e.series, e.weights, e.count, t);
    impose(depth[e.cell], std::max(to_depth(v, e.cell), 0.0), area, gain, loss);
  }
}

}  // namespace

void apply_ov_xy_boundary(const xy_input& xy, double* depth, double dx, double& gain, double& loss, double t) {
  apply_overland(xy, depth, dx, gain, loss, t, [](double v, int) { return v; });
}

void apply_ov_xy_stage_boundary(const xy_input& xy, double* depth, const double* ground, double dx, double& gain,
                                double& loss, double t) {
  // A water surface of 101.5 over ground at 101.2 becomes a depth of 0.3; a surface below ground
  // gives a negative depth, which apply_overland raises to 0.
  apply_overland(xy, depth, dx, gain, loss, t, [ground](double v, int c) { return v - ground[c]; });
}

void apply_gw_xy_boundary(const xy_input& xy, double* head, const double* factor, double dx, double& gain,
                          double& loss, double t) {
  gain = loss = 0.0;
  const double area = dx * dx;
  // Heads are not limited at 0 as depths are. The factor turns a head change into water volume:
  // 0.5 m on a 10 m cell with factor 0.2 is 10 m3.
  for (const xy_point& p : xy.gwpts)
    impose(head[p.cell], time_series_value(t, p.series), area * factor[p.cell], gain, loss);
  for (const xy_interp_cell& e : xy.gwInterpPts) {
    if (e.count < 1) continue;
    impose(head[e.cell], weighted_series_value(e.series, e.weights, e.count, t), area * factor[e.cell], gain, loss);
  }
}

void match_stream_xy_inputs(xy_input& xy, int nlinks, const std::vector<int32_t>& nx1,
                            const std::vector<int32_t>& ltype, const std::vector<double>& lnx,
                            const std::vector<double>& lny, int node_extent) {
  std::printf("Matching up stream input to current link/node network \n");
  for (int i = 0; i < xy.st_point_count && size_t(i) < xy.stpts.size(); i++) {
    xy_stream_point& p = xy.stpts[size_t(i)];
    // A fixed point keeps the link and node it already has.
    if (p.fixed) continue;
    double best = no_pair_yet;
    for (int l = 1; l <= nlinks; l++) {
      // A pair needs two nodes, so links with fewer are skipped along with those that are not
      // channels.
      if (!is_channel_link(ltype[size_t(l)]) || nx1[size_t(l)] <= 1) continue;
      for (int k = 1; k < nx1[size_t(l)]; k++) {
        // Nodes lie link after link in one array: with an extent of 50, node 3 of link 2 is entry
        // 103 and its partner is 104. The distance is measured to the midpoint of the pair, and
        // the pair is named by its first node.
        const size_t a = size_t(l) * size_t(node_extent) + size_t(k);
        const double mx = 0.5 * (lnx[a] + lnx[a + 1]);
        const double my = 0.5 * (lny[a] + lny[a + 1]);
        const double d = point_distance(mx - p.x, my - p.y);
        // The strict comparison keeps the first of equally near pairs. If no pair is nearer than
        // the starting value, link and node stay as they were.
        if (d < best) {
          best = d;
          p.link = l;
          p.node = k;
        }
      }
    }
    std::printf("For input %d the closest link/node pair is %lf m from link %d node %d \n \n", i, best, p.link,
                p.node);
  }
  std::printf("\n");
}

}  // namespace pluvo
