#pragma once
// Console output shared by every subsystem.
#include <cstdio>
#include <string>
#include <vector>

namespace pluvo {

// Formats like printf and writes to the console unless the quiet switch is on.
// Returns the number of characters written, 0 when quiet.
int message_out(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A warning for the console (unless quiet) that also reaches the summary's warnings: kind is a
// constant label of its sort, under which the summary gives it once, with its count and its first
// text (the format's "Warning: " and last line end left out).
void console_warning(const char* kind, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The summary's part of a warning its caller printed its own way (to the error stream, or to the
// log too): text is counted under kind as console_warning counts it, its leading "Warning"
// label and line ends left out.
void note_console_warning(const char* kind, const char* text);

struct console_warning_tally {
  std::string kind, first;
  long long count = 0;
};

// The kinds of console warning given since the run started, in the order first met.
std::vector<console_warning_tally> console_warnings_given();

// Forgets them, as a run starts.
void forget_console_warnings();

// Formats like printf into a string: a message built in pieces is printed as one whole.
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes v as printf's "%lf" does, at out, and returns the end of what it wrote (no NUL). The
// room from out to end must hold 320 characters. A finite value takes the library's exact
// fixed-point conversion, about five times faster than printf: the explicit scheme prints hundreds of
// thousands of such numbers on the calling thread while the team waits.
char* put_lf(char* out, char* end, double v);

// Writes text as it is (never as a format) to the console and, when given and open, to the log.
void write_log_message(std::FILE* log, const char* text);

}  // namespace pluvo
