// The whole-run part of the summary file: groundwater, Sacramento, simulation totals and the
// global mass balance, with the lake, drain and dike reports.
#include <cmath>
#include <cstdio>
#include <string>

#include "common/process.hpp"
#include "output/basin_water.hpp"
#include "output/dry_spells.hpp"
#include "output/end_event.hpp"
#include "output/map_outputs.hpp"
#include "output/output_phases.hpp"
#include "output/report_lines.hpp"
#include "output/run_summary.hpp"
#include "output/summary_file.hpp"
#include "output/series_files.hpp"
#include "output/transport_summary.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// The water between the soil and the aquifer now (m3): what left the columns' bottoms and the
// aquifer has yet to take, less what the streams and lakes exchanged that it has yet to give or
// take (in both stores until then). A store of its own line in the run's totals.
double aquifer_waiting_volume(const model_state& m) {
  const basin_terms t = basin_terms_at(m, basin_moment::now);
  // The result can be negative: when the exchange still unbooked is larger than the water below
  // the columns, the store is a debt. With 120 m3 below and 20 m3 unbooked, 100 m3 is waiting.
  return t.below - t.unbooked;
}

void total_line(std::FILE* f, const char* label, double value) {
  std::fputs(label, f);
  std::fprintf(f, "%14.2lf\n", value);
}

// Initial-store lines carry a blank after the value.
void initial_line(std::FILE* f, const char* label, double value) {
  std::fputs(label, f);
  std::fprintf(f, "%14.2lf \n", value);
}

// Both tile paths added together. The groundwater block, the drain lines and the drain balance
// take the sum from here, so the three agree.
double tile_total(const model_state& m) { return m.gw_to_drain_tile_total + m.gw_to_tile_total; }

// Prints figures already in the state and computes only the tile sum. Without a groundwater
// simulation it writes nothing, not even the heading. The event section has a function of the same
// name; both sit in unnamed namespaces, so they do not clash.
void write_groundwater_block(const model_state& m, std::FILE* f) {
  if (!m.gw_simulation_on) return;
  std::fputs("\n \nGROUNDWATER CALCULATIONS \n\n", f);
  // The order of the rows is the order of the lines in the file. The labels are padded to a common
  // width by hand, so a new row needs the same width.
  const struct {
    const char* label;
    double value;
  } lines[] = {
      {"GW volume start =                ", m.gw_volume_initial},
      {"GW volume end =                  ", m.gw_volume_final},
      {"Sat/unsat. volume (into gw) =    ", m.gw_input_total},
      {"Exfiltration back on overland =  ", m.exfiltrated_volume_total},
      {"Recharge to groundwater =        ", m.gw_recharge_total},
      {"Total inputs to groundwater=     ", m.gw_net_source_total},
      {"Flux across head boundaries=     ", m.gw_head_bound_flux},
      {"Leakage to deep aquifer+         ", m.gw_deep_leakage},
      {"Pumping                          ", m.gw_pumping_total},
      {"To tile drains                   ", tile_total(m)},
      {"Gain from XY boundaries          ", m.xy_gw_gain},
      {"Loss to XY boundaries            ", m.xy_gw_loss},
  };
  for (const auto& l : lines) initial_line(f, l.label, l.value);
  std::fprintf(f, "Mass Balance error =             %14.2lf %%  \n", m.gw_error_pct);
  // The count and the residual are shown only when some solve ended at its pass limit; a run whose
  // sweeps all converged has no such line.
  if (m.gw_sweeps_unconverged > 0)
    std::fprintf(f, "Line sweeps stopped unconverged at their pass limit in %d solves; largest head change of a "
                    "last pass %.6e m \n",
                 m.gw_sweeps_unconverged, m.gw_sweep_residual);
  std::fputc('\n', f);
  // This note is printed for every groundwater run, with or without head boundaries, which is why
  // its text starts with a condition.
  put_line(f, "If you have any head boundaries ");
  put_line(f, "Mass balance errors are likely due to the estimation of fluxes across these boundaries, ");
  std::fputs("Which cannot be calculated exactly \n \n", f);
  put_line(f, "Sat/unsaturated volume is the amount of water passed from the unsaturated zone to the "
         "saturated zone ");
  put_line(f, "to maintain mass balance between the two domains and account for any changes to the "
         "soil moisture in the unsaturated zone ");
}

