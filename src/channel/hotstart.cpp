// The starting depths and discharges of the channel nodes, from a hotstart list or depth file.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "channel/network_setup.hpp"
#include "common/checked_file.hpp"
#include "common/decimal_comma_word.hpp"
#include "common/error_state.hpp"
#include "common/line_reader.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// Water deeper than this counts as water in the channel.
constexpr double wet_depth = 1e-16;

size_t node_key(const model_state& m, int link, int node) {
  return size_t(link) * size_t(m.chan_node_extent) + size_t(node);
}

bool in_network(const model_state& m, int link, int node) {
  return link >= 1 && link <= m.nlinks && node >= 1 && node <= m.nx[size_t(link)] &&
         node_key(m, link, node) < m.yp.size();
}

void note_water(model_state& m, double depth) {
  if (depth <= wet_depth) return;
  m.external_channel_inflow_on = 1;
  m.chan_hotstart_water = 1;
}

// Hotstart values a channel can hold: no river runs deeper than 10 km of water or carries more
// than 1e6 m3/s; a discharge may run upstream (backwater), as the run's own end writes it.
constexpr double deepest = 1e4;
constexpr double largest_discharge = 1e6;

bool discharge_holds(double q, const checked_file& f, int line_number) {
  if (std::fabs(q) <= largest_discharge) return true;
  stop_run("Error: line %d of the channel hotstart file %s gives the discharge %g m3/s; it must be a number from "
           "-1e+06 to 1e+06 m3/s.\n",
           line_number, f.path.c_str(), q);
  return false;
}

// A node the network has: a line naming another would set nothing, and its water would be lost.
bool node_holds(const model_state& m, int link, int node, const checked_file& f, int line_number) {
  if (in_network(m, link, node)) return true;
  if (link < 1 || link > m.nlinks)
    stop_run("Error: line %d of the channel hotstart file %s names link %d; the network has links 1 to %d.\n",
             line_number, f.path.c_str(), link, m.nlinks);
  else
    stop_run("Error: line %d of the channel hotstart file %s names node %d of link %d; the link has nodes 1 to "
             "%d.\n",
             line_number, f.path.c_str(), node, link, m.nx[size_t(link)]);
  return false;
}

constexpr const char* hotstart_kind = "channel hotstart file";
constexpr const char* field_names[] = {"the node", "the link", "the depth", "the discharge"};

// The numbers of kinds at the front of the line, read whole (see read_whole_numbers; nan and inf
// are left to the range checks, which name them): the count read, or -1 after a token that is no
// number, which stops the run naming it.
int hotstart_numbers(const char* line, const char* kinds, double* values, const checked_file& f, int line_number,
                     const char* const* names) {
  int bad = 0;
  std::string text;
  int got = read_whole_numbers(line, kinds, values, bad, text);
  name_decimal_comma(line, int(std::strlen(kinds)), got, bad, text);
  if (got >= 0) return got;
  std::string what = names[bad - 1];
  what[0] = 'T';
  refuse_not_a_number(what.c_str(), line_number, hotstart_kind, f.path, text, kinds[bad - 1] == 'i');
  return -1;
}

// One node a line: node, link, depth (m), discharge (m3/s); blank lines are passed over. A line
// short of the four numbers or holding a word for one, a node outside the network or a depth or
// discharge no channel holds stops the run: the node would start dry.
void read_hotstart_list(model_state& m) {
  checked_file f;
  if (!checked_file_open(f, m.chan_hotstart_in_file.c_str(), 'r')) {
    stop_run("Can't open channel hotstart file named %s\n", m.chan_hotstart_in_file.c_str());
    return;
  }
  std::vector<char> line(line_buffer_size);
  int line_number = 0;
  while (read_line(line.data(), f)) {
    ++line_number;
    if (line_is_blank(line.data())) continue;
    double v[4] = {0, 0, 0, 0};
    const int got = hotstart_numbers(line.data(), "iiRR", v, f, line_number, field_names);
    if (got < 0) break;
    if (got < 4) {
      refuse_missing_field(field_names[got], line_number, hotstart_kind, f.path);
      break;
    }
    // A fifth value is a slip (a decimal comma, "0,2", splits a depth in two): none is passed over.
    std::vector<char> rest(line.begin(), line.end());
    std::string token;
    int tokens = 0;
    while (next_token(rest.data(), token)) ++tokens;
    if (tokens > 4) {
      stop_run("Error: Line %d of the channel hotstart file %s holds %d values; it must hold four: the node, the "
               "link, the depth and the discharge.\n",
               line_number, f.path.c_str(), tokens);
      break;
    }
    const int node = int(v[0]), link = int(v[1]);
    const double depth = v[2], q = v[3];
    if (!node_holds(m, link, node, f, line_number)) break;
    if (!(depth >= 0.0 && depth <= deepest)) {
      stop_run("Error: line %d of the channel hotstart file %s gives the depth %g m at node %d of link %d; it must "
               "be a number from 0 to 10000 m.\n",
               line_number, f.path.c_str(), depth, node, link);
      break;
    }
    if (!discharge_holds(q, f, line_number)) break;
    const size_t k = node_key(m, link, node);
    m.chan_depth[k] = depth;
    m.yp[k] = m.bel[k] + depth;
    m.qp[k] = q;
    note_water(m, depth);
  }
  checked_file_close(f);
}

