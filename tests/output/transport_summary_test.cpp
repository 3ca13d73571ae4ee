// The sediment and constituent blocks of the run summary, written from a record whose totals the
// test sets: whole blocks byte for byte, the balances they store back, the naming of nutrients.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "channel/channel_method.hpp"
#include "output/transport_summary.hpp"
#include "output/written_file.hpp"
#include "record/model_state.hpp"

namespace {

using pluvo::model_state;

// Two size classes (1 wash load, 2 sand), one channel link of one node holding 3 m3 of sand and
// 0.5 m3 of wash load, and, with lakes, one lake.
std::unique_ptr<model_state> sediment_record(bool lakes) {
  // The balances below are meant to close to exactly 0 percent in both the event blocks and the
  // run blocks. The figures therefore hang together: changing one volume means changing its
  // counterpart, and the expected texts further down with it.
  auto m = std::make_unique<model_state>();
  m->soil_erosion_flag = 1;
  m->chan_sed_transport_on = 1;
  // The record owns the overland sediment data through this pointer. The reference taken next
  // stays good when the record itself is handed to the caller, since only the outer pointer moves.
  m->ov_sed = std::make_unique<pluvo::ov_sed_record>();
  pluvo::ov_sed_record& s = *m->ov_sed;
  // The class total is the fine classes plus the sand classes, 1 + 1. Classes count from 1, so the
  // per-class arrays below have three entries and entry 0 is a filler.
  s.num_sed_classes = 2;
  s.num_fine_classes = 1;
  s.num_sand_classes = 1;
  s.sand = {0, 0, 1};
  // Densities are in g/m3, which ties the lake figures set further down together: a volume share
  // of 0.0001 times 2.6e6 g/m3 is 260 g/m3, that is 260 mg/L.
  s.particle_density = {0.0, 2.6e6, 2.65e6};
  // Class 1: 2 m3 eroded, 0.25 deposited, 0.5 suspended; class 2: 1 eroded, 0.5 deposited. The
  // run's summary sums the one cell's layers as the run ends; an event's reads the totals its end
  // summed.
  s.tot_sed = {0, 0, 0, 0, 0, 0, -2.0, 0.5, 0.25, 0, 0, -1.0, 0, 0.5, 0};
  // The totals above are laid out five to a class, at class x 5 + layer. Class 1 starts at slot 5:
  // layer 1 holds -2.0 (eroded, so negative), layer 2 the 0.5 in suspension and layer 3 the 0.25
  // deposited. Class 2 starts at slot 10 with -1.0, 0 and 0.5 in the same layers. The printed
  // eroded volume has the sign turned round.
  m->cell_count = 1;
  s.vol_sed.assign(s.cell_class_layer(1, 2, 4) + 1, 0.0);
  // Copies the totals onto the single cell, layer by layer. With one cell its volumes are the
  // totals, so the run's own summing and the event's stored totals must print the same overland
  // figures; layer 1 of class 1, for instance, comes from slot 1 x 5 + 1 = 6, which is -2.0.
  for (int k = 1; k <= 2; ++k)
    for (int layer = 1; layer <= 4; ++layer) s.vol_sed[s.cell_class_layer(1, k, layer)] = s.tot_sed[size_t(k) * 5 + size_t(layer)];
  // One link with one node. Nodes are stored at link x extent + node, so with an extent of 2 the
  // only real node is slot 1 x 2 + 1 = 3, the last of the four slots.
  m->nlinks = 1;
  m->chan_node_extent = 2;
  m->chan_slot_count = 4;
  m->ltype = {0, 4};
  m->nx = {0, 1};
  // Four sand values are kept for each node slot, so the node in slot 3 starts at 3 x 4 = 12. All
  // of its 3 m3 goes into the first of them; the final sand store in the summaries is 3.0.
  m->ch_sand_vol.assign(4 * 4, 0.0);
  m->ch_sand_vol[3 * 4] = 3.0;
  // Wash load has one value per class for each node slot, fillers included, which makes three.
  // Slot 3, class 1 is therefore 3 x 3 + 1 = 10, and its 0.5 m3 is the final wash load in
  // suspension.
  m->ch_wash_vol.assign(4 * 3, 0.0);
  m->ch_wash_vol[3 * 3 + 1] = 0.5;
  // The run moved 1.25 m3 of class 1 into the channels and the event 1.0 m3. Keeping the two apart
  // shows which set of totals a block reads: the overland block prints the run's figure even in
  // the event section, the channel block the event's.
  m->ov_to_chan_sed_total = {1.25, 1.25, 0.5};
  m->event_sed_to_chan = {1.0, 1.0, 0.25};
  // Sand closes twice at the same final store of 3.0 m3. For the run, 2.75 + 0.5 in - 0.25 out =
  // 3.0; for the event, 2.875 + 0.25 - 0.125 = 3.0. The starting volumes differ because the event
  // does not begin with the run.
  m->total_chan_sand_vol = 2.75;
  m->sand_to_chan_total = 0.5;
  m->event_sand_to_chan = 0.25;
  m->sand_out_total = 0.25;
  m->event_sand_out = 0.125;
  // Wash load starts at 0 in both books and ends at 0.5 m3: the run has 1.25 in and 0.75 out, the
  // event 1.0 in and 0.5 out. The lake variant lowers both outlet figures again further down.
  m->wash_out_total = 0.75;
  m->event_wash_out = 0.5;
  m->max_wash_outflow_rate = 0.003;
  m->init_chan_sand_volume = 2.875;
  m->init_wash_load_volume = 0.0;
  if (lakes) {
    m->lakes_on = 1;
    m->nlakes = 1;
    // These arrays are flat three by three tables, so slot 4 is row 1, column 1: lake 1 with class
    // 1. All are sized and zeroed first, because the assignments below fill only a few entries and
    // the summaries print the rest as 0.
    for (auto* v : {&m->GLOBAL_SS_vol_lake_to_chan, &m->GLOBAL_SS_vol_chan_to_lake, &m->GLOBAL_sed_vol_overland_to_lake,
                    &m->GLOBAL_SS_vol_lake_settled, &m->SS_vol_lake, &m->SS_conc_lake, &m->SS_conc_vol_lake})
      v->assign(3 * 3, 0.0);
    // This quarter closes class 1 on the overland once a lake is there: 2.0 eroded = 0.25
    // deposited + 0.5 suspended + 1.0 to the channels + 0.25 to the lake. Class 2 sends nothing to
    // the lake.
    m->GLOBAL_sed_vol_overland_to_lake[3] = m->GLOBAL_sed_vol_overland_to_lake[4] = 0.25;
    m->GLOBAL_SS_vol_chan_to_lake[3] = 0.125;
    // The lake holds 0.0625 m3 although 0.375 m3 went in and none settled. The lake block prints
    // no error line, so this figure need not close a balance; it only has to appear in its own
    // line.
    m->SS_vol_lake[4] = 0.0625;
    // The concentration is printed in two units from two fields: the volume share of 0.0001
    // appears as 100 cc/m3, and the field after it as 260 mg/L.
    m->SS_conc_vol_lake[4] = 0.0001;
    m->SS_conc_lake[4] = 260.0;  // mg/L
    for (auto* v : {&m->event_lake_ss_to_chan, &m->event_chan_ss_to_lake, &m->event_ov_ss_to_lake,
                    &m->event_lake_ss_settled, &m->event_start_lake_ss, &m->event_lake_sand_in, &m->event_lake_depo_in,
                    &m->tot_lake_sand_in, &m->tot_lake_depo_in})
      v->assign(3, 0.0);
    // The event's lake flows repeat the run's, so the lake lines of both summaries show 0.125 from
    // the channel and 0.25 from the overland.
    m->event_chan_ss_to_lake[1] = 0.125;
    m->event_ov_ss_to_lake[1] = 0.25;
    // The quarter of class 1 that went to the lake did not reach the channels; an eighth of the
    // wash load went on from the channel into the lake instead of through the outlet.
    m->ov_to_chan_sed_total = {1.0, 1.0, 0.5};
    // With these the wash load closes for the event and for the run alike: 1.0 in from the
    // overland, 0.125 on to the lake, 0.375 through the outlet, 0.5 left in suspension. The
    // event's inflow was already 1.0 and needs no change here.
    m->event_wash_out = 0.375;
    m->wash_out_total = 0.375;
  }
  return m;
}

// The overland half carries the run's totals, as its own heading lines say, while the channel half
// carries the event's: class 1 into the channels is 1.25 in the first and 1.00 in the second. The
// per-class channel lines have two decimals, the volumes after them eight. Spelling, doubled blank
// lines and blanks before a line end are compared too, so an edit to a format string has to be
// repeated here.
const char* event_sediment_no_lakes =
    "Overland Sediment Summary\n"
    "Quantities, except for amounts to Superlinks, are running totals for simulation - NOT EVENT \n"
    "Quantities for amount of sediment to superlink is for the single event\n"
    "Total sediment 1 eroded from surface:              2.00000000 m3\n"
    "Total sediment 1 deposited on surface:             0.25000000 m3\n"
    "Total sediment 1 remaining in suspension:          0.50000000 m3\n"
    "Total sediment 1 transported into channels:        1.25000000 m3\n"
    "Mass balance error for sediment 1     0.0000 percent \n"
    "\n"
    "Total sediment 2 eroded from surface:              1.00000000 m3\n"
    "Total sediment 2 deposited on surface:             0.50000000 m3\n"
    "Total sediment 2 remaining in suspension:          0.00000000 m3\n"
    "Total sediment 2 transported into channels:        0.50000000 m3\n"
    "Mass balance error for sediment 2     0.0000 percent \n"
    "\n"
    "\n"
    "Channel sediment routing mass quantities\n"
    "Quanties are this Event \n"
    "Total sediment 1 transported into channels this event:       1.00 m3\n"
    "Total sediment 2 transported into channels this event:       0.25 m3\n"
    "\n"
    "Initial volume of sand in channels:              2.87500000 m3\n"
    "Event sand to chan from overland:                0.25000000 m3\n"
    "Event sand outlet discharge:                     0.12500000 m3\n"
    "Final sand in channels:                          3.00000000 m3\n"
    "\n"
    "Initial wash load in suspension:                 0.00000000 m3 \n"
    "Event wash-load to chan from overland:           1.00000000 m3\n"
    "Event wash-load outlet discharge:                0.50000000 m3\n"
    "Final wash-load remaining in suspension:         0.50000000 m3\n"
    "\n"
    "Maximum rate of wash-load discharge:       0.00300000 cms\n"
    "\n"
    "Event channel sediment mass-balance:\n"
    "Mass conservation error for wash load:       0.000000 percent\n"
    "Mass conservation error for sand load:       0.000000 percent\n"
    "Overall channel sediment mass cons. error:   0.000000 percent\n"
    "\n";

// With lakes on, each class gains a line for what went to the lakes, the sand and wash load parts
// gain their lake exchanges, and a lake summary follows, first for all lakes and then lake by
// lake. The two NOTE lines stand under sediment 1 only, whose lake flow is 0.25; sediment 2 has a
// flow of 0 and goes without them.
const char* event_sediment_lakes =
    "Overland Sediment Summary\n"
    "Quantities, except for amounts to Superlinks, are running totals for simulation - NOT EVENT \n"
    "Quantities for amount of sediment to superlink is for the single event\n"
    "Total sediment 1 eroded from surface:              2.00000000 m3\n"
    "Total sediment 1 deposited on surface:             0.25000000 m3\n"
    "Total sediment 1 remaining in suspension:          0.50000000 m3\n"
    "Total sediment 1 transported into channels:        1.00000000 m3\n"
    "Net sediment 1 from overland to lakes:             0.25000000 m3\n"
    "Mass balance error for sediment 1     0.0000 percent \n"
    "NOTE:  Interactions between sediment 1 and lakes in the watershed prevent an exact mass balance calculation \n"
    "       Reported errors are likely accounting errors only \n"
    "\n"
    "Total sediment 2 eroded from surface:              1.00000000 m3\n"
    "Total sediment 2 deposited on surface:             0.50000000 m3\n"
    "Total sediment 2 remaining in suspension:          0.00000000 m3\n"
    "Total sediment 2 transported into channels:        0.50000000 m3\n"
    "Net sediment 2 from overland to lakes:             0.00000000 m3\n"
    "Mass balance error for sediment 2     0.0000 percent \n"
    "\n"
    "\n"
    "Channel sediment routing mass quantities\n"
    "Quanties are this Event \n"
    "Total sediment 1 transported into channels this event:       1.00 m3\n"
    "Total sediment 2 transported into channels this event:       0.25 m3\n"
    "\n"
    "Initial volume of sand in channels:              2.87500000 m3\n"
    "Event sand to chan from overland:                0.25000000 m3\n"
    "Event sand from chan to lakes:                   0.00000000 m3\n"
    "Event sand outlet discharge:                     0.12500000 m3\n"
    "Final sand in channels:                          3.00000000 m3\n"
    "\n"
    "Initial wash load in suspension:                 0.00000000 m3 \n"
    "Event wash-load to chan from overland:           1.00000000 m3\n"
    "Event wash-load from chan to lakes :             0.12500000 m3\n"
    "Event wash-load from lake to chan:               0.00000000 m3\n"
    "Event wash-load outlet discharge:                0.37500000 m3\n"
    "Final wash-load remaining in suspension:         0.50000000 m3\n"
    "\n"
    "Maximum rate of wash-load discharge:       0.00300000 cms\n"
    "\n"
    "Event channel sediment mass-balance:\n"
    "Mass conservation error for wash load:       0.000000 percent\n"
    "Mass conservation error for sand load:       0.000000 percent\n"
    "Overall channel sediment mass cons. error:   0.000000 percent\n"
    "\n"
    "Lake Summary \n"
    "Quanties are for this event \n"
    "Net wash-load into lakes from overland:                           0.25000000 m3\n"
    "Total wash-load settled in lakes:                                 0.00000000 m3\n"
    "Total sand-load from upstream channel settled in lake bed:        0.00000000 m3\n"
    "Total overland sand-load settled in lake boundaries:              0.00000000 m3\n"
    "\n"
    "Summary for lake 1 \n"
    "Quanties are for this event \n"
    "Initial vol of SS in lake:                        0.00000000 m3 \n"
    "Event vol of SS from lake to chan                 0.00000000 m3 \n"
    "Event vol of SS from chan to lake                 0.12500000 m3 \n"
    "Event net vol of SS from overland to lake         0.25000000 m3 \n"
    "Event vol of SS settled in lake                   0.00000000 m3 \n"
    "Total Suspended Sediment in lake                  0.06250000 m3 \n"
    "\n"
    "Suspended Sediment Concentration                  100.00000000 cc/m3\n"
    "Suspended Sediment Concentration                  260.00000000 mg/L\n"
    "\n"
    "Event sand settled into lake bottom:              0.00000000 m3 \n"
    "Event sand settled in lake boundary:              0.00000000 m3 \n"
    "\n";

// The run's text differs from the event's in more than its numbers: the lines on running totals
// are gone, the per-class channel volumes have eight decimals, \"Total\" replaces \"Event\", there
// is no line for the largest wash load rate, and the text ends right after the last error line
// without a blank one.
const char* run_sediment_no_lakes =
    "Overland Sediment Summary\n"
    "Total sediment 1 eroded from surface:              2.00000000 m3\n"
    "Total sediment 1 deposited on surface:             0.25000000 m3\n"
    "Total sediment 1 remaining in suspension:          0.50000000 m3\n"
    "Total sediment 1 transported into channels:        1.25000000 m3\n"
    "Mass balance error for sediment 1     0.0000 percent \n"
    "\n"
    "Total sediment 2 eroded from surface:              1.00000000 m3\n"
    "Total sediment 2 deposited on surface:             0.50000000 m3\n"
    "Total sediment 2 remaining in suspension:          0.00000000 m3\n"
    "Total sediment 2 transported into channels:        0.50000000 m3\n"
    "Mass balance error for sediment 2     0.0000 percent \n"
    "\n"
    "\n"
    "Channel sediment routing mass quantities\n"
    "Total sediment 1 transported into channels:       1.25000000 m3\n"
    "Total sediment 2 transported into channels:       0.50000000 m3\n"
    "\n"
    "Initial volume of sand in channels:              2.75000000 m3\n"
    "Total sand to chan from overland:                0.50000000 m3\n"
    "Total sand outlet discharge:                     0.25000000 m3\n"
    "Final sand in channels:                          3.00000000 m3\n"
    "\n"
    "Initial wash load in suspension:                 0.00000000 m3 \n"
    "Total wash-load to chan from overland:           1.25000000 m3\n"
    "Total wash-load outlet discharge:                0.75000000 m3\n"
    "Final wash-load remaining in suspension:         0.50000000 m3\n"
    "\n"
    "Total channel sediment mass-balance:\n"
    "Mass conservation error for wash load:       0.000000 percent\n"
    "Mass conservation error for sand load:       0.000000 percent\n"
    "Overall channel sediment mass cons. error:   0.000000 percent\n";

// The totals over all lakes are printed here with one decimal, so the 0.25 m3 from the overland
// reads 0.2: 0.25 is exact in binary, a true tie, and ties round to the even digit. The lines for
// lake 1 keep eight decimals and show 0.25000000.
const char* run_sediment_lakes =
    "Overland Sediment Summary\n"
    "Total sediment 1 eroded from surface:              2.00000000 m3\n"
    "Total sediment 1 deposited on surface:             0.25000000 m3\n"
    "Total sediment 1 remaining in suspension:          0.50000000 m3\n"
    "Total sediment 1 transported into channels:        1.00000000 m3\n"
    "Net sediment 1 from overland to lakes:             0.25000000 m3\n"
    "Mass balance error for sediment 1     0.0000 percent \n"
    "NOTE:  Interactions between sediment 1 and lakes in the watershed prevent an exact mass balance calculation \n"
    "       Reported errors are likely accounting errors only \n"
    "\n"
    "Total sediment 2 eroded from surface:              1.00000000 m3\n"
    "Total sediment 2 deposited on surface:             0.50000000 m3\n"
    "Total sediment 2 remaining in suspension:          0.00000000 m3\n"
    "Total sediment 2 transported into channels:        0.50000000 m3\n"
    "Net sediment 2 from overland to lakes:             0.00000000 m3\n"
    "Mass balance error for sediment 2     0.0000 percent \n"
    "\n"
    "\n"
    "Channel sediment routing mass quantities\n"
    "Total sediment 1 transported into channels:       1.00000000 m3\n"
    "Total sediment 2 transported into channels:       0.50000000 m3\n"
    "\n"
    "Initial volume of sand in channels:              2.75000000 m3\n"
    "Total sand to chan from overland:                0.50000000 m3\n"
    "Total sand from chan to lakes:                   0.00000000 m3\n"
    "Total sand outlet discharge:                     0.25000000 m3\n"
    "Final sand in channels:                          3.00000000 m3\n"
    "\n"
    "Initial wash load in suspension:                 0.00000000 m3 \n"
    "Total wash-load to chan from overland:           1.00000000 m3\n"
    "Total wash-load from chan to lakes :             0.12500000 m3\n"
    "Total wash-load from lake to chan:               0.00000000 m3\n"
    "Total wash-load outlet discharge:                0.37500000 m3\n"
    "Final wash-load remaining in suspension:         0.50000000 m3\n"
    "\n"
    "Total channel sediment mass-balance:\n"
    "Mass conservation error for wash load:       0.000000 percent\n"
    "Mass conservation error for sand load:       0.000000 percent\n"
    "Overall channel sediment mass cons. error:   0.000000 percent\n"
    "\n"
    "Lake Summary \n"
    "Net wash-load into lakes from overland:                            0.2 m3\n"
    "Total wash-load settled in lakes:                                  0.0 m3\n"
    "Total sand-load from upstream channel settled in lake bed:         0.0 m3\n"
    "Total overland sand-load settled in lake boundaries:               0.0 m3\n"
    "\n"
    "Summary for lake 1 \n"
    "\n"
    "Total vol of SS from lake to chan                 0.00000000 m3 \n"
    "Total vol of SS from chan to lake                 0.12500000 m3 \n"
    "Total net vol of SS from overland to lake         0.25000000 m3 \n"
    "Total vol of SS settled in lake                   0.00000000 m3 \n"
    "Total Suspended Sediment in lake                  0.06250000 m3 \n"
    "\n"
    "Suspended Sediment Concentration                  100.00000000 cc/m3\n"
    "Suspended Sediment Concentration                  260.00000000 mg/L\n"
    "\n"
    "Total sand settled into lake bottom:              0.00000000 m3 \n"
    "Total sand settled in lake boundary:              0.00000000 m3 \n";

// Eroded = deposited + suspended + into channels closes both classes; the channel figures close
// sand and wash load.
TEST(TransportSummary, EventSedimentBlocksWithoutLakes) {
  // The expected text follows from the record alone: class 1 has 2.0 = 0.25 + 0.5 + 1.25 and class
  // 2 has 1.0 = 0.5 + 0 + 0.5, which gives the two errors of 0.0000 percent.
  pluvo_test::scratch_dir dir;
  auto m = sediment_record(false);
  EXPECT_EQ(pluvo_test::written([&](std::FILE* f) { pluvo::write_event_transport_blocks(*m, f); }),
            event_sediment_no_lakes);
}

TEST(TransportSummary, EventSedimentBlocksWithLakes) {
  pluvo_test::scratch_dir dir;
  auto m = sediment_record(true);
  EXPECT_EQ(pluvo_test::written([&](std::FILE* f) { pluvo::write_event_transport_blocks(*m, f); }),
            event_sediment_lakes);
}

// Both variants go through the same writer and differ only in the record, so the lake flag alone
// decides which lines appear. The run's sums over cells and nodes are exercised here, whereas the
// event blocks above read the overland totals ready-made.
TEST(TransportSummary, RunSedimentSummaries) {
  // The bed report is read back below by its bare name, so the scratch directory has to be in
  // place before the summaries are written.
  pluvo_test::scratch_dir dir;
  for (bool lakes : {false, true}) {
    auto m = sediment_record(lakes);
    const std::string text = pluvo_test::written([&](std::FILE* f) { pluvo::write_run_transport_summaries(*m, f); });
    EXPECT_EQ(text, lakes ? run_sediment_lakes : run_sediment_no_lakes);
    // The bed report comes with the channel summary.
    EXPECT_EQ(pluvo_test::read_file("new_bed_elevations.txt").substr(0, 5), "Link ");
  }
}

}  // namespace

