#include "input/card_values.hpp"

#include <cmath>
#include <cstdio>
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

// The pack's ice is (1 - PLWHC) of its water: at 1 or more no ice would be left to hold anything.
bool below_one(double v) { return v < 1.0; }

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
    // A share above 1 would make more rain than fell.
    {"NWSRFS_FR_USE", 0.0, 1.0, false, false, nullptr, "the share of the precipitation taken as rain must be a "
                                                       "number from 0 to 1"},
    // A negative factor would make snowfall, melt or refreezing run backwards (snow from nothing,
    // rain taken off the land); the antecedent index weights old and new temperatures, so its
    // parameter is a weight from 0 to 1.
    {"NWSRFS_SCF", 0.0, 1e300, false, false, nullptr, "the snowfall correction factor must be a number of at least 0"},
    {"NWSRFS_MF_MAX", 0.0, 1e300, false, false, nullptr,
     "the largest melt factor must be a number of mm per degree C per 6 hours of at least 0"},
    {"NWSRFS_MF_MIN", 0.0, 1e300, false, false, nullptr,
     "the smallest melt factor must be a number of mm per degree C per 6 hours of at least 0"},
    {"NWSRFS_NMF", 0.0, 1e300, false, false, nullptr, "the negative melt factor must be a number of at least 0"},
    {"NWSRFS_TIPM", 0.0, 1.0, false, false, nullptr,
     "the antecedent temperature index parameter must be a number from 0 to 1"},
    {"NWSRFS_PLWHC", 0.0, 1.0, false, false, below_one,
     "the liquid water the pack holds must be a fraction of its water from 0 up to, but not including, 1"},
    // A negative decay rate would make mass in the streams.
    {"CHAN_DECAY_COEF", 0.0, 1e300, false, false, nullptr,
     "the decay rate in the streams must be a number of 1/day of at least 0"},
    // Months of the seasonal canopy resistance; a spring month of 0 (the card left out) takes the
    // month-and-latitude table instead.
    {"SEASONAL_RS_SPRING", 0.0, 12.0, false, true, nullptr,
     "the spring month must be a whole number from 1 to 12 (0 takes the month-and-latitude table)"},
    {"SEASONAL_RS_SUMMER_START", 1.0, 12.0, false, true, nullptr,
     "the month the summer starts must be a whole number from 1 to 12"},
    {"SEASONAL_RS_SUMMER_END", 1.0, 12.0, false, true, nullptr,
     "the month the summer ends must be a whole number from 1 to 12"},
    {"SEASONAL_RS_FALL", 1.0, 12.0, false, true, nullptr, "the fall month must be a whole number from 1 to 12"},
    // 0 takes the default interval (with its warning); a negative one has no meaning. The longest
    // interval depends on the time step and is checked with it.
    {"HYD_FREQ", 0.0, 1e300, false, false, nullptr,
     "the hydrograph interval must be a number of minutes above 0 (0 takes 60 minutes, with a warning)"},
    {"MAP_FREQ", 0.0, 2147483647.0, false, true, nullptr,
     "the map interval must be a whole number of minutes above 0 (0 takes 360 minutes, with a warning)"},
    // The channel sub-steps are stable only up to a Courant number of 1.
    {"MAX_COURANT_NUMBER", -1e300, 1.0, false, false, nullptr,
     "the Courant limit of the channel sub-steps must be a number of at most 1 (0 or below takes 0.04)"},
    // The station and the water surface stand where a cell of the elevation grid may stand: far
    // beyond it the 100 m elevation bands between the station and the cells never end.
    {"HMET_ELEV_GAGE", -1000.0, 10000.0, false, false, nullptr,
     "the station elevation must be a number of metres from -1000 to 10000, the range of the grid's elevations "
     "(0 takes the lowest cell's)"},
    {"INIT_ELEV_HEAD", -1000.0, 10000.0, false, false, nullptr,
     "the water-surface elevation must be a number of metres from -1000 to 10000, the range of the grid's "
     "elevations"},
    // A line of the value file: 1.5 would be taken as line 1.
    {"REPLACE_LINE", 1.0, 2147483647.0, false, true, nullptr,
     "the line of the value file must be a whole number of at least 1"},
    {"SAND_SIZE", 0.0, 1000.0, false, false, nullptr,
     "the smallest sand diameter must be a number of mm from 0 to 1000"},
};

// The cards of a form of their own that take one number: a word there would be read as 0.
constexpr const char* special_real_cards[] = {"M_LAKE", "RETENTION", "ALPHA", "BETA", "THETA", "CHANNEL_GRIDSIZE",
                                              "Q_MIN", "NO2_KM", "NO3_KM", "NH4_KM", "ON_KM", "OP_KM", "DP_KM",
                                              "NO2_KOC", "NO3_KOC", "NH4_KOC", "ON_KOC", "OP_KOC", "DP_KOC"};
constexpr const char* special_integer_cards[] = {"UNITS", "CHANNEL_DELTAT", "DRAIN_TIME", "N_LINKS", "MAX_NODES",
                                                 "REPLACE_LINE"};

