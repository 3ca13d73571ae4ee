// Link/node series: header, step records, the series writer and the stream and superlink headers.
#include "output/linknode_series.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/node_velocity.hpp"
#include "output/output_phases.hpp"
#include "common/julian.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// A series' kind number is its index here, so entries must keep their places: stream_series passes
// 0 to 7 and 31, where 4 names the flood-stream depths and 31, the last entry, the sediment flux.
// A new kind goes at the end.
constexpr const char* kind_lines[] = {
    "PLUVO_LINKNODE_STREAM_DEPTH",       "PLUVO_LINKNODE_STREAM_FLOW",
    "PLUVO_LINKNODE_STREAM_STAGE",       "PLUVO_LINKNODE_STREAM_VELOCITY",
    "PLUVO_LINKNODE_FLOOD_STREAM_DEPTH", "PLUVO_LINKNODE_SUPERLINK_FLOW",
    "PLUVO_LINKNODE_SUPERLINK_HEAD",     "PLUVO_LINKNODE_SUPERLINK_TILE_FLOW",
    "PLUVO_LINKNODE_NO2_MASS",           "PLUVO_LINKNODE_NO3_MASS",
    "PLUVO_LINKNODE_NH4_MASS",           "PLUVO_LINKNODE_ON_MASS",
    "PLUVO_LINKNODE_OP_MASS",            "PLUVO_LINKNODE_DP_MASS",
    "PLUVO_LINKNODE_ALG_MASS",           "PLUVO_LINKNODE_CBOD_MASS",
    "PLUVO_LINKNODE_DO_MASS",            "PLUVO_LINKNODE_NO2_CONC",
    "PLUVO_LINKNODE_NO3_CONC",           "PLUVO_LINKNODE_NH4_CONC",
    "PLUVO_LINKNODE_ON_CONC",            "PLUVO_LINKNODE_OP_CONC",
    "PLUVO_LINKNODE_DP_CONC",            "PLUVO_LINKNODE_ALG_CONC",
    "PLUVO_LINKNODE_CBOD_CONC",          "PLUVO_LINKNODE_DO_CONC",
    "PLUVO_LINKNODE_MASS",               "PLUVO_LINKNODE_CONCENTRATION",
    "PLUVO_LINKNODE_TOTAL_NITROGEN",     "PLUVO_LINKNODE_TOTAL_KJELDAHL_NITROGEN",
    "PLUVO_LINKNODE_TOTAL_PHOSPHORUS",   "PLUVO_LINKNODE_STREAM_SED_FLUX",
};

// Bits of a link's type, tested by masking because one link can carry several of them at once.
constexpr int lake_bit = 32;
constexpr int structure_bit = 64;
constexpr int captured_bit = 128;  // a channel link a lake has taken
constexpr int channel_bits = 4 | 8;

void put_empty_node(std::FILE* f) { std::fprintf(f, "0  -999.999   "); }

// Only mode 1 reads the second array, turning a water surface and a bed level into a depth; the
// other modes never touch it, so callers may pass null there.
double node_value(const double* first, const double* second, size_t key, int mode) {
  return mode == 1 ? first[key] - second[key] : first[key];
}

// The writer keeps bare pointers into the model's arrays, so it must be set again if any of them
// is resized. Links and nodes count from 1 and node j of link l sits at l x stride + j. With 3
// links and a stride of 10 the last key is 40, which is why the buffer gets 4 x 10 + 1 entries.
void set_series(linknode_series_writer& w, int kind, const double* lake_values, model_state& m) {
  w.layout_code = kind;
  w.lake_values = lake_values;
  w.link_count = m.nlinks;
  w.stride = m.chan_node_extent;
  w.node_count = m.nx1.data();
  w.output_node_count = printed_node_counts(m);
  w.link_type = m.ltype.data();
  w.second_array = m.bel.data();
  w.lake_of_link = m.lake2link.data();
  w.lake_count = m.nlakes;
  w.node_values.assign(size_t(w.link_count + 1) * size_t(w.stride > 0 ? w.stride : 1) + 1, 0.0);
  w.lake_step_values.assign(w.lake_count > 0 ? size_t(w.lake_count) + 1 : 0, 0.0);
}

}  // namespace

