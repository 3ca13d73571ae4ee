// The outlets of the drain and superlink networks tied to channel nodes, and the drain links
// checked for a network that drains one way, on networks filled in memory.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "channel/channel_method.hpp"
#include "common/error_state.hpp"
#include "common/printed.hpp"
#include "groundwater/groundwater_phases.hpp"
#include "input/input_phases.hpp"
#include "record/model_state.hpp"

namespace pluvo {
namespace {

// A channel network of two links of three nodes, and two superjunctions in cells 7 and 8.
std::unique_ptr<model_state> channel_with_superlinks() {
  // The checks judge a run by this global record, so each model starts with it cleared.
  error_state = error_state_record();
  auto m = std::make_unique<model_state>();
  pluvo_test::use_channel_routing(*m, true);
  m->nlinks = 2;
  m->max_nodes = 3;
  // Links 1 and 2 have three nodes each, which makes link 3, or node 4 of link 2, the first number
  // out of range.
  m->nx1 = {0, 3, 3};
  m->superlink_net.junctions = 2;
  // Entry 0 is unused. A drain junction that feeds superjunction 2 must end up with its cell, 8.
  m->superlink_junc_gnum = {0, 7, 8};
  m->storm_drain_file = "drains.txt";
  m->storm_sewer_file = "sewers.txt";
  return m;
}

// Superjunctions 1.. with these inlet types.
void set_superjunction_kinds(model_state& m, const std::vector<int>& kinds) {
  // Replaces the count of 2 that channel_with_superlinks set, so this must be called after it.
  m.superlink_net.junctions = int(kinds.size());
  m.superlink_net.inlet_type.assign(1, int(kinds.size()));
  // The kinds stand in row 0 of the matrix, from column 1 on.
  for (size_t j = 0; j < kinds.size(); ++j) m.superlink_net.inlet_type[0][j + 1] = kinds[j];
}

// Junctions as (kind, first, second number) and links as (upstream, downstream junction).
void set_drains(model_state& m, const std::vector<std::array<int, 3>>& junctions,
                const std::vector<std::array<int, 2>>& links) {
  // Junctions and links are stored from index 1: the first link of the list goes to us_junc[1] and
  // ds_junc[1], and the junction numbers inside it already count from 1.
  m.storm_drain_flag = 1;
  m.drain_net = std::make_unique<drain_network_record>();
  drain_network_record& d = *m.drain_net;
  d.junctions = int(junctions.size());
  d.links = int(links.size());
  d.inlet_type.assign(1, int(junctions.size()));
  d.junct_i.assign(junctions.size() + 1, 0);
  // Copies the size and the zeros in one step.
  d.junct_j = d.junct_i;
  for (size_t j = 0; j < junctions.size(); ++j) {
    d.inlet_type[0][j + 1] = junctions[j][0];
    d.junct_i[j + 1] = junctions[j][1];
    d.junct_j[j + 1] = junctions[j][2];
  }
  d.us_junc.assign(links.size() + 1, 0);
  d.ds_junc = d.us_junc;
  for (size_t k = 0; k < links.size(); ++k) {
    d.us_junc[k + 1] = links[k][0];
    d.ds_junc[k + 1] = links[k][1];
  }
  // Left at 0 here; check_drain_network fills in the cell of a junction that feeds a superlink.
  d.drain_junc_gnum.assign(junctions.size() + 1, 0);
}

TEST(PipeOutlets, DrainNetworkChecks) {
  // Links must be numbered downstream: with links (2, 3) and (1, 2), link 2 ends where link 1
  // begins, so it is refused with -1. Junction numbers that fall along a link, as in (2, 1), only
  // bring a warning and the result stays 0. An outlet of kind 999 names a channel link and a node:
  // (2, 3) is the last node of link 2, (2, 4) is one too far, and (0, 0) is reported as not found
  // instead of out of range.
  const struct {
    const char* label;
    std::vector<std::array<int, 3>> junctions;
    std::vector<std::array<int, 2>> links;
    int result;
    const char* printed;  // the whole output of an accepted network, the start of a stop's
  } cases[] = {
      {"one channel outlet and one overland outlet",
       {{0, 1, 1}, {0, 1, 2}, {999, 2, 3}, {888, 1, 3}},
       {{1, 3}, {2, 4}},
       0,
       "Your drain network has 1 channel outlets and 1 overland outlets \n"},
      {"no outlets at all", {{0, 1, 1}, {0, 1, 2}}, {{1, 2}}, 0,
       "Your drain network has 0 channel outlets and 0 overland outlets \n"},
      {"junctions numbered against the flow only warn",
       {{999, 1, 1}, {0, 1, 2}},
       {{2, 1}},
       0,
       "For link 1 upstream junc 2 has higher number than downstream junc 1 \n"
       "Junction numbers should increase in the downstream direction \n"
       "Your drain network has 1 channel outlets and 0 overland outlets \n"},
      {"links numbered against the flow",
       {{0, 1, 1}, {0, 1, 2}, {999, 1, 3}},
       {{2, 3}, {1, 2}},
       -1,
       "invalid network for drains\nLink 2 has higher number than downstream links \n"
       "Link numbers must increase in the downstream direction \n"},
      {"two links leave one junction",
       {{0, 1, 1}, {999, 1, 3}, {888, 1, 2}},
       {{1, 2}, {1, 3}},
       -1,
       "invalid network for drains\nSuperjunction 1 is upstream of more than one link \n"},
      {"a link leaves a channel outlet",
       {{999, 1, 1}, {0, 1, 2}},
       {{1, 2}},
       -1,
       "invalid network for drains\nwithin network junction 1 is a channel outlet \n"},
      {"a link leaves an overland outlet",
       {{888, 1, 1}, {0, 1, 2}},
       {{1, 2}},
       -1,
       "invalid network for drains\nwithin network junction 1 is a overland outlet \n"},
      {"an outlet without its channel node and link",
       {{999, 0, 0}},
       {},
       -1,
       "Drain outlet channel node not found, at superjunction 1\n"
       "Drain outlet channel link not found, at superjunction 1\n"
       "Check your drain input file to insure that superlink outlets\nterminate on stream arcs.\n"},
      {"an outlet on a link the channel network lacks",
       {{999, 3, 1}},
       {},
       -1,
       "Error: channel link 3 of junction 1 in file drains.txt is outside the channel network of 2 links.\n"},
      {"an outlet below the last node of its link",
       {{999, 2, 4}},
       {},
       -1,
       "Error: channel node 4 of junction 1 in file drains.txt is outside the 3 nodes of link 2.\n"},
      {"a link from a junction the network lacks",
       {{0, 1, 1}},
       {{1, 5}},
       -1,
       "Error: junction 5 of drain link 1 in file drains.txt is outside the network of 1 junctions.\n"},
      {"a superlink inlet without a superlink network",
       {{666, 1, 0}},
       {},
       -1,
       "Error: drain junction 1 in file drains.txt feeds a superlink network, but the project has none.\n"},
  };
  for (const auto& c : cases) {
    // A new model for each case, since the check stores its ties there. The storm sewer flag is
    // not set, and the case with kind 666 counts on that: it must be told that the project has no
    // superlink network, although two superjunctions are filled in.
    auto m = channel_with_superlinks();
    set_drains(*m, c.junctions, c.links);
    int result = 0;
    const std::string out = printed_by([&] { result = check_drain_network(*m); });
    EXPECT_EQ(result, c.result) << c.label;
    // An accepted network must print exactly the expected text. A refused one may print more after
    // its message, so there only the start is compared.
    if (c.result == 0) {
      EXPECT_EQ(out, c.printed) << c.label;
      EXPECT_EQ(error_state.error_code, 0) << c.label;
    } else {
      EXPECT_EQ(out.find(c.printed), 0u) << c.label << "\n" << out;
      EXPECT_EQ(error_state.error_terminate, 1) << c.label;
    }
  }
}

TEST(PipeOutlets, OutletsAndSuperlinkInletsAreTied) {
  auto m = channel_with_superlinks();
  m->storm_sewer_flag = 1;
  // Superjunction 1 is a channel outlet and superjunction 2 is not. The numbers below give the
  // first link 2 and node 3; those of the second are no tie, so its entries must stay 0.
  set_superjunction_kinds(*m, {999, 0});
  m->superlink_net.junct_i = {0, 2, 1};
  m->superlink_net.junct_j = {0, 3, 1};
  // Two separate chains: link 1 runs from junction 1 to the channel outlet 2, at link 1 and node
  // 2, and link 2 runs from junction 4 to junction 3, which feeds superjunction 2. The second
  // falls from 4 to 3, which is allowed with a warning.
  set_drains(*m, {{0, 1, 1}, {999, 1, 2}, {666, 2, 0}, {0, 1, 2}}, {{1, 2}, {4, 3}});
  const std::string out = printed_by([&] {
    connect_superlink_to_channel(*m);
    EXPECT_EQ(check_drain_network(*m), 0);
  });
  ASSERT_EQ(error_state.error_code, 0) << out;
  EXPECT_EQ(m->superlink_chan_con_link, (std::vector<int32_t>{0, 2, 0}));
  EXPECT_EQ(m->superlink_chan_con_node, (std::vector<int32_t>{0, 3, 0}));
  EXPECT_EQ(m->superlink_chan_con_flow.size(), 3u);
  const drain_network_record& d = *m->drain_net;
  // These lists go by drain junction with an unused entry 0, so the outlet, junction 2, is the
  // third entry.
  EXPECT_EQ(d.chan_con_link, (std::vector<int32_t>{0, 0, 1, 0, 0}));
  EXPECT_EQ(d.chan_con_node, (std::vector<int32_t>{0, 0, 2, 0, 0}));
  // Junction 3 holds the number of the superjunction it feeds, and the others hold 0.
  EXPECT_EQ(d.superlink_junc, (std::vector<int32_t>{0, 0, 0, 2, 0}));
  EXPECT_EQ(d.drain_junc_gnum[3], 8);  // the superjunction's cell
  EXPECT_EQ(d.q_to_superlink.size(), 3u);
}

TEST(PipeOutlets, ASuperlinkOutletOffTheChannelIsNamed) {
  auto m = channel_with_superlinks();
  m->storm_sewer_flag = 1;
  // Only superjunction 2 is an outlet. It names link 2 but node 0, so the node alone is reported
  // missing and no line about the link appears.
  set_superjunction_kinds(*m, {0, 999});
  m->superlink_net.junct_i = {0, 1, 2};
  m->superlink_net.junct_j = {0, 1, 0};
  const std::string out = printed_by([&] { connect_superlink_to_channel(*m); });
  EXPECT_EQ(out,
            "Superlink outlet channel node not found, at superjunction 2\n"
            "Check your superlink input file to insure that superlink outlets\nterminate on stream arcs.\n");
  EXPECT_EQ(error_state.error_code, 4000);
}

}  // namespace
}  // namespace pluvo