// Cards whose range depends on other cards, checked once every card is read with a message of
// their own (nan and inf included).
constexpr const char* cards_checked_once_read[] = {"GRIDSIZE", "TIMESTEP", "ST_TIME_STEP", "OUTSLOPE", "LATITUDE",
                                                   "LONGITUDE", "GMT", "RAIN_INTENSITY", "MANNING_N", "RETENTION",
                                                   "SOIL_MOIST_DEPTH", "TOP_LAYER_DEPTH", "SED_POROSITY",
                                                   "GW_RELAX_COEFF", "GW_UNIF_HYCOND", "GW_UNIF_POROSITY"};

template <std::size_t n>
bool listed(const char* const (&list)[n], const char* keyword) {
  for (const char* k : list)
    if (std::strcmp(k, keyword) == 0) return true;
  return false;
}

// A key of the replacement files as the line reader fills them in: a bracketed word.
bool looks_like_key(const std::string& token) {
  return token.size() > 2 && token.front() == '[' && token.back() == ']';
}

bool is_number(const std::string& token, double& v) {
  return !token.empty() && read_whole_real(token.data(), token.data() + token.size(), v);
}

bool in_range(const card_range& r, double v) {
  if (!std::isfinite(v) || v > r.high || v < r.low || (r.above_low && v <= r.low)) return false;
  if (r.whole && v != std::floor(v)) return false;
  return !r.extra || r.extra(v);
}

// A whole number an int holds, given as %d reads it: "120" or "120.0", not "1.5", "1e3" (read
// as 1) or a word (read as 0).
bool whole_int(const std::string& token, double v) {
  int read = 0;
  return std::isfinite(v) && v == std::floor(v) && std::fabs(v) <= 2147483647.0 &&
         read_whole_int(token.data(), token.data() + token.size(), read) && read == v;
}

// What a card reads of its line: one number, one file or folder name (or a number in a map's
// place), nothing, or what it likes (cards of several values, words, or no effect).
enum class card_arity { one_value, one_name, none, any };

// The cards of a form of their own that read nothing after the keyword, and those that read one
// folder name.
constexpr const char* special_bare_cards[] = {"PRECIP_UNIF", "RAIN_INV_DISTANCE", "RAIN_THIESSEN", "INTERCEPTION",
                                              "CHAN_PREISS", "CHAN_EXPLIC", "DIFFUSIVE_WAVE", "CHAN_DRAIN",
                                              "CHAN_MESH", "CHAN_BACKWATER", "SUPER_QUIET", "NUTRIENTS",
                                              "SOILS_TVX_P", "SOILS_TVX_C", "SOILS_TVX_N"};
constexpr const char* special_folder_cards[] = {"REPLACE_FOLDER", "OUTPUT_FOLDER", "PROJECT_FOLDER", "PROJECT_PATH"};

card_arity arity_of(const project_card& card) {
  switch (card.form) {
    case card_form::integer:
    case card_form::integer_flag:
    case card_form::real:
    case card_form::real_flag: return card_arity::one_value;
    case card_form::file:
    case card_form::file_flag: return card_arity::one_name;
    case card_form::flag:
    case card_form::infiltration_method: return card_arity::none;
    case card_form::special: break;
    default: return card_arity::any;
  }
  if (std::strcmp(card.keyword, "RETENTION") == 0) return card_arity::one_value;
  if (listed(special_bare_cards, card.keyword)) return card_arity::none;
  if (listed(special_folder_cards, card.keyword)) return card_arity::one_name;
  // HMET_ASCII_PET is recognised and has no effect, whatever it gives.
  if (card.io != card_io::none && std::strcmp(card.keyword, "HMET_ASCII_PET") != 0) return card_arity::one_name;
  return card_arity::any;
}

// The pair whose value, as its format writes it, is the text a card was given.
const replace_pair* pair_giving(const std::string& text) {
  for (const replace_pair& p : current_run_context().replace_pair_list)
    if (format_replace_value(p) == text) return &p;
  return nullptr;
}

// The cards of a date or a time: whole numbers, each read whole ("6x" would be taken as June).
struct date_card {
  const char* keyword;
  int numbers;
};
constexpr date_card date_cards[] = {{"START_DATE", 3}, {"START_TIME", 2}, {"END_TIME", 5}};

bool date_card_holds(const date_card& d, const char* arguments, bool replaced, int line_number, const char* project) {
  std::vector<char> copy(arguments, arguments + std::strlen(arguments) + 1);
  for (int k = 1; k <= d.numbers; ++k) {
    std::string token;
    int32_t v = 0;
    const int got = next_whole_int(copy.data(), v, token);
    if (got > 0) continue;
    if (got == 0 || token[0] == '#') return true;  // a value left out, or a comment, is the card's to name
    if (!replaced && looks_like_key(token)) {
      refuse_unfilled_key(d.keyword, line_number, project, token);
      return false;
    }
    stop_run("Error: Project card %s on line %d of the project file %s gives \"%.100s\" as its value %d, which is "
             "not a whole number; the card takes %d.\n",
             d.keyword, line_number, project, token.c_str(), k, d.numbers);
    return false;
  }
  return true;
}

