// Opens every file the project names, in a fixed order, once the files are planned and the options
// checked: the outputs into the output record, the inputs between them in their places.
#include <cstdio>
#include <string>
#include <utility>

#include "common/checked_file.hpp"
#include "common/console.hpp"
#include "common/error_state.hpp"
#include "common/file_plan.hpp"
#include "common/output_places.hpp"
#include "input/hotstart_names.hpp"
#include "input/inert_cards.hpp"
#include "input/mapping_tables.hpp"
#include "output/output_phases.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {


void record_failure(int code, const std::string& kind, const std::string& name) {
  error_state.error_code = code;
  error_state.error_terminate = 1;
  error_state.error_file_kind = kind;  // for some codes a second file name: never cut short
  error_state.error_file_name = name;
}

// Every file of the fixed order is opened through an opener, which reports a failure with the
// card that names the file.
struct opener {
  model_state& m;
  // Only looks: an output whose place holds a folder, or another file that is no file, is refused
  // naming its card, and nothing is opened.
  bool checking = false;

  bool table(int id) const { return m.mapping_table_flag && m.grid_table_presence[presence_slot(id)] != 0; }

  // False when the run must stop; a failure that does not count leaves the file closed.
  bool open_if(bool failure_counts, const char* card, checked_file& f, const std::string& name, char mode,
               const char* kind) {
    if (checking) return mode == 'r' || place_free(card, name);
    if (checked_file_open(f, name.c_str(), mode)) return true;
    if (!failure_counts) return true;
    if (name.empty()) return refuse_unnamed(card, kind);
    record_failure(4, kind, name);
    return false;
  }
  // "Unable to open ... (File: )" would blame a file nobody named: say which card is missing,
  // and that the mapping-table file, when there is one, has no table to stand in for it.
  bool refuse_unnamed(const char* card, const char* kind) const {
    char text[2400];
    if (m.mapping_table_flag)
      std::snprintf(text, sizeof text,
                    "Error: The %s file is needed but no card %s names it, and the mapping-table file %.2000s holds "
                    "no table that gives it.\n",
                    kind, card, m.mapping_table_file.c_str());
    else
      std::snprintf(text, sizeof text, "Error: The %s file is needed but no card %s names it.\n", kind, card);
    stop_run("%s", text);
    return false;
  }
  bool open(const char* card, checked_file& f, const std::string& name, char mode, const char* kind) {
    return open_if(true, card, f, name, mode, kind);
  }
  // A map whose table in the mapping-table file may stand in for it.
  bool open_map(const char* card, checked_file& f, const std::string& name, const char* kind, int excusing_table) {
    return open_if(!table(excusing_table), card, f, name, 'r', kind);
  }
  // An output tied to a list of points: its failure names the output, then the list.
  bool open_output(const char* card, checked_file& f, const std::string& name, const std::string& list,
                   int code) {
    if (checking) return place_free(card, name);
    if (checked_file_open(f, name.c_str(), 'w')) return true;
    record_failure(code, name, list);
    return false;
  }
  bool place_free(const char* card, const std::string& name) const {
    const std::string path = output_file_path(name);
    const char* kind = non_regular_kind(path);
    if (!kind) return true;
    report_non_regular_file(card, name, file_identity(path), kind);
    return false;
  }
};

const char* hmet_card(const model_state& m) {
  if (m.hmet_surfaways_flag) return "HMET_SURFAWAYS";
  if (m.hmet_samson_flag) return "HMET_SAMSON";
  if (m.hmet_kal_flag) return "HMET_KAL";
  return "HMET_ASCII";
}

bool open_groundwater_files(opener& o, model_state& m) {
  if (m.gw_simulation_on != 1) return true;
  if (!o.open("GW_BOUNDFILE", m.gw_boundary_fp, m.gw_boundfile_file, 'r', "groundwater boundary")) return false;
  if (m.gw_well_level_flag &&
      (!o.open("OUT_WELL_LOCATION", m.well_location_fp, m.out_well_location_file, 'r', "well location") ||
       !o.open("GW_WELL_LEVEL", m.well_level_fp, m.gw_well_level_file, 'w', "well level output")))
    return false;
  if (m.gw_hycond_map_flag == 1 &&
      !o.open("GW_HYCOND_MAP", m.gw_hycond_fp, m.gw_hycond_map_file, 'r', "groundwater hycond"))
    return false;
  if (m.gw_porosity_map_flag == 1 &&
      !o.open("GW_POROSITY_MAP", m.gw_porosity_fp, m.gw_porosity_map_file, 'r', "groundwater porosity"))
    return false;
  return true;
}