// Copies the closing stores into the fields that write_final_totals prints. They come from one
// basin_terms value, so they belong to the same moment. Without lakes the lake field keeps what it
// held, and no run line prints it then.
void sum_final_stores(model_state& m) {
  const basin_terms now = basin_terms_at(m, basin_moment::now);
  if (m.lakes_on) m.lake_volume_final = now.lakes;
  m.snow_volume_final = now.snow;
  m.melt_volume_final = now.melt;
}

// Writes the Sacramento zones as depths in mm with their filling, then the run's depths, then the
// same depths as volumes. The caller checks that the run uses Sacramento; there is no test in
// here.
void write_sacramento_block(const model_state& m, std::FILE* f) {
  // The parameter list holds the starting contents as well as the capacities, both reached by the
  // sac_ indices. The contents at the end come from the separate saved list below.
  const auto& p = m.sac_params;
  const auto& s = m.sac_saved_contents;  // uztwc, uzfwc, lztwc, lzfpc, lzfsc
  const double initial_mm = m.sac_books.initial_mm, final_mm = m.sac_books.final_mm;
  // Filling of a zone in percent: 30 mm in a zone of 120 mm gives 25. A zone with no capacity
  // shows 0, which avoids a division by zero.
  auto share = [](double content, double capacity) {
    return capacity > 0.0 ? content / capacity * 100.0 : 0.0;
  };
  std::fputs("\n\nSimulation summary for the Sacramento Soil Moisture Accounting Model\n", f);
  put_line(f, "as incorporated in the PLUVO Catchment Simulator");
  std::fputs("(PLUVO) Model.  Internal SAC-SMA mass conservation check.\n\n", f);
  // Each row carries its own format, label included. The format must take exactly two doubles, the
  // content and its percentage, because both loops below pass those two.
  const struct zone {
    const char* format;
    double initial, final, capacity;
  } zones[] = {
      {"uztwc:  %10.3lf mm, %8.2lf%%\n", s[0], p[sac_uztwc], p[sac_uztwm]},
      {"uzfwc:  %10.3lf mm, %8.2lf%%\n", s[1], p[sac_uzfwc], p[sac_uzfwm]},
      {"lztwc:  %10.3lf mm, %8.2lf%%\n", s[2], p[sac_lztwc], p[sac_lztwm]},
      {"lzfpc:  %10.3lf mm, %8.2lf%%\n", s[3], p[sac_lzfpc], p[sac_lzfpm]},
      {"lzfsc:  %10.3lf mm, %8.2lf%%\n", s[4], p[sac_lzfsc], p[sac_lzfsm]},
  };
  put_line(f, "Initial state variable values:");
  for (const zone& z : zones) std::fprintf(f, z.format, z.initial, share(z.initial, z.capacity));
  put_line(f, "Final state variable values:");
  // The final contents are measured against the same capacities as the initial ones, so the two
  // percentages of a zone can be compared directly.
  for (const zone& z : zones) std::fprintf(f, z.format, z.final, share(z.final, z.capacity));
  std::fputs("\n\nMass Balance Information:\n\n", f);
  // Taken from the books, not worked out from the lines printed here. It appears twice, with 3
  // decimals in the table and with 16 after it, so that a very small residual still shows.
  const double residual = m.sac_books.residual_mm;
  std::fprintf(f, "Initial subsurface storage(mm):        %10.3lf\n", initial_mm);
  std::fprintf(f, "Input rainfall (mm):                   %10.3lf\n", m.sac_rain_mm);
  std::fprintf(f, "PET calculated by PLUVO (mm):          %10.3lf\n", m.sac_pet_mm);
  std::fprintf(f, "AET calculated by Sacramento (mm):     %10.3lf\n", m.sac_aet_mm);
  std::fprintf(f, "Subsurface runoff (mm):                %10.3lf\n", m.sac_runoff_mm);
  std::fprintf(f, "Recharge to deep g.w. (mm):            %10.3lf\n", m.sac_deep_recharge_mm);
  std::fprintf(f, "Final volume of subsurface water (mm): %10.3lf\n", final_mm);
  std::fprintf(f, "Residual (neg. means mass created (mm):%10.3lf\n\n", residual);
  std::fprintf(f, "Sacramento simulation total residual water balance: %18.16f mm\n", residual);
  // Turns a depth in mm into m3: 1 mm over 1 m2 is 0.001 m3. For 2,000,000 m2 the factor is 2000,
  // so 12.5 mm of rain is 25000 m3.
  const double a = m.watershed_area / 1000.0;
  std::fputs("\nSacramento storages and fluxes expressed as volumes (m^3):\n", f);
  std::fprintf(f, "Initial volume=   %10.1lf\n", initial_mm * a);
  std::fprintf(f, "Volume of ET=     %10.1lf\n", m.sac_aet_mm * a);
  std::fprintf(f, "Volume of precip= %10.1lf\n", m.sac_rain_mm * a);
  std::fprintf(f, "Volume of outflow=%10.1lf\n", m.sac_runoff_mm * a);
  std::fprintf(f, "Final volume=     %10.1lf\n", final_mm * a);
  // The books keep this residual in m3 themselves, so it is the one volume here that is not
  // multiplied by the factor.
  std::fprintf(f, "Residual=         %10.1lf\n", m.sac_books.residual_m3);
}

