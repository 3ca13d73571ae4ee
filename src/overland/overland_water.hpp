#pragma once
// The ponded water of the cells and the water of the channel lakes belong to the overland family.
// Another folder changes a cell's depth or a lake's volume only through these calls, each named
// for the transfer it makes. A lake transfer books its term at once (the lake's in and out totals
// since the last booking, lake_in_dv and lake_out_dv, which book_lake_exchange moves into the
// event and run totals), so lake water cannot move without being booked. A cell transfer books
// its term on a per-cell book, summed in cell order once a step, which keeps every total the
// same on any thread count.
//
// The calls are inline: the families that call them sit beside the overland folder, not below it,
// and must not link it. Each keeps the arithmetic of the code it replaced, operation for operation.
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "common/error_state.hpp"
#include "common/parallel_team.hpp"
#include "record/model_state.hpp"

namespace pluvo {

// ---- channel lakes ----

// Water into a lake from land, a link, a low spot or the aquifer (m3).
inline void lake_inflow(model_state& m, int lake, double v) {
  m.lakes.lake_volume[size_t(lake)] += v;
  m.lakes.lake_in_dv[size_t(lake)] += v;
}

// Water out of a lake to land, a link, a low spot or the aquifer (m3).
inline void lake_outflow(model_state& m, int lake, double v) {
  m.lakes.lake_volume[size_t(lake)] -= v;
  m.lakes.lake_out_dv[size_t(lake)] += v;
}

// Water a lake gains (v > 0) or gives (v < 0), booked on its in or out total.
inline void lake_exchange(model_state& m, int lake, double v) {
  m.lakes.lake_volume[size_t(lake)] += v;
  if (v >= 0.0)
    m.lakes.lake_in_dv[size_t(lake)] += v;
  else
    m.lakes.lake_out_dv[size_t(lake)] += -v;
}

// The lake's outlet link carries q (m3/s) for dts seconds away from the lake (q < 0: into it).
// A discharge within 1e-16 of zero moves its water without a booking, as it always has.
inline void lake_outlet_flow(model_state& m, int lake, double q, double dts) {
  m.lakes.lake_volume[size_t(lake)] -= dts * q;
  if (q > 1e-16) m.lakes.lake_out_dv[size_t(lake)] += dts * q;
  if (q < -1e-16) m.lakes.lake_in_dv[size_t(lake)] += -dts * q;
}

// Rain straight onto a channel lake (m3): lake inflow of the run, rain on lakes of the event and
// of the run.
inline void rain_into_lake(model_state& m, int lake, double v) {
  m.lakes.lake_volume[size_t(lake)] += v;
  m.lakes.lake_inflow_total += v;
  m.lakes.precip_to_lake_total += v;
  m.lakes.precip_to_lake_volume += v;
}

// Evaporation of up to e (m3) from a lake over the hour: no lake gives more than it holds.
// Returns what it gave; the caller books the lakes' sum with book_lake_evaporation.
inline double lake_evaporation(model_state& m, int lake, double e) {
  double& v = m.lakes.lake_volume[size_t(lake)];
  const double taken = v > e ? e : v;
  v -= taken;
  m.lakes.cumulative_lake_evap[size_t(lake)] += taken;
  return taken;
}

// Moves what a lake took in and gave out since the last booking into the run's lake inflow and
// outflow and the event's lake exchange, and starts its next booking from 0.
inline void book_lake_exchange(model_state& m, int lake) {
  double& in = m.lakes.lake_in_dv[size_t(lake)];
  double& out = m.lakes.lake_out_dv[size_t(lake)];
  m.lakes.lake_inflow_total += in;
  m.overland.ov_to_lake_volume += in;
  m.overland.lake_outflow_volume += out;
  m.overland.ov_from_lake_volume += out;
  in = out = 0.0;
}

// The lakes' water, extents and books sized for a run's lakes (lakes elements), all 0.
inline void size_lake_water(model_state& m, size_t lakes) {
  for (auto* v : {&m.lakes.lake_volume, &m.lakes.prevlake_volume, &m.lakes.lake_volume_last_chan, &m.lakes.lake_area,
                  &m.lakes.lake_elev, &m.lakes.cumulative_lake_evap, &m.lakes.lake_in_dv, &m.lakes.lake_out_dv})
    v->assign(lakes, 0.0);
}

// The volume a lake starts the run with (m3); the first lake and channel steps measure its
// change from here.
inline void set_starting_lake_volume(model_state& m, int lake, double volume) {
  m.lakes.lake_volume[size_t(lake)] = volume;
  m.lakes.prevlake_volume[size_t(lake)] = volume;
  m.lakes.lake_volume_last_chan[size_t(lake)] = volume;
}

// The lakes' event figures start from 0.
inline void start_lake_event_books(model_state& m) {
  m.lakes.precip_to_lake_volume = 0.0;
  m.overland.ov_to_lake_volume = 0.0;
  m.overland.ov_from_lake_volume = 0.0;
}

// ---- ponded water of a cell (m of depth) ----
// A caller says what moved and under which term; the cell's change is booked on that term's
// per-cell book, which close_cell_water_books sums in cell order. A caller that reckons in m3
// passes the depth it makes over the area it spreads over, so each caller keeps its own
// arithmetic to the last bit; the books apply the cell's area.

// A term's per-cell book is made on the term's first write of the run, so a run keeps books only
// for what it moves. The first write of a step, on whichever thread, marks the term opening (2),
// sizes its book if it has none yet and marks it written (1); a write on another thread meanwhile
// waits for that mark, after which the book is there for every write of the step.
inline void open_cell_water_book(model_state& m, cell_water_term term) {
  std::atomic_ref<unsigned char> state(m.overland.cell_water_written[size_t(term)]);
  unsigned char seen = 0;
  if (state.compare_exchange_strong(seen, 2, std::memory_order_acquire)) {
    std::vector<double>& book = m.overland.cell_water_moved[size_t(term)];
    if (book.size() < m.overland.ov_depth.size()) book.resize(m.overland.ov_depth.size(), 0.0);
    state.store(1, std::memory_order_release);
    state.notify_all();
    return;
  }
  while (seen == 2) {
    state.wait(2, std::memory_order_acquire);
    seen = state.load(std::memory_order_acquire);
  }
}

inline void book_cell_water(model_state& m, int cell, cell_water_term term, double change) {
  // Called from the team's per-cell loops: read first, so the flag's line is written once a step.
  std::atomic_ref<unsigned char> written(m.overland.cell_water_written[size_t(term)]);
  if (written.load(std::memory_order_acquire) != 1) [[unlikely]]
    open_cell_water_book(m, term);
  std::vector<double>& book = m.overland.cell_water_moved[size_t(term)];
  // A book holds every cell of the depths (size_cell_water): a change it cannot hold would be
  // water lost to the balance, so the run stops rather than go on with wrong books.
  if (size_t(cell) >= book.size()) [[unlikely]] {
    stop_run("Internal error: cell %d's water moved (term %d) past the %zu cells of the cell-water books.\n", cell,
             int(term), book.size());
    return;
  }
  book[size_t(cell)] += change;
}

// A pass that gives cells 1..cell_count water under one term, over the cell blocks of
// parallel_block_sums, may sum the term per block instead of booking each cell: the closing adds
// the blocks' total where it would have summed the cells, the same operations in the same order,
// and no per-cell book is needed. Only while the term's per-cell book holds nothing of the step,
// no blocks' total waits, every cell is wholly open (its share 1) and the depths are exactly the
// cells 0..cell_count, so the blocks are the closing's.
inline bool term_booked_by_blocks(const model_state& m, cell_water_term term) {
  const overland_state& o = m.overland;
  return !o.cell_water_written[size_t(term)] && std::bit_cast<uint64_t>(o.cell_water_in_blocks[size_t(term)]) == 0 &&
         !m.ovr_flow_block && o.ov_depth.size() == size_t(m.cell_count) + 1;
}

// The blocks' total of a pass that term_booked_by_blocks let sum its term per block (m).
inline void book_cell_water_blocks(model_state& m, cell_water_term term, double blocks_total) {
  m.overland.cell_water_in_blocks[size_t(term)] += blocks_total;
}

// Water onto the cell, as a depth (m), added to the caller's block sum where the pass books its
// term by blocks (block_sum not null), else booked on the cell. Returns the cell's depth after it.
inline double give_cell_water(model_state& m, int cell, double depth, cell_water_term term, double* block_sum) {
  if (block_sum)
    *block_sum += depth;
  else
    book_cell_water(m, cell, term, depth);
  return m.overland.ov_depth[size_t(cell)] += depth;
}

// Water onto cells first..last, a block of a pass that books its term by blocks
// (term_booked_by_blocks) and clears each cell's depth change: each cell's depth (m) from
// depth_of(c), its depth after it given to after(c, depth). The same operations in the same
// order as clear_depth_change and give_cell_water with a block sum, cell by cell, on the arrays
// themselves: through the record each cell's sum went to memory and back and each array was
// looked up again after every write. Returns the block's sum of the depths given.
template <class DepthOf, class After>
inline double give_block_water(model_state& m, int first, int last, DepthOf&& depth_of, After&& after) {
  double* depth = m.overland.ov_depth.data();
  double* change = m.overland.ov_depth_change.data();
  double sum = 0.0;
  for (int c = first; c <= last; c++) {
    const double d = depth_of(c);
    change[size_t(c)] = 0.0;
    sum += d;
    after(c, depth[size_t(c)] += d);
  }
  return sum;
}

// Water onto the cell, as a depth (m; a negative depth is water the caller draws off). Returns
// the cell's depth after it.
inline double give_cell_water(model_state& m, int cell, double depth, cell_water_term term) {
  return give_cell_water(m, cell, depth, term, nullptr);
}

// A depth (m) the caller has measured against what the cell holds leaves it.
inline void take_cell_water(model_state& m, int cell, double depth, cell_water_term term) {
  book_cell_water(m, cell, term, -depth);
  m.overland.ov_depth[size_t(cell)] -= depth;
}

// Up to the wanted depth (m) leaves the cell, which never drops below dry. Returns the depth taken.
inline double take_cell_water_up_to(model_state& m, int cell, double wanted, cell_water_term term) {
  double& h = m.overland.ov_depth[size_t(cell)];
  const double taken = wanted < h ? wanted : h;
  book_cell_water(m, cell, term, -taken);
  h -= taken;
  return taken;
}

// All the cell's ponded water leaves it (a round-off below dry comes back to dry). Returns the
// depth taken.
inline double take_all_cell_water(model_state& m, int cell, cell_water_term term) {
  double& h = m.overland.ov_depth[size_t(cell)];
  const double taken = h;
  book_cell_water(m, cell, term, -taken);
  h = 0.0;
  return taken;
}

// The depth an event or the set-up starts the cell with (m): a wetland's standing water, an
// initial water surface, or dry ground. What it adds or removes is the starting depth's term.
inline void set_starting_depth(model_state& m, int cell, double depth) {
  double& h = m.overland.ov_depth[size_t(cell)];
  book_cell_water(m, cell, starting_depth_term, depth - h);
  h = depth;
}

// The cells' depths (cells elements) and the books made so far grown to at least the given size,
// new elements 0.
inline void size_cell_water(model_state& m, size_t cells) {
  if (m.overland.ov_depth.size() < cells) m.overland.ov_depth.resize(cells, 0.0);
  for (std::vector<double>& book : m.overland.cell_water_moved)
    if (!book.empty() && book.size() < m.overland.ov_depth.size()) book.resize(m.overland.ov_depth.size(), 0.0);
}

// The books since the last closing, summed in cell order into each term's run total (m3), and
// started again from 0. A cell holds its depth over its open share. Called once a step, outside
// any per-cell loop.
inline void close_cell_water_books(model_state& m) {
  size_cell_water(m, 0);
  constexpr size_t terms = size_t(cell_water_term_count);
  auto& books = m.overland.cell_water_moved;
  const size_t cells = m.overland.ov_depth.size();
  std::array<double, terms>& in_blocks = m.overland.cell_water_in_blocks;
  std::array<double, terms> total{};
  // Only the books written since the last closing hold anything. A pass over them on the team, in
  // fixed blocks (cell 0 first, on its own), so the sums do not depend on the thread count.
  std::array<unsigned char, terms>& written = m.overland.cell_water_written;
  if (cells > 0 && std::find(written.begin(), written.end(), 1) != written.end()) {
    auto close = [&m, &books, &written](size_t first, size_t last) {
      std::array<double, terms> sums{};
      for (size_t t = 0; t < terms; ++t) {
        if (!written[t]) continue;
        double* book = books[t].data();
        double sum = 0.0;
        for (size_t c = first; c <= last; ++c) {
          sum += book[c] * open_share(m, int32_t(c));
          book[c] = 0.0;
        }
        sums[t] = sum;
      }
      return sums;
    };
    total = close(0, 0);
    if (cells > 1) {
      const std::array<double, terms> rest = parallel_block_sums<terms>(
          int(cells - 1), [&close](int first, int last) {
            return first > last ? std::array<double, terms>{} : close(size_t(first), size_t(last));
          });
      for (size_t t = 0; t < terms; ++t) total[t] += rest[t];
    }
  } else if (std::all_of(in_blocks.begin(), in_blocks.end(), [](double v) { return std::bit_cast<uint64_t>(v) == 0; })) {
    return;
  }
  const double area = m.cell_size * m.cell_size;
  for (size_t t = 0; t < terms; ++t) {
    total[t] += in_blocks[t];
    m.overland.cell_water_booked[t] += total[t] * area;
  }
  written.fill(0);
  in_blocks.fill(0.0);
}

// A lake floods a cell: its ponded water joins the lake as inflow and the cell is cleared.
// Returns the volume taken (m3).
inline double cell_water_into_lake(model_state& m, int lake, int cell) {
  const double v = take_all_cell_water(m, cell, lake_term) * m.cell_size * m.cell_size;
  m.lakes.lake_volume[size_t(lake)] += v;
  m.lakes.lake_flooded_volume[size_t(lake)] += v;
  m.lakes.lake_in_dv[size_t(lake)] += v;
  return v;
}

// ---- what the channel phases change: lake extents, lake cells, head boundaries ----

// The lakes' hour of evaporation, summed in lake order (m3), joins the run's lake evaporation.
inline void book_lake_evaporation(model_state& m, double v) { m.overland.lake_evap_volume += v; }

// A lake's level (m) and area (m2) once its extent follows its volume; the volume it holds now
// is the one the next change is measured from.
inline void set_lake_extent(model_state& m, int lake, double elev, double area) {
  m.lakes.prevlake_volume[size_t(lake)] = m.lakes.lake_volume[size_t(lake)];
  m.lakes.lake_elev[size_t(lake)] = elev;
  m.lakes.lake_area[size_t(lake)] = area;
}

// The lakes' flooded volumes (lakes elements) and the cells' depths (cells elements) grown to
// the sizes the lake extents need, new elements 0.
inline void size_lake_cell_water(model_state& m, size_t lakes, size_t cells) {
  if (m.lakes.lake_flooded_volume.size() < lakes) m.lakes.lake_flooded_volume.resize(lakes, 0.0);
  size_cell_water(m, cells);
}

// The lakes' volumes as a channel step begins, from which the channel constituents measure the
// lakes' change over the step.
inline void mark_lake_volumes_for_channel(model_state& m) { m.lakes.lake_volume_last_chan = m.lakes.lake_volume; }

// A lake takes a cell: the cell becomes a lake cell of the overland boundary (type 7). Returns
// the type it had, which it gets back when the lake leaves it (return_cell_boundary).
inline int32_t take_cell_boundary_for_lake(model_state& m, int cell) {
  const int32_t was = m.overland.boundary_type[size_t(cell)];
  m.overland.boundary_type[size_t(cell)] = 7;
  return was;
}
inline void return_cell_boundary(model_state& m, int cell, int32_t type) {
  m.overland.boundary_type[size_t(cell)] = type;
}

// A cell that holds its stage: what it gives away (to the streams, or soaked in) the boundary
// puts back, a gain (m3); what it receives (from the streams, rain, exfiltration onto it) the
// boundary takes away, a loss.
inline void head_boundary_gain(model_state& m, double v) { m.overland.ov_head_bound_gain += v; }
inline void head_boundary_loss(model_state& m, double v) { m.overland.ov_head_bound_loss += v; }

// ---- the rain's share of the overland family ----

// The cells' depth and depth change (m) the rain steps need, sized to dry ground where the
// set-up left them unsized.
inline void ensure_overland_water(model_state& m, int cells) {
  for (auto* v : {&m.overland.ov_depth, &m.overland.ov_depth_change})
    if (v->size() < size_t(cells) + 1) v->assign(size_t(cells) + 1, 0.0);
  size_cell_water(m, 0);
}

// The rain has been settled on the cell: the depth change of its last overland step is spent.
inline void clear_depth_change(model_state& m, int cell) { m.overland.ov_depth_change[size_t(cell)] = 0.0; }

// A rain step starts every overland lake's volume change from 0.
inline void start_overland_lake_rain(model_state& m) {
  for (int l = 1; l <= m.overland.overland_lake_count; ++l) m.overland.overland_lake_records[size_t(l)].added_volume = 0.0;
}

// Rain v (m3) onto a cell of overland lake l: the lake's change, whose extent is then updated.
inline void rain_into_overland_lake(model_state& m, int l, double v) {
  m.overland.overland_lake_records[size_t(l)].added_volume += v;
  m.overland.olake_extent_update = 1;
}

// Rain v (m3) onto BMP unit u's area: the unit stores it.
inline void rain_into_bmp_unit(model_state& m, size_t u, double v) { m.overland.BMP.storage[u] += v; }

// The step's rain the BMP units stored (m3), in the event's and the run's BMP rain.
inline void book_bmp_rain(model_state& m, double v) {
  m.overland.bmp_precip_volume += v;
  m.overland.bmp_precip_total += v;
}

// ---- the surface's stepping ----

// Water reached the surface between events (melt, exfiltration, a pipe network): the overland
// phase has water to route again.
inline void water_wakes_surface(model_state& m) { m.overland.ov_water_present = 1; }

// The water that stood on the land without flowing has soaked in or evaporated: the land is dry.
inline void land_has_dried(model_state& m) { m.overland.ov_water_on_land = 0; }

}  // namespace pluvo
