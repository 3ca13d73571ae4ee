#pragma once
// The face law of ADE's vector loops over grids of plain Manning faces: branch-free, with its
// transfer limit screened without a division.
#include <algorithm>
#include <cmath>
#include <limits>

#include "overland/ade_scheme.hpp"
#include "overland/ade_stiff_face.hpp"
#include "overland/face_law.hpp"

namespace pluvo {

// Below this a slope or a depth passes nothing.
inline constexpr double face_tiny = 1e-16;

// What a face of plain_face moves before its transfer limit: its flow, the gap between its
// heads, and whether it passes anything at all.
struct unlimited_face {
  double q, gap;
  bool passes;
};

// face_flow<false> written without branches, so that a run of cells whose downstream
// neighbours sit at one offset vectorises; the same operations in the same order, so the
// same numbers. Inverse: ni and nw are the inverses of the roughnesses (1 / n), which give the
// same numbers without a division, as -1 / n is -(1 / n) to the bit.
template <bool Inverse>
__attribute__((always_inline)) inline unlimited_face plain_face_unlimited(double hi, double hw, double zi, double zw,
                                                                          double ri, double rw, double ni, double nw,
                                                                          double dx) {
  const double head_i = hi + zi, head_w = hw + zw;
  const double s = (head_i - head_w) / dx;
  const bool from_i = s > 0.0;
  const double d = (from_i ? head_i : head_w) - (from_i ? zi : zw) - (from_i ? ri : rw);
  const double safe = d >= face_tiny ? d : 1.0;  // the depth term of a face that passes nothing is not used
  const double term = normal_five_thirds(safe, third_of(bits_of(safe)));
  double conductance;
  if constexpr (Inverse)
    conductance = from_i ? ni : -nw;
  else
    conductance = (from_i ? 1.0 : -1.0) / (from_i ? ni : nw);
  return {conductance * std::sqrt(std::fabs(s)) * term * dx, std::fabs(head_i - head_w),
          !(std::fabs(s) < face_tiny || d < face_tiny)};
}

// The face with its transfer limit. limit_t: level_divisor times the transfer time, 0 for no limit.
// With damp_t above 0 (the sub-step, s) a stiff face leans on its previous flow q_prev before
// the limit.
// limited_face is that of a face that passes water, from its law's flow q and its gap times
// the cell's area.
__attribute__((always_inline)) inline double limited_face(double q, double gap_area, double limit_t, double passed_on,
                                                          double damp_t, double q_prev) {
  if (damp_t > 0.0) q = stiff_face_flow(q, gap_area, damp_t, q_prev);
  if (limit_t > 0.0) {
    const double level = gap_area / limit_t + passed_on;
    q = q < -level ? -level : level < q ? level : q;
  }
  return q;
}

template <bool Inverse = false>
__attribute__((always_inline)) inline double plain_face(double hi, double hw, double zi, double zw, double ri,
                                                        double rw, double ni, double nw, double dx, double limit_t,
                                                        double passed_on, double damp_t = 0.0, double q_prev = 0.0) {
  const unlimited_face f = plain_face_unlimited<Inverse>(hi, hw, zi, zw, ri, rw, ni, nw, dx);
  return f.passes ? limited_face(f.q, f.gap * dx * dx, limit_t, passed_on, damp_t, q_prev) : 0.0;
}

// Below this the screen's bound is not trusted: its rounding is no longer relative.
constexpr double least_screened_gap = 1e-200;

// plain_face with the limit screened without its division, which held the vector loops on the
// divider: below_inverse (1 / limit_t made a few roundings smaller) gives a bound that is never
// above the limit, so a flow within it is one the limit leaves as it is. With Stiff the allowance
// of what the neighbours pass on is held to the gap's own share once more, the stiff onset
// (stiff_face_flow): a stiff face is made again as well. value: the flow, or NaN where the screen
// leaves the face (near or over the bound, or not a number); q and gap_area: its law's flow and
// its gap times the cell's area, from which limited_face makes a face the screen leaves.
struct screened_face_parts {
  double value, q, gap_area;
};

template <bool Inverse, bool Stiff>
__attribute__((always_inline)) inline screened_face_parts screen_face(double hi, double hw, double zi, double zw,
                                                                      double ri, double rw, double ni, double nw,
                                                                      double dx, double below_inverse,
                                                                      double passed_on) {
  const unlimited_face f = plain_face_unlimited<Inverse>(hi, hw, zi, zw, ri, rw, ni, nw, dx);
  const double gap = f.gap * dx * dx;
  const double share = gap * below_inverse;
  const double allowance = Stiff ? std::min(passed_on, share) : passed_on;
  const bool within = std::fabs(f.q) <= share + allowance && gap >= least_screened_gap;
  return {!f.passes ? 0.0 : within ? f.q : std::numeric_limits<double>::quiet_NaN(), f.q, gap};
}

// The screened flow of an undamped face alone.
template <bool Inverse>
__attribute__((always_inline)) inline double screened_face(double hi, double hw, double zi, double zw, double ri,
                                                           double rw, double ni, double nw, double dx,
                                                           double below_inverse, double passed_on) {
  return screen_face<Inverse, false>(hi, hw, zi, zw, ri, rw, ni, nw, dx, below_inverse, passed_on).value;
}

// 1 / limit_t made smaller by more than the three roundings between it and the screen's bound.
inline double screen_inverse(double limit_t) { return 1.0 / limit_t * (1.0 - 0x1p-49); }

}  // namespace pluvo
