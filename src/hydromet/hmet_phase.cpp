// The hourly weather phase of long-term runs: the next record of the weather file onto the
// cells, the station row, the sun of the hour, the orographic lapse rate and the energy balance;
// and the weather station's set-up.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/error_state.hpp"
#include "common/julian.hpp"
#include "common/line_reader.hpp"
#include "common/parallel_fill.hpp"
#include "common/parallel_team.hpp"
#include "common/text_numbers.hpp"
#include "hydromet/hydromet_clock_calls.hpp"
#include "hydromet/hydromet_phases.hpp"
#include "hydromet/solar_energy.hpp"
#include "hydromet/sun_and_bands.hpp"
#include "input/property_readers.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// One data line of the orographic station file: the lapse rate between it and the station.
void orographic_step(model_state& m) {
  if (!m.hmet_orog_gages_flag || m.hmet_ascii_flag || !m.orog_met_fp.is_open()) return;
  std::FILE* f = m.orog_met_fp.stream;
  std::string text;
  int32_t date[4] = {0, 0, 0, 0};
  double t_orog = 0.0;
  int got = 0;
  for (int k = 0; k < 4 && got == k; ++k) got += scan_whole_int(f, date[k], text) == 1 ? 1 : 0;
  if (got == 4) got += scan_whole_real(f, t_orog, text) == 1 ? 1 : 0;
  if (got < 5 && text.empty()) return;  // past its end the last rate stands
  if (got < 5) {
    static constexpr const char* fields[] = {"year", "month", "day", "hour", "temperature"};
    stop_run("Error: the %s of a record of the orographic station file %s is \"%.100s\", which is not a %s%s.\n",
             fields[got], m.hmet_orog_gages_file.c_str(), text.c_str(), got < 4 ? "whole number" : "number",
             decimal_comma_note(text).c_str());
    return;
  }
  double rate = (t_orog - m.hmet_temperature) / (m.orog_base_elev - m.orog_gage_elev);
  if (rate > 0.00981) rate = 0.00981;  // no steeper than the dry adiabat
  if (rate < 1e-16) rate = 0.0;
  m.dalr_value = rate;
}

// Reads the next record, with its orographic line.
void read_next_record(model_state& m) {
  m.hmet_read_status = read_hmet_data(m, m.hmet_records_read);
  orographic_step(m);
}

double record_time(const model_state& m) {
  return julian_date(m.hmet_year, m.hmet_month, m.hmet_day, m.hmet_hour, 0, 0.0);
}

// A run from a start date takes as its first hour the record of the hour the start lies in, the
// record a run from the data's own start holds then: from 0:30 the 0:00 record, and the 1:00
// record at 1:00.
void catch_up_to_start(model_state& m) {
  // A clock taken up from a checkpoint written as the weather ran out is due since the hour its
  // last time holds (its next is the first step, less than an hour on): that hour's record is read.
  const bool late = m.hmet_next_time - m.hmet_last_time < 0.5 * m.hmet_interval;
  const double due = late ? m.hmet_last_time : whole_hour_at_or_before(m.cur_julian);
  do {
    read_next_record(m);
  } while (m.hmet_read_status != -1 && due - record_time(m) > m.time_tolerance);
}

void copy_record_to_cells(model_state& m) {
  const int n = m.cell_count;
  for (auto* v : {&m.direct_gridded, &m.diffuse_gridded, &m.cloud_cover_gridded, &m.temper_gridded,
                  &m.rh_gridded, &m.pres_gridded, &m.vel_gridded})
    grow_cells(*v, n);
  double* direct = m.direct_gridded.data();
  double* diffuse = m.diffuse_gridded.data();
  double* cloud = m.cloud_cover_gridded.data();
  double* temperature = m.temper_gridded.data();
  double* rh = m.rh_gridded.data();
  double* pressure = m.pres_gridded.data();
  double* wind = m.vel_gridded.data();
  const double r_direct = m.hmet_direct_rad, r_diffuse = m.hmet_diffuse_rad;
  const double r_cloud = m.hmet_cloud_cover, r_temperature = m.hmet_temperature;
  const double r_rh = m.hmet_rh, r_pressure = m.hmet_pressure, r_wind = m.hmet_wind_speed;
  parallel_for_cells(n, [=](int i) {
    direct[i] = r_direct;
    diffuse[i] = r_diffuse;
    cloud[i] = r_cloud;
    temperature[i] = r_temperature;
    rh[i] = r_rh;
    pressure[i] = r_pressure;
    wind[i] = r_wind;
  });
}

double specific_humidity(double t, double rh, double p_mb) {
  if (!(p_mb > 0.0)) return 0.0;
  return 0.6108 * std::exp(17.27 * t / (t + 237.3)) * (rh / 100.0) * 0.622 / (0.1 * p_mb);
}

