// Where the results go, run through the built program on the small bad-project fixture: an output
// whose folder is not there, is no folder or cannot be written stops the run before any file is
// opened, naming the card and the folder, and exits 1; nothing lands in the working folder
// instead, and no input (nor an earlier run's summary there) changes. A folder given as it is
// takes its results, wherever it lies.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "run/bad_project_fixture.hpp"
#include "run/scratch_dir.hpp"

namespace output_places_test {

using bad_project::both;
using bad_project::card;
using bad_project::good_project;
using bad_project::project_files;
using bad_project::write_project;
using pluvo_test::read_file;
using pluvo_test::run_bounded;
using pluvo_test::scratch_dir;

std::string run_project(const std::string& shell_setup, int& status) {
  return run_bounded(shell_setup + "exec timeout -s KILL 10 " + std::string(PLUVO_BINARY) + " p.prj 2>&1 </dev/null",
                     status);
}

std::set<std::string> files_here() {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::recursive_directory_iterator(".")) names.insert(e.path().string());
  return names;
}

std::string full_path(const std::string& name) {
  return std::filesystem::weakly_canonical(std::filesystem::absolute(name)).string();
}

// Why a file cannot be made in folder, as the system says it ("" when one can): asked by making
// one, as the permission bits do not answer for root.
std::string make_refused(const std::string& folder) {
  const std::string probe = folder + "/probe-" + std::to_string(getpid());
  const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return std::strerror(errno);
  close(fd);
  unlink(probe.c_str());
  return "";
}

// A folder this user cannot make a file in: one made read-only here, unless permissions do not
// bind this user (root), then a folder of the system's; "" when there is none.
std::string unwritable_folder() {
  std::filesystem::create_directory("locked");
  chmod("locked", 0555);
  for (const char* folder : {"locked", "/sys", "/proc"})
    if (std::filesystem::is_directory(folder) && !make_refused(folder).empty()) return folder;
  return "";
}

struct place_case {
  const char* name;
  // The project's change; given the unwritable folder.
  std::function<void(project_files&, const std::string&)> mutate;
  std::function<std::string(const std::string&)> message;
  bool needs_unwritable = false;
};

std::function<void(project_files&, const std::string&)> edit(std::function<void(project_files&)> f) {
  return [=](project_files& files, const std::string&) { f(files); };
}

const char* const map_not_there =
    ", which is not there: under MAP_TYPE 0 the card names the folder its numbered maps are written into. No "
    "file was opened.\n";

TEST(OutputPlaces, AnOutputWhoseFolderCannotTakeItStopsTheRunBeforeAnythingIsWritten) {
  const place_case cases[] = {
      {"output folder that is a file",
       edit(both(card("OUTPUT_FOLDER", "results"), [](project_files& f) { f["results"] = "a file\n"; })),
       [](const std::string&) {
         return std::string(
             "Error: Project card OUTPUT_FOLDER names the folder results, which is a file, not a folder; name a "
             "folder. No output was written.\n");
       }},
      {"output folder that cannot be written",
       [](project_files& f, const std::string& locked) { card("OUTPUT_FOLDER", locked)(f); },
       [](const std::string& locked) {
         return "Error: Project card OUTPUT_FOLDER names the folder " + locked + ", which cannot be written (" +
                make_refused(locked) + "); name a folder the run may write in. No output was written.\n";
       },
       true},
      {"summary in a folder not made", edit(card("SUMMARY", "gone/p.sum")),
       [](const std::string&) {
         return std::string(
             "Error: Card SUMMARY names the output file gone/p.sum in the folder gone, which is not there; make it "
             "first, or name a folder that is. No file was opened.\n");
       }},
      {"hydrograph in a folder a file stands on",
       edit(both(card("OUTLET_HYDRO", "notes/p.hyd"), [](project_files& f) { f["notes"] = "a file\n"; })),
       [](const std::string&) {
         return std::string(
             "Error: Card OUTLET_HYDRO names the output file notes/p.hyd in the folder notes, which is a file, not a "
             "folder; name a folder. No file was opened.\n");
       }},
      {"summary in a folder that cannot be written",
       [](project_files& f, const std::string& locked) { card("SUMMARY", locked + "/p.sum")(f); },
       [](const std::string& locked) {
         return "Error: Card SUMMARY names the output file " + locked + "/p.sum in the folder " + locked +
                ", which cannot be written (" + make_refused(locked) +
                "); name a folder the run may write in. No file was opened.\n";
       },
       true},
      // Named by its card before the summary is made, not as a file "written by the run".
      {"hydrograph that names a folder",
       edit(both(card("OUTLET_HYDRO", "hyd"), [](project_files& f) { f["hyd/kept.txt"] = "kept\n"; })),
       [](const std::string&) {
         return "Error: Card OUTLET_HYDRO names the file hyd, which is a folder, not a regular file (" +
                full_path("hyd") + "); it was not opened.\n";
       }},
      // Two map cards in one folder not made: the folder is missing, not one file named twice.
      {"two map cards in one folder not made",
       edit(both(card("MAP_TYPE", "0"), both(card("DEPTH", "maps"), card("DIS_RAIN", "maps")))),
       [](const std::string&) { return std::string("Error: Card DEPTH gives maps") + map_not_there; }},
      {"map folder that cannot be written",
       [](project_files& f, const std::string& locked) {
         card("MAP_TYPE", "0")(f);
         card("DEPTH", locked)(f);
       },
       [](const std::string& locked) {
         return "Error: Card DEPTH names the folder " + locked + ", which cannot be written (" + make_refused(locked) +
                "); name a folder the run may write in. No file was opened.\n";
       },
       true},
  };
  for (const place_case& c : cases) {
    scratch_dir dir;
    const std::string locked = unwritable_folder();
    if (c.needs_unwritable && locked.empty()) {
      ADD_FAILURE() << c.name << ": no folder here refuses a new file";
      continue;
    }
    project_files files = good_project();
    files["p.sum"] = "the summary of an earlier run\n";  // in the working folder, where no result may land
    c.mutate(files, locked);
    write_project(files);
    const std::set<std::string> before = files_here();
    int status = -1;
    const std::string out = run_project("", status);
    const std::string message = c.message(locked);
    EXPECT_EQ(status, 1) << c.name << "\n" << out;
    EXPECT_NE(out.find(message), std::string::npos) << c.name << "\n" << message << out;
    EXPECT_EQ(out.find("which is also"), std::string::npos) << c.name << "\n" << out;
    EXPECT_EQ(out.find("Running...."), std::string::npos) << c.name;
    EXPECT_EQ(files_here(), before) << c.name << ": a file was made";
    for (const auto& [name, text] : files) EXPECT_EQ(read_file(name), text) << c.name << ": " << name << " changed";
    chmod("locked", 0755);
  }
}

