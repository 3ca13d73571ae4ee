// The channel input file and the grid-stream file read through the real project reader: the
// demo basin's network, a small network with every kind of link, and every refusal.
#include "channel/channel_input.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "channel/channel_routines.hpp"
#include "channel/cross_sections.hpp"
#include "common/pumps.hpp"
#include "common/error_state.hpp"
#include "common/process.hpp"
#include "common/time_series.hpp"
#include "run/whole_project.hpp"
#include "channel/two_link_network.hpp"
#include "channel/read_network.hpp"

namespace {

using pluvo::model_state;
using pluvo_test::read_file;
using pluvo_test::scratch_dir;
using pluvo_test::write_file;

using pluvo_test::network_read;
using pluvo_test::read_network;
using pluvo_test::read_strip_network;

const char* two_link_file = pluvo_test::two_link_chan_file();
const char* two_link_stream = pluvo_test::two_link_stream_file();

// Pins down how a card line is recognised. Leading blanks and letter case do not matter, and two
// spellings of one card, such as TRAPEZOID_ERODE_SUBSURFACE and SUBSURFACE_TRAP_ERODE, share a
// code. An empty line, a comment line and an unknown word all give 78. LINKSX is in the list
// because a word that merely begins with a known card must not count as that card.
TEST(ChannelInput, ClassifiesCardsAndCutsTheWord) {
  const std::vector<std::pair<const char*, int>> cases = {
      {"  \tTRAPEZOID_ERODE_SUBSURFACE x", 13}, {"k_river 0.1", 26}, {"Gw_Bed_Thickness 2", 27},
      {"X1 1,2", 39},  {"", 78}, {"# comment", 78}, {"LINKSX 3", 78}, {"pumpto 1 2 TS pump", 75},
      {"BACKWATER", 77}, {"SUBSURFACE_TRAP_ERODE", 13}, {"BREAKPOINT_ERODE_SUBSURFACE", 17}};
  for (const auto& [text, code] : cases) {
    // The classifier edits the line it is given, so each literal is first copied into a writable
    // buffer. strcpy checks no length: a new case must stay below 64 characters with its
    // terminator, and the longest one here has 31.
    char line[64];
    std::strcpy(line, text);
    EXPECT_EQ(pluvo::classify_chan_card(line), code) << text;
  }
  // After the call the buffer holds just the arguments: the leading blanks and the word are gone,
  // while the separator after the word, here a tab, is kept. Whoever parses the rest must
  // therefore accept a blank at its start.
  char line[] = "  LINKNODE\t2 3 0.5";
  EXPECT_EQ(pluvo::classify_chan_card(line), pluvo::chan_card_linknode);
  EXPECT_STREQ(line, "\t2 3 0.5");
}

// Reads the shared two-link network and checks the record field by field. The callback copies what
// it needs into locals while the record is at hand, and the expectations run after the read has
// returned, so a failed check can print the reader's output along with it.
TEST(ChannelInput, TwoTrapezoidLinksReadIntoTheRecord) {
  scratch_dir dir;
  std::vector<double> bel, bottom, sslope;
  std::vector<int> nx, dslink, gnum, extents;
  bool same_surface = false;
  int ndep2 = 0, up2 = 0, entries = 0;
  double inv_n2 = 0, lnx = 0, pct = 0;
  const network_read r = read_strip_network(two_link_file, two_link_stream, [&](const model_state& m) {
    // Node arrays are flat, with the link as the row and this extent as the row length: node k of
    // link l sits at l * e + k. Links and nodes count from 1, so row 0 and column 0 are unused,
    // which is why the extents exceed the counts by one.
    const int e = m.chan_node_extent;
    extents = {e, m.chan_link_extent, m.chan_slot_count, m.num_xsec_tables, int(m.og_lytpe.size())};
    same_surface = true;
    // Compares yp with bel at the computational nodes only. The comparison is exact because after
    // the read both must hold the very same number, not merely close ones.
    for (int l = 1; l <= m.nlinks; ++l)
      for (int k = 1; k <= m.nx[l]; ++k) same_surface = same_surface && m.yp[l * e + k] == m.bel[l * e + k];
    for (int k = 1; k <= 3; ++k) bel.push_back(m.bel[1 * e + k]);
    for (int k = 1; k <= 2; ++k) bel.push_back(m.bel[2 * e + k]);
    // The section values are checked at four entries of link 1 while its bed is checked at three:
    // they are stored by the file's nodes, whereas the beds have already been averaged onto the
    // computational nodes between them.
    for (int k = 1; k <= 4; ++k) bottom.push_back(m.bottom[1 * e + k]), sslope.push_back(m.sslope[1 * e + k]);
    nx = {m.nx[1], m.nx[2], m.nx1[1], m.nx1[2], m.og_nx1[1]};
    dslink = {m.dslink[1], m.dslink[2]};
    ndep2 = m.ndep[2];
    up2 = m.uslinks[2][1];
    inv_n2 = m.inv_mannings_n[2];
    lnx = m.lnx[1 * e + 1];
    entries = m.gst_max_entries;
    // Flattens the cell number of each node entry, cell by cell. A cell with two entries shows up
    // twice, so the list tests both the numbering and the count of entries per cell.
    for (int c = 1; c <= m.gst_num_cells; ++c)
      for (int k = 1; k <= m.gst_ncellsingrid[c]; ++k) gnum.push_back(m.gst_gnum[c][k]);
    pct = m.gst_pct[4][2];
  });
  EXPECT_FALSE(r.stopped) << r.out;
  // Searching for "rror" catches both "Error" and "error" without a case-blind search.
  EXPECT_EQ(r.out.find("rror"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
  // Beds averaged onto the computational nodes, midway between the file's nodes.
  const std::vector<double> expected_bel = {9.9, 9.7, 9.5, 9.3, 9.1};
  // ASSERT rather than EXPECT, because the loop below indexes the expected list by the length of
  // the list that was read.
  ASSERT_EQ(bel.size(), expected_bel.size());
  // The beds are computed averages, so they get a tolerance. Values stored as read, such as the
  // bottom widths, are compared exactly further down.
  for (size_t k = 0; k < bel.size(); ++k) EXPECT_NEAR(bel[k], expected_bel[k], 1e-12) << k;
  // No tables without break-point links; the copies as read only for networks with lakes.
  EXPECT_EQ(extents, (std::vector<int>{5, 3, 15, 0, 0}));
  EXPECT_TRUE(same_surface);
  EXPECT_EQ(bottom, std::vector<double>(4, 2.0));
  EXPECT_EQ(sslope, std::vector<double>(4, 1.5));
  // N node entries bound N - 1 segments, and each segment has one computational node: four entries
  // give 3 in link 1, and three entries give 2 in link 2.
  EXPECT_EQ(nx, (std::vector<int>{3, 2, 4, 3, 3}));
  // A downstream link of 0 marks the outlet, so link 1 flows into link 2 and link 2 ends the
  // network.
  EXPECT_EQ(dslink, (std::vector<int>{2, 0}));
  EXPECT_EQ(ndep2, 1);
  EXPECT_EQ(up2, 1);
  // The record keeps the inverse of the roughness: 20 is 1 / 0.05.
  EXPECT_DOUBLE_EQ(inv_n2, 20.0);
  EXPECT_EQ(lnx, 5.0);
  EXPECT_EQ(entries, 2);
  // Grid-stream cells 1 to 3 have one node entry each. The fourth has two, so its grid cell 6 is
  // listed twice, and the 0.5 checked next is the share of the second of them.
  EXPECT_EQ(gnum, (std::vector<int>{1, 2, 3, 6, 6}));
  EXPECT_EQ(pct, 0.5);
  const std::string block =
      "\n\nChannel input data:\n"
      "  max. number of u.s. dependencies:      1\n"
      "  number of trapezoidal links:           2\n"
      "    num w/ subsurface attribute:           0\n"
      "    num w/ erodible attribute:             0\n"
      "  number of breakpoint links:            0\n"
      "    num w/ subsurface attribute:           0\n"
      "    num w/ erodible attribute:             0\n"
      "    max number of xsec in any bp link:     0\n"
      "    max number of xsec pairs:              0\n"
      "  number of lake links:                  0\n"
      "  number of hydraulic structure links:   0\n"
      "    total no. of hydr. structure elements: 0\n"
      "  number of groundwater links:           0\n"
      "Finished reading non-orthogonal channel information from gst file.\n";
  // The whole block is searched as one string, so the order of the lines, their spacing and the
  // blank lines in front are checked together with the counts.
  EXPECT_NE(r.out.find(block), std::string::npos) << r.out;
}

// SUPER_QUIET keeps the counts and progress lines off the console; the network is read all the same.
TEST(ChannelInput, SuperQuietReadsWithoutTheCounts) {
  scratch_dir dir;
  int links = 0;
  // The card quiets the whole process; the tests after this one speak again.
  const bool quiet = pluvo::quiet_console;
  // The network is the one of the test above, and the only difference is the added card. The link
  // count shows that silence does not come from a network that was never read.
  const network_read r =
      read_strip_network(two_link_file, two_link_stream, [&](model_state& m) { links = m.nlinks; }, "SUPER_QUIET\n");
  pluvo::quiet_console = quiet;
  EXPECT_FALSE(r.stopped) << r.out;
  EXPECT_EQ(links, 2);
  EXPECT_EQ(r.out.find("Channel input data"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Finished reading"), std::string::npos) << r.out;
}

// The generator's network of the demo basin reads without a message, and every stream cell of
// its link map is one grid-stream cell feeding one computational node.
TEST(ChannelInput, DemoBasinNetworkReadsWhole) {
  // Compares two independent descriptions of the same streams: the link map, read here straight
  // from its file, and the grid-stream file as the project reader stored it. The cells must agree
  // in both directions, and so must the node entries with the computational nodes of the links.
  scratch_dir dir;
  const std::string demo = std::string(PLUVO_TEST_DATA) + "/../examples/demo/";
  std::set<int> stream_cells;     // cells of the link map
  // Kept as a list and not a set so that a cell given twice stays visible: the list would then be
  // longer than the set built from it.
  std::vector<int> gst_cells;     // cell of every grid-stream cell
  std::map<std::pair<int, int>, int> node_entries;
  // Holds a 1 for each computational node, while the map above counts the entries naming a node.
  // The two are equal only if each node is fed exactly once and no entry names a node that does
  // not exist, so one comparison finds missing, doubled and stray entries.
  std::map<std::pair<int, int>, int> computational;
  int links = 0;
  const network_read r = read_network(
      "WATERSHED_MASK " + demo + "luxa.msk\nELEVATION " + demo + "luxa.ele\nGRIDSIZE 500\nROWS 33\nCOLS 28\n"
      "OUTROW 19\nOUTCOL 27\nOUTSLOPE 0.022\nTIMESTEP 30\nTOT_TIME 60\nPRECIP_UNIF\nRAIN_INTENSITY 10\n"
      "RAIN_DURATION 30\nMANNING_N 0.05\nOVERTYPE 1\nHYD_FREQ 15\nMAP_FREQ 60\nSUMMARY d.sum\nOUTLET_HYDRO d.hyd\n"
      "CHAN_EXPLIC\nCHANNEL_INPUT " + demo + "luxa.chn\nSTREAM_CELL " + demo + "luxa.stm\n",
      [&](const model_state& m) {
        std::istringstream map(read_file(demo + "luxa.lnk"));
        std::string header;
        // The map's values start after six header lines. The loops below then rely on 33 rows of
        // 28 columns, the same numbers as the ROWS and COLS cards above.
        for (int k = 0; k < 6; ++k) std::getline(map, header);
        for (int row = 1; row <= 33; ++row)
          for (int col = 1; col <= 28; ++col) {
            // Starting from 0 means that a value that cannot be read, as in a map cut short,
            // counts as a cell without a link and not as a leftover of the cell before.
            int link = 0;
            map >> link;
            if (link > 0) stream_cells.insert(m.cell_number_grid(row, col));
          }
        links = m.nlinks;
        for (int c = 1; c <= m.gst_num_cells; ++c) {
          // The first entry is enough, since the entries of one cell repeat its cell number.
          gst_cells.push_back(m.gst_gnum[c][1]);
          for (int k = 1; k <= m.gst_ncellsingrid[c]; ++k) ++node_entries[{m.gst_link[c][k], m.gst_node[c][k]}];
        }
        for (int l = 1; l <= m.nlinks; ++l)
          for (int k = 1; k <= m.nx[l]; ++k) computational[{l, k}] = 1;
      });
  // The lists are filled only while the network is looked at, so after a stopped read the
  // comparisons below would say nothing useful; the test ends here with the reader's own message.
  ASSERT_FALSE(r.stopped) << r.out;
  EXPECT_EQ(links, 40);
  EXPECT_EQ(r.out.find("rror"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n\nChannel input data:\n  max. number of u.s. dependencies:      3\n"
                       "  number of trapezoidal links:           40\n"),
            std::string::npos)
      << r.out;
  // First, no cell is given twice, because the set is as long as the list. Next, the set equals
  // the cells of the link map, so none is missing and none is extra.
  EXPECT_EQ(std::set<int>(gst_cells.begin(), gst_cells.end()).size(), gst_cells.size());
  EXPECT_EQ(std::set<int>(gst_cells.begin(), gst_cells.end()), stream_cells);
  EXPECT_EQ(node_entries, computational);
}


// Three trapezoidal links on the strip: 1 along row 1 and 2 along row 2 join link 3 in column 3.
std::string trapezoid_link(int link, const char* mannings_n) {
  // Builds one link of 15 lines. Only node 1 has an XSEC card; nodes 2 and 3 give just their bed.
  // The roughness is passed as text so that it stands in the file exactly as written, and the
  // refusal table can find a link by it. The beds 10.2, 10.1 and 10.0 leave two computational
  // nodes, in the middle of the segments.
  return "LINK " + std::to_string(link) + "\nTRAPEZOID\nDX 10\nNODES 3\nMANNINGS_N " + mannings_n +
         "\nNODE 1\nELEV 10.2\nXSEC\nBOTTOM_WIDTH 2\nBANKFULL_DEPTH 1\nSIDE_SLOPE 1\nNODE 2\nELEV 10.1\n"
         "NODE 3\nELEV 10.0\n";
}

std::string three_link_file() {
  return "PLUVO_CHAN\nALPHA 0.5\nBETA 0.9\nTHETA 1.0\nLINKS 3\nMAXNODES 3\n"
         "CONNECT 1 3 0\nCONNECT 2 3 0\nCONNECT 3 0 2 1 2\n" +
         trapezoid_link(1, "0.04") + trapezoid_link(2, "0.045") + trapezoid_link(3, "0.035");
}

const char* three_link_stream =
    "GRIDSTREAMFILE\nSTREAMCELLS 6\n"
    "CELLIJ 1 1\nNUMNODES 1\nLINKNODE 1 1 1.0\nCELLIJ 1 2\nNUMNODES 1\nLINKNODE 1 2 1.0\n"
    "CELLIJ 2 1\nNUMNODES 1\nLINKNODE 2 1 1.0\nCELLIJ 2 2\nNUMNODES 1\nLINKNODE 2 2 1.0\n"
    "CELLIJ 1 3\nNUMNODES 1\nLINKNODE 3 1 1.0\nCELLIJ 2 3\nNUMNODES 1\nLINKNODE 3 2 1.0\n";

// Five links: a trapezoid into a lake, the lake through a structure link of six elements, and a
// subsurface break-point link, both into the trapezoidal outlet link that carries a point source.
const char* five_link_file =
    "PLUVO_CHAN\nALPHA 0.5\nBETA 0.9\nTHETA 1.0\nLINKS 5\nMAXNODES 3\n"
    "CONNECT 1 2 0\nCONNECT 2 3 1 1\nCONNECT 3 5 1 2\nCONNECT 4 5 0\nCONNECT 5 0 2 3 4\n"
    "LINK 1\nTRAPEZOID\nDX 10\nNODES 3\nMANNINGS_N 0.04\n"
    "NODE 1\nELEV 10.2\nXSEC\nBOTTOM_WIDTH 2\nBANKFULL_DEPTH 1\nSIDE_SLOPE 1\nNODE 2\nELEV 10.15\nNODE 3\nELEV 10.1\n"
    "LINK 2\nLAKE\nMINWSE 9.9\nINITWSE 10.15\nMAXWSE 11\nNUMPTS 2\n2 1 2 2\nMLAKE 0.5\nPOINTSOURCE nosuch\n"
    "LINK 3\nSTRUCTURE\nNUMSTRUCTS 6\n"
    "STRUCTTYPE WEIR\nCREST_LENGTH 2\nCREST_LOW_ELEV 10.1\nDISCHARGE_COEFF_FORWARD 0.6\nDISCHARGE_COEFF_REVERSE 0.5\n"
    "STRUCTTYPE SAG_WEIR\nCREST_LENGTH 3\nSTEEP_SLOPE -0.5\nSHALLOW_SLOPE 0.1\nCREST_LOW_LOC 1.0\n"
    "DISCHARGE_COEFF_FORWARD 0.6\n"
    "STRUCTTYPE ROUND_CULVERT\nLENGTH 12\nDIAMETER 0.8\nUPINVERT 10.0\nDOWNINVERT 9.9\nINLET_DISCH_COEFF 0.9\n"
    "REV_FLOW_DISCH_COEFF 0.8\nROUGH_COEFF 0.013\n"
    "STRUCTTYPE OVAL_CULVERT\nLENGTH 10\nWIDTH 1.2\nHEIGHT 0.7\nINLET_DISCH_COEFF 0.9\n"
    "STRUCTTYPE RECT_CULVERT\nLENGTH 8\nWIDTH 1.5\nHEIGHT 1.0\nSLOPE 0.01\nINLET_DISCH_COEFF 0.9\n"
    "STRUCTTYPE SCHEDULED_RELEASE release\n"
    "LINK 4\nBREAKPOINT_SUBSURFACE\nDX 10\nNODES 3\nMANNINGS_N 0.03\nK_RIVER 1e-6\nM_RIVER 0.5\n"
    "NODE 1\nELEV 10.5\nXSEC\nNPAIRS 3\nNUM_INTERP 10\nX1 0 10.5\nX1 1 9.5\nX1 2 10.5\nNODE 2\nELEV 10.3\n"
    "NODE 3\nELEV 10.1\n"
    "LINK 5\nTRAPEZOID\nDX 10\nNODES 3\nMANNINGS_N 0.035\n"
    "NODE 1\nELEV 10.0\nXSEC\nBOTTOM_WIDTH 3\nBANKFULL_DEPTH 1\nSIDE_SLOPE 2\nNODE 2\nELEV 9.95\nPOINTSOURCE inflow\n"
    "NODE 3\nELEV 9.9\n";

// Only links 1, 4 and 5 receive overland water. The lake link 2 and the structure link 3 have no
// entries. Each cell splits its water evenly over the two computational nodes of its link, so its
// shares add up to 1.
const char* five_link_stream =
    "GRIDSTREAMFILE\nSTREAMCELLS 3\n"
    "CELLIJ 1 1\nNUMNODES 2\nLINKNODE 1 1 0.5\nLINKNODE 1 2 0.5\n"
    "CELLIJ 1 2\nNUMNODES 2\nLINKNODE 4 1 0.5\nLINKNODE 4 2 0.5\n"
    "CELLIJ 1 3\nNUMNODES 2\nLINKNODE 5 1 0.5\nLINKNODE 5 2 0.5\n";

// Two series with a constant value each: "inflow" for the point source of link 5 and "release" for
// the scheduled release of link 3. The lake's POINTSOURCE names "nosuch", which is not among them,
// and the read is expected to go on without it.
const char* series_file =
    "PLUVO_TS\ninflow\nABSOLUTE\n2020 6 1 0 0 1.0\n2020 6 2 0 0 1.0\nEND_TS\n"
    "PLUVO_TS\nrelease\nABSOLUTE\n2020 6 1 0 0 0.5\n2020 6 2 0 0 0.5\nEND_TS\n";

// Only the channel input varies between callers; the grid, the stream file and the series stay the
// same. All the files must be written before the read, since the cards refer to them by name. A
// caller that expects a refusal can leave out the callback.
network_read read_five_link_network(const std::string& chn, const std::function<void(model_state&)>& look = nullptr) {
  pluvo_test::write_strip_grid();
  write_file("c.chn", chn);
  write_file("c.stm", five_link_stream);
  write_file("c.ts", series_file);
  // The soil's conductivity gives the lake's bed (MLAKE) its exchange.
  return read_network(pluvo_test::strip_cards() + pluvo_test::redistribution_soil("0.2") +
                          "TIME_SERIES_FILE c.ts\nCHAN_EXPLIC\nCHANNEL_INPUT c.chn\nSTREAM_CELL c.stm\n",
                      look);
}

// Replaces the one occurrence of a text. A search text that is missing or found twice fails the
// calling test, so a case cannot quietly run on an unedited file or change the wrong link after
// the network is altered. The checks are EXPECT because ASSERT may only be used in functions that
// return void.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  EXPECT_EQ(text.find(from, at + 1), std::string::npos) << "not unique: " << from;
  // When nothing was found the text goes back unchanged: string::replace at npos would throw and
  // hide the failure already recorded above.
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// One read of the five-link network covers what the trapezoid test cannot: type codes, the ranges
// that tie links to their structures and lakes, the fields that structure types share, the
// interpolated break-point table and the lake's starting state. Unless noted, the expected values
// are those of the cards.
TEST(ChannelInput, LakeStructuresBreakPointAndPointSourceReadIntoTheRecord) {
  scratch_dir dir;
  std::vector<int> ltype, ldex, range, lake_mask;
  std::vector<pluvo::hydraulic_structure> st;
  std::string release, inflow;
  bool lake_source_none = false;
  std::vector<double> krb, mrb, lake;
  std::vector<int> tables;
  int num_tables = 0, extent = 0, lakes = 0, losses = 0, cells = 0;
  double depth_one_area = 0, top_width = 0;
  bool copies = false;
  const network_read r = read_five_link_network(five_link_file, [&](const model_state& m) {
    const int e = m.chan_node_extent;
    extent = e;
    // Drops the unused entry 0 and keeps links 1 to 5, so the expected lists read in link order.
    ltype = std::vector<int>(m.ltype.begin() + 1, m.ltype.begin() + 6);
    ldex = std::vector<int>(m.ldex.begin() + 1, m.ldex.begin() + 6);
    // For structure link 3: the number of its elements, then the first and the last of them in the
    // common structure list. Behind these come the lake number of link 2 and the number of lakes.
    range = {m.struct_range[3][0], m.struct_range[3][1], m.struct_range[3][2], m.lake2link[2], m.nlakes};
    st = m.structures;
    // The series is reached through a pointer, so its name is copied here as text. The size and
    // null checks let a faulty read show up as a failed comparison below and not as a crash in the
    // callback.
    if (m.structures.size() > 6 && m.structures[6].release_series) release = m.structures[6].release_series->name;
    if (m.stream_pointsource[5 * e + 2]) inflow = m.stream_pointsource[5 * e + 2]->name;
    // An unknown point source leaves a null pointer and does not stop the read, unlike an unknown
    // series of a structure, which the refusal table expects to stop it.
    lake_source_none = m.stream_pointsource[2 * e + 1] == nullptr;
    for (int k = 1; k <= 3; ++k) krb.push_back(m.Krb[4 * e + k]), mrb.push_back(m.Mrb[4 * e + k]);
    // A node of link 5, which has no K_RIVER card: its value must be 0 and not be carried over
    // from link 4, read just before it.
    krb.push_back(m.Krb[5 * e + 1]);
    for (int k = 1; k <= 3; ++k) tables.push_back(m.table_num[4 * e + k]);
    num_tables = m.num_xsec_tables;
    // Looks up table 1 at points 10 and 5 of the NUM_INTERP 10. The section falls from 10.5 to 9.5
    // and rises again over 2 m, so point 10 is the full depth of 1 m with area 2 * 1 / 2 = 1 m2,
    // and point 5 is half the depth, where the V is 1 m wide.
    depth_one_area = m.xarea[pluvo::xsec_key(m, 1, 10)];
    top_width = m.xtw[pluvo::xsec_key(m, 1, 5)];
    lake = {m.lakes.lake_elev[1], m.lakes.lake_volume[1], m.lakes.prevlake_volume[1], m.lakes.lake_volume_last_chan[1], m.lakes.lake_area[1],
            m.Mlake[1]};
    lakes = m.lakes_on;
    losses = m.lake_losses_on;
    cells = m.lake_cells[1];
    lake_mask = std::vector<int>(m.lake_mask.begin() + 1, m.lake_mask.end());
    // A network with a lake keeps copies of its link count, link types and node counts as read,
    // and straight after the read they must still equal the working values. The two-link network
    // has no lake, and there the copy of the types is empty.
    copies = m.og_nlinks == 5 && m.og_lytpe == m.ltype && m.og_nx1 == m.nx;
  });
  ASSERT_FALSE(r.stopped) << r.out;
  EXPECT_EQ(r.out.find("rror"), std::string::npos) << r.out;
  // TRAPEZOID is 4, LAKE 32, STRUCTURE 64 and BREAKPOINT_SUBSURFACE 9. The erodible form of the
  // last one gives 11 in a later test.
  EXPECT_EQ(ltype, (std::vector<int>{4, 32, 64, 9, 4}));
  // The lake link 2 holds 1, the number of its lake, while the other links hold their own link
  // number.
  EXPECT_EQ(ldex, (std::vector<int>{1, 1, 3, 4, 5}));
  EXPECT_EQ(range, (std::vector<int>{6, 1, 6, 1, 1}));
  // Six elements and the unused entry 0. The checks below index up to 6, hence the ASSERT.
  ASSERT_EQ(st.size(), 7u);
  // Structure types share their fields. For a weir, length holds the CREST_LENGTH, upinvert the
  // CREST_LOW_ELEV, and the inlet and reverse coefficients the forward and reverse discharge
  // coefficients.
  EXPECT_EQ(st[1].structtype, 1);
  EXPECT_EQ(st[1].length, 2.0);
  EXPECT_EQ(st[1].upinvert, 10.1);
  EXPECT_EQ(st[1].inlet_disch_coeff, 0.6);
  EXPECT_EQ(st[1].rev_flow_disch_coeff, 0.5);
  // For a sag weir, size1 and size2 are slopes: the steep one is negative and the shallow one
  // positive, so the crest has a low point between them.
  EXPECT_EQ(st[2].structtype, 2);
  EXPECT_EQ(st[2].size1, -0.5);
  EXPECT_EQ(st[2].size2, 0.1);
  EXPECT_EQ(st[2].crest_low_loc, 1.0);
  // For a round culvert, size1 is the DIAMETER. The fields mean something else than for the weirs
  // above, so code that reads them must look at structtype first.
  EXPECT_EQ(st[3].structtype, 3);
  EXPECT_EQ(st[3].length, 12.0);
  EXPECT_EQ(st[3].size1, 0.8);
  EXPECT_EQ(st[3].downinvert, 9.9);
  EXPECT_EQ(st[3].rough_coeff, 0.013);
  // For an oval culvert, size2 is the HEIGHT, the second of its two dimensions.
  EXPECT_EQ(st[4].structtype, 4);
  EXPECT_EQ(st[4].size2, 0.7);
  EXPECT_EQ(st[5].structtype, 5);
  EXPECT_EQ(st[5].slope, 0.01);
  // The scheduled release has type 7, its place in the list of names that the refusal of an
  // unknown structure prints; RATING_CURVE stands sixth and is not used in this network.
  EXPECT_EQ(st[6].structtype, 7);
  EXPECT_EQ(release, "release");
  EXPECT_EQ(inflow, "inflow");
  EXPECT_TRUE(lake_source_none);
  EXPECT_EQ(krb, (std::vector<double>{1e-6, 1e-6, 1e-6, 0.0}));
  EXPECT_EQ(mrb, (std::vector<double>{0.5, 0.5, 0.5}));
  // One section: every node shares table 1; a V of width 2 at depth 1 holds 1 m2.
  EXPECT_EQ(tables, (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(num_tables, extent);
  EXPECT_NEAR(depth_one_area, 1.0, 1e-12);
  EXPECT_NEAR(top_width, 1.0, 1e-12);
  // The lake starts at its INITWSE over the one search cell below it, (2, 2) of 10.1 m.
  ASSERT_EQ(lake.size(), 6u);
  EXPECT_EQ(lake[0], 10.15);
  // Depth times area: the level 10.15 stands 0.05 m above the cell's 10.1, over a cell of 100 m2,
  // which is 5 m3. Both "previous" volumes must start equal to it, so that the first step sees no
  // change that never took place.
  EXPECT_NEAR(lake[1], 0.05 * 100.0, 1e-9);
  EXPECT_EQ(lake[2], lake[1]);
  EXPECT_EQ(lake[3], lake[1]);
  EXPECT_EQ(lake[4], 100.0);
  EXPECT_EQ(lake[5], 0.5);
  EXPECT_EQ(lakes, 1);
  EXPECT_EQ(losses, 1);
  EXPECT_EQ(cells, 1);
  // Cells are numbered along the rows, so (2, 2) on a grid three columns wide is cell 5, the fifth
  // entry once the unused entry 0 is dropped. The other search cell, (2, 1), stays out.
  EXPECT_EQ(lake_mask, (std::vector<int>{0, 0, 0, 0, 1, 0}));
  EXPECT_TRUE(copies);
  const std::string block =
      "\n\nChannel input data:\n"
      "  max. number of u.s. dependencies:      2\n"
      "  number of trapezoidal links:           2\n"
      "    num w/ subsurface attribute:           0\n"
      "    num w/ erodible attribute:             0\n"
      "  number of breakpoint links:            1\n"
      "    num w/ subsurface attribute:           1\n"
      "    num w/ erodible attribute:             0\n"
      "    max number of xsec in any bp link:     1\n"
      "    max number of xsec pairs:              3\n"
      "  number of lake links:                  1\n"
      "  number of hydraulic structure links:   1\n"
      "    total no. of hydr. structure elements: 6\n"
      "  number of groundwater links:           1\n"
      "Reading and interpolating break-point cross-sections .\n"
      "Finished reading non-orthogonal channel information from gst file.\n"
      "Minimum Water Surface Elevation Lake #1: 9.90\n"
      "Initial Water Surface Elevation Lake #1: 10.15\n"
      "Maximum Water Surface Elevation Lake #1: 11.00\n"
      "number of coords for lake #1's search order: 2\n"
      "Simulating Lake Losses for Lake #1, Bed Thickness: 0.5 m\n";
  EXPECT_NE(r.out.find(block), std::string::npos) << r.out;
}

// A lake with a rating table starts from the table; a static one takes all its search cells.
TEST(ChannelInput, RatedLakesStartFromTheirTable) {
  scratch_dir dir;
  std::vector<double> lake;
  int cells = 0;
  // The rating rows give level, volume and area. Leaving out MLAKE also takes away the lake's bed,
  // so no losses may be announced.
  const std::string chn = replaced(five_link_file, "MLAKE 0.5\n", "STATIC\nNUMRATE 2\n10.0 0 0\n10.5 100 200\n");
  const network_read r = read_five_link_network(chn, [&](const model_state& m) {
    lake = {m.lakes.lake_volume[1], m.lakes.lake_area[1], m.lakes.prevlake_volume[1], m.lakes.lake_volume_last_chan[1]};
    cells = m.lake_cells[1];
  });
  ASSERT_FALSE(r.stopped) << r.out;
  ASSERT_EQ(lake.size(), 4u);
  // The level 10.15 lies 0.15 / 0.5 = 0.3 of the way from the first row to the second, so the
  // volume is 0.3 * 100 = 30 and the area 0.3 * 200 = 60.
  EXPECT_NEAR(lake[0], 30.0, 1e-12);
  EXPECT_NEAR(lake[1], 60.0, 1e-12);
  EXPECT_EQ(lake[2], lake[0]);
  EXPECT_EQ(lake[3], lake[0]);
  // Both cells on the NUMPTS list belong to a static lake, whatever their elevation; the lake
  // without STATIC in the test above took only the one below its level.
  EXPECT_EQ(cells, 2);
  EXPECT_EQ(r.out.find("Simulating Lake Losses"), std::string::npos);

  // Below every search cell: one cell and no water, with the four lines of advice.
  const network_read low = read_five_link_network(replaced(replaced(five_link_file, "MLAKE 0.5\n", ""), "INITWSE 10.15", "INITWSE 9.95"),
                                                   [&](const model_state& m) {
                                                     lake = {m.lakes.lake_volume[1], m.lakes.lake_area[1]};
                                                     cells = m.lake_cells[1];
                                                   });
  ASSERT_FALSE(low.stopped) << low.out;
  EXPECT_EQ(lake, (std::vector<double>{0.0, 100.0}));
  EXPECT_EQ(cells, 1);
  EXPECT_NE(low.out.find("The initial water surface elevation specified for lake 1 is below all overland cell "
                         "elevations in the lake \nConsider raising you initial lake elevation to inundate at "
                         "least one overland cell in the lake \nPLUVO will proceed with your specified initial "
                         "water surface elevation assuming one overland cell is inundated \nExpect problems if "
                         "you choose to proceed in this manner \n"),
            std::string::npos)
      << low.out;
}

// An erodible break-point link gives each node its own polyline and table; a second reading of
// the record gives the same network.
TEST(ChannelInput, ErodibleBreakPointNodesOwnTheirTables) {
  scratch_dir dir;
  std::vector<int> tables, counts;
  std::vector<double> polyline;
  const std::string chn = replaced(five_link_file, "BREAKPOINT_SUBSURFACE\n", "BREAKPOINT_SUBSURFACE_ERODE\n");
  const network_read r = read_five_link_network(chn, [&](model_state& m) {
    // Reads the channel input once more into the record that is already filled. The reader has to
    // start its counts and tables afresh: if the second pass were added to the first, the six
    // structures and the one lake checked below would be doubled.
    pluvo::read_chan_input(m);
    const int e = m.chan_node_extent;
    for (int k = 1; k <= 3; ++k) tables.push_back(m.table_num[4 * e + k]);
    counts = {m.bplink[4], m.num_erodible_bp_links, m.num_structures, m.nlakes, m.ltype[4]};
    // Start of the section at node 2 of link 4 in a flat array ordered by break-point link, node
    // and pair. Pairs count from 1, so the row length is max_npairs + 1, here 4 for three pairs.
    // The cast comes before the multiplication so that the whole product is formed in size_t and
    // not in int.
    const size_t base = (static_cast<size_t>(m.bplink[4]) * e + 2) * (m.max_npairs + 1);
    polyline = {m.xbp_lnn[base + 1], m.ybp_lnn[base + 1], m.xbp_lnn[base + 3], m.ybp_lnn[base + 3]};
  });
  ASSERT_FALSE(r.stopped) << r.out;
  // One table per node, where the plain link of the same cards shares table 1 among all three.
  EXPECT_EQ(tables, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(counts, (std::vector<int>{1, 1, 6, 1, 11}));
  // The first and third pairs as station and elevation. The XSEC cards stand at node 1 only, yet
  // node 2 has its own copy of them, with their elevations of 10.5 unchanged although its ELEV
  // card says 10.3.
  EXPECT_EQ(polyline, (std::vector<double>{0.0, 10.5, 2.0, 10.5}));
}

// Twenty-one links into one: read whole, with the warning that stops the run after the set-up.
TEST(ChannelInput, ManyUpstreamLinksWarnAndStopAfterTheSetUp) {
  // The network is valid in itself, so the only thing to complain about is the number of upstream
  // links. Unlike a refusal, this warning lets the reading finish, and the run stops afterwards.
  scratch_dir dir;
  std::string chn = "PLUVO_CHAN\nALPHA 0.5\nBETA 0.9\nTHETA 1.0\nLINKS 22\nMAXNODES 3\n";
  std::string upstream;
  for (int l = 1; l <= 21; ++l) {
    // Both ends of a connection must agree: each link sent into 22 also goes onto the upstream
    // list of link 22's own card, because a link missing from that list is refused.
    chn += "CONNECT " + std::to_string(l) + " 22 0\n";
    upstream += " " + std::to_string(l);
  }
  chn += "CONNECT 22 0 21" + upstream + "\n";
  for (int l = 1; l <= 22; ++l) chn += trapezoid_link(l, "0.04");
  // The stream file of the three-link network also fits here, because links 1 to 3 exist and have
  // two computational nodes each.
  const network_read r = read_strip_network(chn, three_link_stream);
  EXPECT_TRUE(r.stopped);
  EXPECT_NE(r.out.find("  max. number of u.s. dependencies:      21\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Warning:  Maximum number of upstream dependencies is very high\n"
                       "in the read_chan_input subroutine was equal to 21, which is, frankly, a\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Finished reading non-orthogonal channel information from gst file.\n"), std::string::npos);
  EXPECT_EQ(r.out.find("Program termanated"), std::string::npos) << r.out;
}

// One row is one edit of a valid file and the reply expected from the reader. The edit replaces a
// single piece of text, so a row tests one cause while the rest of the input stays valid.
struct refusal_case {
  const char* name;
  char file;  // 'c' channel input, 's' grid-stream, '5' the five-link channel input
  // Must occur exactly once in the chosen file, or the replacement itself fails the test. This is
  // why many rows carry neighbouring lines along: "SIDE_SLOPE 1" alone, for instance, would not
  // tell which link is meant.
  const char* from;
  const char* to;
  const char* message;
  // Picks the general error text expected after the specific message. The row with a value too
  // many in the NUMPTS list uses 4000.
  int code;  // 200, a structure-series code, or 301 for the one warning
};

const refusal_case refusal_cases[] = {
    {"header cut short", 'c', "LINKS 3\nMAXNODES 3\nCONNECT", "\nCONNECT",
     "Premature end-of-file in the channel input file.\n"
     "The channel input file does not contain all the required parameter cards.\n"
     "These include: ALPHA, BETA, THETA, DX, LINKS, and MAXNODES.\n"
     "Repair your channel input file and try again.  These cards must appear at\n"
     "The beginning of the file before and COORD or LINK cards.\n"
     "Program terminated in read_chan_input.\n",
     200},
    {"header card repeated", 'c', "MAXNODES 3\n", "LINKS 3\nMAXNODES 3\n",
     "Error in the channel input file c.chn: the header card LINKS is given more than once (ALPHA, BETA, THETA, "
     "LINKS and MAXNODES are each given once).\n",
     200},
    {"header card repeated later", 'c', "LINK 2\n", "THETA 0.5\nLINK 2\n",
     "Error in the channel input file c.chn: the header card THETA is given more than once (ALPHA, BETA, THETA, "
     "LINKS and MAXNODES are each given once).\n",
     200},
    {"no roughness", 'c', "MANNINGS_N 0.045", "MANNINGS_N 0",
     "Error encountered when reading the channel input file, link 2:\n    Manning's Roughness is 0.000\n", 200},
    {"roughness missing", 'c', "MANNINGS_N 0.035\n", "",
     "Error encountered when reading the channel input file, link 3:\n    Manning's Roughness is 0.000\n"
     "    link 3 has no MANNINGS_N card in the channel input file c.chn.\n",
     200},
    // The two lines as they always were, then what was read: "0.000" does not describe -0.035.
    {"roughness negative", 'c', "MANNINGS_N 0.045", "MANNINGS_N -0.035",
     "Error encountered when reading the channel input file, link 2:\n    Manning's Roughness is 0.000\n"
     "    MANNINGS_N -0.035 on line 29 of the channel input file c.chn; the roughness must be 1e-08 or more.\n",
     200},
    {"CONNECT missing", 'c', "CONNECT 2 3 0\n", "",
     "Your channel input file contains 3 links, and 2 CONNECT cards\n"
     "These two numbers must be equal.  Therefore, you have a major \n"
     "problem with your channel input file.  PLUVO cannot proceed.\nprogram terminated.\n",
     200},
    {"trapezoid without XSEC", 'c', "LINK 3\nTRAPEZOID\nDX 10\nNODES 3\nMANNINGS_N 0.035\nNODE 1\nELEV 10.2\nXSEC\n",
     "LINK 3\nTRAPEZOID\nDX 10\nNODES 3\nMANNINGS_N 0.035\nNODE 1\nELEV 10.2\n",
     "Error: Cross section parameters not found for link 3.\n", 200},
    {"one end node", 'c', "NODES 3\nMANNINGS_N 0.035", "NODES 1\nMANNINGS_N 0.035",
     "Error in the channel input file c.chn: NODES 1 of link 3 is below 2; a trapezoidal or break-point link needs "
     "two end nodes for its one computational node.\n",
     200},
    {"two end nodes warn", 'c',
     "NODES 3\nMANNINGS_N 0.035\nNODE 1\nELEV 10.2\nXSEC\nBOTTOM_WIDTH 2\nBANKFULL_DEPTH 1\nSIDE_SLOPE 1\nNODE 2\n"
     "ELEV 10.1\nNODE 3\nELEV 10.0\n",
     "NODES 2\nMANNINGS_N 0.035\nNODE 1\nELEV 10.2\nXSEC\nBOTTOM_WIDTH 2\nBANKFULL_DEPTH 1\nSIDE_SLOPE 1\nNODE 2\n"
     "ELEV 10.1\n",
     "\nWARNING: When reading the channel input file, link 3:\n"
     "    The number of channel defining end nodes in the link is less than 3 \n"
     "    Which results only 1 computational node in this link.\n"
     "    Consider increasing the number of end nodes to at least 3 \n\tor removing this link \n",
     301},
    {"LINK above LINKS", 'c', "LINK 3\n", "LINK 4\n",
     "Error in the channel input file c.chn: LINK 4 is outside the links 1..3 (LINKS).\n", 200},
    {"NODE above MAXNODES", 'c', "NODE 3\nELEV 10.0\nLINK 2", "NODE 4\nELEV 10.0\nLINK 2",
     "Error in the channel input file c.chn: NODE 4 of link 1 is outside the nodes 1..3 (MAXNODES).\n", 200},
    {"NODES above MAXNODES", 'c', "NODES 3\nMANNINGS_N 0.035", "NODES 4\nMANNINGS_N 0.035",
     "Error in the channel input file c.chn: NODES 4 of link 3 is outside 0..3 (MAXNODES).\n", 200},
    {"no type card", 'c', "LINK 3\nTRAPEZOID\n", "LINK 3\n",
     "Error in the channel input file c.chn: link 3 has no type card (TRAPEZOID, BREAKPOINT, LAKE or STRUCTURE and "
     "their variants).\n",
     200},
    {"side slope negative", '5', "SIDE_SLOPE 1\nNODE 2\nELEV 10.15", "SIDE_SLOPE -0.5\nNODE 2\nELEV 10.15",
     "Error in the channel input file c.chn: SIDE_SLOPE -0.5 at node 1 of link 1; the side slope (horizontal over "
     "vertical) must be from 0 to 1e+06.\n",
     200},
    {"side slope not a number", '5', "SIDE_SLOPE 1\nNODE 2\nELEV 10.15", "SIDE_SLOPE nan\nNODE 2\nELEV 10.15",
     "Error in the channel input file c.chn: SIDE_SLOPE nan at node 1 of link 1; the side slope (horizontal over "
     "vertical) must be from 0 to 1e+06.\n",
     200},
    {"no node spacing", 'c', "DX 10\nNODES 3\nMANNINGS_N 0.035", "DX 0\nNODES 3\nMANNINGS_N 0.035",
     "Error in the channel input file c.chn: DX 0 of link 3 is not above 0.\n", 200},
    {"more upstream links than links", 'c', "CONNECT 3 0 2 1 2", "CONNECT 3 0 4 1 2",
     "Error in the channel input file c.chn: CONNECT card 3 lists 4 upstream links, outside 0..3 (LINKS).\n", 200},
    {"upstream list short", 'c', "CONNECT 3 0 2 1 2", "CONNECT 3 0 3 1 2",
     "Error in the channel input file c.chn: CONNECT 3 announces 3 upstream links but gives 2.\n", 200},
    {"downstream link outside", 'c', "CONNECT 1 3 0", "CONNECT 1 4 0",
     "Error in the channel input file c.chn: CONNECT 1 names downstream link 4, outside 0..3 (LINKS) or the link "
     "itself.\n",
     200},
    {"upstream link outside", 'c', "CONNECT 3 0 2 1 2", "CONNECT 3 0 2 1 7",
     "Error in the channel input file c.chn: CONNECT 3 names upstream link 7, outside 1..3 (LINKS).\n", 200},
    {"CONNECT link outside", 'c', "CONNECT 2 3 0", "CONNECT 5 3 0",
     "Error in the channel input file c.chn: CONNECT 5 is outside the links 1..3 (LINKS).\n", 200},
    {"CONNECT twice", 'c', "CONNECT 2 3 0", "CONNECT 1 3 0",
     "Error in the channel input file c.chn: CONNECT 1 is given more than once.\n", 200},
    {"not listed downstream", 'c', "CONNECT 3 0 2 1 2", "CONNECT 3 0 1 1",
     "Error in the channel input file c.chn: CONNECT 2 sends link 2 into link 3, whose CONNECT card does not list "
     "it upstream.\n",
     200},
    {"listed but flowing elsewhere", 'c', "CONNECT 2 3 0", "CONNECT 2 3 1 1",
     "Error in the channel input file c.chn: CONNECT 2 lists link 1 upstream, but CONNECT 1 sends it into link "
     "3.\n",
     200},
    {"channel link ends early", 'c', "CONNECT 1 3 0\nCONNECT 2 3 0\nCONNECT 3 0 2 1 2",
     "CONNECT 1 0 0\nCONNECT 2 3 0\nCONNECT 3 0 1 2",
     "Error in the channel input file c.chn: CONNECT 1 gives channel link 1 no downstream link; only link 3 "
     "(LINKS) may end the network.\n",
     200},
    {"outlet not a channel", 'c', "LINK 3\nTRAPEZOID\n", "LINK 3\nSTRUCTURE\nNUMSTRUCTS 1\nSTRUCTTYPE WEIR\nCREST_LENGTH 2\n",
     "Error in the channel input file c.chn: the outlet link 3 (LINKS) is not a trapezoidal or break-point link.\n",
     200},
    {"LINKNODE share below 0", 's', "LINKNODE 3 2 1.0", "LINKNODE 3 2 -1.0",
     "Error in the grid-stream file c.stm, line 20: LINKNODE 3 2 gives node 2 of link 3 the share -1 of the cell's "
     "water, below 0.\n",
     200},
    {"second line not STREAMCELLS", 's', "STREAMCELLS 6", "CELLS 6",
     "The second card in the grid-stream file must be STREAMCELLS\nFile format error, program terminating.\n", 200},
    // The strip's mask is the whole grid: a cell beyond it is outside the grid, not only the mask.
    {"CELLIJ outside the grid", 's', "CELLIJ 2 3", "CELLIJ 3 3",
     "Error in the grid-stream file c.stm, line 18: CELLIJ 3 3 is outside the grid of 2 rows and 3 columns.\n", 200},
    {"CELLIJ given twice", 's', "CELLIJ 2 3", "CELLIJ 1 3",
     "Error in the grid-stream file c.stm, line 18: CELLIJ 1 3 gives again the cell that line 15 gives; each stream "
     "cell is given once, with all of its node entries.\n",
     200},
    {"LINKNODE share above 1", 's', "LINKNODE 3 2 1.0", "LINKNODE 3 2 5.0",
     "Error in the grid-stream file c.stm, line 20: LINKNODE 3 2 gives node 2 of link 3 the share 5 of the cell's "
     "water, above 1.\n",
     200},
    {"every share of a cell 0", 's', "LINKNODE 3 2 1.0", "LINKNODE 3 2 0",
     "Error in the grid-stream file c.stm, line 18: every LINKNODE of CELLIJ 2 3 gives its node the share 0, so none "
     "of the cell's water would reach the stream; give the cell's node entries their shares, or leave the cell "
     "out.\n",
     200},
    {"more CELLIJ than STREAMCELLS", 's', "STREAMCELLS 6", "STREAMCELLS 5",
     "Error in the grid-stream file c.stm: CELLIJ card 6 is beyond STREAMCELLS 5.\n", 200},
    {"STREAMCELLS above the cells", 's', "STREAMCELLS 6", "STREAMCELLS 7",
     "Error in the grid-stream file c.stm: STREAMCELLS 7 is above the 6 cells of the watershed.\n", 200},
    {"LINKNODE link outside", 's', "LINKNODE 3 2", "LINKNODE 4 2",
     "Error in the grid-stream file c.stm: LINKNODE link 4 is outside the links 1..3 (LINKS).\n", 200},
    {"LINKNODE node outside", 's', "LINKNODE 3 2", "LINKNODE 3 4",
     "Error in the grid-stream file c.stm: LINKNODE node 4 of link 3 is outside the nodes 1..3 (MAXNODES).\n", 200},
    // The last node entry ends the last segment: its water would reach no computational node.
    {"LINKNODE at the last node entry", 's', "LINKNODE 3 2", "LINKNODE 3 3",
     "Error in the grid-stream file c.stm, line 20: LINKNODE names node 3 of link 3, which has 3 node entries in "
     "the channel input file and so 2 computational nodes (1..2).\n",
     200},
    {"more LINKNODE than NUMNODES", 's', "LINKNODE 3 2 1.0\n", "LINKNODE 3 2 1.0\nLINKNODE 3 1 0.0\n",
     "Error in the grid-stream file c.stm: CELLIJ 2 3 has 2 LINKNODE cards for its NUMNODES 1.\n", 200},
    {"fewer LINKNODE than NUMNODES", 's', "NUMNODES 1\nLINKNODE 3 2", "NUMNODES 2\nLINKNODE 3 2",
     "Error in the grid-stream file c.stm: CELLIJ 2 3 has 1 LINKNODE cards for its NUMNODES 2.\n", 200},
    // The five-link network: break-point sections, structures and the lake.
    {"fewer than three pairs", '5', "NPAIRS 3", "NPAIRS 2",
     "Error encountered when reading the channel input file, link 4:\n"
     " Number of break point cross section pairs is less than 3\n",
     200},
    {"no NUM_INTERP", '5', "NUM_INTERP 10\n", "",
     "Error: the number of interpolation points has not been specifiedfor any table. Each break-point "
     "cross-section table should have a NUM_INTERP ### card below the NPAIRS card\n",
     200},
    {"too many X1 cards", '5', "X1 2 10.5\n", "X1 2 10.5\nX1 3 11\n",
     "\n\nError: There are more X1 cards than the NPAIRS card specifies \nfor table 1 in link 4.\n", 200},
    {"too few X1 cards", '5', "X1 2 10.5\n", "",
     "\n\nError: There are fewer X1 cards than the NPAIRS card specifies \nfor table 1 in link 4.\n", 200},
    {"NUMSTRUCTS sum", '5', "NUMSTRUCTS 6", "NUMSTRUCTS 5",
     "\nThe sum of NUMSTRUCTS arguments is 5, while the total number\n"
     "of hydraulic structure element cards (e.g. WEIR, ROUND_CULVERT,\n"
     "etc.) is 6.  This inconstency is intolerable.  Check your channel\ninput file.  Program terminated.\n",
     200},
    {"unknown structure", '5', "STRUCTTYPE OVAL_CULVERT", "STRUCTTYPE GATE",
     "Error in the channel input file c.chn: STRUCTTYPE GATE of link 3 is none of WEIR, SAG_WEIR, ROUND_CULVERT, "
     "OVAL_CULVERT, RECT_CULVERT, RATING_CURVE, SCHEDULED_RELEASE, RULE_CURVE.\n",
     200},
    {"weir without crest", '5', "CREST_LENGTH 2", "CREST_LENGTH 0",
     "Error in the channel input file c.chn: link 3, structure element 1: CREST_LENGTH is 0.\n", 200},
    {"sag weir of one slope", '5', "SHALLOW_SLOPE 0.1", "SHALLOW_SLOPE -0.5",
     "Error in the channel input file c.chn: link 3, structure element 2: the sag weir's SHALLOW_SLOPE (-0.5) is "
     "not above its STEEP_SLOPE (-0.5).\n",
     200},
    {"sag weir without a low point", '5', "STEEP_SLOPE -0.5", "STEEP_SLOPE 0.5",
     "Error in the channel input file c.chn: link 3, structure element 2: the sag weir's SHALLOW_SLOPE (0.1) is "
     "not above its STEEP_SLOPE (0.5).\n",
     200},
    {"round culvert without diameter", '5', "DIAMETER 0.8", "DIAMETER 0",
     "Error in the channel input file c.chn: link 3, structure element 3: DIAMETER is 0.\n", 200},
    {"box culvert without width", '5', "WIDTH 1.5", "WIDTH 0",
     "Error in the channel input file c.chn: link 3, structure element 5: WIDTH is 0.\n", 200},
    // A size below 0 or not finite is no structure either: a culvert of diameter -1 passes nothing.
    {"round culvert of diameter -1", '5', "DIAMETER 0.8", "DIAMETER -1",
     "Error in the channel input file c.chn: link 3, structure element 3: DIAMETER is -1; it must be a number of m "
     "above 0.\n",
     200},
    {"round culvert of diameter nan", '5', "DIAMETER 0.8", "DIAMETER nan",
     "Error in the channel input file c.chn: link 3, structure element 3: DIAMETER is nan; it must be a number of m "
     "above 0.\n",
     200},
    {"round culvert of diameter inf", '5', "DIAMETER 0.8", "DIAMETER inf",
     "Error in the channel input file c.chn: link 3, structure element 3: DIAMETER is inf; it must be a number of m "
     "above 0.\n",
     200},
    {"oval culvert of height -1", '5', "HEIGHT 0.7", "HEIGHT -1",
     "Error in the channel input file c.chn: link 3, structure element 4: HEIGHT is -1; it must be a number of m "
     "above 0.\n",
     200},
    {"box culvert of width -inf", '5', "WIDTH 1.5", "WIDTH -inf",
     "Error in the channel input file c.chn: link 3, structure element 5: WIDTH is -inf; it must be a number of m "
     "above 0.\n",
     200},
    {"weir of crest length -0.5", '5', "CREST_LENGTH 2", "CREST_LENGTH -0.5",
     "Error in the channel input file c.chn: link 3, structure element 1: CREST_LENGTH is -0.5; it must be a number "
     "of m above 0.\n",
     200},
    {"weir of crest length inf", '5', "CREST_LENGTH 2", "CREST_LENGTH inf",
     "Error in the channel input file c.chn: link 3, structure element 1: CREST_LENGTH is inf; it must be a number "
     "of m above 0.\n",
     200},
    {"sag weir without its coefficient", '5', "CREST_LOW_LOC 1.0\nDISCHARGE_COEFF_FORWARD 0.6\n", "CREST_LOW_LOC 1.0\n",
     "Error in the channel input file c.chn: link 3, structure element 2 (SAG_WEIR) needs DISCHARGE_COEFF_FORWARD (or "
     "INLET_DISCH_COEFF), the discharge coefficient of its forward flow, above 0; it has 0 (a card left out gives "
     "0).\n",
     200},
    {"box culvert of a negative length", '5', "LENGTH 8\n", "LENGTH -8\n",
     "Error in the channel input file c.chn: link 3, structure element 5 (RECT_CULVERT) needs LENGTH, the length of "
     "its barrel in m, above 0; it has -8 (a card left out gives 0).\n",
     200},
    {"structure card outside a structure link", '5', "LINK 4\nBREAKPOINT_SUBSURFACE\n",
     "LINK 4\nBREAKPOINT_SUBSURFACE\nNUMSTRUCTS 0\n",
     "Error in the channel input file c.chn: NUMSTRUCTS in link 4, which is not a STRUCTURE link (or beyond its "
     "NUMSTRUCTS count).\n",
     200},
    {"lake into a channel link", '5', "CONNECT 2 3 1 1\nCONNECT 3 5 1 2\nCONNECT 4 5 0\nCONNECT 5 0 2 3 4",
     "CONNECT 2 5 1 1\nCONNECT 3 5 0\nCONNECT 4 5 0\nCONNECT 5 0 3 2 3 4",
     "Error in the channel input file c.chn: lake link 2 drains into channel link 5; a lake drains only through a "
     "structure link.\n",
     200},
    {"lake cell outside the mask", '5', "2 1 2 2\n", "2 1 3 2\n",
     "Error in the channel input file c.chn: NUMPTS cell 2 of lake 1, row 3 column 2, is outside the watershed "
     "mask.\n",
     200},
    // A structure passes its water into the one link below it, from the one link above it.
    {"structure without a downstream link", '5', "CONNECT 3 5 1 2\nCONNECT 4 5 0\nCONNECT 5 0 2 3 4",
     "CONNECT 3 0 1 2\nCONNECT 4 5 0\nCONNECT 5 0 1 4",
     "Error in the channel input file c.chn: CONNECT 3 gives structure link 3 no downstream link; only link 5 "
     "(LINKS) may end the network.\n",
     200},
    {"structure with two upstream links", '5', "CONNECT 3 5 1 2\nCONNECT 4 5 0\nCONNECT 5 0 2 3 4",
     "CONNECT 3 5 2 2 4\nCONNECT 4 3 0\nCONNECT 5 0 1 3",
     "Error in the channel input file c.chn: CONNECT 3 lists 2 upstream links for structure link 3; a structure "
     "takes the water of one link (join the links above it in a channel link first).\n",
     200},
    {"X1 station going back", '5', "X1 2 10.5\n", "X1 0.5 10.5\n",
     "\nError in the channel input file c.chn, line 84: X1 pair 3 of table 1 in link 4 has station 0.5, below the "
     "station 1 of pair 2; the stations (x) of a section must not decrease.\n",
     200},
    // A node's bed comes from its ELEV card only: one left out would be a bed of 0 m.
    {"node without ELEV", '5', "NODE 2\nELEV 9.95\n", "NODE 2\n",
     "Error in the channel input file c.chn: node 2 of link 5 has no ELEV card; its bed elevation would be taken as "
     "0 m.\n",
     200},
    {"NODES above the NODE cards", '5', "NODE 3\nELEV 9.9\n", "",
     "Error in the channel input file c.chn: link 5 has NODES 3 but no NODE 3 card; each of its nodes 1..3 needs a "
     "NODE card with its ELEV.\n",
     200},
    // A node added without raising NODES would be lost.
    {"NODE cards beyond NODES", '5', "NODES 3\nMANNINGS_N 0.035", "NODES 2\nMANNINGS_N 0.035",
     "Error in the channel input file c.chn: link 5 has NODES 2 but a NODE 3 card; its nodes are 1..2, so node 3 "
     "would be lost (raise NODES, or remove the node).\n",
     200},
    // A node pasted twice, a link's block pasted without its new number, a link given two types:
    // the later cards would overwrite the earlier ones.
    {"NODE twice", 'c', "NODE 3\nELEV 10.0\nLINK 2", "NODE 2\nELEV 10.0\nLINK 2",
     "Error in the channel input file c.chn: NODE 2 of link 1 is given more than once (lines 21 and 23).\n", 200},
    {"LINK twice", 'c', "LINK 3\n", "LINK 2\n",
     "Error in the channel input file c.chn: LINK 2 is given more than once (lines 25 and 40).\n", 200},
    {"two type cards", '5', "LINK 2\nLAKE\n", "LINK 2\nLAKE\nLAKE\n",
     "Error in the channel input file c.chn: link 2 is given more than one type card (lines 28 and 29); a link has "
     "one (TRAPEZOID, BREAKPOINT, LAKE or STRUCTURE and their variants).\n",
     200},
    // A rating row or a lake cell added without raising the count would be passed over.
    {"rating row beyond NUMRATE", '5', "MLAKE 0.5\n", "STATIC\nNUMRATE 2\n10.0 0 0\n10.5 100 200\n11 150 250\n",
     "Error in the channel input file c.chn, line 38: a line of numbers after the rows of NUMRATE 2 (line 35); no "
     "reader reads it (raise the count, or remove the line).\n",
     200},
    {"lake cell beyond NUMPTS", '5', "2 1 2 2\n", "2 1 2 2 1 3\n",
     "Error: Line 33 of the channel input file c.chn holds \"1\" after the 4 values of row 1 of card NUMPTS, which "
     "takes no more; no reader reads it (remove it).\n",
     4000},
    {"bottom width below 0", '5', "BOTTOM_WIDTH 2\n", "BOTTOM_WIDTH -2\n",
     "Error in the channel input file c.chn, line 20: BOTTOM_WIDTH -2 at node 1 of link 1 is below 0 m.\n", 200},
    {"bankfull depth below 0", '5', "BANKFULL_DEPTH 1\nSIDE_SLOPE 2", "BANKFULL_DEPTH -1\nSIDE_SLOPE 2",
     "Error in the channel input file c.chn, line 98: BANKFULL_DEPTH -1 at node 1 of link 5 is below 0 m.\n", 200},
    {"section of no width", '5', "BOTTOM_WIDTH 3\nBANKFULL_DEPTH 1\nSIDE_SLOPE 2",
     "BOTTOM_WIDTH 0\nBANKFULL_DEPTH 1\nSIDE_SLOPE 0",
     "Error in the channel input file c.chn: the section at node 1 of link 5 has BOTTOM_WIDTH 0 and SIDE_SLOPE 0, no "
     "width at any depth (a card left out gives 0).\n",
     200},
    // The rating curve is read both ways, volume from level and level from volume.
    {"rating curve level falling", '5', "MLAKE 0.5\n", "STATIC\nNUMRATE 3\n10.0 0 0\n10.5 100 200\n10.4 150 200\n",
     "Error in the channel input file c.chn, line 38: row 3 of the rating curve (NUMRATE) of lake 1 (link 2) has "
     "level 10.4 after the 10.5 of row 2; the levels of a rating curve must rise from row to row.\n",
     200},
    {"rating curve volume falling", '5', "MLAKE 0.5\n", "STATIC\nNUMRATE 3\n10.0 0 0\n10.5 100 200\n11 50 200\n",
     "Error in the channel input file c.chn, line 38: row 3 of the rating curve (NUMRATE) of lake 1 (link 2) has "
     "volume 50 after the 100 of row 2; the volumes of a rating curve must not fall as its level rises.\n",
     200},
    {"rating curve area below 0", '5', "MLAKE 0.5\n", "STATIC\nNUMRATE 2\n10.0 0 -5\n10.5 100 200\n",
     "Error in the channel input file c.chn, line 36: row 1 of the rating curve (NUMRATE) of lake 1 (link 2) has "
     "volume 0 and area -5; the volumes and areas of a rating curve are 0 or more.\n",
     200},
    {"release without a name", '5', "STRUCTTYPE SCHEDULED_RELEASE release", "STRUCTTYPE SCHEDULED_RELEASE", "", 87},
    {"release series unknown", '5', "STRUCTTYPE SCHEDULED_RELEASE release", "STRUCTTYPE SCHEDULED_RELEASE spill", "",
     88},
    {"rating curve without a name", '5', "STRUCTTYPE SCHEDULED_RELEASE release", "STRUCTTYPE RATING_CURVE", "", 85},
    {"rating curve series unknown", '5', "STRUCTTYPE SCHEDULED_RELEASE release", "STRUCTTYPE RATING_CURVE pool", "",
     86},
    {"rule curve without a name", '5', "STRUCTTYPE SCHEDULED_RELEASE release", "STRUCTTYPE RULE_CURVE", "", 89},
    {"rule curve series unknown", '5', "STRUCTTYPE SCHEDULED_RELEASE release", "STRUCTTYPE RULE_CURVE pool", "", 90},
};

// Holds no state of its own; it only ties the rows of the table to the test body below.
class ChannelInputRefusal : public testing::TestWithParam<refusal_case> {};

// Applies the row's edit, reads the network and checks the reply in two parts: the specific
// message, then the general text that belongs to the code and names the file at fault. Checking
// both ensures that the read stopped for this cause and with this code.
TEST_P(ChannelInputRefusal, NamesItsCauseWithItsCode) {
  scratch_dir dir;
  const refusal_case& c = GetParam();
  network_read r;
  if (c.file == '5') {
    r = read_five_link_network(replaced(five_link_file, c.from, c.to));
  } else {
    // Only the file named by the row is edited. The other one stays valid, so the refusal cannot
    // come from it.
    const std::string chn = c.file == 'c' ? replaced(three_link_file(), c.from, c.to) : three_link_file();
    std::string stm = c.file == 's' ? replaced(three_link_stream, c.from, c.to) : three_link_stream;
    // The warned link of two end nodes has one computational node: the cells send it node 1.
    if (c.code == 301) stm = replaced(stm, "LINKNODE 3 2", "LINKNODE 3 1");
    r = read_strip_network(chn, stm);
  }
  EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
  // The one warning row ends here: the run must go on, and there is no error code whose text could
  // be looked up.
  if (c.code == 301) {
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(r.out.find("Program termanated"), std::string::npos) << r.out;
    return;
  }
  EXPECT_TRUE(r.stopped);
  // The expected general text is built by the program's own message function from the code and
  // file name, so the wording is not repeated in this test. The five-link rows also name c.chn,
  // since they edit the channel input.
  pluvo::error_state_record code;
  code.error_code = c.code;
  code.error_file_name = c.file == 's' ? "c.stm" : "c.chn";
  EXPECT_NE(r.out.find(pluvo::error_message_text(code)), std::string::npos) << r.out;
  // A refused file is not read on: no later pass speaks after the refusal (the lakes come last).
  if (!std::strstr(c.message, "NUMPTS") && !std::strstr(c.message, "NUMRATE")) {
    // A read that succeeds prints this line once the grid-stream file is done, so its absence
    // shows that the reader stopped earlier. The lake lists are handled after that line, and for
    // them it has rightly been printed already.
    EXPECT_EQ(r.out.find("Finished reading non-orthogonal"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ChannelInputRefusal, testing::ValuesIn(refusal_cases),
                         [](const testing::TestParamInfo<refusal_case>& info) {
                           std::string name = info.param.name;
                           // GoogleTest accepts only letters, digits and underscores in a test
                           // name and needs each name once. "round culvert of diameter -1" becomes
                           // round_culvert_of_diameter__1, so two rows must differ in more than
                           // their punctuation. The cast to unsigned char is needed because
                           // isalnum is undefined for negative values.
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// The NUMSTRUCTS of two structure links sum to their elements, but the last element follows the
// link that does not count it.
TEST(ChannelInput, EachStructureLinkCountsItsOwnElements) {
  scratch_dir dir;
  // Has to repeat the text of link 4 in the five-link file character for character, because it is
  // used as the search text for swapping the whole link.
  const std::string bp_link =
      "LINK 4\nBREAKPOINT_SUBSURFACE\nDX 10\nNODES 3\nMANNINGS_N 0.03\nK_RIVER 1e-6\nM_RIVER 0.5\n"
      "NODE 1\nELEV 10.5\nXSEC\nNPAIRS 3\nNUM_INTERP 10\nX1 0 10.5\nX1 1 9.5\nX1 2 10.5\nNODE 2\nELEV 10.3\n"
      "NODE 3\nELEV 10.1\n";
  const std::string weir_link =
      "LINK 4\nSTRUCTURE\nNUMSTRUCTS 0\nSTRUCTTYPE WEIR\nCREST_LENGTH 2\nDISCHARGE_COEFF_FORWARD 0.6\n";
  // Link 3 announces 7 elements and has 6, while link 4 announces none and has one weir. The sums
  // are equal, 7 + 0 against 6 + 1, so the check of the totals passes and only a count made link
  // by link can find the mistake.
  const network_read r =
      read_five_link_network(replaced(replaced(five_link_file, "NUMSTRUCTS 6", "NUMSTRUCTS 7"), bp_link, weir_link));
  EXPECT_TRUE(r.stopped);
  EXPECT_NE(r.out.find("Error in the channel input file c.chn: structure link 3 gives NUMSTRUCTS 7 but 6 STRUCTTYPE "
                       "cards follow it; the count must equal the link's structure elements.\n"),
            std::string::npos)
      << r.out;
}

// A PUMPTO card reads its two integers, its flow type and its series into a channel pump (the
// second integer is 1 on a link of code 4).
TEST(ChannelInput, PumpsComeFromThePumptoLines) {
  // Calls the channel reader directly, without a project file or a grid-stream file, since the
  // pump card is stored during the reading of the channel input alone.
  scratch_dir dir;
  write_file("p.chn", replaced(three_link_file(), "NODE 2\nELEV 10.1\nNODE 3\nELEV 10.0\nLINK 2",
                               "NODE 2\nELEV 10.1\nPUMPTO 3 2 TS lift\nNODE 3\nELEV 10.0\nLINK 2"));
  auto m = std::make_unique<model_state>();
  m->channel_input_file = "p.chn";
  // The reader takes the already opened file from the record and does not open it by name, so the
  // test opens it first and gives the record its name as well.
  ASSERT_TRUE(pluvo::checked_file_open(m->chan_input_fp, "p.chn", "r"));
  const std::string out = pluvo::printed_by([&] { pluvo::read_chan_input(*m); });
  EXPECT_EQ(pluvo::error_state.error_code, 0) << out;
  // The pumps go into a global list and not into the record. Exactly one must be there before its
  // first element is used.
  ASSERT_EQ(pluvo::channel_pump_list.size(), 1u);
  const pluvo::pump_record& p = pluvo::channel_pump_list[0];
  EXPECT_EQ(p.first_value, 3);
  // The card says 2, but link 3 is a plain trapezoid of code 4, and for such a target the reader
  // stores 1.
  EXPECT_EQ(p.second_value, 1);
  EXPECT_EQ(p.flow_type, pluvo::pump_from_time_series);
  // Releases what the reader attached to the record; the unique_ptr then deletes only the record
  // itself.
  pluvo::free_model_state(m.get());
}

}  // namespace

namespace {

// The network with its lake on a basin big enough for a thread team. The scheduled release, the
// culverts and the land below the lake drain its 5 m3 within minutes, and each overland scheme
// draws on the lake while its level stands above the land: the lake never gives more than it
// holds, its starting water is in the event's books, and the event, the run and the lake's own
// account close, the same on 1, 2, 3 and 8 threads.
TEST(ChannelInput, ARunWithItsChannelLakeKeepsTheLakesWater) {
  for (const char* scheme : {"OVERTYPE 1\n", "OVERTYPE 2\n", "OVERTYPE 3\n"}) {
    // Output of the single-thread run, started anew for each scheme. One thread must stay first in
    // the list below, as it supplies the text the other thread counts are compared with.
    std::string first;
    for (const int threads : {1, 2, 3, 8}) {
      scratch_dir dir;
      // A lake without a bed (MLAKE), whose water only the network moves.
      write_file("c.chn", replaced(five_link_file, "MLAKE 0.5\n", ""));
      write_file("c.stm", five_link_stream);
      write_file("c.ts", series_file);
      // The basin's cards contain OVERTYPE 1, which is exchanged for the scheme under test. For
      // the first scheme the text is replaced by itself.
      const std::string cards = replaced(pluvo_test::write_corner_basin(64), "OVERTYPE 1\n", scheme);
      // Starts far above the lake's volume so that the first observed value takes its place.
      double lowest = 1e300;
      pluvo::set_phase_observer([&](const char*, int, model_state& m) {
        // Watches the volume at the phases of the run and not only at its end, since a lake
        // overdrawn for a moment and refilled later would look right in the summary. The size
        // check skips calls made before lake 1 has an entry.
        if (m.lakes_on && m.lakes.lake_volume.size() > 1) lowest = std::min(lowest, m.lakes.lake_volume[1]);
      });
      const pluvo_test::project_result r = pluvo_test::run_project_cards(
          cards + "TIME_SERIES_FILE c.ts\nCHAN_EXPLIC\nCHANNEL_INPUT c.chn\nSTREAM_CELL c.stm\nLAKE_OUTPUT w.lak\n",
          threads);
      ASSERT_FALSE(r.stopped) << r.out;
      const std::string summary = read_file("w.sum");
      EXPECT_GE(lowest, 0.0) << scheme;
      // The 5 m3 come from 0.05 m of water over one cell of 100 m2, as in the reading test.
      EXPECT_NE(summary.find("initial volume in lakes                            5.0\n"), std::string::npos) << summary;
      // Less than 1 percent of the starting water may be left, which shows that the lake was
      // really drained and that the lower limit above was put to the test.
      EXPECT_LT(pluvo_test::number_after(summary, "volume remaining in lakes         "), 0.05) << summary;
      // The limit is half of the last of six printed decimals, so a printed error of 0.000001
      // already fails.
      EXPECT_LT(std::fabs(pluvo_test::number_after(summary, "mass conservation error:")), 5e-7) << summary;
      EXPECT_LT(std::fabs(pluvo_test::number_after(summary, "Overall mass balance error =")), 5e-7) << summary;
      EXPECT_LT(std::fabs(pluvo_test::number_after(summary, "Perennial lake mass bal error m^3=")), 0.005) << summary;
      // Compares the summary, the hydrograph and the lake output as text. A difference between
      // thread counts shows as soon as it reaches a printed digit, even where each run closes its
      // own balance.
      const std::string written = summary + read_file("w.hyd") + read_file("w.lak");
      if (threads == 1)
        first = written;
      else
        EXPECT_EQ(written, first) << scheme << threads << " threads";
    }
  }
}

// The network with its lake made a plain link runs the storm through the weir, the sag weir, the
// three culverts and the scheduled release, with 1 m3/s from a node's point source: the event
// and the run close their balance, the point source booked as an input.
TEST(ChannelInput, ARunThroughEveryStructureKeepsItsWater) {
  scratch_dir dir;
  // Exchanges the lake for a trapezoidal link and leaves the CONNECT cards alone: the structure
  // link still has exactly one link above it. The new beds run from 10.1 down to 10.06, going on
  // from the 10.1 at the end of link 1.
  write_file("c.chn",
             replaced(five_link_file,
                      "LINK 2\nLAKE\nMINWSE 9.9\nINITWSE 10.15\nMAXWSE 11\nNUMPTS 2\n2 1 2 2\nMLAKE 0.5\nPOINTSOURCE nosuch\n",
                      "LINK 2\nTRAPEZOID\nDX 10\nNODES 3\nMANNINGS_N 0.04\nNODE 1\nELEV 10.1\nXSEC\nBOTTOM_WIDTH 2\n"
                      "BANKFULL_DEPTH 1\nSIDE_SLOPE 1\nNODE 2\nELEV 10.08\nNODE 3\nELEV 10.06\n"));
  write_file("c.stm", five_link_stream);
  write_file("c.ts", series_file);
  const pluvo_test::project_result r =
      pluvo_test::run_strip_project("TIME_SERIES_FILE c.ts\nCHAN_EXPLIC\nCHANNEL_INPUT c.chn\nSTREAM_CELL c.stm\n");
  EXPECT_FALSE(r.stopped) << r.out;
  const std::string summary = read_file("w.sum");
  // The point source gives a constant 1 m3/s, so 1800 m3 stand for 1800 s of inflow.
  EXPECT_NE(summary.find("volume of stream point sources:                1800.0\n"), std::string::npos) << summary;
  // Closed to round-off, which may print as -0.000000.
  EXPECT_LT(std::fabs(pluvo_test::number_after(summary, "mass conservation error:")), 5e-7) << summary;
  // The point source has to be counted as an input in the books of the whole run too; left out
  // there, its 1800 m3 would appear as an error.
  EXPECT_LT(std::fabs(pluvo_test::number_after(summary, "Overall mass balance error =")), 5e-7) << summary;
}

}  // namespace
