// The depth update of a sweep over a grid with lakes, held cells or blocked areas, cell by cell.
#include <algorithm>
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

namespace {

// The cells plain_update_range left, one by one as the general update grades them: a small
// negative depth clipped (the clipped water summed in cell order), a large one or NaN failed.
// Sets bit 0 of status for "shorten the next sub-step", bit 1 for "failed"; adds the clipped
// water (m3) to clip, cell by cell.
void plain_update_rare(const ade_view& v, double* h, const double* change, double* ref, double h_step,
                       double scale, int first, int last, int& status, double& clip) {
  const double area = v.dx * v.dx;
  const double tolerance = 0.5 * scale;
  const bool graded = h_step > ade_graded_substep;
  for (int i = first; i <= last; i++) {
    double d = h[i];
    if (d >= 0.0) continue;  // updated already
    const double e = change[i];
    int s = 0;
    if (std::isnan(d)) {
      s = 2;
    } else {
      s = d < -1e-5 ? 2 : d < -1e-8 ? 1 : 0;
      clip += -d * area;
      d = 0.0;
    }
    if (s == 0 && graded && std::fabs(e) > tolerance * ref[i] && ref[i] > 0.01) s = 1;
    status |= s;
    h[i] = d;
    ref[i] = d;
  }
}

}  // namespace

// The cells a plain update left below 0 or NaN (bit 1 of status), in the fixed blocks, so the
// clipped water is summed as everywhere else. Returns the status, 2 when the sweep failed.
// With pieces, only the cells of the pieces flagged are looked at (the others may hold the next
// sweep's depths), in the same blocks and order.
int finish_plain_update(const ade_view& v, double* h, const double* change, double* ref, double h_step,
                        double scale, int status, double& clipped, const cell_share* pieces,
                        const bool* flagged, int piece_count) {
  clipped = 0.0;
  if (status & 2) {
    status &= 1;
    for (int b = 0; b < cell_blocks; b++) {
      const cell_share c = block_cells(v.n, b);
      double clip = 0.0;
      if (!pieces) plain_update_rare(v, h, change, ref, h_step, scale, c.first, c.last, status, clip);
      for (int k = 0; k < piece_count; k++) {
        const int first = std::max(c.first, pieces[k].first), last = std::min(c.last, pieces[k].last);
        if (flagged[k] && first <= last) plain_update_rare(v, h, change, ref, h_step, scale, first, last, status, clip);
      }
      clipped += clip;
    }
  }
  if (status & 2) {
    clipped = 0.0;
    return 2;
  }
  return status;
}

}  // namespace pluvo
