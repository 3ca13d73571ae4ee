// Mutates the example projects as a careless user might and runs the program on each, looking
// for what bad input must never do: crash, trip a sanitizer, hang, change an input file, or
// finish with status 0 having written NaN. Deterministic for a given seed; bounded in time.
// Besides the text of the files, a mutation may put a FIFO, a folder or a device where a card
// names a file, or hold the run's writes to no bytes (a full disk): a run must then stop (status
// 1) rather than wait, read without end, or report success with its results lost. Drawn apart
// (so that the other mutations of a seed stay as they were), a run may also get an output folder
// that cannot take its results (a file, a folder not there, a folder of the system's), which must
// stop it with nothing written in the working folder instead, or a small file-size limit with the
// signal's default action, which must not kill it nor leave a file cut at the limit behind a
// status of 0.
// Beside values, lines and bytes of any file it aims at the channel file's cards, the gauge
// records' magnitudes, the columns of instruction files and, in every file, the shapes of numbers
// and rows that spreadsheets and editors leave (a NUL inside a number, a decimal comma, 2^32 + k, a
// stray byte before the first record, an extra row, a word after a line's values); a mutated
// instruction or control file is read by the toolbox (-slm) with the example's control file, and
// is no input of a plain model run.
//
//   pluvo_fuzz --binary PATH --examples DIR [--seconds S] [--runs N] [--seed N] [--out DIR]
//              [--only NAME,NAME,...]
//
// A run that prints "Error" or "ERROR" and still exits 0 is a finding: an error is either a stop
// or a warning.
// Exit status 0 when nothing was found, 1 when something was (each finding is kept under --out
// with the mutated project, the program's output and a note of the mutation).
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct options {
  std::string binary;
  std::string examples;
  std::string out = "fuzz-findings";
  double seconds = 40.0;
  long runs = -1;  // no limit but the time
  unsigned long long seed = 1;
  int run_timeout = 30;  // seconds one run may take before it counts as a hang
  std::set<std::string> only;  // the projects to mutate; all when empty
};

