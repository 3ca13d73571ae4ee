/*
 * Builds threshold analyzers from a text file and runs them during a simulation. Setup turns each
 * usable line into an analyzer, whose configuration first binds a channel array to a comparison
 * object and then takes the remaining fields in their fixed order. At run time the event bits
 * decide whether an analyzer is due; if it is, the comparison is made and then reported. The
 * report prints the flags, operator text and time stored by the comparison, so the comparison must
 * come first. Arrays are bound as lookups that refer to the model state, which must therefore
 * outlive the analyzers.
 */
#include "output/analyzers.hpp"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/error_state.hpp"
#include "common/julian.hpp"
#include "common/line_reader.hpp"
#include "output/output_phases.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// The trigger bits follow the letter order "tEeSsc" used in configure, so they can be masked
// directly with the event bits.
constexpr int event_timed = 1;
constexpr int event_any_untimed = 2 | 4 | 8 | 16 | 32;
// These follow the letter order "tvsfcd" in output_bits; a change in one needs the same change in
// the other.
constexpr int out_true_only = 1, out_per_link = 2, out_console = 4, out_file = 8, out_counted = 16,
              out_values = 32;

// A letter's place in letters is its bit number. With "tEeSsc", the word "ts" gives 1 | 16 = 17.
// Case matters, and letters not in the list are ignored.
int letter_bits(const char* word, const char* letters) {
  int bits = 0;
  for (const char* c = word; *c; ++c) {
    const char* at = std::strchr(letters, *c);
    if (at) bits |= 1 << (at - letters);
  }
  return bits;
}

// Output letters; "t" and "v" exclude each other and the later one wins.
int output_bits(const char* word) {
  // Letters are taken one at a time so that their order counts. "tsv" goes from 1 to 5, then v
  // clears the 1 and adds 2, which gives 6.
  int bits = 0;
  for (const char* c = word; *c; ++c) {
    const int b = letter_bits(std::string(1, *c).c_str(), "tvsfcd");
    if (b & (out_true_only | out_per_link)) bits &= ~(out_true_only | out_per_link);
    bits |= b;
  }
  return bits;
}

// When several bits are set the first match decides the wording. Each text must keep exactly one
// %s, which report fills with the date.
const char* event_text(int event) {
  if (event & analyzer_every_step) return "%s";
  if (event & analyzer_event_start) return "the beginning of an event at %s";
  if (event & analyzer_event_end) return "the end of an event at %s";
  if (event & analyzer_run_start) return "the beginning of the simulation at %s";
  if (event & analyzer_run_end) return "the end of simulation at %s";
  if (event & analyzer_error_end) return "the program crash point at %s";
  return "%s";
}

// The lines of one report go to the console and the file as the output flags say.
struct report_sink {
  bool console;
  std::FILE* file;
  void put(const std::string& text) const {
    if (console) std::fputs(text.c_str(), stdout);
    if (file) std::fputs(text.c_str(), file);
  }
};

// The first snprintf only measures, the second writes into a string of that size; the extra 1 is
// the terminator a std::string already holds. A format error gives an empty string. Formats may
// take at most three strings, and surplus arguments are ignored.
std::string formatted(const char* format, const char* a, const char* b = "", const char* c = "") {
  const int n = std::snprintf(nullptr, 0, format, a, b, c);
  std::string s(size_t(n > 0 ? n : 0), '\0');
  std::snprintf(s.data(), s.size() + 1, format, a, b, c);
  return s;
}

// A node matrix row of the channel record (row = constituent).
template <class matrix>
bound_row matrix_row(const matrix& rows, int c) {
  // The matrix is held by reference and its size is checked at each lookup. The length is one more
  // than cols() because the columns are indexed up to cols() itself.
  return bound_row{[&rows, c](size_t& length) -> const double* {
    if (rows.empty() || c > rows.rows()) return nullptr;
    length = size_t(rows.cols()) + 1;
    return rows[c];
  }};
}

// A row of a per-constituent list of the quality record.
bound_row list_row(const checked_array_2d<double>& list, int c, const int32_t& keys) {
  // keys is held by reference too, so the length follows the current slot count and not the one at
  // set-up.
  return bound_row{[&list, c, &keys](size_t& length) -> const double* {
    if (c > list.row_count || !list.rows || !list.rows[c]) return nullptr;
    length = size_t(keys);
    return list.rows[c];
  }};
}

