/*
 * Checks which output writers the flagged constituents get, on small model states built by hand
 * rather than read from a project. Map and channel naming fill the same list of writers, so one
 * slot serves a constituent's concentration and mass in both kinds of output. The map side is
 * compared as text, the channel side field by field and by the files left in the scratch folder.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "common/error_state.hpp"
#include "quality/constituents.hpp"
#include "output/output_phases.hpp"
#include "record/model_state.hpp"
#include "run/scratch_dir.hpp"

namespace {

using namespace pluvo;

// What a writer was opened as: type, file name, dataset extension, dataset name and the value
// settings.
std::string described(const map_series_writer& w) {
  // A longer description would be cut at 255 characters; %g keeps six significant digits, enough
  // to show -999.99 in full.
  char text[256];
  std::snprintf(text, sizeof text, "map %d %s%s %s %s nodata %g", w.output_type, w.name.c_str(),
                w.extension.c_str(), w.dataset_extension.c_str(), w.dataset_name.c_str(), w.nodata);
  return text;
}

// The map writers of the flagged constituents, concentration then mass.
std::vector<std::string> map_writers(const model_state& m) {
  std::vector<std::string> out;
  // Slot 0 is passed over since writers count from 1, so a list with no further slot gives an
  // empty result.
  for (size_t i = 1; i < m.contaminant_writers.size(); ++i) {
    out.push_back(described(m.contaminant_writers[i].conc));
    out.push_back(described(m.contaminant_writers[i].mass));
  }
  return out;
}

// Needs three flags: constituents count from 1 but flags from 0, so {1, 0, 1} flags constituents 1
// and 3.
std::unique_ptr<model_state> three_contaminants(std::vector<int> flags) {
  // The error state is global, so an error left by an earlier test is cleared first.
  error_state = error_state_record();
  auto m = std::make_unique<model_state>();
  m->cell_count = 2;
  m->map_output_on = 1;  // MAP_TYPE 1: without a map form no dataset is opened
  allocate_constituent_arrays(*m, 3, 2, 0);
  for (int c = 1; c <= 3; ++c) {
    m->constituent_output_name[size_t(c)] = "c" + std::to_string(c);
    m->constituent_map_output_on[size_t(c)] = flags[size_t(c - 1)];
  }
  return m;
}

TEST(ContaminantOutputs, FlaggedConstituentsThemselvesAreNamed) {
  pluvo_test::scratch_dir dir;
  auto m = three_contaminants({1, 0, 1});
  name_contaminant_map_outputs(*m);
  EXPECT_EQ(m->contam_map_writer_count, 2);
  // The file name follows the constituent, the dataset number follows the writer: constituent 3 is
  // the second flagged, hence c3.conc with conc_02.
  EXPECT_EQ(map_writers(*m), (std::vector<std::string>{
                                 "map 2 c1.conc .asc conc_01 nodata -999.99",
                                 "map 2 c1.mass .asc mass_01 nodata -999.99",
                                 "map 2 c3.conc .asc conc_02 nodata -999.99",
                                 "map 2 c3.mass .asc mass_02 nodata -999.99",
                             }));
  // Writers are packed but the value rows are not, so writer 2 must point at row 3.
  EXPECT_EQ(m->contaminant_writers[2].conc.values, m->ov_conc.rows[3]);
  EXPECT_EQ(m->contaminant_writers[2].mass.values, m->ov_mass.rows[3]);

  m->chan_con_trans_on = 1;
  m->lakes_on = 1;
  name_contaminant_chan_outputs(*m);
  EXPECT_EQ(m->contam_chan_writer_count, 2);
  for (size_t i : {1u, 2u}) {
    const contaminant_output_writers& w = m->contaminant_writers[i];
    const int c = w.constituent;
    EXPECT_EQ(w.chan_conc.layout_code, 27);
    EXPECT_EQ(w.chan_mass_series.layout_code, 26);
    EXPECT_EQ(w.chan_conc.values, checked_array_2d_row(m->chan_node_conc, c));
    EXPECT_EQ(w.chan_mass_series.values, checked_array_2d_row(m->chan_node_mass, c));
    EXPECT_DOUBLE_EQ(w.chan_conc.scale, 1.0);
    // No lake constituents allocated yet: no lake values to hand on.
    EXPECT_EQ(w.chan_conc.lake_values, nullptr);
    EXPECT_EQ(w.chan_mass_series.lake_values, nullptr);
    EXPECT_TRUE(w.chan_conc.file.is_open());
    EXPECT_TRUE(w.chan_mass_series.file.is_open());
  }
  for (const char* name : {"c1.chan.conc", "c1.chan.mass", "c3.chan.conc", "c3.chan.mass"})
    EXPECT_TRUE(dir.exists(name)) << name;
  EXPECT_FALSE(dir.exists("c2.chan.conc"));
}

TEST(ContaminantOutputs, MapTypeAndNothingFlagged) {
  pluvo_test::scratch_dir dir;
  // Numbered grids go into the folder of the output name, which must be there.
  std::filesystem::create_directories("c2");
  auto m = three_contaminants({0, 0, 0});
  // With channel transport on, the zero channel count below can only come from the flags.
  m->chan_con_trans_on = 1;
  name_contaminant_map_outputs(*m);
  name_contaminant_chan_outputs(*m);
  EXPECT_EQ(m->contam_map_writer_count, 0);
  EXPECT_EQ(m->contam_chan_writer_count, 0);
  EXPECT_TRUE(map_writers(*m).empty());

  // With both switches off the type is 2, as in the test above; the last case shows
  // map_type_zero_on winning over map_output_type2.
  for (const auto& [zero, type2, expected] : {std::tuple{1, 0, "map 1"}, {0, 1, "map 3"}, {1, 1, "map 1"}}) {
    auto one = three_contaminants({0, 1, 0});
    one->map_type_zero_on = zero;
    one->map_output_type2 = type2;
    name_contaminant_map_outputs(*one);
    const std::vector<std::string> writers = map_writers(*one);
    ASSERT_EQ(writers.size(), 2u);
    EXPECT_EQ(writers[0].substr(0, 5), expected);
  }
}

}  // namespace
