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

// Per cell 0..n: the least fall of the ground (m) across any of its faces, less 1e-9 m (no face:
// infinite), kept in single precision, rounded down (4 bytes a cell fewer on a grid that only
// chooses loops by it).
std::vector<float> least_ground_falls(const face_inputs& f);

constexpr int dry_block = 16;  // cells tested together for dry land

// What a call's sub-steps read of the grid and of the call's start: whether some land is dry,
// the runs and the cells' least ground falls (made once a run), and the faces' flows at the
// start of the call where water is deep enough to stand (kept in m's scratch; else null).
void open_call(model_state& m, face_inputs& f);

// The first cell of a share from which every cell's left and upper neighbours lie in the share
// (or are none).
int own_cells_from(const face_inputs& f, cell_share share);

// The highest cell whose depth term the faces of cells a..b read.
int terms_needed_to(const face_inputs& f, int a, int b);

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
