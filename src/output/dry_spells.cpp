// The dry spells of a continuous run: what moved between one event's end and the next one's
// start (or the run's end) is the run's, in no event. Each spell's figures are the change of the
// run's totals across it, so the events and the spells add up to the run's totals.
#include <cstdio>
#include <cstring>
#include <vector>

#include "output/basin_water.hpp"
#include "output/dry_spells.hpp"
#include "output/storm_numbers.hpp"
#include "output/end_event.hpp"
#include "output/run_summary.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// One line of a spell's block: the run total it follows (m3) and whether the run has it. The
// snow and melt water term and the aquifer's follow a store, not a total: the spell reports what
// the snow gave up and how the aquifer's water changed.
struct spell_term {
  const char* label;
  bool (*shown)(const model_state&);
  double (*now)(const model_state&, double snow_held);
  double sign;
};

bool always(const model_state&) { return true; }
bool not_sacramento(const model_state& m) { return !m.sacramento_flag; }
bool aquifer(const model_state& m) { return m.gw_simulation_on != 0; }
bool channels(const model_state& m) { return m.channel_routing->routes_network; }
bool stream_exchange(const model_state& m) { return m.stream_loss_on != 0; }
bool lakes(const model_state& m) { return m.lakes_on != 0; }
bool lake_exchange(const model_state& m) { return m.lakes_on && m.lake_gw_exchange_on; }
bool pipes(const model_state& m) { return m.storm_sewer_flag || m.storm_drain_flag; }
bool snow(const model_state& m) { return m.snow_present || m.snow_volume_initial_run > 0.0; }
bool heads(const model_state& m) { return m.ov_boundary || m.ov_boundary2_on; }
bool discharges(const model_state& m) { return m.ov_boundary || m.ov_pump_flag; }
// The aquifer's own terms of the whole-system balance (the Sacramento zones hold its water instead).
bool aquifer_books(const model_state& m) { return m.gw_simulation_on && !m.sacramento_flag; }
bool xy_bounds(const model_state& m) {
  return !m.sacramento_flag && (!m.xybdy_inputs.gwpts.empty() || !m.xybdy_inputs.gwInterpPts.empty());
}
// A soil profile reaching down to the water table hands the aquifer water as the table moves.
bool soil_profile_over_aquifer(const model_state& m) {
  return aquifer_books(m) && m.infiltration->aquifer->ready(m);
}
// The aquifer's water as the whole-system stores count it: less the stream and lake exchange it
// has not taken up yet, which those lines already count.
double aquifer_held(const model_state& m, basin_moment at) {
  const basin_terms t = basin_terms_at(m, at);
  return t.aquifer - t.unbooked;
}

// Exchange the streams and lakes made since the aquifer's last step belongs to the time it
// happened: it is counted with the booked totals.
aquifer_exchange pending(const model_state& m) { return pending_aquifer_exchange(m); }