// The stores the run began with.
void write_initial_totals(const model_state& m, std::FILE* f) {
  // Decides the wording of the soil line and nothing else: the value comes from the same field
  // either way. The simple soil depth is named only when soil moisture is accounted for without a
  // groundwater simulation.
  const bool simple_soil = m.soil_moisture_accounting_on && !m.gw_simulation_on;
  std::fputs("\n \nSIMULATION TOTALS\n", f);
  put_line(f, "GLOBAL MASS BALANCE CALCULATIONS ");
  put_line(f, "All volumes are in cubic meters ");
  put_line(f, " ");
  initial_line(f, "Initial volume on surface=                      ", m.ov_volume_initial);
  initial_line(f, "Initial volume in channels=                     ", m.chan_volume_initial_run);
  initial_line(f, simple_soil ? "Initial volume in soil over simple soil depth   "
                              : "Initial volume in soils=                        ",
               m.soil_volume_initial_simple);
  initial_line(f, "Initial volume in groundwater=                  ", m.gw_volume_initial);
  if (m.lakes_on)
    initial_line(f, "Initial volume in perennial lakes               ", m.lake_volume_initial_run);
  // The surface's initial line leaves the overland lakes' cells out (its final line holds them).
  if (m.overland_lake_map_flag)
    initial_line(f, "Initial volume in overland lakes=               ", overland_lake_start(m));
  if (m.storm_sewer_flag)
    initial_line(f, "Initial volume in drains=                       ", m.superlink_volume_initial_run);
  // A run that starts under snow (INIT_SWE_DEPTH, or a hotstart's pack and its melt water) holds
  // that water among its starting stores.
  if (m.snow_volume_initial_run != 0.0)
    initial_line(f, "Initial volume of snow and melt water=          ", m.snow_volume_initial_run);
}

