// Node section properties (trapezoids and break-point tables) and the building of the tables.
#include "channel/cross_sections.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "channel/explicit_routing.hpp"
#include "common/console.hpp"
#include "common/error_state.hpp"

namespace pluvo {

namespace {

// Depths and areas between this value and 0 are rounding left over from the routing arithmetic and
// are taken as dry; anything further below 0 stops the run with the node and link named.
constexpr double negative_tolerance = -0.0001;
// Bounds the wet intervals of one section at one water level: find_wet_intervals stops the run
// when a fiftieth would open, before writing it to its arrays.
constexpr int max_intervals = 50;
// sizes_fit applies this limit to fixed links; an erodible link is held only to the row count its
// arrays were sized for.
constexpr int max_num_interp_allowed = 30000;

// Raises v to thirds/3, so 2 gives the 2/3 power of Manning's formula and 5 the 5/3 power used
// below a table's first step. v must not be negative, since pow with a fractional exponent then
// yields NaN; callers deal with dry nodes first.
double third_power(double v, double thirds) { return std::pow(v, thirds / 3.0); }

// Trapezoid, water surface to properties. False after a stop.
bool trapezoid_forward(channel_state& ch, int link, int node) {
  const int k = chan_key(ch, link, node);
  // Bottom width and side slope are looked up under the link's ldex entry, while depth, area and
  // conveyance use the link number itself. Mixing the two keys would read another link's shape.
  const int s_key = chan_key(ch, ch.ldex[link], node);
  const double b = ch.bottom[s_key];
  const double s = ch.sslope[s_key];
  const double d = ch.yp[k] - ch.bel[k];
  if (d < negative_tolerance) {
    stop_run("In the channel section properties (trapezoid):\nprogram stopped for negative depth, node %d, link %d\n", node,
             link);
    return false;
  }
  // Also takes the slightly negative depths the tolerance lets through, which keeps the division
  // by the wetted perimeter below away from a dry section.
  if (d <= 0.0) {
    ch.area[k] = ch.conv[k] = 0.0;
    return true;
  }
  const double root = std::sqrt(1.0 + s * s);
  const double p = b + 2.0 * d * root;
  const double a = (b + s * d) * d;
  ch.area[k] = a;
  // Conveyance is A R^(2/3) / n with R = a / p. For b = 2, s = 1 and d = 1 the area is 3, the
  // perimeter 2 + 2 x 1.414 = 4.828 and R about 0.621.
  ch.conv[k] = third_power(a / p, 2.0) * a * ch.inv_mannings_n[link];
  return true;
}

// Trapezoid, area to depth. False after a stop.
bool trapezoid_inverse(channel_state& ch, int link, int node) {
  const int k = chan_key(ch, link, node);
  const int s_key = chan_key(ch, ch.ldex[link], node);
  const double b = ch.bottom[s_key];
  const double s = ch.sslope[s_key];
  double a = ch.area[k];
  if (a < 0.0) {
    // A negative area inside the tolerance is written back as 0, so later readers of the area
    // never meet the rounding residue.
    if (a <= negative_tolerance) {
      stop_run("In the channel section properties (trapezoid):\nprogram stopped for negative area, node %d, link %d\n", node,
               link);
      return false;
    }
    a = ch.area[k] = 0.0;
  }
  double d = 0.0;
  if (a != 0.0) {
    // The root of s d^2 + b d - A written without the difference of near-equal terms: exact
    // for a rectangle (s = 0, d = A/b) and free of cancellation for gentle side slopes.
    const double denom = std::sqrt(4.0 * s * a + b * b) + b;
    // Written as a negated comparison so that a NaN from a bad slope or width stops the run too,
    // not only a zero width with vertical sides.
    if (!(denom > 0.0)) {
      stop_run("In the channel section properties (trapezoid):\nprogram stopped for a section without width, node %d, "
               "link %d\n",
               node, link);
      return false;
    }
    // With b = 2, s = 1 and a = 3 the root is sqrt(12 + 4) = 4, denom is 6 and d = 1, the depth
    // from which trapezoid_forward gets the area 3.
    d = 2.0 * a / denom;
    if (d > negative_tolerance && d < 0.0) d = 0.0;
  }
  ch.chan_depth[k] = d;
  ch.yp[k] = ch.bel[k] + d;
  if (d > 0.0) {
    const double p = b + 2.0 * d * std::sqrt(1.0 + s * s);
    ch.conv[k] = a * third_power(a / p, 2.0) * ch.inv_mannings_n[link];
  } else {
    ch.conv[k] = 0.0;
  }
  return true;
}

// Break-point table, water surface to area and conveyance. Row i of a table holds the properties
// at depth i x h; between rows they are linear, below row 1 they follow a power of depth, and
// above the last row they are extrapolated with exceeded set. False after a stop.
bool breakpoint_forward(channel_state& ch, int link, int node, bool& exceeded) {
  const int k = chan_key(ch, link, node);
  const double d = ch.yp[k] - ch.bel[k];
  if (d < negative_tolerance) {
    stop_run("In the channel section properties (break-point depth):\nprogram stopped for negative depth, node %d, link %d\n", node,
             link);
    return false;
  }
  // The table number is checked before the dry test, so a node without a usable table stops the
  // run even when it holds no water.
  const int t = ch.table_num[k];
  if (t > ch.num_xsec_tables) {
    stop_run("Error in section node %d link %d: Request for table beyond max. table number.\n", node, link);
    return false;
  }
  if (t < 1) {
    stop_run("Error in section node %d link %d: No table specified for node\n", node, link);
    return false;
  }
  if (d <= 0.0) {
    ch.area[k] = ch.conv[k] = 0.0;
    return true;
  }
  const double h = ch.ht_spc[t];
  const int n = ch.numhts[t];
  auto at = [&](const std::vector<double>& x, int i) { return x[xsec_key(ch, t, i)]; };
  // Below the first row both area and conveyance scale with (d/h)^(5/3), reaching row 1 exactly at
  // d = h. At half a step, for instance, they are 0.5^(5/3), about 0.315, of row 1.
  if (d < h) {
    const double r = third_power(d, 5.0) / third_power(h, 5.0);
    ch.area[k] = at(ch.xarea, 1) * r;
    ch.conv[k] = at(ch.xk, 1) * r;
  } else if (d > n * h) {
    // Water above the table continues the slope of the last interval instead of stopping the run;
    // the flag lets the caller know that the table was too low.
    exceeded = true;
    const double w = (d - n * h) / h;
    ch.area[k] = at(ch.xarea, n) + (at(ch.xarea, n) - at(ch.xarea, n - 1)) * w;
    ch.conv[k] = at(ch.xk, n) + (at(ch.xk, n) - at(ch.xk, n - 1)) * w;
  } else {
    // The cap matters when d equals n x h. With h = 0.5, n = 4 and d = 2.0 the quotient is 4, and
    // row 5 would be read; capped at 3, w becomes 1 and the result is row 4 itself.
    const int i = std::min(static_cast<int>(d / h), n - 1);
    const double w = (d - i * h) / h;
    ch.area[k] = at(ch.xarea, i) + (at(ch.xarea, i + 1) - at(ch.xarea, i)) * w;
    ch.conv[k] = at(ch.xk, i) + (at(ch.xk, i + 1) - at(ch.xk, i)) * w;
  }
  return true;
}

// Break-point table, area to depth, water surface and conveyance, the reverse of
// breakpoint_forward over the same three ranges. The two must use matching formulas, or a node
// would change its depth each time it is converted there and back. False after a stop.
bool breakpoint_inverse(channel_state& ch, int link, int node, bool& exceeded) {
  const int k = chan_key(ch, link, node);
  const double a = ch.area[k];
  if (a < negative_tolerance) {
    stop_run("In the channel section properties (break-point area):\nprogram stopped for negative area, node %d, link %d\n", node,
             link);
    return false;
  }
  const int t = ch.table_num[k];
  if (t > ch.num_xsec_tables) {
    // The set-up's forward pass stops the run on such a node; here it has no table to read,
    // so it keeps what it holds.
    std::fputs("Error in section: Request for table beyond max. table number.\n", stderr);
    return true;
  }
  if (t < 1) return true;  // no table to read: the node keeps what it holds
  if (a <= 0.0) {
    ch.yp[k] = ch.bel[k];
    ch.conv[k] = 0.0;
    ch.chan_depth[k] = 0.0;
    return true;
  }
  const double h = ch.ht_spc[t];
  const int n = ch.numhts[t];
  auto at = [&](const std::vector<double>& x, int i) { return x[xsec_key(ch, t, i)]; };
  double d = 0.0;
  if (a < at(ch.xarea, 1)) {
    // The exponent 0.6 is 3/5, the inverse of the 5/3 power that breakpoint_forward uses below the
    // first row.
    d = h * std::pow(a / at(ch.xarea, 1), 0.6);
    ch.conv[k] = at(ch.xk, 1) * third_power(d, 5.0) / third_power(h, 5.0);
  } else if (a > at(ch.xarea, n)) {
    exceeded = true;
    d = n * h + (a - at(ch.xarea, n)) * h / (at(ch.xarea, n) - at(ch.xarea, n - 1));
    ch.conv[k] = at(ch.xk, n) + (at(ch.xk, n) - at(ch.xk, n - 1)) * (d - n * h) / h;
  } else {
    // The search below uses half-open intervals, so an area equal to the last row matches none of
    // them. This default then applies: with n = 4 it gives 3h plus one full step, 4h.
    int step = n - 1;
    for (int i = 1; i <= n - 1; ++i) {
      if (at(ch.xarea, i) <= a && a < at(ch.xarea, i + 1)) {
        step = i;
        break;
      }
    }
    d = step * h + (a - at(ch.xarea, step)) * h / (at(ch.xarea, step + 1) - at(ch.xarea, step));
    ch.conv[k] = at(ch.xk, step) + (at(ch.xk, step + 1) - at(ch.xk, step)) * (d - step * h) / h;
  }
  ch.chan_depth[k] = d;
  ch.yp[k] = ch.bel[k] + d;
  return true;
}

// Area, top width and wetted perimeter of a polyline (pairs 0..M-1 here) under the water
// surface eta. False after a stop: a jagged section, or with check_flat an entering segment
// that lies flat at the water surface.
struct row_properties {
  double area = 0.0;
  double top_width = 0.0;
  double perimeter = 0.0;
};

}  // namespace

// Walks the polyline from left to right and records each stretch lying under the level eta: an
// interval opens at the first point at or below eta and closes at the next point at or above it,
// with the waterline x found on the crossed segment. False after a stop, and out.count is then not
// set.
bool find_wet_intervals(const double* x, const double* y, int m, double eta, int link, bool check_flat,
                        bool lead_newlines, wet_intervals& out) {
  int* starts = out.start;
  int* ends = out.end;
  double* left = out.left;
  double* right = out.right;
  int count = 0;
  bool in_water = false;
  int opener = -1;
  auto open = [&](int s, double xl, int by) -> bool {
    if (count + 1 >= max_intervals) {
      stop_run(lead_newlines ? "\n\n%s%d%s" : "%s%d%s",
               "There is a serious problem with a channel cross-section in\nlink ", link,
               ".  The cross-section interpolation routine has found\n"
               "that this cross-section is very jagged, with over 50 'islands'\n"
               "for certain depths.  Calculating cross-section properties in\n"
               "this case is very dubious.  Check your cross section, smooth\n"
               "it if necessary and try again.\n");
      return false;
    }
    // Together with ends this gives the point indices of the interval's outer segments, while left
    // and right hold where the water surface meets them. wet_row depends on that pairing.
    starts[count] = s;
    left[count] = xl;
    // Matters for point 0, which can be opened before the loop reaches it. If its height equals
    // eta, it would otherwise close its own interval at once and read the point before the first.
    opener = by;
    in_water = true;
    return true;
  };
  if (eta >= y[0] && !open(0, x[0], 0)) return false;
  for (int i = 0; i < m; ++i) {
    if (!in_water) {
      if (eta >= y[i]) {
        const int s = i > 0 ? i - 1 : 0;
        double xl = x[0];
        if (i > 0) {
          // Both points then lie exactly at eta, and the crossing formula would divide by zero.
          // Sections given by the user stop here (check_flat); polylines of erodible links go on,
          // with the interval starting at the earlier point.
          if (y[i] == y[i - 1]) {
            if (check_flat) {
              stop_run("Error in your channel (%d). Each Z values must be different from it's "
                       "neighbor\n",
                       link);
              wait_for_key_on_exit();
              return false;
            }
            xl = x[i - 1];
          } else {
            xl = x[i - 1] + (eta - y[i - 1]) * (x[i] - x[i - 1]) / (y[i] - y[i - 1]);
          }
        }
        if (!open(s, xl, i)) return false;
      }
    } else if (i != opener && y[i] >= eta) {
      ends[count] = i;
      // A segment lying flat at the surface holds no water: the interval ends where it begins.
      right[count] = y[i] == y[i - 1] ? x[i - 1]
                                      : x[i - 1] + (eta - y[i - 1]) * (x[i] - x[i - 1]) /
                                                       (y[i] - y[i - 1]);
      ++count;
      in_water = false;
    }
  }
  // Water still open at the last point ends there, since the polyline has no further bank to
  // cross.
  if (in_water) {
    ends[count] = m - 1;
    right[count] = x[m - 1];
    ++count;
  }
  out.count = count;
  return true;
}

namespace {

// Sums width, perimeter and area over the wet intervals at one level. For points (0,1), (1,0),
// (2,1) and eta = 0.5 the interval runs from x = 0.5 to 1.5; its two triangles of 0.125 each give
// an area of 0.25 and a top width of 1. out is written only on success.
bool wet_row(const double* x, const double* y, int m, double eta, int link, bool check_flat,
             bool lead_newlines, row_properties& out) {
  wet_intervals w;
  if (!find_wet_intervals(x, y, m, eta, link, check_flat, lead_newlines, w)) return false;
  const int count = w.count;
  const int* starts = w.start;
  const int* ends = w.end;
  const double* left = w.left;
  const double* right = w.right;
  auto length = [](double dx, double dy) { return std::sqrt(dy * dy + dx * dx); };
  row_properties r;
  for (int v = 0; v < count; ++v) {
    r.top_width += right[v] - left[v];
    const int s = starts[v];
    const int e = ends[v];
    const double xl = left[v];
    const double xr = right[v];
    r.perimeter += length(x[s + 1] - xl, eta - y[s + 1]);
    r.area += (x[s + 1] - xl) * 0.5 * (eta - y[s + 1]);
    // Only segments strictly inside the interval are trapezoids. When a single point lies under
    // water, s + 2 is already greater than e - 1 and the loop does not run.
    for (int p = s + 2; p <= e - 1; ++p) {
      r.perimeter += length(x[p] - x[p - 1], y[p] - y[p - 1]);
      r.area += ((eta - y[p]) + (eta - y[p - 1])) * (x[p] - x[p - 1]) * 0.5;
    }
    r.perimeter += length(xr - x[e - 1], eta - y[e - 1]);
    r.area += (xr - x[e - 1]) * 0.5 * (eta - y[e - 1]);
  }
  out = r;
  return true;
}

// Rows 1..N of table t from a polyline; h already stored.
bool build_rows(channel_state& ch, int t, const double* x, const double* y, int m, double ymin,
                double inv_n, int link, bool check_flat, bool lead_newlines, int chan_mesh_on) {
  const int n = ch.numhts[t];
  const double h = ch.ht_spc[t];
  // Row 0 is never written. It keeps the zeros from size_xsec_tables, which lookups and slopes
  // rely on when a table has a single step.
  for (int i = 1; i <= n; ++i) {
    row_properties r;
    if (!wet_row(x, y, m, ymin + i * h, link, check_flat, lead_newlines, r)) return false;
    const int k = xsec_key(ch, t, i);
    ch.xarea[k] = r.area;
    ch.xtw[k] = r.top_width;
    ch.xp[k] = r.perimeter;
    // The roughness is built into the stored conveyance, so a changed Manning's n takes effect
    // only after the rows are built again.
    ch.xk[k] = r.perimeter > 0.0 ? third_power(r.area / r.perimeter, 2.0) * r.area * inv_n : 0.0;
  }
  // These two properties are derived from the rows above, so all rows must be complete first. With
  // chan_mesh_on at 0 they keep their earlier values.
  if (chan_mesh_on) {
    auto at = [&](const std::vector<double>& v, int i) { return v[xsec_key(ch, t, i)]; };
    ch.xi1[xsec_key(ch, t, 1)] = h * h * at(ch.xtw, 1) * 0.5;
    for (int i = 2; i <= n; ++i) {
      double sum = 0.0;
      // First moment of the area about the water surface, each strip weighted by its distance
      // below row i. For i = 3 it is xtw(1) x h x 2h + xtw(2) x h x h; row i itself would have no
      // distance and is left out.
      for (int k = 1; k <= i - 1; ++k) sum += at(ch.xtw, k) * h * ((i - k) * h);
      ch.xi1[xsec_key(ch, t, i)] = sum;
    }
    auto slope = [&](int i) {  // difference between steps i-1 and i
      return (at(ch.xk, i) - at(ch.xk, i - 1)) / (at(ch.xarea, i) - at(ch.xarea, i - 1));
    };
    if (n == 1) {
      ch.xdkda[xsec_key(ch, t, 1)] = slope(1);
    } else {
      // The change of conveyance with area is one-sided at the first and last row, and the mean of
      // the two neighbouring slopes in between. It divides by the area difference of adjacent
      // rows, so area must grow from row to row.
      ch.xdkda[xsec_key(ch, t, 1)] = slope(2);
      ch.xdkda[xsec_key(ch, t, n)] = slope(n);
      for (int i = 2; i <= n - 1; ++i)
        ch.xdkda[xsec_key(ch, t, i)] = 0.5 * (slope(i) + slope(i + 1));
    }
  }
  return true;
}

// A table number past the allocated tables would write outside them.
bool table_in_range(const channel_state& ch, int t, int link) {
  // Tables are numbered from 1. Callers test the highest number a link will use before they write
  // any of its entries.
  if (t >= 1 && t <= ch.num_xsec_tables) return true;
  stop_run("Error: link %d needs cross-section table %d but only %d tables exist.\n", link, t,
           ch.num_xsec_tables);
  return false;
}

// Value of property v of table t at depth d, linear below the first step.
double table_value(const channel_state& ch, const std::vector<double>& v, int t, int n, double d) {
  const double hs = ch.ht_spc[t];
  auto at = [&](int i) { return v[xsec_key(ch, t, i)]; };
  if (d < hs) return d / hs * at(1);
  if (d <= n * hs) {
    const int k = std::min(static_cast<int>(d / hs), n - 1);
    return at(k) + (at(k + 1) - at(k)) * (d - k * hs) / hs;
  }
  // Depths past the last row extend the last interval. This happens while interpolating between
  // sections, where a table with the larger step reaches deeper than one with the smaller step.
  return at(n - 1) + (at(n) - at(n - 1)) * (d - (n - 1) * hs) / hs;
}

// Where the polyline of a node of an erodible link starts in the polyline arrays.
size_t polyline_base(const channel_state& ch, int link, int node) {
  // Pairs are counted from 1, hence max_npairs + 1 places per node and callers adding p to the
  // base. With a node extent of 10 and 8 pairs, link index 1 and node 2 start at (10 + 2) x 9 =
  // 108, and the pairs sit at 109 to 116.
  return (static_cast<size_t>(ch.bplink[link]) * ch.chan_node_extent + node) * (ch.max_npairs + 1);
}

}  // namespace

// Allocates and zeroes the tables and polylines, one place larger in each one-based direction. The
// counts and extents in ch must be final beforehand, and calling it again discards tables already
// built.
void size_xsec_tables(channel_state& ch) {
  const size_t tables = static_cast<size_t>(ch.num_xsec_tables) + 1;
  const size_t rows = tables * static_cast<size_t>(ch.max_num_interp + 1);
  ch.numhts.assign(tables, 0);
  ch.numpairs.assign(tables, 0);
  ch.ht_spc.assign(tables, 0.0);
  for (auto* v : {&ch.xarea, &ch.xtw, &ch.xp, &ch.xk, &ch.xi1, &ch.xdkda}) v->assign(rows, 0.0);
  const size_t polylines = static_cast<size_t>(ch.num_erodible_bp_links + 1) *
                           static_cast<size_t>(ch.chan_node_extent) *
                           static_cast<size_t>(ch.max_npairs + 1);
  ch.xbp_lnn.assign(polylines, 0.0);
  ch.ybp_lnn.assign(polylines, 0.0);
}

// Surface width as the change of area with depth, so it agrees with the areas of
// breakpoint_forward. Below the first table row it reads the node's stored area, which must
// therefore belong to the present water surface. Links of other types and nodes without a usable
// table of two or more rows give 0.
double node_surface_width(const channel_state& ch, int link, int node) {
  const int k = chan_key(ch, link, node);
  const double d = std::max(ch.yp[k] - ch.bel[k], 0.0);
  if (ch.ltype[link] & ltype_trapezoid) {
    const int s_key = chan_key(ch, ch.ldex[link], node);
    return ch.bottom[s_key] + 2.0 * ch.sslope[s_key] * d;
  }
  const int t = ch.table_num[k];
  if (!(ch.ltype[link] & ltype_breakpoint) || t < 1 || t > ch.num_xsec_tables) return 0.0;
  const double h = ch.ht_spc[t];
  const int n = ch.numhts[t];
  auto at = [&](int i) { return ch.xarea[xsec_key(ch, t, i)]; };
  if (!(h > 0.0) || n < 2) return 0.0;
  // Below the first step the area grows as the depth to the power 5/3.
  if (d < h) return d > 0.0 ? (5.0 / 3.0) * ch.area[k] / d : 0.0;
  // Above the table the cap keeps the last interval, the same slope by which the area is
  // extrapolated there.
  const int i = std::min(static_cast<int>(d / h), n - 1);
  return (at(i + 1) - at(i)) / h;
}

// Mode 2 goes from the water surface (yp) to area and conveyance, mode 1 from area to depth and
// water surface; any other mode does nothing. Links that are neither trapezoid nor break-point are
// left unchanged and count as success.
bool ex_section_node(channel_state& ch, int mode, int link, int node, int32_t& table_exceeded) {
  if (mode != 1 && mode != 2) return true;
  const int type = ch.ltype[link];
  bool exceeded = false;
  bool ok = true;
  if (type & ltype_trapezoid) {
    ok = mode == 2 ? trapezoid_forward(ch, link, node) : trapezoid_inverse(ch, link, node);
  } else if (type & ltype_breakpoint) {
    ok = mode == 2 ? breakpoint_forward(ch, link, node, exceeded)
                   : breakpoint_inverse(ch, link, node, exceeded);
  }
  // The flag is only ever raised here, so it gathers over many nodes; clearing it is up to the
  // caller.
  if (exceeded) table_exceeded = 1;
  return ok;
}

// Applies ex_section_node to every node of the channel links and ends at the first stop. Nodes
// after that one keep their old values, and the caller learns of the stop only through the run's
// error state.
void ex_section(channel_state& ch, int mode, int32_t& table_exceeded) {
  if (mode != 1 && mode != 2) return;
  bool ok = true;
  for (int link = 1; link <= ch.nlinks && ok; ++link) {
    if (!is_channel_link(ch.ltype[link])) continue;
    for (int node = 1; node <= ch.nx[link] && ok; ++node)
      ok = ex_section_node(ch, mode, link, node, table_exceeded);
  }
}

// Builds a node's table from its stored polyline. The number of rows stays fixed while the step h
// follows the polyline's present height range, so the table has to be built again whenever the
// polyline changes. False after a stop.
bool xsec_properties_table(channel_state& ch, int chan_mesh_on, int link, int node) {
  const int t = ch.table_num[chan_key(ch, link, node)];
  if (t < 1 || t > ch.num_xsec_tables || ch.numpairs[t] < 3) {
    stop_run("\n Your breakpoint channel cross section table is invalid for link %d \n"
             "Check your cross section\n",
             link);
    return false;
  }
  const int m = ch.numpairs[t];
  const size_t base = polyline_base(ch, link, node);
  // The stored pairs start at 1, whereas the row builder counts from 0; the shift by one joins the
  // two.
  const double* x = &ch.xbp_lnn[base + 1];
  const double* y = &ch.ybp_lnn[base + 1];
  const double ymax = *std::max_element(y, y + m);
  const double ymin = *std::min_element(y, y + m);
  ch.ht_spc[t] = (ymax - ymin) / ch.numhts[t];
  return build_rows(ch, t, x, y, m, ymin, ch.inv_mannings_n[link], link, false, false,
                    chan_mesh_on);
}

namespace {

// The pairs and interpolation points every table of a link shares.
struct section_sizes {
  int npairs;
  int nhts;
};

// Two sections of unequal sizes share the smaller count of pairs and the greater of steps.
section_sizes two_section_sizes(const breakpoint_link& bp) {
  const int link = bp.link;
  const breakpoint_section& first = bp.sections.front();
  const breakpoint_section& last = bp.sections.back();
  section_sizes sizes{static_cast<int>(first.x.size()), first.num_interp};
  const int p1 = static_cast<int>(first.x.size());
  const int p2 = static_cast<int>(last.x.size());
  if (p1 != p2) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "\n\nWARNING!!!! When using two break-point cross-sections the number of pairs "
                  "\n            must be equal, which they are not for link %d.\n\n",
                  link);
    std::fputs(text, stdout);
    note_console_warning("Break-point links of two sections with unequal pairs, the longer cut", text);
    if (p1 > p2)
      std::printf("  ---> Disregarding the last %d pairs of the first cross-section. <---\n\n",
                  p1 - p2);
    else
      std::printf("  ---> Disregarding the last %d pairs of the second cross-section. <---\n\n",
                  p2 - p1);
    // Nothing is removed from the sections themselves: later steps read just the first npairs
    // pairs. With 9 and 7 pairs both use 7, and the last two of the first section have no effect.
    sizes.npairs = std::min(p1, p2);
  }
  if (first.num_interp != last.num_interp) {
    std::printf("\nUsing the greater of the two number of interpolation points \nfor both "
                "cross-section in link %d.\n",
                link);
    sizes.nhts = std::max(first.num_interp, last.num_interp);
  }
  return sizes;
}

