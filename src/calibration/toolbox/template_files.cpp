// Template and instruction files. Both are read whole into memory and scanned there, so no scan
// can run past the end of a file: every scan that meets an end reports it and stops the mode.
#include "calibration/toolbox/template_files.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "calibration/file_clash.hpp"
#include "common/text_numbers.hpp"

namespace pluvo::toolbox {

namespace {

// Checks template and instruction files before the first model run and later uses the instructions
// to pull observations out of model output. Files are opened once and their handles kept; slurp
// rereads them from the start when needed. For templates, the marker positions and the parameter
// of each field are stored in the control record. For instructions, one interpreter,
// instruction_run, serves two passes: a counting pass without output proves that each observation
// is read exactly once, and a reading pass stores the numbers. Messages are printed where a fault
// is found, and a nonzero status travels up.
constexpr std::size_t line_room = 14999;

// The rewind makes a handle reusable, because an earlier call leaves it at the end of the file.
// Appending by byte count keeps NUL bytes, which instruction_run looks for.
std::string slurp(std::FILE* f) {
  std::string text;
  std::rewind(f);
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  return text;
}

std::string case_changed(const std::string& s, int (*change)(int)) {
  std::string out = s;
  // The cast to unsigned char is required: a negative char passed to tolower or toupper is
  // undefined behaviour.
  for (char& ch : out) ch = static_cast<char>(change(static_cast<unsigned char>(ch)));
  return out;
}

// The first entry whose name equals the text as written, in lower case or in upper case.
template <class Table>
int find_name(const Table& table, int count, const std::string& name) {
  // The table's own names are not folded. An entry "Kx" is found by the text "Kx" but not by "KX",
  // whose variants are "kx" and "KX".
  const std::string lower = case_changed(name, std::tolower);
  const std::string upper = case_changed(name, std::toupper);
  for (int k = 1; k <= count; ++k) {
    const std::string& n = table[size_t(k)].name;
    if (n == name || n == lower || n == upper) return k;
  }
  return 0;
}

// First line of a file, without its line end, cut at the reader's room.
std::string first_line(const std::string& text, std::size_t& after) {
  const std::size_t end = text.find('\n');
  after = end == std::string::npos ? text.size() : end + 1;
  // The cut shortens just the returned line; the position handed back in after still lies past the
  // real line end.
  std::string line = text.substr(0, std::min(end == std::string::npos ? text.size() : end, line_room));
  return line;
}

int too_many(const char* kind_line_1, const char* kind_line_2) {
  std::printf("\n");
  std::printf("%s", kind_line_1);
  std::printf("%s", kind_line_2);
  std::printf("\n");
  return 1;
}

// File k goes to slot k - 1, and the count must already be within the size of the handle array.
// When one file fails, those opened before it stay in their slots for close_all.
int open_all(int count, toolbox_file_handles& handles, const char* mode, const char* kind,
             const auto& name_of) {
  handles.fill(nullptr);
  for (int k = 1; k <= count; ++k) {
    const std::string& name = name_of(k);
    handles[size_t(k - 1)] = open_toolbox_file(name, mode);
    if (!handles[size_t(k - 1)]) {
      std::printf("Error: cannot open the %s file %s\n", kind, name.c_str());
      return 1;
    }
  }
  return 0;
}

int close_all(int count, toolbox_file_handles& handles) {
  // The second bound matters when a count above the limit was refused: closing still runs with
  // that count and must stay inside the array. Slots are set to null, so closing twice does no
  // harm.
  for (int k = 1; k <= count && k <= max_toolbox_files; ++k) {
    if (handles[size_t(k - 1)]) std::fclose(handles[size_t(k - 1)]);
    handles[size_t(k - 1)] = nullptr;
  }
  return 0;
}

// Decides where a number ends, not whether it is one: "1.5.2" passes character by character and is
// refused later as a whole.
bool is_number_char(char ch) {
  return std::isdigit(static_cast<unsigned char>(ch)) || ch == '.' || ch == '-' || ch == '+' ||
         ch == 'E' || ch == 'e';
}

// One interpretation: the instruction text against the model output text. Given a count per
// observation and no output, it only walks the instructions and counts the observations they read.
class instruction_run {
 public:
  // The texts and names are held by reference and must live until run returns. The slot has no
  // effect when reads is given.
  instruction_run(toolbox_control& c, const std::string& ins, const std::string& ins_name,
                  const std::string& out, const std::string& out_name, int slot,
                  std::vector<int>* reads = nullptr)
      : c_(c), ins_(ins), ins_name_(ins_name), out_(out), out_name_(out_name), slot_(slot), reads_(reads) {}

