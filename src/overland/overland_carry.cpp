/*
 * Describes the overland schemes' running state as named lines and per-cell columns, and brings it
 * back when a run resumes. Going out, overland_carried_values and overland_carried_columns read
 * the model as it stands. Coming in, overland_carry_fits fills an overland_carry while the model
 * stays const, and take_up_overland_carry then copies that into the model, so a refused companion
 * changes nothing in the run. Both directions match values and columns by position, so a change of
 * order in one place has to be made in the others.
 */
#include "overland/overland_carry.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "common/carried_store.hpp"
#include "common/parallel_fill.hpp"
#include "overland/explicit_scheme.hpp"
#include "overland/overland_schemes.hpp"

namespace pluvo {

namespace {

constexpr carried_number whole(double lo, double hi) { return {lo, hi, true}; }
constexpr carried_number real(double lo, double hi) { return {lo, hi, false}; }

// The scheme's number is any int the card took; the rest are counts, steps and switches.
const std::vector<carried_line> carried_lines{
    {"OVERLAND", {whole(-2147483647.0, 2147483647.0), whole(0, carried::most_count)}},
    {"ADE", {real(1e-30, 1.0), whole(0, carried::most_count), real(0.0, carried::largest)}},
    {"EXPLICIT", {real(0.0, carried::largest), whole(0, reduced_substep_calls), whole(0, 1), whole(0, 1)}},
};

}  // namespace

const std::vector<carried_line>& overland_carried_lines() { return carried_lines; }

// The rows and the values within them stand in the order of carried_lines, and overland_carry_fits
// picks them out again by the same indices.
std::vector<std::vector<double>> overland_carried_values(const model_state& m) {
  const overland_state& o = m.overland;
  const explicit_step_control& e = o.explicit_control;
  return {{double(o.routing->number), double(o.ov_routed_steps)},
          {o.ade_scale, double(o.ade_good_steps), o.ade_last_substep},
          {e.reduced_substep, double(e.calls_left), double(e.changed), double(e.sweep_order)}};
}

namespace {

carried_store column(const model_state& m, const char* name, const std::vector<double>& v, double lo) {
  const size_t n = size_t(m.cell_count);
  carried_store s;
  s.name = name;
  s.per_cell = true;
  s.lo = lo;
  s.hi = carried::largest;
  s.entries = [n] { return n; };
  // Entry e is cell e + 1, as slot 0 of a cell array is unused: with 3 cells, entry 0 reads v[1]
  // and the array needs 4 slots. The vector is held by reference and its size tested at each call,
  // so the model must outlive the store.
  s.get = [&v, n](size_t e, int) { return v.size() > n ? v[e + 1] : 0.0; };
  return s;
}

// ADE's last sub-step's flows, written only while it keeps them: a companion without them
// steps on from the mean flows.
carried_store kept_flows(const model_state& m, const char* name, const std::vector<double>& v) {
  carried_store s = column(m, name, v, -carried::largest);
  const size_t n = size_t(m.cell_count);
  // Replaces the fixed count with one that looks at the flag when called; with the flag off the
  // column has no entries.
  s.entries = [&m, n] { return m.overland.ade_last_flows_kept ? n : 0; };
  return s;
}

// The first three columns, depth and the two face discharges, must be in a companion; those after
// them may be missing.
constexpr size_t required_columns = 3;

}  // namespace

std::vector<carried_store> overland_carried_columns(const model_state& m) {
  const overland_state& o = m.overland;
  return {column(m, "ov_depth", o.ov_depth, 0.0), column(m, "ov_qx", o.ov_qx, -carried::largest),
          column(m, "ov_qy", o.ov_qy, -carried::largest), kept_flows(m, "ade_last_qx", o.ov_vol_x),
          kept_flows(m, "ade_last_qy", o.ov_vol_y)};
}

carry_fit overland_carry_fits(const model_state& m, const carried_lines_read& lines, const carried_fields_read& fields,
                              const std::function<bool(const carried_store&, const std::vector<double>&)>& holds,
                              overland_carry& c, const char*& why) {
  const auto line = [&lines](const char* key) {
    const auto it = lines.find(key);
    return it == lines.end() ? nullptr : &it->second;
  };
  const std::vector<double>* scheme = line("OVERLAND");
  if (!scheme) return carry_fit::none;
  // Starts from the defaults, so a missing ADE or EXPLICIT line leaves values such as an ade_scale
  // of 1.
  c = overland_carry{};
  c.scheme = int((*scheme)[0]);
  c.routed_steps = int((*scheme)[1]);
  // Tested before the columns, so that holds, which can stop the run, is not called for a
  // companion that is set aside here.
  if (c.scheme != m.overland.routing->number) {
    why = "it was written by another overland scheme";
    return carry_fit::set_aside;
  }
  // A companion written without a scheme's line steps on from that scheme's start.
  if (const std::vector<double>* ade = line("ADE")) {
    c.ade_scale = (*ade)[0];
    c.ade_good_steps = int((*ade)[1]);
    c.ade_last_substep = (*ade)[2];
  }
  if (const std::vector<double>* e = line("EXPLICIT")) {
    c.explicit_reduced_substep = (*e)[0];
    c.explicit_calls_left = int((*e)[1]);
    c.explicit_changed = int((*e)[2]);
    c.explicit_sweep_order = int((*e)[3]);
  }
  const size_t n = size_t(m.cell_count);
  const std::vector<carried_store> columns = overland_carried_columns(m);
  // Same order as overland_carried_columns, since both are indexed by k.
  std::vector<double>* into[] = {&c.depth, &c.qx, &c.qy, &c.last_qx, &c.last_qy};
  static_assert(std::size(into) == required_columns + 2);
  for (size_t k = 0; k < columns.size(); ++k) {
    const auto it = fields.find(columns[k].name);
    // A skipped optional column leaves its vector empty, which the pair test below relies on.
    if (k >= required_columns && it == fields.end()) continue;
    if (it == fields.end() || it->second.first != 1) {
      why = "its overland columns differ from this grid's";
      return carry_fit::set_aside;
    }
    if (!holds(columns[k], it->second.second)) return carry_fit::stopped;
    into[k]->assign(n + 1, 0.0);
    std::copy(it->second.second.begin(), it->second.second.end(), into[k]->begin() + 1);
  }
  // ADE's last sub-step's flows count only as a pair, under the scheme that keeps them.
  if (c.last_qx.empty() != c.last_qy.empty() || (!c.last_qx.empty() && c.scheme != ade_overland_scheme.number)) {
    why = "its overland columns differ from this grid's";
    return carry_fit::set_aside;
  }
  // The map holds six decimals; another tool may have rewritten it since.
  for (size_t i = 1; i <= n; ++i)
    if (!(std::fabs(c.depth[i] - m.overland.ov_depth[i]) <= 6e-7)) {
      why = "the overland depth map no longer matches it";
      return carry_fit::set_aside;
    }
  return carry_fit::fits;
}

// Call only after overland_carry_fits returned fits: on other results the carry may be partly
// filled, with vectors too short for the loop.
void take_up_overland_carry(model_state& m, const overland_carry& c) {
  overland_state& o = m.overland;
  o.ov_routed_steps = c.routed_steps;
  o.ade_scale = c.ade_scale;
  o.ade_good_steps = c.ade_good_steps;
  o.ade_last_substep = c.ade_last_substep;
  o.explicit_control.reduced_substep = c.explicit_reduced_substep;
  o.explicit_control.calls_left = c.explicit_calls_left;
  o.explicit_control.changed = c.explicit_changed;
  o.explicit_control.sweep_order = c.explicit_sweep_order;
  const size_t size = size_t(m.cell_count) + 1;
  for (auto* v : {&o.ov_depth, &o.ov_qx, &o.ov_qy}) size_for(*v, size);
  for (size_t i = 1; i < size; ++i) {
    // Puts the unrounded depth in place of the one read from the map.
    o.ov_depth[i] = c.depth[i];
    o.ov_qx[i] = c.qx[i];
    o.ov_qy[i] = c.qy[i];
  }
  // Set in both cases, so a carry without these flows also clears the flag.
  o.ade_last_flows_kept = !c.last_qx.empty();
  if (o.ade_last_flows_kept) {
    for (auto* v : {&o.ov_vol_x, &o.ov_vol_y}) size_for(*v, size);
    std::copy(c.last_qx.begin() + 1, c.last_qx.end(), o.ov_vol_x.begin() + 1);
    std::copy(c.last_qy.begin() + 1, c.last_qy.end(), o.ov_vol_y.begin() + 1);
  }
}

}  // namespace pluvo