void set_table_sizes(channel_state& ch, int t, section_sizes sizes) {
  ch.numhts[t] = sizes.nhts;
  ch.numpairs[t] = sizes.npairs;
}

// Gives the link's nodes their table numbers from t0 on and raises table_counter to the last;
// false after a stop. An erodible link's nodes have a table each; otherwise the nodes up to the
// first section share its table, those past the last share the last's, and each node between
// has its own, interpolated later.
bool number_link_tables(channel_state& ch, int& table_counter, const breakpoint_link& bp, int t0,
                        section_sizes sizes) {
  const int link = bp.link;
  if (bp.ltype & ltype_erodible) {
    // The counter moves to the link's last table so that the next link starts after it; checking
    // that one number covers all the tables of the link.
    table_counter = t0 + bp.nodes - 1;
    if (!table_in_range(ch, table_counter, link)) return false;
    for (int j = 1; j <= bp.nodes; ++j) {
      ch.table_num[chan_key(ch, link, j)] = t0 + j - 1;
      set_table_sizes(ch, t0 + j - 1, sizes);
    }
    return true;
  }
  if (bp.sections.size() == 1) {
    if (!table_in_range(ch, t0, link)) return false;
    for (int j = 1; j <= bp.nodes; ++j) ch.table_num[chan_key(ch, link, j)] = t0;
    set_table_sizes(ch, t0, sizes);
    return true;
  }
  const int f_node = bp.sections.front().node;
  const int l_node = bp.sections.back().node;
  const int last_table = t0 + std::max(l_node - f_node, 0);
  if (!table_in_range(ch, last_table, link)) return false;
  // With sections at nodes 3 and 6 of 8 and t0 = 5, nodes 1 to 3 take table 5, node 4 takes 6,
  // node 5 takes 7, and nodes 6 to 8 take table 8.
  for (int j = 1; j <= bp.nodes; ++j) {
    int t = t0;
    if (j > f_node && j <= l_node) t = t0 + (j - f_node);
    if (j > l_node) t = last_table;
    ch.table_num[chan_key(ch, link, j)] = t;
  }
  table_counter = last_table;
  for (int t = t0; t <= last_table; ++t) set_table_sizes(ch, t, sizes);
  return true;
}

