/*
 * Compares the sizes of the per-cell vectors and lake tables with the grid before a scheme indexes
 * them. Cells are numbered from 1, so a per-cell vector needs cell_count + 1 entries. One check
 * only answers yes or no, while the others also stop the run and return false, which the caller
 * must act on. The table count that lake numbers are tested against is, for channel lakes, the
 * size of the shortest table.
 */
#include "overland/scheme_checks.hpp"

#include <algorithm>

#include "common/error_state.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// Returns false so that cell_arrays_fit can use it as the right side of its "or".
bool report_missing_cell_arrays(model_state& m) {
  stop_run("The overland flow arrays are not set up for the %d cells of the grid.\n",
                    m.cell_count);
  return false;
}

}  // namespace

// Numbers from 0 to tables - 1 pass: with 4 tables, 3 is accepted and 4 stops the run with "only 3
// lakes". Negative numbers are caught before the cast to size_t, which would make them huge.
bool lake_numbers_fit(model_state& m, const std::vector<int>& mask, size_t tables, const char* kind) {
  if (mask.size() < size_t(m.cell_count) + 1) {
    stop_run("The %s lake map does not cover the %d cells of the grid.\n", kind,
                      m.cell_count);
    return false;
  }
  for (int i = 1; i <= m.cell_count; i++) {
    if (mask[size_t(i)] < 0 || size_t(mask[size_t(i)]) >= tables) {
      stop_run("Cell %d belongs to %s lake %d, but only %d lakes are defined.\n",
                        i, kind, mask[size_t(i)], int(tables) - 1);
      return false;
    }
  }
  return true;
}

bool cell_arrays_sized(const model_state& m) {
  const size_t size = size_t(m.cell_count) + 1;
  for (const auto* v : {&m.overland.ov_depth, &m.elevation, &m.retent_dep, &m.overland.dist_rough, &m.slope_x, &m.slope_y})
    if (v->size() < size) return false;
  for (const auto* v : {&m.rightcon, &m.belowcon, &m.leftcon, &m.abovecon})
    if (v->size() < size) return false;
  // The dike and wetland masks count only while their option is on; otherwise they may be empty.
  if (m.dike_map_flag && m.dike_mask.size() < size) return false;
  if (m.wetland_on && m.wetland_mask.size() < size) return false;
  return true;
}

bool cell_arrays_fit(model_state& m) { return cell_arrays_sized(m) || report_missing_cell_arrays(m); }

size_t channel_lake_tables(const model_state& m) {
  // With nlakes 3 and one table of only 3 entries the result is 3, so lake 3 is refused. A
  // negative nlakes counts as 0, and an empty table gives 0, which refuses even number 0.
  return std::min({size_t(std::max(m.nlakes, 0)) + 1, m.lakes.lake_elev.size(), m.lakes.lake_volume.size(),
                   m.lakes.lake_in_dv.size(), m.lakes.lake_out_dv.size()});
}

// ADE's sub-step has fallen below the least the grid allows.
void stop_ade_step_too_small(double h, double dtmin, long cell) {
  stop_run("The ADE overland routing time step is getting really small\n"
           "Your time step is %lf seconds \n"
           "Minimum time step allowed for your problem is %lf seconds \n"
           "The biggest instability problem was encountered at cell %ld \n"
           "Reduce the model time step by a factor of 2 and try again.\n"
           "Program stopped.\n",
           h, dtmin, cell);
}

}  // namespace pluvo