// Links count from 1, so the og_nx1 array serves only when it has an entry at index nlinks itself;
// an empty or shorter one gives way to the current counts.
const int32_t* printed_node_counts(const model_state& m) {
  return m.og_nx1.size() > size_t(m.nlinks) ? m.og_nx1.data() : m.nx.data();
}

// Null for a number outside the table; the header is then written without its kind line.
const char* linknode_kind_line(int kind) {
  return kind >= 0 && kind < int(sizeof kind_lines / sizeof kind_lines[0]) ? kind_lines[kind] : nullptr;
}

void write_linknode_header(std::FILE* f, int kind, int num_links, int time_step, int num_ts, int day, int month,
                           int year, int hour, int minute, bool count_later) {
  if (const char* line = linknode_kind_line(kind)) std::fprintf(f, "%s\n", line);
  std::fprintf(f, "NUM_LINKS     %d\n", num_links);
  std::fprintf(f, "TIME_STEP     %d\n", time_step);
  // A count still to come is padded to ten characters, so that finish_linknode_headers can write
  // the real one over it without moving the bytes that follow: 0 and 1234 take the same room.
  std::fprintf(f, count_later ? "NUM_TS        %-10d\n" : "NUM_TS        %d\n", num_ts);
  std::fprintf(f, "START_TIME    %2d %2d %4d %2d %2d %2d\n", day, month, year, hour, minute, 0);
}

// Writes one numbered record, a line per link. Codes lead the entries: -1 a lake's level, -2 a
// structure's value, 0 an empty node, 1 a node with water data. Modes 1 and 2 look up a lake
// link's level, so a network with lake links needs both lake arrays there.
void write_linknode_step(std::FILE* f, int link_count, const int32_t* valid_nodes, const int32_t* output_nodes,
                         const int32_t* link_types, int step_number, const double* first, const double* second,
                         int stride, int mode, const int32_t* lake_table, const double* lake_elevations) {
  std::fprintf(f, "TS    %d\n", step_number);
  for (int l = 1; l <= link_count; l++) {
    const int t = link_types[l];
    const size_t base = size_t(l) * size_t(stride);
    if (t & lake_bit) {
      if (mode == 1 || mode == 2)
        std::fprintf(f, "-1 %6.5lf   ", lake_elevations[lake_table[l]]);
      else
        put_empty_node(f);
    }
    if (t & structure_bit) {
      // A structure has a single value, taken from its first node, and only mode 0 prints it;
      // structure_stages fills that node for the stage series.
      if (mode == 0)
        std::fprintf(f, "-2  %6.5lf   ", first[base + 1]);
      else
        put_empty_node(f);
    }
    if (!is_channel_link(t)) {
      std::fputc('\n', f);
      continue;
    }
    // The line always holds the printed count of nodes, those past the valid count as empty ones.
    // With 5 printed and 3 valid, nodes 4 and 5 read -999.999, so the layout stays the same from
    // step to step.
    const int n = output_nodes[l];
    std::fprintf(f, "%d   ", n);
    for (int j = 1; j <= n; j++) {
      if (j <= valid_nodes[l])
        std::fprintf(f, "1  %6.5lf   ", node_value(first, second, base + size_t(j), mode));
      else
        put_empty_node(f);
    }
    std::fputc('\n', f);
  }
  std::fputc('\n', f);
}

