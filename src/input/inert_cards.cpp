// The cards a run reads and passes over, and the warning that names each.
#include "input/inert_cards.hpp"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

#include "common/console.hpp"
#include "input/long_term_cards.hpp"
#include "input/mapping_tables.hpp"
#include "input/project_card_table.hpp"
#include "input/project_cards.hpp"
#include "input/quality_inputs.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

using O = option_files_block;
using R = run_parameters_block;
using P = precip_options_block;
using test = bool (*)(const model_state&);

// Making the field a template argument gives each card its own plain function, whose address fits
// the test pointer that the tables store. A capturing lambda could not be stored there, since it
// does not convert to a function pointer.
template <auto field>
bool given(const model_state& m) { return card_given<field>(m); }
// Serves as the second half of an entry whose missing process is itself switched by a card.
// LOWSPOT_FILE, for example, is warned about when its own flag is given and this test holds for
// the DIKE_MAP flag.
template <auto field>
bool not_given(const model_state& m) { return !card_given<field>(m); }

// A value card is known only by a value other than the one the reader starts from.
template <auto field, int default_value>
bool changed(const model_state& m) { return m.*field != default_value; }

// A recognised card that no process of this version uses, given in the project.
template <int code>
bool recognised(const model_state& m) {
  // The test looks for the card's numeric code, not its spelling, so keywords that share a code
  // are caught alike. card_code has to be evaluated at compile time to serve as the template
  // argument. A code may stand in the list more than once; the search stops at the first, and the
  // entry still warns a single time.
  return std::find(m.cards_without_effect.begin(), m.cards_without_effect.end(), code) != m.cards_without_effect.end();
}

// Joins the two halves of a conditional entry: the project gave the card, and the process that
// would use it is off. With a SAND_SIZE of 0.25 and no erosion both halves hold and the card is
// named; with erosion on the second half fails and nothing is said. The second test runs only
// after the first holds, so it may count on the card having been given.
template <test asked, test passed_over>
bool both(const model_state& m) { return asked(m) && passed_over(m); }

// For a card that needs two processes, the lack of one is enough to silence it, hence an or of the
// two negative tests. The result is again a plain test, so calls nest: SEDIMENT_CONTAM puts one
// either inside another to cover three needs.
template <test first, test second>
bool either(const model_state& m) { return first(m) || second(m); }

// This and the other tests whose names start with no_ answer true when something is lacking, the
// sense that both expects in its second place. Writing one the other way round would warn about
// the projects where the card works.
bool no_groundwater(const model_state& m) { return !m.gw_simulation_on; }
// Looks at the erosion switch alone. The number in soil_erosion, which picks the classes carried
// as constituents, matters to other tests and does not count here.
bool no_erosion(const model_state& m) { return !m.soil_erosion_flag; }
// The sediment point series follow the sediment down the streams.
bool no_stream_sediment(const model_state& m) {
  // One missing part is enough: erosion, sediment transport in the channels, or the list of nodes.
  // A project with erosion and streams but no IN_SED_LOC still gets its OUT_SED_LOC named, because
  // the series would have no nodes to follow.
  return !m.soil_erosion_flag || !m.chan_sed_transport_on || !m.in_sed_loc_flag;
}
// The routing object is followed without a null check here and in the other channel tests, so it
// has to be set before warnings are asked for, in runs without streams too. The object itself says
// whether it routes a network, so the test does not depend on which routing card was given.
bool no_channels(const model_state& m) { return !m.channel_routing->routes_network; }
bool no_nutrients(const model_state& m) { return !m.nutrients; }
// Used for the stream totals of nitrogen and phosphorus, which need both the nutrients and a
// network to flow in. The OUT_ST series use no_channels instead, because their own first half
// already requires the nutrient state to exist.
bool no_stream_nutrients(const model_state& m) { return !m.nutrients || !m.channel_routing->routes_network; }
// Tests the OV_CON_TRANS switch, not whether any mass is carried. With the switch on but no
// contaminant table, OV_POINT_SOURCE and OV_CON_MAP are therefore not named, while OV_CON_TRANS
// itself is, with the lacking table as its reason.
bool no_overland_transport(const model_state& m) { return !m.ov_con_trans; }
bool no_infiltration(const model_state& m) {
  // The infiltration object is dereferenced here and in the soil-map tests below, so it must exist
  // even when the project chose no method. A run without infiltration is recognised by what
  // infiltrates answers for the object, not by a null pointer.
  return !infiltrates(*m.infiltration);
}
// Either permafrost form is enough to give GIPL_TIMESTEP and OUT_GIPL_TEMP a use, so both flags
// must be off before those cards are named.
bool no_permafrost(const model_state& m) { return !m.permafrost_gipl_flag && !m.multi_layer_infil_gipl_flag; }
bool no_sewer(const model_state& m) { return !m.storm_sewer_flag; }
// The drain network has its own switch beside the sewer's. DRAIN_OUTPUT and DRAIN_GRID_PIPE depend
// on this one, so a project with STORM_SEWER alone still has them named.
bool no_drains(const model_state& m) { return !m.storm_drain_flag; }
// The cards ending in _TO_OMBA and OMBA_FIRST need a QIR run as well as OMBA. The cards ending in
// _FROM_OMBA are held against no_omba, which asks for OMBA alone. With OMBA outside a QIR run,
// KSAT_TO_OMBA is therefore named and KSAT_FROM_OMBA is not.
bool no_omba_exchange(const model_state& m) { return !m.qir || !m.omba_flag; }
bool no_xy_points(const model_state& m) { return !m.xybdyoutput_flag; }
// Output at XY points needs the points and also the process it reports. The head series add
// groundwater to the condition here and the flow series add a routed network below, while the
// depth series need the points alone.
bool no_xy_heads(const model_state& m) { return !m.xybdyoutput_flag || !m.gw_simulation_on; }
bool no_xy_streams(const model_state& m) { return !m.xybdyoutput_flag || !m.channel_routing->routes_network; }
// The beds trade water only with a simulated aquifer.
bool no_aquifer_under_streams(const model_state& m) { return !(m.water_table_flag && m.gw_simulation); }
// These inputs keep no flag that the test could read; a card counts as given once it has left at
// least one point in its list. A card whose list stays empty is passed over without a warning. The
// interpolated heads have a list of their own.
bool xy_heads_given(const model_state& m) { return !m.xybdy_inputs.gwpts.empty(); }
bool xy_head_points_given(const model_state& m) { return !m.xybdy_inputs.gwInterpSrcPts.empty(); }
// SNOW_SD_FILE is refused for these two map types. MAP_TYPE 3 is left out on purpose of the test:
// that case belongs to the map-card pass of warn_inert_cards, which gives the lack of any map form
// as its reason.
bool dataset_maps(const model_state& m) { return m.map_type == 1 || m.map_type == 2; }
// Snow is simulated only in long-term runs.
bool no_snow(const model_state& m) { return !m.long_term; }
// Texts of this kind are set between "has no effect" and "; it is ignored.", so they start with a
// lower-case preposition and carry no closing full stop. This one serves both the cards an event
// run sets aside and the entry for NWSRFS_MF_CONSTANT, so a change shows in both places.
constexpr const char* in_an_event_run = "without LONG_TERM (snow and hourly weather are simulated in long-term runs only)";
constexpr const char* no_hourly_weather =
    "without LONG_TERM (evapotranspiration follows the hourly weather of long-term runs only)";
// The link map has a use only when conceptual groundwater and a routed network are both on.
// Lacking one of them is enough, although CONCEPTUAL_GW without a network is also named by an
// entry of its own.
bool no_link_weights(const model_state& m) { return !m.conceptual_gw_flag || !m.channel_routing->routes_network; }
// The two rain tests do not complement each other. Type 0 sets the gauge file aside, type 1 sets
// the uniform rate and duration aside, and another type raises neither warning. A project that
// gives both kinds of card is told which of them lost by the type that was finally set.
bool uniform_rain(const model_state& m) { return m.precip_type == 0; }
bool gauged_rain(const model_state& m) { return m.precip_type == 1; }
// The location tests ask for the list of points that an output reads. Each output has its own
// input list, except that the hydrographs, depths, concentrations and mass fluxes share the one of
// IN_HYD_LOCATION; without it, each of those four cards that was given gets its own warning.
bool no_hyd_list(const model_state& m) { return !m.in_hyd_location_flag; }
bool no_gwflux_list(const model_state& m) { return !m.in_gwflux_location_flag; }
bool no_celldepdis_list(const model_state& m) { return !m.in_celldepdis_location_flag; }
bool no_theta_list(const model_state& m) { return !m.in_theta_location_flag; }
// CHAN_EXPLIC sets the same field, so only a project without it shows the card itself.
bool orthogonal_card_alone(const model_state& m) {
  // With a routed network the two sources of the field cannot be told apart, so the test stays
  // silent there. A project that gives NON_ORTHO_CHANNELS together with CHAN_EXPLIC gets no
  // warning about it.
  return m.non_ortho_channels && !m.channel_routing->routes_network;
}
// The exact comparison works because an untouched field still holds the very value it was started
// with. The number must stay equal to the reader's default: if one changes without the other,
// projects that never gave the card would be warned. A card that repeats the default, here 0.75,
// cannot be told from a missing one and goes unnamed.
bool unit_saturation_changed(const model_state& m) { return m.single_unsat_sat != 0.75; }
// Both thicknesses compare with a nonzero default, 1.0 for the river and 10.0 for the lake, while
// the conductivity below starts from 0. An M_RIVER of 0.5 is named, an M_RIVER of 1.0 is not.
bool river_thickness_changed(const model_state& m) { return m.m_river != 1.0; }
bool lake_thickness_changed(const model_state& m) { return m.m_lake != 10.0; }
bool river_conductivity_given(const model_state& m) { return m.k_river != 0.0; }
// The station's elevation anchors the bands without the card; HMET_OROG_GAGES sets it too.
bool orographic_card_alone(const model_state& m) { return m.orogvar_hmet && !m.hmet_orog_gages_flag; }
// A real card is known by a value other than the 0 the reader starts from.
template <auto field>
bool nonzero(const model_state& m) { return m.*field != 0.0; }
// The uniform land values fill the contaminants only without the mapping table's contaminant
// table and the sediment classes, which give their own by class.
bool no_stream_transport(const model_state& m) { return !m.chan_con_trans_on; }
// The land holds contaminant mass only from the mapping table's contaminant table (its starting,
// source and rain concentrations; the land releases its load only toward the source
// concentration), and that table gives these values by class: the uniform values never move mass.
constexpr const char* by_class =
    "with or without OV_CON_TRANS (the land holds contaminant mass only from the mapping table's "
    "CONTAMINANT_TRANSPORT table, which gives this value by class)";
