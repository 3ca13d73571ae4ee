// Flow through a culvert barrel for a headwater and a tailwater level: the regime from the
// barrel's length, slope and the submergence of its ends, then its inlet-control, outlet-control
// or full-barrel formula.
#include "channel/culverts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "channel/channel_routines.hpp"
#include "common/checked_file.hpp"
#include "common/console.hpp"
#include "common/error_state.hpp"

namespace pluvo {

namespace {

constexpr double gravity = 9.81;

// Lines of a failed evaluation: on the console and in the run's log; the caller stops the run.
void print_problem(const char* text) { write_log_message(log_stream(), text); }

int shape_of(int structtype) { return structtype == 3 ? 1 : structtype == 4 ? 2 : 3; }

// A round barrel's critical section in terms of the angle theta that half its surface subtends at
// the centre: depth r (1 - cos theta), area r^2 (theta - sin theta cos theta), top width d sin theta.
// In these terms the critical flow scaled by sqrt(g) d^2.5 depends on theta alone, so one table
// serves every diameter. Its variable u, the fourth root of that scaled flow, grows nearly in
// proportion to theta from the dry invert up, so the depth and area, smooth in u, are read from it
// by cubic interpolation to about 1e-12 of their values: no trigonometry in the root search's trials.
struct round_critical_table {
  static constexpr int intervals = 1024;
  static constexpr double top_angle = 0.9 * 3.14159265358979323846;  // depth 97.6 % of the rise
  struct point {
    double depth, depth_slope, area, area_slope;  // per unit diameter, and their rates in u
  };
  double top_u = 0.0, step = 0.0, per_step = 0.0;
  std::vector<point> points;
};

double scaled_critical_root(double angle) {
  const double s = std::sin(angle), a = (angle - s * std::cos(angle)) * 0.25;
  return std::sqrt(std::sqrt(a * std::sqrt(a) / std::sqrt(s)));
}

// dtheta / du at theta.
double critical_angle_rate(double angle) {
  const double s = std::sin(angle), c = std::cos(angle), a = (angle - s * c) * 0.25;
  const double q = a * std::sqrt(a) / std::sqrt(s);
  const double dq = 1.5 * std::sqrt(a) * 0.5 * s * s / std::sqrt(s) - 0.5 * q * c / s;
  return 4.0 * (q / std::sqrt(std::sqrt(q))) / dq;
}

round_critical_table make_round_critical_table() {
  round_critical_table t;
  t.top_u = scaled_critical_root(t.top_angle);
  t.step = t.top_u / t.intervals;
  t.per_step = t.intervals / t.top_u;
  t.points.resize(t.intervals + 1);
  t.points[0] = {0.0, 0.0, 0.0, 0.0};  // depth and area start as u^2 and u^3
  for (int k = 1; k <= t.intervals; k++) {
    const double u = k * t.step;
    double low = 0.0, high = t.top_angle;
    for (int i = 0; i < 200 && high - low > 1e-16; i++) {
      const double mid = 0.5 * (low + high);
      (scaled_critical_root(mid) < u ? low : high) = mid;
    }
    const double angle = 0.5 * (low + high), rate = critical_angle_rate(angle);
    const double s = std::sin(angle), c = std::cos(angle);
    t.points[size_t(k)] = {0.5 * (1.0 - c), 0.5 * s * rate, 0.25 * (angle - s * c), 0.5 * s * s * rate};
  }
  return t;
}

const round_critical_table& round_critical_points() {
  static const round_critical_table table = make_round_critical_table();
  return table;
}

// 1 / (sqrt(g) d^2.5): the scale of a round barrel's flows in the table.
double round_flow_scale(double d) { return 1.0 / (std::sqrt(gravity) * d * d * std::sqrt(d)); }

// The critical depth and its flow area for flow q in a round barrel of diameter d, scale its
// round_flow_scale. False for a flow the table does not cover (none, or a surface within 2.4 %
// of the crown).
bool round_critical_section(double d, double scale, double q, double& yc, double& area) {
  const round_critical_table& t = round_critical_points();
  const double u = std::sqrt(std::sqrt(q * scale));
  if (!(u > 0.0 && u < t.top_u)) return false;
  const double x = u * t.per_step;
  const int k = std::min(int(x), t.intervals - 1);
  const double f = x - k, g = 1.0 - f;  // the way across the interval, and the way left
  const double h0 = g * g * (1.0 + 2.0 * f), h1 = f * f * (3.0 - 2.0 * f);
  const double m0 = t.step * f * g * g, m1 = -t.step * f * f * g;
  const round_critical_table::point& p = t.points[size_t(k)];
  const round_critical_table::point& n = t.points[size_t(k) + 1];
  yc = d * (p.depth * h0 + n.depth * h1 + p.depth_slope * m0 + n.depth_slope * m1);
  area = d * d * (p.area * h0 + n.area * h1 + p.area_slope * m0 + n.area_slope * m1);
  return true;
}

// The critical depth of q in a round barrel and its flow area: from the table, else from the
// shape's routines (yc is left as it was when they fail).
void round_critical_depth_area(double d, double w, double scale, double q, double& yc, double& area) {
  if (round_critical_section(d, scale, q, yc, area)) return;
  culvert_critical_depth(1, d, w, q, yc);
  area = circular_segment_area(1, d, w, yc);
}

// culvert_energy_residual of a round barrel.
double round_energy_residual(double d, double w, double scale, double c, double h, double q) {
  double yc = 0.0, a = 0.0;
  round_critical_depth_area(d, w, scale, q, yc, a);
  // A critical depth above the head leaves no energy to drive the flow.
  return q - a * c * std::sqrt(19.62) * std::sqrt(std::max(h - yc, 0.0));
}

// Friction and exit term of a long barrel flowing at hydraulic radius r: a box's is the energy
// equation's, n^2 L / R^(4/3) + 1/2g; round and oval barrels keep the length squared their flows
// are pinned with.
double long_barrel_term(int shape, double n, double length, double r) {
  if (shape == 3) return n * n * length / std::pow(r, 4.0 / 3.0) + 0.0509683995922528;
  return n * n * length * length / std::pow(r, 4.0 / 3.0) + 0.0509683995922528;
}

double full_barrel_flow(int shape, double area, double dh, double n, double length, double r) {
  return area > 0.0 ? area * std::sqrt(dh / long_barrel_term(shape, n, length, r)) : 0.0;
}

// A barrel of rise d partly full at depth y: its flow for head difference dh.
double long_partial_flow(double d, double y, double w, int shape, double dh, double n, double length) {
  double a = 0.0, p = 0.0, t = 0.0;
  culvert_section_props(d, y, w, shape, a, p, t);
  return a > 0.0 && p > 0.0 ? full_barrel_flow(shape, a, dh, n, length, a / p) : 0.0;
}

// The loss factor K of a box barrel of hydraulic radius r under the energy equation, its flow
// A c sqrt(2g h / K): the entrance (1/c^2 = 1 + ke) and the friction 2g n^2 L / R^(4/3) over 1/c^2.
double box_loss_factor(double c, double n, double length, double r) {
  return 1.0 + 19.62 * c * c * n * n * length / std::pow(r, 4.0 / 3.0);
}

// The full section of a long barrel: a box's own area and hydraulic radius; round and oval barrels
// the circle of the rise.
void long_full_section(double d, double w, int shape, double& area, double& r) {
  if (shape == 3) {
    double p = 0.0, t = 0.0;
    culvert_section_props(d, d, w, shape, area, p, t);
    r = area / p;
    return;
  }
  area = d * 3.14159 * d * 0.25;
  r = d * 0.25;
}

struct culvert_levels {
  double zi = 0.0, zo = 0.0;  // entrance and exit inverts for the direction of flow
  double slope = 0.0;         // positive falling toward the exit
  double head = 0.0, tail = 0.0;
  double c = 0.0;             // discharge coefficient for the direction of flow
  bool forward = true;
};

// Long mild barrel: friction governs.
double long_barrel_flow(const hydraulic_structure& e, const culvert_levels& v, double d, double w, int shape,
                        double r) {
  const double dh = v.head - v.tail, hw = v.head - v.zi;
  const double n = e.rough_coeff, length = e.length;
  double full_area = 0.0, full_r = 0.0;
  long_full_section(d, w, shape, full_area, full_r);
  if (r >= 1.5) {
    if (v.tail > v.zo + d / 2.0) return full_barrel_flow(shape, full_area, dh, n, length, full_r);
    return full_barrel_flow(shape, full_area, v.head - (v.zo + d / 2.0), n, length, full_r);
  }
  const double tail_depth = v.tail - v.zo;
  // A tailwater at or above the crown fills the barrel: it flows full under the head difference.
  if (tail_depth >= d) return full_barrel_flow(shape, full_area, dh, n, length, full_r);
  double q = 0.0;
  if (tail_depth > 0.0 && tail_depth < d) q = long_partial_flow(d, (0.7 * hw + tail_depth) * 0.5, w, shape, dh, n, length);
  if (v.tail <= v.zo + 1e-6) q = long_partial_flow(d, hw * 0.5, w, shape, dh, n, length);
  return q;
}

// A round barrel's discharge coefficient under inlet control at relative head r: blended toward
// the worked-out inlet coefficient as the head rises.
double round_inlet_coefficient(double c, double ci, double r) {
  return ci >= 0.01 ? (1.0 - r / 1.5) * c + r * ci / 1.5 : c;
}

// The upper bound of the inlet-control search at head h.
double round_inlet_upper(double d, double w, double c, double h) {
  return h < d ? circular_segment_area(1, d, w, h) * c * std::sqrt(19.62) * std::sqrt(h / 3.0)
               : circular_segment_area(1, d, w, d) * c * std::sqrt(19.62) * std::sqrt(0.4 * h);
}

// The lower bound of the inlet-control search, f the energy residual at the head. A flow of
// 0.0001 m3/s already needs a critical depth of some millimetres in a small barrel, more than a
// head a centimetre or two over the invert drives, so there the search had no sign change. A
// small flow's critical depth lies far below the head (its residual is negative, of order
// q^0.75), so the bound steps down until the residual is not positive, at most to 1e-20 m3/s; it
// stays 0.0001 wherever that already brackets the root.
template <class residual>
double round_inlet_lower(const residual& f) {
  double lower = 0.0001;
  for (int step = 0; step < 8 && f(lower) > 0.0; step++) lower *= 0.01;
  return lower;
}

// The lowest head that passes water under inlet control, and the table's intervals.
constexpr double inlet_low_head = 0.01;
constexpr int inlet_intervals = 512;

// The flow at head h from a barrel's inlet-control table: cubic through the four nearest heads;
// culvert_failed_flow where one of them is a head the search could not serve.
double inlet_table_flow(const std::vector<double>& table, double d, double h) {
  const int n = int(table.size()) - 1;
  const double x = (h - inlet_low_head) / (1.5 * d - inlet_low_head) * n;
  const int k = std::clamp(int(x) - 1, 0, n - 3);
  const double s = x - k;
  const double w0 = -(s - 1.0) * (s - 2.0) * (s - 3.0) / 6.0, w1 = s * (s - 2.0) * (s - 3.0) * 0.5;
  const double w2 = -s * (s - 1.0) * (s - 3.0) * 0.5, w3 = s * (s - 1.0) * (s - 2.0) / 6.0;
  const size_t i = size_t(k);
  for (size_t j = i; j < i + 4; j++)
    if (table[j] == culvert_failed_flow) return culvert_failed_flow;
  return w0 * table[i] + w1 * table[i + 1] + w2 * table[i + 2] + w3 * table[i + 3];
}

// Short or steep barrel under inlet control with a low tailwater.
double inlet_control_flow(const hydraulic_structure& e, int element, const culvert_levels& v, double d, double w,
                          int shape, double r, bool steep, double& rise, double& area) {
  const double h = steep ? v.head - v.zi : v.head - v.zo;
  if (h < inlet_low_head) return 0.0;
  const double ci = e.inlet_coeff;
  if (shape == 3) {
    const double yc = 2.0 / 3.0 * h;
    rise = yc;
    area = yc * w;
    return std::sqrt(h - yc) * yc * w * ci * std::sqrt(19.62);
  }
  if (shape == 2) return 0.0;
  const double c = round_inlet_coefficient(v.c, ci, r);
  const double upper = round_inlet_upper(d, w, c, h);
  const std::vector<double>& table = v.forward ? e.inlet_flow_forward : e.inlet_flow_reverse;
  double q = table.empty() ? culvert_failed_flow : inlet_table_flow(table, d, h);
  if (q == culvert_failed_flow) {
    int iterations = 0;
    const double scale = round_flow_scale(d);
    const double lower =
        round_inlet_lower([&](double x) { return round_energy_residual(d, w, scale, c, h, x); });
    // A tolerance of 0.0001 m3/s is no answer for a flow of that size: it keeps to 1 % of the
    // search's upper bound there.
    q = zbrent(1, d, w, c, h, lower, upper, std::min(0.0001, 0.01 * upper), iterations);
  }
  if (q == culvert_failed_flow) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "Problem in the culvert flow root finder. Hydraulic short culvert routine \n"
                  "The flow cannot be determine in culvert number %d\n",
                  element);
    print_problem(text);
    return culvert_failed_flow;
  }
  culvert_critical_depth(1, d, w, q, rise);
  double upper_depth = 0.0;
  round_critical_depth_area(d, w, round_flow_scale(d), upper, upper_depth, area);
  return q;
}