  // Moves two cursors, ip_ through the instructions and op_ through the output, and stops at the
  // first instruction that fails. Observations stored before that point keep their new values.
  int run() {
    std::size_t after = 0;
    const std::string head = first_line(ins_, after);
    // Five characters are the least that reach the marker at index 4, as in "pif @".
    if (head.size() < 5 || !(head.compare(0, 3, "pif") == 0 || head.compare(0, 3, "jif") == 0)) {
      std::printf("Error: %s is not a valid instruction file: its first line begins with neither "
                  "pif nor jif\n",
                  ins_name_.c_str());
      return 1;
    }
    // A NUL would end a count or a column as C text does, and the columns read be others.
    const std::size_t nul = ins_.find('\0');
    if (nul != std::string::npos) {
      const std::size_t line_start = ins_.rfind('\n', nul == 0 ? 0 : nul - 1);
      // Columns count from 1: with the line end before it at offset 9, a NUL at offset 12 is
      // reported in column 3.
      const std::size_t column = line_start == std::string::npos || nul == 0 ? nul + 1 : nul - line_start;
      std::printf("Error: %s: line %ld holds a NUL byte at column %zu; an instruction file is text, and a NUL is no "
                  "part of an instruction\n",
                  ins_name_.c_str(), 1 + long(std::count(ins_.begin(), ins_.begin() + long(nul), '\n')), column);
      return 1;
    }
    marker_ = head[4];
    // The header's own line end is skipped and not acted on, so the first instruction line starts
    // at the first output line.
    ip_ = after;
    while (ip_ < ins_.size()) {
      const char ch = ins_[ip_++];
      if (act(ch) != 0) return 1;
    }
    return 0;
  }

 private:
  // The order of the tests matters: a line end moves the output on by one line, and the marker is
  // tested before the letters, so a letter chosen as marker starts a search.
  int act(char ch) {
    if (ch == '\n') {
      next_output_line();
      return 0;
    }
    if (ch == marker_) return search();
    switch (ch) {
      case 'l': return lines();
      // A w has no operand to check, so the counting pass, which has no output to move through,
      // can skip it.
      case 'w': return reads_ ? 0 : word();
      case 't': return tab();
      case '[': return fixed();
      case '(':
        std::printf("Semi-fixed observations are currently not supported with the calibration "
                    "toolbox.\n");
        std::printf("Modify the instruction file(s) accordingly and rerun the toolbox.\n");
        end_process(1);
      case '!': return non_fixed();
      default: return 0;  // '&', blanks, carriage returns and other letters
    }
  }

  int ended(const char* what) {
    std::printf("Error: %s: %s\n", ins_name_.c_str(), what);
    return 1;
  }
  int output_ended(const char* what) {
    std::printf("Error: %s: %s before the end of %s\n", ins_name_.c_str(), what, out_name_.c_str());
    return 1;
  }

  // Instruction characters up to `stop`, which is consumed; false at the end of the file.
  bool until(char stop, std::string& text) {
    // The search starts at ip_, and on failure ip_ is left where it was.
    const std::size_t end = ins_.find(stop, ip_);
    if (end == std::string::npos) return false;
    text.assign(ins_, ip_, end - ip_);
    ip_ = end + 1;
    return true;
  }

  // A count after l or t: up to a blank or a tab (consumed) or a line end (left to act); its text
  // in text.
  long count(std::string* text = nullptr) {
    const std::size_t start = ip_;
    const auto blank = [this] { return ins_[ip_] == ' ' || ins_[ip_] == '\t'; };
    while (ip_ < ins_.size() && !blank() && ins_[ip_] != '\n' && ins_[ip_] != '\r') ++ip_;
    const std::string written = ins_.substr(start, ip_ - start);
    // Read whole: "1<NUL>5" or "2x" is no count, never 1 or 2.
    long long n = 0;
    // The cap keeps the result inside a 32-bit long. Text that is no number and counts above the
    // cap both become -1, which lines and tab refuse.
    if (!read_whole_int64(written.data(), written.data() + written.size(), n) || n > 1000000000) n = -1;
    // A line end must not be consumed here, since act uses it to move the output to its next line.
    if (ip_ < ins_.size() && blank()) ++ip_;
    if (text) *text = written;
    return long(n);
  }

