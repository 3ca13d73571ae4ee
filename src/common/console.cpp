/*
 * Prints messages to standard output and keeps one process-wide tally of warnings, guarded by a
 * mutex. A warning is formatted once; the quiet switch suppresses its printing but not its count.
 * The tally stores the cleaned text of a kind's first warning and afterwards only raises the
 * count, and readers get a copy of the list. The other functions format into strings or caller's
 * buffers and share no state.
 */
#include "common/console.hpp"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <mutex>

#include "common/process.hpp"

namespace pluvo {

int message_out(const char* format, ...) {
  if (quiet_console) return 0;
  va_list args;
  va_start(args, format);
  int n = std::vprintf(format, args);
  va_end(args);
  return n < 0 ? 0 : n;
}

namespace {

std::mutex warnings_mutex;
std::vector<console_warning_tally> warnings_given;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The text of a warning on one line: without its leading "Warning" label (any case, with the
// marks after it), each run of blanks holding a line end made one space.
std::string one_line(const char* text) {
  std::string s = text;
  size_t from = 0;
  while (from < s.size() && is_blank(s[from])) ++from;
  static const char label[] = "warning";
  // Strictly longer than the label's 7 letters, so a text that is just "warning" is kept rather
  // than emptied.
  bool labelled = s.size() - from > sizeof label - 1;
  for (size_t k = 0; labelled && k + 1 < sizeof label; ++k)
    labelled = std::tolower(static_cast<unsigned char>(s[from + k])) == label[k];
  if (labelled) {
    from += sizeof label - 1;
    while (from < s.size() && (s[from] == ':' || s[from] == '.' || s[from] == '!' || is_blank(s[from]))) ++from;
  }
  std::string out;
  for (size_t k = from; k < s.size();) {
    if (!is_blank(s[k])) {
      out += s[k++];
      continue;
    }
    size_t end = k;
    bool line_end = false;
    for (; end < s.size() && is_blank(s[end]); ++end) line_end = line_end || s[end] == '\n';
    // "Warning: low\n  step\n" becomes "low step": the inner run holds a line end and shrinks to
    // one space, and the last one is trimmed below. Runs without a line end keep their width.
    out += line_end ? std::string(" ") : s.substr(k, end - k);
    k = end;
  }
  while (!out.empty() && is_blank(out.back())) out.pop_back();
  return out;
}

}  // namespace

void note_console_warning(const char* kind, const char* text) {
  const std::lock_guard<std::mutex> lock(warnings_mutex);
  for (console_warning_tally& t : warnings_given)
    if (t.kind == kind) {
      t.count++;
      return;
    }
  warnings_given.push_back({kind, one_line(text), 1});
}

void console_warning(const char* kind, const char* format, ...) {
  va_list args;
  va_start(args, format);
  char text[2048];
  // Text beyond 2047 characters is cut, for the console and the tally alike.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (!quiet_console) std::fputs(text, stdout);
  note_console_warning(kind, text);
}

std::vector<console_warning_tally> console_warnings_given() {
  const std::lock_guard<std::mutex> lock(warnings_mutex);
  return warnings_given;
}

void forget_console_warnings() {
  const std::lock_guard<std::mutex> lock(warnings_mutex);
  warnings_given.clear();
}

std::string format_text(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // The measuring pass uses up args, so the writing pass needs its own copy.
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(n > 0 ? size_t(n) : 0, '\0');
  if (n > 0) std::vsnprintf(text.data(), size_t(n) + 1, format, again);
  va_end(again);
  return text;
}

char* put_lf(char* out, char* end, double v) {
  if (std::isfinite(v)) {
    const std::to_chars_result r = std::to_chars(out, end, v, std::chars_format::fixed, 6);
    if (r.ec == std::errc()) return r.ptr;
  }
  const int n = std::snprintf(out, size_t(end - out), "%lf", v);
  // snprintf returns the length it wanted, not what fitted; the cap keeps the returned end inside
  // the buffer, on the terminating NUL.
  return out + (n < 0 ? 0 : std::min<ptrdiff_t>(n, end - out - 1));
}

void write_log_message(std::FILE* log, const char* text) {
  std::fputs(text, stdout);
  if (log) std::fputs(text, log);
}

}  // namespace pluvo
