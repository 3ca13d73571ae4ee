// The exchange with the land-management framework (QIR) and the ecological model (OMBA) between
// events: property maps out and back, the control file, the end of a QIR event call (or the
// word that the clock may jump to the next event), and the channel beds that follow the event's
// erosion.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/checked_file.hpp"
#include "common/error_state.hpp"
#include "common/julian.hpp"
#include "common/units.hpp"
#include "input/ascii_map.hpp"
#include "output/map_series.hpp"
#include "output/output_phases.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

struct map_exchange {
  int on;
  const std::string& path;
  const char* what;  // in the messages
};

// Reads one map from OMBA into values (per cell); false after a stop. prefix is "1 " at set-up
// and "2 " between events.
bool read_exchange_map(model_state& m, const std::string& path, const char* what, const char* prefix,
                       std::vector<double>& values) {
  checked_file f;
  if (!checked_file_open(f, path.c_str(), "r")) {
    stop_run("%sCan't open %s exchange file %s for reading\n", prefix, what, path.c_str());
    return false;
  }
  read_ascii_map(f, path.c_str(), 1, m.grid_north, m.grid_south, m.grid_east, m.grid_west, m.grid_rows,
                 m.grid_cols, m.cell_number_grid, &values, nullptr, nullptr, m.project_rows, m.project_cols,
                 m.silent_mode);
  checked_file_close(f);
  return error_state.error_terminate == 0;
}

bool write_exchange_map(model_state& m, const std::string& path, const char* what, const std::vector<double>& values) {
  checked_file f;
  if (values.size() <= size_t(m.cell_count) || !checked_file_open(f, path.c_str(), "w")) {
    stop_run("Can't open %s exchange file %s for writing\n", what, path.c_str());
    return false;
  }
  write_grass_header(f.stream, m.cell_number_grid, m.grid_north, m.grid_south, m.grid_east, m.grid_west, m.grid_rows,
                     m.grid_cols, values.data());
  checked_file_close(f);
  return true;
}

// Moisture, roughness and conductivity from OMBA, in that order; false after a stop.
bool read_from_omba(model_state& m, const char* prefix) {
  if (m.moist_from_omba_flag &&
      !read_exchange_map(m, m.omba_soil_moisture_file, "soil moisture", prefix, m.initial_moisture_cell))
    return false;
  if (m.rough_from_omba_flag) {
    m.omba_roughness.assign(size_t(m.cell_count) + 1, 0.0);
    if (!read_exchange_map(m, m.omba_roughness_file, "roughness", prefix, m.omba_roughness)) return false;
    ++m.omba_roughness_reads;
  }
  if (m.ksat_from_omba_flag) {
    if (!read_exchange_map(m, m.omba_ksat_file, "Ksat", prefix, m.ks_cell)) return false;
    for (int i = 1; i <= m.cell_count; ++i) m.ks_cell[size_t(i)] /= m_per_s_to_cm_per_h;
  }
  return true;
}

// OMBA's moisture kept inside the pore space the soil can hold.
void bound_moisture(model_state& m) {
  for (int i = 1; i <= m.cell_count; ++i) {
    double& v = m.initial_moisture_cell[size_t(i)];
    const double porosity = m.porosity_cell[size_t(i)];
    if (m.continuous_run_on) {
      const double residual = m.residual_sat_cell[size_t(i)];
      if (v > porosity) v = residual + 0.99 * (porosity - residual);
      else if (v <= residual) v = residual + 0.01 * (porosity - residual);
    } else {
      if (v > porosity) v = 0.99 * porosity;
      else if (v < 0.1) v = 0.1;
    }
  }
}

bool write_to_omba(model_state& m) {
  if (m.moist_to_omba_flag && !write_exchange_map(m, m.moist_to_omba_path, "soil moisture", m.cum_infil_depth))
    return false;
  if (m.rough_to_omba_flag && !write_exchange_map(m, m.rough_to_omba_path, "roughness", m.overland.dist_rough)) return false;
  if (m.ksat_to_omba_flag) {
    m.map_work.assign(size_t(m.cell_count) + 1, 0.0);
    for (int i = 1; i <= m.cell_count && size_t(i) < m.ks_cell.size(); ++i)
      m.map_work[size_t(i)] = m.ks_cell[size_t(i)] * m_per_s_to_cm_per_h;
    if (!write_exchange_map(m, m.ksat_to_omba_path, "Ksat", m.map_work)) return false;
  }
  if (m.poros_to_omba_flag && !write_exchange_map(m, m.poros_to_omba_path, "porosity", m.porosity_cell)) return false;
  return true;
}

// Whole days since 31 December of the year before, 01:00.
int day_of_year(double julian) {
  int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
  double seconds = 0.0;
  calendar_from_julian(julian, year, month, day, hour, minute, seconds);
  return int(std::floor(julian - julian_date(year - 1, 12, 31, 1, 0, 0.0)));
}

bool last_event(const model_state& m) { return m.event_number >= m.event_count; }

double next_event_start(const model_state& m) {
  const size_t k = size_t(m.event_number) + 1;
  return k < m.event_start_dates.size() ? m.event_start_dates[k] : 0.0;
}

bool write_control_file(model_state& m) {
  checked_file f;
  if (!checked_file_open(f, m.omba_control_file.c_str(), "w")) {
    stop_run("unable to open omba exchange file for writing\n");
    return false;
  }
  if (last_event(m))
    std::fputs("999 999\n", f.stream);
  else
    std::fprintf(f.stream, "%3d %3d\n", day_of_year(m.cur_julian), day_of_year(next_event_start(m)));
  checked_file_close(f);
  return true;
}

}  // namespace

void read_omba_maps_at_start(model_state& m) {
  if (m.qir && m.omba_flag && m.omba_first) read_from_omba(m, "1 ");
}

bool exchange_event_maps(model_state& m) {
  if (m.omba_flag) {
    if (m.qir && !write_to_omba(m)) return false;
    if (!write_control_file(m)) return false;
    if (!last_event(m) && !m.qir_event_num_flag) {
      std::printf("reading OMBA exchange maps\n");
      std::fflush(stdout);
      if (!read_from_omba(m, "2 ")) return false;
      if (m.moist_from_omba_flag) bound_moisture(m);
    }
  }
  return true;
}

}  // namespace pluvo
