// The location lists of the point outputs, read from the files the project opener opens: each
// position is checked against the grid or network it names, and a short list stops the run.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/error_state.hpp"
#include "common/printed.hpp"
#include "input/location_lists.hpp"
#include "run/scratch_dir.hpp"
#include "run/whole_project.hpp"

namespace {

using pluvo_test::scratch_dir;
using pluvo_test::write_file;

// The names in these cards must match the files the tests write: the cards only point at a list,
// and each case supplies its contents under the same name.
const std::string cell_cards = "IN_CELLDEPDIS_LOCATION c.loc\nOUT_CELLDEPDIS_LOCATION c.out\n";
const std::string channel_cards = "IN_HYD_LOCATION h.loc\nOUT_HYD_LOCATION h.out\n";
const std::string superjunction_cards = "SUPERLINK_JUNC_LOCATION j.loc\n";
const std::string superlink_node_cards = "SUPERLINK_NODE_LOCATION n.loc\n";

// Writes the strip grid and w.prj under relative names, so a scratch_dir must already stand. The
// returned string is a temporary at the call sites; its c_str() lasts until the full call ends,
// long enough for the set-up to read it.
std::string project(const std::string& cards) {
  pluvo_test::write_strip_grid();
  write_file("w.prj", "PLUVOPROJECT\n" + pluvo_test::strip_cards() + cards);
  return "w.prj";
}

TEST(OutputLocations, CellLocationsBecomeCellNumbers) {
  scratch_dir dir;
  // The first line is the count, then one "row col" pair for each location.
  write_file("c.loc", "3\n1 3\n2 1\n2 2\n");
  std::vector<int> cells, rows, cols;
  // The model is handed only to the callback, so what the checks need is copied out there.
  const pluvo_test::set_up_result r = pluvo_test::set_up_past_refusal(project(cell_cards).c_str(), [&](auto& m) {
    cells = m.gnumlocater;
    rows = m.celrowloc;
    cols = m.celcolloc;
  });
  ASSERT_FALSE(r.stopped) << r.out;
  // On the grid of 2 rows and 3 columns the number is (row - 1) * 3 + col: 1 3 gives 3, 2 1 gives
  // 4 and 2 2 gives 5. This vector starts at its first location, while the row and column vectors
  // keep an unused element 0, so location k is cells[k - 1] but rows[k].
  EXPECT_EQ(cells, (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(rows, (std::vector<int>{0, 1, 2, 2}));
  EXPECT_EQ(cols, (std::vector<int>{0, 3, 1, 2}));
}

// A list that ends before its count, or names a place that does not exist, stops the set-up
// with one line naming the file, the value and the limit.
TEST(OutputLocations, ShortListsAndPlacesOutsideStop) {
  const struct {
    const char* label;
    // The message is held in two pieces because the path printed before the file's name is left
    // unchecked.
    std::string cards, file, list, message_head, message_tail;
  } cases[] = {
      {"cell list shorter than its count", cell_cards, "c.loc", "3\n1 1\n2 2\n", "End of file reached in file ",
       "c.loc, exiting\n"},
      {"channel list shorter than its count", channel_cards, "h.loc", "2\n", "End of file reached in file ",
       "h.loc, exiting\n"},
      {"cell off the grid", cell_cards, "c.loc", "2\n1 1\n3 1\n", "Error: location 2 (row 3 col 1) in file ",
       "c.loc lies outside the grid of 2 rows and 3 columns.\n"},
      {"channel link without a network", channel_cards, "h.loc", "1\n1 1\n", "Error: link 1 of location 1 in file ",
       "h.loc is outside the channel network of 0 links.\n"},
      // Read by words, a third value became the next location's row and the rest shifted.
      {"a third value on a location's line", cell_cards, "c.loc", "2\n1 1 3\n2 2\n", "Error: Line 2 of the location file ",
       "c.loc holds more than the 2 values of location 1: \"3\" follows them.\n"},
  };
  for (const auto& c : cases) {
    // A fresh folder for each case, so no list of an earlier case can be read by a later one.
    scratch_dir dir;
    write_file(c.file, c.list);
    const pluvo_test::set_up_result r = pluvo_test::set_up_past_refusal(project(c.cards).c_str());
    EXPECT_TRUE(r.stopped) << c.label;
    const size_t at = r.out.find(c.message_head);
    ASSERT_NE(at, std::string::npos) << c.label << "\n" << r.out;
    // Searching from the head's position makes the tail count only when it follows the head.
    EXPECT_NE(r.out.find(c.message_tail, at), std::string::npos) << c.label << "\n" << r.out;
  }
}

// Lines beyond the count were dropped unseen: the list is read as counted, and a warning says so.
TEST(OutputLocations, LinesBeyondTheCountAreNamedOnce) {
  scratch_dir dir;
  write_file("c.loc", "1\n1 3\n2 1\n2 2\n");
  std::vector<int> cells;
  const pluvo_test::set_up_result r =
      pluvo_test::set_up_past_refusal(project(cell_cards).c_str(), [&](auto& m) { cells = m.gnumlocater; });
  ASSERT_FALSE(r.stopped) << r.out;
  EXPECT_EQ(cells, (std::vector<int>{3}));
  const size_t at = r.out.find("Warning: The location file ");
  ASSERT_NE(at, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("c.loc lists more than its count of 1 locations; line 3 on (\"2\" first) were not read.\n", at),
            std::string::npos)
      << r.out;
}

// The project reader and opener, then a network filled in memory for the readers to check.
struct opened_project {
  std::unique_ptr<pluvo::model_state> m = std::make_unique<pluvo::model_state>();
  explicit opened_project(const std::string& cards) {
    // The error record is global: without this reset an error from the previous case would carry
    // into this one.
    pluvo::error_state = pluvo::error_state_record();
    pluvo::printed_by([&] {
      pluvo::read_run_parameters(project(cards).c_str(), *m);
      pluvo::error_state = pluvo::error_state_record();  // the refusal of the channel cards
      pluvo::open_project_files(*m);
    });
    // Filled after the opener has run. Element 0 of nx is unused: link 1 has 4 nodes and link 2
    // has 2, and max_nodes is the larger.
    m->nlinks = 2;
    m->max_nodes = 4;
    m->nx = {0, 4, 2};
    m->superlink_net.junctions = 2;
    m->superlink_net.links = 1;
    // nnodes holds one less than the number of nodes, so the 2 here makes node 3 valid and node 4
    // the first one refused.
    m->superlink_net.nnodes = {0, 2};  // nodes 1..3
  }
  // Runs while m still owns the state; the unique_ptr deletes the object itself after this body.
  ~opened_project() {
    pluvo::free_model_state(m.get());
  }
};

TEST(OutputLocations, ChannelAndSuperjunctionPlacesAreCheckedAgainstTheirNetworks) {
  const struct {
    const char* label;
    // PATH stands for the path the opener stored, known only once the project is open.
    std::string cards, file, list, message;  // "" when the list is accepted
  } cases[] = {
      {"channel places on their links", channel_cards, "h.loc", "2\n1 4\n2 1\n", ""},
      {"node past its link's end", channel_cards, "h.loc", "2\n1 4\n2 3\n",
       "Error: node 3 of link 2 (location 2) in file PATH is outside the link's 2 computational nodes.\n"},
      {"link past the network", channel_cards, "h.loc", "1\n3 1\n",
       "Error: link 3 of location 1 in file PATH is outside the channel network of 2 links.\n"},
      {"superjunctions of the network", superjunction_cards, "j.loc", "2\n2\n1\n", ""},
      {"superjunction past the network", superjunction_cards, "j.loc", "2\n1\n3\n",
       "Error: superjunction 3 of location 2 in file PATH is outside the network of 2 superjunctions.\n"},
      {"superlink nodes of their links", superlink_node_cards, "n.loc", "2\n1 3\n1 1\n", ""},
      {"superlink node past its link's end", superlink_node_cards, "n.loc", "1\n1 4\n",
       "Error: node 4 of superlink 1 (location 1) in file PATH is outside the link's 3 nodes.\n"},
      {"superlink past the network", superlink_node_cards, "n.loc", "1\n2 1\n",
       "Error: superlink 2 of location 1 in file PATH is outside the network of 1 superlinks.\n"},
  };
  for (const auto& c : cases) {
    scratch_dir dir;
    write_file(c.file, c.list);
    // The list must be written before this, as the constructor opens the files. Declared after
    // dir, p is also destroyed before it.
    opened_project p(c.cards);
    // Shows that the opening itself went well, so an error found below comes from the list reader.
    ASSERT_EQ(pluvo::error_state.error_code, 0) << c.label;
    // Whatever is neither h.loc nor j.loc is taken as the superlink node list; a new kind of list
    // needs its own branch here.
    const std::string path = c.file == "h.loc"   ? p.m->hydrograph_location_fp.path
                             : c.file == "j.loc" ? p.m->superjunction_location_fp.path
                                                 : p.m->superlink_node_location_fp.path;
    const std::string out = pluvo::printed_by([&] { pluvo::read_output_location_lists(*p.m); });
    // An accepted list must be silent as well as free of errors.
    if (c.message.empty()) {
      EXPECT_EQ(out, "") << c.label;
      EXPECT_EQ(pluvo::error_state.error_terminate, 0) << c.label;
      continue;
    }
    std::string message = c.message;
    // Each refused case must contain PATH: without it find gives npos and replace throws.
    message.replace(message.find("PATH"), 4, path);
    // Position 0 means the message is the first thing printed, with nothing ahead of it.
    EXPECT_EQ(out.find(message), 0u) << c.label << "\n" << out;
    // The reader reports a refusal through this flag and returns, which lets the loop go on to the
    // next case.
    EXPECT_EQ(pluvo::error_state.error_terminate, 1) << c.label;
  }
  // The loop checks messages only; the accepted channel list is read once more to see what is
  // stored.
  scratch_dir dir;
  write_file("h.loc", "2\n1 4\n2 1\n");
  opened_project p(channel_cards);
  pluvo::read_output_location_lists(*p.m);
  EXPECT_EQ(p.m->hydrograph_link_count, 2);
  // Element 0 is unused in both vectors, so location 1 is link 1, node 4 and location 2 is link 2,
  // node 1.
  EXPECT_EQ(p.m->hlink, (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(p.m->hnode, (std::vector<int32_t>{0, 4, 1}));
  EXPECT_FALSE(p.m->hydrograph_location_fp.is_open());  // read and closed
}

}  // namespace
