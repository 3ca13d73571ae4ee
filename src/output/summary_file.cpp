// The event section of the run summary file.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/console.hpp"
#include "common/julian.hpp"
#include "output/basin_water.hpp"
#include "output/map_series.hpp"
#include "output/output_options.hpp"
#include "output/storm_numbers.hpp"
#include "output/output_phases.hpp"
#include "output/report_lines.hpp"
#include "output/summary_file.hpp"
#include "output/transport_summary.hpp"
#include "record/groundwater_messages.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// One line of the event volume table; "+blank" lines are followed by a line holding one blank.
void volume_line(std::FILE* f, const char* label, double value, bool blank_after = false) {
  std::fputs(label, f);
  // Both formats take the one value; the longer one adds a line holding a single blank. Figures
  // are right-aligned in 16 columns with one decimal, so 0.04 m3 shows as 0.0.
  std::fprintf(f, blank_after ? "%16.1lf\n \n" : "%16.1lf\n", value);
}

// Puts a rule between the sections of a long-term run. The first event has nothing above it to be
// parted from, and a run that is not long-term has a single section, so neither gets one.
void write_separator(const model_state& m, std::FILE* f) {
  if (!m.continuous_run_on || m.event_number < 2) return;
  std::fputs("\n\n", f);
  put_line(f, std::string(78, '-').c_str());
}

// The station name is the leading run of upper-case letters of the station text.
std::string station_name(const std::string& text) {
  // Stops at the first character outside A to Z, blanks and digits included: "NEW YORK" gives
  // "NEW" and "Denver" gives "D". A text that does not start with an upper-case letter gives an
  // empty name.
  std::string name;
  for (char c : text) {
    if (c < 'A' || c > 'Z') break;
    name += c;
  }
  return name;
}

// Calendar date and time of the event's start.
struct start_date {
  int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
};

// The conversion also yields seconds, which are dropped here because the headings show hours and
// minutes only.
start_date event_start_date(const model_state& m) {
  start_date d;
  double seconds = 0.0;
  calendar_from_julian(m.event_start, d.year, d.month, d.day, d.hour, d.minute, seconds);
  return d;
}

// A run that is not long-term gets a title and its start time and returns there. The Julian dates,
// the weather file's span and the evaporation methods are written for long-term runs alone.
void write_heading(const model_state& m, std::FILE* f) {
  const start_date s = event_start_date(m);
  if (!m.continuous_run_on) {
    put_line(f, "         PLUVO EVENT RUNOFF SIMULATION SUMMARY");
    std::fprintf(f, "            Event began on %2.2d/%2.2d/%4.4d at %2.2d:%2.2d\n",
                 s.month, s.day, s.year, s.hour, s.minute);
    return;
  }
  // Shows the user's own number for the storm, which can differ from its place in date order. If
  // the third storm by date is number 7 in the precipitation file, the title says EVENT 7.
  std::fprintf(f, "       PLUVO LONG-TERM RUNOFF SIMULATION SUMMARY- EVENT %ld\n",
               long(storm_file_number(m, m.event_number)));
  std::fprintf(f, "Event began on strict Julian date:                    %16.8lf\n", m.event_start);
  // The end is read from the model's current date, so the section has to be written while the
  // clock still stands at the end of the event.
  std::fprintf(f, "Event ended on strict Julian date:                    %16.8lf\n", m.cur_julian);
  // The date fields are 32-bit integers; the casts make them match the long conversions in the
  // format.
  std::fprintf(f, "Event began on %2.2ld/%2.2ld/%4.4ld at %2.2ld:%2.2ld  GMT %3.1f hours.\n\n",
               long(s.month), long(s.day), long(s.year), long(s.hour), long(s.minute),
               m.gmt_offset);
  if (m.hmet_samson_flag)
    std::fprintf(f, "PLUVO used NCDC/SAMSON hydrometeorological data from the %s station\n",
                 station_name(m.hmet_station).c_str());
  if (m.hmet_surfaways_flag) put_line(f, "PLUVO used NCDC/Surface Airways hydrometeorological data.");
  // The weather file's first record, kept apart from the record in hand: a run that starts later
  // (a START_DATE, a checkpoint's hour) reads the same file.
  std::fprintf(f, "Hydrometeorology data began on: %2.2d/%2.2d/%4d at %2d:00\n", m.hmet_first_month, m.hmet_first_day,
               m.hmet_first_year, m.hmet_first_hour);
  std::fprintf(f, "and ended on:                   %2.2d/%2.2d/%4d at %2d:00\n", m.hmet_last_month,
               m.hmet_last_day, m.hmet_last_year, m.hmet_last_hour);
  std::fprintf(f, "The following number of hydromet. data points were repaired:%d\n",
               m.hmet_repaired_count);
  if (m.et_calc_penman_on) put_line(f, "Penman-Montieth evapotranspiration was calculated.");
  if (m.long_term_deardorff_on) put_line(f, "Deardorff bare-soil evaporation was calculated.");
  if (m.sacramento_flag) put_line(f, "Sacramento soil moisture accounting was used.");
  std::fputc('\n', f);
}

