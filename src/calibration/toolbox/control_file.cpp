// Reads the toolbox control file section by section. The layout is fixed: every section header
// is present, in order, one line each. Counts are trusted only as far as the file backs them: a
// file that ends early, a field longer than its room or a number that is not one is refused.
#include "calibration/toolbox/control_file.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>
#include <map>
#include <utility>
#include <variant>

#include "calibration/calibration_modes.hpp"
#include "calibration/file_clash.hpp"
#include "calibration/toolbox/restart_file.hpp"
#include "common/text_numbers.hpp"

namespace pluvo::toolbox {

namespace {

constexpr std::size_t word_room = 99;
constexpr std::size_t observation_room = 103;
constexpr std::size_t label_room = 23;
constexpr int max_prior_terms = 10;

// Where one value of the file goes: a word (no longer than its room; a null target reads a word
// that is not kept), a whole number or a real.
struct value_slot {
  std::variant<std::string*, int32_t*, double*> target;
  std::size_t room = word_room;
  value_slot(std::string* word, std::size_t word_room_ = word_room) : target(word), room(word_room_) {}
  value_slot(int32_t* whole) : target(whole) {}
  value_slot(double* number) : target(number) {}
};

// A word read and not kept: a value of the layout the toolbox does not use.
std::string* const not_kept = nullptr;

class control_reader {
 public:
  control_reader(std::string text, std::string file) : text_(std::move(text)), file_(std::move(file)) {}

  bool at_end() const { return pos_ >= text_.size(); }
  std::size_t size() const { return text_.size(); }
  std::size_t position() const { return pos_; }
  void seek(std::size_t p) { pos_ = p; }

  // The next whitespace-separated token; false at the end of the file.
  bool token(std::string& out) {
    while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
    if (pos_ >= text_.size()) return false;
    const std::size_t start = pos_;
    while (pos_ < text_.size() && !is_space(text_[pos_])) ++pos_;
    out.assign(text_, start, pos_ - start);
    return true;
  }

  // The rest of the current line, without its line end; false at the end of the file.
  bool line(std::string& out) {
    if (pos_ >= text_.size()) return false;
    const std::size_t end = text_.find('\n', pos_);
    const std::size_t stop = end == std::string::npos ? text_.size() : end;
    out.assign(text_, pos_, stop - pos_);
    if (!out.empty() && out.back() == '\r') out.pop_back();
    pos_ = end == std::string::npos ? text_.size() : end + 1;
    return true;
  }

  void rest_of_line() {
    std::string ignored;
    line(ignored);
  }

  // Reports and gives false for each way an item can be wrong.
  bool ended(const std::string& item) const {
    std::printf("Error: the control file %s ends before %s\n", file_.c_str(), item.c_str());
    return false;
  }
  bool too_long(const std::string& item, std::size_t room) const {
    std::printf("Error: the control file %s: %s is longer than %d characters\n", file_.c_str(),
                item.c_str(), static_cast<int>(room));
    return false;
  }
  bool not_a_number(const std::string& item, const std::string& token, const char* kind = "a number") const {
    std::printf("Error: the control file %s: %s is not %s: %s\n", file_.c_str(), item.c_str(), kind,
                token.c_str());
    return false;
  }

  bool word(std::string& out, const std::string& item, std::size_t room = word_room) {
    if (!token(out)) return ended(item);
    if (out.size() > room) return too_long(item, room);
    return true;
  }

  bool integer(int32_t& out, const std::string& item) {
    std::string t;
    if (!token(t)) return ended(item);
    long long v = 0;
    if (!read_whole_int64(t.data(), t.data() + t.size(), v) || v < INT32_MIN || v > INT32_MAX)
      return not_a_number(item, t, "a whole number");
    out = static_cast<int32_t>(v);
    return true;
  }

  bool real(double& out, const std::string& item) {
    std::string t;
    if (!token(t)) return ended(item);
    double v = 0.0;
    if (!read_whole_real(t.data(), t.data() + t.size(), v)) return not_a_number(item, t);
    // NaN and infinity are no model values: they would reach every file the toolbox writes.
    if (!std::isfinite(v)) {
      std::printf("Error: the control file %s: %s is %s; it must be a finite number\n", file_.c_str(),
                  item.c_str(), t.c_str());
      return false;
    }
    out = v;
    return true;
  }

