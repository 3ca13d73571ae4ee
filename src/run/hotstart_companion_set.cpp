// The companions a run reads are the state of one checkpoint: every clock they hold lies within
// the run's reach, and all are of one moment and one project. A set of another grid or channel
// network stops the run, as its soil state is taken up before the network is laid out.
#include "run/hotstart_companion_set.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "common/array_entry.hpp"
#include "common/error_state.hpp"
#include "common/julian.hpp"
#include "record/model_state.hpp"
#include "run/carried_stores.hpp"
#include "run/clock.hpp"
#include "run/hotstart_event_books.hpp"
#include "soil/carried_scheme.hpp"

namespace pluvo {

namespace {

// FNV-1a over each cell's row and column, in cell order: a cell moved, added or left out changes it.
std::uint32_t grid_checksum(const model_state& m) {
  std::uint32_t h = 2166136261u;
  const auto add = [&h](int v) {
    for (int byte = 0; byte < 4; ++byte) {
      h ^= std::uint32_t(v) >> (8 * byte) & 0xffu;
      h *= 16777619u;
    }
  };
  for (int i = 1; i <= m.cell_count; ++i) {
    add(entry_or_zero(m.cell_row, size_t(i)));
    add(entry_or_zero(m.cell_col, size_t(i)));
  }
  return h;
}

}  // namespace

bool written_for_this_grid(const model_state& m, const project_mark& p, int cells) {
  if (cells >= 0 && cells != m.cell_count) return false;
  if (p.given && p.cells != m.cell_count) return false;
  return !p.grid_given || p.grid == grid_checksum(m);
}

project_mark this_project(const model_state& m) {
  project_mark p{true, m.cell_count, 0, 0, m.overland.routing->number, carried_scheme_name(m), true, grid_checksum(m)};
  if (m.channel_routing->routes_network) {
    // The network as read: a channel lake takes nodes from its links as it grows.
    p.links = m.og_nlinks > 0 ? m.og_nlinks : m.nlinks;
    for (int l = 1; l <= p.links; ++l) {
      const int read = size_t(l) < m.og_nx1.size() ? m.og_nx1[size_t(l)] : 0;
      p.nodes += read > 0 ? read : entry_or_zero(m.nx, size_t(l));
    }
  }
  return p;
}

namespace {

// A START_DATE later than the step after a checkpoint: the run takes the state up there, its own
// clock and weather starting then.
bool starts_later_than(const model_state& m, double state_julian) {
  if (m.start_year == 0) return false;
  const double start = julian_date(m.start_year, m.start_month, m.start_day, m.start_hour, m.start_minute, 0.0);
  return start > state_julian + m.time_step / 86400.0 + julian_hundredth_second;
}

bool at_this_loop_step(const model_state& m, const resumed_clock& c) { return std::fabs(c.time_step - m.time_step) <= 1e-9; }

// The clock a companion goes on from lies in the run's weather (one taken up later only before
// the start), counts steps the run can go on counting, and times every process within a year of it.
bool clock_holds(const model_state& m, const resumed_clock& c) {
  const std::string& path = c.source;
  const double earliest = carried::earliest_date(), latest = carried::latest_date();
  if (!companion_date_holds(path, "JULIAN", c.julian, earliest, latest)) return false;
  if (m.hmet_first_year != 0 && !starts_later_than(m, c.julian)) {
    const double first = julian_date(m.hmet_first_year, m.hmet_first_month, m.hmet_first_day, m.hmet_first_hour, 0, 0.0);
    const double last =
        julian_date(m.hmet_last_year, m.hmet_last_month, m.hmet_last_day, m.hmet_last_hour, 0, 0.0) + 1.0 / 24.0;
    const date_said state(c.julian), from(first), to(last);
    if (c.julian < first) {
      stop_run("Error: The hotstart state %s holds the state of %s, before this project's weather (%s to %s); give "
               "START_DATE and START_TIME within the weather to take that state up there, or weather from %s on to "
               "go on from it.\n",
               path.c_str(), state.text, from.text, to.text, state.text);
      return false;
    }
    if (c.julian > last) {
      stop_run("Error: The hotstart state %s holds the state of %s, after this project's weather (%s to %s) ends; "
               "give weather that goes on past %s to go on from it.\n",
               path.c_str(), state.text, from.text, to.text, state.text);
      return false;
    }
  }
  // Half the int range: the continuation adds its own steps to the count. The outlet discharge is
  // checked once the channels' inputs are read (stored_outlets_hold).
  constexpr double most_steps = 1073741823.0;
  if (!companion_value_holds(path, "STEPS", c.steps, 0.0, most_steps) ||
      !companion_value_holds(path, "TIMESTEP", c.time_step, 1e-3, 86400.0) ||
      (c.has_origin && !companion_date_holds(path, "ORIGIN", c.origin, earliest, c.julian)))
    return false;
  // Every process steps at an interval its run can give: the step clock at TIMESTEP (the loop's
  // step, which the clock's TIMESTEP line holds, is shorter under ST_TIME_STEP), the others at most
  // at the longest of an hour, five loop steps (a paced channel), GW_TIMESTEP and GIPL_TIMESTEP. A
  // longer one would leave the process asleep through the storm. A checkpoint of another loop step
  // is refused by name once its clock is taken up; its step clock need only be a step of its own.
  const double longest = std::max({3600.0, 5.0 * c.time_step, m.gw_timestep, m.gipl_timestep});
  const bool same_loop = at_this_loop_step(m, c);
  const double step_least = same_loop ? m.timestep : c.time_step, step_most = same_loop ? m.timestep : longest;
  for (const resumed_clock::timer_value& t : c.timers) {
    const std::string field = "TIMER " + t.name;
    const bool step = t.name == "step";
    // A timer never started stands at 0; a started one within a year of the state, or at the mark
    // of a clock that waits for no event (a run from a START_DATE after every storm).
    const auto time_holds = [&](double v) {
      return v == 0.0 || v == no_event_due ||
             companion_date_holds(path, field.c_str(), v, c.julian - 366.0, c.julian + 366.0);
    };
    if (!companion_value_holds(path, field.c_str(), t.interval_s, step ? step_least : 0.0, step ? step_most : longest) ||
        !time_holds(t.last) ||
        !time_holds(t.next))
      return false;
  }
  return true;
}

// When a companion's state was written: its date and time and its step.
const char* moment(const resumed_clock& c, char (&text)[96]) {
  std::snprintf(text, sizeof text, "%s, step %.0f", date_said(c.julian).text, c.steps);
  return text;
}

const char* described(const project_mark& p, char (&text)[160]) {
  std::snprintf(text, sizeof text, "%d cells, %d links of %d computational nodes, OVERTYPE %d, %.40s", p.cells,
                p.links, p.nodes, p.overland_number, p.scheme.c_str());
  return text;
}

// A companion of another grid holds its water on other cells: the run stops, naming the file.
bool companion_grid_holds(const model_state& m, const std::string& path, const project_mark& p, int cells) {
  if (written_for_this_grid(m, p, cells)) return true;
  const int other = cells >= 0 && cells != m.cell_count ? cells : p.given ? p.cells : m.cell_count;
  if (other != m.cell_count)
    stop_run("Error: The hotstart state %s was written for another grid (%d cells; this project's has %d cells); a run "
             "goes on only from a checkpoint of its own grid.\n",
             path.c_str(), other, m.cell_count);
  else
    stop_run("Error: The hotstart state %s was written for another grid (its %d cells lie in other rows and columns "
             "than this project's); a run goes on only from a checkpoint of its own grid.\n",
             path.c_str(), m.cell_count);
  return false;
}

}  // namespace

bool goes_on_at_its_step(const model_state& m, const resumed_clock& clock) {
  if (at_this_loop_step(m, clock)) return true;
  stop_run("Error: The hotstart state %s was written by a run stepping %g s, and this run's TIMESTEP is %g s; a run "
           "goes on from a checkpoint only at the step that wrote it: give TIMESTEP %g to go on from it.\n",
           clock.source.c_str(), clock.time_step, m.time_step, clock.time_step);
  return false;
}

bool companions_form_one_set(const model_state& m, const std::vector<checkpoint_companion>& set) {
  const checkpoint_companion* first = nullptr;
  for (const checkpoint_companion& c : set) {
    if (!c.has_clock) continue;
    if (!clock_holds(m, *c.clock)) return false;
    if (!first) {
      first = &c;
      continue;
    }
    const resumed_clock &a = *first->clock, &b = *c.clock;
    char at_a[96], at_b[96];
    if (a.julian != b.julian || a.steps != b.steps) {
      stop_run("Error: The hotstart states %s (%s) and %s (%s) were written at two moments; a run goes on from the "
               "companions of one checkpoint only.\n",
               first->path.c_str(), moment(a, at_a), c.path.c_str(), moment(b, at_b));
      return false;
    }
    if (first->project->given && c.project->given && !(*first->project == *c.project)) {
      char of_a[160], of_b[160];
      stop_run("Error: The hotstart states %s (%s; %s) and %s (%s; %s) were written for two projects; a run goes on "
               "from the companions of one checkpoint only.\n",
               first->path.c_str(), moment(a, at_a), described(*first->project, of_a), c.path.c_str(),
               moment(b, at_b), described(*c.project, of_b));
      return false;
    }
  }
  if (set.empty()) return true;
  const project_mark here = this_project(m);
  for (const checkpoint_companion& c : set) {
    const project_mark& p = *c.project;
    if (!p.given) continue;
    if (p.links != here.links || p.nodes != here.nodes) {
      stop_run("Error: The hotstart state %s was written for another channel network (%d links of %d computational "
               "nodes; this project's has %d links of %d computational nodes); a run goes on only from a checkpoint of "
               "its own network.\n",
               c.path.c_str(), p.links, p.nodes, here.links, here.nodes);
      return false;
    }
  }
  for (const checkpoint_companion& c : set)
    if (!companion_grid_holds(m, c.path, *c.project, c.cells)) return false;
  return true;
}

}  // namespace pluvo