// A table of the mapping-table file, when the project names one.
template <int id>
bool table_given(const model_state& m) {
  // The mapping-table flag is tested first, so the presence slots are read only when the project
  // names such a file. A slot tells whether the table stands in the file, not whether its process
  // is on; the second half of each entry in inert_tables asks that.
  return m.mapping_table_flag && m.grid_table_presence[presence_slot(id)] != 0;
}
// Only the contaminant table gives the land, the rain and the sources their concentrations;
// without it a run with erosion makes no contaminant, and one without erosion a single one whose
// mass can come only from INIT_CHAN_CONC in the routed streams.
bool no_contaminant_mass(const model_state& m) {
  // One return serves two cases. With OV_CON_TRANS off the answer is true, whatever the tables
  // hold; with it on and the contaminant table present it is false, since the table can supply
  // mass. Only a project with the switch on and no table goes on to the next line.
  if (!m.ov_con_trans || table_given<map_table::contaminants>(m)) return !m.ov_con_trans;
  // Here the mass can come from the streams' starting concentration alone, and each term rules
  // that out by itself. With no erosion, a routed network, CHAN_CON_TRANS and an INIT_CHAN_CONC of
  // 2.0 the four terms are false, so there is mass. Setting INIT_CHAN_CONC to 0, or turning
  // erosion on, makes the result true.
  return m.soil_erosion_flag || !m.channel_routing->routes_network || !m.chan_con_trans || m.init_chan_conc == 0.0;
}
// no_contaminant_mass is also true when OV_CON_TRANS was never asked for, so the switch is tested
// again here. Without that, a project with no contaminants at all would be warned about a card it
// did not give.
bool contaminants_without_table(const model_state& m) { return m.ov_con_trans && no_contaminant_mass(m); }
// The streams carry the contaminants, the nutrients and the sediment classes carried as
// constituents (SOIL_EROSION 10 and up).
bool nothing_for_the_streams(const model_state& m) {
  // All three carriers have to be missing. With erosion on and SOIL_EROSION 10 the last term is
  // false, so CHAN_CON_TRANS keeps its use in a routed network even without contaminants or
  // nutrients; with SOIL_EROSION 9 and neither of the others it is named. The erosion flag is
  // tested beside the number because the number alone does not show that erosion runs.
  return no_contaminant_mass(m) && !m.nutrients && !(m.soil_erosion_flag && m.soil_erosion >= 10);
}
constexpr const char* no_contaminant_table =
    "without the mapping table's CONTAMINANT_TRANSPORT table (no contaminant mass enters the run)";
// Interception is on with its coefficients (INTERCEPTION_COEFF, or the INTERCEPTION table): the
// storage map alone holds no rain.
bool no_interception(const model_state& m) { return !m.interception_coeff_flag; }
// The soil nutrient pools are filled only for nutrients carried through the soil.
bool no_soil_nutrients(const model_state& m) { return !m.soil_con_trans || !m.tvx_state; }
// Shared by the entries of the three soil pools. It names two cards because no_soil_nutrients
// holds when either the soil transport or the nutrient state is lacking.
constexpr const char* soil_nutrients_off = "without NUTRIENTS and SOIL_CON_TRANS";
// A retention map, from RETEN_DEPTH or the mapping table, gives every cell its retention.
bool retention_mapped(const model_state& m) { return m.reten_depth_flag == 1; }

// The soil maps are read by the schemes that take them; a map no scheme of the project reads
// would leave the user believing the soil had it.
bool no_green_ampt_maps(const model_state& m) { return !m.infiltration->takes_green_ampt_maps; }
// The scheme object answers for itself which inputs it takes, so a new scheme gets the right
// warnings from its own members without a change to these tests. The reasons in the table do name
// schemes by card, however, and have to be extended by hand when another scheme starts to read the
// same map.
bool no_redistribution(const model_state& m) { return !m.infiltration->takes_pore_size_maps; }
bool no_soil_classes(const model_state& m) { return !m.infiltration->reads_soil_types; }
// Guards the six Richards cards. Since they are known by values that differ from the defaults, a
// project that spells out the default values under another scheme is not told that they are idle.
bool no_richards(const model_state& m) { return !m.infiltration->takes_richards_options; }
// The Richards cards are known by values other than the reader's defaults.
bool richards_step_changed(const model_state& m) { return m.richards_dtheta_max != 0.0025; }
// The outlet's depth is held only at the head of a routed network.
bool no_held_outlet(const model_state& m) { return !m.head_bound || !m.channel_routing->routes_network; }
// Sediment moves in the streams only with both its processes.
bool no_stream_sediment_transport(const model_state& m) { return no_erosion(m) || no_channels(m); }
// The streams carry constituents under CHAN_CON_TRANS, or sediment classes carried as
// constituents (SOIL_EROSION 10 and up), in a routed network.
bool no_stream_constituents(const model_state& m) {
  // Without a network the rest does not matter. With one, both carriers must be absent:
  // CHAN_EXPLIC with SOIL_EROSION 10 and no CHAN_CON_TRANS gives false, so a CHAN_DECAY_COEF of
  // 0.1 is accepted in silence, while SOIL_EROSION 9 in the same project gives true and the card
  // is named.
  return no_channels(m) || (!m.chan_con_trans && !(m.soil_erosion_flag && m.soil_erosion >= 10));
}
// The water temperature sets the sediment's viscosity; the nutrients' water takes it too, but their
// kinetics compute no reactions.
bool no_water_temperature_use(const model_state& m) { return no_erosion(m); }
// The entry for CHAN_PH has no second half, so this test alone decides: a value other than 7.2 is
// named whatever else the project runs.
bool stream_ph_changed(const model_state& m) { return m.chan_ph != 7.2; }
// The nutrient state can be null, so it is tested before its members are reached. The same guard
// opens the tests of the overland nutrient parameters, the stream series and the nutrient maps,
// and without it a project lacking that state would crash while its warnings are gathered.
bool aq_env_named(const model_state& m) { return m.tvx_state && !m.tvx_state->aq_env.aq_env_file.empty(); }
bool no_omba(const model_state& m) { return !m.omba_flag; }

// The frozen-ground index runs on the hourly weather of a long-term run with CFGI; its threshold and
// snow coefficient are known by values other than their defaults.
bool no_frozen_ground_index(const model_state& m) { return !m.cfgi || !m.long_term; }
// The threshold and the snow coefficient below count as given only when they differ from 83.0 and
// 0.5. A CFGI_INDEX of 60 is named in an event run, or in a long-term run without CFGI, because
// no_frozen_ground_index then holds; with both present it is in use and nothing is said.
bool frozen_threshold_changed(const model_state& m) { return m.cfgi_index != 83.0; }
bool snow_insulation_changed(const model_state& m) { return m.cfgi_k != 0.5; }
bool no_sacramento(const model_state& m) { return !m.sacramento_flag; }

// Water moves through a pack only in a long-term run's snow, under a scheme that routes it there.
bool no_flow_through_snow(const model_state& m) {
  // The order of the terms matters: the overland routing pointer may be null and is tested before
  // its member is read. A run without a routing object counts as having no flow through the pack,
  // the same as a scheme that does not send water there.
  return no_snow(m) || !m.overland.routing || !m.overland.routing->routes_through_snow;
}
// The pack's conductivity paces the melt waves' lag and the flow through the pack; beside
// SNOW_ROUGHNESS it stands in for the snow's roughness.
bool pack_conductivity_unused(const model_state& m) {
  // Outside long-term runs the conductivity has no use. Within them it is idle only when its three
  // uses are all off. ROUTE_LAT_SNOW under a scheme that routes through snow makes the middle term
  // false, so the card is in use; the same card under OVERTYPE 1, with neither SNAP_RETENTION nor
  // SNOW_ROUGHNESS, leaves all three true and SNOW_DARCY is named.
  return no_snow(m) || (!m.snap_retention && (!m.route_lat_snow || no_flow_through_snow(m)) && !m.snow_roughness_flag);
}
// Without a routing card (CHAN_EXPLIC or DIFFUSIVE_WAVE) the run has no streams.
constexpr const char* no_routing =
    "without CHAN_EXPLIC (without a channel routing card no network is read and no stream carries water)";