// The water table and the aquifer bottom read with the aquifer's files.
bool open_aquifer_table_files(opener& o, model_state& m) {
  if (m.gw_simulation_on != 1) return true;
  if (m.water_table_flag == 1 && !o.open("WATER_TABLE", m.water_table_fp, m.water_table_file, 'r', "water table"))
    return false;
  return o.open("AQUIFER_BOTTOM", m.aquifer_bottom_fp, m.aquifer_bottom_file, 'r', "aquifer bottom");
}

// The water table is read with the soil maps of every infiltration scheme, the plain Green and
// Ampt one included: opened here whatever the soil columns are.
bool open_water_table_files(opener& o, model_state& m) {
  if (m.water_table_flag && !m.water_table_fp.is_open() &&
      !o.open("WATER_TABLE", m.water_table_fp, m.water_table_file, 'r', "water table"))
    return false;
  if (m.gw_simulation_on && !m.aquifer_bottom_fp.is_open() &&
      !o.open("AQUIFER_BOTTOM", m.aquifer_bottom_fp, m.aquifer_bottom_file, 'r', "aquifer bottom"))
    return false;
  return true;
}

bool open_soil_files(opener& o, model_state& m) {
  if (!m.infiltration->reads_soil_files) return true;
  // Required where the method's tables could give them and the project gives none of those.
  bool listed = false, given = false;
  for (int32_t t : m.infiltration->soil_tables) {
    listed = listed || t != 0;
    given = given || (t != 0 && o.table(t));
  }
  const bool soil_failure_counts = listed && !given;
  return o.open_if(soil_failure_counts, "SOIL_TYPE_MAP", m.soil_type_fp, m.soil_type_map_file, 'r', "soil type") &&
         o.open_if(soil_failure_counts, "SOIL_LAYER_INPUT_FILE", m.soil_layer_table_fp, m.soil_layer_input_file, 'r',
                   "multi-layer soil table");
}

// The soil's files and the water table in the order the method reads them.
bool open_soil_column_files(opener& o, model_state& m) {
  for (soil_file_group g : m.infiltration->soil_file_order) {
    const bool opened = g == soil_file_group::aquifer_table ? open_aquifer_table_files(o, m)
                        : g == soil_file_group::soil_files  ? open_soil_files(o, m)
                        : g == soil_file_group::water_table ? open_water_table_files(o, m)
                                                            : true;
    if (!opened) return false;
  }
  if (!m.infiltration->reads_soil_files) return true;
  if (!m.infiltration->evaporates_from_surface || m.soil_moisture_accounting_on) {
    if (!o.open(evaporation_output_role, m.evap_out_fp, "evap_out", 'w', "evaporation output")) return false;
    if (o.checking) return true;
    std::fputs("yr/mo/day  hour     avg_theta    avg_pot      avgetrate    avgfav      avgbottomfav  "
               "CFGI         temp(C) gridded_temp(C) soil_temp(C)  ",
               m.evap_out_fp.stream);
    if (m.soil_moisture_accounting_on) std::fputs(" avg_theta_L1  avg_theta_L2", m.evap_out_fp.stream);
    std::fputs("\n", m.evap_out_fp.stream);
  }
  return true;
}

