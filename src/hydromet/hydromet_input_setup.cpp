// The weather family's set-up from its input files: the initial snowpack of a continuous run.
#include "common/error_state.hpp"
#include "hydromet/hydromet_phases.hpp"
#include "input/grid_setup.hpp"
#include "input/property_readers.hpp"
#include "record/model_state.hpp"

namespace pluvo {

void read_initial_snow_state(model_state& m) {
  const int n = m.cell_count;
  if (m.init_swe_depth_kind != 0) {
    // Snow state exists only in continuous runs; silently dropping the map would lose the snow.
    if (!m.long_term) {
      stop_run("Error: INIT_SWE_DEPTH needs a continuous (LONG_TERM) simulation;\n"
               "an event simulation keeps no snow.  Remove the card or run LONG_TERM.\n");
      return;
    }
    if (m.init_swe_depth_kind == 1) {
      echo(m, true, "reading initial snow swe map from file: %s\n", m.init_swe_depth_file.c_str());
      read_cell_map(m, m.swe_hotstart_fp, m.init_swe_depth_file, 1, m.snow_swe);
      if (error_state.error_terminate) return;
      // A cell cannot start with less than no snow: the run's books would start in debt.
      constexpr value_range snow_water{0.0, 1e12, false, " m"};
      if (!cells_in_range(m, m.snow_swe, "snow water equivalent", "map " + m.init_swe_depth_file, snow_water)) return;
      for (int k = 1; k <= n; ++k) m.snow_depth[k] = 10.0 * m.snow_swe[k];
    } else if (m.init_swe_depth_kind == 3) {
      for (int k = 1; k <= n; ++k) {
        m.snow_swe[k] = m.init_swe_depth;
        m.snow_depth[k] = 10.0 * m.init_swe_depth;
      }
    }
    m.snow_present = 1;
    // The run's books start with this snow, as they end with the snow left.
    double held = 0.0;
    for (int k = 1; k <= n; ++k) held += m.snow_swe[k];
    m.snow_volume_initial_run = held * m.cell_size * m.cell_size;
  }
  if (m.long_term) {
    for (int k = 1; k <= n; ++k)
      if (size_t(k) < m.snow_swe.size() && m.snow_swe[k] > 1e-16) m.snow_present = 1;
  }
}

}  // namespace pluvo
