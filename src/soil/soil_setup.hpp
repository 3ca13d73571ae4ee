#pragma once
// The soil family's set-up of its columns with the table readers given: a run gives the family's
// own readers (soil_phases.hpp); a test may give its own to look at the set-up alone.
#include <functional>

#include "common/checked_file.hpp"

namespace pluvo {

struct model_state;

struct richards_column_readers {
  // The Richards soil table (from the open file, for the retention scheme): its node count.
  std::function<int(checked_file& file, int retention_scheme, model_state& m)> read_table;
  // The initial node state of every column.
  std::function<void(model_state& m)> start_columns;
};
void setup_richards_soil_columns(model_state& m, const richards_column_readers& readers);

// The permafrost soil table (from the open file): its number of soil types.
using permafrost_table_reader = std::function<int(checked_file& file, model_state& m)>;
void setup_permafrost_soil(model_state& m, const permafrost_table_reader& read_table);

}  // namespace pluvo