void linknode_header_times(const model_state& m, int& time_step, int& num_ts) {
  const double interval_s = double(m.hyd_write_steps) * m.time_step;
  // The interval is cut to whole minutes: 30 steps of 60 s give 30, and a run of 1440 minutes then
  // counts 48 output times. Three steps of 10 s give 0 minutes, so a run of 60 minutes is counted
  // in seconds instead, 3600 / 30 = 120.
  time_step = int(interval_s / 60.0);
  if (time_step > 0) {
    num_ts = m.total_time_min / time_step;
  } else {
    // An interval under a minute: count the output times from the interval in seconds.
    num_ts = interval_s > 0.0 ? int(double(m.total_time_min) * 60.0 / interval_s) : 0;
  }
}

namespace {

// One open series and what its header needs. The pointers refer to the model's own members;
// records is null for a series that keeps no count of its records.
struct series_file {
  checked_file* file;
  int kind;
  int links;
  const int* records;
};

// The stream series with explicit routing, the flood-stream depths, the pipe series with the
// superlink network: in the order their headers are written.
std::vector<series_file> stream_series(model_state& m) {
  // The headers are both written and finished from this one list, so a file gets the same kind and
  // link count each time, which the rewrite in place depends on.
  std::vector<series_file> files;
  if (m.channel_routing->routes_network) {
    files.push_back({&m.out_chan_depth_fp, 0, m.nlinks, &m.chan_depth_series_step});
    files.push_back({&m.out_stream_sed_flux_fp, 31, m.nlinks, &m.chan_sed_flux_series_step});
    files.push_back({&m.out_chan_discharge_fp, 1, m.nlinks, &m.chan_discharge_series_step});
    files.push_back({&m.out_chan_stage_fp, 2, m.nlinks, &m.chan_stage_series_step});
    files.push_back({&m.out_chan_velocity_fp, 3, m.nlinks, &m.chan_velocity_series_step});
  }
  files.push_back({&m.flood_stream_fp, 4, m.nlinks, nullptr});
  if (m.storm_sewer_flag) {
    files.push_back({&m.pipe_flow_fp, 5, m.superlink_net.links, &m.superlink_flow_series_step});
    files.push_back({&m.pipe_head_fp, 6, m.superlink_net.links, &m.superlink_head_series_step});
    files.push_back({&m.pipe_tile_fp, 7, m.superlink_net.links, &m.superlink_tile_series_step});
  }
  return files;
}

}  // namespace

void write_linknode_headers(model_state& m) {
  int time_step = 0;
  int num_ts = 0;
  linknode_header_times(m, time_step, num_ts);
  // A long-term run's count and start are known only at its end.
  const bool later = m.long_term != 0;
  for (const series_file& s : stream_series(m)) {
    if (!s.file->is_open()) continue;
    // The count is written as 0 for now and filled in by finish_linknode_headers.
    const bool counted_later = later && s.records;
    write_linknode_header(s.file->stream, s.kind, s.links, time_step, counted_later ? 0 : num_ts, m.cur_day,
                          m.cur_month, m.cur_year, m.cur_hour, m.cur_minute, counted_later);
  }
}

void finish_linknode_headers(model_state& m) {
  int time_step = 0;
  int num_ts = 0;
  linknode_header_times(m, time_step, num_ts);
  // The records are numbered from the clock's start, the first on the first pass; a run that
  // continues a checkpoint wrote its header before it took up that clock, and a long-term run
  // knows its count only now.
  int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
  double seconds = 0.0;
  // The header shows no seconds, so an origin that rounding left a hair before the minute would
  // print as the minute before; the small addition prevents that.
  calendar_from_julian(m.clock_origin_julian + julian_hundredth_second, year, month, day, hour, minute, seconds);
  const bool later = m.long_term != 0;
  for (const series_file& s : stream_series(m)) {
    if (!s.file->is_open()) continue;
    // A long-term series counts its records in a field of fixed width; any other header (the
    // flood-stream depths' too, which has no records to count) is rewritten in place, where only
    // a date of four digits keeps its width.
    const bool counted_later = later && s.records;
    if (!counted_later && (year < 1000 || year > 9999)) continue;
    std::FILE* f = s.file->stream;
    // The end of the records is noted before going back to the start; if either call fails the
    // file keeps its first header.
    const long end = std::ftell(f);
    if (end < 0 || std::fseek(f, 0, SEEK_SET) != 0) continue;
    // This overwrites bytes in place, so the new header must be exactly as long as the old one; a
    // longer one would run into the first record.
    write_linknode_header(f, s.kind, s.links, time_step, counted_later ? *s.records : num_ts, day, month, year, hour,
                          minute, counted_later);
    // Back to the end, so that anything written later follows the records instead of overwriting
    // them.
    std::fseek(f, end, SEEK_SET);
  }
}