// The sizes against the allowed range and the arrays sized from the file; false after a stop.
bool sizes_fit(const channel_state& ch, const breakpoint_link& bp, section_sizes sizes) {
  const int link = bp.link;
  const int nhts = sizes.nhts;
  const int npairs = sizes.npairs;
  if (!(bp.ltype & ltype_erodible) && (nhts < 1 || nhts > max_num_interp_allowed)) {
    // The sections share one N, so the first defined section is the one named.
    stop_run("\n\nError: The number of interpolation points [%d] for table %d in link %d is "
             "invalid. (Range is 1-30000.) \n",
             nhts, 1, link);
    return false;
  }
  // The table and polyline arrays were sized from the file's largest values.
  bool fits = nhts >= 1 && nhts <= ch.max_num_interp && npairs >= 2 && npairs <= ch.max_npairs;
  for (const breakpoint_section& sec : bp.sections)
    fits = fits && sec.node >= 1 && sec.node <= bp.nodes && bp.nodes < ch.chan_node_extent &&
           static_cast<int>(sec.x.size()) >= npairs && static_cast<int>(sec.y.size()) >= npairs;
  if (!fits) {
    stop_run("Error: the cross sections of link %d do not fit the sizes read for the file.\n",
             link);
    return false;
  }
  return true;
}