  // One value of the named item, of the slot's kind.
  bool value(const value_slot& slot, const std::string& item) {
    if (std::string* const* w = std::get_if<std::string*>(&slot.target)) {
      std::string ignored;
      return word(*w ? **w : ignored, item, slot.room);
    }
    if (int32_t* const* whole = std::get_if<int32_t*>(&slot.target)) return integer(**whole, item);
    return real(*std::get<double*>(slot.target), item);
  }

  // The values of one item in order; the first that cannot be read stops the reading.
  bool values(const std::string& item, std::initializer_list<value_slot> slots) {
    for (const value_slot& slot : slots)
      if (!value(slot, item)) return false;
    return true;
  }

  // A header line read whole; longer lines than the reader's room are refused.
  bool header(const std::string& item) {
    std::string l;
    if (!line(l)) return ended(item);
    if (l.size() > word_room) return too_long(item, word_room);
    return true;
  }

  // The rest of the current line, then a section header.
  bool skip_to_section(const std::string& item) {
    rest_of_line();
    return header(item);
  }

  const std::string& file() const { return file_; }
  // The number of the line the reader stands on, from 1.
  int line_number() const {
    return 1 + static_cast<int>(std::count(text_.begin(), text_.begin() + std::ptrdiff_t(pos_), '\n'));
  }

