// Overland erosion and deposition by size class: water-surface slopes, detachment, advection
// between cells (and into and out of channel lakes), settling, the output accumulators and a
// NaN report.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/array_entry.hpp"
#include "common/parallel_team.hpp"
#include "quality/overland_erosion.hpp"
#include "quality/quality_services.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// Moves sediment volumes, split by size class, between the suspended, deposit, parent soil and
// exported layers of each cell during one time step. compute_overland_erosion drives it:
// detachment runs over all cells first, then a serial sweep advects the suspended load across the
// right and lower faces, then settling returns part of it to the deposit. The order matters,
// because detachment stores the face slopes that advection reads and the outflow magnitude that
// settling reads. All passes share the volumes in ov_sed_record, and a read-only context carries
// the step's constants. Transport capacity is worked out afresh for detachment and for each face,
// from the sediment present at that moment.
constexpr double tiny = 1e-16;
constexpr double gravity = 9.81;

// Returns a reference into the flat array, so callers update volumes in place. Class 0 is the slot
// for the total over the classes, and cell 0 is the sink that receives what crosses the outlet.
double& vol(ov_sed_record& s, int cell, int k, int layer) { return s.vol_sed[s.cell_class_layer(cell, k, layer)]; }
double& fract(ov_sed_record& s, int cell, int k, int layer) { return s.sed_fract[s.cell_class_layer(cell, k, layer)]; }

// Sums the classes instead of reading slot 0, which for the loose layers is current only just
// after refresh_loose_layers; suspend, advection and settling change the classes without touching
// it.
double layer_total(ov_sed_record& s, int cell, int layer) {
  double sum = 0.0;
  for (int k : s.size_order) sum += vol(s, cell, k, layer);
  return sum;
}

// Totals of the suspended load and the deposit into slot 0, and their class fractions where
// the layer holds anything.
void refresh_loose_layers(ov_sed_record& s, int cell) {
  for (int layer : {int(suspended), int(deposit)}) {
    const double total = layer_total(s, cell, layer);
    vol(s, cell, 0, layer) = total;
    // A practically empty layer keeps its earlier fractions, which avoids dividing by zero.
    if (total < tiny) continue;
    for (int k = 1; k <= s.num_sed_classes; ++k) fract(s, cell, k, layer) = vol(s, cell, k, layer) / total;
  }
}

// The layer whose composition stands for the cell's loose sediment.
int composition_layer(ov_sed_record& s, int cell) {
  // The refresh has to come first, since the two tests below read the totals in slot 0. Suspended
  // load takes precedence over deposit, and the parent soil stands in when both are empty.
  refresh_loose_layers(s, cell);
  if (vol(s, cell, 0, suspended) >= tiny) return suspended;
  if (vol(s, cell, 0, deposit) >= tiny) return deposit;
  return parent_soil;
}

// Moves v of class k from layer `from` to the suspended load and books it as eroded.
void suspend(ov_sed_record& s, int cell, int k, int from, double v, double* eroded) {
  vol(s, cell, k, from) -= v;
  vol(s, cell, k, suspended) += v;
  // Booked twice on purpose: under the class and in slot 0, the running total over the classes.
  eroded[s.cell_class(cell, k)] += v;
  eroded[s.cell_class(cell, 0)] += v;
}

// Detaches d: from the deposit alone when it holds more than d; otherwise, off channel cells,
// the whole deposit and the parent soil's share (d - deposit) x parent_part / d.
void detach(ov_sed_record& s, int cell, double d, double parent_part, const int* channel_cells, double* eroded) {
  // parent_part is the full volume to take from the parent soil, split here by that layer's class
  // fractions. With a deposit of 10 and d = 5, each class gives up half its deposit and the parent
  // soil nothing. With a deposit of 2 and d = 5, all 2 go into suspension and parent_part is added
  // to them.
  const int n = s.num_sed_classes;
  const double d3 = layer_total(s, cell, deposit);
  if (d3 > tiny && d3 > d) {
    for (int k = 1; k <= n; ++k) suspend(s, cell, k, deposit, d * vol(s, cell, k, deposit) / d3, eroded);
    return;
  }
  // A channel cell gets here when its deposit does not exceed d, and then nothing at all is
  // detached, the deposit included.
  if (channel_cells && channel_cells[cell] != 0) return;
  for (int k = 1; k <= n; ++k) {
    suspend(s, cell, k, deposit, vol(s, cell, k, deposit), eroded);
    vol(s, cell, k, deposit) = 0.0;  // exactly empty, not a rounding remainder
    suspend(s, cell, k, parent_soil, parent_part * fract(s, cell, k, parent_soil), eroded);
  }
}

