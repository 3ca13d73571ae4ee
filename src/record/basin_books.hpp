#pragma once
// The whole-system balance's books. Each family that holds the basin's water or passes it across
// the basin's edge fills its own terms (m3) through one entry, adding each term's parts in its own
// fixed order; the balance, which sits below the families, reads them only through these entries
// and adds the terms in its own order, so its figures are the same on any thread count.
#include <span>

#include "record/event_books.hpp"

namespace pluvo {

struct model_state;

// The stores a family gives: those the run began with, those it holds now, or the run's final
// figures (as the run's close has set them).
enum class basin_moment { start, now, end };

struct basin_terms {
  // What the stores hold (m3).
  double zones = 0.0;           // the Sacramento zones' water (soil and aquifer alike)
  double channels = 0.0;        // the stream network's water
  double surface = 0.0;         // the cells' ponded water
  double soil = 0.0;            // the soil's water
  double below = 0.0;           // left the soil columns' bottoms, not yet taken by the aquifer
  double aquifer = 0.0;         // the aquifer's water
  double unbooked = 0.0;        // stream and lake exchange the aquifer has yet to give or take
  double snow = 0.0;            // the snowpack's water
  double melt = 0.0;            // melt water on its way to the surface
  double lakes = 0.0;           // the channel lakes' water
  double overland_lakes = 0.0;  // the overland lakes' starting water (their cells are not the surface's)
  double pipes = 0.0;           // the sewer network's water

  // What entered the basin since the run began (m3).
  double rain = 0.0;
  double head_boundary_flux = 0.0;     // across the aquifer's head boundaries
  double surface_sources = 0.0;        // overland point sources
  double aquifer_to_lakes = 0.0;
  double stream_sources = 0.0;         // stream point sources
  double boundary_gain = 0.0;          // overland boundaries and pumps
  double bmp_to_surface = 0.0;
  double aquifer_to_streams = 0.0;     // where no aquifer is simulated: what the streams gained from it
  double xy_gain = 0.0;                // the aquifer's XY boundaries
  double cleanup = 0.0;                // ponded water the overland schemes put back where a cell fell below 0

  // What left the basin since the run began (m3).
  double evaporation = 0.0;            // evapotranspiration (a Sacramento run: its zones' own)
  double discharge = 0.0;              // through the outlet
  double boundary_loss = 0.0;          // overland boundaries and pumps
  double lakes_to_aquifer = 0.0;
  double lake_evaporation = 0.0;
  double stream_sinks = 0.0;           // withdrawals from stream nodes
  double sublimation = 0.0;            // snow the canopies sublimate
  double calibration_taken = 0.0;      // rain and melt a snow calibration takes off the cells
  double bmp_out = 0.0;                // the BMPs' rain and intake
  double bmp_let_down = 0.0;           // of which percolated into the soil's bottom water
  double soil_drainage = 0.0;          // down through the soil's bottom (with no store of the method's
                                       // own, where no aquifer takes it: all it infiltrated)
  double aquifer_recharge = 0.0;       // of which the aquifer took
  double aquifer_out = 0.0;            // deep leakage and pumping
  double streams_to_aquifer = 0.0;     // where no aquifer is simulated: what the streams lost to it
  double xy_loss = 0.0;
  double direct_evaporation = 0.0;     // ponded water the soil step evaporated (Sacramento runs)
  double sacramento_runoff = 0.0;      // the zones' outflow
  double channels_take = 0.0;          // of which the channels take (Sacramento runs)
  double deep_recharge = 0.0;          // the zones' deep recharge

  // 1 where the books print water the balance made, not lost, as positive (the Sacramento zones').
  double reports_water_made = 0.0;
};

// How a term counts in the balance: water a store holds, water that entered the basin or water
// that left it. A term booked against its kind counts less: exchange the aquifer has yet to give
// or take (in two stores until then), what the channels take of the zones' outflow, what the
// aquifer took of the soil's drainage, what the BMPs let down into the soil's bottom water.
enum class basin_role : unsigned char { held, held_less, entered, left, left_less };

// A family's word on one of its terms.
template <class Terms>
struct term_role {
  double Terms::*term = nullptr;
  basin_role role = basin_role::held;
};
using basin_term_role = term_role<basin_terms>;
using event_term_role = term_role<event_terms>;

// A family's one entry into the whole-system balance: fills its terms for the moment asked, and
// says how each counts. The balance walks the terms in its own order and adds each where its
// family declared it: it names no family's field and asks no configuration.
// The event's books are the same families' terms of the event: the same walk adds them, and the
// run's books of its surface waters the same terms over the run.
struct basin_books_entry {
  void (*add)(const model_state& m, basin_moment at, basin_terms& t) = nullptr;
  std::span<const basin_term_role> roles;
  void (*add_event)(const model_state& m, event_terms& t) = nullptr;
  std::span<const event_term_role> event_roles;
  void (*add_run_surface)(const model_state& m, surface_part part, event_terms& t) = nullptr;
};

// The families' entries, in the order they fill their terms; the run hands them to the record.
using basin_book_owners = std::span<const basin_books_entry* const>;

}  // namespace pluvo