// Describes the rain source, the time step and the peak, and ends with the note on units that
// holds for the volume table after it.
void write_rain_and_run_figures(const model_state& m, std::FILE* f) {
  if (m.uniform_rain_on)
    std::fprintf(f, "   With uniform rainfall of %6.1lf mm/h for %6.1lf minutes.\n\n",
                 m.rain_intensity, m.uniform_rain_duration);
  // The source and the interpolation method are parts of one sentence. The source lines therefore
  // have no line end, and the interpolation line supplies it along with a blank line.
  if (m.precip_on) std::fputs("With raingage data ", f);
  if (m.precip_kind) std::fputs("With radar-rainfall estimates ", f);
  if (m.rain_inv_distance_on) std::fputs("using inverse-distance squared interpolation.\n\n", f);
  if (m.rain_thiessen_on) std::fputs("using Thiessen polygon interpolation.\n\n", f);
  // Zero stands for metric input; any other value is reported as converted from feet.
  put_line(f, m.units == 0 ? "elevation and gridsize are in meters"
                           : "elevation and gridsize were converted from feet to meters");
  std::fprintf(f, "timestep                                   %5.1lf seconds\n", m.time_step);
  if (m.continuous_run_on)
    std::fprintf(f, "initial basin-averaged soil water content: %5.2lf percent\n",
                 m.initial_soil_water * 100.0);
  std::fprintf(f, "number of timesteps with rain:             %d\n", m.rain_step_count);
  // One time step, turned from seconds into minutes, is taken off the recorded time. With a 30 s
  // step and a recorded 45 min the line shows 44.50.
  std::fprintf(f, "elapsed time when rain began:              %5.2lf\n \n",
               m.rain_start_min - m.time_step / 60.0);
  // Without any discharge there is no moment of peak to report, so the date lines are skipped. The
  // peak figure after them is still printed, as 0.0000.
  if (m.event_peak_q > 0.0) {
    std::fprintf(f, "peak occured on strict Julian date:       %16.8lf\n", m.event_peak_julian);
    std::fprintf(f, "date/time of peak discharge:              %d/%d/%d  %d:%2.2d:%2.2d\n",
                 m.peak_month, m.peak_day, m.peak_year, m.peak_hour, m.peak_minute,
                 m.peak_second);
  }
  std::fprintf(f, "Event peak discharge (cubic meters per second):  %12.4lf\n\n", m.event_peak_q);
  put_line(f, "Note: all volumes in cubic meters.");
}

void write_boundary_volumes(const model_state& m, std::FILE* f) {
  // Pumped water is booked with the discharge boundaries, so pumps alone show those lines.
  const bool heads = m.ov_boundary || m.ov_boundary2_on;
  const bool discharges = m.ov_boundary || m.ov_pump_flag;
  // Returns before the leading blank line, so a run without these boundaries leaves no gap in the
  // table.
  if (!heads && !discharges) return;
  std::fputc('\n', f);
  if (heads) {
    volume_line(f, "Volume to specified head (out):      ", m.overland.ov_head_bound_loss_event);
    volume_line(f, "Volume from specified head (in):     ", m.overland.ov_head_bound_gain_event);
  }
  if (discharges) {
    volume_line(f, "Volume to specified slope (out):     ", m.overland.ov_slope_bound_loss_event);
    volume_line(f, "Volume from specified discharge (in):", m.overland.ov_discharge_bound_gain_event);
    volume_line(f, "Volume to specified discharge (out): ", m.overland.ov_discharge_bound_loss_event);
    volume_line(f, "Volume of specified discharge unmet: ", m.overland.ov_discharge_bound_unmet_event);
  }
  std::fputc('\n', f);
}

