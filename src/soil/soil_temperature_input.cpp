// The permafrost soil table: its counts, the names of its three side files (initial temperature
// profiles, node depths, output nodes) and the layer properties of every soil type.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/checked_file.hpp"
#include "common/console.hpp"
#include "common/error_state.hpp"
#include "common/line_reader.hpp"
#include "input/mapping_tables.hpp"
#include "record/model_state.hpp"
#include "soil/soil_phases.hpp"

namespace pluvo {

namespace {

// Limits on the counts, so that a mistyped count stops with a message instead of sizing the
// tables from it.
constexpr int most_types = 10000;
// Each cap bounds a count from the head of the table, and those counts in turn bound the per-type
// counts that size the vectors.
constexpr int most_layers = 1000;
// Serves both the initial temperature points and the column nodes.
constexpr int most_points = 100000;

// Reads the table one line at a time into a single buffer that each next_line call overwrites, so
// whatever is needed from a line must be taken out before the next call. It holds references to
// the file and the model state, which must both outlive it. Its methods report a failure through
// stop_run and then return false; callers have to pass that false upward, because nothing here
// jumps out of the reading.
struct table_reader {
  checked_file& file;
  model_state& m;
  std::unique_ptr<char[]> line = std::make_unique<char[]>(line_buffer_size);
  int line_number = 0;

  const char* name() const { return file.path.c_str(); }

  bool next_line(const char* what) {
    ++line_number;
    if (read_line(line.get(), file)) return true;
    stop_run("Error: the permafrost soil table in %s ends before %s\n", name(), what);
    return false;
  }

  // Both ends are allowed: with low 2 and high 50, the values 2 and 50 pass while 1 and 51 stop
  // the run.
  bool in_range(const char* what, int value, int low, int high) const {
    if (value >= low && value <= high) return true;
    stop_run("Error: %s %d in the permafrost soil table in %s is outside %d to %d\n", what, value, name(), low,
             high);
    return false;
  }

  // A label of any length (NTYPES or NUM_TYPES), then the count, read whole.
  bool count_line(const char* what, int low, int high, int32_t& value) {
    if (!next_line(what)) return false;
    std::string label, text;
    int32_t v = 0;
    if (!next_token(line.get(), label) || next_whole_int(line.get(), v, text) != 1) {
      stop_run("Error: the line for %s in the permafrost soil table in %s is not a label and a number\n", what,
               name());
      return false;
    }
    if (!in_range(what, v, low, high)) return false;
    // Assigned only after the range check, so a refused count never reaches the table that later
    // sizes its vectors.
    value = v;
    return true;
  }