void fill_station_row(model_state& m) {
  if (m.Gage_XYZ_Lev_P_rh_c_w_t_qh.empty()) m.Gage_XYZ_Lev_P_rh_c_w_t_qh.resize(1, {});
  auto& row = m.Gage_XYZ_Lev_P_rh_c_w_t_qh[0];
  row[4] = m.hmet_pressure;
  row[5] = m.hmet_rh;
  row[6] = m.hmet_cloud_cover;
  row[7] = m.hmet_wind_speed;
  row[8] = m.hmet_temperature;
  row[9] = specific_humidity(m.hmet_temperature, m.hmet_rh, m.hmet_pressure);
}

void solar_geometry_of_hour(model_state& m) {
  m.hmet_day_of_year = check_julian_day(m.hmet_year, m.hmet_month, m.hmet_day);
  m.solar_declination = solar_declination_of_day(m.hmet_day_of_year);
  check_hour_angle(double(m.hmet_hour));  // warns of an hour outside the day
}

void start_snow_albedo_and_shading(model_state& m) {
  const int n = m.cell_count;
  grow_cells(m.albedo_w_snow, n);
  for (int i = 1; i <= n && !m.albedo_carried; ++i) {
    const bool snow = size_t(i) < m.snow_swe.size() && m.snow_swe[size_t(i)] > 1e-16;
    const double bare = size_t(i) < m.albedo_cell.size() ? m.albedo_cell[size_t(i)] : 0.0;
    m.albedo_w_snow[size_t(i)] = snow ? 0.83 : bare;
  }
  compute_daily_shading(m, m.hmet_year, m.hmet_month, m.hmet_day, m.site_latitude,
                        m.hmet_day_of_year, m.solar_declination);
}

double noon_radiation(model_state& m, int year, int month, int day) {
  return extraterrestrial_radiation(m.cell_count, year, month, day, 12.0, m.site_latitude,
                                    m.Cell_Aspect_Eff_Rad_Percent, m.mean_cell_elevation);
}

void update_radiation_index(model_state& m) {
  if (!m.nwsrfs_snow_w_rad) return;
  grow_cells(m.Cell_Aspect_Eff_Rad_Percent, m.cell_count + 1);
  if (m.hmet_records_read <= 2) {
    double sum = 0.0;
    for (int i = 1; i <= m.cell_count && size_t(i) < m.elevation.size(); ++i)
      sum += m.elevation[size_t(i)];
    m.mean_cell_elevation = m.cell_count > 0 ? sum / m.cell_count : 0.0;
    // A leap year, so that every day of any year has its value.
    static const int days[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int month = 1; month <= 12; ++month)
      for (int day = 1; day <= days[month]; ++day) {
        const double value = noon_radiation(m, 2008, month, day);
        if (value > m.max_daily_radiation_index) m.max_daily_radiation_index = value;
      }
    m.daily_radiation_index = noon_radiation(m, m.hmet_year, m.hmet_month, m.hmet_day);
  } else if (m.hmet_hour == 0) {
    m.daily_radiation_index = noon_radiation(m, m.hmet_year, m.hmet_month, m.hmet_day);
  }
}

}  // namespace

void start_albedo_from_map(model_state& m) {
  if (soil_maps_on(m) && m.albedo_map_on == 1 && m.long_term) m.albedo_w_snow = m.albedo_cell;
}

void set_hmet_gage_parameters(model_state& m) {
  m.hmet_station_x = m.hmet_xcoord_gage;
  m.hmet_station_y = m.hmet_ycoord_gage;
  // The station's lapse rate card is passed over with a warning: no process uses it. The station
  // stands where HMET_ELEV_GAGE puts it (else at the lowest cell), the elevation the bands are laid
  // out around: at 0 m under a basin far above the sea it would chill every cell by the lapse of
  // the whole height and leave the cells outside its bands.
  m.hmet_station_elev = m.hmet_reference_elevation;
  m.dalr_on = m.yes_dalr_flag_flag;
  m.dalr_value = m.yes_dalr_flag;
  if (!m.long_term) return;
  // The hour's weather per cell, and what the sun and snow keep beside it.
  const int n = m.cell_count;
  for (auto* v : {&m.direct_gridded, &m.diffuse_gridded, &m.cloud_cover_gridded, &m.temper_gridded,
                  &m.rh_gridded, &m.pres_gridded, &m.vel_gridded})
    grow_cells(*v, n);
  grow_cells(m.Cell_Aspect_Eff_Rad_Percent, n + 1);  // the noon radiation writes entry n + 1
  if (m.albedo_w_snow.size() < size_t(n) + 1) {
    m.albedo_w_snow = m.albedo_cell;
    m.albedo_w_snow.resize(size_t(n) + 1, 0.0);
  }
  const size_t stations = size_t(m.hmet_station_count > 1 ? m.hmet_station_count : 1);
  if (m.Gage_XYZ_Lev_P_rh_c_w_t_qh.size() < stations) m.Gage_XYZ_Lev_P_rh_c_w_t_qh.resize(stations, {});
}