// Storm sewers (the superlink) and ordinary drains each have a group, and either can be present
// alone. The lines to channels need a routed network, and the tile lines need their own switch.
void write_pipe_volumes(const model_state& m, std::FILE* f) {
  if (m.storm_sewer_flag) {
    volume_line(f, "overland inputs to superlink:        ", m.ov_to_superlink_volume);
    volume_line(f, "volume of superlink to overland:     ", m.superlink_to_ov_volume);
    if (m.channel_routing->routes_network)
      volume_line(f, "volume of superlink to channels:     ", m.superlink_to_chan_volume);
    if (m.leaky_pipes_on)
      volume_line(f, "volume of gw to tile drains:         ", m.gw_to_tile_volume);
    // With both kinds of drain on, this same volume is listed twice: here as water the superlink
    // received, and in the second group as water the ordinary drains gave up. It should not be
    // counted twice when adding up the table.
    if (m.storm_drain_flag)
      volume_line(f, "volume from non superlink drains:    ", m.drain_to_superlink_volume);
  }
  if (m.storm_drain_flag) {
    volume_line(f, "overland inputs to non superlink drains:        ", m.ov_to_drain_volume);
    volume_line(f, "volume of non superlink drains to overland:     ", m.drain_to_ov_volume);
    if (m.channel_routing->routes_network)
      volume_line(f, "volume of non superlink drains to channels:     ", m.drain_to_chan_volume);
    if (m.drain_tile_on)
      volume_line(f, "volume of gw to non superlink tile drains:      ", m.gw_to_drain_tile_volume);
    if (m.storm_sewer_flag)
      volume_line(f, "volume of non superlink drains to superlink:    ",
                  m.drain_to_superlink_volume);
  }
}

