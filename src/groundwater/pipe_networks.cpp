// The superlink and storm-drain pipe networks tied to their grid cells and channel nodes.
#include <cstdio>
#include <string>

#include "common/console.hpp"
#include "common/error_state.hpp"
#include "common/process.hpp"
#include "groundwater/groundwater_phases.hpp"
#include "output/family_outputs.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// Junction kinds are read from row 0 of inlet_type. With 999, junct_i and junct_j hold a channel
// link and node instead of a grid row and column, so such a junction skips the grid check and
// finds its cell through the grid-stream entries.
constexpr int channel_junction = 999;
constexpr int overland_outlet = 888;
constexpr int superlink_outlet = 666;

// One network as its reader left it, with the pipe count of each link that the set-up ties to
// cells (the computational count of a superlink).
struct network_view {
  const char* label;
  // Both members are references, so a view must not outlive the model state or drain record it was
  // made from.
  const pipe_network_record& net;
  const std::vector<int32_t>& node_count;
};

network_view superlink_view(const model_state& m) { return {"superlink", m.superlink_net, m.superlink_cnodes}; }

network_view drain_view(const drain_network_record& d) { return {"drain", d, d.nnodes}; }

// Hands the finished text over as an argument of "%s", so a percent sign in it is not read as a
// format. The fixed false lets a check report and fail in one return statement.
bool refuse(const char* text) {
  stop_run("%s", text);
  return false;
}

// Rows and columns count from 1, so a 0 in either one is off the grid.
bool on_grid(const model_state& m, int row, int col) {
  return row >= 1 && row <= m.cell_number_grid.rows() && col >= 1 && col <= m.cell_number_grid.cols();
}

// A pipe node without a cell (one the refinement put between two given nodes).
bool no_cell(int row, int col) { return row == 0 && col == 0; }

// Every position the ties below read must lie on the grid and in the reader's tables.
bool network_fits(const network_view& v, const model_state& m, int gnum_node_rows) {
  char text[512];
  const int rows = m.cell_number_grid.rows(), cols = m.cell_number_grid.cols();
  // The negative counts are tested first because the later casts to size_t would turn them into
  // huge numbers. Slot 0 is unused, so 5 junctions need vectors of at least 6 entries.
  if (v.net.junctions < 0 || v.net.links < 0 || v.net.inlet_type.cols() < v.net.junctions || v.net.inlet_type.empty() ||
      v.net.junct_i.size() <= size_t(v.net.junctions) || v.net.junct_j.size() <= size_t(v.net.junctions) ||
      v.node_count.size() <= size_t(v.net.links)) {
    std::snprintf(text, sizeof text, "Error: the %s network of %d junctions and %d links is incomplete\n", v.label,
                  v.net.junctions, v.net.links);
    return refuse(text);
  }
  for (int j = 1; j <= v.net.junctions; ++j) {
    if (v.net.inlet_type[0][j] == channel_junction || on_grid(m, v.net.junct_i[size_t(j)], v.net.junct_j[size_t(j)]))
      continue;
    std::snprintf(text, sizeof text,
                  "Error: %s junction %d lies at row %d, column %d, outside the grid of %d rows and %d columns\n",
                  v.label, j, v.net.junct_i[size_t(j)], v.net.junct_j[size_t(j)], rows, cols);
    return refuse(text);
  }
  for (int l = 1; l <= v.net.links; ++l) {
    // The count is one of pipes, and the nodes number one more: 4 pipes have nodes 1 to 5. A count
    // of -1 gives 0 here and is refused.
    const int last = v.node_count[size_t(l)] + 1;
    // The row limit of the cell table is tested along with the node tables, because tie_to_cells
    // writes that table at the same node and link without a check of its own.
    if (last < 1 || last > v.net.node_i.rows() || last > v.net.node_j.rows() || last > gnum_node_rows ||
        l > v.net.node_i.cols() || l > v.net.node_j.cols()) {
      std::snprintf(text, sizeof text, "Error: %s link %d has %d nodes, more than the network holds\n", v.label, l,
                    v.node_count[size_t(l)]);
      return refuse(text);
    }
    // Just the pair 0, 0 passes as a node without a cell; a node at row 0, column 5 is refused.
    for (int n = 1; n <= last; ++n) {
      if (on_grid(m, v.net.node_i[n][l], v.net.node_j[n][l]) || no_cell(v.net.node_i[n][l], v.net.node_j[n][l]))
        continue;
      std::snprintf(text, sizeof text,
                    "Error: %s link %d node %d lies at row %d, column %d, outside the grid of %d rows and %d columns\n",
                    v.label, l, n, v.net.node_i[n][l], v.net.node_j[n][l], rows, cols);
      return refuse(text);
    }
  }
  return true;
}

