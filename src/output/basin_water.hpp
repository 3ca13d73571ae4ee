#pragma once
// The whole basin's water: every store (surface and overland lakes, channel lakes, snow and melt
// water, soil, channels, aquifer, pipes) against what entered and left the basin, for each event,
// each dry spell and the run. Its error is stated against the water that moved in the window, so
// that a term missing from the books shows at its size.
#include <cstdio>
#include <string>

#include "record/basin_books.hpp"

namespace pluvo {

struct model_state;

// The basin at one moment (m3): what its stores hold, what has entered and what has left it since
// the run began; the overall balance's terms, in its order.
struct basin_water {
  double stored = 0.0, in = 0.0, out = 0.0;
  bool made_positive = false;  // its error printed positive where water was made
};

// The basin's water from the families' terms: each term added, in the balance's fixed order, to
// the stores, the inflow or the outflow, as its family declared it; a term no family declares
// counts nowhere.
basin_water basin_water_of(const model_state& m, const basin_terms& t);

// The stores as the overall balance takes them at the run's start.
double basin_stored_at_start(const model_state& m);

// The basin at the run's end, its stores the run's final figures.
basin_water basin_water_at_end(const model_state& m);

// The overall error's numerator (m3) from the stores the run began with to the basin at its end,
// signed as the overall error is printed.
double basin_residual(double initial, const basin_water& end);

// The overland boundaries' and pumps' run totals (m3).
double boundary_gain(const model_state& m);
double boundary_loss(const model_state& m);

// One window of the whole-system balance (m3): the stores at its start and end, what entered and
// left the basin in it, its error (signed as the overall error) and the water that moved (the
// larger of what entered and what left, or the stores' change when neither).
struct window_balance {
  double stored_start = 0.0, stored_end = 0.0, in = 0.0, out = 0.0, error = 0.0, moved = 0.0;
  double percent() const;
  bool off() const;  // above 0.01 % of the water that moved
};

// Marks the basin as the run starts: the windows and the run count from here.
void mark_basin_start(model_state& m);

// Water set on the ground as the first event opens is starting water: the run and the window
// open now count it among their starting stores, as the initial surface volume does.
void add_to_basin_start(model_state& m, double volume);

// Closes the window that ends now, its stores read from their owners, and opens the next. A
// window that does not close is kept by `name` for the run's warnings.
window_balance close_basin_window(model_state& m, const char* name);

// "<name> does not close: ..." with the window's error, its percent and the water moved.
std::string unclosed_text(const char* name, const window_balance& w);

// The run's whole-system balance from its start to its final figures.
window_balance run_basin_balance(const model_state& m);

// A window's lines: its stores at start and end, inflow, outflow and error in m3, and the error
// as a percentage of the water that moved.
void write_basin_lines(std::FILE* f, const window_balance& w);

// The families' terms for the moment asked, each family filling its own through its entry.
basin_terms basin_terms_at(const model_state& m, basin_moment at);

// The run hands the record the families' entries as it starts; the balance reads nothing else.
void take_basin_book_owners(model_state& m, basin_book_owners owners);

// The overland lakes' starting water (m3): the surface's initial volume leaves their cells out,
// and the final surface volume counts their water.
double overland_lake_start(const model_state& m);

}  // namespace pluvo