// Short or steep barrel, or a long steep one: submerged outlet, full barrel or orifice.
double short_barrel_flow(const hydraulic_structure& e, const culvert_levels& v, double d, double w, int shape,
                         bool steep) {
  const double dh = v.head - v.tail;
  const double h = steep ? v.head - v.zi : v.head - v.zo;
  double a, r;
  if (shape == 1) {
    a = 3.1415926 * d * d / 4.0;
    r = d / 4.0;
  } else if (shape == 2) {
    a = 0.788 * w * d;
    r = 0.299 * d;
  } else {
    a = w * d;
    r = a / (2.0 * w + 2.0 * d);
  }
  const double c = v.c, n = e.rough_coeff, length = e.length;
  // A box loses to friction on any length, as the energy equation has it; round and oval barrels
  // keep their pinned forms (1 divides exactly).
  const double box_k = shape == 3 ? box_loss_factor(c, n, length, r) : 1.0;
  if (h / d >= 1.0 && v.tail - v.zo >= d) {
    const double k = shape == 3       ? box_k
                     : length > 15.0 ? 29.0 * c * c * n * n * length / std::pow(r, 4.0 / 3.0) + 1.0
                                     : 1.0;
    return a * c * std::sqrt(2.0 * gravity * dh / k);
  }
  if (h / d >= 1.5 && v.tail < v.zo + d) {
    const double inlet = std::sqrt(v.head - v.zi) * a * c * std::sqrt(19.62);
    const double outlet = std::sqrt((v.head - (v.zo + d)) * 19.62 / box_k) * a * c;
    return std::min(inlet, outlet);
  }
  return 0.0;
}

}  // namespace

