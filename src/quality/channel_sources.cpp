// The gatherings that feed the channel and lake routing: first-order decay, the outflow at the
// outlet, exchange with the aquifer and rain on the lakes, each on its own clock. Nothing moves
// between nodes here; the routing empties the stores.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "quality/channel_quality.hpp"
#include "quality/quality_phases.hpp"
#include "quality/quality_services.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// Volumes at or below this size, in m3, count as no water in the outlet and node tests below.
constexpr double tiny = 1e-16;

// Turns the water summed by add_channel_outlet_volume since the last gathering into mass, using
// the concentration the outlet node has now, then restarts the sum. A zero or negative sum adds no
// mass but is still cleared.
void gather_outlet(model_state& m) {
  // Julian times are in days: a gap of 0.25 gives 21600 s. This must be read before
  // chan_outlet_last_time is moved on below.
  const double dt = (m.cur_julian - m.chan_outlet_last_time) * 86400.0;
  if (m.chan_outlet_volume > tiny) {
    // The outlet is the last node of the highest-numbered link.
    const int outlet = chan_key(m, m.nlinks, m.nx[size_t(m.nlinks)]);
    for (int k = 1; k <= m.num_constituents; ++k)
      m.chan_outlet_mass_pending[size_t(k)] += m.chan_node_conc.rows[k][outlet] * m.chan_outlet_volume;
  }
  m.chan_outlet_dt = dt;
  m.ov_outlet_volume = 0.0;
  m.chan_outlet_last_time = m.cur_julian;
  m.chan_outlet_volume = 0.0;
  m.chan_outlet_next_time = m.chan_next_time;
}

// Rain volume on each lake times the rain's concentration, added to whatever mass is still
// pending.
void gather_lake_precipitation(model_state& m) {
  if (m.lake_precip_mass.empty()) return;
  for (int k = 1; k <= m.num_constituents; ++k)
    for (int lake = 1; lake <= m.nlakes; ++lake) {
      double& volume = m.lake_precip_volume[size_t(lake)];
      m.lake_precip_mass[k][lake] += volume * m.precip_conc[k];
      // Every constituent needs the same volume, so it is cleared only after the last one has used
      // it.
      if (k == m.num_constituents) volume = 0.0;
    }
}

}  // namespace

// Adds volume * concentration * coefficient * dt to the pending stores; the concentrations
// themselves stay as they are. The coefficient's sign decides whether mass is gained or lost.
void channel_contaminant_sources_decay(model_state& m, double dt, int k) {
  for (int l = m.nlinks; l >= 1; --l) {
    if (wq_structure_link(m, l)) continue;
    const int lake = lake_of_link(m, l);
    // The lake term uses the whole lake volume at once, and needs a valid lake number and a sized
    // store.
    if (wq_lake_link(m, l) && lake >= 1 && lake <= m.nlakes && !m.lake_decay_mass.empty())
      m.lake_decay_mass[k][lake] += m.lake_con_conc.rows[k][lake] * m.lakes.lake_volume[size_t(lake)] *
                                    m.lake_decay_coef[k][lake] * dt;
    const double dx = m.link_dx[size_t(l)];
    for (int n = m.nx[size_t(l)]; n >= 1; --n) {
      const size_t a = size_t(chan_key(m, l, n));
      if (m.area[a] < 0.0 || m.area_old[a] < 0.0) std::printf("area negative");
      // The smaller of the two areas counts: 2 and 3 m2 over a dx of 100 m give 200 m3. A node dry
      // in either state therefore adds nothing.
      const double v = std::min(m.area[a], m.area_old[a]) * dx;
      if (v >= tiny) m.chan_mass[k][int(a)] += v * m.chan_node_conc.rows[k][a] * m.chan_node_decay_coef[k][int(a)] * dt;
      if (m.chan_mass[k][int(a)] < 0.0) std::printf("decay negative");
    }
  }
}

// With a water table, exchange comes as volumes per pair of grid cell and channel node; without
// one, as a rate per node that still needs dt.
void channel_gw_exchange_mass(model_state& m, double dt, int k) {
  if (m.chan_gw_mass.empty()) return;
  const double* conc = m.chan_node_conc.rows[k];
  if (m.water_table_flag) {
    for (int g = 1; g <= m.gst_num_cells; ++g)
      for (int e = 1; e <= m.gst_ncellsingrid[size_t(g)]; ++e) {
        const int l = m.gst_link[size_t(g)][size_t(e)];
        const int cell = m.gst_gnum[size_t(g)][size_t(e)];
        if (l < 1 || l > m.nlinks || !wq_active_link(m, l)) continue;
        if (m.gw_simulation_on && m.gwbound[size_t(cell)] != gw_stream_cell) continue;
        const int a = chan_key(m, l, m.gst_node[size_t(g)][size_t(e)]);
        const double v = m.gst_qriv_vol[size_t(g)][size_t(e)];
        // The sign picks the source: v = 5 with groundwater at 2 adds 10, while v = -5 with the
        // channel at 3 takes 15.
        m.chan_gw_mass[k][a] += v * (v >= 0.0 ? m.gw_cell_conc[k][cell] : conc[a]);
      }
    return;
  }
  for (int l = 1; l <= m.nlinks; ++l) {
    if (!wq_active_link(m, l)) continue;
    for (int n = 1; n <= m.nx[size_t(l)]; ++n) {
      const int a = chan_key(m, l, n);
      // No aquifer concentration enters here, so the node's own is used for either sign of qriv.
      m.chan_gw_mass[k][a] += m.qriv[size_t(a)] * conc[a] * dt;
    }
  }
}