// The stores the run ended with.
void write_final_totals(const model_state& m, std::FILE* f) {
  // The same test as in write_initial_totals. Keep the two alike, or the opening and closing soil
  // lines would name different things.
  const bool simple_soil = m.soil_moisture_accounting_on && !m.gw_simulation_on;
  std::fputc('\n', f);
  total_line(f, "Final volume on surface=                        ", m.surface_volume_final);
  if (m.overland_lake_map_flag)
    total_line(f, "Final volume in overland lakes=                 ", m.olake_volume_final);
  total_line(f, "Final volume in channels=                       ", m.chan_volume_final);
  if (m.storm_sewer_flag)
    total_line(f, "Final volume in drains=                         ", m.superlink_volume);
  total_line(f, simple_soil ? "Final volume in soil over simple soil depth     "
                            : "Final volume in soils=                          ",
             m.soil_volume_final);
  total_line(f, "Final volume in groundwater=                    ", m.gw_volume_final);
  // Water on its way between the soil and the aquifer is the basin's, in neither's book yet (a
  // continuation's soils open with what its hotstart carries of it).
  if (m.gw_simulation_on && !m.sacramento_flag)
    total_line(f, "Final volume between soil and aquifer=          ", aquifer_waiting_volume(m));
  // Snow and its melt water have a line each here, while the opening list shows them as one sum.
  // Both fields are filled by sum_final_stores.
  total_line(f, "Final volume of snow=                           ", m.snow_volume_final);
  total_line(f, "Final volume of melt water =                    ", m.melt_volume_final);
  // The same condition under which sum_final_stores sets this field.
  if (m.lakes_on)
    total_line(f, "Final volume in perennial lakes                 ", m.lake_volume_final);
}

// What the weather, the soil and the aquifer moved over the run.
void write_vertical_totals(const model_state& m, std::FILE* f) {
  std::fputc('\n', f);
  total_line(f, "Total amount of precip=                         ", m.rain_volume_total);
  total_line(f, "Total amount of interception=                   ", m.intercepted_volume);
  total_line(f, "Total amount of canopy sublimation=             ", m.canopy_sublimation_total);
  if (m.snow_calibrate == 1)
    total_line(f, "Total rain and melt taken off by calibration=   ", m.snow_calibration_taken);
  total_line(f, "Total amount of infiltration=                   ", m.infil_volume_total);
  total_line(f, "Total amount of evaporation=                    ", m.evap_volume_total);
  total_line(f, "Total direct evaporation=                       ", m.direct_evap_volume_total);
  if (!m.sacramento_flag)
    total_line(f, "Total amount of exfiltration=                   ", m.exfiltrated_volume_total);
  std::fputc('\n', f);
  // A Sacramento run shows its recharge to deep groundwater in place of the exchange between soil
  // and aquifer. Otherwise the recharge and pumping lines need a groundwater simulation, but the
  // downward flux and the flux across the bounds are printed without one too.
  if (!m.sacramento_flag) {
    if (m.gw_simulation_on) {
      total_line(f, "Total recharge inputs to groundwater=           ", m.gw_recharge_total);
      total_line(f, "Total pumping from groundwater=                 ", m.gw_pumping_total);
    }
    total_line(f, "Total downward flux from unsaturated zone=      ", m.unsat_downward_volume);
    total_line(f, "Total flux of gw across bounds=                 ", m.gw_head_bound_flux);
  } else {
    total_line(f, "Total recharge to deep g.w.=                    ", m.gw_deep_leakage);
  }
  total_line(f, "Total overland point sources=                   ", m.overland.ov_point_source_total);
  total_line(f, "Total channel point sources=                    ", m.stream_point_source_total);
  total_line(f, "Total channel point sinks=                      ", m.stream_point_sink_total);
  std::fputc('\n', f);
}

// What the overland boundaries, pumps and BMPs moved.
void write_surface_exchange_totals(const model_state& m, std::FILE* f) {
  // Either kind of overland boundary brings up the head lines, whereas the slope and discharge
  // lines below depend on the first kind or on pumps.
  if (m.ov_boundary || m.ov_boundary2_on) {
    total_line(f, "Volume overland lost to specified head boundary:         ", m.overland.ov_head_bound_loss);
    total_line(f, "Volume overland gained from specified head boundary:     ", m.overland.ov_head_bound_gain);
  }
  if (m.ov_boundary || m.ov_pump_flag) {  // pumps book into the discharge totals
    total_line(f, "Volume overland lost to specified slope boundary:        ", m.overland.ov_slope_bound_loss);
    total_line(f, "Volume overland gained from specified discharge boundary:", m.overland.ov_discharge_bound_gain);
    total_line(f, "Volume overland lost from specified discharge boundary:  ", m.overland.ov_discharge_bound_loss);
    total_line(f, "Volume of overland specified discharge boundary unmet:   ", m.overland.ov_discharge_bound_unmet);
  }
  if (m.ov_BMP) {
    total_line(f, "Volume of precipitation to BMPs:                ", m.overland.bmp_precip_total);
    total_line(f, "Volume from overland to BMPs:                   ", m.overland.bmp_from_ov_total);
    total_line(f, "Volume from BMPS to overland:                   ", m.overland.bmp_to_ov_total);
    total_line(f, "Volume from BMPS to groundwater:                ", m.overland.bmp_to_gw_total);
  }
  std::fputc('\n', f);
}