bool open_infiltration_maps(opener& o, model_state& m) {
  if (!m.infiltration->takes_green_ampt_maps) return true;
  if (m.moisture_map_on &&
      !o.open_map("MOISTURE", m.moisture_map_fp, m.moisture_file, "soil moisture", map_table::green_ampt_moisture))
    return false;
  // Every cell's infiltration needs these three: without a card or a table the run stops here,
  // not on an empty array in the first storm.
  if (!o.open_map("CONDUCTIVITY", m.conductivity_map_fp, m.conductivity_file, "Ks", map_table::green_ampt_infiltration) ||
      !o.open_map("CAPILLARY", m.capillary_map_fp, m.capillary_file, "Hc", map_table::green_ampt_infiltration) ||
      !o.open_map("POROSITY", m.porosity_map_fp, m.porosity_file, "soil porosity", map_table::green_ampt_infiltration))
    return false;
  for (const profile_map& p : m.infiltration->profile_maps)
    if (m.*p.on && !o.open_map(p.card, m.*p.file, m.*p.name, p.kind, p.table)) return false;
  return true;
}

bool open_long_term_files(opener& o, model_state& m) {
  if (!m.long_term) return true;
  if (!o.open(hmet_card(m), m.hmet_fp, m.hmet_file, 'r', "hydromet data")) return false;
  if (m.hmet_orog_gages_flag && !o.open("HMET_OROG_GAGES", m.orog_met_fp, m.hmet_orog_gages_file, 'r', "orog met data"))
    return false;
  const int et = map_table::evapotranspiration;
  if (m.albedo_map_on && !o.open_map("ALBEDO", m.albedo_map_fp, m.albedo_file, "albedo", et)) return false;
  if (!m.et_calc_penman_on) return true;
  return (!m.vheight_map_on || o.open_map("VHEIGHT", m.vheight_map_fp, m.vheight_file, "veg. height", et)) &&
         (!m.tcoeff_map_on || o.open_map("TCOEFF", m.tcoeff_map_fp, m.tcoeff_file, "trans. coeff", et)) &&
         (!m.canopy_map_on || o.open_map("CANOPY", m.canopy_map_fp, m.canopy_file, "canopy resist.", et)) &&
         (!m.wilting_point_map_on ||
          o.open_map("WILTING_POINT", m.wilting_point_map_fp, m.wilting_point_file, "wilting point", et));
}

bool open_hotstart_files(opener& o, model_state& m) {
  if (m.write_chan_hotstart_on &&
      (!o.open("WRITE_CHAN_HOTSTART", m.chan_hotstart_depth_out, m.chan_hotstart_out_depth_path, 'w', "channel depth") ||
       !o.open("WRITE_CHAN_HOTSTART", m.chan_hotstart_flow_out, m.chan_hotstart_out_flow_path, 'w', "channel discharge")))
    return false;
  if (m.ov_init_depth_flag && !o.open("OV_INIT_DEPTH", m.ov_hotstart_fp, m.ov_init_depth_file, 'r', "overland hotstart"))
    return false;
  if (m.init_swe_depth_kind == 1 &&
      !o.open("INIT_SWE_DEPTH", m.swe_hotstart_fp, m.init_swe_depth_file, 'r', "SWE input hotstart"))
    return false;
  if (m.read_sm_hotstart_flag &&
      !o.open("READ_SM_HOTSTART", m.sm_hotstart_fp, m.read_sm_hotstart_file, 'r', "soil moisture hotstart"))
    return false;
  // The node list (node, link, depth, discharge) under the name itself, beside the two state files.
  if (m.write_chan_hotstart_on && m.channel_routing->routes_network &&
      !o.open("WRITE_CHAN_HOTSTART", m.chan_hotstart_out_fp, m.chan_hotstart_out_file, 'w', "channel hotstart"))
    return false;
  if (m.chan_hotstart_read == chan_hotstart_form::surface_pair &&
      (!o.open("READ_CHAN_HOTSTART", m.chan_hotstart_depth_in, m.chan_hotstart_in_depth_path, 'r', "channel depth") ||
       !o.open("READ_CHAN_HOTSTART", m.chan_hotstart_flow_in, m.chan_hotstart_in_flow_path, 'r', "channel discharge")))
    return false;
  // The soil and overland hotstarts are written at the end of the run: their places are checked
  // now, without creating anything, so that a run never ends without the checkpoint it was asked for.
  const std::pair<bool, std::string> at_end[] = {
      {m.write_sm_hotstart_flag != 0, m.write_sm_hotstart_file},
      {m.write_sm_hotstart_flag != 0, soil_state_companion(m.write_sm_hotstart_file)},
      {m.write_ov_hotstart_flag != 0, m.write_ov_hotstart_file},
      {m.write_ov_hotstart_flag != 0, clock_companion(m.write_ov_hotstart_file)},
  };
  for (const auto& [asked, name] : at_end)
    if (asked && planned_file_path(name, 'w').empty()) {
      record_failure(4, "hotstart output", name);
      return false;
    }
  return true;
}