struct rain_coefficients {
  double a, b;
};

// Coefficient and exponent of the power law a x i^b by rain intensity. Each upper limit is
// exclusive, so an intensity of exactly 10 already uses the second pair.
rain_coefficients splash_coefficients(double i) {
  if (i < 10.0) return {2.69e-8, 1.6896};
  if (i < 50.0) return {3.75e-8, 1.5545};
  if (i < 100.0) return {6.12e-8, 1.4242};
  return {1.175e-7, 1.2821};
}

// A table's 0 stands for the value a class that gives none takes (negative values are refused
// as the table is read).
double or_default(double v, double fallback) { return v <= tiny ? fallback : v; }

// Constants and switches of one step, built once and passed by const reference to each pass.
// scale, dt x dx / sediment density, turns a transport rate in mass per unit width into the volume
// crossing a cell's width during the step.
struct erosion_context {
  model_state& m;
  ov_sed_record& s;
  double dt, dx, scale;
  int method;
  bool lakes;

  // Yields 0 for the sink slot, for a negative mask entry and when lakes are off, so callers need
  // only test for a value above 0.
  int lake_of(int cell) const { return lakes && cell > 0 ? std::max(entry_or_zero(m.lake_mask, cell), 0) : 0; }
  double surface(int cell) const { return m.elevation[size_t(cell)] + m.overland.ov_depth[size_t(cell)]; }
  double rain(int cell) const { return entry_or_zero(m.interception_coeff_flag ? m.ri_eff : m.cell_rain_rate, cell); }
  bool blocked() const { return m.ovr_flow_block && !m.ovr_flow_block_value1.empty(); }
  // The open side of the outlet: 1 the x face, 2 the y face, 0 none.
  int outlet_side() const {
    // The outlet opens on a side without a neighbour. When both the right and the lower neighbour
    // are missing, the x face wins and the y face stays closed.
    const int o = m.outlet_cell;
    if (o < 1) return 0;
    if (m.rightcon[size_t(o)] == 0) return 1;
    if (m.belowcon[size_t(o)] == 0) return 2;
    return 0;
  }
};

// Water-surface slopes of the cell's two faces; false when the cell touches a lake and so is
// not detached in this step.
bool face_slopes(const erosion_context& e, int c) {
  model_state& m = e.m;
  ov_sed_record& s = e.s;
  const int right = m.rightcon[size_t(c)], below = m.belowcon[size_t(c)];
  const int own_lake = e.lake_of(c);
  double sx = 0.0, sy = 0.0;
  bool detach = true;
  if (own_lake > 0) {
    if (right > 0 && e.lake_of(right) == 0) sx = (m.lakes.lake_elev[size_t(own_lake)] - e.surface(right)) / e.dx;
    detach = false;
  } else {
    // Slopes are positive when the water surface falls toward the right or lower neighbour; a lake
    // neighbour counts with its lake level instead of its own surface. The sign is dropped later,
    // by hypot in detach_cell and by fabs in advect_face.
    const double h = e.surface(c);
    if (right > 0) {
      const int l = e.lake_of(right);
      sx = (h - (l > 0 ? m.lakes.lake_elev[size_t(l)] : e.surface(right))) / e.dx;
      if (l > 0) detach = false;
    }
    if (below > 0) {
      const int l = e.lake_of(below);
      sy = (h - (l > 0 ? m.lakes.lake_elev[size_t(l)] : e.surface(below))) / e.dx;
      if (l > 0) detach = false;
    }
  }
  // The outlet face has no neighbour to take a level from, so the given outlet slope replaces the
  // computed one, unless the channel network does the routing.
  if (c == m.outlet_cell && !m.channel_routing->routes_network) {
    const int side = e.outlet_side();
    if (side == 1) sx = m.outlet_slope;
    if (side == 2) sy = m.outlet_slope;
  }
  s.sed_slope_x[size_t(c)] = sx;
  s.sed_slope_y[size_t(c)] = sy;
  return detach;
}