// An earlier output kept read-only in the output folder is not written beside it in the working
// folder: the run stops naming the card and the file.
TEST(OutputPlaces, AReadOnlyEarlierOutputStopsTheRun) {
  scratch_dir dir;
  project_files files = good_project();
  card("OUTPUT_FOLDER", "results")(files);
  files["results/p.sum"] = "kept read-only\n";
  write_project(files);
  chmod("results/p.sum", 0444);
  if (geteuid() == 0) GTEST_SKIP() << "root may write over a read-only file: nothing here refuses the write";
  const std::set<std::string> before = files_here();
  int status = -1;
  const std::string out = run_project("", status);
  EXPECT_EQ(status, 1) << out;
  const std::string message = "Error: Card SUMMARY names the output file p.sum (" + full_path("results/p.sum") +
                              "), which cannot be written (Permission denied). No file was opened.\n";
  EXPECT_NE(out.find(message), std::string::npos) << message << out;
  EXPECT_EQ(files_here(), before);
  EXPECT_EQ(read_file("results/p.sum"), "kept read-only\n");
}

// A folder given as it is takes the run's results, and nothing lands in the working folder: a
// folder below it, a file named by its full path, and an output folder beside the project folder.
TEST(OutputPlaces, EveryResultLandsWhereItWasAsked) {
  const struct {
    const char* name;
    std::function<void(project_files&, const std::string&)> mutate;  // given the scratch folder
    std::vector<std::string> written;                                // below the scratch folder
  } cases[] = {
      {"summary in a folder below", edit(both(card("SUMMARY", "sums/p.sum"), [](project_files& f) { f["sums/.keep"] = ""; })),
       {"sums/p.sum", "p.hyd"}},
      {"hydrograph by its full path",
       [](project_files& f, const std::string& root) {
         card("OUTLET_HYDRO", root + "far/p.hyd")(f);
         f["far/.keep"] = "";
       },
       {"far/p.hyd", "p.sum"}},
      {"output folder beside the project folder",
       [](project_files& f, const std::string& root) {
         card("PROJECT_FOLDER", root + "proj")(f);
         card("OUTPUT_FOLDER", root + "out")(f);
         f["proj/.keep"] = "";
         f["out/.keep"] = "";
       },
       {"out/p.hyd", "out/p.sum"}},
  };
  for (const auto& c : cases) {
    scratch_dir dir;
    project_files files = good_project();
    c.mutate(files, dir.root());
    write_project(files);
    int status = -1;
    const std::string out = run_project("", status);
    EXPECT_EQ(status, 0) << c.name << "\n" << out;
    for (const std::string& name : c.written) EXPECT_FALSE(read_file(name).empty()) << c.name << ": " << name;
    for (const char* result : {"p.sum", "p.hyd"}) {
      if (std::find(c.written.begin(), c.written.end(), result) != c.written.end()) continue;
      EXPECT_FALSE(std::filesystem::exists(result)) << c.name << ": " << result << " in the working folder";
    }
  }
}

// A file-size limit with its signal left to the default action (which would kill the run without
// a word): the write past it fails, the output it cut is named, and the run exits 1.
TEST(OutputPlaces, AFileSizeLimitFailsTheRunWithItsMessage) {
  scratch_dir dir;
  write_project(good_project());
  std::signal(SIGXFSZ, SIG_DFL);  // the run gets the signal's default action, whatever this program's is
  int status = -1;
  const std::string out = run_project("ulimit -f 1; ", status);
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("Error: The output file p.sum of card SUMMARY could not be written whole (a write or its close "
                     "failed: a full disk, a file-size limit or a lost device); what the run wrote to it is lost or "
                     "cut short.\n"),
            std::string::npos)
      << out;
}

}  // namespace output_places_test
