// Point files of the time series: channel points, wells, the soil-moisture forms and the
// water-quality inflow line.
#include <cstdio>
#include <vector>

#include "common/checked_array.hpp"
#include "common/checked_file.hpp"
#include "output/series_files.hpp"
#include "output/record_values.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// Flattens a link and node pair into one index, link * chan_node_extent + node: with an extent of
// 10, link 3 and node 7 give 37. Nodes must stay below the extent, or two pairs would share an
// index.
size_t point_key(const model_state& m, int link, int node) {
  return size_t(link) * size_t(m.chan_node_extent) + size_t(node);
}

void write_hydrograph_points(const model_state& m) {
  std::FILE* f = open_stream(m.out_hydrograph_fp);
  if (m.in_hyd_location_flag != 1 || !f) return;
  write_point_time_prefix(m, f, false);
  // Points are numbered from 1, and their order here fixes the order of the columns.
  for (int i = 1; i <= m.hydrograph_link_count; ++i) {
    const size_t k = point_key(m, entry_or_zero(m.hlink, size_t(i)), entry_or_zero(m.hnode, size_t(i)));
    std::fprintf(f, "%16.8lf ", entry_or_zero(m.qp, k) * discharge_unit_factor(m));
  }
  std::fputc('\n', f);
}

// The stream-aquifer exchange averaged over the interval; each point's average starts again
// once the line is written (after all points, so two points at one node show the same value).
void write_gw_flux_points(model_state& m) {
  std::FILE* f = open_stream(m.out_gw_flux_fp);
  if (m.in_gwflux_location_flag != 1 || !f) return;
  write_point_time_prefix(m, f, false);
  // An interval of zero steps counts as one, so the division below stays defined.
  const double steps = m.hyd_write_steps > 0 ? double(m.hyd_write_steps) : 1.0;
  for (int i = 1; i <= m.gw_flux_point_count; ++i) {
    const int link = entry_or_zero(m.gwflink, size_t(i));
    const size_t k = point_key(m, link, entry_or_zero(m.gwfnode, size_t(i)));
    // The accumulated value is divided by the steps of the interval, then multiplied by the link's
    // dx: 0.6 over 30 steps with a dx of 50 gives 0.02 * 50 = 1.0 before the unit factor.
    std::fprintf(f, "%16.8lf ", entry_or_zero(m.av_qriv, k) / steps * entry_or_zero(m.link_dx, size_t(link)) * discharge_unit_factor(m));
  }
  std::fputc('\n', f);
  for (int i = 1; i <= m.gw_flux_point_count; ++i) {
    const size_t k = point_key(m, entry_or_zero(m.gwflink, size_t(i)), entry_or_zero(m.gwfnode, size_t(i)));
    // The plain index does no bounds check of its own, so a key beyond the array is skipped.
    if (k < m.av_qriv.size()) m.av_qriv[k] = 0.0;
  }
}

void write_depth_points(const model_state& m) {
  std::FILE* f = open_stream(m.out_dep_location_fp);
  if (m.out_dep_location_flag != 1 || !f) return;
  write_point_time_prefix(m, f, false);
  for (int i = 1; i <= m.hydrograph_link_count; ++i)
    std::fprintf(f, "%12.6lf ",
                 entry_or_zero(m.chan_depth, point_key(m, entry_or_zero(m.hlink, size_t(i)), entry_or_zero(m.hnode, size_t(i)))));
  std::fputc('\n', f);
}

// Gives 0 when the constituent has no row or the key lies beyond it; row_length itself counts as a
// readable index.
double node_concentration(const model_state& m, int constituent, size_t key) {
  const double* row = checked_array_2d_row(m.chan_node_conc, constituent);
  return row && key <= size_t(m.chan_node_conc.row_length) ? row[key] : 0.0;
}

void write_concentration_points(const model_state& m) {
  std::FILE* f = open_stream(m.out_con_location_fp);
  if (m.con_location_on != 1 || !f) return;
  write_point_time_prefix(m, f, false);
  for (int i = 1; i <= m.hydrograph_link_count; ++i) {
    const size_t k = point_key(m, entry_or_zero(m.hlink, size_t(i)), entry_or_zero(m.hnode, size_t(i)));
    // Constituents vary fastest: two points with three constituents give all three columns of the
    // first point, then those of the second.
    for (int c = 1; c <= m.num_constituents; ++c) std::fprintf(f, "%12.6lf ", node_concentration(m, c, k));
  }
  std::fputc('\n', f);
}

void write_mass_points(const model_state& m) {
  std::FILE* f = open_stream(m.out_mass_location_fp);
  if (m.mass_location_on != 1 || !f) return;
  write_point_time_prefix(m, f, false);
  for (int i = 1; i <= m.hydrograph_link_count; ++i) {
    const size_t k = point_key(m, entry_or_zero(m.hlink, size_t(i)), entry_or_zero(m.hnode, size_t(i)));
    for (int c = 1; c <= m.num_constituents; ++c) {
      std::fprintf(f, "%12.6lf ", matrix_entry(m.dissolved_chan_flux, c, k));
      // With sediment_contam set, each constituent takes two columns, dissolved then attached, so
      // the line's layout depends on that switch.
      if (m.sediment_contam) std::fprintf(f, "%12.6lf ", matrix_entry(m.attached_chan_flux, c, k));
    }
  }
  std::fputc('\n', f);
}