using file_set = std::map<std::string, std::string>;  // name in the project folder -> bytes

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_all(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

struct example {
  std::string name;
  std::string project;  // the project file's name
  std::string control;  // the toolbox's control file (.pst) beside it, or ""
  file_set files;
  std::set<std::string> inputs;  // the files its project reads (named_files)
};

// Every example folder with one project file; its run is cut short so an execution takes
// a fraction of a second (the cards the mutations change are what matter, not a long run).
void load_examples(const std::string& root, std::vector<example>& list) {
  if (!fs::is_directory(root)) return;
  std::vector<fs::path> folders;  // in name order, so that a seed picks the same projects anywhere
  for (const auto& dir : fs::directory_iterator(root)) folders.push_back(dir.path());
  std::sort(folders.begin(), folders.end());
  for (const fs::path& folder : folders) {
    const fs::directory_entry dir(folder);
    if (!dir.is_directory()) continue;
    example e;
    e.name = dir.path().filename().string();
    for (const auto& f : fs::directory_iterator(dir.path())) {
      if (!f.is_regular_file()) continue;
      const std::string name = f.path().filename().string();
      // Outputs of an earlier demo run in the source tree are not part of the project.
      const std::string ext = f.path().extension().string();
      if (ext == ".sum" || ext == ".hyd" || name == "maskmap" || name == "out_time.out" || name == "evap_out")
        continue;
      e.files[name] = read_all(f.path());
      if (f.path().extension() == ".prj") e.project = name;
      if (f.path().extension() == ".pst") e.control = name;
    }
    if (e.project.empty()) continue;
    std::string& prj = e.files[e.project];
    const size_t at = prj.find("\nTOT_TIME ");
    if (at != std::string::npos) prj.replace(at, prj.find('\n', at + 1) - at, "\nTOT_TIME 10");
    list.push_back(std::move(e));
  }
}

const char* const interesting[] = {
    "0", "-1", "-9999", "-3.4e38", "1e9", "1e308", "nan", "inf", "-inf", "2147483647", "-2147483648",
    "4294967296", "13", "25", "61", "0.5", "1.5", "100", "", "x", "\"\"", "%s%n", "1e-320", "99999999999999999999",
};

// Files that are no regular files, each put where a card names a file.
const char* const devices[] = {"/dev/zero", "/dev/full", "/dev/null", "/dev/urandom"};

// Gauge record values: far beyond any rain, negative, or at the edges of what a double holds.
const char* const rain_values[] = {"1000000", "1e6", "20000", "-5", "1e300", "-0.0", "1e-300", "10000", "99999"};

// Instruction columns: reversed, from 0, open, words, one column, far beyond any line.
const char* const column_pairs[] = {"25:10", "0:5", "5:", ":5", "x:y", "1:1", "1000:1001", "10:9", "-3:4", "3:3.5"};

// Output folders no run can write into: a file of the project, a folder not made, folders of the
// system's that refuse a new file even to root.
const char* const unwritable_folders[] = {"<project file>", "no_such_folder", "/sys", "/proc"};

// Small file-size limits, in blocks of 512 bytes.
const int size_limits[] = {1, 2, 4, 8, 16};

struct mutator {
  std::mt19937_64 rng;
  std::mt19937_64 place_rng;  // the output folder and the size limit, apart from the other draws
  std::string note;
  std::map<std::string, char> specials;  // name in the project folder -> 'p' FIFO, 'd' folder
  bool writes_fail = false;              // every write of the run fails, as on a full disk
  int size_limit = 0;                    // blocks a file may hold, the signal left as it is; 0: none
  std::string output_folder;             // an OUTPUT_FOLDER that cannot take the results, or ""
  bool toolbox_file = false;  // an instruction or control file was mutated: the toolbox reads it
  std::string must_stop;      // a mutation the run must refuse (status 1): what it was, or ""

  size_t pick(size_t n) { return n ? size_t(rng() % n) : 0; }
  const char* value() { return interesting[pick(sizeof interesting / sizeof *interesting)]; }

  static std::vector<std::pair<size_t, size_t>> tokens(const std::string& t) {
    std::vector<std::pair<size_t, size_t>> list;
    for (size_t i = 0; i < t.size();) {
      while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) ++i;
      const size_t start = i;
      while (i < t.size() && !std::isspace(static_cast<unsigned char>(t[i]))) ++i;
      if (i > start) list.push_back({start, i - start});
    }
    return list;
  }
  static std::vector<std::pair<size_t, size_t>> lines(const std::string& t) {
    std::vector<std::pair<size_t, size_t>> list;
    for (size_t i = 0; i < t.size();) {
      const size_t end = t.find('\n', i);
      const size_t stop = end == std::string::npos ? t.size() : end + 1;
      list.push_back({i, stop - i});
      i = stop;
    }
    return list;
  }

  // The names of the files whose text starts with start, or holds a line starting with it.
  static std::vector<std::string> files_holding(const file_set& files, const std::string& start) {
    std::vector<std::string> found;
    for (const auto& [name, text] : files)
      if (text.rfind(start, 0) == 0 || text.find("\n" + start) != std::string::npos) found.push_back(name);
    return found;
  }

  // One of them, picked (its name set); null when there is none.
  std::string* file_holding(file_set& files, const std::string& start, std::string& name) {
    const auto found = files_holding(files, start);
    if (found.empty()) return nullptr;
    name = found[pick(found.size())];
    return &files[name];
  }

  // A card word of the channel input file misspelled (a letter lost), or a structure's card lost.
  bool channel_card(file_set& files) {
    std::string name;
    std::string* text = file_holding(files, "PLUVO_CHAN", name);
    if (!text) return false;
    std::string& t = *text;
    std::vector<std::pair<size_t, size_t>> cards;  // lines that begin with a word
    for (const auto& l : lines(t))
      if (l.second > 1 && std::isalpha(static_cast<unsigned char>(t[l.first]))) cards.push_back(l);
    if (cards.empty()) return false;
    const auto [at, len] = cards[pick(cards.size())];
    const std::string line = t.substr(at, len);
    if (pick(2) == 0) {
      note += name + ": card line deleted: " + line;
      t.erase(at, len);
    } else {
      const size_t word = std::min(line.find_first_of(" \t\r\n"), line.size());
      const size_t lost = pick(word);
      note += name + ": letter " + std::to_string(lost) + " of '" + line.substr(0, word) + "' lost\n";
      t.erase(at + lost, 1);
    }
    return true;
  }

  // A value of a gauge record made a magnitude no rain has, or a value added to or taken from it.
  bool gauge_record(file_set& files) {
    std::vector<std::pair<std::string, std::pair<size_t, size_t>>> records;
    for (const char* word : {"GAGES", "RATES", "ACCUM"})
      for (const std::string& name : files_holding(files, word))
        for (const auto& l : lines(files[name]))
          if (files[name].compare(l.first, 5, word) == 0) records.push_back({name, l});
    if (records.empty()) return false;
    const auto& [name, l] = records[pick(records.size())];
    std::string& t = files[name];
    const auto toks = tokens(t.substr(l.first, l.second));
    if (toks.size() < 7) return false;
    const auto [at, len] = toks[6 + pick(toks.size() - 6)];
    const std::string v = pick(4) == 0 ? t.substr(l.first + at, len) + " " + t.substr(l.first + at, len)
                                       : pick(5) == 0 ? std::string()
                                                      : rain_values[pick(sizeof rain_values / sizeof *rain_values)];
    note += name + ": gauge value '" + t.substr(l.first + at, len) + "' -> '" + v + "'\n";
    t.replace(l.first + at, len, v);
    return true;
  }

  // The columns of a fixed observation ([name]first:last) of an instruction file.
  bool instruction_columns(file_set& files) {
    std::string name;
    std::string* text = file_holding(files, "pif", name);
    if (!text) return false;
    std::string& t = *text;
    std::vector<std::pair<size_t, size_t>> fields;
    for (size_t at = t.find(']'); at != std::string::npos; at = t.find(']', at + 1)) {
      size_t end = at + 1;
      while (end < t.size() && t[end] != ' ' && t[end] != '\n' && t[end] != '\r') ++end;
      fields.push_back({at + 1, end - at - 1});
    }
    if (fields.empty()) return false;
    const auto [at, len] = fields[pick(fields.size())];
    const std::string v = column_pairs[pick(sizeof column_pairs / sizeof *column_pairs)];
    note += name + ": columns '" + t.substr(at, len) + "' -> '" + v + "'\n";
    t.replace(at, len, v);
    toolbox_file = true;
    return true;
  }

  // The blanks of a mapping-table row's fixed columns (id and description, 1 to 86) typed as a
  // tab, as an editor that keeps tabs writes them: every value after it would shift.
  bool tab_in_row(file_set& files) {
    std::string name;
    std::string* text = file_holding(files, "PLUVO_INDEX_MAP_TABLES", name);
    if (!text) return false;
    std::string& t = *text;
    // Rows of the tables every project with a mapping-table file reads (unless a card stands in).
    std::vector<std::pair<size_t, size_t>> runs;  // runs of two or more blanks in columns 2 to 86 of a row
    bool read_table = false;
    for (const auto& [at, len] : lines(t)) {
      if (std::isalpha(static_cast<unsigned char>(t[at])))
        read_table = t.compare(at, 10, "ROUGHNESS ") == 0 || t.compare(at, 10, "RETENTION ") == 0 ||
                     (read_table && t.compare(at, 7, "NUM_IDS") == 0);
      if (!read_table || len < 88 || !std::isdigit(static_cast<unsigned char>(t[at + 5]))) continue;
      for (size_t c = 1; c < 86;) {
        size_t end = c;
        while (end < 86 && t[at + end] == ' ') ++end;
        if (end - c >= 2) runs.push_back({at + c, end - c});
        c = end + 1;
      }
    }
    if (runs.empty()) return false;
    const auto [at, len] = runs[pick(runs.size())];
    note += name + ": " + std::to_string(len) + " blanks at byte " + std::to_string(at) + " typed as a tab\n";
    t.replace(at, len, "\t");
    must_stop = "a tab in a fixed-column row of " + name;
    return true;
  }

  // The number of a project card made a word, a number with a word after it, or a replacement key
  // no REPLACE card fills in: none may be read as a number. One time in two the card is one of the
  // channel file or the grid-stream file the project names instead, which are read whole before
  // the first step (a rain-gauge file is not: a run cut short never reads its later storms).
  bool word_in_number(file_set& files, const std::string& project) {
    std::vector<std::string> others;
    for (const auto& [name, text] : files)
      for (const char* kind : {".chn", ".stm"})
        if (name.size() > 4 && name.compare(name.size() - 4, 4, kind) == 0 &&
            files[project].find(name) != std::string::npos)
          others.push_back(name);
    const std::string name = !others.empty() && pick(2) == 0 ? others[pick(others.size())] : project;
    std::string& t = files[name];
    std::vector<std::pair<size_t, size_t>> numbers;  // the first value of a card line, when a plain number
    for (const auto& [at, len] : lines(t)) {
      const auto words = tokens(t.substr(at, len));
      if (words.size() < 2 || t[at] == '#' || !std::isalpha(static_cast<unsigned char>(t[at]))) continue;
      const std::string v = t.substr(at + words[1].first, words[1].second);
      char* end = nullptr;
      std::strtod(v.c_str(), &end);
      if (!v.empty() && *end == '\0' && (std::isdigit(static_cast<unsigned char>(v[0])) || v[0] == '-' || v[0] == '.'))
        numbers.push_back({at + words[1].first, words[1].second});
    }
    if (numbers.empty() || files[project].find("REPLACE_") != std::string::npos) return false;
    const auto [at, len] = numbers[pick(numbers.size())];
    const std::string old = t.substr(at, len);
    static const char* const words[] = {"x", "depth", "[M]", "1.5x", "2..5", "0x", "1e", "--1"};
    const std::string v = pick(3) == 0 ? old + words[pick(3)] : words[pick(sizeof words / sizeof *words)];
    const size_t line = t.rfind('\n', at) + 1;
    const std::string card = t.substr(line, t.find_first_of(" \t", line) - line);
    note += name + ": " + card + " value '" + old + "' -> '" + v + "'\n";
    t.replace(at, len, v);
    must_stop = "a word in the number of card " + card;
    return true;
  }

  // A number of any file in a shape a spreadsheet, an editor or a GIS tool leaves: a NUL inside it,
  // a decimal comma, a whole number past 32 bits (2^32 + k, which would wrap to k); or a stray
  // byte before the file's first record, a row added after its last one, or a word after the
  // values of a line.
  bool number_shape(file_set& files) {
    std::vector<std::string> names;
    for (const auto& f : files) names.push_back(f.first);
    const std::string name = names[pick(names.size())];
    std::string& t = files[name];
    const size_t shape = pick(6);
    if (shape == 5) {
      const auto ls = lines(t);
      if (ls.empty()) return false;
      const auto [at, len] = ls[pick(ls.size())];
      const size_t end = len > 0 && t[at + len - 1] == '\n' ? at + len - 1 : at + len;
      note += name + ": a word after the values of the line at byte " + std::to_string(at) + "\n";
      t.insert(end, " extra");
      return true;
    }
    if (shape == 3) {
      static const char strays[] = {'\0', '\x1a', 'x', '\xef'};
      const char c = strays[pick(sizeof strays)];
      note += name + ": stray byte " + std::to_string(int(static_cast<unsigned char>(c))) + " before the first record\n";
      t.insert(t.begin(), c);
      return true;
    }
    if (shape == 4) {
      const auto ls = lines(t);
      if (ls.empty()) return false;
      const auto [at, len] = ls.back();
      note += name + ": last row given again as an extra row\n";
      std::string row = t.substr(at, len);
      if (row.empty() || row.back() != '\n') row.insert(row.begin(), '\n');
      t += row;
      return true;
    }
    std::vector<std::pair<size_t, size_t>> numbers;  // tokens of digits, with a point for a comma
    for (const auto& [at, len] : tokens(t)) {
      bool digits = len > 0, point = false;
      for (size_t i = at; i < at + len; ++i) {
        const char c = t[i];
        if (c == '.') point = true;
        else if (!std::isdigit(static_cast<unsigned char>(c)) && !(i == at && c == '-')) digits = false;
      }
      if (digits && (shape != 1 || point)) numbers.push_back({at, len});
    }
    if (numbers.empty()) return false;
    const auto [at, len] = numbers[pick(numbers.size())];
    const std::string old = t.substr(at, len);
    std::string v = old;
    if (shape == 0) v.insert(1 + pick(std::max<size_t>(1, len - 1)), 1, '\0');
    if (shape == 1) v[v.find('.')] = ',';
    if (shape == 2) v = std::to_string(4294967296ULL + (old[0] == '-' ? 0 : std::strtoull(old.c_str(), nullptr, 10) % 1000));
    note += name + ": number '" + old + "' -> " + (shape == 0 ? "a NUL inside it" : "'" + v + "'") + "\n";
    t.replace(at, len, v);
    return true;
  }

  // One mutation of one file; the project file is chosen more often, as users edit it most.
  void mutate(file_set& files, const std::string& project) {
    // The shapes of numbers and rows that spreadsheets and editors leave, in one run of five.
    if (pick(5) == 0 && number_shape(files)) return;
    // The channel file's cards, the gauge records and the instruction columns, in one run of four.
    if (pick(4) == 0) {
      const size_t kind = pick(3);
      if ((kind == 0 && channel_card(files)) || (kind == 1 && gauge_record(files)) ||
          (kind == 2 && instruction_columns(files)))
        return;
    }
    std::vector<std::string> names;
    for (const auto& f : files) names.push_back(f.first);
    const std::string name = pick(3) == 0 ? names[pick(names.size())] : project;
    if (files[name].rfind("pif", 0) == 0 || files[name].rfind("pcf", 0) == 0) toolbox_file = true;
    std::string& t = files[name];
    const auto toks = tokens(t);
    const auto ls = lines(t);
    switch (pick(10)) {
      case 0:
      case 1: {  // a number or word becomes an awkward value
        if (toks.empty()) break;
        const auto [at, len] = toks[pick(toks.size())];
        const std::string v = value();
        note += name + ": token '" + t.substr(at, len) + "' -> '" + v + "'\n";
        t.replace(at, len, v);
        break;
      }
      case 2: {  // a card names another file of the project (an output over an input, or two outputs)
        if (name != project || ls.size() < 2) break;
        const auto [at, len] = ls[1 + pick(ls.size() - 1)];
        const std::string line = t.substr(at, len);
        const size_t blank = line.find(' ');
        if (blank == std::string::npos) break;
        const std::string other = names[pick(names.size())];
        note += name + ": '" + line.substr(0, line.size() - 1) + "' names " + other + "\n";
        t.replace(at, len, line.substr(0, blank + 1) + other + "\n");
        break;
      }
      case 3: {  // a line lost
        if (ls.empty()) break;
        const auto [at, len] = ls[pick(ls.size())];
        note += name + ": line deleted: " + t.substr(at, std::min<size_t>(len, 80)) + "\n";
        t.erase(at, len);
        break;
      }
      case 4: {  // a line twice
        if (ls.empty()) break;
        const auto [at, len] = ls[pick(ls.size())];
        note += name + ": line doubled at " + std::to_string(at) + "\n";
        t.insert(at, t.substr(at, len));
        break;
      }
      case 5: {  // the file cut short
        const size_t at = pick(t.size() + 1);
        note += name + ": cut at byte " + std::to_string(at) + " of " + std::to_string(t.size()) + "\n";
        t.resize(at);
        break;
      }
      case 6: {  // stray bytes
        const int n = 1 + int(pick(4));
        for (int i = 0; i < n && !t.empty(); ++i) t[pick(t.size())] = char(pick(256));
        note += name + ": " + std::to_string(n) + " bytes changed\n";
        break;
      }
      case 7: {  // a value lost from a row
        if (toks.empty()) break;
        const auto [at, len] = toks[toks.size() - 1 - pick(std::min<size_t>(toks.size(), 20))];
        note += name + ": token '" + t.substr(at, len) + "' deleted\n";
        t.erase(at, len);
        break;
      }
      case 9: {  // a file of the plan is no file: a FIFO or a folder in its place, or a device named
        if (name != project || ls.size() < 2) break;
        const auto [at, len] = ls[1 + pick(ls.size() - 1)];
        const auto words = tokens(t.substr(at, len));
        if (words.size() < 2) break;
        std::string word = t.substr(at + words[1].first, words[1].second);
        word.erase(std::remove(word.begin(), word.end(), '"'), word.end());
        if (word.empty() || word.find('/') != std::string::npos || word == project) break;
        const size_t kind = pick(3);
        if (kind == 2) {
          const std::string device = devices[pick(sizeof devices / sizeof *devices)];
          note += name + ": '" + word + "' -> " + device + "\n";
          t.replace(at + words[1].first, words[1].second, device);
        } else {
          note += name + ": " + word + (kind == 0 ? " made a FIFO\n" : " made a folder\n");
          specials[word] = kind == 0 ? 'p' : 'd';
        }
        break;
      }
      default: {  // a line far longer than any buffer
        const size_t at = ls.empty() ? 0 : ls[pick(ls.size())].first;
        note += name + ": a 30000-character line inserted at byte " + std::to_string(at) + "\n";
        t.insert(at, std::string(30000, pick(2) ? ' ' : '7') + "\n");
        break;
      }
    }
  }
};

