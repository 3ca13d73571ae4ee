#pragma once
// The infiltration methods, one row each: its card (keyword and code) and its row in soil/,
// defined beside the method's code. A method's number is its place in the list (from 1; 0 is no
// method). The card table makes each method's card from its row and soil's table finds each row
// by its number, so a new method is its own file and its row here, appended.
#include "record/infiltration_scheme.hpp"

#define PLUVO_INFILTRATION_METHODS(X)                   \
  X("GREEN_AMPT", 166, green_ampt_method)               \
  X("INF_REDIST", 167, redistribution_method)           \
  X("INF_LAYERED_SOIL", 55, layered_green_ampt_method)  \
  X("INF_RICHARDS", 86, richards_method)

namespace pluvo {

#define PLUVO_INFILTRATION_METHOD_CARD(keyword, code, row) keyword,
inline constexpr const char* infiltration_method_cards[] = {PLUVO_INFILTRATION_METHODS(PLUVO_INFILTRATION_METHOD_CARD)};
#undef PLUVO_INFILTRATION_METHOD_CARD

// The method a card of the list chooses; none for another keyword.
consteval infiltration_method method_of_card(const char* keyword) {
  int number = 0;
  for (const char* card : infiltration_method_cards) {
    ++number;
    int i = 0;
    while (card[i] && card[i] == keyword[i]) ++i;
    if (card[i] == keyword[i]) return static_cast<infiltration_method>(number);
  }
  return infiltration_method::none;
}

// The methods the run names keep their places.
static_assert(method_of_card("GREEN_AMPT") == infiltration_method::green_ampt &&
              method_of_card("INF_REDIST") == infiltration_method::green_ampt_redistribution &&
              method_of_card("INF_LAYERED_SOIL") == infiltration_method::layered_green_ampt &&
              method_of_card("INF_RICHARDS") == infiltration_method::richards);

}  // namespace pluvo