// Lists the event's water in the order of a balance: opening stores, what moved, closing stores.
// It only prints; the percentage that goes with the table comes from the state in
// write_event_balance.
void write_event_volumes(const model_state& m, std::FILE* f) {
  // Decides on all channel lines in the table. The routing pointer is followed without a check, so
  // it must be set even in runs without channels.
  const bool chan = m.channel_routing->routes_network;
  if (m.lakes_on) volume_line(f, "initial volume in lakes               ", m.lakes.lake_initial_volume);
  volume_line(f, "initial volume of overland flow:      ", m.event_ov_volume_initial);
  if (chan) volume_line(f, "initial volume in channels:           ", m.event_chan_volume_initial);
  if (m.storm_sewer_flag == 1)
    volume_line(f, "initial volume in sub-surface drains: ", m.superlink_initial_volume, true);
  // Printed in every run, as 0.0 without snow, so the table keeps the line whatever the season.
  volume_line(f, "initial liquid-equiv. volume of snow: ", m.snow_volume_initial, true);
  volume_line(f, "volume of melt water:                 ", m.melt_volume, true);
  // The gross rainfall: what reached the ground plus what the plants held back. With 900 m3
  // reaching the surface and 100 m3 intercepted it reads 1000, and the interception line then
  // shows the 100 as part of it.
  volume_line(f, "volume of rainfall to overland:      ",
              m.rain_to_overland_volume + m.intercepted_volume_event);
  // Snowfall and rain on a pack are in the line above; the pack holds them.
  if (m.continuous_run_on) volume_line(f, "  of which into the snowpack:        ", m.precip_to_snowpack_volume);
  volume_line(f, "volume of interception:              ", m.intercepted_volume_event);
  // The snow the canopies sublimate leaves the event's waters: the balance below counts it.
  if (m.snow_canopy_intercept)
    volume_line(f, "volume of canopy sublimation:        ", m.canopy_sublimation_event);
  // The subsurface stores are shown at both ends of the event, so their change can be set against
  // the infiltration, evaporation and base flow listed with them.
  if (m.sacramento_flag) {
    volume_line(f, "volume of base flow from Sacramento:   ", m.sac_baseflow_volume);
    volume_line(f, "volume of subsurface at event start:   ", m.subsurface_volume_event_start);
    volume_line(f, "volume of subsurface at event end:     ", m.subsurface_volume_event_end);
    volume_line(f, "volume of et removed water:            ", m.evap_volume_event);
    volume_line(f, "volume of infil water SAC recieves:    ", m.sac_infil_volume);
  }
  // The term the balance takes: the Sacramento stores' and the Richards columns' evaporation leave
  // the soil, and their lines of their own show it.
  volume_line(f, "volume of direct evaporation:        ",
              m.sacramento_flag || !m.infiltration->evaporates_from_surface ? m.direct_evap_volume_event : m.evap_volume_event);
  volume_line(f, "volume of infiltrated water:         ", m.infiltrated_volume);
  volume_line(f, "volume of water exfiltrated:         ", m.exfiltrated_volume);
  volume_line(f, "volume of discharge:                 ", m.event_discharge_volume);
  if (m.soil_moisture_accounting_on)
    volume_line(f, "volume of groundwater recharge:      ", m.recharge_volume);
  // The lake exchange and the point source lines are inside this group too, so a run without a
  // routed network shows none of them.
  if (chan) {
    // The state keeps running totals and their values at the start of the event; the difference is
    // the event's share. A total of 500 m3 that stood at 320 m3 gives 180 m3.
    volume_line(f, "net volume of lateral inflow:        ",
                m.chan_lat_net_total - m.chan_lat_net_start);
    volume_line(f, "lateral flow into channel            ",
                m.chan_lat_in_volume - m.chan_lat_in_start);
    // Subtracted the other way round from the two lines above, since this total falls as water
    // leaves the channels. Going from -50 to -80 m3 it gives -50 - (-80) = 30, a positive outflow.
    volume_line(f, "lateral flow out of channel          ",
                m.chan_lat_out_start - m.chan_lat_out_volume);
    // Sacramento runs are left out because their base flow has its own line further up.
    if (m.stream_loss_on && !m.sacramento_flag) {
      volume_line(f, "volume of gw to chan:                ", m.gw_to_chan_volume);
      volume_line(f, "volume of water from chan to gw:     ", m.chan_to_gw_volume);
    }
    if (m.lakes_on) {
      volume_line(f, "volume precip to lake:               ", m.lakes.precip_to_lake_volume);
      volume_line(f, "volume overland to lake:             ", m.overland.ov_to_lake_volume);
      volume_line(f, "volume overland from lake:           ", m.overland.ov_from_lake_volume);
      if (m.lake_gw_exchange_on) {
        volume_line(f, "volume of gw to lakes:               ", m.gw_to_lake_volume);
        volume_line(f, "volume of water from lakes to gw:    ", m.lake_to_gw_volume);
      }
    }
    volume_line(f, "volume of stream point sources:      ", m.stream_point_source_event);
    volume_line(f, "volume of stream point sinks:        ", m.stream_point_sink_event);
    volume_line(f, "volume of lake point sources:        ", m.lake_point_source_event);
    volume_line(f, "volume of lake point sinks:          ", m.lake_point_sink_event);
    volume_line(f, "volume of lake evaporation:          ", m.overland.lake_evap_volume_event);
  }
  // Where the infiltration method does not evaporate from the surface, the direct evaporation line
  // above leaves out the soil's part. This line then gives the total for the event.
  if (m.continuous_run_on && !m.infiltration->evaporates_from_surface)
    volume_line(f, "volume of total evaporation:         ", m.evap_volume_event);
  volume_line(f, "volume from overland point sources:  ", m.overland.ov_point_source_volume);
  write_boundary_volumes(m, f);
  if (m.ov_BMP) {
    std::fputc('\n', f);
    volume_line(f, "Volume of precip to the BMPs:        ", m.overland.bmp_precip_volume);
    volume_line(f, "Volume to BMPs from overland:        ", m.overland.bmp_from_ov_volume);
    volume_line(f, "Volume from BMPs to overland:        ", m.overland.bmp_to_ov_volume);
    volume_line(f, "Volume from BMPs to groundwater:     ", m.overland.bmp_to_gw_volume);
  }
  write_pipe_volumes(m, f);
  std::fputc('\n', f);
  // From here on the table gives the stores at the end, under the same switches as their opening
  // lines, so each opening figure has its counterpart.
  if (m.lakes_on) volume_line(f, "volume remaining in lakes            ", m.lake_volume_final);
  volume_line(f, "volume remaining on surface:         ", m.surface_volume_final);
  if (chan) volume_line(f, "final volume in channels (cu. m):    ", m.chan_volume_final);
  if (m.storm_sewer_flag) volume_line(f, "volume remaining in drains:          ", m.superlink_volume);
  volume_line(f, "final volume of snow (cu. m):        ", m.snow_volume_final, true);
  volume_line(f, "final volume of melt water (cu. m):  ", m.melt_volume_final, true);
}

