#pragma once
// Quality routines the overland and channel phases call.

namespace pluvo {

struct model_state;

// Erosion and deposition of one routed overland step of dt seconds, with the sediment
// bookkeeping that follows it.
void compute_overland_erosion(model_state& m, double dt);
// The overland sediment at an event's start: the erosion booked since the last start joins the
// cells' cumulative erosion, and with sediment-bound contaminants the suspended sediment has
// settled, its sorbed mass moved to the soil's exchange (slot 0 the total).
void start_event_overland_sediment(model_state& m);

// out[i] = in[i] x exp(-k[i] x t[i]) for cells 1..count.
void first_order_decay(int count, const double* in, const double* k, const double* t, double* out);
// ov_mann_exp from the base roughness and the overland depths (roughness_exp_on: the run has a
// non-zero roughness exponent).
void update_effective_roughness(model_state& m);

// The nutrient module's own per-node row (node keys) of nutrient water species 0..8: list 0 the
// concentration, 1 the mass, 2 the dispersion coefficient. Null while it keeps none.
double* tvx_stream_row(model_state& m, int species, int list);
// The same per lake (lakes 0..nlakes + 1): list 0 the concentration, 1 the mass.
double* tvx_lake_row(model_state& m, int species, int list);

// The nutrient records of the channel set-up: the stream and lake records sized once the
// network is read, and their parameters and initial values once the grid-stream lists are set.
void size_tvx_stream_records(model_state& m);
void assign_tvx_stream_state(model_state& m);

// The channel and lake constituent arrays of a run, made afresh (classes: the sediment size
// classes), with the initial decay, dispersion and concentration of the nodes and the lakes'
// initial mass.
void allocate_channel_constituents(model_state& m, int classes);
// When the routing starts: each wet node's constituent mass from its water and concentration (a
// dry node holds none), summed in link and node order into the run's initial mass (kg).
void total_initial_channel_constituents(model_state& m);

// With sediment-bound constituents in the channels (sediment mode 2), the channel constituent
// transport is on whatever the cards said.
void channel_constituents_follow_sediment(model_state& m);

// The water v (m3) that left through the channel outlet in a channel update, for the next
// gathering of the outlet's constituent mass.
void add_channel_outlet_volume(model_state& m, double v);
// The water v (m3) cell gave (v > 0) or took from its lake through the lake bed, for the lake's
// constituent exchange with the aquifer.
void add_lake_gw_exchange(model_state& m, int cell, double v);

// Sand transport of one channel update of dt seconds: the sand that entered the nodes (qlat_sed)
// and overland flow brought into the lakes joins the bed stores, Yang's capacity moves it along
// the erodible links, into the lakes and out at the outlet, and the beds of erodible trapezoids
// follow. A capacity that is not a number stops the run ("bed load NaN").
void channel_sediment_transport(model_state& m, double dt);

// The channels' sediment outflows of an update (sand at the outlet per position, wash load at the
// outlet, each node's discharge per flux slot), sized and zeroed.
void size_channel_sediment_outflows(model_state& m);

// The suspended-sediment arrays of the channels (and, with lakes, of the lakes) of a run, made
// afresh for classes sediment size classes.
void allocate_suspended_sediment(model_state& m, int classes);

// Suspended fine sediment of one channel update of dt seconds: lateral inflow, advection from
// node to node, through structures and lakes, settling in the lakes, outlet fluxes.
void channel_suspended_sediment_advection(model_state& m, double dt);

// ---- the soil's constituent books (the soil water-quality step calls these) ----

// The soil kinetics of constituent k took decayed (g) since the last soil update; a constituent
// of type 2 or 3 turns the soil's no-flux switch on.
void book_soil_constituent_kinetics(model_state& m, int k, double decayed);

// What constituent k's soil step moved (g): mass exfiltrated to the surface, mass infiltrated,
// mass the soil released to or took from the surface water, and what drained below the columns.
struct soil_constituent_moves {
  double exfiltrated = 0.0, inflow = 0.0, released = 0.0, gained = 0.0, down = 0.0;
};
// Books the step's moves in the soil's event and run totals (kg) with the decay booked since the
// last step, and starts the next step's figures from 0.
void book_soil_constituent_moves(model_state& m, int k, const soil_constituent_moves& moved);

// Rain v (m3) straight onto channel lake `lake`: its constituents take the rain's load at their
// next update.
void rain_into_lake_constituents(model_state& m, int lake, double v);

}  // namespace pluvo