// Outflow magnitude of the cell across its four faces.
double outflow_magnitude(const model_state& m, int c) {
  // Discharges are stored on a cell's right and lower faces, positive to the right and downward.
  // The other two faces therefore belong to the left and upper neighbours, where a negative value
  // means water leaving this cell. Outflows of 3 to the right and 4 upward give 5; inflows are
  // left out.
  const double right = m.overland.ov_qx[size_t(c)], down = m.overland.ov_qy[size_t(c)];
  const int left = m.leftcon[size_t(c)], above = m.abovecon[size_t(c)];
  const double west = left > 0 ? m.overland.ov_qx[size_t(left)] : 0.0, north = above > 0 ? m.overland.ov_qy[size_t(above)] : 0.0;
  double sum = 0.0;
  if (right > tiny) sum += right * right;
  if (west < -tiny) sum += west * west;
  if (down > tiny) sum += down * down;
  if (north < -tiny) sum += north * north;
  return std::sqrt(sum);
}

void detach_cell(const erosion_context& e, int c) {
  model_state& m = e.m;
  ov_sed_record& s = e.s;
  const bool may_detach = face_slopes(e, c);
  if (e.lake_of(c) > 0) return;
  const double Qt = outflow_magnitude(m, c);
  // Stored before the may_detach exit because settle_cell also needs it for cells that border a
  // lake and detach nothing.
  s.sed_flow_total[size_t(c)] = Qt;
  if (!may_detach) return;
  const double h = m.overland.ov_depth[size_t(c)];
  const double S = std::hypot(s.sed_slope_x[size_t(c)], s.sed_slope_y[size_t(c)]);
  const int* channel = s.channel_cells.empty() ? nullptr : s.channel_cells.data();
  double* eroded = s.ov_sed_vol_eroded.data();
  const double i = e.rain(c);
  // Splash runs before the capacity is computed, so its sediment already counts in the suspended
  // load that flow_detachment sets against that capacity.
  if (i > tiny) {
    const rain_coefficients r = splash_coefficients(i);
    rain_splash_detachment(c, i, h, s, e.dt, e.dx, or_default(s.splash_K[size_t(c)], 60.0), r.a, r.b, channel,
                           eroded);
  }
  double q = Qt / e.dx, open = 1.0, v = 0.0;
  if (e.blocked()) {
    v = m.ovr_flow_block_value1[size_t(c)];
    // The same discharge passes through the unblocked part, so q rises while the open factor
    // falls: v = 0.36 gives q / 0.64 and open = 0.4. A fully blocked cell, v = 1, is left out to
    // avoid dividing by zero.
    if (v < 1.0) {
      q /= 1.0 - v;
      open = 1.0 - std::sqrt(v);
    }
  }
  const double C = sediment_transport_capacity(e.method, c, S, h, q, e.dt, e.dx, s, s.sed_K[size_t(c)], e.scale, open);
  if (q > tiny)
    flow_detachment(c, S, h, s, e.dt, e.dx, or_default(s.detach_coef[size_t(c)], 2e-5),
                    or_default(s.detach_exp[size_t(c)], 1.0), or_default(s.detach_crit[size_t(c)], 0.0), channel,
                    eroded, C, e.blocked() ? 1 : 0, v);
}

