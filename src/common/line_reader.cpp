#include "common/line_reader.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "common/error_state.hpp"
#include "common/replace_params.hpp"
#include "common/run_context.hpp"
#include "common/text_numbers.hpp"

namespace pluvo {

namespace {

bool is_token_delimiter(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\n'; }

char* skip_delimiters(char* p) {
  while (*p && is_token_delimiter(*p)) ++p;
  return p;
}

// Moves the text from p onwards to the front of line.
void remove_front(char* line, char* p) {
  if (p != line) std::memmove(line, p, std::strlen(p) + 1);
}

// The end of the token that starts at start; with keep_decimal_comma, a comma between two digits
// ("0,5") is kept in it, so that the number is refused as written rather than read as 0 and 5.
char* number_token_end(char* start, bool keep_decimal_comma) {
  char* end = start;
  while (*end && (!is_token_delimiter(*end) ||
                  (keep_decimal_comma && *end == ',' && end > start && std::isdigit(static_cast<unsigned char>(end[-1])) &&
                   std::isdigit(static_cast<unsigned char>(end[1])))))
    ++end;
  return end;
}

// A token that holds nothing but white space: the C conversions see no input at all.
bool is_blank_token(const char* start, const char* end) {
  for (const char* p = start; p < end; ++p)
    if (!std::isspace(static_cast<unsigned char>(*p))) return false;
  return true;
}

// The numeric token at the front of line (after delimiters), cut to a token buffer.
// false when the line holds no token or only a blank one; end is the token's end.
bool numeric_token(char* line, char (&token)[token_buffer_size], char*& end) {
  char* start = skip_delimiters(line);
  if (!*start) return false;
  end = number_token_end(start, false);
  if (is_blank_token(start, end)) return false;
  size_t n = size_t(end - start);
  if (n > token_buffer_size - 1) n = token_buffer_size - 1;
  std::memcpy(token, start, n);
  token[n] = 0;
  return true;
}

}  // namespace

int read_line_n(char* buffer, checked_file& file, int length) {
  if (!buffer || length < 2) return 0;
  buffer[0] = 0;
  if (!file.stream || std::feof(file.stream)) return 0;
  // As fgets reads, but a NUL byte stands as nul_mark: a NUL would otherwise end the line's text
  // there, and "1<NUL>20" be read as 1.
  std::FILE* f = file.stream;
  size_t n = 0;
  {
    stream_lock lock(f);
    const size_t room = size_t(length) - 1, mark = std::strlen(nul_mark);
    int c = 0;
    bool any = false;
    while (n < room && (c = getc_unlocked(f)) != EOF) {
      any = true;
      if (c == 0) {
        if (n + mark > room && n > 0) {
          std::ungetc(c, f);  // the mark opens the line's next part
          break;
        }
        const size_t k = std::min(mark, room - n);
        std::memcpy(buffer + n, nul_mark, k);
        n += k;
        continue;
      }
      buffer[n++] = char(c);
      if (c == '\n') break;
    }
    buffer[n] = 0;
    if (!any) return 0;
  }
  if (n > 0 && buffer[n - 1] == '\n') {
    buffer[--n] = 0;
    // A Windows line end loses its carriage return with the newline.
    if (n > 0 && buffer[n - 1] == '\r') buffer[--n] = 0;
  }
  run_context& context = current_run_context();
  if (context.replace_pairs_active) replace_params_in_line(context, buffer, length);
  return 1;
}

int read_line(char* buffer, checked_file& file) { return read_line_n(buffer, file, line_buffer_size); }

int shift_string_left(char* text, int n) {
  if (!text || !*text) return -1;
  if (n < 1) return 0;
  const size_t len = std::strlen(text);
  if (size_t(n) >= len) {
    text[0] = 0;
  } else {
    std::memmove(text, text + n, len - size_t(n) + 1);
  }
  return 0;
}

void unquote_string(char* text) {
  if (!text || !*text) return;
  if (text[0] == '"') std::memmove(text, text + 1, std::strlen(text));
  const size_t len = std::strlen(text);
  if (len > 0 && text[len - 1] == '"') text[len - 1] = 0;
}

int next_token(char* line, std::string& token) {
  token.clear();
  char* p = skip_delimiters(line);
  bool quoted = false;
  if (*p == '"') {
    *p++ = ' ';
    quoted = true;
  }
  if (!*p && !quoted) return 0;
  const char* start = p;
  const char* end = nullptr;
  while (*p) {
    if (quoted) {
      if (*p == '"') {
        end = p;
        *p++ = ' ';
        break;
      }
    } else if (is_token_delimiter(*p)) {
      break;
    }
    ++p;
  }
  token.assign(start, end ? end : p);
  if (token.empty()) return 0;
  remove_front(line, skip_delimiters(p));
  return 1;
}

int read_whole_line(checked_file& file, std::string& line) {
  line.clear();
  if (!file.stream) return 0;
  int c = 0;
  while ((c = std::fgetc(file.stream)) != EOF && c != '\n') {
    if (c == 0)
      line += nul_mark;
    else
      line.push_back(char(c));
  }
  if (c == EOF && line.empty()) return 0;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return 1;
}

int next_token(char* line, char* token) {
  // Tokens longer than the token buffer are cut; the whole token is still consumed.
  std::string whole;
  const int found = next_token(line, whole);
  const size_t n = whole.size() < size_t(token_buffer_size - 1) ? whole.size() : size_t(token_buffer_size - 1);
  std::memcpy(token, whole.data(), n);
  token[n] = 0;
  return found;
}

namespace {

// Reads the numeric token at the front of line with convert (which gives false when the
// token does not begin with a number) and removes it with the delimiters after it.
template <typename T, typename Convert>
int next_number(char* line, T& value, Convert convert) {
  value = T(0);
  char token[token_buffer_size];
  char* end = nullptr;
  if (!numeric_token(line, token, end)) return 0;
  T converted{};
  if (convert(token, converted)) value = converted;
  remove_front(line, skip_delimiters(end));
  return 1;
}

}  // namespace

int next_double(char* line, double& value) {
  return next_number(line, value, [](const char* token, double& v) {
    char* stop = nullptr;
    v = std::strtod(token, &stop);
    return stop != token;
  });
}

int next_int(char* line, int32_t& value) {
  return next_number(line, value, [](const char* token, int32_t& v) {
    char* stop = nullptr;
    const long long n = std::strtoll(token, &stop, 10);
    // A number beyond the 32-bit range is held at its limit rather than wrapped.
    v = int32_t(n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : n);
    return stop != token;
  });
}

namespace {

// A token wholly a finite number, wholly a number (nan and inf included), and wholly a whole
// number an int holds.
bool whole_real(const char* p, const char* end, double& v) { return read_whole_real(p, end, v) && std::isfinite(v); }
bool any_real(const char* p, const char* end, double& v) { return read_whole_real(p, end, v); }

bool whole_int(const char* p, const char* end, int32_t& v) {
  int n = 0;
  if (!read_whole_int(p, end, n)) return false;
  v = n;
  return true;
}

// The next token read whole by read (true when all of it is a number of the kind wanted).
template <typename T>
int next_whole_number(char* line, T& value, std::string& text, bool (*read)(const char*, const char*, T&)) {
  value = T(0);
  text.clear();
  char token[token_buffer_size];
  char* end = nullptr;
  if (!numeric_token(line, token, end)) return 0;
  text = token;
  remove_front(line, skip_delimiters(end));
  T v{};
  if (!read(text.data(), text.data() + text.size(), v)) return -1;
  value = v;
  return 1;
}

// The next blank-separated word of the stream read whole by read.
template <typename T>
int scan_whole_number(std::FILE* f, T& value, std::string& text, bool (*read)(const char*, const char*, T&)) {
  value = T(0);
  if (scan_word(f, text) == EOF) return EOF;
  T v{};
  if (!read(text.data(), text.data() + text.size(), v)) return 0;
  value = v;
  return 1;
}

}  // namespace

int scan_word(std::FILE* f, std::string& word) {
  word.clear();
  if (!f) return EOF;
  stream_lock lock(f);
  int c = 0;
  do c = getc_unlocked(f);
  while (c != EOF && c != 0 && std::isspace(c));
  for (; c != EOF && (c == 0 || !std::isspace(c)) && word.size() < 255; c = getc_unlocked(f)) {
    if (c == 0)
      word += nul_mark;
    else
      word.push_back(char(c));
  }
  if (c != EOF) std::ungetc(c, f);
  return word.empty() ? EOF : 1;
}

int next_number_token(char* line, std::string& token) {
  token.clear();
  char* start = skip_delimiters(line);
  if (!*start) return 0;
  char* end = number_token_end(start, true);
  token.assign(start, end);
  remove_front(line, skip_delimiters(end));
  return 1;
}

int next_whole_double(char* line, double& value, std::string& text, bool finite_only) {
  return next_whole_number(line, value, text, finite_only ? whole_real : any_real);
}

int next_whole_int(char* line, int32_t& value, std::string& text) {
  return next_whole_number(line, value, text, whole_int);
}

int read_whole_numbers(const char* line, const char* kinds, double* values, int& bad, std::string& text) {
  std::vector<char> rest(line, line + std::strlen(line) + 1);
  int read = 0;
  for (; kinds[read]; ++read) {
    int32_t whole = 0;
    const int got = kinds[read] == 'i' ? next_whole_int(rest.data(), whole, text)
                                       : next_whole_double(rest.data(), values[read], text, kinds[read] == 'r');
    if (got == 0) break;
    if (got < 0) {
      bad = read + 1;
      return -1;
    }
    if (kinds[read] == 'i') values[read] = whole;
  }
  return read;
}

int scan_whole_real(std::FILE* f, double& value, std::string& text, bool finite_only) {
  return scan_whole_number(f, value, text, finite_only ? whole_real : any_real);
}

int scan_whole_int(std::FILE* f, int32_t& value, std::string& text) {
  return scan_whole_number(f, value, text, whole_int);
}

long line_at_position(std::FILE* f, long position) {
  const long here = std::ftell(f);
  std::rewind(f);
  long line = 1;
  for (long at = 0; at < position; ++at) {
    const int c = std::fgetc(f);
    if (c == EOF) break;
    if (c == '\n') ++line;
  }
  std::clearerr(f);
  std::fseek(f, here, SEEK_SET);
  return line;
}

std::string not_a_number_text(const char* what, long line, const char* kind, const std::string& path,
                              const std::string& text, bool whole) {
  char message[2048];
  std::snprintf(message, sizeof message,
                "Error: %s on line %ld of the %s %.1023s is \"%.100s\", which is not a %s%s.\n", what, line, kind,
                path.c_str(), text.c_str(), whole ? "whole number" : "number", decimal_comma_note(text).c_str());
  return message;
}

void refuse_not_a_number(const char* what, long line, const char* kind, const std::string& path,
                         const std::string& text, bool whole) {
  stop_run("%s", not_a_number_text(what, line, kind, path, text, whole).c_str());
}

void refuse_missing_field(const char* what, long line, const char* kind, const std::string& path) {
  stop_run("Error: Line %ld of the %s %.1023s ends before %s.\n", line, kind, path.c_str(), what);
}

int numbers_only(const std::string& text) {
  std::vector<char> rest(text.begin(), text.end());
  rest.push_back('\0');
  int numbers = 0;
  for (std::string token; next_number_token(rest.data(), token); ++numbers) {
    double value = 0.0;
    if (!read_whole_real(token.c_str(), token.c_str() + token.size(), value)) return -1;
  }
  return numbers;
}

void refuse_misspelt_card(long line, const char* kind, const std::string& path, const std::string& word,
                          int numbers, const char* cards) {
  stop_run("Error: Line %ld of the %s %.1023s begins with \"%.40s\" before %d number%s, but %.40s is no card of %s; "
           "is the card misspelt?\n",
           line, kind, path.c_str(), word.c_str(), numbers, numbers == 1 ? "" : "s", word.c_str(), cards);
}

namespace {
bool is_card_separator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == 0; }
}  // namespace

const char* find_second_token(const char* text) {
  if (!text || !*text) return text;
  int count = is_card_separator(text[0]) ? 0 : 1;
  size_t i = 1;
  for (; text[i]; ++i) {
    if (is_card_separator(text[i - 1]) && !is_card_separator(text[i]) && ++count == 2) return text + i;
  }
  return text + i - 1;
}

char* find_second_token(char* text) {
  return const_cast<char*>(find_second_token(static_cast<const char*>(text)));
}

int first_tokens_equal_nocase(const char* a, const char* b) {
  char copy_a[token_buffer_size], copy_b[token_buffer_size];
  char token_a[token_buffer_size], token_b[token_buffer_size];
  std::snprintf(copy_a, sizeof copy_a, "%s", a ? a : "");
  std::snprintf(copy_b, sizeof copy_b, "%s", b ? b : "");
  next_token(copy_a, token_a);
  next_token(copy_b, token_b);
  const size_t n = std::strlen(token_a);
  if (n != std::strlen(token_b)) return 0;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(token_a[i])) != std::tolower(static_cast<unsigned char>(token_b[i])))
      return 0;
  return 1;
}

bool line_begins_with(const char* line, const char* word) {
  return std::strncmp(line, word, std::strlen(word)) == 0;
}

bool line_is_blank(const char* line) {
  for (; *line; line++)
    if (!std::strchr(" \t\r\n,", *line)) return false;
  return true;
}

bool begins_with_byte_order_mark(std::FILE* f) {
  const long at = std::ftell(f);
  if (at < 0 || std::fseek(f, 0, SEEK_SET) != 0) return false;
  unsigned char head[3] = {};
  const bool mark = std::fread(head, 1, 3, f) == 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF;
  std::fseek(f, at, SEEK_SET);
  return mark;
}

std::string quoted_bytes(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) {
      const std::string name = c == 0 ? "NUL" : c == 0x7F ? "DEL" : std::string("Ctrl-") + char('A' + c - 1);
      return format_text("the byte %02X (%s)", unsigned(c), name.c_str());
    }
  return "\"" + text.substr(0, 40) + "\"";
}

}  // namespace pluvo
