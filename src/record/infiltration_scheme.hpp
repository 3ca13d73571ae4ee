#pragma once
// The infiltration method the cards chose, and what the rest of the run asks of it. Each method
// answers in its own entry in src/soil/ (listed in one table there); the soil points the record at
// the chosen entry when it settles its cards. Other folders read these answers and never ask
// which method it is, so a new method is its entry and its table row.
#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace pluvo {

struct checked_file;
struct model_state;

// The moments a wetting reaches the soil outside its own step: a storm opens, melt reaches the
// ground, water poured onto cells within one step, the clock starts (or resumes) on a wet surface.
enum class soil_wetting { storm, melt, inflow, wet_start };

// The plain coupling's answers, for a soil with no profile reaching the water table.
namespace soil_coupling {
inline bool no_profile(const model_state&) { return false; }
inline int32_t keeps_storage(const model_state&, int, double&, double&) { return 0; }
inline void no_change(model_state&, int) {}
inline double hands_nothing(model_state&, int) { return 0.0; }
inline void lays_no_floor(const model_state&, std::vector<double>&, double&) {}
}  // namespace soil_coupling

// How the soil steps with the aquifer below: the aquifer's solve calls these at its moments, for
// each cell whose head it moves. A soil whose own profile reaches down to the water table gives
// its own; every other soil keeps the plain one, in which the aquifer steps alone (or with the
// soil-moisture accounting's columns, which lay the table and its floor themselves).
struct soil_aquifer_coupling {
  // A profile lies under every cell, so the solve may couple with it.
  bool (*ready)(const model_state& m) = &soil_coupling::no_profile;
  // Cell c's storage coefficient from the layers the table moves through over dts (s), with dts
  // shortened where a thin bottom layer would be crossed; returns the layers it would cross.
  int32_t (*storage)(const model_state& m, int c, double& dts, double& coefficient) = &soil_coupling::keeps_storage;
  // After a Picard pass that has not settled: the storage coefficient at the table's new place.
  void (*table_moved)(model_state& m, int c) = &soil_coupling::no_change;
  // The profile follows the table the solve left; returns the depth it handed the aquifer, cm.
  double (*follow_table)(model_state& m, int c) = &soil_coupling::hands_nothing;
  // After the aquifer's step: the profile's time step and conductivities from the heads it left.
  void (*after_step)(model_state& m, int c) = &soil_coupling::no_change;
  // Where no aquifer is simulated: lays the floor the profile rests on under the water table into
  // the arrays the aquifer hands it (each cell's floor, m, and the layer above it, m); the plain
  // coupling lays none.
  void (*floor_without_aquifer)(const model_state& m, std::vector<double>& bottom_elev, double& layer_dz) =
      &soil_coupling::lays_no_floor;
};

// A soil without a profile of its own: nothing to couple with.
inline constexpr soil_aquifer_coupling no_soil_profile{};

// The files of the soil and the water table, in groups a method reads in its own order.
enum class soil_file_group : int32_t {
  none = 0,
  aquifer_table,  // the water table and the aquifer bottom, with the aquifer's files (where one is simulated)
  soil_files,     // the soil type map and the layer file, where the method reads them
  water_table,    // the water table, and the aquifer bottom under an aquifer, where not read yet
};

// A map a method's profile is drawn with: its card, the kind of file a failure names, the mapping
// table that may stand in for it, and the record's switch, file and name of it.
struct profile_map {
  const char* card;
  const char* kind;
  int32_t table;
  int model_state::*on;
  checked_file model_state::*file;
  std::string model_state::*name;
};

enum class infiltration_method : int32_t {
  none = 0,
  green_ampt = 1,
  green_ampt_redistribution = 2,
  layered_green_ampt = 3,
  richards = 4,
};