struct outcome {
  int status = 0;
  bool signalled = false;
  std::string output;
};

// The project's run, or the toolbox's with its control file (mode "-slm").
outcome run_program(const options& o, const fs::path& dir, const std::string& project, bool writes_fail,
                    int size_limit, const char* mode = "") {
  // A file-size limit of nothing, with the signal it sends ignored: every write to a file fails as
  // on a full disk. A small limit keeps the signal's default action (this program sets it so at its
  // start), which would kill a run that did not ignore it. The output comes back through a pipe,
  // which the limit does not touch.
  const std::string limit = writes_fail     ? "ulimit -f 0; trap '' XFSZ; "
                            : size_limit > 0 ? "ulimit -f " + std::to_string(size_limit) + "; "
                                             : std::string();
  const std::string command = "cd '" + dir.string() + "' && " + limit + "exec timeout -s KILL " +
                              std::to_string(o.run_timeout) + " '" + o.binary + "' " + mode + " '" + project +
                              "' 2>&1 < /dev/null";
  outcome r;
  std::FILE* p = popen(command.c_str(), "r");
  if (!p) {
    r.signalled = true;
    return r;
  }
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) r.output.append(buffer, n);
  const int raw = pclose(p);
  r.signalled = !WIFEXITED(raw);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  write_all(dir / "run.log", r.output);
  return r;
}

