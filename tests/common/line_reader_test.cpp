/*
 * Tests how text files are cut into lines and lines into tokens, numbers and keywords. The line
 * readers fill a caller's buffer and return 1 until the input ends. The token readers work in
 * place: each call removes the token it took, with the separators around it, from the front of the
 * line, so repeated calls on one buffer walk through it. Their result tells whether there was a
 * token, which for next_double and next_int does not mean that it was a number.
 */
#include "common/line_reader.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "scratch_dir.hpp"

namespace {

using namespace pluvo;

// Runs a tokeniser on a copy of the line and gives back what is left of it.
struct line_copy {
  // The tokenisers change the text they are given, so they need a writable copy instead of a
  // literal. The 64 zero bytes keep the text terminated and leave room behind it.
  explicit line_copy(const std::string& text) {
    buffer.assign(text.begin(), text.end());
    buffer.resize(text.size() + 64, '\0');
  }
  char* data() { return buffer.data(); }
  std::string rest() const { return std::string(buffer.data()); }
  std::string buffer;
};

TEST(LineReader, LongLinesArriveInPiecesAndLineEndsAreDropped) {
  scratch_dir dir;
  const std::string long_line(30000, 'x');
  dir.write("in.txt", long_line + "\nabc\r\n\r\n\nlast");
  checked_file file;
  ASSERT_TRUE(checked_file_open(file, dir.path("in.txt").c_str(), "r"));
  static char buffer[line_buffer_size];
  // The 30000 characters come as 24999 and 5001, since one byte of the buffer goes to the
  // terminator. Both \r\n and \n are dropped, empty lines still count as lines, and the last line
  // needs no line end.
  const std::string expected[] = {std::string(24999, 'x'), std::string(5001, 'x'), "abc", "", "", "last"};
  for (const std::string& line : expected) {
    ASSERT_EQ(read_line(buffer, file), 1);
    EXPECT_EQ(std::string(buffer), line);
  }
  EXPECT_EQ(read_line(buffer, file), 0);
  // A checked_file that was never opened must read as the end of input.
  checked_file empty;
  EXPECT_EQ(read_line(buffer, empty), 0);
}

TEST(LineReader, ShortBufferCutsLineIntoLengthMinusOnePieces) {
  scratch_dir dir;
  dir.write("in.txt", "abcdefg\n");
  checked_file file;
  ASSERT_TRUE(checked_file_open(file, dir.path("in.txt").c_str(), "r"));
  char buffer[4];
  std::string parts;
  while (read_line_n(buffer, file, 4)) parts += std::string(buffer) + "|";
  EXPECT_EQ(parts, "abc|def|g|");
}

TEST(Tokeniser, NextToken) {
  struct tc {
    const char* line;
    int result;
    const char* token;
    const char* rest;
  } cases[] = {
      {"  a, b", 1, "a", "b"},
      {"\"two words\" x", 1, "two words", "x"},
      {"\"\" x", 0, "", "   x"},
      {"\"abc", 1, "abc", ""},
      {"ab\"cd\" e", 1, "ab\"cd\"", "e"},
      {"\"ab\"cd", 1, "ab", "cd"},
      {"\"a,b\tc\" d", 1, "a,b\tc", "d"},
      {" \t,\n", 0, "", " \t,\n"},
      {"", 0, "", ""},
      {"word", 1, "word", ""},
  };
  // Separators after the token are consumed with it, but a line without a token stays as it was.
  // An empty pair of quotes is no token either: both quotes turn into blanks, so "" x leaves three
  // blanks and the x. Quotes inside a word are ordinary characters.
  for (const tc& c : cases) {
    line_copy line(c.line);
    // The old content shows that a call which finds no token still empties the output.
    char token[token_buffer_size] = "junk";
    EXPECT_EQ(next_token(line.data(), token), c.result) << c.line;
    EXPECT_STREQ(token, c.token) << c.line;
    EXPECT_EQ(line.rest(), c.rest) << c.line;
  }
}

TEST(Tokeniser, OverlongTokenIsCutButConsumedWhole) {
  line_copy line(std::string(1500, 'k') + " next");
  char token[token_buffer_size];
  ASSERT_EQ(next_token(line.data(), token), 1);
  EXPECT_EQ(std::string(token), std::string(token_buffer_size - 1, 'k'));
  // The characters that did not fit are dropped. Left in the line, they would be read as a token
  // of their own and shift each later field.
  EXPECT_EQ(line.rest(), "next");
}

template <typename T>
struct number_case {
  const char* line;
  int result;
  T value;
  const char* rest;
};

template <typename T, size_t N>
void expect_numbers(const number_case<T> (&cases)[N], int (*read)(char*, T&)) {
  for (const number_case<T>& c : cases) {
    line_copy line(c.line);
    // Starts from 99 because the readers must write 0 themselves, both for an empty line and for a
    // word that is no number.
    T value = T(99);
    EXPECT_EQ(read(line.data(), value), c.result) << c.line;
    EXPECT_EQ(value, c.value) << c.line;
    EXPECT_EQ(line.rest(), c.rest) << c.line;
  }
}

TEST(Tokeniser, NumbersReadTheirLongestPrefix) {
  const number_case<double> doubles[] = {
      {"1.5e3,7", 1, 1500.0, "7"},
      {"x 7", 1, 0.0, "7"},
      {"12abc\t5", 1, 12.0, "5"},
      {"  -0.25", 1, -0.25, ""},
      {"\r", 0, 0.0, "\r"},
      {" ,  ", 0, 0.0, " ,  "},
  };
  expect_numbers(doubles, next_double);
  // Only the leading digits count, so 3.9 gives 3, and a number too large for 32 bits stops at
  // INT32_MAX instead of wrapping. The whole token is consumed in either case.
  const number_case<int32_t> ints[] = {
      {"3.9", 1, 3, ""},
      {"-42 x", 1, -42, "x"},
      {"abc,1", 1, 0, "1"},
      {"99999999999", 1, INT32_MAX, ""},
      {"", 0, 0, ""},
  };
  expect_numbers(ints, next_int);
}

TEST(Tokeniser, SecondTokenAndKeywords) {
  struct tc {
    const char* text;
    long offset;
  } seconds[] = {{"CARD 5", 5}, {"CARD", 3}, {"  A  B", 5}, {"", 0}, {"A,B C", 4}, {"A\tB", 2}};
  // A comma does not separate tokens here, unlike in next_token: in "A,B C" the second token is C
  // at offset 4. Without a second token the result points at the last character, as with offset 3
  // for CARD, and not at the terminator.
  for (const tc& c : seconds) EXPECT_EQ(find_second_token(c.text) - c.text, c.offset) << c.text;

  struct te {
    const char* a;
    const char* b;
    int equal;
  } keywords[] = {
      {"Time_Series_File  x.ts", "TIME_SERIES_FILE", 1},
      {"MASK", "MASKS", 0},
      {"", " , ", 1},
      {"\"Ab\" x", "ab", 1},
      {"ab", "", 0},
  };
  // Two texts without a token count as equal, even when one holds only separators. Quotes around a
  // first token are not part of it.
  for (const te& c : keywords) EXPECT_EQ(first_tokens_equal_nocase(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(Tokeniser, ShiftAndUnquote) {
  struct ts {
    const char* text;
    int n;
    int result;
    const char* rest;
  } shifts[] = {{"abc", 5, 0, ""}, {"", 1, -1, ""}, {"abcdef", 2, 0, "cdef"}, {"abc", 3, 0, ""}};
  // Shifting by more than the length just empties the text and succeeds; only a text that is
  // already empty gives -1.
  for (const ts& c : shifts) {
    line_copy text(c.text);
    EXPECT_EQ(shift_string_left(text.data(), c.n), c.result) << c.text;
    EXPECT_EQ(text.rest(), c.rest) << c.text;
  }
  struct tu {
    const char* text;
    const char* result;
  } quotes[] = {{"\"x\"", "x"}, {"x\"", "x"}, {"\"", ""}, {"", ""}, {"\"x y", "x y"}, {"a\"b", "a\"b"}};
  // The opening and the closing quote are removed independently, so an unmatched one goes too,
  // while a quote inside the text stays.
  for (const tu& c : quotes) {
    line_copy text(c.text);
    unquote_string(text.data());
    EXPECT_EQ(text.rest(), c.result) << c.text;
  }
  unquote_string(nullptr);
}

}  // namespace

namespace {

// A NUL byte stands as <NUL> in a line and a word: it ends neither, and no number reads it.
TEST(LineReader, ANulByteStandsAsAMarkAndEndsNoLineOrWord) {
  scratch_dir dir;
  // The literal is split after \0 because \020 would be read as a single octal escape. The length
  // 19 is needed since a string built from the bare literal would end at the NUL.
  dir.write("in.txt", std::string("TOT_TIME 1\0" "20\nnext\n", 19));
  checked_file file;
  ASSERT_TRUE(checked_file_open(file, dir.path("in.txt").c_str(), "r"));
  static char buffer[line_buffer_size];
  ASSERT_EQ(read_line(buffer, file), 1);
  EXPECT_EQ(std::string(buffer), "TOT_TIME 1<NUL>20");
  ASSERT_EQ(read_line(buffer, file), 1);
  EXPECT_EQ(std::string(buffer), "next");
  checked_file again;
  ASSERT_TRUE(checked_file_open(again, dir.path("in.txt").c_str(), "r"));
  std::string word;
  double v = 0.0;
  ASSERT_EQ(scan_word(again.stream, word), 1);
  EXPECT_EQ(word, "TOT_TIME");
  EXPECT_EQ(scan_whole_real(again.stream, v, word), 0);
  EXPECT_EQ(word, "1<NUL>20");
  // A mark that would not fit the rest of a short buffer opens the line's next part whole.
  char small[8];
  checked_file parts;
  ASSERT_TRUE(checked_file_open(parts, dir.path("in.txt").c_str(), "r"));
  std::string joined;
  while (read_line_n(small, parts, 8)) joined += std::string(small) + "|";
  // Each part holds up to 7 characters. "E 1" plus the 5 characters of the mark would make 8, so
  // the mark moves on. "<NUL>20" then fills its part exactly, and the line end left over gives the
  // empty part before next.
  EXPECT_EQ(joined, "TOT_TIM|E 1|<NUL>20||next|");
}

// A comma between numbers separates them for the readers of lists; the token of a field of one
// value keeps a decimal comma, and a refusal names it.
TEST(Tokeniser, ANumberTokenKeepsADecimalCommaAndARefusalNamesIt) {
  line_copy list("1, 2,3");
  int32_t n = 0;
  std::string text;
  for (int expected : {1, 2, 3}) {
    EXPECT_EQ(next_whole_int(list.data(), n, text), 1);
    EXPECT_EQ(n, expected);
  }
  line_copy token("lzfpc 0,5");
  std::string word;
  ASSERT_EQ(next_number_token(token.data(), word), 1);
  ASSERT_EQ(next_number_token(token.data(), word), 1);
  EXPECT_EQ(word, "0,5");
  // A comma belongs to a token only between two digits; next to a letter it separates, as in 1,x.
  line_copy words("a,b 1,x");
  for (const char* expected : {"a", "b", "1", "x"}) {
    ASSERT_EQ(next_number_token(words.data(), word), 1);
    EXPECT_EQ(word, expected);
  }
  EXPECT_EQ(not_a_number_text("The depth", 2, "channel hotstart file", "h.lst", "0,5"),
            "Error: The depth on line 2 of the channel hotstart file h.lst is \"0,5\", which is not a number (a "
            "decimal comma: write 0.5).\n");
}

}  // namespace
