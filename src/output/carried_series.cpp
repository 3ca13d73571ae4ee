// The output family's stores in the hotstart companions: the record counters of the stream, pipe,
// contaminant and nutrient series, and the water-quality segment sums of the interval under way.
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "common/carried_store.hpp"
#include "output/carried_maps.hpp"
#include "output/linknode_series.hpp"
#include "output/report_lines.hpp"
#include "output/series_files.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

bool series_written_this_step(const model_state& m) {
  return outputs_of_step_to_come(m) && hydrograph_output_time(m.step_count, m.hyd_write_steps);
}

// The record numbers of series writers that keep a fixed header, as one entry; an open writer
// whose record of the step is to come counts it.
carried_store series_steps(const char* name, std::vector<linknode_series_writer*> series,
                           std::function<bool()> written) {
  carried_store s;
  s.name = name;
  s.width = int(series.size());
  s.lo = 0.0;
  s.hi = carried::most_count;
  s.entries = [] { return size_t(1); };
  s.make = [](size_t entries) { return entries == 1; };
  s.get = [series, written](size_t, int k) {
    const linknode_series_writer& w = *series[size_t(k)];
    return double(w.series_step + (w.file.is_open() && written() ? 1 : 0));
  };
  s.set = [series](size_t, int k, double x) { series[size_t(k)]->series_step = int(x); };
  return s;
}

// A record counter of a series written at the hydrograph times.
carried_store series_counter(const char* name, int& counter, std::function<bool()> written) {
  return carried::single(
      name, 0.0, carried::most_count, [&counter, written] { return double(counter + (written() ? 1 : 0)); },
      [&counter](double x) { counter = int(x); });
}

// The segment sums and day base as the step's time series leave them.
struct segment_sums {
  std::vector<double> flux_sum;
  int32_t step_count = 0;
  int32_t first_line = 0;
  double base_day = 0.0;
};

segment_sums segment_sums_after_step(const model_state& m) {
  const q4_data& q = m.q4;
  segment_sums after{q.flux_sum, q.q4_step_count, q.first_line, q.base_day};
  if (!outputs_of_step_to_come(m)) return after;
  if (!hydrograph_output_time(m.step_count, m.hyd_write_steps)) {
    add_step_segment_fluxes(m, after.flux_sum);
    after.step_count++;
    return after;
  }
  // The line of this step takes the sums and opens the next interval.
  std::fill(after.flux_sum.begin(), after.flux_sum.end(), 0.0);
  after.step_count = 0;
  if (after.first_line) after.base_day = decimal_day_of_year(m);
  after.first_line = 0;
  return after;
}

}  // namespace

void add_stream_series_stores(model_state& m, std::vector<carried_store>& s) {
  if (!m.channel_routing->routes_network) return;
  // The records a continuation writes go on with the numbers of the run it continues, which its
  // header counts from the run's start.
  for (auto [name, v, file] :
       {std::tuple{"chan_depth_series_step", &m.chan_depth_series_step, &m.out_chan_depth_fp},
        {"chan_discharge_series_step", &m.chan_discharge_series_step, &m.out_chan_discharge_fp},
        {"chan_velocity_series_step", &m.chan_velocity_series_step, &m.out_chan_velocity_fp},
        {"chan_stage_series_step", &m.chan_stage_series_step, &m.out_chan_stage_fp},
        {"chan_sed_flux_series_step", &m.chan_sed_flux_series_step, &m.out_stream_sed_flux_fp}})
    s.push_back(series_counter(name, *v, [&m, file] { return file->is_open() && series_written_this_step(m); }));
  // The contaminant and nutrient series keep a fixed header: only their record numbers go on.
  std::vector<linknode_series_writer*> contaminant;
  // Each writer of the contaminant outputs has its stream series with channel transport.
  for (size_t i = 1; m.chan_con_trans_on && i < m.contaminant_writers.size(); ++i) {
    contaminant.push_back(&m.contaminant_writers[i].chan_conc);
    contaminant.push_back(&m.contaminant_writers[i].chan_mass_series);
  }
  if (!contaminant.empty())
    s.push_back(series_steps("contaminant_series_steps", contaminant, [&m] { return series_written_this_step(m); }));
  if (!m.tvx_state) return;
  tvx_map_writers& t = m.tvx_writers;
  std::vector<linknode_series_writer*> nutrient = {&t.total_chan_n, &t.total_chan_kn, &t.total_chan_p};
  for (int k = 0; k < 9; ++k) nutrient.insert(nutrient.end(), {&t.st_mass[k], &t.st_conc[k]});
  // Their records come at the map times.
  s.push_back(series_steps("nutrient_series_steps", nutrient, [&m] {
    return maps_of_step_to_come(m);
  }));
}

const carried_entry stream_series_entry{carried_part::channel, add_stream_series_stores};

void add_pipe_series_stores(model_state& m, std::vector<carried_store>& s) {
  if (!m.storm_sewer_flag) return;
  // Written with the stream series, at the hydrograph times.
  for (auto [name, v, file, on] :
       {std::tuple{"superlink_flow_series_step", &m.superlink_flow_series_step, &m.pipe_flow_fp, m.pipe_flow_flag != 0},
        {"superlink_head_series_step", &m.superlink_head_series_step, &m.pipe_head_fp, m.pipe_head_flag != 0},
        {"superlink_tile_series_step", &m.superlink_tile_series_step, &m.pipe_tile_fp,
         m.pipe_tile_flag != 0 && m.leaky_pipes_on}})
    s.push_back(series_counter(name, *v, [&m, file, on] { return on && file->is_open() && series_written_this_step(m); }));
}

const carried_entry pipe_series_entry{carried_part::overland_late, add_pipe_series_stores};

void add_segment_flux_stores(model_state& m, std::vector<carried_store>& s) {
  q4_data& q = m.q4;
  if (q.segment_count < 1 || !q.flux_file.is_open()) return;
  // The flows summed since the last line and the day the file counts from: the continuation's
  // lines go on with the interval under way and with the first run's days.
  // Worked out once for the whole checkpoint, as the first value is written: each pass goes over
  // every face of the grid.
  const auto after = [&m, sums = std::make_shared<std::optional<segment_sums>>()]() -> const segment_sums& {
    if (!*sums) *sums = segment_sums_after_step(m);
    return **sums;
  };
  carried_store sums = carried::list("q4_flux_sum", q.flux_sum, 0.0, carried::largest);
  sums.get = [after](size_t e, int) { return after().flux_sum[e]; };
  s.push_back(sums);
  s.push_back(carried::single(
      "q4_step_count", 0.0, carried::most_count, [after] { return double(after().step_count); },
      [&q](double x) { q.q4_step_count = int32_t(x); }));
  s.push_back(carried::single(
      "q4_first_line", 0.0, 1.0, [after] { return double(after().first_line); },
      [&q](double x) { q.first_line = int32_t(x); }));
  s.push_back(carried::single(
      "q4_base_day", -carried::largest, carried::largest, [after] { return after().base_day; },
      [&q](double x) { q.base_day = x; }));
}

const carried_entry segment_flux_entry{carried_part::overland_late, add_segment_flux_stores};

}  // namespace pluvo
