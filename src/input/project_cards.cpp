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

// A card given: its flag or value set, or its file named.
template <auto field>
bool given(const input_state& s) {
  const auto& value = s.*field;
  if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>)
    return !value.empty();
  else
    return value != 0;
}

template <int method>
bool channel_routing(const input_state& s) { return s.chan_method == method; }

// What a project may name that no process of this version simulates: lake pumps, contaminant
// source files and the channel schemes besides the explicit one.
constexpr unbuilt_request unoffered[] = {
    {"LAKE_PUMP", "lake pumps", given<&O::lake_pump_flag>},
    {"SOURCEFILE", "contaminant sources", given<&O::sourcefile_flag>},
    {"CHAN_PREISS", "Preissmann channel routing", channel_routing<1>},
    {"CHAN_DRAIN", "channel drainage routing", channel_routing<2>},
    {"CHAN_MESH", "mesh channel routing", channel_routing<4>},
    {"CHAN_BACKWATER", "backwater channel routing", channel_routing<5>},
};

// Cards read for the project file's sake whose process this version does not have.
constexpr unbuilt_request inert[] = {
    {"INITIAL_DEPTH", "initial depth (OV_INIT_DEPTH gives the starting overland depth)", given<&O::initial_depth_flag>},
    {"DIS_PROFILE", "discharge profile", given<&O::dis_profile_file>},
    {"DIS_PROFILE_OUT", "discharge profile output", given<&O::dis_profile_out_file>},
    {"WAT_SURF_PROFILE", "water surface profile", given<&O::wat_surf_profile_file>},
    {"WAT_SURF_PROFILE_OUT", "water surface profile output", given<&O::wat_surf_profile_out_file>},
    {"CELL_HYDRO", "cell hydrographs", given<&O::cell_hydro_file>},
    {"DAILY_OUTPUT", "daily output", given<&O::daily_output_flag>},
    {"PAXL_FILE", "PAXL output", given<&O::paxl_file>},
    {"PAXL_BASE_GRID", "PAXL output", given<&O::paxl_base_grid_file>},
    {"PAXL_BASE_STREAM", "PAXL output", given<&O::paxl_base_stream_file>},
    {"PAXL_COMPRESSION", "PAXL output", given<&O::paxl_compression>},
    {"PAXL_DATASETGROUP", "PAXL output", given<&O::paxl_datasetgroup_file>},
    {"EROSIVITY_TO_OMBA", "OMBA erosion exchange", given<&O::erosivity_to_omba_flag>},
    {"CROP_FACT_TO_OMBA", "OMBA erosion exchange", given<&O::crop_fact_to_omba_flag>},
    {"NET_EROSION_TO_OMBA", "OMBA erosion exchange", given<&O::net_erosion_to_omba_flag>},
    {"EROSIVITY_FROM_OMBA", "OMBA erosion exchange", given<&O::erosivity_from_omba_flag>},
    {"CROP_FACT_FROM_OMBA", "OMBA erosion exchange", given<&O::crop_fact_from_omba_flag>},
};

}  // namespace

std::span<const project_card> project_card_table() { return cards; }


std::span<const unbuilt_request> unoffered_requests() { return unoffered; }

std::span<const unbuilt_request> inert_cards() { return inert; }

const project_card* find_project_card(int code) {
  for (const project_card& c : cards)
    if (c.code == code) return &c;
  return nullptr;
}

}  // namespace pluvo
