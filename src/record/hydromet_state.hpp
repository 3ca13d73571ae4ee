#pragma once
// Precipitation, hydrometeorology and snow fields of the model record.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/array_entry.hpp"
#include "common/checked_array.hpp"
#include "common/checked_file.hpp"
#include "common/date_record.hpp"

namespace pluvo {

struct hydromet_state {
  std::vector<double> cell_rain_rate;  // gross rain rate per cell, mm/h
  int32_t cell_rain_rate_checked = 0;  // 1: not written since its last check for negative rates
  int32_t snow_present = 0;
  std::vector<double> snow_swe;    // per cell, m
  std::vector<double> snow_depth;  // per cell, m
  // Per cell, entries 1..11: the snowpack's parameter row (4: effective porosity, 11: grain
  // size), filled by the snow set-up.
  std::vector<std::array<double, 12>> snap_pluvo_params;
  // Precipitation of the current event.
  int32_t precip_kind = 0;      // 2: radar event
  int32_t precip_state = 0;     // 0 ready for the next event, 1 raining, 2 no further event, 3 rain over
  int32_t precip_record_count = 0;
  int32_t precip_record_index = 0;
  int32_t uniform_rain_step = 1;
  double uniform_rain_duration = 0.0;  // min
  double precip_next_time = 0.0;
  int32_t event_start_year = 0;
  int32_t event_start_month = 0;
  int32_t event_start_day = 0;
  int32_t event_start_hour = 0;
  // Dates of the current event's records, from index 1.
  std::vector<date_record> precip_dates = std::vector<date_record>(2);

  double elev_scale_step = 100.0;
  int32_t gauge_count = 0;  // NRGAG; -1 while a radar event is read, 1 once read
  int32_t precip_gages_card = 0;
  int32_t precip_rates_card = 0;
  int32_t precip_accum_card = 0;
  std::vector<double> gauge_x;  // gauge coordinates, entries 1..gauge_count
  std::vector<double> gauge_y;
  // Gauges found far outside the grid (coordinates in another system, as longitude and latitude
  // on a metric grid), "gauge g of event "title" at (x, y)", for the summary's warnings.
  std::vector<std::string> gauges_far_off_grid;
  int32_t precip_records_beyond = 0;  // records after the declared NRPDS of the event last read
  // Events that declare fewer records than follow them, "event "title" of the precipitation file
  // f declares NRPDS n records, but m", for the summary's warnings.
  std::vector<std::string> precip_counts_short;
  // [gauge][record], both from 1; grows, never shrinks, new entries 0.
  checked_array_2d<double> precip_table;
  std::vector<std::string> radar_filenames;  // radar file of record k at k-1; empty: no table
  std::string event_title;                   // rest of the EVENT line, for messages
  int32_t precip_convert_pending = 0;
  std::vector<int32_t> nearest;         // nearest gauge per cell
  double avg_rain_rate = 0.0;           // watershed mean of the step, mm/h
  int32_t rain_on = 0;
  double rain_volume_total = 0.0;       // m3, run

  // Snow the rain feeds in long-term runs.
  std::vector<double> temper_gridded;   // air temperature per cell, degrees C
  std::vector<double> snow_scf_cell;    // snowfall correction factor
  std::vector<double> H_Val;
  std::vector<double> Snow_Accumulated_Hr;

  // Hydrometeorological records.
  int32_t hmet_repaired_count = 0;
  int32_t hmet_records_read = 0;
  int32_t hmet_read_status = 0;
  int32_t hmet_year = 0;        // the record in hand (the first, as the scan leaves it)
  int32_t hmet_month = 0;
  int32_t hmet_day = 0;
  int32_t hmet_hour = 0;
  int32_t hmet_first_year = 0;  // the file's first record
  int32_t hmet_first_month = 0;
  int32_t hmet_first_day = 0;
  int32_t hmet_first_hour = 0;
  int32_t hmet_last_year = 0;   // last record
  int32_t hmet_last_month = 0;
  int32_t hmet_last_day = 0;
  int32_t hmet_last_hour = 0;

