#pragma once
// The cards the tables of card rows show, for the test that every card of the manual has a row.
#include <sstream>
#include <string>
#include <vector>

namespace pluvo_test {

// The cards of the effect and cannot-act rows (card_effects_test.cpp).
std::vector<std::string> card_effect_row_cards();
// The cards of the soil, frozen ground, snow and weather rows (card_effects_land_test.cpp).
std::vector<std::string> card_effect_land_row_cards();

// The cards of the rows for water, streams, pipes, the aquifer, constituents and boundaries
// (card_effects_water_test.cpp).
std::vector<std::string> card_effect_water_row_cards();

// The cards of the rows for the aquifer's sweeps, sorbed contaminants, the bed's porosity and the
// soil kinetics' pace (card_effects_last_test.cpp).
std::vector<std::string> card_effect_last_row_cards();

// The words of a text, added to a list.
inline void append_words(std::vector<std::string>& list, const std::string& text) {
  std::istringstream words(text);
  for (std::string w; words >> w;) list.push_back(w);
}

}  // namespace pluvo_test
