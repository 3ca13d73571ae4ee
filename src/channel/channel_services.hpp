#pragma once
// Channel routines other processes call: the groundwater phases, the event steps and the hourly
// evapotranspiration.

#include <cstddef>

namespace pluvo {

struct model_state;

// At an event's start: a network without a hotstart starts dry (after the first event, only in
// event runs whose soil carries no water between events), and the event's initial channel volume
// is taken.
void start_event_channels(model_state& m);
// At an event's start: the channel event figures (lateral flows, point sources and sinks of the
// streams and lakes) count from here, and the outlet's outflow and the streams' aquifer exchange
// from 0.
void open_channel_event_books(model_state& m);
// At an event's start (and a dry spell's): clears the event's channel sediment figures, and keeps
// the channel and lake sediment held now as the event's starting figures.
void start_event_sediment(model_state& m);

// Water brought into sleeping channels (a pipe network's outflow) starts their inflow; true
// when they were asleep (the scheduler then wakes their routing).
bool channel_inflow_starts(model_state& m);

// Water held in the channel links (m3), for the end-of-runoff test.
double channel_stored_volume(const model_state& m);

// The channels' water now (m3), kept for the whole-system balance; a network not yet laid out
// holds nothing.
void note_channel_water_for_balance(model_state& m);

// Removes one hour of evaporation from every channel lake under the hour's wind (m/s), air
// temperature (degrees C) and relative humidity (%), adds it to the lake totals, then updates
// the extents. The hourly evapotranspiration step calls it when channel lakes are on.
void compute_lake_evaporation(model_state& m, double wind_speed, double temperature, double rh);

// Stream-aquifer and lake-aquifer exchange rates (qriv, the grid-stream entry rates and the
// lake seepage rates) for sub-step dt_sub: 0 no exchange, 1 a gaining node, 2 only losing nodes.
int compute_stream_aquifer_flux(model_state& m, double dt_sub);

// Moves dt x rate of every lake cell between its lake and the aquifer: lake_volume, the lake's
// in and out totals and the cell's lake_source. No lake gives more than it holds.
void apply_lake_seepage(model_state& m, double dt);

// Sets what node key of link l holds after the aquifer's exchange without routing, v (m3 over the
// link's node spacing), as its flow area; rounding dust reads as empty. Returns the area (m2).
double set_node_water(model_state& m, int l, size_t key, double v);

// Books what each grid-stream entry exchanged over dt into cell_stream_exchange_volume.
void book_stream_seepage(model_state& m, double dt);

// Flow area, depth and the other section properties of every node from its area.
void recompute_channel_sections(model_state& m);

// The aquifer's exchange with the streams and channel lakes over dt while the channels are not
// routed: the exchange rates (stream_gw_exchange_state), the lakes' seepage, and with only losing
// nodes their water and sections (a node that would run dry loses what it holds); a gaining node
// hands the exchange to the channel routing (external_channel_inflow_on). False when the run stopped.
bool exchange_with_aquifer_unrouted(model_state& m, double dt);

// Stops the run when the streams' beds could trade water with the simulated aquifer but no stream
// cell is marked as one (type 4) in the groundwater boundary map: no water would pass.
void check_stream_cells_marked(model_state& m);

// Adds every stream node's aquifer exchange rate, held for the aquifer step dt (s), to its running
// sum (av_qriv), weighted by the loop steps dt spans.
void add_stream_aquifer_rates(model_state& m, double dt);

// Turns the sand each node of an erodible break-point link lost or gained since the reference
// state into a lowered or raised cross section and tracked bed (new_bel); with
// ADJUST_CHANNEL_BED the section, bed and depth table of the node follow. Failures (code 200)
// go through the error state.
void xsec_update(model_state& m);

// After an event: the sections follow the event's bed change, and the depths of the erodible
// links are worked out again from their unchanged flow areas.
void follow_channel_bed_change(model_state& m);

}  // namespace pluvo