bool open_location_outputs(opener& o, model_state& m) {
  if (m.in_hyd_location_flag == 1 &&
      (!o.open("IN_HYD_LOCATION", m.hydrograph_location_fp, m.in_hyd_location_file, 'r', "hydrograph location") ||
       !o.open_output("OUT_HYD_LOCATION", m.out_hydrograph_fp, m.out_hyd_location_file, m.in_hyd_location_file, 51)))
    return false;
  if (m.in_gwflux_location_flag == 1 &&
      (!o.open("IN_GWFLUX_LOCATION", m.gw_flux_location_fp, m.in_gwflux_location_file, 'r', "groundwater flux location") ||
       !o.open_output("OUT_GWFLUX_LOCATION", m.out_gw_flux_fp, m.out_gwflux_location_file, m.in_gwflux_location_file, 51)))
    return false;
  if (m.in_celldepdis_location_flag == 1 &&
      (!o.open("IN_CELLDEPDIS_LOCATION", m.dep_dis_location_fp, m.in_celldepdis_location_file, 'r', "dep dis cell location") ||
       !o.open_output("OUT_CELLDEPDIS_LOCATION", m.out_dep_dis_fp, m.out_celldepdis_location_file, m.in_celldepdis_location_file, 51)))
    return false;
  const bool optional_ok =
      (m.runoff_mmph_flag != 1 ||
       o.open("RUNOFF_MMPH", m.runoff_mmh_fp, m.runoff_mmph_file, 'w', "optional runoff hydrograph in mm per hour")) &&
      (m.rainfall_mmph_flag != 1 ||
       o.open("RAINFALL_MMPH", m.basin_rain_mmh_fp, m.rainfall_mmph_file, 'w',
              "optional basin-average rainfall in mm per hour")) &&
      (m.sig_outlet_hydro_flag != 1 ||
       o.open("SIG_OUTLET_HYDRO", m.hydrograph_6digit_fp, m.sig_outlet_hydro_file, 'w', "optional 6 digit hydrograph"));
  if (!optional_ok) return false;
  if (m.superlink_junc_location_flag == 1 &&
      !o.open("SUPERLINK_JUNC_LOCATION", m.superjunction_location_fp, m.superlink_junc_location_file, 'r', "superjunction location"))
    return false;
  // The network's series are written only with the network, as the pipe series are.
  if (m.storm_sewer_flag && m.superlink_junc_flow_flag == 1 &&
      !o.open_output("SUPERLINK_JUNC_FLOW", m.superjunction_output_fp, m.superlink_junc_flow_file,
                     m.superlink_junc_location_file, 51))
    return false;
  if (m.superlink_node_location_flag == 1 &&
      !o.open("SUPERLINK_NODE_LOCATION", m.superlink_node_location_fp, m.superlink_node_location_file, 'r',
              "superlink node location"))
    return false;
  if (m.storm_sewer_flag && m.superlink_node_flow_flag == 1 &&
      !o.open_output("SUPERLINK_NODE_FLOW", m.superlink_node_output_fp, m.superlink_node_flow_file,
                     m.superlink_node_location_file, 51))
    return false;
  if (m.lake_output_flag == 1 && m.channel_routing->routes_network && !o.open("LAKE_OUTPUT", m.lake_output_fp, m.lake_output_file, 'w', "lake output"))
    return false;
  if (m.out_dep_location_flag == 1 &&
      !o.open_output("OUT_DEP_LOCATION", m.out_dep_location_fp, m.out_dep_location_file, m.in_hyd_location_file, 50))
    return false;
  if (m.con_location_on == 1 &&
      !o.open_output("OUT_CON_LOCATION", m.out_con_location_fp, m.out_con_location_file, m.in_hyd_location_file, 49))
    return false;
  if (m.mass_location_on == 1 &&
      !o.open_output("OUT_MASS_LOCATION", m.out_mass_location_fp, m.out_mass_location_file, m.in_hyd_location_file, 49))
    return false;
  if (m.in_theta_location_flag == 1) {
    if (!o.open("IN_THETA_LOCATION", m.in_theta_location_fp, m.in_theta_location_file, 'r', "in_theta location")) return false;
    if (o.checking) return o.place_free("OUT_THETA_LOCATION", m.out_theta_location_file);
    if (!checked_file_open(m.out_theta_location_fp, m.out_theta_location_file.c_str(), 'w')) {
      record_failure(48, m.in_theta_location_file,
                     m.out_theta_location_file + " (" + "out_theta_location_file" + ")");
      return false;
    }
  }
  return true;
}

