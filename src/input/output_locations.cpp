// The location lists of the point output files, each position checked against what it names
// before any writer indexes with it.
#include <cstdio>

#include "common/checked_file.hpp"
#include "common/console.hpp"
#include "common/error_state.hpp"
#include "common/line_reader.hpp"
#include "common/text_numbers.hpp"
#include "input/location_lists.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// The rest of the line after the values read, blanks trimmed; the stream is left at the next line.
std::string rest_of_line(std::FILE* f) {
  std::string rest;
  for (int c; (c = std::fgetc(f)) != EOF && c != '\n';) {
    if (c == 0)
      rest += nul_mark;
    else
      rest.push_back(char(c));
  }
  const size_t first = rest.find_first_not_of(" \t\r");
  if (first == std::string::npos) return std::string();
  return rest.substr(first, rest.find_last_not_of(" \t\r") - first + 1);
}

// A location's values stand on its own line: a third value would shift every later location.
bool line_holds_only(const checked_file& f, int fields, int i) {
  const long at = std::ftell(f.stream);
  const std::string rest = rest_of_line(f.stream);
  if (rest.empty()) return true;
  stop_run("Error: Line %ld of the location file %s holds more than the %d values of location %d: \"%.200s\" "
           "follows them.\n",
           line_at_position(f.stream, at), f.path.c_str(), fields, i, rest.c_str());
  return false;
}

// Lines beyond the count are not read: said once, as the count may be the one meant.
void note_uncounted_lines(const checked_file& f, int count) {
  std::string word;
  if (scan_word(f.stream, word) == EOF) return;
  const long line = line_at_position(f.stream, std::ftell(f.stream) - long(word.size()));
  console_warning("Location files listing more than their count",
                  "Warning: The location file %s lists more than its count of %d locations; line %ld on (\"%.100s\" "
                  "first) were not read.\n",
                  f.path.c_str(), count, line, word.c_str());
}

}  // namespace

bool read_location_list(checked_file& f, int fields, int& count, std::vector<int32_t>& first,
                        std::vector<int32_t>& second, const std::function<bool(int)>& fits) {
  count = 0;
  std::string text;
  // Every number read whole: "12a" or a word would be read as 12 or end the list.
  const auto not_a_number = [&](const std::string& what) {
    const long line = line_at_position(f.stream, std::ftell(f.stream) - long(text.size()));
    refuse_not_a_number(what.c_str(), line, "location file", f.path, text, true);
    return false;
  };
  const int got_count = f.is_open() ? scan_whole_int(f.stream, count, text) : EOF;
  if (got_count == 0) return not_a_number("The count of locations");
  if (got_count != 1 || count < 0) count = 0;
  first.assign(size_t(count) + 1, 0);
  second.assign(fields == 2 ? size_t(count) + 1 : 0, 0);
  for (int i = 1; i <= count; ++i) {
    for (int k = 1; k <= fields; ++k) {
      const int got = scan_whole_int(f.stream, k == 1 ? first[size_t(i)] : second[size_t(i)], text);
      if (got == 0) return not_a_number(format_text("Value %d of location %d", k, i));
      if (got != 1) {
        stop_run("End of file reached in file %s, exiting\n", f.path.c_str());
        return false;
      }
    }
    if (!line_holds_only(f, fields, i) || !fits(i)) return false;
  }
  if (f.is_open()) note_uncounted_lines(f, count);
  return true;
}

