// Sediment and constituent blocks of the run summary: overland, channel and lake sediment of
// each event and of the whole run, the channel bed elevations left by the run, and the soil,
// overland, channel, lake and global constituent balances.
#include "output/transport_summary.hpp"

#include <algorithm>
#include <cstdio>

#include "common/array_entry.hpp"
#include "common/checked_file.hpp"
#include "common/error_state.hpp"
#include "output/report_lines.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

bool is_sand(const model_state& m, int k) { return m.ov_sed->sand[size_t(k)] != 0; }
size_t lake_class(const model_state& m, int lake, int k) { return size_t(lake) * size_t(sediment_class_count(m) + 1) + size_t(k); }

// Sum over the lakes of a per-lake value.
double over_lakes(const model_state& m, const std::vector<double>& per_lake) {
  double sum = 0.0;
  for (int l = 1; l <= m.nlakes; ++l) sum += entry_or_zero(per_lake, size_t(l));
  return sum;
}

// Sum over the lakes of slot 0 (the wash-load sum) of a [lake][class] total.
double over_lakes_wash(const model_state& m, const std::vector<double>& per_lake_class) {
  double sum = 0.0;
  for (int l = 1; l <= m.nlakes; ++l) sum += entry_or_zero(per_lake_class, lake_class(m, l, 0));
  return sum;
}

double sand_total(const model_state& m, int k, int layer) { return entry_or_zero(m.ov_sed->tot_sed, size_t(k) * 5 + size_t(layer)); }

// What the cells of class k booked in a layer since this run began: a continued run's cells keep
// the books of the whole run (its maps show them), and what they held as it opened is the earlier
// run's.
double booked_since_start(const model_state& m, int k, int layer) {
  return sand_total(m, k, layer) - entry_or_zero(m.ov_sed->opening_loose_sed, size_t(k) * 5 + size_t(layer));
}

// Net sediment of class k carried from the overland into the lakes over the run.
double overland_to_lakes(const model_state& m, int k) {
  double sum = 0.0;
  for (int l = 1; l <= m.nlakes; ++l)
    sum += entry_or_zero(m.GLOBAL_sed_vol_overland_to_lake, lake_class(m, l, k));
  return sum;
}

double superlink_sediment(const model_state& m, int k) {
  const size_t cells = size_t(m.cell_count) + 1;
  double sum = 0.0;
  for (int c = 1; c <= m.cell_count; ++c) sum += entry_or_zero(m.ov_sed->ov_superlink_sed, size_t(k) * cells + size_t(c));
  return sum;
}

// The overland sediment block; the run summary's differs in its superlink lines.
void write_overland_sediment(const model_state& m, std::FILE* f, bool event) {
  put_line(f, "Overland Sediment Summary");
  if (event) {
    put_line(f, "Quantities, except for amounts to Superlinks, are running totals for simulation - NOT EVENT ");
    put_line(f, "Quantities for amount of sediment to superlink is for the single event");
  }
  for (int k = 1; k <= sediment_class_count(m); ++k) {
    const long kl = k;
    // A continued run's erosion, deposit and export are what it did itself; its suspension at the
    // start is a line of its own.
    const std::vector<double>& opened = m.ov_sed->opening_loose_sed;  // [class][layer], as tot_sed
    const bool continued = !opened.empty();
    const double opening = entry_or_zero(opened, size_t(k) * 5 + 2);
    const double eroded = -booked_since_start(m, k, 1), suspended = sand_total(m, k, 2);
    const double deposited = booked_since_start(m, k, 3);
    if (continued)
      std::fprintf(f, "Total sediment %ld in suspension at start:     %16.8lf m3\n", kl, opening);
    std::fprintf(f, "Total sediment %ld eroded from surface:        %16.8lf m3\n", kl, eroded);
    std::fprintf(f, "Total sediment %ld deposited on surface:       %16.8lf m3\n", kl, deposited);
    std::fprintf(f, "Total sediment %ld remaining in suspension:    %16.8lf m3\n", kl, suspended);
    double out = deposited + suspended;
    if (m.chan_sed_transport_on) {
      const double to_chan = entry_or_zero(m.ov_to_chan_sed_total, size_t(k));
      std::fprintf(f, "Total sediment %ld transported into channels:  %16.8lf m3\n", kl, to_chan);
      out += to_chan;
      if (m.lakes_on) {
        const double to_lakes = overland_to_lakes(m, k);
        std::fprintf(f, "Net sediment %ld from overland to lakes:       %16.8lf m3\n", kl, to_lakes);
        if (!is_sand(m, k)) out += to_lakes;
      }
    } else {
      const double through = booked_since_start(m, k, 4);
      std::fprintf(f, "Total sediment %ld routed through outlet       %16.8lf m3\n", kl, through);
      out += through;
    }
    if (m.storm_sewer_flag) {
      const double to_pipes = superlink_sediment(m, k);
      if (event) {
        std::fprintf(f, "Total sediment %ld into superlinks (event)     %16.8lf m3\n", kl, to_pipes);
        if (k == 1)
          std::fprintf(f, "\nTotal water carrying sediments to superlinks (event) %16.8lf m3\n",
                       m.sed_water_to_superlinks);
      } else {
        std::fprintf(f, "Total sediment %ld into superlinks:            %16.8lf m3\n", kl, to_pipes);
      }
      out += to_pipes;
    }
    std::fprintf(f, "Mass balance error for sediment %ld %10.4lf percent \n", kl, error_percent(eroded + opening, out));
    if (m.lakes_on && !is_sand(m, k)) {
      std::fprintf(f, "NOTE:  Interactions between sediment %ld and lakes in the watershed prevent an exact mass "
                      "balance calculation \n", kl);
      put_line(f, "       Reported errors are likely accounting errors only ");
    }
    std::fputc('\n', f);
  }
  std::fputc('\n', f);
}