// Each defined section of an erodible link, resampled at m equally spaced stations, becomes the
// polyline of its node.
void resample_section_polylines(channel_state& ch, const breakpoint_link& bp, int m) {
  for (const breakpoint_section& sec : bp.sections) {
    // Resampling gives pair p the same relative position across every section, which the
    // pair-by-pair interpolation between nodes needs. Corners that fall between two stations are
    // cut off.
    const double xmin = *std::min_element(sec.x.begin(), sec.x.begin() + m);
    const double xmax = *std::max_element(sec.x.begin(), sec.x.begin() + m);
    const double dx = m > 1 ? (xmax - xmin) / (m - 1) : 0.0;
    const size_t base = polyline_base(ch, bp.link, sec.node);
    for (int p = 1; p <= m; ++p) {
      const double xp = xmin + (p - 1) * dx;
      // q becomes the first pair at or beyond the station, so the station lies between q - 1 and
      // q. For x = 0, 1, 4 and three stations, the middle one at 2 gives q = 2 and takes a third
      // of the way from y[1] to y[2].
      int q = 0;
      while (q < m - 1 && sec.x[q] < xp) ++q;
      double yp = sec.y[q];
      // The last station takes the last pair's height directly, so rounding in xp cannot shift the
      // end of the section.
      if (p == m) {
        yp = sec.y[m - 1];
      } else if (p > 1 && q > 0 && sec.x[q] != sec.x[q - 1]) {
        yp = sec.y[q - 1] + (xp - sec.x[q - 1]) * (sec.y[q] - sec.y[q - 1]) /
                                (sec.x[q] - sec.x[q - 1]);
      }
      ch.xbp_lnn[base + p] = xp;
      ch.ybp_lnn[base + p] = yp;
    }
  }
}