  // Record defaults.
  // Snowpack constants handed to the snowmelt computation, by position.
  double snowpack_const_1 = 3.0;
  double snowpack_const_2 = 0.67;
  double snowpack_const_3 = 10.0;
  double snowpack_const_4 = 3.0;
  int snowpack_step_s = 3600;
  double snowpack_const_6 = 1.0;
  double snowpack_const_7 = 0.077;
  double snow_fusion_heat = 80.0;  // cal/g
  double snow_longwave_offset = 27.0;
  int hmet_station_count = 1;
  int energy_balance_mode = 1;
  double intercepted_volume_start = 0.0;
  // The open event's rain books: the rain that reached the land, m3, and of it what fell on or as
  // snow; the sum of the cells' rain rates over its steps, its steps with rain and the minute its
  // rain began, and whether its first rain is still to come.
  double rain_to_overland_volume = 0.0;
  double precip_to_snowpack_volume = 0.0;
  double rain_rate_sum = 0.0;
  int32_t rain_step_count = 0;
  double rain_start_min = 0.0;
  int32_t awaiting_first_rain = 0;
  double intercepted_volume_event = 0.0;
  // The snow the canopies sublimated, m3: over the run, the run's total as the open event began,
  // and the event's.
  double canopy_sublimation_total = 0.0;
  double canopy_sublimation_start = 0.0;
  double canopy_sublimation_event = 0.0;
  // A snow calibration's rain and melt taken off the cells, m3 over the run, and the run's total
  // as the open event began.
  double snow_calibration_taken = 0.0;
  double snow_calibration_taken_start = 0.0;
  // Snow of long-term runs, per cell 1..N unless noted.
  std::vector<double> Wq;               // liquid water held in the pack, mm (part of snow_swe)
  std::vector<double> Wi;               // ice-content term of the liquid-water balance, mm
  std::vector<double> snow_melt_to_ov;  // melt water produced and not yet on the ground, m
  std::vector<double> snow_density;     // g/cm3
  std::vector<double> snow_prev_air_temp;
  std::vector<double> ATI_2;            // antecedent temperature index, degrees C
  std::vector<double> D_2;              // heat deficit, mm
  std::vector<std::array<double, 7>> SNOW_PRECIP_6HR;  // mm of the last six snow steps, 1 newest
  // Melt waves 1..melt_wave_count, each (water left, m; release per hour, m); the last is newest.
  std::vector<std::array<std::array<double, 2>, 7>> Melt_Waves;
  int32_t melt_wave_count = 1;
  std::vector<int32_t> snow_no_infil_cell;
  std::vector<std::array<double, 24>> sn_stat;  // layered pack status, entries 1..22
  std::vector<std::array<std::array<double, 6>, 52>> wave;  // layered pack fronts 1..51
  // Melt parameters of the temperature-index and hybrid models.
  std::vector<double> snow_mf_max_cell, snow_mf_min_cell, snow_fr_use_cell, snow_tipm_cell,
      snow_nmf_cell, snow_fua_cell, snow_plwhc_cell;
  double snow_base_temp = 0.0;     // melt base temperature, degrees C
  double melt_factor_const = 0.0;  // melt factor of the model with radiation
  int32_t melt_occurring = 0;      // melt water is still held somewhere
  int32_t melt_stepping_on = 0;    // melt water is being released outside rain events
  double snow_hours_accumulated = 0.0;  // model hours since the last hourly snow step
  // Canopy snow, m of water per cell: held, and sublimated and dropped to the pack in the step.
  std::vector<double> canopy_snow_load, canopy_snow_sublimation, canopy_snow_unload;
  double snow_volume_initial_run = 0.0;  // m3 of snow water the run starts with (INIT_SWE_DEPTH)
  // m3 of snow water and of melt water not yet on the ground as the event began.
  double snow_volume_initial = 0.0;
  double melt_volume = 0.0;
  // Hydrometeorological record of a long-term run.
  std::string hmet_station;
  // Working settings from the run parameters.
  int rain_inv_distance_on = 0;
  int rain_thiessen_on = 0;
  std::vector<double> snow_canopy_value1;  // per cell, SNOW_CANOPY_INTERCEPTION columns 1-3
  std::vector<double> snow_canopy_value2;
  std::vector<double> snow_canopy_value3;
  double snow_px_temp = 0.0;  // degrees C at or above the air temperature: snow falls
  checked_file nwsrfs_elev_snow_stream;  // the elevation-band snow file while it is read
  // The current hourly weather as the open-water evaporation of lakes and BMP units reads it
  // (added with the lakes and BMPs; the hourly reader fills them).
  double hmet_temperature = 0.0;  // degrees C
  double hmet_rh = 0.0;           // percent
  double hmet_wind_speed = 0.0;   // m/s
  // Map outputs: snow temperature per cell (SNOW_TEMP), filled by the snow model.
  std::vector<double> snow_temperature;
  // ---- hourly weather reader, radar and hourly phase fields ----
  // Radar grid of the current radar event: the header of its first file, the cell of the radar
  // grid under each model cell, and the rates of the last grid read.
  int32_t radar_cols = 0;
  int32_t radar_rows = 0;
  double radar_cell_size = 0.0;
  double radar_nodata = 0.0;
  double radar_west = 0.0;
  double radar_north = 0.0;
  std::vector<int32_t> pluvo_to_precip;  // per cell 1..N: row x columns + column, both from 0
  std::vector<double> precip_data;       // mm/h, radar columns x rows, row x columns + column
  // The hourly record as the reader delivers it (temperature, humidity and wind are above).
  double hmet_direct_rad = 0.0;   // W/m2
  double hmet_diffuse_rad = 0.0;  // W/m2
  double hmet_cloud_cover = 0.0;  // tenths
  double hmet_pressure = 0.0;     // millibars
  int32_t hmet_record_count = 0;  // what the scan counted
  // Per-cell hourly values, cells 1..N (the temperature is temper_gridded above).
  std::vector<double> direct_gridded;
  std::vector<double> diffuse_gridded;
  std::vector<double> cloud_cover_gridded;
  std::vector<double> rh_gridded;
  std::vector<double> pres_gridded;
  std::vector<double> vel_gridded;
  // The weather station.
  double hmet_station_x = 0.0;
  double hmet_station_y = 0.0;
  double hmet_station_elev = 0.0;  // m
  // Orographic lapse rate: from the YES_DALR_FLAG card, or each hour from the orographic file.
  int32_t dalr_on = 0;
  double dalr_value = 0.0;      // degrees per metre
  double orog_base_elev = 0.0;  // m, orographic file header
  double orog_gage_elev = 0.0;
  // Solar geometry of the hour, radians.
  int32_t hmet_day_of_year = 0;
  double solar_declination = 0.0;
  // Radiation index of the snow model with radiation.
  double mean_cell_elevation = 0.0;  // m
  double daily_radiation_index = 0.0;
  double max_daily_radiation_index = 0.0;
  // Per station from row 0: x, y, z, level, pressure, humidity (%), cloud cover, wind,
  // temperature, specific humidity. The station set-up fills columns 0..3; the hourly phase 4..9
  // of row 0.
  std::vector<std::array<double, 10>> Gage_XYZ_Lev_P_rh_c_w_t_qh;
  std::vector<double> Cell_Aspect_Eff_Rad_Percent;  // per cell 0..N, and N + 1 as scratch
  // What the hourly reader remembers between calls; each run starts it afresh.
  struct hmet_reader_memory {
    // Last good value of each quantity (0 direct, 1 global or diffuse radiation, 2 pressure,
    // 3 humidity, 4 sky cover, 5 wind, 6 temperature), by hour slot 0..25 or single; NaN until
    // one is met, and then the first good value the scan found stands in.
    std::array<std::array<double, 26>, 7> by_hour{};
    std::array<double, 7> single{};
    std::array<double, 7> first_good{};
    int32_t samson_skip_header = 0;
    int32_t samson_record = 0;
    // The first record of the scan that does not name the hour after the one before, as the
    // run's stop names it; empty while every hour follows.
    std::string hour_break;
    // Surface Airways: the day being delivered, by element (as the quantities above) and slot.
    int32_t day_year = 0;
    int32_t day_month = 0;
    int32_t day_day = 0;
    int32_t day_slots = 0;  // slots of the buffered day; 0: none buffered
    int32_t day_slot = 0;   // next slot to deliver
    int32_t day_has_direct = 0;
    int32_t day_has_global = 0;
    std::array<std::array<long, 26>, 7> day_values{};
    std::array<int32_t, 26> day_hours{};
    std::string held_line;  // first line of the following day
    int32_t at_end = 0;
  };
  hmet_reader_memory hmet_memory;