// One face of cell c: x (side 1) toward rightcon or y (side 2) toward belowcon; neighbour 0 is
// the outlet's sink slot.
void advect_face(const erosion_context& e, int c, int side) {
  model_state& m = e.m;
  ov_sed_record& s = e.s;
  const int n = s.num_sed_classes;
  const int nb = side == 1 ? m.rightcon[size_t(c)] : m.belowcon[size_t(c)];
  const bool open_outlet = c == m.outlet_cell && e.outlet_side() == side;
  // A missing neighbour is a closed edge, except on the outlet's open side, where slot 0 takes
  // what leaves.
  if (nb == 0 && !open_outlet) return;
  double Q = side == 1 ? m.overland.ov_qx[size_t(c)] : m.overland.ov_qy[size_t(c)];
  if (open_outlet && !m.channel_routing->routes_network) Q = m.outlet_discharge;
  const double sign = Q >= 0.0 ? 1.0 : -1.0;
  // Upwind choice: the cell the water comes from supplies the sediment, its depth and its
  // capacity. A negative Q swaps the roles, so the neighbour feeds c.
  const int src = Q >= 0.0 ? c : nb, dst = Q >= 0.0 ? nb : c;
  // Number of the face by which the flow enters dst: 1 top, 2 right, 3 bottom, 4 left. Flow to the
  // right enters the neighbour through its left face, hence 4.
  const int face = side == 1 ? (Q >= 0.0 ? 4 : 2) : (Q >= 0.0 ? 1 : 3);
  const int src_lake = e.lake_of(src), dst_lake = e.lake_of(dst);
  const double absQ = std::fabs(Q);
  if (src_lake == 0) {
    double q = absQ / e.dx, open = 1.0;
    // The blocked share is read from the receiving cell's entry face; the sink slot is excluded by
    // dst > 0.
    if (e.blocked() && dst > 0 && !m.ovr_flow_block_frac.empty()) {
      const double f = m.ovr_flow_block_frac[dst][face];
      if (f < 1.0) {
        q /= 1.0 - f;
        open = 1.0 - f;
      }
    }
    const double slope = std::fabs(side == 1 ? s.sed_slope_x[size_t(c)] : s.sed_slope_y[size_t(c)]);
    double C = sediment_transport_capacity(e.method, src, slope, m.overland.ov_depth[size_t(src)], q, e.dt, e.dx, s,
                                           s.sed_K[size_t(src)], e.scale, open);
    (side == 1 ? s.qsx : s.qsy)[size_t(src)] = C;
    C = std::fabs(C);
    const double S2 = layer_total(s, src, suspended);
    // Written as a negated test so that a NaN capacity or load also ends here instead of spreading
    // to the next cell.
    if (!(C > tiny && S2 > tiny)) return;
    // Capped at the load present, so advection cannot take more than the source holds. With
    // classes of 3 and 1 and a capacity of 2, it moves 1.5 and 0.5.
    const double M = std::min(C, S2);
    std::vector<double>* faces = m.sediment_contam ? (side == 1 ? &m.ov_sed_vol_qsx : &m.ov_sed_vol_qsy) : nullptr;
    // One slot per cell and class is needed; a smaller array switches the face booking off rather
    // than being written past its end.
    if (faces && faces->size() < s.vol_sed.size() / ov_sed_record::layers) faces = nullptr;
    for (int k = 1; k <= n; ++k) {
      const double f = vol(s, src, k, suspended) / S2;
      fract(s, src, k, suspended) = f;
      const double moved = f * M;
      vol(s, src, k, suspended) -= moved;
      if (faces) {
        (*faces)[s.cell_class(c, k)] += sign * moved;
        (*faces)[s.cell_class(c, 0)] += sign * moved;
      }
      if (dst_lake == 0) {
        vol(s, dst, k, suspended) += moved;
      } else {
        if (s.sand[size_t(k)]) vol(s, dst, k, deposit) += moved;
        // Lake balances are laid out with n + 1 slots per lake, slot 0 included, so class k of
        // lake L is at L x (n + 1) + k.
        m.sed_vol_overland_to_lake[size_t(dst_lake) * size_t(n + 1) + size_t(k)] += moved;
      }
      if (s.max_sed_flux_on) s.ov_qsmax[s.cell_class(src, k)] += moved / e.dt;
    }
  } else if (dst_lake == 0) {
    // Only the fine classes can leave a lake; sed_class translates the fine index j into the class
    // number k. Between two lake cells nothing is moved here.
    for (int j = 1; j <= s.num_fine_classes; ++j) {
      const int k = s.sed_class[size_t(j)];
      const size_t lake_class = size_t(src_lake) * size_t(n + 1);
      // The lake gives at most what it holds with what overland flow brought it since the
      // channels last took its balance.
      const double held = std::max(m.SS_vol_lake[lake_class + size_t(k)] + m.sed_vol_overland_to_lake[lake_class + size_t(k)], 0.0);
      // Concentration times discharge times dt, limited to what the lake holds. A concentration of
      // 0.002 with absQ = 0.5 and dt = 10 asks for 0.01, but with 0.004 held only 0.004 moves. At
      // event step 0 nothing leaves.
      const double moved = m.event_step_count == 0
                               ? 0.0
                               : std::min(std::fabs(m.SS_conc_vol_lake[lake_class + size_t(k)]) * absQ * e.dt, held);
      vol(s, dst, k, suspended) += moved;
      // Taken off the same balance that inflow adds to, so the next face drawing on this lake
      // finds correspondingly less.
      m.sed_vol_overland_to_lake[lake_class + size_t(k)] -= moved;
      if (s.max_sed_flux_on) s.ov_qsmax[s.cell_class(src, k)] += moved / e.dt;
    }
  }
}

