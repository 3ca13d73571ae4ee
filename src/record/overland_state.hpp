#pragma once
// Overland flow, lakes and BMP fields of the model record.
#include <array>
#include <string>
#include <cstdint>
#include <vector>

#include "common/parallel_team.hpp"
#include "common/pumps.hpp"
#include "record/overland_scheme.hpp"

namespace pluvo {

// One overland lake; the slots keep their order in the lake table.
struct overland_lake_record {
  double wse = 0.0;          // current water-surface elevation, m
  double initial_wse = 0.0;  // from the lake file, m
  double volume = 0.0;       // m3 above the ground of its cells
  double added_volume = 0.0; // m3 this step
  int32_t lake_cell_count = 0;
};

// The BMP units (OV_BMP), one per cell with a BMP type above 0, numbered from 1 in cell order;
// every per-unit vector has entry 0 unused.
struct bmp_record {
  int unit_count = 0;
  std::vector<int32_t> type;
  std::vector<int32_t> GNUM;      // cell of the unit
  std::vector<int32_t> GNUM_num;  // per cell: its unit, 0 for none
  std::vector<double> unit_area;  // m2
  std::vector<double> storage;    // m3
  std::vector<double> seepage_rate;   // cm/h
  std::vector<double> outlet_height;  // m
  std::vector<int32_t> inflow_type;
  std::vector<int32_t> outflow_type;
  std::vector<double> inflow_param;
  std::vector<double> outflow_param;
  std::vector<double> soil_depth;    // m, 0 for none
  std::vector<double> soil_storage;  // m3
  std::vector<double> TSS_TE;        // sediment trapping efficiency from the table
};

// Sub-step control of the explicit overland scheme. It lives in the run's record so
// that every run of a batch starts from the same state.
struct explicit_step_control {
  double reduced_substep = 0.0;  // s, chosen by the last division
  int calls_left = 0;            // further calls that start with the reduced sub-step
  int changed = 0;               // set while calls use the reduced sub-step
  int sweep_order = 0;           // flipped every call: 1 y before x, 0 x before y
  // Sub-steps gathered, and those of them that are part of a finished step (the rest were
  // thrown away).
  int64_t substeps_run = 0;
  int64_t substeps_kept = 0;
};

// The alternating-direction scheme's pieces of the grid, fixed by the grid and made on a run's
// first step. Cells first..last whose upstream and downstream neighbours in one direction are
// the cell number minus up and plus down; up = down = 0: cells that lack one of them, or whose
// offsets change from cell to cell.
struct offset_run {
  int first = 0, last = -1;
  int up = 0, down = 0;
};

// The pieces an x sweep is shared in: whole rows, so that the faces a piece makes and the depths
// it updates are its own and one pass does both.
// A run of cells first..end - 1 that the explicit scheme's vector loops take at fixed offsets:
// with fixed, the neighbours along the row are the next numbers, those across lie off away, and
// (for the faces) the upper ones up before and the lower ones' lower ones down after, each or
// none; without, the cells are taken one by one.
struct explicit_stretch {
  int first = 0;
  int end = 0;
  bool fixed = false;
  int off = 0;
  int up = 0;
  int down = 0;
};

struct ade_tiles {
  std::vector<cell_share> ranges;  // each row's cells
  std::vector<int> x_pieces;       // piece k: ranges[x_pieces[k]] .. ranges[x_pieces[k + 1] - 1]
  bool y_in_pieces = false;        // every below neighbour lies in the next row
  std::vector<offset_run> x_runs, y_runs;  // for the sub-step estimate; empty: neighbours gathered
};

// The alternating-direction scheme's per-cell working arrays of a step.
struct ade_step_work {
  std::vector<double> passed_x, passed_y, inverse_roughness, inverse_made_from;
  bool remake_inverse = true;  // the inverse roughnesses are made afresh at the next step's start
  // Quiet land, the cells whose faces move next to nothing in a step and are routed once at its
  // end: per cell whether the sub-steps route it (and whether its own faces move water), each
  // row's routed cells and routed y faces, the faces with a quiet side at the step's start, and
  // the flows and passed-on flows it started from (for a step made again).
  std::vector<unsigned char> routed, ringed, marked;
  std::vector<cell_share> routed_rows, routed_y_faces;
  std::vector<double> quiet_x, quiet_y, start_qx, start_qy, start_px, start_py;
};

// A grid-edge slope cell (boundary type 1) and its faces open to the edge.
struct slope_cell {
  int cell = 0;
  int open = 0;
};

// A discharge boundary's inflow of the step (types 4 and 5), put in over the scheme's sub-steps.
struct routed_inflow {
  int cell = 0;
  double depth = 0.0;  // m over the whole step
};

struct overland_state {
  // What the chosen overland scheme answers for the rest of the run (its entry in src/overland/).
  const overland_scheme* routing = nullptr;
  std::vector<double> ov_depth;        // per cell, m
  // Manning n per cell that the faces read: the cards' (or OMBA's) roughness, or the snow's n
  // where snow lies. With SNOW_ROUGHNESS, dist_rough_copy keeps the snow-free roughness the
  // snow switch restores; OMBA's maps refresh both.
  std::vector<double> dist_rough;
  std::vector<double> dist_rough_copy;
  int omba_roughness_taken = 0;  // OMBA roughness maps taken up (omba_roughness_reads)
  int32_t ov_water_present = 0;        // water on the grid at the start
  int32_t ov_init_depth_on = 0;        // OV_INIT_DEPTH map given
  int32_t init_elev_head_on = 0;       // INIT_ELEV_HEAD given
  int32_t overland_lake_count = 0;
  std::vector<overland_lake_record> overland_lake_records;  // from 1
  std::vector<int32_t> oland_lake_mask;  // per cell: lake of the initial extent, 0 elsewhere
  std::vector<int32_t> oland_lake_new;   // per cell: lake of the current extent
  int32_t bmp_keep_stepping = 0;  // the BMP units ask to step between events
  // Set once the wetland cells' ground has been lowered by their wetland depth, so a
  // later event start never lowers it again.
  int32_t wetland_elevation_lowered = 0;
  std::vector<double> ov_depth_change;  // work per cell
  std::vector<int32_t> boundary_type;   // overland boundary type per cell
  double ov_head_bound_loss = 0.0;      // m3
  int32_t olake_extent_update = 0;       // asks the lake step to recompute the extents

