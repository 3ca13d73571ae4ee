#pragma once
// Stream networks of the 2 x 3 strip watershed (tests/run/whole_project.hpp) and their
// grid-stream files: plain, over an aquifer, through a lake, and through a structure.

#include <string>

namespace pluvo_test {

// On the 2 x 3 strip: link 1 (two nodes, beds 10.3 and 10.05) along row 1 into link 2 (one node,
// bed 9.8) at the outlet cell. Node 1 of link 1 stands above its cell (10.2) and above cell
// (2, 1), which it shares with node 2.
inline const char* strip_network =
    "PLUVO_CHAN\n"
    "ALPHA 0.5\nBETA 0.9\nTHETA 1.0\nLINKS 2\nMAXNODES 3\n"
    "CONNECT 1 2 0\nCONNECT 2 0 1 1\n"
    "LINK 1\nTRAPEZOID\nDX 10\nNODES 3\nMANNINGS_N 0.04\n"
    "NODE 1\nELEV 10.4\nXSEC\nBOTTOM_WIDTH 2\nBANKFULL_DEPTH 1\nSIDE_SLOPE 1.5\n"
    "NODE 2\nELEV 10.2\nNODE 3\nELEV 9.9\n"
    "LINK 2\nTRAPEZOID\nDX 10\nNODES 2\nMANNINGS_N 0.04\n"
    "NODE 1\nELEV 9.9\nXSEC\nBOTTOM_WIDTH 2\nBANKFULL_DEPTH 1\nSIDE_SLOPE 1.5\n"
    "NODE 2\nELEV 9.7\n";

inline const char* strip_stream =
    "GRIDSTREAMFILE\nSTREAMCELLS 4\n"
    "CELLIJ 1 1\nNUMNODES 1\nLINKNODE 1 1 1.0\n"
    "CELLIJ 1 2\nNUMNODES 1\nLINKNODE 1 2 1.0\n"
    "CELLIJ 1 3\nNUMNODES 1\nLINKNODE 2 1 1.0\n"
    "CELLIJ 2 1\nNUMNODES 2\nLINKNODE 1 1 0.5\nLINKNODE 1 2 0.5\n";

// The strip's stream network with an outlet link of two computational nodes, as routing needs.
inline std::string routed_strip_network() {
  std::string net = strip_network;
  const std::string outlet = "LINK 2\nTRAPEZOID\nDX 10\nNODES 2\n";
  net.replace(net.find(outlet), outlet.size(), "LINK 2\nTRAPEZOID\nDX 10\nNODES 3\n");
  return net + "NODE 3\nELEV 9.6\n";
}

// Subsurface links for an aquifer under the strip: link 1 (cells (1,1) and (1,2), beds 9.7 and
// 9.6) flows into link 2 (both nodes on the outlet cell (1,3), beds 9.5 and 9.4); every link has
// a bed of 0.5 m at 1e-5 m/s.
inline const char* subsurface_network =
    "PLUVO_CHAN\n"
    "ALPHA 0.5\nBETA 0.9\nTHETA 1.0\nLINKS 2\nMAXNODES 3\n"
    "CONNECT 1 2 0\nCONNECT 2 0 1 1\n"
    "LINK 1\nSUBSURFACE_TRAPEZOID\nDX 10\nNODES 3\nMANNINGS_N 0.04\nK_RIVER 0.036\nM_RIVER 0.5\n"
    "NODE 1\nELEV 9.7\nXSEC\nBOTTOM_WIDTH 2\nBANKFULL_DEPTH 1\nSIDE_SLOPE 1.5\n"
    "NODE 2\nELEV 9.6\nNODE 3\nELEV 9.55\n"
    "LINK 2\nSUBSURFACE_TRAPEZOID\nDX 10\nNODES 3\nMANNINGS_N 0.04\nK_RIVER 0.036\nM_RIVER 0.5\n"
    "NODE 1\nELEV 9.5\nXSEC\nBOTTOM_WIDTH 2\nBANKFULL_DEPTH 1\nSIDE_SLOPE 1.5\n"
    "NODE 2\nELEV 9.4\nNODE 3\nELEV 9.35\n";

inline const char* subsurface_stream =
    "GRIDSTREAMFILE\nSTREAMCELLS 3\n"
    "CELLIJ 1 1\nNUMNODES 1\nLINKNODE 1 1 1.0\n"
    "CELLIJ 1 2\nNUMNODES 1\nLINKNODE 1 2 1.0\n"
    "CELLIJ 1 3\nNUMNODES 2\nLINKNODE 2 1 0.5\nLINKNODE 2 2 0.5\n";

// A trapezoid link into a lake link, over a weir into a trapezoidal outlet link on the 2 x 3
// strip; the lake lists (2, 2) at 10.1 m and then (2, 1) at 10.2 m and starts at 10.15 m.
inline const char* strip_lake_network =
    "PLUVO_CHAN\nALPHA 0.5\nBETA 0.9\nTHETA 1.0\nLINKS 4\nMAXNODES 3\n"
    "CONNECT 1 2 0\nCONNECT 2 3 1 1\nCONNECT 3 4 1 2\nCONNECT 4 0 1 3\n"
    "LINK 1\nTRAPEZOID\nDX 10\nNODES 3\nMANNINGS_N 0.04\n"
    "NODE 1\nELEV 10.2\nXSEC\nBOTTOM_WIDTH 2\nBANKFULL_DEPTH 1\nSIDE_SLOPE 1\nNODE 2\nELEV 10.15\nNODE 3\nELEV 10.1\n"
    "LINK 2\nLAKE\nMINWSE 9.9\nINITWSE 10.15\nMAXWSE 11\nNUMPTS 2\n2 2 2 1\n"
    "LINK 3\nSTRUCTURE\nNUMSTRUCTS 1\n"
    "STRUCTTYPE WEIR\nCREST_LENGTH 2\nCREST_LOW_ELEV 10.1\nDISCHARGE_COEFF_FORWARD 0.6\nDISCHARGE_COEFF_REVERSE 0.5\n"
    "LINK 4\nTRAPEZOID\nDX 10\nNODES 3\nMANNINGS_N 0.035\n"
    "NODE 1\nELEV 10.0\nXSEC\nBOTTOM_WIDTH 3\nBANKFULL_DEPTH 1\nSIDE_SLOPE 2\nNODE 2\nELEV 9.95\nNODE 3\nELEV 9.9\n";

inline const char* strip_lake_stream =
    "GRIDSTREAMFILE\nSTREAMCELLS 2\n"
    "CELLIJ 1 1\nNUMNODES 2\nLINKNODE 1 1 0.5\nLINKNODE 1 2 0.5\n"
    "CELLIJ 1 3\nNUMNODES 2\nLINKNODE 4 1 0.5\nLINKNODE 4 2 0.5\n";

// The strip's stream into the same lake, which has no link below it (a closed lake: its water
// leaves only over its shore, into the air or the ground), and the outlet link on its own.
inline const char* strip_closed_lake_network =
    "PLUVO_CHAN\nALPHA 0.5\nBETA 0.9\nTHETA 1.0\nLINKS 3\nMAXNODES 3\n"
    "CONNECT 1 2 0\nCONNECT 2 0 1 1\nCONNECT 3 0 0\n"
    "LINK 1\nTRAPEZOID\nDX 10\nNODES 3\nMANNINGS_N 0.04\n"
    "NODE 1\nELEV 10.2\nXSEC\nBOTTOM_WIDTH 2\nBANKFULL_DEPTH 1\nSIDE_SLOPE 1\nNODE 2\nELEV 10.15\nNODE 3\nELEV 10.1\n"
    "LINK 2\nLAKE\nMINWSE 9.9\nINITWSE 10.15\nMAXWSE 11\nNUMPTS 2\n2 2 2 1\n"
    "LINK 3\nTRAPEZOID\nDX 10\nNODES 3\nMANNINGS_N 0.035\n"
    "NODE 1\nELEV 10.0\nXSEC\nBOTTOM_WIDTH 3\nBANKFULL_DEPTH 1\nSIDE_SLOPE 2\nNODE 2\nELEV 9.95\nNODE 3\nELEV 9.9\n";

inline const char* strip_closed_lake_stream =
    "GRIDSTREAMFILE\nSTREAMCELLS 2\n"
    "CELLIJ 1 1\nNUMNODES 2\nLINKNODE 1 1 0.5\nLINKNODE 1 2 0.5\n"
    "CELLIJ 1 3\nNUMNODES 2\nLINKNODE 3 1 0.5\nLINKNODE 3 2 0.5\n";

// A stream link over cells (1, 1) and (2, 1) into a middle link into the outlet link over cell
// (1, 3), on the strip; the middle link is given whole (its LINK card and what follows).
inline std::string structure_strip_network(const char* middle_link) {
  return std::string("PLUVO_CHAN\nALPHA 0.5\nBETA 0.9\nTHETA 1.0\nLINKS 3\nMAXNODES 3\n"
                     "CONNECT 1 2 0\nCONNECT 2 3 1 1\nCONNECT 3 0 1 2\n"
                     "LINK 1\nTRAPEZOID\nDX 10\nNODES 3\nMANNINGS_N 0.04\nNODE 1\nELEV 10.2\nXSEC\nBOTTOM_WIDTH 2\n"
                     "BANKFULL_DEPTH 1\nSIDE_SLOPE 1\nNODE 2\nELEV 10.15\nNODE 3\nELEV 10.1\n") +
         middle_link +
         "LINK 3\nTRAPEZOID\nDX 10\nNODES 3\nMANNINGS_N 0.035\nNODE 1\nELEV 10.0\nXSEC\nBOTTOM_WIDTH 3\n"
         "BANKFULL_DEPTH 1\nSIDE_SLOPE 2\nNODE 2\nELEV 9.95\nNODE 3\nELEV 9.9\n";
}

inline const char* structure_strip_stream =
    "GRIDSTREAMFILE\nSTREAMCELLS 2\nCELLIJ 1 1\nNUMNODES 2\nLINKNODE 1 1 0.5\nLINKNODE 1 2 0.5\n"
    "CELLIJ 1 3\nNUMNODES 2\nLINKNODE 3 1 0.5\nLINKNODE 3 2 0.5\n";

// Middle links of the structure strip: an ordinary reach, a 0.4 m round culvert and a weir.
inline const char* strip_middle_reach =
    "LINK 2\nTRAPEZOID\nDX 10\nNODES 3\nMANNINGS_N 0.035\nNODE 1\nELEV 10.05\nXSEC\nBOTTOM_WIDTH 2\n"
    "BANKFULL_DEPTH 1\nSIDE_SLOPE 1\nNODE 2\nELEV 10.03\nNODE 3\nELEV 10.01\n";
inline const char* strip_middle_culvert =
    "LINK 2\nSTRUCTURE\nNUMSTRUCTS 1\nSTRUCTTYPE ROUND_CULVERT\nLENGTH 10\nDIAMETER 0.4\nUPINVERT 10.1\n"
    "DOWNINVERT 10.0\nINLET_DISCH_COEFF 0.9\nREV_FLOW_DISCH_COEFF 0.8\nROUGH_COEFF 0.013\n";
inline const char* strip_middle_weir =
    "LINK 2\nSTRUCTURE\nNUMSTRUCTS 1\nSTRUCTTYPE WEIR\nCREST_LENGTH 2\nCREST_LOW_ELEV 10.1\n"
    "DISCHARGE_COEFF_FORWARD 0.6\nDISCHARGE_COEFF_REVERSE 0.5\n";

// The strip's cards (strip_cards) with the stream of c.chn and c.stm routed, an hour long, under
// a storm of the given intensity (mm/h).
inline std::string hour_of_strip_streams(std::string cards, const std::string& intensity = "36") {
  cards += "CHAN_EXPLIC\nCHANNEL_INPUT c.chn\nSTREAM_CELL c.stm\n";
  cards.replace(cards.find("TOT_TIME 30\n"), 12, "TOT_TIME 60\n");
  cards.replace(cards.find("RAIN_INTENSITY 36\n"), 18, "RAIN_INTENSITY " + intensity + "\n");
  return cards;
}

}  // namespace pluvo_test