// The files of an example its project reads: the project file and every file that one of its
// files names. A file that merely lies in the folder (the demo's link and node maps) is no input;
// a run may write over it.
std::set<std::string> named_files(const std::string& project, const file_set& files) {
  std::set<std::string> named{project};
  for (const auto& [name, text] : files)
    for (const auto& [at, len] : mutator::tokens(text)) {
      std::string word = text.substr(at, len);
      word.erase(std::remove(word.begin(), word.end(), '"'), word.end());
      if (files.count(word)) named.insert(word);
    }
  return named;
}

// The inputs of a mutated project: files its original reads and the mutated one still names. A
// file whose card was mutated away is no longer read, and a run may write over it.
std::set<std::string> still_named(const example& e, const file_set& mutated) {
  std::set<std::string> inputs;
  for (const std::string& name : named_files(e.project, mutated))
    if (e.inputs.count(name)) inputs.insert(name);
  return inputs;
}

// The first line of the console that says Error or ERROR, or "". A warning that names an error
// (a high balance error) is a warning, which the summary lists.
std::string error_line(const std::string& output) {
  size_t begin = 0;
  while (begin < output.size()) {
    size_t end = output.find('\n', begin);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(begin, end - begin);
    const bool warning = line.rfind("WARNING", 0) == 0 || line.rfind("Warning", 0) == 0;
    if (!warning && (line.find("Error") != std::string::npos || line.find("ERROR") != std::string::npos))
      return line.substr(0, 160);
    begin = end + 1;
  }
  return "";
}