// Compared exactly with the default of 0.04, so a MAX_COURANT_NUMBER card that repeats this value
// in a project without a network raises no warning.
bool courant_limit_changed(const model_state& m) { return m.max_courant_number != 0.04; }
// The form of a channel hotstart the project reads.
bool no_channel_hotstart(const model_state& m) {
  // Two cards can name the hotstart, and either gives HOTSTART_IS_DEPTH something to describe. The
  // network is asked for as well, since without it neither hotstart is read and both are named
  // through entries of their own.
  return no_channels(m) || !(m.read_chan_hotstart_flag || m.explic_hotstart_flag);
}
// Only a soil whose drainage carries constituents between its layers has a flux to hold back.
bool no_soil_layer_flux(const model_state& m) { return !m.soil_con_trans || !m.infiltration->drains_constituent_layers; }
// The canopy's transmission falls toward its least value between the leaf-on and leaf-off
// indices of the canopy-snow table, in a long-term run's energy balance.
bool no_canopy_transmission(const model_state& m) { return no_snow(m) || !m.snow_canopy_intercept; }

// A soil partition coefficient of the nutrients (NO2_KM .. DP_KM at 0..5, NO2_KOC .. DP_KOC at 6..11).
template <int slot>
bool partition_given(const model_state& m) {
  // The vector may be empty or shorter than the twelve slots, so its size is checked before the
  // slot is read. A coefficient given as 0 looks the same as one left out and is not named.
  return m.tvx_soil_km_koc.size() > size_t(slot) && m.tvx_soil_km_koc[size_t(slot)] != 0.0;
}

// One of the nutrients' overland carbon and dispersion cards (9 OV_DOC_INIT, 10 OV_DOC_FOC,
// 11 OV_DISPERSION), in any of its forms.
template <int slot>
bool overland_nutrient_parameter(const model_state& m) {
  // kind tells the form in which the card was given, with 0 for none; testing for nonzero catches
  // each form without listing them. The slot is fixed at compile time by the table entry, 9 to 11
  // here, and is not checked against the size of ov_init.
  return m.tvx_state && m.tvx_state->ov_init[slot].kind != 0;
}

// The nutrients are carried with the water; no reaction reads these.
constexpr const char* km = "soil partition coefficient (the nutrient kinetics compute no reactions)";
// These two texts fill the description, not the reason. The entries that use them leave the reason
// null and so get the general wording, which is why the explanation has to stand inside the
// description's own brackets.
constexpr const char* koc = "organic-carbon partition coefficient (the nutrient kinetics compute no reactions)";

// A nutrient series of the streams (OUT_ST_* of one constituent).
template <int constituent>
bool stream_series(const model_state& m) {
  // Just the value 1 counts as asked for. The constituents are numbered 0 to 8 in the order NO2,
  // NO3, NH4, ON, OP, DP, ALG, CBOD, DO, and the table entries must keep to it, or a warning would
  // name one series while testing another.
  return m.tvx_state && m.tvx_state->out_st[constituent].flag == 1;
}

// A nutrient's overland maps (OUT_OV_* of one constituent).
template <int constituent>
bool overland_nutrient_maps(const model_state& m) {
  // Uses the same numbering as the stream series, with 0 for NO2 and 8 for DO. These maps appear
  // in the map_cards list alone, so they are named for a map type that writes no maps and not for
  // a missing process.
  return m.tvx_state && m.tvx_state->out_ov[constituent].flag == 1;
}

