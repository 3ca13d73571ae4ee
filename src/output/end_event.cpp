// Closing the accounts of one rainfall-runoff event.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "common/array_entry.hpp"
#include "common/process.hpp"
#include "output/dry_spells.hpp"
#include "output/end_event.hpp"
#include "output/storm_numbers.hpp"
#include "output/transport_summary.hpp"
#include "output/output_phases.hpp"
#include "output/report_lines.hpp"
#include "output/summary_file.hpp"
#include "record/model_state.hpp"

namespace pluvo {

// Lake number 0 means the cell is in no overland lake. A true answer also guarantees that the
// number has a lake record and the cell an elevation, which lets overland_lake_cell_water index
// both without checks of its own.
bool in_overland_lake(const model_state& m, int i) {
  const int olake = m.overland_lake_map_flag ? entry_or_zero(m.overland.oland_lake_new, i) : 0;
  return olake > 0 && size_t(olake) < m.overland.overland_lake_records.size() && size_t(i) < m.elevation.size();
}

// Water standing on the cell, from the lake's level less the ground: a level of 12.5 over ground
// at 12.0 on 100 m2 gives 50 m3. The difference is not clipped, so ground above the level gives a
// negative volume.
double overland_lake_cell_water(const model_state& m, int i, double area) {
  if (!in_overland_lake(m, i)) return 0.0;
  return (m.overland.overland_lake_records[size_t(m.overland.oland_lake_new[size_t(i)])].wse - m.elevation[size_t(i)]) * area;
}

// Mean of THETA over THETAS down to depth_cm, weighted by layer thickness. With layers of 10 and
// 20 cm at 0.5 and 0.8 and a depth of 15, the second layer is cut to 5 cm: (5 + 4) / 15 = 0.6. The
// loop stops before the column's last node.
double column_wetness(const model_state& m, int i, double depth_cm) {
  double covered = 0.0, sum = 0.0;
  for (int j = 1; j < m.numcells[size_t(i)] && covered < depth_cm; ++j) {
    const double dz = std::min(m.DZ[i][j], depth_cm - covered);
    // The test avoids a division by zero; such a layer still adds its thickness to the depth
    // covered, so it counts as dry.
    if (m.THETAS[i][j] > 0.0) sum += m.THETA[i][j] / m.THETAS[i][j] * dz;
    covered += dz;
  }
  // Dividing by the depth reached, not the depth asked for, keeps a short column's mean right; a
  // column with no layers gives 0.
  return covered > 0.0 ? sum / covered : 0.0;
}

namespace {

// Sediment hydrograph points exist only with the sediment record.
int sediment_points_on(const model_state& m) { return m.ov_sed ? m.ov_sed->sed_hydro_locations_on : 0; }

}  // namespace

// Surface water at the event's end, also setting olake_volume_final. That figure is a part of the
// returned sum, so adding the two would count the lakes twice.
double final_surface_volume(model_state& m, double area) {
  if (m.overland.ov_depth.size() < size_t(m.cell_count) + 1) return 0.0;
  if (m.overland_lake_map_flag && m.lakes_on) {
    for (int i = 1; i <= m.cell_count; ++i)
      std::printf("You are simulating overland lakes and perennial lakes, not recommended "
                  "presently. Contact your PLUVO developer for further advice\n\n");
    return 0.0;
  }
  double sum = 0.0;
  m.olake_volume_final = 0.0;  // this event's figure, not a sum over events
  for (int i = 1; i <= m.cell_count; ++i) {
    if (in_channel_lake(m, i)) continue;
    const double lake = overland_lake_cell_water(m, i, area);
    m.olake_volume_final += lake;
    // A lake cell's water comes from the lake's level in place of its overland depth, never both.
    sum += in_overland_lake(m, i) ? lake : m.overland.ov_depth[size_t(i)] * area * open_share(m, i);
  }
  return sum;
}

namespace {

void sum_final_lake_volume(model_state& m) {
  if (!m.lakes_on) return;
  double sum = 0.0;
  for (int l = 1; l <= m.nlakes && size_t(l) < m.lakes.lake_volume.size(); ++l)
    sum += m.lakes.lake_volume[size_t(l)];
  m.lake_volume_final = sum;
}

// Must run before close_event_water, which takes the sum of these two volumes as the snow still
// held. The melt part stays 0 outside a continuous run.
void sum_final_snow(model_state& m, double area) {
  m.snow_volume_final = 0.0;
  m.melt_volume_final = 0.0;
  const size_t n = size_t(m.cell_count) + 1;
  for (int i = 1; i <= m.cell_count; ++i) {
    if (in_channel_lake(m, i)) continue;
    // The pack's liquid water (Wq, mm) is part of its water equivalent already.
    if (m.snow_present && m.snow_swe.size() >= n)
      m.snow_volume_final += snow_water_held(m, size_t(i)) * area;
    if (m.continuous_run_on && m.snow_melt_to_ov.size() >= n)
      m.melt_volume_final += m.snow_melt_to_ov[size_t(i)] * area;
  }
}

// The layouts of the optimisation line: sediment, water in cubic feet, water in SI.
struct optimisation_layout {
  const char* head;   // event number, peak, volume
  const char* point;  // peak and volume of one point
  double factor;
  bool flush_before_line_end;
};

// Writes the storm's number, peak and volume, then a pair for each point. The flag and the count
// of points both follow optimize_sed, so they must be switched together.
void write_optimisation_line(model_state& m) {
  if (!m.optimize_on || !m.optimize_output_fp.is_open()) return;
  std::FILE* f = m.optimize_output_fp.stream;
  calibration_results* r = m.external_results;
  const int points_on = m.optimize_sed ? sediment_points_on(m) : m.in_hyd_location_flag;
  const int points = m.optimize_sed ? m.sed_hydrograph_point_count : m.hydrograph_link_count;
  if (points_on == 1 && r)
    for (int i = 1; i <= points && size_t(i) < r->point_peaks.size() && size_t(i) < r->point_volumes.size(); ++i) {
      // The caller's record gets the point figures unconverted, even where the file's line is in
      // cubic feet.
      r->point_peaks[size_t(i)] = entry_or_zero(m.point_peak_discharge, i);
      r->point_volumes[size_t(i)] = entry_or_zero(m.point_event_volume, i);
    }
  static const optimisation_layout sediment{"%d %9.6lf %16.6lf", "%9.6lf %16.6lf", 1.0, true};
  static const optimisation_layout water_cfs{"%d %8.2lf %16.5lf", "%8.2lf %16.5lf",
                                             cubic_feet_per_cubic_metre, false};
  static const optimisation_layout water_si{"%d %9.3lf %16.4lf", "%9.3lf %16.4lf", 1.0, true};
  // Sediment is tested first, so its figures are never turned into cubic feet;
  // file_calibration_results picks its factor by the same rule.
  const optimisation_layout& l = m.optimize_sed ? sediment : m.qout_cfs_on ? water_cfs : water_si;
  std::fprintf(f, l.head, int(storm_file_number(m, m.event_number)), m.event_peak_q * l.factor,
               m.event_discharge_volume * l.factor);
  if (points_on == 1)
    for (int i = 1; i <= points; ++i)
      std::fprintf(f, l.point, entry_or_zero(m.point_peak_discharge, i) * l.factor,
                   entry_or_zero(m.point_event_volume, i) * l.factor);
  if (l.flush_before_line_end) std::fflush(f);
  std::fputc('\n', f);
  if (!l.flush_before_line_end) std::fflush(f);
}

void file_calibration_results(model_state& m) {
  calibration_results* r = m.external_results;
  if (!m.optimize_on || m.event_number == 0 || !r || r->event_peaks.empty() || r->event_volumes.empty()) return;
  const double k = (m.qout_cfs_on && !m.optimize_sed) ? cubic_feet_per_cubic_metre : 1.0;
  // By the storm's number, as the summary and the optimisation file name it.
  const int32_t storm = storm_file_number(m, m.event_number);
  const long outlet = calibration_index(r->num_events, r->num_columns, storm, 0);
  if (outlet < 0) return;  // an event beyond the record's events has no place in it
  // A storm is listed once, even if its results are filed again.
  if (std::find(r->storms_run.begin(), r->storms_run.end(), storm) == r->storms_run.end()) r->storms_run.push_back(storm);
  r->event_peaks[size_t(outlet)] = m.event_peak_q * k;
  r->event_volumes[size_t(outlet)] = m.event_discharge_volume * k;
  const int points_on = m.optimize_sed ? sediment_points_on(m) : m.in_hyd_location_flag;
  const int points = m.optimize_sed ? m.sed_hydrograph_point_count : m.hydrograph_link_count;
  if (points_on != 1) return;
  for (int i = 1; i <= points; ++i) {
    const long at = calibration_index(r->num_events, r->num_columns, storm, i);
    // Column 0 is the outlet's, so 5 columns hold points 1 to 4; once one point falls outside, all
    // later ones do too.
    if (at < 0) break;
    r->event_peaks[size_t(at)] =
        (size_t(i) < m.point_peak_discharge.size() ? m.point_peak_discharge[size_t(i)] : 0.0) * k;
    r->event_volumes[size_t(at)] =
        (size_t(i) < m.point_event_volume.size() ? m.point_event_volume[size_t(i)] : 0.0) * k;
  }
}

}  // namespace

// Entries count from 1, one row per event, with the outlet as point 0. With a stride of 3, event
// 2's point 1 is at 3 * 1 + 1 + 1 = 5. The highest index is num_events * stride, so an array needs
// one entry more than that. Anything out of range gives -1, which callers must test before
// indexing.
long calibration_index(int num_events, int stride, int event, int point) {
  if (event < 1 || event > num_events || point < 0 || point >= stride) return -1;
  return long(stride) * (event - 1) + 1 + point;
}

namespace {

// Cells whose soil water the basin average passes over: lake cells and overland boundaries.
bool outside_basin_soil(const model_state& m, int i) {
  if (in_overland_lake(m, i)) return true;
  if (in_channel_lake(m, i)) return true;
  if (!m.ov_boundary) return false;
  const int t = entry_or_zero(m.overland.boundary_type, i);
  return (t >= 2 && t <= 5) || t == 9;
}

// The basin-average relative soil water at the event's end, over every cell of the grid.
void average_final_soil_water(model_state& m) {
  m.final_soil_water = 0.0;
  if (m.cell_count < 1) return;
  const infiltration_scheme& soil = *m.infiltration;
  if (!keeps_final_wetness(soil, m)) return;
  double sum = 0.0;
  for (int i = 1; i <= m.cell_count; ++i)
    if (!outside_basin_soil(m, i)) sum += soil.final_wetness(m, i);
  // The divisor counts the cells passed over too, so they weigh as zero: 8 cells at 0.5 and 2
  // passed over give 0.4.
  m.final_soil_water = sum / m.cell_count;
}

}  // namespace

// Sums by direction what the cells hold as signed volumes, so opposite flows don't cancel: stream
// cells of 3, -1 and 2 give gw_to_chan 5 and chan_to_gw 1. Positive means out of the aquifer.
aquifer_exchange pending_aquifer_exchange(const model_state& m) {
  aquifer_exchange p;
  if (!m.gw_simulation_on) return p;
  auto split = [](double v, double& from, double& to) { (v >= 0.0 ? from : to) += std::fabs(v); };
  if (m.stream_loss_on && m.cell_stream_exchange_volume.size() > size_t(m.cell_count) &&
      m.gwbound.size() > size_t(m.cell_count))
    for (int c = 1; c <= m.cell_count; c++)
      if (m.gwbound[size_t(c)] == gw_stream_cell) split(m.cell_stream_exchange_volume[size_t(c)], p.gw_to_chan, p.chan_to_gw);
  if (m.lakes_on && m.lake_gw_exchange_on == 1 && m.lake_source.size() > size_t(m.cell_count))
    for (int c = 1; c <= m.cell_count; c++) split(m.lake_source[size_t(c)], p.gw_to_lake, p.lake_to_gw);
  return p;
}

// The order matters: the final stores are summed before the balance and the summary are closed,
// and the event's water is closed before the books pass to the dry spell.
void write_event_summary(model_state& m) {
  const double area = m.cell_size * m.cell_size;
  sum_final_lake_volume(m);
  sum_final_snow(m, area);
  close_event_balance(m);
  sum_event_sediment(m);
  const span_openings opened = sum_event_constituent_stores(m);
  average_final_soil_water(m);
  if (m.summary_fp.is_open()) write_event_summary_note(*m.infiltration, m, m.summary_fp.stream);
  write_summary_file(m, opened);
  close_event_water(m);
  if (m.continuous_run_on) m.dry_spell_books = 1;  // what moves before the next storm is the dry spell's
  if (!quiet_console && console_on(m)) std::printf("finished event \n");
  if (m.summary_fp.is_open()) std::fflush(m.summary_fp.stream);
}

// Both steps test optimize_on themselves, so this does nothing in a run without it.
void file_event_results(model_state& m) {
  write_optimisation_line(m);
  file_calibration_results(m);
}

}  // namespace pluvo