bool read_orographic_header(model_state& m) {
  std::FILE* fp = m.orog_met_fp.stream;
  std::string w, text;
  double base = 0.0, gauge = 0.0;
  const auto words = [&](int n) {
    for (int k = 0; k < n; ++k)
      if (scan_word(fp, w) != 1) return false;
    return true;
  };
  const bool read = fp && words(3) && scan_whole_real(fp, base, text) == 1 && words(1) &&
                    scan_whole_real(fp, gauge, text) == 1 && words(5);
  if (!read) {
    stop_run("Error: the header of the orographic station file %s cannot be read: it needs two\n"
             "words, a label and the base elevation, a label and the gauge elevation, and five\n"
             "column labels.\n",
             m.hmet_orog_gages_file.c_str());
    return false;
  }
  // Equal elevations leave no height to spread the temperature difference over.
  if (base == gauge) {
    stop_run("Error: the orographic station file %s gives the same base and gauge elevation\n"
             "(%lf m); the lapse rate between them is undefined.\n",
             m.hmet_orog_gages_file.c_str(), base);
    return false;
  }
  m.orog_base_elev = base;
  m.orog_gage_elev = gauge;
  m.dalr_on = 1;
  return true;
}

bool orographic_lines_follow_the_weather(model_state& m) {
  std::FILE* fp = m.orog_met_fp.stream;
  if (!m.hmet_orog_gages_flag || m.hmet_ascii_flag || !fp) return true;
  const long data_start = std::ftell(fp);
  const double first = julian_date(m.hmet_first_year, m.hmet_first_month, m.hmet_first_day, m.hmet_first_hour, 0, 0.0);
  int32_t year = 0, month = 0, day = 0, hour = 0;
  double t_orog = 0.0;
  // Each number read whole, so that the reading of the hours later (which trusts this pass) never
  // takes "12x" for 12 or a word for the end of the data.
  const auto read_line_whole = [&](int line) {
    std::string text;
    int k = 0;
    for (int32_t* v : {&year, &month, &day, &hour}) {
      ++k;
      const int got = scan_whole_int(fp, *v, text);
      if (got == 0) {
        stop_run("Error: value %d of data line %d of the orographic station file %s is \"%.100s\", which is not a "
                 "whole number.\n",
                 k, line, m.hmet_orog_gages_file.c_str(), text.c_str());
        return -1;
      }
      if (got != 1) return 0;
    }
    const int got = scan_whole_real(fp, t_orog, text);
    if (got == 0)
      stop_run("Error: value 5 of data line %d of the orographic station file %s is \"%.100s\", which is not a "
               "number.\n",
               line, m.hmet_orog_gages_file.c_str(), text.c_str());
    return got == 0 ? -1 : got == 1 ? 1 : 0;
  };
  int read = 0;
  for (int line = 1; line <= m.hmet_record_count && (read = read_line_whole(line)) == 1; ++line) {
    if (!is_calendar_date(year, month, day) || hour < 0 || hour > 24) {
      stop_run("Error: The orographic station file %s, data line %d, is dated %d/%d/%d hour %d, which is not a "
               "real hour.\n",
               m.hmet_orog_gages_file.c_str(), line, year, month, day, hour);
      return false;
    }
    roll_hour_24(year, month, day, hour);
    const double expected = first + double(line - 1) / 24.0;
    if (std::fabs(julian_date(year, month, day, hour, 0, 0.0) - expected) <= julian_hundredth_second) continue;
    int32_t ey, emo, ed, eh, emi;
    double es;
    calendar_from_julian(expected + julian_hundredth_second, ey, emo, ed, eh, emi, es);
    stop_run("Error: The orographic station file %s, data line %d: the hour %d/%d/%d hour %d of weather record %d was "
             "expected, but %d/%d/%d hour %d was found; each line holds the hour of the weather record it goes "
             "with.\n",
             m.hmet_orog_gages_file.c_str(), line, ey, emo, ed, eh, line, year, month, day, hour);
    return false;
  }
  if (read < 0) return false;
  std::clearerr(fp);
  std::fseek(fp, data_start, SEEK_SET);
  return true;
}

weather_hour read_weather_hour(model_state& m) {
  if (!m.continuous_run_on || std::fabs(m.hmet_next_time - m.cur_julian) >= m.time_tolerance) return weather_hour::not_due;
  const bool first = m.hmet_records_read == 2;
  const bool caught_up = first && m.start_date_given == 1;
  // The hour's record is read before it is used: the hour whose read finds no record ends the
  // run (the scheduler stops the weather clocks, the event cycle ends the run in this step) and
  // no record is used twice.
  if (caught_up)
    catch_up_to_start(m);
  else
    read_next_record(m);
  if (error_state.error_terminate) return weather_hour::not_due;
  if (m.hmet_read_status == -1) return weather_hour::ended;

  if (!m.hmet_ascii_flag) copy_record_to_cells(m);
  fill_station_row(m);
  solar_geometry_of_hour(m);
  if (first && !m.hmet_ascii_flag) start_snow_albedo_and_shading(m);
  if (!m.hmet_ascii_flag)
    compute_cell_energy_balance(m.energy_balance_mode, m, m.hmet_year, m.hmet_month, m.hmet_day,
                                m.hmet_hour, m.hmet_temperature, m.hmet_pressure);
  update_radiation_index(m);

  ++m.hmet_records_read;
  return weather_hour::read;
}

}  // namespace pluvo
