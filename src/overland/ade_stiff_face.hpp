#pragma once
// How ADE's faces in deep moving water lean on their previous flows.
#include <cmath>

namespace pluvo {

// A face is stiff when the law's flow over a sub-step would move more than this share of its
// head gap times its cell's area: each cell has two faces in a sweep's direction, so beyond
// about one a checkerboard of faces overshoots and grows from sub-step to sub-step. The
// transfer limit holds a face to a quarter of its gap beyond what its neighbours pass on, but
// deep moving water passes on much: there the faces swung +2,000 / -1,200 m3/s about a flow of
// 600, their mean came out low and the valley stood a metre and a half too deep. Below the
// onset a face is left as it is.
constexpr double stiff_onset = 0.5;
// How far a stiff face leans on its previous flow per unit of stiffness beyond the onset. The
// law's flow (q + k q_prev) / (1 + k) is the face's flow taken implicitly against its own
// change of gap where k is the stiffness; more than that settles the checkerboard within a few
// sub-steps (with a lean of one the valley's largest depths at 1 s stood 0.58 m from the
// explicit scheme's on average, with four 0.12 m, with eight no nearer).
constexpr double stiff_lean = 4.0;

// A stiff face whose law's flow is within this share of its previous flow is left as it is:
// leaning on a flow so near would move it by less, and in a deep river's steady flow most faces
// are stiff but none swings.
constexpr double stiff_steady = 0.01;

// The law's flow q of a face whose head gap times its cell's area is gap_area, made over a
// sub-step of dt seconds, leaning on the face's previous flow q_prev as far as it is stiff:
// (q + k q_prev) / (1 + k), k growing with |q| dt / gap_area beyond stiff_onset.
inline double stiff_face_flow(double q, double gap_area, double dt, double q_prev) {
  const double stiff = std::fabs(q) * dt, onset = stiff_onset * gap_area;
  if (!(stiff > onset) || std::fabs(q - q_prev) <= stiff_steady * std::fabs(q)) return q;
  const double k = stiff_lean * (stiff - onset) / gap_area;
  return (q + k * q_prev) / (1.0 + k);
}

}  // namespace pluvo