// Figures of one channel sediment balance, event or run.
struct channel_sediment_figures {
  double sand_initial, sand_in, sand_to_lakes, sand_out, sand_final;
  double wash_initial, wash_in, wash_to_lakes, wash_from_lakes, wash_out, wash_final;
};

struct channel_sediment_errors {
  double wash, sand, overall;
};

channel_sediment_errors channel_sediment_balance(const model_state& m, const channel_sediment_figures& s) {
  const double sand_in = s.sand_initial + s.sand_in;
  const double sand_out = s.sand_final + s.sand_out + (m.lakes_on ? s.sand_to_lakes : 0.0);
  const double wash_in = s.wash_initial + s.wash_in + (m.lakes_on ? s.wash_from_lakes : 0.0);
  const double wash_out = s.wash_out + s.wash_final + (m.lakes_on ? s.wash_to_lakes : 0.0);
  return {error_percent(wash_in, wash_out), error_percent(sand_in, sand_out),
          error_percent(wash_in + sand_in, wash_out + sand_out)};
}

// The words that name the span of a block: an event, or the dry spell after one.
struct span_words {
  const char* quantities;  // the line under the block's heading
  const char* prefix;      // of the span's flux labels
  const char* span;        // "this ..."
};

span_words words_of(bool dry_spell) {
  if (dry_spell) return {"Quantities are for this dry spell ", "Dry spell", "this dry spell"};
  return {"Quanties are this Event ", "Event", "this event"};
}

// One line of a span's flux: the prefix and the rest of the label, padded to width.
void span_line(std::FILE* f, const span_words& w, const char* rest, int width, const char* format, double v) {
  char label[96];
  std::snprintf(label, sizeof label, "%s %s", w.prefix, rest);
  std::fprintf(f, "%-*s", width, label);
  std::fprintf(f, format, v);
}

