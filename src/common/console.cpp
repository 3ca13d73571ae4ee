#include "common/console.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstddef>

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

std::string format_text(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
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
  return out + (n < 0 ? 0 : std::min<ptrdiff_t>(n, end - out - 1));
}

void write_log_message(std::FILE* log, const char* text) {
  std::fputs(text, stdout);
  if (log) std::fputs(text, log);
}

}  // namespace pluvo
