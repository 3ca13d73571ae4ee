// The project-file reader and the handlers of the cards with forms of their own.
#include "input/project_file.hpp"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/checked_file.hpp"
#include "common/console.hpp"
#include "common/elevation_series.hpp"
#include "common/error_state.hpp"
#include "common/line_reader.hpp"
#include "common/output_places.hpp"
#include "common/process.hpp"
#include "common/replace_params.hpp"
#include "common/run_context.hpp"
#include "common/text_numbers.hpp"
#include "common/time_series.hpp"
#include "input/card_arguments.hpp"
#include "input/card_values.hpp"
#include "input/input_phases.hpp"
#include "input/project_card_table.hpp"
#include "input/project_cards.hpp"
#include "input/xy_input_files.hpp"

namespace pluvo {

// A file a card reads while the project file is read: one that cannot be opened, or no regular
// file (a folder opens but holds no lines, a FIFO blocks the read, a device never ends it), stops
// the run naming the card.
bool card_file_readable(const char* card, const std::string& name) {
  const std::string path = planned_file_path(name, 'r');
  const char* kind = path.empty() ? nullptr : non_regular_kind(path);
  if (!path.empty() && !kind) return true;
  stop_run("Error: Project card %s names the file %.1000s, which %s%s.\n", card, name.empty() ? "(none)" : name.c_str(),
           kind ? "is " : "cannot be opened", kind ? kind : "");
  return false;
}

bool is_folder(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

namespace {

constexpr const char* ignored_keywords[] = {"vok", "metric", "simulation_input"};

// Rows by code; codes without a keyword stay null.
const std::array<const project_card*, highest_card_code + 1>& cards_by_code() {
  static const auto table = [] {
    std::array<const project_card*, highest_card_code + 1> t{};
    for (const project_card& c : project_card_table())
      if (c.form != card_form::ignored && !t[c.code]) t[c.code] = &c;
    return t;
  }();
  return table;
}

}  // namespace

std::string lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

namespace {

// Codes by lower-case keyword: a keyword matches only as a whole token, in any case. Calibration
// reads the project file once per model run, so the lookup is a hash, not a table walk.
const std::unordered_map<std::string, int>& codes_by_keyword() {
  static const auto codes = [] {
    std::unordered_map<std::string, int> m;
    for (const project_card& c : project_card_table()) m.emplace(lowered(c.keyword), c.code);
    return m;
  }();
  return codes;
}

}  // namespace

// The next argument of a card line: a file name or word, quotes removed; "" when absent.
std::string take_token(char* line) {
  char token[token_buffer_size];
  if (!next_token(line, token)) return std::string();
  return token;
}


int take_int(char* line) {
  int value = 0;
  next_int(line, value);
  return value;
}

double take_double(char* line) {
  double value = 0.0;
  next_double(line, value);
  return value;
}

// A token is a number when all of it is a finite one; "inf.asc", "nanaimo.asc" or "1.5x" are map
// names, not numbers (one that names no file stops the run when its map is read).
bool token_number(const std::string& token, double& value) {
  double v = 0.0;
  if (token.empty() || !read_whole_real(token.data(), token.data() + token.size(), v) || !std::isfinite(v))
    return false;
  value = v;
  return true;
}

namespace {

// Every file a card names goes into the run's file plan, whatever the card does with it; a
// number in a file's place is a value.
void note_named_file(const project_card& card, const char* line, option_files_block& o) {
  std::vector<char> copy(line, line + std::strlen(line) + 1);
  const std::string name = take_token(copy.data());
  double value = 0.0;
  // Only a whole token is a number: "0001_w.hyd" (a numbered run's output name) is a file.
  if (name.empty() || (card.io == card_io::input && token_number(name, value))) return;
  o.files_named.push_back({card.keyword, name, card.io == card_io::output});
}

// Stores a card's argument into the field its form names and sets its flag. False stops
// the reading.
bool apply_card(const project_card& card, char* line, card_blocks& b) {
  if (card.io != card_io::none) note_named_file(card, line, b.o);
  if (card.form == card_form::special) return apply_special_card(card.code, line, b);
  if (card.form == card_form::infiltration_method) choose_infiltration_method(card, b);
  if (card.flag.present()) *card.flag.in(b) = 1;
  if (card.name.present()) *card.name.in(b) = take_token(line);
  if (card.integer.present()) *card.integer.in(b) = take_int(line);
  if (card.real.present()) *card.real.in(b) = take_double(line);
  return true;
}

// Every field 0 or empty, then the reader's own defaults.
void set_reader_defaults(card_blocks& b) {
  b.o = option_files_block{};
  b.o.xybdyoutput_is_mask = 0;
  b.r = run_parameters_block{};
  b.r.latitude = 0.0;
  b.r.longitude = 0.0;
  b.p = precip_options_block{};
  b.p.rain_interp = 0;

  option_files_block& o = b.o;
  o.m_river = 1.0;
  o.m_lake = 10.0;
  o.event_min_q = 0.1;
  o.soil_moist_depth = 0.4;
  o.max_courant_number = 0.04;
  o.overtype = overland_method::ade;
  o.richards_weight = 1.0;
  o.richards_dtheta_max = 0.0025;
  o.richards_k_option = 2;
  o.richards_iter_max = 1;
  o.richards_upper_option = 1;
  o.aquifer_delta_z = -999.9;
  o.soil_erosion = 1;
  o.gw_timestep = 1.0;
  o.gw_lsor_con = 0.00001;
  // Each sweep moves the heads by this share of its change: 0 would hold the aquifer still.
  o.gw_relax_coeff = 1.0;
  o.single_unsat_sat = 0.75;
  o.kinetics_timestep_factor = 1.0;
  o.x_freq = -1;
  o.xwin_width = 1000;
  o.xwin_height = 660;
  o.qir_event_num = -1;
  o.calib_comp_data = 2;
  o.calib_obj_func = 2;
  o.chan_ph = 7.2;
  o.cfgi_index = 83.0;
  o.cfgi_k = 0.5;
}

bool is_format_line(const char* line) {
  return std::strcmp(line, "PLUVOPROJECT") == 0 || std::strcmp(line, "FLUMOXPROJECT") == 0;
}

bool is_comment_line(const char* line) {
  while (*line == ' ' || *line == '\t' || *line == ',') ++line;
  return *line == '#';
}

// The first line names the format; the message says what it held instead, and where.
void reject_format(checked_file& file, const char* name, const char* first_line) {
  checked_file_close(file);
  // The mark is invisible when the line is printed: it is named instead.
  if (first_line && std::strncmp(first_line, "\xEF\xBB\xBF", 3) == 0)
    stop_run("File Does not Appear to be a Valid PLUVO/FLUMOX Project file\n"
             "Its first line must be PLUVOPROJECT (or FLUMOXPROJECT), alone and in upper case; %s begins with a "
             "UTF-8 byte-order mark (the bytes EF BB BF), which an editor writes when it saves \"UTF-8 with BOM\". "
             "Save the file as plain UTF-8 or ASCII.\n"
             "PLUVO Terminating....\n",
             name);
  else if (first_line)
    stop_run("File Does not Appear to be a Valid PLUVO/FLUMOX Project file\n"
             "Its first line must be PLUVOPROJECT (or FLUMOXPROJECT), alone and in upper case; the first line of "
             "%s is \"%.60s\".\n"
             "PLUVO Terminating....\n",
             name, first_line);
  else
    stop_run("File Does not Appear to be a Valid PLUVO/FLUMOX Project file\n"
             "Its first line must be PLUVOPROJECT (or FLUMOXPROJECT), alone and in upper case; %s is empty.\n"
             "PLUVO Terminating....\n",
             name);
}

}  // namespace

int classify_project_card(char* line, int silent, std::string* unknown) {
  char token[token_buffer_size];
  if (!next_token(line, token)) return ignored_card_code;
  const std::string word = lowered(token);
  if (word[0] == '#') return ignored_card_code;
  for (const char* k : ignored_keywords)
    if (word == k) return ignored_card_code;
  const auto& codes = codes_by_keyword();
  if (const auto found = codes.find(word); found != codes.end()) return found->second;
  if (silent != 1 && process_index == 0)
    message_out("Warning: unknown card found in the project file: %s\n", word.c_str());
  if (unknown) *unknown = token;
  return ignored_card_code;
}

void read_project_file(const char* name, option_files_block& files, run_parameters_block& run,
                       precip_options_block& precip, int silent) {
  card_blocks b{files, run, precip};
  run.project_open_error = 0;
  checked_file file;
  if (!checked_file_open(file, name, 'r')) {
    std::fprintf(stderr, "Error opening project file named: %s\n", name);
    run.project_open_error = 1;
    return;
  }
  std::vector<char> buffer(line_buffer_size);
  char* line = buffer.data();
  // Lines may end in CR LF, as in every other input: the reader drops the '\r'.
  const bool read = read_line(line, file) != 0;
  if (!read || !is_format_line(line)) {
    reject_format(file, name, read ? line : nullptr);
    return;
  }
  set_reader_defaults(b);

  int line_number = 1;
  // A line whose replacement keys were filled in raises the count of substitutions.
  int32_t substitutions = current_run_context().replace_count;
  // Card lines read before keys were filled in, which may hold a key of REPLACE cards below them.
  struct unfilled_line {
    int number;
    const char* keyword;
    std::string text;
  };
  std::vector<unfilled_line> unfilled;
  while (read_line(line, file)) {
    ++line_number;
    const bool keys_filled = current_run_context().replace_pairs_active;
    const bool replaced = current_run_context().replace_count != substitutions;
    substitutions = current_run_context().replace_count;
    if (std::strlen(line) > static_cast<std::size_t>(project_line_max) && !is_comment_line(line)) {
      stop_run("Error: line %d of the project file %s is longer than %d characters.\n", line_number, name,
               project_line_max);
      break;
    }
    std::string unknown;
    const int code = classify_project_card(line, silent, &unknown);
    if (!unknown.empty()) files.unknown_cards.push_back(unknown);
    if (code == ignored_card_code) continue;
    const project_card* card = cards_by_code()[code];
    if (!card) continue;
    // The value is checked on a copy of the arguments, which the card's storing consumes.
    std::vector<char> arguments(line, line + std::strlen(line) + 1);
    if (!keys_filled && std::strchr(line, '[')) unfilled.push_back({line_number, card->keyword, line});
    if (!apply_card(*card, line, b) || run_must_end()) break;
    if (!card_value_holds(*card, arguments.data(), replaced, line_number, name)) break;
    if (std::string extra = extra_card_values(*card, arguments.data(), line_number); !extra.empty()) {
      if (silent != 1 && process_index == 0) message_out("Warning: %s.\n", extra.c_str());
      files.cards_with_extra_values.push_back(std::move(extra));
    }
    substitutions = current_run_context().replace_count;  // a value file read by the card resets it
  }
  checked_file_close(file);
  if (error_state.error_terminate) return;
  for (const unfilled_line& u : unfilled)
    for (const replace_pair& p : current_run_context().replace_pair_list)
      if (u.text.find(p.key) != std::string::npos) {
        refuse_unfilled_key(u.keyword, u.number, name, p.key);
        return;
      }
}

void find_project_folder(const char* name) {
  checked_file file;
  if (!checked_file_open(file, name, 'r')) {
    std::fprintf(stderr, "Error opening project file named: %s\n", name);
    return;
  }
  std::vector<char> buffer(line_buffer_size);
  char* line = buffer.data();
  while (read_line(line, file)) {
    // The format line is no card: the run's own read checks it.
    if (is_format_line(line)) continue;
    if (classify_project_card(line, 0) != card_code("PROJECT_FOLDER")) continue;
    const std::string dir = take_token(line);
    if (!dir.empty()) set_project_directory(dir, dir.size());
    checked_file_close(file);
    return;
  }
  checked_file_close(file);
  // Both separators mark a folder, so a Unix path finds its project directory too.
  const std::string path = name;
  const std::size_t last = path.find_last_of("/\\");
  if (last != std::string::npos) set_project_directory(path, last + 1);
}

}  // namespace pluvo