 private:
  static bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  }
  std::string text_;
  std::string file_;
  std::size_t pos_ = 0;
};

// The model command line holds two words on its own line: PEST's model command, which the toolbox
// reads and does not run (it runs the model itself), and the command run after every model run.
// PEST's one-word form would take the next section's header for the second word.
bool read_model_command_line(control_reader& r, toolbox_control& c) {
  const int at = r.line_number();
  std::string text;
  if (!r.line(text)) return r.ended("the model command line");
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  if (words.size() != 2) {
    std::printf("Error: the control file %s, line %d: the model command line holds %d word%s (\"%.200s\"); it "
                "must hold two: PEST's model command, which is read and not run (the toolbox runs PLUVO itself), then "
                "the command handed to the system shell after every model run (true for nothing)\n",
                r.file().c_str(), at, static_cast<int>(words.size()), words.size() == 1 ? "" : "s", text.c_str());
    return false;
  }
  for (const std::string& w : words)
    if (w.size() > word_room) return r.too_long("the model command line", word_room);
  c.pre_batch = words[0];
  c.post_batch = words[1];
  return true;
}

std::string numbered(const char* what, int k) { return std::string(what) + " " + std::to_string(k); }

// One value of the control data: its PEST name, its kind and where it goes (nowhere for the
// optional values of PEST's layout that the toolbox does not use).
struct control_value {
  const char* name;
  value_slot slot;
  bool required;
};

// The nine lines of the control data: PEST's eight, each with its optional values, then the
// toolbox's own line. Values are read line by line, so a value left out is named, never taken
// from the next line.
std::vector<std::vector<control_value>> control_lines(toolbox_control& c) {
  return {
      {{"RSTFLE", &c.rstfle, true}, {"PESTMODE", &c.pestmode, true}},
      {{"NPAR", &c.npar, true},
       {"NOBS", &c.nobs, true},
       {"NPARGP", &c.npargp, true},
       {"NPRIOR", &c.nprior, true},
       {"NOBSGP", &c.nobsgp, true},
       {"MAXCOMPDIM", not_kept, false},
       {"DERZEROLIM", not_kept, false}},
      {{"NTPLFLE", &c.ntplfle, true},
       {"NINSFLE", &c.ninsfle, true},
       {"PRECIS", &c.precis, true},
       {"DPOINT", &c.dpoint, true},
       {"NUMCOM", &c.numcom, false},
       {"JACFILE", &c.jacfile, false},
       {"MESSFILE", &c.messfile, false},
       {"OBSREREF", not_kept, false}},
      {{"RLAMBDA1", &c.rlambda1, true},
       {"RLAMFAC", &c.rlamfac, true},
       {"PHIRATSUF", &c.phiratsuf, true},
       {"PHIREDLAM", &c.phiredlam, true},
       {"NUMLAM", &c.numlam, true},
       {"JACUPDATE", not_kept, false},
       {"LAMFORGIVE", not_kept, false},
       {"DERFORGIVE", not_kept, false}},
      {{"RELPARMAX", &c.relparmax, true},
       {"FACPARMAX", &c.facparmax, true},
       {"FACORIG", &c.facorig, true},
       {"IBOUNDSTICK", &c.unnamed_23, false},
       {"UPVECBEND", not_kept, false},
       {"ABSPARMAX", not_kept, false}},
      {{"PHIREDSWH", &c.phiredswh, true},
       {"NOPTSWITCH", &c.unnamed_25, false},
       {"SPLITSWH", not_kept, false},
       {"DOAUTOMATE", not_kept, false}},
      {{"NOPTMAX", &c.noptmax, true},
       {"PHIREDSTP", &c.phiredstp, true},
       {"NPHISTP", &c.nphistp, true},
       {"NPHINORED", &c.nphinored, true},
       {"RELPARSTP", &c.relparstp, true},
       {"NRELPAR", &c.nrelpar, true},
       {"PHISTOPTHRESH", not_kept, false},
       {"LASTRUN", not_kept, false},
       {"PHIABANDON", not_kept, false}},
      {{"ICOV", &c.icov, true},
       {"ICOR", &c.icor, true},
       {"IEIG", &c.ieig, true},
       {"IRES", not_kept, false},
       {"JCOSAVE", not_kept, false},
       {"VERBOSEREC", not_kept, false},
       {"JCOSAVEITN", not_kept, false},
       {"REISAVEITN", not_kept, false},
       {"PARSAVEITN", not_kept, false},
       {"PARSAVERUN", not_kept, false}},
      {{"METHOD", &c.method, true},
       {"FULLUPDATE", &c.full_update, true},
       {"FULLTHRESH", &c.full_update_threshold, true},
       {"NCYCLIC", &c.cyclic_columns, true},
       {"REPULSION", &c.repulsion_distance, true},
       {"PROJECT", &c.project_file, true}},
  };
}

std::string names_of(const std::vector<control_value>& line) {
  std::string names;
  for (const control_value& v : line) {
    if (!names.empty()) names += ' ';
    names += v.required ? v.name : "[" + std::string(v.name) + "]";
  }
  return names;
}

// Reads the control data and notes the line of every value it read.
bool read_control_data(control_reader& r, toolbox_control& c, std::map<std::string, int>& value_lines) {
  const std::vector<std::vector<control_value>> lines = control_lines(c);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::vector<control_value>& want = lines[k];
    const char* whose = k + 1 < lines.size() ? "PEST's line" : "the toolbox's own line";
    std::string l;
    int at = 0;
    // Blank lines carry nothing; a section header means the line sought is missing.
    do {
      at = r.line_number();
      if (!r.line(l)) return r.ended("control data line " + std::to_string(k + 1) + " (" + names_of(want) + ")");
    } while (l.find_first_not_of(" \t\r") == std::string::npos);
    std::vector<std::string> tokens;
    control_reader words(l, r.file());
    for (std::string t; words.token(t);) tokens.push_back(t);
    if (tokens[0][0] == '*') {
      std::printf("Error: the control file %s, line %d: found the section header \"%s\" where control data line %d "
                  "(%s) was expected: %s\n",
                  r.file().c_str(), at, l.c_str(), int(k + 1), whose, names_of(want).c_str());
      return false;
    }
    if (tokens.size() > want.size()) {
      std::printf("Error: the control file %s, line %d: control data line %d has %d values; %s holds at most %d: "
                  "%s\n",
                  r.file().c_str(), at, int(k + 1), int(tokens.size()), whose, int(want.size()),
                  names_of(want).c_str());
      return false;
    }
    for (std::size_t i = 0; i < want.size(); ++i) {
      const control_value& v = want[i];
      const std::string item = "control data value " + std::string(v.name);
      if (i >= tokens.size()) {
        if (!v.required) break;
        std::printf("Error: the control file %s, line %d: control data line %d ends before %s; %s holds %s\n",
                    r.file().c_str(), at, int(k + 1), v.name, whose, names_of(want).c_str());
        return false;
      }
      control_reader one(tokens[i], r.file() + ", line " + std::to_string(at));
      if (!one.value(v.slot, item)) return false;
      value_lines[v.name] = at;
    }
  }
  return true;
}

// Limits of the settings that size the estimation's tables or steer its lambda; each is tested
// so that NaN would fail too.
constexpr int32_t numlam_limit = 1000;  // named in the messages below
constexpr int32_t noptmax_limit = 1000000;

// A control value out of its range, named by its PEST name and the line that holds it.
bool out_of_range(const control_reader& r, const std::map<std::string, int>& lines, const char* name,
                  const std::string& value, const char* range) {
  const auto at = lines.find(name);
  std::printf("Error: the control file %s, line %d: control data value %s is %s; %s\n", r.file().c_str(),
              at == lines.end() ? 0 : at->second, name, value.c_str(), range);
  return false;
}

