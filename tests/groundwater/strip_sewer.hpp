#pragma once
// Pipe networks under the strip watershed (tests/run/whole_project.hpp) with its routed streams.
#include <string>

#include "run/scratch_dir.hpp"

namespace pluvo_test {

// A storm sewer: inlets on cells (2, 1) and (2, 2); superjunction 3 discharges into link 2, node 1.
inline const char* strip_sewer =
    "SJUNC 1 10.2 10.10 1 10 2 1 0 0\nSJUNC 2 10.1 10.05 1 2 2 2 0.6 0.5\nSJUNC 3 10.05 10.0 1 999 2 1 0 0\n"
    "CONNECT 1 1 2\nCONNECT 2 2 3\n"
    "SLINK 1 1\nNODE 1 10.2 10.10 0 0 2 1 0 0\nNODE 2 10.1 10.05 0 0 2 2 0 0\nPIPE 1 1 0.3 0 0.005 0.013 10 0 0 0\n"
    "SLINK 2 1\nNODE 1 10.1 10.05 0 0 2 2 0 0\nNODE 2 10.05 10.0 0 0 2 3 0 0\nPIPE 1 1 0.3 0 0.005 0.013 10 0 0 0\n";

// A drain: an inlet on cell (2, 3) whose pipe lets out onto the outlet cell (1, 3).
inline const char* strip_drain =
    "SJUNC 1 10.05 9.5 1 10 2 3 0 0\nSJUNC 2 10.0 9.4 1 888 1 3 0 0\nCONNECT 1 1 2\n"
    "SLINK 1 1\nNODE 1 10.05 9.5 0 0 2 3 0 0\nNODE 2 10.0 9.4 0 0 1 3 0 0\nPIPE 1 1 0.3 0 0.01 0.013 10 0 0 0\n";

// Writes the sewer and the drain and returns their cards.
inline std::string strip_sewer_and_drain() {
  write_file("s.sl", strip_sewer);
  write_file("d.dr", strip_drain);
  return "STORM_SEWER s.sl\nSTORM_DRAIN d.dr\n";
}

}  // namespace pluvo_test