// Each entry holds the keyword, a short description, the reason or null, and the test that
// decides. A null reason means that the card has no effect in any run, and its test then just asks
// whether the card was given. The keyword must be spelled as in the project: warn_inert_cards
// compares it with the map cards and with the recognised cards, and a different spelling would
// name one card twice. Defaults passed to changed must match those of the reader. Warnings come
// out in the order of the entries.
const inert_card inert[] = {
    {"INITIAL_DEPTH", "initial depth (OV_INIT_DEPTH gives the starting overland depth)", nullptr,
     given<&O::initial_depth_flag>},
    {"DIS_PROFILE", "discharge profile", nullptr, given<&O::dis_profile_file>},
    {"DIS_PROFILE_OUT", "discharge profile output", nullptr, given<&O::dis_profile_out_file>},
    {"WAT_SURF_PROFILE", "water surface profile", nullptr, given<&O::wat_surf_profile_file>},
    {"WAT_SURF_PROFILE_OUT", "water surface profile output", nullptr, given<&O::wat_surf_profile_out_file>},
    {"CELL_HYDRO", "cell hydrographs", nullptr, given<&O::cell_hydro_file>},
    {"DAILY_OUTPUT", "daily output", nullptr, given<&O::daily_output_flag>},
    {"PAXL_FILE", "PAXL output", nullptr, given<&O::paxl_file>},
    {"PAXL_BASE_GRID", "PAXL output", nullptr, given<&O::paxl_base_grid_file>},
    {"PAXL_BASE_STREAM", "PAXL output", nullptr, given<&O::paxl_base_stream_file>},
    {"PAXL_COMPRESSION", "PAXL output", nullptr, given<&O::paxl_compression>},
    {"PAXL_DATASETGROUP", "PAXL output", nullptr, given<&O::paxl_datasetgroup_file>},
    {"EROSIVITY_TO_OMBA", "OMBA erosion exchange", nullptr, given<&O::erosivity_to_omba_flag>},
    {"CROP_FACT_TO_OMBA", "OMBA erosion exchange", nullptr, given<&O::crop_fact_to_omba_flag>},
    {"NET_EROSION_TO_OMBA", "OMBA erosion exchange", nullptr, given<&O::net_erosion_to_omba_flag>},
    {"EROSIVITY_FROM_OMBA", "OMBA erosion exchange", nullptr, given<&O::erosivity_from_omba_flag>},
    {"CROP_FACT_FROM_OMBA", "OMBA erosion exchange", nullptr, given<&O::crop_fact_from_omba_flag>},
    {"ET_DEMAND_FROM_OMBA", "OMBA evapotranspiration demand", nullptr, given<&O::et_demand_from_omba_flag>},
    {"MATERIALS", "materials file", nullptr, given<&O::materials_file>},
    {"SUPPRESS_PRINTING", "printing switch", nullptr, given<&O::suppress_printing>},
    {"HMET_LAPSE_RATE", "station lapse rate", nullptr, given<&O::hmet_lapse_rate_flag>},
    {"OROGVAR_HMET", "orographic variation (the station stands at HMET_ELEV_GAGE, else at the lowest cell, without it)",
     nullptr, orographic_card_alone},
    {"NWSRFS_RETENTION", "snow water retention", nullptr, given<&O::nwsrfs_retention>},
    {"NWSRFS_FUA", "rain-on-snow wind function", nullptr, given<&O::nwsrfs_fua_flag>},
    {"TOPO_INDEX_CGS", "topographic index form of the conceptual groundwater (its outflow follows the links' upslope "
     "areas)", nullptr, given<&O::topo_index_cgs>},
    {"HMET_XCOORD_GAGE", "station position (the one station's weather reaches every cell by elevation band)", nullptr,
     nonzero<&O::hmet_xcoord_gage>},
    {"HMET_YCOORD_GAGE", "station position (the one station's weather reaches every cell by elevation band)", nullptr,
     nonzero<&O::hmet_ycoord_gage>},
    {"MULTIPLE_MELT_WAVES", "melt waves", nullptr, given<&O::multiple_melt_waves>},
    {"SNOW_REYNOLDS", "snow Reynolds number", nullptr, given<&O::snow_reynolds_flag>},
    {"UNIF_AREA_REDUCTION", "uniform area reduction (AREA_REDUCTION gives the reduction)", nullptr,
     given<&O::unif_area_reduction_flag>},
    {"NO_CONT_INF_REDIST", "redistribution switch", nullptr, given<&O::no_cont_inf_redist>},
    {"NON_ORTHO_CHANNELS", "channel layout switch", nullptr, orthogonal_card_alone},
    {"NODES", "node map", nullptr, given<&O::nodes_file>},
    {"SECTION_TABLE", "cross-section table", nullptr, given<&O::section_table_file>},
    {"K_RIVER", "bed conductivity (the channel input file gives it per link)", nullptr, river_conductivity_given},
    {"M_RIVER", "bed thickness (the channel input file gives it per link)", nullptr, river_thickness_changed},
    {"M_LAKE", "lake bed thickness", nullptr, lake_thickness_changed},
    {"GW_ASSIGN_THETA", "groundwater moisture switch", nullptr, given<&O::gw_assign_theta>},
    {"SINGLE_UNSAT_SAT", "saturated share", nullptr, unit_saturation_changed},
    {"SILT_SIZE", "silt size", nullptr, given<&O::silt_size>},
    {"CLAY_SIZE", "clay size", nullptr, given<&O::clay_size>},
    {"SOIL_ERODABILITY", "erodibility map (the mapping table gives it)", nullptr, given<&O::soil_erodability_file>},
    {"CROP_MANAGEMENT", "crop map (the mapping table gives it)", nullptr, given<&O::crop_management_file>},
    {"CONSERVATION_PRACTICE", "practice map (the mapping table gives it)", nullptr,
     given<&O::conservation_practice_file>},
    {"SAND_MAP", "sand map (the mapping table gives it)", nullptr, given<&O::sand_map_file>},
    {"SILT_MAP", "silt map (the mapping table gives it)", nullptr, given<&O::silt_map_file>},
    {"INCLUDE_CHANNEL_DEPTH", "channel depth switch", nullptr, given<&O::include_channel_depth>},
    {"CALIB_COMP_DATA", "calibration comparison", nullptr, changed<&O::calib_comp_data, 2>},
    {"CALIB_OBJ_FUNC", "calibration objective", nullptr, changed<&O::calib_obj_func, 2>},
    {"CALIB_OBS_DATA", "calibration observations", nullptr, given<&O::calib_obs_data_file>},
    {"XWINDOWS", "window display", nullptr, given<&O::xwindows>},
    {"XRAIN", "window display", nullptr, given<&O::xrain>},
    {"XGWRECHARGE", "window display", nullptr, given<&O::xgwrecharge>},
    {"XDEPTH", "window display", nullptr, given<&O::xdepth>},
    {"XINFDEP", "window display", nullptr, given<&O::xinfdep>},
    {"XSURF", "window display", nullptr, given<&O::xsurf>},
    {"XCHAN", "window display", nullptr, given<&O::xchan>},
    {"XBIG", "window display", nullptr, given<&O::xbig>},
    {"X_FREQ", "window display", nullptr, changed<&O::x_freq, -1>},
    {"XWIN_WIDTH", "window display", nullptr, changed<&O::xwin_width, 1000>},
    {"XWIN_HEIGHT", "window display", nullptr, changed<&O::xwin_height, 660>},
    {"HMET_ASCII_PET", "ASCII potential evapotranspiration", nullptr, recognised<card_code("HMET_ASCII_PET")>},
    {"LAKE", "lake (lakes are links of the channel input file or overland lakes)", nullptr,
     recognised<card_code("LAKE")>},
    {"LAKE_ELEV", "lake level (lakes are links of the channel input file or overland lakes)", nullptr,
     recognised<card_code("LAKE_ELEV")>},
    {"RADAR_INTENSITY", "radar intensity (radar grids come through the rain-gauge file)", nullptr,
     recognised<card_code("RADAR_INTENSITY")>},
    {"LAKES_MASK", "lake mask (lakes are links of the channel input file or overland lakes)", nullptr,
     recognised<card_code("LAKES_MASK")>},
    {"LAKES_ELEVATION", "lake levels (lakes are links of the channel input file or overland lakes)", nullptr,
     recognised<card_code("LAKES_ELEVATION")>},
    {"FLINE", "flow line", nullptr, recognised<card_code("FLINE")>},
    {"NTR_SUM", "nutrient sums", nullptr, recognised<card_code("NTR_SUM")>},
    {"ZELPS_WAVES", "melt waves", nullptr, recognised<card_code("ZELPS_WAVES")>},
    {"XYBDYINPUT_STFLOW", "stream inflows at XY points (matched to nodes and reported, not applied)", nullptr,
     recognised<card_code("XYBDYINPUT_STFLOW")>},
    {"XYBDYINPUT_STTIMESERIES", "stream inflow series at XY points (matched to nodes and reported, not applied)",
     nullptr, recognised<card_code("XYBDYINPUT_STTIMESERIES")>},
    {"NO2_KM", km, nullptr, partition_given<0>},
    {"NO3_KM", km, nullptr, partition_given<1>},
    {"NH4_KM", km, nullptr, partition_given<2>},
    {"ON_KM", km, nullptr, partition_given<3>},
    {"OP_KM", km, nullptr, partition_given<4>},
    {"DP_KM", km, nullptr, partition_given<5>},
    {"NO2_KOC", koc, nullptr, partition_given<6>},
    {"NO3_KOC", koc, nullptr, partition_given<7>},
    {"NH4_KOC", koc, nullptr, partition_given<8>},
    {"ON_KOC", koc, nullptr, partition_given<9>},
    {"OP_KOC", koc, nullptr, partition_given<10>},
    {"DP_KOC", koc, nullptr, partition_given<11>},
    // Its clock paces only the soil nutrient kinetics, which change no mass.
    {"SOIL_KINETICS_TIMESTEP_FACTOR", "soil nutrient kinetics step (the nutrient kinetics compute no reactions)",
     nullptr, nonzero<&O::soil_kinetics_timestep_factor>},
    {"OV_DOC_INIT", "starting dissolved organic carbon (the nutrient kinetics compute no reactions)", nullptr,
     overland_nutrient_parameter<9>},
    {"OV_DOC_FOC", "organic carbon fraction (the nutrient kinetics compute no reactions)", nullptr,
     overland_nutrient_parameter<10>},
    {"OV_DISPERSION", "overland nutrient dispersion (the nutrients are carried without it)", nullptr,
     overland_nutrient_parameter<11>},
    // Cards whose process this run does not simulate.
    {"PRECIP_FILE", "rain-gauge file", "under PRECIP_UNIF (the later of the two decides)",
     both<given<&P::precip_file>, uniform_rain>},
    {"RAIN_INV_DISTANCE", "inverse-distance weighting of the gauges",
     "under RAIN_THIESSEN given after it (the later of the two decides)", recognised<card_code("RAIN_INV_DISTANCE")>},
    {"RAIN_THIESSEN", "Thiessen polygons of the gauges",
     "under RAIN_INV_DISTANCE given after it (the later of the two decides)", recognised<card_code("RAIN_THIESSEN")>},
    {"RAIN_INTENSITY", "uniform rain rate", "with PRECIP_FILE", both<given<&P::rain_intensity>, gauged_rain>},
    {"RAIN_DURATION", "uniform rain duration", "with PRECIP_FILE", both<given<&P::rain_duration>, gauged_rain>},
    {"OV_DECAY_COEF", "uniform land decay",
     by_class,
     nonzero<&O::ov_decay_coef>},
    {"OV_DISP_COEF", "uniform land dispersion",
     by_class,
     nonzero<&O::ov_disp_coef>},
    {"OV_UPTAKE_RATE", "uniform land uptake",
     by_class,
     nonzero<&O::ov_uptake_rate>},
    {"OV_MASS_LOAD", "uniform land load",
     by_class,
     nonzero<&O::ov_mass_load>},
    {"OV_CON_TRANS", "overland contaminant transport", no_contaminant_table, contaminants_without_table},
    {"CHAN_CON_TRANS", "stream constituent transport",
     "without CHAN_EXPLIC and a constituent to carry (the contaminants of the mapping table's "
     "CONTAMINANT_TRANSPORT table under OV_CON_TRANS, NUTRIENTS, or SOIL_EROSION 10 and up)",
     both<given<&O::chan_con_trans>, either<no_channels, nothing_for_the_streams>>},
    {"INIT_CHAN_CONC", "starting stream concentration", "without CHAN_CON_TRANS",
     both<nonzero<&O::init_chan_conc>, no_stream_transport>},
    {"RETENTION", "uniform retention", "with RETEN_DEPTH or the mapping table's RETENTION table (the map gives the "
     "retention)", both<given<&O::unif_retention_flag>, retention_mapped>},
    {"READ_SM_HOTSTART", "starting soil moisture", "without an infiltration method",
     both<given<&O::read_sm_hotstart_flag>, no_infiltration>},
    {"RATE_OF_INFIL", "infiltration rate maps", "without an infiltration method",
     both<given<&O::rate_of_infil_flag>, no_infiltration>},
    {"STORAGE_CAPACITY", "interception storage map",
     "without INTERCEPTION_COEFF or INTERCEPTION (the coefficients turn interception on)",
     both<given<&O::storage_capacity_flag>, no_interception>},
    {"SOILS_TVX_N", "soil nitrogen pools", soil_nutrients_off, both<changed<&O::soils_tvx_n, 0>, no_soil_nutrients>},
    {"SOILS_TVX_P", "soil phosphorus pools", soil_nutrients_off, both<changed<&O::soils_tvx_p, 0>, no_soil_nutrients>},
    {"SOILS_TVX_C", "soil carbon pools", soil_nutrients_off, both<changed<&O::soils_tvx_c, 0>, no_soil_nutrients>},
    {"OV_POINT_SOURCE", "overland point sources", "without OV_CON_TRANS",
     both<given<&O::ov_point_source_flag>, no_overland_transport>},
    {"OV_CON_MAP", "overland concentration maps", "without OV_CON_TRANS",
     both<given<&O::ov_con_map_flag>, no_overland_transport>},
    {"ALL_CONTAM_OUTPUT", "maps and stream series of every named contaminant", "without OV_CON_TRANS",
     both<given<&O::all_contam_output>, no_overland_transport>},
    {"LINKS", "link map", "without CONCEPTUAL_GW and CHAN_EXPLIC", both<given<&O::links_file>, no_link_weights>},
    {"GW_OUTPUT", "groundwater head maps", "without GW_SIMULATION", both<given<&O::gw_output_flag>, no_groundwater>},
    {"GW_WELL_LEVEL", "well levels", "without GW_SIMULATION", both<given<&O::gw_well_level_flag>, no_groundwater>},
    {"OUT_WELL_LOCATION", "well locations", "without GW_SIMULATION",
     both<given<&O::out_well_location_file>, no_groundwater>},
    {"XYBDYOUTPUT_OVDEP", "overland depths at XY points", "without XYBDYOUTPUT_PTS or XYBDYOUTPUT_MASK",
     both<given<&O::xybdyoutput_ovdep_file>, no_xy_points>},
    {"XYBDYOUTPUT_GWHEAD", "groundwater heads at XY points",
     "without GW_SIMULATION and XYBDYOUTPUT_PTS or XYBDYOUTPUT_MASK",
     both<given<&O::xybdyoutput_gwhead_file>, no_xy_heads>},
    {"XYBDYOUTPUT_STFLOW", "stream flows at XY crossings", "without CHAN_EXPLIC and XYBDYOUTPUT_PTS or XYBDYOUTPUT_MASK",
     both<given<&O::xybdyoutput_stflow_file>, no_xy_streams>},
    {"XYBDYINPUT_GWHEAD", "groundwater heads at XY points", "without GW_SIMULATION",
     both<xy_heads_given, no_groundwater>},
    {"XYBDYINPUT_GWHEADINTERP", "groundwater heads from XY points", "without GW_SIMULATION",
     both<xy_head_points_given, no_groundwater>},
    {"STREAM_LOSS", "stream bed exchange", "without an aquifer (GW_SIMULATION with WATER_TABLE)",
     both<given<&O::stream_loss>, no_aquifer_under_streams>},
    {"CONCEPTUAL_GW", "conceptual groundwater stores", "without CHAN_EXPLIC (their outflow feeds the streams)",
     both<given<&O::conceptual_gw_flag>, no_channels>},
    // The network and its routing's own cards: without a routing card no network is read, and the
    // water the streams would carry runs to the outlet over the land.
    {"CHANNEL_INPUT", "channel network", no_routing, both<given<&O::channel_input_file>, no_channels>},
    {"STREAM_CELL", "cells of the stream nodes", no_routing, both<given<&O::stream_cell_file>, no_channels>},
    {"WRITE_CHAN_HOTSTART", "channel hotstart output", no_routing,
     both<given<&O::write_chan_hotstart_flag>, no_channels>},
    {"EXPLIC_BACKWATER", "channel hotstart output", no_routing, both<given<&O::explic_backwater_flag>, no_channels>},
    {"READ_CHAN_HOTSTART", "starting channel state", no_routing, both<given<&O::read_chan_hotstart_flag>, no_channels>},
    {"EXPLIC_HOTSTART", "starting channel state", no_routing, both<given<&O::explic_hotstart_flag>, no_channels>},
    {"OVERBANK_FLOW", "flow from the streams onto their cells", no_routing, both<given<&O::overbank_flow>, no_channels>},
    {"OVERBANK_MAX_DV", "limit of the water a full node spills onto its cell per step", no_routing,
     both<given<&O::overbank_max_dv_flag>, no_channels>},
    {"OVERLAND_BACKWATER", "backwater of the streams on their cells' inflow", no_routing,
     both<given<&O::overland_backwater>, no_channels>},
    {"FIRST_ORDER_CHAN_Q", "inflow at the head of every first-order link", no_routing,
     both<nonzero<&O::first_order_chan_q>, no_channels>},
    {"MAX_COURANT_NUMBER", "channel Courant limit", no_routing, both<courant_limit_changed, no_channels>},
    {"HEAD_BOUND", "held outlet depth", no_routing, both<given<&O::head_bound>, no_channels>},
    {"STREAM_INFO", "stream depth and discharge extremes", no_routing, both<given<&O::stream_info>, no_channels>},
    // The series of the network are not written without it: they would be headers with no records.
    {"CHAN_DEPTH", "stream depth series", no_routing, both<given<&O::chan_depth_flag>, no_channels>},
    {"CHAN_DISCHARGE", "stream discharge series", no_routing, both<given<&O::chan_discharge_flag>, no_channels>},
    {"CHAN_VELOCITY", "stream velocity series", no_routing, both<given<&O::chan_velocity_flag>, no_channels>},
    {"CHAN_STAGE", "stream stage series", no_routing, both<given<&O::chan_stage_flag>, no_channels>},
    {"FLOOD_STREAM", "largest stream depths", no_routing, both<given<&O::flood_stream_flag>, no_channels>},
    {"LAKE_OUTPUT", "lake levels and volumes (the lakes are links of the channel network)", no_routing,
     both<given<&O::lake_output_flag>, no_channels>},
    {"MAX_SED_FLUX", "sediment flux maps", "without SOIL_EROSION", both<given<&O::max_sed_flux_flag>, no_erosion>},
    {"NET_SED_VOLUME", "net sediment maps", "without SOIL_EROSION", both<given<&O::net_sed_volume_flag>, no_erosion>},
    {"VOL_SED_SUSP", "suspended sediment maps", "without SOIL_EROSION",
     both<given<&O::vol_sed_susp_flag>, no_erosion>},
    {"OUTLET_SED_FLUX", "outlet sediment", "without SOIL_EROSION", both<given<&O::outlet_sed_flux_file>, no_erosion>},
    // The outlet's suspended sediment is the streams' outlet node's.
    {"OUTLET_SED_TSS", "outlet suspended solids", "without SOIL_EROSION and CHAN_EXPLIC",
     both<given<&O::outlet_sed_tss_flag>, either<no_erosion, no_channels>>},
    {"ADJUST_ELEV", "eroded elevations", "without SOIL_EROSION", both<given<&O::adjust_elev_flag>, no_erosion>},
    // The sorbed share rides on the eroded sediment of a carried contaminant.
    {"SEDIMENT_CONTAM", "contaminants sorbed to sediment",
     "without SOIL_EROSION, OV_CON_TRANS and the mapping table's CONTAMINANT_TRANSPORT table",
     both<given<&O::sediment_contam>, either<no_erosion, either<no_overland_transport, contaminants_without_table>>>},
    // Only the beds of the streams' sediment transport have pores.
    {"SED_POROSITY", "bed porosity", "without SOIL_EROSION and CHAN_EXPLIC",
     both<nonzero<&O::sed_porosity>, either<no_erosion, no_channels>>},
    {"IN_SED_LOC", "sediment hydrograph nodes", "without SOIL_EROSION and CHAN_EXPLIC",
     both<given<&O::in_sed_loc_flag>, no_stream_sediment>},
    {"OUT_SED_LOC", "sediment hydrographs", "without SOIL_EROSION, CHAN_EXPLIC and IN_SED_LOC",
     both<given<&O::out_sed_loc_file>, no_stream_sediment>},
    {"OUT_TSS_LOC", "suspended solids hydrographs", "without SOIL_EROSION, CHAN_EXPLIC and IN_SED_LOC",
     both<given<&O::out_tss_loc_flag>, no_stream_sediment>},
    {"FYSSI", "fractional sediment yields", "without SOIL_EROSION and CHAN_EXPLIC",
     both<given<&O::fyssi_flag>, either<no_erosion, no_channels>>},
    // Its switch is the value itself; the other snow cards an event run sets aside.
    {"NWSRFS_MF_CONSTANT", "constant melt factor", in_an_event_run, both<nonzero<&O::nwsrfs_mf_constant>, no_snow>},
    // Evapotranspiration follows the hourly weather of a long-term run.
    {"ET_CALC_PENMAN", "Penman-Monteith evapotranspiration", no_hourly_weather,
     both<given<&O::et_calc_penman>, no_snow>},
    {"ET_CALC_DEARDORFF", "Deardorff evapotranspiration", no_hourly_weather,
     both<given<&O::et_calc_deardorff>, no_snow>},
    {"ALBEDO", "albedo map", no_hourly_weather, both<given<&O::albedo_flag>, no_snow>},
    {"VHEIGHT", "vegetation height map", no_hourly_weather, both<given<&O::vheight_flag>, no_snow>},
    {"TCOEFF", "transmission coefficient map", no_hourly_weather, both<given<&O::tcoeff_flag>, no_snow>},
    {"CANOPY", "canopy resistance map", no_hourly_weather, both<given<&O::canopy_flag>, no_snow>},
    {"WILTING_POINT", "wilting point map", no_hourly_weather, both<given<&O::wilting_point_flag>, no_snow>},
    {"SEASONAL_RS", "seasonal canopy resistance", no_hourly_weather, both<given<&O::seasonal_rs>, no_snow>},
    {"SNOW_SWE_FILE", "snow water equivalent maps", "without LONG_TERM (snow is simulated in long-term runs only)",
     both<given<&O::snow_swe_file_flag>, no_snow>},
    {"SNOW_SD_FILE", "snow depth maps",
     "without LONG_TERM (snow is simulated in long-term runs only) or under MAP_TYPE 1 or 2 (numbered grids only)",
     both<given<&O::snow_sd_file_flag>, either<no_snow, dataset_maps>>},
    {"SNOW_TEMP", "snow temperature maps", "without LONG_TERM (snow is simulated in long-term runs only)",
     both<given<&O::snow_temp_flag>, no_snow>},
    // The radiation-adjusted temperature comes only with NWSRFS_SNOW_W_RAD, whose melt is the
    // temperature index's: no melt the run uses takes the card's long-wave term.
    {"REB_SNOW", "radiation-adjusted long-wave term",
     "under any snow model (the radiation-adjusted temperature comes only with NWSRFS_SNOW_W_RAD, whose "
     "temperature-index melt takes no energy balance)",
     given<&O::reb_snow>},
    {"ROUTE_LAT_SNOW", "water moving through the snow pack",
     "under OVERTYPE 1 (water moves through the pack only under the ADE schemes, OVERTYPE 2 or 3)",
     both<given<&O::route_lat_snow>, no_flow_through_snow>},
    {"SNOW_DARCY", "snow pack conductivity",
     "without SNAP_RETENTION, ROUTE_LAT_SNOW under OVERTYPE 2 or 3, or SNOW_ROUGHNESS in a long-term run (the "
     "conductivity paces only the melt waves' lag and the water moving through the pack)",
     both<given<&O::snow_darcy_flag>, pack_conductivity_unused>},
    {"VEG_TRANS_MIN", "least canopy transmission",
     "without SNOW_CANOPY_INTERCEPT in a long-term run (it acts in April and October, between the canopy-snow table's "
     "leaf-on and leaf-off indices)",
     both<given<&O::veg_trans_min_flag>, no_canopy_transmission>},
    {"HOTSTART_IS_DEPTH", "channel hotstart of depths",
     "without READ_CHAN_HOTSTART or EXPLIC_HOTSTART under CHAN_EXPLIC (it says how the channel hotstart they name is "
     "written)",
     both<given<&O::hotstart_is_depth>, no_channel_hotstart>},
    {"SOIL_NOFLUX", "no constituent flux between the soil layers",
     "without SOIL_CON_TRANS under INF_REDIST or INF_LAYERED_SOIL (only their drainage carries constituents between "
     "the soil layers)",
     both<given<&O::soil_noflux>, no_soil_layer_flux>},
    {"CFGI", "frozen-ground index", "without LONG_TERM (the index follows the hourly weather)",
     both<given<&O::cfgi>, no_snow>},
    {"CFGI_INDEX", "frozen-ground index threshold", "without CFGI in a long-term run",
     both<frozen_threshold_changed, no_frozen_ground_index>},
    {"CFGI_K", "snow insulation of the frozen-ground index", "without CFGI in a long-term run",
     both<snow_insulation_changed, no_frozen_ground_index>},
    {"GIPL_TIMESTEP", "soil-temperature step", "without PERMAFROST_GIPL or MULTI_LAYER_INFIL_GIPL",
     both<given<&O::gipl_timestep_flag>, no_permafrost>},
    {"TOPO_INDEX", "Sacramento's topographic index form", "without SACRAMENTO", both<given<&O::topo_index>, no_sacramento>},
    {"OMBA_FIRST", "OMBA exchange maps", "without OMBA in a QIR run", both<given<&O::omba_first>, no_omba_exchange>},
    {"OUT_GIPL_TEMP", "permafrost temperatures", "without PERMAFROST_GIPL or MULTI_LAYER_INFIL_GIPL",
     both<given<&O::out_gipl_temp_file>, no_permafrost>},
    {"OUT_HYD_LOCATION", "hydrographs at points", "without IN_HYD_LOCATION",
     both<given<&O::out_hyd_location_file>, no_hyd_list>},
    // Without an aquifer under the streams the points' exchange is written, all 0.
    // The points are the list of IN_HYD_LOCATION (which goes with OUT_HYD_LOCATION).
    {"OUT_DEP_LOCATION", "depths at points", "without IN_HYD_LOCATION and OUT_HYD_LOCATION",
     both<given<&O::out_dep_location_flag>, no_hyd_list>},
    {"OUT_CON_LOCATION", "concentrations at points", "without IN_HYD_LOCATION and OUT_HYD_LOCATION",
     both<given<&O::out_con_location_flag>, no_hyd_list>},
    {"OUT_MASS_LOCATION", "constituent fluxes at points", "without IN_HYD_LOCATION and OUT_HYD_LOCATION",
     both<given<&O::out_mass_location_flag>, no_hyd_list>},
    {"OUT_GWFLUX_LOCATION", "groundwater fluxes at points",
     "without IN_GWFLUX_LOCATION, CHAN_EXPLIC and an aquifer under the streams (GW_SIMULATION with WATER_TABLE)",
     both<given<&O::out_gwflux_location_file>, either<no_gwflux_list, either<no_channels, no_aquifer_under_streams>>>},
    {"OUT_CELLDEPDIS_LOCATION", "depths and discharges at points", "without IN_CELLDEPDIS_LOCATION",
     both<given<&O::out_celldepdis_location_file>, no_celldepdis_list>},
    {"OUT_THETA_LOCATION", "soil moisture at points", "without IN_THETA_LOCATION",
     both<given<&O::out_theta_location_file>, no_theta_list>},
    {"PIPE_FLOW", "pipe flows", "without STORM_SEWER", both<given<&O::pipe_flow_flag>, no_sewer>},
    {"PIPE_HEAD", "pipe heads", "without STORM_SEWER", both<given<&O::pipe_head_flag>, no_sewer>},
    {"PIPE_TILE", "tile flows", "without STORM_SEWER", both<given<&O::pipe_tile_flag>, no_sewer>},
    {"DRAIN_OUTPUT", "drain network output", "without STORM_DRAIN", both<given<&O::drain_output_flag>, no_drains>},
    {"MOIST_TO_OMBA", "OMBA exchange maps", "without OMBA in a QIR run",
     both<given<&O::moist_to_omba_flag>, no_omba_exchange>},
    {"KSAT_TO_OMBA", "OMBA exchange maps", "without OMBA in a QIR run",
     both<given<&O::ksat_to_omba_flag>, no_omba_exchange>},
    {"ROUGH_TO_OMBA", "OMBA exchange maps", "without OMBA in a QIR run",
     both<given<&O::rough_to_omba_flag>, no_omba_exchange>},
    {"POROS_TO_OMBA", "OMBA exchange maps", "without OMBA in a QIR run",
     both<given<&O::poros_to_omba_flag>, no_omba_exchange>},
    {"TOTAL_OV_N", "overland nitrogen maps", "without NUTRIENTS", both<given<&O::total_ov_n_flag>, no_nutrients>},
    {"TOTAL_OV_P", "overland phosphorus maps", "without NUTRIENTS", both<given<&O::total_ov_p_flag>, no_nutrients>},
    {"TOTAL_CHAN_N", "stream nitrogen series", "without NUTRIENTS and CHAN_EXPLIC",
     both<given<&O::total_chan_n_flag>, no_stream_nutrients>},
    {"TOTAL_CHAN_KN", "stream Kjeldahl nitrogen series", "without NUTRIENTS and CHAN_EXPLIC",
     both<given<&O::total_chan_kn_flag>, no_stream_nutrients>},
    {"TOTAL_CHAN_P", "stream phosphorus series", "without NUTRIENTS and CHAN_EXPLIC",
     both<given<&O::total_chan_p_flag>, no_stream_nutrients>},
    {"OUT_ST_NO2", "stream nutrient series", "without CHAN_EXPLIC", both<stream_series<0>, no_channels>},
    {"OUT_ST_NO3", "stream nutrient series", "without CHAN_EXPLIC", both<stream_series<1>, no_channels>},
    {"OUT_ST_NH4", "stream nutrient series", "without CHAN_EXPLIC", both<stream_series<2>, no_channels>},
    {"OUT_ST_ON", "stream nutrient series", "without CHAN_EXPLIC", both<stream_series<3>, no_channels>},
    {"OUT_ST_OP", "stream nutrient series", "without CHAN_EXPLIC", both<stream_series<4>, no_channels>},
    {"OUT_ST_DP", "stream nutrient series", "without CHAN_EXPLIC", both<stream_series<5>, no_channels>},
    {"OUT_ST_ALG", "stream nutrient series", "without CHAN_EXPLIC", both<stream_series<6>, no_channels>},
    {"OUT_ST_CBOD", "stream nutrient series", "without CHAN_EXPLIC", both<stream_series<7>, no_channels>},
    {"OUT_ST_DO", "stream nutrient series", "without CHAN_EXPLIC", both<stream_series<8>, no_channels>},
    // Soil maps and options without the scheme that reads them.
    {"CONDUCTIVITY", "conductivity map", "without GREEN_AMPT or INF_REDIST",
     both<given<&O::conductivity_flag>, no_green_ampt_maps>},
    {"CAPILLARY", "capillary head map", "without GREEN_AMPT or INF_REDIST",
     both<given<&O::capillary_flag>, no_green_ampt_maps>},
    {"POROSITY", "porosity map", "without GREEN_AMPT or INF_REDIST",
     both<given<&O::porosity_flag>, no_green_ampt_maps>},
    {"PORE_INDEX", "pore-size index map", "without INF_REDIST", both<given<&O::pore_index_flag>, no_redistribution>},
    {"RESIDUAL_SAT", "residual saturation map", "without INF_REDIST",
     both<given<&O::residual_sat_flag>, no_redistribution>},
    {"SOIL_TYPE_MAP", "soil class map", "without INF_LAYERED_SOIL or INF_RICHARDS",
     both<given<&O::soil_type_map_file>, no_soil_classes>},
    {"SOIL_LAYER_INPUT_FILE", "soil class table", "without INF_LAYERED_SOIL or INF_RICHARDS",
     both<given<&O::soil_layer_input_file>, no_soil_classes>},
    {"RICHARDS_C_OPTION", "Richards retention curve", "without INF_RICHARDS",
     both<changed<&O::richards_c_option, 0>, no_richards>},
    {"RICHARDS_K_OPTION", "Richards conductivity mean", "without INF_RICHARDS",
     both<changed<&O::richards_k_option, 2>, no_richards>},
    {"RICHARDS_UPPER_OPTION", "Richards upper boundary", "without INF_RICHARDS",
     both<changed<&O::richards_upper_option, 1>, no_richards>},
    {"RICHARDS_WEIGHT", "Richards time weight", "without INF_RICHARDS",
     both<changed<&O::richards_weight, 1>, no_richards>},
    {"RICHARDS_ITER_MAX", "Richards iterations", "without INF_RICHARDS",
     both<changed<&O::richards_iter_max, 1>, no_richards>},
    {"RICHARDS_DTHETA_MAX", "Richards water content step", "without INF_RICHARDS",
     both<richards_step_changed, no_richards>},
    // The aquifer's inputs are read only for a simulated aquifer.
    {"AQUIFER_BOTTOM", "aquifer bottom map", "without GW_SIMULATION",
     both<given<&O::aquifer_bottom_file>, no_groundwater>},
    {"GW_HYCOND_MAP", "aquifer conductivity map", "without GW_SIMULATION",
     both<given<&O::gw_hycond_map_flag>, no_groundwater>},
    {"GW_POROSITY_MAP", "aquifer porosity map", "without GW_SIMULATION",
     both<given<&O::gw_porosity_map_flag>, no_groundwater>},
    {"GW_BOUNDFILE", "aquifer boundary map", "without GW_SIMULATION",
     both<given<&O::gw_boundfile_file>, no_groundwater>},
    {"GW_FLUXBOUNDTABLE", "aquifer flux table", "without GW_SIMULATION",
     both<given<&R::gw_fluxboundtable_flag>, no_groundwater>},
    {"USE_WELLS", "wells of the mapping table", "without GW_SIMULATION", both<given<&O::use_wells>, no_groundwater>},
    // The pipe networks' own cards.
    {"GRID_PIPE", "storm-sewer grid pipes", "without STORM_SEWER", both<given<&O::grid_pipe_file>, no_sewer>},
    {"SUPERLINK_C_OPT", "storm-sewer computational pipes", "without STORM_SEWER",
     both<given<&O::superlink_c_opt>, no_sewer>},
    {"SUPERLINK_DRAINMOD", "storm-sewer tile inflow form", "without STORM_SEWER",
     both<given<&O::superlink_drainmod>, no_sewer>},
    {"SUPERLINK_JUNC_FLOW", "superjunction flows", "without STORM_SEWER",
     both<given<&O::superlink_junc_flow_flag>, no_sewer>},
    {"SUPERLINK_NODE_FLOW", "superlink node flows", "without STORM_SEWER",
     both<given<&O::superlink_node_flow_flag>, no_sewer>},
    {"DRAIN_GRID_PIPE", "drain grid pipes", "without STORM_DRAIN", both<given<&O::drain_grid_pipe_file>, no_drains>},
    // Overland inputs without their switches.
    {"LOWSPOT_FILE", "low spots", "without DIKE_MAP (the low spots are gaps in the dikes)",
     both<given<&O::lowspot_file_flag>, not_given<&O::dike_map_flag>>},
    {"OVERLAND_LAKE_FILE", "overland lake levels", "without OVERLAND_LAKE_MAP",
     both<given<&O::overland_lake_file>, not_given<&O::overland_lake_map_flag>>},
    {"OVERLAND_DEPTH_LOCATION", "overland depth points", "without OVERLAND_DEPTHS",
     both<given<&O::overland_depth_location_file>, not_given<&O::overland_depths_flag>>},
    {"BOUND_DEPTH", "held outlet depth", "without HEAD_BOUND under CHAN_EXPLIC",
     both<nonzero<&O::bound_depth>, no_held_outlet>},
    {"BOUND_TS", "held outlet depth series", "without HEAD_BOUND under CHAN_EXPLIC",
     both<given<&O::bound_ts_flag>, no_held_outlet>},
    // Segment and OMBA coupling.
    {"Q4_SEGMENT_MAP", "Q4 segment map", "without Q4_FLUXES",
     both<given<&O::q4_segment_map_file>, not_given<&O::q4_fluxes>>},
    {"Q4_NODES_TO_SEGS", "Q4 stream segments", "without Q4_FLUXES",
     both<given<&O::q4_nodes_to_segs_file>, not_given<&O::q4_fluxes>>},
    {"Q4_SEGMENT_FLUXES", "Q4 segment fluxes", "without Q4_FLUXES",
     both<given<&O::q4_segment_fluxes_file>, not_given<&O::q4_fluxes>>},
    {"MOIST_FROM_OMBA", "OMBA exchange maps", "without OMBA", both<given<&O::moist_from_omba_flag>, no_omba>},
    {"KSAT_FROM_OMBA", "OMBA exchange maps", "without OMBA", both<given<&O::ksat_from_omba_flag>, no_omba>},
    {"ROUGH_FROM_OMBA", "OMBA exchange maps", "without OMBA", both<given<&O::rough_from_omba_flag>, no_omba>},
    // Sediment and contaminants without the transport they feed.
    {"SAND_SIZE", "sand size", "without SOIL_EROSION", both<nonzero<&O::sand_size>, no_erosion>},
    {"WATER_TEMP", "water temperature",
     "without SOIL_EROSION (the nutrient kinetics, which take it too, compute no reactions)",
     both<nonzero<&O::water_temp>, no_water_temperature_use>},
    {"MIXING_LAYER_DEPTH", "soil mixing layer", "without SOIL_CON_TRANS (only the soil's constituents live in it)",
     both<nonzero<&O::mixing_layer_depth>, not_given<&O::soil_con_trans>>},
    {"CHAN_PH", "stream pH (the nutrient kinetics compute no reactions)", nullptr, stream_ph_changed},
    {"AQ_ENV", "aquatic-environment rates (the nutrient kinetics compute no reactions)", nullptr, aq_env_named},
    {"ADJUST_CHANNEL_BED", "channel beds that follow the sediment", "without SOIL_EROSION and CHAN_EXPLIC",
     both<given<&O::adjust_channel_bed>, no_stream_sediment_transport>},
    {"CHAN_SED_FLUX", "stream sediment series", "without SOIL_EROSION and CHAN_EXPLIC",
     both<given<&O::chan_sed_flux_flag>, no_stream_sediment_transport>},
    {"SOIL_STATIC_CONC", "static soil concentrations", "without SOIL_CON_TRANS",
     both<given<&O::soil_static_conc>, not_given<&O::soil_con_trans>>},
    {"CHAN_DECAY_COEF", "stream decay", "without CHAN_CON_TRANS (or SOIL_EROSION 10 and up) under CHAN_EXPLIC",
     both<nonzero<&O::chan_decay_coef>, no_stream_constituents>},
};

