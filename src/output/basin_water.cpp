// The whole basin's water, window by window: the change of every store against what entered and
// left the basin.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "output/basin_water.hpp"
#include "output/end_event.hpp"
#include "output/run_summary.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

double stored(const model_state& m, const basin_terms& s) {
  // The Sacramento zones hold the soil's and the aquifer's water, the infiltrated water they have
  // yet to take included: what drains from the soil columns beneath is not theirs, nor are lakes
  // and pipes.
  if (m.sacramento_flag) return s.soil + s.aquifer + s.surface + s.channels + s.snow + s.melt;
  return s.channels + s.surface + s.soil + s.below + s.aquifer - s.unbooked + s.snow + s.melt + s.lakes + s.pipes;
}

// What has entered and left the basin since the run began (m3), in the overall balance's order.
void add_flows(const model_state& m, const basin_terms& t, basin_water& b) {
  if (m.sacramento_flag) {
    // The stores' evaporation and deep recharge are the model's own run figures; their outflow
    // leaves the basin unless the channels take it, and ponded water the soil step evaporated
    // leaves it as it evaporates.
    b.in = t.rain + t.head_boundary_flux + t.surface_sources + t.stream_sources + t.xy_gain + t.cleanup;
    b.out = t.evaporation + t.direct_evaporation + t.discharge + t.sacramento_runoff - t.channels_take +
            t.deep_recharge + t.xy_loss + t.stream_sinks + t.sublimation;
    return;
  }
  b.in = t.rain + t.head_boundary_flux + t.surface_sources + t.aquifer_to_lakes + t.stream_sources + t.boundary_gain;
  // Withdrawals from the stream nodes leave the basin as the outlet's water does, and the snow
  // the canopies sublimate leaves it as vapour.
  b.out = t.evaporation + t.discharge + t.boundary_loss + t.lakes_to_aquifer + t.lake_evaporation + t.stream_sinks +
          t.sublimation;
  if (m.ov_BMP) {
    b.in += t.bmp_to_surface;
    b.out += t.bmp_out;
  }
  if (m.gw_simulation_on) {
    b.out += t.soil_drainage - t.aquifer_recharge;
    if (m.ov_BMP) b.out -= t.bmp_to_aquifer;
    b.out += t.aquifer_out;
  } else {
    b.out += t.lost_below + t.streams_to_aquifer;
    b.in += t.aquifer_to_streams;
  }
  // The XY boundaries' water enters and leaves the aquifer from outside the basin.
  b.in += t.xy_gain;
  b.out += t.xy_loss;
  // A depth a scheme's step left below 0, set to 0: water the surface was given.
  b.in += t.cleanup;
}

basin_water basin_water_at(const model_state& m, basin_moment at) {
  const basin_terms t = basin_terms_at(m, at);
  basin_water b;
  b.stored = stored(m, t);
  add_flows(m, t, b);
  return b;
}

basin_water basin_water_now(const model_state& m) { return basin_water_at(m, basin_moment::now); }

// The error of the water from a to b, signed as the overall error is printed: positive where
// water was lost, with the Sacramento model positive where it was made.
double signed_error(const model_state& m, double start, double in, double end, double out) {
  const double lost = (start + in) - (end + out);
  return m.sacramento_flag ? -lost : lost;
}

window_balance window_between(const model_state& m, const basin_water& a, const basin_water& b) {
  window_balance w;
  w.stored_start = a.stored;
  w.stored_end = b.stored;
  w.in = b.in - a.in;
  w.out = b.out - a.out;
  w.error = signed_error(m, w.stored_start, w.in, w.stored_end, w.out);
  w.moved = std::max(w.in, w.out);
  if (!(w.moved > 0.0)) w.moved = std::fabs(w.stored_end - w.stored_start);
  return w;
}

// The basin as the run started: marked by the set-up, or, for a run whose set-up did not mark
// it, the overall balance's starting stores with nothing moved yet.
basin_water run_start(const model_state& m) {
  if (m.basin_marks.size() >= 6) return {m.basin_marks[0], m.basin_marks[1], m.basin_marks[2]};
  return {basin_stored_at_start(m), 0.0, 0.0};
}

void mark(model_state& m, const basin_water& start, const basin_water& now) {
  m.basin_marks = {start.stored, start.in, start.out, now.stored, now.in, now.out};
}

}  // namespace