namespace {

// Handed to PLUVO_NAMED_MASS_ARRAYS, which applies it to each member it names. It relies on a
// record called m and a count called n being in scope where it is expanded, and it brings its own
// semicolon, which is why its use below has none. It is undefined again after the one function
// that needs it.
#define GROW_MASS_ARRAY(member) pluvo::checked_array_grow_fill(m.member, n, 0.0);

// Constituents 1..n of the given types, names "lead", "zinc", ..., with the overland and channel
// transport on and, with lakes, one lake.
void constituent_record(model_state& m, const std::vector<int>& types, bool lakes) {
  // The list of types counts from 0 and constituents from 1, so constituent c takes types[c - 1];
  // {2, 3} makes constituent 1 type 2 and constituent 2 type 3.
  const int n = int(types.size());
  m.num_constituents = n;
  // Comes before any figure is set: the callers write single entries of these arrays afterwards
  // and count on all the others being 0.
  PLUVO_NAMED_MASS_ARRAYS(GROW_MASS_ARRAY)
  m.constituent_output_name = {"", "lead", "zinc", "tin"};
  for (int c = 1; c <= n; ++c) m.constituent_type[c] = types[size_t(c - 1)];
  m.overland_transport_on = 1;
  m.chan_con_trans_on = 1;
  // Turns the routing of the channel network on for the record. A test for a grid without channels
  // calls the same helper with false afterwards.
  pluvo_test::use_channel_routing(m, true);
  // One entry more than there are constituents, as entry 0 is a filler. The empty braces give each
  // entry a value-initialised set of terms, so a test names only the terms it wants to see.
  m.event_constituent_terms.assign(size_t(n) + 1, {});
  m.run_constituent_terms.assign(size_t(n) + 1, {});
  m.chan_mass_final.assign(size_t(n) + 1, 0.0);
  m.lake_mass_final.assign(size_t(n) + 1, 0.0);
  // Without lakes the two lake tables are never grown. Code that fills a lake's row therefore has
  // to look at lakes_on first, as event_figures and run_figures do.
  if (!lakes) return;
  m.lakes_on = 1;
  m.nlakes = 1;
  pluvo::checked_array_2d_grow(m.lake_con_mass, n, 2);
  pluvo::checked_array_2d_grow(m.lake_con_conc, n, 2);
  // Sets each entry to 0 by hand, index 0 of the lakes included, so that lake 1 of a constituent
  // without figures prints 0.00 for its mass and its concentration.
  for (int c = 1; c <= n; ++c)
    for (int l = 0; l <= 2; ++l) m.lake_con_mass.rows[c][l] = m.lake_con_conc.rows[c][l] = 0.0;
}
#undef GROW_MASS_ARRAY

// Constituent 1 balanced on the overland, in the channels and in the lake (the lake terms close
// the channel and overland balances only when the lake is there); constituent 2 has nothing.
void event_figures(model_state& m) {
  // Overland, in kg: 4.0 at the start + 1.0 point source + 0.5 rain = 5.5 to account for. Found
  // again are 2.0 left + 1.0 infiltrated + 2.0 to the streams = 5.0. The 0.5 that goes to the lake
  // fills the gap, and counts only when lakes are on.
  m.event_ov_mass_init[1] = 4.0;
  m.event_ov_point_mass[1] = 1.0;
  m.event_ov_precip_mass[1] = 0.5;
  m.OV_MASS_FINAL[1] = 2.0;
  m.event_ov_infil_mass[1] = 1.0;
  m.event_ov_qlat_mass[1] = 2.0;
  auto& t = m.event_constituent_terms[1];
  t.ov_to_lake = 0.5;
  // Channels, in kg: 1.0 + 0.5 + 2.5 = 4.0 against 1.5 left and 2.0 through the outlet, 0.5 short.
  // With the lake, 0.25 more comes in, and 0.5 flowing to the lake and 0.25 of exchange go out, so
  // both sides come to 4.25.
  t.chan_initial = 1.0;
  t.chan_point = 0.5;
  t.chan_from_ov = 2.5;
  t.chan_from_lake = 0.25;
  t.chan_out = 2.0;
  t.chan_to_lake = 0.5;
  t.chan_lake_exchange = 0.25;
  m.chan_mass_final[1] = 1.5;
  // The lake, in kg: 2.0 + 0.25 rain + 0.5 overland + 0.5 from the channels + 0.25 exchange - 0.25
  // outflow = 3.25. Three of these terms are the channel terms above seen from the other side, so
  // changing one of them shifts both balances.
  t.lake_initial = 2.0;
  t.lake_precip = 0.25;
  t.lake_from_ov = 0.5;
  m.lake_mass_final[1] = 3.25;
  // The lake's own mass is kept in grams and printed in kg: 3250 g reads 3.25 and agrees with the
  // final store set just above. The rows exist only when lakes are on.
  if (m.lakes_on) {
    m.lake_con_mass.rows[1][1] = 3250.0;
    m.lake_con_conc.rows[1][1] = 5.0;
  }
}

const char* event_constituents_no_lakes =
    "\n"
    " \n"
    "Overland Contaminant Transport Summary for lead \n"
    "Amounts are total mass for event in (Kg) \n"
    " \n"
    "Initial Dissolved Mass on Overland ...............              4.00\n"
    "Final Dissolved Mass on Overland .................              2.00\n"
    "\n"
    "Point source mass gain ...........................              1.00\n"
    "Precipitation gain ...............................              0.50\n"
    "\n"
    "Infiltration .....................................              1.00\n"
    "Lateral flow to streams ..........................              2.00\n"
    "Negative mass ....................................              0.00\n"
    "\n"
    "Dissolved mass balance error % ...................              9.0909\n"
    "\n"
    " \n"
    "Overland Contaminant Transport Summary for zinc \n"
    "Amounts are total mass for event in (Kg) \n"
    " \n"
    "Initial Dissolved Mass on Overland ...............              0.00\n"
    "Final Dissolved Mass on Overland .................              0.00\n"
    "\n"
    "Point source mass gain ...........................              0.00\n"
    "Precipitation gain ...............................              0.00\n"
    "\n"
    "Infiltration .....................................              0.00\n"
    "Lateral flow to streams ..........................              0.00\n"
    "Negative mass ....................................              0.00\n"
    "\n"
    "Dissolved mass balance error % ...................              0.0000\n"
    "\n"
    "\n"
    " \n"
    "Channel Contaminant Transport Summary for lead \n"
    "Amounts are total for event in (Kg) \n"
    " \n"
    "Dissolved State Mass Balance... \n"
    " \n"
    "Initial Dissolved Mass in Channels ...............              1.00\n"
    "Final Dissolved Mass in Channels .................              1.50\n"
    "\n"
    "Mass gain from overland ..........................              2.50\n"
    "Point source mass gain ...........................              0.50\n"
    "Outlet mass flux .................................              2.00\n"
    "\n"
    "Contam mass balance error % ......................             12.5000\n"
    "\n"
    "\n"
    " \n"
    "Channel Contaminant Transport Summary for zinc \n"
    "Amounts are total for event in (Kg) \n"
    " \n"
    "Dissolved State Mass Balance... \n"
    " \n"
    "Initial Dissolved Mass in Channels ...............              0.00\n"
    "Final Dissolved Mass in Channels .................              0.00\n"
    "\n"
    "Mass gain from overland ..........................              0.00\n"
    "Point source mass gain ...........................              0.00\n"
    "Outlet mass flux .................................              0.00\n"
    "\n"
    "Contam mass balance error % ......................              0.0000\n"
    "\n"
    "\n";

// With lakes, each channel block is followed at once by the lake block of the same constituent.
// The same channel terms show up in both under other names: \"Flows to lake\" of 0.50 is the
// lake's \"Inflow\", and \"Flow from lake to channel\" of 0.25 is its \"Outflow\". All the errors
// are 0.0000.
const char* event_constituents_lakes =
    "\n"
    " \n"
    "Overland Contaminant Transport Summary for lead \n"
    "Amounts are total mass for event in (Kg) \n"
    " \n"
    "Initial Dissolved Mass on Overland ...............              4.00\n"
    "Final Dissolved Mass on Overland .................              2.00\n"
    "\n"
    "Point source mass gain ...........................              1.00\n"
    "Precipitation gain ...............................              0.50\n"
    "\n"
    "Infiltration .....................................              1.00\n"
    "Lateral flow to streams ..........................              2.00\n"
    "Flux to lake .....................................              0.50\n"
    "Negative mass ....................................              0.00\n"
    "\n"
    "Dissolved mass balance error % ...................              0.0000\n"
    "\n"
    " \n"
    "Overland Contaminant Transport Summary for zinc \n"
    "Amounts are total mass for event in (Kg) \n"
    " \n"
    "Initial Dissolved Mass on Overland ...............              0.00\n"
    "Final Dissolved Mass on Overland .................              0.00\n"
    "\n"
    "Point source mass gain ...........................              0.00\n"
    "Precipitation gain ...............................              0.00\n"
    "\n"
    "Infiltration .....................................              0.00\n"
    "Lateral flow to streams ..........................              0.00\n"
    "Flux to lake .....................................              0.00\n"
    "Negative mass ....................................              0.00\n"
    "\n"
    "Dissolved mass balance error % ...................              0.0000\n"
    "\n"
    "\n"
    " \n"
    "Channel Contaminant Transport Summary for lead \n"
    "Amounts are total for event in (Kg) \n"
    " \n"
    "Dissolved State Mass Balance... \n"
    " \n"
    "Initial Dissolved Mass in Channels ...............              1.00\n"
    "Final Dissolved Mass in Channels .................              1.50\n"
    "\n"
    "Mass gain from overland ..........................              2.50\n"
    "Point source mass gain ...........................              0.50\n"
    "Flow from lake to channel ........................              0.25\n"
    "Exchange with lakes (-) ..........................              0.25\n"
    "Flows to lake ....................................              0.50\n"
    "Outlet mass flux .................................              2.00\n"
    "\n"
    "Contam mass balance error % ......................              0.0000\n"
    "\n"
    "Lake Contaminant Transport Summary for lead \n"
    "Amounts are total mass for event (Kg) \n"
    " \n"
    "Dissolved State Mass Balance...\n"
    "Initial Dissolved in Lakes .......................              2.00\n"
    "Final Dissolved in Lakes .........................              3.25\n"
    "\n"
    "Precip ...........................................              0.25\n"
    "Inflow ...........................................              0.50\n"
    "Lake/chan exchange ...............................              0.25\n"
    "Overland flux ....................................              0.50\n"
    "Point source .....................................              0.00\n"
    "Groundwater flux .................................              0.00\n"
    "\n"
    "Outflow ..........................................              0.25\n"
    "Dissolved decay loss .............................              0.00\n"
    "\n"
    "Dissolved mass balance error % ...................              0.0000\n"
    "\n"
    "Final Mass in lake 1 =                  3.25 \n"
    "Final Conc in lake (mg/L) 1 =           5.00 \n"
    " \n"
    "\n"
    " \n"
    "Channel Contaminant Transport Summary for zinc \n"
    "Amounts are total for event in (Kg) \n"
    " \n"
    "Dissolved State Mass Balance... \n"
    " \n"
    "Initial Dissolved Mass in Channels ...............              0.00\n"
    "Final Dissolved Mass in Channels .................              0.00\n"
    "\n"
    "Mass gain from overland ..........................              0.00\n"
    "Point source mass gain ...........................              0.00\n"
    "Flow from lake to channel ........................              0.00\n"
    "Exchange with lakes (-) ..........................              0.00\n"
    "Flows to lake ....................................              0.00\n"
    "Outlet mass flux .................................              0.00\n"
    "\n"
    "Contam mass balance error % ......................              0.0000\n"
    "\n"
    "Lake Contaminant Transport Summary for zinc \n"
    "Amounts are total mass for event (Kg) \n"
    " \n"
    "Dissolved State Mass Balance...\n"
    "Initial Dissolved in Lakes .......................              0.00\n"
    "Final Dissolved in Lakes .........................              0.00\n"
    "\n"
    "Precip ...........................................              0.00\n"
    "Inflow ...........................................              0.00\n"
    "Lake/chan exchange ...............................              0.00\n"
    "Overland flux ....................................              0.00\n"
    "Point source .....................................              0.00\n"
    "Groundwater flux .................................              0.00\n"
    "\n"
    "Outflow ..........................................              0.00\n"
    "Dissolved decay loss .............................              0.00\n"
    "\n"
    "Dissolved mass balance error % ...................              0.0000\n"
    "\n"
    "Final Mass in lake 1 =                  0.00 \n"
    "Final Conc in lake (mg/L) 1 =           0.00 \n"
    " \n"
    "\n";

// Checks two results of one call, the text and the errors it stores back in the record. Running
// the same figures with and without lakes shows that the lake terms are counted in one case and
// ignored in the other.
TEST(TransportSummary, EventConstituentBlocks) {
  pluvo_test::scratch_dir dir;
  for (bool lakes : {false, true}) {
    // A new record for each pass, so that the errors and lake tables of one pass cannot reach the
    // next.
    model_state m;
    constituent_record(m, {1, 1}, lakes);
    event_figures(m);
    const std::string text = pluvo_test::written([&](std::FILE* f) { pluvo::write_event_transport_blocks(m, f); });
    EXPECT_EQ(text, lakes ? event_constituents_lakes : event_constituents_no_lakes);
    // The error is the gap as a percentage of everything that came in, the starting store
    // included: 0.5 / 5.5 x 100 on the overland and 0.5 / 4.0 x 100 in the channels. The sign is
    // positive when mass is missing at the end.
    EXPECT_NEAR(m.OV_MASS_ERROR[1], lakes ? 0.0 : 0.5 / 5.5 * 100.0, 1e-12);
    EXPECT_NEAR(m.chan_mass_error[1], lakes ? 0.0 : 0.5 / 4.0 * 100.0, 1e-12);
    // Constituent 2 has nothing to divide by. An exact 0 is asked for, which a quotient of 0 by 0
    // would fail, since NaN equals nothing.
    EXPECT_EQ(m.OV_MASS_ERROR[2], 0.0);
    EXPECT_EQ(m.chan_mass_error[2], 0.0);
    if (lakes) {
      EXPECT_NEAR(m.lake_mass_error[1], 0.0, 1e-12);
    }
  }
}

}  // namespace

