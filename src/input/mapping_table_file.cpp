// The mapping-table file: keywords, the table search, count, header and row lines, index maps,
// the spreading of values onto cells, the TIME_SERIES_INDEX table and the table check.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <cstring>
#include <memory>

#include "common/console.hpp"
#include "common/error_state.hpp"
#include "common/line_reader.hpp"
#include "common/parallel_fill.hpp"
#include "common/text_numbers.hpp"
#include "common/time_series.hpp"
#include "input/ascii_map.hpp"
#include "input/mapping_table_io.hpp"
#include "input/mapping_tables.hpp"
#include "record/model_state.hpp"

namespace pluvo {

int time_series_index_loaded = 0;

namespace {

struct keyword_entry {
  const char* keyword;
  int id;
  int columns;  // values per row in the generic row format, 0 for the others
};

// Tried in this order; the first whose whole keyword begins the line wins, so a keyword that
// begins another (NUM_CONTAM and NUM_CON, GROUNDWATER_BOUNDARY and GROUNDWATER) comes first.
constexpr keyword_entry keywords[] = {
    {"ROUGHNESS", 1, 1},
    {"ROUGH_EXP", 33, 1},
    {"OVR_FLOW_BLOCK", 34, 5},
    {"INTERCEPTION", 2, 2},
    {"RETENTION", 3, 1},
    {"GREEN_AMPT_INFILTRATION", 4, 7},
    {"GREEN_AMPT_INITIAL_SOIL_MOISTURE", 5, 1},
    {"RICHARDS_EQN_INFILTRAIION_HAVERCAMP", 6, 9},  // the misspelling is part of the format
    {"RICHARDS_EQN_INFILTRATION_BROOKS", 7, 11},
    {"EVAPOTRANSPIRATION", 8, 4},
    {"SNOW_CANOPY_INTERCEPTION", 36, 3},
    {"SEDIMENTS", 9, 0},
    {"SOIL_EROSION_PROPS", 10, 5},
    {"MATERIAL_INDEX", 13, 0},
    {"NUM_IDS", 137, 0},
    {"NUM_CONTAM", 139, 0},
    {"NUM_SED", 140, 0},
    {"BMPS", 35, 10},
    {"NUM_CON", 301, 0},
    {"MULTI_LAYER_SOIL", 201, 0},
    {"PERMAFROST_LAYER_SOIL", 203, 0},
    {"RATINGCURVES", 202, 0},
    {"INDEX_MAP", 138, 0},
    {"CONTAMINANT_TRANSPORT", 11, 8},
    {"WETLAND_PROPERTIES", 12, 7},
    {"OVERLAND_BOUNDARY", 14, 2},
    {"GROUNDWATER_BOUNDARY", 18, 1},
    {"TIME_SERIES_INDEX", 15, 1},
    {"WELL_TABLE", 16, 3},
    {"GROUNDWATER", 17, 2},
    {"AREA_REDUCTION", 19, 1},
    {"TVX_N", 20, 4},
    {"TVX_P", 21, 3},
    {"TVX_C", 22, 2},
    {"TVX_OTH", 23, 3},
    {"DISPERSION", 24, 1},
    {"PRECIP_CONC", 50000, 0},
    {"PARTITION", 60000, 0},
    {"OV_PARTITION", 60001, 0},
    {"CHAN_PARTITION", 60002, 0},
    {"TVX_SOIL_C", 25, 2},
    {"TVX_SOIL_N", 26, 5},
    {"TVX_SOIL_P", 27, 6},
    {"TVX_GW_N", 28, 4},
    {"TVX_GW_P", 29, 4},
    {"TVX_GW_OTH", 30, 2},
    {"TVX_SOIL_KM", 31, 6},
    {"TVX_SOIL_KOC", 32, 6},
};

constexpr const char* file_tag = "PLUVO_INDEX_MAP_TABLES";

// Reads lines until one with table id is the current line; false at the end of the file.
bool find_block(checked_file& file, char* line, int id) {
  do {
    if (map_table_card_id(line) == id) return true;
  } while (read_line(line, file));
  return false;
}

}  // namespace

// INDEX_MAP <file, maybe quoted> <name: the rest of the line, kept exactly>.
index_map_entry split_index_map_line(const char* text) {
  std::string copy(text);
  std::vector<char> line(copy.begin(), copy.end());
  line.push_back(0);
  char token[token_buffer_size];
  next_token(line.data(), token);  // the keyword
  index_map_entry e;
  if (next_token(line.data(), token)) e.file = token;
  e.name = line.data();
  return e;
}

// The header's name: from its second blank-separated token to the end of the line.
std::string header_name(const char* line) {
  const char* p = line;
  auto separator = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  while (*p && separator(*p)) ++p;
  while (*p && !separator(*p)) ++p;
  while (*p && separator(*p)) ++p;
  return std::string(p);
}

bool read_index_map_section(checked_file& file, char* line, std::vector<index_map_entry>& entries) {
  std::rewind(file.stream);
  if (!read_line(line, file) || !line_begins_with(line, file_tag)) return false;
  if (!read_line(line, file)) {
    line[0] = 0;
    return true;
  }
  while (map_table_card_id(line) == map_table::index_map) {
    entries.insert(entries.begin(), split_index_map_line(line));
    if (!read_line(line, file)) {
      line[0] = 0;
      break;
    }
  }
  return true;
}

namespace {

// The count after the keyword on a count line (rest: the line after it), read whole: "3x" would
// be read as 3, a word as no table at all.
int count_on_line(checked_file& file, const char* keyword, char* rest) {
  std::string text;
  int32_t whole = 0;
  const int got = next_whole_int(rest, whole, text);
  double real = whole;
  if (got < 0 && (!read_whole_real(text.data(), text.data() + text.size(), real) || !std::isfinite(real) ||
                  real != std::floor(real))) {
    stop_run("Error: %s in the mapping-table file %.1023s is \"%.100s\", which is not a whole number.\n", keyword,
             file.path.c_str(), text.c_str());
    return 0;
  }
  const double n = real;
  // A negative count reads as none; one beyond int stays beyond every limit the readers check.
  return n > 0 ? int(std::min<double>(n, std::numeric_limits<int>::max())) : 0;
}

int count_after(checked_file& file, const char* keyword) {
  line_buffer line;
  if (!read_line(line.data(), file) || !line_begins_with(line.data(), keyword)) return 0;
  return count_on_line(file, keyword, line.data() + std::strlen(keyword));
}

void print_to_summary(std::FILE* summary, const char* text) {
  if (summary) std::fputs(text, summary);
}

}  // namespace

line_buffer::line_buffer() : text(new char[line_buffer_size]) { text[0] = 0; }

int map_table_card_id(const char* line) {
  for (const auto& k : keywords)
    if (line_begins_with(line, k.keyword)) return k.id;
  return 0;
}

std::string map_table_card_name(int id) {
  for (const auto& k : keywords)
    if (k.id == id) return k.keyword;
  return std::string();
}

int map_table_value_columns(int id) {
  for (const auto& k : keywords)
    if (k.id == id) return k.columns;
  return 0;
}

int seek_map_table(checked_file& file, int id, std::string& index_map_file) {
  index_map_file.clear();
  line_buffer line;
  std::vector<index_map_entry> entries;
  if (!read_index_map_section(file, line.data(), entries)) return 0;
  if (!find_block(file, line.data(), id)) return 0;
  if (id == map_table::contaminants || id == map_table::time_series_index) return 1;
  const std::string name = header_name(line.data());
  for (const auto& e : entries)
    if (e.name == name) {
      index_map_file = e.file;
      return 1;
    }
  return 0;
}

namespace {

int seek_unnamed_block(checked_file& file, int id) {
  line_buffer line;
  std::rewind(file.stream);
  if (!read_line(line.data(), file) || !line_begins_with(line.data(), file_tag)) return 0;
  if (!read_line(line.data(), file)) return 0;
  return find_block(file, line.data(), id) ? 1 : 0;
}

}  // namespace

int seek_sediments_block(checked_file& file) { return seek_unnamed_block(file, map_table::sediments); }
int seek_rating_curves_block(checked_file& file) { return seek_unnamed_block(file, map_table::rating_curves); }

int read_num_ids(checked_file& file) { return count_after(file, "NUM_IDS"); }
int read_num_sed(checked_file& file) { return count_after(file, "NUM_SED"); }
int read_num_con(checked_file& file) { return count_after(file, "NUM_CON"); }
int read_num_contam(checked_file& file) { return count_after(file, "NUM_CONTAM"); }

void skip_table_header_line(checked_file& file) {
  line_buffer line;
  while (read_line(line.data(), file) && map_table_card_id(line.data()) != 0) {
  }
}

// The id is the first word of columns 1 to 6, read whole ("3x" is no id).
bool read_row_id(const char* line, int32_t& id) {
  const char* end = line;
  while (end < line + 6 && *end && (*end == ' ' || *end == '\t')) ++end;
  const char* start = end;
  while (end < line + 6 && *end && *end != ' ' && *end != '\t') ++end;
  int value = 0;
  if (end == start || !read_whole_int(start, end, value)) return false;
  id = value;
  return true;
}

int read_index_table(checked_file& file, int32_t& id, int count, double* values) {
  line_buffer line;
  if (!read_line(line.data(), file)) return 0;
  return parse_table_row(line.data(), id, count, values);
}

bool next_row_value(const char*& p, double& value, std::string& text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (blank(*p)) ++p;
  const char* end = p;
  while (*end && !blank(*end)) ++end;
  text.assign(p, end);
  double v = 0.0;
  const bool number = end != p && read_whole_real(p, end, v);
  p = end;
  if (number) value = v;
  return number;
}

bool row_without_tab(const char* line, int fixed_columns, int row, const std::string& table,
                     const std::string& path) {
  const void* tab = std::memchr(line, '\t', strnlen(line, size_t(fixed_columns)));
  if (!tab) return true;
  stop_run("Error: Row %d of the %s table of the mapping-table file %.1023s holds a tab at column %d, within its "
           "columns 1 to %d, which are read by position (its values begin at column %d); a tab has no width the "
           "reader can know, so write those blanks as spaces.\n",
           row, table.c_str(), path.c_str(), int(static_cast<const char*>(tab) - line) + 1, fixed_columns,
           fixed_columns + 1);
  return false;
}

bool row_description_fits(const char* line, int row, const std::string& table, const std::string& path) {
  constexpr size_t last = table_value_column - 2;  // column 86, from 0
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  if (strnlen(line, last + 2) < last + 2 || blank(line[last]) || blank(line[last + 1])) return true;
  stop_run("Error: Row %d of the %s table of the mapping-table file %.1023s holds text across columns 86 and 87 "
           "(\"%.20s\" from column 81): its description runs past column 86, the last of its 80 columns, into the "
           "values, which begin at column 87 and would be read from the description's last characters.\n",
           row, table.c_str(), path.c_str(), line + 80);
  return false;
}

int parse_table_row(const char* line, int32_t& id, int count, double* values) {
  if (!read_row_id(line, id)) return 0;
  constexpr size_t value_column = table_value_column - 1;
  if (std::strlen(line) < value_column) return count == 0 ? 1 : 0;
  const char* p = line + value_column;
  std::string text;
  for (int v = 0; v < count; ++v)
    if (!next_row_value(p, values[v], text)) return 0;
  return 1;
}

bool read_index_map(checked_file& file, const std::string& name, const map_table_target& t, index_grid& ids,
                    int max_id, int min_id) {
  std::FILE* f = file.stream;
  ids.rows = t.project_rows;
  ids.cols = t.project_cols;
  assign_fresh(ids.ids, size_t(std::max(0, ids.rows)) * size_t(std::max(0, ids.cols)), 0);
  std::map<int, int> count;  // sparse: a bound may be far above the ids in use
  int rows = 0, cols = 0;
  if (!map_without_byte_order_mark(f, name.c_str())) return false;
  // Header items are taken by position; their tags are not compared. The grid is the watershed
  // mask's: an index map lies on it, as every other map does, and never moves it.
  double edges[4] = {0, 0, 0, 0};
  const int got = read_map_header_items(f, name.c_str(), edges, rows, cols);
  if (got < 0) return false;
  if (got == 0) {
    report_code(70, "", name);
    return false;
  }
  if (rows != t.project_rows || cols != t.project_cols) {
    refuse_map_extent(name.c_str(), rows, cols, t.project_rows, t.project_cols);
    return false;
  }
  if (!map_edges_match(name.c_str(), edges, *t.grid_north, *t.grid_south, *t.grid_east, *t.grid_west, *t.grid_rows))
    return false;
  const grid<int>& mask = *t.cell_number_grid;
  const stream_lock held(f);
  const bool read = read_map_rows(file, name.c_str(), rows, cols, true, [&](int i, const std::vector<double>& values) {
    for (int j = 1; j <= cols; ++j) {
      const int id = int(values[size_t(j - 1)]);
      const bool inside = i <= mask.rows() && j <= mask.cols() && mask(i, j) != 0;
      if (!inside) continue;
      if (id > max_id) {
        error_state.error_arg1 = i;
        error_state.error_arg2 = j;
        report_code(71, "", name);
        return false;
      }
      if (id < min_id) {
        char text[1400];
        std::snprintf(text, sizeof text, "Index ID %d is below %d, file: %.1023s [row %d:col %d]\n", id, min_id,
                      name.c_str(), i, j);
        stop_run("%s", text);
        return false;
      }
      ids.ids[size_t(i - 1) * size_t(cols) + size_t(j - 1)] = id;
      if (id >= 1) ++count[id];
    }
    return true;
  });
  if (!read) return false;
  for (const auto& [id, n] : count) {
    char text[1400];
    std::snprintf(text, sizeof text, "In map %.1023s category %d has %d values\n", name.c_str(), id, n);
    if (t.silent_mode != 1) message_out("%s", text);
    print_to_summary(t.summary_fp, text);
  }
  return true;
}

void map_values_to_cells(std::vector<double>& out, const std::vector<double>& values_by_id, const index_grid& ids,
                         const grid<int>& cell_number_grid) {
  const int rows = std::min(ids.rows, cell_number_grid.rows());
  const int cols = std::min(ids.cols, cell_number_grid.cols());
  for (int i = 1; i <= rows; ++i)
    for (int j = 1; j <= cols; ++j) {
      const int k = cell_number_grid(i, j);
      if (k <= 0 || size_t(k) >= out.size()) continue;
      const int id = ids.at(i, j);
      out[size_t(k)] = id >= 1 && size_t(id) < values_by_id.size() ? values_by_id[size_t(id)] : 0.0;
    }
}

bool ids_given_once(const std::vector<int32_t>& row_ids, int table, const std::string& path) {
  std::map<int32_t, size_t> first;
  for (size_t r = 0; r < row_ids.size(); ++r) {
    if (row_ids[r] < 1) continue;  // such a row takes no part
    const auto [at, added] = first.emplace(row_ids[r], r);
    if (added) continue;
    stop_run("Error: Rows %zu and %zu of the %s table of the mapping-table file %.1023s both give id %d; a class has "
             "one row (the later would stand for both).\n",
             at->second + 1, r + 1, map_table_card_name(table).c_str(), path.c_str(), row_ids[r]);
    return false;
  }
  return true;
}

bool map_classes_have_rows(const std::vector<int32_t>& row_ids, const index_grid& ids, const grid<int>& mask,
                           const std::string& map_file, int table, const std::string& path) {
  std::vector<int32_t> given(row_ids);
  std::sort(given.begin(), given.end());
  const int rows = std::min(ids.rows, mask.rows());
  const int cols = std::min(ids.cols, mask.cols());
  for (int i = 1; i <= rows; ++i)
    for (int j = 1; j <= cols; ++j) {
      const int id = ids.at(i, j);
      if (mask(i, j) <= 0 || id < 1 || std::binary_search(given.begin(), given.end(), id)) continue;
      stop_run("Error: Class %d of the index map %.1023s (row %d, column %d) has no row in the %s table of the "
               "mapping-table file %.1023s; its cells would take 0 for every value (give the class a row).\n",
               id, map_file.c_str(), i, j, map_table_card_name(table).c_str(), path.c_str());
      return false;
    }
  return true;
}

namespace {

void refuse_missing_series(const std::string& path, int row, int32_t id, const char* name) {
  std::string files;
  for (const std::string& f : time_series_files) files += (files.empty() ? "" : ", ") + f;
  stop_run("Error: Row %d (id %d) of the TIME_SERIES_INDEX table of the mapping-table file %.1023s names time series "
           "[%.200s], which no time series file holds (%.1023s%.1023s).\n",
           row, id, path.c_str(), name, files.empty() ? "no TIME_SERIES_FILE card reads one" : "read: ",
           files.c_str());
}

}  // namespace

int load_time_series_index(const std::string& path) {
  time_series_index_loaded = 1;
  checked_file file;
  if (!open_mapping_table_file(file, path)) return 0;
  std::string unused;
  if (!seek_map_table(file, map_table::time_series_index, unused)) return 1;
  const int n = read_num_ids(file);
  if (n == 0) return 1;
  skip_table_header_line(file);
  line_buffer line;
  for (int r = 0; r < n; ++r) {
    int32_t id = 0;
    if (!read_line(line.data(), file) || !read_row_id(line.data(), id)) {
      message_out("Error: a row of the TIME_SERIES_INDEX table has no id; the rest of the table is not read.\n");
      return 0;
    }
    if (!row_without_tab(line.data(), 6, r + 1, "TIME_SERIES_INDEX", path)) return 0;
    char token[token_buffer_size] = {};
    if (std::strlen(line.data()) > 6) next_token(line.data() + 6, token);
    message_out("Adding table to list: %s... ", token);
    time_series* series = find_time_series(token);
    message_out(series ? "Success!\n" : "Failure, table not found.\n");
    // A lookup of the missing series would stop the run on every step that asks for it.
    if (!series) {
      refuse_missing_series(path, r + 1, id, token);
      return 0;
    }
    // Newest first: of two rows with one id, the later row is the one found.
    time_series_index_list.insert(time_series_index_list.begin(), time_series_index_entry{id, series});
  }
  return 1;
}

bool open_mapping_table_file(checked_file& file, const std::string& path) {
  if (checked_file_open(file, path.c_str(), 'r')) return true;
  report_code(64, "", path);
  return false;
}

namespace {

struct presence_row {
  int id;
  const char* display;
};

// In the order the check runs and prints.
constexpr presence_row presence_rows[] = {
    {1, "Roughness"},
    {33, "Rough_exp"},
    {34, "Ovr_flow_block"},
    {2, "Interception"},
    {3, "Retention"},
    {4, "G&A Infiltration"},
    {5, "G&A Soil Moisture"},
    {201, "Multi layer G&A Infiltration"},
    {6, "Richards Havercamp"},
    {7, "Richards Brooks"},
    {8, "Evapotranspiration"},
    {36, "Snow Canopy Interception"},
    {9, "Sediments"},
    {10, "Sediment Erosion Properties"},
    {11, "Contaminants"},
    {12, "Wetlands"},
    {14, "Overland Boundary"},
    {16, "Groundwater Wells"},
    {17, "Groundwater"},
    {18, "Groundwater Boundary"},
    {19, "Area Reduction"},
    {20, "TVX Nitrogen"},
    {21, "TVX Phosphorus"},
    {23, "TVX Other"},
    {22, "TVX Carbon"},
    {24, "TVX Dispersion"},
    {25, "TVX Soil Carbon"},
    {26, "TVX Soil Nitrogen"},
    {27, "TVX Soil Phosphorus"},
    {28, "TVX Groundwater Nitrogen"},
    {29, "TVX Groundwater Phosphorus"},
    {30, "TVX Groundwater Other"},
    {31, "TVX Soil Km"},
    {32, "TVX Soil Koc"},
    {35, "BMP Point Models"},
};

// The block is there and the line after its header carries a positive count.
int counted_block_present(checked_file& file, int id, const char* count_keyword) {
  std::string unused;
  const int found = id == map_table::sediments ? seek_sediments_block(file) : seek_map_table(file, id, unused);
  if (!found) return 0;
  line_buffer line;
  if (!read_line(line.data(), file)) return 0;
  char token[token_buffer_size];
  if (!next_token(line.data(), token) || std::strcmp(token, count_keyword) != 0) return 0;
  return count_on_line(file, count_keyword, line.data()) > 0 ? 1 : 0;
}

// missing_map receives the index-map file of a block whose map does not open.
int check_map_table(checked_file& file, int id, std::string& missing_map) {
  if (id == map_table::contaminants) return counted_block_present(file, id, "NUM_CONTAM");
  if (id == map_table::sediments) return counted_block_present(file, id, "NUM_SED");
  std::string index_map;
  if (!seek_map_table(file, id, index_map)) return 0;
  checked_file map;
  if (checked_file_open(map, index_map.c_str(), 'r')) return 1;
  if (missing_map.empty()) missing_map = index_map;
  return 0;
}

}  // namespace

namespace {

// A table read by its header's index-map name: every table of the check but the sediments and
// the contaminants, which name their maps otherwise.
bool table_names_its_map(int id) {
  if (id == map_table::sediments || id == map_table::contaminants) return false;
  for (const auto& row : presence_rows)
    if (row.id == id) return true;
  return false;
}

// A word of capitals, digits and underscores, as the tables' keywords are written.
bool keyword_like(const std::string& word) {
  if (word.size() < 3 || !std::isupper(static_cast<unsigned char>(word[0]))) return false;
  for (char c : word)
    if (!std::isupper(static_cast<unsigned char>(c)) && !std::isdigit(static_cast<unsigned char>(c)) && c != '_')
      return false;
  return true;
}

// The rows of a counted table as the file lays them out: after its count line (NUM_IDS, or
// NUM_SED; a MULTI_LAYER_SOIL's NUM_IDS and NUM_LAYERS, a soil's layers a row each) a header line,
// then as many rows as the count says. A line of values after them is a row no reader reads (a
// count too low, a row pasted twice). The contaminant table counts its contaminants as well: only
// after the last one's rows is a line of text read by no table.
class counted_rows {
 public:
  // false when the line is a row beyond the count; line_text for the message.
  bool line_fits(int id, const std::string& line) {
    // A keyword among the rows ends a table short of its count: its reader names that.
    if (rows_left_ > 0 && id == 0) {
      if (--rows_left_ == 0) rows_done();
      return true;
    }
    if (header_next_ && id == 0 && table_ == map_table::multi_layer_soil && layers_next_) {
      layers_next_ = false;
      std::vector<char> rest(line.begin(), line.end());
      rest.push_back(0);
      std::string word;
      int32_t layers = 0;
      if (next_token(rest.data(), word) && word == "NUM_LAYERS" && next_whole_int(rest.data(), layers, word) == 1 &&
          layers >= 0) {
        count_ *= layers;
        count_words_ = "NUM_IDS and NUM_LAYERS announce";
        count_keywords_ = "NUM_IDS or NUM_LAYERS";
        return true;
      }
      header_next_ = false;  // no layer count: the table's reader names it
    }
    if (header_next_ && id == 0) {
      header_next_ = false;
      rows_left_ = count_;
      if (rows_left_ == 0) rows_done();
      return true;
    }
    if (id == 0 && rows_left_ == 0 && contaminants_left_ <= 0 && begins_as_number(line)) return false;
    if (id == 0 && !line_is_blank(line.c_str())) rows_left_ = -1;
    // Other tables' NUM_SED (the erosion table's classes) counts columns, not rows.
    if (id == map_table::num_ids || (id == map_table::num_sed && table_ == map_table::sediments)) {
      const char* word_text = id == map_table::num_ids ? "NUM_IDS" : "NUM_SED";
      const int32_t n = count_after(line, word_text);
      header_next_ = counted(table_, id) && n >= 0;
      layers_next_ = header_next_ && table_ == map_table::multi_layer_soil;
      count_ = std::max(n, 0);
      count_words_ = id == map_table::num_ids ? "NUM_IDS announces" : "NUM_SED announces";
      count_keywords_ = word_text;
      rows_left_ = -1;
    } else if (id == map_table::num_contam) {
      contaminants_left_ = count_after(line, "NUM_CONTAM");
    } else if (id != 0 && !count_line(id)) {
      table_ = id;
      header_next_ = false;
      rows_left_ = -1;
      contaminants_left_ = -1;
    }
    return true;
  }
  // Every row the count announces is read (of the last contaminant): a line of text now is read
  // by no table.
  bool rows_ended() const { return rows_left_ == 0 && contaminants_left_ <= 0; }
  int table() const { return table_; }
  int count() const { return count_; }
  // "NUM_IDS announces", "NUM_SED announces": what gave the count, for the message.
  const char* count_words() const { return count_words_; }
  // The count lines a user raises.
  const char* count_keywords() const { return count_keywords_; }

