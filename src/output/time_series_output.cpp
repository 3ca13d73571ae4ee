// The line-per-output-time files: outlet hydrograph and its companions, cell and point files.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "common/julian.hpp"
#include "common/process.hpp"
#include "output/linknode_series.hpp"
#include "output/map_outputs.hpp"
#include "output/output_phases.hpp"
#include "output/record_values.hpp"
#include "output/report_lines.hpp"
#include "output/series_files.hpp"
#include "record/model_state.hpp"

namespace pluvo {

// In a continuous run this returns the time stored by write_time_series, so it is current only
// after that function has set hydrograph_time for the output step. Other runs read the clock
// directly, as a Julian date or as elapsed minutes.
double hydrograph_time_column(const model_state& m) {
  if (m.continuous_run_on) return m.hydrograph_time;
  return m.strict_julian_date ? m.cur_julian : m.elapsed_min;
}

// The factor 1.0 leaves values as they are, so callers can multiply without testing the unit mode
// themselves.
double discharge_unit_factor(const model_state& m) { return m.qout_cfs_on ? m.cfs_factor : 1.0; }

namespace {

// Numbering starts at 1, so slot 0 is never read. The sign is tested before the cast, since a
// negative number cast to size_t would become huge. Zero, negative or too large numbers, and an
// empty vector, give 0.0, so a line keeps its column count.
double cell_value(const std::vector<double>& v, int cell) {
  return cell > 0 && size_t(cell) < v.size() ? v[size_t(cell)] : 0.0;
}

void write_mm_per_hour(const model_state& m, std::FILE* f, double value) {
  if (m.strict_julian_date)
    std::fprintf(f, "%16.6lf %16.8lf\n", m.cur_julian, value);
  else
    std::fprintf(f, "%8.2lf %16.8lf\n", m.elapsed_min, value);
}

// Each of the two files needs both its flag and an open stream; one can be written without the
// other.
void write_runoff_and_rainfall(const model_state& m) {
  std::FILE* runoff = open_stream(m.runoff_mmh_fp);
  if (m.runoff_mmph_flag && runoff) {
    // Discharge per second becomes a depth per hour over the whole grid: 2 m3/s over 100 cells of
    // 100 m is 2 * 3600 / 1,000,000 * 1000 = 7.2 mm/h.
    const double area = m.cell_count * m.cell_size * m.cell_size;
    // A grid without area has no runoff depth to show.
    const double value = area > 0.0 ? m.outlet_discharge * 3600.0 / area * 1000.0 : 0.0;
    write_mm_per_hour(m, runoff, value);
  }
  std::FILE* rain = open_stream(m.basin_rain_mmh_fp);
  if (m.rainfall_mmph_flag && rain) write_mm_per_hour(m, rain, m.avg_rain_rate);
}

void write_outlet_hydrograph(model_state& m) {
  hydrograph_line line;
  line.long_term = m.continuous_run_on;
  line.strict_julian = m.strict_julian_date;
  line.cfs = m.qout_cfs_on;
  line.time = hydrograph_time_column(m);
  line.discharge = m.qout_cfs_on ? m.outlet_discharge * m.cfs_factor : m.outlet_discharge;
  std::FILE* main = open_stream(m.outlet_hydrograph_fp);
  std::FILE* six = m.sig_outlet_hydro_flag ? open_stream(m.hydrograph_6digit_fp) : nullptr;
  write_hydrograph_lines(main, six, line);
  // The count follows the main file alone; a line that went only to the six-digit file does not
  // raise it.
  if (main) ++m.hydrograph_line_count;
}

// Overland sediment discharge at the outlet, m3/s (ft3/s in cfs mode), on the hydrograph's time.
// With channel sediment transport the channel writes its own line per class.
void write_outlet_sediment(const model_state& m) {
  std::FILE* f = open_stream(m.sed_outlet_hydro_file);
  if (!m.soil_erosion_flag || !m.ov_sed || m.chan_sed_transport_on || !f) return;
  // The step's volume is spread over its seconds, so 0.6 m3 in 60 s gives 0.01 m3/s. A step of
  // zero length gives 0 instead of a division by zero.
  double rate = m.step_interval_s > 0.0 ? m.ov_sed->outlet_sed_volume_step / m.step_interval_s : 0.0;
  if (m.qout_cfs_on) rate *= m.cfs_factor;
  std::fprintf(f, "%16.8lf %16.10lf\n", hydrograph_time_column(m), rate);
}

void write_cell_file(model_state& m) {
  std::FILE* f = open_stream(m.out_dep_dis_fp);
  if (m.in_celldepdis_location_flag != 1 || !f) return;
  write_point_time_prefix(m, f, true);
  // The depths of this moment, not those of the last map time.
  if (!m.qout_cfs_on) build_depth_map(m);
  // In cfs mode the depth columns are left out, so the line holds only the time prefix, the gap
  // and the discharges.
  if (!m.qout_cfs_on)
    for (int cell : m.gnumlocater) std::fprintf(f, "%12.6lf  ", cell_value(m.overland.depth_map, cell));
  std::fputs("        ", f);
  const double factor = discharge_unit_factor(m);
  for (int cell : m.gnumlocater) {
    // The two flow components are joined into one magnitude, so the direction is lost: 3 and -4
    // give 5, before the unit factor.
    const double qx = cell_value(m.overland.ov_qx, cell), qy = cell_value(m.overland.ov_qy, cell);
    std::fprintf(f, "%12.6lf  ", std::sqrt(qx * qx + qy * qy) * factor);
  }
  std::fputc('\n', f);
}

// One "%12.6lf " per listed cell; the line is ended even when the list is empty.
template <class value_of>
void write_cell_point_file(const model_state& m, std::FILE* f, const std::vector<int>& cells,
                           value_of value) {
  write_point_time_prefix(m, f, false);
  for (int cell : cells) std::fprintf(f, "%12.6lf ", value(cell));
  std::fputc('\n', f);
}

void write_overland_files(const model_state& m) {
  std::FILE* depth = open_stream(m.overland_depth_out_fp);
  if (m.overland_depths_flag && depth)
    write_cell_point_file(m, depth, m.overland_depth_cells,
                          [&](int c) { return cell_value(m.overland.ov_depth, c); });
  std::FILE* wse = open_stream(m.overland_wse_out_fp);
  if (m.overland_wse_flag && wse)
    write_cell_point_file(m, wse, m.overland_wse_cells, [&](int c) {
      // Water surface is ground elevation plus depth; a dry cell shows its ground elevation.
      return cell_value(m.elevation, c) + cell_value(m.overland.ov_depth, c);
    });
}

// Calendar date of the current time, hour and minute truncated.
void write_calendar_prefix(const model_state& m, std::FILE* f) {
  int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
  double seconds = 0.0;
  calendar_from_julian(m.cur_julian, year, month, day, hour, minute, seconds);
  std::fprintf(f, "%4d %2d %2d %2d %2d ", year, month, day, hour, minute);
}

void write_lake_file(const model_state& m) {
  std::FILE* f = open_stream(m.lake_output_fp);
  if (!m.lake_output_flag || m.nlakes < 1 || !f) return;
  // Only the continuous flag picks the time format here; strict_julian_date has no effect on this
  // file.
  if (m.continuous_run_on) {
    write_calendar_prefix(m, f);
  } else {
    std::fprintf(f, "%14.8lf ", m.elapsed_min);
  }
  // Lakes count from 1 to nlakes inclusive, and cell_value serves as the bounds check for lake
  // numbers too.
  for (int l = 1; l <= m.nlakes; ++l)
    std::fprintf(f, "%9.3lf  %9.3lf ", cell_value(m.lakes.lake_elev, l), cell_value(m.lakes.lake_volume, l));
  std::fputc('\n', f);
}

}  // namespace

void write_time_series(model_state& m) {
  // The segment fluxes gather every step; they are written at output times only.
  if (m.q4_fluxes) sum_q4_segment_fluxes(m);
  // This return must stay below the flux sum, or steps between output times would be missing from
  // the segment totals.
  if (!hydrograph_output_time(m.step_count, m.hyd_write_steps)) return;
  // Only process 0 goes on to write, so work that every process must do belongs above this line.
  if (row_decomposition.this_process != 0) return;
  // The time is set before any writer runs, because hydrograph_time_column reads it for the outlet
  // lines.
  if (m.continuous_run_on)
    m.hydrograph_time = m.strict_julian_date
                            ? m.cur_julian
                            : decimal_year(m.cur_year, m.day_of_year, m.cur_hour, m.cur_minute);
  write_q4_inflow_line(m);
  if (m.q4_fluxes) write_q4_segment_fluxes(m, decimal_day_of_year(m));
  write_runoff_and_rainfall(m);
  write_outlet_hydrograph(m);
  write_outlet_sediment(m);
  write_channel_outlet_sediment(m);
  write_channel_point_files(m);
  write_cell_file(m);
  write_pipe_point_files(m);
  write_channel_state_point_files(m);
  write_soil_moisture_file(m);
  write_well_file(m);
  write_overland_files(m);
  write_lake_file(m);
  write_sediment_point_files(m);
  // Flushing at each output time lets a reader follow the hydrograph while the run is still going.
  if (m.outlet_hydrograph_fp.is_open()) std::fflush(m.outlet_hydrograph_fp.stream);
  if (m.sig_outlet_hydro_flag && m.hydrograph_6digit_fp.is_open())
    std::fflush(m.hydrograph_6digit_fp.stream);
  write_stream_linknode_steps(m);
  write_sediment_linknode_step(m);
  write_superlink_series(m);
  write_soil_temperature_line(m);
  if (m.nutrients) {
    // The outlet values are filled first, so that the line written next can carry this step's
    // values.
    fill_tvx_outlet_values(m);
    write_tvx_hydrograph_step(m);
  }
  write_contaminant_linknode_steps(m);
  if (m.xybdyoutput_flag) write_xy_output_step(m, m.cur_julian);
}

}  // namespace pluvo