// Size and data are both taken from the live vector, so a resize between two reads does no harm to
// the binding.
bound_row flat(const std::vector<double>& v) {
  return bound_row{[&v](size_t& length) -> const double* {
    length = v.size();
    return v.data();
  }};
}

}  // namespace

// A row shorter than the key range is refused as a whole, so callers may index any key once they
// have a pointer. They take null as a value of 0.
const double* bound_row::values(size_t keys) const {
  if (!row) return nullptr;
  size_t length = 0;
  const double* p = row(length);
  return p && length >= keys ? p : nullptr;
}

// Only the start of the word is compared. setup_analyzers builds analyzers for 1 and 2 and skips
// lines of every other kind.
int parse_analyzer_type(const char* word) {
  if (std::strncmp(word, "2DG", 3) == 0) return 0;
  if (std::strncmp(word, "1DS", 3) == 0) return 1;
  if (std::strncmp(word, "2DS", 3) == 0) return 2;
  if (std::strncmp(word, "TVX_OV", 6) == 0) return 3;
  if (std::strncmp(word, "TVX_ST", 6) == 0) return 4;
  if (std::strncmp(word, "TVX_SL", 6) == 0) return 5;
  return -1;
}

// The two-character operators are tested first, since "<=" would otherwise be taken as "<" and
// give 0. A single "=" gives 9.
int parse_logical_operator(const char* word) {
  if (std::strncmp(word, "<=", 2) == 0) return 3;
  if (std::strncmp(word, ">=", 2) == 0) return 4;
  if (std::strncmp(word, "==", 2) == 0) return 2;
  switch (word[0]) {
    case '<': return 0;
    case '>': return 1;
    case '+': return 5;
    case '-': return 6;
    case '*': return 7;
    case '\\': return 8;
    default: return 9;
  }
}

// ---- comparisons ----

void logical_OP::setup(bound_row array, int nlinks, const std::vector<int32_t>* nx, int stride,
                       const double* model_time, const std::string& display_name) {
  // The node counts and the model time are kept as pointers, so each test sees their current
  // values.
  array_ = std::move(array);
  nlinks_ = nlinks;
  nx_ = nx;
  stride_ = stride;
  model_time_ = model_time;
  display_name_ = display_name.substr(0, 100);
  // Links and nodes count from 1, so the range has room for a link 0 that is never visited. With 2
  // links and a stride of 10 there are 30 keys, and link 2, node 3 is key 23.
  flags_.assign(keys(), 0);
}

// Goes through every node even after one has passed, because the report needs a fresh flag for
// each.
template <class compare>
bool logical_OP::test(double threshold, const char* format, compare passes) {
  bool any = false;
  for (int link = 1; link <= nlinks_; ++link)
    for (int node = 1; node <= (*nx_)[size_t(link)]; ++node) {
      const bool pass = passes(node_value(link, node), threshold);
      flags_[key(link, node)] = pass ? 1 : 0;
      any = any || pass;
    }
  char text[128];
  // Keeps the comparison as text for the report heading: a threshold of 0.5 tested with less
  // becomes "< 0.500000".
  std::snprintf(text, sizeof text, format, threshold);
  operation_ = text;
  test_time_ = *model_time_;
  return any;
}

// A NaN value fails all five of these comparisons.
bool logical_OP::less(double t) { return test(t, "< %4.6lf", [](double v, double c) { return v < c; }); }
bool logical_OP::less_equal(double t) { return test(t, "<= %4.6lf", [](double v, double c) { return v <= c; }); }
bool logical_OP::greater(double t) { return test(t, "> %4.6lf", [](double v, double c) { return v > c; }); }
bool logical_OP::greater_equal(double t) {
  return test(t, ">= %4.6lf", [](double v, double c) { return v >= c; });
}
// The comparison is exact, so a computed value that differs from the threshold in its last bit
// does not pass.
bool logical_OP::equal(double t) { return test(t, "== %4.6lf", [](double v, double c) { return v == c; }); }