void write_event_channel_sediment(const model_state& m, std::FILE* f, bool dry_spell) {
  const span_words w = words_of(dry_spell);
  put_line(f, "Channel sediment routing mass quantities");
  put_line(f, w.quantities);
  for (int k = 1; k <= sediment_class_count(m); ++k)
    std::fprintf(f, "Total sediment %d transported into channels %s: %10.2lf m3\n", k, w.span,
                 entry_or_zero(m.event_sed_to_chan, size_t(k)));
  std::fputc('\n', f);
  const channel_sediment_figures s{m.init_chan_sand_volume, m.event_sand_to_chan, m.event_sand_to_lakes, m.event_sand_out,
                                   channel_sand_volume(m), m.init_wash_load_volume, entry_or_zero(m.event_sed_to_chan, 0),
                                   over_lakes(m, m.event_chan_ss_to_lake), over_lakes(m, m.event_lake_ss_to_chan),
                                   m.event_wash_out, channel_wash_volume(m)};
  constexpr const char* m3 = "%16.8lf m3\n";
  std::fprintf(f, "Initial volume of sand in channels:        %16.8lf m3\n", s.sand_initial);
  span_line(f, w, "sand to chan from overland:", 43, m3, s.sand_in);
  if (m.lakes_on) span_line(f, w, "sand from chan to lakes:", 43, m3, s.sand_to_lakes);
  span_line(f, w, "sand outlet discharge:", 43, m3, s.sand_out);
  std::fprintf(f, "Final sand in channels:                    %16.8lf m3\n", s.sand_final);
  std::fputc('\n', f);
  std::fprintf(f, "Initial wash load in suspension:           %16.8lf m3 \n", s.wash_initial);
  span_line(f, w, "wash-load to chan from overland:", 43, m3, s.wash_in);
  if (m.lakes_on) {
    span_line(f, w, "wash-load from chan to lakes :", 43, m3, s.wash_to_lakes);
    span_line(f, w, "wash-load from lake to chan:", 43, m3, s.wash_from_lakes);
  }
  span_line(f, w, "wash-load outlet discharge:", 43, m3, s.wash_out);
  std::fprintf(f, "Final wash-load remaining in suspension:   %16.8lf m3\n", s.wash_final);
  std::fputc('\n', f);
  if (!dry_spell) std::fprintf(f, "Maximum rate of wash-load discharge: %16.8lf cms\n", m.max_wash_outflow_rate);
  const channel_sediment_errors e = channel_sediment_balance(m, s);
  std::fputc('\n', f);
  std::fprintf(f, "%s channel sediment mass-balance:\n", w.prefix);
  std::fprintf(f, "Mass conservation error for wash load:     %10.6lf percent\n", e.wash);
  std::fprintf(f, "Mass conservation error for sand load:     %10.6lf percent\n", e.sand);
  std::fprintf(f, "Overall channel sediment mass cons. error: %10.6lf percent\n", e.overall);
}

// Suspended wash load held in lake l (m3) and its concentration, volumetric and in mg/L.
struct lake_suspension {
  double volume = 0.0, conc = 0.0, mg_per_l = 0.0;
};

lake_suspension lake_suspended(const model_state& m, int l) {
  lake_suspension s;
  for (int k = 1; k <= sediment_class_count(m); ++k) {
    if (is_sand(m, k)) continue;
    s.volume += entry_or_zero(m.SS_vol_lake, lake_class(m, l, k));
    s.conc += entry_or_zero(m.SS_conc_vol_lake, lake_class(m, l, k));
    s.mg_per_l += entry_or_zero(m.SS_conc_lake, lake_class(m, l, k));
  }
  return s;
}

void write_lake_concentration(std::FILE* f, const lake_suspension& s) {
  std::fprintf(f, "Suspended Sediment Concentration              %16.8lf cc/m3\n", s.conc * 1000000.0);
  std::fprintf(f, "Suspended Sediment Concentration              %16.8lf mg/L\n", s.mg_per_l);
  std::fputc('\n', f);
}

void write_event_lake_sediment(const model_state& m, std::FILE* f, bool dry_spell) {
  const span_words w = words_of(dry_spell);
  const char* quantities = dry_spell ? w.quantities : "Quanties are for this event ";
  std::fputc('\n', f);
  put_line(f, "Lake Summary ");
  put_line(f, quantities);
  std::fprintf(f, "Net wash-load into lakes from overland:                     %16.8lf m3\n",
               over_lakes(m, m.event_ov_ss_to_lake));
  std::fprintf(f, "Total wash-load settled in lakes:                           %16.8lf m3\n",
               over_lakes(m, m.event_lake_ss_settled));
  std::fprintf(f, "Total sand-load from upstream channel settled in lake bed:  %16.8lf m3\n",
               over_lakes(m, m.event_lake_sand_in));
  std::fprintf(f, "Total overland sand-load settled in lake boundaries:        %16.8lf m3\n",
               over_lakes(m, m.event_lake_depo_in));
  std::fputc('\n', f);
  constexpr const char* m3 = "%16.8lf m3 \n";
  for (int l = 1; l <= m.nlakes; ++l) {
    const size_t i = size_t(l);
    const lake_suspension s = lake_suspended(m, l);
    std::fprintf(f, "Summary for lake %d \n", l);
    put_line(f, quantities);
    std::fprintf(f, "Initial vol of SS in lake:                  %16.8lf m3 \n", entry_or_zero(m.event_start_lake_ss, i));
    span_line(f, w, "vol of SS from lake to chan", 44, m3, entry_or_zero(m.event_lake_ss_to_chan, i));
    span_line(f, w, "vol of SS from chan to lake", 44, m3, entry_or_zero(m.event_chan_ss_to_lake, i));
    span_line(f, w, "net vol of SS from overland to lake", 44, m3, entry_or_zero(m.event_ov_ss_to_lake, i));
    span_line(f, w, "vol of SS settled in lake", 44, m3, entry_or_zero(m.event_lake_ss_settled, i));
    std::fprintf(f, "Total Suspended Sediment in lake            %16.8lf m3 \n", s.volume);
    std::fputc('\n', f);
    write_lake_concentration(f, s);
    span_line(f, w, "sand settled into lake bottom:", 44, m3, entry_or_zero(m.event_lake_sand_in, i));
    span_line(f, w, "sand settled in lake boundary:", 44, m3, entry_or_zero(m.event_lake_depo_in, i));
  }
}

