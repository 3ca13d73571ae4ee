#pragma once
// Project options, the files the project names, and the grid the inputs are read onto. The
// three option blocks the cards fill are bases, so every option is reached by its card's name.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/checked_file.hpp"
#include "common/grid.hpp"
#include "common/node_matrix.hpp"
#include "record/option_blocks.hpp"

namespace pluvo {

// One low spot of an overland flow dike, as the low-spot file gives it.
struct lowspot_record {
  int row = 0;
  int col = 0;
  int direction = 0;      // 1 top, 2 right, 4 bottom, 8 left
  double fraction = 0.0;  // of the cell size
  double elevation = 0.0; // m
  int cell = 0;
};

struct input_state : option_files_block, run_parameters_block, precip_options_block {
  checked_file raingage_fp;  // precipitation file
  std::string optimize_output_file_name;  // the OPTIMIZE card's file, or the default name

  // Working switches and values from the run parameters.
  int32_t continuous_run_on = 0;  // LONG_TERM unless QIR runs it event by event (from the events' reading on)
  int32_t uniform_rain_on = 0;
  int32_t precip_on = 0;
  int32_t total_time_min = 0;  // TOT_TIME

  // Grid.
  int32_t cell_count = 0;
  double cell_size = 0.0;                  // m
  std::vector<double> elevation;           // per cell, m
  std::vector<int32_t> soiltype;           // per cell, soil class
  int32_t wetland_on = 0;
  std::vector<int32_t> wetland_mask;       // per cell, wetland number or 0
  // Per wetland (from 1): eight values, the first the initial depth, the eighth the
  // depth by which the cell's ground lies below the map elevation (m).
  std::vector<std::array<double, 8>> wetland_properties;

  // Process switches.
  int chan_apfa_on = 0;
  int chan_trap_preiss_on = 0;
  int chan_table_preiss_on = 0;
  int chan_table_on = 0;
  int lake_gw_exchange_on = 0;
  int ov_boundary2_on = 0;  // the second overland boundary switch
  int point_source_sink_on = 0;
  int grass_input_maps_on = 0;

  // Grid description and cell numbering.
  int32_t mask_rows = 0;
  int32_t mask_cols = 0;
  double grid_north = 0.0;
  double grid_west = 0.0;
  grid<int32_t> cell_number_grid;  // 0 outside the watershed, else the cell number

  // Interception and retention: SEASONAL_RS in a long-term run; its months when a spring
  // month is given, else 0 (the seasons by the latitude).
  int32_t seasonal_rs_on = 0;
  int32_t rs_spring_month = 0;
  int32_t rs_fall_month = 0;
  int32_t rs_summer_start_month = 0;
  int32_t rs_summer_end_month = 0;
  double site_latitude = 0.0;

  // Surface switches the rainfall application reads.
  std::vector<double> ovr_flow_block_value1;  // blocked fraction of the cell's area
  // [cell][1..4]: blocked fraction of the face toward the above, right, below and left neighbour.
  node_matrix<double> ovr_flow_block_frac;

  // The project file of this run: an input that no output may overwrite.
  std::string project_file_path;

  // The files the project names for reading, opened in the fixed order and closed by their readers.
  checked_file elevation_fp;
  checked_file watershed_mask_fp;
  checked_file soil_type_fp;
  checked_file moisture_map_fp;
  checked_file roughness_map_fp;
  checked_file conductivity_map_fp;
  checked_file contam_map_fp;
  checked_file capillary_map_fp;
  checked_file porosity_map_fp;
  checked_file pore_index_map_fp;
  checked_file residual_sat_map_fp;
  checked_file interception_storage_fp;
  checked_file interception_coeff_fp;
  checked_file retention_depth_fp;
  checked_file area_reduction_fp;
  checked_file hydrograph_location_fp;
  checked_file gw_flux_location_fp;
  checked_file dep_dis_location_fp;
  checked_file superlink_node_location_fp;
  checked_file superjunction_location_fp;
  checked_file hmet_fp;
  checked_file orog_met_fp;
  checked_file albedo_map_fp;
  checked_file vheight_map_fp;
  checked_file tcoeff_map_fp;
  checked_file canopy_map_fp;
  checked_file wilting_point_map_fp;
  checked_file sed_hydrograph_location_fp;
  checked_file grid_stream_fp;
  checked_file dike_map_fp;
  checked_file overland_lake_map_fp;
  checked_file overland_lake_data_fp;
  checked_file water_table_fp;
  checked_file aquifer_bottom_fp;
  checked_file in_theta_location_fp;
  checked_file soil_layer_table_fp;
  checked_file well_location_fp;
  checked_file link_map_fp;
  checked_file chan_input_fp;
  checked_file chan_hotstart_depth_in;
  checked_file chan_hotstart_flow_in;
  checked_file gw_boundary_fp;
  checked_file gw_hycond_fp;
  checked_file gw_porosity_fp;
  checked_file overland_depth_loc_fp;
  checked_file overland_wse_loc_fp;
  checked_file permafrost_mask_fp;
  checked_file swe_hotstart_fp;
  checked_file ov_hotstart_fp;
  checked_file sm_hotstart_fp;