// Prints the event's error with the masses behind it. The figures are ready in the state; nothing
// is recomputed here.
void write_event_balance(const model_state& m, std::FILE* f) {
  // A fraction, not a percentage: 0.0125 prints as 1.250000 percent.
  const double error = m.event_balance_error;
  if (m.snow_volume_final > 0.0)
    put_line(f, "********WARNING - YOU HAVE SNOW ACCUMULATION !!!!!!!!!!!!!!!!");
  std::fprintf(f, "mass conservation error:                         %9.6lf percent\n",
               error * 100.0);
  // Loss is positive and gain is negative. An error of exactly zero falls under the second
  // wording.
  put_line(f, error < 0.0 ? "Note: negative mass conservation error indicates mass was gained."
                          : "Note: positive mass conservation error indicates mass was lost.");
  std::fprintf(f, "Mass input + original mass:           %9.6lf m3\n", m.event_input_volume);
  std::fprintf(f, "Mass output + final mass:             %9.6lf m3\n", m.event_output_volume);
  std::fprintf(f, "mass cleanup error from overland:     %9.6lf m3\n\n",
               m.overland.ov_cleanup_volume_event);
  // The closing counterpart of the initial water content in the run figures. It too is stored as a
  // fraction and shown as a percentage, so 0.25 reads 25.00.
  if (m.continuous_run_on)
    std::fprintf(f, "final basin-averaged soil water content: %5.2lf percent\n",
                 m.final_soil_water * 100.0);
  // Written as a negated comparison so that a NaN input also brings up the note; a plain "not
  // above" test would let it pass in silence.
  if (!(m.event_input_volume > 1e-16)) put_line(f, "Note: no rainfall was input.");
}

// The event's exchange between the aquifer and the surface, soil, channels and lakes. Without
// groundwater it comes down to the blank line at the end, which still parts the sections around
// it.
void write_groundwater_block(const model_state& m, std::FILE* f) {
  if (m.gw_simulation_on) {
    std::fputs("\n \n GROUNDWATER CALCULATION SUMMARIES FOR EVENT \n \n", f);
    std::fprintf(f, "volume of water directly to surface from groundwater (cu. m): %9.1lf\n",
                 m.exfiltrated_volume);
    std::fprintf(f, "beginning vol of water exfiltrated this event (cu. m):        %9.1lf\n",
                 m.exfiltrated_volume_start);
    std::fprintf(f, "total vol of water exfiltrated this run (cu. m):              %9.1lf\n",
                 m.exfiltrated_volume_total);
    std::fprintf(f, "vol from gw to unsat this event, w/o recharge (cu. m):        %9.1lf\n",
                 m.gw_to_unsat_event_volume);
    std::fprintf(f, "vol groundwater recharge (cu. m):                             %9.1lf\n",
                 m.recharge_volume);
    // The channel lines need a routed network, and the lake lines are nested inside them, as in
    // the event volume table.
    if (m.channel_routing->routes_network) {
      std::fprintf(f, "vol from gw to chan  this event (cu. m):                      %9.1lf\n",
                   m.gw_to_chan_volume);
      std::fprintf(f, "vol from chan to gw  this event (cu. m):                      %9.1lf\n",
                   m.chan_to_gw_volume);
      if (m.lakes_on) {
        std::fprintf(f, "vol from gw to lakes this event (cu. m):                      %9.1lf\n",
                     m.gw_to_lake_volume);
        std::fprintf(f, "vol from lakes to gw this event (cu. m):                      %9.1lf\n",
                     m.lake_to_gw_volume);
      }
    }
    if (m.storm_sewer_flag)
      std::fprintf(f, "vol gw to tile dtrains (cu. m):                               %9.1lf\n",
                   m.gw_to_tile_volume);
    if (!m.xybdy_inputs.gwpts.empty() || !m.xybdy_inputs.gwInterpPts.empty()) {
      std::fprintf(f, "vol gain for gw from XY boundaries:                           %9.1lf\n",
                   m.xy_gw_gain);
      std::fprintf(f, "vol loss for gw from XY boundaries:                           %9.1lf\n",
                   m.xy_gw_loss);
    }
  }
  // Outside the test, so that the blank line is there with or without groundwater.
  std::fputc('\n', f);
}