bool open_channel_outputs(opener& o, model_state& m) {
  // Without a network the series would be headers with no records; the run names the cards.
  if (!m.channel_routing->routes_network) return true;
  return (!m.chan_depth_flag ||
          o.open("CHAN_DEPTH", m.out_chan_depth_fp, m.chan_depth_file, 'w', "output channel depth")) &&
         (!m.chan_discharge_flag ||
          o.open("CHAN_DISCHARGE", m.out_chan_discharge_fp, m.chan_discharge_file, 'w', "output channel discharge")) &&
         (!m.chan_stage_flag ||
          o.open("CHAN_STAGE", m.out_chan_stage_fp, m.chan_stage_file, 'w', "output channel stage")) &&
         (!m.chan_velocity_flag ||
          o.open("CHAN_VELOCITY", m.out_chan_velocity_fp, m.chan_velocity_file, 'w', "output channel velocity")) &&
         (!m.flood_stream_flag ||
          o.open("FLOOD_STREAM", m.flood_stream_fp, m.flood_stream_file, 'w', "output flood stream stage")) &&
         // Without sediment in the streams the series would be a header with no records.
         (!m.chan_sed_flux_flag || !m.chan_sed_transport_on ||
          o.open("CHAN_SED_FLUX", m.out_stream_sed_flux_fp, m.chan_sed_flux_file, 'w', "output stream_sed_flux"));
}