namespace {

// A channel link and node: the link in 1..nlinks, the node among the link's computational nodes.
// A channel link's last node as read is only the end of its last segment: no value is ever
// computed there, so a series at it would print zeros for the whole run.
bool channel_place_fits(const model_state& m, const checked_file& f, int i, int link, int node) {
  if (link < 1 || link > m.nlinks || size_t(link) >= m.nx.size()) {
    stop_run("Error: link %d of location %d in file %s is outside the channel network of %d links.\n", link, i,
             f.path.c_str(), m.nlinks);
    return false;
  }
  const int nodes = m.nx[size_t(link)] < m.max_nodes ? m.nx[size_t(link)] : m.max_nodes;
  if (node < 1 || node > nodes) {
    stop_run("Error: node %d of link %d (location %d) in file %s is outside the link's %d computational nodes.\n",
             node, link, i, f.path.c_str(), nodes);
    return false;
  }
  return true;
}

void read_channel_places(model_state& m, checked_file& f, int& count, std::vector<int32_t>& links,
                         std::vector<int32_t>& nodes) {
  read_location_list(f, 2, count, links, nodes,
                     [&](int i) { return channel_place_fits(m, f, i, links[size_t(i)], nodes[size_t(i)]); });
  checked_file_close(f);
}

void read_hydrograph_locations(model_state& m) {
  if (m.in_hyd_location_flag != 1) return;
  read_channel_places(m, m.hydrograph_location_fp, m.hydrograph_link_count, m.hlink, m.hnode);
}

void read_gwflux_locations(model_state& m) {
  if (m.in_gwflux_location_flag != 1) return;
  read_channel_places(m, m.gw_flux_location_fp, m.gw_flux_point_count, m.gwflink, m.gwfnode);
}

// Rows and columns on the grid (the output family takes their cell numbers).
void read_cell_output_locations(model_state& m) {
  if (m.in_celldepdis_location_flag != 1) return;
  checked_file& f = m.dep_dis_location_fp;
  read_location_list(f, 2, m.cell_output_count, m.celrowloc, m.celcolloc, [&](int i) {
    return grid_place_fits(m, f, i, m.celrowloc[size_t(i)], m.celcolloc[size_t(i)]);
  });
  checked_file_close(f);
}

void read_sed_hydrograph_locations(model_state& m) {
  if (!m.ov_sed || m.ov_sed->sed_hydro_locations_on != 1 || m.chan_sed_transport_on != 1) return;
  read_channel_places(m, m.sed_hydrograph_location_fp, m.sed_hydrograph_point_count, m.slink, m.snode);
}

void read_superjunction_locations(model_state& m) {
  if (m.superlink_junc_location_flag != 1) return;
  checked_file& f = m.superjunction_location_fp;
  std::vector<int32_t> none;
  read_location_list(f, 1, m.sjunc_count, m.sjunc, none, [&](int i) {
    const int j = m.sjunc[size_t(i)];
    if (j >= 1 && j <= m.superlink_net.junctions) return true;
    stop_run("Error: superjunction %d of location %d in file %s is outside the network of %d superjunctions.\n", j, i,
             f.path.c_str(), m.superlink_net.junctions);
    return false;
  });
}

void read_superlink_node_locations(model_state& m) {
  if (m.superlink_node_location_flag != 1) return;
  checked_file& f = m.superlink_node_location_fp;
  read_location_list(f, 2, m.sl_location_count, m.sl_link, m.sl_node, [&](int i) {
    const int link = m.sl_link[size_t(i)], node = m.sl_node[size_t(i)];
    if (link < 1 || link > m.superlink_net.links || size_t(link) >= m.superlink_net.nnodes.size()) {
      stop_run("Error: superlink %d of location %d in file %s is outside the network of %d superlinks.\n", link, i,
               f.path.c_str(), m.superlink_net.links);
      return false;
    }
    const int nodes = m.superlink_net.nnodes[size_t(link)] + 1;
    if (node >= 1 && node <= nodes) return true;
    stop_run("Error: node %d of superlink %d (location %d) in file %s is outside the link's %d nodes.\n", node, link,
             i, f.path.c_str(), nodes);
    return false;
  });
}

}  // namespace

bool grid_place_fits(const model_state& m, const checked_file& f, int i, int row, int col) {
  if (row >= 1 && row <= m.grid_rows && col >= 1 && col <= m.grid_cols) return true;
  stop_run("Error: location %d (row %d col %d) in file %s lies outside the grid of %d rows and %d columns.\n", i, row,
           col, f.path.c_str(), m.grid_rows, m.grid_cols);
  return false;
}

int cell_at(const model_state& m, int row, int col) {
  const grid<int32_t>& numbers = m.cell_number_grid;
  return row <= numbers.rows() && col <= numbers.cols() ? numbers(row, col) : 0;
}

void read_output_location_lists(model_state& m) {
  using reader = void (*)(model_state&);
  for (reader r : {read_hydrograph_locations, read_gwflux_locations, read_cell_output_locations,
                   read_sed_hydrograph_locations, read_superjunction_locations, read_superlink_node_locations}) {
    r(m);
    if (error_state.error_terminate) return;
  }
}

}  // namespace pluvo
