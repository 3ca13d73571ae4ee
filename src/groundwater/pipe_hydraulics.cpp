// Section properties, critical and normal depths of pipes, and surface inlets.
#include "groundwater/pipe_hydraulics.hpp"

#include <algorithm>
#include <cmath>

#include "common/console.hpp"
#include "overland/overland_water.hpp"

namespace pluvo {

namespace {

// Solves the geometry and flow of pipes and inlets in metres and seconds. The circular solvers
// share one segment formula and iterate on depth by Newton steps, while the critical depth of a
// box has a closed form. Solvers return 0 or -1 and set their depth argument only on success. The
// inlet routine stands apart: it trades water between a cell's pond and a pipe node, and is the
// one place here that changes the model.
constexpr double gravity = 9.81;

struct circle_segment {
  double theta;  // half the angle the water surface subtends at the centre
  double area;
  double perimeter;
  double top_width;
};

// Needs D above 0 and y within 0..D, or the arc cosine is not a number. Half full with D = 2 and y
// = 1, theta is pi/2, the area pi/2, the perimeter pi and the top width 2.
circle_segment circular_segment(double D, double y) {
  const double r = D / 2.0;
  const double theta = std::acos((r - y) / r);
  const double s = std::sin(theta);
  return {theta, r * r * theta - (r - y) * r * s, theta * D, D * s};
}

}  // namespace

pipe_section pipe_section_properties(double D, double y, double B, int kind) {
  pipe_section p;
  if (kind == pipe_circular) {
    if (y < 0.0) return p;
    if (y < D) {
      const circle_segment c = circular_segment(D, y);
      p.pipe_top_width = c.top_width;
      p.pipe_wet_perim = c.perimeter;
      p.pipe_area = c.area;
    } else {
      p.pipe_top_width = 0.0;
      p.pipe_wet_perim = 3.1415926 * D;
      p.pipe_area = 3.1415926 * D * D / 4.0;
    }
  } else if (kind == pipe_arch) {
    if (y <= 0.0) return p;
    // Depths above the rise count as full, which keeps the fitted polynomials within their range
    // of relative depth.
    const double h = y >= D ? 1.0 : y / D;
    const double h2 = h * h, h3 = h2 * h, h4 = h3 * h;
    p.pipe_area = (0.450552317 * h2 + 0.850625935 * h - 0.0265118802 - 0.48046422 * h3) * D * B;
    const double radius = (1.1666329 * h - 0.0382820242 - 1.32389992 * h2 + 1.04200851 * h3 - 0.526837711 * h4) * D;
    // The fit gives the hydraulic radius, so the perimeter follows as area over radius.
    p.pipe_wet_perim = p.pipe_area / radius;
    p.pipe_top_width = (3.13077957 * h + 0.656758295 - 9.66782176 * h2 + 11.9256017 * h3 - 5.88560436 * h4) * B;
  } else if (kind == pipe_box) {
    if (y < 0.0) {
      p.pipe_wet_perim = B;
      p.pipe_top_width = B;
    } else if (y >= D) {
      p.pipe_area = D * B;
      // A full box wets its roof too and has no free surface, so the top width stays 0.
      p.pipe_wet_perim = 2.0 * D + 2.0 * B;
    } else {
      p.pipe_area = y * B;
      p.pipe_wet_perim = 2.0 * y + B;
      p.pipe_top_width = B;
    }
  }
  return p;
}

double section_flow_area(int kind, double D, double B, double y) {
  if (kind == pipe_circular) return circular_segment(D, y).area;
  if (kind == pipe_box) return B * y;
  return 0.0;
}

int superlink_crit_calc(int kind, double D, double B, double Q, double& pipe_crit_depth) {
  if (kind == pipe_box) {
    // Closed form for a rectangle, (q^2/g)^(1/3) with q = Q/B: Q = 6.264 and B = 2 give about 1 m.
    // The result is not capped at D.
    pipe_crit_depth = std::pow((Q / B) * (Q / B) / gravity, 0.3333333333333);
    return 0;
  }
  if (kind == pipe_arch) {
    message_out("arch culverts not yet supported in subroutine superlink_crit_calc() \n");
    message_out("program terminated\n");
    return -1;
  }
  // Newton on z, the height of the centre above the water surface, for A sqrt(A/T) = Q/sqrt(g).
  const double r = D / 2.0;
  const double target = Q / std::sqrt(gravity);
  double z = 0.001;
  for (int update = 0; update < 10000; ++update) {
    const double y = r - z;
    const double A = section_flow_area(pipe_circular, D, B, y);
    const double T = D * std::sin(std::acos((2.0 * y - D) / D));
    const double F = A * std::sqrt(A / T) - target;
    // dA/dy = T and dT/dy = -2 (2y - D) / T; z runs against y.
    const double dT_dy = -2.0 * (2.0 * y - D) / T;
    const double dF_dy = 1.5 * std::sqrt(A * T) - 0.5 * A * std::sqrt(A) * std::pow(T, -1.5) * dT_dy;
    // The sign is plus because y = r - z: a Newton step that lowers y raises z by the same amount.
    double next = z + F / dF_dy;
    // A step outside the circle is pulled back to 0.001 m inside its crown or invert, since beyond
    // them the arc cosine is undefined and at them T is 0.
    if (next < -r) next = 0.001 - r;
    if (next > r) next = r - 0.001;
    const double change = std::fabs(next - z);
    z = next;
    if (change <= 1e-8) {
      pipe_crit_depth = r - z;
      return 0;
    }
  }
  message_out("no convergence in culvert critical depth routine\n");
  message_out("program terminated.\n");
  return -1;
}

// Seeks the depth at which conveyance * A * R^(2/3) equals Q, with R = A/P. Roughness n divides,
// so it must not be 0, and the root needs a slope that is not negative.
int superlink_norm_calc(int kind, double D, double B, double n, double Q, double S, double& pipe_normal_depth) {
  const double conveyance = std::sqrt(S) / n;
  if (kind == pipe_box) {
    double y = D / 2.0;
    for (int update = 0; update < 251; ++update) {
      const double A = y * B, P = 2.0 * y + B;
      const double next = y + (Q - conveyance * A * std::pow(A / P, 2.0 / 3.0)) /
                                  ((B / P + B * B + 2.0 * A / P) * conveyance);
      if (std::fabs(next - y) <= 1e-8) {
        pipe_normal_depth = y;
        return 0;
      }
      y = next;
    }
    console_warning("Pipe normal depths that did not converge",
                    "WARNING NO CONVERGENCE IN NORMCALC!!!\nAFTER 250 ITERATIONS.  PROGRAM WILL\n"
                    "FAIL.  CHECK OUTLET SLOPE.  MUST BE\nPOSITIVE AND SUBCRITICAL.\n");
    return -1;
  }
  if (kind == pipe_arch) {
    message_out("arch culverts not yet supported in subroutine superlink_norm_calc() \n");
    message_out("program terminated\n");
    return -1;
  }
  // Newton on the depth with the exact derivative of the Manning discharge.
  double y = D / 4.0;
  for (int update = 0; update < 1000; ++update) {
    const circle_segment c = circular_segment(D, y);
    const double R = c.area / c.perimeter;
    const double s = std::sin(c.theta);
    // The area grows with depth by the top width, D sin(theta); the perimeter theta * D grows by 2
    // / sin(theta).
    const double dA = D * s, dP = 2.0 / s;
    const double dR = (dA * c.perimeter - c.area * dP) / (c.perimeter * c.perimeter);
    const double f = conveyance * c.area * std::pow(R, 2.0 / 3.0) - Q;
    const double df = conveyance * (dA * std::pow(R, 2.0 / 3.0) + c.area * (2.0 / 3.0) * std::pow(R, -1.0 / 3.0) * dR);
    double next = y - f / df;
    if (next >= D) {
      pipe_normal_depth = D;  // the pipe flows full
      return 0;
    }
    // Halving the last depth keeps y above 0, where the segment's perimeter and sine, both
    // divisors above, would vanish.
    if (!(next > 0.0)) next = y / 2.0;  // stay inside the section
    const double change = std::fabs(next - y);
    y = next;
    if (change <= 1e-8) {
      pipe_normal_depth = y;
      return 0;
    }
  }
  message_out("no convergence in culvert normal depth routine\n");
  message_out("program terminated.\n");
  return -1;
}

double inlet_flow(int kind, int release, double H, double G, double invert, double As, double dt, model_state& m,
                  int cell, double cell_area, double L, double Dg, double& volume) {
  // Cleared first, so a return without exchange also reports no volume.
  volume = 0.0;
  const double depth = m.overland.ov_depth[size_t(cell)];
  if (kind >= 1 && kind <= 9) {
    // Release is tried before intake, so one call never does both. The cell's depth is left
    // unchanged here; the caller learns of the water through the negative rate and volume. With
    // kind 2, H = 1.5, G = 1 and invert 0.8, the limit of 0.7 m applies instead of 1 m.
    if (release && H > G) {
      // The inlets release no more than the node holds above its invert.
      const double rate = -std::min((H - G) * kind, H - invert) * As / dt;
      volume = rate * dt;
      return rate;
    }
    if (depth <= 1e-16) return 0.0;
    const double available = depth * cell_area;
    // The weir and orifice formulas work in feet; the result is turned back to cubic metres per
    // second below and multiplied by kind, which acts as the number of grates.
    const double d_ft = 3.28 * depth;
    // A weir along three sides of the grate, or an orifice once the water stands high.
    const double weir = 3.0 * (3.0 * 3.28 * L) * std::pow(d_ft, 1.5);
    const double orifice = 0.67 * (0.785 * Dg * Dg * 10.764) * std::sqrt(64.4 * d_ft);
    double cfs;
    // The smaller of the two governs between 0.4 and 1 ft. A pond of 0.1 m is 0.328 ft deep, so
    // the weir applies: L = 0.5 gives about 2.77 cubic feet, or 0.079 m3, per second and grate.
    if (d_ft <= 0.4)
      cfs = weir;
    else if (d_ft < 1.0)
      cfs = std::min(orifice, weir);
    else
      cfs = orifice;
    double flow = cfs * 0.02832 * kind;
    volume = flow * dt;
    // The pond cannot give more than it holds, and the flow is lowered to match so that flow times
    // dt still equals volume: 1.57 m3 wanted from 1 m3 over 10 s becomes 0.1 m3/s.
    if (volume > available) {
      volume = available;
      flow = available / dt;
    }
    take_cell_water(m, cell, volume / cell_area);
    return flow;
  }
  // Kind 10 drains the whole pond in one step whatever the head in the pipe: 0.02 m on 100 m2 over
  // 10 s gives 0.2 m3/s. Kinds outside 1..10 exchange nothing.
  if (kind == 10 && depth > 1e-16) {
    volume = depth * cell_area;
    take_all_cell_water(m, cell);
    return volume / dt;
  }
  return 0.0;
}

}  // namespace pluvo