void write_run_channel_sediment(const model_state& m, std::FILE* f) {
  put_line(f, "Channel sediment routing mass quantities");
  for (int k = 1; k <= sediment_class_count(m); ++k)
    std::fprintf(f, "Total sediment %d transported into channels: %16.8lf m3\n", k,
                 entry_or_zero(m.ov_to_chan_sed_total, size_t(k)));
  std::fputc('\n', f);
  const channel_sediment_figures s{m.total_chan_sand_vol, m.sand_to_chan_total, m.sand_to_lakes_total,
                                   m.sand_out_total, channel_sand_volume(m), m.total_chan_wash_vol,
                                   entry_or_zero(m.ov_to_chan_sed_total, 0),
                                   over_lakes_wash(m, m.GLOBAL_SS_vol_chan_to_lake),
                                   over_lakes_wash(m, m.GLOBAL_SS_vol_lake_to_chan), m.wash_out_total,
                                   channel_wash_volume(m)};
  std::fprintf(f, "Initial volume of sand in channels:        %16.8lf m3\n", s.sand_initial);
  std::fprintf(f, "Total sand to chan from overland:          %16.8lf m3\n", s.sand_in);
  if (m.lakes_on) std::fprintf(f, "Total sand from chan to lakes:             %16.8lf m3\n", s.sand_to_lakes);
  std::fprintf(f, "Total sand outlet discharge:               %16.8lf m3\n", s.sand_out);
  std::fprintf(f, "Final sand in channels:                    %16.8lf m3\n", s.sand_final);
  std::fputc('\n', f);
  // A continued run opens with the wash load its channels carried: its balance counts it.
  std::fprintf(f, "Initial wash load in suspension:           %16.8lf m3 \n", s.wash_initial);
  std::fprintf(f, "Total wash-load to chan from overland:     %16.8lf m3\n", s.wash_in);
  if (m.lakes_on) {
    std::fprintf(f, "Total wash-load from chan to lakes :       %16.8lf m3\n", s.wash_to_lakes);
    std::fprintf(f, "Total wash-load from lake to chan:         %16.8lf m3\n", s.wash_from_lakes);
  }
  std::fprintf(f, "Total wash-load outlet discharge:          %16.8lf m3\n", s.wash_out);
  std::fprintf(f, "Final wash-load remaining in suspension:   %16.8lf m3\n", s.wash_final);
  const channel_sediment_errors e = channel_sediment_balance(m, s);
  std::fputc('\n', f);
  put_line(f, "Total channel sediment mass-balance:");
  std::fprintf(f, "Mass conservation error for wash load:     %10.6f percent\n", e.wash);
  std::fprintf(f, "Mass conservation error for sand load:     %10.6lf percent\n", e.sand);
  std::fprintf(f, "Overall channel sediment mass cons. error: %10.6lf percent\n", e.overall);
}