// The other nodes of an erodible link: outside the sections a copy of the nearest end's
// polyline, between two sections the pairs interpolated by node index.
void interpolate_node_polylines(channel_state& ch, const breakpoint_link& bp, int m) {
  const int link = bp.link;
  const int nsec = static_cast<int>(bp.sections.size());
  const int f_node = bp.sections.front().node;
  const int l_node = bp.sections.back().node;
  for (int j = 1; j <= bp.nodes; ++j) {
    // The search expects the sections in ascending node order: below ends as the last one at or
    // before j, above as the first one at or after it.
    int below = 0;  // index of the nearest defined section at or below j
    int above = -1;
    for (int s = 0; s < nsec; ++s) {
      if (bp.sections[s].node <= j) below = s;
      if (above < 0 && bp.sections[s].node >= j) above = s;
    }
    const size_t base = polyline_base(ch, link, j);
    if (j <= f_node || j >= l_node || bp.sections[below].node == j) {
      const int src = j <= f_node ? 0 : (j >= l_node ? nsec - 1 : below);
      // A node with its own section already holds its resampled polyline. Leaving it alone also
      // keeps the sources unchanged while the other nodes are filled from them.
      if (bp.sections[src].node == j) continue;
      const size_t from = polyline_base(ch, link, bp.sections[src].node);
      for (int p = 1; p <= m; ++p) {
        ch.xbp_lnn[base + p] = ch.xbp_lnn[from + p];
        ch.ybp_lnn[base + p] = ch.ybp_lnn[from + p];
      }
      continue;
    }
    const int a = bp.sections[below].node;
    const int b = bp.sections[above].node;
    const size_t fa = polyline_base(ch, link, a);
    const size_t fb = polyline_base(ch, link, b);
    // w is the weight of the lower section a. For a = 2, b = 6 and j = 3 it is (-3) / (-4) = 0.75,
    // so the nearer section counts more.
    const double w = static_cast<double>(j - b) / (a - b);
    for (int p = 1; p <= m; ++p) {
      ch.xbp_lnn[base + p] = ch.xbp_lnn[fb + p] + (ch.xbp_lnn[fa + p] - ch.xbp_lnn[fb + p]) * w;
      ch.ybp_lnn[base + p] = ch.ybp_lnn[fb + p] + (ch.ybp_lnn[fa + p] - ch.ybp_lnn[fb + p]) * w;
    }
  }
}