bool card_takes_integer(const project_card& card) {
  if (card.form == card_form::special) return listed(special_integer_cards, card.keyword);
  return card.integer.present();
}

bool card_takes_number(const project_card& card) {
  if (card.form == card_form::special) return listed(special_real_cards, card.keyword) || card_takes_integer(card);
  return card.real.present() || card.integer.present();
}

// Quotes are for file names: the store reads a number from the text as written, where "5" is no
// number and would be kept as 0, so a number in quotes is refused rather than read two ways.
bool quoted_number(const project_card& card, const char* arguments, bool number, int line_number,
                   const char* project) {
  const char* first = arguments + std::strspn(arguments, " \t,");
  if (*first != '"' || !number || !card_takes_number(card)) return false;
  const char* close = std::strchr(first + 1, '"');
  const std::string given(first, close ? close + 1 : first + std::strlen(first));
  stop_run("Error: Project card %s on line %d of the project file %s gives %.100s, a number in double quotes; the "
           "card takes the number without them (quotes are for file names).\n",
           card.keyword, line_number, project, given.c_str());
  return true;
}

}  // namespace

bool card_value_holds(const project_card& card, const char* arguments, bool replaced, int line_number,
                      const char* project) {
  for (const date_card& d : date_cards)
    if (std::strcmp(card.keyword, d.keyword) == 0) return date_card_holds(d, arguments, replaced, line_number, project);
  std::vector<char> copy(arguments, arguments + std::strlen(arguments) + 1);
  std::string token;
  next_token(copy.data(), token);
  double v = 0.0;
  const bool number = is_number(token, v);
  if (quoted_number(card, arguments, number, line_number, project)) return false;
  for (const card_range& r : ranges) {
    if (std::strcmp(card.keyword, r.keyword) != 0) continue;
    if (number && in_range(r, v)) return true;
    stop_run("Error: Project card %s gives %.100s; %s.\n", card.keyword, token.empty() ? "nothing" : token.c_str(),
             r.range);
    return false;
  }
  const bool takes_integer = card_takes_integer(card);
  const bool takes_number = card_takes_number(card);
  // A comment may stand where a number is missing, which stores 0.
  if (!takes_number || token.empty() || token[0] == '#') return true;
  if (!number && !replaced && looks_like_key(token)) {
    refuse_unfilled_key(card.keyword, line_number, project, token);
    return false;
  }
  if (takes_integer && (number || !replaced) && !whole_int(token, v)) {
    stop_run("Error: Project card %s gives %.100s; the card takes a whole number.\n", card.keyword, token.c_str());
    return false;
  }
  if (number && !std::isfinite(v) && !listed(cards_checked_once_read, card.keyword)) {
    stop_run("Error: Project card %s on line %d of the project file %s gives %.100s; the card takes a finite "
             "number.\n",
             card.keyword, line_number, project, token.c_str());
    return false;
  }
  if (number) return true;
  if (!replaced) {
    stop_run("Error: Project card %s on line %d of the project file %s gives \"%.100s\", which is not a number; "
             "the card takes one.\n",
             card.keyword, line_number, project, token.c_str());
    return false;
  }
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

void refuse_unfilled_key(const char* keyword, int line_number, const char* project, const std::string& key) {
  stop_run("Error: Project card %s on line %d of the project file %s holds the replacement key %.100s, which was not "
           "filled in: keys are filled in only on the lines after the REPLACE_PARAMS and REPLACE_VALS cards, so those "
           "cards must come first.\n",
           keyword, line_number, project, key.c_str());
}

std::string extra_card_values(const project_card& card, const char* arguments, int line_number) {
  const card_arity arity = arity_of(card);
  if (arity == card_arity::any) return std::string();
  std::vector<char> copy(arguments, arguments + std::strlen(arguments) + 1);
  std::string first, extra;
  if (arity == card_arity::one_value || arity == card_arity::one_name) next_token(copy.data(), first);
  // A comment may follow the value.
  if (!next_token(copy.data(), extra) || extra[0] == '#') return std::string();
  std::string given = arguments;
  given.erase(0, given.find_first_not_of(" \t"));
  given.erase(given.find_last_not_of(" \t") + 1);
  char text[400];  // the summary file quotes at most 400 characters
  if (arity == card_arity::one_value)
    std::snprintf(text, sizeof text, "Project card %s on line %d of the project file gives more than the one value it "
                  "takes (\"%.100s\"); only the first, %.60s, was taken (a decimal comma separates values: write a "
                  "point)",
                  card.keyword, line_number, given.c_str(), first.c_str());
  else if (arity == card_arity::none)
    std::snprintf(text, sizeof text, "Project card %s on line %d of the project file takes no value; \"%.100s\" "
                  "was ignored and the card acts as it does alone (to leave its option off, leave the card out)",
                  card.keyword, line_number, given.c_str());
  else
    std::snprintf(text, sizeof text, "Project card %s on line %d of the project file gives more than the one name it "
                  "takes (\"%.100s\"); only the first, %.60s, was taken (write a name that holds blanks or commas "
                  "in double quotes)",
                  card.keyword, line_number, given.c_str(), first.c_str());
  return text;
}

}  // namespace pluvo