// What the channels, lakes, drains and XY boundaries moved.
void write_channel_totals(const model_state& m, std::FILE* f) {
  total_line(f, "Total lateral inflow into channels=             ", m.chan_lat_in_volume);
  // Goes through run_discharge_volume so that the choice between channel outlet and overland
  // discharge is made in one place.
  total_line(f, "Total amount of discharge=                      ", run_discharge_volume(m));
  // Flow from river to aquifer needs only stream losses. The reverse flow also needs a water
  // table, so its line is nested.
  if (m.stream_loss_on) {
    total_line(f, "Total flux from river to gw=                    ", m.river_to_gw_total);
    if (m.water_table_flag)
      total_line(f, "Total flux from gw to river=                    ", m.gw_to_river_total);
  }
  if (m.lakes_on) {
    std::fputc('\n', f);
    total_line(f, "Volume precip to lakes=                         ", m.lakes.precip_to_lake_total);
    total_line(f, "Volume of flow into lakes=                      ", m.lakes.lake_inflow_total);
    total_line(f, "Volume of flow from lakes=                      ", m.overland.lake_outflow_volume);
    total_line(f, "Volume of lake evap=                            ", m.overland.lake_evap_volume);
    if (m.lake_gw_exchange_on) {
      total_line(f, "Total flux from lakes to gw=                    ", m.lake_to_gw_total);
      total_line(f, "Total flux from gw to lakes=                    ", m.gw_to_lake_total);
    }
  }
  // One kind of drain is enough to bring up the block. The first three lines add the two kinds: 30
  // m3 into ordinary drains and 70 m3 into the superlink network read as 100 m3. The transfer
  // between the two kinds has a line of its own at the end.
  if (m.storm_sewer_flag || m.storm_drain_flag) {
    std::fputc('\n', f);
    total_line(f, "Volume of overland to subsurface drains         ",
               m.ov_to_drain_total + m.ov_to_superlink_total);
    total_line(f, "Volume of subsurface drains to overland         ",
               m.drain_to_ov_total + m.superlink_to_ov_total);
    total_line(f, "Volume of subsurface drains to channels         ",
               m.drain_to_chan_total + m.superlink_to_chan_total);
    total_line(f, "Volume of groundwater to tile drains            ", tile_total(m));
    total_line(f, "Volume of non superlink drain to superlink      ", m.drain_to_superlink_total);
  }
  // Either list of XY groundwater points being filled means that the boundary is in use. With both
  // empty the lines are left out.
  if (!m.xybdy_inputs.gwpts.empty() || !m.xybdy_inputs.gwInterpPts.empty()) {
    std::fputc('\n', f);
    total_line(f, "Volume groundwater gained from XY boundaries                ", m.xy_gw_gain);
    total_line(f, "Volume groundwater lost to XY boundaries                    ", m.xy_gw_loss);
  }
  std::fputc('\n', f);
}

// The run's whole-system balance beside the overall error, then every window (an event, a dry
// spell, the run) whose whole-system balance did not close.
void write_run_basin_balance(const model_state& m, std::FILE* f) {
  // The run's balance is worked out here, at the time of writing, while the unclosed windows were
  // collected in the state beforehand.
  const window_balance run = run_basin_balance(m);
  put_line(f, "Whole-system balance of the run, all stores against what entered and left the basin (m3):");
  write_basin_lines(f, run);
  put_line(f, " ");
  // Each stored text completes the sentence begun in the format. The precision caps it at 500
  // characters, so a long text is cut and the line still ends properly.
  for (const std::string& window : m.unclosed_windows)
    std::fprintf(f, "WARNING:  The whole-system balance of %.500s. \n", window.c_str());
  // The run's own warning comes after those of its windows. The temporary string lives until the
  // call has finished, so its c_str() may be passed directly.
  if (run.off()) std::fprintf(f, "WARNING:  The whole-system balance of %.500s. \n", unclosed_text("the run", run).c_str());
  // The closing blank line belongs to the warnings: it is written when at least one was printed.
  if (run.off() || !m.unclosed_windows.empty()) put_line(f, " ");
}