// The warnings of the whole run (its cards, gauges and storms), which every event's section repeats;
// true when there is one.
bool write_run_wide_warnings(const model_state& m, std::FILE* f) {
  // A misspelled card leaves its method at the default without a word in the results otherwise.
  for (const std::string& word : m.unknown_cards)
    std::fprintf(f, "-Unknown card %.200s in the project file was ignored (a misspelled card leaves its method at the "
                    "default).\n",
                 word.c_str());
  for (const std::string& card : m.unknown_channel_cards)
    std::fprintf(f, "-Unknown card %.800s was ignored (a misspelled card leaves its value at the default).\n",
                 card.c_str());
  // The stored text is the whole message; only the dash, the full stop and the line end are added.
  // The precision in these formats limits how much of a long text is shown.
  for (const std::string& extra : m.cards_with_extra_values) std::fprintf(f, "-%.400s.\n", extra.c_str());
  for (const std::string& gauge : m.gauges_far_off_grid)
    std::fprintf(f, "-The rain %.300s lies more than three grid widths outside the grid; are its coordinates in "
                    "the grid's system?\n",
                 gauge.c_str());
  // The stored text is the middle of the sentence: it has to read on from "The rain" and lead into
  // "follow it".
  for (const std::string& event : m.precip_counts_short)
    std::fprintf(f, "-The rain %.700s follow it; the records beyond the count were passed over.\n", event.c_str());
  for (const std::string& storm : m.storms_beyond_weather)
    std::fprintf(f, "-The rain %.1300s: the run ends with the weather, and that rain is not simulated.\n",
                 storm.c_str());
  for (const std::string& storm : m.storm_warnings) std::fprintf(f, "-%s\n", storm.c_str());
  // Kept in a local because it is used twice, for the lines below and for the returned verdict,
  // which therefore judge the same list.
  const std::vector<console_warning_tally> console_warnings = console_warnings_given();
  for (const console_warning_tally& t : console_warnings)
    std::fprintf(f, "-%s: %lld warning(s) on the console, the first: %.1500s\n", t.kind.c_str(), t.count,
                 t.first.c_str());
  if (!m.stopped_by_signal.empty())
    std::fprintf(f, "-%s; the outputs end with that step.\n", m.stopped_by_signal.c_str());
  // Zero means that no well was limited, as cells count from 1.
  const size_t well = size_t(m.gw_limited_well_cell);
  // Both lists are checked before indexing, as the message needs the row and the column of the
  // cell.
  if (well > 0 && well < m.cell_row.size() && well < m.cell_col.size()) {
    // The dash is written separately because the rest of the line comes from a format chosen at
    // run time according to whether wells are on. That format must take the row and the column, in
    // that order.
    std::fputc('-', f);
    std::fprintf(f, gw_limited_draw_text(m.wells_on != 0), m.cell_row[well], m.cell_col[well]);
  }
  // Has to name every source of a line above. A new kind of warning that is missing here would be
  // printed and then followed by "No Warnings."
  return well > 0 || !(m.unknown_cards.empty() && m.cards_with_extra_values.empty() && m.unknown_channel_cards.empty() &&
           m.gauges_far_off_grid.empty() && m.precip_counts_short.empty() && m.storms_beyond_weather.empty() &&
           m.storm_warnings.empty() && m.stopped_by_signal.empty() && console_warnings.empty());
}

// Gathers the event's own warnings and the run-wide ones. The basin balance is handed in so that
// the warning quotes the very figures already listed in the section.
void write_warnings(const model_state& m, const window_balance& basin, std::FILE* f) {
  put_line(f, "THE FOLLOWING WARNINGS ARE GIVEN:");
  const double error_pct = m.event_balance_error * 100.0;
  // Judged by size, so gained water counts like lost water: 1.2 and -1.2 percent are both high,
  // while exactly 1 percent is not.
  const bool high_error = std::fabs(error_pct) > 1.0;
  if (high_error) {
    put_line(f, " !!!!!!!!!!!!!!!!!!!!!!!!!!!!!WARNING!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!");
    put_line(f, " Mass conservation error is larger than typical values (<1 percent).");
    put_line(f, " This indicates a problem with your data set, or that you are using the model");
    put_line(f, " to simulate an extreme event which violates one or more assumptions made");
    put_line(f, " in the development of PLUVO.  You should first check for errors in the");
    put_line(f, " channel inputs, including cross-sectional data.  A decrease in the model");
    put_line(f, " time step may also help alleviate this problem.");
    std::fputc('\n', f);
    // Repeated on the console, where it is seen while the run goes on, with a pointer to the file
    // for the detail.
    std::printf(" !!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!WARNING!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n");
    std::printf(" Mass conservation error is high for this event! %10.6lf percent. \n", error_pct);
    std::printf("Check the Summary File (*.sum) for more detail. \n \n");
  }
  if (m.xsec_table_exceeded) {
    put_line(f, "-Depths exceeded the range of look-up table X-section data.");
    put_line(f, " This is usually a source of error, particularly near hydrograph peaks.");
  }
  // Called on a line of its own because it writes as well as answers. Inside the condition below,
  // an earlier false term would skip the call and its warnings would be lost.
  const bool run_wide = write_run_wide_warnings(m, f);
  // Written as it stands: the note has to bring its own line ends, and an empty one leaves no
  // trace.
  std::fputs(m.event_end_note.c_str(), f);
  // A store or an exchange the books miss shows here at its size, whatever the percent above says.
  if (basin.off())
    std::fprintf(f, "-The whole-system balance of this event does not close: %.2lf m3, %.6lf percent of the %.2lf m3 "
                    "that moved.\n",
                 basin.error, basin.percent(), basin.moved);
  // More than 5 percent of the rain that reached the surface is still there: with 1000 m3 of rain
  // the limit is 50 m3. It prints no line of its own and only holds back "No Warnings." Without
  // rain, any water left is enough.
  const bool water_left = m.surface_volume_final > 0.05 * m.rain_to_overland_volume;
  if (!high_error && !m.xsec_table_exceeded && !water_left && !basin.off() && !run_wide && m.event_end_note.empty())
    put_line(f, "No Warnings.");
}