const spell_term terms[] = {
    {"Volume of precip=                               ", always,
     [](const model_state& m, double) { return m.rain_volume_total; }, 1.0},
    {"Volume of interception=                         ", [](const model_state& m) { return m.interception_coeff_flag != 0; },
     [](const model_state& m, double) { return m.intercepted_volume; }, 1.0},
    {"Volume of canopy sublimation=                   ", [](const model_state& m) { return m.snow_canopy_intercept != 0; },
     [](const model_state& m, double) { return m.canopy_sublimation_total; }, 1.0},
    {"Volume taken off by calibration=                ", [](const model_state& m) { return m.snow_calibrate == 1; },
     [](const model_state& m, double) { return m.snow_calibration_taken; }, 1.0},
    {"Snow and melt water released=                   ", snow, [](const model_state&, double held) { return held; },
     -1.0},
    {"Volume of infiltration=                         ", always,
     [](const model_state& m, double) { return m.infil_volume_total; }, 1.0},
    // The Sacramento stores' own evaporation is the run's, as its summary gives it.
    {"Volume of evaporation=                          ", always,
     [](const model_state& m, double) {
       return m.sacramento_flag ? m.sac_aet_mm * m.watershed_area / 1000.0 : m.evap_volume_total;
     },
     1.0},
    {"Volume of direct evaporation=                   ", always,
     [](const model_state& m, double) { return m.direct_evap_volume_total; }, 1.0},
    {"Volume of exfiltration=                         ", not_sacramento,
     [](const model_state& m, double) { return m.exfiltrated_volume_total; }, 1.0},
    // What reached the aquifer through the columns' bottoms, as each event's summary counts it: the
    // water a soil profile hands over as the table moves through it is its own line of the aquifer's.
    {"Recharge inputs to groundwater=                 ", aquifer,
     [](const model_state& m, double) { return m.gw_recharge_total - m.gw_input_total; }, 1.0},
    // That handover, as the groundwater block prints it: with the line above it is all the
    // aquifer took from the soil, which the whole-system outflow takes off the downward flux.
    {"Sat/unsat. volume (into gw)=                    ", soil_profile_over_aquifer,
     [](const model_state& m, double) { return m.gw_input_total; }, 1.0},
    // What the aquifer took in and gave across the basin's bounds, and the water it holds: the
    // whole-system lines count them.
    {"Flux of gw across bounds=                       ", aquifer_books,
     [](const model_state& m, double) { return m.gw_head_bound_flux; }, 1.0},
    {"Leakage to deep aquifer=                        ", aquifer_books,
     [](const model_state& m, double) { return m.gw_deep_leakage; }, 1.0},
    {"Pumping from groundwater=                       ", aquifer_books,
     [](const model_state& m, double) { return m.gw_pumping_total; }, 1.0},
    {"Volume groundwater gained from XY boundaries                ", xy_bounds,
     [](const model_state& m, double) { return m.xy_gw_gain; }, 1.0},
    {"Volume groundwater lost to XY boundaries                    ", xy_bounds,
     [](const model_state& m, double) { return m.xy_gw_loss; }, 1.0},
    {"Change of volume in groundwater=                ", aquifer_books,
     [](const model_state& m, double) { return aquifer_held(m, basin_moment::now); }, 1.0},
    {"Downward flux from unsaturated zone=            ", not_sacramento,
     [](const model_state& m, double) { return m.unsat_downward_volume; }, 1.0},
    {"Volume of discharge=                            ", always,
     [](const model_state& m, double) { return run_discharge_volume(m); }, 1.0},
    {"Lateral inflow into channels=                   ", channels,
     [](const model_state& m, double) { return m.chan_lat_in_volume; }, 1.0},
    {"Flux from river to gw=                          ", stream_exchange,
     [](const model_state& m, double) { return m.river_to_gw_total + pending(m).chan_to_gw; }, 1.0},
    {"Flux from gw to river=                          ", stream_exchange,
     [](const model_state& m, double) { return m.gw_to_river_total + pending(m).gw_to_chan; }, 1.0},
    {"Volume precip to lakes=                         ", lakes,
     [](const model_state& m, double) { return m.lakes.precip_to_lake_total; }, 1.0},
    {"Volume of lake evap=                            ", lakes,
     [](const model_state& m, double) { return m.overland.lake_evap_volume; }, 1.0},
    {"Flux from lakes to gw=                          ", lake_exchange,
     [](const model_state& m, double) { return m.lake_to_gw_total + pending(m).lake_to_gw; }, 1.0},
    {"Flux from gw to lakes=                          ", lake_exchange,
     [](const model_state& m, double) { return m.gw_to_lake_total + pending(m).gw_to_lake; }, 1.0},
    {"Volume of overland to subsurface drains         ", pipes,
     [](const model_state& m, double) { return m.ov_to_drain_total + m.ov_to_superlink_total; }, 1.0},
    {"Volume of subsurface drains to overland         ", pipes,
     [](const model_state& m, double) { return m.drain_to_ov_total + m.superlink_to_ov_total; }, 1.0},
    {"Volume of subsurface drains to channels         ", pipes,
     [](const model_state& m, double) { return m.drain_to_chan_total + m.superlink_to_chan_total; }, 1.0},
    {"Volume of groundwater to tile drains            ", pipes,
     [](const model_state& m, double) { return m.gw_to_drain_tile_total + m.gw_to_tile_total; }, 1.0},
    {"Volume of non superlink drain to superlink      ", pipes,
     [](const model_state& m, double) { return m.drain_to_superlink_total; }, 1.0},
    {"Volume overland lost to specified head boundary:         ", heads,
     [](const model_state& m, double) { return m.overland.ov_head_bound_loss; }, 1.0},
    {"Volume overland gained from specified head boundary:     ", heads,
     [](const model_state& m, double) { return m.overland.ov_head_bound_gain; }, 1.0},
    {"Volume overland lost to specified slope boundary:        ", discharges,
     [](const model_state& m, double) { return m.overland.ov_slope_bound_loss; }, 1.0},
    {"Volume overland gained from specified discharge boundary:", discharges,
     [](const model_state& m, double) { return m.overland.ov_discharge_bound_gain; }, 1.0},
    {"Volume overland lost from specified discharge boundary:  ", discharges,
     [](const model_state& m, double) { return m.overland.ov_discharge_bound_loss; }, 1.0},
    {"Volume of overland specified discharge boundary unmet:   ", discharges,
     [](const model_state& m, double) { return m.overland.ov_discharge_bound_unmet; }, 1.0},
    {"Volume of overland point sources=               ", always,
     [](const model_state& m, double) { return m.overland.ov_point_source_total; }, 1.0},
    {"Volume of channel point sources=                ", channels,
     [](const model_state& m, double) { return m.stream_point_source_total; }, 1.0},
    {"Volume of channel point sinks=                  ", channels,
     [](const model_state& m, double) { return m.stream_point_sink_total; }, 1.0},
};
constexpr size_t term_count = sizeof terms / sizeof terms[0];
// The rows that follow a store, whose run opens with the water the store held: the snow's, and
// the aquifer's.
const size_t snow_term = [] {
  size_t k = 0;
  while (terms[k].shown != &snow) ++k;
  return k;
}();
const size_t aquifer_term = [] {
  size_t k = 0;
  while (std::strncmp(terms[k].label, "Change of volume in groundwater=", 32) != 0) ++k;
  return k;
}();

