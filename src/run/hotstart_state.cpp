// The companions of the hotstart maps: the clock of the run that wrote them and the state each
// family carries, written in full digits so that a run split in two by its hotstarts continues
// where the first half stopped.
#include "run/hotstart_state.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "common/checked_file.hpp"
#include "common/console.hpp"
#include "common/error_state.hpp"
#include "common/julian.hpp"
#include "common/line_reader.hpp"
#include "common/text_numbers.hpp"
#include "hydromet/carried_snow.hpp"
#include "input/grid_setup.hpp"
#include "output/family_outputs.hpp"
#include "output/series_files.hpp"
#include "overland/carried_lakes.hpp"
#include "overland/overland_carry.hpp"
#include "run/carried_stores.hpp"
#include "run/hotstart_companion_set.hpp"
#include "run/outlet_bound.hpp"
#include "run/hotstart_event_books.hpp"
#include "run/run_phases.hpp"
#include "record/model_state.hpp"
#include "run/clock.hpp"
#include "soil/carried_scheme.hpp"
#include "soil/carried_soil.hpp"
#include "soil/soil_clock_calls.hpp"
#include "soil/soil_services.hpp"

namespace pluvo {

namespace {

constexpr const char* state_header = "PLUVO_HOTSTART_STATE";

struct named_timer {
  const char* name;
  timer t;
};

std::vector<named_timer> process_timers(model_state& m) {
  return {{"step", PLUVO_TIMER(m, step)},           {"hmet", PLUVO_TIMER(m, hmet)},
          {"et", PLUVO_TIMER(m, et)},               {"snow", PLUVO_TIMER(m, snow)},
          {"melt_step", PLUVO_TIMER(m, melt_step)}, {"gw", PLUVO_TIMER(m, gw)},
          {"sac", PLUVO_TIMER(m, sac)},             {"cgw", PLUVO_TIMER(m, cgw)},
          {"infil", PLUVO_TIMER(m, infil)},         {"soil_temp", PLUVO_TIMER(m, soil_temp)},
          {"soil_moisture", PLUVO_TIMER(m, soil_moisture)}, {"chan", PLUVO_TIMER(m, chan)},
          {"drain", PLUVO_TIMER(m, drain)},         {"superlink", PLUVO_TIMER(m, superlink)},
          {"ov_con", PLUVO_TIMER(m, ov_con)},       {"bmp", PLUVO_TIMER(m, bmp)}};
}

void write_clock(checked_file& f, model_state& m) {
  const project_mark p = this_project(m);
  write_family_output(f,
                      "%s\nJULIAN %.17g\nSTEPS %d\nTIMESTEP %.17g\nOUTLET %.17g\nORIGIN %.17g\nPROJECT %d %d %d %d %s\n"
                      "GRID %u\n",
                      state_header, m.cur_julian, m.step_count, m.time_step, m.outlet_discharge,
                      m.clock_origin_julian, p.cells, p.links, p.nodes, p.overland_number, p.scheme.c_str(),
                      unsigned(p.grid));
  // A clock stopped because this run's weather ran out steps on its next hour in a run whose
  // weather goes on.
  for (const named_timer& t : process_timers(m)) {
    const double next = t.t.next == stopped_with_the_weather ? t.t.last + t.t.interval : t.t.next;
    write_family_output(f, "TIMER %s %.17g %.17g %.17g\n", t.name, t.t.interval_s, t.t.last, next);
  }
}

// A family's lines of scheme state, the grid's cells, the lines that follow them and its per-cell
// columns (one never filled in this run is not written: the continuation starts it as usual).
void write_scheme_state(checked_file& f, const model_state& m, const std::vector<carried_line>& lines,
                        const std::vector<std::vector<double>>& values, const std::vector<carried_store>& columns) {
  const auto write_lines = [&](bool after_cells) {
    for (size_t l = 0; l < lines.size(); ++l) {
      if (lines[l].after_cells != after_cells) continue;
      write_family_output(f, "%s", lines[l].key);
      for (size_t k = 0; k < lines[l].numbers.size(); ++k)
        if (lines[l].numbers[k].whole)
          write_family_output(f, " %d", int(values[l][k]));
        else
          write_family_output(f, " %.17g", values[l][k]);
      write_family_output(f, "\n");
    }
  };
  write_lines(false);
  write_family_output(f, "CELLS %d\n", m.cell_count);
  write_lines(true);
  for (const carried_store& column : columns) {
    if (column.entries() == 0 || column.width < 1) continue;
    write_family_output(f, "FIELD %s %d\n", column.name.c_str(), column.width);
    write_carried_entries(f, column, size_t(m.cell_count));
  }
}

enum class companion { clock, soil, overland };

// A companion is written only beside the map it belongs to, through the checked opener.
void write_companion(const std::string& path, model_state& m, companion kind) {
  checked_file f;
  if (!open_family_output(f, path, 'w')) {
    std::printf("Can't open hotstart state file for writing: %s\n", path.c_str());
    return;
  }
  write_clock(f, m);
  write_carried_stores(f, event_book_stores(m));
  if (kind == companion::overland) {
    write_scheme_state(f, m, overland_carried_lines(), overland_carried_values(m), overland_carried_columns(m));
    write_carried_stores(f, companion_stores(m, carried_part::overland));
    write_carried_stores(f, companion_stores(m, carried_part::overland_late));
  }
  if (kind == companion::clock) write_carried_stores(f, companion_stores(m, carried_part::channel));
  if (kind == companion::soil) {
    write_family_output(f, "%s %s\n", soil_carried_name().key, carried_scheme_name(m));
    write_scheme_state(f, m, soil_carried_lines(), soil_carried_values(m), soil_carried_columns(m));
    write_carried_stores(f, companion_stores(m, carried_part::soil));
    write_carried_stores(f, companion_stores(m, carried_part::soil_late));
  }
  write_family_output(f, "END\n");
  close_family_output(f);
}

// The parsed companion: the clock and a family's scheme state, its fields by name.
struct state_file {
  resumed_clock clock;
  bool has_clock = false;
  project_mark project;
  std::map<std::string, std::string> schemes;  // the scheme a family's state belongs to, by its line's key
  int cells = -1;
  carried_lines_read lines;    // a family's scheme state
  carried_fields_read fields;  // width and cell-major values
  stored_set stores;
};

// Reads a companion's words and numbers in turn. One that is cut short or is no number stops the
// run with a message naming the file, the field and the value: a companion beside a map is the
// state of one run, and a run does not go on from part of it.
struct companion_reader {
  std::FILE* f;
  const std::string& path;
  std::string field = "the header";  // what the messages name
  size_t index = 0, count = 0;       // the value being read within the field, and how many it holds

