/*
 * Opens the nutrient hydrograph files of a model with two flagged constituents and checks both
 * outcomes: open streams and files on disk for the one, and a message, error code 4 and the stop
 * flag for the other. An entry gives a base name, to which .conc and .mass are added.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/error_state.hpp"
#include "common/printed.hpp"
#include "output/output_phases.hpp"
#include "record/model_state.hpp"
#include "run/scratch_dir.hpp"

namespace {

using namespace pluvo;

TEST(NutrientHydrographOutputs, OpenEachFlaggedConstituentOrStopWithItsName) {
  pluvo_test::scratch_dir dir;
  auto m = std::make_unique<model_state>();
  m->tvx_state = std::make_unique<tvx_object>();
  m->tvx_state->out_hyd[0] = {1, "no2"};
  // No folder named missing is made in the scratch folder, so missing/do.conc cannot be created.
  m->tvx_state->out_hyd[8] = {1, "missing/do"};
  m->total_chan_n_flag = 1;
  m->total_chan_n_file = "tn.out";
  const std::string out = printed_by([&] { open_tvx_hydrograph_outputs(*m); });
  EXPECT_TRUE(m->total_chan_n_fp.is_open());
  EXPECT_TRUE(m->tvx_hyd_conc_fp[0].is_open());
  EXPECT_TRUE(m->tvx_hyd_mass_fp[0].is_open());
  EXPECT_TRUE(dir.exists("no2.conc"));
  EXPECT_TRUE(dir.exists("no2.mass"));
  EXPECT_NE(out.find("Error opening nutrient concentration output file (hydrograph style )\n"
                     "for the Dissolved Oxygen (O2) hydrograph file. \nGiven filename: missing/do.conc\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(error_state.error_code, 4);
  EXPECT_EQ(error_state.error_terminate, 1);
  EXPECT_EQ(error_state.error_file_kind, "nutrient concentration");
  EXPECT_EQ(error_state.error_file_name, "missing/do.conc");
}

}  // namespace
