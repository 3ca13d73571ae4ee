// Files that are no files, folders that are not there, and results that cannot be written, run
// through the built program on the small bad-project fixture: each stops with its message and exit
// status 1, none waits on a FIFO or reads a device without end (every run is killed after 10 s),
// and none reports a lost result as success.
#include <gtest/gtest.h>
#include <sys/stat.h>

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
using bad_project::project_files;
using bad_project::write_project;
using pluvo_test::read_file;
using pluvo_test::run_bounded;
using pluvo_test::scratch_dir;

// The program run on p.prj, killed after 10 s: a run that waits on a FIFO or reads a device
// without end fails its case (status 137) instead of holding the suite.
std::string run_for_ten_seconds(const std::string& options, const std::string& shell_setup, int& status) {
  return run_bounded(shell_setup + "exec timeout -s KILL 10 " + std::string(PLUVO_BINARY) + " " + options +
                         " p.prj 2>&1 </dev/null",
                     status);
}

// The path the message gives for a file of the working folder.
std::string full_path(const std::string& name) {
  return std::filesystem::weakly_canonical(std::filesystem::absolute(name)).string();
}

std::string not_regular(const std::string& card_name, const std::string& name, const std::string& kind) {
  return "Error: Card " + card_name + " names the file " + name + ", which is " + kind + ", not a regular file (" +
         (name[0] == '/' ? name : full_path(name)) + "); it was not opened.\n";
}

struct special_case {
  const char* name;
  std::function<void(project_files&)> mutate;
  const char* fifo;  // made as a FIFO in place of the file of that name, or null
  std::function<std::string()> message;
};

std::ostream& operator<<(std::ostream& o, const special_case& c) { return o << c.name; }

// The project as it is: the case's FIFO stands in for one of its files.
std::function<void(project_files&)> unchanged() {
  return [](project_files&) {};
}

class SpecialFile : public ::testing::TestWithParam<special_case> {};

// Refused before anything is opened for writing: the folder holds only what the project wrote,
// and every input keeps its bytes.
TEST_P(SpecialFile, IsRefusedByItsCardBeforeAnythingIsOpened) {
  const special_case& c = GetParam();
  scratch_dir dir;
  project_files files = good_project();
  c.mutate(files);
  if (c.fifo) files.erase(c.fifo);
  write_project(files);
  if (c.fifo) {
    ASSERT_EQ(mkfifo(c.fifo, 0600), 0);
  }
  std::set<std::string> before;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) before.insert(entry.path().string());
  int status = -1;
  const std::string out = run_for_ten_seconds("", "", status);
  EXPECT_NE(out.find(c.message()), std::string::npos) << c.message() << "\n" << out;
  EXPECT_EQ(out.find("Running...."), std::string::npos) << out;
  EXPECT_EQ(status, 1) << out;
  std::set<std::string> after;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) after.insert(entry.path().string());
  EXPECT_EQ(after, before) << "a file was made";
  for (const auto& [name, text] : files) EXPECT_EQ(read_file(name), text) << name << " was changed";
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, SpecialFile,
    ::testing::Values(
        special_case{"fifo_as_elevation", unchanged(), "m.ele",
                     [] { return not_regular("ELEVATION", "m.ele", "a FIFO (named pipe)"); }},
        special_case{"fifo_as_watershed_mask", unchanged(), "m.msk",
                     [] { return not_regular("WATERSHED_MASK", "m.msk", "a FIFO (named pipe)"); }},
        special_case{"fifo_as_precip_file", unchanged(), "p.gag",
                     [] { return not_regular("PRECIP_FILE", "p.gag", "a FIFO (named pipe)"); }},
        special_case{"fifo_as_stream_cell", card("STREAM_CELL", "c.stm"), "c.stm",
                     [] { return not_regular("STREAM_CELL", "c.stm", "a FIFO (named pipe)"); }},
        special_case{"fifo_as_summary", unchanged(), "p.sum",
                     [] { return not_regular("SUMMARY", "p.sum", "a FIFO (named pipe)"); }},
        special_case{"fifo_as_outlet_hydro", unchanged(), "p.hyd",
                     [] { return not_regular("OUTLET_HYDRO", "p.hyd", "a FIFO (named pipe)"); }},
        special_case{"fifo_as_index_map_of_the_mapping_table",
                     both(change("p.prj", "MOISTURE w.map\n", "MAPPING_TABLE t.cmt\nMOISTURE w.map\n"),
                          [](project_files& f) { f["t.cmt"] = "PLUVO_INDEX_MAP_TABLES\nINDEX_MAP s.idx \"Soils\"\n"; }),
                     "s.idx",
                     [] { return not_regular("INDEX_MAP (mapping-table file)", "s.idx", "a FIFO (named pipe)"); }},
        special_case{"fifo_as_a_file_read_at_once", card("TIME_SERIES_FILE", "s.ts"), "s.ts",
                     [] {
                       return std::string(
                           "Error: Project card TIME_SERIES_FILE names the file s.ts, which is a FIFO (named pipe).\n");
                     }},
        special_case{"endless_device_as_channel_input", card("CHANNEL_INPUT", "/dev/zero"), nullptr,
                     [] { return not_regular("CHANNEL_INPUT", "/dev/zero", "a device"); }},
        special_case{"full_device_as_outlet_hydro", card("OUTLET_HYDRO", "/dev/full"), nullptr,
                     [] { return not_regular("OUTLET_HYDRO", "/dev/full", "a device"); }},
        special_case{"folder_as_elevation",
                     both(card("ELEVATION", "grids"), [](project_files& f) { f["grids/note.txt"] = "a folder\n"; }),
                     nullptr, [] { return not_regular("ELEVATION", "grids", "a folder"); }},
        special_case{"output_folder_not_there", card("OUTPUT_FOLDER", "results"), nullptr,
                     [] {
                       return std::string(
                           "Error: Project card OUTPUT_FOLDER names the folder results, which is not there; make it "
                           "first, or name a folder that is. No output was written.\n");
                     }},
        special_case{"project_saved_with_a_byte_order_mark", change("p.prj", "PLUVOPROJECT", "\xEF\xBB\xBFPLUVOPROJECT"),
                     nullptr, [] {
                       return std::string(
                           "File Does not Appear to be a Valid PLUVO/FLUMOX Project file\n"
                           "Its first line must be PLUVOPROJECT (or FLUMOXPROJECT), alone and in upper case; p.prj "
                           "begins with a UTF-8 byte-order mark (the bytes EF BB BF), which an editor writes when it "
                           "saves \"UTF-8 with BOM\". Save the file as plain UTF-8 or ASCII.\n");
                     }}),
    [](const ::testing::TestParamInfo<special_case>& info) { return std::string(info.param.name); });

