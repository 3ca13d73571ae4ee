// The files the project names, planned before any of them is opened: inputs and outputs, each
// at the path it will take, so that no output overwrites an input or another output.
#include <cstring>
#include <string>
#include <vector>

#include "common/checked_file.hpp"
#include "common/file_plan.hpp"
#include "common/line_reader.hpp"
#include "input/hotstart_names.hpp"
#include "input/input_phases.hpp"
#include "input/project_cards.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// The index maps a mapping-table file names on its INDEX_MAP lines: inputs of the run.
void plan_index_maps(const std::string& path) {
  checked_file file;
  if (!checked_file_open(file, path.c_str(), 'r')) return;
  std::vector<char> line(line_buffer_size);
  char token[token_buffer_size];
  while (read_line(line.data(), file))
    if (next_token(line.data(), token) && std::strcmp(token, "INDEX_MAP") == 0 && next_token(line.data(), token))
      plan_file("INDEX_MAP (mapping-table file)", token, false);
}

}  // namespace

void plan_project_files(model_state& m) {
  plan_file("(the project file)", m.project_file_path, false);
  for (const card_file_name& f : m.files_named) plan_file(f.card, f.name, f.output);
  if (m.mapping_table_flag) plan_index_maps(m.mapping_table_file);
  // The channel hotstart is a pair of files beside the name the card gives.
  const bool reads_hotstart = m.read_chan_hotstart_flag || m.explic_hotstart_flag;
  const char* read_card = m.read_chan_hotstart_flag ? "READ_CHAN_HOTSTART" : "EXPLIC_HOTSTART";
  if (reads_hotstart && !m.chan_hotstart_in_file.empty()) {
    plan_file(read_card, m.chan_hotstart_in_depth_path, false);
    plan_file(read_card, m.chan_hotstart_in_flow_path, false);
  }
  const bool writes_hotstart = m.write_chan_hotstart_flag || m.explic_backwater_flag;
  const char* write_card = m.write_chan_hotstart_flag ? "WRITE_CHAN_HOTSTART" : "EXPLIC_BACKWATER";
  if (writes_hotstart && !m.chan_hotstart_out_file.empty()) {
    plan_file(write_card, m.chan_hotstart_out_depth_path, true);
    plan_file(write_card, m.chan_hotstart_out_flow_path, true);
  }
  // The companions of the hotstarts: read beside the maps read, written beside the maps written.
  if (m.read_sm_hotstart_flag && !m.read_sm_hotstart_file.empty())
    plan_file("READ_SM_HOTSTART (soil state)", soil_state_companion(m.read_sm_hotstart_file), false);
  if (m.ov_init_depth_flag && !m.ov_init_depth_file.empty())
    plan_file("READ_OV_HOTSTART (clock)", clock_companion(m.ov_init_depth_file), false);
  if (reads_hotstart && !m.chan_hotstart_in_file.empty())
    plan_file("READ_CHAN_HOTSTART (clock)", clock_companion(m.chan_hotstart_in_file), false);
  if (m.write_sm_hotstart_flag && !m.write_sm_hotstart_file.empty())
    plan_file("WRITE_SM_HOTSTART (soil state)", soil_state_companion(m.write_sm_hotstart_file), true);
  if (m.write_ov_hotstart_flag && !m.write_ov_hotstart_file.empty())
    plan_file("WRITE_OV_HOTSTART (clock)", clock_companion(m.write_ov_hotstart_file), true);
  if (m.write_chan_hotstart_on && m.channel_routing->routes_network && !m.chan_hotstart_out_file.empty())
    plan_file("WRITE_CHAN_HOTSTART (clock)", clock_companion(m.chan_hotstart_out_file), true);
  for (const fixed_output& f : fixed_output_names()) plan_file(f.role, f.name, true);
  file_plan_clashes();
}

}  // namespace pluvo