void culv_flow(const std::vector<hydraulic_structure>& s, int element, double h_up, double h_dn, double& q,
               double& rise, double& area) {
  const hydraulic_structure& e = s[size_t(element)];
  if (e.length < 0.0001) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "Problem in the culvert flow.  The culvert barrel length\n"
                  "in culvert number %d is 0.0.  This is not possible. Program terminated.\n",
                  element);
    print_problem(text);
    q = culvert_failed_flow;
    return;
  }
  culvert_levels v;
  v.zi = e.upinvert;
  v.zo = culvert_exit_invert(e);
  v.slope = e.downinvert < 0.0001 ? e.slope : (e.upinvert - e.downinvert) / e.length;
  v.forward = h_up > h_dn;
  v.c = v.forward ? e.inlet_disch_coeff : e.rev_flow_disch_coeff;
  if (!v.forward) {
    std::swap(v.zi, v.zo);
    v.slope = -v.slope;
  }
  v.head = std::max(h_up, h_dn);
  v.tail = std::min(h_up, h_dn);
  const int shape = shape_of(e.structtype);
  const double w = e.size1;
  const double d = culvert_rise(e);
  rise = d;
  // A box reports its own section; the other barrels the figure their inlet coefficients are
  // worked out with.
  area = shape == 3 ? w * d : d * d * 3.14 * 0.5;
  q = 0.0;
  // Water passes only when the headwater stands above both inverts.
  if (v.zi >= v.head || v.zo >= v.head) return;
  const bool steep = v.slope > 0.01;
  const double hw = v.head - v.zi;
  const double r = (steep ? v.head - v.zi : v.head - v.zo) / d;
  double flow;
  if (e.length > 40.0 * d && v.slope < 0.01)
    flow = long_barrel_flow(e, v, d, w, shape, r);
  else if (r < 1.5 && 0.7 * hw + v.zo > v.tail)
    flow = inlet_control_flow(e, element, v, d, w, shape, r, steep, rise, area);
  else if (r < 1.5 && v.tail < v.zo + d) {
    double a = 0.0, p = 0.0, t = 0.0;
    culvert_section_props(d, v.tail - v.zo, w, shape, a, p, t);
    const double k = shape == 3 && a > 0.0 ? box_loss_factor(v.c, e.rough_coeff, e.length, a / p) : 1.0;
    flow = a * v.c * std::sqrt((v.head - v.tail) * 19.62 / k);
  } else {
    flow = short_barrel_flow(e, v, d, w, shape, steep);
  }
  if (flow == culvert_failed_flow) {
    q = culvert_failed_flow;
    return;
  }
  q = v.forward ? flow : -flow;
}

