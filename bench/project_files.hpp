#pragma once
// What the bench project makers share: writing a text file, the elevation between a coarse grid's
// cell centres, and the stream network of a written mask and elevation grid as the channel input,
// grid-stream, link and node files.
#include <cmath>
#include <cstdio>
#include <string>

#include "stream_network.hpp"

namespace pluvo::bench {

inline bool write_text(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) {
    std::fprintf(stderr, "Cannot write %s\n", path.c_str());
    return false;
  }
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

// The elevation at (x, y) from the centres of the basin's coarse cells around it, the weights of
// the corners outside the basin left out. The coarse cell holding the point is always a corner.
inline double bilinear(const netgen::ascii_grid& mask, const netgen::ascii_grid& ele, double coarse, double x,
                       double y) {
  const double fx = (x - ele.west) / coarse - 0.5, fy = (ele.north - y) / coarse - 0.5;
  const int c0 = int(std::floor(fx)), r0 = int(std::floor(fy));
  const double tx = fx - c0, ty = fy - r0;
  double sum = 0, weight = 0;
  for (int dr = 0; dr <= 1; dr++)
    for (int dc = 0; dc <= 1; dc++) {
      const int r = r0 + dr, c = c0 + dc;
      if (r < 0 || c < 0 || r >= ele.rows || c >= ele.cols || mask.at(r, c) <= 0) continue;
      const double w = (dr ? ty : 1 - ty) * (dc ? tx : 1 - tx);
      sum += w * ele.at(r, c);
      weight += w;
    }
  return weight > 0 ? sum / weight : 0.0;
}

// Every cell that drains at least threshold cells (itself included) is a stream cell. Reads
// <dir>/<stem>.msk and .ele, writes <stem>.chn, .stm, .lnk and .nod.
inline bool write_stream_files(const std::string& dir, const std::string& stem, long threshold) {
  using namespace pluvo::netgen;
  ascii_grid mask, elevation;
  stream_network net;
  std::string error;
  network_options options;
  options.threshold = threshold;
  const std::string base = dir + "/" + stem;
  if (!read_ascii_grid(base + ".msk", mask, error) || !read_ascii_grid(base + ".ele", elevation, error) ||
      !build_stream_network(mask, elevation, options, net, error)) {
    std::fprintf(stderr, "stream network: %s\n", error.c_str());
    return false;
  }
  return write_text(base + ".chn", channel_file_text(net)) && write_text(base + ".stm", grid_stream_file_text(net)) &&
         write_text(base + ".lnk", link_map_text(net)) && write_text(base + ".nod", node_map_text(net));
}

}  // namespace pluvo::bench