std::vector<double> totals_now(const model_state& m, double snow_held) {
  std::vector<double> v(term_count);
  for (size_t k = 0; k < term_count; ++k) v[k] = terms[k].now(m, snow_held);
  return v;
}

// The run's totals are 0 as it starts, and its snow is what it was given.
void mark_run_start(model_state& m) {
  m.water_totals_at_event_end.assign(term_count, 0.0);
  m.water_totals_at_event_end[snow_term] = m.snow_volume_initial_run;
  if (aquifer_books(m)) m.water_totals_at_event_end[aquifer_term] = aquifer_held(m, basin_moment::start);
}

// Closes the window (an event or a dry spell) that began at the last mark: its figures are the
// change of the run's totals across it, and the next window counts from here. Its lines go to
// the run summary.
void close_window(model_state& m, double snow_held, std::vector<double>& figures) {
  if (m.water_totals_at_event_end.size() != term_count) mark_run_start(m);
  const std::vector<double> now = totals_now(m, snow_held);
  figures.assign(term_count, 0.0);
  for (size_t k = 0; k < term_count; ++k) figures[k] = terms[k].sign * (now[k] - m.water_totals_at_event_end[k]);
  m.water_totals_at_event_end = now;
  if (!m.summary_fp.is_open()) return;
  std::FILE* f = m.summary_fp.stream;
  std::fputs("Water volumes in cubic meters:\n", f);
  for (size_t k = 0; k < term_count; ++k) {
    // The snow a window released is shown though the pack melted away in it.
    if (!terms[k].shown(m) && !(k == snow_term && figures[k] != 0.0)) continue;
    std::fputs(terms[k].label, f);
    std::fprintf(f, "%14.2lf\n", figures[k]);
  }
  std::fputc('\n', f);
  std::fflush(f);
}

