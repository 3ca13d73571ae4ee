/*
 * Checks how superlink and storm drain networks are tied to the numbered cells of a small grid. A
 * test puts its network into the shared variable given, builds a network_project and calls
 * tie_superlinks or tie_drains, which fill the record in memory through fill_layout and then run
 * the setup phase on it. The test of missing files calls the file readers themselves instead. The
 * variable keeps its network from one test to the next, so it must be set before a tie, while each
 * network_project clears the global error state.
 */
#include <gtest/gtest.h>

#include <array>

#include <memory>
#include <string>
#include <vector>

#include "common/error_state.hpp"
#include "common/printed.hpp"
#include "groundwater/groundwater_phases.hpp"
#include "input/input_phases.hpp"
#include "record/model_state.hpp"
#include "run/scratch_dir.hpp"

namespace {

using namespace pluvo;
using pluvo_test::write_file;

// A network as the groundwater family's reader would leave it: junctions (kind, loc1, loc2) and links of node positions.
struct fake_network {
  std::vector<std::array<int, 3>> junctions;
  std::vector<std::vector<std::array<int, 2>>> links;  // per link its nodes 1..count+1 (row, column)
  int leaky = 0;
};
// The input of read_superlinks and read_drains, which take no network as an argument.
fake_network given;

// Turns given into one-based arrays and hands them to fill, so the two readers below differ only
// in the fields they store. Entry 0 of loc1, loc2 and count stays 0.
template <typename Fill>
void fill_layout(Fill&& fill) {
  const int j = int(given.junctions.size()), l = int(given.links.size());
  int nodes = 0;
  // One less than the positions of the longest link: three positions give 2, and a network without
  // links leaves 0.
  for (const auto& link : given.links) nodes = std::max(nodes, int(link.size()) - 1);
  std::vector<int32_t> loc1(size_t(j) + 1), loc2(size_t(j) + 1), count(size_t(l) + 1);
  node_matrix<int32_t> kind, row, col;  // row 0 of kind: the junctions' inlet types
  kind.assign(nodes + 1, std::max(j, l));
  // The last position of the longest link goes to row nodes + 1. With three positions nodes is 2
  // and rows 1 to 3 are filled.
  row.assign(nodes + 1, l + 1);
  col.assign(nodes + 1, l + 1);
  for (int k = 1; k <= j; ++k) {
    kind[0][k] = given.junctions[size_t(k - 1)][0];
    loc1[size_t(k)] = given.junctions[size_t(k - 1)][1];
    loc2[size_t(k)] = given.junctions[size_t(k - 1)][2];
  }
  for (int k = 1; k <= l; ++k) {
    const auto& link = given.links[size_t(k - 1)];
    // The count leaves out the last position: (1,1), (1,2), (2,2) give 2, yet the loop below
    // stores all three.
    count[size_t(k)] = int(link.size()) - 1;
    for (size_t n = 0; n < link.size(); ++n) {
      // Both matrices take the node first and the link second; n counts from 0 and the rows from
      // 1.
      row[int(n) + 1][k] = link[n][0];
      col[int(n) + 1][k] = link[n][1];
    }
  }
  fill(j, l, nodes, kind, loc1, loc2, count, row, col);
}

// The node counts go to two places, superlink_cnodes in the model state and nnodes in the network
// record, and both must agree.
void read_superlinks(model_state& m) {
  fill_layout([&](int j, int l, int nodes, auto& kind, auto& loc1, auto& loc2, auto& count, auto& row, auto& col) {
    m.superlink_net.junctions = j;
    m.superlink_net.links = l;
    m.superlink_net.nodes = nodes;
    m.superlink_net.inlet_type = kind;
    m.superlink_cnodes = count;
    m.superlink_net.junct_i = loc1;
    m.superlink_net.junct_j = loc2;
    m.superlink_net.nnodes = count;
    m.superlink_net.node_i = row;
    m.superlink_net.node_j = col;
    m.superlink_net.leaky_pipes = m.leaky_pipes_on = given.leaky;  // as the real reader leaves them
  });
}

// Stores the same layout in the drain record. It leaves the leaky flag of the model state alone,
// so the check of leaky_pipes_on for the drains rests on what setup_drain_network does.
void read_drains(drain_network_record& d) {
  fill_layout([&](int j, int l, int nodes, auto& kind, auto& loc1, auto& loc2, auto& count, auto& row, auto& col) {
    d.junctions = j;
    d.links = l;
    d.nodes = nodes;
    d.inlet_type = kind;
    d.junct_i = loc1;
    d.junct_j = loc2;
    d.nnodes = count;
    d.node_i = row;
    d.node_j = col;
    d.leaky_pipes = given.leaky;
  });
}

struct network_project {
  // Declared first, so it is built before the constructor body writes net.txt and is destroyed
  // after the model state.
  pluvo_test::scratch_dir dir;
  std::unique_ptr<model_state> m = std::make_unique<model_state>();

