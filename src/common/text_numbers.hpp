#pragma once
// Numbers of large text grids, read as the C library reads them but without its per-value cost.
// Offers: scan_int (one integer from a stream as fscanf's %d reads it), stream_lock (holds a
// stream's lock while many values are read), read_whole_real (a token wholly a number, as
// strtod reads it), read_whole_int / read_whole_int64 (a token wholly a whole number an int or a
// 64-bit integer holds), decimal_comma_note (the note a message gives a decimal comma), nul_mark
// (how a NUL byte of a text file is shown), exact_text (a value as few digits write it back exactly).
// Every reader of numbers in text files reads them through these (tools/check_number_readers.py).
#include <cstdio>
#include <string>

namespace pluvo {

// One integer read from f exactly as std::fscanf(f, "%d", &value) reads it: white space
// skipped, an optional sign, the decimal digits, the character after them left in the stream;
// a number beyond the range of a long is held at the long's limit, then its low 32 bits kept.
// 1 when an integer was read into value; 0 when the next characters are not one (a sign taken
// without a digit stays taken); EOF at end of file or on a read error before any character.
int scan_int(std::FILE* f, int& value);

// The stream's lock held for a scope: every read of the stream in it then takes the lock
// without waiting on it.
class stream_lock {
 public:
  explicit stream_lock(std::FILE* f) : f_(f) {
    if (f_) flockfile(f_);
  }
  ~stream_lock() {
    if (f_) funlockfile(f_);
  }
  stream_lock(const stream_lock&) = delete;
  stream_lock& operator=(const stream_lock&) = delete;

 private:
  std::FILE* f_;
};

// True when the token [token, end), which a NUL ends at end, is wholly a decimal number as
// std::strtod reads it (leading '+', exponents, inf and nan included; not hexadecimal, "0x1E",
// which no file of the model writes); value is then strtod's, bit for bit. Plain decimals are
// converted by std::from_chars, which rounds them as strtod does but without its cost. A NUL
// inside the token is no part of a number: the token is refused.
bool read_whole_real(const char* token, const char* end, double& value);

// True when the token [token, end), which a NUL ends at end, is wholly a whole number an int holds
// as read_whole_real reads it and as %d would read it alike ("12", "-3", "12.0"; not "1.5", "1e3",
// which %d reads as 1, a word or nan); value is then that number.
bool read_whole_int(const char* token, const char* end, int& value);

// True when the token [token, end) is wholly a decimal whole number a 64-bit integer holds ("12",
// "-3", "+7"; not "12.0", "1e3", "0x1E" or 99999999999999999999): for counts and indexes that
// must never wrap (4294967299 is not 3).
bool read_whole_int64(const char* token, const char* end, long long& value);

// True when text is a number written with a decimal comma ("0,5", "389,067702", "-2,5e3"): digits,
// one comma, digits.
bool is_decimal_comma(const std::string& text);
// " (a decimal comma: write 0.5)" for such a text, naming its point form, else "": the note a
// refusal of the text as a number adds.
std::string decimal_comma_note(const std::string& text);

// How a NUL byte read from a text file stands in a line or a word: "<NUL>", which no number,
// keyword or name reads, and which a message shows as it is.
constexpr const char* nul_mark = "<NUL>";

// The value as %g writes it ("1e+300", "nan", "0.25"), with more digits where %g would round it
// ("1.000001", not "1"): a message quoting a value out of range never rounds it into the range.
std::string exact_text(double value);

}  // namespace pluvo