  // Record defaults.
  double snow_darcy_value = -1.0;  // -1.0 while SNOW_DARCY is not given
  // Working settings from the run parameters.
  int snow_roughness_on = 0;  // SNOW_ROUGHNESS without SNOW_DARCY
  std::vector<double> depth_map;  // depth of the last map output time
  double ov_cleanup_volume = 0.0;        // m3 the overland clean-up put in (negative depths set to 0), run total
  double ov_cleanup_volume_start = 0.0;
  double ov_cleanup_volume_event = 0.0;
  // Overland boundary volumes: run totals, their values at the event start, event figures.
  double ov_slope_bound_loss = 0.0;
  double ov_discharge_bound_gain = 0.0;
  double ov_discharge_bound_loss = 0.0;
  double ov_discharge_bound_unmet = 0.0;
  double ov_head_bound_loss_start = 0.0;
  double ov_head_bound_gain_start = 0.0;
  double ov_slope_bound_loss_start = 0.0;
  double ov_discharge_bound_gain_start = 0.0;
  double ov_discharge_bound_loss_start = 0.0;
  double ov_discharge_bound_unmet_start = 0.0;
  double ov_head_bound_loss_event = 0.0;
  double ov_head_bound_gain_event = 0.0;
  double ov_slope_bound_loss_event = 0.0;
  double ov_discharge_bound_gain_event = 0.0;
  double ov_discharge_bound_loss_event = 0.0;
  double ov_discharge_bound_unmet_event = 0.0;
  double ov_point_source_volume = 0.0;  // event
  double ov_point_source_total = 0.0;   // run
  // BMP record totals, event and run.
  double bmp_precip_volume = 0.0;
  double bmp_from_ov_volume = 0.0;
  double bmp_to_ov_volume = 0.0;
  double bmp_to_gw_volume = 0.0;
  double bmp_precip_total = 0.0;
  double bmp_from_ov_total = 0.0;
  double bmp_to_ov_total = 0.0;
  double bmp_to_gw_total = 0.0;
  // Lakes.
  double lake_evap_volume = 0.0;        // run total
  double lake_evap_volume_start = 0.0;
  double lake_evap_volume_event = 0.0;
  double olake_volume_initial = 0.0;
  double olake_added_volume = 0.0;    // run total into overland lakes (rain, inflow, ponded water of cells taken), m3
  double olake_drained_volume = 0.0;  // run total out of overland lakes, m3
  std::vector<double> olake_release_limit;  // per overland lake, m3 its faces may still take in the step