  // A 2 x 3 grid whose cells are numbered 1..5, the north-east corner outside.
  network_project() {
    // The error record is global: an error from an earlier project would otherwise show up in the
    // checks of this one.
    error_state = error_state_record();
    m->cell_number_grid.resize(2, 3, 0);
    // The array counts from 0 and the grid from 1: row 2, column 2 is numbers[1][1], cell 4.
    const int numbers[2][3] = {{1, 2, 0}, {3, 4, 5}};
    for (int r = 1; r <= 2; ++r)
      for (int c = 1; c <= 3; ++c) m->cell_number_grid(r, c) = numbers[r - 1][c - 1];
    m->cell_count = 5;
    // One grid-stream cell with two entries: link 4 node 2 lies in cell 5, then again in cell 4.
    m->gst_num_cells = 1;
    // Entry 0 is filler here and in the tables below. Both entries of the cell name link 4, node
    // 2, so a lookup of that pair matches twice and the later one, cell 4, wins.
    m->gst_ncellsingrid = {0, 2};
    m->gst_link = {{}, {0, 4, 4}};
    m->gst_node = {{}, {0, 2, 2}};
    m->gst_gnum = {{}, {0, 5, 4}};
    write_file("net.txt", "network\n");
    m->storm_sewer_file = m->storm_drain_file = "net.txt";
    // Keeps the console still, so that a test can demand empty output; the test of large networks
    // switches it back on.
    m->console_quiet_on = 1;
  }
};

// The given network, read, then tied to the cells.
void tie_superlinks(model_state& m) {
  read_superlinks(m);
  setup_superlink_grid_links(m);
}
void tie_drains(model_state& m) {
  // read_drains writes through this pointer, so the record must exist first.
  m.drain_net = std::make_unique<drain_network_record>();
  read_drains(*m.drain_net);
  setup_drain_network(m);
}

TEST(PipeNetworks, JunctionsAndNodesLieInTheirCells) {
  network_project p;
  p.m->storm_sewer_flag = 1;
  // The kind decides how the two numbers are read. For 888 they are row 2 and column 3, which is
  // cell 5; for 999 they are a link and a node looked up in the grid-stream tables, so (4, 2)
  // gives cell 4 and (7, 1) finds nothing.
  given = {{{888, 2, 3}, {999, 4, 2}, {999, 7, 1}}, {{{1, 1}, {1, 2}, {2, 2}}}, 1};
  const std::string out = printed_by([&] { tie_superlinks(*p.m); });
  ASSERT_EQ(error_state.error_terminate, 0) << out;
  EXPECT_EQ(out, "");
  EXPECT_EQ(p.m->superlink_junc_gnum, (std::vector<int32_t>{0, 5, 4, 0}));  // the last match counts; none gives 0
  EXPECT_EQ(p.m->superlink_node_gnum[1][1], 1);
  EXPECT_EQ(p.m->superlink_node_gnum[2][1], 2);
  EXPECT_EQ(p.m->superlink_node_gnum[3][1], 4);
  // One entry for each of the 5 cells and the unused entry 0.
  EXPECT_EQ(p.m->vol_tile_grid.size(), 6u);
  EXPECT_EQ(p.m->superlink_tile_flow.rows(), 4);

  // The drains get a project of their own but the same network, since given still holds it.
  network_project q;
  q.m->storm_drain_flag = 1;
  printed_by([&] { tie_drains(*q.m); });
  ASSERT_EQ(error_state.error_terminate, 0);
  EXPECT_EQ(q.m->drain_net->drain_junc_gnum, (std::vector<int32_t>{0, 5, 4, 0}));
  EXPECT_EQ(q.m->drain_net->drain_node_gnum[3][1], 4);
  EXPECT_EQ(q.m->leaky_pipes_on, 1);
  EXPECT_EQ(q.m->drain_net->drain_Q_tile_grid.size(), 6u);
}

TEST(PipeNetworks, PositionsOffTheGridAreRefusedBeforeUse) {
  // The grid has rows 1 to 2 and columns 1 to 3, so the cases step over it on each side: row 3,
  // column 0, column 9 and row -1. Junctions are tried with kind 888 and with kind 5, as both give
  // a row and a column.
  const struct {
    const char* label;
    fake_network net;
    const char* message;
  } cases[] = {
      {"junction", {{{888, 3, 1}}, {}, 0},
       "Error: superlink junction 1 lies at row 3, column 1, outside the grid of 2 rows and 3 columns\n"},
      {"junction at column 0", {{{5, 1, 0}}, {}, 0},
       "Error: superlink junction 1 lies at row 1, column 0, outside the grid of 2 rows and 3 columns\n"},
      {"node", {{}, {{{1, 1}, {2, 9}}}, 0},
       "Error: superlink link 1 node 2 lies at row 2, column 9, outside the grid of 2 rows and 3 columns\n"},
      {"negative row", {{}, {{{-1, 1}, {1, 1}}}, 0},
       "Error: superlink link 1 node 1 lies at row -1, column 1, outside the grid of 2 rows and 3 columns\n"},
  };
  for (const auto& c : cases) {
    network_project p;
    p.m->storm_sewer_flag = 1;
    given = c.net;
    const std::string out = printed_by([&] { tie_superlinks(*p.m); });
    EXPECT_NE(out.find(c.message), std::string::npos) << c.label << "\n" << out;
    EXPECT_EQ(error_state.error_terminate, 1) << c.label;
  }
}

TEST(PipeNetworks, MissingNetworkFilesStopWithTheirKind) {
  network_project p;
  p.m->storm_sewer_flag = 1;
  // This name is never written to the scratch folder, so the reader fails when it opens the file.
  p.m->storm_sewer_file = "none.txt";
  printed_by([&] { read_superlink_network(*p.m); });
  EXPECT_EQ(error_state.error_code, 4);
  EXPECT_EQ(error_state.error_file_kind, "superlink input file");
  EXPECT_EQ(error_state.error_file_name, "none.txt");

  network_project q;
  q.m->storm_drain_flag = 1;
  q.m->storm_drain_file = "none.txt";
  printed_by([&] { read_storm_drain_network(*q.m); });
  EXPECT_EQ(error_state.error_code, 4);
  EXPECT_EQ(error_state.error_file_kind, "non superlink drain pipe input file");
  ASSERT_TRUE(q.m->drain_net);  // the record exists on every run

  // A missing grid-pipe file is only said; the network file is read all the same.
  for (bool drains : {false, true}) {
    // net.txt exists here, but no grid-pipe file is named. The notice must be the very first
    // output, which rfind with position 0 checks; whatever the reader prints about net.txt may
    // follow.
    network_project r;
    (drains ? r.m->storm_drain_flag : r.m->storm_sewer_flag) = 1;
    const std::string out =
        printed_by([&] { drains ? read_storm_drain_network(*r.m) : read_superlink_network(*r.m); });
    const char* said = drains ? "\n No non superlink grid pipe file found \n" : "\n No grid pipe file found \n";
    EXPECT_EQ(out.rfind(said, 0), 0u) << out;
  }
}

TEST(PipeNetworks, DrainOutputHeadingHasAColumnPerOutletJunction) {
  const struct {
    int cfs, long_term;
    const char* heading;
  } cases[] = {
      {0, 0,
       "Outlet Junction Discharges in CMS for overland and channel discharges \n"
       "Elasped Time(min)    Junc 1 Ov        Junc 3 Ch    \n"},
      {1, 1,
       "Outlet Junction Discharges in CFS for overland and channel discharges \n"
       "   Date                Junc 1 Ov        Junc 3 Ch    \n"},
  };
  for (const auto& c : cases) {
    network_project p;
    p.m->storm_drain_flag = 1;
    p.m->drain_output_flag = 1;
    p.m->drain_output_file = "drain.out";
    p.m->qout_cfs_on = c.cfs;
    // The two are switched on together; the first column is then headed Date instead of the
    // elapsed minutes.
    p.m->long_term = p.m->continuous_run_on = c.long_term;
    // Junction 1 (888) gets a column marked Ov and junction 3 (999) one marked Ch. Junction 2 is
    // no outlet and gets none, so the headings carry junction numbers and not a running count.
    given = {{{888, 1, 1}, {5, 1, 2}, {999, 4, 2}}, {}, 0};
    printed_by([&] { tie_drains(*p.m); });
    // Closing writes out what is still buffered; without it the file could be read back
    // incomplete.
    checked_file_close(p.m->drain_out_file);
    EXPECT_EQ(p.dir.read("drain.out"), c.heading);
  }
}

TEST(PipeNetworks, LargeNetworksAreWarnedAboutOnly) {
  network_project p;
  p.m->storm_sewer_flag = 1;
  p.m->console_quiet_on = 0;
  given = {};
  // 10001 is the first count above the limit of 10,000. Every link ends at row 1, column 2, so
  // node 2 of the last one must still lie in cell 2.
  given.links.assign(10001, {{1, 1}, {1, 2}});
  const std::string out = printed_by([&] { tie_superlinks(*p.m); });
  EXPECT_EQ(out,
            "read superlink pipe file, 0 junctions, 10001 links\n"
            "Your superlink network has more than 10,000 links, expect your model to be very slow \n");
  EXPECT_EQ(error_state.error_terminate, 0);
  EXPECT_EQ(p.m->superlink_node_gnum[2][10001], 2);
}

}  // namespace