// The discharge of the node from the next line of the flow file the end of a run writes beside
// the depths (node, link, discharge); the node keeps its discharge when the file has no more lines.
// False after a discharge no channel holds.
bool read_hotstart_discharge(model_state& m, size_t k, std::vector<char>& line, bool& more, int& line_number) {
  checked_file& f = m.chan_hotstart_flow_in;
  if (!more || !f.is_open() || !read_line(line.data(), f)) {
    more = false;
    return true;
  }
  static constexpr const char* names[] = {"the node", "the link", "the discharge"};
  double v[3] = {0, 0, 0};
  const int got = hotstart_numbers(line.data(), "iiR", v, f, ++line_number, names);
  if (got < 0) return false;
  if (got < 3) {
    if (line_is_blank(line.data())) {
      more = false;  // the file's end, as an editor may leave it
      return true;
    }
    refuse_missing_field(names[got], line_number, hotstart_kind, f.path);
    return false;
  }
  const double q = v[2];
  if (!discharge_holds(q, f, line_number)) return false;
  m.qp[k] = q;
  return true;
}

// One line per computational node of every channel link, in link and node order: node, link,
// water surface and optionally the flow area. Past the end of the file the remaining nodes take
// the last water surface read. The flow file gives the nodes their discharges in the same order,
// so the streams go on as they were, not from rest.
void read_hotstart_depths(model_state& m) {
  checked_file& f = m.chan_hotstart_depth_in;
  if (!f.is_open()) return;
  std::vector<char> line(line_buffer_size);
  bool more = true, more_flows = true;
  int line_number = 0, flow_line = 0;
  double surface = 0.0;
  for (int link = 1; link <= m.nlinks; ++link) {
    if (m.ltype[size_t(link)] & (ltype_lake | ltype_structure)) continue;
    for (int node = 1; node <= m.nx[size_t(link)]; ++node) {
      const size_t k = node_key(m, link, node);
      if (k >= m.yp.size()) continue;
      bool with_area = false;
      double area = 0.0;
      if (more && read_line(line.data(), f)) {
        ++line_number;
        static constexpr const char* names[] = {"the node", "the link", "the water surface", "the flow area"};
        double v[4] = {0, 0, 0, 0};
        const int n = hotstart_numbers(line.data(), "iiRR", v, f, line_number, names);
        if (n < 0) return;
        surface = v[2];
        area = v[3];
        if (n < 3) {
          stop_run("Error: line %d of the channel hotstart file %s does not give a node, a link and a water surface.\n",
                   line_number, f.path.c_str());
          return;
        }
        with_area = n == 4;
        // A surface more than 10 km from the bed, or an area below 0, is no channel's water.
        if (!(std::fabs(surface - m.bel[k]) <= deepest)) {
          stop_run("Error: line %d of the channel hotstart file %s gives the water surface %g m at node %d of link "
                   "%d, whose bed is at %g m; it must be a number within 10000 m of the bed.\n",
                   line_number, f.path.c_str(), surface, node, link, m.bel[k]);
          return;
        }
        if (with_area && !(area >= 0.0 && area <= 1e8)) {
          stop_run("Error: line %d of the channel hotstart file %s gives the flow area %g m2 at node %d of link %d; "
                   "it must be a number from 0 to 1e+08 m2.\n",
                   line_number, f.path.c_str(), area, node, link);
          return;
        }
      } else {
        more = false;
      }
      m.yp[k] = surface;
      if (with_area) m.area[k] = area;
      m.chan_depth[k] = m.yp[k] - m.bel[k];
      if (m.chan_depth[k] < 0.0) {
        m.yp[k] = m.bel[k];
        m.chan_depth[k] = 0.0;
      }
      note_water(m, m.chan_depth[k]);
      if (!read_hotstart_discharge(m, k, line, more_flows, flow_line)) return;
    }
  }
}

}  // namespace

void read_channel_hotstart(model_state& m) {
  if (m.chan_hotstart_read == chan_hotstart_form::surface_pair)
    read_hotstart_depths(m);
  else if (m.chan_hotstart_read == chan_hotstart_form::depth_list)
    read_hotstart_list(m);
}

}  // namespace pluvo