// Tables of the mapping-table file that the run reads and passes over without the card of their
// process: the check of the file lists them as present.
const inert_card inert_tables[] = {
    {"INTERCEPTION", "interception storage and coefficient by class",
     "without the INTERCEPTION or INTERCEPTION_COEFF card (the card turns interception on)",
     both<table_given<map_table::interception>, no_interception>},
    {"OVR_FLOW_BLOCK", "blocked shares of the cells and their faces", "without the OVR_FLOW_BLOCK card",
     both<table_given<map_table::ovr_flow_block>, not_given<&O::ovr_flow_block>>},
    {"OVERLAND_BOUNDARY", "overland boundary types and values by class", "without OV_BOUNDARY",
     both<table_given<map_table::overland_boundary>, not_given<&O::ov_boundary>>},
    {"GROUNDWATER", "aquifer conductivity and porosity by class", "without GW_SIMULATION",
     both<table_given<map_table::groundwater>, no_groundwater>},
    {"GROUNDWATER_BOUNDARY", "aquifer boundary types by class", "without GW_SIMULATION",
     both<table_given<map_table::groundwater_boundary>, no_groundwater>},
    {"CONTAMINANT_TRANSPORT", "contaminants", "without OV_CON_TRANS",
     both<table_given<map_table::contaminants>, not_given<&O::ov_con_trans>>},
};

