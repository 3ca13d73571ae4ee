#pragma once
// The infiltration methods the infiltration phase selects from.
#include "common/units.hpp"
#include "record/infiltration_method_rows.hpp"
#include "record/infiltration_scheme.hpp"

namespace pluvo {

struct model_state;

// How the water table trades with the surface under each method's soil.
enum class exchange_form { redistribution, layered, richards };

// The exchange between the water table and the surface of every cell that lets groundwater out,
// over dt seconds.
void surface_groundwater_exchange(model_state& m, exchange_form form, double dt);

// What the soil's own steps that the methods share (its start, its event books, its carried stores,
// evaporation, the water table's column) ask of a method: the state of its own they size, start,
// carry, book and write for it.
struct soil_method_keeps {
  // A moisture profile that redistributes between wettings (its moistures and its live mark).
  bool redistributing_profile = false;
  // Three layers per cell from the layered soil table (their moistures and the wetting depth).
  bool layered_soil = false;
  // A column of nodes per cell (their moistures, thicknesses and capacities).
  bool node_columns = false;
};

// A method as the family's table lists it: the entry the rest of the run reads, and what it keeps.
struct infiltration_method_row {
  const infiltration_scheme& entry;
  soil_method_keeps keeps{};
};

// The row of a method (no method: the row of no infiltration), and its entry.
const infiltration_method_row& infiltration_row(infiltration_method method);
const infiltration_scheme& infiltration_entry(infiltration_method method);
// Points the record at the entry of the method the cards chose.
void settle_infiltration_method(model_state& m);
// What the chosen method keeps.
const soil_method_keeps& method_keeps(const model_state& m);

// Each method's row, beside its own code; infiltration_schemes.cpp lists them by method.
#define PLUVO_INFILTRATION_ROW_DECLARATION(keyword, code, row) extern const infiltration_method_row row;
PLUVO_INFILTRATION_METHODS(PLUVO_INFILTRATION_ROW_DECLARATION)
#undef PLUVO_INFILTRATION_ROW_DECLARATION
// How the Richards columns step with the aquifer below them.
extern const soil_aquifer_coupling richards_aquifer_coupling;

// Plain Green and Ampt over all cells for dt seconds. Stops the run, naming the cell, when
// the wetting-front solve fails, and then returns false.
bool green_ampt_parallel(model_state& m, double dt);

// Cumulative infiltration F (m) after dt seconds of ponding from F0, solving
// K dt = F - F0 - psi_dtheta ln((F + psi_dtheta)/(F0 + psi_dtheta)) by Newton's method.
// Returns false when the solve does not converge or gives a non-real depth.
bool green_ampt_front(double k, double psi_dtheta, double f0, double dt, double& f);

// In a long-term run with CFGI, a cell whose frozen-ground index passes CFGI_INDEX takes no water.
bool frozen_ground_sealed(const model_state& m);

void green_ampt_redist_parallel(model_state& m, double dt);
void infiltration_mlga_parallel(model_state& m, double dt);
// Returns the depth (m) evaporated over the watershed in the step.
double solve_richards_columns(model_state& m, double dt);
// Saturated conductivity of layer 1 (cm/h) and thickness of layers 1 and 2 (cm) of a
// cell's layered soil class; false when the layered soil table is not available.
bool layered_top_conductance(const model_state& m, int cell, double& k_cm_h, double& depth_cm);

}  // namespace pluvo