std::string shown(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

bool settings_in_range(const control_reader& r, const toolbox_control& c, const std::map<std::string, int>& lines) {
  // A NUMLAM below 1 is refused with the other start-up checks of the session.
  if (!(c.numlam <= numlam_limit))
    return out_of_range(r, lines, "NUMLAM", std::to_string(c.numlam), "it must lie between 1 and 1000");
  if (!(c.noptmax >= -1 && c.noptmax <= noptmax_limit))
    return out_of_range(r, lines, "NOPTMAX", std::to_string(c.noptmax), "it must lie between -1 and 1000000");
  if (c.method != 0 && c.method != 1)
    return out_of_range(r, lines, "METHOD", std::to_string(c.method),
                        "it must be 0 (Levenberg-Marquardt) or 1 (secant Levenberg-Marquardt)");
  if (!(c.cyclic_columns >= 0 && c.cyclic_columns <= c.npar))
    return out_of_range(r, lines, "NCYCLIC", std::to_string(c.cyclic_columns),
                        ("it must lie between 0 and NPAR, " + std::to_string(c.npar)).c_str());
  if (!(c.rlambda1 >= 0.0)) return out_of_range(r, lines, "RLAMBDA1", shown(c.rlambda1), "it must not be negative");
  if (!(c.rlamfac > 1.0)) return out_of_range(r, lines, "RLAMFAC", shown(c.rlamfac), "it must be greater than 1");
  // The other control values, each against the range its meaning allows (a fraction, a positive
  // change, a count of at least one), so that no test of the estimation compares with nonsense.
  const struct {
    const char* name;
    double value;
    double low, high;
    bool low_open;
    const char* range;
  } reals[] = {
      {"PHIRATSUF", c.phiratsuf, 0.0, 1.0, false, "it must lie between 0 and 1"},
      {"PHIREDLAM", c.phiredlam, 0.0, 1.0, false, "it must lie between 0 and 1"},
      {"RELPARMAX", c.relparmax, 0.0, HUGE_VAL, true, "it must be greater than 0"},
      {"FACPARMAX", c.facparmax, 1.0, HUGE_VAL, true, "it must be greater than 1"},
      {"FACORIG", c.facorig, 0.0, 1.0, false, "it must lie between 0 and 1"},
      {"PHIREDSWH", c.phiredswh, 0.0, 1.0, false, "it must lie between 0 and 1"},
      {"PHIREDSTP", c.phiredstp, 0.0, HUGE_VAL, true, "it must be greater than 0"},
      {"RELPARSTP", c.relparstp, 0.0, HUGE_VAL, true, "it must be greater than 0"},
      {"REPULSION", c.repulsion_distance, 0.0, HUGE_VAL, false, "it must not be negative"},
  };
  for (const auto& v : reals) {
    const bool above = v.low_open ? v.value > v.low : v.value >= v.low;
    if (!(above && v.value <= v.high)) return out_of_range(r, lines, v.name, shown(v.value), v.range);
  }
  const struct {
    const char* name;
    int32_t value;
  } counts[] = {{"NPHISTP", c.nphistp}, {"NPHINORED", c.nphinored}, {"NRELPAR", c.nrelpar}};
  for (const auto& k : counts)
    if (k.value < 1) return out_of_range(r, lines, k.name, std::to_string(k.value), "it must be at least 1");
  return true;
}

bool one_of(const std::string& word, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (word == w) return true;
  return false;
}

// A parameter group's words and increments, as the derivative settings define them.
bool group_in_range(const control_reader& r, const toolbox_parameter_group& g) {
  const char* file = r.file().c_str();
  const char* name = g.name.c_str();
  const struct {
    const char* item;
    const std::string& word;
    std::initializer_list<const char*> words;
    const char* listed;
  } words[] = {
      {"INCTYP", g.inctyp, {"relative", "absolute", "rel_to_max"}, "relative, absolute or rel_to_max"},
      {"FORCEN", g.forcen, {"switch", "always_2", "always_3"}, "switch, always_2 or always_3"},
      {"DERMTHD", g.dermthd, {"parabolic", "outside_pts", "best_fit"}, "parabolic, outside_pts or best_fit"},
  };
  for (const auto& w : words)
    if (!one_of(w.word, w.words)) {
      std::printf("Error: the control file %s: parameter group %s has %s %s; it must be %s\n", file, name, w.item,
                  w.word.c_str(), w.listed);
      return false;
    }
  const struct {
    const char* item;
    double value;
    bool zero_allowed;
  } increments[] = {{"DERINC", g.derinc, false}, {"DERINCLB", g.derinclb, true}, {"DERINCMUL", g.derincmul, false}};
  for (const auto& k : increments)
    if (!(k.zero_allowed ? k.value >= 0.0 : k.value > 0.0)) {
      std::printf("Error: the control file %s: parameter group %s has %s %g; it must be %s\n", file, name, k.item,
                  k.value, k.zero_allowed ? "0 or more" : "greater than 0");
      return false;
    }
  return true;
}

bool counts_fit(const control_reader& r, const toolbox_control& c) {
  const struct { const char* name; int32_t value; } counts[] = {
      {"NPAR", c.npar},   {"NOBS", c.nobs},       {"NPARGP", c.npargp}, {"NPRIOR", c.nprior},
      {"NOBSGP", c.nobsgp}, {"NTPLFLE", c.ntplfle}, {"NINSFLE", c.ninsfle}};
  for (const auto& k : counts) {
    // Each item takes at least one character, so a count beyond the file's size cannot be met.
    if (k.value > 0 && static_cast<std::size_t>(k.value) > r.size()) {
      std::printf("Error: the control file %s ends before its %d items of %s\n", r.file().c_str(),
                  k.value, k.name);
      return false;
    }
    if (k.value < 0) {
      std::printf("Error: the control file %s: %s must not be negative\n", r.file().c_str(), k.name);
      return false;
    }
  }
  return true;
}

// A parameter's bounds, its scale and its group. Values between the bounds are never wider than
// the wider bound, so the bounds alone say whether every value fits its line.
bool parameter_in_range(const control_reader& r, const toolbox_control& c, const toolbox_parameter& p) {
  const char* file = r.file().c_str();
  if (!(p.lower <= p.upper)) {
    std::printf("Error: the control file %s: parameter %s has the lower bound %g above its upper bound %g\n", file,
                p.name.c_str(), p.lower, p.upper);
    return false;
  }
  for (double bound : {p.lower, p.upper}) {
    // pluvo.in gives the model every value in "%16.8lf", whose text grows with the value.
    const int width = std::snprintf(nullptr, 0, "%16.8lf", bound);
    if (width > replaced_value_room) {
      std::printf("Error: the control file %s: parameter %s has the bound %g, which pluvo.in's format %%16.8lf "
                  "writes as %d characters; a value may take at most %d\n",
                  file, p.name.c_str(), bound, width, replaced_value_room);
      return false;
    }
  }
  if (p.scale == 0.0) {
    std::printf("Error: the control file %s: parameter %s has SCALE 0; it must not be 0\n", file, p.name.c_str());
    return false;
  }
  if (p.partrans == "tied" || p.partrans == "fixed") return true;
  for (int g = 1; g <= c.npargp; ++g)
    if (c.groups[size_t(g)].name == p.group) return true;
  std::printf("Error: the control file %s: parameter %s belongs to the group %s, which is not a parameter group of "
              "the file\n",
              file, p.name.c_str(), p.group.c_str());
  return false;
}

// A tied parameter follows an adjustable parent; tied to itself, to a fixed or tied parameter or
// to none, it would never move, or move with nothing.
bool tie_in_range(const control_reader& r, const toolbox_control& c, const toolbox_parameter& p) {
  const char* file = r.file().c_str();
  if (p.tied_parent == p.name) {
    std::printf("Error: the control file %s: parameter %s is tied to itself; it must be tied to an adjustable "
                "parameter\n",
                file, p.name.c_str());
    return false;
  }
  for (int q = 1; q <= c.npar; ++q) {
    const toolbox_parameter& parent = c.parameters[size_t(q)];
    if (parent.name != p.tied_parent) continue;
    if (is_adjustable(parent)) return true;
    break;
  }
  std::printf("Error: the control file %s: parameter %s is tied to %s, which is not an adjustable parameter of the "
              "file\n",
              file, p.name.c_str(), p.tied_parent.c_str());
  return false;
}

// One prior-information line: label, terms "coefficient * name" joined by + or -, then
// "= value weight group".
int read_prior_item(control_reader& r, toolbox_prior_item& item, int k) {
  const std::string what = numbered("prior information item", k);
  // Blank lines before the item are passed over, so the line counted is the item's own.
  for (;;) {
    if (r.at_end()) return r.ended(what), 1;
    const std::size_t p = r.position();
    std::string l;
    r.line(l);
    if (l.find_first_not_of(" \t\r") != std::string::npos) {
      r.seek(p);
      break;
    }
  }
  const std::size_t start = r.position();
  std::string l;
  r.line(l);
  if (l.size() > word_room) return r.too_long(what, word_room), 1;
  int stars = 0;
  for (char ch : l) stars += ch == '*';
  if (stars > max_prior_terms) {
    std::printf("Error: the control file %s: %s has more than %d terms\n", r.file().c_str(),
                what.c_str(), max_prior_terms);
    return 1;
  }
  r.seek(start);
  item.term_count = stars;
  item.coefficients.assign(static_cast<std::size_t>(stars) + 1, 0.0);
  item.term_names.assign(static_cast<std::size_t>(stars) + 1, std::string());
  if (!r.word(item.label, what + " label", label_room)) return 1;
  std::string op;
  for (int j = 1; j <= stars; ++j) {
    double coef = 0.0;
    if (!r.real(coef, what + " coefficient")) return 1;
    if (j > 1 && op == "-") coef = -coef;
    item.coefficients[size_t(j)] = coef;
    std::string star;
    if (!r.token(star)) return r.ended(what), 1;
    if (star != "*") {
      std::printf("Error reading prior information");
      return 1;
    }
    std::string name;
    if (!r.word(name, what + " parameter name")) return 1;
    const std::size_t log_at = name.find("log");
    if (log_at != std::string::npos) {
      const std::size_t open = name.find('(', log_at);
      const std::size_t close = open == std::string::npos ? open : name.find(')', open + 1);
      if (open != std::string::npos && close != std::string::npos)
        name = name.substr(open + 1, close - open - 1);
    }
    item.term_names[size_t(j)] = name;
    if (!r.word(op, what + " operator")) return 1;
  }
  if (!r.real(item.provided, what + " value") || !r.real(item.weight, what + " weight") ||
      !r.word(item.group, what + " group", observation_room))
    return 1;
  r.rest_of_line();
  return 0;
}

int read_sections(control_reader& r, toolbox_control& c, std::string& pairs) {
  if (!r.header("the first line") || !r.header("the control data header")) return 1;
  std::map<std::string, int> value_lines;
  if (!read_control_data(r, c, value_lines) || !counts_fit(r, c) || !settings_in_range(r, c, value_lines)) return 1;
  // Optional singular-value-decomposition block before the parameter groups.
  std::string l;
  if (!r.line(l)) return r.ended("the parameter groups"), 1;
  if (l.size() > word_room) return r.too_long("the parameter groups header", word_room), 1;
  if (l.size() >= 10 && l.compare(2, 8, "singular") == 0) {
    if (!r.values("the singular value decomposition block",
                  {&c.svd_mode, &c.svd_maxsing, &c.svd_eigthresh, &c.svd_eigwrite}) ||
        !r.skip_to_section("the parameter groups header"))
      return 1;
  }
  c.groups.assign(size_t(c.npargp) + 1, {});
  for (int k = 1; k <= c.npargp; ++k) {
    toolbox_parameter_group& g = c.groups[size_t(k)];
    const std::string w = numbered("parameter group", k);
    if (!r.values(w, {&g.name, &g.inctyp, &g.derinc, &g.derinclb, &g.forcen, &g.derincmul, &g.dermthd}) ||
        !group_in_range(r, g))
      return 1;
  }
  if (!r.skip_to_section("the parameter data header")) return 1;
  c.parameters.assign(size_t(c.npar) + 1, {});
  for (int k = 1; k <= c.npar; ++k) {
    toolbox_parameter& p = c.parameters[size_t(k)];
    const std::string w = numbered("parameter", k);
    if (!r.values(w, {&p.name, &p.partrans, &p.parchglim, &p.value, &p.lower, &p.upper, &p.group, &p.scale,
                      &p.offset, &p.dercom}))
      return 1;
    if (k == 1) pairs += std::to_string(c.npar) + "\n";
    pairs += "[" + p.name + "] \"%16.8lf\"\n";
  }
  for (int k = 1; k <= c.npar; ++k)
    if (!parameter_in_range(r, c, c.parameters[size_t(k)])) return 1;
  for (int k = 1; k <= c.npar; ++k) {
    toolbox_parameter& p = c.parameters[size_t(k)];
    if (p.partrans != "log") continue;
    if (!(p.value > 0.0) || !(p.lower > 0.0) || !(p.upper > 0.0)) {
      std::printf("\nThe log transformed parameter %s has an input value less than zero!",
                  p.name.c_str());
      std::printf("\nProgram terminating.\n");
      return 1;
    }
    p.value = std::log10(p.value);
    p.lower = std::log10(p.lower);
    p.upper = std::log10(p.upper);
  }
  for (int k = 1; k <= c.npar; ++k) {
    toolbox_parameter& p = c.parameters[size_t(k)];
    if (p.partrans != "tied") continue;
    const std::string w = "the tied line of parameter " + p.name;
    if (!r.values(w, {&p.tied_child, &p.tied_parent}) || !tie_in_range(r, c, p)) return 1;
  }
  for (int k = 1; k <= c.npar; ++k) {
    toolbox_parameter& p = c.parameters[size_t(k)];
    p.at_upper = p.value == p.upper;
    p.at_lower = p.value == p.lower;
  }
  if (!r.skip_to_section("the observation groups header")) return 1;
  c.observation_groups.assign(size_t(c.nobsgp) + 1, {});
  for (int k = 1; k <= c.nobsgp; ++k)
    if (!r.values(numbered("observation group", k), {{&c.observation_groups[size_t(k)].name, observation_room}}))
      return 1;
  if (!r.skip_to_section("the observation data header")) return 1;
  c.observations.assign(size_t(c.nobs) + 1, {});
  for (int k = 1; k <= c.nobs; ++k) {
    toolbox_observation& o = c.observations[size_t(k)];
    const std::string w = numbered("observation", k);
    if (!r.values(w, {{&o.name, observation_room}, &o.measured, &o.weight, {&o.group, observation_room}})) return 1;
    if (!(o.weight >= 0.0)) {
      std::printf("Error: the control file %s: observation %s has the weight %g; a weight must not be negative\n",
                  r.file().c_str(), o.name.c_str(), o.weight);
      return 1;
    }
  }
  if (!r.skip_to_section("the model command line header") || !read_model_command_line(r, c) ||
      !r.header("the model input/output header"))
    return 1;
  c.templates.assign(size_t(c.ntplfle) + 1, {});
  for (int k = 1; k <= c.ntplfle; ++k) {
    toolbox_template_pair& t = c.templates[size_t(k)];
    if (!r.values(numbered("template pair", k), {&t.template_file, &t.model_input_file})) return 1;
  }
  c.instructions.assign(size_t(c.ninsfle) + 1, {});
  for (int k = 1; k <= c.ninsfle; ++k) {
    toolbox_instruction_pair& n = c.instructions[size_t(k)];
    if (!r.values(numbered("instruction pair", k), {&n.instruction_file, &n.model_output_file})) return 1;
  }
  c.prior.assign(size_t(c.nprior) + 1, {});
  r.rest_of_line();
  if (c.nprior > 0 && !r.header("the prior information header")) return 1;
  if (c.nprior == 0) r.rest_of_line();
  for (int k = 1; k <= c.nprior; ++k)
    if (read_prior_item(r, c.prior[size_t(k)], k) != 0) return 1;
  // Regularisation: estimation files end before it, and then its values are not used.
  r.rest_of_line();
  double values[8];
  for (double& v : values) {
    std::string t;
    if (!r.token(t)) return 0;
    if (!read_whole_real(t.data(), t.data() + t.size(), v)) return r.not_a_number("a regularisation value", t), 1;
  }
  for (int i = 0; i < 8; ++i) c.regularisation[i] = values[i];
  c.weight_factor = c.regularisation[3];
  return 0;
}

// Every file the toolbox reads or writes by name; an output that is an input, or another output,
// would destroy it. The check runs before any file is written.
bool toolbox_files_clash(const toolbox_control& c, const std::string& control, const std::string& mode,
                         char** argv) {
  toolbox_output_names names;
  FilesNamesForWrite(argv, names);
  if (names.case_name.empty()) {
    std::printf("Error: the control file name %s gives no case name for the output files\n", control.c_str());
    return true;
  }
  std::vector<calibration_file> files{{"the control file", control, "", false},
                                      {"the project file", c.project_file, "", false}};
  // The settings file of a global mode, read before the control file.
  for (const auto& [option, settings] : {std::pair{"-ms", "ms.in"}, {"-tr", "tr.in"}, {"-mlsl", "mlsl.in"}})
    if (mode == option) files.push_back({"the settings file", settings, "", false});
  for (int k = 1; k <= c.ntplfle; ++k)
    files.push_back({"a template file", c.templates[size_t(k)].template_file, "", false});
  for (int k = 1; k <= c.ninsfle; ++k)
    files.push_back({"an instruction file", c.instructions[size_t(k)].instruction_file, "", false});
  for (const std::string* n : {&names.rec, &names.sen, &names.mtt, &names.par, &names.rst})
    files.push_back({"a file of the case", *n, "", true});
  for (const char* n : {"pluvo.in", "values.in", "jac.txt", "slm_vyn_ms1.rec", "slm_vyn_ms2.rec", "slm_vyn_mlsl.rec",
                        "parameters.prn", "RandomNumberSeeds.prn", "pest.stp"})
    files.push_back({"a file of the toolbox", n, "", true});
  for (int k = 1; k <= c.ntplfle; ++k)
    files.push_back({"a model input file", c.templates[size_t(k)].model_input_file, "", true});
  return calibration_files_clash(files, "the control file " + control);
}

}  // namespace