struct infiltration_scheme {
  const char* summary_line = nullptr;  // the summary's line naming the method
  const char* hotstart_name = "NONE";  // the scheme a soil-moisture hotstart names
  // One infiltration step of dt seconds over every cell; false when it stopped the run.
  bool (*step)(model_state& m, double dt) = nullptr;
  bool takes_green_ampt_maps = false;   // cell maps (or the table) of Ks, Hc and porosity
  bool reads_soil_types = false;        // a soil type map (and layer input file) per cell
  bool takes_pore_size_maps = false;    // PORE_INDEX and RESIDUAL_SAT
  bool takes_richards_options = false;  // the RICHARDS_* solver options
  // A soil water store that carries moisture from one event to the next (what a long-term run
  // and the aquifer below need of the soil).
  bool holds_soil_water = false;
  bool moisture_accounting = false;  // keeps that store in the soil-moisture accounting's layers
  // The soil water is a store of its own that the event balance carries between storms, so the
  // clock may not skip the time between them.
  bool steps_between_storms = false;
  // The infiltration clock may wait with the surface for the next storm; a soil that drains and
  // gives water to the air on its own keeps stepping, and its run carries water between events.
  bool may_sleep = true;
  // Evapotranspiration is worked out on the surface (from its maps: albedo, and Penman's
  // vegetation) and booked as the event's; a soil that works out its own evaporation takes no such
  // maps and its evaporation leaves the soil, only what ponds pay leaving the surface.
  bool evaporates_from_surface = true;
  // Keeps the soil constituent layers' thickness, porosity and water that the soil's constituents
  // are carried in.
  bool keeps_constituent_layers = true;
  // Sets the soil's profile up as a wetting reaches it; nothing for a soil with no profile to start.
  void (*meet_wetting)(model_state& m, soil_wetting w) = nullptr;
  // A profile is set up and goes on between the storms (the soil's clock follows the weather's
  // while water stands on the land).
  bool (*profile_under_way)(const model_state& m) = nullptr;
  // The refusal (a message number) the method's own inputs earn, 0 when they serve.
  int32_t (*refuses_inputs)(const model_state& m) = nullptr;
  // The water its own soil store holds, m3; false when it keeps none of its own (the soil-moisture
  // accounting's layers then hold the soil's water).
  bool (*soil_water_m3)(const model_state& m, double& volume) = nullptr;
  // The top layer of the cell's soil where the method's own soil table sets it: its thickness (cm)
  // and porosity (0 and 0 for a class the table lacks); false where the method sets none.
  bool (*top_soil_layer)(const model_state& m, int cell, double& thickness_cm, double& porosity) = nullptr;
  // Whether the soil keeps a relative wetness for the event's final line, and that of a cell.
  bool (*keeps_final_wetness)(const model_state& m) = nullptr;
  double (*final_wetness)(const model_state& m, int cell) = nullptr;

  // -- What the aquifer, the constituents and the input set-up ask of the soil --
  // Maps of its own read beside the Green and Ampt maps (the reader lives with theirs), told
  // whether the mapping table gave them and whether the porosity came from a map file.
  void (*read_own_maps)(model_state& m, bool table, bool porosity_from_file) = nullptr;
  // Builds its soil profile from its own soil table, once the water table is read.
  void (*set_up_profile)(model_state& m) = nullptr;
  // How it steps with the aquifer below: its own profile's coupling, or the plain one.
  const soil_aquifer_coupling* aquifer = &no_soil_profile;
  // The constituent layers the soil's constituents are carried in: how many a cell has (null: as
  // many as the SOIL_CONTAM_LAYERS card sets), the most a cell's class may hold (null: the card's,
  // at least one), the thickness slots kept for every cell, and the thicknesses (m) it fixes for
  // every cell from the first layer on (thickness_m[1..], at most three; returns how many).
  int32_t (*constituent_layers)(const model_state& m) = nullptr;
  int32_t (*most_constituent_layers)(const model_state& m) = nullptr;
  int32_t constituent_layer_slots = 0;
  int32_t (*fixed_layer_thickness)(const model_state& m, double* thickness_m) = nullptr;
  // The water (m) in a cell's mixing layer, from which the soil releases mass (null: the mixing
  // depth at the surface moisture, or the top layer of its own table), and the water content of a
  // constituent layer (null: the surface moisture).
  bool (*mixing_layer_water)(const model_state& m, int cell, double& water_m) = nullptr;
  double (*constituent_layer_water)(const model_state& m, int cell, int layer) = nullptr;
  // Its drainage carries the dissolved constituents from layer to layer and out of the bottom
  // (what SOIL_NOFLUX holds back); a soil without it keeps them in its one mixing layer.
  bool drains_constituent_layers = false;