 private:
  // The count after a count line's keyword; -1 when it is none (the table's reader names it).
  static int32_t count_after(const std::string& line, const char* keyword) {
    std::vector<char> rest(line.begin() + std::ptrdiff_t(std::strlen(keyword)), line.end());
    rest.push_back(0);
    std::string word;
    int32_t n = 0;
    return next_whole_int(rest.data(), n, word) == 1 && n >= 0 ? n : -1;
  }
  // The tables whose count line gives the rows that follow their header.
  static bool counted(int table, int count_id) {
    if (count_id == map_table::num_sed) return true;
    return map_table_value_columns(table) > 0 || table == map_table::rating_curves ||
           table == map_table::multi_layer_soil;
  }
  void rows_done() {
    if (table_ == map_table::contaminants && contaminants_left_ > 0) --contaminants_left_;
  }
  static bool begins_as_number(const std::string& line) {
    const size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos) return false;
    const char c = line[at];
    return std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  }
  // Lines inside a table's block that name no table of their own.
  static bool count_line(int id) {
    // PRECIP_CONC and the partitions have ids from 50000 on.
    return id == map_table::num_ids || id == map_table::num_contam || id == map_table::num_sed ||
           id == map_table::num_con || id >= 50000;
  }
  int table_ = 0, count_ = 0, rows_left_ = -1, contaminants_left_ = -1;
  bool header_next_ = false, layers_next_ = false;
  const char* count_words_ = "NUM_IDS announces";
  const char* count_keywords_ = "NUM_IDS";
};

// A line as a message quotes it: its first 60 characters, without the blanks that end them.
std::string shown_line(const std::string& line) {
  std::string shown = line.substr(0, 60);
  shown.erase(shown.find_last_not_of(" \t") + 1);
  return shown;
}

// The file as a whole: it begins with its first line, and every table line names an index map
// of the file; a line that reads as a table but names no table (a misspelt keyword) is refused, as
// is a line of values after a table's last row. Each of these would leave a table or a row unread
// without a word.
bool mapping_table_layout_sound(checked_file& file) {
  const char* path = file.path.c_str();
  if (begins_with_byte_order_mark(file.stream)) {
    stop_run("Error: The mapping-table file %.1023s begins with a UTF-8 byte-order mark (the bytes EF BB BF) on line "
             "1, which an editor writes when it saves \"UTF-8 with BOM\"; save the file as plain UTF-8 or ASCII.\n",
             path);
    return false;
  }
  std::rewind(file.stream);
  std::string line;
  if (!read_whole_line(file, line) || !line_begins_with(line.c_str(), file_tag)) {
    stop_run("Error: The mapping-table file %.1023s does not begin with the line %s: its line 1 is \"%.60s\". Does "
             "MAPPING_TABLE name another file (the watershed mask, an index map)?\n",
             path, file_tag, line.c_str());
    return false;
  }
  std::vector<std::string> map_names;
  std::string names;  // for the message: "Land use", "Soil texture"
  bool in_contaminants = false, in_maps = true;
  counted_rows rows;
  std::vector<std::pair<int, long>> tables_seen;  // keyword id, line
  for (long n = 2; read_whole_line(file, line); ++n) {
    const int id = map_table_card_id(line.c_str());
    const bool after_rows = id == 0 && rows.rows_ended() && !line_is_blank(line.c_str());
    const int table = rows.table();
    if (!rows.line_fits(id, line)) {
      const std::string shown = shown_line(line);
      stop_run("Error: Line %ld of the mapping-table file %.1023s holds \"%.60s\" after the last of the %d rows of the "
               "%s table that its %s; no reader reads a row beyond the count (raise %s, or remove the line).\n",
               n, path, shown.c_str(), rows.count(), map_table_card_name(rows.table()).c_str(), rows.count_words(),
               rows.count_keywords());
      return false;
    }
    in_maps = in_maps && id == map_table::index_map;
    if (id == map_table::index_map) {
      // The tables look their maps up in the lines that follow line 1 only.
      if (!in_maps) {
        stop_run("Error: Line %ld of the mapping-table file %.1023s is an INDEX_MAP line after other lines; the "
                 "INDEX_MAP lines follow line 1 with no line between them, or the tables do not find them.\n",
                 n, path);
        return false;
      }
      map_names.push_back(split_index_map_line(line.c_str()).name);
      names += (names.empty() ? "" : ", ") + map_names.back();
      continue;
    }
    if (id == map_table::contaminants) in_contaminants = true;
    else if (table_names_its_map(id)) in_contaminants = false;
    // Every reader takes the first table of its keyword: a second would be passed over unread.
    if (id > 0 && id < 50000 && id != map_table::num_ids && id != map_table::num_contam && id != map_table::num_sed &&
        id != map_table::num_con) {
      const auto first = std::find_if(tables_seen.begin(), tables_seen.end(), [id](const auto& t) { return t.first == id; });
      if (first != tables_seen.end()) {
        stop_run("Error: Line %ld of the mapping-table file %.1023s begins a second %s table; the first is on line %ld, "
                 "and a run reads only the first table of a keyword (merge the two, or remove one).\n",
                 n, path, map_table_card_name(id).c_str(), first->second);
        return false;
      }
      tables_seen.emplace_back(id, n);
    }
    const std::string name = header_name(line.c_str());
    if (table_names_its_map(id) && std::find(map_names.begin(), map_names.end(), name) == map_names.end()) {
      stop_run("Error: The %s table on line %ld of the mapping-table file %.1023s names the index map %.200s, which "
               "no INDEX_MAP line of the file names (they name %.600s); the names are compared as written, letter "
               "case included.\n",
               map_table_card_name(id).c_str(), n, path, name.c_str(), names.empty() ? "none" : names.c_str());
      return false;
    }
    if (id != 0) continue;
    const size_t start = line.find_first_not_of(" \t");
    const std::string word = start == std::string::npos ? "" : line.substr(start, line.find_first_of(" \t", start) - start);
    if (!in_contaminants && keyword_like(word) && !name.empty() &&
        std::find(map_names.begin(), map_names.end(), name) != map_names.end()) {
      stop_run("Error: Line %ld of the mapping-table file %.1023s begins with %.100s before the index map %.200s, but "
               "%.100s is no table of a mapping-table file (is the table's name misspelt?).\n",
               n, path, word.c_str(), name.c_str(), word.c_str());
      return false;
    }
    if (after_rows) {
      const std::string shown = shown_line(line);
      stop_run("Error: Line %ld of the mapping-table file %.1023s holds \"%.60s\" after the last row of the %s table, "
               "where a table's keyword line or nothing is expected; no reader reads it (remove the line, or begin "
               "the table it belongs to with its keyword).\n",
               n, path, shown.c_str(), map_table_card_name(table).c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

void print_table_check_row(const char* display, int flag) {
  const size_t len = std::strlen(display);
  const std::string dots(len < 35 ? 35 - len : 0, '.');
  message_out("  %s%s%s", display, dots.c_str(), flag ? "Y\n" : "N\n");
}

int presence_slot(int id) { return id == map_table::multi_layer_soil ? 0 : id; }

void check_mapping_tables(const std::string& path, int* presence, int silent) {
  // One open for every table: each look goes back to the start of the file.
  checked_file file;
  if (!open_mapping_table_file(file, path)) return;
  if (!mapping_table_layout_sound(file)) return;
  if (silent != 1) message_out("\nChecking 2D grid mapping tables...\n");
  std::string missing_map;
  for (const auto& row : presence_rows) {
    const int flag = check_map_table(file, row.id, missing_map);
    presence[presence_slot(row.id)] = flag;
    if (silent != 1) print_table_check_row(row.display, flag);
  }
  // A table whose index map is missing would leave its cells at defaults without a word.
  if (!missing_map.empty()) {
    report_code(65, "", missing_map);
  }
}

}  // namespace pluvo