namespace {

// The water surfaces of the nodes, a structure link's first node holding the water the structure
// takes from: the level of the lake above it (or of the lake that took the link above), else the
// last node of the link above (a structure link has no water of its own).
std::vector<double> structure_stages(const model_state& m) {
  // A copy, so that the borrowed levels reach only the output and never the model's own water
  // surfaces.
  std::vector<double> stage = m.yp;
  for (int l = 1; l <= m.nlinks; l++) {
    if (!(m.ltype[size_t(l)] & structure_bit)) continue;
    // A network whose links above are not known leaves the node's own water surface.
    if (size_t(l) >= m.uslinks.size() || m.uslinks[size_t(l)].size() < 2 || m.ndep[size_t(l)] < 1) continue;
    // Entries count from 1, so the first link above is entry 1, hence the size of at least 2 asked
    // for before.
    const int u = m.uslinks[size_t(l)][1];
    if (u < 1 || size_t(u) >= m.ltype.size()) continue;
    const size_t first = size_t(l) * size_t(m.chan_node_extent) + 1;
    if (first >= stage.size()) continue;
    if ((m.ltype[size_t(u)] & (lake_bit | captured_bit)) && m.lake2link[size_t(u)] > 0) {
      const int lake = m.lake2link[size_t(u)];
      if (size_t(lake) < m.lakes.lake_elev.size()) stage[first] = m.lakes.lake_elev[size_t(lake)];
    } else {
      // With u = 3, an extent of 10 and 7 nodes this is key 37. The level is read from the model's
      // array, not the copy, so the result does not depend on the order of the links.
      const size_t last = size_t(u) * size_t(m.chan_node_extent) + size_t(m.nx[size_t(u)]);
      if (last < m.yp.size()) stage[first] = m.yp[last];
    }
  }
  return stage;
}

}  // namespace

void write_stream_linknode_steps(model_state& m) {
  if (!m.channel_routing->routes_network || m.nlinks < 1) return;
  const int32_t* printed = printed_node_counts(m);
  const double* lake_elev = m.lakes.lake_elev.empty() ? nullptr : m.lakes.lake_elev.data();
  // The counter numbers the record and moves on only when one is written, so a closed file's count
  // stands still; finish_linknode_headers later uses these counters as the record counts of a
  // long-term run.
  const auto step = [&](checked_file& file, int& counter, const std::vector<double>& first,
                        const std::vector<double>& second, int mode) {
    if (!file.is_open()) return;
    write_linknode_step(file.stream, m.nlinks, m.nx.data(), printed, m.ltype.data(), counter, first.data(),
                        second.empty() ? nullptr : second.data(), m.chan_node_extent, mode, m.lake2link.data(),
                        lake_elev);
    counter++;
  };
  const std::vector<double> none;
  step(m.out_chan_depth_fp, m.chan_depth_series_step, m.yp, m.bel, 1);
  step(m.out_chan_discharge_fp, m.chan_discharge_series_step, m.qp, none, 0);
  // The velocities are worked out only for an open file. The loop stops at the shortest of the
  // four arrays, and nodes beyond it stay at 0.
  if (m.out_chan_velocity_fp.is_open()) {
    std::vector<double> velocity(m.qp.size(), 0.0);
    const size_t nodes = std::min({m.qp.size(), m.area.size(), m.yp.size(), m.bel.size()});
    for (size_t k = 0; k < nodes; k++) velocity[k] = node_velocity(m.qp[k], m.area[k], m.yp[k] - m.bel[k]);
    step(m.out_chan_velocity_fp, m.chan_velocity_series_step, velocity, none, 2);
  }
  if (m.out_chan_stage_fp.is_open()) step(m.out_chan_stage_fp, m.chan_stage_series_step, structure_stages(m), none, 0);
}