double culvert_rise(const hydraulic_structure& e) { return e.structtype == 3 ? e.size1 : e.size2; }

double culvert_exit_invert(const hydraulic_structure& e) {
  return e.downinvert < 0.0001 ? e.upinvert - e.length * e.slope : e.downinvert;
}

void culvert_section_props(double d, double y, double w, int shape, double& a, double& p, double& t) {
  a = p = t = 0.0;
  if (shape == 1) {
    if (y < 0.0) return;
    if (y >= d) {
      a = 3.1415926 * d * d / 4.0;
      p = 3.1415926 * d;
      return;
    }
    const double r = d / 2.0, angle = std::acos((r - y) / r);
    a = r * r * angle - (r - y) * r * std::sin(angle);
    p = angle * d;
    t = d * std::sin(angle);
  } else if (shape == 2) {
    if (y <= 0.0) return;
    const double f = std::min(y / d, 1.0), f2 = f * f, f3 = f2 * f, f4 = f3 * f;
    a = (0.450552317 * f2 + 0.850625935 * f - 0.0265118802 - 0.48046422 * f3) * d * w;
    const double radius = (1.1666329 * f - 0.0382820242 - 1.32389992 * f2 + 1.04200851 * f3 - 0.526837711 * f4) * d;
    p = a / radius;
    t = (3.13077957 * f + 0.656758295 - 9.66782176 * f2 + 11.9256017 * f3 - 5.88560436 * f4) * w;
  } else {
    if (y < 0.0) {
      p = w;
      t = w;
    } else if (y >= d) {
      a = d * w;
      p = 2.0 * d + 2.0 * w;
    } else {
      a = y * w;
      p = 2.0 * y + w;
      t = w;
    }
  }
}