// Lists what was switched on in the run. The state's switches are read as the event closes, and
// the text is repeated in the section of every event.
void write_inputs_and_processes(const model_state& m, std::FILE* f) {
  std::fputs("\n THE FOLLOWING INPUTS WERE READ:\n", f);
  if (m.grass_input_maps_on) put_line(f, "Floating point GRASS maps were read.");
  if (m.in_hyd_location_flag) put_line(f, "Locations where discharge hydrographs are to be written.");
  if (m.in_gwflux_location_flag) put_line(f, "Point stream/groundwater fluxes were written.");
  if (m.in_celldepdis_location_flag) put_line(f, "cell depth, discharge were written.");

  std::fputs("\n THE FOLLOWING PROCESSES WERE SIMULATED:\n", f);
  // The rows for the channel routing and the infiltration take their text from the method itself.
  // Their switch is the test for a null text, so a method without a line is skipped and no null
  // pointer reaches put_line.
  const struct {
    int on;
    const char* text;
  } processes[] = {
      {m.channel_routing->summary_line != nullptr, m.channel_routing->summary_line},
      {m.chan_backwater_on, "This was a channel initialzation run using thep backwater method."},
      {m.chan_apfa_on, "APFA cross sections were simulated."},
      {m.chan_trap_preiss_on, "Trapezoidal cross-sections with Preissmann slots were simulated."},
      {m.chan_table_preiss_on, "Look-up table cross-sections with Preissmann slots were simulated."},
      {m.chan_table_on, "Look-up table data were read."},
      {m.interception_coeff_flag, "Interception losses."},
      {m.roughness_map_on, "Distributed overland roughness."},
      {m.manning_n_flag, "Uniform overland roughness."},
      {m.moisture_map_on, "Distributed initial soil moisture."},
      {m.uniform_moisture_on, "Uniform initial soil moisture."},
      {m.lakes_on, "Lakes were simulated."},
      {m.reten_depth_flag, "Spatially varied retention."},
      {m.unif_retention_flag, "Uniform retention depth."},
      {m.infiltration->summary_line != nullptr, m.infiltration->summary_line},
      {m.soil_erosion_flag, "Overland soil erosion."},
      {m.chan_sed_transport_on, "Sediment transport in channels using Yang's eqn. for sand."},
      {m.sacramento_flag, "Base flow using the Sacramento Soil Moisture Accounting Model."},
  };
  for (const auto& p : processes)
    if (p.on) put_line(f, p.text);
}