// The map cards: a MAP_TYPE without a map form (3: no maps) writes none of them.
struct map_card {
  // Compared by text with the names already warned about, so it has to match the spelling used in
  // the inert table for cards that stand in both.
  const char* name;
  // Goes into the brackets of the warning through warn_inert_card, like the description of an
  // inert card. There is no reason field, because the one reason, the map type, is the same for
  // the whole list and is written when the warnings are made.
  const char* what;
  // Inside the struct this member hides the template of the same name; the initialisers of the
  // array below stand outside it and still reach the template.
  test given;
};
// A card may stand here and in the inert table. TOTAL_OV_N without NUTRIENTS is named there for
// the lacking nutrients, and this list then passes it over; with NUTRIENTS on and MAP_TYPE 3 the
// first table is silent and the card is named from here. A new map output needs an entry here even
// when the inert table has it, or it would stay silent when just the map type stops it.
const map_card map_cards[] = {
    {"DEPTH", "overland depth maps", given<&O::depth_flag>},
    {"DISCHARGE", "overland discharge maps", given<&O::discharge_flag>},
    {"DIS_RAIN", "rain maps", given<&O::dis_rain_flag>},
    {"INF_DEPTH", "infiltrated depth maps", given<&O::inf_depth_flag>},
    {"RATE_OF_INFIL", "infiltration rate maps", given<&O::rate_of_infil_flag>},
    {"SURF_MOIST", "surface moisture maps", given<&O::surf_moist_flag>},
    {"GW_OUTPUT", "groundwater head maps", given<&O::gw_output_flag>},
    {"GW_RECHARGE_CUM", "cumulative recharge maps", given<&O::gw_recharge_cum_flag>},
    {"GW_RECHARGE_INC", "incremental recharge maps", given<&O::gw_recharge_inc_flag>},
    {"MAX_SED_FLUX", "sediment flux maps", given<&O::max_sed_flux_flag>},
    {"NET_SED_VOLUME", "net sediment maps", given<&O::net_sed_volume_flag>},
    {"VOL_SED_SUSP", "suspended sediment maps", given<&O::vol_sed_susp_flag>},
    {"OV_CON_MAP", "overland concentration maps", given<&O::ov_con_map_flag>},
    {"SNOW_SWE_FILE", "snow water equivalent maps", given<&O::snow_swe_file_flag>},
    {"SNOW_SD_FILE", "snow depth maps", given<&O::snow_sd_file_flag>},
    {"SNOW_TEMP", "snow temperature maps", given<&O::snow_temp_flag>},
    {"TOTAL_OV_N", "overland nitrogen maps", given<&O::total_ov_n_flag>},
    {"TOTAL_OV_P", "overland phosphorus maps", given<&O::total_ov_p_flag>},
    {"OUT_OV_NO2", "overland nutrient maps", overland_nutrient_maps<0>},
    {"OUT_OV_NO3", "overland nutrient maps", overland_nutrient_maps<1>},
    {"OUT_OV_NH4", "overland nutrient maps", overland_nutrient_maps<2>},
    {"OUT_OV_ON", "overland nutrient maps", overland_nutrient_maps<3>},
    {"OUT_OV_OP", "overland nutrient maps", overland_nutrient_maps<4>},
    {"OUT_OV_DP", "overland nutrient maps", overland_nutrient_maps<5>},
    {"OUT_OV_ALG", "overland nutrient maps", overland_nutrient_maps<6>},
    {"OUT_OV_CBOD", "overland nutrient maps", overland_nutrient_maps<7>},
    {"OUT_OV_DO", "overland nutrient maps", overland_nutrient_maps<8>},
};
// Types 0, 1 and 2 write maps. Everything else counts as no map form, so an unexpected number is
// treated like 3 and the warning quotes it as it stands.
bool no_map_form(const model_state& m) { return m.map_type != 0 && m.map_type != 1 && m.map_type != 2; }