  // On the last line the cursor stops at the text's size, which the callers take as the sign that
  // no output is left.
  void next_output_line() {
    const std::size_t end = out_.find('\n', op_);
    op_ = end == std::string::npos ? out_.size() : end + 1;
  }

  // Looks from the cursor to the end of its line, then through each following line, and leaves the
  // cursor just behind the match. With the cursor at 0 in "Flow: 12", the text "Flow:" puts it at
  // 5.
  int search() {
    std::string text;
    if (!until(marker_, text)) return ended("a search text has no closing marker");
    // The counting pass has already checked the closing marker and stepped over the text; there is
    // no output to search.
    if (reads_) return 0;
    while (op_ < out_.size()) {
      const std::size_t end = out_.find('\n', op_);
      const std::size_t stop = end == std::string::npos ? out_.size() : end;
      const std::size_t at = out_.substr(op_, stop - op_).find(text);
      if (at != std::string::npos) {
        op_ += at + text.size();
        return 0;
      }
      op_ = end == std::string::npos ? out_.size() : end + 1;
    }
    std::printf("Error: %s: the text %s was not found in %s\n", ins_name_.c_str(), text.c_str(),
                out_name_.c_str());
    return 1;
  }

  int lines() {
    std::string text;
    const long n = count(&text);
    // l0 or l-1 would read as l1, and the observations from a line the file does not mean.
    if (n < 1) {
      std::printf("Error: %s: the line advance l%s is not a whole number from 1 (l1 reads on in the current line, "
                  "l2 from the next)\n",
                  ins_name_.c_str(), text.c_str());
      return 1;
    }
    if (reads_) return 0;
    // The loop runs one line too far and then steps back, which also proves that the wanted line
    // exists. With lines starting at 0, 10 and 25 and the cursor at 0, l3 ends at 25, while l1
    // leaves the cursor at 0.
    std::size_t last_start = op_;
    for (long i = 0; i < n; ++i) {
      if (op_ >= out_.size()) return output_ended("an l instruction ran out of lines");
      last_start = op_;
      next_output_line();
    }
    op_ = last_start;
    return 0;
  }

  // Leaves the current word, then its blanks, and stops on the next word: in "ab  cd" the cursor
  // goes from 0 to 4. Tabs do not count as blanks here.
  int word() {
    while (op_ < out_.size() && out_[op_] != ' ') ++op_;
    if (op_ >= out_.size()) return output_ended("a w instruction found no blank");
    while (op_ < out_.size() && out_[op_] == ' ') ++op_;
    return 0;
  }

  int tab() {
    std::string text;
    const long n = count(&text);
    if (n < 0) {
      std::printf("Error: %s: the tab t%s is not a whole number from 0\n", ins_name_.c_str(), text.c_str());
      return 1;
    }
    // The move is relative to the cursor and is held at the end of the output.
    op_ = std::min(out_.size(), op_ + static_cast<std::size_t>(n));
    return 0;
  }

  // Returns the observation's index from 1, or 0 after printing the message, so callers just
  // return 1.
  int observation(const std::string& name) {
    const int k = find_name(c_.observations, c_.nobs, name);
    if (k == 0)
      std::printf("Error: %s names %s, which is not an observation of the control file\n",
                  ins_name_.c_str(), name.c_str());
    return k;
  }

  // A column of a fixed observation: a whole number from 1 (-1 when it is none).
  static long column(const std::string& text) {
    long long v = 0;
    return read_whole_int64(text.data(), text.data() + text.size(), v) && v >= 1 && v <= 1000000 ? long(v) : -1;
  }

