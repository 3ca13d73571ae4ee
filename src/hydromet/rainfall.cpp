// The rain of each step onto the grid: into channel lakes, the snowpack or the overland depth.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "common/error_state.hpp"
#include "common/parallel_team.hpp"
#include "hydromet/hydromet_phases.hpp"
#include "overland/overland_water.hpp"
#include "quality/quality_services.hpp"
#include "record/model_state.hpp"
#include "soil/soil_services.hpp"

namespace pluvo {

namespace {

constexpr double tiny = 1e-16;

bool due(const model_state& m) {
  return clock_due(m, m.step_next_time) && m.precip_state == 1;
}

// Gross rain of the step on lake cells: channel lakes take it whole, overland lakes book it
// and the cell goes on like any other.
void rain_on_lakes(model_state& m, double dt) {
  const double area = m.cell_size * m.cell_size;
  if (m.overland_lake_map_flag) start_overland_lake_rain(m);
  if (!m.lakes_on && !m.overland_lake_map_flag) return;
  for (int c = 1; c <= m.cell_count; ++c) {
    const double v = dt * m.cell_rain_rate[c] * area / 3600000.0;
    if (in_channel_lake(m, c)) {
      const int lake = m.lake_mask[c];
      rain_into_lake(m, lake, v);
      rain_into_lake_constituents(m, lake, v);
      m.rain_volume_total += v;
      continue;
    }
    const int l = m.overland_lake_map_flag ? m.overland.oland_lake_new[c] : 0;
    if (l > 0) rain_into_overland_lake(m, l, v);
  }
}

// Sizes (once) the per-cell arrays this phase writes that the set-up leaves to their users.
void size_if_missing(std::vector<double>& v, int n, double fill) {
  if (v.size() < size_t(n) + 1) v.assign(size_t(n) + 1, fill);
}

void prepare_cell_arrays(model_state& m) {
  const int n = m.cell_count;
  size_if_missing(m.cell_rain_rate, n, 0.0);
  ensure_overland_water(m, n);
  if (m.continuous_run_on || m.snow_canopy_intercept == 1) size_if_missing(m.temper_gridded, n, 0.0);
  if (m.continuous_run_on) {
    size_if_missing(m.snow_swe, n, 0.0);
    size_if_missing(m.snow_scf_cell, n, 1.0);
    size_if_missing(m.H_Val, n, 0.0);
    size_if_missing(m.Snow_Accumulated_Hr, n, 0.0);
  }
}

bool is_bad_depth(double depth) { return !std::isfinite(depth) || depth < -tiny; }

// The step's rain where every cell takes it on its own depth (no lakes, snow, head
// boundaries, blockage or BMP units): the same sums, in the same blocks and order, as the
// general pass; the sums that are zero there stay zero. Neighbouring cells mostly share their
// rate, so a cell whose rate has the bits of the one before reuses its depth and volume, which
// the same operations on the same operands would give again: two divisions fewer per cell.
std::array<double, 8> rain_on_open_ground(model_state& m, const double* rate, double dt, double area) {
  const std::array<double, 3> s = parallel_block_sums<3>(m.cell_count, [&m, rate, dt, area](int first, int last) {
    if (first > last) return std::array<double, 3>{};
    double volume = 0.0, rates = 0.0;
    uint64_t last_bits = std::bit_cast<uint64_t>(rate[first]);
    double d = dt * rate[first] / 3600000.0, v = rate[first] * area * dt / 3600000.0;
    // Cell c's rain counted in the block's volume and rates; returns its depth.
    auto rain_of = [&](int c) __attribute__((always_inline)) {
      const double r = rate[c];
      const uint64_t bits = std::bit_cast<uint64_t>(r);
      if (bits != last_bits) {
        last_bits = bits;
        d = dt * r / 3600000.0;
        v = r * area * dt / 3600000.0;
      }
      volume += v;
      rates += r;
      return d;
    };
    int bad = 0;
    give_block_water(m, first, last, rain_of,
                     [&](int, double now) __attribute__((always_inline)) { bad |= is_bad_depth(now); });
    return std::array<double, 3>{volume, rates, bad ? 1.0 : 0.0};
  });
  return {s[0], s[1], 0.0, 0.0, s[2], 0.0, 0.0, 0.0};
}

// Stops the run on the first cell the step left without a real depth, naming where it came from.
void stop_on_bad_depth(model_state& m, const std::vector<double>& rate) {
  const int n = m.cell_count;
  int first_bad = 1;
  while (first_bad < n && (in_channel_lake(m, first_bad) || !is_bad_depth(m.overland.ov_depth[first_bad]))) first_bad++;
  if (!std::isfinite(m.overland.ov_depth[first_bad]))
    stop_run("A non-real number for water depth has been detected for overland cell %d "
             "after applying rainfall\n", first_bad);
  else if (rate[size_t(first_bad)] < 0.0)
    stop_run("A negative depth has been detected for overland cell %d after applying "
             "rainfall, check your rainfall input for negative values\n", first_bad);
  else
    // The rain added nothing negative: the depth came from the overland routing.
    stop_run("A negative depth has been detected for overland cell %d after the overland "
             "routing (OVERTYPE %d); the rainfall on it is not negative\n",
             first_bad, m.overland.routing->number);
}

// Counts a step with rain of its own (the running sum would count every step after the first)
// and marks the minute the event's first rain fell.
void mark_rain_steps(model_state& m, double step_rates) {
  if (step_rates > 0.0) ++m.rain_step_count;
  if (m.rain_rate_sum > 0.0 && m.awaiting_first_rain == 1) {
    m.awaiting_first_rain = 0;
    m.rain_start_min = m.elapsed_min;
  }
}

// The step's settings every cell's rain reads.
struct rain_step {
  const double* rate;  // mm/h of each cell
  double dt, area;
  bool long_term, boundaries, blockage, calibrate_snow, canopy_snow;
  const int* bmp_of_cell;  // the BMP unit of each cell, or none
  const int* olake;        // the overland lake of each cell, or none
};

// One cell's rain of the step: its volume, rate, volume onto a head boundary, whether snow fell,
// whether its depth is left unreal, its volume into a BMP unit and into the snowpack, and what a
// snow calibration takes off it.
std::array<double, 8> rain_on_cell(model_state& m, const rain_step& k, int c) {
  if (in_channel_lake(m, c)) return {};
  const double r = k.rate[c];
  double d = k.dt * r / 3600000.0;
  double bound_loss = 0.0, snow_fell = 0.0, to_bmp = 0.0, to_pack = 0.0;
  double booked = 1.0;  // the share of the cell's rain that reaches the ground
  // The snowfall correction is water the gauge missed: the pack's extra share is booked as
  // precipitation with the measured fall.
  double corrected = 0.0;
  // The lake has booked this rain already: on the cell's own depth it would count twice.
  if (k.olake && k.olake[c] > 0) {
    clear_depth_change(m, c);
    return {r * k.area * k.dt / 3600000.0, r, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  }
  // In event runs no snow can fall: the air is taken as 1000 degrees.
  const double air = k.long_term ? m.temper_gridded[c] : 1000.0;
  const bool boundary = k.boundaries && head_boundary_type(m.overland.boundary_type[c]);
  if (boundary) bound_loss = d * k.area;
  const bool had_snow = k.long_term && m.snow_swe[c] > tiny;
  if (!boundary && had_snow) m.H_Val[c] += m.snow_scf_cell[c] * d * 1000.0;
  if (boundary) {
    // The boundary holds the cell's stage: the rain it books as lost must not stay on the
    // cell too, or the stage reset would book it a second time.
  } else if (k.long_term && m.snow_px_temp >= air - tiny) {
    snow_fell = 1.0;
    // Canopies catch from the step's snowfall, the first fall on bare ground included.
    if (k.canopy_snow && !had_snow) m.H_Val[c] += m.snow_scf_cell[c] * d * 1000.0;
    m.snow_swe[c] += m.snow_scf_cell[c] * d;
    to_pack = m.snow_scf_cell[c] * d * k.area;
    corrected = (m.snow_scf_cell[c] - 1.0) * d * k.area;
    if (d > tiny) m.Snow_Accumulated_Hr[c] = 1.0;
  } else {
    // Rain on the blocked share of the cell never reaches the ground and is not booked: d
    // becomes the ground's water per unit of cell area, which stands on the open share.
    const double open = k.blockage ? open_share(m, c) : 1.0;
    d *= open;
    booked = open;
    if (k.bmp_of_cell && k.bmp_of_cell[c] > 0) {
      const size_t u = size_t(k.bmp_of_cell[c]);
      to_bmp = m.overland.BMP.unit_area[u] * d;
      rain_into_bmp_unit(m, u, to_bmp);
      d *= 1.0 - m.overland.BMP.unit_area[u] / k.area;
    }
    if (k.long_term && m.snow_swe[c] > tiny) {
      m.snow_swe[c] += m.snow_scf_cell[c] * d;
      to_pack = m.snow_scf_cell[c] * d * k.area;
      corrected = (m.snow_scf_cell[c] - 1.0) * d * k.area;
    } else {
      give_cell_water(m, c, d / open);
    }
  }
  // The depth of a blocked cell stands on its open share.
  const double taken = k.calibrate_snow ? take_all_cell_water(m, c) * k.area * open_share(m, c) : 0.0;
  clear_depth_change(m, c);
  const double bad = is_bad_depth(m.overland.ov_depth[c]) ? 1.0 : 0.0;
  return {r * k.area * k.dt / 3600000.0 * booked + corrected, r, bound_loss, snow_fell, bad, to_bmp, to_pack, taken};
}

}  // namespace

void apply_rainfall(model_state& m) {
  if (!due(m)) return;
  prepare_cell_arrays(m);
  // Julian days near 2.5e6 carry only about 1e-4 s; the step is taken to the model's time
  // resolution of 0.01 s so that a step's rain is exactly rate x step.
  const double dt = std::round((m.cur_julian - m.step_last_time) * 8640000.0) / 100.0;
  if (m.uniform_rain_on) ++m.uniform_rain_step;

  effective_rain(m, dt);
  const std::vector<double>& rate = m.interception_coeff_flag ? m.ri_eff : m.cell_rain_rate;
  rain_on_lakes(m, dt);

  const int n = m.cell_count;
  // BMP units take the rain that falls on their area; at most one unit per cell, so the
  // per-unit stores are written by one cell each.
  const int* bmp_of_cell = m.ov_BMP && m.overland.BMP.GNUM_num.size() > size_t(n) ? m.overland.BMP.GNUM_num.data() : nullptr;
  const int* olake = m.overland_lake_map_flag && m.overland.oland_lake_new.size() > size_t(n) ? m.overland.oland_lake_new.data() : nullptr;
  const rain_step k{rate.data(), dt, m.cell_size * m.cell_size, m.continuous_run_on != 0, m.ov_boundary != 0,
                    m.ovr_flow_block != 0, m.snow_calibrate == 1, m.snow_canopy_intercept == 1, bmp_of_cell, olake};
  const bool open_ground = !m.lakes_on && !olake && !k.long_term && !k.boundaries && !k.blockage && !bmp_of_cell &&
                           !k.calibrate_snow;
  // Sums in a fixed order, so the totals are the same on any thread count: volume, rate,
  // volume onto head boundaries, cells where snow fell, cells left without a real depth,
  // volume into BMP units, volume into the snowpack, volume a snow calibration takes off.
  const std::array<double, 8> sums = open_ground ? rain_on_open_ground(m, k.rate, dt, k.area)
                                                 : parallel_cell_sums<8>(n, [&](int c) { return rain_on_cell(m, k, c); });
  book_bmp_rain(m, sums[5]);

  m.rain_volume_total += sums[0];
  m.rain_to_overland_volume += sums[0];
  m.precip_to_snowpack_volume += sums[6];
  m.rain_rate_sum += sums[1];
  head_boundary_loss(m, sums[2]);
  if (sums[3] > 0.0) m.snow_present = 1;
  m.snow_calibration_taken += sums[7];
  if (sums[4] > 0.0) {
    stop_on_bad_depth(m, rate);
    return;
  }
  mark_rain_steps(m, sums[1]);
}

}  // namespace pluvo
