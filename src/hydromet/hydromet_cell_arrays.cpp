// The weather's per-cell arrays, sized once the cell count is known: the rain rate, and in
// continuous runs the snowpack.
#include "common/parallel_fill.hpp"
#include "hydromet/hydromet_phases.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// The snowpack of every cell in continuous runs.
void allocate_snow_arrays(model_state& m, cell_array_batch& b) {
  b.make(m.snow_swe);
  b.make(m.snow_depth);
  for (auto* v : {&m.snow_temperature, &m.snow_density, &m.snow_prev_air_temp, &m.ATI_2, &m.D_2,
                  &m.H_Val, &m.snow_melt_to_ov, &m.Wq, &m.Wi})
    b.make(*v);
  b.make(m.snow_scf_cell, 1.0);
  b.make(m.snow_no_infil_cell);
  b.make(m.melt_occurred);
  b.make(m.SNOW_PRECIP_6HR);
  b.make(m.Melt_Waves);
  b.make(m.sn_stat);
  b.make(m.snap_pluvo_params);
  // The fronts of the layered pack take 2.5 kB a cell: only where that pack runs.
  if (m.snap_snow_depth) b.make(m.wave);
  m.melt_wave_count = m.snap_retention ? 6 : 1;
  if (m.snow_canopy_intercept)
    for (auto* v : {&m.canopy_snow_load, &m.canopy_snow_sublimation, &m.canopy_snow_unload}) b.make(*v);
}

}  // namespace

void allocate_hydromet_cell_arrays(model_state& m, cell_array_batch& b) {
  b.make(m.cell_rain_rate);
  if (m.long_term) allocate_snow_arrays(m, b);
}

}  // namespace pluvo
