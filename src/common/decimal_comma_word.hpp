#pragma once
// Finds a number written with a decimal comma among the blank-separated words of a line, for the
// readers that take commas for separators: such a word would be read as two values, every later
// one a column off.
#include <string>

namespace pluvo {

// The place (from 1) of the first blank-separated word of line written with a decimal comma
// ("29,92"), with the word; 0 when there is none.
int decimal_comma_word(const std::string& line, std::string& word);

// After read_whole_numbers read the count values of line (got, bad and text as it gives them): a
// word among them written with a decimal comma, before any token that is no number, becomes the
// token refused (got -1, bad its place, text the word).
void name_decimal_comma(const std::string& line, int count, int& got, int& bad, std::string& text);

}  // namespace pluvo
