// The aquatic-environment file of the nutrient module: a table of 52 environment values per
// index ID, the overland index map that gives every cell its ID, and the stream map.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "common/error_state.hpp"
#include "common/line_reader.hpp"
#include "common/text_numbers.hpp"
#include "input/ascii_map.hpp"
#include "input/stream_tables.hpp"
#include "quality/tvx.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

constexpr const char* magic = "AQUATIC_ENV_TVX10";
// The length of the magic text without its closing null. Only this many characters are compared,
// so more text may follow on the first line.
constexpr size_t magic_length = 17;
// NUM_IDS sizes the row table, so it is held to this bound before anything is allocated. The
// message in read_aq_env_file spells the number out and must change with it.
constexpr int largest_num_ids = 1000000;

// Row slots filled by the ten value lines of an ID block: even slots from the first line of
// each pair, odd ones from the second.
struct value_line {
  // Value i of a line goes to slot first + i * stride. The third line {14, 4, 2} fills 14, 16, 18
  // and 20, and the fourth fills 15, 17, 19 and 21. The last two lines have stride 1 and fill 44
  // to 47 and 48 to 51. Together the ten lines fill each of the slots 0 to 51 once.
  int first;
  int count;
  int stride;
};
constexpr value_line value_lines[10] = {{0, 7, 2},  {1, 7, 2},  {14, 4, 2}, {15, 4, 2}, {22, 4, 2},
                                        {23, 4, 2}, {30, 7, 2}, {31, 7, 2}, {44, 4, 1}, {48, 4, 1}};

// The file's lines, counted so that a malformed one can be named.
struct aq_env_lines {
  // Held by reference and not closed here: the file must outlive this reader, and its read
  // position carries over from one reader to the next.
  checked_file& file;
  std::unique_ptr<char[]> text = std::make_unique<char[]>(line_buffer_size);
  int number = 0;

  explicit aq_env_lines(checked_file& f) : file(f) {}
  // At the end of the file the count stays put, so a message then names the last line that was
  // read.
  bool next() {
    if (!read_line(text.get(), file)) return false;
    ++number;
    return true;
  }
  // The count goes back together with the stream, or later messages would name wrong lines.
  void rewind() {
    std::rewind(file.stream);
    number = 0;
  }
  char* line() { return text.get(); }
};

// The line's first token as an integer; false when it is none.
bool integer_token(char* line, int& value) {
  std::string token;
  if (!next_token(line, token)) return false;
  long long v = 0;
  if (!read_whole_int64(token.data(), token.data() + token.size(), v) || v < INT_MIN || v > INT_MAX) return false;
  value = int(v);
  return true;
}

// Stops the run but gives the caller no result, so each caller has to return by itself afterwards.
void malformed(const aq_env_record& r, int line, const char* problem) {
  stop_run("Error: The aquatic environment file %s is malformed at line %d: %s.\n", r.aq_env_file.c_str(), line,
           problem);
}

// Second token of a card line, whole.
std::string card_argument(const char* line) {
  // next_token takes the word off the front of the buffer, so the second call on the same start
  // yields the second word: "OV_MAP env.map" gives env.map. The copy keeps the reader's own line
  // intact.
  std::string copy = line;
  std::string token;
  next_token(copy.data(), token);
  token.clear();
  next_token(copy.data(), token);
  return token;
}

// Starts from the top of the file, so the two cards may stand in either order and anywhere in it.
// Returns how many were found and ends the search at two.
int scan_maps(aq_env_lines& lines, aq_env_record& r) {
  lines.rewind();
  int seen = 0;
  while (seen < 2 && lines.next()) {
    if (line_begins_with(lines.line(), "OV_MAP")) {
      r.ov_map_file = card_argument(lines.line());
      ++seen;
    } else if (line_begins_with(lines.line(), "ST_MAP")) {
      r.st_map_file = card_argument(lines.line());
      ++seen;
    }
  }
  return seen;
}

// Searches from the top as well, and on success leaves the file just after the NUM_IDS line.
// read_aq_env_file relies on that position to reach the headings and the ID blocks.
bool scan_num_ids(aq_env_lines& lines, aq_env_record& r) {
  lines.rewind();
  while (lines.next()) {
    if (!line_begins_with(lines.line(), "NUM_IDS")) continue;
    char* rest = lines.line() + std::strlen("NUM_IDS");
    int32_t n = 0;
    std::string text;
    if (next_whole_int(rest, n, text) < 0) {
      refuse_not_a_number("NUM_IDS", lines.number, "aquatic environment file", r.aq_env_file, text, true);
      return false;
    }
    r.num_ids = n;
    return true;
  }
  return false;
}

// The values of one line, each read whole (a value left out stays 0); false, with the run stopped
// naming it, when one is no number.
bool read_value_line(const aq_env_lines& lines, const aq_env_record& r, aq_env_row& row, const value_line& v) {
  char* line = lines.text.get();
  for (int i = 0; i < v.count; ++i) {
    std::string text;
    if (next_whole_double(line, row.values[v.first + i * v.stride], text) >= 0) continue;
    const std::string what = format_text("Value %d", i + 1);
    refuse_not_a_number(what.c_str(), lines.number, "aquatic environment file", r.aq_env_file, text);
    return false;
  }
  return true;
}