// Prints what the last test stored. Without the s letter, and without an open file for the f
// letter, it returns before any formatting.
void logical_OP::report(int o, int event, checked_file& file) {
  const report_sink sink{(o & out_console) != 0, (o & out_file) && file.is_open() ? file.stream : nullptr};
  if (!sink.console && !sink.file) return;
  int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
  double seconds = 0.0;
  calendar_from_julian(test_time_, year, month, day, hour, minute, seconds);
  char date[96];
  std::snprintf(date, sizeof date, "%02d-%02d-%4d, %d:%d:%2.0lf", month, day, year, hour, minute, seconds);
  const std::string when = formatted(event_text(event), date);
  if (o & out_counted)
    sink.put(formatted("\n\nResults for logic test of the 2D stream array %s at %s.  Nodes with values %s:\n",
                       display_name_.c_str(), when.c_str(), operation_.c_str()));
  else
    sink.put(formatted("\n\nValues in the 2D stream array %s at %s: \n", display_name_.c_str(), when.c_str()));
  int passed = 0;
  int visited = 0;
  char text[96];
  for (int link = 1; link <= nlinks_; ++link) {
    std::string line;
    if (o & out_per_link) {
      std::snprintf(text, sizeof text, "%4d:", link);
      line += text;
    }
    for (int node = 1; node <= (*nx_)[size_t(link)]; ++node) {
      const bool flag = flags_[key(link, node)] != 0;
      // Counted ahead of the skip below, so the closing line gives all nodes as its total even
      // when only the passing ones are listed.
      ++visited;
      if (flag) ++passed;
      // Each passing node gets a line of its own here, so no line per link is needed; t and v are
      // never set together.
      if (o & out_true_only) {
        if (!flag) continue;
        std::snprintf(text, sizeof text, "Link %3d, Node %3d", link, node);
        line += text;
        if (o & out_values) {
          std::snprintf(text, sizeof text, ":  %14.6lf\n", shown_value(link, node));
          line += text;
        } else {
          line += "\n";
        }
      } else if (o & (out_counted | out_values)) {
        // A passing node with the value 2.5 prints as [T, 2.5000].
        std::snprintf(text, sizeof text, flag ? "[T, %6.4lf]" : "[F, %6.4lf]", shown_value(link, node));
        line += text;
      } else {
        // With neither c nor d, a node is a single letter and a link of three nodes reads like
        // TFT.
        line += flag ? "T" : "F";
      }
    }
    if (o & out_per_link) line += "\n";
    sink.put(line);
  }
  if (o & out_counted) {
    std::snprintf(text, sizeof text, "====> %d out of %d nodes passed the logic test.\n", passed, visited);
    sink.put(text);
  }
}

// Without a usable row every node counts as 0, and the threshold is tested against that.
double st1d_logical_OP::node_value(int link, int node) {
  const double* v = array_.values(keys());
  return v ? v[key(link, node)] : 0.0;
}

// The codes are those of parse_logical_operator, 5 to 8; any other leaves the first value
// unchanged.
void st2d_logical_OP::set_arithmetic(int code, bound_row second) {
  arithmetic_ = code;
  second_ = std::move(second);
}

// Combines the two arrays at one node. When the second has no usable row, the first value is
// tested alone.
double st2d_logical_OP::node_value(int link, int node) {
  const size_t k = key(link, node);
  const double* a = array_.values(keys());
  double v = a ? a[k] : 0.0;
  const double* b = second_.values(keys());
  if (b) {
    switch (arithmetic_) {
      case 5: v += b[k]; break;
      case 6: v -= b[k]; break;
      case 7: v *= b[k]; break;
      case 8: v = b[k] == 0.0 ? 9999.99 : v / b[k]; break;
      default: break;
    }
  }
  if (derived_.size() < keys()) derived_.assign(keys(), 0.0);
  // Kept so that the report shows the very value that was tested, without combining the arrays
  // again.
  derived_[k] = v;
  return v;
}

// Before the first test there are no derived values, and 0 is shown.
double st2d_logical_OP::shown_value(int link, int node) {
  return derived_.size() < keys() ? 0.0 : derived_[key(link, node)];
}

// ---- analyzers ----