int read_control_file(toolbox_control& c, int argc, char** argv) {
  std::string name = argc > 2 && argv[2] ? argv[2] : "";
  if (name.find('.') == std::string::npos) name += ".pst";
  std::string text;
  if (!read_toolbox_file(name, text)) {
    std::fprintf(stderr, "Cannot open %s \n", name.c_str());
    return 1;
  }
  control_reader r(std::move(text), name);
  std::string pair_lines;
  if (read_sections(r, c, pair_lines) != 0) return 1;
  char* names_argv[] = {nullptr, nullptr, name.data(), nullptr};
  if (toolbox_files_clash(c, name, argc > 1 && argv[1] ? argv[1] : "", names_argv)) return 1;
  toolbox_output pairs;
  if (!pairs.open("pluvo.in", "w")) {
    std::printf("Error: unable to create pluvo.in\n");
    return 1;
  }
  std::fputs(pair_lines.c_str(), pairs.get());
  // Every model run reads its pairs from it: a cut file ends the estimation before the first.
  return pairs.close() ? 0 : 1;
}

bool is_adjustable(const toolbox_parameter& p) {
  return p.partrans != "tied" && p.partrans != "fixed";
}

bool regularisation_mode(const toolbox_control& c) {
  return c.pestmode == "regularization" || c.pestmode == "regularisation";
}

