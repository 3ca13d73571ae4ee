#pragma once
// The phases this process family offers to the driver.

#include <string>
#include <vector>

#include "common/checked_file.hpp"
#include "record/overland_state.hpp"

namespace pluvo {

struct model_state;
struct lowspot_record;
struct cell_array_batch;

// Takes up the overland cards of the project file (once, as the project file is read); false,
// the run stopped, when OVERTYPE names no scheme.
bool set_overland_parameters(model_state& m);
// Notes the overland's per-cell arrays (once the cell count is known).
void allocate_overland_cell_arrays(model_state& m, cell_array_batch& b);
// Puts the overland point sources onto their cells when the overland transport clock is due;
// true when it did (the scheduler then keeps the windows within one step).
bool add_cell_inflows(model_state& m);
void apply_overland_sources_sinks(model_state& m);
// The BMP units take and give water when their clock is due; true when they stepped.
bool exchange_bmp_water(model_state& m);
// What an overland step did, for the scheduler that moves the clocks: not due (or stopped before
// routing), routed, or routed after the rain with the land scanned, when the surface may sleep.
enum class overland_outcome { not_due, routed, routed_rain_over };
// Routes the surface water when the overland clock is due; the scheduler moves the clock.
overland_outcome route_overland_water(model_state& m);
// Between the events of a long-term run: true, the surface marked still, when nothing keeps
// water moving on the land, so that its clock may wait for the next event.
bool overland_settles(model_state& m);
// True when a routed step with flowing water goes on to the overland erosion step: erosion is
// on and its classes are not carried as constituents.
bool overland_erosion_on(const model_state& m);
void update_overland_lake_extent(model_state& m);
// At an event's start: water is on the grid, and each cell gets its overland water for the event
// (set says whether the cells' water was set; added is what that put on the open ground, m3;
// wetlands_filled that the wetlands were filled for the first time, so that their ground is to be
// lowered now).
struct event_overland_water {
  bool set = false;
  double added = 0.0;
  bool wetlands_filled = false;
};
event_overland_water set_event_overland_water(model_state& m);
// At an event's start: the overland event figures count from here (boundaries, cleanup, point
// sources, outflow, the channel lakes' evaporation), and the BMP units' figures from 0.
void open_overland_event_books(model_state& m);
// The channel lakes' water at the event's start, and their event figures from 0.
void start_lake_event_books(model_state& m);
void open_bmp_event_books(model_state& m);
// As an event closes: the overland event figures (boundaries, cleanup, lake evaporation).
void close_overland_event_books(model_state& m);

// Set-up readers called by the input-grid driver.
void read_bmp_table(model_state& m);
// The OV_PUMP file: one pump per line, "row column ELEV|TS series-name", into ov_pumps.
void read_overland_pump_file(model_state& m);

// Fills the water surface and volume of lakes 1..count from an open lake file of the kind
// (1: overland lakes).
void read_lake_file(checked_file& file, int kind, int count, std::vector<overland_lake_record>& lakes);

// The LOWSPOT file of the dike map, after the dike map.
void read_lowspot_input(model_state& m);
// Fills count and records 1..count from an open LOWSPOT file.
void read_lowspot_file(checked_file& file, const std::string& name, int& count,
                       std::vector<lowspot_record>& records);

// 0 when the first token of line (blanks, tabs and line ends separate) is "spot" in any case,
// else 1; the token and the blanks before it are removed from line.
int is_spot_card(char* line);

// Set-up from the overland input files: the cells' boundary types and rating curves (after the
// wetland mask), and the point sources (after the pumps).
void setup_overland_boundary_types(model_state& m);
void read_overland_point_sources(model_state& m);
// The water the surface starts with: the overland hotstart map, then the initial water level
// (after the initial snowpack).
void read_initial_overland_state(model_state& m);
// The overland lake map (the lakes counted and their records made); once the lake file has given
// the water surfaces, each lake's cells and initial volume over the ground.
void read_overland_lake_map(model_state& m);
void sum_overland_lake_volumes(model_state& m);
// The roughness the faces read: the cards' at set-up (kept snow-free for the snow switch when
// SNOW_ROUGHNESS is on), the snow's n where snow lies at each routed step, and OMBA's map once
// one has been read (at the start or between events).
void set_up_roughness(model_state& m);
void apply_snow_roughness(model_state& m);
void take_omba_roughness(model_state& m);
// Set-up after the snow roughness: with both the Manning and the Darcy law asked for under snow,
// the Darcy law holds.
void settle_snow_flow_law(model_state& m);

}  // namespace pluvo
