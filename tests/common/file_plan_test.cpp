#include "common/file_plan.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "common/checked_file.hpp"
#include "common/error_state.hpp"
#include "printed.hpp"
#include "scratch_dir.hpp"

namespace {

using namespace pluvo;

// Every open passes the gate: a file read is an input from then on, and an output that no plan
// named cannot be opened over it; the file keeps its bytes and the run stops.
TEST(FileGate, NoFileIsOpenedForWritingOverAFileTheRunRead) {
  scratch_dir dir;
  ASSERT_EQ(chdir(dir.root().c_str()), 0);
  file_plan_start_run();
  dir.write("in.map", "the input");
  checked_file file;
  ASSERT_TRUE(checked_file_open(file, "in.map", "r"));
  checked_file_close(file);
  bool opened = true;
  const std::string out = printed_by([&] { opened = checked_file_open(file, "./in.map", "w"); });
  EXPECT_FALSE(opened);
  EXPECT_EQ(out.find("Error: The output file ./in.map would overwrite the input file in.map of (read by the run) ("),
            0u)
      << out;
  EXPECT_EQ(dir.read("in.map"), "the input");
  EXPECT_EQ(error_state.error_terminate, 1);
  error_state = error_state_record();

  // An output opened again by its writer, and a file read back after it was written, pass.
  ASSERT_TRUE(checked_file_open(file, "out.txt", "w"));
  checked_file_close(file);
  ASSERT_TRUE(checked_file_open(file, "out.txt", "a"));
  checked_file_close(file);
  ASSERT_TRUE(checked_file_open(file, "out.txt", "r"));
  checked_file_close(file);
  ASSERT_TRUE(checked_file_open(file, "out.txt", "a"));
  checked_file_close(file);
  // A new run forgets what the last one read.
  file_plan_start_run();
  EXPECT_TRUE(checked_file_open(file, "in.map", "w"));
  checked_file_close(file);
  file_plan_start_run();
}

// A planned input that is not there yet counts; two roles may not share an output; a folder is
// no file.
TEST(FilePlan, ClashesAmongPlannedFiles) {
  scratch_dir dir;
  ASSERT_EQ(chdir(dir.root().c_str()), 0);
  const struct {
    const char* input;
    const char* first;
    const char* second;
    const char* message;  // "" when there is no clash
  } rows[] = {
      {"later.map", "later.map", "", "Error: Card OUT_A names the output file later.map, which is also the input file "
                                     "later.map of card IN ("},
      {"", "same.out", "same.out", "Error: Card OUT_B names the output file same.out, which is also the output file "
                                   "same.out of card OUT_A ("},
      {"", "folder", "folder", ""},
      {"a.map", "b.out", "./c/../c.out", ""},
  };
  dir.write("folder/note", "x");
  for (const auto& row : rows) {
    file_plan_start_run();
    plan_file("IN", row.input, false);
    plan_file("OUT_A", row.first, true);
    plan_file("OUT_B", row.second, true);
    bool clash = false;
    const std::string out = printed_by([&] { clash = file_plan_clashes(); });
    EXPECT_EQ(clash, *row.message != 0) << row.first << out;
    if (*row.message) {
      EXPECT_EQ(out.find(row.message), 0u) << out;
    }
    error_state = error_state_record();
  }
  file_plan_start_run();
}

}  // namespace