void linknode_series_writer_init(linknode_series_writer& w) { w = linknode_series_writer(); }

// Must come before linknode_series_open and the first step: the header takes its kind and link
// count from here, and the step buffers get their size here. The values stay the caller's and are
// read anew at each step.
void linknode_series_set_flat(linknode_series_writer& w, int kind, const double* values, const double* lake_values,
                              model_state& m) {
  set_series(w, kind, lake_values, m);
  w.layout = 1;
  w.values = values;
}

void linknode_series_set_nodes(linknode_series_writer& w, int kind, const double* const* values,
                               const double* lake_values, model_state& m) {
  set_series(w, kind, lake_values, m);
  w.layout = 2;
  w.matrix_values = values;
}

void linknode_series_open(linknode_series_writer& w, const std::string& base, const char* part1, const char* part2,
                          double scale) {
  const std::string name = base + (part1 ? part1 : "") + (part2 ? part2 : "");
  // Set before the file is tried, since a step uses the scale even when the open failed; it must
  // not be zero.
  w.scale = scale;
  if (!checked_file_open(w.file, name.c_str(), 'w')) {
    std::printf("Error: unable to open file %s\n", name.c_str());
    return;
  }
  write_linknode_header(w.file.stream, w.layout_code, w.link_count, 15, 15, 0, 0, 0, 0, 0);
}

// Gathers the scaled values into the writer's buffers, then prints them as one record. Lake links
// only fill their lake's entry; links that are neither channel nor lake are passed over.
void linknode_series_write_step(linknode_series_writer& w) {
  const size_t stride = size_t(w.stride);
  for (int l = 1; l <= w.link_count; l++) {
    const int t = w.link_type[l];
    if (!(t & channel_bits)) {
      const int lake = w.lake_of_link ? w.lake_of_link[l] : 0;
      if ((t & lake_bit) && w.lake_values && lake >= 1 && lake <= w.lake_count)
        w.lake_step_values[size_t(lake)] = w.lake_values[lake] / w.scale;
      continue;
    }
    for (int j = 1; j <= w.output_node_count[l]; j++) {
      const size_t key = size_t(l) * stride + size_t(j);
      double v = 0.0;
      // Flat values are divided by the scale, while the matrix, indexed by node and then link, is
      // multiplied by it: with a scale of 1000, a flat 5000 and a matrix 0.005 both come out as 5.
      if (w.layout == 1 && w.values)
        v = w.values[key] / w.scale;
      else if (w.layout == 2 && w.matrix_values)
        v = w.matrix_values[j][l] * w.scale;
      w.node_values[key] = j > w.node_count[l] - 1 ? 0.0 : v;
    }
  }
  if (!w.file.is_open()) {
    std::printf("Error writing to link/node file...\n");
    // The step number advances without a file too, so it keeps pace with the calls.
    w.series_step++;
    return;
  }
  write_linknode_step(w.file.stream, w.link_count, w.node_count, w.output_node_count, w.link_type, w.series_step,
                      w.node_values.data(), w.second_array, w.stride, 0, w.lake_of_link,
                      w.lake_step_values.empty() ? nullptr : w.lake_step_values.data());
  w.series_step++;
}

// The buffers are emptied as well, so the writer must be set again before another step, which
// would otherwise write past their end.
void linknode_series_writer_close(linknode_series_writer& w) {
  checked_file_close_void(w.file);
  w.node_values.clear();
  w.lake_step_values.clear();
}

}  // namespace pluvo
