// The context a run is handed: a batch in this process gives each run its own value line and
// file number, and leaves nothing behind for the run after it.
#include <gtest/gtest.h>

#include <string>

#include "common/process.hpp"
#include "common/run_context.hpp"
#include "run/entry.hpp"
#include "run/whole_project.hpp"

namespace {

using pluvo_test::read_file;
using pluvo_test::write_file;

// The strip with its roughness as a key, one value line per run.
void write_batch_case() {
  pluvo_test::write_strip_grid();
  std::string cards = pluvo_test::strip_cards();
  cards.replace(cards.find("MANNING_N 0.03"), 14, "MANNING_N [N]");
  write_file("b.prj", "PLUVOPROJECT\nREPLACE_PARAMS pairs.in\nREPLACE_VALS vals.in\n" + cards);
  write_file("pairs.in", "1\n[N] \"%.3lf\"\n");
  write_file("vals.in", "0.030\n0.050\n0.080\n");
}

TEST(RunContext, EachBatchRunHasItsOwnValueLineAndNumberAndLeavesNothingBehind) {
  pluvo_test::scratch_dir dir;
  write_batch_case();
  char program[] = "pluvo", option[] = "-b3", file[] = "b.prj";
  char* argv[] = {program, option, file, nullptr};
  const int threads = pluvo::thread_count;
  pluvo::set_thread_count(1);
  pluvo::run_stopped_on_error = false;
  const std::string out = pluvo::printed_by([&] { pluvo::pluvo_main(3, argv); });
  EXPECT_FALSE(pluvo::run_stopped_on_error) << out;
  for (const char* value : {"0.030", "0.050", "0.080"})
    EXPECT_NE(out.find(std::string(" [N]            = ") + value + "\n"), std::string::npos) << value << "\n" << out;
  // A rougher strip gives a later, lower outlet peak: each run's hydrograph is its own.
  const std::string first = read_file("0000_w.hyd"), second = read_file("0001_w.hyd"), third = read_file("0002_w.hyd");
  ASSERT_FALSE(first.empty());
  EXPECT_NE(first, second);
  EXPECT_NE(second, third);
  EXPECT_NE(read_file("0002_w.sum").find("  [N]            = 0.080\n"), std::string::npos);

  // The batch's contexts were its own: the process's one holds no pairs and no prefix, so a
  // single run after it writes its files under their own names.
  const pluvo::run_context& left = pluvo::current_run_context();
  EXPECT_TRUE(left.replace_pair_list.empty());
  EXPECT_FALSE(left.replace_pairs_active);
  EXPECT_EQ(left.run_number_prefix_on, 0);
  EXPECT_EQ(left.run_index, 0);
  write_file("s.prj", "PLUVOPROJECT\n" + pluvo_test::strip_cards());
  pluvo::printed_by([] { pluvo::run_pluvo("s.prj", nullptr, "s.prj"); });
  EXPECT_FALSE(read_file("w.hyd").empty());
  EXPECT_EQ(read_file("0003_w.hyd"), "");
  pluvo::set_thread_count(threads);
}

}  // namespace
