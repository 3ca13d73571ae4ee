// The aquifer's per-cell arrays, sized once the cell count is known.
#include "common/parallel_fill.hpp"
#include "groundwater/groundwater_phases.hpp"
#include "record/model_state.hpp"

namespace pluvo {

void allocate_groundwater_cell_arrays(model_state& m, cell_array_batch& b) {
  const bool any_infiltration = infiltrates(*m.infiltration);
  if (any_infiltration && m.soil_moisture_accounting_on && m.gw_simulation_on) b.make(m.gw_inf_redist_theta);
  // The water table and the aquifer's floor, whatever the soil above: their maps fill them.
  if (m.gw_simulation_on == 1) b.make(m.bottom_elev);
  if (m.water_table_flag || m.stream_loss_on || m.chan_con_trans_on || m.chan_sed_transport_on) b.make(m.elevgw);
}

}  // namespace pluvo