void write_run_lake_sediment(const model_state& m, std::FILE* f) {
  double net_in = 0.0;
  for (int l = 1; l <= m.nlakes; ++l)
    net_in += entry_or_zero(m.GLOBAL_sed_vol_overland_to_lake, lake_class(m, l, 0));
  std::fputc('\n', f);
  put_line(f, "Lake Summary ");
  std::fprintf(f, "Net wash-load into lakes from overland:                     %10.1lf m3\n", net_in);
  std::fprintf(f, "Total wash-load settled in lakes:                           %10.1lf m3\n",
               over_lakes_wash(m, m.GLOBAL_SS_vol_lake_settled));
  std::fprintf(f, "Total sand-load from upstream channel settled in lake bed:  %10.1lf m3\n",
               over_lakes(m, m.tot_lake_sand_in));
  std::fprintf(f, "Total overland sand-load settled in lake boundaries:        %10.1lf m3\n",
               over_lakes(m, m.tot_lake_depo_in));
  std::fputc('\n', f);
  for (int l = 1; l <= m.nlakes; ++l) {
    const size_t z = lake_class(m, l, 0);
    const lake_suspension s = lake_suspended(m, l);
    std::fprintf(f, "Summary for lake %d \n", l);
    std::fputc('\n', f);
    // A continued run's lake opens with the wash load it took up; a run of its own with none.
    if (!m.run_start_lake_ss.empty())
      std::fprintf(f, "Initial vol of SS in lake:                  %16.8lf m3 \n", entry_or_zero(m.run_start_lake_ss, size_t(l)));
    std::fprintf(f, "Total vol of SS from lake to chan           %16.8lf m3 \n", entry_or_zero(m.GLOBAL_SS_vol_lake_to_chan, z));
    std::fprintf(f, "Total vol of SS from chan to lake           %16.8lf m3 \n", entry_or_zero(m.GLOBAL_SS_vol_chan_to_lake, z));
    std::fprintf(f, "Total net vol of SS from overland to lake   %16.8lf m3 \n",
                 entry_or_zero(m.GLOBAL_sed_vol_overland_to_lake, z));
    std::fprintf(f, "Total vol of SS settled in lake             %16.8lf m3 \n", entry_or_zero(m.GLOBAL_SS_vol_lake_settled, z));
    std::fprintf(f, "Total Suspended Sediment in lake            %16.8lf m3 \n", s.volume);
    std::fputc('\n', f);
    write_lake_concentration(f, s);
    std::fprintf(f, "Total sand settled into lake bottom:        %16.8lf m3 \n", entry_or_zero(m.tot_lake_sand_in, size_t(l)));
    std::fprintf(f, "Total sand settled in lake boundary:        %16.8lf m3 \n", entry_or_zero(m.tot_lake_depo_in, size_t(l)));
  }
}

bool overland_sediment_on(const model_state& m) {
  return m.soil_erosion_flag && m.ov_sed && m.ov_sed->sed_constituent_mode == 1;
}

bool channel_sediment_on(const model_state& m) { return m.chan_sed_transport_on && m.ov_sed; }

// A plain channel link: neither a lake nor a structure. A link a lake floods keeps its sediment
// in the books, so an event's figures close when the lake takes it.
bool plain_link(const model_state& m, int link) { return !(m.ltype[size_t(link)] & (ltype_lake | ltype_structure)); }

}  // namespace

double channel_sand_volume(const model_state& m) {
  if (!m.ov_sed) return 0.0;
  const size_t slots = size_t(sediment_class_count(m)) + 2;
  double sum = 0.0;
  for (int link = 1; link <= m.nlinks; ++link) {
    if (!plain_link(m, link)) continue;
    for (int node = 1; node <= m.nx[size_t(link)]; ++node)
      sum += entry_or_zero(m.ch_sand_vol, size_t(link * m.chan_node_extent + node) * slots);
  }
  return sum;
}

double channel_wash_volume(const model_state& m) {
  if (!m.ov_sed) return 0.0;
  const size_t slots = size_t(sediment_class_count(m)) + 1;
  double sum = 0.0;
  for (int link = 1; link <= m.nlinks; ++link) {
    if (!plain_link(m, link)) continue;
    for (int node = 1; node <= m.nx[size_t(link)]; ++node)
      for (int k = 1; k <= sediment_class_count(m); ++k)
        if (!is_sand(m, k)) sum += entry_or_zero(m.ch_wash_vol, size_t(link * m.chan_node_extent + node) * slots + size_t(k));
  }
  return sum;
}

void sum_event_sediment(model_state& m) {
  if (!m.soil_erosion_flag || !m.ov_sed) return;
  ov_sed_record& s = *m.ov_sed;
  const int n = s.num_sed_classes;
  if (s.tot_sed.size() < size_t(n + 1) * 5) s.tot_sed.assign(size_t(n + 1) * 5, 0.0);
  for (int k = 0; k <= n; ++k)
    for (int layer = 0; layer <= 4; ++layer) s.tot_sed[size_t(k) * 5 + size_t(layer)] = 0.0;
  if (s.vol_sed.size() < s.cell_class_layer(m.cell_count, n, 4) + 1) return;
  // In cell order, so the totals are the same on any thread count. Every cell counts, under a
  // lake or not: lakes grow over land and give it back, and a cell's erosion and deposit stay
  // overland sediment whichever side of the shore it lies on.
  for (int c = 1; c <= m.cell_count; ++c)
    for (int k = 1; k <= n; ++k)
      for (int layer = 1; layer <= 4; ++layer) s.tot_sed[size_t(k) * 5 + size_t(layer)] += s.vol_sed[s.cell_class_layer(c, k, layer)];
  // The wash load a lake settled lies in its cells' deposit but came from the lake: it is the
  // lake's, booked there as settled, and stays so once the lake has left the cell.
  if (!m.lakes_on) return;
  for (int k = 1; k <= n; ++k) {
    if (s.sand[size_t(k)] != 0) continue;
    double settled = 0.0;
    for (int l = 1; l <= m.nlakes; ++l) settled += entry_or_zero(m.GLOBAL_SS_vol_lake_settled, lake_class(m, l, k));
    s.tot_sed[size_t(k) * 5 + 3] -= settled;
  }
}