void write_output_lists(const model_state& m, std::FILE* f) {
  std::fprintf(f, "\n THE FOLLOWING OUTPUT MAPS WERE WRITTEN EVERY %d TIMESTEP(S):\n",
               m.map_write_steps);
  // Under a MAP_TYPE without a map form (3) no map is written, and none is claimed.
  const bool map_form = map_form_chosen(m);
  // The switches are worked out once here and used twice, to see whether any map was written and
  // to list them. The sediment rows test the pointer before its members, as it may be null. The
  // channel depth and channel sediment rows do not ask for a map form.
  const struct {
    int on;
    const char* text;
  } maps[] = {
      {map_form && m.depth_flag, "     overland flow depth."},
      {map_form && m.discharge_flag, "     discharge."},
      {channel_discharge_mapped(m), "     discharge in channels."},
      {map_form && m.dis_rain_flag, "     distributed rainfall rate."},
      {map_form && m.inf_depth_flag, "     distributed infiltration depth."},
      {map_form && infiltration_rate_mapped(m), "     distributed infiltration rate."},
      {map_form && m.surf_moist_flag, "     distributed surface moisture."},
      {map_form && m.gw_recharge_cum_flag, "     groundwater recharge cumulative."},
      {map_form && m.gw_recharge_inc_flag, "     groundwater recharge incremental."},
      {m.chan_depth_flag && m.channel_routing->routes_network, "     channel depth."},
      {channel_discharge_mapped(m), "     channel discharge."},
      {map_form && (m.ov_sed && m.ov_sed->net_sed_volume_on), "     net volume of erosion/deposition."},
      {map_form && (m.ov_sed && m.ov_sed->vol_sed_susp_on), "     suspended sediment volume."},
      {map_form && (m.ov_sed && m.ov_sed->max_sed_flux_on), "     sediment flux."},
      {m.chan_sed_flux_flag && m.chan_sed_transport_on, "      channel sediment flux."},
  };
  // The map form is named only where some map was asked for: the form is set without a MAP_TYPE
  // card, and the summary does not claim maps that were never written.
  bool any_map = false;
  for (const auto& p : maps) any_map = any_map || p.on;
  if (any_map && m.map_type_zero_on) put_line(f, "Floating point GRASS output maps were written.");
  // Called whether or not a map is listed; what it adds is left to the infiltration method.
  write_output_maps_note(*m.infiltration, m, f);
  if (any_map && m.map_output_on) put_line(f, "ASCII VOK maps of:");
  if (any_map && m.map_output_type2) put_line(f, "BINARY VOK maps of:");
  // The list follows the form headings, so each heading ending in a colon reads on into it.
  for (const auto& p : maps)
    if (p.on) put_line(f, p.text);

  std::fprintf(f, "\n THE FOLLOWING ASCII OUTPUT FILES WERE WRITTEN TO EVERY %d TIMESTEP(S):\n",
               m.hyd_write_steps);
  // Listed without a condition, unlike the files in the table below it.
  put_line(f, "     hydrograph at the catchment outlet.");
  const struct {
    int on;
    const char* text;
  } files[] = {
      {m.in_hyd_location_flag, "     hydrographs at selected locations."},
      {m.soil_erosion_flag, "     sediment outflow at the catchment outlet."},
      {m.ov_sed && m.ov_sed->sed_hydro_locations_on, "     sediment hydrographs at selected locations."},
      {m.storm_sewer_flag && m.superlink_junc_flow_flag, "Flows to/from selected superjunctions."},
      {m.storm_sewer_flag && m.superlink_node_flow_flag, "Flows to/from selected superlink nodes."},
      {m.in_gwflux_location_flag, "Stream/groundwater exchange fluxes."},
  };
  for (const auto& p : files)
    if (p.on) put_line(f, p.text);
}

}  // namespace

// Stands in for the event warnings when a long-term run closed no event: write_run_summary calls
// it then, so that the run-wide warnings are not lost. With none to give it says so.
void write_run_warnings(const model_state& m, std::FILE* f) {
  put_line(f, "THE FOLLOWING WARNINGS ARE GIVEN:");
  if (!write_run_wide_warnings(m, f)) put_line(f, "No Warnings.");
  std::fputc('\n', f);
}

// Writes the section of one event, from its heading to the lists of outputs. The order of the
// calls is the order of the text in the file.
void write_summary_file(model_state& m, const span_openings& opened) {
  char name[40];
  // Six characters of text, at most eleven for a 32-bit number and the terminator come to 18, well
  // within the 40; snprintf would cut a longer text, not overrun the buffer.
  std::snprintf(name, sizeof name, "event %d", int(storm_file_number(m, m.event_number)));
  // Done before the file is checked, so the event's balance window is closed even in a run without
  // a summary. Moving it below the return would leave that window open in such runs.
  const window_balance basin = close_basin_window(m, name);
  if (!m.summary_fp.is_open()) return;
  std::FILE* f = m.summary_fp.stream;
  write_separator(m, f);
  write_heading(m, f);
  write_rain_and_run_figures(m, f);
  write_event_volumes(m, f);
  put_line(f, "Whole-system balance of the event, all stores against what entered and left the basin (m3):");
  write_basin_lines(f, basin);
  std::fputc('\n', f);
  write_event_balance(m, f);
  // The infiltration method adds its own lines here, after the event's balance and before the
  // groundwater figures.
  write_event_summary_block(*m.infiltration, m, f);
  write_groundwater_block(m, f);
  write_event_transport_blocks(m, f, opened);
  // Comes after the blocks with the figures and takes the same balance that was printed above, so
  // table and warning cannot disagree.
  write_warnings(m, basin, f);
  write_inputs_and_processes(m, f);
  write_output_lists(m, f);
}

}  // namespace pluvo