basin_terms basin_terms_at(const model_state& m, basin_moment at) {
  basin_terms t;
  for (const basin_books_entry* owner : m.basin_owners) owner->add(m, at, t);
  return t;
}

double water_below_the_columns(const model_state& m) { return basin_terms_at(m, basin_moment::now).below; }

double aquifer_waiting_volume(const model_state& m) {
  if (!m.gw_simulation_on || m.sacramento_flag) return 0.0;
  const basin_terms t = basin_terms_at(m, basin_moment::now);
  return t.below - t.unbooked;
}

double overland_lake_start(const model_state& m) { return basin_terms_at(m, basin_moment::start).overland_lakes; }

double boundary_gain(const model_state& m) { return basin_terms_at(m, basin_moment::now).boundary_gain; }

double boundary_loss(const model_state& m) { return basin_terms_at(m, basin_moment::now).boundary_loss; }

double basin_stored_at_start(const model_state& m) {
  const basin_terms s = basin_terms_at(m, basin_moment::start);
  if (m.sacramento_flag) return s.soil + s.aquifer + s.surface + s.overland_lakes + s.channels + s.snow;
  return s.surface + s.channels + s.soil + s.aquifer + s.lakes + s.overland_lakes + s.snow + s.pipes;
}

basin_water basin_water_at_end(const model_state& m) { return basin_water_at(m, basin_moment::end); }

double basin_residual(const model_state& m, double initial, const basin_water& end) {
  return signed_error(m, initial, end.in, end.stored, end.out);
}

double window_balance::percent() const {
  // An error within the rounding of the sums the window reads (1e-9 of the stores and the water
  // that passed) is no error: a window in which nothing moved would otherwise read its last bits
  // as all the water moved.
  const double rounding = 1e-9 * (std::max(std::fabs(stored_start), std::fabs(stored_end)) + in + out);
  if (std::fabs(error) <= rounding) return 0.0;
  return moved > 0.0 ? error / moved * 100.0 : 0.0;
}

bool window_balance::off() const { return std::fabs(percent()) > 0.01; }

void mark_basin_start(model_state& m) {
  // The run's totals are its own part: a continuation's books open with the stores the first
  // half ended with. What a hotstart carries that the first half had already booked out (the
  // water its columns let down before the split) stands in the totals as a debit the cells
  // repay; it is neither a starting store nor this run's outflow.
  basin_water now = basin_water_now(m);
  now.stored += now.out - now.in;
  now.in = now.out = 0.0;
  mark(m, now, now);
}

void add_to_basin_start(model_state& m, double volume) {
  if (m.basin_marks.size() < 6) return;
  m.basin_marks[0] += volume;
  m.basin_marks[3] += volume;
}

window_balance close_basin_window(model_state& m, const char* name) {
  const basin_water start = run_start(m);
  const basin_water from = m.basin_marks.size() >= 6 ? basin_water{m.basin_marks[3], m.basin_marks[4], m.basin_marks[5]}
                                                      : start;
  const basin_water now = basin_water_now(m);
  const window_balance w = window_between(m, from, now);
  mark(m, start, now);
  if (w.off()) m.unclosed_windows.push_back(unclosed_text(name, w));
  return w;
}

std::string unclosed_text(const char* name, const window_balance& w) {
  char text[400];
  std::snprintf(text, sizeof text, "%.200s does not close: %.2lf m3, %.6lf percent of the %.2lf m3 that moved", name,
                w.error, w.percent(), w.moved);
  return text;
}

window_balance run_basin_balance(const model_state& m) { return window_between(m, run_start(m), basin_water_at_end(m)); }

void write_basin_lines(std::FILE* f, const window_balance& w) {
  const struct {
    const char* label;
    double value;
  } lines[] = {
      {"Whole-system stores at start=                   ", w.stored_start},
      {"Whole-system stores at end=                     ", w.stored_end},
      {"Whole-system inflow=                            ", w.in},
      {"Whole-system outflow=                           ", w.out},
      {"Whole-system balance error (m3)=                ", w.error},
  };
  for (const auto& l : lines) {
    std::fputs(l.label, f);
    std::fprintf(f, "%14.2lf\n", l.value);
  }
  std::fprintf(f, "Whole-system balance error=                     %14.6lf percent of the water moved\n", w.percent());
}

}  // namespace pluvo
