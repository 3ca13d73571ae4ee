// The user's reference (REFERENCE.md beside the README) names every card the project-file reader
// knows: a card added to the table without a line in the reference fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "input/project_cards.hpp"

namespace {

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::string repository = std::string(PLUVO_TEST_DATA) + "/..";

TEST(Reference, NamesEveryCardOfTheCardTable) {
  const std::string reference = read_text(repository + "/REFERENCE.md");
  ASSERT_FALSE(reference.empty()) << "REFERENCE.md is missing beside the README";
  std::ostringstream missing;
  int count = 0;
  for (const pluvo::project_card& card : pluvo::project_card_table()) {
    // A card is named as code, `KEYWORD`, so a keyword inside a longer one does not count.
    if (reference.find("`" + std::string(card.keyword) + "`") != std::string::npos) continue;
    missing << "  " << card.keyword << " (code " << card.code << ")\n";
    ++count;
  }
  EXPECT_EQ(count, 0) << "cards of the card table that REFERENCE.md does not name:\n" << missing.str();
}

TEST(Reference, TheReadmePointsToIt) {
  EXPECT_NE(read_text(repository + "/README.md").find("REFERENCE.md"), std::string::npos);
}

}  // namespace
