#pragma once
// A model record on the heap, a private temporary folder and whole-file reading for the output tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "record/model_state.hpp"
#include "run/basin_stores.hpp"
#include "run/scratch_dir.hpp"

namespace pluvo_test {

// The whole-system lines of the closed four-cell budget the event and run summary tests share:
// nothing stored at the start, 1 m3 at the end, 20 m3 in and 19 out.
inline const std::string closed_whole_system_lines =
    "Whole-system stores at start=                             0.00\n"
    "Whole-system stores at end=                               1.00\n"
    "Whole-system inflow=                                     20.00\n"
    "Whole-system outflow=                                    19.00\n"
    "Whole-system balance error (m3)=                          0.00\n"
    "Whole-system balance error=                           0.000000 percent of the water moved\n";

// A private folder for one test, removed with everything in it when its owner goes out of scope;
// dir is its path without the closing '/'.
struct temp_folder : pluvo::scratch_dir {
  temp_folder() { EXPECT_FALSE(dir.empty()); }
  const std::string dir = root().substr(0, root().size() - 1);
};

// Text written by fn to a stream, read back whole.
template <class writer>
std::string capture(writer fn) {
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* f = open_memstream(&buffer, &size);
  fn(f);
  std::fclose(f);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

// A record as a run starts it: the balance reads the families' books through the entries the
// driver hands it.
inline std::unique_ptr<pluvo::model_state> new_record() {
  auto m = std::make_unique<pluvo::model_state>();
  pluvo::hand_basin_book_owners(*m);
  return m;
}

// A grid of n cells of the given size with every per-cell array of these tests sized.
inline void size_cells(pluvo::model_state& m, int n, double cell_size) {
  m.cell_count = n;
  m.cell_size = cell_size;
  const size_t count = size_t(n) + 1;
  m.overland.ov_depth.assign(count, 0.0);
  m.overland.ov_qx.assign(count, 0.0);
  m.overland.ov_qy.assign(count, 0.0);
  m.overland.depth_map.assign(count, 0.0);
  m.infil_depth.assign(count, 0.0);
  m.elevation.assign(count, 0.0);
  m.surface_moisture.assign(count, 0.0);
}

}  // namespace pluvo_test
