// The channel network of a run: read, given its per-node state, tied to the grid and reported.
#include "channel/network_setup.hpp"

#include <cstdio>
#include <string>

#include "channel/channel_phases.hpp"
#include "channel/carried_channel.hpp"
#include "channel/channel_routines.hpp"
#include "common/checked_file.hpp"
#include "common/console.hpp"
#include "common/error_state.hpp"
#include "input/input_options.hpp"
#include "output/family_outputs.hpp"
#include "output/xy_boundaries.hpp"
#include "quality/quality_services.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// Either switch silences the console lines of the set-up; the summary file still gets its line, as
// that write does not ask here.
bool quiet(const model_state& m) { return m.console_quiet_on != 0 || m.silent_mode == 1; }

// Per-node state of the set-up: every array is made anew, so run N of a batch starts as run 1.
void fresh(std::vector<double>& v, const model_state& m) { v.assign(size_t(m.chan_slot_count), 0.0); }

// A report that cannot be written stops the run with the numbered message naming it.
bool open_report(checked_file& f, const char* name) {
  if (open_family_output(f, name, 'w')) return true;
  set_error(59, "", name);
  return false;
}

}  // namespace

void cconnect(int cell_count, int node_extent, long long slot_count, const grid<int32_t>& cell_numbers,
              const std::vector<int32_t>& cell_link, const std::vector<int32_t>& cell_node) {
  // Walks the whole grid but stops at the first tie that does not fit, so one bad cell gives one
  // message.
  for (int r = 1; r <= cell_numbers.rows(); ++r)
    for (int c = 1; c <= cell_numbers.cols(); ++c) {
      const int g = cell_numbers(r, c);
      if (g > cell_count) {
        console_warning("Stream cells beyond the watershed's cells, passed over", "Warning in cconnect, vect>GNUM\n");
        continue;  // no per-cell link or node exists for it
      }
      // The sign test comes first because a negative number turned into size_t would be a huge
      // index. A negative link is not 0, so it passes here and is refused below.
      if (g <= 0 || size_t(g) >= cell_link.size() || cell_link[size_t(g)] == 0) continue;
      const int link = cell_link[size_t(g)];
      const int node = size_t(g) < cell_node.size() ? cell_node[size_t(g)] : 0;
      // Widened before the multiplication so that a wild link number cannot overflow an int.
      const long long key = (long long)link * node_extent + node;
      // The key alone would not catch a node past the extent: with an extent of 10, link 2 node 12
      // gives 32, which is the slot of link 3 node 2.
      if (link < 0 || node < 0 || node >= node_extent || key >= slot_count) {
        stop_run("Error: cell %d names link %d node %d, which lies outside the channel network.\n", g, link, node);
        return;
      }
    }
}

// A link listed here matters most at the outlet: outlet_flow stops the run there when the last
// link has fewer than two nodes and no stage is imposed.
void write_short_links(const model_state& m) {
  checked_file f;
  if (!open_report(f, "short_links.out")) return;
  write_family_output(f, "Links with 1 node:\n");
  for (int link = 1; link <= m.nlinks; ++link)
    if (m.nx[size_t(link)] == 1) write_family_output(f, "%d\n", link);
  close_family_output(f);
}

void write_bad_thalweg(const model_state& m) {
  checked_file f;
  if (!open_report(f, "bad_thalweg.out")) return;
  write_family_output(f, "Problem    link    node    thalweg     cell    elev\n");
  write_family_output(f, "--> problem codes: 0=thalweg>cell elev, 1= difference <0.5, 2= difference<1.0, "
                         "3=difference>3.5\n");
  // Without grid-stream data the report holds its two heading lines alone.
  if (m.gst_mode_on) {
    for (int i = 1; i <= m.gst_num_cells; ++i)
      for (int e = 1; e <= m.gst_ncellsingrid[size_t(i)]; ++e) {
        const int link = m.gst_link[size_t(i)][size_t(e)];
        const int node = m.gst_node[size_t(i)][size_t(e)];
        const int cell = m.gst_gnum[size_t(i)][size_t(e)];
        const size_t key = size_t(link) * size_t(m.chan_node_extent) + size_t(node);
        // The weight routines check the entries only in runs that use those weights, and never the
        // node, so each entry is tested before it indexes the bed and elevation arrays.
        if (key >= m.bel.size() || cell < 1 || size_t(cell) >= m.elevation.size()) continue;
        // Strictly above: a bed of 101.2 over a cell at 101.0 is listed, a bed equal to its cell
        // is not.
        if (m.bel[key] > m.elevation[size_t(cell)])
          write_family_output(f, "0     %4d    %4d   %lf   %d   %lf\n", link, node, m.bel[key], cell,
                              m.elevation[size_t(cell)]);
      }
  }
  close_family_output(f);
}

