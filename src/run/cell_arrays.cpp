// The per-cell arrays of the processes the options switch on, made once the cell count is known:
// each family notes its own, and they are made together.
#include "channel/channel_phases.hpp"
#include "common/parallel_fill.hpp"
#include "groundwater/groundwater_phases.hpp"
#include "hydromet/hydromet_phases.hpp"
#include "input/grid_setup.hpp"
#include "output/output_phases.hpp"
#include "overland/overland_phases.hpp"
#include "record/model_state.hpp"
#include "run/run_phases.hpp"
#include "soil/soil_phases.hpp"

namespace pluvo {

void allocate_cell_arrays(model_state& m) {
  cell_array_batch b{m.cell_count, {}};
  allocate_grid_cell_arrays(m, b);
  allocate_overland_cell_arrays(m, b);
  allocate_hydromet_cell_arrays(m, b);
  allocate_soil_cell_arrays(m, b);
  allocate_groundwater_cell_arrays(m, b);
  b.arrays.make_all();
  read_output_locations(m);
}

}  // namespace pluvo