// The long-term soil-moisture pair of one cell: top-layer moisture, and the lower layer's (999.99
// when the top layer reaches below the column).
void write_soil_layer_pair(const model_state& m, std::FILE* f, int cell) {
  double top_depth = m.top_layer_depth_cm, layer = 0.0, porosity = 0.0;
  // The method's own layer depth replaces the general one only when the call returns true; the
  // porosity it also takes is not used here.
  if (top_soil_layer(*m.infiltration, m, cell, layer, porosity)) top_depth = layer;
  const double column = entry_or_zero(m.sm_depth_cell, size_t(cell));
  const double top_water = entry_or_zero(m.sm_water_top, size_t(cell));
  // With a column of 8, a top layer of 10 and 2 of water, the pair is 2 / 8 = 0.25 and 999.99.
  // Equal depths go on below, where the lower value becomes 0.
  if (top_depth > column) {
    std::fprintf(f, "%12.6lf %12.6lf ", column > 0.0 ? top_water / column : 0.0, 999.99);
    return;
  }
  const double lower = column - top_depth;
  // With a column of 30, a top layer of 10 and waters of 2 and 5, the pair is 0.2 and 5 / 20 =
  // 0.25.
  std::fprintf(f, "%12.6lf %12.6lf ", top_depth > 0.0 ? top_water / top_depth : 0.0,
               lower > 0.0 ? entry_or_zero(m.sm_water_lower, size_t(cell)) / lower : 0.0);
}

}  // namespace

// Starts a line with hydrograph_time in a continuous run and elapsed_min otherwise; cell_file only
// widens the gap after it.
void write_point_time_prefix(const model_state& m, std::FILE* f, bool cell_file) {
  if (m.continuous_run_on)
    std::fprintf(f, cell_file ? "%16.8lf     " : "%16.8lf ", m.hydrograph_time);
  else
    std::fprintf(f, cell_file ? "%14.8lf     " : "%14.8lf ", m.elapsed_min);
}

// Day 45 at 18:36 gives 45 + 0.75 + 0.025 = 45.775.
double decimal_day_of_year(const model_state& m) {
  return m.day_of_year + m.cur_hour / 24.0 + m.cur_minute / 1440.0;
}

void write_q4_inflow_line(const model_state& m) {
  if (!m.q4_input_flag || !m.q4_inflow_fp.is_open()) return;
  // One decimal of a day is 2.4 hours, so lines closer together than that can show the same time.
  // The discharge is rounded to single precision before it is printed.
  std::fprintf(m.q4_inflow_fp.stream, "%-8.1lf %-7.1f\n", decimal_day_of_year(m), double(float(m.outlet_discharge)));
}

// Takes the state as non-const because the groundwater flux line resets its sums; a second call in
// the same interval would print zeros for those points.
void write_channel_point_files(model_state& m) {
  write_hydrograph_points(m);
  write_gw_flux_points(m);
}

void write_channel_state_point_files(const model_state& m) {
  write_depth_points(m);
  write_concentration_points(m);
  write_mass_points(m);
}

void write_soil_moisture_file(const model_state& m) {
  std::FILE* f = open_stream(m.out_theta_location_fp);
  if (m.in_theta_location_flag != 1 || !f) return;
  write_point_time_prefix(m, f, false);
  const size_t locations = m.theta_cells.size();
  for (size_t i = 0; i < locations; ++i) {
    // The method gets the location's position in the list, not a cell number; when it writes the
    // entry itself, the general forms are skipped.
    if (write_own_point_moisture(*m.infiltration, m, f, i)) continue;
    const int cell = m.theta_cells[i];
    // The two-column pair needs both soil moisture accounting and a continuous run; otherwise a
    // location takes a single column.
    if (m.soil_moisture_accounting_on && m.continuous_run_on) {
      write_soil_layer_pair(m, f, cell);
    } else {
      std::fprintf(f, "%12.6lf ", entry_or_zero(m.surface_moisture, size_t(cell)));
    }
  }
  std::fputc('\n', f);
}

void write_well_file(const model_state& m) {
  std::FILE* f = open_stream(m.well_level_fp);
  if (!m.gw_well_level_flag || !f) return;
  write_point_time_prefix(m, f, false);
  const grid<int32_t>& cells = m.cell_number_grid;
  for (int w = 1; w <= m.gw_well_level_count; ++w) {
    const int r = entry_or_zero(m.well_row, size_t(w)), c = entry_or_zero(m.well_column, size_t(w));
    // The range test must come before the grid is read. A well outside the grid gets cell 0 and
    // still fills its column, so the later wells keep their places.
    const int cell = r >= 1 && c >= 1 && r <= cells.rows() && c <= cells.cols() ? cells(r, c) : 0;
    std::fprintf(f, "%12.6lf ", entry_or_zero(m.elevgw, size_t(cell)));
  }
  std::fputc('\n', f);
}

void close_aux_series_file(model_state& m) { checked_file_close(m.q4_inflow_fp); }

}  // namespace pluvo