// Returns nothing: a failed step leaves its mark in error_state and the set-up returns early, with
// the later arrays not made, so the caller must look there before routing.
void setup_channel_network(model_state& m) {
  if (!m.channel_routing->routes_network) return;
  // Built once for console and summary, and passed on as plain text, so a percent sign in the file
  // name is not taken for a format.
  const std::string reading = format_text("reading channel input data from file %s\n", m.channel_input_file.c_str());
  if (!quiet(m)) message_out("%s", reading.c_str());
  if (m.summary_fp.is_open()) std::fputs(reading.c_str(), m.summary_fp.stream);
  read_chan_input(m);
  if (error_state.error_terminate && error_state.error_code != 301) return;  // a warning goes on
  fresh(m.yp_max_flood, m);
  channel_constituents_follow_sediment(m);
  allocate_channel_sediment_arrays(m);
  if (error_state.error_terminate) return;
  book_channel_lake_water(m);
  // Must come before the hotstart, which puts the starting depths into these arrays; clearing them
  // later would wipe those out.
  for (auto* v : {&m.chan_depth, &m.area, &m.area_old, &m.conv}) fresh(*v, m);
  read_channel_hotstart(m);
  if (error_state.error_terminate) return;
  // The nutrient records first: the constituent lists take their arrays as rows.
  size_tvx_stream_records(m);
  allocate_channel_contaminant_arrays(m);
  if (error_state.error_terminate) return;
  // Stream inputs of a nested run are placed on the network (no phase applies them yet).
  if (m.xybdy_inputs.st_point_count > 0)
    match_stream_xy_inputs(m.xybdy_inputs, m.nlinks, m.nx1, m.ltype, m.lnx, m.lny, m.chan_node_extent);
  // outlet_flow reads qriv under an imposed stage when stream losses are on, so the array must
  // exist whenever that switch is set.
  if (m.stream_loss_on || m.chan_con_trans_on) {
    fresh(m.qriv, m);
    fresh(m.av_qriv, m);
  }
  // Cells count from 1, so the conductivities need cell_count + 1 entries: for 100 cells an array
  // of 100 is still refused.
  if (m.lakes_on && m.lake_losses_on) {
    // A lake's bed passes water at the conductivity of the soil below it.
    if (m.ks_cell.size() <= size_t(m.cell_count)) {
      stop_run("Error: MLAKE in the channel input file %.1000s gives a lake a bed that exchanges water with the ground, "
               "at the soil's conductivity, and this project gives the soil none.\nAdd an infiltration scheme with "
               "CONDUCTIVITY (or the mapping table's GREEN_AMPT_INFILTRATION), or remove MLAKE.\n",
               m.channel_input_file.c_str());
      return;
    }
    m.lake_source.assign(size_t(m.cell_count) + 1, 0.0);
  }
  set_lake_bed_exchange(m, m.lakes_on && m.lake_losses_on);
  fresh(m.qlat, m);
  if (m.silent_mode != 1) message_out("Setting up the grid-stream data... \n");
  allocate_gst_arrays(m);
  if (!quiet(m)) message_out("done.\n");
  // In grid-stream mode the ties come from the grid-stream tables, so the per-cell links are not
  // checked.
  if (!m.gst_mode_on)
    cconnect(m.cell_count, m.chan_node_extent, m.chan_slot_count, m.cell_number_grid, m.con_link, m.con_node);
  if (error_state.error_terminate) return;
  assign_tvx_stream_state(m);
  // Stricter than the checks around it: any error code ends the set-up here, even one that does
  // not terminate the run.
  if (error_state.error_code || error_state.error_terminate) return;
  // Both sets of weights walk the grid-stream tables, so they follow allocate_gst_arrays.
  compute_sacramento_weights(m);
  compute_cgw_weights(m);
  if (error_state.error_terminate) return;
  write_short_links(m);
  write_bad_thalweg(m);
}

}  // namespace pluvo
