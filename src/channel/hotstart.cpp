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

// A node of the channel network, the place of its line in the depth and flow files.
struct node_place {
  int link, node;
};

// The nodes the depth and flow files give lines for, in their order: links in order, lake and
// structure links left out, nodes in order.
std::vector<node_place> hotstart_nodes(const model_state& m) {
  std::vector<node_place> nodes;
  for (int link = 1; link <= m.nlinks; ++link) {
    if (m.ltype[size_t(link)] & (ltype_lake | ltype_structure)) continue;
    for (int node = 1; node <= m.nx[size_t(link)]; ++node)
      if (node_key(m, link, node) < m.yp.size()) nodes.push_back({link, node});
  }
  return nodes;
}

std::string node_order(int nodes) {
  char text[200];
  std::snprintf(text, sizeof text,
                "one line for each of the network's %d channel nodes, in link and node order (lake and structure "
                "links left out), as the end of a run writes it",
                nodes);
  return text;
}

// The line of the node at: the next line that is not blank, which must name that node. A file
// that ends first, or a line that names another node, would start the node with another node's
// water (or with the last value read): -1 after a message naming the file and the line, else the
// count of numbers read into v (at least three: node, link and value).
int read_node_line(const model_state& m, checked_file& f, std::vector<char>& line, int& line_number,
                   const node_place& at, int nodes, bool depth_file, const char* kinds, double* v,
                   const char* const* names) {
  do {
    if (!read_line(line.data(), f)) {
      stop_run("Error: the channel hotstart file %s ends after line %d, before the line of node %d of link %d; it "
               "must hold %s.\n",
               f.path.c_str(), line_number, at.node, at.link, node_order(nodes).c_str());
      return -1;
    }
    ++line_number;
  } while (line_is_blank(line.data()));
  const int n = hotstart_numbers(line.data(), kinds, v, f, line_number, names);
  if (n < 0) return -1;
  if (n < 3 && depth_file) {
    stop_run("Error: line %d of the channel hotstart file %s does not give a node, a link and a water surface.\n",
             line_number, f.path.c_str());
    return -1;
  }
  if (n < 3) {
    refuse_missing_field(names[n], line_number, hotstart_kind, f.path);
    return -1;
  }
  const int node = int(v[0]), link = int(v[1]);
  if (node == at.node && link == at.link) return n;
  if (!node_holds(m, link, node, f, line_number)) return -1;
  stop_run("Error: line %d of the channel hotstart file %s names node %d of link %d where the line of node %d of "
           "link %d belongs; the file holds %s.\n",
           line_number, f.path.c_str(), node, link, at.node, at.link, node_order(nodes).c_str());
  return -1;
}

// After the last node only blank lines may follow: more lines are a file of another network.
bool ends_after_last_node(checked_file& f, std::vector<char>& line, int line_number, const node_place& last,
                          int nodes) {
  while (read_line(line.data(), f)) {
    ++line_number;
    if (line_is_blank(line.data())) continue;
    stop_run("Error: line %d of the channel hotstart file %s follows the line of the network's last channel node "
             "(node %d of link %d); the file holds more lines than the network's %d channel nodes: was it written "
             "for another network?\n",
             line_number, f.path.c_str(), last.node, last.link, nodes);
    return false;
  }
  return true;
}

// The discharge of the node from its line of the flow file the end of a run writes beside the
// depths (node, link, discharge). False after a message.
bool read_hotstart_discharge(model_state& m, const node_place& at, int nodes, std::vector<char>& line,
                             int& line_number) {
  checked_file& f = m.chan_hotstart_flow_in;
  if (!f.is_open()) return true;
  static constexpr const char* names[] = {"the node", "the link", "the discharge"};
  double v[3] = {0, 0, 0};
  if (read_node_line(m, f, line, line_number, at, nodes, false, "iiR", v, names) < 0) return false;
  const double q = v[2];
  if (!discharge_holds(q, f, line_number)) return false;
  m.qp[node_key(m, at.link, at.node)] = q;
  return true;
}

// One line per computational node of every channel link, in link and node order: node, link,
// water surface and optionally the flow area; blank lines are passed over. Each line must name
// the node it stands for, and the file must hold a line for every node and no more: values placed
// by position alone would start a node with another's water. The flow file gives the nodes their
// discharges in the same order, so the streams go on as they were, not from rest.
void read_hotstart_depths(model_state& m) {
  checked_file& f = m.chan_hotstart_depth_in;
  if (!f.is_open()) return;
  const std::vector<node_place> places = hotstart_nodes(m);
  const int nodes = int(places.size());
  std::vector<char> line(line_buffer_size);
  int line_number = 0, flow_line = 0;
  for (const node_place& at : places) {
    const int link = at.link, node = at.node;
    const size_t k = node_key(m, link, node);
    static constexpr const char* names[] = {"the node", "the link", "the water surface", "the flow area"};
    double v[4] = {0, 0, 0, 0};
    const int n = read_node_line(m, f, line, line_number, at, nodes, true, "iiRR", v, names);
    if (n < 0) return;
    const double surface = v[2], area = v[3];
    const bool with_area = n == 4;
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
    m.yp[k] = surface;
    if (with_area) m.area[k] = area;
    m.chan_depth[k] = m.yp[k] - m.bel[k];
    if (m.chan_depth[k] < 0.0) {
      m.yp[k] = m.bel[k];
      m.chan_depth[k] = 0.0;
    }
    note_water(m, m.chan_depth[k]);
    if (!read_hotstart_discharge(m, at, nodes, line, flow_line)) return;
  }
  if (places.empty()) return;
  if (!ends_after_last_node(f, line, line_number, places.back(), nodes)) return;
  if (m.chan_hotstart_flow_in.is_open())
    ends_after_last_node(m.chan_hotstart_flow_in, line, flow_line, places.back(), nodes);
}

}  // namespace

void read_channel_hotstart(model_state& m) {
  if (m.chan_hotstart_read == chan_hotstart_form::surface_pair)
    read_hotstart_depths(m);
  else if (m.chan_hotstart_read == chan_hotstart_form::depth_list)
    read_hotstart_list(m);
}

}  // namespace pluvo
