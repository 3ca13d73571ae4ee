#pragma once
// The runs of cells the explicit scheme's vector loops go over: in the row-major numbering, cells
// whose neighbours sit at fixed distances, so a loop over them reads its arrays at offsets
// instead of through index arrays. The grid's shape decides them, so they are found once a call,
// not in every sub-step.
#include <vector>

#include "overland/explicit_faces.hpp"

namespace pluvo::explicit_faces {

using stretch = explicit_stretch;

// The faces' stretches and the gather's, over cells 1..n, in order.
std::vector<stretch> face_stretches_of(const face_inputs& f);
std::vector<stretch> gather_stretches_of(const face_inputs& f);

// Per cell 0..n: the least fall of the ground (m) across any of its faces, less 1e-9 m; no face:
// infinite.
std::vector<double> least_ground_falls(const face_inputs& f);

// The first stretch holding cell, or past it.
inline const stretch* stretch_at(const std::vector<stretch>& s, int cell) {
  size_t lo = 0, hi = s.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (s[mid].end <= cell)
      lo = mid + 1;
    else
      hi = mid;
  }
  return s.data() + lo;
}

}  // namespace pluvo::explicit_faces
