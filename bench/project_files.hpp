#pragma once
// What the bench project makers share: writing a text file, and the stream network of a written
// mask and elevation grid as the channel input, grid-stream, link and node files.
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