// Relies on compute_global_balance having set the surface and overall percentages. The
// whole-system balance stands between the overall figure and its warning, so a reader sees the
// stores before the verdict.
void write_balances(const model_state& m, std::FILE* f) {
  std::fprintf(f, "Mass balance error of surface components =              %10.6lf percent\n\n",
               m.surface_error_pct);
  // The Sacramento branch adds a note on why its figure will not be zero, so a small error there
  // is not taken for a broken run.
  if (m.sacramento_flag) {
    std::fprintf(f, "Overall mass balance error =                    %10.6lf percent\n \n",
                 m.overall_error_pct);
    put_line(f, "*overall mass balance error will not be zero when using the Sacramento");
    put_line(f, "model because of errors associated with interpolating hourly outflows to");
    put_line(f, "the channel routing time step, which is generally much less than one");
    put_line(f, "hour.  However, this error should be less than one percent, except for");
    put_line(f, "simulations of very short events (only a few hours long).");
    put_line(f, " ");
  } else {
    std::fprintf(f, "Overall mass balance error =                        %14.6lf percent\n \n",
                 m.overall_error_pct);
  }
  write_run_basin_balance(m, f);
  if (m.overall_error_pct > 1.0) {
    std::fputs("WARNING:  Overall Mass balance ERROR is greater than 1 percent, CHECK YOUR MODEL! "
               "\n \n", f);
    std::printf("WARNING: Overall Mass Balance ERROR is high! %10.6lf percent \n",
                m.overall_error_pct);
    std::printf("Check the Summary File (*.sum) for more detail. \n \n");
  }
  if (m.soil_moisture_accounting_on)
    std::fprintf(f, "Simple soil moisture mass balance =             %19.6lf percent \n\n",
                 m.simple_soil_error_pct);
}

// Takes the state as writable because the lake, overland lake and drain errors are kept in it as
// well as printed.
void write_store_balances(model_state& m, std::FILE* f) {
  if (m.overland_lake_map_flag) {
    total_line(f, "Volume of flow into overland lakes:             ", m.overland.olake_added_volume);
    total_line(f, "Volume of flow from overland lakes:             ", m.overland.olake_drained_volume);
    total_line(f, "Volume of evaporation from lakes:               ", m.overland.lake_evap_volume);
    m.olake_error_volume =
        m.overland.olake_volume_initial + m.overland.olake_added_volume - m.olake_volume_final - m.overland.olake_drained_volume;
    std::fprintf(f, "Overland lake mass bal error m^3:               %14.2lf\n\n",
                 m.olake_error_volume);
  }
  if (m.lakes_on) {
    // What came in less what went out and what was gained in store. With 500 in, 300 out, 60
    // evaporated and a lake that rose from 1000 to 1100 m3, the error is 500 - 300 - 1100 + 1000 -
    // 60 = 40 m3.
    m.lake_error_volume = m.lakes.lake_inflow_total - m.overland.lake_outflow_volume - m.lake_volume_final +
                          m.lake_volume_initial_run - m.overland.lake_evap_volume;
    std::fprintf(f, "Perennial lake mass bal error m^3=              %14.2lf\n\n",
                 m.lake_error_volume);
  }
  if (m.storm_sewer_flag || m.storm_drain_flag) {
    // Treats both kinds of drain as one store: the opening volume plus inflows, less outflows and
    // the closing volume. Water passing from ordinary drains to the superlink stays inside that
    // store, so it has no term here.
    m.drain_error_volume = m.superlink_volume_initial_run + tile_total(m) + m.ov_to_drain_total + m.ov_to_superlink_total -
                           m.drain_to_ov_total - m.superlink_to_ov_total - m.drain_to_chan_total -
                           m.superlink_to_chan_total - m.superlink_volume;
    // The error is stored for either kind of drain, but the line is written only with storm
    // sewers.
    if (m.storm_sewer_flag)
      std::fprintf(f, "Subsurface drain mass bal error m^3=            %14.2lf\n\n",
                   m.drain_error_volume);
  }
  if (m.dike_map_flag && m.lowspot_file_flag) {
    put_line(f, "You specifed overland dikes and lowspots ");
    put_line(f, "The following cells experienced flow from over the embankment ");
    put_line(f, "If no cells are listed then there was no flow overtopping the dike ");
    put_line(f, "Check the 'maskmap' to see the location of these cells ");
    // Cells count from 1. The second bound keeps the loop inside the flag list, so a list that is
    // empty or shorter than the grid ends it early instead of being read past its end.
    for (int i = 1; i <= m.cell_count && size_t(i) < m.low_spot_flow_cell.size(); ++i)
      if (m.low_spot_flow_cell[size_t(i)] == 1) std::fprintf(f, "Dike Overtopped in cell:  %d \n", i);
    std::fputc('\n', f);
  }
}

}  // namespace

