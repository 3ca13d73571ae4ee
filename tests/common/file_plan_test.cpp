#include "common/file_plan.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <string>

#include "common/checked_file.hpp"
#include "common/error_state.hpp"
#include "common/file_identities.hpp"
#include "printed.hpp"
#include "scratch_dir.hpp"

namespace {

using namespace pluvo;

// Every open passes the gate: a file read is an input from then on, and an output that no plan
// named cannot be opened over it; the file keeps its bytes and the run stops.
TEST(FileGate, NoFileIsOpenedForWritingOverAFileTheRunRead) {
  scratch_dir dir;
  ASSERT_EQ(chdir(dir.root().c_str()), 0);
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
}

// A file read and then gone gives its inode up: a new file that takes the inode (here by a rename,
// as the system may give it to the next file made) is no input, even after a write had compared
// the two. Calibration drivers open their logs so between model runs.
TEST(FileGate, AFileGoneSinceItWasReadLeavesItsInodeFree) {
  scratch_dir dir;
  ASSERT_EQ(chdir(dir.root().c_str()), 0);
  dir.write("obs.in", "1\n");
  checked_file file;
  ASSERT_TRUE(checked_file_open(file, "obs.in", "r"));
  checked_file_close(file);
  for (int k = 0; k < 2; ++k) {  // the second open compares the files on disk
    ASSERT_TRUE(checked_file_open(file, "cost.out", "a"));
    checked_file_close(file);
  }
  std::filesystem::rename(dir.path("obs.in"), dir.path("log.txt"));
  bool opened = false;
  const std::string out = printed_by([&] { opened = checked_file_open(file, "log.txt", "w"); });
  EXPECT_TRUE(opened) << out;
  checked_file_close(file);
  EXPECT_EQ(error_state.error_terminate, 0);
  // Where the file read still stands, another name of it is refused.
  dir.write("kept.in", "1\n");
  ASSERT_TRUE(checked_file_open(file, "kept.in", "r"));
  checked_file_close(file);
  ASSERT_EQ(link(dir.path("kept.in").c_str(), dir.path("kept.out").c_str()), 0);
  printed_by([&] { opened = checked_file_open(file, "kept.out", "w"); });
  EXPECT_FALSE(opened);
  EXPECT_EQ(dir.read("kept.in"), "1\n");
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
}

// A FIFO, a device or a folder named where a file belongs is refused by its card before anything
// opens it (an open of the FIFO would wait for a writer); an output card may name a folder, into
// which its map series goes.
TEST(FilePlan, FilesThatAreNoFilesAreRefusedByTheirCard) {
  scratch_dir dir;
  ASSERT_EQ(chdir(dir.root().c_str()), 0);
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  dir.write("folder/note", "x");
  const std::string here = std::filesystem::weakly_canonical(std::filesystem::current_path()).string();
  const struct {
    const char* name;
    bool output;
    std::string message;  // "" when the file is taken
  } rows[] = {
      {"pipe", false, "Error: Card CARD names the file pipe, which is a FIFO (named pipe), not a regular file (" + here + "/pipe); it was not opened.\n"},
      {"pipe", true, "Error: Card CARD names the file pipe, which is a FIFO (named pipe), not a regular file (" + here + "/pipe); it was not opened.\n"},
      {"/dev/zero", false, "Error: Card CARD names the file /dev/zero, which is a device, not a regular file (/dev/zero); it was not opened.\n"},
      {"/dev/full", true, "Error: Card CARD names the file /dev/full, which is a device, not a regular file (/dev/full); it was not opened.\n"},
      {"folder", false, "Error: Card CARD names the file folder, which is a folder, not a regular file (" + here + "/folder); it was not opened.\n"},
      {"folder", true, ""},
  };
  for (const auto& row : rows) {
    file_plan_start_run();
    plan_file("CARD", row.name, row.output);
    bool refused = false;
    const std::string out = printed_by([&] { refused = file_plan_clashes(); });
    EXPECT_EQ(refused, !row.message.empty()) << row.name << out;
    if (!row.message.empty()) {
      EXPECT_EQ(out.substr(0, row.message.size()), row.message) << out;
    }
    // The open refuses it too, without waiting, when no plan came first.
    file_plan_start_run();
    error_state = error_state_record();
    checked_file file;
    bool opened = true;
    const std::string opening = printed_by([&] { opened = checked_file_open(file, row.name, row.output ? "w" : "r"); });
    EXPECT_FALSE(opened) << row.name;
    if (!row.message.empty()) {
      EXPECT_NE(opening.find(" names the file " + std::string(row.name) + ", which is "), std::string::npos) << opening;
    }
    error_state = error_state_record();
  }
}

// During a run each identity is made from its folder's, kept for the run: it must be the one made
// whole (the absolute path, links resolved as far as it exists) for files and folders, links to
// either, names that are not there yet, and paths through dots.
TEST(FileIdentity, KeptIdentitiesAreTheWholeOnes) {
  scratch_dir dir;
  ASSERT_EQ(chdir(dir.root().c_str()), 0);
  dir.write("real/a.txt", "a");
  dir.write("real/sub/c.txt", "c");
  std::filesystem::create_directory_symlink("real", dir.path("link"));
  std::filesystem::create_symlink("a.txt", dir.path("real/b.txt"));
  const std::string names[] = {"real/a.txt",     "link/a.txt",        "real/b.txt",       "link/b.txt",
                               "missing.txt",    "nofolder/x.txt",    "link/sub/../a.txt", "./real/a.txt",
                               "real/sub/",      "real/./sub/c.txt",  "link",              "real",
                               "link/nofolder/y", dir.path("link/sub/c.txt"), dir.path("link/missing")};
  for (const std::string& name : names) {
    const std::string whole = std::filesystem::weakly_canonical(std::filesystem::absolute(name)).string();
    EXPECT_EQ(file_identity(name), whole) << name;
    const file_identities_kept kept;
    EXPECT_EQ(file_identity(name), whole) << name;
    EXPECT_EQ(file_identity(name), whole) << name << " (kept)";
  }
}

}  // namespace