// The tables of a fixed link's defined sections, from their own pairs; false after a stop.
bool defined_section_tables(channel_state& ch, const breakpoint_link& bp, section_sizes sizes,
                            int chan_mesh_on, const std::string& input_file) {
  const int link = bp.link;
  const int nhts = sizes.nhts;
  const int m = sizes.npairs;
  const double inv_n = 1.0 / bp.mannings_n;
  for (int s = 0; s < static_cast<int>(bp.sections.size()); ++s) {
    const breakpoint_section& sec = bp.sections[s];
    const int t = ch.table_num[chan_key(ch, link, sec.node)];
    const double ymax = *std::max_element(sec.y.begin(), sec.y.begin() + m);
    const double ymin = *std::min_element(sec.y.begin(), sec.y.begin() + m);
    const double h = (ymax - ymin) / nhts;
    ch.ht_spc[t] = h;
    // A section 3 high with 2 interpolation points has a step of 1.5 and is refused. Unlike the
    // other checks, this one reports through set_error with code 200 and the input file; the table
    // named in the message is the section's order within the link.
    if (h < 0.0001 || h > 1.0) {
      std::printf("\n\nError: The interpolation distance [%6.5lf] produced by the number of "
                  "interpolation points [%d]\nfor table %d in link %d is invalid. (Range is "
                  "0.0001 to 1.0)\n",
                  h, nhts, s + 1, link);
      set_error(200, "", input_file);
      return false;
    }
    if (!build_rows(ch, t, sec.x.data(), sec.y.data(), m, ymin, inv_n, link, true, true,
                    chan_mesh_on))
      return false;
  }
  return true;
}

