#pragma once
// Manning face laws of the explicit overland scheme: the discharge per unit width (m2/s)
// across one face from cell j to its neighbour nb, positive from j to nb.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace pluvo {

// The depth power of the outlet's and the boundary cells' Manning discharge: kept as given,
// not 5/3, as their results depend on it.
constexpr double manning_depth_power = 1.666667;

// The depth e a cell of depth h ends a drain at when it loses c e^power of depth over it
// (e + c e^power = h, c at or above 0, power above 1): between 0 and h. Drained at the depth it
// ends at, a cell in a steady flow stands at the same depth whatever the sub-step's length;
// drained at its depth after its inflows, it passed more the longer the sub-step.
inline double depth_after_drain(double h, double c, double power) {
  if (!(h > 0.0)) return h;
  // Newton's steps from above the root (the left side grows and is convex) fall to it
  // monotonically; both h and (h / c)^(1 / power) lie above it.
  double e = std::fmin(h, std::pow(h / c, 1.0 / power));
  for (int k = 0; k < 100; k++) {
    const double p = std::pow(e, power - 1.0);
    const double next = e - (e + c * p * e - h) / (1.0 + power * c * p);
    if (!(next < e)) break;
    e = next;
  }
  return e;
}

inline std::uint64_t bits_of(double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}

// floor(b / 3) from 32-bit halves (2^32 = 3 x 1431655765 + 1), for vector loops, which have
// no 64-bit high multiply for b / 3.
inline std::uint64_t third_of(std::uint64_t b) {
  const std::uint32_t hi = std::uint32_t(b >> 32), lo = std::uint32_t(b);
  const std::uint32_t qh = std::uint32_t((std::uint64_t(hi) * 0xAAAAAAABu) >> 33), rh = hi - 3 * qh;
  const std::uint32_t ql = std::uint32_t((std::uint64_t(lo) * 0xAAAAAAABu) >> 33), rl = lo - 3 * ql;
  return (std::uint64_t(qh) << 32) + std::uint64_t(rh) * 1431655765u + ql + (rh + rl >= 3 ? 1u : 0u);
}

inline bool normal_depth(double d) { return d >= 1e-300 && d <= 1e300; }

// d^(5/3) for a normal_depth d without a general pow or the library's cube root, which took
// half the time of an overland sub-step: d^2 x d^(-1/3), the inverse cube root r refined
// from a guess made from the exponent bits by two steps of fourth order (e = 1 - d r^3 falls
// from about 0.1 to 1e-20), good to 4e-16 relative. third: a third of d's bits, rounded down.
inline double normal_five_thirds(double d, std::uint64_t third) {
  const std::uint64_t bits = 0x553ef0ff289dd796ull - third;
  double r;
  std::memcpy(&r, &bits, sizeof r);
  for (int k = 0; k < 2; k++) {
    const double e = 1.0 - d * (r * r * r);
    r += r * e * (1.0 / 3.0 + e * (2.0 / 9.0 + e * (14.0 / 81.0)));
  }
  return d * d * r;
}

// d^(5/3); outside the range of normal numbers the library's cube root is kept.
inline double depth_five_thirds(double d) {
  if (!normal_depth(d)) return d * std::cbrt(d * d);
  return normal_five_thirds(d, bits_of(d) / 3);
}

// Water-surface slope from j to nb; a level face's is 0. Given a tiny slope toward nb, a level
// face passed water toward the right and downward only, and a symmetric pool's mirrored cells
// parted.
inline double water_surface_slope(double ground_slope, double hj, double hnb, double dx,
                                  double addend) {
  const double s = ground_slope - (hnb - hj) / dx + addend;
  return std::fabs(s) < 1e-20 ? 0.0 : s;
}

// water_surface_slope with (hnb - hj) / dx made from inv_dx = 1 / dx (rounded) by one multiply,
// within an ulp of the quotient, and Markstein's correction by two fused multiply-adds, which
// rounds it to the very number the division gives, at a third of its cost (the divisions bound
// the face loops). A quotient too small to be a normal number vanishes beside the addend either
// way. Where the correction is not a number (an infinite depth) the product is the quotient.
// For code built for processors with fused multiply-adds (else std::fma is a library call).
inline double fused_water_surface_slope(double ground_slope, double hj, double hnb, double dx,
                                        double inv_dx, double addend) {
  const double a = hnb - hj;
  const double q = a * inv_dx;
  const double corrected = std::fma(std::fma(-q, dx, a), inv_dx, q);
  const double s = ground_slope - (corrected == corrected ? corrected : q) + addend;
  return std::fabs(s) < 1e-20 ? 0.0 : s;
}

