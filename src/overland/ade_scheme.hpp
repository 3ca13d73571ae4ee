#pragma once
// The alternating-direction overland scheme (OVERTYPE 2 and, with a predictor-corrector,
// OVERTYPE 3) and its per-direction kernels.
#include <array>
#include <vector>

#include "common/parallel_team.hpp"
#include "record/overland_state.hpp"

namespace pluvo {

struct model_state;
struct ade_step_opening;

// Routes the overland water for dt seconds and returns the volume (m3) that left through the
// outlet cell (0 with channel routing on), or -1.0 after a fatal stop. opened: the step's
// opening made in the overland scan's pass (ade_prepare_opening), or null.
double route_overland_ade(model_state& m, double dt, ade_step_opening* opened = nullptr);

// The runs of cells 1..n, in order and covering every cell once.
std::vector<offset_run> make_offset_runs(int n, const int* upstream, const int* down);

// s: sub-steps of this length or shorter are not graded, by the estimate or by the depth
// update: their changes are taken as they come.
constexpr double ade_graded_substep = 0.1;

constexpr int max_ade_pieces = 64;  // the most pieces an x sweep is shared in
constexpr int ade_dry_block = 16;   // cells tested together for dry land

// Tiles of cells 1..n numbered row by row (row: each cell's row); empty when a right
// neighbour leaves its row (then the x sweeps make their faces and their depths in two loops).
// With below, y_in_pieces tells whether a sub-step may sweep both directions by pieces. The
// pieces are made for the given number of threads.
ade_tiles make_ade_tiles(int n, const int* row, const int* right, const int* below = nullptr, int threads = 1);

// Flat views of the record the kernels read; a null pointer means the process is off.
struct ade_view {
  int n = 0;
  double dx = 0.0;
  const double* z = nullptr;
  const double* retention = nullptr;
  const double* roughness = nullptr;  // effective Manning n
  const double* inverse_roughness = nullptr;  // 1 / roughness, or null: the faces divide
  const int* right = nullptr;
  const int* below = nullptr;
  const int* left = nullptr;
  const int* above = nullptr;
  const int* dike = nullptr;
  const int* olake = nullptr;  // overland lake per cell
  const overland_lake_record* olakes = nullptr;
  const int* clake = nullptr;  // channel lake per cell
  const double* clake_elev = nullptr;
  const int* wet = nullptr;
  const std::array<double, 8>* wet_props = nullptr;
  int wet_count = 0;
  const double* swe = nullptr;  // lateral flow through snow
  const std::array<double, 12>* snow_params = nullptr;
  double darcy = 0.0;
  const double (*face_block)[6] = nullptr;  // rows of the [cell][0..5] face blockage
  const double* area_block = nullptr;
  const int* boundary = nullptr;  // boundary type per cell, where some cell is held (types 2, 3, 8, 9)
  // Boundary type per cell, where some cell's own depth change is not graded by the estimate
  // (held cells and the discharge series of types 4 and 5, whose water the sweeps do not see).
  const int* ungraded = nullptr;
  int outlet = 0;
  bool channel_routing = false;
  const ade_tiles* tiles = nullptr;  // null or empty: x sweeps in two loops
  // Per row of tiles: the cells a sub-step routes, the rest left to the step's end (quiet land),
  // and the faces between two routed cells with them; null: every cell.
  const cell_share* routed_rows = nullptr;
  const cell_share* routed_y_faces = nullptr;  // per row, the cells whose y faces are routed
  // Per cell, m3/s: what the neighbours of its x (y) face pass on the face's way, which the
  // transfer limit of the face allows beyond levelling its heads; null: none.
  const double* passed_x = nullptr;
  const double* passed_y = nullptr;
  // Some cell holds no water at all: the face loops test blocks of cells for dry land.
  bool dry_land = false;
  // A stiff face (one whose flow over the sub-step would move more than its head gap allows,
  // as in deep moving water) leans on the flow it had before (stiff_face_flow); ADE's alone.
  bool damp_stiff = false;

