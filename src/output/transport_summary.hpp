#pragma once
// Sediment and constituent blocks of the run summary: those of each event and those of the
// whole run, with the bed elevation report.
#include <cstdio>
#include <vector>

namespace pluvo {

struct model_state;

// What a span's (an event's or a dry spell's) blocks open with, per constituent, kg: the
// land-surface load and the mass attached to the streams' suspended sediment, as the last close of
// the books (or the run's start) left them.
struct span_openings {
  std::vector<double> land, attached;
};

// Sums the sediment class totals of the overland cells (erosion held negative) at the end of an
// event.
void sum_event_sediment(model_state& m);

// The event's constituent and sediment blocks (constituent errors stored back); opened is what
// sum_event_constituent_stores returned (none: the blocks open from nothing).
void write_event_transport_blocks(model_state& m, std::FILE* f, const span_openings& opened = span_openings{});

// The whole-run sediment and constituent summaries (errors stored back) and, with channel
// sediment transport, "new_bed_elevations.txt".
void write_run_transport_summaries(model_state& m, std::FILE* f);

// Writes "new_bed_elevations.txt"; a file that does not open stops with code 4000.
void write_new_bed_elevations(model_state& m);

// The final constituent stores at the end of an event or a dry spell, kg, that its blocks read;
// returns what the span opened with.
span_openings sum_event_constituent_stores(model_state& m);
// Constituent c sorbed to the sediment, kg, as the final books count it: the cells', the nodes'
// and the lakes' pools, and what the pools owe a soil the transport follows.
double sorbed_constituent_mass(const model_state& m, int c);
// Constituent c sorbed to the channels' suspended wash load, kg: the run summary's "Attached".
double channel_attached_mass(const model_state& m, int c);

// The constituent blocks of an event, or of the dry spell after one, and of the whole run (errors
// stored back).
void write_event_constituent_blocks(model_state& m, std::FILE* f, const span_openings& opened, bool dry_spell = false);
void write_run_constituent_summaries(model_state& m, std::FILE* f);

// When a dry spell closes, at the next event's start or at the run's end: writes its heading
// ("Between events N and N+1"; "Before event 1" for the time from the clock's start to the first
// event, when there is any; "After event N" at the run's end) and its sediment and constituent
// lines to the summary file.
void close_dry_spell_books(model_state& m, bool run_end);

// Sand (element 0 of every node) and suspended wash load held in the channels, m3.
double channel_sand_volume(const model_state& m);
double channel_wash_volume(const model_state& m);
// Suspended wash load held in lake l, m3.
double lake_suspended_volume(const model_state& m, int lake);

}  // namespace pluvo
