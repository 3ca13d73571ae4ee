#pragma once
// The explicit scheme's per-face pieces: the flat views one sub-step reads and writes, and the
// face laws and tests its sweeps share. Only the explicit scheme includes this.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#include "overland/face_law.hpp"
#include "record/model_state.hpp"

namespace pluvo::explicit_faces {

constexpr double max_face_depth_change = 0.06;  // m moved across one face in one sub-step
constexpr double min_depth_after_step = -0.0001;
constexpr double smallest_substep = 0.005;     // s
constexpr double plain_slope_addend = 1e-30;
constexpr double lake_slope_addend = 1e-20;
// m: a face whose water surface ends a sub-step sloping against the flow it carried by more
// than this overshot: the sub-step moved more than levels the two surfaces.
constexpr double max_surface_overshoot = 0.0001;

// Standing water: a face whose heads lie closer than the deeper cell's depth. Where the water
// surface turns at such a face (one of its cells stands above or below both its neighbours along
// the line) the face moves at most level_share of the heads' gap in a sub-step. Manning's law
// passes deep level water across any gap, and a sub-step the 6 cm rule allows carried a pool's
// faces far past level: a filling pool settled into a checkerboard of centimetres that swung
// from sub-step to sub-step, and its faces set the step's divisions. Water running through a
// pool or down a valley does not turn along its line and keeps its law.
constexpr double level_share = 0.25;

// s: the face's water-surface slope; hj, hnb: its cells' depths.
inline bool standing_face(double s, double dx, double hj, double hnb) { return std::fabs(s) * dx < std::max(hj, hnb); }

// The water-surface heights along the line through a face: before, the cell behind j (j's own
// where it has none), after, the cell beyond nb (nb's own where it has none).
inline bool surface_turns(double before, double head_j, double head_nb, double after) {
  const double rise = head_nb - head_j;
  return ((head_j - before) * rise < 0.0) | (rise * (after - head_nb) < 0.0);
}

// q held to moving level_share of the heads' gap |s| dx in the sub-step about passed (m2/s, 0 or
// more, the same way as q): its size kept within the hold of passed; cap_per_gap: level_share /
// (dts / dx), times the smaller open share of two blocked cells.
inline double level_held(double q, double s, double dx, double cap_per_gap, double passed) {
  const double hold = cap_per_gap * (std::fabs(s) * dx);
  const double size = std::min(std::max(std::fabs(q), passed - hold), passed + hold);
  return q == 0.0 ? 0.0 : std::copysign(size, q);
}

// A standing face whose surface does not turn goes on passing what it passed the same way at the
// start of the call (start, m2/s), and moves from it by at most its hold, either way. Held to its
// gap alone, the water running through a pool was dammed; let go (held only where the surface
// turns), a draining pool's faces of a few millimetres swung by centimetres from step to step,
// each face's law answering at once to its neighbours' last swing. Held only above the start, a
// face whose gap closed for a sub-step let its flow fall by its law, and that dip was the next
// call's start: a draining floodplain's flows ratcheted down and its water stayed on the land.
inline double passed_before(double q, double start) { return std::max(q > 0.0 ? start : -start, 0.0); }

// m: the water a face's hold may keep back from its law (or pass beyond it) in one sub-step. The
// hold stands in for a shorter sub-step; where it moves the answer by more, the step's answer
// depends on the step (at 10 s a draining floodplain kept half as much water again as at 1 s, and
// a valley's flood stood 0.5 m off), and the sub-step is divided instead.
constexpr double max_held_depth = 0.003;

// 1 when the hold moved a face's flow from its law q to held by max_held_depth or more.
inline int hold_fails(double q, double held, double to_depth) {
  return std::fabs((q - held) * to_depth) >= max_held_depth ? 1 : 0;
}

// Flat views of the record that one sub-step reads and writes.
struct face_inputs {
  int n = 0;
  double dx = 0.0;
  double addend = plain_slope_addend;
  const double* h = nullptr;
  const double* z = nullptr;
  const double* r = nullptr;
  const double* dist_rough = nullptr;  // the cells' Manning n
  const double* sx = nullptr;
  const double* sy = nullptr;
  const int* right = nullptr;
  const int* below = nullptr;
  const int* left = nullptr;
  const int* above = nullptr;
  const int* dike = nullptr;
  const int* wet = nullptr;
  const std::array<double, 8>* wet_props = nullptr;
  int wet_count = 0;
  const int* lake = nullptr;          // channel-lake number per cell, 0 none
  const double* lake_elev = nullptr;  // per channel lake
  const double (*face_block)[6] = nullptr;  // blocked share of each face, 1..4 from above
  const double* area_block = nullptr;       // blocked share of each cell's area
  double* term = nullptr;  // flowing_depth_term of each cell's current depth
  double* qx = nullptr;
  double* qy = nullptr;
  double* next = nullptr;
  // Some cell may hold no water to give: the vector loops go by blocks and test each for dry land
  // (else by whole stretches).
  bool dry_land = true;
  // The plain grid's runs of cells for the vector loops of the faces and of the gather.
  const std::vector<explicit_stretch>* face_runs = nullptr;
  const std::vector<explicit_stretch>* gather_runs = nullptr;
  const float* level_ground = nullptr;  // per cell: the least fall of the ground across its faces, m
  // Per cell, m2/s: its x and y faces' flows at the start of the call; null when no water could
  // stand there (no standing face then passes more than its hold).
  const float* start_qx = nullptr;
  const float* start_qy = nullptr;
  // Set by a step's last gather where it leaves some cell below 0 (within the tolerance the step
  // accepts); the call then settles those cells.
  std::atomic<bool>* overdrawn = nullptr;
};

inline const std::array<double, 8>* wetland_record(const face_inputs& f, int cell) {
  if (!f.wet) return nullptr;
  const int id = f.wet[cell];
  return id >= 1 && id <= f.wet_count ? &f.wet_props[id] : nullptr;
}

inline double clamped(double s) { return std::fabs(s) < 1e-20 ? 1e-20 : s; }

inline double manning(double s, double n, double d) {
  if (d <= 0.0) return 0.0;
  const double q = std::sqrt(std::fabs(s)) / n * depth_five_thirds(d);
  return s >= 0.0 ? q : -q;
}

// A wetland cell of depth h facing a lake: the wetland law with the lake as the other side.
inline double wetland_lake_discharge(double s, double h, const std::array<double, 8>& w) {
  return wetland_face_discharge(s, h, h, 0.0, true, w, 0.0);
}

// Face between two cells that are not lake cells. With Terms the depth terms of the
// current depths are read from f.term, each computed once per cell and sub-step.
template <bool Wetlands, bool Terms>
inline double cell_face_discharge(const face_inputs& f, int j, int nb, double ground_slope) {
  const double hj = f.h[j], hnb = f.h[nb];
  const double s = water_surface_slope(ground_slope, hj, hnb, f.dx, f.addend);
  if constexpr (Wetlands) {
    if (const auto* w = wetland_record(f, j))
      return wetland_face_discharge(s, hj, hnb, f.r[nb], f.wet[nb] >= 1, *w, f.dist_rough[nb]);
    // A wetland on the face's other side passes the face by its law as seen from itself: its
    // mirror image gives the mirror answer (held to plain Manning, a wetland's east and south
    // faces drained it as open land and a symmetric wetland kept a third of its water).
    if (const auto* w = wetland_record(f, nb))
      return -wetland_face_discharge(-s, hnb, hj, f.r[j], false, *w, f.dist_rough[j]);
  }
  if constexpr (Terms) return upwind_face_discharge(s, f.term[j], f.term[nb], f.dist_rough[j], f.dist_rough[nb]);
  return plain_face_discharge(s, hj, hnb, f.r[j], f.r[nb], f.dist_rough[j], f.dist_rough[nb]);
}

// Face of a cell with a channel lake on one side; the lake's level is its head.
template <bool Wetlands>
inline double lake_face_discharge(const face_inputs& f, int j, int nb, int lake_j, int lake_nb) {
  if (lake_nb > 0) {  // water leaves j into the lake, or the lake floods j
    const double level = f.lake_elev[lake_nb];
    const double s = clamped((f.z[j] + f.h[j] - level) / f.dx + lake_slope_addend);
    if constexpr (Wetlands) {
      if (const auto* w = wetland_record(f, j)) return wetland_lake_discharge(s, f.h[j], *w);
    }
    return manning(s, f.dist_rough[j], s > 0.0 ? f.h[j] - f.r[j] : level - f.z[j]);
  }
  const double level = f.lake_elev[lake_j];
  const double s = clamped((level - (f.z[nb] + f.h[nb])) / f.dx);
  if constexpr (Wetlands) {
    if (const auto* w = wetland_record(f, nb)) return wetland_lake_discharge(s, f.h[nb], *w);
  }
  return manning(s, f.dist_rough[nb], s < 0.0 ? f.h[nb] - f.r[nb] : level - f.z[nb]);
}

// The open share of the face between j and nb: the larger of its two blocked shares closes it.
inline double open_face(const face_inputs& f, int j, int nb, int j_face, int nb_face) {
  return nb ? 1.0 - std::max(f.face_block[j][j_face], f.face_block[nb][nb_face]) : 1.0;
}

// A depth change of cell i: the water stands on the open share of a blocked cell.
inline double open_change(const face_inputs& f, int i, double change) {
  return f.area_block && f.area_block[i] < 1.0 ? change / (1.0 - f.area_block[i]) : change;
}

// Returns 1 when the depth q moves across a face in the sub-step (q x dts / dx) is too
// large; on the lake path only water leaving an ordinary cell j is tested.
template <bool Lakes>
inline int face_fails(const face_inputs& f, int j, double q, double to_depth) {
  if constexpr (Lakes) {
    if (f.lake[j] > 0) return 0;
  }
  return std::fabs(q * to_depth) >= max_face_depth_change ? 1 : 0;
}

// 1 when a face that carried q (positive from j to nb) overshot: after the sub-step its
// water-surface drop from j to nb, drop_after, points against q by more than max_surface_overshoot.
// Before the flow could reverse of itself the sub-step carried the giver below the receiver (an
// emptied outlet filled past the cells that feed it, a slope with no ground fall swinging from
// sub-step to sub-step), and the next sub-step sends the water back.
inline int face_overshoots(double q, double drop_after) {
  return (q > 0.0 && drop_after < -max_surface_overshoot) || (q < 0.0 && drop_after > max_surface_overshoot) ? 1 : 0;
}

// One face's discharge q; a closed face, or one between two cells of one lake, passes
// nothing.
template <bool Wetlands, bool Lakes>
inline double face_discharge(const face_inputs& f, int j, int nb, bool closed, double ground_slope) {
  if (nb == 0 || closed) return 0.0;
  if constexpr (Lakes) {
    const int lj = f.lake[j], ln = f.lake[nb];
    if (lj > 0 && ln > 0) return 0.0;
    if (lj > 0 || ln > 0) return lake_face_discharge<Wetlands>(f, j, nb, lj, ln);
  }
  return cell_face_discharge<Wetlands, true>(f, j, nb, ground_slope);
}

// The flat views of the record for a sub-step; channel_lakes: with the channel lakes' cells.
face_inputs bind_inputs(model_state& m, bool channel_lakes);

inline bool is_lake(const face_inputs& f, int i) { return f.lake && f.lake[i] > 0; }

// Names the failing faces of a sub-step of dts in sweep order, then the cells drained below zero
// by all their faces together; at most limit of them.
void print_failures(const face_inputs& f, int sweep_order, int limit, double dts);

// A sub-step may leave a cell up to min_depth_after_step below zero (its faces' rounding, accepted
// rather than divided for); such cells end the call dry, as no later phase takes a negative depth.
// Returns the water so put in (m3, summed in fixed blocks), for the overland clean-up book.
double settle_overdrawn_cells(model_state& m);

// Drains the outlet cell over the outlet slope for dt seconds, at the depth it ends at (never
// more than the cell holds). Returns the volume drained (m3).
double drain_outlet(model_state& m, double dt);

// The grid's edges after a sub-step kept of step seconds of the step dt: the outlet and the slope
// cells drained from the depths its faces left (the slope cells' volume added to slope),
// the stage cells (types 2 and 3) set back to their stages (their change added to books), the
// boundaries' inflows put in by its share, and the depth terms of the cells so changed made
// again unless it was the step's last. Drained once a step, the outlet cell passed at most its
// own water a step (a 10 m V's peak three fifths low at 60 s), as did the slope cells (the
// valley's river stood a metre higher at its lower end). Drained from their depths at the
// sub-step's start, the slope cells passed less than the outlet beside them: a thin sheet's edge
// took 9 % less water at 60 s steps than at 1 s. Returns the outlet's volume (m3).
struct edge_books {
  double slope = 0.0;      // drained by the slope cells, m3
  double head_gain = 0.0;  // put into the stage cells to hold them, m3
  double head_loss = 0.0;  // taken out of them
};
double edge_flows_after_substep(model_state& m, face_inputs& f, double step, double dt, bool last,
                                edge_books& books);

// Routes a grid with overland lakes for dt seconds, starting with sub-steps of dts, the outlet
// drained after every sub-step kept; returns the volume drained.
double route_overland_lakes(model_state& m, double dt, double dts);

}  // namespace pluvo::explicit_faces
