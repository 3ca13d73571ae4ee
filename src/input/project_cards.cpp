// The card table. One row per keyword; codes without a row have no keyword.
#include "input/project_cards.hpp"

#include <array>
#include <string>
#include <type_traits>

#include "input/project_card_table.hpp"
#include "record/input_state.hpp"

namespace pluvo {

namespace {

using O = option_files_block;
using card_rows::cards;


// A card whose form stores a file name must say what the file is to the run.
constexpr bool every_file_card_has_a_direction() {
  for (const project_card& c : cards)
    if ((c.form == card_form::file || c.form == card_form::file_flag) && c.io == card_io::none) return false;
  return true;
}
static_assert(every_file_card_has_a_direction(), "a card that names a file must be marked card_io::input or output");

template <auto field>
bool given(const input_state& s) { return card_given<field>(s); }

template <channel_method method>
bool routing_chosen(const input_state& s) { return s.chan_method == method; }

// Grids in feet are read as they stand: the run would take every foot for a metre.
bool grids_in_feet(const input_state& s) { return s.units != 0; }

// What a project may name that no process of this version simulates: lake pumps, contaminant
// source files, the channel schemes besides the explicit one, and grids in feet.
constexpr unbuilt_request unoffered[] = {
    {"UNITS 1", "elevations and GRIDSIZE in feet (give them in metres, and UNITS 0 or no UNITS card)",
     grids_in_feet},
    {"LAKE_PUMP", "lake pumps", given<&O::lake_pump_flag>},
    {"SOURCEFILE", "contaminant sources", given<&O::sourcefile_flag>},
    {"CHAN_PREISS", "Preissmann channel routing", routing_chosen<channel_method::preissmann>},
    {"CHAN_DRAIN", "channel drainage routing", routing_chosen<channel_method::drain>},
    {"CHAN_MESH", "mesh channel routing", routing_chosen<channel_method::mesh>},
    {"CHAN_BACKWATER", "backwater channel routing", routing_chosen<channel_method::backwater>},
};

}  // namespace

std::span<const project_card> project_card_table() { return cards; }

std::span<const unbuilt_request> unoffered_requests() { return unoffered; }

const project_card* find_project_card(int code) {
  for (const project_card& c : cards)
    if (c.code == code) return &c;
  return nullptr;
}

}  // namespace pluvo