  bool file_line(const char* what, std::string& file_name) {
    if (!next_line(what)) return false;
    std::string label;
    if (!next_token(line.get(), label) || !next_token(line.get(), file_name)) {
      stop_run("Error: the line for %s in the permafrost soil table in %s is not a label and a file name\n", what,
               name());
      return false;
    }
    return true;
  }
};

// The ten values of a layer read whole: false when fewer are there, or (after the message naming
// it) when one is no number.
bool read_layer(const table_reader& r, const char* text, gipl_layer& l, bool& refused) {
  double v[10] = {};
  int bad = 0;
  std::string found;
  // The format has one letter for each of the ten values. A negative result means a value was no
  // number, with its position in bad and its text in found; a result from 0 to 9 means the line
  // was too short.
  const int got = read_whole_numbers(text, "rrrrrrrrrr", v, bad, found);
  refused = got < 0;
  if (refused) {
    const std::string what = format_text("Layer value %d", bad);
    refuse_not_a_number(what.c_str(), r.line_number, "permafrost soil table", r.file.path, found);
    return false;
  }
  // This order is the column order of the file: the first value goes to Thick, the tenth to Cvol.
  // Reordering the list would silently move values into other properties.
  double* fields[] = {&l.Thick, &l.Tfr, &l.Wvol, &l.Wunf, &l.Tfr_a, &l.Bclv, &l.Cclv, &l.Cond_th, &l.Cond_fr, &l.Cvol};
  for (int k = 0; k < 10; ++k) *fields[k] = v[k];
  // A short line has still filled l by this point, so a caller must discard the layer when the
  // result is false.
  return got == 10;
}

// Needs the four head counts already in g, and fills the per-type counts that the three side-file
// readers check against.
bool read_soil_types(table_reader& r) {
  gipl_soil_table& g = r.m.gipl_state;
  // Types are numbered from 1 and slot 0 stays unused, so three types take four entries.
  const size_t types = size_t(g.type_count) + 1;
  g.layers.assign(types, {});
  g.Dn_nums.assign(types, 0);
  g.Dn_init_nums.assign(types, 0);
  g.Dn_out_nums.assign(types, 0);
  for (int s = 1; s <= g.type_count; ++s) {
    if (!r.next_line("the line of a permafrost soil type")) return false;
    gipl_layer first;
    // The identifier, then the four counts read whole, then the first layer's values.
    std::vector<char> rest(r.line.get(), r.line.get() + std::strlen(r.line.get()) + 1);
    std::string id, text;
    int32_t counts[4] = {0, 0, 0, 0};
    bool counts_whole = next_token(rest.data(), id) == 1;
    // The && keeps a failure: after the first bad token no further count is read, and the
    // remaining ones stay 0.
    for (int32_t& c : counts) counts_whole = counts_whole && next_whole_int(rest.data(), c, text) == 1;
    const int layers = counts[0], points = counts[1], nodes = counts[2], outputs = counts[3];
    bool refused = false;
    if (!counts_whole || !read_layer(r, rest.data(), first, refused)) {
      // A refused value has already been reported by read_layer, so the general message is given
      // only for missing values or bad counts.
      if (refused) return false;
      stop_run("Error: the line of permafrost soil type %d in %s needs an identifier, four counts and ten layer "
               "values\n",
               s, r.name());
      return false;
    }
    // Checked before anything is sized from them. Output nodes are limited by this type's own node
    // count, not by the table's maximum, and may be 0; a column needs at least two nodes to have a
    // spacing.
    if (!r.in_range("the layer count", layers, 1, g.max_layers) ||
        !r.in_range("the initial temperature point count", points, 1, g.max_init_points) ||
        !r.in_range("the node count", nodes, 2, g.max_column_nodes) || !r.in_range("the output node count", outputs, 0, nodes))
      return false;
    g.Dn_nums[size_t(s)] = nodes;
    g.Dn_init_nums[size_t(s)] = points;
    g.Dn_out_nums[size_t(s)] = outputs;
    std::vector<gipl_layer>& l = g.layers[size_t(s)];
    // Layers also count from 1. With three layers the vector gets four entries, layer 1 comes from
    // the type's own line and two more lines follow; with one layer the loop below reads nothing.
    l.assign(size_t(layers) + 1, gipl_layer{});
    l[1] = first;
    for (int k = 2; k <= layers; ++k) {
      if (!r.next_line("a layer line of a permafrost soil type")) return false;
      bool refused = false;
      if (!read_layer(r, r.line.get(), l[size_t(k)], refused)) {
        if (refused) return false;
        stop_run("Error: layer %d of permafrost soil type %d in %s needs ten values\n", k, s, r.name());
        return false;
      }
    }
  }
  return true;
}

// The identifier line of a soil type in a side file: the count it gives must be the table's.
bool side_count(checked_file& f, const char* what, int type, int expected) {
  // Expected counts are never negative, so -1 cannot pass for a match; it is also what the message
  // shows when the file ends before the identifier.
  int32_t n = -1;
  std::string word, text;
  // The identifier is read past but not compared, so side files are matched to soil types by
  // position and must list them in the table's order.
  if (scan_word(f.stream, word) != 1 || scan_whole_int(f.stream, n, text) != 1 || n != expected) {
    stop_run("Error: the %s file %s gives %d values for permafrost soil type %d; the soil table gives %d\n", what,
             f.path.c_str(), n, type, expected);
    return false;
  }
  return true;
}

// The result is always false, which lets a reader report and leave in one statement.
bool short_side_file(checked_file& f, const char* what, int type) {
  stop_run("Error: the %s file %s ends or holds a non-number in permafrost soil type %d\n", what, f.path.c_str(),
           type);
  return false;
}

bool open_side_file(checked_file& f, const std::string& name, const char* missing) {
  if (checked_file_open(f, name.c_str(), 'r')) return true;
  message_out("%s", missing);
  stop_run("Error: unable to open %s, named in the permafrost soil table\n", name.c_str());
  return false;
}

// Values come in pairs, depth then temperature, and are stored in two vectors sharing the index k
// from 1.
bool read_initial_profiles(gipl_soil_table& g, checked_file& f) {
  g.Dn_init.assign(size_t(g.type_count) + 1, {});
  g.T_init.assign(size_t(g.type_count) + 1, {});
  for (int s = 1; s <= g.type_count; ++s) {
    const int n = g.Dn_init_nums[size_t(s)];
    if (!side_count(f, "initial temperature", s, n)) return false;
    std::vector<double>& depth = g.Dn_init[size_t(s)];
    std::vector<double>& temp = g.T_init[size_t(s)];
    depth.assign(size_t(n) + 1, 0.0);
    temp.assign(size_t(n) + 1, 0.0);
    std::string text;
    for (int k = 1; k <= n; ++k)
      if (scan_whole_real(f.stream, depth[size_t(k)], text) != 1 || scan_whole_real(f.stream, temp[size_t(k)], text) != 1)
        return short_side_file(f, "initial temperature", s);
  }
  return true;
}

bool read_node_depths(gipl_soil_table& g, checked_file& f) {
  g.Depth.assign(size_t(g.type_count) + 1, {});
  for (int s = 1; s <= g.type_count; ++s) {
    const int n = g.Dn_nums[size_t(s)];
    if (!side_count(f, "node depth", s, n)) return false;
    std::vector<double>& z = g.Depth[size_t(s)];
    z.assign(size_t(n) + 1, 0.0);
    std::string text;
    for (int j = 1; j <= n; ++j) {
      if (scan_whole_real(f.stream, z[size_t(j)], text) != 1) return short_side_file(f, "node depth", s);
      // The conduction step divides by the spacing of neighbouring nodes.
      if (j > 1 && !(z[size_t(j)] > z[size_t(j) - 1])) {
        // The negated comparison catches equal depths and NaN as well as decreasing ones: depths
        // 0.10, 0.25, 0.25 stop at node 3. The first node has no neighbour above and is not
        // compared.
        stop_run("Error: node %d of permafrost soil type %d in %s is not deeper than node %d\n", j, s,
                 f.path.c_str(), j - 1);
        return false;
      }
    }
  }
  return true;
}

// The entries are node numbers within the type's column, not depths. A type with no output nodes
// still needs its identifier and a count of 0.
bool read_output_nodes(gipl_soil_table& g, checked_file& f) {
  g.Dn_out.assign(size_t(g.type_count) + 1, {});
  for (int s = 1; s <= g.type_count; ++s) {
    const int n = g.Dn_out_nums[size_t(s)];
    if (!side_count(f, "output node", s, n)) return false;
    std::vector<int32_t>& out = g.Dn_out[size_t(s)];
    out.assign(size_t(n) + 1, 0);
    std::string text;
    for (int k = 1; k <= n; ++k) {
      if (scan_whole_int(f.stream, out[size_t(k)], text) != 1) return short_side_file(f, "output node", s);
      // With 40 nodes, 1 and 40 are accepted while 0 and 41 stop the run, so an accepted entry can
      // index the type's Depth vector directly.
      if (out[size_t(k)] < 1 || out[size_t(k)] > g.Dn_nums[size_t(s)]) {
        stop_run("Error: output node %d of permafrost soil type %d in %s is outside 1 to %d\n", out[size_t(k)], s,
                 f.path.c_str(), g.Dn_nums[size_t(s)]);
        return false;
      }
    }
  }
  return true;
}

}  // namespace

// Returns the number of soil types, or 0 on failure; the two cannot be confused because the count
// must be at least 1. After a failure the table may be partly filled.
int read_soil_temperature_input(checked_file& file, model_state& m) {
  gipl_soil_table& g = m.gipl_state;
  // Starting from an empty table keeps values of an earlier read from surviving next to the new
  // ones.
  g = gipl_soil_table{};
  table_reader r{file, m};
  if (!r.count_line("the number of soil types", 1, most_types, g.type_count) ||
      !r.count_line("the largest number of layers", 1, most_layers, g.max_layers) ||
      !r.count_line("the largest number of initial temperature points", 1, most_points,
                    g.max_init_points) ||
      !r.count_line("the largest number of nodes", 2, most_points, g.max_column_nodes))
    return 0;
  // The names stand ahead of the soil types in the table, but the files are opened only after the
  // types are read, since their contents are checked against the per-type counts.
  std::string init_name, depth_name, output_name;
  if (!r.file_line("the initial temperature file", init_name) || !r.file_line("the node depth file", depth_name) ||
      !r.file_line("the output node file", output_name))
    return 0;
  // One heading line separates the file names from the first soil type; without this step it would
  // be parsed as that type's line.
  skip_table_header_line(file);
  if (!read_soil_types(r)) return 0;
  checked_file init, depth, output;
  if (!open_side_file(init, init_name, "where is the init_temp_file?\n") || !read_initial_profiles(g, init)) return 0;
  if (!open_side_file(depth, depth_name, "where is the dep_node_file?\n") || !read_node_depths(g, depth)) return 0;
  if (!open_side_file(output, output_name, "where is the output_node_file?\n") || !read_output_nodes(g, output))
    return 0;
  return g.type_count;
}

}  // namespace pluvo
