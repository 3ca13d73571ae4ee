// The whole basin's water, window by window: the change of every store against what entered and
// left the basin.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "output/basin_water.hpp"
#include "output/end_event.hpp"
#include "output/run_summary.hpp"
#include "output/term_walk.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

using T = basin_terms;

// Every term, in the order the balance adds them; each goes where its family declared it.
constexpr walk_step<T> balance_order[] = {
    {&T::zones}, {&T::surface}, {&T::channels}, {&T::soil}, {&T::below}, {&T::aquifer}, {&T::unbooked}, {&T::snow},
    {&T::melt}, {&T::lakes}, {&T::overland_lakes}, {&T::pipes},
    {&T::rain}, {&T::head_boundary_flux}, {&T::surface_sources}, {&T::aquifer_to_lakes}, {&T::stream_sources},
    {&T::boundary_gain}, {&T::bmp_to_surface}, {&T::aquifer_to_streams}, {&T::xy_gain}, {&T::cleanup},
    {&T::evaporation}, {&T::direct_evaporation}, {&T::discharge}, {&T::sacramento_runoff}, {&T::channels_take},
    {&T::deep_recharge}, {&T::boundary_loss}, {&T::lakes_to_aquifer}, {&T::lake_evaporation}, {&T::stream_sinks},
    {&T::sublimation}, {&T::calibration_taken}, {&T::bmp_out}, {&T::soil_drainage, &T::aquifer_recharge}, {&T::bmp_let_down},
    {&T::aquifer_out}, {&T::streams_to_aquifer}, {&T::xy_loss},
};

}  // namespace

basin_water basin_water_of(const model_state& m, const basin_terms& t) {
  basin_water b = walk_terms<T>(m.basin_owners, &basin_books_entry::roles, balance_order, t);
  b.made_positive = t.reports_water_made != 0.0;
  return b;
}

namespace {

basin_water basin_water_at(const model_state& m, basin_moment at) {
  return basin_water_of(m, basin_terms_at(m, at));
}

basin_water basin_water_now(const model_state& m) { return basin_water_at(m, basin_moment::now); }

// The error of the water from a to b, signed as the overall error is printed: positive where
// water was lost, or where it was made for books that print it so.
double signed_error(bool made_positive, double start, double in, double end, double out) {
  const double lost = (start + in) - (end + out);
  return made_positive ? -lost : lost;
}

window_balance window_between(const basin_water& a, const basin_water& b) {
  window_balance w;
  w.stored_start = a.stored;
  w.stored_end = b.stored;
  w.in = b.in - a.in;
  w.out = b.out - a.out;
  w.error = signed_error(b.made_positive, w.stored_start, w.in, w.stored_end, w.out);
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

double overland_lake_start(const model_state& m) { return basin_terms_at(m, basin_moment::start).overland_lakes; }

double boundary_gain(const model_state& m) { return basin_terms_at(m, basin_moment::now).boundary_gain; }

double boundary_loss(const model_state& m) { return basin_terms_at(m, basin_moment::now).boundary_loss; }

double basin_stored_at_start(const model_state& m) { return basin_water_at(m, basin_moment::start).stored; }

basin_water basin_water_at_end(const model_state& m) { return basin_water_at(m, basin_moment::end); }

double basin_residual(double initial, const basin_water& end) {
  return signed_error(end.made_positive, initial, end.in, end.stored, end.out);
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
  const window_balance w = window_between(from, now);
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

window_balance run_basin_balance(const model_state& m) { return window_between(run_start(m), basin_water_at_end(m)); }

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
