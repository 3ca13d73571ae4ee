// The infiltration method a project's cards choose, through the real project reader: the summary
// names that method alone, and of two method cards the later one holds (one value, so no pair of
// methods can be on together).
#include <gtest/gtest.h>

#include <string>

#include "run/scratch_dir.hpp"
#include "run/whole_project.hpp"

namespace {

std::string with_method(std::string soil_cards, const std::string& method_cards) {
  const std::string redist = "INF_REDIST\n";
  return soil_cards.replace(soil_cards.find(redist), redist.size(), method_cards);
}

TEST(InfiltrationSchemeProject, TheSummaryNamesTheChosenMethodAlone) {
  const char* const lines[] = {"Infiltration with redistribution.", "Green & Ampt infiltration.",
                               "Infiltration by Richards Eq.", "G&A Infiltration through layered soils."};
  const struct {
    const char* name;
    const char* method_cards;
    const char* line;
  } cases[] = {
      {"Green and Ampt", "GREEN_AMPT\n", lines[1]},
      {"redistribution", "INF_REDIST\n", lines[0]},
      {"the later of two cards", "INF_REDIST\nGREEN_AMPT\n", lines[1]},
      {"the later of two cards, reversed", "GREEN_AMPT\nINF_REDIST\n", lines[0]},
  };
  for (const auto& c : cases) {
    pluvo_test::scratch_dir dir;
    const std::string soil = with_method(pluvo_test::redistribution_soil("0.2"), c.method_cards);
    const pluvo_test::project_result r = pluvo_test::run_strip_project(soil);
    ASSERT_FALSE(r.stopped) << c.name << ":\n" << r.out;
    const std::string sum = pluvo_test::read_file("w.sum");
    for (const char* line : lines)
      EXPECT_EQ(sum.find(std::string(line) + "\n") != std::string::npos, line == c.line) << c.name << ": " << line;
    EXPECT_GT(pluvo_test::number_after(sum, "volume of infiltrated water:"), 0.0) << c.name;
  }
}

}  // namespace
