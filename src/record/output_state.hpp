#pragma once
// Output and reporting fields of the model record.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/checked_file.hpp"
#include "common/grid.hpp"
#include "record/basin_books.hpp"

namespace pluvo {

class analyzer;  // the output family's threshold tests

// A point of the XY outputs (or a link crossing of the inset boundary) and the cells it is
// interpolated from.
struct xy_output_point {
  double x = 0.0;
  double y = 0.0;
  int32_t id = 0;
  int32_t link = 0;
  int32_t node = 0;
  int32_t cells_used = 0;  // entries of cells and weights in use
  int32_t cells[4] = {0, 0, 0, 0};
  double weights[4] = {0.0, 0.0, 0.0, 0.0};
  double weight_sum = 0.0;
  int32_t flag = 0;
};

// One side of an edge cell of the inset mask.
struct inset_segment {
  double x1 = 0.0;
  double y1 = 0.0;
  double x2 = 0.0;
  double y2 = 0.0;
  double length = 0.0;
  int32_t flag = 0;
};

// The inset's mask on its own grid.
struct inset_mask {
  double north = 0.0;
  double west = 0.0;
  double south = 0.0;
  double east = 0.0;
  double inset_cell_size = 0.0;  // of the inset's grid; its rows and columns are the mask's
  grid<int> mask;
  std::vector<inset_segment> segments;
};

// The XY outputs of an outer run; the selection and the file names are cards of the option
// block (xybdyoutput_*). The writers read the depth, head and discharge from the record.
struct xy_output {
  int32_t gw_on = 0;
  int32_t ov_on = 0;
  int32_t st_on = 0;
  std::vector<xy_output_point> points;
  inset_mask inset;
  std::vector<xy_output_point> crossings;
  checked_file gw_file;
  checked_file ov_file;
  checked_file st_file;
};

// The Q4 segment map and the flows summed into its segments since the last written line.
struct q4_data {
  int32_t segment_count = -1;
  std::vector<int32_t> seg_map;       // per cell 1..N: segment, 0 for none
  std::vector<int32_t> active_array;  // 1..segment_count: 1 when the segment is in the map
  std::vector<double> flux_sum;       // 0..segment_count
  int32_t q4_step_count = 0;
  checked_file flux_file;
  int32_t pair_count = 0;
  std::vector<int32_t> link;  // 0..pair_count - 1
  std::vector<int32_t> node;
  std::vector<int32_t> segment;
  int32_t first_line = 0;  // set when the map is read: the next line takes its day as day 1
  double base_day = 0.0;
};

// One gridded output series: the values it writes and where, set up by the set-up phase and
// opened by the output family. The grid's rows, columns, bounds and cell size are the model's,
// read from the record when a map is written.
struct map_series_writer {
  const double* values = nullptr;  // per cell 1..N
  const grid<int>* cell_map = nullptr;
  double nodata = -999.99;  // kept for the callers; an ASCII grid writes its own no-data value
  int output_type = 0;      // 1 ASCII grid per output time, 2 ASCII dataset, 3 binary dataset, else none
  std::string name;               // directory of the series (a grid file name starts with it)
  std::string extension;          // name part after the prefix
  std::string dataset_extension;  // file extension
  std::string dataset_name;       // prefix of the grid files and NAME of the dataset
  checked_file file;
  // Accumulation before each step (off unless an owner sets it): per row r = 1..outer_count the
  // sum of source_a[r][1..inner_count] (and of source_b), and their difference.
  int accumulate_on = 0;
  int difference_on = 0;
  int inner_count = 0;
  int outer_count = 0;
  const double* const* source_a = nullptr;
  const double* const* source_b = nullptr;
  std::vector<double> sum_a;
  std::vector<double> sum_b;
  std::vector<double> difference;
  unsigned char sums_out_of_range[3] = {0, 0, 0};  // sum_a, sum_b, difference
};

// One link/node output series of the channel network.
struct linknode_series_writer {
  int layout_code = 0;                  // the series kind (kind line of the header)
  const double* values = nullptr;       // flat per link and node (layout 1)
  const double* const* matrix_values = nullptr;  // [node][link] (layout 2)
  const double* lake_values = nullptr;  // per lake, with channel lakes
  double scale = 1.0;                   // the factor values are divided by (multiplied, layout 2)
  checked_file file;
  int series_step = 0;
  int layout = -1;  // 1 flat, 2 matrix, -1 not set
  int link_count = 0;
  int stride = 0;   // node extent of the flat key
  int lake_count = 0;
  const int32_t* node_count = nullptr;         // per link (nx1)
  const int32_t* output_node_count = nullptr;  // per link (og_nx1)
  const int32_t* link_type = nullptr;          // per link (ltype)
  const int32_t* lake_of_link = nullptr;       // per link
  const double* second_array = nullptr;        // bed elevations, flat
  std::vector<double> node_values;             // flat link * stride + node, zero at set-up
  std::vector<double> lake_step_values;        // per lake, 1..lake_count
};

// The four outputs of one contaminant written with ALL_CONTAM_OUTPUT.
struct contaminant_output_writers {
  int constituent = 0;
  map_series_writer conc;
  map_series_writer mass;
  linknode_series_writer chan_conc;
  linknode_series_writer chan_mass_series;
};

// The nutrient map and link/node writers: the overland nitrogen and phosphorus totals, the mass
// and concentration of each of the nine nutrient constituents (NO2 .. DO) on the cells and along
// the streams, and the stream nitrogen, Kjeldahl nitrogen and phosphorus totals.
struct tvx_map_writers {
  map_series_writer total_ov_n;
  map_series_writer total_ov_p;
  map_series_writer ov_mass_maps[9];
  map_series_writer ov_conc_maps[9];
  linknode_series_writer total_chan_n;
  linknode_series_writer total_chan_kn;
  linknode_series_writer total_chan_p;
  linknode_series_writer st_mass[9];
  linknode_series_writer st_conc[9];
};

// Every file the run writes through the record, named once here: the fields of output_state
// and the one checked close at the run's end both come from these lists, so that no output is
// left to a destructor, where a failed write would be lost unseen.
#define PLUVO_OUTPUT_FILES(X)                                          \
  X(summary_fp) /* run summary; the error log once open */             \
  X(outlet_hydrograph_fp)                                              \
  X(overland_depth_out_fp)                                             \
  X(overland_wse_out_fp)                                               \
  X(well_level_fp)                                                     \
  X(evap_out_fp)                                                       \
  X(temprof_fp) /* "temprof_out.txt", open for the whole run */        \
  X(permafrost_temperature_fp)                                         \
  X(chan_hotstart_depth_out)                                           \
  X(chan_hotstart_flow_out)                                            \
  X(chan_hotstart_out_fp)                                              \
  X(out_hydrograph_fp)                                                 \
  X(out_gw_flux_fp)                                                    \
  X(out_dep_dis_fp)                                                    \
  X(runoff_mmh_fp)                                                     \
  X(basin_rain_mmh_fp)                                                 \
  X(hydrograph_6digit_fp)                                              \
  X(superjunction_output_fp)                                           \
  X(superlink_node_output_fp)                                          \
  X(lake_output_fp)                                                    \
  X(out_dep_location_fp)                                               \
  X(out_con_location_fp)                                               \
  X(out_mass_location_fp)                                              \
  X(out_theta_location_fp)                                             \
  X(out_chan_depth_fp)                                                 \
  X(out_chan_discharge_fp)                                             \
  X(out_chan_stage_fp)                                                 \
  X(out_chan_velocity_fp)                                              \
  X(flood_stream_fp)                                                   \
  X(out_stream_sed_flux_fp)                                            \
  X(pipe_head_fp)                                                      \
  X(pipe_tile_fp)                                                      \
  X(pipe_flow_fp)                                                      \
  X(drain_out_file)                                                    \
  X(total_chan_n_fp)                                                   \
  X(total_chan_kn_fp)                                                  \
  X(total_chan_p_fp)                                                   \
  X(depth_dataset_fp)                                                  \
  X(discharge_dataset_fp)                                              \
  X(dis_rain_dataset_fp)                                               \
  X(gw_recharge_cum_dataset_fp)                                        \
  X(gw_recharge_inc_dataset_fp)                                        \
  X(inf_depth_dataset_fp)                                              \
  X(rate_of_infil_dataset_fp)                                          \
  X(surf_moist_dataset_fp)                                             \
  X(gw_head_dataset_fp)                                                \
  X(ov_con_dataset_fp)                                                 \
  X(swe_dataset_fp)                                                    \
  X(snow_depth_dataset_fp)                                             \
  X(max_depth_map_fp)                                                  \
  X(sat_source_map_fp)                                                 \
  X(max_sed_flux_fp)                                                   \
  X(net_sed_depth_dataset_fp)                                          \
  X(vol_sed_susp_fp)                                                   \
  X(sed_outlet_hydro_file)                                             \
  X(sed_tss_loc_file)                                                  \
  X(sed_outlet_tss_file)                                               \
  X(sed_tss_hydrograph_location_fp)                                    \
  X(q4_inflow_fp) /* the water-quality coupling's inflow (Q4_INPUT) */ \
  X(optimize_output_fp) /* a line per event */                         \
  X(vok_hydrograph_out_fp) /* written at the run's end */             \
  X(korp_hydrocon_fp) /* the soil-column linkage diagnostics: */       \
  X(korp_transmissivity_fp) /* each opened once a run, emptied at */   \
  X(korp_node_linkage_fp) /* every call */
// One file per water constituent (NO2 .. DO).
#define PLUVO_OUTPUT_FILE_ROWS(X)                                               \
  X(tvx_hyd_conc_fp) /* nutrient outlet concentration, per water constituent */ \
  X(tvx_hyd_mass_fp) /* nutrient outlet mass, per water constituent */

struct output_state {
  // The output files (above), every one closed by close_output_files.
#define PLUVO_OUTPUT_FILE_MEMBER(name) checked_file name;
  PLUVO_OUTPUT_FILES(PLUVO_OUTPUT_FILE_MEMBER)
#undef PLUVO_OUTPUT_FILE_MEMBER
#define PLUVO_OUTPUT_FILE_ROW_MEMBER(name) checked_file name[9];
  PLUVO_OUTPUT_FILE_ROWS(PLUVO_OUTPUT_FILE_ROW_MEMBER)
#undef PLUVO_OUTPUT_FILE_ROW_MEMBER
  std::vector<contaminant_output_writers> contaminant_writers;  // from 1; element 0 unused
  int contam_map_writer_count = 0;
  int contam_chan_writer_count = 0;
  int hydrograph_link_count = 0;
  int sed_hydrograph_point_count = 0;
  std::vector<int32_t> hnode;  // per hydrograph point (from 1): channel node
  std::vector<int32_t> hlink;  // per hydrograph point (from 1): channel link