  // ---- solar geometry, shading, stations, bands and energy balance fields ----
  // Terrain shading of the day: per cell, entry h is 1 when the cell is shaded at hour h.
  std::vector<std::array<uint8_t, 24>> shade_by_hour;
  // Band rows of every station, flat [station * (elev_scale_count + 1) + row]: elevation,
  // temperature, pressure, vapour pressure, saturation vapour pressure, lapse rate.
  std::vector<std::array<double, 6>> El_T_P_e_es_LR;
  std::vector<double> Dist_Cell2Gage;  // flat [cell * hmet_station_count + station], m
  std::vector<int> LR_Num;             // band row of each cell: it lies between rows b-1 and b
  std::vector<double> R_short;         // W/m2 per cell
  std::vector<double> R_long;
  std::vector<double> inc_solar_rad;
  std::vector<double> eff_temp_gridded;
  std::vector<double> temper_gridded_sum;
  std::vector<int> Hours_Since_Snow;
  std::vector<int> melt_occurred;  // the snow model counts melt steps here; the albedo clears it
  int albedo_hour_count = 0;       // hours since the last albedo update
  double veg_trans_minimum = 0.4;  // VEG_TRANS_MIN
  std::vector<double> albedo_w_snow;  // per cell: the bare albedo, or the snow's where a pack lies
  int32_t albedo_carried = 0;         // a hotstart gave albedo_w_snow: the first hour keeps it
};

// The snow water a cell holds, m: its pack's and what its canopy holds off the pack. Every book of
// the snow store counts both, so that snow caught on the trees is never out of the stores.
inline double snow_water_held(const hydromet_state& h, std::size_t i) {
  return entry_or_zero(h.snow_swe, i) + entry_or_zero(h.canopy_snow_load, i);
}

}  // namespace pluvo
