// Faults the start of a run finds in every run alike: a map folder that is not there, and a batch
// whose first run is refused on input that no run's values change. Each stops once, clearly,
// before anything is written. And what each run of a batch takes: its maps in a shared folder, its
// own line of the value file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "run/bad_project_fixture.hpp"
#include "run/scratch_dir.hpp"

namespace {

using bad_project::both;
using bad_project::card;
using bad_project::change;
using bad_project::good_project;
using bad_project::named_file;
using bad_project::project_files;

// The names in the working directory and below it.
std::set<std::string> files_here() {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::recursive_directory_iterator("."))
    names.insert(std::filesystem::relative(e.path(), ".").string());
  return names;
}

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::string run(const std::string& options, int& status) {
  return pluvo_test::run_bounded(std::string(PLUVO_BINARY) + " " + options + " p.prj 2>&1 </dev/null", status);
}

const char* const not_a_folder =
    ", which is not a folder: under MAP_TYPE 0 the card names the folder its numbered maps are written into. No "
    "file was opened.\n";
const char* const not_there =
    ", which is not there: under MAP_TYPE 0 the card names the folder its numbered maps are written into. No "
    "file was opened.\n";

// Under MAP_TYPE 0 a map card names a folder: one that is a file, or not there, stops the run
// before it starts, naming the card and its value, and nothing is written.
TEST(MapFolders, AMapCardThatNamesNoFolderStopsTheRunBeforeAnythingIsWritten) {
  const struct {
    const char* name;
    std::function<void(project_files&)> mutate;
    std::string message;
  } cases[] = {
      {"nutrient total given a file", both(card("NUTRIENTS", ""), named_file("TOTAL_OV_N", "tot.n", "notes\n")),
       std::string("Error: Card TOTAL_OV_N gives tot.n") + not_a_folder},
      {"depth maps in a folder not made", card("DEPTH", "maps/depth"),
       std::string("Error: Card DEPTH gives maps/depth") + not_there},
  };
  for (const auto& c : cases) {
    pluvo_test::scratch_dir dir;
    project_files files = good_project();
    card("MAP_TYPE", "0")(files);
    c.mutate(files);
    bad_project::write_project(files);
    const std::set<std::string> inputs = files_here();
    int status = -1;
    const std::string out = run("", status);
    EXPECT_EQ(status, 1) << c.name << "\n" << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.name << "\n" << out;
    EXPECT_EQ(out.find("Running...."), std::string::npos) << c.name;
    EXPECT_EQ(files_here(), inputs) << c.name << ": a file was written";
    for (const auto& [name, text] : files) EXPECT_EQ(pluvo_test::read_file(name), text) << c.name << ": " << name;
  }
}

// The folder that is there takes the numbered grids, of one card or of two sharing it, in a single
// run and in every run of a batch (each run's grids under its number).
TEST(MapFolders, AMapFolderThatIsThereTakesItsGrids) {
  const struct {
    const char* options;
    std::vector<const char*> cards;
    std::vector<const char*> grids;
  } cases[] = {
      {"", {"DEPTH"}, {"maps/depth.0001.asc"}},
      {"", {"DEPTH", "DISCHARGE"}, {"maps/depth.0001.asc", "maps/discharge.0001.asc"}},
      {"-b2", {"DEPTH", "DISCHARGE"},
       {"maps/0000_depth.0001.asc", "maps/0000_discharge.0001.asc", "maps/0001_depth.0001.asc",
        "maps/0001_discharge.0001.asc"}},
  };
  for (const auto& c : cases) {
    pluvo_test::scratch_dir dir;
    project_files files = good_project();
    card("MAP_TYPE", "0")(files);
    for (const char* map_card : c.cards) card(map_card, "maps")(files);
    bad_project::write_project(files);
    std::filesystem::create_directory("maps");
    int status = -1;
    const std::string out = run(c.options, status);
    EXPECT_EQ(status, 0) << c.options << " " << c.cards.size() << "\n" << out;
    for (const char* grid : c.grids) EXPECT_TRUE(std::filesystem::is_regular_file(grid)) << grid << "\n" << out;
  }
}

