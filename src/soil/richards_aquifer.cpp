// The Richards columns over the aquifer: what the aquifer's solve asks of a column whose bottom
// nodes the water table moves through.
#include <algorithm>
#include <cmath>
#include <vector>

#include "record/model_state.hpp"
#include "soil/infiltration_methods.hpp"
#include "soil/soil_services.hpp"

namespace pluvo {

namespace {

bool columns_ready(const model_state& m) { return m.numcells.size() > size_t(m.cell_count); }

// The storage coefficient of the column layers the table moves through over dts, and the number
// of those layers it would cross.
int32_t layers_crossed(const model_state& m, int c, double dts, double& s) {
  const size_t i = size_t(c);
  const int n = m.numcells[i];
  const double q = m.gw_net_sink[i];
  if (m.elevgw[i] >= m.elevation[i]) {
    s = m.THETAS[i][1];
    return 0;
  }
  if (n <= 2) {
    s = m.THETAS[i][std::max(n - 1, 1)];
    return 0;
  }
  if (q > 0.0) {
    s = m.THETAS[i][n - 1];
    return int32_t(std::floor(dts * q * 100.0 / s / m.DZ[i][n]));
  }
  double water = -q * dts * 100.0;
  double stored = 0.0;
  double thickness = 0.0;
  int32_t walked = 0;
  int k = n - 1;
  for (;; k--) {
    const double dz = k >= 1 ? m.DZ[i][k] : m.layered_soil_table[size_t(m.soiltype[i])].values[31];
    const double content = k >= 1 ? m.THETAS[i][k] : 1.0;
    const double offer = dz * content;
    walked++;
    if (water <= offer || content <= 0.0) {
      const double part = content > 0.0 ? water / content : 0.0;
      stored += part * content;
      thickness += part;
      break;
    }
    water -= offer;
    stored += offer;
    thickness += dz;
  }
  s = thickness > 0.0 ? stored / thickness : m.THETAS[i][n - 1];
  if (k >= 1 && m.DZ[i][k] >= thickness) s = m.THETAS[i][n - 1];
  return walked;
}

// A short column whose table lies below the ground and moves: the sub-step is cut so the table
// crosses its bottom layer at most once.
int32_t column_storage(const model_state& m, int c, double& dts, double& coefficient) {
  const size_t i = size_t(c);
  const int n = m.numcells[i];
  const double q = m.gw_net_sink[i];
  if (n <= 2 && m.elevgw[i] < m.elevation[i] && q != 0.0) {
    const int k = std::max(n - 1, 1);
    const double f = m.THETAS[i][k] - m.THETA[i][k];
    const double d = m.DZ[i][k];
    if (f > 0.0 && -(q * 100.0 * dts) / (d * f) > d) dts = std::max(-f * d / (q * 100.0), 1.0);
  }
  return layers_crossed(m, c, dts, coefficient);
}

// Without an aquifer the columns rest on a thin layer just under the water table.
void floor_under_table(const model_state& m, std::vector<double>& bottom_elev, double& layer_dz) {
  constexpr double layer_m = 0.1;
  layer_dz = layer_m;
  for (int i = 1; i <= m.cell_count; ++i) bottom_elev[size_t(i)] = m.elevgw[size_t(i)] - layer_m;
}

}  // namespace

const soil_aquifer_coupling richards_aquifer_coupling{
    .ready = &columns_ready,
    .storage = &column_storage,
    .table_moved = &layered_storage_change,
    .follow_table = &update_soil_column_profile,
    .after_step = &refresh_richards_column,
    .floor_without_aquifer = &floor_under_table,
};

}  // namespace pluvo