  // Record defaults.
  int satsource_out_on = 1;  // write the saturated-source map at the end when exfiltration is possible
  double hydrograph_time = 0.0;   // time column of long-term lines
  int hydrograph_line_count = 0;  // outlet hydrograph lines written
  // Locations of the cell, overland depth and soil-moisture files (cell numbers).
  std::vector<int> gnumlocater;
  std::vector<int> overland_depth_cells;
  std::vector<int> overland_wse_cells;
  std::vector<int> theta_cells;
  // Event figures closed at the end of each event (m3, m3/s).
  double lake_volume_final = 0.0;
  double event_input_volume = 0.0;
  double event_output_volume = 0.0;
  double event_balance_error = 0.0;  // fraction of what came in (of what left, when nothing came in)
  // What the summaries report as left at an event's or the run's end: the water in overland
  // lakes, snow and melt water (m3), and the basin mean relative soil water (fraction).
  double olake_volume_final = 0.0;
  double snow_volume_final = 0.0;
  double melt_volume_final = 0.0;
  double final_soil_water = 0.0;
  // Whole-run balance.
  double overall_error_pct = 0.0;
  double surface_error_pct = 0.0;
  double olake_error_volume = 0.0;
  double lake_error_volume = 0.0;
  double drain_error_volume = 0.0;
  // The analyzers of the ANALYZERS file in file order, built after the set-up; released with the record.
  std::vector<std::shared_ptr<analyzer>> analyzer_list;
  std::string omba_control_file;  // "exchange/" + the OMBA card's name
  int32_t hyd_write_steps = 0;     // hydrograph written every this many steps
  int32_t map_write_steps = 0;     // maps written every this many steps
  // Working settings from the run parameters.
  std::string ksat_to_omba_path;
  int map_output_on = 0;
  int map_output_type2 = 0;
  int map_type_zero_on = 0;
  std::string moist_to_omba_path;
  std::string omba_ksat_file;
  std::string omba_roughness_file;
  std::string omba_soil_moisture_file;
  std::string poros_to_omba_path;
  std::vector<double> omba_roughness;  // per cell: the last roughness map OMBA gave
  int omba_roughness_reads = 0;        // such maps read in the run
  std::string rough_to_omba_path;
  // Q4_FLUXES: the segment map and the sums of the segment flux file.
  q4_data q4;
  // The XY outputs an outer run writes for a nested one (XYBDYOUTPUT_* cards).
  xy_output xybdy_outputs;
  // Where the infiltration method's locations name nodes of a column, per soil-moisture location
  // (from 0, as theta_cells): the soil nodes it reports.
  std::vector<std::vector<int>> theta_soil_nodes;
  // Map outputs: numbered grid sets written so far (MAP_TYPE 0), the snow-temperature series and
  // a per-cell work map.
  int map_index = 0;
  map_series_writer snow_temp_writer;
  std::vector<double> map_work;
  // Per cell the cumulative recharge to the aquifer at the last map output time, from which the
  // incremental recharge map is formed.
  std::vector<double> gw_recharge_cum_prev;
  // Step records written so far to each stream link/node series (the next record's number).
  int chan_depth_series_step = 0;
  int chan_discharge_series_step = 0;
  int chan_velocity_series_step = 0;
  int chan_stage_series_step = 0;
  tvx_map_writers tvx_writers;  // with NUTRIENTS
  // ---- time series and end-of-run file fields ----
  // Step records written so far to the sediment-flux and superlink series.
  int chan_sed_flux_series_step = 0;
  int superlink_flow_series_step = 0;
  int superlink_head_series_step = 0;
  int superlink_tile_series_step = 0;