// The nodes between a fixed link's two sections: each row of their tables interpolated by node
// index between the two sections' values at that row's depth.
void interpolate_between_sections(channel_state& ch, const breakpoint_link& bp, int nhts,
                                  int chan_mesh_on) {
  const int link = bp.link;
  const int a = bp.sections.front().node;
  const int b = bp.sections.back().node;
  // Sections at the same or adjacent nodes leave no node between them, and this also keeps b - a
  // from being 0 in the divisions below.
  if (bp.sections.size() < 2 || b - a <= 1) return;
  const int ta = ch.table_num[chan_key(ch, link, a)];
  const int tb = ch.table_num[chan_key(ch, link, b)];
  std::vector<std::vector<double>*> props = {&ch.xarea, &ch.xtw, &ch.xp, &ch.xk};
  if (chan_mesh_on) {
    props.push_back(&ch.xi1);
    props.push_back(&ch.xdkda);
  }
  for (int j = a + 1; j < b; ++j) {
    const int t = ch.table_num[chan_key(ch, link, j)];
    // The step is interpolated as well, so row i of each table lies at a different depth. With
    // steps 0.1 at node 1 and 0.2 at node 5, node 3 gets 0.15, and its row 10 reads both section
    // tables at depth 1.5.
    const double hj = ch.ht_spc[ta] + (j - a) * (ch.ht_spc[tb] - ch.ht_spc[ta]) / (b - a);
    ch.ht_spc[t] = hj;
    const double w = static_cast<double>(j - b) / (a - b);
    for (int i = 1; i <= nhts; ++i) {
      const double d = i * hj;
      for (std::vector<double>* v : props) {
        const double xa = table_value(ch, *v, ta, nhts, d);
        const double xb = table_value(ch, *v, tb, nhts, d);
        (*v)[xsec_key(ch, t, i)] = xb + (xa - xb) * w;
      }
    }
  }
}

}  // namespace

