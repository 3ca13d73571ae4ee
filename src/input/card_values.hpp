#pragma once
// Card values checked as they are read (once stored): false after a message naming the
// card, the text it gives and what it must be (code 4000), and the reading stops.
//  - SNOW_ROUGHNESS, SNOW_DARCY, GW_TIMESTEP and SOIL_EROSION must give a number in the range the
//    process can take; a word read as 0 would pass for a value the user gave.
//  - A card that takes a number, on a line whose replacement keys were filled in (replaced), must
//    give one: a word there came from a replacement pair, whose key and format the message names.
namespace pluvo {

struct project_card;

bool card_value_holds(const project_card& card, const char* arguments, bool replaced, int line_number,
                      const char* project);

}  // namespace pluvo