// A channel junction lies in the cell of the grid-stream entry of its link and node (the last
// such entry counts); any other junction in the cell at its row and column.
int junction_cell(const model_state& m, int kind, int loc1, int loc2) {
  if (kind != channel_junction) return m.cell_number_grid(loc1, loc2);
  // Stays 0, meaning no cell, when no stream entry matches the link and node.
  int cell = 0;
  for (int c = 1; c <= m.gst_num_cells && size_t(c) < m.gst_ncellsingrid.size(); ++c) {
    const size_t c_ = size_t(c);
    if (c_ >= m.gst_link.size() || c_ >= m.gst_node.size() || c_ >= m.gst_gnum.size()) break;
    for (int e = 1; e <= m.gst_ncellsingrid[c_]; ++e) {
      const size_t e_ = size_t(e);
      if (e_ >= m.gst_link[c_].size() || e_ >= m.gst_node[c_].size() || e_ >= m.gst_gnum[c_].size()) break;
      if (m.gst_link[c_][e_] == loc1 && m.gst_node[c_][e_] == loc2) cell = m.gst_gnum[c_][e_];
    }
  }
  return cell;
}

// Relies on network_fits having accepted the same view. It sizes junction_gnum itself, but the
// caller must have sized node_gnum to the row limit given to that check.
void tie_to_cells(const network_view& v, const model_state& m, std::vector<int32_t>& junction_gnum,
                  node_matrix<int32_t>& node_gnum) {
  junction_gnum.assign(size_t(v.net.junctions) + 1, 0);
  for (int j = 1; j <= v.net.junctions; ++j)
    junction_gnum[size_t(j)] =
        junction_cell(m, v.net.inlet_type[0][j], v.net.junct_i[size_t(j)], v.net.junct_j[size_t(j)]);
  // A node without a cell gets 0 without a grid lookup, since row 0, column 0 is not a grid
  // position. The superlink solve skips inlets whose cell is below 1.
  for (int l = 1; l <= v.net.links; ++l)
    for (int n = 1; n <= v.node_count[size_t(l)] + 1; ++n)
      node_gnum[n][l] = no_cell(v.net.node_i[n][l], v.net.node_j[n][l])
                            ? 0
                            : m.cell_number_grid(v.net.node_i[n][l], v.net.node_j[n][l]);
}

void write_drain_heading(model_state& m, const drain_network_record& d) {
  checked_file& f = m.drain_out_file;
  if (!open_family_output(f, m.drain_output_file, 'w')) return;
  std::string heading = m.qout_cfs_on ? "Outlet Junction Discharges in CFS for overland and channel discharges \n"
                                      : "Outlet Junction Discharges in CMS for overland and channel discharges \n";
  heading += m.long_term ? "   Date            " : "Elasped Time(min)";
  char column[32];
  for (int j = 1; j <= d.junctions; ++j) {
    const int kind = d.inlet_type[0][j];
    const char* tag = kind == overland_outlet    ? "Ov"
                      : kind == channel_junction ? "Ch"
                      : kind == superlink_outlet ? "SL"
                                                 : nullptr;
    if (tag) {
      std::snprintf(column, sizeof column, "    Junc %d %s ", j, tag);
      heading += column;
    }
    // Junction 7 gets three extra spaces, 42 two, 500 one and 1000 none, which makes up for the
    // digits missing from the shorter numbers.
    if (kind > 10)  // keeps the columns aligned as the junction numbers grow
      heading.append(size_t(j < 10) + size_t(j < 100) + size_t(j < 1000), ' ');
  }
  heading += '\n';
  write_family_output(f, "%s", heading.c_str());
}

}  // namespace