// Numbers and fills all tables of one break-point link. table_counter holds the last table in use
// and is carried from link to link, so links must be passed one after another with the same
// counter. Failures return early and show only in the run's error state.
void interp_breakpoint_xsecs(channel_state& ch, int& table_counter, const breakpoint_link& bp,
                             int chan_mesh_on, const std::string& input_file) {
  const int link = bp.link;
  if (bp.sections.empty()) return;
  const bool erodible = (bp.ltype & ltype_erodible) != 0;
  // The link number is tested first because bplink is indexed with it. A link refused here takes
  // no table number.
  if (link < 1 || link > ch.nlinks || bp.nodes < 1 || bp.nodes >= ch.chan_node_extent ||
      (erodible && (ch.bplink[link] < 1 || ch.bplink[link] > ch.num_erodible_bp_links))) {
    stop_run("Error: the cross sections of link %d do not fit the sizes read for the file.\n",
             link);
    return;
  }
  const int t0 = ++table_counter;
  const breakpoint_section& first = bp.sections.front();
  // An erodible link takes its first section's sizes for all nodes; sizes_fit then makes sure that
  // every other section has at least that many pairs.
  const section_sizes sizes = !erodible && bp.sections.size() > 1
                                  ? two_section_sizes(bp)
                                  : section_sizes{static_cast<int>(first.x.size()), first.num_interp};
  // Numbering comes first because it also stores the row and pair counts that the table builders
  // read from ch.
  if (!number_link_tables(ch, table_counter, bp, t0, sizes) || !sizes_fit(ch, bp, sizes)) return;
  if (erodible) {
    // Every node gets its own polyline, resampled at equal spacing, and its own table.
    resample_section_polylines(ch, bp, sizes.npairs);
    interpolate_node_polylines(ch, bp, sizes.npairs);
    // The polylines of all nodes are complete by now, as each table is computed from its node's
    // own polyline.
    for (int j = 1; j <= bp.nodes; ++j)
      if (!xsec_properties_table(ch, chan_mesh_on, link, j)) return;
    return;
  }
  // The nodes between are interpolated from the finished tables of the defined sections, so a
  // failure there must skip this step.
  if (defined_section_tables(ch, bp, sizes, chan_mesh_on, input_file))
    interpolate_between_sections(ch, bp, sizes.nhts, chan_mesh_on);
}

}  // namespace pluvo
