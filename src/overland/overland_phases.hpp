#pragma once
// The phases this process family offers to the driver.

#include <string>
#include <vector>

#include "common/checked_file.hpp"
#include "record/overland_state.hpp"

namespace pluvo {

struct model_state;
struct lowspot_record;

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

// Set-up readers called by the input-grid driver.
void read_bmp_table(model_state& m);
// The OV_PUMP file: one pump per line, "row column ELEV|TS series-name", into ov_pumps.
void read_overland_pump_file(model_state& m);

// Fills the water surface and volume of lakes 1..count from an open lake file of the kind
// (1: overland lakes).
void read_lake_file(checked_file& file, int kind, int count, std::vector<overland_lake_record>& lakes);

// Set-up services the input readers call (through the table of input/neighbour_services.hpp).
void read_lowspot_file(checked_file& file, const std::string& name, int& count,
                       std::vector<lowspot_record>& records);
// A channel pump from the rest of a PUMPTO line (two integers, ELEV or TS, a series name) for
// link `link` whose code is link_type; its handle in channel_pump_list, 0 after a bad flow type.
int read_channel_pump(char* rest_of_line, int link, int link_type);

// 0 when the first token of line (blanks, tabs and line ends separate) is "spot" in any case,
// else 1; the token and the blanks before it are removed from line.
int is_spot_card(char* line);

}  // namespace pluvo