// Must run before check_drain_network, which copies cells from superlink_junc_gnum. If the network
// is refused, the function returns before either cell table is filled.
void setup_superlink_grid_links(model_state& m) {
  if (!m.storm_sewer_flag) return;
  // The solve does its set-up while this count is 0, and the fill at the start of a run returns
  // once it is above 0.
  m.superlink_call_count = 0;  // the first solve sets the network up
  const int cells = m.cell_count;
  if (m.superlink_net.leaky_pipes) {
    m.superlink_tile_flow.assign(m.superlink_net.nodes + 2, m.superlink_net.links + 1);
    for (std::vector<double>* v : {&m.Q_tile_grid, &m.vol_tile_grid})
      v->assign(size_t(cells) + 1, 0.0);
  }
  if (echo_on_console(m))
    message_out("read superlink pipe file, %d junctions, %d links\n", m.superlink_net.junctions, m.superlink_net.links);
  // These size messages are warnings; the set-up goes on after them.
  if (m.superlink_net.junctions > 10000)
    message_out("Your superlink network has more than 10,000 superjunctions, expect your model to be very slow \n");
  if (m.superlink_net.nodes > 10000)
    message_out("Your superlink network has more than 10,000 nodes, expect your model to be very slow \n");
  if (m.superlink_net.links > 10000)
    message_out("Your superlink network has more than 10,000 links, expect your model to be very slow \n");
  const network_view v = superlink_view(m);
  // Refinement can add nodes to a link, so the table gets ten times the given node number: 30
  // nodes give 300 rows, room for a link of 299 pipes. The check and the allocation must use the
  // same figure.
  const int gnum_rows = 10 * m.superlink_net.nodes;
  if (!network_fits(v, m, gnum_rows)) return;
  m.superlink_node_gnum.assign(gnum_rows, m.superlink_net.links);
  tie_to_cells(v, m, m.superlink_junc_gnum, m.superlink_node_gnum);
}

// With the storm-drain flag on, drain_net must already be set, because it is dereferenced without
// a test.
void setup_drain_network(model_state& m) {
  if (!m.storm_drain_flag) return;
  drain_network_record& d = *m.drain_net;
  const int cells = m.cell_count;
  if (d.leaky_pipes) {
    // The superlink set-up sizes this same grid when its pipes leak, so whichever set-up runs
    // later zeroes it again.
    m.vol_tile_grid.assign(size_t(cells) + 1, 0.0);
    m.leaky_pipes_on = 1;
    d.drain_tile_flow.assign(d.nodes + 2, d.links + 1);
    d.drain_Q_tile_grid.assign(size_t(cells) + 1, 0.0);
  }
  if (echo_on_console(m)) message_out("read drain pipe file, %d junctions, %d links\n", d.junctions, d.links);
  const network_view v = drain_view(d);
  // The limit equals the rows allocated next, so a link of d.nodes pipes, with its one extra node,
  // just fits.
  if (!network_fits(v, m, d.nodes + 1)) return;
  d.drain_node_gnum.assign(d.nodes + 1, d.links + 1);
  tie_to_cells(v, m, d.drain_junc_gnum, d.drain_node_gnum);
  // The heading comes last, so a refused network does not get one.
  if (m.drain_output_flag) write_drain_heading(m, d);
}

}  // namespace pluvo
