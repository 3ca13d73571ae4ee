// The depth update of a sweep over a grid with lakes, held cells or blocked areas, cell by cell.
#include <array>
#include <cmath>

#include "common/parallel_team.hpp"
#include "overland/ade_scheme.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

enum update_sum { sum_gain, sum_loss, sum_outlet, sum_clipped, sum_status1, sum_status2, update_sums };

}  // namespace

int ade_update_depths(const ade_view& v, double* h, double* change, double* ref, const double* q,
                      const int* upstream, double h_step, double scale, ade_update_totals& totals) {
  const double area = v.dx * v.dx;
  const double c = h_step / area;
  // Every cell is updated and graded on its own, so the status does not depend on how the
  // cells are shared among threads.
  const auto sums = parallel_cell_sums<update_sums>(v.n, [&](int i) {
    std::array<double, update_sums> r{};
    if (v.is_lake(i)) return r;
    const double net = (q[upstream[i]] - q[i]) * c;
    const double e = v.open_share_change(i, net);
    change[i] = e;
    if (v.is_held(i)) {
      // The boundary takes what the held cell would have gained and supplies what it would
      // have lost; with channel routing off the outlet's share leaves the grid there.
      const double vol = net * area;
      if (!v.channel_routing && i == v.outlet)
        r[sum_outlet] = vol;
      else if (vol > 0.0)
        r[sum_loss] = vol;
      else
        r[sum_gain] = -vol;
      return r;
    }
    double d = h[i] + e;
    int s = 0;
    if (std::isnan(d)) {
      s = 2;
    } else if (d < 0.0) {
      if (d < -1e-5)
        s = 2;
      else if (d < -1e-8)
        s = 1;
      r[sum_clipped] = -d * area * v.open_share(i);
      d = 0.0;
    }
    if (s == 0 && std::fabs(e) > 0.5 * scale * ref[i] && ref[i] > 0.01 && h_step > ade_graded_substep) s = 1;
    h[i] = d;
    ref[i] = d;  // the next sweep measures its changes from here
    r[s == 1 ? sum_status1 : sum_status2] = s ? 1.0 : 0.0;
    return r;
  });
  const int status = sums[sum_status2] > 0.0 ? 2 : sums[sum_status1] > 0.0 ? 1 : 0;
  if (status == 2) {
    totals = ade_update_totals();
    return 2;
  }
  totals.gain = sums[sum_gain];
  totals.loss = sums[sum_loss];
  totals.outlet = sums[sum_outlet];
  totals.clipped = sums[sum_clipped];
  return status;
}

}  // namespace pluvo
