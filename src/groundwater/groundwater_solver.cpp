// One implicit step of the unconfined aquifer: net sources, then Picard passes of the head-
// dependent transmissivity, each solved by line sweeps over the mask rows or columns.
#include "groundwater/groundwater_solver.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/error_state.hpp"
#include "common/console.hpp"
#include "common/parallel_fill.hpp"
#include "common/parallel_team.hpp"
#include "common/time_series.hpp"
#include "common/tridiagonal.hpp"
#include "groundwater/korp_linkage.hpp"
#include "record/groundwater_messages.hpp"
#include "record/model_state.hpp"
#include "soil/soil_services.hpp"
#include "soil/water_table_calls.hpp"

namespace pluvo {

namespace {

constexpr double min_thickness = 0.001;
constexpr double picard_tolerance = 0.001;
constexpr int picard_warning_pass = 50;
constexpr int picard_limit = 1000;

}  // namespace

bool gw_held_cell(const model_state& m, int c) {
  const int t = m.gwbound[size_t(c)];
  return t == gw_fixed_head || t == gw_held_head;
}

void size_groundwater_arrays(model_state& m) {
  const size_t n = size_t(m.cell_count) + 1;
  for (std::vector<double>* v :
       {&m.gw_storage_coeff, &m.gw_trans_x, &m.gw_trans_y, &m.gw_coef_above,
        &m.gw_coef_left, &m.gw_coef_diag, &m.gw_coef_right, &m.gw_coef_below, &m.gw_rhs, &m.gw_net_sink,
        &m.gw_well_rate, &m.gw_bottom_leakage, &m.gw_unsat_exchange_cm, &m.gw_flux,
        &m.gw_head_old, &m.cell_stream_exchange_volume, &m.gw_head_start, &m.gw_head_iterate,
        &m.gw_static_flux})
    size_for(*v, n);
  const size_t line = size_t(std::max(m.cell_number_grid.rows(), m.cell_number_grid.cols())) + 2;
  for (std::vector<double>* v : {&m.gw_line_a, &m.gw_line_b, &m.gw_line_c, &m.gw_line_r}) size_for(*v, line);
  if (m.gw_line_cells.size() != line) m.gw_line_cells.assign(line, 0);
  size_aquifer_handover(m);
  ensure_exfiltration_flags(m);
}

namespace {

// The first cell whose draw its aquifer could not give is named once, on the console and in the
// summary's warnings.
void name_limited_draw(model_state& m, int c) {
  if (m.gw_limited_well_cell != 0) return;
  const size_t i = size_t(c);
  m.gw_limited_well_cell = c;
  if (i >= m.cell_row.size() || i >= m.cell_col.size()) return;
  message_out("Warning: ");
  message_out(gw_limited_draw_text(m.wells_on != 0), m.cell_row[i], m.cell_col[i]);
}

// A well takes in a step no more than its cell's aquifer holds above its floor, so that what the
// books count as pumped is what left the aquifer; the first well so limited is named once.
void limit_wells_to_their_cells(model_state& m, double dt) {
  if (!(dt > 0.0)) return;
  for (int c = 1; c <= m.cell_count; c++) {
    const size_t i = size_t(c);
    double& rate = m.gw_well_rate[i];
    if (!(rate > 0.0) || gw_held_cell(m, c)) continue;
    // Where the table moves through the soil its head falls faster than at the porosity: the
    // smaller coefficient keeps the well from drawing the head below the floor.
    const double s = m.gw_storage_coeff[i] > 0.0 ? std::min(m.gw_storage_coeff[i], m.gw_porosity[i]) : m.gw_porosity[i];
    const double held = std::max(m.elevgw[i] - m.bottom_elev[i] - min_thickness, 0.0) * s;
    if (rate * dt <= held) continue;
    rate = held / dt;
    name_limited_draw(m, c);
  }
}

// What a cell's aquifer could not give of its draw (m over the step) is no part of what was
// pumped: the draw (a well's, or a flux boundary's) is booked as what it took. Returns the
// depth of water given back to the draw, m.
double give_back_to_draw(model_state& m, int c, double depth, double dt) {
  double& rate = m.gw_well_rate[size_t(c)];
  if (!(rate > 0.0) || !(depth > 0.0) || !(dt > 0.0)) return 0.0;
  const double back = std::min(depth, rate * dt);
  rate -= back / dt;
  return back;
}

// A flux boundary's draw, given back in part over the step, is named as a well's is: the first
// cell, once, after the cells' loops so that the same cell is named on any thread count.
void name_limited_flux_cell(model_state& m) {
  if (m.wells_on || m.gw_limited_well_cell != 0) return;
  for (int c = 1; c <= m.cell_count; c++) {
    const size_t i = size_t(c);
    if (m.gw_static_flux[i] > 0.0 && m.gw_well_rate[i] < m.gw_static_flux[i] && !gw_held_cell(m, c))
      return name_limited_draw(m, c);
  }
}

double take(std::vector<double>& v, int c) {
  const double x = v[size_t(c)];
  v[size_t(c)] = 0.0;
  return x;
}

// The cell's net rate out of the aquifer; consumes the exchange volumes handed over since the
// last step. Returns the volume the net source adds to the aquifer.
double gw_net_source_body(model_state& m, int c, double dt) {
  if (gw_held_cell(m, c)) return 0.0;
  const size_t i = size_t(c);
  const double area = m.gw_cell_width_x[i] * m.gw_cell_width_y[i];
  const double b = m.elevgw[i] - m.bottom_elev[i];
  const double recharge = m.unsat_downward_flux[i] / 100.0 / dt;
  double tile = 0.0;
  if (m.leaky_pipes_on && i < m.vol_tile_grid.size()) tile = take(m.vol_tile_grid, c) / dt / area;
  double lake = 0.0;
  if (m.lakes_on && m.lake_gw_exchange_on == 1 && i < m.lake_source.size()) {
    lake = m.lake_source[i] / dt / area;
    if (lake != 0.0) m.lake_source[i] = 0.0;
  }
  const double stream = m.channel_routing->routes_network ? take(m.cell_stream_exchange_volume, c) / dt / area : 0.0;
  const double extracted = take_surface_exchange(m, c) / dt;
  // What the soil column handed over since the last step is taken in once, here.
  const double unsat = -take(m.gw_unsat_exchange_cm, c) / 100.0 / dt;
  double leak = m.gw_leakage_rate / 100.0 / 3600.0;
  if (b < 0.01) leak = 0.0;
  if (leak * dt > b) leak = b / dt;
  m.gw_bottom_leakage[i] = leak;
  if (!m.wells_on) m.gw_well_rate[i] = m.gw_static_flux[i];
  if (m.gw_well_rate[i] > 0.0 && b < 0.01) give_back_to_draw(m, c, m.gw_well_rate[i] * dt, dt);
  const double asked = m.gw_well_rate[i] - recharge + leak + unsat + extracted + stream + lake + tile;
  double sink = asked;
  if (sink > 0.0 && b < min_thickness) sink = 0.0;
  if (sink > 0.0 && b - dt * sink < min_thickness) sink = (b - min_thickness) / dt;
  give_back_to_draw(m, c, (asked - sink) * dt, dt);
  m.gw_net_sink[i] = sink;
  return -dt * sink * area;
}

// A soil whose own profile meets the aquifer sets the storage coefficients of the cells the table
// moves in and may shorten the sub-step; the solve halves it until the table crosses at most two
// of the profile's layers in it.
double couple_soil_profile(model_state& m, double dts) {
  const soil_aquifer_coupling& soil = *m.infiltration->aquifer;
  if (!soil.ready(m)) return dts;
  for (;;) {
    int crossed = 0;
    for (int c = 1; c <= m.cell_count; c++) {
      if (gw_held_cell(m, c)) continue;
      crossed = std::max(crossed, int(soil.storage(m, c, dts, m.gw_storage_coeff[size_t(c)])));
    }
    if (crossed <= 2) return dts;
    dts *= 0.5;
    if (dts <= 1.0) return dts;
  }
}

double harmonic_conductance(double tc, double tn, double wc, double wn) {
  const double d = tc * wn + tn * wc;
  return d > 0.0 ? 2.0 * tc * tn / d / wc : 0.0;
}

void gw_transmissivity_body(model_state& m, int c) {
  const size_t i = size_t(c);
  m.gw_head_iterate[i] = m.elevgw[i];
  double b = m.elevgw[i] - m.bottom_elev[i];
  if (m.permafrost_gipl_flag && i < m.extent_GIPLgw.size() && m.extent_GIPLgw[i] > 0.0) b = m.extent_GIPLgw[i];
  const double t = std::max(b, min_thickness) * m.gw_hycond[i];
  m.gw_trans_x[i] = t;
  m.gw_trans_y[i] = t;
  m.elevgw[i] = m.gw_head_start[i];
}

void gw_conductance_body(model_state& m, int c, double dts) {
  const size_t i = size_t(c);
  if (gw_held_cell(m, c)) {
    m.gw_coef_above[i] = m.gw_coef_left[i] = m.gw_coef_right[i] = m.gw_coef_below[i] = 0.0;
    m.gw_coef_diag[i] = 1.0;
    m.gw_rhs[i] = m.elevgw[i];
    return;
  }
  const double dx = m.gw_cell_width_x[i];
  const double dy = m.gw_cell_width_y[i];
  auto across_rows = [&](int n) {
    return n > 0 ? harmonic_conductance(m.gw_trans_y[i], m.gw_trans_y[size_t(n)], dy, m.gw_cell_width_y[size_t(n)]) : 0.0;
  };
  auto across_cols = [&](int n) {
    return n > 0 ? harmonic_conductance(m.gw_trans_x[i], m.gw_trans_x[size_t(n)], dx, m.gw_cell_width_x[size_t(n)]) : 0.0;
  };
  const double above = across_rows(m.abovecon[i]);
  const double below = across_rows(m.belowcon[i]);
  const double left = across_cols(m.leftcon[i]);
  const double right = across_cols(m.rightcon[i]);
  const double storage = m.gw_storage_coeff[i] / dts;
  m.gw_coef_above[i] = above;
  m.gw_coef_below[i] = below;
  m.gw_coef_left[i] = left;
  m.gw_coef_right[i] = right;
  m.gw_coef_diag[i] = -(above + left + right + below + storage);
  m.gw_rhs[i] = m.gw_net_sink[i] - storage * m.elevgw[i];
}

// A head drawn below the aquifer's floor is set on it, and the cell's sink stops for the rest of
// the step. The water the floor puts back and the sink not drawn over what remains of the step
// are what a draw on the cell did not take: given back to it, they are the volume (m3) the
// aquifer keeps beside what its sources said.
double groundwater_floor_heads(model_state& m, int c, double remaining, double dt) {
  const size_t i = size_t(c);
  if (gw_held_cell(m, c) || m.elevgw[i] - m.bottom_elev[i] >= min_thickness) return 0.0;
  const double raised = m.bottom_elev[i] + min_thickness - m.elevgw[i];
  m.elevgw[i] = m.bottom_elev[i] + min_thickness;
  double untaken = raised * m.gw_porosity[i];
  if (m.gw_net_sink[i] > 0.0) {
    untaken += m.gw_net_sink[i] * remaining;
    m.gw_net_sink[i] = 0.0;
  }
  return give_back_to_draw(m, c, untaken, dt) * m.gw_cell_width_x[i] * m.gw_cell_width_y[i];
}

// A solved neighbour's coefficient towards cell c, from the row the last Picard pass solved.
double coefficient_towards(const model_state& m, size_t n, int c) {
  if (m.abovecon[n] == c) return m.gw_coef_above[n];
  if (m.belowcon[n] == c) return m.gw_coef_below[n];
  if (m.leftcon[n] == c) return m.gw_coef_left[n];
  if (m.rightcon[n] == c) return m.gw_coef_right[n];
  return 0.0;
}

// What a fixed-head cell gives the solved cells around it over dts (m3, negative where it takes),
// with the conductances the solve itself used, so the aquifer's books close on it. Every active
// neighbour counts, free cells (type 0) included; a held neighbour's head does not move, so the
// water between two held cells is no part of the aquifer's store.
void gw_fixed_head_flux_body(model_state& m, int c, double dts) {
  const size_t i = size_t(c);
  if (m.gwbound[i] != gw_fixed_head) return;
  const double h = m.elevgw[i];
  double flux = 0.0;
  for (int n : {m.abovecon[i], m.belowcon[i], m.leftcon[i], m.rightcon[i]}) {
    if (n <= 0 || gw_held_cell(m, n)) continue;
    const size_t k = size_t(n);
    flux += coefficient_towards(m, k, c) * (h - m.elevgw[k]) * m.gw_cell_width_x[k] * m.gw_cell_width_y[k] * dts;
  }
  m.gw_flux[i] += flux;
}

bool nan_head(model_state& m) {
  for (int c = 1; c <= m.cell_count; c++) {
    if (!std::isnan(m.elevgw[size_t(c)])) continue;
    stop_run("elevgw NaN in main()- point 7, grid cell %d\n", c);
    return true;
  }
  return false;
}

// Picard passes until the head stops changing; false after the pass limit (reported).
bool picard_solve(model_state& m, double dts) {
  const int n = m.cell_count;
  const gw_line_system system{m.gw_coef_above.data(), m.gw_coef_left.data(),  m.gw_coef_diag.data(),
                              m.gw_coef_right.data(), m.gw_coef_below.data(), m.gw_rhs.data(),
                              &m.cell_number_grid,    m.gw_relax_coeff, m.gw_lsor_con,
                              m.gw_step_toggle,       m.gw_lsor_dir};
  int counter = 1;
  for (;;) {
    counter++;
    if (counter >= picard_warning_pass) message_out("GW IS NOT CONVERGING \n");
    if (counter > picard_limit) {
      stop_run("Error: Non-convergence in the groundwater after 1000 tries.\n");
      return false;
    }
    if (m.permafrost_gipl_flag) gw_transmissivity_linkage(m);
    parallel_for_cells(n, [&](int c) { gw_transmissivity_body(m, c); });
    parallel_for_cells(n, [&](int c) { gw_conductance_body(m, c, dts); });
    solve_groundwater_sweeps(m.elevgw.data(), system, m);
    double change = 0.0;
    for (int c = 1; c <= n; c++) {
      const size_t i = size_t(c);
      change = std::max(change, std::fabs(m.elevgw[i] - m.gw_head_iterate[i]));
      m.gw_head_iterate[i] = m.elevgw[i];
    }
    if (change <= picard_tolerance) return true;
    for (int c = 1; c <= n; c++)
      if (!gw_held_cell(m, c)) m.infiltration->aquifer->table_moved(m, c);
  }
}

// The aquifer's store is reckoned at its porosity, but where the table lies in the soil (or at
// the ground) the head moves by the storage coefficient of what it crosses: what the store reckoned at the porosity
// gains beyond the water given to the cell when its head rises by rise (m), m3.
double porosity_gap(const model_state& m, int c, double rise) {
  const size_t i = size_t(c);
  return (m.gw_porosity[i] - m.gw_storage_coeff[i]) * rise * m.gw_cell_width_x[i] * m.gw_cell_width_y[i];
}

// The soil's profile follows the new water table. What it hands over (or takes back) leaves the
// unsaturated zone once, now: it joins the downward flux and the step's exchange, and the
// aquifer takes it in over the time left in the step; when none is left, at once, so that
// nothing is in flight between the two at the step's end. Returns the volume the aquifer took
// in, m3; adds the porosity gap of that water to gap.
double exchange_with_soil_profile(model_state& m, const soil_aquifer_coupling& soil, double remaining, double& gap) {
  double volume = 0.0;
  for (int c = 1; c <= m.cell_count; c++) m.gw_to_unsat_step_cm += soil.follow_table(m, c);
  for (int c = 1; c <= m.cell_count; c++) {
    const size_t i = size_t(c);
    const double cm = take(m.gw_unsat_exchange_cm, c);
    if (gw_held_cell(m, c) || cm == 0.0) continue;
    m.gw_to_unsat_step_cm += cm;
    add_unsat_downward_flux(m, c, cm);
    // Positive when the column hands water down into the aquifer.
    volume += cm / 100.0 * m.gw_cell_width_x[i] * m.gw_cell_width_y[i];
    if (remaining > 0.0) {
      m.gw_net_sink[i] += -cm / 100.0 / remaining;
    } else {
      double& coefficient = m.gw_storage_coeff[i];
      if (!(coefficient > 0.0)) coefficient = m.gw_porosity[i];
      const double rise = cm / 100.0 / coefficient;
      m.elevgw[i] += rise;
      gap += porosity_gap(m, c, rise);
    }
  }
  return volume;
}

// The porosity gap of every cell's head change over the sub-step, m3.
double sub_step_porosity_gap(const model_state& m) {
  double gap = 0.0;
  for (int c = 1; c <= m.cell_count; c++)
    if (!gw_held_cell(m, c)) gap += porosity_gap(m, c, m.elevgw[size_t(c)] - m.gw_head_start[size_t(c)]);
  return gap;
}

}  // namespace

int solve_groundwater_sweeps(double* head, const gw_line_system& s, model_state& m) {
  const grid<int32_t>& g = *s.cells;
  const bool rows = s.direction == 1;
  const int lines = rows ? g.rows() : g.cols();
  const int length = rows ? g.cols() : g.rows();
  double* a = m.gw_line_a.data();
  double* b = m.gw_line_b.data();
  double* cc = m.gw_line_c.data();
  double* r = m.gw_line_r.data();
  int32_t* cell = m.gw_line_cells.data();
  int passes = 0;
  for (;;) {
    double largest = 1e-20;
    for (int step = 1; step <= lines; step++) {
      const int line = s.sweep_order == 1 ? step : lines + 1 - step;
      int count = 0;
      for (int j = 1; j <= length; j++) {
        const int c = rows ? g(line, j) : g(j, line);
        if (c == 0) continue;
        const size_t i = size_t(c);
        count++;
        cell[count] = c;
        b[count] = s.diag[i];
        if (rows) {
          cc[count] = s.left[i];
          a[count] = s.right[i];
          const int up = m.abovecon[i], down = m.belowcon[i];
          r[count] = s.rhs[i] - (up > 0 ? s.above[i] * head[up] : 0.0) - (down > 0 ? s.below[i] * head[down] : 0.0);
        } else {
          cc[count] = s.above[i];
          a[count] = s.below[i];
          const int lf = m.leftcon[i], rt = m.rightcon[i];
          r[count] = s.rhs[i] - (lf > 0 ? s.left[i] * head[lf] : 0.0) - (rt > 0 ? s.right[i] * head[rt] : 0.0);
        }
      }
      if (count == 0) continue;
      solve_tridiagonal(1, count, a, b, cc, r);
      for (int k = 1; k <= count; k++) {
        double& h = head[cell[k]];
        const double change = std::fabs(r[k] - h);
        if (change > largest) largest = change;
        h += s.relax * (r[k] - h);
      }
    }
    passes++;
    if (!(largest >= s.tolerance)) return passes;
    if (passes >= gw_sweep_pass_limit) {
      // The solve goes on with the heads it has; the summary says how far they were from settled.
      m.gw_sweeps_unconverged++;
      m.gw_sweep_residual = std::max(m.gw_sweep_residual, largest);
      return passes;
    }
  }
}

double groundwater_solve(model_state& m, double dt) {
  double gap = 0.0;
  return groundwater_solve(m, dt, gap);
}

double groundwater_solve(model_state& m, double dt, double& gap) {
  const int n = m.cell_count;
  gap = 0.0;
  size_groundwater_arrays(m);
  m.gw_to_unsat_step_cm = 0.0;
  if (m.wells_on) {
    gw_time_series_value_by_index(m.gw_well_rate.data(), m.cur_julian, m.cell_size);
    limit_wells_to_their_cells(m, dt);
  }
  double volume = 0.0;
  if (dt > 0.0) volume = parallel_cell_sums<1>(n, [&](int c) {
                           return std::array<double, 1>{gw_net_source_body(m, c, dt)};
                         })[0];
  if (dt <= 0.0) return volume;
  double remaining = dt;
  double dts = dt;
  for (;;) {
    if (nan_head(m)) return 0.0;
    std::copy(m.elevgw.begin(), m.elevgw.begin() + n + 1, m.gw_head_start.begin());
    dts = couple_soil_profile(m, dts);
    if (remaining - dts < 0.0) dts = remaining;
    remaining -= dts;
    if (!picard_solve(m, dts)) return 0.0;
    // The fixed heads' flux is what moved in this solve, before the floor or the columns touch a head.
    parallel_for_cells(n, [&](int c) { gw_fixed_head_flux_body(m, c, dts); });
    gap += sub_step_porosity_gap(m);
    volume += parallel_cell_sums<1>(n, [&](int c) {
                return std::array<double, 1>{groundwater_floor_heads(m, c, remaining, dt)};
              })[0];
    volume += exchange_with_soil_profile(m, *m.infiltration->aquifer, remaining, gap);
    if (remaining <= 0.0) {
      name_limited_flux_cell(m);
      return volume;
    }
  }
}

}  // namespace pluvo