// An output's text without the lines that quote the project back (an unknown card, or a card
// given more values than it takes, is named as written, so a mutated "-inf" there is the user's
// word, not a number the run made).
std::string made_text(const std::string& text) {
  std::string kept;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    if (text.compare(begin, 13, "-Unknown card") != 0 && text.compare(begin, 13, "-Project card") != 0)
      kept.append(text, begin, end - begin).push_back('\n');
    begin = end + 1;
  }
  return kept;
}

// What the run did wrong, or "" when it behaved. files are the mutated project's, inputs the names
// among them that the original project reads.
std::string judge(const outcome& r, const file_set& files, const std::set<std::string>& inputs,
                  const fs::path& dir, bool writes_fail, const mutator& mu, const std::set<std::string>& before) {
  if (r.status == 137 || r.status == 124) return "hang";
  if (r.signalled || (r.status != 0 && r.status != 1)) return "crash (status " + std::to_string(r.status) + ")";
  for (const char* mark : {"AddressSanitizer", "LeakSanitizer", "runtime error:", "UndefinedBehaviorSanitizer"})
    if (r.output.find(mark) != std::string::npos) return std::string("sanitizer: ") + mark;
  for (const auto& [name, text] : files)
    if (inputs.count(name) && (!fs::exists(dir / name) || read_all(dir / name) != text))
      return "input changed: " + name;
  if (!mu.output_folder.empty()) {
    if (r.status == 0) return "status 0 with the output folder " + mu.output_folder;
    for (const auto& f : fs::recursive_directory_iterator(dir))
      if (!before.count(f.path().lexically_relative(dir).string()))
        return "a file written beside an output folder that could not take it: " +
               f.path().lexically_relative(dir).string();
  }
  if (r.status == 0 && mu.size_limit > 0)
    for (const auto& f : fs::recursive_directory_iterator(dir)) {
      std::error_code ec;
      if (f.is_regular_file(ec) && !files.count(f.path().filename().string()) &&
          f.file_size(ec) == std::uintmax_t(mu.size_limit) * 512u)
        return "status 0 with " + f.path().filename().string() + " cut at the file-size limit";
    }
  if (r.status == 0) {
    if (writes_fail) return "status 0 with every write failed";
    if (!mu.must_stop.empty()) return "status 0 with " + mu.must_stop;
    if (const std::string line = error_line(r.output); !line.empty()) return "status 0 after an error: " + line;
    for (const auto& f : fs::directory_iterator(dir)) {
      const std::string name = f.path().filename().string();
      // A FIFO or folder of the mutation is not read: a FIFO would block.
      if (files.count(name) || name == "run.log" || !f.is_regular_file()) continue;
      const std::string text = made_text(read_all(f.path()));
      for (const auto& [at, len] : mutator::tokens(text)) {
        std::string word = text.substr(at, len);
        for (char& c : word) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (word == "nan" || word == "-nan" || word == "inf" || word == "-inf")
          return "status 0 with " + word + " in " + name;
      }
    }
  }
  return "";
}

