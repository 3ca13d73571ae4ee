// The snow books and the albedo of a run that continues from its hotstarts.
#include "hydromet/carried_snow.hpp"

#include "record/model_state.hpp"

namespace pluvo {

void book_carried_snow(model_state& m) {
  if (!m.continuous_run_on || m.snow_swe.size() <= size_t(m.cell_count)) return;
  double held = 0.0;
  for (int k = 1; k <= m.cell_count; ++k)
    held += m.snow_swe[size_t(k)] + (m.snow_melt_to_ov.size() > size_t(k) ? m.snow_melt_to_ov[size_t(k)] : 0.0);
  m.snow_volume_initial_run = held * m.cell_size * m.cell_size;
}

void keep_carried_albedo(model_state& m, bool carried) { m.albedo_carried = carried ? 1 : 0; }

}  // namespace pluvo