// (h - r)^(5/3) of a cell, the depth term of Manning's law for the water it can give;
// 0 when its water does not exceed its retention depth.
inline double flowing_depth_term(double h, double r) {
  const double d = h - r;
  return d > 0.0 ? depth_five_thirds(d) : 0.0;
}

// Ordinary cells: the water flows from the upwind cell, with that cell's depth term
// (dj or dnb) and roughness (nj or nnb), whichever way the face points; so a mirrored grid
// gives the mirrored flow. Written without branches, so that loops over faces vectorise.
inline double upwind_face_discharge(double s, double dj, double dnb, double nj, double nnb) {
  const bool from_j = s >= 0.0;
  const double d = from_j ? dj : dnb;
  // A dry face divides by 1: left to the compiler, its vector lanes divide by whatever the
  // register last held, and a tiny number there takes the processor's slow path.
  // The roughness is chosen by its bits: a choice of two values the compiler turns into two
  // divisions and a choice of quotients, and the divisions bound the face loops.
  const std::uint64_t pick = from_j ? ~std::uint64_t(0) : 0, dry = d <= 0.0 ? ~std::uint64_t(0) : 0;
  const std::uint64_t bits = (((bits_of(nj) & pick) | (bits_of(nnb) & ~pick)) & ~dry) | (bits_of(1.0) & dry);
  double n;
  std::memcpy(&n, &bits, sizeof n);
  const double q = std::sqrt(std::fabs(s)) / n * d;
  return d <= 0.0 ? 0.0 : from_j ? q : -q;
}

// flowing_depth_term for vector loops: a flowing depth outside the normal range gets 0 here
// and adds 1 to odd, to be made again by flowing_depth_term.
inline double normal_flowing_depth_term(double h, double r, int& odd) {
  const double d = h - r;
  const bool normal = normal_depth(d);
  odd += d > 0.0 && !normal ? 1 : 0;
  const double ds = normal ? d : 1.0;
  const double t = normal_five_thirds(ds, third_of(bits_of(ds)));
  return normal ? t : 0.0;
}

// The same from the depths and retention depths of the two cells.
inline double plain_face_discharge(double s, double hj, double hnb, double rj, double rnb,
                                   double nj, double nnb) {
  if (s >= 0.0) return upwind_face_discharge(s, flowing_depth_term(hj, rj), 0.0, nj, nnb);
  return upwind_face_discharge(s, 0.0, flowing_depth_term(hnb, rnb), nj, nnb);
}

// Wetland positions in a property record.
enum wetland_field { wetland_height = 1, wetland_k1 = 2, wetland_transition = 3, wetland_k2 = 4,
                     wetland_manning = 6 };

// Cell j is a wetland: a linear law through the wetland body below its height, blended into
// Manning flow over it across the transition depth. Toward or from an ordinary cell the
// surface flow uses the ordinary cell's roughness nnb.
inline double wetland_face_discharge(double s, double hj, double hnb, double rnb, bool nb_wetland,
                                     const std::array<double, 8>& w, double nnb) {
  const double hw = w[wetland_height], k1 = w[wetland_k1], dtr = w[wetland_transition];
  const double k2 = w[wetland_k2], nw = w[wetland_manning];
  const double e = s >= 0.0 ? hj - hw : (nb_wetland ? hnb - hw : hnb - rnb);
  if (e <= 0.0) {
    if (s >= 0.0) return k1 * s * hj;
    return nb_wetland ? k1 * s * hnb : 0.0;
  }
  const double root = std::sqrt(std::fabs(s));
  if (nb_wetland) {
    const double m = (s >= 0.0 ? root : -root) / nw * depth_five_thirds(e);
    if (e > dtr) return k1 * hw * s + m;
    return k1 * hw * s + (1.0 - e / dtr) * k2 * e * s + m * e / dtr;
  }
  const double q = root / nnb * depth_five_thirds(e);
  return s >= 0.0 ? q : -q;
}

}  // namespace pluvo
