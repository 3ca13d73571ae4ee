#pragma once
// Pieces shared by the mapping-table readers (not for use outside them).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/checked_file.hpp"
#include "input/mapping_tables.hpp"

namespace pluvo {

// One line of the standard length, on the heap.
struct line_buffer {
  std::unique_ptr<char[]> text;
  line_buffer();
  char* data() { return text.get(); }
};

// The id in columns 1-6 of a row; false when they hold no integer.
bool read_row_id(const char* line, int32_t& id);

// The id and count values (from column 87) of a row already read; as read_index_table.
int parse_table_row(const char* line, int32_t& id, int count, double* values);

// The values of a row begin at this column (from 1); the id and description stand before it.
constexpr int table_value_column = 87;

// The next blank-separated field from p (blanks are any run of spaces and tabs): its text, and
// true when all of it is one number (value set); p is moved past it. "" at the line's end.
bool next_row_value(const char*& p, double& value, std::string& text);

// A row read by position is refused when a tab stands in its first fixed_columns characters:
// a tab's width is not known, so every column after it would be taken from the wrong place.
// false after a message naming the file, the table, the row (from 1) and the tab's column.
bool row_without_tab(const char* line, int fixed_columns, int row, const std::string& table,
                     const std::string& path);

// A row whose text runs on from column 86 into column 87 (a description longer than 80
// characters) would have its values read from the description's end: false after a message.
bool row_description_fits(const char* line, int row, const std::string& table, const std::string& path);

// Warns of every id the rows give twice (the later row stands) and of every id the index map
// uses (map_ids, 0 for none) that no row gives (its cells take 0), naming the table and the map.
void warn_table_ids(const std::vector<int32_t>& row_ids, const std::vector<int>& map_ids, const std::string& table,
                    const std::string& map_file, const std::string& path);

// Opens the mapping-table file for reading; error 64, reported, when it does not open.
bool open_mapping_table_file(checked_file& file, const std::string& path);

// One INDEX_MAP line: the map's name (kept exactly) and its file.
struct index_map_entry {
  std::string name;
  std::string file;
};

// KEYWORD <file, maybe quoted> <name: the rest of the line, kept exactly>.
index_map_entry split_index_map_line(const char* text);

// A block header's name: from its second blank-separated token to the end of the line.
std::string header_name(const char* line);

// From the file's start: the INDEX_MAP lines that directly follow the first line, newest first,
// with line holding the line after them. false when the file is no mapping-table file.
bool read_index_map_section(checked_file& file, char* line, std::vector<index_map_entry>& entries);

// One row of a table check: two blanks, the name, dots to 35 characters, then Y or N.
void print_table_check_row(const char* display, int flag);

// Ids and counts above these are refused before they size any array.
constexpr int largest_row_count = 1000000;    // NUM_IDS
constexpr int largest_class_count = 10000;    // NUM_SED, NUM_CONTAM

// true when count is within limit; otherwise the count is reported, naming the file, and the run stops.
bool count_within(int count, int limit, const char* keyword, const std::string& path);

// Each id has one row: of two, the later would silently stand for both. false after a message
// naming both rows, the id, the table and the file.
bool ids_given_once(const std::vector<int32_t>& row_ids, int table, const std::string& path);

// Every class an index map holds inside the basin has a row of the table: a class without one
// would take 0 for every value. false after a message naming the class, a cell of it, the map,
// the table and the file.
bool map_classes_have_rows(const std::vector<int32_t>& row_ids, const index_grid& ids, const grid<int>& mask,
                           const std::string& map_file, int table, const std::string& path);

}  // namespace pluvo