// Every such warning counts as one kind on the console, cards and tables alike.
void warn_inert(const model_state& m, const char* text) {
  // The stream member is handed on only while the summary is open; otherwise a null pointer goes
  // in its place, so write_log_message has to accept one.
  write_log_message(m.summary_fp.is_open() ? m.summary_fp.stream : nullptr, text);
  // The heading says "each named above", so the full line has to be written before this note is
  // made. Cards and tables both come through here, which keeps the heading identical; a second
  // spelling of it would split the count in two.
  note_console_warning("Cards that cannot act in this project, each named above", text);
}

}  // namespace

// The array is local to the translation unit, and the span is the way in for other code. It refers
// to static storage, so it stays valid for the whole run and copies nothing. The entries are const
// and their tests still need a model state to be asked.
std::span<const inert_card> inert_cards() { return inert; }
// Kept apart from the cards because a table warning is worded differently and needs a reason. Code
// that checks the mapping-table file can look here for tables that are present but idle.
std::span<const inert_card> inert_tables_of_mapping() { return inert_tables; }

// Takes the parts of a warning separately instead of an inert_card, because three of its four uses
// below have no such entry: the cards an event run sets aside, the map cards, and recognised cards
// that the list does not hold.
void warn_inert_card(const model_state& m, const char* name, const char* what, const char* when) {
  // snprintf cuts at 599 characters and still ends the string, so an overlong reason loses its
  // tail, including the line break. Keyword, description and reason have to fit in that length
  // together with the fixed words.
  char text[600];
  // The reason chooses between two sentences. SAND_SIZE without erosion gives "Card SAND_SIZE
  // (sand size) has no effect without SOIL_EROSION; it is ignored." XRAIN has a null reason and
  // gives "Card XRAIN (window display) is read but has no effect in this version; it is ignored."
  if (when)
    std::snprintf(text, sizeof text, "Warning: Card %s (%s) has no effect %s; it is ignored.\n", name, what, when);
  else
    std::snprintf(text, sizeof text, "Warning: Card %s (%s) is read but has no effect in this version; it is ignored.\n",
                  name, what);
  warn_inert(m, text);
}

