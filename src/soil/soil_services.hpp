#pragma once
// Soil services other families call: the event start and the overland point sources start the
// redistribution state of Green and Ampt with redistribution the same way.
#include <cstdint>
#include <vector>

namespace pluvo {

struct model_state;
struct layered_soil_entry;

// The layered soil class of cell j, or null when its class has no table entry.
const layered_soil_entry* soil_class_of(const model_state& m, int32_t j);

// The table values of cell c's layered soil class, for a cell whose class is known to be held.
const double* soil_entry(const model_state& m, int c);

// True when any infiltration method is on.
bool any_infiltration(const model_state& m);

// Starts the per-cell redistribution state (once per run) and, in long-term runs, takes the
// initial moisture from the water the soil-moisture accounting left in the top layer.
void start_redistribution(model_state& m);

// Layer moistures of every cell of the layered soil scheme from the water the soil-moisture
// accounting holds (the start of an event or of a melt on a dry watershed).
void start_layered_soil(model_state& m);

// Moves a per-cell flux held in cm into a volume total (m3 over the given cell area) and clears it.
void move_cm_to_total(std::vector<double>& cm, int32_t j, double area, double& total);

// K/Ks and the water capacity of every node of the cell's column from its head (and content),
// by Brooks and Corey; node 0 takes node 1's values.
void brooks_corey_layer_functions(model_state& m, int cell);

// The same by Haverkamp; a node at a non-negative head is also set saturated.
void soil_retention_curve(model_state& m, int cell);

// The Richards column of a cell and the aquifer below it: the storage coefficient as the water
// table moves through the column's layers, and the column's profile after the aquifer step (the
// depth, cm, the column handed to the aquifer).
void layered_storage_change(model_state& m, int cell);
double update_soil_column_profile(model_state& m, int cell);

// The porosity the water table fills as it rises through cell c's soil-moisture column, where
// the column reaches below its top layer (reaches_lower) or lies within it.
double soil_porosity_above_table(const model_state& m, int c, bool reaches_lower);

// The permafrost columns' nodes are tied to the soil's layers once its layer table is read (a
// soil whose columns tie their nodes as they start is not).
bool soil_layers_tie_permafrost_at_set_up(const model_state& m);

// The soil-moisture column's full depth and its top layer's depth at cell c, cm.
void soil_column_depths(const model_state& m, int c, double& depth, double& top);

// The water (cm) the ground between cell c's soil column and a water table below it keeps: the
// soil's, at the share of the aquifer's porosity the set-up gave; 0 without such ground.
double exposed_zone_water(const model_state& m, int c);

// The water the cells infiltrated that the soil-moisture step has yet to take into their columns
// (m3): the soil's already, as a continuation's books open with it.
double infiltrated_not_yet_stored(const model_state& m);

// Water that has left the columns' bottoms and that no book has taken yet (m3; the aquifer's next
// step takes it): still the basin's, on its way down.
double water_below_the_columns(const model_state& m);

// The water the soil column of cell c sent down since the aquifer last took it (cm), taken by the
// aquifer: booked in the soil's downward volume over the cell area (m2) and cleared.
double take_downward_water(model_state& m, int c, double area);

// Water (m3) the soil column of cell c gives the aquifer where the water table moves inside it,
// negative where it takes some up: taken from its layers in their proportion, never more than it
// holds, and booked once in the soil's downward volume. Returns what it gave, m3.
double hand_column_water_down(model_state& m, int c, double volume, double area);

// The soil-moisture column of cell c follows the water table the aquifer's solve left (dh, m, the
// table's rise in the step): it grows into the zone the table left, taking that zone's water, or
// shrinks above the table, handing its excess down; a table at the ground empties it and marks the
// cell exfiltrating when it may. What the aquifer books of it is returned.
struct water_table_follow {
  bool below_column = false;  // the table lies below the full column: the aquifer books exchange_m
  double exchange_m = 0.0;    // depth of the zone between column and table that changed hands, m
  bool exfiltrates = false;   // the cell lets groundwater out at the surface
};
water_table_follow follow_water_table(model_state& m, int c, double dh, bool may_exfiltrate);

// The Richards column of cell c after an aquifer step: its time step no longer than 10 s and its
// conductivities from the heads the aquifer left, by the column's retention model.
void refresh_richards_column(model_state& m, int c);

// Water the aquifer handed up to the Richards columns in its step (m3), booked against the
// event's water handed the other way.
void book_aquifer_water_to_columns(model_state& m, double volume);

// The direct evaporation the cells hold since the soil last booked it, added to the run's total
// (m3 over the given cell area) and cleared.
void book_waiting_direct_evaporation(model_state& m, double area);

// Cell i lies in an overland lake or a channel lake.
bool in_lake(const model_state& m, int i);

// Liquid share of frozen soil at a temperature (deg C) or pressure head (m) x below 0:
// (1/((0.7 |1.22 x|)^2 + 1))^0.6667; 1 at 0 and above.
double frozen_liquid_fraction(double x);

// The conductivity K reduced toward 0.01 in log space by the liquid share f: 0.01^(1-f) K^f.
double frozen_conductivity(double K, double f);

// The node maps of a cell's soil-temperature column and its soil layers (the three of its
// layered soil class, or the nodes of its Richards column by their DZ): per column node the layer
// it lies in (node_toGIPL), per layer the first column node at or below its bottom
// (node_fromGIPL). Returns the node count, 0 without column.
int build_gipl_node_maps(model_state& m, int cell);

// The frozen-soil update of a Richards column in the permafrost mask: the K/Ks of every node whose
// mapped column node is below 0 deg C falls toward 0.01 in log space by its liquid share
// (fr_lq_wat), never above its thawed value (kept in K_init).
void freeze_richards_column(model_state& m, int cell);

// The step's effective rain rate (ri_eff) over dt seconds: interception holds its share of the
// gross rate, or, with the canopy snow model alone, the gross rate passes whole.
void effective_rain(model_state& m, double dt);

// Water a pipe network put on the plane between events: the redistribution profile goes on as it
// stands instead of starting afresh.
void keep_redistribution_state(model_state& m);

// The surface properties the snow's energy balance reads (bare albedo, vegetation height,
// transmission coefficient) for every cell: cells no map gave read zeros.
void ensure_surface_energy_properties(model_state& m);

// Water (cm) that left the cell's unsaturated zone downwards another way than through the soil
// columns' own drainage: a column's exchange with the aquifer.
void add_unsat_downward_flux(model_state& m, int cell, double cm);

// The per-cell exfiltration flags, sized (no cell exfiltrating) where no soil set-up sized them.
void ensure_exfiltration_flags(model_state& m);

}  // namespace pluvo