namespace {

// Moves on by one character after each hit, so overlapping hits count as well: \"aa\" is found
// twice in \"aaa\". The headings searched for here do not overlap themselves, and for them this is
// the plain number of blocks.
size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Nutrient constituents: the soil blocks name both kinds from the soil list, the water blocks
// take the water constituent alone, by its water name.
TEST(TransportSummary, NutrientBlocksByType) {
  pluvo_test::scratch_dir dir;
  model_state m;
  // Of these types, constituent 1 (type 2) is the one carried by the water and constituent 2 (type
  // 3) stays in the soil. The names set by constituent_record are passed over once the nutrient
  // flag is on.
  constituent_record(m, {2, 3}, false);
  m.nutrients = 1;
  m.soil_con_trans = 1;
  const std::string text = pluvo_test::written([&](std::FILE* f) { pluvo::write_event_transport_blocks(m, f); });
  EXPECT_EQ(count(text, "Soil Contaminant Transport Summary for Organic Active Carbon \n"), 1u) << text;
  EXPECT_EQ(count(text, "Soil Contaminant Transport Summary for Organic Stable Carbon \n"), 1u) << text;
  // The count on the bare heading is what rules out a block for the second constituent. The line
  // after it then shows that the one block left bears the water name; the channel blocks are
  // checked in the same two steps.
  EXPECT_EQ(count(text, "Overland Contaminant Transport Summary for "), 1u);
  EXPECT_EQ(count(text, "Overland Contaminant Transport Summary for Nitrite (NO2-) \n"), 1u);
  EXPECT_EQ(count(text, "Channel Contaminant Transport Summary for Nitrite (NO2-) \n"), 1u);
  EXPECT_EQ(count(text, "Channel Contaminant Transport Summary for "), 1u);
  EXPECT_EQ(count(text, "Gained from TVX kinetics ."), 1u);
  // Nothing went in: every balance shows 0 percent.
  EXPECT_EQ(count(text, "Soil mass balance error % ........................              0.0000\n"), 2u);
}

// Whole-run summaries: the final stores are rebuilt from the cells (kg), the lake and the
// channels, each counted once, so stores and fluxes that agree give a global error of 0.
void run_figures(model_state& m) {
  // Needs constituent_record to have run first with at least two constituents: it takes their
  // number from the record and writes to row 2. It also reads lakes_on to choose between two sets
  // of global figures.
  m.cell_count = 1;
  m.cell_size = 10.0;
  m.overland.ov_depth = {0.0, 0.1};
  m.lake_mask = {0, 0};
  pluvo::checked_array_2d_grow(m.ov_conc, m.num_constituents, 1);
  pluvo::checked_array_2d_grow(m.ov_land_load, m.num_constituents, 1);
  for (int c = 1; c <= m.num_constituents; ++c) m.ov_conc.rows[c][0] = m.ov_land_load.rows[c][0] = 0.0;
  m.ov_conc.rows[1][1] = 500.0;       // 0.1 m x 500 g/m3 x 100 m2 = 5 kg
  m.ov_land_load.rows[1][1] = 500.0;  // 0.5 kg
  // The same 5 kg as the concentration above, held as a mass in grams: 0.1 m x 100 m2 x 500 g/m3 =
  // 5000 g. Change the depth, the cell size or the concentration, and this has to follow.
  pluvo::checked_array_2d_grow_fill(m.ov_mass, m.num_constituents, 0.0, 1);
  m.ov_mass.rows[1][1] = 5000.0;
  m.ov_conc.rows[2][1] = m.ov_land_load.rows[2][1] = 0.0;
  m.global_transport_on = 1;
  // Channels, in kg: 1.0 at the start + 2.5 from the overland - 1.5 through the outlet = 2.0. This
  // store is given ready-made, as the test has no channel nodes to sum.
  m.chan_mass_final[1] = 2.0;
  m.chan_con_mass_initial = {0.0, 1.0, 0.0};  // kg, as the routing start keeps it
  // Appears in the global block alone. The overland and channel blocks have point source terms of
  // their own, left at 0 here.
  m.GLOBAL_POINT_SOURCE[1] = 3.0;
  m.OV_PRECIP_MASS[1] = 1.0;
  m.GLOBAL_MASS_FINAL[1] = 99.0;  // what the ends of the events summed: rebuilt, not added to
  auto& t = m.run_constituent_terms[1];
  t.chan_from_ov = 2.5;
  t.chan_out = 1.5;
  if (m.lakes_on) {
    // Lake, in kg: 2.0 at the start + 0.5 rain + 0.5 from the overland = 3.0, the 3000 g set here.
    // The starting 2.0 is also part of the global 10.0, beside 7.0 on the overland and 1.0 in the
    // channels.
    m.lake_con_mass.rows[1][1] = 3000.0;  // 3 kg
    m.lake_con_conc.rows[1][1] = 4.0;
    m.lake_con_mass_initial = {0.0, 2.0, 0.0};
    m.GLOBAL_MASS_INIT[1] = 10.0;  // the lake's 2 kg among them
    // What the run booked out; the half kilogram infiltrated into a soil no transport follows
    // is booked out at the run's end.
    m.GLOBAL_MASS_OUT[1] = 3.5;
    // The lake's rain joins the overland's 1.0 in the global block, which therefore prints 1.50
    // for precipitation. Globally 10.0 + 3.0 + 1.5 - 4.0 out = 10.5, the sum of the final stores
    // 5.0 + 0.5 + 2.0 + 3.0.
    t.lake_precip = 0.5;
    t.lake_from_ov = 0.5;
  } else {
    // Without the lake, the half kilogram it took from the overland leaves the system.
    m.GLOBAL_MASS_INIT[1] = 8.0;
    // Printed as 4.50 once the infiltrated half kilogram is added. The global balance without a
    // lake is then 8.0 + 3.0 + 1.0 - 4.5 = 7.5, and the final stores are 5.0 + 0.5 + 2.0.
    m.GLOBAL_MASS_OUT[1] = 4.0;
  }
  // Overland, in kg: 7.0 + 1.0 rain = 8.0, and 5.0 left + 2.5 to the streams + 0.5 infiltrated =
  // 8.0. The half kilogram on the land surface is not part of this dissolved balance; it enters
  // the global one.
  m.OV_MASS_INIT[1] = 7.0;
  m.OV_QLAT_MASS[1] = 2.5;
  m.OV_INFIL_MASS[1] = 0.5;
}

// The order is all overland blocks, then for each constituent its channel block and its lake
// block, then all global blocks. Overland headings give number and name, the others the number
// alone. The 5.00 left on the overland and the 10.50 of the global block are worked out while
// writing; the total of 4.00 out of the system is the 3.5 booked by the run plus 0.5 infiltrated.
const char* run_constituents =
    "\n"
    "\n"
    " *************   Overland Transport Summaries   **************** \n"
    "\n"
    "\n"
    "\n"
    "\n"
    "Overland Constituent Transport Summary for Constituent     1 (lead)\n"
    "Amounts are total for simulations in (Kg) \n"
    " \n"
    "Initial Dissolved mass on ov            7.00 \n"
    "Final Dissolved mass on ov              5.00 \n"
    "\n"
    "Point source mass gain                  0.00 \n"
    "Precipitation mass gain                 1.00 \n"
    "\n"
    "Mass loss to infiltration               0.50 \n"
    "Mass loss to stream                     2.50 \n"
    "Outlet mass flux                        0.00 \n"
    "Lateral flow to lake                    0.00 \n"
    "Negative mass                           0.00 \n"
    "\n"
    "Contam mass balance error               0.0000 percent \n"
    "\n"
    "\n"
    "Overland Constituent Transport Summary for Constituent     2 (zinc)\n"
    "Amounts are total for simulations in (Kg) \n"
    " \n"
    "Initial Dissolved mass on ov            0.00 \n"
    "Final Dissolved mass on ov              0.00 \n"
    "\n"
    "Point source mass gain                  0.00 \n"
    "Precipitation mass gain                 0.00 \n"
    "\n"
    "Mass loss to infiltration               0.00 \n"
    "Mass loss to stream                     0.00 \n"
    "Outlet mass flux                        0.00 \n"
    "Lateral flow to lake                    0.00 \n"
    "Negative mass                           0.00 \n"
    "\n"
    "Contam mass balance error               0.0000 percent \n"
    "\n"
    "\n"
    " *************   Channel Transport Summaries   **************** \n"
    "\n"
    "\n"
    "\n"
    " \n"
    "Channel Contaminant Transport Summary for Contaminant     1 \n"
    "Amounts are total for simulations in (Kg) \n"
    " \n"
    "Dissolved\n"
    "Initial Mass in Channels                1.00 \n"
    "Final Mass in Channels                  2.00 \n"
    " \n"
    "Mass gain from overland                 2.50 \n"
    "Point source mass gain                  0.00 \n"
    "Flux from lake                          0.00 \n"
    "Outlet mass flux                        1.50 \n"
    "Flux to lake                            0.00 \n"
    "Exchange with lake                      0.00 \n"
    "\n"
    "Dissolved mass balance error               0.0000 percent \n"
    "\n"
    "Attached\n"
    "\n"
    "\n"
    " \n"
    "Lake Contaminant Transport Summary for Constituent     1 \n"
    "Amounts are total for simulations in (Kg) \n"
    " \n"
    "Initial Mass in Lakes                   2.00 \n"
    "Final Mass in Lakes                     3.00 \n"
    " \n"
    "Mass gain from overland                 0.50 \n"
    "Mass channel trib inflow                0.00 \n"
    "Mass lake outlet flow                   0.00 \n"
    "Lake chan exchange mass                 0.00 \n"
    "Point source mass gain                  0.00 \n"
    "Groundwater mass gain/loss              0.00 \n"
    " \n"
    "Precip mass flux                        0.50 \n"
    "Mass decay loss                         0.00 \n"
    " \n"
    "Contam mass balance error               0.0000 percent \n"
    "\n"
    " \n"
    "Final Mass in lake 1 =           3.00 \n"
    "Final Conc in lake 1 =           4.00 \n"
    "\n"
    " \n"
    "\n"
    " \n"
    "Channel Contaminant Transport Summary for Contaminant     2 \n"
    "Amounts are total for simulations in (Kg) \n"
    " \n"
    "Dissolved\n"
    "Initial Mass in Channels                0.00 \n"
    "Final Mass in Channels                  0.00 \n"
    " \n"
    "Mass gain from overland                 0.00 \n"
    "Point source mass gain                  0.00 \n"
    "Flux from lake                          0.00 \n"
    "Outlet mass flux                        0.00 \n"
    "Flux to lake                            0.00 \n"
    "Exchange with lake                      0.00 \n"
    "\n"
    "Dissolved mass balance error               0.0000 percent \n"
    "\n"
    "Attached\n"
    "\n"
    "\n"
    " \n"
    "Lake Contaminant Transport Summary for Constituent     2 \n"
    "Amounts are total for simulations in (Kg) \n"
    " \n"
    "Initial Mass in Lakes                   0.00 \n"
    "Final Mass in Lakes                     0.00 \n"
    " \n"
    "Mass gain from overland                 0.00 \n"
    "Mass channel trib inflow                0.00 \n"
    "Mass lake outlet flow                   0.00 \n"
    "Lake chan exchange mass                 0.00 \n"
    "Point source mass gain                  0.00 \n"
    "Groundwater mass gain/loss              0.00 \n"
    " \n"
    "Precip mass flux                        0.00 \n"
    "Mass decay loss                         0.00 \n"
    " \n"
    "Contam mass balance error               0.0000 percent \n"
    "\n"
    " \n"
    "Final Mass in lake 1 =           0.00 \n"
    "Final Conc in lake 1 =           0.00 \n"
    "\n"
    " \n"
    "\n"
    "\n"
    " *************   Global Transport Summaries   **************** \n"
    "\n"
    "\n"
    "\n"
    " \n"
    "Contaminant Transport Global Summary for Contaminant     1 \n"
    "Amounts are total for simulations in (Kg) \n"
    " \n"
    "Total initial mass                     10.00 \n"
    "Total final Mass                       10.50 \n"
    " \n"
    "Point source inputs                     3.00\n"
    "Precipitation inputs                    1.50 \n"
    "Flux from GW to streams                 0.00 \n"
    "Negative mass                           0.00 \n"
    "Total mass out of system                4.00 \n"
    " \n"
    "\n"
    "Contam mass balance error               0.0000 percent \n"
    "\n"
    " \n"
    "Contaminant Transport Global Summary for Contaminant     2 \n"
    "Amounts are total for simulations in (Kg) \n"
    " \n"
    "Total initial mass                      0.00 \n"
    "Total final Mass                        0.00 \n"
    " \n"
    "Point source inputs                     0.00\n"
    "Precipitation inputs                    0.00 \n"
    "Flux from GW to streams                 0.00 \n"
    "Negative mass                           0.00 \n"
    "Total mass out of system                0.00 \n"
    " \n"
    "\n"
    "Contam mass balance error               0.0000 percent \n";

// The text shows two decimals, so the stored results are checked as well, to 1e-12. They are also
// what tells a rebuilt store from one added to what the record held before.
TEST(TransportSummary, RunConstituentSummaries) {
  pluvo_test::scratch_dir dir;
  model_state m;
  constituent_record(m, {1, 1}, true);
  run_figures(m);
  const std::string text = pluvo_test::written([&](std::FILE* f) { pluvo::write_run_transport_summaries(m, f); });
  EXPECT_EQ(text, run_constituents);
  // The record held 99.0 here beforehand; adding to it would give 109.5 instead of 10.5.
  EXPECT_NEAR(m.GLOBAL_MASS_FINAL[1], 10.5, 1e-12);
  EXPECT_NEAR(m.OV_MASS_FINAL[1], 5.0, 1e-12);
  EXPECT_NEAR(m.GLOBAL_MASS_CON_ERROR[1], 0.0, 1e-12);
  // No mass in any store or flow: the error has to be an exact 0 and not the outcome of a division
  // by 0.
  EXPECT_EQ(m.GLOBAL_MASS_CON_ERROR[2], 0.0);
}

// The lines that go are the overland's flow to lakes, the three lake lines of the channel block
// and the whole lake block. In the global block, the initial mass is lower by the lake's 2.0, the
// rain by its 0.5 and the final mass by its 3.0.
const char* run_constituents_no_lakes =
    "\n"
    "\n"
    " *************   Overland Transport Summaries   **************** \n"
    "\n"
    "\n"
    "\n"
    "\n"
    "Overland Constituent Transport Summary for Constituent     1 (lead)\n"
    "Amounts are total for simulations in (Kg) \n"
    " \n"
    "Initial Dissolved mass on ov            7.00 \n"
    "Final Dissolved mass on ov              5.00 \n"
    "\n"
    "Point source mass gain                  0.00 \n"
    "Precipitation mass gain                 1.00 \n"
    "\n"
    "Mass loss to infiltration               0.50 \n"
    "Mass loss to stream                     2.50 \n"
    "Outlet mass flux                        0.00 \n"
    "Negative mass                           0.00 \n"
    "\n"
    "Contam mass balance error               0.0000 percent \n"
    "\n"
    "\n"
    "Overland Constituent Transport Summary for Constituent     2 (zinc)\n"
    "Amounts are total for simulations in (Kg) \n"
    " \n"
    "Initial Dissolved mass on ov            0.00 \n"
    "Final Dissolved mass on ov              0.00 \n"
    "\n"
    "Point source mass gain                  0.00 \n"
    "Precipitation mass gain                 0.00 \n"
    "\n"
    "Mass loss to infiltration               0.00 \n"
    "Mass loss to stream                     0.00 \n"
    "Outlet mass flux                        0.00 \n"
    "Negative mass                           0.00 \n"
    "\n"
    "Contam mass balance error               0.0000 percent \n"
    "\n"
    "\n"
    " *************   Channel Transport Summaries   **************** \n"
    "\n"
    "\n"
    "\n"
    " \n"
    "Channel Contaminant Transport Summary for Contaminant     1 \n"
    "Amounts are total for simulations in (Kg) \n"
    " \n"
    "Dissolved\n"
    "Initial Mass in Channels                1.00 \n"
    "Final Mass in Channels                  2.00 \n"
    " \n"
    "Mass gain from overland                 2.50 \n"
    "Point source mass gain                  0.00 \n"
    "Outlet mass flux                        1.50 \n"
    "\n"
    "Dissolved mass balance error               0.0000 percent \n"
    "\n"
    "Attached\n"
    "\n"
    "\n"
    " \n"
    "Channel Contaminant Transport Summary for Contaminant     2 \n"
    "Amounts are total for simulations in (Kg) \n"
    " \n"
    "Dissolved\n"
    "Initial Mass in Channels                0.00 \n"
    "Final Mass in Channels                  0.00 \n"
    " \n"
    "Mass gain from overland                 0.00 \n"
    "Point source mass gain                  0.00 \n"
    "Outlet mass flux                        0.00 \n"
    "\n"
    "Dissolved mass balance error               0.0000 percent \n"
    "\n"
    "Attached\n"
    "\n"
    "\n"
    "\n"
    " *************   Global Transport Summaries   **************** \n"
    "\n"
    "\n"
    "\n"
    " \n"
    "Contaminant Transport Global Summary for Contaminant     1 \n"
    "Amounts are total for simulations in (Kg) \n"
    " \n"
    "Total initial mass                      8.00 \n"
    "Total final Mass                        7.50 \n"
    " \n"
    "Point source inputs                     3.00\n"
    "Precipitation inputs                    1.00 \n"
    "Flux from GW to streams                 0.00 \n"
    "Negative mass                           0.00 \n"
    "Total mass out of system                4.50 \n"
    " \n"
    "\n"
    "Contam mass balance error               0.0000 percent \n"
    "\n"
    " \n"
    "Contaminant Transport Global Summary for Contaminant     2 \n"
    "Amounts are total for simulations in (Kg) \n"
    " \n"
    "Total initial mass                      0.00 \n"
    "Total final Mass                        0.00 \n"
    " \n"
    "Point source inputs                     0.00\n"
    "Precipitation inputs                    0.00 \n"
    "Flux from GW to streams                 0.00 \n"
    "Negative mass                           0.00 \n"
    "Total mass out of system                0.00 \n"
    " \n"
    "\n"
    "Contam mass balance error               0.0000 percent \n";

// Without lakes the lake lines and blocks go, and the stores without the lake close the balance.
TEST(TransportSummary, RunConstituentSummariesWithoutLakes) {
  pluvo_test::scratch_dir dir;
  model_state m;
  constituent_record(m, {1, 1}, false);
  run_figures(m);
  EXPECT_EQ(pluvo_test::written([&](std::FILE* f) { pluvo::write_run_transport_summaries(m, f); }),
            run_constituents_no_lakes);
  // 10.5 less the 3.0 kg of the lake. The other stores are the same as in the test with the lake.
  EXPECT_NEAR(m.GLOBAL_MASS_FINAL[1], 7.5, 1e-12);
  EXPECT_NEAR(m.GLOBAL_MASS_CON_ERROR[1], 0.0, 1e-12);
}

}  // namespace