bool analyzer::configure(model_state& m, char* line, const char* file, long line_number) {
  std::string text;
  char word[token_buffer_size] = "";
  next_token(line, word);
  if (!create_op(m, word)) return false;
  // Emptied before each read so that a line ending early cannot pass the previous word off as this
  // field. An empty word sets no bits, or gives operator 9.
  word[0] = '\0';
  next_token(line, word);
  trigger_flags_ = letter_bits(word, "tEeSsc");
  word[0] = '\0';
  next_token(line, word);
  operator_code_ = parse_logical_operator(word);
  // A word, "0.5x" or a line that ends first is never a threshold of 0: the run stops naming it.
  const int got_threshold = next_whole_double(line, threshold_, text);
  if (got_threshold == 0) {
    refuse_missing_field("its threshold", line_number, "analyzers file", file);
    return false;
  }
  if (got_threshold < 0) {
    refuse_not_a_number("The threshold", line_number, "analyzers file", file, text);
    return false;
  }
  word[0] = '\0';
  next_token(line, word);
  output_flags_ = output_bits(word);
  // The interval is on the line only when the trigger letters hold t; without it the next word is
  // already the file name.
  if (trigger_flags_ & event_timed) {
    int32_t seconds = 0;
    const int got_seconds = next_whole_int(line, seconds, text);
    if (got_seconds == 0) {
      refuse_missing_field("its interval in seconds (its trigger letters hold t)", line_number, "analyzers file",
                           file);
      return false;
    }
    if (got_seconds < 0) {
      refuse_not_a_number("The interval in seconds", line_number, "analyzers file", file, text, true);
      return false;
    }
    time_ = &m.cur_julian;
    // Model time is in days, so 3600 seconds become 3600 / 86400, about 0.0417.
    interval_ = seconds / 86400.0;
    // The first report is due at once, and last_time_ is set back as if one had been made an
    // interval ago.
    next_time_ = *time_;
    last_time_ = *time_ - interval_;
  }
  if (output_flags_ & out_file) {
    if (!next_token(line, file_name_)) {
      refuse_missing_field("its file name (its output letters hold f)", line_number, "analyzers file", file);
      return false;
    }
    if (file_name_.size() > 1024) file_name_.resize(1024);
    // The result is not used: an analyzer whose file cannot be opened stays in the list.
    open_output();
  }
  return true;
}

bool analyzer::open_output() {
  if (checked_file_open(file_, file_name_.c_str(), "w")) return true;
  // The console copy still prints; only the file is missing.
  std::printf("Error: unable to open analyzer output file %s\n", file_name_.c_str());
  return false;
}

void analyzer::close_output() { checked_file_close_void(file_); }

// Evaluates at most once per call, even if both a timed and an untimed bit match. A timed report
// that is not yet due still lets an untimed bit through.
void analyzer::trigger(int event) {
  const int f = trigger_flags_ & event;
  // The hundredth of a second absorbs rounding in the day count, which could otherwise delay a
  // report by a whole step.
  if ((f & event_timed) && time_ && *time_ >= next_time_ - julian_hundredth_second) {
    last_time_ = *time_;
    // Counted from the actual time and not from the due time. With an interval of 0.5 day, a
    // report due at 10.0 but made at 10.2 puts the next at 10.7.
    next_time_ = *time_ + interval_;
    evaluate(event);
  } else if (f & event_any_untimed) {
    evaluate(event);
  }
}

// The comparisons' own results are not used, so a report is written even when no node passes.
// Operator codes above 4 compare nothing and print nothing.
void analyzer::evaluate(int event) {
  if (!op_) return;
  switch (operator_code_) {
    case 0: op_->less(threshold_); break;
    case 1: op_->greater(threshold_); break;
    case 2: op_->equal(threshold_); break;
    case 3: op_->less_equal(threshold_); break;
    case 4: op_->greater_equal(threshold_); break;
    default: return;
  }
  op_->report(output_flags_, event, file_);
}

bool stanalyzer_2dst::create_op(model_state& m, const char* word) {
  // Made before the array is looked up, because bind_array may give it a second array to combine.
  auto op = std::make_unique<st2d_logical_OP>();
  bound_row array = bind_array(word, m, *op);
  if (!array) return false;
  op->setup(std::move(array), m.nlinks, &m.nx, m.chan_node_extent, &m.cur_julian, word);
  op_ = std::move(op);
  return true;
}

bound_row stanalyzer_2dst::bind_array(const char* word, model_state& m, st2d_logical_OP& op) {
  std::string lower = word;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (lower.compare(0, 5, "depth") == 0) {
    // For a water surface of 102.5 over a bed at 100.0, the value tested is 2.5.
    op.set_arithmetic(6, flat(m.bel));  // water surface above the bed
    return flat(m.yp);
  }
  if (lower.compare(0, 4, "area") == 0) return flat(m.area);
  if (lower.compare(0, 4, "flow") == 0) return flat(m.qp);
  std::printf("Error: unable to find 2DS array [%s]\n", word);
  return {};
}