// An output folder that is there takes the outputs, and nothing lands in the working folder.
TEST(OutputFolder, AFolderThatIsThereTakesTheOutputs) {
  scratch_dir dir;
  project_files files = good_project();
  card("OUTPUT_FOLDER", "results")(files);
  write_project(files);
  std::filesystem::create_directory("results");
  int status = -1;
  const std::string out = run_for_ten_seconds("", "", status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_FALSE(read_file("results/p.hyd").empty()) << out;
  EXPECT_FALSE(std::filesystem::exists("p.hyd"));
}

// Every regular file written is held to a size (the shell's file-size limit in blocks of 512 bytes,
// with the signal it would send ignored): a write past it fails as on a full disk. Every output lost
// is named with its card, and the run, single or of a batch, exits 1 instead of reporting success.
// With no bytes at all the numbered mask is lost as the grids are read, and the run stops there;
// with one block the small files are written and the summary is lost as the run ends.
TEST(LostResults, AResultThatCannotBeWrittenFailsTheRun) {
  const struct {
    const char* options;
    int blocks;
    std::vector<std::pair<const char*, const char*>> lost;  // file, and the card or what it is
  } runs[] = {
      {"", 0, {{"maskmap", "(numbered watershed mask output)"}}},
      {"", 1, {{"p.sum", "card SUMMARY"}}},
      {"-b2", 1, {{"0000_p.sum", "card SUMMARY"}, {"0001_p.sum", "card SUMMARY"}}},
  };
  for (const auto& r : runs) {
    scratch_dir dir;
    write_project(good_project());
    int status = -1;
    const std::string limit = "ulimit -f " + std::to_string(r.blocks) + "; trap '' XFSZ; ";
    const std::string out = run_for_ten_seconds(r.options, limit, status);
    EXPECT_EQ(status, 1) << limit << r.options << out;
    for (const auto& [path, role] : r.lost) {
      const std::string message = std::string("Error: The output file ") + path + " of " + role +
                                  " could not be written whole (a write or its close failed: a full disk, a file-size "
                                  "limit or a lost device); what the run wrote to it is lost or cut short.\n";
      EXPECT_NE(out.find(message), std::string::npos) << limit << r.options << "\n" << message << out;
    }
  }
}

}  // namespace