  // Handles an instruction such as [h1]5:10. Columns count from the cursor, so with op_ at 100 the
  // window covers offsets 103 to 109: one character before column 5, up to and including column
  // 10.
  int fixed() {
    std::string name, first;
    if (!until(']', name)) return ended("a fixed observation has no closing ']'");
    if (!until(':', first)) return ended("a fixed observation has no ':'");
    const std::size_t last_at = ip_;
    while (ip_ < ins_.size() && is_number_char(ins_[ip_])) ++ip_;
    const std::string last(ins_, last_at, ip_ - last_at);
    if (ip_ < ins_.size()) ++ip_;  // the character that ends the last column goes with it
    const int k = observation(name);
    if (k == 0) return 1;
    // Columns the wrong way round, or no column at all, read whatever stands near the first.
    const long f = column(first), l = column(last);
    // One test covers all faults, because column gives -1 for bad text: a bad first column is
    // negative, and a bad last one lies before the first.
    if (f < 0 || l < f) {
      std::printf("Error: %s: observation %s is read from the columns %s:%s; the columns must be whole numbers from "
                  "1, the last at or after the first\n",
                  ins_name_.c_str(), name.c_str(), first.c_str(), last.c_str());
      return 1;
    }
    // The counting pass ends here, after the name and columns were checked and before the output
    // is touched.
    if (reads_) return ++(*reads_)[size_t(k)], 0;
    // The number is read from the columns alone (from one before the first, as the cursor
    // stands), and within the output's line: columns past its end are not taken from the next.
    const std::size_t base = op_;
    // When the last line has no line end, find gives npos and min turns it into the text's size.
    const std::size_t line_end = std::min(out_.find('\n', base), out_.size());
    if (f > 1) op_ = std::min(out_.size(), op_ + static_cast<std::size_t>(f - 1));
    if (f != 1 && op_ > 0) --op_;
    if (op_ >= line_end) return past_line_end(name, f, l, base, line_end);
    const std::size_t window_end = std::min(line_end, std::max(op_, base + static_cast<std::size_t>(l)));
    // The first blank-separated token the columns hold, read whole: "12x" is no 12.
    const std::string window(out_, op_, window_end - op_);
    const std::size_t token_at = window.find_first_not_of(" \t");
    const std::size_t token_end = token_at == std::string::npos ? token_at : window.find_first_of(" \t\r", token_at);
    // A window of blanks makes both pointers equal, which the test below reports as a missing
    // number.
    const char* from = window.data() + (token_at == std::string::npos ? window.size() : token_at);
    const char* end = window.data() + (token_end == std::string::npos ? window.size() : token_end);
    double v = 0.0;
    if (from == end || !read_whole_real(from, end, v)) {
      std::printf("Error: %s: the columns %ld to %ld of %s hold no number for observation %s\n", ins_name_.c_str(),
                  f, l, out_name_.c_str(), name.c_str());
      return 1;
    }
    if (!finite_value(name, v)) return 1;
    c_.observations[size_t(k)].simulated[slot_] = v;
    // The cursor moves behind the token, then over blanks and a carriage return. If the line ends
    // there it goes to the start of the next line; otherwise it rests on the next character of the
    // same line.
    op_ += static_cast<std::size_t>(end - window.data());
    while (op_ < out_.size() && (out_[op_] == ' ' || out_[op_] == '\r')) ++op_;
    if (op_ < out_.size() && out_[op_] == '\n') ++op_;
    return 0;
  }

  // Takes the longest run of number characters after any blanks, so "12x" yields 12 and leaves the
  // cursor on the x, whereas a fixed observation refuses it.
  int non_fixed() {
    std::string name;
    if (!until('!', name)) return ended("a non-fixed observation has no closing '!'");
    const int k = observation(name);
    if (k == 0) return 1;
    if (reads_) return ++(*reads_)[size_t(k)], 0;
    while (op_ < out_.size() && out_[op_] == ' ') ++op_;
    const std::size_t start = op_;
    while (op_ < out_.size() && is_number_char(out_[op_])) ++op_;
    const std::string run = out_.substr(start, op_ - start);
    double v = 0.0;
    // Text such as "abc", "nan" or "1.5.2" is no observation, and reading it as 0 would fit the model to it.
    if (run.empty() || !read_whole_real(run.data(), run.data() + run.size(), v)) return no_number(name);
    if (!finite_value(name, v)) return 1;
    c_.observations[size_t(k)].simulated[slot_] = v;
    return 0;
  }

