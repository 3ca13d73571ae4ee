#include "hydromet/precip_file.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/console.hpp"
#include "common/error_state.hpp"
#include "common/julian.hpp"
#include "common/line_reader.hpp"
#include "common/replace_params.hpp"
#include "common/run_context.hpp"
#include "common/text_numbers.hpp"
#include "common/units.hpp"
#include "hydromet/hydromet_phases.hpp"
#include "record/model_state.hpp"

namespace pluvo {

int event_cards_found = 0;

namespace {

constexpr int search_token_limit = 10000;
constexpr int title_length = 254;
constexpr int max_gauges = 10000;
constexpr int max_records = 10000000;

enum card_flag { gages_flag = 1, rates_flag = 2, accum_flag = 4, radar_flag = 8 };

// True when the first four characters of word match key (lower case) in any case.
bool card_is(const char* word, const char* key) {
  for (int i = 0; i < 4; ++i) {
    if (word[i] == '\0') return false;
    if (std::tolower(static_cast<unsigned char>(word[i])) != key[i]) return false;
  }
  return true;
}

void strip_line_end(std::string& text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
}

// Reads the rest of the current line, whatever its length; keeps at most keep characters.
bool read_rest_of_line(std::FILE* fp, std::string& text, size_t keep) {
  text.clear();
  int ch;
  bool any = false;
  while ((ch = std::fgetc(fp)) != EOF) {
    any = true;
    if (ch == '\n') break;
    if (text.size() < keep) text.push_back(char(ch));
  }
  strip_line_end(text);
  return any;
}

// Fatal format error: the lines are printed, code 4000 reported; the reader returns 0.
int format_error(const std::string& text) {
  stop_run("%s", text.c_str());
  return 0;
}

// The next blank-separated word of the stream, read whole as a number (a whole number an int holds
// when whole): 1 a number, 0 a word that is none (text holds it; the stream is put back before it
// when it is a card word, the next record's), EOF at the end of the file.
int next_number(std::FILE* fp, double& value, std::string& text, bool whole) {
  const long at = std::ftell(fp);
  // A NUL stays in the word, shown as such: "1<NUL>5" is no minute 1.
  if (scan_word(fp, text) != 1) return EOF;
  while (text.size() > 1 && text.back() == ',') text.pop_back();  // a comma after a value separates

  const char* token = text.c_str();
  const char* end = token + text.size();
  int n = 0;
  const bool number = whole ? read_whole_int(token, end, n) : read_whole_real(token, end, value);
  if (whole && number) value = n;
  if (number) return 1;
  if (card_is(token, "even") || card_is(token, "gage") || card_is(token, "rate") || card_is(token, "accu") ||
      card_is(token, "rada") || card_is(token, "coor")) {
    std::fseek(fp, at, SEEK_SET);
    text.clear();
  }
  return 0;
}

int count_out_of_range(const char* card, long value, long low, long high, const char* file_name,
                       const std::string& title) {
  std::string text = format_text("\nERROR: the %s card of the event entitled:\n   %s\n", card, title.c_str());
  text += format_text("in the precipitation file %s gives %ld; it must lie between %ld and %ld.\n",
              file_name, value, low, high);
  return format_error(text);
}

// An event that names no card kind or several.
int card_kind_error(int flags) {
  std::string text = "\nERROR:\n";
  text += "\nThere is a problem in the precipitation input file.\n";
  if (flags != 0) {
    text += "More than one precipitation data card type has been specified.\n";
    text += "There may only be one of the following card types per event:\n\n";
    text += "     1) RADAR\n     2) GAGES\n     3) RATES\n\n";
  } else {
    text += "At least one precipitation data card type must be specified.\n";
    text += "There may only be one of the following card types per event:\n\n";
    text += "     1) RADAR\n     2) GAGES\n     3) RATES    4) ACCUM\n\n";
  }
  text += "Check the precipitation input file.  PLUVO exiting\n";
  return format_error(text);
}

std::string data_error_head(const std::string& title) {
  std::string text;
  text += "\nERROR:\n";
  text += "There is a data error in the precipitation file.  This error occurred in the\n";
  text += format_text("EVENT titled:\n %s\n", title.c_str());
  return text;
}

long line_before(std::FILE* fp, long position);

// "On line no." counts the event's records, as it always has; the file and its own line follow.
std::string record_place(std::FILE* fp, long position, int k, const char* file_name) {
  return format_text("Record %d of the event is line %ld of the precipitation file %s.\n", k,
                     line_before(fp, position), file_name);
}

int earlier_date_error(std::FILE* fp, long position, const char* file_name, const std::string& title, int k,
                       const date_record& d, const date_record& prev) {
  std::string text = data_error_head(title);
  text += format_text("On line no. %ld, the given time of the recorded data is:    %ld/%ld/%ld %ld:%2.2ld\n",
              long(k), long(d.year), long(d.month), long(d.day), long(d.hour), long(d.minute));
  text += format_text("Which is earlier than the date/time on the previous line:  %ld/%ld/%ld %ld:%2.2ld\n",
              long(prev.year), long(prev.month), long(prev.day), long(prev.hour),
              long(prev.minute));
  text += "This error in your precipitation input file must be corrected before PLUVO\n";
  text += "can continue.  Program exiting on error.\n\n";
  text += record_place(fp, position, k, file_name);
  return format_error(text);
}

int accum_decrease_error(std::FILE* fp, long position, const char* file_name, const std::string& title, int k, int g,
                         double value, double prev) {
  std::string text = data_error_head(title);
  text += format_text("On line no. %ld, the accumulated precip. for gage number %d is: %8.5lf mm\n",
              long(k), g, value);
  text += format_text("Which is less than the accumulated precip. on the previous line: %8.5lf mm\n", prev);
  text += "This error in your precipitation input file must be corrected before PLUVO\n";
  text += "can continue.  Accumulated precip is CUMULATIVE.  The values should increase\n";
  text += "monotonically.  Program exiting on error.\n\n";
  text += record_place(fp, position, k, file_name);
  return format_error(text);
}

bool earlier(const date_record& a, const date_record& b) {
  const int32_t fa[] = {a.year, a.month, a.day, a.hour, a.minute};
  const int32_t fb[] = {b.year, b.month, b.day, b.hour, b.minute};
  for (int i = 0; i < 5; ++i)
    if (fa[i] != fb[i]) return fa[i] < fb[i];
  return false;
}

// Grows the table to at least rows x cols entries (both from 1); what it held stays and
// new entries are 0.
void grow_table(checked_array_2d<double>& table, int rows, int cols) {
  if (cols > table.row_length) {
    const int old_length = table.row_length;
    checked_array_2d_grow(table, 0, cols);
    for (int32_t i = 1; i <= table.row_count; ++i)
      for (int j = old_length + 1; j <= table.row_length; ++j) table.rows[i][j] = 0.0;
  }
  if (rows > table.row_count) checked_array_2d_grow_fill(table, rows - table.row_count, 0.0, -1);
}

// The radar file name of a record: the first token of the rest of its line.
std::string radar_name_from_line(std::FILE* fp) {
  std::string line;
  read_rest_of_line(fp, line, size_t(line_buffer_size - 1));
  std::string buffer = line;
  buffer.resize(size_t(line_buffer_size), '\0');
  run_context& context = current_run_context();
  if (context.replace_pairs_active) replace_params_in_line(context, buffer.data(), line_buffer_size);
  char token[token_buffer_size] = {};
  next_token(buffer.data(), token);
  std::string name = token;
  strip_line_end(name);
  return name;
}

// Looks for the EVENT card. 1 found, 0 end of file, -2 not within the token limit.
int find_event_card(std::FILE* fp) {
  char word[6];
  for (int n = 0; n < search_token_limit; ++n) {
    if (std::fscanf(fp, "%5s", word) != 1) return 0;
    if (card_is(word, "even")) return 1;
  }
  return -2;
}

bool is_record_or_event_card(const char* word) {
  return card_is(word, "even") || card_is(word, "coor") || card_is(word, "gage") || card_is(word, "rate") ||
         card_is(word, "accu") || card_is(word, "rada");
}

// An event whose NRGAG or NRPDS card is missing, found at the card that begins at position
// (or at the end of the file when position is -1).
int missing_count_error(std::FILE* fp, long position, const hydromet_state& ev, const char* file_name,
                        bool have_gauges) {
  const char* card = have_gauges ? "NRPDS" : "NRGAG";
  std::string text = format_text("\nERROR: the event entitled:\n   %s\n", ev.event_title.c_str());
  if (position < 0) {
    text += format_text("in the precipitation file %s has no %s card before the end of the file.\n", file_name, card);
  } else {
    char word[6] = {};
    std::fseek(fp, position, SEEK_SET);
    if (std::fscanf(fp, "%5s", word) != 1) word[0] = 0;
    text += format_text("in the precipitation file %s has no %s card before the %s card on line %ld.\n", file_name,
                        card, word, line_before(fp, std::ftell(fp)));
  }
  text += "An event gives NRGAG and NRPDS after its EVENT card, before its gauges' COORD cards and its records.\n";
  return format_error(text);
}

// Reads NRGAG and NRPDS in either order. 1 read, -1 end of file, 0 format error (reported).
int read_counts(std::FILE* fp, hydromet_state& ev, const char* file_name) {
  bool have_gauges = false, have_records = false;
  char word[6];
  for (int n = 0; n < search_token_limit; ++n) {
    if (have_gauges && have_records) return 1;
    const long before = std::ftell(fp);
    if (std::fscanf(fp, "%5s", word) != 1) return missing_count_error(fp, -1, ev, file_name, have_gauges);
    // The counts stand before the gauges and their records: read on, another event's would be taken.
    if (is_record_or_event_card(word)) return missing_count_error(fp, before, ev, file_name, have_gauges);
    if (card_is(word, "nrga")) {
      char value[256];
      if (std::fscanf(fp, "%255s", value) != 1) return -1;
      int count = 0;
      if (read_whole_int(value, value + std::strlen(value), count)) {
        if (count < 1 || count > max_gauges)
          return count_out_of_range("NRGAG", count, 1, max_gauges, file_name, ev.event_title);
        ev.gauge_count = count;
      } else {
        std::string lower = value;
        for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        if (lower.find("files") == std::string::npos) {
          std::string text = format_text("\nERROR: the NRGAG card of the event entitled:\n   %s\n",
                      ev.event_title.c_str());
          text += format_text("on line %ld of the precipitation file %s gives \"%s\", neither a gauge count nor "
                              "FILES.\n",
                              line_before(fp, std::ftell(fp)), file_name, value);
          if (std::strchr(value, ','))
            text += "Its values are separated by commas (a file saved as CSV): separate them with blanks.\n";
          return format_error(text);
        }
        ev.gauge_count = -1;
      }
      have_gauges = true;
    } else if (card_is(word, "nrpd")) {
      double read = 0.0;
      std::string text;
      const int got = next_number(fp, read, text, true);
      if (got == EOF) return -1;
      if (got == 0) {
        std::string message = format_text("\nERROR: the NRPDS card of the event entitled:\n   %s\n", ev.event_title.c_str());
        message += format_text("in the precipitation file %s gives \"%s\", which is not a whole number.\n", file_name,
                               text.c_str());
        return format_error(message);
      }
      const int count = int(read);
      if (count < 1 || count > max_records)
        return count_out_of_range("NRPDS", count, 1, max_records, file_name, ev.event_title);
      ev.precip_record_count = count;
      have_records = true;
    }
  }
  if (have_gauges && have_records) return 1;
  std::string text = "\nThere is a problem with your rainfall input file.  PLUVO cannot\n";
  text += "find the NRPDS or NRGAG card for the event entitled:\n";
  text += format_text("   %s\n\n", ev.event_title.c_str());
  text += "Check the format of the rainfall input file.\n";
  return format_error(text);
}

// The line of the file that holds the byte before position (counted from 1): only for a
// message, so the file is read again from its start.
long line_before(std::FILE* fp, long position) {
  if (position <= 0 || std::fseek(fp, 0, SEEK_SET) != 0) return 1;
  long line = 1;
  for (long at = 0; at < position - 1; ++at) {
    const int ch = std::fgetc(fp);
    if (ch == EOF) break;
    if (ch == '\n') ++line;
  }
  return line;
}

// The gauge count and the COORD cards disagree: NRGAG gauges declared, but the COORD card of
// gauge `gauge` is missing (found false) or stands beyond the count (found true), on the line
// that ends before position.
int coordinate_count_error(std::FILE* fp, long position, const hydromet_state& ev, const char* file_name, int gauge,
                           bool found) {
  const long line = line_before(fp, position);
  std::string text = format_text("\nERROR: the event entitled:\n   %s\n", ev.event_title.c_str());
  if (found)
    text += format_text("in the precipitation file %s gives NRGAG %d, but line %ld holds a COORD card for a gauge "
                        "%d.\n",
                        file_name, ev.gauge_count, line, gauge);
  else
    text += format_text("in the precipitation file %s gives NRGAG %d, but line %ld holds no COORD card for gauge %d "
                        "(x, y and the gauge's name).\n",
                        file_name, ev.gauge_count, line, gauge);
  text += "NRGAG must give the number of COORD cards, one for each gauge.\n";
  return format_error(text);
}

// COORD cards of the gauges. 1 read, -1 end of file, 0 format error (reported).
int read_coordinates(std::FILE* fp, hydromet_state& ev, const char* file_name) {
  std::string rest;
  for (int g = 1; g <= ev.gauge_count; ++g) {
    char word[6];
    if (std::fscanf(fp, "%5s", word) != 1) return -1;
    const bool coord = card_is(word, "coor");
    // x and y each read whole: "1.5x" or a word is no coordinate.
    int got = 0;
    if (coord) {
      std::string text;
      const int x = next_number(fp, ev.gauge_x[g], text, false);
      got = x == EOF ? EOF : x == 1 ? 1 + (next_number(fp, ev.gauge_y[g], text, false) == 1) : 0;
    }
    if (got == EOF) return -1;
    if (!coord) return coordinate_count_error(fp, std::ftell(fp), ev, file_name, g, false);
    if (got != 2) {
      // What the eye reads on the line, and its number, name the fault (a file saved as CSV).
      read_rest_of_line(fp, rest, 0);
      const long line = line_before(fp, std::ftell(fp));
      std::rewind(fp);
      for (long skipped = 1; skipped < line; ++skipped) read_rest_of_line(fp, rest, 0);
      read_rest_of_line(fp, rest, title_length);
      std::string text = format_text("\nERROR: the COORD card of gauge %d of the event entitled:\n   %s\n", g,
                                     ev.event_title.c_str());
      text += format_text("on line %ld of the precipitation file %s reads \"%s\", not x and y as numbers.\n", line,
                          file_name, rest.c_str());
      text += rest.find(',') != std::string::npos
                  ? "Its values are separated by commas (a file saved as CSV): separate them with blanks.\n"
                  : "A COORD card gives x, y and the gauge's name, separated by blanks.\n";
      return format_error(text);
    }
    read_rest_of_line(fp, rest, title_length);  // the gauge's name, not kept
    if (!std::isfinite(ev.gauge_x[g]) || !std::isfinite(ev.gauge_y[g])) {
      std::string text = format_text("\nERROR: the COORD card of gauge %d of the event entitled:\n   %s\n", g, ev.event_title.c_str());
      text += format_text("in the precipitation file %s gives x %g and y %g; both must be finite numbers.\n", file_name,
                  ev.gauge_x[g], ev.gauge_y[g]);
      return format_error(text);
    }
  }
  return 1;
}

// The bytes of the file after the current position; -1 when the stream is not a plain file.
long long bytes_left(std::FILE* fp) {
  struct stat st {};
  const long at = std::ftell(fp);
  if (at < 0 || fstat(fileno(fp), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<long long>(st.st_size) - at;
}

// The table for the event is sized from NRGAG and NRPDS: a record takes a card word, five date
// numbers and a value per gauge, each at least a character and a separator, so counts the rest
// of the file cannot hold are refused before the memory is taken.
int counts_fit_file(std::FILE* fp, const hydromet_state& ev, const char* file_name) {
  const long long left = bytes_left(fp);
  const double per_record = 12.0 + 2.0 * std::max(ev.gauge_count, 0);
  const double needed = per_record * ev.precip_record_count;
  if (left < 0 || needed <= double(left)) return 1;
  std::string text = format_text("\nERROR: the NRGAG %d and NRPDS %d cards of the event entitled:\n   %s\n", ev.gauge_count,
              ev.precip_record_count, ev.event_title.c_str());
  text += format_text("ask for at least %.0f bytes of records, but only %lld bytes are left in the precipitation file %s.\n",
              needed, left, file_name);
  return format_error(text);
}

// A record whose card word is none of the four, for example the extra value of a record with
// more values than gauges.
int unknown_record_error(const std::string& title, int k, const char* word, const char* file_name) {
  std::string text = format_text("\nERROR: record %d of the event entitled:\n   %s\n", k, title.c_str());
  text += format_text("in the precipitation file %s begins with \"%s\", not GAGES, RATES, ACCUM or RADAR.\n", file_name,
              word);
  text += "Check that every record has one value per gauge (NRGAG).\n";
  return format_error(text);
}

int impossible_date_error(const std::string& title, int k, const date_record& d, const char* file_name) {
  std::string text = format_text("\nERROR: record %d of the event entitled:\n   %s\n", k, title.c_str());
  text += format_text("in the precipitation file %s is dated %ld/%ld/%ld %ld:%2.2ld, which is not a real date and time of "
              "day (years %d to %d, hours 0 to 23, minutes 0 to 59).\n",
              file_name, long(d.year), long(d.month), long(d.day), long(d.hour), long(d.minute), first_calendar_year,
              last_calendar_year);
  return format_error(text);
}

int bad_gauge_value_error(const std::string& title, int k, int g, double value, const char* file_name) {
  std::string text = format_text("\nERROR: record %d of the event entitled:\n   %s\n", k, title.c_str());
  text += format_text("in the precipitation file %s gives gauge %d the value %g; rain must be a finite number.\n",
              file_name, g, value);
  return format_error(text);
}

// The records that follow the declared ones, up to the next event or the end of the file: the
// next read passes over them to the next EVENT card, so their rain is never used. A record is a
// card word followed by its year.
int records_beyond_count(std::FILE* fp) {
  const long at = std::ftell(fp);
  if (at < 0) return 0;
  int records = 0;
  char token[256];
  bool card = false;
  while (std::fscanf(fp, "%255s", token) == 1 && !card_is(token, "even")) {
    long long year = 0;
    if (card && read_whole_int64(token, token + std::strlen(token), year)) ++records;
    card = card_is(token, "gage") || card_is(token, "rate") || card_is(token, "accu") || card_is(token, "rada");
  }
  std::fseek(fp, at, SEEK_SET);
  return records;
}

// A gauge record whose values are not one for each gauge: given of them on the record's line.
int record_values_error(std::FILE* fp, long position, const hydromet_state& ev, const char* file_name, int k,
                        int given) {
  const long line = line_before(fp, position);
  std::string text = format_text("\nERROR: record %d of the event entitled:\n   %s\n", k, ev.event_title.c_str());
  text += format_text("on line %ld of the precipitation file %s gives %d value%s, but NRGAG is %d: a record gives "
                      "one value for each gauge.\n",
                      line, file_name, given, given == 1 ? "" : "s", ev.gauge_count);
  return format_error(text);
}

// A record whose date or gauge value is a word, or a number with text after it ("1.2mm").
int not_a_number_error(std::FILE* fp, long position, const hydromet_state& ev, const char* file_name, int k,
                       const std::string& what, const std::string& found) {
  const long line = line_before(fp, position);
  std::string text = format_text("\nERROR: record %d of the event entitled:\n   %s\n", k, ev.event_title.c_str());
  text += format_text("on line %ld of the precipitation file %s gives %s \"%s\"%s, which is not a%s number.\n", line,
                      file_name, what.c_str(), found.c_str(), decimal_comma_note(found).c_str(),
                      what == "its date" ? " whole" : "");
  return format_error(text);
}

// The values left on a record's line after its gauges' values: 0 when the line ends there (the
// line end is taken), else the count of the further numbers (a word stays for the next read).
int values_beyond_gauges(std::FILE* fp) {
  int ch;
  while ((ch = std::fgetc(fp)) == ' ' || ch == '\t' || ch == '\r' || ch == ',') {
  }
  if (ch == '\n' || ch == EOF) return 0;
  if (!(std::isdigit(ch) || ch == '-' || ch == '+' || ch == '.')) {
    std::ungetc(ch, fp);
    return 0;
  }
  std::string rest(1, char(ch)), more;
  read_rest_of_line(fp, more, 100000);
  rest += more;
  // Each token that begins as a number counts, "1.2mm" too: the record holds it beside its values.
  const auto begins_as_number = [](const std::string& t) {
    return !t.empty() && (std::isdigit(static_cast<unsigned char>(t[0])) || t[0] == '+' || t[0] == '-' || t[0] == '.');
  };
  int count = 0;
  std::string token;
  while (next_token(rest.data(), token) && begins_as_number(token)) ++count;
  return count;
}

// Rain a gauge record gives beyond what a cell may take (RAIN_INTENSITY's range): depths and
// accumulations over the period that ends at the record, rates as given. The first record of
// depths or accumulations only marks the start, so only its sign is checked.
int rain_beyond_bound(std::FILE* fp, long position, const hydromet_state& ev, const char* file_name, int k, int g) {
  const double value = ev.precip_table.rows[g][k];
  const bool depth = ev.precip_gages_card || ev.precip_accum_card;
  double rain = value, minutes = 0.0;
  if (depth && k >= 2) {
    const date_record& a = ev.precip_dates[size_t(k) - 1];
    const date_record& b = ev.precip_dates[size_t(k)];
    minutes = (julian_date(b.year, b.month, b.day, b.hour, b.minute, 0.0) -
               julian_date(a.year, a.month, a.day, a.hour, a.minute, 0.0)) * 1440.0;
    minutes = std::round(minutes * 1e6) / 1e6;
    if (ev.precip_accum_card) rain -= ev.precip_table.rows[g][k - 1];
  }
  const double rate = depth && k >= 2 ? (rain > 0.0 ? rain / (minutes / 60.0) : rain) : value;
  const bool within = value >= 0.0 && (depth && k < 2 ? true : rate <= max_rain_mm_per_h);
  if (within) return 1;
  const long line = line_before(fp, position);
  std::string text = format_text("\nERROR: record %d of the event entitled:\n   %s\n", k, ev.event_title.c_str());
  if (depth && k >= 2 && value >= 0.0)
    text += format_text("on line %ld of the precipitation file %s gives gauge %d %g mm in %g minutes (%g mm/h)",
                        line, file_name, g, rain, minutes, rate);
  else
    text += format_text("on line %ld of the precipitation file %s gives gauge %d the value %g %s", line, file_name, g,
                        value, depth ? "mm" : "mm/h");
  text += format_text("; rain must be from 0 to %g mm/h, the range of RAIN_INTENSITY.\n", max_rain_mm_per_h);
  return format_error(text);
}

int fewer_records_error(const hydromet_state& ev, const char* file_name, int found) {
  std::string text = format_text("\nERROR: the event entitled:\n   %s\n", ev.event_title.c_str());
  text += format_text("in the precipitation file %s declares NRPDS %d records, but only %d follow it.\n", file_name,
                      ev.precip_record_count, found);
  return format_error(text);
}

// The next word of the stream whatever bytes it holds (a NUL included), blanks and line ends
// before it skipped; empty at the end of the file.
std::string next_raw_word(std::FILE* fp) {
  int ch;
  while ((ch = std::fgetc(fp)) == ' ' || ch == '\t' || ch == '\r' || ch == '\n') {
  }
  std::string word;
  while (ch != EOF && ch != ' ' && ch != '\t' && ch != '\r' && ch != '\n') {
    word.push_back(char(ch));
    ch = std::fgetc(fp);
  }
  return word;
}

// Words before the first EVENT card are passed over as a header, but a control byte there (a
// NUL, a Ctrl-Z) or a stray byte glued to the card ("xEVENT") would hide the card, and the first
// storm with it: refused naming the byte or the word. So is an event's count card there: its
// EVENT card is misspelt ("EVNT"), and the storm would be dropped for the next one.
bool nothing_before_first_event(std::FILE* fp, const char* file_name) {
  std::string stray;
  bool count_card = false;
  long end = 0;
  for (int n = 0; n < search_token_limit; ++n) {
    const std::string word = next_raw_word(fp);
    if (word.empty()) break;
    const bool control = std::any_of(word.begin(), word.end(), [](char c) {
      const unsigned char b = static_cast<unsigned char>(c);
      return b < 0x20 || b == 0x7F;
    });
    if (!control && card_is(word.c_str(), "even")) break;
    std::string lower = word;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    count_card = !control && (card_is(word.c_str(), "nrga") || card_is(word.c_str(), "nrpd"));
    if (control || count_card || lower.find("even") != std::string::npos) {
      stray = word;
      end = std::ftell(fp);
      break;
    }
  }
  std::rewind(fp);
  if (stray.empty()) return true;
  const std::string bytes = quoted_bytes(stray);
  const long line = line_before(fp, end);
  if (count_card)
    format_error(format_text("\nERROR: the precipitation file %s holds the card %s on line %ld, before its first EVENT "
                             "card; an event's cards follow its EVENT card (is that card misspelt?).\n",
                             file_name, bytes.c_str(), line));
  else
    format_error(format_text("\nERROR: the precipitation file %s holds %s on line %ld, before its first EVENT card; "
                             "the file begins with its first EVENT card.\n",
                             file_name, bytes.c_str(), line));
  std::rewind(fp);
  return false;
}

// After the last record of the file's last event, or before the next EVENT card, only further
// records may stand (counted as beyond the count): a word that begins none is text the reader
// would pass over without a word. Radar records name files, and are not looked into.
bool nothing_after_records(std::FILE* fp, const hydromet_state& ev, const char* file_name) {
  const long at = std::ftell(fp);
  std::string stray;
  long stray_end = 0;
  for (std::string word = next_raw_word(fp); !word.empty(); word = next_raw_word(fp)) {
    if (word.find('\0') == std::string::npos && card_is(word.c_str(), "even")) break;
    if (word.find('\0') == std::string::npos && is_record_or_event_card(word.c_str())) continue;
    double value = 0.0;
    size_t length = word.size();
    while (length > 1 && word[length - 1] == ',') --length;  // a comma after a value separates
    const std::string number = word.substr(0, length);
    if (word.find('\0') == std::string::npos && read_whole_real(number.c_str(), number.c_str() + length, value))
      continue;
    stray = word;
    stray_end = std::ftell(fp);
    break;
  }
  if (stray.empty()) {
    std::fseek(fp, at, SEEK_SET);
    return true;
  }
  const std::string bytes = quoted_bytes(stray);
  format_error(format_text("\nERROR: the precipitation file %s holds %s on line %ld, after the last record of the "
                           "event entitled:\n   %s\nwhere only a further record or the next EVENT card may stand.\n",
                           file_name, bytes.c_str(), line_before(fp, stray_end), ev.event_title.c_str()));
  std::fseek(fp, at, SEEK_SET);
  return false;
}

}  // namespace

int read_precip_event(std::FILE* fp, hydromet_state& ev, const char* file_name) {
  ev.precip_gages_card = ev.precip_rates_card = ev.precip_accum_card = 0;
  ev.precip_kind = 0;

  // The mark hides the first EVENT card: the file would seem to hold no event.
  if (std::ftell(fp) == 0 && begins_with_byte_order_mark(fp))
    return format_error(format_text("\nERROR: the precipitation file %s begins with a UTF-8 byte-order mark (the "
                                    "bytes EF BB BF) on line 1, which an editor writes when it saves \"UTF-8 with "
                                    "BOM\"; save the file as plain UTF-8 or ASCII.\n",
                                    file_name));
  if (std::ftell(fp) == 0 && !nothing_before_first_event(fp, file_name)) return 0;
  const int found = find_event_card(fp);
  if (found == 0) return 0;
  if (found < 0) {
    return format_error(format_text("There is a problem with your rainfall input file.  PLUVO cannot\n"
                                    "find the first event card.  Check the format of the rainfall input for event %d\n"
                                    "file.\n\n",
                                    event_cards_found));
  }
  ++event_cards_found;
  read_rest_of_line(fp, ev.event_title, title_length);
  const size_t start = ev.event_title.find_first_not_of(" \t");
  ev.event_title.erase(0, start == std::string::npos ? ev.event_title.size() : start);

  const int counts = read_counts(fp, ev, file_name);
  if (counts != 1) return counts;
  const bool radar_event = ev.gauge_count == -1;
  const int records = ev.precip_record_count;
  if (radar_event && records > radar_filename_slots - 1)
    return count_out_of_range("NRPDS", records, 1, radar_filename_slots - 1, file_name,
                              ev.event_title);

  if (counts_fit_file(fp, ev, file_name) != 1) return 0;
  const int gauges = ev.gauge_count;
  grow_table(ev.precip_table, std::max(gauges, 1), records);
  ev.gauge_x.assign(size_t(std::max(gauges, 1)) + 1, 0.0);
  ev.gauge_y.assign(size_t(std::max(gauges, 1)) + 1, 0.0);
  if (ev.precip_dates.size() < size_t(records) + 1) ev.precip_dates.resize(size_t(records) + 1);

  if (!radar_event) {
    const int coords = read_coordinates(fp, ev, file_name);
    if (coords != 1) return coords;
  }

  const bool radar_table = !ev.radar_filenames.empty();
  std::string first_radar_name;
  int flags = 0;
  date_record last{};
  for (int k = 1; k <= records; ++k) {
    char word[6];
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    const bool word_read = std::fscanf(fp, "%5s", word) == 1;
    const long record_at = std::ftell(fp);
    if (word_read) {
      // The next event begins before the declared count is reached: the count is wrong.
      if (card_is(word, "even")) return fewer_records_error(ev, file_name, k - 1);
      if (k == 1 && card_is(word, "coor"))
        return coordinate_count_error(fp, record_at, ev, file_name, gauges + 1, true);
      if (card_is(word, "gage")) flags |= gages_flag, ev.precip_gages_card = 1;
      else if (card_is(word, "rate")) flags |= rates_flag, ev.precip_rates_card = 1;
      else if (card_is(word, "accu")) flags |= accum_flag, ev.precip_accum_card = 1;
      else if (card_is(word, "rada")) flags |= radar_flag, ev.precip_kind = 1;
      else if (flags != 0) return unknown_record_error(ev.event_title, k, word, file_name);
    }
    // The file ending before the declared count: the count is wrong, not a record.
    if (!word_read && std::feof(fp)) return fewer_records_error(ev, file_name, k - 1);
    int date_read = word_read ? 0 : EOF;
    std::string text;
    for (int* part : {&y, &mo, &d, &h, &mi}) {
      double v = 0.0;
      if (date_read < 0 || (date_read = next_number(fp, v, text, true)) != 1) break;
      *part = int(v);
    }
    if (date_read == 0 && !text.empty()) return not_a_number_error(fp, record_at, ev, file_name, k, "its date", text);
    if (date_read != 1) {
      std::printf("\n last year %d last month %d last day %d last hour %d last minute %d \n",
                  last.year, last.month, last.day, last.hour, last.minute);
      return -1;
    }
    if (flags == 0 || (flags & (flags - 1)) != 0) return card_kind_error(flags);

    date_record& date = ev.precip_dates[size_t(k)];
    date = date_record{y < 100 ? y + 1900 : y, mo, d, h, mi, 0};
    last = date;
    if (!is_calendar_date(date.year, date.month, date.day) || !is_time_of_day(date.hour, date.minute))
      return impossible_date_error(ev.event_title, k, date, file_name);
    if (k >= 2 && earlier(date, ev.precip_dates[size_t(k) - 1]))
      return earlier_date_error(fp, record_at, file_name, ev.event_title, k, date, ev.precip_dates[size_t(k) - 1]);

    if (!radar_event) {
      for (int g = 1; g <= gauges; ++g) {
        double& value = ev.precip_table.rows[g][k];
        const int got = next_number(fp, value, text, false);
        if (got == 0 && !text.empty())
          return not_a_number_error(fp, record_at, ev, file_name, k, format_text("gauge %d", g), text);
        // The next record's word, or the file's end, where a value should stand: the record gives
        // fewer values than gauges.
        if (got != 1) return record_values_error(fp, record_at, ev, file_name, k, g - 1);
        if (!std::isfinite(value)) return bad_gauge_value_error(ev.event_title, k, g, value, file_name);
        if (ev.precip_accum_card && k >= 2) {
          const double prev = ev.precip_table.rows[g][k - 1];
          if (value < prev) return accum_decrease_error(fp, record_at, file_name, ev.event_title, k, g, value, prev);
        }
        if (!rain_beyond_bound(fp, record_at, ev, file_name, k, g)) return 0;
      }
      if (const int more = values_beyond_gauges(fp); more > 0)
        return record_values_error(fp, record_at, ev, file_name, k, gauges + more);
    } else if (!std::feof(fp)) {
      const std::string name = radar_name_from_line(fp);
      if (radar_table) ev.radar_filenames[size_t(k) - 1] = name;
      else if (k == 1) first_radar_name = name;
    }
  }

  if (!radar_event && !nothing_after_records(fp, ev, file_name)) return 0;
  ev.precip_records_beyond = records_beyond_count(fp);
  if (radar_event) {
    if (!(flags & radar_flag)) {
      return format_error(format_text("\nERROR: the event entitled:\n   %s\n"
                                      "names radar files (NRGAG FILES) but its records are not RADAR records.\n",
                                      ev.event_title.c_str()));
    }
    ev.precip_kind = 2;
    ev.gauge_count = 1;
    if (radar_table) ev.radar_filenames[size_t(records)] = ev.radar_filenames[size_t(records) - 1];
  }
  return 1;
}

namespace {

// Records beyond the declared count run on as the format reads them (passed over), but their rain
// is lost: the user hears of it, and the summary lists it among its warnings.
void note_records_beyond_count(model_state& m) {
  const int declared = m.precip_record_count, found = declared + m.precip_records_beyond;
  std::printf("Warning: the event entitled:\n   %s\nin the precipitation file %s declares NRPDS %d records, but %d "
              "follow it; the records beyond the count are passed over.\n",
              m.event_title.c_str(), m.precip_file.c_str(), declared, found);
  char text[800];
  std::snprintf(text, sizeof text, "event %.300s of the precipitation file %.300s declares NRPDS %d records, but %d",
                m.event_title.c_str(), m.precip_file.c_str(), declared, found);
  m.precip_counts_short.push_back(text);
}

}  // namespace

int read_precip_event(model_state& m) {
  if (!m.raingage_fp.is_open()) return 0;
  const int result = read_precip_event(m.raingage_fp.stream, m, m.precip_file.c_str());
  if (result == 1 && m.precip_records_beyond > 0) note_records_beyond_count(m);
  // The radar file table is made when the first radar event is met.
  if (result == 1 && m.precip_kind == 2 && m.radar_filenames.empty())
    m.radar_filenames.assign(radar_filename_slots, std::string());
  return result;
}

}  // namespace pluvo