double circular_segment_area(int shape, double d, double w, double y) {
  if (shape == 3) return std::max(w * y, 0.0);
  const double r = d / 2.0;
  // Held inside the barrel: a depth above the crown has the full section.
  const double angle = std::acos(std::clamp((r - y) / r, -1.0, 1.0));
  return r * r * angle - std::sin(angle) * (r - y) * r;
}

void culvert_critical_depth(int shape, double d, double w, double q, double& yc) {
  if (shape == 3) {
    yc = std::pow((q / w) * (q / w) / gravity, 0.3333333333333);
    return;
  }
  if (shape == 2) {
    set_error(123);
    return;
  }
  double area = 0.0;
  if (round_critical_section(d, round_flow_scale(d), q, yc, area)) return;
  // Beyond the table: Newton on z, the height of the surface below the centre line, for
  // A^1.5 T^-0.5 = q / sqrt(g), from Straub's closed form, a few per cent from the root.
  const double r = d / 2.0, target = q / std::sqrt(gravity);
  const double straub = 1.01 / std::pow(d, 0.26) * std::sqrt(std::sqrt(q * q / gravity));
  double z = r - std::clamp(straub, 0.02 * d, 0.85 * d);
  for (int iteration = 1; iteration <= 1000; iteration++) {
    const double y = r - z;
    const double a = circular_segment_area(1, d, w, y);
    const double t = d * std::sin(std::acos(std::fabs(y - r) / r));
    const double f = std::pow(a, 1.5) / std::sqrt(t) - target;
    const double dt_dz = -2.0 * z / std::sqrt(r * r - z * z);
    const double df = -1.5 * std::sqrt(a) * std::sqrt(t) - 0.5 * std::pow(a, 1.5) * std::pow(t, -1.5) * dt_dz;
    double next = z - f / df;
    if (next < -r) next = 0.001 - r;
    if (next > r) next = r - 0.001;
    const double change = std::fabs(next - z);
    z = next;
    if (change <= 1e-8) {
      yc = r - z;
      return;
    }
  }
  set_error(122);
}

