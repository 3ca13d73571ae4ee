// A long-term run from a START_DATE that passes over storms, split through its hotstarts: each
// half names its events and dry spells as the uninterrupted run names those windows, through the
// project reader on the strip; a companion written before the passed-over storms were carried is
// still read, its spells named as before.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "run/scratch_dir.hpp"
#include "run/store_projects.hpp"
#include "run/whole_project.hpp"

namespace {

using pluvo_test::read_file;
using pluvo_test::write_file;

// The headings of the summary's windows, in order: each event and each dry spell.
std::vector<std::string> window_headings(const std::string& summary) {
  std::vector<std::string> headings;
  std::istringstream in(summary);
  for (std::string line; std::getline(in, line);) {
    int n = 0, k = 0;
    char rest = 0;
    if (line == "The run's dry spell" || std::sscanf(line.c_str(), "Event %d%c", &n, &rest) == 1 ||
        std::sscanf(line.c_str(), "Before event %d%c", &n, &rest) == 1 ||
        std::sscanf(line.c_str(), "After event %d%c", &n, &rest) == 1 ||
        std::sscanf(line.c_str(), "Between events %d and %d%c", &n, &k, &rest) == 2)
      headings.push_back(line);
  }
  return headings;
}

std::vector<std::string> run_headings(const std::string& cards, const char* hotstarts) {
  std::remove("w.sum");
  const pluvo_test::project_result r = pluvo_test::run_strip_cards(cards + hotstarts);
  EXPECT_FALSE(r.stopped) << r.out;
  EXPECT_EQ(r.out.find("Note:"), std::string::npos) << r.out;
  return window_headings(read_file("w.sum"));
}

const char* const write_hotstarts = "WRITE_SM_HOTSTART sm.hot\nWRITE_OV_HOTSTART ov.hot\n";
const char* const read_hotstarts = "READ_SM_HOTSTART sm.hot\nREAD_OV_HOTSTART ov.hot\n";

// The three storms of the strip (1 June 10:00, 2 June 14:00, 3 June 9:00, twenty minutes each)
// from a START_DATE after the first, and after all three. The first half ends at the split, the
// continuation reads its hotstarts without the START_DATE; the window the split falls in is in
// both halves, under the uninterrupted run's name.
TEST(StartDateSplits, EachHalfNamesItsWindowsAsTheUninterruptedRun) {
  pluvo_test::scratch_dir dir;
  const std::string cards = pluvo_test::store_projects::june("");
  const struct {
    const char* name;
    const char* start;
    std::vector<std::string> whole;
    std::vector<const char*> splits;
  } cases[] = {
      {"from a START_DATE after the first storm", "START_DATE 2020 6 1\nSTART_TIME 12 0\n",
       {"Before event 2", "Event 2", "Between events 2 and 3", "Event 3", "After event 3"},
       {"2020 6 2 6 0", "2020 6 2 14 10", "2020 6 2 22 0"}},
      {"from a START_DATE after every storm", "START_DATE 2020 6 3\nSTART_TIME 12 0\n", {"The run's dry spell"},
       {"2020 6 3 18 0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> whole = run_headings(cards + c.start, "");
    ASSERT_EQ(whole, c.whole);
    for (const char* at : c.splits) {
      SCOPED_TRACE(at);
      const std::vector<std::string> first =
          run_headings(cards + c.start + "END_TIME " + at + "\n", write_hotstarts);
      const std::vector<std::string> second = run_headings(cards, read_hotstarts);
      ASSERT_FALSE(first.empty());
      ASSERT_FALSE(second.empty());
      EXPECT_EQ(first.back(), second.front());
      std::vector<std::string> joined = first;
      joined.insert(joined.end(), second.begin() + 1, second.end());
      EXPECT_EQ(joined, whole);
    }
  }
}

// A companion without the count of passed-over storms (written before it was carried) is read
// as before: the continuation goes on, its first dry spell named after the storm before its clock.
TEST(StartDateSplits, ACompanionWithoutThePassedOverStormsNamesItsSpellsAsBefore) {
  pluvo_test::scratch_dir dir;
  const std::string cards = pluvo_test::store_projects::june("");
  run_headings(cards + "START_DATE 2020 6 1\nSTART_TIME 12 0\nEND_TIME 2020 6 2 6 0\n", write_hotstarts);
  for (const char* file : {"sm.hot.state", "ov.hot.clock"}) {
    std::string text = read_file(file);
    const std::string store = "STORE storms_passed_over 1 1\n1\n";
    const size_t at = text.find(store);
    ASSERT_NE(at, std::string::npos) << file;
    write_file(file, text.erase(at, store.size()));
  }
  const std::vector<std::string> second = run_headings(cards, read_hotstarts);
  EXPECT_EQ(second, (std::vector<std::string>{"Between events 1 and 2", "Event 2", "Between events 2 and 3", "Event 3",
                                              "After event 3"}));
}

}  // namespace