  // Switches of the files opened at set-up, worked out from their cards and the mapping tables.
  int moisture_map_on = 0;
  int conductivity_map_on = 0;
  int capillary_map_on = 0;
  int porosity_map_on = 0;
  int pore_index_map_on = 0;
  int residual_sat_map_on = 0;
  int albedo_map_on = 0;
  int et_calc_penman_on = 0;  // ET_CALC_PENMAN in a long-term run
  int vheight_map_on = 0;
  int tcoeff_map_on = 0;
  int canopy_map_on = 0;
  int wilting_point_map_on = 0;
  int con_location_on = 0;
  int mass_location_on = 0;

  // Switches read by the grid set-up.
  double retention_value = 0.0;
  int roughness_map_on = 0;

  // Grid and outlet: fixed by the time options from the ROWS, COLS, OUTROW, OUTCOL, OUTSLOPE,
  // LATITUDE, LONGITUDE and GMT cards, and the header of the last map read.
  int project_rows = 0;
  int project_cols = 0;
  int outlet_row = 0;
  int outlet_col = 0;
  double outlet_slope = 0.0;
  double site_longitude = 0.0;
  double gmt_offset = 0.0;
  double grid_south = 0.0;
  double grid_east = 0.0;
  int grid_rows = 0;
  int grid_cols = 0;

  // Cells: numbered 1..cell_count in row-major order; element 0 of every per-cell array is unused.
  grid<int> data_grid;
  std::vector<int> cell_row;
  std::vector<int> cell_col;
  std::vector<double> cell_x;  // cell centre, m east
  std::vector<double> cell_y;  // cell centre, m north
  double watershed_area = 0.0; // m2
  int outlet_cell = 0;
  double watershed_max_elev = 0.0;
  double watershed_min_elev = 0.0;
  double hmet_reference_elevation = 0.0;
  int elev_scale_count = 0;

  // Neighbours: the number of the active cell on that side, or 0.
  std::vector<int> belowcon;
  std::vector<int> rightcon;
  std::vector<int> abovecon;
  std::vector<int> leftcon;
  // Face slopes fall positive towards east and south; centred slopes towards east and north.
  std::vector<double> slope_x;
  std::vector<double> slope_y;
  std::vector<double> slope_cx;
  std::vector<double> slope_cy;

  // Overland dikes and their low spots.
  std::vector<int> dike_mask;  // bits of the dike sides: 1 top, 2 right, 4 bottom, 8 left
  std::vector<lowspot_record> lowspot_records;  // entries 1..lowspot_count
  int lowspot_count = 0;
  std::vector<int> low_spot_flow_cell;

  // Surface properties, per cell.
  std::vector<double> retent_dep;     // m
  std::vector<double> roughness_exp;
  int roughness_exp_on = 0;           // 1 when some cell's exponent is non-zero; set once per run
  // Soil properties of the Green and Ampt schemes, per cell.
  std::vector<double> ks_cell;        // m/s
  std::vector<double> hc_cell;        // capillary head, m
  std::vector<double> pore_index_cell;
  std::vector<double> field_capacity_cell;
  std::vector<double> wilting_point_cell;
  std::vector<double> ov_mann_exp;
  std::vector<double> area_reduction_factor;
  double snow_roughness_value = 0.0;

  // Mapping tables: one flag per grid mapping table found in the mapping-table file, indexed
  // by table id.
  int grid_table_presence[37] = {};
  int stream_table_presence[6] = {};  // roughness, TVX N, P, other, C, dispersion
};

// The area of one grid cell, m2.
inline double cell_area(const input_state& s) { return s.cell_size * s.cell_size; }

// The share of a cell's area that flow blockage leaves open. Water on a blocked cell stands
// on that share only: the cell holds ov_depth x open share x cell area. A cell blocked whole
// keeps the share 1, as the depth updates treat it.
inline double open_share(const input_state& s, int32_t cell) {
  if (!s.ovr_flow_block || s.ovr_flow_block_value1.size() <= size_t(cell)) return 1.0;
  const double b = s.ovr_flow_block_value1[size_t(cell)];
  return b < 1.0 ? 1.0 - b : 1.0;
}

}  // namespace pluvo