  // Face discharges, m3/s after each overland step, positive away from the cell. While the
  // explicit scheme steps they hold the flow per metre of face (m2/s); its last act multiplies
  // them by the cell size, so every reader outside the scheme sees m3/s.
  std::vector<double> ov_qx;            // across the face toward rightcon
  std::vector<double> ov_qy;            // across the face toward belowcon
  // Face volumes the ADE scheme accumulates over a step (m3); between its steps, when
  // ade_last_flows_kept, its last sub-step's face discharges (m3/s) instead.
  std::vector<double> ov_vol_x;
  std::vector<double> ov_vol_y;
  std::vector<double> max_flood_depth;  // running maximum of ov_depth (FLOOD_GRID)
  // The slope cells the overland scheme drains after each of its sub-steps, in cell order, made
  // for a grid of slope_cells_for cells (-1: not made this run).
  std::vector<slope_cell> slope_cells;
  int slope_cells_for = -1;
  // The cells of types 2 and 3 (surface held at a stage), made with slope_cells: the explicit
  // scheme holds them after each sub-step, as ADE holds them within its sweeps.
  std::vector<int> stage_cells;
  // The step's inflows the boundary phase booked and left to the scheme, which puts each in by
  // the share of the step its sub-steps take, then clears them; what no scheme put in is put in
  // at the step's end.
  std::vector<routed_inflow> routed_inflows;
  int ov_flow_present = 0;   // some non-lake cell has a face discharge above 1e-16
  int ov_water_on_land = 0;  // some non-lake cell holds more than 1e-16 m
  int ov_routed_steps = 0;
  int ade_sweep_order = 1;   // 1: x sweep first, 2: y first; kept for the run (see route_overland_step)
  double event_ov_outflow_volume = 0.0;  // m3
  double total_discharge_volume = 0.0;   // m3
  // The channel lakes' exchange other than rain (land, links, low spots, aquifer), m3: into and
  // out of them in the event, and out of them in the run (the run's inflow is lake_inflow_total).
  double ov_to_lake_volume = 0.0;
  double lake_outflow_volume = 0.0;
  double ov_from_lake_volume = 0.0;
  double ov_head_bound_gain = 0.0;  // m3
  int bmp_water_present = 0;        // some BMP still holds water
  explicit_step_control explicit_control;
  // Alternating-direction scheme: its sub-step control lives in the run's record, so every
  // run of a batch starts from these values.
  double ade_scale = 1.0;         // tolerance scale of the depth-change tests
  int ade_good_steps = 0;         // predictions that allowed a longer sub-step
  int ade_status = 0;             // worst sweep status of the current sub-step
  double ade_last_substep = 0.0;  // s; 0 until the run's first call sets it to dt
  // ov_vol_x and ov_vol_y hold the last sub-step's face discharges, which the next step starts
  // its sub-steps from (ov_qx and ov_qy hold the step's mean ones).
  bool ade_last_flows_kept = false;
  // The sweeps' pieces, and the cells and threads they are made for (-1: not made this run).
  ade_tiles ade_pieces;
  int ade_pieces_cells = -1;
  int ade_pieces_threads = 0;
  ade_step_work ade_work;
  std::vector<double> ov_depth_step_start;  // per cell, m: a restart begins from here
  std::vector<double> ov_depth_pred;        // per cell, m: predicted depth (ADE-PC)
  std::vector<double> ov_q_saved;           // per cell, m3/s: predictor face flows (ADE-PC)
  std::vector<double> ade_reference_depth;  // per cell, m: depth at the start of the sweep
  std::vector<double> ade_edge_depth;       // per cell, m: a row piece's first and last rows after its x sweep
  std::vector<double> ade_halo_flow;        // per cell, m3/s: y faces a row piece makes of the row above it
  std::vector<double> ade_lake_change;      // per overland lake, m3 exchanged in the step
  std::vector<double> explicit_saved_depth;  // depths at the start of a window (the call, with overland lakes), kept for a restart
  std::vector<double> explicit_next_depth;   // depths after the current sub-step
  std::vector<double> explicit_depth_term;   // (depth - retention)^(5/3) per cell, 0 when dry
  // The explicit loops' runs of cells (faces, gather), each cell's least ground fall, and the cells
  // they are made for (-1: not made this run).
  std::vector<explicit_stretch> explicit_face_runs;
  std::vector<explicit_stretch> explicit_gather_runs;
  int explicit_runs_cells = -1;
  std::vector<float> explicit_level_ground;  // per cell, m: the least fall of the ground across its faces, rounded down
  // Per cell, m2/s: the explicit faces' flows (x, y) at the start of the call, kept while water may
  // stand, in single precision (they only bound a standing face's flow).
  std::vector<float> explicit_start_qx;
  std::vector<float> explicit_start_qy;
  // Overland boundaries per cell.
  std::vector<double> ov_bound_value;   // column 1 of the boundary table, then the current value
  std::vector<double> ov_bound_input;   // stored value, or number of a series or rating curve
  std::vector<int32_t> ov_rating_curves;  // per cell: position of its elevation series, -1 none
  // Overland pumps and point sources.
  std::vector<pump_record> ov_pumps;          // from the OV_PUMP file, applied in file order
  std::vector<double> ov_point_source_flow;   // per cell, m3/s onto the cell (OV_POINT_SOURCE)
  // BMP units and the seepage and percolation totals of the event and the run (m3), added
  // with the BMP step.
  bmp_record BMP;
  // Map outputs: per cell the magnitude of the two face discharges, m3/s, at the last map time.
  std::vector<double> ov_discharge_magnitude;
};

// Boundary types 2, 3 and 9 hold the cell's water level (a head or stage boundary): water put
// onto such a cell leaves through the boundary.
inline bool head_boundary_type(int type) { return type == 2 || type == 3 || type == 9; }

// The water over cell i's ground: an overland lake's cell holds its water on the lake's books at
// the lake's level, so its own depth reads 0 there; other cells hold their overland depth.
inline double surface_water_depth(const overland_state& o, int i, double ground) {
  const int l = size_t(i) < o.oland_lake_new.size() ? o.oland_lake_new[size_t(i)] : 0;
  if (l > 0 && size_t(l) < o.overland_lake_records.size())
    return o.overland_lake_records[size_t(l)].wse - ground;
  return size_t(i) < o.ov_depth.size() ? o.ov_depth[size_t(i)] : 0.0;
}

}  // namespace pluvo
