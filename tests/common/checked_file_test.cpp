/*
 * Exercises opening, path lookup and closing of file records. Lookup depends on state shared by
 * the whole process: the project directory, the output directory, the current directory and the
 * bound run_context. The tests that resolve relative names therefore set the project directory
 * first, and opening the first output file then makes the output folder current. A record holds
 * its stream beside a guard copy of the pointer, and closing compares the two before it trusts the
 * stream.
 */
#include "common/checked_file.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/run_context.hpp"
#include "printed.hpp"
#include "scratch_dir.hpp"

namespace {

using namespace pluvo;

std::string current_directory() { return std::filesystem::current_path().string(); }

TEST(CheckedFile, OutputDirectoryUnderTheProjectBecomesRelativeAndCurrent) {
  scratch_dir dir;
  set_project_directory(dir.root(), dir.root().size());
  set_output_directory(dir.path("out"));
  // Until a file is opened for writing the output directory is still the full path, with a
  // separator added; the open below makes the folder current and shortens the setting to be
  // relative to the project.
  EXPECT_EQ(output_directory, dir.path("out/"));
  checked_file summary;
  ASSERT_TRUE(checked_file_open(summary, "a.sum", "w"));
  EXPECT_EQ(summary.path, dir.root() + "out/a.sum");
  EXPECT_EQ(summary.mode, 'w');
  EXPECT_TRUE(dir.exists("out/a.sum"));
  EXPECT_EQ(output_directory, "out/");
  EXPECT_EQ(current_directory(), dir.path("out"));

  // Inputs: where named, else in the output folder, else beside the project file.
  dir.write("out/map.asc", "m");
  dir.write("soil.asc", "s");
  // Going back to the project folder means map.asc is not in the current directory and has to be
  // found through the output folder.
  ASSERT_EQ(chdir(dir.root().c_str()), 0);
  checked_file input;
  ASSERT_TRUE(checked_file_open(input, "map.asc", "r"));
  EXPECT_EQ(input.path, dir.root() + "out/map.asc");
  checked_file_close(input);
  ASSERT_TRUE(checked_file_open(input, "soil.asc", "r"));
  // The file is found where named, so the path stays as given. From the output folder, below, the
  // same name is found only beside the project file and gets the full path.
  EXPECT_EQ(input.path, "soil.asc");
  ASSERT_EQ(chdir(dir.path("out").c_str()), 0);
  checked_file_close(input);
  ASSERT_TRUE(checked_file_open(input, "soil.asc", "r"));
  EXPECT_EQ(input.path, dir.root() + "soil.asc");
}

// A relative project directory still names the same folder once the output folder below it
// has become the current directory.
TEST(CheckedFile, RelativeProjectDirectorySurvivesTheChangeOfDirectory) {
  scratch_dir dir;
  dir.write("proj/soil.asc", "s");
  ASSERT_EQ(chdir(dir.root().c_str()), 0);
  // The second argument is the number of characters of the path to use, here all 4 of proj.
  set_project_directory("proj", 4);
  set_output_directory("proj/out");
  checked_file file;
  ASSERT_TRUE(checked_file_open(file, "a.sum", "w"));
  EXPECT_TRUE(dir.exists("proj/out/a.sum"));
  // The relative name has become a full path, since proj would mean another folder once proj/out
  // is current.
  EXPECT_EQ(project_directory, dir.root() + "proj/");
  EXPECT_EQ(current_directory(), dir.path("proj/out"));
  checked_file input;
  ASSERT_TRUE(checked_file_open(input, "soil.asc", "r"));
  EXPECT_EQ(input.path, dir.root() + "proj/soil.asc");
}

TEST(CheckedFile, NamesResolveAgainstTheProjectDirectory) {
  scratch_dir dir;
  dir.write("maps/map.asc", "1");
  // From the root folder none of the relative names below can be found by chance, so each hit
  // comes from the project directory.
  ASSERT_EQ(chdir("/"), 0);
  // The length cuts off both the word ignored and the separator before it, and the separator is
  // put back when the directory is set.
  set_project_directory(dir.root() + "ignored", dir.root().size() - 1);  // no trailing separator
  EXPECT_EQ(project_directory, dir.root());
  struct tc {
    // Backslashes are read as separators and surrounding quotes are dropped. An unknown or empty
    // mode is refused even for a file that exists, and a refused open leaves the path empty.
    const char* name;
    const char* mode;
    bool opens;
    std::string path;
  } cases[] = {
      {"maps/map.asc", "r", true, dir.root() + "maps/map.asc"},
      {"maps\\map.asc", "r", true, dir.root() + "maps/map.asc"},
      {"\"maps/map.asc\"", "r", true, dir.root() + "maps/map.asc"},
      {"new.out", "w", true, dir.root() + "new.out"},
      {"maps\\made.out", "a", true, dir.root() + "maps/made.out"},
      {"missing.asc", "r", false, ""},
      {"", "r", false, ""},
      {"maps/map.asc", "x", false, ""},
      {"maps/map.asc", "", false, ""},
  };
  for (const tc& c : cases) {
    // A fresh record for each case avoids the message about opening over a file that was not
    // closed.
    checked_file file;
    std::string printed = printed_by([&] { EXPECT_EQ(checked_file_open(file, c.name, c.mode), c.opens) << c.name; });
    EXPECT_EQ(file.path, c.path) << c.name;
    if (c.opens) {
      EXPECT_EQ(printed, "") << c.name;
    }
  }
  EXPECT_TRUE(dir.exists("new.out"));  // a write candidate is made by trying it
  EXPECT_TRUE(dir.exists("maps/made.out"));
  checked_file file;
  EXPECT_EQ(printed_by([&] { checked_file_open(file, "missing.asc", "r"); }),
            "Error getting new filename from missing.asc\n");
}

// The path a file would get, found without creating, truncating or printing anything.
TEST(CheckedFile, PlannedPathsTouchNothing) {
  scratch_dir dir;
  dir.write("maps/map.asc", "1");
  dir.write("kept.out", "data");
  ASSERT_EQ(chdir("/"), 0);
  set_project_directory(dir.root(), dir.root().size());
  const std::string printed = printed_by([&] {
    EXPECT_EQ(planned_file_path("maps\\map.asc", 'r'), dir.root() + "maps/map.asc");
    EXPECT_EQ(planned_file_path("new.out", 'w'), dir.root() + "new.out");
    EXPECT_EQ(planned_file_path("kept.out", 'w'), dir.root() + "kept.out");
    EXPECT_EQ(planned_file_path("missing.asc", 'r'), "");
  });
  EXPECT_EQ(printed, "");
  EXPECT_FALSE(dir.exists("new.out"));
  checked_file kept;
  ASSERT_TRUE(checked_file_open(kept, "kept.out", "r"));
  char text[8] = {};
  // Up to 7 bytes are read into a zeroed buffer of 8, so the text stays terminated. Getting all 4
  // back shows that planning a write did not truncate the file.
  EXPECT_EQ(std::fread(text, 1, sizeof text - 1, kept.stream), 4u);
  EXPECT_STREQ(text, "data");
}

TEST(CheckedFile, NumberedRunsPrefixWhatTheyWrite) {
  scratch_dir dir;
  dir.write("run.sum", "input");
  // This file is there to make the maps folder, in which the append case creates its output.
  dir.write("maps/keep", "");
  set_project_directory(dir.root(), dir.root().size());
  run_context numbered;
  numbered.run_number = 3;
  numbered.run_number_prefix_on = 1;
  const run_context_binding bound(numbered);
  // Run number 3 gives the prefix 0003_, put before the file name and not before its folder. Only
  // writing and appending use it, so reading run.sum still finds the input.
  struct tc {
    const char* name;
    const char* mode;
    std::string path;
  } cases[] = {
      {"run.sum", "w", dir.root() + "0003_run.sum"},
      {"run.sum", "r", dir.root() + "run.sum"},
      {"maps/depth.out", "a", dir.root() + "maps/0003_depth.out"},
  };
  for (const tc& c : cases) {
    checked_file file;
    ASSERT_TRUE(checked_file_open(file, c.name, c.mode)) << c.name;
    EXPECT_EQ(file.path, c.path) << c.name;
  }
  EXPECT_EQ(dir.read("run.sum"), "input");
}

TEST(CheckedFile, CloseReportsACorruptStream) {
  scratch_dir dir;
  checked_file file;
  EXPECT_EQ(printed_by([&] { EXPECT_EQ(checked_file_close(file), 0); }), "");
  EXPECT_EQ(printed_by([&] { checked_file_close_void(file); }), "");

  const std::string corrupt = "\n\n\nError with the file " + dir.path("x.txt") + ". The file pointer is corrupt.\n\n\n\n";
  ASSERT_TRUE(checked_file_open(file, dir.path("x.txt").c_str(), "w"));
  std::FILE* real = file.stream;
  // The guard still holds the opened stream. The plain close looks at the missing stream and
  // returns, while the void form sees that stream and guard differ, reports it and clears the
  // guard.
  file.stream = nullptr;
  EXPECT_EQ(printed_by([&] { checked_file_close(file); }), "");  // no stream: nothing to do
  EXPECT_EQ(printed_by([&] { checked_file_close_void(file); }), corrupt);
  EXPECT_EQ(file.guard, nullptr);
  // The record no longer knows the real stream, so the test has to close it.
  std::fclose(real);

  ASSERT_TRUE(checked_file_open(file, dir.path("x.txt").c_str(), "w"));
  std::FILE* other = std::fopen(dir.path("y.txt").c_str(), "w");
  std::FILE* mine = file.guard;
  // Both pointers are now set but differ, which the plain close reports as well; it then clears
  // the stream and the path.
  file.stream = other;
  EXPECT_EQ(printed_by([&] { checked_file_close(file); }), corrupt);
  EXPECT_EQ(file.stream, nullptr);
  EXPECT_EQ(file.path, "");
  std::fclose(mine);
}

// Opening a record that still holds a stream says so and closes the old stream, so its
// buffered data reach the file and no stream is lost.
TEST(CheckedFile, ReopeningClosesTheOldStream) {
  scratch_dir dir;
  checked_file file;
  ASSERT_TRUE(checked_file_open(file, dir.path("first.txt").c_str(), 'w'));
  // The text is not flushed here, so it can be read back below only if the second open closed this
  // stream.
  std::fputs("buffered", file.stream);
  const std::string second = dir.path("second.txt");
  EXPECT_EQ(printed_by([&] { ASSERT_TRUE(checked_file_open(file, second.c_str(), "w")); }),
            "\n\nError!!!!!!! opening a file when the previous file was not closed.\nOriginal file: " +
                dir.path("first.txt") + "\nNew file: " + second + "\n\n\n");
  EXPECT_EQ(dir.read("first.txt"), "buffered");
  EXPECT_EQ(file.path, second);

  // Moving leaves the source closed, so the stream has a single owner.
  checked_file moved(std::move(file));
  EXPECT_FALSE(file.is_open());
  EXPECT_TRUE(moved.is_open());
}

TEST(CheckedFile, OverlongPathIsReported) {
  scratch_dir dir;
  checked_file file;
  // A name of more than 1100 characters goes past the longest path accepted, and the length
  // message follows the usual one for a name that cannot be resolved.
  const std::string name = dir.root() + std::string(1100, 'n');
  EXPECT_EQ(printed_by([&] { EXPECT_FALSE(checked_file_open(file, name.c_str(), "r")); }),
            "Error getting new filename from " + name + "\nError.... name too long!!!\n\n\n");
}

}  // namespace
