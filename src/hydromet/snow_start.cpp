// The snowpack at the start of a continuous run.
#include "common/parallel_fill.hpp"
#include "hydromet/hydromet_phases.hpp"
#include "record/model_state.hpp"

namespace pluvo {

// The snowpack of a continuous run starts empty, or with the initial water equivalent read with
// the maps; the layered pack starts from the run-wide pack values.
void reset_snowpack(model_state& m) {
  const int32_t n = m.cell_count;
  m.snowpack_const_1 = 3.0;
  m.snowpack_const_2 = 0.67;
  m.snowpack_const_7 = 0.077;
  m.snowpack_step_s = 3600;
  const bool pack = holds(m.sn_stat, n) && holds(m.snap_pluvo_params, n);
  const bool waves = holds(m.Melt_Waves, n);
  const bool initial_swe = m.init_swe_depth_kind >= 1;
  for (int32_t j = 1; j <= n; ++j) {
    const size_t c = size_t(j);
    if (pack) {
      m.sn_stat[c] = {};
      m.sn_stat[c][10] = 0.67;
      m.sn_stat[c][16] = 3.0;
      m.snap_pluvo_params[c] = {0.0, 0.0, 0.0, m.snowpack_const_1, m.snowpack_const_2,
                                m.snowpack_const_3, m.snowpack_const_4, 0.0,
                                double(m.snowpack_step_s), m.snowpack_const_6, m.snowpack_const_7,
                                m.snowpack_const_7};
    }
    for (auto* v : {&m.snow_temperature, &m.snow_density, &m.snow_prev_air_temp}) clear_cell(*v, j);
    if (holds(m.wave, j)) m.wave[c] = {};
    if (waves) m.Melt_Waves[c] = {};
    if (!initial_swe) {
      clear_cell(m.snow_swe, j);
      clear_cell(m.snow_depth, j);
    } else {
      if (m.snow_no_infiltrate && holds(m.snow_no_infil_cell, j) && holds(m.snow_swe, j) && m.snow_swe[c] > 0.0)
        m.snow_no_infil_cell[c] = 1;
      // The starting pack compacts from the density of its depth; without one the first step
      // would take it for new snow.
      if (holds(m.snow_swe, j) && holds(m.snow_depth, j) && holds(m.snow_density, j) && m.snow_depth[c] > 1e-16)
        m.snow_density[c] = m.snow_swe[c] / m.snow_depth[c];
    }
  }
}

}  // namespace pluvo