// Picks one of two totals and never adds them, since a routed network has its own outlet volume.
// It follows the routing pointer without a check, so the channel routing must be set first.
double run_discharge_volume(const model_state& m) {
  return m.channel_routing->routes_network ? m.outlet_volume_total : m.overland.total_discharge_volume;
}

void compute_global_balance(model_state& m) {
  // The whole watershed: the surface, the channels and every store (see basin_water_at_end).
  const double initial = basin_stored_at_start(m);
  // Holds the closing stores together with what entered and left; its inflow also goes into the
  // divisor below.
  const basin_water end = basin_water_at_end(m);
  // The error is a share of all the water the run had to account for. With 1000 m3 at the start,
  // 4000 m3 in and a residual of 25 m3, it is 25 / 5000 x 100 = 0.5 percent. Where that sum is not
  // positive, balance_percent gives 0.
  m.overall_error_pct = balance_percent(basin_residual(initial, end), initial + end.in);
  m.surface_error_pct = run_surface_error_pct(m);
}

// Closes the run's last dry spell and fixes the final stores. It belongs before write_run_summary,
// which prints the stores set here. Runs that are not long-term take the dry spell steps whatever
// the books say.
void sum_run_figures(model_state& m) {
  // A long-term run that stopped as its last event closed has no dry spell after it.
  const bool spell = !m.continuous_run_on || m.dry_spell_books != 0;
  if (spell) write_dry_spell_heading(m, true);
  // Called whether or not there is a spell, unlike the heading and the closing step around it. The
  // flag was read before this call, so both tests use the same answer even if the books change
  // here.
  close_dry_spell_books(m, true);
  // The stores are taken after the books are closed and before the spell's closing step.
  sum_final_stores(m);
  if (spell) close_dry_spell_at_run_end(m);
}

// The percentages are computed before the file is looked at, so they are set in the state even
// when no summary is written.
void write_run_summary(model_state& m) {
  compute_global_balance(m);
  if (m.summary_fp.is_open()) {
    std::FILE* f = m.summary_fp.stream;
    write_groundwater_block(m, f);
    if (m.sacramento_flag) write_sacramento_block(m, f);
    // A run that held no event (its storms all before START_DATE, say) says here what no event said.
    if (m.continuous_run_on && m.events_done == 0) write_run_warnings(m, f);
    write_initial_totals(m, f);
    write_final_totals(m, f);
    write_vertical_totals(m, f);
    write_surface_exchange_totals(m, f);
    write_channel_totals(m, f);
    write_balances(m, f);
    write_store_balances(m, f);
    write_run_transport_summaries(m, f);
    // Hands the finished summary to the system before the end-of-run files are begun, so it does
    // not sit in the buffer meanwhile.
    std::fflush(f);
  }
  // Outside the file test on purpose: these files do not depend on there being a summary.
  write_end_of_run_files(m);
}

}  // namespace pluvo
