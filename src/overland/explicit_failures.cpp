#include "overland/explicit_faces.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/console.hpp"
#include "common/process.hpp"
#include "record/model_state.hpp"

// The messages of a sub-step that moves too much water: the console's record of why the step
// divides, in the words and numbers users compare runs by.
namespace pluvo::explicit_faces {

namespace {

// "need to split...(x-dir) curr_du=%lf, dhh=%lf, h[j]+dhh=%lf\n", built by put_lf: a run can
// print hundreds of thousands of these lines.
void print_split(bool y, double du, double dh, double h) {
  if (quiet_console) return;
  char line[1100];
  char* const end = line + sizeof line;
  char* p = line;
  const auto put = [&p](const char* text) {
    const size_t n = std::strlen(text);
    std::memcpy(p, text, n);
    p += n;
  };
  put(y ? "need to split...(y-dir) curr_du=" : "need to split...(x-dir) curr_du=");
  p = put_lf(p, end, du);
  put(", dhh=");
  p = put_lf(p, end, dh);
  put(", h[j]+dhh=");
  p = put_lf(p, end, h);
  *p++ = '\n';
  std::fwrite(line, 1, size_t(p - line), stdout);
}

void print_face_failure(const face_inputs& f, bool y, int j, double dts) {
  const double t = (y ? f.qy[j] : f.qx[j]) * (dts / f.dx);
  if (!f.lake) {
    print_split(y, std::fabs(t), -t, f.h[j] - t);
    return;
  }
  const double q = y ? f.qy[j] : f.qx[j];
  if (y)
    message_out("  ]y:_U_%2.4lf H%2.4lf Q:%4.2lf dt:%4.2lf j:%d\n", std::fabs(t), -t, q, dts, j);
  else
    message_out("  ]x:_U_%2.4lf H%2.4lf Q:%4.2lf dt:%4.2lf j:%d\n", std::fabs(t), -t, q, dts, j);
  message_out("    -> Cell Exceded Celerity Check\n");
}

void print_cell_failure(const face_inputs& f, bool y, int i, double dts) {
  if (!f.lake) {
    const double to_depth = dts / f.dx;
    const double du = std::max(std::fabs(f.qx[i] * to_depth), std::fabs(f.qy[i] * to_depth));
    const double dh = f.next[i] - f.h[i];
    print_split(y, du, dh, f.next[i]);
    return;
  }
  if (y)
    message_out("  ]y: h+dh < 0.00   (h+dh=%lf)  j:%d\n", f.next[i], i);
  else
    message_out("  ]x: h+dh < 0.00   (h+dh=%lf)  j:%d\n", f.next[i], i);
  message_out("    -> Outflow Exceeded Water Depth\n");
}

}  // namespace

// The cells drained below zero are named with the last sweep's direction.
void print_failures(const face_inputs& f, int sweep_order, int limit, double dts) {
  int printed = 0;
  const bool y_first = sweep_order == 1;
  const double to_depth = dts / f.dx;
  for (int pass = 0; pass < 2; pass++) {
    const bool y = (pass == 0) == y_first;
    const double* q = y ? f.qy : f.qx;
    for (int j = 1; j <= f.n && printed < limit; j++) {
      if (std::fabs(q[j] * to_depth) < max_face_depth_change || is_lake(f, j)) continue;
      print_face_failure(f, y, j, dts);
      printed++;
    }
  }
  for (int i = 1; i <= f.n && printed < limit; i++) {
    if (is_lake(f, i) || f.next[i] >= min_depth_after_step) continue;
    print_cell_failure(f, !y_first, i, dts);
    printed++;
  }
}

double settle_overdrawn_cells(model_state& m) {
  double* depth = m.overland.ov_depth.data();
  const int n = m.cell_count;
  // Seldom any: the depths are read once, as vectors, and walked only when some cell fell below
  // 0, in cell order (so the sum is the same on any thread count).
  double lowest = 0.0;
#pragma omp simd reduction(min : lowest)
  for (int i = 1; i <= n; i++) lowest = std::min(lowest, depth[i]);
  if (!(lowest < 0.0)) return 0.0;
  const double area = m.cell_size * m.cell_size;
  double put_in = 0.0;
  for (int i = 1; i <= n; i++) {
    const double d = depth[i];
    if (!(d < 0.0) || d < min_depth_after_step || in_channel_lake(m, size_t(i))) continue;
    depth[i] = 0.0;
    put_in += -d * area * open_share(m, i);
  }
  return put_in;
}

}  // namespace pluvo::explicit_faces