  // What the project's files and the event summary ask of the method.
  // The soil type map and the layer file: read where the project names them; required where a
  // mapping table lists the soil's properties by type (soil_tables, 0 for none) and the project
  // gives none of those tables.
  bool reads_soil_files = false;
  int32_t soil_tables[2] = {0, 0};
  // The order the soil's files and the water table are read in, after the aquifer's own files: a
  // profile that stands on the table reads it with its own files, after them.
  soil_file_group soil_file_order[3] = {soil_file_group::aquifer_table, soil_file_group::soil_files,
                                        soil_file_group::water_table};
  // The maps its moisture profile is drawn with beside the Green and Ampt maps, opened after them.
  std::span<const profile_map> profile_maps{};
  // Lines the method adds to the summary's list of output maps (the maps its profile drew).
  void (*output_maps_note)(const model_state& m, std::FILE* f) = nullptr;
  // A soil moisture location of the method's own form: reads the list into the locations' cells
  // (and what else each names), and writes a location's moisture; null where a location is a
  // cell, whose surface moisture (or the accounting's layers) the output gives.
  bool (*read_moisture_locations)(const model_state& m, checked_file& f, std::vector<int>& cells,
                                  std::vector<std::vector<int>>& cell_nodes) = nullptr;
  bool (*write_point_moisture)(const model_state& m, std::FILE* f, size_t location) = nullptr;
  // Lines the method adds to the event's summary: a note as the event closes (before the event's
  // blocks), and its own block after the event's balance.
  void (*event_summary_note)(const model_state& m, std::FILE* f) = nullptr;
  void (*event_summary_block)(const model_state& m, std::FILE* f) = nullptr;
};

// No method: the ponded water stays on the surface.
inline constexpr infiltration_scheme no_infiltration{};

inline bool infiltrates(const infiltration_scheme& s) { return s.step != nullptr; }

inline void meet_wetting(const infiltration_scheme& s, model_state& m, soil_wetting w) {
  if (s.meet_wetting) s.meet_wetting(m, w);
}
inline bool profile_under_way(const infiltration_scheme& s, const model_state& m) {
  return s.profile_under_way && s.profile_under_way(m);
}
inline int32_t refuses_inputs(const infiltration_scheme& s, const model_state& m) {
  return s.refuses_inputs ? s.refuses_inputs(m) : 0;
}
inline bool own_soil_water_m3(const infiltration_scheme& s, const model_state& m, double& volume) {
  return s.soil_water_m3 && s.soil_water_m3(m, volume);
}
inline bool top_soil_layer(const infiltration_scheme& s, const model_state& m, int cell, double& thickness_cm,
                           double& porosity) {
  return s.top_soil_layer && s.top_soil_layer(m, cell, thickness_cm, porosity);
}
inline int32_t constituent_layers(const infiltration_scheme& s, const model_state& m, int32_t card) {
  return s.constituent_layers ? s.constituent_layers(m) : card;
}
inline int32_t most_constituent_layers(const infiltration_scheme& s, const model_state& m, int32_t card) {
  return s.most_constituent_layers ? s.most_constituent_layers(m) : (card > 1 ? card : 1);
}
inline void write_event_summary_note(const infiltration_scheme& s, const model_state& m, std::FILE* f) {
  if (s.event_summary_note) s.event_summary_note(m, f);
}
inline void write_event_summary_block(const infiltration_scheme& s, const model_state& m, std::FILE* f) {
  if (s.event_summary_block) s.event_summary_block(m, f);
}
// False where the method has no soil moisture location of its own form.
inline bool read_own_moisture_locations(const infiltration_scheme& s, const model_state& m, checked_file& f,
                                        std::vector<int>& cells, std::vector<std::vector<int>>& cell_nodes) {
  return s.read_moisture_locations && s.read_moisture_locations(m, f, cells, cell_nodes);
}
inline bool write_own_point_moisture(const infiltration_scheme& s, const model_state& m, std::FILE* f,
                                     size_t location) {
  return s.write_point_moisture && s.write_point_moisture(m, f, location);
}
inline void write_output_maps_note(const infiltration_scheme& s, const model_state& m, std::FILE* f) {
  if (s.output_maps_note) s.output_maps_note(m, f);
}
inline bool keeps_final_wetness(const infiltration_scheme& s, const model_state& m) {
  return s.keeps_final_wetness && s.keeps_final_wetness(m);
}

}  // namespace pluvo