bool parse(int argc, char** argv, options& o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i], v = argv[i + 1];
    if (k == "--binary") o.binary = v;
    else if (k == "--examples") o.examples = v;
    else if (k == "--out") o.out = v;
    else if (k == "--seconds") o.seconds = std::atof(v.c_str());
    else if (k == "--runs") o.runs = std::atol(v.c_str());
    else if (k == "--seed") o.seed = std::strtoull(v.c_str(), nullptr, 10);
    else if (k == "--run-timeout") o.run_timeout = std::atoi(v.c_str());
    else if (k == "--only")
      for (size_t at = 0; at <= v.size();) {
        const size_t comma = std::min(v.find(',', at), v.size());
        if (comma > at) o.only.insert(v.substr(at, comma - at));
        at = comma + 1;
      }
    else return false;
  }
  return !o.binary.empty() && !o.examples.empty();
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // findings show as they are found, also in a log
  options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: pluvo_fuzz --binary PATH --examples DIR [--seconds S] [--runs N] [--seed N] [--out DIR] "
                 "[--run-timeout S] [--only NAME,NAME]\n");
    return 2;
  }
  o.binary = fs::absolute(o.binary).string();
  std::vector<example> examples;
  load_examples(o.examples, examples);
  if (examples.empty()) {
    std::fprintf(stderr, "no example projects under %s\n", o.examples.c_str());
    return 2;
  }
  load_examples(PLUVO_FUZZ_PROJECTS, examples);
  if (!o.only.empty())
    std::erase_if(examples, [&](const example& e) { return o.only.count(e.name) == 0; });
  if (examples.empty()) {
    std::fprintf(stderr, "no example project is named by --only\n");
    return 2;
  }
  for (example& e : examples) e.inputs = named_files(e.project, e.files);
  const fs::path work = fs::absolute(fs::temp_directory_path()) / ("pluvo_fuzz_" + std::to_string(getpid()));
  fs::create_directories(o.out);
  // The runs get the file-size signal's default action, whatever this program was given.
  std::signal(SIGXFSZ, SIG_DFL);
  mutator mu;
  mu.rng.seed(o.seed);
  mu.place_rng.seed(o.seed ^ 0x5eedf01d3ULL);
  const auto start = std::chrono::steady_clock::now();
  long executions = 0, findings = 0, refused = 0;
  std::map<std::string, long> kinds;
  while (o.runs < 0 || executions < o.runs) {
    if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > o.seconds) break;
    const example& e = examples[mu.pick(examples.size())];
    file_set files = e.files;
    mu.note = "example " + e.name + "\n";
    mu.specials.clear();
    mu.writes_fail = mu.pick(10) == 0;
    if (mu.writes_fail) mu.note += "every write fails (file-size limit 0)\n";
    mu.toolbox_file = false;
    mu.must_stop.clear();
    // A mutation the run must refuse is the run's only one, so that no other takes its line away:
    // a tab in a fixed-column row or a word in a card's number, in one run of eight.
    const bool refusal = mu.pick(8) == 0 && (mu.pick(2) == 0 ? mu.tab_in_row(files) : mu.word_in_number(files, e.project));
    const int count = refusal ? 0 : 1 + int(mu.pick(3));
    for (int i = 0; i < count; ++i) mu.mutate(files, e.project);
    fs::remove_all(work);
    fs::create_directories(work);
    fs::create_directories(work / "out");  // the map folder the demo names
    for (const auto& [name, kind] : mu.specials) files.erase(name);
    for (const auto& [name, text] : files) write_all(work / name, text);
    for (const auto& [name, kind] : mu.specials) {
      fs::remove_all(work / name);
      if (kind == 'd') fs::create_directories(work / name / "inside");
      else if (mkfifo((work / name).c_str(), 0600) != 0) continue;
    }
    // A mutated instruction or control file is read by the toolbox, which runs the project itself
    // and writes the pair and value files its project reads.
    const bool toolbox = mu.toolbox_file && !e.control.empty();
    // An output folder that cannot take the results, named first in the project file; the toolbox
    // writes files of its own in the working folder, and keeps its own draws.
    mu.size_limit = 0;
    mu.output_folder.clear();
    const size_t place = mu.place_rng() % 10;
    if (!mu.writes_fail && place == 0)
      mu.size_limit = size_limits[mu.place_rng() % (sizeof size_limits / sizeof *size_limits)];
    if (!toolbox && place == 1) {
      std::string folder = unwritable_folders[mu.place_rng() % (sizeof unwritable_folders / sizeof *unwritable_folders)];
      if (folder == "<project file>") folder = e.project;
      std::string& prj = files.at(e.project);
      const size_t line = prj.find('\n');
      if (fs::is_regular_file(work / e.project) && line != std::string::npos &&
          (folder[0] != '/' || fs::is_directory(folder))) {
        mu.output_folder = folder;
        prj.insert(line + 1, "OUTPUT_FOLDER " + folder + "\n");
        write_all(work / e.project, prj);
        mu.note += "OUTPUT_FOLDER " + folder + " put first\n";
      }
    }
    if (mu.size_limit > 0) mu.note += "file-size limit " + std::to_string(mu.size_limit) + " blocks, signal default\n";
    std::set<std::string> before;
    for (const auto& f : fs::recursive_directory_iterator(work)) before.insert(f.path().lexically_relative(work).string());
    before.insert("run.log");
    const outcome r = toolbox ? run_program(o, work, e.control, mu.writes_fail, mu.size_limit, "-slm")
                              : run_program(o, work, e.project, mu.writes_fail, mu.size_limit);
    ++executions;
    if (r.status == 1) ++refused;
    std::set<std::string> inputs = still_named(e, files);
    if (toolbox)
      for (const char* written : {"pluvo.in", "values.in"}) inputs.erase(written);
    else
      // The toolbox's instruction and control files are no inputs of a plain model run: its
      // control file names them, its project does not.
      for (const auto& [name, text] : files)
        if (text.rfind("pif", 0) == 0 || text.rfind("pcf", 0) == 0) inputs.erase(name);
    const std::string verdict = judge(r, files, inputs, work, mu.writes_fail, mu, before);
    if (verdict.empty()) continue;
    ++findings;
    ++kinds[verdict.substr(0, verdict.find(':'))];
    const fs::path keep = fs::path(o.out) / ("finding_" + std::to_string(findings));
    fs::remove_all(keep);
    fs::create_directories(keep);
    for (const auto& f : fs::directory_iterator(work))
      if (f.is_regular_file()) fs::copy(f.path(), keep / f.path().filename());
    write_all(keep / "MUTATION.txt", mu.note + "verdict: " + verdict + "\n");
    std::printf("finding %ld: %s\n%s\n", findings, verdict.c_str(), mu.note.c_str());
  }
  fs::remove_all(work);
  std::printf("pluvo_fuzz: seed %llu, %ld executions in %.0f s, %ld stopped on a reported error, %ld findings\n",
              o.seed, executions, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
              refused, findings);
  for (const auto& [kind, n] : kinds) std::printf("  %ld x %s\n", n, kind.c_str());
  return findings == 0 ? 0 : 1;
}