  // The cursor may stand in mid-line, so the line's start is sought backwards to report its number
  // and length. A base of 0 is handled apart because base - 1 would wrap around.
  int past_line_end(const std::string& name, long f, long l, std::size_t base, std::size_t line_end) const {
    const std::size_t start = out_.rfind('\n', base == 0 ? 0 : base - 1);
    const std::size_t line_start = base == 0 || start == std::string::npos ? 0 : start + 1;
    std::size_t length = line_end - line_start;
    if (length > 0 && out_[line_end - 1] == '\r') --length;
    const long line = 1 + long(std::count(out_.begin(), out_.begin() + long(line_start), '\n'));
    std::printf("Error: %s: observation %s is read from the columns %ld to %ld, past the end of line %ld of %s, which "
                "holds %zu characters\n",
                ins_name_.c_str(), name.c_str(), f, l, line, out_name_.c_str(), length);
    return 1;
  }

  int no_number(const std::string& name) const {
    std::printf("Error: %s: no number for observation %s in %s\n", ins_name_.c_str(), name.c_str(),
                out_name_.c_str());
    return 1;
  }

  // A model output of NaN or infinity is no observation: it would reach every record written.
  bool finite_value(const std::string& name, double v) const {
    if (std::isfinite(v)) return true;
    std::printf("Error: %s: observation %s in %s is %g, not a finite number\n", ins_name_.c_str(), name.c_str(),
                out_name_.c_str(), v);
    return false;
  }

