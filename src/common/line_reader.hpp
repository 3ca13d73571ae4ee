#pragma once
// Line reader and tokeniser for every text input of the model.
// Offers: read_line / read_line_n (whole lines, line end and a '\r' before it dropped,
// bracketed replacement keys substituted while replacement is active), and tokenisers
// that consume the line in place: next_token (blank, tab, comma, newline separate;
// a double-quoted token may hold blanks), next_double / next_int (longest numeric
// prefix, as the C scanf conversions read it), next_whole_double / next_whole_int (a token read
// whole, or named as no number) with refuse_not_a_number (their message, which names a decimal
// comma), next_number_token and scan_word (a number's text for the number reader of
// common/text_numbers.hpp, a decimal comma "0,5" kept in it: for a field of one value, where a
// comma separates no values); a NUL byte of a line or word stands as "<NUL>"; find_second_token,
// first_tokens_equal_nocase (card keywords), shift_string_left, unquote_string.
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/checked_file.hpp"

namespace pluvo {

constexpr int line_buffer_size = 25000;  // the standard line buffer: lines of up to 24,999 characters
constexpr int token_buffer_size = 1024;  // tokens of up to 1,023 characters; longer ones are cut

// Reads the next line of file into buffer (line_buffer_size characters).
// 1 when a line was read, 0 at end of file or when nothing could be read.
int read_line(char* buffer, checked_file& file);

// The same with a caller-given buffer length; a longer line arrives in parts of length - 1.
int read_line_n(char* buffer, checked_file& file, int length);

// Reads the next line whole, whatever its length, without its line end (a '\r' before the '\n'
// dropped); no keys are substituted. 1 when a line was read, 0 at end of file.
int read_whole_line(checked_file& file, std::string& line);

// Removes the first n characters of text in place. -1 for an empty text, else 0.
int shift_string_left(char* text, int n);

// Removes one leading and then one trailing double quote, each only when present.
void unquote_string(char* text);

// Copies the next token of line into token (token_buffer_size characters) and removes it
// with the separators around it from the line. 1 when a token was found, else 0.
int next_token(char* line, char* token);
// The same, with the token whole whatever its length (file names).
int next_token(char* line, std::string& token);

// The next token as next_token cuts it, but a comma between two digits kept in it ("0,5"): the
// token of a number, which the number reader then reads whole or refuses naming the decimal comma.
int next_number_token(char* line, std::string& token);

// Reads the next token as a number (value 0 unless converted) and removes it from line.
// 1 when a token was there, even when it did not start with a number; 0 otherwise.
int next_double(char* line, double& value);
int next_int(char* line, int32_t& value);

// Reads the next token of line whole as a number and removes it: 1 when all of it is one (a
// finite number; a whole number an int holds for next_whole_int), 0 when the line holds no
// further token, -1 when it is no such number (a word, "12abc", nan, inf, "1.5" for an int);
// value is then 0 and text holds the token for the message.
// With finite_only false, nan and inf spelt whole are numbers too: for a value whose own range
// check names them.
int next_whole_double(char* line, double& value, std::string& text, bool finite_only = true);
int next_whole_int(char* line, int32_t& value, std::string& text);

// Reads the numbers at the front of line whole, one for each kind ('i' a whole number an int
// holds, 'r' a finite number, 'R' a number nan and inf included) into values: the count read before the line ended, or -1 when a
// token is no such number (bad is then its place, from 1, and text the token). Tokens after the
// last kind are not read.
int read_whole_numbers(const char* line, const char* kinds, double* values, int& bad, std::string& text);

// Reads the next blank-separated word of the stream (at most 255 characters, as fscanf's %255s
// reads it, but a NUL byte kept in it as nul_mark rather than ending it): 1, or EOF at the end.
int scan_word(std::FILE* f, std::string& word);

// Reads the next blank-separated word of the stream (at most 255 characters) whole as a number, as
// next_whole_double and next_whole_int read a token: 1 when it is one, 0 when it is not (value 0,
// text the word), EOF at the end of the stream.
int scan_whole_real(std::FILE* f, double& value, std::string& text, bool finite_only = true);
int scan_whole_int(std::FILE* f, int32_t& value, std::string& text);

// The number of the line of the stream (from 1) that holds the byte at position; the stream is
// read from its start for it and left where it was. Only for messages.
long line_at_position(std::FILE* f, long position);

// Stops the run for a field that holds no number, naming it, the line, the file and the text:
// "Error: <what> on line <line> of the <kind> <path> is "<text>", which is not a number." (a whole
// number when whole).
void refuse_not_a_number(const char* what, long line, const char* kind, const std::string& path,
                         const std::string& text, bool whole = false);
// The same message, for a caller that reports it itself (the estimation toolbox, outside a run).
std::string not_a_number_text(const char* what, long line, const char* kind, const std::string& path,
                              const std::string& text, bool whole = false);

// Stops the run for a line that ends before a field it must hold, naming the line, the file and
// the field: "Error: Line <line> of the <kind> <path> ends before <what>."; an absent field is
// never read as 0.
void refuse_missing_field(const char* what, long line, const char* kind, const std::string& path);

// The numbers the text holds, or -1 when it holds anything else (a word, a comment): a line of a
// word that is no card before numbers only is a card misspelt, whose values no reader would take,
// where a line of words is a note.
int numbers_only(const std::string& text);

// Stops the run for such a line, naming the line, the file, the word and the cards the file takes
// (`cards`, "a network file (SJUNC, ...)"): "Error: Line <line> of the <kind> <path> begins with
// "<word>" before <n> numbers, but <word> is no card of <cards>; is the card misspelt?".
void refuse_misspelt_card(long line, const char* kind, const std::string& path, const std::string& word,
                          int numbers, const char* cards);

// The first character of the second blank-separated token of text (commas do not separate);
// the last character when there is none, the start for an empty text.
const char* find_second_token(const char* text);
char* find_second_token(char* text);

// True when line begins with word (compared as written).
bool line_begins_with(const char* line, const char* word);

// True when line holds nothing but blanks, tabs, commas and line ends.
bool line_is_blank(const char* line);

// True when the stream, read from its start, begins with a UTF-8 byte-order mark (the bytes EF
// BB BF, which an editor writes when it saves "UTF-8 with BOM"); the stream is left where it was.
bool begins_with_byte_order_mark(std::FILE* f);

// A word as a message quotes it: "the byte 00 (NUL)", "the byte 1A (Ctrl-Z)" for the first control
// byte it holds, else the word itself in quotes (its first 40 characters).
std::string quoted_bytes(const std::string& text);

// 1 when the first tokens of a and b are equal without regard to letter case, else 0.
int first_tokens_equal_nocase(const char* a, const char* b);

}  // namespace pluvo