double culvert_energy_residual(int shape, double d, double w, double c, double h, double q) {
  if (shape == 1) return round_energy_residual(d, w, round_flow_scale(d), c, h, q);
  double yc = 0.0;
  culvert_critical_depth(shape, d, w, q, yc);
  const double a = circular_segment_area(shape, d, w, yc);
  return q - a * c * std::sqrt(19.62) * std::sqrt(std::max(h - yc, 0.0));
}

namespace {

// Brent's method on f over [lower, upper]: culvert_failed_flow when the bounds do not bracket a
// root (bracketed false) or after 100 iterations.
template <class residual>
double brent_root(const residual& f, double lower, double upper, double tolerance, int& iterations,
                  bool& bracketed) {
  double a = lower, b = upper, cc = upper, dd = 0.0, e = 0.0;
  double fa = f(a), fb = f(b);
  iterations = 0;
  bracketed = !((fa > 0.0 && fb > 0.0) || (fa < 0.0 && fb < 0.0));
  if (!bracketed) return culvert_failed_flow;
  double fc = fb;
  for (int iter = 1; iter <= 100; iter++) {
    iterations = iter;
    if ((fb > 0.0 && fc > 0.0) || (fb < 0.0 && fc < 0.0)) {
      cc = a;
      fc = fa;
      e = dd = b - a;
    }
    if (std::fabs(fc) < std::fabs(fb)) {
      a = b;
      b = cc;
      cc = a;
      fa = fb;
      fb = fc;
      fc = fa;
    }
    const double tol1 = 6e-8 * std::fabs(b) + 0.5 * tolerance;
    const double xm = 0.5 * (cc - b);
    if (std::fabs(xm) <= tol1 || fb == 0.0) return b;
    if (std::fabs(e) >= tol1 && std::fabs(fa) > std::fabs(fb)) {
      // Inverse quadratic interpolation, or the secant when only two points are known.
      const double s = fb / fa;
      double p, q;
      if (a == cc) {
        p = 2.0 * xm * s;
        q = 1.0 - s;
      } else {
        const double qa = fa / fc, r = fb / fc;
        p = s * (2.0 * xm * qa * (qa - r) - (b - a) * (r - 1.0));
        q = (qa - 1.0) * (r - 1.0) * (s - 1.0);
      }
      if (p > 0.0) q = -q;
      p = std::fabs(p);
      const double min1 = 3.0 * xm * q - std::fabs(tol1 * q);
      const double min2 = std::fabs(e * q);
      if (2.0 * p < std::min(min1, min2)) {
        e = dd;
        dd = p / q;
      } else {
        dd = xm;
        e = dd;
      }
    } else {
      dd = xm;
      e = dd;
    }
    a = b;
    fa = fb;
    b += std::fabs(dd) > tol1 ? dd : (xm >= 0.0 ? std::fabs(tol1) : -std::fabs(tol1));
    fb = f(b);
  }
  return culvert_failed_flow;
}

}  // namespace