// What reached the outlet's sink slot leaves the grid: layer 4 of the outlet cell.
void export_at_outlet(const erosion_context& e) {
  model_state& m = e.m;
  ov_sed_record& s = e.s;
  const int o = m.outlet_cell;
  const bool contam = m.sediment_contam && m.ov_sed_outlet_vol.size() > size_t(s.num_sed_classes);
  for (int k = 1; k <= s.num_sed_classes; ++k) {
    const double v = vol(s, 0, k, suspended);
    vol(s, o, k, exported) += v;
    vol(s, o, 0, exported) += v;
    s.outlet_sed_volume_step += v;
    if (contam) {
      m.ov_sed_outlet_vol[size_t(k)] += v;
      m.ov_sed_outlet_vol[0] += v;
    }
    // Emptied after booking, otherwise the next step would export the same sediment again.
    vol(s, 0, k, suspended) = 0.0;
  }
}

void settle_cell(const erosion_context& e, int c) {
  model_state& m = e.m;
  ov_sed_record& s = e.s;
  if (e.lake_of(c) > 0) return;
  const double h = m.overland.ov_depth[size_t(c)];
  // Mean velocity from the outflow stored by detach_cell; a dry cell gets 0, which also avoids
  // dividing by its depth.
  double V = h > tiny ? s.sed_flow_total[size_t(c)] / (e.dx * h) : 0.0;
  if (e.blocked()) {
    const double v = m.ovr_flow_block_value1[size_t(c)];
    if (v < 1.0) V /= 1.0 - v;
  }
  for (int k = 1; k <= s.num_sed_classes; ++k) {
    // Share that reaches the bed while the water crosses the cell; without flow or depth
    // everything settles. With dx = 10, settling velocity 0.001, V = 0.1 and h = 0.05 the exponent
    // is -2, so about 86 % is deposited.
    const double trapped =
        V <= tiny || h <= tiny ? 1.0 : 1.0 - std::exp(-e.dx * s.settling_velocity[size_t(k)] / (V * h));
    const double v = trapped * vol(s, c, k, suspended);
    vol(s, c, k, suspended) -= v;
    vol(s, c, k, deposit) += v;
    s.ov_sed_vol_deposited[s.cell_class(c, k)] += v;
    s.ov_sed_vol_deposited[s.cell_class(c, 0)] += v;
  }
}