bool stanalyzer_1dst::create_op(model_state& m, const char* word) {
  bound_row array = bind_array(word, m);
  if (!array) return false;
  auto op = std::make_unique<st1d_logical_OP>();
  op->setup(std::move(array), m.nlinks, &m.nx, m.chan_node_extent, &m.cur_julian, word);
  op_ = std::move(op);
  return true;
}

bound_row stanalyzer_1dst::bind_array(const char* word, model_state& m) {
  // A copy is needed, as the word is changed and then split. "conc_2" becomes "conc 2", which
  // gives the keyword conc and the constituent 2.
  char text[token_buffer_size];
  std::snprintf(text, sizeof text, "%s", word);
  for (char* c = text; *c; ++c)
    if (*c == '_') *c = ' ';
  char keyword[token_buffer_size] = "";
  int32_t c = 0;
  next_token(text, keyword);
  next_int(text, c);
  if (m.num_constituents == 0) {
    std::printf("Error: Setting up 1DS analyzer when no constituents are being modeled.\n");
    return {};
  }
  // c starts at 0, so a word without an index ends up here as well.
  if (c < 1 || c > m.num_constituents) {
    std::printf("Error: 1DS Analyzer for %s with index %d is out of range. Range for index is %d to %d.\n", keyword,
                c, 1, m.num_constituents);
    return {};
  }
  // True when the keyword begins with the name, so a longer word such as "concentration" also
  // selects conc. Case matters here, unlike in the 2DS names.
  auto is = [&](const char* name) { return std::strncmp(keyword, name, std::strlen(name)) == 0; };
  bound_row row;
  if (is("conc")) {
    row = list_row(m.chan_node_conc, c, m.chan_slot_count);
  } else if (is("mass")) {
    row = list_row(m.chan_node_mass, c, m.chan_slot_count);
  } else if (is("pointconc")) {
    const auto& rows = m.pointconc;
    // The captured reference refers to the model's own list and not to the local name, so it stays
    // valid after this function returns.
    row = bound_row{[&rows, c](size_t& length) -> const double* {
      if (size_t(c) >= rows.size()) return nullptr;
      length = rows[size_t(c)].size();
      return rows[size_t(c)].data();
    }};
  } else if (is("qlatconc")) {
    row = matrix_row(m.conc_qlat, c);
  } else if (is("qlatmass")) {
    row = matrix_row(m.chan_qlat_mass, c);
  } else if (is("gwmass")) {
    row = matrix_row(m.chan_gw_mass, c);
  } else if (is("tvxsource")) {
    row = matrix_row(m.chan_tvx_source, c);
  }
  if (!row) std::printf("Error: unable to find 1DS array [%s]\n", keyword);
  return row;
}

// ---- phases ----

void setup_analyzers(model_state& m, const char* file) {
  // Setting up again replaces the earlier analyzers. Without a file, or with one that cannot be
  // opened, the list stays empty.
  m.analyzer_list.clear();
  checked_file in;
  if (!file || !checked_file_open(in, file, "r")) return;
  std::string buffer(size_t(line_buffer_size) + 1, '\0');
  char* line = buffer.data();
  long line_number = 0;
  while (read_line(line, in)) {
    // Counted before comments and blank lines are skipped, so messages give the true line of the
    // file.
    ++line_number;
    if (line[0] == '#') continue;
    char type[token_buffer_size] = "";
    if (!next_token(line, type)) continue;
    std::shared_ptr<analyzer> a;
    const int kind = parse_analyzer_type(type);
    if (kind == 1)
      a = std::make_shared<stanalyzer_1dst>();
    else if (kind == 2)
      a = std::make_shared<stanalyzer_2dst>();
    else
      continue;
    // An analyzer without an array would test nothing: it is dropped after its message.
    if (a->configure(m, line, file, line_number)) m.analyzer_list.push_back(std::move(a));
    // A missing or bad number stops the run and ends the reading here; an unknown array name only
    // loses its own line.
    if (run_must_end()) break;
  }
  checked_file_close(in);
  if (!m.console_quiet_on) std::printf("Set up %d analyzers...\n", int(m.analyzer_list.size()));
}

// The analyzers run in the order of their lines in the file, and each checks the event against its
// own trigger letters.
void run_analyzers(model_state& m, int event) {
  for (const auto& a : m.analyzer_list) a->trigger(event);
}

}  // namespace pluvo
