// What a table's ids leave open: an id given twice, and an id of the index map that no row gives.
#include <map>

#include "common/console.hpp"
#include "input/mapping_table_io.hpp"

namespace pluvo {

// Reports only and changes nothing: the rows are gathered first, because the index-map pass needs
// the complete set of row ids.
void warn_table_ids(const std::vector<int32_t>& row_ids, const std::vector<int>& map_ids, const std::string& table,
                    const std::string& map_file, const std::string& path) {
  std::map<int32_t, size_t> first_row;
  for (size_t r = 0; r < row_ids.size(); ++r) {
    const int32_t id = row_ids[r];
    // Ids below 1 are left out here and in the map pass, so repeated zeros raise no warning.
    if (id < 1) continue;
    // emplace keeps an existing entry, so the first row stays recorded: an id at r = 2, 5 and 9
    // warns of rows 3 and 6, then 3 and 10.
    const auto [at, fresh] = first_row.emplace(id, r);
    if (!fresh)
      console_warning("Mapping-table ids given twice",
                      "Warning: Id %d is given twice in the %s table of the mapping-table file %.1023s (rows %zu and "
                      "%zu); the later row's values stand.\n",
                      id, table.c_str(), path.c_str(), at->second + 1, r + 1);
  }
  // Counting cells first gives one warning per missing id, in ascending order, instead of one per
  // cell.
  std::map<int, long long> without_row;  // id -> its cells
  for (int id : map_ids)
    if (id >= 1 && first_row.find(id) == first_row.end()) ++without_row[id];
  for (const auto& [id, cells] : without_row)
    console_warning("Index-map ids without a table row",
                    "Warning: Id %d of the index map %.1023s (%lld cells) has no row in the %s table of the "
                    "mapping-table file %.1023s; its cells take 0 for every value of the table.\n",
                    id, map_file.c_str(), cells, table.c_str(), path.c_str());
}

}  // namespace pluvo