#include "common/printed.hpp"
#include "quality/erosion_fixture.hpp"
#include "run/driver.hpp"

namespace {

// A rainy run with overland erosion: the event section and the whole-run summary each carry the
// overland sediment block, and every class's eroded volume is found again on the cells or
// through the outlet.
TEST(TransportSummary, ErosionRunClosesTheOverlandSedimentBalance) {
  pluvo_test::scratch_dir dir;
  pluvo_test::write_erosion_project(6, 7, 2, "TIMESTEP 5\nTOT_TIME 4\nHYD_FREQ 1\n");
  // Starts at -1 so that the check for 0 passes only if the run has returned and set it. What the
  // run printed is kept to explain a failure.
  int code = -1;
  const std::string out = pluvo::printed_by([&] { code = pluvo::run_pluvo("e.prj", nullptr, "e.prj"); });
  ASSERT_EQ(code, 0) << out;
  const std::string sum = pluvo_test::read_file("e.sum");
  // One block in the event section and one in the run's summary. The sentence on running totals
  // stands in the event's version alone, so finding it once shows that the two are one of each
  // kind and not the same block twice.
  EXPECT_EQ(count(sum, "Overland Sediment Summary\n"), 2u) << sum;
  EXPECT_EQ(count(sum, "Quantities, except for amounts to Superlinks, are running totals for simulation - NOT EVENT \n"),
            1u);
  for (int k = 1; k <= 3; ++k) {
    char label[80];
    // The label ends in fewer blanks than the summary prints before the number, so a longer number
    // would still match. atof then skips the remaining blanks and stops at the unit after the
    // figure.
    std::snprintf(label, sizeof label, "Total sediment %d eroded from surface:        ", k);
    const size_t at = sum.find(label);
    // Has to stop the test when the label is missing, because the position is added to a pointer
    // on the next line.
    ASSERT_NE(at, std::string::npos) << k;
    EXPECT_GT(std::atof(sum.c_str() + at + std::strlen(label)), 0.0) << k;
    std::snprintf(label, sizeof label, "Mass balance error for sediment %d ", k);
    // Visits every error line of the class, the event's and the run's. The absolute value is taken
    // since a balance can be off either way; the limit is 1e-4 percent, the last decimal printed.
    for (size_t p = sum.find(label); p != std::string::npos; p = sum.find(label, p + 1))
      EXPECT_LT(std::fabs(std::atof(sum.c_str() + p + std::strlen(label))), 1e-4) << sum.substr(p, 60);
  }
}

}  // namespace