// A batch whose first run is refused on input that every run reads alike stops there, once; with
// a replacement value that differs from run to run, each run stands on its own.
TEST(RefusedBatches, AFaultOfEveryRunStopsTheBatchOnceAndARunOwnFaultOnlyItsRun) {
  const char* const retention = "Error: Project card RETENTION gives -5; the retention depth must be";
  const char* const batch_stop =
      "Error: Run 0 of the batch was refused before it started, and no replacement value had been read into its "
      "input: the other 2 runs would be refused the same way and were not started.\n";
  {
    pluvo_test::scratch_dir dir;
    project_files files = good_project();
    card("RETENTION", "-5")(files);
    bad_project::write_project(files);
    int status = -1;
    const std::string out = run("-b3", status);
    EXPECT_EQ(status, 1) << out;
    EXPECT_EQ(count(out, retention), 1u) << out;
    EXPECT_EQ(count(out, batch_stop), 1u) << out;
    EXPECT_EQ(out.find("Running...."), std::string::npos) << out;
  }
  {
    pluvo_test::scratch_dir dir;
    project_files files = good_project();
    change("p.prj", "MANNING_N 0.05\n", "REPLACE_PARAMS r.par\nREPLACE_VALS r.val\nMANNING_N 0.05\nRETENTION [R]\n")(
        files);
    files["r.par"] = "1\n[R] \"%.0lf\"\n";
    files["r.val"] = "-5\n2\n3\n";
    bad_project::write_project(files);
    int status = -1;
    const std::string out = run("-b3", status);
    EXPECT_EQ(status, 1) << out;
    EXPECT_EQ(count(out, retention), 1u) << out;
    EXPECT_EQ(out.find("Error: Run 0 of the batch"), std::string::npos) << out;
    EXPECT_EQ(count(out, "Running...."), 2u) << out;
    EXPECT_TRUE(std::filesystem::is_regular_file("0002_p.sum"));
  }
}

// A run past the end of the value file would repeat another line's values under its own number:
// each such run is refused, naming the file and its line count, and the runs within it go on.
TEST(RefusedBatches, ARunPastTheValueFileIsRefusedNamingTheFileAndItsLines) {
  const struct {
    const char* name;
    const char* options;
    const char* line_card;  // before REPLACE_VALS
    std::vector<std::string> messages;
    size_t runs;  // runs that went ahead
  } cases[] = {
      {"batch of five over three lines", "-b5", "",
       {"Error: The value file r.val holds 3 lines; this run takes line 4 (REPLACE_LINE, or the run's number in a "
        "batch).\n",
        "Error: The value file r.val holds 3 lines; this run takes line 5 (REPLACE_LINE, or the run's number in a "
        "batch).\n"},
       3},
      {"line 4 of three", "", "REPLACE_LINE 4\n",
       {"Error: The value file r.val holds 3 lines; this run takes line 4 (REPLACE_LINE, or the run's number in a "
        "batch).\n"},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pluvo_test::scratch_dir dir;
    project_files files = good_project();
    change("p.prj", "MANNING_N 0.05\n",
           std::string(c.line_card) + "REPLACE_PARAMS r.par\nREPLACE_VALS r.val\nMANNING_N [N]\n")(files);
    files["r.par"] = "1\n[N] \"%.3lf\"\n";
    files["r.val"] = "0.05\n0.06\n0.07\n";
    bad_project::write_project(files);
    int status = -1;
    const std::string out = run(c.options, status);
    EXPECT_EQ(status, 1) << out;
    for (const std::string& m : c.messages) EXPECT_EQ(count(out, m), 1u) << out;
    EXPECT_EQ(count(out, "Running...."), c.runs) << out;
  }
}

// A batch gives each run its own line of the value file: REPLACE_LINE, which chooses the line of a
// single run, is passed over in a batch, each run saying so.
TEST(Batches, EachRunOfABatchTakesItsOwnLineWhateverReplaceLineSays) {
  const struct {
    const char* options;
    std::vector<std::pair<std::string, std::string>> values;  // summary, the value it lists
  } cases[] = {
      {"", {{"p.sum", "0.060"}}},
      {"-b3", {{"0000_p.sum", "0.050"}, {"0001_p.sum", "0.060"}, {"0002_p.sum", "0.070"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    pluvo_test::scratch_dir dir;
    project_files files = good_project();
    change("p.prj", "MANNING_N 0.05\n", "REPLACE_LINE 2\nREPLACE_PARAMS r.par\nREPLACE_VALS r.val\nMANNING_N [N]\n")(
        files);
    files["r.par"] = "1\n[N] \"%.3lf\"\n";
    files["r.val"] = "0.05\n0.06\n0.07\n";
    bad_project::write_project(files);
    int status = -1;
    const std::string out = run(c.options, status);
    EXPECT_EQ(status, 0) << out;
    for (size_t n = 0; n < c.values.size(); ++n) {
      const auto& [summary, value] = c.values[n];
      EXPECT_NE(pluvo_test::read_file(summary).find("Using replacement values:\n  [N]            = " + value + "\n"),
                std::string::npos)
          << summary;
      const std::string passed_over = "Warning: Project card REPLACE_LINE is passed over: run " + std::to_string(n) +
                                      " of the batch takes line " + std::to_string(n + 1) + " of the value file.\n";
      EXPECT_EQ(count(out, passed_over), *c.options ? 1u : 0u) << out;
    }
  }
}

}  // namespace
