// The Manning roughness the overland faces read, and the three things that set it.
#include <algorithm>

#include "common/error_state.hpp"
#include "common/parallel_team.hpp"
#include "input/grid_setup.hpp"
#include "overland/overland_phases.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// Where the snow switch runs, the snow-free roughness is kept beside the one the faces read.
bool keeps_snow_free_copy(const model_state& m) {
  return m.overland.snow_roughness_on == 1 && m.snow_darcy_flag != 1;
}

}  // namespace

// MANNING_N alone gives every cell its n, taken straight from the card.
void set_up_roughness(model_state& m) {
  if (!m.roughness_map_on && m.manning_n <= 1e-6) {
    stop_run("\nInvalid spatially uniform overland flow Manning n value=%lf\n"
             "Check your overland roughness inputs \n"
             "If you specified a overland roughness mapping table, you either didn't assign an "
             "index map or your index map has invalid zero values\n"
             "PLUVO exiting.\n",
             m.manning_n);
    return;
  }
  read_roughness_map(m, m.overland.dist_rough);
  if (error_state.error_terminate) return;
  if (!m.roughness_map_on)
    for (size_t k = 1; k <= size_t(m.cell_count) && k < m.overland.dist_rough.size(); ++k)
      m.overland.dist_rough[k] = m.manning_n;
  if (keeps_snow_free_copy(m)) m.overland.dist_rough_copy = m.overland.dist_rough;
}

void apply_snow_roughness(model_state& m) {
  if (!m.continuous_run_on || m.overland.snow_roughness_on != 1 || m.snow_swe.size() <= size_t(m.cell_count)) return;
  const int n = m.cell_count;
  const double* swe = m.snow_swe.data();
  const double* copy = m.overland.dist_rough_copy.data();
  double* rough = m.overland.dist_rough.data();
  const double snow_n = m.snow_roughness_value;
  parallel_for_cells(n, [=](int i) { rough[i] = swe[i] > 1e-16 ? snow_n : copy[i]; });
}

// OMBA's map replaces the roughness, and the snow-free copy too: the snow switch then puts the
// snow's n over OMBA's roughness, not over the cards'.
void take_omba_roughness(model_state& m) {
  if (m.omba_roughness_reads == m.overland.omba_roughness_taken) return;
  m.overland.omba_roughness_taken = m.omba_roughness_reads;
  const size_t n = size_t(m.cell_count) + 1;
  if (m.omba_roughness.size() < n || m.overland.dist_rough.size() < n) return;
  std::copy(m.omba_roughness.begin() + 1, m.omba_roughness.begin() + long(n), m.overland.dist_rough.begin() + 1);
  if (keeps_snow_free_copy(m)) m.overland.dist_rough_copy = m.overland.dist_rough;
}

}  // namespace pluvo