// Unlike the card form, this one has no branch for a null reason: when goes straight into a %s,
// where a null pointer is undefined behaviour. Each entry of inert_tables therefore has to give a
// reason, as the six present ones do.
void warn_inert_table(const model_state& m, const char* name, const char* what, const char* when) {
  // The same limit of 599 characters holds as for cards, with a longer fixed part in the sentence,
  // so less room is left for the description and the reason.
  char text[600];
  std::snprintf(text, sizeof text, "Warning: Table %s of the mapping-table file (%s) has no effect %s; it is ignored.\n",
                name, what, when);
  warn_inert(m, text);
}

namespace {

// The first keyword of a card's code, or null.
const char* keyword_of(int code) {
  const auto table = project_card_table();
  // A linear search that takes the first match, so the order of the card table decides which
  // keyword is shown. A user who wrote another keyword of the same code sees this one in the
  // warning. The search runs once for a looked-up code, so its cost is of no weight.
  const auto card = std::find_if(table.begin(), table.end(), [code](const project_card& c) { return c.code == code; });
  // A code that the card table does not hold gives null, which both callers in warn_inert_cards
  // test for and then skip the card, since there is no name to print.
  return card == table.end() ? nullptr : card->keyword;
}

}  // namespace

// Goes through five sources in turn: cards set aside by an event run, the inert table, the map
// cards, the mapping tables, and recognised cards not listed. The inert table must come before the
// map cards, which skip the names it has already given. The tests read the finished choices of the
// project, such as the infiltration and channel routing objects, so this has to run after the
// project is read and those objects are set. The state itself is not changed.
void warn_inert_cards(const model_state& m) {
  // An event run keeps no snow and reads no hourly weather.
  for (const int code : m.long_term_cards_set_aside)
    if (const char* keyword = keyword_of(code))
      warn_inert_card(m, keyword, long_term_card_what(code), in_an_event_run);
  // Views are enough because the names are string literals in the static tables and outlive this
  // vector. They also make the later search compare the text; bare char pointers would compare
  // addresses, and equal names in two tables need not share one.
  std::vector<std::string_view> named;
  // Each entry is tested on its own, so one lacking process can bring many lines. Without a
  // routing card, for instance, each channel card that was given gets its own warning with the
  // same reason.
  for (const inert_card& c : inert)
    if (c.inert(m)) {
      warn_inert_card(m, c.name, c.what, c.when);
      // Only names warned about in this loop are remembered. A card whose test is false is left
      // out, which lets the map-card pass still name it when the map type is what stops it.
      named.push_back(c.name);
    }
  // A map card passed over for its process is named once, for that.
  if (no_map_form(m)) {
    // The longest result fits: 15 characters before the number, at most 11 for a 32-bit int with
    // its sign and 22 after it make 48, plus the terminator.
    char when[80];
    // The reason is built at run time to quote the number given, for example "under MAP_TYPE 3 (no
    // maps are written)". The cast makes the argument match %d whatever integer type the field
    // has. The buffer lives until the end of this block, which covers the warnings that use it.
    std::snprintf(when, sizeof when, "under MAP_TYPE %d (no maps are written)", int(m.map_type));
    // The card must be given and must not have been named above. With MAP_TYPE 3 and no erosion,
    // NET_SED_VOLUME was already named for the missing erosion and is skipped here, while DEPTH,
    // which has no entry in the inert table, is named with the map type as its reason.
    for (const map_card& c : map_cards)
      if (c.given(m) && std::find(named.begin(), named.end(), c.name) == named.end()) warn_inert_card(m, c.name, c.what, when);
  }
  // Tables are warned about apart from the cards, even when both concern one process. A project
  // with a GROUNDWATER table and USE_WELLS but no GW_SIMULATION gets one line for the table and
  // one for the card.
  for (const inert_card& t : inert_tables)
    if (t.inert(m)) warn_inert_table(m, t.name, t.what, t.when);
  // A recognised card the list does not name is still named, by the first keyword of its code.
  for (size_t k = 0; k < m.cards_without_effect.size(); ++k) {
    const int code = m.cards_without_effect[k];
    // Skips a code that already stood earlier in the list, so a card given twice is named once.
    // For codes 7, 9, 7 the third pass searches the first two places, finds 7 and continues. On
    // the first pass the range is empty, the search returns its end, and the code goes on.
    if (std::find(m.cards_without_effect.begin(), m.cards_without_effect.begin() + long(k), code) !=
        m.cards_without_effect.begin() + long(k))
      continue;
    // Works from the code because the list keeps no keyword; the name shown is the first one the
    // card table has for that code.
    const char* keyword = keyword_of(code);
    if (!keyword) continue;
    // Asks whether the keyword stands in the inert table at all, not whether it was warned about.
    // Listed cards are left to their own entry, which has already decided. The comparison is with
    // the first keyword of the code, so an entry for a recognised card has to use that keyword;
    // under another one the card would be named there and again here.
    const bool listed = std::any_of(std::begin(inert), std::end(inert),
                                    [&](const inert_card& c) { return std::string_view(c.name) == keyword; });
    // Nothing more is known about such a card, so it gets a general description, and the null
    // reason picks the sentence that says it is read but has no effect. Adding an entry to the
    // inert table replaces this line with a better one.
    if (!listed) warn_inert_card(m, keyword, "recognised card", nullptr);
  }
}

}  // namespace pluvo
