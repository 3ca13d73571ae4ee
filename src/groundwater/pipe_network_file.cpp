// The superlink and drain network files and their grid-pipe files. Both networks share one
// file format, one record and one reader; they differ in a few limits and in the refinement.
#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "common/error_state.hpp"
#include "common/decimal_comma_word.hpp"
#include "common/line_reader.hpp"
#include "common/text_numbers.hpp"
#include "groundwater/groundwater_phases.hpp"
#include "record/model_state.hpp"

namespace pluvo {

int pipe_file_keyword(char* line) {
  size_t start = 0;
  while (line[start] == ' ' || line[start] == '\t' || line[start] == '\n') ++start;
  size_t end = start;
  while (line[end] != '\0' && line[end] != ' ' && line[end] != '\t' && line[end] != '\n') ++end;
  std::string word(line + start, end - start);
  for (char& c : word) c = char(std::tolower(static_cast<unsigned char>(c)));
  std::memmove(line, line + end, std::strlen(line + end) + 1);
  if (word == "pipecells") return 0;
  if (word == "cellij") return 1;
  if (word == "numpipes") return 2;
  if (word == "spipe") return 3;
  return 4;
}

namespace {

// What sets the two networks apart.
struct network_rules {
  bool superlink;          // dimension warning, extents, refinement
  double leaky_threshold;  // a conductivity above it makes a pipe leaky
};

// One whole line of the network file, its line end dropped; false at the end of the file.
// These files are read as written: no replacement parameters.
bool read_raw_line(std::FILE* f, std::string& line) {
  line.clear();
  int ch = std::fgetc(f);
  if (ch == EOF) return false;
  // Byte by byte, so that a NUL stays in the line for the check that names it.
  for (; ch != EOF && ch != '\n'; ch = std::fgetc(f)) line.push_back(char(ch));
  while (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// A control byte (a NUL, a Ctrl-Z an editor left, the binary of another file) is no part of a card
// or a note: refused naming it, as a card it hid would be lost without a word.
bool line_without_control_bytes(const std::string& line, int line_number, const std::string& name) {
  const auto control = std::find_if(line.begin(), line.end(), [](char c) {
    const unsigned char b = static_cast<unsigned char>(c);
    return (b < 0x20 && b != '\t') || b == 0x7F;
  });
  if (control == line.end()) return true;
  stop_run("Error: Line %d of the pipe network file %s holds %s; a network file holds its cards and notes as text "
           "(save it as plain text).\n",
           line_number, name.c_str(), quoted_bytes(std::string(1, *control)).c_str());
  return false;
}

// The node matrices hold (pipes + 1) x links places each (ten times the pipes when refined).
constexpr long long max_matrix_cells = 2000000;
constexpr double max_junction_area = 1e6;

std::string first_word(const std::string& line) {
  char word[64] = "";
  std::sscanf(line.c_str(), "%63s", word);
  return word;
}


struct file_reader {
  pipe_network_record& net;
  network_rules rules;
  const std::string* name;  // the file being read
  const model_state& m;
  int line_number = 0;

  bool in_range(const char* what, int value, int limit) const {
    if (value >= 1 && value <= limit) return true;
    stop_run("Error: %s %d on line %d of %s is outside 1..%d.\n", what, value, line_number, name->c_str(), limit);
    return false;
  }

  // A cell position on the grid; a node may also name no cell (0, 0) when it has no inlet.
  bool position_fits(const char* what, int number, int row, int col, bool may_be_none) const {
    const int rows = m.cell_number_grid.rows(), cols = m.cell_number_grid.cols();
    if (row >= 1 && row <= rows && col >= 1 && col <= cols) return true;
    if (may_be_none && row == 0 && col == 0) return true;
    stop_run("Error: %s %d on line %d of %s lies at row %d, column %d, outside the grid of %d rows and %d "
             "columns.\n",
             what, number, line_number, name->c_str(), row, col, rows, cols);
    return false;
  }
};

// The numbers of a line after its keyword, each read whole: false, with the run stopped naming it,
// when one is a word, "2.5x", or nan or inf where no range check of the line names them ('R'), or
// when the line ends before it (it would be taken as 0).
const char* card_kinds(const std::string& word) {
  return word == "CONNECT" ? "iii"
         : word == "SLINK" ? "ii"
         : word == "SJUNC" ? "iRRRiiirr"
         : word == "NODE" ? "irrriiirr"
         : word == "PIPE" ? "iiRRRRRRRR"
                          : "";
}

// The numbers of a card's line after its word, which the counting pass has read whole already.
struct card_numbers {
  double v[10] = {};
  int whole(int k) const { return int(v[k]); }
};
card_numbers numbers_of(const std::string& line, const std::string& word) {
  card_numbers n;
  int bad = 0;
  std::string text;
  read_whole_numbers(line.c_str() + line.find(word) + word.size(), card_kinds(word), n.v, bad, text);
  return n;
}

bool numbers_whole(const std::string& line, const std::string& word, int line_number, const std::string& name) {
  const char* kinds = card_kinds(word);
  if (!*kinds) return true;
  double values[10] = {};
  int bad = 0;
  std::string text;
  int got = read_whole_numbers(line.c_str() + line.find(word) + word.size(), kinds, values, bad, text);
  name_decimal_comma(line.substr(line.find(word) + word.size()), int(std::strlen(kinds)), got, bad, text);
  if (got == int(std::strlen(kinds))) return true;
  if (got >= 0) {
    const std::string missing = format_text("value %d of %s", got + 1, word.c_str());
    refuse_missing_field(missing.c_str(), line_number, "pipe network file", name);
    return false;
  }
  const std::string what = format_text("Value %d of %s", bad, word.c_str());
  refuse_not_a_number(what.c_str(), line_number, "pipe network file", name, text, kinds[bad - 1] == 'i');
  return false;
}

// Lines of other words are notes, but a line that begins with a number holds the values of no
// card (a card's word lost, or values after the network).
bool begins_with_a_number(const std::string& word) {
  double value = 0.0;
  return !word.empty() && read_whole_real(word.c_str(), word.c_str() + word.size(), value);
}

// A line of a word that is no card and two or more numbers after it is a card misspelt ("SJUCN",
// "sjunc"), not a note: taken for a note, its junction or pipe would be left out of the network.
bool misspelt_card(const std::string& line, const std::string& word, int line_number, const std::string& name,
                   bool superlink) {
  if (word.empty() || *card_kinds(word) || begins_with_a_number(word)) return false;
  const int numbers = numbers_only(line.substr(line.find(word) + word.size()));
  if (numbers < 2) return false;
  refuse_misspelt_card(line_number, superlink ? "storm-sewer network file" : "drain network file", name, word, numbers,
                       "a network file (SJUNC, CONNECT, SLINK, NODE, PIPE, in capitals)");
  return true;
}

struct stray_values {
  int line = 0;
  std::string text;
};

// The counts that size the network; false (the run stopped) when a SLINK announces more pipes
// than the file's PIPE lines, so that no count the file cannot hold takes memory.
bool count_network(std::FILE* file, const std::string& name, bool refine, pipe_network_record& net,
                   stray_values& stray, bool superlink) {
  std::string line;
  int connects = 0, sjuncs = 0, largest = 0, pipe_lines = 0, largest_line = 0, line_number = 0;
  while (read_raw_line(file, line)) {
    ++line_number;
    const std::string word = first_word(line);
    if (!line_without_control_bytes(line, line_number, name) || !numbers_whole(line, word, line_number, name) ||
        misspelt_card(line, word, line_number, name, superlink)) {
      std::rewind(file);
      return false;
    }
    if (stray.line == 0 && begins_with_a_number(word)) stray = {line_number, line};
    if (word == "CONNECT") ++connects;
    if (word == "SJUNC") ++sjuncs;
    if (word == "PIPE") ++pipe_lines;
    if (word == "SLINK") {
      const int pipes = numbers_of(line, word).whole(1);
      if (pipes > largest) {
        largest = pipes;
        largest_line = line_number;
      }
    }
  }
  std::rewind(file);
  if (largest > pipe_lines) {
    stop_run("Error: pipe count %d on line %d of %s is outside 1..%d (the PIPE lines of the file).\n", largest,
             largest_line, name.c_str(), pipe_lines);
    return false;
  }
  // Every superlink holds a column of every node matrix: the product is what memory takes.
  const long long rows = refine ? std::max(10LL * largest + 1, 50LL) : largest + 1LL;
  const long long cells = rows * std::max(connects, sjuncs);
  if (cells > max_matrix_cells) {
    stop_run("Error: the %d superlinks, %d superjunctions and %d pipes of the largest superlink of %s need %lld "
             "node places, more than the limit of %lld.\n",
             connects, sjuncs, largest, name.c_str(), cells, max_matrix_cells);
    return false;
  }
  net.links = connects;
  net.junctions = sjuncs;
  net.nodes = largest;
  return true;
}

void allocate_network(pipe_network_record& net, bool refine) {
  const int junctions = net.junctions, links = net.links;
  // Node rows hold nodes 1..pipes+1; the refinement may add up to ten times as many.
  const int node_rows = refine ? std::max(10 * net.nodes + 1, 50) : net.nodes + 1;
  // Matrices are [node][link]; row 0 of inlet_type holds the junctions, so the columns hold both.
  const int cols = std::max(junctions, links);
  for (std::vector<double>* v : {&net.sjunc_ground_elev, &net.sjunc_invert_elev, &net.sjunc_area,
                                 &net.sjunc_grate_sidelength, &net.sjunc_grate_dia})
    v->assign(size_t(junctions) + 1, 0.0);
  for (std::vector<int32_t>* v : {&net.junct_i, &net.junct_j, &net.bound}) v->assign(size_t(junctions) + 1, 0);
  for (std::vector<int32_t>* v : {&net.us_junc, &net.ds_junc, &net.nnodes}) v->assign(size_t(links) + 1, 0);
  for (node_matrix<double>* v : {&net.node_ground_elev, &net.slink_node_Zinv, &net.As, &net.grate_sidelength_node,
                                 &net.grate_dia_node, &net.slink_node_depth, &net.Q_node, &net.diameter, &net.width,
                                 &net.S0, &net.M_n, &net.dx, &net.pipe_conductivity, &net.spacing, &net.multiplier})
    v->assign(node_rows, cols, 0.0);
  for (node_matrix<int32_t>* v : {&net.inlet_type, &net.node_i, &net.node_j, &net.sec_type})
    v->assign(node_rows, cols, 0);
}

// The checks of one PIPE line, in their order; false after an error. Tests are written so that
// NaN fails them.
bool pipe_checks(const pipe_network_record& net, const network_rules& r, int p, int l) {
  if (net.sec_type[p][l] < 1 || net.sec_type[p][l] > 3) {
    message_out("Error: pipe cross-section type not valid: node %d link %d.\n", p, l);
    return false;
  }
  if (!(net.M_n[p][l] >= 1e-8)) {
    message_out("Error: pipe roughness value not valid: node %d link %d.\n", p, l);
    return false;
  }
  // A leaky pipe's tile flux divides by the spacing, whatever its conductivity.
  if (net.pipe_conductivity[p][l] > r.leaky_threshold && !(net.spacing[p][l] >= 1e-8)) {
    message_out("Error: drain spacing cannot be zero if pipe conductivity greater than zero: node %d link %d.\n", p,
                l);
    return false;
  }
  if (net.S0[p][l] < 0.0)
    console_warning("Pipes of negative slope", "Warning: pipe slope is negative: node %d link %d\n", p, l);
  if (!(net.dx[p][l] >= 1e-8)) {
    message_out("Error: pipe length is zero or negative: node %d link %d.\n", p, l);
    return false;
  }
  return true;
}

// Reads the junction, node or pipe line into the fields; false when it stops the run.
bool read_sjunc(file_reader& rd, const std::string& line) {
  pipe_network_record& net = rd.net;
  const card_numbers v = numbers_of(line, "SJUNC");
  const int j = v.whole(0);
  if (!rd.in_range("junction", j, net.junctions)) return false;
  const double ground = v.v[1], invert = v.v[2], area = v.v[3], side = v.v[7], dia = v.v[8];
  const int kind = v.whole(4), row = v.whole(5), col = v.whole(6);
  // A channel outlet names a channel link and node instead of a cell; the channel set-up checks them.
  if (kind != 999 && !rd.position_fits("junction", j, row, col, false)) return false;
  // The junction's storage divides its inflow: a plan area of zero, below or not a number makes water.
  if (!(area > 0.0 && area <= max_junction_area) || !std::isfinite(ground) || !std::isfinite(invert)) {
    stop_run("Error: junction %d on line %d of %s gives ground %g m, invert %g m and plan area %g m2; the "
             "elevations must be finite and the area above 0 and at most %g m2.\n",
             j, rd.line_number, rd.name->c_str(), ground, invert, area, max_junction_area);
    return false;
  }
  net.sjunc_ground_elev[size_t(j)] = ground;
  net.sjunc_invert_elev[size_t(j)] = invert;
  net.sjunc_area[size_t(j)] = area;
  net.inlet_type[0][j] = kind;
  net.junct_i[size_t(j)] = row;
  net.junct_j[size_t(j)] = col;
  net.sjunc_grate_sidelength[size_t(j)] = side;
  net.sjunc_grate_dia[size_t(j)] = dia;
  net.bound[size_t(j)] = kind >= 11 ? 1 : 0;
  if (invert > ground)
    console_warning("Pipe nodes with their bottom above the ground",
                    "WARNING: ground elevation less than node bottom. superjunction %d\n", j);
  return true;
}

bool read_node(file_reader& rd, const std::string& line, int l) {
  pipe_network_record& net = rd.net;
  const card_numbers v = numbers_of(line, "NODE");
  const int n = v.whole(0);
  if (!rd.in_range("node", n, net.nnodes[size_t(l)] + 1)) return false;
  const double ground = v.v[1], invert = v.v[2], area = v.v[3], side = v.v[7], dia = v.v[8];
  const int kind = v.whole(4), row = v.whole(5), col = v.whole(6);
  const bool has_inlet = kind >= 1 && kind <= 10;
  if (!rd.position_fits("node", n, row, col, !has_inlet)) return false;
  net.node_ground_elev[n][l] = ground;
  net.slink_node_Zinv[n][l] = invert;
  net.As[n][l] = area;
  net.inlet_type[n][l] = kind;
  net.node_i[n][l] = row;
  net.node_j[n][l] = col;
  net.grate_sidelength_node[n][l] = side;
  net.grate_dia_node[n][l] = dia;
  if (invert > ground)
    console_warning("Pipe nodes with their bottom above the ground",
                    "WARNING: ground elevation less than node bottom. superlink %d, node %d\n", l, n);
  return true;
}

// -1 after a pipe error, 0 when read, 1 when it stopped the run on a number out of range.
int read_pipe(file_reader& rd, const std::string& line, int l, int& p) {
  pipe_network_record& net = rd.net;
  const card_numbers v = numbers_of(line, "PIPE");
  p = v.whole(0);
  if (!rd.in_range("pipe", p, net.nnodes[size_t(l)])) return 1;
  const int kind = v.whole(1);
  const double d = v.v[2], w = v.v[3], s = v.v[4], n = v.v[5], len = v.v[6], k = v.v[7], spacing = v.v[8],
               mult = v.v[9];
  for (const double v : {d, w, s, n, len, k, spacing, mult}) {
    if (std::isfinite(v)) continue;
    stop_run("Error: pipe %d of superlink %d on line %d of %s gives %g; every number of a PIPE line must be finite.\n",
             p, l, rd.line_number, rd.name->c_str(), v);
    return 1;
  }
  net.sec_type[p][l] = kind;
  net.diameter[p][l] = d;
  net.width[p][l] = w;
  net.S0[p][l] = s;
  net.M_n[p][l] = n;
  net.dx[p][l] = len;
  net.pipe_conductivity[p][l] = k;
  net.spacing[p][l] = spacing;
  net.multiplier[p][l] = mult;
  if (!pipe_checks(net, rd.rules, p, l)) return -1;
  // A pipe of no or negative size holds no water: its section area would make or lose water.
  // The width is the span of an arch or a box; a circular pipe has none.
  if (!(d > 0.0) || (kind != 1 && !(w > 0.0))) {
    const bool diameter = !(d > 0.0);
    stop_run("Error: pipe %d of superlink %d on line %d of %s gives %s %g m; it must be above 0 m.\n", p, l,
             rd.line_number, rd.name->c_str(), diameter ? "diameter" : "width", diameter ? d : w);
    return 1;
  }
  if (k > rd.rules.leaky_threshold) net.leaky_pipes = 1;
  return 0;
}

// The reading pass: -1 after a pipe error, -2 after a number out of range, else 0.
int read_network_lines(file_reader& rd, std::FILE* file) {
  pipe_network_record& net = rd.net;
  std::string line;
  bool have_line = read_raw_line(file, line);
  rd.line_number = have_line ? 1 : 0;
  while (have_line) {
    const std::string word = first_word(line);
    if (word == "CONNECT") {
      const card_numbers v = numbers_of(line, word);
      const int l = v.whole(0), us = v.whole(1), ds = v.whole(2);
      if (!rd.in_range("superlink", l, net.links) || !rd.in_range("junction", us, net.junctions) ||
          !rd.in_range("junction", ds, net.junctions))
        return -2;
      if (us == ds) {
        stop_run("Error: superlink %d on line %d of %s joins junction %d to itself; its two ends must be two "
                 "junctions.\n",
                 l, rd.line_number, rd.name->c_str(), us);
        return -2;
      }
      net.us_junc[size_t(l)] = us;
      net.ds_junc[size_t(l)] = ds;
    } else if (word == "SJUNC") {
      if (!read_sjunc(rd, line)) return -2;
    } else if (word == "SLINK") {
      const card_numbers v = numbers_of(line, word);
      const int l = v.whole(0), pipes = v.whole(1);
      if (!rd.in_range("superlink", l, net.links) || !rd.in_range("pipe count", pipes, net.nodes)) return -2;
      net.nnodes[size_t(l)] = pipes;
      // The block: NODE and PIPE lines until the last pipe, any other line (dropped) or the end.
      while ((have_line = read_raw_line(file, line))) {
        ++rd.line_number;
        const std::string inner = first_word(line);
        if (inner == "NODE") {
          if (!read_node(rd, line, l)) return -2;
        } else if (inner == "PIPE") {
          int p = 0;
          const int result = read_pipe(rd, line, l, p);
          if (result != 0) return result < 0 ? -1 : -2;
          if (p == pipes) break;
        } else {
          break;
        }
      }
      if (!have_line) break;
    }
    have_line = read_raw_line(file, line);
    ++rd.line_number;
  }
  return 0;
}

// Pipe p of superlink l takes the properties of pipe q (both computational positions).
void copy_pipe(pipe_network_record& net, int p, int q, int l) {
  for (node_matrix<double>* v :
       {&net.diameter, &net.width, &net.S0, &net.M_n, &net.dx, &net.pipe_conductivity, &net.spacing, &net.multiplier})
    (*v)[p][l] = (*v)[q][l];
  net.sec_type[p][l] = net.sec_type[q][l];
}

void copy_node(pipe_network_record& net, int n, int q, int l) {
  for (node_matrix<double>* v :
       {&net.node_ground_elev, &net.slink_node_Zinv, &net.As, &net.grate_sidelength_node, &net.grate_dia_node})
    (*v)[n][l] = (*v)[q][l];
  for (node_matrix<int32_t>* v : {&net.inlet_type, &net.node_i, &net.node_j}) (*v)[n][l] = (*v)[q][l];
}

// A node without inlet at distance s along the pipe from node a to node b of length len.
void interpolated_node(pipe_network_record& net, int n, int a, int b, double s, double len, int l) {
  const double ground_a = net.node_ground_elev[a][l], ground_b = net.node_ground_elev[b][l];
  const double invert_a = net.slink_node_Zinv[a][l], invert_b = net.slink_node_Zinv[b][l];
  for (node_matrix<double>* v : {&net.As, &net.grate_sidelength_node, &net.grate_dia_node}) (*v)[n][l] = 0.0;
  for (node_matrix<int32_t>* v : {&net.inlet_type, &net.node_i, &net.node_j}) (*v)[n][l] = 0;
  net.node_ground_elev[n][l] = ground_a + (ground_b - ground_a) * s / len;
  net.slink_node_Zinv[n][l] = invert_a + (invert_b - invert_a) * s / len;
}

// A single pipe cut into four or six pieces with short ends.
int refine_single_pipe(pipe_network_record& net, model_state& m, int l) {
  const double L = net.dx[1][l];
  const double e = L / 4.0 > 100.0 ? 10.0 : L / 4.0 > 50.0 ? 2.0 : 1.0;
  std::vector<double> pieces;
  if (L < 6.0 * e)
    pieces.assign(4, L / 4.0);
  else
    pieces = {e, (L - 2.0 * e) / 4.0, (L - 2.0 * e) / 4.0, (L - 2.0 * e) / 4.0, (L - 2.0 * e) / 4.0, e};
  const int count = int(pieces.size());
  copy_node(net, count + 1, 2, l);  // the far end keeps the file's second node
  double s = 0.0;
  for (int k = 1; k <= count; ++k) {
    if (k > 1) copy_pipe(net, k, 1, l);
    m.dxc[k][l] = pieces[size_t(k - 1)];
    net.dx[k][l] = pieces[size_t(k - 1)];
    if (k > 1) interpolated_node(net, k, 1, count + 1, s, L, l);
    s += pieces[size_t(k - 1)];
  }
  m.otc_node[1][l] = 1;
  m.otc_node[2][l] = count + 1;
  m.otc_pipe[1][l] = 1;
  m.otc_pipe[2][l] = 1;
  return count;
}

// Moves nodes from..last and pipes from..last - 1 of superlink l one place down.
void shift_down(pipe_network_record& net, model_state& m, int from, int pipes, int l) {
  for (int n = pipes + 1; n >= from; --n) copy_node(net, n + 1, n, l);
  for (int p = pipes; p >= from - 1 && p >= 1; --p) {
    copy_pipe(net, p + 1, p, l);
    m.dxc[p + 1][l] = m.dxc[p][l];
  }
}

// A short end pipe at each end of a superlink of several pipes, where its end pipe is long.
int refine_end_pipes(pipe_network_record& net, model_state& m, int l) {
  int pipes = net.nnodes[size_t(l)];
  double total = 0.0;
  for (int p = 1; p <= pipes; ++p) total += net.dx[p][l];
  double d = std::clamp(0.05 * total, 1.0, 10.0);
  d = std::min({d, net.dx[1][l], net.dx[pipes][l]});
  for (int p = 1; p <= pipes; ++p) m.dxc[p][l] = net.dx[p][l];
  if (net.dx[1][l] > 2.0 * d) {
    const double len = net.dx[1][l];
    // Node 2 and everything below it move down; the new node 2 lies d along the first pipe.
    shift_down(net, m, 2, pipes, l);
    interpolated_node(net, 2, 1, 3, d, len, l);
    copy_pipe(net, 2, 1, l);
    net.dx[1][l] = m.dxc[1][l] = d;
    net.dx[2][l] = m.dxc[2][l] = len - d;
    ++pipes;
    for (int k = 2; k <= net.nnodes[size_t(l)] + 1; ++k) ++m.otc_node[k][l];
    for (int k = 2; k <= net.nnodes[size_t(l)]; ++k) ++m.otc_pipe[k][l];
    message_out("Your first node in Superlink %d is greater than %lf from the SuperNode \n", l, d);
    message_out("PLUVO has added a new node %lf m from the beginnig of this pipe  \n \n", d);
  }
  if (net.dx[pipes][l] > 2.0 * d) {
    const double len = net.dx[pipes][l];
    // The last node moves down; the new node lies d before it.
    copy_node(net, pipes + 2, pipes + 1, l);
    copy_pipe(net, pipes + 1, pipes, l);
    interpolated_node(net, pipes + 1, pipes, pipes + 2, len - d, len, l);
    net.dx[pipes][l] = m.dxc[pipes][l] = len - d;
    net.dx[pipes + 1][l] = m.dxc[pipes + 1][l] = d;
    ++pipes;
    ++m.otc_node[net.nnodes[size_t(l)] + 1][l];
    message_out("Your last node in Superlink %d is greater than %lf from the SuperNode \n", l, d);
    message_out("PLUVO has added a new node %lf m from the beginnig of this pipe  \n \n", d);
  }
  return pipes;
}

void computational_pipes(pipe_network_record& net, model_state& m) {
  const int rows = net.node_i.rows(), cols = net.node_i.cols();
  m.dxc.assign(rows, cols, 0.0);
  m.otc_node.assign(rows, cols, 0);
  m.otc_pipe.assign(rows, cols, 0);
  m.superlink_cnodes.assign(size_t(net.links) + 1, 0);
  for (int l = 1; l <= net.links; ++l) {
    const int pipes = net.nnodes[size_t(l)];
    for (int k = 1; k <= pipes + 1; ++k) m.otc_node[k][l] = m.otc_pipe[k][l] = k;
    int count = pipes;
    if (!m.superlink_c_opt) {
      for (int p = 1; p <= pipes; ++p) m.dxc[p][l] = net.dx[p][l];
    } else if (pipes == 1) {
      count = refine_single_pipe(net, m, l);
    } else if (pipes > 1) {
      count = refine_end_pipes(net, m, l);
    }
    m.superlink_cnodes[size_t(l)] = count;
    if (count > net.nodes) net.nodes = count;
  }
}

// The numbers of a grid-pipe card (its word already taken off the line), each read whole: false,
// with the run stopped naming it, when one is a word, "3x", nan or inf.
bool gpi_numbers(const char* line, const char* kinds, double* values, const file_reader& rd) {
  int bad = 0;
  std::string text;
  if (read_whole_numbers(line, kinds, values, bad, text) >= 0) return true;
  const std::string what = format_text("Value %d", bad);
  refuse_not_a_number(what.c_str(), rd.line_number, "grid-pipe file", *rd.name, text, kinds[bad - 1] == 'i');
  return false;
}

// The grid-pipe file's first two lines: its kind and the count of its cells. 0, -9 without a
// valid PIPECELLS card, -2 after a stop.
int read_pipe_cells(file_reader& rd, checked_file& file, int32_t& cells) {
  char line[line_buffer_size];
  // A leaky pipe with no cells would lose its flux unseen: a file of another kind stops the run.
  if (!read_line(line, file) || std::strncmp(line, "GRIDPIPEFILE", 12) != 0) {
    stop_run("Error: The grid-pipe file %s must begin with GRIDPIPEFILE; its first line is \"%.80s\".\n",
             file.path.c_str(), line);
    return -2;
  }
  if (!read_line(line, file) || pipe_file_keyword(line) != 0 || !next_int(line, cells)) {
    message_out("The second card in the grid-pipe file must be PIPECELLS\n");
    message_out("File format error, program terminating.\n");
    return -9;
  }
  if (cells <= 0) {
    message_out("The number of PIPECELLS in the gridpipe (.gpi) file\n");
    message_out("must be greater than 0.  File format error, program terminating\n");
    return -9;
  }
  rd.name = &file.path;
  rd.line_number = 2;
  return rd.in_range("PIPECELLS", cells, rd.m.cell_count) ? 0 : -2;
}

// The first pass: each cell's NUMPIPES, and the largest, which sizes the entries. False after a stop.
bool count_cell_pipes(file_reader& rd, checked_file& file, int32_t cells) {
  pipe_network_record& net = rd.net;
  char line[line_buffer_size];
  net.gpi_num_cells = cells;
  net.gpi_ncellsingrid.assign(size_t(cells) + 1, 0);
  net.gpi_max_pipes = 0;
  int k = 0;
  int spipe_lines = 0, largest_line = 0;
  while (read_line(line, file)) {
    ++rd.line_number;
    const int key = pipe_file_keyword(line);
    spipe_lines += key == 3;
    if (key != 2) continue;
    double v[3] = {};
    if (!gpi_numbers(line, "i", v, rd)) return false;
    const int32_t count = int32_t(v[0]);
    if (!rd.in_range("NUMPIPES card", ++k, cells)) return false;
    if (count < 0) {
      stop_run("Error: NUMPIPES %d on line %d of %s is below 0.\n", count, rd.line_number, file.path.c_str());
      return false;
    }
    net.gpi_ncellsingrid[size_t(k)] = count;
    if (count > net.gpi_max_pipes) largest_line = rd.line_number;
    net.gpi_max_pipes = std::max(net.gpi_max_pipes, count);
  }
  // One SPIPE line an entry: a count the file cannot hold takes no memory.
  if (net.gpi_max_pipes > spipe_lines) {
    stop_run("Error: NUMPIPES %d on line %d of %s is outside 0..%d (the SPIPE lines of the file).\n", net.gpi_max_pipes,
             largest_line, file.path.c_str(), spipe_lines);
    return false;
  }
  return true;
}

// The second pass: each CELLIJ card's cell and the SPIPE entries that follow it. False after a stop.
bool read_cell_entries(file_reader& rd, checked_file& file, int32_t cells) {
  pipe_network_record& net = rd.net;
  char line[line_buffer_size];
  for (node_matrix<int32_t>* v : {&net.gpi_link, &net.gpi_node, &net.gpi_gnum}) v->assign(cells, net.gpi_max_pipes, 0);
  net.gpi_pct.assign(cells, net.gpi_max_pipes, 0.0);
  std::rewind(file.stream);
  int cell = 0, entry = 0, cell_number = 0;
  rd.line_number = 0;
  // A cell given fewer SPIPE lines than its NUMPIPES would pass water to pipe 0 of superlink 0.
  const auto entries_complete = [&]() {
    if (cell == 0 || entry >= net.gpi_ncellsingrid[size_t(cell)]) return true;
    stop_run("Error: grid-pipe cell %d of %s gives NUMPIPES %d, but only %d SPIPE lines follow its CELLIJ card.\n",
             cell, file.path.c_str(), net.gpi_ncellsingrid[size_t(cell)], entry);
    return false;
  };
  while (read_line(line, file)) {
    ++rd.line_number;
    const int key = pipe_file_keyword(line);
    if (key == 1) {
      if (!entries_complete()) return false;
      double v[3] = {};
      if (!gpi_numbers(line, "ii", v, rd)) return false;
      const int32_t row = int32_t(v[0]), col = int32_t(v[1]);
      if (!rd.in_range("CELLIJ card", ++cell, cells) || !rd.position_fits("grid-pipe cell", cell, row, col, false))
        return false;
      cell_number = rd.m.cell_number_grid(row, col);
      entry = 0;
    } else if (key == 3) {
      double v[3] = {};
      if (!gpi_numbers(line, "iir", v, rd)) return false;
      const int32_t link = int32_t(v[0]), node = int32_t(v[1]);
      const double pct = v[2];
      if (!rd.in_range("CELLIJ card", cell, cells) ||
          !rd.in_range("SPIPE entry", ++entry, net.gpi_ncellsingrid[size_t(cell)]) ||
          !rd.in_range("superlink", link, net.links) || !rd.in_range("node", node, net.nnodes[size_t(link)]))
        return false;
      net.gpi_link[cell][entry] = link;
      net.gpi_node[cell][entry] = node;
      net.gpi_pct[cell][entry] = pct;
      net.gpi_gnum[cell][entry] = cell_number;
    }
  }
  return entries_complete();
}

// The grid-pipe file: 0, or -9 without a valid PIPECELLS card, or -2 after a number out of range.
int read_grid_pipe_file(file_reader& rd, checked_file& file) {
  if (!file.is_open()) {
    // The drain network's grid-pipe file has its own card.
    message_out(
        "\n Since you have leaky pipes you must include the %s card and grid pipe input file in your project file",
        rd.rules.superlink ? "GRID_PIPE" : "DRAIN_GRID_PIPE");
    set_error(4, "tile drain grid pipe");
    return -3;
  }
  int32_t cells = 0;
  if (const int read = read_pipe_cells(rd, file, cells); read != 0) return read;
  if (!count_cell_pipes(rd, file, cells) || !read_cell_entries(rd, file, cells)) return -2;
  message_out("Finished reading gridpipe file.\n");
  return 0;
}

int read_pipe_network(pipe_network_record& net, const network_rules& rules, checked_file& network,
                      checked_file& grid_pipe, model_state& m) {
  const bool refine = rules.superlink && m.superlink_c_opt;
  stray_values stray;
  if (!count_network(network.stream, network.path, refine, net, stray, rules.superlink)) return -2;
  // A file of no junction or no superlink (an empty one, or the watershed mask named by mistake)
  // would run as a network of no pipes, its water never routed.
  if (net.junctions == 0 || net.links == 0) {
    stop_run("Error: The %s network file %s holds no network: %d SJUNC and %d CONNECT lines. A network file gives "
             "its superjunctions (SJUNC), the superlinks that join them (CONNECT) and their pipes (SLINK, NODE, "
             "PIPE).\n",
             rules.superlink ? "storm-sewer" : "drain", network.path.c_str(), net.junctions, net.links);
    return -2;
  }
  if (stray.line > 0) {
    stop_run("Error: Line %d of the %s network file %s begins with a number (\"%.40s\"); its values belong to no "
             "card (SJUNC, CONNECT, SLINK, NODE, PIPE).\n",
             stray.line, rules.superlink ? "storm-sewer" : "drain", network.path.c_str(), stray.text.c_str());
    return -2;
  }
  const int largest = std::max({net.junctions, net.links, net.nodes});
  if (rules.superlink) {
    if (largest > 2000) message_out("MAX dimension of superlink arrays too big.  Problem with read routine.\n");
  } else {
    if (largest > 2000) message_out("MAX dimension of drain arrays is large. %d \n", largest);
  }
  allocate_network(net, refine);
  if (rules.superlink) {
    m.sjunc_head.assign(size_t(net.junctions) + 1, 0.0);
    m.sjunc_ext_inflow.assign(size_t(net.junctions) + 1, 0.0);
  }
  file_reader rd{net, rules, &network.path, m};
  int result = read_network_lines(rd, network.stream);
  if (result == 0 && rules.superlink) computational_pipes(net, m);
  if (result == 0 && net.leaky_pipes) result = read_grid_pipe_file(rd, grid_pipe);
  return result;
}

// The reader's result as the run sees it: a stop with the message already printed.
void stop_after(int result) {
  if (result == -1 || result == -9) set_error(4000);
}

}  // namespace

void read_superlink_file(checked_file& network, checked_file& grid_pipe, model_state& m) {
  stop_after(read_pipe_network(m.superlink_net, {true, 0.0}, network, grid_pipe, m));
  if (m.superlink_net.leaky_pipes) m.leaky_pipes_on = 1;
}

void read_drain_network(checked_file& network, checked_file& grid_pipe, drain_network_record& net, model_state& m) {
  stop_after(read_pipe_network(net, {false, 1e-16}, network, grid_pipe, m));
}

void read_superlink_network(model_state& m) {
  m.superlink_running = 0;
  if (!m.storm_sewer_flag) return;
  checked_file network, grid_pipe;
  if (!checked_file_open(network, m.storm_sewer_file.c_str(), 'r')) {
    set_error(4, "superlink input file", m.storm_sewer_file);
    return;
  }
  if (!checked_file_open(grid_pipe, m.grid_pipe_file.c_str(), 'r')) message_out("\n No grid pipe file found \n");
  read_superlink_file(network, grid_pipe, m);
}

void read_storm_drain_network(model_state& m) {
  // The record exists on every run, with or without a drain network.
  m.drain_net = std::make_unique<drain_network_record>();
  if (!m.storm_drain_flag) return;
  checked_file network, grid_pipe;
  if (!checked_file_open(network, m.storm_drain_file.c_str(), 'r')) {
    set_error(4, "non superlink drain pipe input file", m.storm_drain_file);
    return;
  }
  if (!checked_file_open(grid_pipe, m.drain_grid_pipe_file.c_str(), 'r'))
    message_out("\n No non superlink grid pipe file found \n");
  read_drain_network(network, grid_pipe, *m.drain_net, m);
}

}  // namespace pluvo