  toolbox_control& c_;
  const std::string& ins_;
  const std::string& ins_name_;
  const std::string& out_;
  const std::string& out_name_;
  int slot_;
  // Null for a reading pass; otherwise the counts per observation, indexed from 1, and no
  // simulated value is written.
  std::vector<int>* reads_;
  char marker_ = 0;
  std::size_t ip_ = 0;
  // Counts from 0 and stays at or below the output's size, which makes out_.substr(op_, ...)
  // valid.
  std::size_t op_ = 0;
};

}  // namespace

// The limit is tested before open_all, which does not compare the count with the array. Binary
// mode keeps the stored marker positions equal to byte offsets in the file.
int open_template_files(toolbox_control& c, toolbox_file_handles& handles) {
  if (c.ntplfle > max_toolbox_files)
    return too_many("Currently, slm_vyn does not support more than 25 template files.\n",
                    "Please modify and recompile the code to accomodate the unusually large "
                    "number of template files.\n");
  return open_all(c.ntplfle, handles, "rb", "template",
                  [&](int k) -> const std::string& { return c.templates[size_t(k)].template_file; });
}

int check_template_files(toolbox_control& c, toolbox_file_handles& handles) {
  for (int k = 1; k <= c.ntplfle; ++k) {
    toolbox_template_pair& t = c.templates[size_t(k)];
    const std::string text = slurp(handles[size_t(k - 1)]);
    std::size_t after = 0;
    const std::string head = first_line(text, after);
    if (head.size() < 5 || (head[0] != 'p' && head[0] != 'j') || head.compare(1, 2, "tf") != 0) {
      std::printf("\n");
      std::printf("%s is not a valid PEST template file.\n", t.template_file.c_str());
      std::printf("\n");
      return 1;
    }
    const char marker = head[4];
    // Element 0 is a placeholder, so marker number n stands at index n.
    t.marker_positions.assign(1, 0);
    for (std::size_t i = after; i < text.size(); ++i) {
      if (text[i] != marker) continue;
      // The size includes the placeholder: it exceeds the limit once exactly max_template_markers
      // markers are stored, and one more is refused.
      if (static_cast<int>(t.marker_positions.size()) > max_template_markers) {
        std::printf("Error: the template file %s holds more than %d markers\n",
                    t.template_file.c_str(), max_template_markers);
        return 1;
      }
      t.marker_positions.push_back(static_cast<int32_t>(i + 1));
    }
    const int markers = static_cast<int>(t.marker_positions.size()) - 1;
    // Markers work in pairs: 1 and 2 enclose field 1, 3 and 4 enclose field 2, so four markers
    // make two fields.
    t.field_count = markers / 2;
    t.field_parameter.assign(static_cast<std::size_t>(t.field_count) + 1, 0);
    for (int j = 1; j <= t.field_count; ++j) {
      // Stored positions count from 1. For "@ k1 @" at offset 20 they are 21 and 26, which gives
      // offsets 20 to 25; dropping markers and blanks leaves "k1".
      const std::size_t from = static_cast<std::size_t>(t.marker_positions[size_t(2 * j - 1)]) - 1;
      const std::size_t to = static_cast<std::size_t>(t.marker_positions[size_t(2 * j)]) - 1;
      std::string name;
      for (std::size_t i = from; i <= to; ++i)
        if (text[i] != marker && text[i] != ' ') name.push_back(text[i]);
      const int p = find_name(c.parameters, c.npar, name);
      if (p == 0) {
        std::printf("Error: the template file %s names %s, which is not a parameter of the "
                    "control file\n",
                    t.template_file.c_str(), name.c_str());
        return 1;
      }
      t.field_parameter[size_t(j)] = p;
    }
  }
  return 0;
}

int close_template_files(toolbox_control& c, toolbox_file_handles& handles) {
  return close_all(c.ntplfle, handles);
}

int open_instruction_files(toolbox_control& c, toolbox_file_handles& handles) {
  if (c.ninsfle > max_toolbox_files)
    return too_many("Currently, the Toolbox does not support more than 25 instruction files.\n",
                    "Please recompile the code to accomodate the unusually large number of "
                    "instruction files.\n");
  return open_all(c.ninsfle, handles, "r", "instruction", [&](int k) -> const std::string& {
    return c.instructions[size_t(k)].instruction_file;
  });
}

// The counts are shared by all instruction files, so an observation read once in each of two files
// is refused as read twice. Unknown names and malformed instructions also end the check here.
int check_instruction_files(toolbox_control& c, toolbox_file_handles& handles) {
  // An observation no instruction reads would be fitted as the 0 its slot holds; one read twice
  // would keep whichever was read last.
  std::vector<int> reads(size_t(c.nobs) + 1, 0);
  for (int k = 1; k <= c.ninsfle; ++k) {
    const std::string text = slurp(handles[size_t(k - 1)]);
    const std::string& name = c.instructions[size_t(k)].instruction_file;
    // The empty temporaries live until the whole expression ends, and thus outlast run, which
    // holds references to them.
    if (instruction_run(c, text, name, std::string(), std::string(), 0, &reads).run() != 0) return 1;
  }
  for (int i = 1; i <= c.nobs; ++i) {
    if (reads[size_t(i)] == 1) continue;
    const std::string& name = c.observations[size_t(i)].name;
    if (reads[size_t(i)] == 0)
      std::printf("Error: no instruction file reads observation %s of the control file; each observation must be "
                  "read once\n",
                  name.c_str());
    else
      std::printf("Error: the instruction files read observation %s %d times; each observation must be read once\n",
                  name.c_str(), reads[size_t(i)]);
    return 1;
  }
  return 0;
}

int close_instruction_files(toolbox_control& c, toolbox_file_handles& handles) {
  return close_all(c.ninsfle, handles);
}

// Needs the handles from open_instruction_files. An index or slot out of range gives 1 without a
// message; other failures print one. The instructions are read again on each call, while the
// output is opened by name, since a model run may have replaced it.
int read_model_output_observation(toolbox_control& c, const toolbox_output_names&, int k,
                                  int slot, toolbox_file_handles& handles) {
  if (k < 1 || k > c.ninsfle || k > max_toolbox_files || slot < 0 || slot > 2) return 1;
  const toolbox_instruction_pair& pair = c.instructions[size_t(k)];
  const std::string ins = slurp(handles[size_t(k - 1)]);
  std::string text;
  if (!read_toolbox_file(pair.model_output_file, text)) {
    std::printf("Error: cannot open the model output file %s\n", pair.model_output_file.c_str());
    return 1;
  }
  return instruction_run(c, ins, pair.instruction_file, text, pair.model_output_file, slot).run();
}

}  // namespace pluvo::toolbox