  // ---- transport summary fields ----
  // The sediment and constituent books between storms in a long-term run: 0 none open; 1 an
  // event has just closed its books, the dry spell's are to open; 2 the dry spell's are open,
  // gathering what moves until the next event's start or the run's end, when they are written.
  int32_t dry_spell_books = 0;
  // The run's water totals when the last event closed, one per line of a dry spell's block, and
  // what moved in the dry spell that closed last (m3); long-term runs.
  std::vector<double> water_totals_at_event_end;
  std::vector<double> dry_spell_water;
  // The whole basin's stores, inflow and outflow (m3) as the run began, then as the last event or
  // dry spell closed; empty until the set-up marks them. The windows whose whole-system balance
  // did not close, named with their error, for the run's warnings.
  std::vector<double> basin_marks;
  // The families' entries into the whole-system balance, handed over as the run starts.
  basin_book_owners basin_owners;
  std::vector<std::string> unclosed_windows;
  // Final stores per constituent, kg: soil column, channel water and attached, lakes, overland
  // attached and attached + dissolved.
  std::vector<double> soil_mass_final;
  std::vector<double> chan_mass_final;
  std::vector<double> chan_attached_final;
  std::vector<double> lake_mass_final;
  std::vector<double> ov_attached_final;
  std::vector<double> ov_total_final;
  // Balance errors stored back by the summaries, percent per constituent.
  std::vector<double> soil_mass_error;
  std::vector<double> chan_mass_error;
  std::vector<double> lake_mass_error;
  // The nutrient kinetics totals of the run (dm/dt in and out), kg.
  double tvx_dmdt_in_total = 0.0;
  double tvx_dmdt_out_total = 0.0;
};

}  // namespace pluvo