namespace {

// Overland concentration 500 g/m3 under 0.1 m of water on one 10 m cell: 5 kg at the run's end.
void one_wet_cell(model_state& m) {
  // Needs the number of constituents to be set, so constituent_record runs first. Unlike
  // run_figures, it puts nothing on the land surface and leaves the channels and lakes alone; the
  // 5 kg are the whole final store of constituent 1.
  m.cell_count = 1;
  m.cell_size = 10.0;
  m.overland.ov_depth = {0.0, 0.1};
  pluvo::checked_array_2d_grow(m.ov_conc, m.num_constituents, 1);
  pluvo::checked_array_2d_grow(m.ov_land_load, m.num_constituents, 1);
  for (int c = 1; c <= m.num_constituents; ++c)
    for (int i = 0; i <= 1; ++i) m.ov_conc.rows[c][i] = m.ov_land_load.rows[c][i] = 0.0;
  m.ov_conc.rows[1][1] = 500.0;
  // 0.1 m x 100 m2 x 500 g/m3 = 5000 g, kept in step with the depth and concentration above.
  pluvo::checked_array_2d_grow_fill(m.ov_mass, m.num_constituents, 0.0, 1);
  m.ov_mass.rows[1][1] = 5000.0;
}

// The end of an event sums each store once, in kg: the cells' dissolved mass outside the lakes,
// the land surface, the soil layers, the water of the channel nodes (not the lake link's) and the
// lakes; the global final mass is their sum.
TEST(TransportSummary, EventStoresSummedFromCellsNodesAndLakes) {
  model_state m;
  constituent_record(m, {1, 1}, true);
  m.soil_con_trans = 1;
  m.soil_contam_layers = 2;
  m.cell_count = 2;
  // Cell 1 is dry land as far as the mask goes, cell 2 lies under the lake; entry 0 is a filler.
  m.lake_mask = {0, 0, 1};
  pluvo::checked_array_2d_grow(m.ov_mass, 2, 2);
  pluvo::checked_array_2d_grow(m.ov_land_load, 2, 2);
  for (int c = 1; c <= 2; ++c)
    for (int i = 0; i <= 2; ++i) m.ov_mass.rows[c][i] = m.ov_land_load.rows[c][i] = 0.0;
  // Only this cell counts for the overland store: 3000 g gives 3 kg, whereas adding the lake
  // cell's 500 g would give 3.5.
  m.ov_mass.rows[1][1] = 3000.0;
  m.ov_mass.rows[1][2] = 500.0;  // under the lake: the lake holds it
  // The land surface counts under the lake too, so the two cells give 2 kg.
  m.ov_land_load.rows[1][1] = m.ov_land_load.rows[1][2] = 1000.0;
  // Each constituent gets 250 g in each of 2 cells and 2 layers, 1000 g or 1 kg altogether. The
  // second constituent has no other mass.
  pluvo::checked_array_3d_grow_fill(m.soil_mass, 2, 250.0, 2, 2);
  m.nlinks = 2;
  // Link 1 is a channel with two nodes, link 2 the lake link with one. With an extent of 3 the
  // nodes are stored at link x 3 + node: slots 4 and 5 for the channel and 7 for the lake link,
  // within nine slots in all.
  m.ltype = {0, 4, 32};
  m.nx = {0, 2, 1};
  m.og_nx1 = {0, 2, 1};
  m.chan_node_extent = 3;
  m.chan_slot_count = 9;
  m.link_dx = {0.0, 10.0, 10.0};
  // Water volume at a node is area times link length, so the channel nodes hold 1 x 10 = 10 m3 and
  // 2 x 10 = 20 m3. Slots that belong to no node keep an area of 0 and so get a mass of 0 below.
  m.area.assign(9, 0.0);
  m.area[4] = 1.0;
  m.area[5] = 2.0;
  m.area[7] = 1.0;
  pluvo::checked_array_2d_grow(m.chan_node_conc, 2, 8);
  for (int c = 1; c <= 2; ++c)
    for (int k = 0; k <= 8; ++k) m.chan_node_conc.rows[c][k] = 0.0;
  m.chan_node_conc.rows[1][4] = 100.0;
  m.chan_node_conc.rows[1][5] = 200.0;
  m.chan_node_conc.rows[1][7] = 1e6;  // the lake link's node is no channel water
  // The nodes' masses are what the balance counts: a node that ran dry keeps its mass.
  pluvo::checked_array_2d_grow(m.chan_node_mass, 2, 8);
  // Grams from area x 10 m x concentration: 1000 in slot 4, 4000 in slot 5 and 1e7 in slot 7.
  // Counting the lake link by mistake would raise the channel store from 5 kg to 10005 kg, far
  // beyond the tolerance.
  for (int c = 1; c <= 2; ++c)
    for (int k = 0; k <= 8; ++k) m.chan_node_mass.rows[c][k] = m.area[size_t(k)] * 10.0 * m.chan_node_conc.rows[c][k];
  m.lake_con_mass.rows[1][1] = 3000.0;
  // A leftover that must be replaced: the sum is built afresh at each call.
  m.GLOBAL_MASS_FINAL[1] = 99.0;
  pluvo::sum_event_constituent_stores(m);
  EXPECT_NEAR(m.OV_MASS_FINAL[1], 3.0, 1e-12);
  EXPECT_NEAR(m.OV_LAND_MASS_FINAL[1], 2.0, 1e-12);
  EXPECT_NEAR(m.soil_mass_final[1], 1.0, 1e-12);
  EXPECT_NEAR(m.chan_mass_final[1], 5.0, 1e-12);  // (1 x 10 x 100 + 2 x 10 x 200) g
  EXPECT_NEAR(m.lake_mass_final[1], 3.0, 1e-12);
  // 3 dissolved on the overland + 1 in the soil + 5 in the channels + 3 in the lake = 12. The 2 kg
  // on the land surface have a total of their own and are not in this figure.
  EXPECT_NEAR(m.GLOBAL_MASS_FINAL[1], 12.0, 1e-12);
  EXPECT_NEAR(m.GLOBAL_MASS_FINAL[2], 1.0, 1e-12);  // its soil alone
}

// A nutrient run: the soil summary names both kinds from the soil list, the overland and channel
// summaries take the water constituent alone; its kinetics gain closes the overland balance.
TEST(TransportSummary, RunSummariesOfNutrients) {
  pluvo_test::scratch_dir dir;
  model_state m;
  constituent_record(m, {2, 3}, false);
  m.nutrients = 1;
  m.soil_con_trans = 1;
  one_wet_cell(m);
  // The cell holds 5 kg at the end, and 4.0 + 1.5 gained - 0.5 lost through the kinetics = 5.0.
  // Leaving out either kinetics term would show up as an error, as no other flow is set.
  m.OV_MASS_INIT[1] = 4.0;
  m.run_constituent_terms[1].ov_tvx_gain = 1.5;
  m.run_constituent_terms[1].ov_tvx_loss = 0.5;
  const std::string text = pluvo_test::written([&](std::FILE* f) { pluvo::write_run_transport_summaries(m, f); });
  EXPECT_EQ(count(text, "Soil Constituent Transport Summary for Organic Active Carbon \n"), 1u) << text;
  EXPECT_EQ(count(text, "Soil Constituent Transport Summary for Organic Stable Carbon \n"), 1u) << text;
  // As for the event blocks, the count on the bare heading shows that the soil-only constituent
  // gets no overland block, and the named heading shows which constituent the remaining one
  // belongs to.
  EXPECT_EQ(count(text, "Overland Constituent Transport Summary for "), 1u);
  EXPECT_EQ(count(text, "Overland Constituent Transport Summary for Nitrite (NO2-) \n"), 1u);
  EXPECT_EQ(count(text, "Channel Contaminant Transport Summary for "), 1u);
  EXPECT_EQ(count(text, "Channel Contaminant Transport Summary for Nitrite (NO2-) \n"), 1u);
  EXPECT_EQ(count(text, "Mass gained from TVX kinetics           1.5000 \n"), 1u) << text;
  EXPECT_EQ(count(text, "Contam mass balance error               0.0000 percent \n"), 1u) << text;
  EXPECT_EQ(m.OV_MASS_ERROR[1], 0.0);
}

// Sediment-bound constituents without channels: the sediment source closes the dissolved run
// balance, and what left the outlet on sediment leaves the system.
TEST(TransportSummary, RunFiguresOfSedimentBoundConstituents) {
  pluvo_test::scratch_dir dir;
  model_state m;
  constituent_record(m, {1}, false);
  // Takes back the channel routing that constituent_record has just turned on, so that the grid
  // itself is the outlet for what leaves on sediment.
  pluvo_test::use_channel_routing(m, false);
  m.sediment_contam = 1;
  one_wet_cell(m);
  // 4.0 kg at the start + 1.0 released from the sediment = the 5 kg in the cell. The 0.25 that
  // left attached to sediment is no part of this dissolved balance.
  m.OV_MASS_INIT[1] = 4.0;
  m.run_constituent_terms[1].ov_sed_source = 1.0;
  m.run_constituent_terms[1].ov_attached_out = 0.25;
  // The run booked 1.0 out; the 0.25 on sediment is added when the summary is written, hence the
  // 1.25 looked for below. That line belongs to the global block, which is why global transport is
  // switched on.
  m.GLOBAL_MASS_OUT[1] = 1.0;
  m.global_transport_on = 1;
  const std::string text = pluvo_test::written([&](std::FILE* f) { pluvo::write_run_transport_summaries(m, f); });
  EXPECT_EQ(m.OV_MASS_ERROR[1], 0.0);
  EXPECT_NE(text.find("Total mass out of system                1.25 \n"), std::string::npos) << text;
}

}  // namespace