void size_working_arrays(model_state& m, ov_sed_record& s) {
  // Cells count from 1, so one extra element is needed. Arrays are reassigned only when their size
  // is wrong, which preserves the channel marks and the accumulated outlet volumes between steps.
  const size_t cells = size_t(m.cell_count) + 1;
  for (std::vector<double>* v : {&s.sed_slope_x, &s.sed_slope_y, &s.sed_flow_total})
    if (v->size() != cells) v->assign(cells, 0.0);
  if (s.channel_cells.size() != cells) s.channel_cells.assign(cells, 0);
  if (m.sediment_contam && m.ov_sed_outlet_vol.size() != size_t(s.num_sed_classes) + 1)
    m.ov_sed_outlet_vol.assign(size_t(s.num_sed_classes) + 1, 0.0);
}

void report_nans(ov_sed_record& s, int cells) {
  for (int c = 1; c <= cells; ++c) {
    for (int k = 1; k <= s.num_sed_classes; ++k) {
      if (std::isnan(vol(s, c, k, suspended))) std::printf("PT 3 suspended soil particle %2d=Nan at grid %d\n", k, c);
      if (std::isnan(vol(s, c, k, parent_soil))) std::printf("PT 3 eroded soil particle %2d=Nan at grid %d\n", k, c);
      if (std::isnan(vol(s, c, k, deposit))) std::printf("PT 3 deposited soil particle %2d=Nan at grid %d\n", k, c);
    }
    std::fflush(stdout);
  }
}

}  // namespace

// Diameter in micrometres at which the running class fraction passes one half, from the table's
// millimetres. Calling it also refreshes the cell's loose-layer totals and fractions through
// composition_layer.
double median_particle_diameter(int cell, ov_sed_record& s) {
  const int layer = composition_layer(s, cell);
  const double* d = s.part_diam.data();
  // The running fraction grows from the finest class to the coarsest, whatever order the table
  // lists them in.
  double running = 0.0;
  int finer = 0;
  for (int k : s.size_order) {
    running += fract(s, cell, k, layer);
    if (running >= 0.5) {
      // No finer class to interpolate from: the finest class alone makes up half or more, so its
      // own diameter is returned.
      if (!finer) return d[k] * 1000.0;
      // Weighted between the finer class and class k with the fraction of the finer class alone.
      const double next = fract(s, cell, finer, layer);
      const double w = (0.5 - next) / (running - next);
      // Interpolates on the logarithm of the diameter. With two classes, 0.3 at 0.01 mm and 0.7 at
      // 0.1 mm, w = 0.2 / 0.7 = 0.286 and the result is about 19.3 micrometres.
      return 1000.0 * std::exp(std::log(d[finer]) + w * std::log(d[k] / d[finer]));
    }
    finer = k;
  }
  // Reached when the fractions never add up to one half, for example when they are all zero; the
  // finest class then stands in, or 0 if there are no classes.
  return s.size_order.empty() ? 0.0 : d[s.size_order.front()] * 1000.0;
}