void write_event_transport_blocks(model_state& m, std::FILE* f, const span_openings& opened) {
  write_event_constituent_blocks(m, f, opened);
  if (!m.soil_erosion_flag) return;
  if (overland_sediment_on(m)) write_overland_sediment(m, f, true);
  if (!channel_sediment_on(m)) return;
  write_event_channel_sediment(m, f, false);
  if (m.lakes_on) write_event_lake_sediment(m, f, false);
  std::fputc('\n', f);
}

double lake_suspended_volume(const model_state& m, int lake) { return lake_suspended(m, lake).volume; }

void close_dry_spell_books(model_state& m, bool run_end) {
  if (m.dry_spell_books == 0) return;
  m.dry_spell_books = 0;
  const bool constituents = m.num_constituents >= 1 && (m.overland_transport_on || m.soil_con_trans || m.chan_con_trans_on);
  const bool sediment = m.soil_erosion_flag && channel_sediment_on(m);
  // A first storm at the clock's start leaves no time before it; a run that ends before its first
  // storm is one spell.
  const bool before_first = m.events_done == 0;
  if (before_first && !run_end && m.cur_julian - m.clock_origin_julian < m.time_tolerance) return;
  if (!m.summary_fp.is_open() || (!constituents && !sediment)) return;
  // The spell's heading and water lines are written just before these.
  std::FILE* f = m.summary_fp.stream;
  if (constituents) {
    write_event_constituent_blocks(m, f, sum_event_constituent_stores(m), true);
  }
  if (sediment) {
    write_event_channel_sediment(m, f, true);
    if (m.lakes_on) write_event_lake_sediment(m, f, true);
    std::fputc('\n', f);
  }
  std::fflush(f);
}

void write_new_bed_elevations(model_state& m) {
  checked_file out;
  const char* name = "new_bed_elevations.txt";
  if (!checked_file_open(out, name, 'w')) {
    stop_run("Can't open the file for printing updated bed elevations: %s", name);
    return;
  }
  std::FILE* f = out.stream;
  put_line(f, "Link Node  New Elev(m) Old ELev (m) struct_flag: 0 no structure, 1 - structure, 2 - lake ");
  for (int link = 1; link <= m.nlinks; ++link) {
    const int type = m.ltype[size_t(link)];
    if (type & ltype_lake) {
      std::fprintf(f, "Link %5ld is a lake %5ld  \n", long(link), 2L);
      continue;
    }
    const long structure = (type & ltype_structure) ? 1 : 0;
    for (int node = 1; node <= m.nx[size_t(link)]; ++node) {
      const size_t key = size_t(link * m.chan_node_extent + node);
      if (m.adjust_channel_bed == 1)
        std::fprintf(f, "%ld %ld %10.3lf %10.3lf %ld \n", long(link), long(node), entry_or_zero(m.bel, key), entry_or_zero(m.org_bel, key),
                     structure);
      else
        std::fprintf(f, "%ld %ld %10.3lf %10.3lf  %ld \n", long(link), long(node), entry_or_zero(m.new_bel, key),
                     entry_or_zero(m.org_bel, key), structure);
    }
  }
  checked_file_close(out);
}

void write_run_transport_summaries(model_state& m, std::FILE* f) {
  // The class totals as the run ends: a run (or a continued stretch of one) may end after its last
  // event's end, or hold none.
  if (overland_sediment_on(m)) {
    sum_event_sediment(m);
    write_overland_sediment(m, f, false);
  }
  if (channel_sediment_on(m)) {
    write_run_channel_sediment(m, f);
    if (m.lakes_on) write_run_lake_sediment(m, f);
    write_new_bed_elevations(m);
  }
  write_run_constituent_summaries(m, f);
}

}  // namespace pluvo
