#pragma once
// What the project-file reader and the special cards' handlers share: the readers of a card's
// arguments, and the handler of the cards with forms of their own.
#include <string>

#include "input/project_cards.hpp"

namespace pluvo {

// The next argument of a card line: a file name or word, quotes removed; "" when absent.
std::string take_token(char* line);
int take_int(char* line);
double take_double(char* line);
// A token is a number when all of it is a finite one.
bool token_number(const std::string& token, double& value);
std::string lowered(std::string s);
// A file a card reads at once is a regular file that opens; otherwise the run stops naming the card.
bool card_file_readable(const char* card, const std::string& name);
bool is_folder(const std::string& path);

// The cards with forms of their own, each taken by its family's handler. False stops the reading.
bool apply_special_card(int code, char* line, card_blocks& b);

}  // namespace pluvo
