// The permafrost mask (the soil family reads the permafrost soil table).
#include <cstdio>
#include <utility>
#include <vector>

#include "common/console.hpp"
#include "common/error_state.hpp"
#include "common/process.hpp"
#include "input/grid_setup.hpp"
#include "input/input_phases.hpp"
#include "input/property_readers.hpp"
#include "record/model_state.hpp"

namespace pluvo {

// Fills the per-cell permafrost mask from its map file. No option flag is tested here, so the
// caller decides whether the mask is wanted; a file that does not open stops the run before the
// mask is touched.
void read_permafrost_mask(model_state& m) {
  if (!open_or_stop(m.permafrost_mask_fp, m.permafrost_gipl,
                    "Can't open input permafrost mask file named: %s\n"))
    return;
  echo(m, true, "reading permafrost mask from file: %s\n", m.permafrost_gipl.c_str());
  read_cell_index_map(m, m.permafrost_mask_fp, m.permafrost_gipl, m.permaf_mask);
}

}  // namespace pluvo