  // Manning faces alone, and every cell's update is its faces' alone: no lakes, held cells,
  // dikes, wetlands, snow or blockage.
  bool plain_sweeps() const {
    return !olake && !clake && !boundary && !area_block && !dike && !wet && !swe && !face_block;
  }
  bool is_lake(int i) const { return (olake && olake[i] > 0) || (clake && clake[i] > 0); }
  bool is_ungraded(int i) const {
    if (!ungraded) return false;
    const int t = ungraded[i];
    return t == 2 || t == 3 || t == 4 || t == 5 || t == 8 || t == 9;
  }
  bool is_held(int i) const {
    if (!boundary) return false;
    const int t = boundary[i];
    return t == 2 || t == 3 || t == 8 || t == 9;
  }
  // Share of the cell's area that holds water.
  double open_share(int i) const { return area_block && area_block[i] < 1.0 ? 1.0 - area_block[i] : 1.0; }
  // Divides a depth change by the open share of the cell's area.
  double open_share_change(int i, double e) const {
    if (area_block && area_block[i] < 1.0) return e / (1.0 - area_block[i]);
    return e;
  }
};

ade_view make_ade_view(model_state& m);

// What the neighbours of the face from i to w pass on its way (m3/s, 0 when they take water
// away from it): the mean of the flow into i behind it and of the flow out of w ahead of it.
// The transfer limit of the face flows allows it beyond levelling the face's heads.
inline double passed_on_way(double qi, double q_up, double q_down) {
  const double passed = (qi > 0.0 ? 1.0 : -1.0) * (q_up + q_down) * 0.5;
  return qi != 0.0 && passed > 0.0 ? passed : 0.0;
}

// What each face's neighbours pass on its way (passed_on_way) by the flows qx and qy, into
// passed_x and passed_y; 0 on faces of lakes, wetlands and snow.
void ade_pass_on(const ade_view& v, const double* qx, const double* qy, double* passed_x, double* passed_y);

// Face flows (m3/s) of one direction from depth h into q[1..n]; x: toward rightcon. With a
// transfer time above 0 (s), no face between ordinary cells moves more in that time than half
// of what levels its two heads, beyond what its neighbours pass on (ade_view::passed_x,
// passed_y). With mean_with, q[i] is the mean of mean_with[i] and the face's flow.
void ade_fluxes(const ade_view& v, const double* h, double* q, bool x_direction, double transfer_time = 0.0,
                const double* mean_with = nullptr);

// ade_fluxes of a grid with tiles and plain faces over every row's cells but those of
// live[row].first - widen .. live[row].last (the faces a step's sub-steps make).
void ade_faces_beside(const ade_view& v, const double* h, double* q, bool x_direction, double transfer_time,
                      const cell_share* live, int widen);

// What one depth update counted, m3.
struct ade_update_totals {
  double gain = 0.0, loss = 0.0, outlet = 0.0;
  double clipped = 0.0;  // water a clip of a small negative depth put in
};

// Applies the face flows of one direction for h_step seconds; returns 0 good, 1 shorten the
// next sub-step, 2 failed. ref is the depth at the sweep start and moves forward with h.
int ade_update_depths(const ade_view& v, double* h, double* change, double* ref, const double* q,
                      const int* upstream, double h_step, double scale, ade_update_totals& totals);

// One sweep of a grid whose updates are its faces' alone (ade_view::plain_sweeps): the
// face flows with the transfer limit of h_step, then the depth update, with the faces' volumes
// added to volume; an x sweep with tiles in one pass over the cells, else two. Returns the
// status of ade_update_depths; clipped: the water a clip of a small negative depth put in (0
// after a failure).
int ade_plain_sweep(const ade_view& v, double* h, double* change, double* ref, double* q, bool x_direction,
                    double h_step, double scale, double* volume, double& clipped);

// The cells a plain depth update left below 0 or NaN (bit 1 of status), looked at one by one in
// the fixed blocks: a small negative depth clipped (clipped: the water that puts in, summed in
// cell order), a large one or NaN failed. With pieces, only the cells of the pieces flagged.
// Returns the status, 2 when the sweep failed.
int finish_plain_update(const ade_view& v, double* h, const double* change, double* ref, double h_step,
                        double scale, int status, double& clipped, const cell_share* pieces = nullptr,
                        const bool* flagged = nullptr, int piece_count = 0);

// What one sub-step of ade_plain_substep did in each direction: statuses as ade_plain_sweep's
// (the y sweep is not made after a failed x sweep) and the water clips put in.
struct ade_substep_result {
  int x_status = 0, y_status = 0;
  double x_clipped = 0.0, y_clipped = 0.0;
};

// One sub-step of a plain grid, x sweep then y sweep, each as ade_plain_sweep, in two passes
// over pieces of whole rows (v.tiles with y_in_pieces): the first makes the x faces and depths
// and the y faces inside each piece, the second the y faces between pieces and the y depths.
// Its stiff faces are damped whatever v.damp_stiff says: the sweeps by pieces are ADE's alone.
// edge and halo: scratch of n + 1 entries; halo[0] must stay 0. With mean_over above 0 (the
// step's last sub-step) the face flows left in qx and qy are the face volumes over mean_over,
// and the sub-step's own flows are left in vol_x and vol_y. With start (the step's first
// sub-step) the x sweep keeps each depth it starts from there and both sweeps set the face
// volumes instead of adding to them, so the step's start clears none; with start and mean_over
// both (the step's only sub-step) the mean flows are made from the flows themselves.
// keep_each false: the changes and reference depths (two arrays read and written a cell a
// sweep) are left as they were but for the cells a clip takes (nothing reads them after a
// plain step); the sweeps grade each cell from its depth, which is its reference depth.
ade_substep_result ade_plain_substep(const ade_view& v, double* h, double* change, double* ref, double* qx,
                                     double* qy, double* edge, double* halo, double h_step, double scale,
                                     double* vol_x, double* vol_y, double mean_over = 0.0, bool keep_each = true,
                                     double* start = nullptr);

// How stiff a flood's moving faces are: the flow-weighted median over the faces that carry
// water (ordinary faces; not a lake's, a wetland's or a snowpack's) of |q| / (head gap x cell
// area), per second, rounded up to a quarter octave; 0 when no face carries water. A face of
// level heads counts as the stiffest. Summed in fixed blocks of cells, so the same on any
// thread count. Flows qx and qy, depths h.
double moving_face_stiffness(const ade_view& v, const double* h, const double* qx, const double* qy);

// The ratio of a sub-step of h_step to what the faces that pass water on allow by the closing of
// their head gaps, as the estimate grades each face, at the share of the flow across all faces
// (passing or not) that faces at or below it carry, rounded up to a quarter octave (a face
// whose depth moved asks more counts as 0: the estimate's local ratio holds that part). So a few faces that
// pass much water over nearly level heads (about a flood's inflow) no longer shorten the
// sub-steps of the whole grid. Summed in fixed blocks of cells. Flows qx and qy, depths h, the
// scheme's scale.
double passing_face_share_ratio(const ade_view& v, const double* h, const double* qx, const double* qy,
                                double h_step, double scale);

// What the estimate of the depth changes a sub-step of h_step would make found in one
// direction: status 1 when too large, its largest ratio and the first cell that has it.
struct ade_estimate {
  int status = 0;
  double ratio = 0.0;
  int worst = 0;
  // The part of ratio and status each cell or face sets alone: the cells' own changes and the
  // depth a valley's face moves; the faces' gap closing goes by passing_face_share_ratio.
  double local_ratio = 0.0;
  int local_status = 0;
};

// The step's start: unless start is null, the depths kept in start and, unless it is null, ref
// (but a lake's) and the face volumes cleared; with passed_x and passed_y, what each face's
// neighbours pass on its way by the flows the step starts with; unless it is null, the
// effective roughness copied from base_roughness and, unless it is null, the inverse of each
// cell's roughness in inverse_roughness, made again only where the roughness it was made from
// (inverse_made_from, null with roughness_fixed) is not the base roughness, or everywhere with remake_inverse. With
// roughness_fixed (nothing writes the base roughness during the run) inverses once made are not
// looked at again.
struct ade_step_start {
  double* start = nullptr;
  double* ref = nullptr;
  double* vol_x = nullptr;
  double* vol_y = nullptr;
  double* passed_x = nullptr;
  double* passed_y = nullptr;
  double* inverse_roughness = nullptr;
  const double* base_roughness = nullptr;
  double* roughness = nullptr;
  double* inverse_made_from = nullptr;
  bool remake_inverse = true;
  bool roughness_fixed = false;
};

// What the estimate found in one fixed block of cells; a grid of plain sweeps leaves the cell to
// be found in the block that wins.
struct ade_block_estimate {
  double ratio = 0.0;
  int cell = 0;
  int status = 0;
  double local_ratio = 0.0;  // as ade_estimate's
  int local_status = 0;
};

// A step's opening: the y estimate, then the x estimate (as ade_substep_estimate each, the x
// one leaving its changes but on a grid of plain sweeps, whose sweeps set every change), then
// the step's start, made block by block in one pass over the cells (the step's own, or the
// overland scan's before routing); estimate false: the start only.
struct ade_step_opening {
  ade_view v;
  const double* h = nullptr;
  double* change = nullptr;
  const double* qy = nullptr;
  const double* qx = nullptr;
  bool estimate = false;
  double h_step = 0.0;  // the sub-step the estimate is made for
  double scale = 1.0;
  ade_step_start keep;
  std::array<ade_block_estimate, cell_blocks> y{}, x{};
  std::array<int, cell_blocks> sound{};  // every depth of the block a number at or above 0
  bool made = false;                     // every block made since the opening was set up
};

// The opening's work on block b, cells first..last.
void ade_open_block(ade_step_opening& o, int b, int first, int last);
// The opening's pass over every block.
void ade_open_blocks(ade_step_opening& o);
// The estimates of the blocks in cell order, into y and x. Returns false when a depth was below
// 0 or not a number (the entry check's cells, to be looked at one by one).
bool ade_opening_found(const ade_step_opening& o, ade_estimate& y, ade_estimate& x);

// Sets up the opening of an ADE step of dt seconds (OVERTYPE 2) on a grid swept by pieces of
// rows, to be made in the overland scan's pass and taken up by route_overland_ade; false, o
// left alone, when the step is to open in its own pass.
bool ade_prepare_opening(model_state& m, double dt, ade_step_opening& o);

// The sub-step control of one ADE step: lengths always add up to the step.
struct ade_substep_clock {
  double remaining = 0.0;
  double h = 0.0;
  bool fresh = true;  // no sub-step of the try taken yet
  double longest = 0.0;  // the try's first sub-step: a shortened one grows back to it
  // The first sub-step length from the prediction.
  static double predicted(double dt, double h, int status_y, int status_x, double ratio, double dtmin,
                          int& good_steps);
  // Starts the next sub-step: shorter after a status of 1, longer again after a quiet one up to
  // the try's first length, a short rest of the step merged into the first (or, after a
  // shortened one, into the last).
  // Sets last to the length before the merge; returns the length to use.
  double next(int status, double dtmin, double& last);
};

// Sizes ADE's and ADE-PC's work arrays to the grid.
void size_ade_work_arrays(model_state& m);

}  // namespace pluvo