double sediment_transport_capacity(int method, int cell, double S, double h, double q, double dt, double dx,
                                   ov_sed_record& s, double K, double scale, double open_factor) {
  // Dry or still cells carry nothing, and the test also protects the division by h below.
  if (q < tiny || h < tiny) return 0.0;
  if (method < 1 || method > 6) return q;
  const double V = q / h;
  switch (method) {
    case 1: {
      const int layer = composition_layer(s, cell);
      double sum = 0.0;
      // Each class contributes its own capacity, weighted by its fraction in the composition
      // layer. dx and dt are applied directly here, so scale is not used.
      for (int k : s.size_order) {
        const double sg = s.spec_grav[size_t(k)] - 1.0;
        sum += fract(s, cell, k, layer) * 0.05 * dx * V * V * std::pow(S * h, 1.5) /
               (sg * sg * (s.part_diam[size_t(k)] / 1000.0) * std::sqrt(gravity));
      }
      return sum * dt * K * open_factor;
    }
    case 2:
      return 1.7e8 * std::pow(S, 1.6667) * std::pow(q, 2.035) * K * scale;
    case 3: {
      // Stream power per unit weight, with the velocity in cm/s. Two fits meet at a median
      // diameter of 122 micrometres, and that value itself uses the coarser one.
      const double P = 100.0 * V * S, d50 = median_particle_diameter(cell, s);
      const double c = d50 < 122.0 ? 0.006025596 * std::pow(P, 1.52) * std::pow(d50, 0.59)
                                   : 0.316227766 * std::pow(P, 2.59) * std::pow(d50, -0.39);
      return c / 10.0 * scale * open_factor;
    }
    case 4: {
      const double W = std::pow(1000.0 * water_unit_weight * h * S * V, 1.5), d50 = median_particle_diameter(cell, s);
      const double c = d50 < 122.0 ? 1.977e-6 * std::pow(W, 1.044) * std::pow(d50, 0.478)
                                   : 4.6e-7 * std::pow(W, 1.75) * std::pow(d50, -0.56);
      return c / 10.0 * scale * open_factor;
    }
    case 5: {
      // Unit discharge converted from m2/s to cm2/s for the fits below, which are chosen by median
      // diameter with exclusive upper limits.
      const double Q = 10000.0 * q, d50 = median_particle_diameter(cell, s);
      double c;
      if (d50 < 33.0)
        c = 6.16595 * std::pow(S, 1.9) * std::pow(Q, 1.1);
      else if (d50 < 61.0)
        c = 10.96478 * std::pow(S, 1.94) * std::pow(Q, 1.19);
      else if (d50 < 122.0)
        c = 9.332543 * std::pow(S, 1.77) * std::pow(Q, 1.79);
      else if (d50 < 190.0)
        c = 64.56542 * std::pow(S, 2.96) * std::pow(Q, 2.18);
      else
        c = 20.41738 * std::pow(S, 2.81) * std::pow(Q, 3.1);
      return c / 10.0 * scale * open_factor;
    }
    default: {
      const double U = 100.0 * std::sqrt(water_unit_weight * h * S / 998.2), d50 = median_particle_diameter(cell, s);
      struct row {
        double below, coef, threshold, exponent;
      };
      static constexpr row rows[] = {{33.0, 0.035, 1.4, 2.88},
                                     {61.0, 0.052, 1.4, 2.95},
                                     {122.0, 0.029, 1.45, 3.74},
                                     {190.0, 0.024, 1.55, 4.14},
                                     {INFINITY, 0.0092, 1.8, 5.06}};
      // The last row's limit is infinite, so the search stops for every finite diameter. A median
      // of 100 passes 33 and 61 and stops at the 122 row.
      const row* r = rows;
      while (d50 >= r->below) ++r;
      // Below the threshold shear velocity there is no transport, and the guard keeps pow from
      // getting a negative base, which would give NaN. In the 122 row, U = 3.45 gives 0.029 x
      // 2^3.74, about 0.39.
      const double c = U > r->threshold ? r->coef * std::pow(U - r->threshold, r->exponent) : 0.0;
      return c / 10.0 * scale * open_factor;
    }
  }
}

void rain_splash_detachment(int cell, double i, double h, ov_sed_record& s, double dt, double dx, double K_splash,
                            double a, double b, const int* channel_cells, double* eroded) {
  const double hc = 0.00124 * std::pow(i, 0.182);
  // Water deeper than hc shields the soil. The factor is 1 at h = hc, so there is no jump, and
  // falls to about 0.37 at twice that depth.
  const double damping = h > hc ? std::exp(1.0 - h / hc) : 1.0;
  const double D = damping * K_splash * a * std::pow(i, b) * dt * dx * dx / sediment_density;
  const double d3 = layer_total(s, cell, deposit);
  // The parent soil supplies what the deposit lacks, so off channel cells the total detached is D.
  detach(s, cell, D, D - d3, channel_cells, eroded);
}