  void begin(const std::string& name, size_t values) {
    field = name;
    index = 0;
    count = values;
  }
  // The next word; at the end of the file, false (and the run stopped) unless the end may come.
  bool word(std::string& w, bool end_may_come = false) {
    if (scan_word(f, w) == 1) return true;
    if (!end_may_come) cut();
    return false;
  }
  void cut() {
    if (count > 0)
      stop_run("Error: the hotstart state %s ends inside %s, at value %zu of %zu; it must hold every value and close "
               "with END.\n", path.c_str(), field.c_str(), index + 1, count);
    else
      stop_run("Error: the hotstart state %s ends after %s; it must close with END.\n", path.c_str(), field.c_str());
  }
  // The next number of the field, as written (its range is checked where it is taken up).
  bool number(double& v) {
    std::string w;
    if (!word(w)) return false;
    // nan and inf are read as numbers here: the range checks where they are taken up name them.
    if (!read_whole_real(w.data(), w.data() + w.size(), v)) {
      stop_run("Error: the hotstart state %s gives %s the value \"%.200s\" (value %zu of %zu), which is not a "
               "number.\n", path.c_str(), field.c_str(), w.c_str(), index + 1, count);
      return false;
    }
    ++index;
    return true;
  }
  // A count or a setting, checked as it is read: nothing is sized from a value out of its range.
  template <class T>
  bool whole(T& v, double lo, double hi) {
    double x = 0.0;
    if (!number(x) || !companion_value_holds(path, field.c_str(), x, lo, hi)) return false;
    if (x != std::floor(x)) {
      stop_run("Error: the hotstart state %s gives %s the value %g; it must be a whole number from %g to %g.\n",
               path.c_str(), field.c_str(), x, lo, hi);
      return false;
    }
    v = T(x);
    return true;
  }
  bool real(double& v, double lo, double hi) { return number(v) && companion_value_holds(path, field.c_str(), v, lo, hi); }
};

// The line of a family's scheme state the key begins, or none.
const carried_line* scheme_line(const std::string& key) {
  for (const std::vector<carried_line>* lines : {&overland_carried_lines(), &soil_carried_lines()})
    for (const carried_line& line : *lines)
      if (key == line.key) return &line;
  return nullptr;
}

enum class companion_read {
  absent,      // no companion beside the map: a plain map
  read,        // read to its END
  other_grid,  // written for another number of cells: read no further than its CELLS line
  stopped,     // cut short, unreadable or a count out of range: the run stops, said
};

// Reads a companion up to its END. A companion for another number of cells is read no further
// than its CELLS line, so nothing is sized from a count the grid does not have.
companion_read parse_state_file(const std::string& path, int grid_cells, state_file& s) {
  checked_file file;
  if (path.empty() || planned_file_path(path, 'r').empty()) return companion_read::absent;
  if (!checked_file_open(file, path.c_str(), 'r')) {
    stop_run("Error: the hotstart state %s cannot be opened for reading.\n", path.c_str());
    return companion_read::stopped;
  }
  companion_reader in{file.stream, path};
  std::string key;
  if (!in.word(key)) return companion_read::stopped;
  if (key != state_header) {
    stop_run("Error: the hotstart state %s begins with \"%.200s\"; it must begin with %s.\n", path.c_str(),
             key.c_str(), state_header);
    return companion_read::stopped;
  }
  s.clock.source = path;
  constexpr double most_count = 2147483647.0;
  const double most_entries = 16.0 * (double(grid_cells) + 100.0);
  const double most_values = 1000.0 * (double(grid_cells) + 100.0);  // of one store
  in.field = state_header;
  while (in.begin(in.field, 0), in.word(key, true)) {
    bool ok = true;
    if (key == "END") {
      if (s.has_clock) return companion_read::read;
      stop_run("Error: the hotstart state %s holds no JULIAN; it must give the time of its state.\n", path.c_str());
      return companion_read::stopped;
    } else if (key == "JULIAN") {
      in.begin(key, 1);
      ok = s.has_clock = in.number(s.clock.julian);
    } else if (key == "STEPS" || key == "TIMESTEP" || key == "OUTLET" || key == "ORIGIN") {
      in.begin(key, 1);
      s.clock.has_origin = s.clock.has_origin || key == "ORIGIN";
      ok = in.number(key == "STEPS"      ? s.clock.steps
                     : key == "TIMESTEP" ? s.clock.time_step
                     : key == "OUTLET"   ? s.clock.outlet_discharge
                                         : s.clock.origin);
    } else if (key == "PROJECT") {
      project_mark& p = s.project;
      in.begin(key, 5);
      ok = p.given = in.whole(p.cells, 0, most_count) && in.whole(p.links, 0, most_count) &&
                     in.whole(p.nodes, 0, most_count) && in.whole(p.overland_number, -most_count, most_count) &&
                     in.word(p.scheme);
    } else if (key == "GRID") {
      in.begin(key, 1);
      ok = s.project.grid_given = in.whole(s.project.grid, 0, 4294967295.0);
    } else if (key == "TIMER") {
      resumed_clock::timer_value t;
      in.begin(key, 0);
      ok = in.word(t.name);
      in.begin("TIMER " + t.name, 3);
      ok = ok && in.number(t.interval_s) && in.number(t.last) && in.number(t.next);
      s.clock.timers.push_back(t);
    } else if (const carried_line* line = scheme_line(key)) {
      std::vector<double>& v = s.lines[key];
      v.assign(line->numbers.size(), 0.0);
      in.begin(key, v.size());
      for (size_t k = 0; ok && k < v.size(); ++k) {
        const carried_number& x = line->numbers[k];
        ok = x.whole ? in.whole(v[k], x.lo, x.hi) : in.real(v[k], x.lo, x.hi);
      }
    } else if (key == soil_carried_name().key) {
      in.begin(key, 1);
      ok = in.word(s.schemes[key]);
    } else if (key == "CELLS") {
      in.begin(key, 1);
      ok = in.whole(s.cells, 0, most_count);
      if (ok && s.cells != grid_cells) return companion_read::other_grid;  // the set's check stops the run
    } else if (key == "FIELD") {
      std::string name;
      int w = 0;
      in.begin(key, 0);
      ok = in.word(name);
      in.begin("FIELD " + name, 1);
      ok = ok && in.whole(w, 1, 100000);
      if (ok && s.cells < 0) {
        stop_run("Error: the hotstart state %s gives FIELD %s before its CELLS; it must give the number of cells "
                 "first.\n", path.c_str(), name.c_str());
        return companion_read::stopped;
      }
      std::vector<double> v(ok ? size_t(s.cells) * size_t(w) : 0);
      in.begin(name, v.size());
      for (double& x : v)
        if (!in.number(x)) return companion_read::stopped;
      s.fields[name] = {w, std::move(v)};
    } else if (key == "STORE") {
      std::string name;
      double entries = 0;
      int w = 0;
      in.begin(key, 0);
      ok = in.word(name);
      in.begin("STORE " + name, 2);
      // A row may span the grid (a constituent's cells by class): the width is bounded as the
      // whole store is, by what the grid can hold, so nothing is sized beyond it.
      ok = ok && in.whole(entries, 0, most_entries) && in.whole(w, 1, most_values) &&
           companion_value_holds(path, in.field.c_str(), entries, 0, std::floor(most_values / w));
      if (!ok) return companion_read::stopped;
      stored_values v{size_t(entries), w, std::vector<double>(size_t(entries) * size_t(w))};
      in.begin(name, v.values.size());
      for (double& x : v.values)
        if (!in.number(x)) return companion_read::stopped;
      s.stores[name] = std::move(v);
    } else {
      stop_run("Error: the hotstart state %s holds \"%.200s\" after %s; it must hold a field there or END.\n",
               path.c_str(), key.c_str(), in.field.c_str());
      return companion_read::stopped;
    }
    if (!ok) return companion_read::stopped;
  }
  in.cut();
  return companion_read::stopped;
}

struct read_companion {
  companion_read read;
  state_file s;
  bool set_aside = false;  // said with a note: nothing of it is used
};

}  // namespace

struct hotstart_companions {
  std::map<std::string, read_companion> files;
  bool one_set_checked = false;
};

namespace {

// A companion as this run read it: each file is read once a run, however many families take from it.
read_companion& companion_file(model_state& m, const std::string& path) {
  if (!m.companions_read) m.companions_read = std::make_shared<hotstart_companions>();
  auto& files = m.companions_read->files;
  auto it = files.find(path);
  if (it == files.end()) {
    read_companion r;
    r.read = parse_state_file(path, m.cell_count, r.s);
    it = files.emplace(path, std::move(r)).first;
  }
  return it->second;
}

const state_file& read_state_file(model_state& m, const std::string& path, companion_read& read) {
  const read_companion& r = companion_file(m, path);
  read = r.read;
  return r.s;
}

// The companions the run reads: the soil's, the overland's and the channels'.
std::vector<std::string> companion_paths(const model_state& m) {
  std::vector<std::string> paths;
  if (m.read_sm_hotstart_flag) paths.push_back(soil_state_companion(m.read_sm_hotstart_file));
  if (m.ov_init_depth_flag) paths.push_back(clock_companion(m.ov_init_depth_file));
  if (m.read_chan_hotstart_flag || m.explic_hotstart_flag) paths.push_back(clock_companion(m.chan_hotstart_in_file));
  return paths;
}

bool companions_are_one_set(model_state& m);

// A companion read to its END and not set aside: the run may take from it.
bool usable(model_state& m, const std::string& path) {
  const read_companion& r = companion_file(m, path);
  return r.read == companion_read::read && !r.set_aside;
}

// A companion set aside is said once and not used anywhere after: not its state, its stores, its
// clock nor its event.
void note(model_state& m, const std::string& path, const char* why) {
  read_companion& r = companion_file(m, path);
  if (r.set_aside) return;
  r.set_aside = true;
  char text[2400];
  std::snprintf(text, sizeof text, "Note: The hotstart state %.1000s is not used (%s); the run starts from the map "
                "alone.\n", path.c_str(), why);
  write_log_message(m.summary_fp.is_open() ? m.summary_fp.stream : nullptr, text);
}

}  // namespace

void write_hotstart_companions(model_state& m) {
  if (m.checkpoint_written) return;  // an END_TIME wrote them with its last step, before its books closed
  m.checkpoint_written = 1;
  write_hotstart_maps(m);
  if (m.write_sm_hotstart_flag) write_companion(soil_state_companion(m.write_sm_hotstart_file), m, companion::soil);
  if (m.write_ov_hotstart_flag)
    write_companion(clock_companion(m.write_ov_hotstart_file), m, companion::overland);
  if (m.write_chan_hotstart_on && m.channel_routing->routes_network)
    write_companion(clock_companion(m.chan_hotstart_out_file), m, companion::clock);
}

namespace {

// The overland scheme's state of the READ_OV_HOTSTART companion, when it was written by this
// scheme for this grid and its map is unchanged; otherwise the companion is set aside, said.
bool overland_state_fits(model_state& m, overland_carry& c) {
  if (!m.ov_init_depth_flag) return false;
  const std::string path = clock_companion(m.ov_init_depth_file);
  companion_read read;
  const state_file& s = read_state_file(m, path, read);
  if (read == companion_read::absent || read == companion_read::stopped || !usable(m, path)) return false;
  const char* why = "";
  const auto holds = [&path](const carried_store& column, const std::vector<double>& values) {
    return carried_values_hold(path, column, values);
  };
  const carry_fit fit = overland_carry_fits(m, s.lines, s.fields, holds, c, why);
  if (fit == carry_fit::set_aside) note(m, path, why);
  return fit == carry_fit::fits;
}

}  // namespace

void take_up_overland_hotstart(model_state& m) {
  overland_carry c;
  if (!overland_state_fits(m, c)) return;
  take_up_overland_carry(m, c);
  // The run's books open with the depths in full digits, not the map's rounded ones.
  compute_initial_overland_volume(m);
}

void restore_soil_hotstart_state(model_state& m) {
  forget_restored_soil_state(m);
  // Without an infiltration method the card is ignored (said as the cards are read).
  if (!m.read_sm_hotstart_flag || !any_infiltration(m)) return;
  const std::string path = soil_state_companion(m.read_sm_hotstart_file);
  // No companion: a plain map, whose moisture starts the scheme as before.
  companion_read read;
  const state_file& s = read_state_file(m, path, read);
  if (read == companion_read::absent || read == companion_read::stopped) return;
  // One of another grid is not taken up: the check of the whole set stops the run, once the
  // network it names too is laid out.
  if (!written_for_this_grid(m, s.project, s.cells)) return;
  const carried_name& scheme = soil_carried_name();
  const auto named = s.schemes.find(scheme.key);
  if (named == s.schemes.end() || named->second != carried_scheme_name(m)) return note(m, path, scheme.other_scheme);
  const char* why = "";
  const auto holds = [&path](const carried_store& field, const std::vector<double>& values) {
    return carried_values_hold(path, field, values);
  };
  if (take_up_soil_carry(m, s.lines, s.fields, holds, why) == carry_fit::set_aside) note(m, path, why);
}

namespace {

// The stores of one companion's part, when it was written for this grid; the run says which
// stores it could not take, and the part's families what they must of what it gave.
void take_up_companion_stores(model_state& m, const std::string& path, const state_file& s, carried_part part,
                              bool late) {
  std::string why, missing;
  if (!take_up_carried_stores(path, s.stores, companion_stores(m, part), why, missing)) {
    if (error_state.error_terminate) return;
    if (!late) return note(m, path, why.c_str());
    // The state taken up before stays; only the stores set up after the soil water start afresh.
    char text[2400];
    std::snprintf(text, sizeof text, "Note: The stores of the hotstart state %.1000s that start after the soil water "
                  "are not used (%.1000s); the run starts them from its inputs.\n", path.c_str(), why.c_str());
    write_log_message(m.summary_fp.is_open() ? m.summary_fp.stream : nullptr, text);
    return;
  }
  if (!missing.empty()) {
    char text[2400];
    std::snprintf(text, sizeof text, "Note: The hotstart state %.1000s does not carry %.1000s; the run starts them as "
                  "a new run would.\n", path.c_str(), missing.c_str());
    write_log_message(m.summary_fp.is_open() ? m.summary_fp.stream : nullptr, text);
  }
  std::vector<std::string> given;
  for (const auto& held : s.stores) given.push_back(held.first);
  say_part_taken_up(m, part, path, given);
}

// The stores no hotstart the run reads carries: a continued run says that it starts them afresh.
void say_what_is_not_carried(model_state& m) {
  if (!m.read_sm_hotstart_flag && !m.ov_init_depth_flag) return;
  const std::string list = stores_not_carried(m);
  if (list.empty()) return;
  char text[1400];
  std::snprintf(text, sizeof text, "Note: The hotstarts do not carry %.1000s; this run starts them from its inputs.\n",
                list.c_str());
  write_log_message(m.summary_fp.is_open() ? m.summary_fp.stream : nullptr, text);
}

// The stores of the companions the run reads, early (the water each family starts with the soil)
// or late (the stores their families start after it); the soil companion's stores only beside
// the soil state it restored.
void take_up_companions(model_state& m, bool late) {
  if (m.read_sm_hotstart_flag && m.soil_state_restored) {
    const std::string path = soil_state_companion(m.read_sm_hotstart_file);
    companion_read read;
    const state_file& s = read_state_file(m, path, read);
    if (usable(m, path) && s.cells == m.cell_count)
      take_up_companion_stores(m, path, s, late ? carried_part::soil_late : carried_part::soil, late);
  }
  if (error_state.error_terminate) return;
  overland_carry fits;
  if (overland_state_fits(m, fits)) {
    const std::string path = clock_companion(m.ov_init_depth_file);
    companion_read read;
    const state_file& s = read_state_file(m, path, read);
    const carried_part part = late ? carried_part::overland_late : carried_part::overland;
    take_up_companion_stores(m, path, s, part, late);
  }
  if (error_state.error_terminate || !late) return;
  if (m.read_chan_hotstart_flag || m.explic_hotstart_flag) {
    const std::string path = clock_companion(m.chan_hotstart_in_file);
    companion_read read;
    const state_file& s = read_state_file(m, path, read);
    // The channel companion's stores are all it gives besides the clock: one of another layout
    // sets the whole companion aside.
    if (usable(m, path)) take_up_companion_stores(m, path, s, carried_part::channel, false);
  }
}

}  // namespace

void take_up_hotstart_stores(model_state& m) {
  if (!companions_are_one_set(m)) return;
  say_what_is_not_carried(m);
  take_up_companions(m, false);
  if (error_state.error_terminate) return;
  // The books open with the snow, lumped and lake water the hotstarts gave.
  open_carried_books(m, false);
  if (m.overland.wetland_elevation_lowered) lower_wetland_ground(m);
}

void take_up_late_hotstart_stores(model_state& m) {
  take_up_companions(m, true);
  if (!error_state.error_terminate) open_carried_books(m, true);
}

void take_up_resumed_clock(model_state& m, const resumed_clock& clock) {
  for (const named_timer& t : process_timers(m))
    for (const resumed_clock::timer_value& v : clock.timers)
      if (v.name == t.name) {
        set_interval(t.t, v.interval_s);
        t.t.last = v.last;
        t.t.next = v.next;
        // A checkpoint written as the weather ran out leaves the clocks of the weather's hours
        // due at its own step: the continuation takes that hour at its first step and keeps the
        // hours (the hour as the last time, the first step as the next).
        const bool weather_hour = std::strcmp(t.name, "hmet") == 0 || std::strcmp(t.name, "et") == 0 ||
                                  std::strcmp(t.name, "sac") == 0 || std::strcmp(t.name, "cgw") == 0;
        if (weather_hour && v.next != 0.0 && std::fabs(v.next - clock.julian) < julian_hundredth_second) {
          t.t.last = v.next;
          t.t.next = m.cur_julian;
        }
      }
  // The steps continue from the first run's count, so its output times and minutes go on.
  m.step_count = int32_t(clock.steps) + 1;
  m.elapsed_min = double(m.step_count) * m.time_step / 60.0;
  m.clock_origin_julian = m.cur_julian - double(m.step_count) * m.time_step_days;
  // From the first run's own origin every step falls on the time it had there to the last digit:
  // a rounding of the clock moves a record's share of a step, and with it the water.
  const double origin_step = clock.origin + double(m.step_count) * m.time_step_days;
  if (clock.has_origin && std::fabs(origin_step - m.cur_julian) < m.time_tolerance) {
    m.clock_origin_julian = clock.origin;
    m.cur_julian = origin_step;
  }
  // Until the first routing the outlet gives what it gave when the state was written.
  m.outlet_discharge = clock.outlet_discharge;
}

namespace {

// The companions of one checkpoint, checked once before any store, clock or event is taken from
// them.
bool one_set_of_this_project(model_state& m) {
  std::vector<checkpoint_companion> set;
  for (const std::string& path : companion_paths(m)) {
    const read_companion& r = companion_file(m, path);
    if (r.read == companion_read::stopped) return false;
    if (r.read != companion_read::absent) set.push_back({path, r.s.has_clock, &r.s.clock, &r.s.project, r.s.cells});
  }
  return companions_form_one_set(m, set);
}

bool companions_are_one_set(model_state& m) {
  if (!m.companions_read) m.companions_read = std::make_shared<hotstart_companions>();
  if (!m.companions_read->one_set_checked) {
    m.companions_read->one_set_checked = true;
    if (!one_set_of_this_project(m)) return false;
  }
  return !error_state.error_terminate;
}

}  // namespace

bool stored_outlets_hold(model_state& m) {
  for (const std::string& path : companion_paths(m)) {
    const read_companion& r = companion_file(m, path);
    if (r.read == companion_read::absent || !r.s.has_clock) continue;
    const double most = most_outlet_discharge(m);
    if (!companion_value_holds(path, "OUTLET", r.s.clock.outlet_discharge, -most, most)) return false;
  }
  return true;
}

bool read_resumed_clock(model_state& m, resumed_clock& clock) {
  if (!companions_are_one_set(m)) return false;
  // The first clock of a companion the run takes from.
  for (const std::string& path : companion_paths(m)) {
    companion_read read;
    const state_file& s = read_state_file(m, path, read);
    if (!usable(m, path) || !s.has_clock) continue;
    clock = s.clock;
    clock.stores = s.stores;
    return true;
  }
  return false;
}

}  // namespace pluvo