// The whole opening, in its fixed order.
void open_in_order(opener& o, model_state& m) {
  if (!o.open("WATERSHED_MASK", m.watershed_mask_fp, m.watershed_mask_file, 'r', "watershed mask")) return;
  if (!o.open("ELEVATION", m.elevation_fp, m.elevation_file, 'r', "elevation data")) return;
  if (!o.open("SUMMARY", m.summary_fp, m.summary_file, 'w', "output summary")) return;
  if (!o.checking) error_log_file = &m.summary_fp;
  if (!o.open("OUTLET_HYDRO", m.outlet_hydrograph_fp, m.outlet_hydro_file, 'w', "output hydrograph")) return;
  if (m.overland_depths_flag &&
      (!o.open("OVERLAND_DEPTH_LOCATION", m.overland_depth_loc_fp, m.overland_depth_location_file, 'r', "overland depth locations") ||
       !o.open("OVERLAND_DEPTHS", m.overland_depth_out_fp, m.overland_depths_file, 'w', "overland depth output")))
    return;
  if (m.overland_wse_flag &&
      (!o.open("OVERLAND_WSE_LOCATION", m.overland_wse_loc_fp, m.overland_wse_location_file, 'r', "overland wse locations") ||
       !o.open("OVERLAND_WSE", m.overland_wse_out_fp, m.overland_wse_file, 'w', "overland water surface elevation output")))
    return;
  if (!open_groundwater_files(o, m) || !open_soil_column_files(o, m)) return;
  // The permafrost temperatures are written where the project asks for them.
  if (gipl_on(m) && !m.out_gipl_temp_file.empty() &&
      !o.open("OUT_GIPL_TEMP", m.permafrost_temperature_fp, m.out_gipl_temp_file, 'w', "permafrost_temperature_output"))
    return;
  if (!open_infiltration_maps(o, m) || !open_long_term_files(o, m)) return;
  if (m.precip_on && !o.open("PRECIP_FILE", m.raingage_fp, m.precip_file, 'r', "raingage data")) return;
  if (m.channel_routing->routes_network && !m.gst_mode_on) {
    if (o.checking) return;
    message_out("Must Specify YES_NON_ORTHO in project file\n");
    error_state.error_code = 4;
    error_state.error_terminate = 1;
    return;
  }
  if (m.channel_routing->steps && m.gst_mode_on &&
      !o.open("STREAM_CELL", m.grid_stream_fp, m.stream_cell_file, 'r', "grid-stream connectivity"))
    return;
  if (m.interception_coeff_flag &&
      (!o.open_map("STORAGE_CAPACITY", m.interception_storage_fp, m.storage_capacity_file, "interception storage",
                   map_table::interception) ||
       !o.open_map("INTERCEPTION_COEFF", m.interception_coeff_fp, m.interception_coeff_file, "interception coeff.",
                   map_table::interception)))
    return;
  if (m.overland_lake_map_flag == 1 &&
      (!o.open("OVERLAND_LAKE_MAP", m.overland_lake_map_fp, m.overland_lake_map_file, 'r', "overland lake map") ||
       !o.open("OVERLAND_LAKE_FILE", m.overland_lake_data_fp, m.overland_lake_file, 'r', "overland lake data")))
    return;
  if (m.reten_depth_flag == 1 &&
      !o.open_map("RETEN_DEPTH", m.retention_depth_fp, m.reten_depth_file, "retention depth", map_table::retention))
    return;
  if (m.roughness_map_on == 1 &&
      !o.open_map("ROUGHNESS", m.roughness_map_fp, m.roughness_file, "Manning roughness", map_table::roughness))
    return;
  if (m.area_reduction_flag && !m.area_reduction_file.empty() &&
      !o.open_map("AREA_REDUCTION", m.area_reduction_fp, m.area_reduction_file, "area reduction", map_table::green_ampt_infiltration))
    return;
  if (m.channel_routing->routes_network && !o.open("CHANNEL_INPUT", m.chan_input_fp, m.channel_input_file, 'r', "channel input"))
    return;
  if (!open_hotstart_files(o, m) || !open_location_outputs(o, m) || !open_channel_outputs(o, m)) return;
  // A failure here is left in the error state but does not end the opening.
  if (m.nutrients && !o.checking) open_tvx_hydrograph_outputs(m);
  if (m.storm_sewer_flag &&
      ((m.pipe_head_flag && !o.open("PIPE_HEAD", m.pipe_head_fp, m.pipe_head_file, 'w', "superlink head")) ||
       (m.pipe_tile_flag && !o.open("PIPE_TILE", m.pipe_tile_fp, m.pipe_tile_file, 'w', "superlink tile")) ||
       (m.pipe_flow_flag && !o.open("PIPE_FLOW", m.pipe_flow_fp, m.pipe_flow_file, 'w', "superlink flow"))))
    return;
  if (m.contam_map_flag && !o.open("CONTAM_MAP", m.contam_map_fp, m.contam_map_file, 'r', "contam")) return;
}

// The inflow file of the water-quality coupling (Q4_INPUT): its header now, its rows during the run.
void open_q4_inflow_file(model_state& m) {
  if (!m.q4_input_flag || m.map_type == 4) return;
  if (!checked_file_open(m.q4_inflow_fp, m.q4_input_file.c_str(), 'w')) return;
  std::fprintf(m.q4_inflow_fp.stream, "  output from %s\n", "PLUVO");
  std::fputs("\n", m.q4_inflow_fp.stream);
  std::fputs("    JDAY     QIN\n", m.q4_inflow_fp.stream);
}

}  // namespace

void open_project_files(model_state& m) {
  // Every output is looked at in the order of opening before any file is opened: a folder in a
  // file's place stops the run naming its card before the summary is made.
  opener check{m, true};
  open_in_order(check, m);
  if (error_state.error_terminate) return;
  opener o{m};
  open_in_order(o, m);
  if (!error_state.error_terminate) open_q4_inflow_file(m);
  if (!error_state.error_terminate) warn_inert_cards(m);
}

}  // namespace pluvo
