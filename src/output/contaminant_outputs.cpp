// The contaminant map and channel outputs written with ALL_CONTAM_OUTPUT.
#include <cstdio>
#include <string>

#include "common/checked_file.hpp"
#include "common/error_state.hpp"
#include "output/map_series.hpp"
#include "output/output_phases.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

int map_output_type(const model_state& m) {
  if (m.map_type_zero_on) return 1;
  if (m.map_output_type2) return 3;
  return 2;  // a PAXL grid never gets this far: the run parameters refuse it
}

void set_up_map_series(model_state& m, map_series_writer& w, const double* values) {
  w.values = values;
  w.cell_map = &m.cell_number_grid;
  w.nodata = -999.99;
}

std::string numbered(const char* stem, int i) {
  char text[32];
  std::snprintf(text, sizeof text, "%s_%02d", stem, i);
  return text;
}

// Numbered grids go into the folder of the contaminant's output name: one that is not there
// stops the run before its first step, not at its first map.
bool map_folder_there(const std::string& name, const std::string& first_map) {
  if (!planned_file_path(name + "/" + first_map, 'w').empty()) return true;
  stop_run("Error: The maps of the contaminant output name %s (OV_CON_MAP or ALL_CONTAM_OUTPUT, under MAP_TYPE 0) go "
           "into the folder %s, which is not there.\nMake the folder, or give MAP_TYPE 1 or 2 (a dataset file per "
           "map).\n",
           name.c_str(), name.c_str());
  return false;
}

}  // namespace

void name_contaminant_map_outputs(model_state& m) {
  m.contaminant_writers.clear();
  m.contam_map_writer_count = 0;
  m.contaminant_writers.emplace_back();  // element 0 is not used
  for (int c = 1; c <= m.num_constituents && size_t(c) < m.constituent_map_output_on.size(); ++c)
    if (m.constituent_map_output_on[size_t(c)]) {
      m.contaminant_writers.emplace_back();
      m.contaminant_writers.back().constituent = c;
    }
  const int count = int(m.contaminant_writers.size()) - 1;
  m.contam_map_writer_count = count;
  if (count == 0 || !map_form_chosen(m)) return;
  const int type = map_output_type(m);
  // Writer i belongs to the i-th flagged constituent; its series are numbered by i.
  for (int i = 1; i <= count; ++i) {
    contaminant_output_writers& w = m.contaminant_writers[size_t(i)];
    const int c = w.constituent;
    const std::string& name = m.constituent_output_name[size_t(c)];
    if (type == 1 && !map_folder_there(name, numbered("conc", i) + ".conc.0001.asc")) return;
    set_up_map_series(m, w.conc, checked_array_2d_row(m.ov_conc, c));
    map_series_writer_open(w.conc, type, name, ".conc", ".asc", (i - 1) * m.num_constituents + 5000,
                           numbered("conc", i), m);
    set_up_map_series(m, w.mass, checked_array_2d_row(m.ov_mass, c));
    map_series_writer_open(w.mass, type, name, ".mass", ".asc", (i - 1) * m.num_constituents + 5001,
                           numbered("mass", i), m);
  }
}

void name_contaminant_chan_outputs(model_state& m) {
  if (m.contam_map_writer_count == 0 || !m.chan_con_trans_on) return;
  m.contam_chan_writer_count = m.contam_map_writer_count;
  for (int i = 1; i <= m.contam_chan_writer_count; ++i) {
    contaminant_output_writers& w = m.contaminant_writers[size_t(i)];
    const int c = w.constituent;
    const std::string& name = m.constituent_output_name[size_t(c)];
    linknode_series_set_flat(w.chan_conc, 27, checked_array_2d_row(m.chan_node_conc, c),
                             m.lakes_on ? checked_array_2d_row(m.lake_con_conc, c) : nullptr, m);
    linknode_series_open(w.chan_conc, name, ".chan", ".conc", 1.0);
    linknode_series_set_flat(w.chan_mass_series, 26, checked_array_2d_row(m.chan_node_mass, c),
                             m.lakes_on ? checked_array_2d_row(m.lake_con_mass, c) : nullptr, m);
    linknode_series_open(w.chan_mass_series, name, ".chan", ".mass", 1.0);
  }
}

}  // namespace pluvo