namespace {

// With a water table a contaminant's soil column loses what exfiltrates, as in the run's balance.
TEST(TransportSummary, EventSoilBalanceCountsExfiltration) {
  pluvo_test::scratch_dir dir;
  model_state m;
  constituent_record(m, {1}, false);
  // constituent_record turns overland and channel transport on; with both off, the soil is the
  // only store this test has to fill.
  m.overland_transport_on = m.chan_con_trans_on = 0;
  m.soil_con_trans = m.water_table_flag = 1;
  // Soil column, in kg: 2.0 at the start + 1.0 infiltrated - 0.5 exfiltrated = the 2.5 set as its
  // final store. If exfiltration were printed but not counted, half a kilogram would be missing
  // and the stored error would not be 0.
  m.event_constituent_terms[1].soil_initial = 2.0;
  m.event_constituent_terms[1].soil_exfil = 0.5;
  m.event_soil_inflow_mass[1] = 1.0;
  m.soil_mass_final = {0.0, 2.5};
  const std::string text = pluvo_test::written([&](std::FILE* f) { pluvo::write_event_transport_blocks(m, f); });
  EXPECT_EQ(count(text, "Exfiltration mass loss ...........................              0.50\n"), 1u) << text;
  EXPECT_EQ(m.soil_mass_error[1], 0.0);
}

}  // namespace
