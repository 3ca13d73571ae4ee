// Reads every spatial input of a run, mask first, in the order later readers rely on.
#include <initializer_list>

#include "channel/channel_services.hpp"
#include "channel/channel_phases.hpp"
#include "common/elevation_series.hpp"
#include "common/error_state.hpp"
#include "hydromet/hydromet_phases.hpp"
#include "input/ascii_map.hpp"
#include "input/grid_setup.hpp"
#include "groundwater/groundwater_phases.hpp"
#include "input/input_options.hpp"
#include "input/input_phases.hpp"
#include "input/location_lists.hpp"
#include "input/run_parameters.hpp"
#include "output/output_phases.hpp"
#include "output/xy_boundaries.hpp"
#include "overland/overland_phases.hpp"
#include "quality/quality_phases.hpp"
#include "record/model_state.hpp"
#include "run/hotstart_state.hpp"
#include "run/run_phases.hpp"
#include "soil/soil_phases.hpp"

namespace pluvo {

namespace {

// The lake map and the lake file are read by two subsystems; the volumes need both.
void read_overland_lakes(model_state& m) {
  read_overland_lake_map(m);
  if (error_state.error_terminate || m.overland_lake_map_flag != 1) return;
  read_lake_file(m.overland_lake_data_fp, 1, m.overland.overland_lake_count, m.overland.overland_lake_records);
  close_overland_lake_file(m);
  if (error_state.error_terminate) return;
  sum_overland_lake_volumes(m);
}

// Runs the steps in order up to the first that stops the run.
void run_steps(model_state& m, std::initializer_list<void (*)(model_state&)> steps) {
  for (auto s : steps) {
    s(m);
    if (error_state.error_terminate) return;
  }
}

}  // namespace

void read_aquifer_inputs(model_state& m) {
  run_steps(m, {read_groundwater_boundary_types, build_gw_xy_weights, read_groundwater_inputs});
}

void read_soil_inputs(model_state& m) {
  run_steps(m, {read_soil_property_maps, read_layered_soil, link_gipl_layers, read_soil_maps_after_layers,
                start_albedo_from_map, read_water_table_maps, set_up_soil_profile, set_initial_moisture_of_soil_maps});
}

void init_input_grids(model_state& m) {
  // The grid is sized from ROWS and COLS: a mask that cannot hold that many values is refused
  // before the memory is taken.
  if (!grid_size_cards_valid(m) ||
      !map_file_can_hold(m.watershed_mask_fp, m.watershed_mask_file.c_str(), m.mask_rows, m.mask_cols)) return;
  size_input_grids(m);
  read_watershed_mask(m);
  if (error_state.error_terminate) return;  // nothing after the mask can be placed on cells
  write_mask_map(m);
  if (error_state.error_terminate) return;
  using step = void (*)(model_state&);
  const step steps[] = {
      read_elevation_map, set_elevation_range,       allocate_cell_arrays,
      read_dike_map,      read_lowspot_input,        read_wetland_mask,
      setup_overland_boundary_types, build_xy_weights, read_overland_pump_file,
      read_overland_point_sources,
  };
  for (step s : steps) {
    s(m);
    if (error_state.error_terminate) return;
  }
  if (m.permafrost_gipl_flag || m.multi_layer_infil_gipl_flag) {
    for (step s : {read_permafrost_mask, setup_permafrost_soil}) {
      s(m);
      if (error_state.error_terminate) return;
    }
  }
  for (step s : {read_soil_inputs, read_aquifer_inputs, open_sacramento_input, open_conceptual_gw_input}) {
    s(m);
    if (error_state.error_terminate) return;
  }
  read_link_map(m);  // its error stops the run at the next test
  const step later[] = {
      read_nwsrfs_elevation_bands, set_hmet_gage_parameters,  read_interception_maps,
      read_overland_lakes,         read_retention_map,        set_up_roughness,
      setup_snow_roughness,        settle_snow_flow_law,      read_overland_blockage_table,
      read_sediment_inputs,        set_contaminant_soil_layers,
      read_contaminant_inputs,     read_cell_locations,       read_bmp_table,
      read_initial_snow_state, read_initial_overland_state, read_soil_moisture_hotstart,
      restore_soil_hotstart_state,
      start_richards_columns_from_hotstart,
      setup_nutrient_grid,
      setup_channel_network,       check_stream_cells_marked,   setup_nutrient_soils,
      read_superlink_network,      setup_superlink_grid_links,
      read_storm_drain_network,    setup_drain_network,
      read_output_location_lists,  locate_cell_outputs,         write_sediment_location_list,
  };
  for (step s : later) {
    s(m);
    if (error_state.error_terminate) return;
  }
  // The pipe outlets need the channel network; the error state tells the driver the outcome.
  if (m.channel_routing->routes_network) {
    if (m.storm_sewer_flag) connect_superlink_to_channel(m);
    if (m.storm_drain_flag) check_drain_network(m);
  }
  if (!error_state.error_terminate) read_q4_segment_map(m);
}

}  // namespace pluvo