// A dry spell closes its water lines and its whole-system balance, named for the warnings.
void close_dry_spell(model_state& m, double snow_held, const char* name) {
  close_window(m, snow_held, m.dry_spell_water);
  const window_balance basin = close_basin_window(m, name);
  if (!m.summary_fp.is_open()) return;
  std::FILE* f = m.summary_fp.stream;
  std::fputs("Whole-system balance of the dry spell, all stores against what entered and left the basin (m3):\n", f);
  write_basin_lines(f, basin);
  std::fputc('\n', f);
  std::fflush(f);
}

}  // namespace

void close_event_water(model_state& m) {
  if (!m.continuous_run_on) return;
  if (m.summary_fp.is_open())
    std::fprintf(m.summary_fp.stream, "\n\nEvent %d\n", int(storm_file_number(m, m.event_number)));
  std::vector<double> figures;
  close_window(m, m.snow_volume_final + m.melt_volume_final, figures);
}

namespace {

// A spell is named by the storms around it, by their number in the storm file, whatever part of
// the run this run is: a run from a START_DATE or from hotstarts names its spells as the
// uninterrupted run does, and so does a run cut in a spell (a first half), by the storm that
// would end it. At the run's end the event the clock last opened has closed. A storm the run
// passed over at its START_DATE never ran: no spell is after it, and a run after every storm with
// none run holds one spell, its own. `heading` gives the summary's heading, else the warnings' name.
void dry_spell_name(const model_state& m, bool run_end, bool heading, char* out, size_t size) {
  const int32_t next = run_end ? m.event_number + 1 : m.event_number;
  int32_t before = next - 1;
  if (before <= m.storms_passed_over) before = 0;
  const bool storm_after = next <= m.event_count;
  if (before < 1 && !storm_after && m.storms_passed_over > 0)
    std::snprintf(out, size, heading ? "The run's dry spell" : "the run's dry spell");
  else if (before < 1)
    std::snprintf(out, size, heading ? "Before event %d" : "the dry spell before event %d",
                  int(storm_file_number(m, next)));
  else if (!storm_after)
    std::snprintf(out, size, heading ? "After event %d" : "the dry spell after event %d",
                  int(storm_file_number(m, before)));
  else
    std::snprintf(out, size, heading ? "Between events %d and %d" : "the dry spell between events %d and %d",
                  int(storm_file_number(m, before)), int(storm_file_number(m, next)));
}

}  // namespace

// The spell's heading opens its block; its sediment and constituent lines follow at once, its
// water lines once the event start has folded the cells' last dry-spell figures into the totals.
void write_dry_spell_heading(const model_state& m, bool run_end) {
  if (!m.continuous_run_on || !m.summary_fp.is_open()) return;
  char heading[80];
  dry_spell_name(m, run_end, true, heading, sizeof heading);
  std::fprintf(m.summary_fp.stream, "\n\n%s\n", heading);
}

void close_dry_spell_before_event(model_state& m) {
  if (!m.continuous_run_on) return;
  char name[80];
  dry_spell_name(m, false, false, name, sizeof name);
  close_dry_spell(m, m.snow_volume_initial + m.melt_volume, name);
}

void close_dry_spell_at_run_end(model_state& m) {
  if (!m.continuous_run_on) return;
  char name[80];
  dry_spell_name(m, true, false, name, sizeof name);
  close_dry_spell(m, m.snow_volume_final + m.melt_volume_final, name);
}

}  // namespace pluvo
