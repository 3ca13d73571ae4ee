#pragma once
// Card values checked as they are read (once stored): false after a message naming the
// card, the text it gives and what it must be (code 4000), and the reading stops.
//  - SNOW_ROUGHNESS, SNOW_DARCY, GW_TIMESTEP, SOIL_EROSION, the NWSRFS melt parameters (FR_USE,
//    SCF, MF_MAX, MF_MIN, NMF, TIPM, PLWHC), CHAN_DECAY_COEF, the SEASONAL_RS months, HYD_FREQ,
//    MAP_FREQ, MAX_COURANT_NUMBER, HMET_ELEV_GAGE, INIT_ELEV_HEAD and SAND_SIZE must give a number
//    in the range the process can take; a word read as 0 would pass for a value the user gave.
//  - A card whose field is an integer must give a whole number: "TOT_TIME 1.5" or "MAP_FREQ nan"
//    read as 1 or 0 would pass for a value the user gave.
//  - A card that takes a number must give one whole ("12C" or a word is never 0), finite unless its
//    range is checked with other cards once all are read; on a line whose replacement keys were
//    filled in (replaced), a word came from a replacement pair, whose key and format the message
//    names, and a key above the REPLACE cards was not filled in at all.
#include <string>

namespace pluvo {

struct project_card;

bool card_value_holds(const project_card& card, const char* arguments, bool replaced, int line_number,
                      const char* project);

// A replacement key on a card line read before the REPLACE cards, which fill keys in only on the
// lines after them: stops the run naming the card, the line, the key and that order.
void refuse_unfilled_key(const char* keyword, int line_number, const char* project, const std::string& key);

// A card given more than it reads: a card of one value given more (the decimal comma, "RETENTION
// 2,5", gives two), a card of one file name given more words ("OUTLET_HYDRO my run.hyd": a name
// with blanks is written in double quotes), or a card that reads nothing given a value
// ("CHAN_EXPLIC off" still switches the routing on): the warning's text naming the card, its line,
// what it gave and what was taken; "" otherwise.
std::string extra_card_values(const project_card& card, const char* arguments, int line_number);

}  // namespace pluvo