int count_parameter_kinds(toolbox_control& c) {
  c.adjustable_count = c.fixed_count = c.tied_count = c.iw_count = 0;
  for (int k = 1; k <= c.npar; ++k) {
    toolbox_parameter& p = c.parameters[size_t(k)];
    p.iw_flag = 0;
    if (p.partrans == "tied") {
      ++c.tied_count;
    } else if (p.partrans == "fixed") {
      ++c.fixed_count;
    } else {
      ++c.adjustable_count;
      if (p.name.compare(0, 3, "iw_") == 0) {
        p.iw_flag = 1;
        p.iw_name = p.name.substr(3);
        ++c.iw_count;
      }
    }
  }
  return 0;
}

int set_tied_ratios(toolbox_control& c) {
  for (int k = 1; k <= c.npar; ++k) {
    c.parameters[size_t(k)].parent_index = 0;
    c.parameters[size_t(k)].tied_ratio = 1.0;
  }
  if (c.tied_count < 1) return 0;
  for (int k = 1; k <= c.npar; ++k) {
    toolbox_parameter& p = c.parameters[size_t(k)];
    if (p.partrans != "tied") continue;
    for (int q = 1; q <= c.npar; ++q) {
      const toolbox_parameter& parent = c.parameters[size_t(q)];
      if (parent.name != p.tied_parent) continue;
      const double parent_value =
          parent.partrans == "log" ? std::pow(10.0, parent.value) : parent.value;
      p.parent_index = q;
      p.tied_ratio = p.value / parent_value;
      break;
    }
  }
  return 0;
}

int list_adjustable_parameters(const toolbox_control& c, std::vector<int>& list) {
  int n = 0;
  for (int k = 1; k <= c.npar; ++k) {
    if (!is_adjustable(c.parameters[size_t(k)])) continue;
    ++n;
    if (list.size() <= size_t(n)) list.resize(size_t(n) + 1, 0);
    list[size_t(n)] = k;
  }
  return 0;
}

}  // namespace pluvo::toolbox