// 1 at the end of the file, 0 after a reported error.
int read_params(aq_env_lines& lines, aq_env_record& r) {
  // A block is an ID line followed by ten value lines, or by one line beginning with DEFAULT,
  // which leaves the row as it was. IDs may come in any order, and a repeated one writes over the
  // values given before.
  while (lines.next()) {
    if (line_is_blank(lines.line())) continue;
    int id = 0;
    if (!integer_token(lines.line(), id)) {
      malformed(r, lines.number, "the line of an ID block does not begin with an integer ID");
      return 0;
    }
    // Both bounds are tested before id_rows is indexed. An ID equal to num_ids is valid, and so is
    // 0. Error 78 carries the ID and the limit as its arguments.
    if (id > r.num_ids) {
      error_state.error_arg1 = id;
      error_state.error_arg2 = r.num_ids;
      set_error(78);
      return 0;
    }
    if (id < 0) {
      malformed(r, lines.number, "an ID below 0");
      return 0;
    }
    // The end of the file inside a block counts as the end of the table: the slots not yet read
    // keep their values.
    if (!lines.next()) return 1;
    if (line_begins_with(lines.line(), "DEFAULT")) continue;
    aq_env_row& row = r.id_rows[id];
    if (!read_value_line(lines, r, row, value_lines[0])) return 0;
    for (int k = 1; k < 10; ++k) {
      if (!lines.next()) return 1;
      if (!read_value_line(lines, r, row, value_lines[k])) return 0;
    }
  }
  return 1;
}

}  // namespace

// Reads the next line without rewinding, so the file must stand at its start. An empty file gives
// false.
bool read_aq_env_header(checked_file& f) {
  aq_env_lines lines(f);
  return lines.next() && std::strncmp(lines.line(), magic, magic_length) == 0;
}

int read_aq_env_maps(checked_file& f, aq_env_record& r) {
  aq_env_lines lines(f);
  return scan_maps(lines, r);
}

bool read_aq_env_num_ids(checked_file& f, aq_env_record& r) {
  aq_env_lines lines(f);
  return scan_num_ids(lines, r);
}

// Reads on from where the file stands, which must be past the column headings. num_ids must be set
// and id_rows allocated beforehand, because rows are written straight into it.
int read_aq_env_params(checked_file& f, aq_env_record& r) {
  aq_env_lines lines(f);
  return read_params(lines, r);
}

void read_aq_env_index_map(aq_env_record& r, model_state& m) {
  r.ncells = m.cell_count;
  checked_file map;
  if (!checked_file_open(map, r.ov_map_file.c_str(), 'r')) {
    // read_aq_env_file comes here even after error 78, so an error code already set is kept.
    if (!error_state.error_code) set_error(81);
    return;
  }
  // Dropped before it is grown again, so that a second read starts from 0 in every cell rather
  // than from the old IDs.
  checked_array_destroy(r.ov_index);
  checked_int_array_grow_fill(r.ov_index, r.ncells, 0);
  std::vector<int> ids(size_t(r.ncells) + 1, 0);
  read_ascii_map(map, r.ov_map_file.c_str(), 4, m.grid_north, m.grid_south, m.grid_east, m.grid_west, m.grid_rows,
                 m.grid_cols, m.cell_number_grid, nullptr, nullptr, &ids, m.project_rows, m.project_cols,
                 m.silent_mode);
  for (int c = 1; c <= r.ncells; ++c) r.ov_index[c] = ids[size_t(c)];
  checked_file_close(map);
}

void read_aq_env_file(aq_env_record& r, model_state& m) {
  if (m.silent_mode != 1) message_out("Reading the aquatic environment file %s.\n", r.aq_env_file.c_str());
  checked_file f;
  if (!checked_file_open(f, r.aq_env_file.c_str(), 'r')) {
    set_error(76, "", r.aq_env_file);
    return;
  }
  aq_env_lines lines(f);
  if (!lines.next() || std::strncmp(lines.line(), magic, magic_length) != 0) {
    set_error(77, magic, r.aq_env_file);
    return;
  }
  // This scan has to come before the one for NUM_IDS, since each rewinds and the ID blocks are
  // read from where the last one stops.
  scan_maps(lines, r);
  if (!scan_num_ids(lines, r)) {
    malformed(r, lines.number, "the file ends without a NUM_IDS line");
    return;
  }
  if (r.num_ids < 0 || r.num_ids > largest_num_ids) {
    malformed(r, lines.number, "NUM_IDS is not between 0 and 1000000");
    return;
  }
  checked_array_destroy(r.id_rows);
  checked_array_grow_records(r.id_rows, r.num_ids);
  // Row 0 is set on its own, because read_params accepts ID 0 and a cell's index starts as 0.
  if (r.id_rows.data) r.id_rows.data[0] = aq_env_row();
  lines.next();  // the column headings
  // An ID above NUM_IDS does not end the work here: the index map is still read. After other
  // failures it is not.
  if (!read_params(lines, r) && error_state.error_code != 78) return;
  read_aq_env_index_map(r, m);
}

void read_aq_env_stream_map(aq_env_record& r, model_state& m) {
  // Every slot starts with ID 1, which stands when no stream map is named.
  r.st_index.assign(size_t(m.chan_slot_count), 1);
  if (r.st_map_file.empty()) return;
  stream_network_shape shape;
  shape.nlinks = m.nlinks;
  shape.max_nodes = m.chan_node_extent - 1;
  shape.nx = &m.nx;
  // The map is read into a copy, so a failed read leaves st_index at 1 throughout instead of
  // partly filled.
  std::vector<int32_t> ids = r.st_index;
  const int result = read_stream_map(r.st_map_file, shape, &ids, nullptr, 0);
  if (result == -1) return;  // no stream map: every node keeps ID 1
  if (result < 0) {
    set_error(stream_map_error_code(result), "", r.st_map_file);
    return;
  }
  r.st_index = ids;
}

}  // namespace pluvo
