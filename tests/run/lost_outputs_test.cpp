// An output whose disk fills while the run writes it: the run closes every output at its end,
// names the one whose writes failed with its card, and fails (exit status 1), whichever output it
// is, however it was opened.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "common/error_state.hpp"
#include "record/model_state.hpp"
#include "run/driver.hpp"
#include "run/card_fixtures.hpp"
#include "run/full_disk.hpp"
#include "run/scratch_dir.hpp"
#include "run/whole_project.hpp"

namespace {

using pluvo::checked_file;
using pluvo::model_state;

struct lost_output_case {
  const char* card;
  checked_file model_state::*file;
};

// The strip with outputs opened with the project's files and by the set-up.
const char* lost_output_cards() {
  return "RUNOFF_MMPH r.mmh\nRAINFALL_MMPH b.mmh\nSIG_OUTLET_HYDRO s6.hyd\nMAP_TYPE 1\nDEPTH d.dat\nQ4_INPUT q4.in\n";
}

TEST(LostOutputs, AFullDiskUnderAnyOutputFailsTheRunNamingIt) {
  const lost_output_case cases[] = {
      {"SUMMARY", &model_state::summary_fp},
      {"OUTLET_HYDRO", &model_state::outlet_hydrograph_fp},
      {"RUNOFF_MMPH", &model_state::runoff_mmh_fp},
      {"RAINFALL_MMPH", &model_state::basin_rain_mmh_fp},
      {"SIG_OUTLET_HYDRO", &model_state::hydrograph_6digit_fp},
      {"DEPTH", &model_state::depth_dataset_fp},
      {"Q4_INPUT", &model_state::q4_inflow_fp},
  };
  for (const lost_output_case& c : cases) {
    pluvo_test::scratch_dir dir;
    std::string path;
    // Once the set-up has opened every output, the case's file goes on a disk that is full.
    pluvo::set_phase_observer([&](const char* phase, int, model_state& m) {
      checked_file& f = m.*c.file;
      if (std::string(phase) != "init_hmet_stations_and_bands" || !f.is_open()) return;
      path = f.path;
      ASSERT_EQ(std::freopen("/dev/full", "w", f.stream), f.stream);
    });
    const pluvo_test::project_result r = pluvo_test::run_strip_project(lost_output_cards());
    pluvo::result_write_failed = false;
    ASSERT_FALSE(path.empty()) << c.card << " was not open\n" << r.out;
    EXPECT_TRUE(r.stopped) << c.card;
    const std::string message = "Error: The output file " + path + " of card " + c.card +
                                " could not be written whole (a write or its close failed: a full disk, a file-size "
                                "limit or a lost device); what the run wrote to it is lost or cut short.\n";
    EXPECT_NE(r.out.find(message), std::string::npos) << message << r.out;
    // Only the lost file is named.
    EXPECT_EQ(r.out.find("Error: The output file "), r.out.rfind("Error: The output file ")) << r.out;
  }
}

// A file written and closed within one function: its loss stops the run there, with the message
// naming it. The mask map is written in the set-up; a hotstart companion, line by line through the
// families' stores, as the run ends; the run time is appended after every other output closed.
TEST(LostOutputs, AFullDiskUnderAFileWrittenInOneGoFailsTheRunAtOnce) {
  struct one_go_case {
    const char* file;
    const char* role;
    const char* cards;
    bool in_set_up;  // the run stops before its first step
  };
  const one_go_case cases[] = {
      {"maskmap", "(numbered watershed mask output)", "", true},
      {"sm.hot.state", "WRITE_SM_HOTSTART (soil state)", "WRITE_SM_HOTSTART sm.hot\n", false},
      {"out_time.out", "(run time output)", "", false},
      // A numbered map inside the folder a card names is that card's.
      {"d/depth.0001.asc", "card DEPTH", "MAP_TYPE 0\nDEPTH d\nMAP_FREQ 10\n", false},
  };
  for (const one_go_case& c : cases) {
    pluvo_test::scratch_dir dir;
    std::filesystem::create_directories("d");
    pluvo_test::full_disk_under full(c.file);
    const pluvo_test::project_result r = pluvo_test::run_strip_project(lost_output_cards() + std::string(c.cards));
    ASSERT_FALSE(full.path().empty()) << c.file << " was not written\n" << r.out;
    EXPECT_TRUE(r.stopped) << c.file;
    const std::string message = full.message(c.role);
    EXPECT_NE(r.out.find(message), std::string::npos) << message << r.out;
    EXPECT_EQ(r.out.find("Error: The output file "), r.out.rfind("Error: The output file ")) << r.out;
    EXPECT_EQ(r.out.find("Running....") == std::string::npos, c.in_set_up) << r.out;
  }
}

// The evaporation output, which no card names: its loss names the soil water cards that write it.
TEST(LostOutputs, TheLostEvaporationOutputNamesTheCardsThatWriteIt) {
  pluvo_test::scratch_dir dir;
  pluvo_test::write_strip_grid();
  const std::string cards = pluvo_test::long_term_strip();
  pluvo_test::full_disk_under full("evap_out");
  const pluvo_test::project_result r = pluvo_test::run_project_cards(cards, 1);
  ASSERT_FALSE(full.path().empty()) << r.out;
  EXPECT_TRUE(r.stopped);
  const std::string message = full.message("INF_REDIST, INF_LAYERED_SOIL or INF_RICHARDS (evaporation output)");
  EXPECT_NE(r.out.find(message), std::string::npos) << message << r.out;
}

}  // namespace
