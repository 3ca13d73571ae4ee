// The SEDIMENTS table: the size classes, each a specific gravity, a diameter, a binding value and
// the class's output file, read whole and in range.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/error_state.hpp"
#include "common/line_reader.hpp"
#include "common/text_numbers.hpp"
#include "input/mapping_table_io.hpp"
#include "input/mapping_tables.hpp"

namespace pluvo {

namespace {

// A grain settles only when heavier than water, and its settling speed divides by its size: a
// specific gravity of 1 or less, or a diameter of 0 or less, gives no speed or no number.
bool sediment_class_holds(double gravity, double diameter, int k, const std::string& path) {
  if (!(std::isfinite(gravity) && gravity > 1.0)) {
    stop_run("Error: The specific gravity %g (value 1) of row %d of the SEDIMENTS table of the mapping-table file "
             "%.1023s must be a number above 1.\n",
             gravity, k, path.c_str());
    return false;
  }
  if (!(std::isfinite(diameter) && diameter > 0.0)) {
    stop_run("Error: The particle diameter %g (value 2) of row %d of the SEDIMENTS table of the mapping-table file "
             "%.1023s must be a number above 0.\n",
             diameter, k, path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int read_sediments_table(const map_table_target&, const std::string& path, int& count,
                         std::vector<double>& spec_grav, std::vector<double>& part_diam,
                         std::vector<std::string>& file_names, std::vector<double>& f_bind) {
  count = 0;
  checked_file file;
  if (!open_mapping_table_file(file, path)) return 0;
  if (!seek_sediments_block(file)) return 0;
  const int s = read_num_sed(file);
  if (!count_within(s, largest_class_count, "NUM_SED", path)) return 0;
  count = s;
  if (s == 0) return 0;  // the caller decides what a missing table means
  spec_grav.assign(size_t(s) + 1, 0.0);
  part_diam.assign(size_t(s) + 1, 0.0);
  f_bind.assign(size_t(s) + 1, 0.0);
  file_names.assign(size_t(s) + 1, std::string());
  line_buffer line;
  read_line(line.data(), file);  // column header
  for (int k = 1; k <= s; ++k) {
    if (!read_line(line.data(), file)) {
      stop_run("Error: The SEDIMENTS table of the mapping-table file %.1023s ends before its row %d of the %d that "
               "NUM_SED announces.\n",
               path.c_str(), k, s);
      return 0;
    }
    constexpr size_t value_column = 40;  // values from column 41
    if (!row_without_tab(line.data(), int(value_column), k, "SEDIMENTS", path)) return 0;
    char* rest = line.data() + std::min(std::strlen(line.data()), value_column);
    double* values[] = {&spec_grav[size_t(k)], &part_diam[size_t(k)], &f_bind[size_t(k)]};
    std::string token;
    for (int v = 0; v < 3; ++v) {
      // A value left out would be a class of no weight or no size; a word is never taken for one,
      // and "0,5" is no two values.
      if (!next_number_token(rest, token)) {
        stop_run("Error: Row %d of the SEDIMENTS table of the mapping-table file %.1023s ends before its value %d of 3 "
                 "(a row's values begin at column 41).\n",
                 k, path.c_str(), v + 1);
        return 0;
      }
      if (!read_whole_real(token.data(), token.data() + token.size(), *values[v])) {
        stop_run("Error: Value %d of row %d of the SEDIMENTS table of the mapping-table file %.1023s is \"%.40s\"%s, "
                 "not a number (a row's values begin at column 41).\n",
                 v + 1, k, path.c_str(), token.c_str(), decimal_comma_note(token).c_str());
        return 0;
      }
    }
    if (!sediment_class_holds(spec_grav[size_t(k)], part_diam[size_t(k)], k, path)) return 0;
    if (next_token(rest, token)) file_names[size_t(k)] = token;
    // A word after the file is no value of the class: most likely the rest of a name with blanks,
    // which would write the class to a file of the first word only.
    if (next_token(rest, token)) {
      stop_run("Error: Row %d of the SEDIMENTS table of the mapping-table file %.1023s holds \"%.40s\" after its "
               "output file %.200s, which ends the row (a file name with blanks is written in double quotes).\n",
               k, path.c_str(), token.c_str(), file_names[size_t(k)].c_str());
      return 0;
    }
  }
  return 1;
}

}  // namespace pluvo
