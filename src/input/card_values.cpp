#include "input/card_values.hpp"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/error_state.hpp"
#include "common/line_reader.hpp"
#include "common/replace_params.hpp"
#include "common/run_context.hpp"
#include "common/text_numbers.hpp"
#include "input/project_cards.hpp"

namespace pluvo {

namespace {

struct card_range {
  const char* keyword;
  double low, high;  // inclusive, except a low of 0 for a value that must be above it
  bool above_low;
  bool whole;
  bool (*extra)(double);  // a further test, or nullptr
  const char* range;
};

// The erosion methods are 1 to 6; 10 more carries the size classes as constituents.
bool erosion_method(double v) { return v <= 6.0 || v >= 11.0; }

// Snow roughness replaces the Manning n of snow-covered cells: no overland surface is rougher than
// n = 1. SNOW_DARCY is the conductivity of the pack (m/s); 0 or below takes it from the grain size,
// and no porous medium, clean gravel included, conducts more than 1 m/s. The aquifer step cannot be
// 0 or run backwards, and the loop steps no longer than a day.
constexpr card_range ranges[] = {
    {"SNOW_ROUGHNESS", 0.0, 1.0, true, false, nullptr, "the Manning n of snow must be a number above 0 and at most 1"},
    {"SNOW_DARCY", -1e300, 1.0, false, false, nullptr,
     "the conductivity of the snowpack must be a number of m/s of at most 1 (0 or below takes it from the grain "
     "size)"},
    {"GW_TIMESTEP", 0.0, 86400.0, true, false, nullptr,
     "the aquifer step must be a number of seconds above 0 and at most 86400"},
    {"SOIL_EROSION", 1.0, 16.0, false, true, erosion_method,
     "the erosion method must be a whole number from 1 to 6, or 11 to 16 to carry the size classes as "
     "constituents"},
};

bool is_number(const std::string& token, double& v) {
  return !token.empty() && read_whole_real(token.data(), token.data() + token.size(), v);
}

bool in_range(const card_range& r, double v) {
  if (!std::isfinite(v) || v > r.high || v < r.low || (r.above_low && v <= r.low)) return false;
  if (r.whole && v != std::floor(v)) return false;
  return !r.extra || r.extra(v);
}

// The pair whose value, as its format writes it, is the text a card was given.
const replace_pair* pair_giving(const std::string& text) {
  for (const replace_pair& p : current_run_context().replace_pair_list)
    if (format_replace_value(p) == text) return &p;
  return nullptr;
}

}  // namespace

bool card_value_holds(const project_card& card, const char* arguments, bool replaced, int line_number,
                      const char* project) {
  std::vector<char> copy(arguments, arguments + std::strlen(arguments) + 1);
  std::string token;
  next_token(copy.data(), token);
  double v = 0.0;
  const bool number = is_number(token, v);
  for (const card_range& r : ranges) {
    if (std::strcmp(card.keyword, r.keyword) != 0) continue;
    if (number && in_range(r, v)) return true;
    stop_run("Error: Project card %s gives %.100s; %s.\n", card.keyword, token.empty() ? "nothing" : token.c_str(),
             r.range);
    return false;
  }
  const bool takes_number = card.form != card_form::special && (card.integer.present() || card.real.present());
  if (!replaced || !takes_number || token.empty() || number) return true;
  if (const replace_pair* p = pair_giving(token))
    stop_run("Error: Project card %s on line %d of the project file %s gives \"%.100s\", the value of the "
             "replacement key %.100s with the pair format \"%.100s\"; the card takes a number, so the pair needs a "
             "number format such as \"%%lf\" or \"%%d\" and a number in the value file.\n",
             card.keyword, line_number, project, token.c_str(), p->key.c_str(), p->format.c_str());
  else
    stop_run("Error: Project card %s on line %d of the project file %s gives \"%.100s\" once its replacement keys "
             "are filled in; the card takes a number.\n",
             card.keyword, line_number, project, token.c_str());
  return false;
}

}  // namespace pluvo