void flow_detachment(int cell, double S, double h, ov_sed_record& s, double dt, double dx, double coef, double exp,
                     double tau_crit, const int* channel_cells, double* eroded, double capacity, int block_on,
                     double block_value1) {
  if (!(h > tiny && S > tiny)) return;
  const double area = block_on ? dx * dx * (1.0 - block_value1) : dx * dx;
  const double S2 = layer_total(s, cell, suspended);
  if (!(capacity > S2)) return;
  // Detachment slows as the load nears capacity: a load of 4 against a capacity of 10 leaves a
  // factor of 0.6. The exit above keeps it positive.
  const double f = 1.0 - S2 / capacity;
  const double tau = water_unit_weight * h * S;
  const double Dd = coef * std::pow(tau, exp) * f * dt * area / sediment_density;
  // The parent soil resists up to tau_crit, while the rate Dd for loose deposit has no threshold.
  // exp here is the exponent parameter, not the function.
  const double Dp = tau > tau_crit ? coef * std::pow(tau - tau_crit, exp) * f * dt * area / sediment_density : 0.0;
  const double d3 = layer_total(s, cell, deposit);
  // The parent soil gives the share of its own rate that the deposit could not supply.
  const double parent = Dd > tiny ? (1.0 - d3 / Dd) * Dp : 0.0;
  // With Dd = 4, a deposit of 1 and Dp = 2, the deposit goes entirely and the parent soil adds
  // 0.75 x 2 = 1.5. When the deposit exceeds Dd, parent is negative, but detach then draws on the
  // deposit alone and ignores it.
  detach(s, cell, Dd, parent, channel_cells, eroded);
}

void compute_overland_erosion(model_state& m, double dt) {
  if (!m.ov_sed || m.cell_count < 1 || m.ov_sed->num_sed_classes < 1) return;
  ov_sed_record& s = *m.ov_sed;
  size_working_arrays(m, s);
  s.outlet_sed_volume_step = 0.0;
  const double dx = m.cell_size;
  const erosion_context e{m, s, dt, dx, dt * dx / sediment_density, s.soil_erosion_value,
                          m.lakes_on != 0 && !m.lake_mask.empty()};
  const int cells = m.cell_count;

  // Each cell changes only its own volumes and reads only levels and discharges of its neighbours,
  // so the cells can run in any order. The advection sweep below writes to neighbours and
  // therefore stays serial.
  parallel_for_cells(cells, [&](int c) { detach_cell(e, c); });

  // In cell order: what one cell passes on may travel further in the same sweep.
  const int open_side = e.outlet_side();
  for (int c = 1; c <= cells; ++c) {
    if (s.max_sed_flux_on)
      for (int k = 0; k <= s.num_sed_classes; ++k) s.ov_qsmax[s.cell_class(c, k)] = 0.0;
    for (int side : {1, 2}) {
      advect_face(e, c, side);
      // Export follows directly after the outlet's open face, the only face that delivers to the
      // sink slot.
      if (c == m.outlet_cell && side == open_side) export_at_outlet(e);
    }
  }

  // Settling comes after the sweep, so it also acts on sediment that arrived from neighbours in
  // this step.
  parallel_for_cells(cells, [&](int c) { settle_cell(e, c); });

  if (s.max_sed_flux_on || s.net_sed_volume_on || s.vol_sed_susp_on)
    parallel_for_cells(cells, [&](int c) {
      if (s.max_sed_flux_on) {
        double sum = 0.0;
        for (int k = 1; k <= s.num_sed_classes; ++k) sum += s.ov_qsmax[s.cell_class(c, k)];
        s.ov_qsmax[s.cell_class(c, 0)] = sum;
      }
      if (s.vol_sed_susp_on) {
        double sum = 0.0;
        // Copies the suspended volume left after settling, class by class, and sums it for slot 0
        // in the same pass.
        for (int k = 1; k <= s.num_sed_classes; ++k) sum += (s.ov_qsconc[s.cell_class(c, k)] = vol(s, c, k, suspended));
        s.ov_qsconc[s.cell_class(c, 0)] = sum;
      }
    });

  // Runs last, on the volumes the next step will start from; it only prints and changes nothing.
  report_nans(s, cells);
}

}  // namespace pluvo