// Call with k rising to num_constituents: the last call clears the cell volumes that the earlier
// ones share.
void lake_gw_exchange_mass(model_state& m, int k) {
  if (m.lake_gw_mass.empty()) return;
  for (int lake = 1; lake <= m.nlakes; ++lake) {
    if (size_t(lake) >= m.calc_loss.size() || m.calc_loss[size_t(lake)] == 0) continue;
    // The cells under the lake now, in list order. They need not be the first lake_cells of its
    // list (a rated lake floods and uncovers its cells by their ground, and every lake starts over
    // those below its level): counted by place, a cell under the lake past that count seeped its
    // water without its mass, and one the lake had left could be counted in its stead.
    const auto& cells = m.lake_search[size_t(lake)];
    for (int i = 1; size_t(lake) < m.numpts.size() && i <= m.numpts[size_t(lake)] && size_t(i) < cells.size(); ++i) {
      const grid_position g = cells[size_t(i)];
      const auto& grid = m.cell_number_grid;
      if (g.row < 1 || g.row > grid.rows() || g.col < 1 || g.col > grid.cols()) continue;
      const int cell = grid(g.row, g.col);
      if (cell < 1 || cell > m.cell_count || m.lake_mask[size_t(cell)] != lake) continue;
      if (m.gw_simulation_on && m.gwbound[size_t(cell)] != 7) continue;
      double& v = m.lake_gw_exchange_volume[size_t(cell)];
      m.lake_gw_mass[k][lake] += v * (v > 0.0 ? m.gw_cell_conc[k][cell] : m.lake_con_conc.rows[k][lake]);
      if (k == m.num_constituents) v = 0.0;
    }
  }
}

// Each gathering that is due measures the time since its last run before moving its clock on;
// swapping those steps would make the interval zero.
void step_channel_contaminant_sources(model_state& m) {
  if (m.chan_con_trans_on) {
    size_channel_quality_arrays(m);
    const double period = m.chan_interval * m.kinetics_step_factor;
    if (m.contam_table_on && clock_due(m, m.chan_source_next_time)) {
      const double dt = (m.cur_julian - m.chan_source_last_time) * 86400.0;
      for (int k = 1; k <= m.num_constituents; ++k)
        if (int(m.constituent_type[k]) == 1) channel_contaminant_sources_decay(m, dt, k);
      m.chan_source_dt = dt;
      m.chan_source_last_time = m.cur_julian;
      m.chan_source_next_time = m.cur_julian + period;
    }
    if (m.nutrients && clock_due(m, m.chan_tvx_next_time)) {
      // This interval stays in days, unlike the others, which are turned into seconds.
      m.chan_tvx_dt = m.cur_julian - m.chan_tvx_last_time;
      m.chan_tvx_last_time = m.cur_julian;
      m.chan_tvx_next_time = m.cur_julian + period;
    }
    if (clock_due(m, m.chan_outlet_next_time)) gather_outlet(m);
  }
  // Exchange can run with channel transport off, when the arrays are not sized here; both
  // gatherers return if their mass store is empty.
  if ((m.stream_loss_on || m.lake_gw_exchange_on) && clock_due(m, m.chan_exchange_next_time)) {
    const double dt = (m.cur_julian - m.chan_exchange_last_time) * 86400.0;
    for (int k = 1; k <= m.num_constituents; ++k) {
      if (m.stream_loss_on) channel_gw_exchange_mass(m, dt, k);
      if (m.lake_gw_exchange_on) lake_gw_exchange_mass(m, k);
    }
    m.chan_exchange_dt = dt;
    m.chan_exchange_last_time = m.cur_julian;
    m.chan_exchange_next_time = m.chan_next_time;
  }
  // This clock is only read here, not advanced. A repeated call while it is due adds no rain
  // twice, since the volumes were cleared.
  if (m.lakes_on && m.chan_con_trans_on && clock_due(m, m.chan_wq_next_time)) gather_lake_precipitation(m);
}

void add_channel_outlet_volume(model_state& m, double v) { m.chan_outlet_volume += v; }

// Sums volume, positive into the lake, until lake_gw_exchange_mass uses it. A cell outside the
// array is ignored, a negative one too, as it becomes a huge size_t.
void add_lake_gw_exchange(model_state& m, int cell, double v) {
  if (size_t(cell) < m.lake_gw_exchange_volume.size()) m.lake_gw_exchange_volume[size_t(cell)] += v;
}

}  // namespace pluvo
