#pragma once
// What the step routines of ADE and ADE-PC share: the step's edge totals, the roughness law,
// a direction's faces, the outlet's drain and the lakes' faces.
#include <cmath>
#include <vector>

#include "overland/ade_scheme.hpp"
#include "quality/quality_services.hpp"

namespace pluvo {

struct model_state;

// What one step moved across the grid's edges, m3.
struct step_totals {
  double outlet = 0.0;
  double gain = 0.0;
  double loss = 0.0;
  double clipped = 0.0;
  double slope = 0.0;  // out across grid-edge slope faces
};

// The effective roughness falls with depth only where a roughness exponent is given; without
// one it is the base roughness, set once per call.
struct roughness_law {
  const double* base = nullptr;
  const double* exponent = nullptr;  // null: no cell has one
  double* effective = nullptr;
  int n = 0;

  void from_depths(const double* h) const {
    if (exponent) first_order_decay(n, base, exponent, h, effective);
  }
  double at(int i, double h) {
    effective[i] = exponent ? base[i] * std::exp(-exponent[i] * h) : base[i];
    return effective[i];
  }
};

struct direction {
  double* q;
  const int* down;
  const int* up;
  double* volume;
};

direction direction_of(model_state& m, bool x);

// Manning discharge (m3/s) out of the outlet cell at the given depth and roughness.
double outlet_discharge_of(const model_state& m, double depth, double roughness);

// The outlet cell drains h seconds of its Manning discharge into the outlet's total.
void drain_outlet_ade(model_state& m, const ade_view& v, roughness_law& rough, double h, step_totals& t);

// What the slope cells and the draining outlet pass on across the grid's edge (their Manning
// discharge at their depths now, each open face's) on the way of the faces into them, in
// passed_x and passed_y: those faces may move it beyond levelling their heads, as they move
// what an ordinary neighbour passes on. Without it the face into a deep river's edge cell
// carried the river's flow only across a head gap that grew with the sub-step, and the flood
// stood higher by it.
void pass_on_across_edges(model_state& m, const ade_view& v, double* passed_x, double* passed_y);

// The grid-edge slope cells drain h seconds down their slopes from their depths now into the
// slope total (drain_slope_cells), their reference depths the depths left.
void drain_slope_cells_ade(model_state& m, double h, step_totals& t);

// Channel lake k and its ordinary neighbour nb across one face; flow (m3/s) positive into the
// lake, over seconds. A lake that cannot supply an outflow gives nothing; returns the flow
// kept.
double channel_lake_face(model_state& m, const ade_view& v, int k, int nb, double flow, double seconds,
                         double* ref, step_totals& t);

// Overland lake k and its ordinary neighbour nb across one face, as channel_lake_face: the lake
// gives no more than it holds above its outlet level; the rest nb gives back.
double overland_lake_face(model_state& m, const ade_view& v, int k, int nb, double flow, double seconds,
                          double* ref, step_totals& t);

// ADE-PC over a step of dt seconds (its own file); false after a fatal stop.
bool route_ade_pc(model_state& m, const ade_view& v, roughness_law& rough, double dt, step_totals& t);

}  // namespace pluvo
