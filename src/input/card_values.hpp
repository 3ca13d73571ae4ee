#pragma once
// Card values checked as they are read (once stored): false after a message naming the
// card, the text it gives and what it must be (code 4000), and the reading stops.
//  - SNOW_ROUGHNESS, SNOW_DARCY, GW_TIMESTEP, SOIL_EROSION, NWSRFS_FR_USE, HYD_FREQ, MAP_FREQ,
//    MAX_COURANT_NUMBER, HMET_ELEV_GAGE, INIT_ELEV_HEAD and SAND_SIZE must give a number in the
//    range the process can take; a word read as 0 would pass for a value the user gave.
//  - A card whose field is an integer must give a whole number: "TOT_TIME 1.5" or "MAP_FREQ nan"
//    read as 1 or 0 would pass for a value the user gave.
//  - A card that takes a number, on a line whose replacement keys were filled in (replaced), must
//    give one: a word there came from a replacement pair, whose key and format the message names.
#include <string>

namespace pluvo {

struct project_card;

bool card_value_holds(const project_card& card, const char* arguments, bool replaced, int line_number,
                      const char* project);

// A card of one value given more (the decimal comma, "RETENTION 2,5", gives two): the warning's
// text naming the card, what it gave and what was taken; "" otherwise.
std::string extra_card_values(const project_card& card, const char* arguments);

}  // namespace pluvo