double zbrent(int shape, double d, double w, double c, double h, double lower, double upper, double tolerance,
              int& iterations) {
  const double scale = round_flow_scale(d);
  const auto f = [&](double q) {
    return shape == 1 ? round_energy_residual(d, w, scale, c, h, q) : culvert_energy_residual(shape, d, w, c, h, q);
  };
  bool bracketed = true;
  const double q = brent_root(f, lower, upper, tolerance, iterations, bracketed);
  if (!bracketed)
    print_problem("Problem in ZBRENT root finder\nRoot must be bracketed\n");
  else if (q == culvert_failed_flow)
    print_problem("Maximum number of iterations exceeded in ZBRENT\n");
  return q;
}

void make_inlet_control_tables(hydraulic_structure& e) {
  e.inlet_flow_forward.clear();
  e.inlet_flow_reverse.clear();
  const double d = e.size1, w = e.size1, top = 1.5 * d;
  if (e.structtype != 3 || !(top > inlet_low_head)) return;
  const double scale = round_flow_scale(d), step = (top - inlet_low_head) / inlet_intervals;
  for (const bool forward : {true, false}) {
    std::vector<double> table(inlet_intervals + 1);
    for (int k = 0; k <= inlet_intervals; k++) {
      const double h = inlet_low_head + k * step;
      const double c = round_inlet_coefficient(forward ? e.inlet_disch_coeff : e.rev_flow_disch_coeff,
                                                e.inlet_coeff, h / d);
      const auto f = [&](double q) { return round_energy_residual(d, w, scale, c, h, q); };
      int iterations = 0;
      bool bracketed = true;
      const double upper = round_inlet_upper(d, w, c, h);
      double q = brent_root(f, round_inlet_lower(f), upper, 1e-12, iterations, bracketed);
      // A head the search cannot serve keeps the search (and its failure) there.
      if (q == culvert_failed_flow) {
        table[size_t(k)] = q;
        continue;
      }
      // Secant steps take the root to the residual's own precision.
      for (int polish = 0; polish < 3; polish++) {
        const double dq = 1e-7 * q, f0 = f(q), f1 = f(q + dq);
        if (f1 == f0) break;
        const double next = q - f0 * dq / (f1 - f0);
        if (!(next > 0.0) || std::fabs(f(next)) >= std::fabs(f0)) break;
        q = next;
      }
      table[size_t(k)] = q;
    }
    (forward ? e.inlet_flow_forward : e.inlet_flow_reverse) = std::move(table);
  }
}


}  // namespace pluvo
