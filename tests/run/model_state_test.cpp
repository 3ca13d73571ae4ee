/*
 * Builds a model_state in raw heap storage, checks what construction puts in it, then fills it in
 * various ways and checks what free_model_state leaves behind. Release resets the record but does
 * not end its lifetime, so the tests read fields after it and built_record still runs the
 * destructor. Release also reaches state outside the record: the time series and well cell lists,
 * error_log_file, and the replace pairs of the run_context bound at the time.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "common/error_state.hpp"
#include "common/replace_params.hpp"
#include "common/run_context.hpp"
#include "common/time_series.hpp"
#include "record/model_state.hpp"
#include "run/scratch_dir.hpp"

namespace {

using pluvo::model_state;

// A record built the way the driver builds it: in heap storage of its own.
struct built_record {
  // Must stay declared before m: members initialize in declaration order, and m is constructed
  // inside these bytes.
  std::unique_ptr<unsigned char[]> storage = std::make_unique<unsigned char[]>(sizeof(model_state));
  model_state* m = pluvo::construct_model_state(storage.get());
  // The unique_ptr frees only bytes, so the destructor is called by hand, while the storage still
  // exists. It also runs after free_model_state, which therefore has to leave a destructible
  // object.
  ~built_record() { m->~model_state(); }
};

TEST(ModelState, ConstructionGivesTheRecordDefaults) {
  built_record r;
  const model_state& m = *r.m;
  // Integer fields are widened to double so that one table serves both kinds. The comparison is
  // exact: a field narrowed to float would no longer equal 0.67.
  const struct {
    const char* field;
    double value;
    double expected;
  } cases[] = {
      {"cfs_factor", m.cfs_factor, 35.314667},
      {"top_layer_depth_cm", m.top_layer_depth_cm, 40.0},
      {"soil_moist_depth_cm", m.soil_moist_depth_cm, 40.0},
      {"mixing_layer_depth_cm", m.mixing_layer_depth_cm, 40.0},
      {"snow_darcy_value", m.overland.snow_darcy_value, -1.0},
      {"overtype", double(m.overtype), 2},
      {"cell_mass_toggle", double(m.cell_mass_toggle), 1},
      {"kinetics_step_factor", m.kinetics_step_factor, 1.0},
      {"overbank_max_dv", m.overbank_max_dv, 0.01},
      {"lake_cells_unmarked", double(m.lake_cells_unmarked), 1},
      {"uniform_rain_step", double(m.uniform_rain_step), 1},
      {"snowpack_const_1", m.snowpack_const_1, 3.0},
      {"snowpack_const_2", m.snowpack_const_2, 0.67},
      {"snowpack_const_3", m.snowpack_const_3, 10.0},
      {"snowpack_const_4", m.snowpack_const_4, 3.0},
      {"snowpack_step_s", double(m.snowpack_step_s), 3600},
      {"snowpack_const_6", m.snowpack_const_6, 1.0},
      {"snowpack_const_7", m.snowpack_const_7, 0.077},
      {"snow_fusion_heat", m.snow_fusion_heat, 80.0},
      {"snow_longwave_offset", m.snow_longwave_offset, 27.0},
      {"cfgi_index", m.cfgi_index, 83.0},
      {"cfgi_k", m.cfgi_k, 0.5},
      {"gw_step_toggle", double(m.gw_step_toggle), 1},
      {"gw_relax_coeff", m.gw_relax_coeff, 1.0},
      {"satsource_out_on", double(m.satsource_out_on), 1},
      {"hmet_station_count", double(m.hmet_station_count), 1},
      {"elev_scale_step", m.elev_scale_step, 100.0},
      {"energy_balance_mode", double(m.energy_balance_mode), 1},
      {"rain_interp", double(m.rain_interp), 1},
      {"xybdyoutput_is_mask", double(m.xybdyoutput_is_mask), -1},
      {"latitude", m.latitude, 32.0},
      {"longitude", m.longitude, -90.0},
      // Option values no card has set yet are zero.
      {"m_river", m.m_river, 0.0},
      {"timestep", m.timestep, 0.0},
      {"run_end_julian", m.run_end_julian, 0.0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value, c.expected) << c.field;
  EXPECT_FALSE(m.summary_fp.is_open());
  EXPECT_EQ(m.tvx_state, nullptr);
}

TEST(ModelState, LayeredSoilTableHoldsAHundredThousandZeroEntries) {
  built_record r;
  const auto& table = r.m->layered_soil_table;
  // Stops here on a wrong size, since a zero sum over a short or empty table would prove nothing.
  ASSERT_EQ(table.size(), 100000u);
  double sum = 0.0;
  for (const auto& entry : table)
    for (double v : entry.values) sum += v * v;
  // Squares cannot cancel: entries 3 and -3 would add to 18, not 0. A NaN fails too, because it
  // equals nothing.
  EXPECT_EQ(sum, 0.0);
}

TEST(ModelState, NamedArraysCarryTheirNamesFromConstruction) {
  // The names have to be there before an array is ever grown, because the bad range report at
  // release prints them even for an array that was never filled.
  built_record r;
  EXPECT_STREQ(r.m->precip_conc.name, "precip_conc");
  EXPECT_STREQ(r.m->OV_MASS_INIT.name, "OV_MASS_INIT");
  EXPECT_STREQ(r.m->event_ov_neg_mass.name, "event_ov_neg_mass");
  EXPECT_STREQ(r.m->GLOBAL_GW_MASS.name, "GLOBAL_GW_MASS");
  EXPECT_STREQ(r.m->chan_partition_coef.name, "chan_partition_coef");
}

// A bad index is reported once, by the array's name, when the run releases the record.
TEST(ModelState, ABadRangeIsReportedByNameAtRelease) {
  built_record r;
  // With 3 entries, 7 and -1 are both out of range, yet the two writes give one line at release.
  // Both writes must return normally for the test to go on.
  pluvo::checked_array_grow_fill(r.m->OV_MASS_INIT, 3, 1.0);
  r.m->OV_MASS_INIT[7] = 2.0;
  r.m->OV_MASS_INIT[-1] = 2.0;
  r.m->GLOBAL_MASS_OUT[1] = 0.5;  // never grown
  // Capture starts after the bad writes, so the lines it catches come from the release. They
  // follow the release's own order: GLOBAL_MASS_OUT comes first although OV_MASS_INIT was misused
  // earlier.
  testing::internal::CaptureStdout();
  pluvo::free_model_state(r.m);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error: bad range addressed in array GLOBAL_MASS_OUT\n"
            "Error: bad range addressed in array OV_MASS_INIT\n");
  EXPECT_EQ(r.m->OV_MASS_INIT.count, 0);
  EXPECT_STREQ(r.m->OV_MASS_INIT.name, "OV_MASS_INIT");
}

TEST(ModelState, ReleasingAFreshRecordPrintsNothing) {
  built_record r;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  pluvo::free_model_state(r.m);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(ModelState, ReleaseEmptiesTheListsARunFills) {
  built_record r;
  pluvo::new_time_series()->name = "q";
  pluvo::well_cell_list.push_back({});
  // The run's pairs are those of the context it was handed.
  pluvo::run_context context;
  // free_model_state receives only the record and finds the context through this binding, so the
  // binding must stay alive across the call.
  const pluvo::run_context_binding bound(context);
  ASSERT_EQ(pluvo::parse_replace_param_line(context, "[K] %d"), 0);
  context.replace_pairs_active = true;
  pluvo::free_model_state(r.m);
  EXPECT_TRUE(pluvo::time_series_list.empty());
  EXPECT_TRUE(pluvo::well_cell_list.empty());
  EXPECT_TRUE(context.replace_pair_list.empty());
  EXPECT_FALSE(context.replace_pairs_active);
}

// Whatever a run allocated or opened is gone after release, whichever switches were on;
// the sanitizer build checks that nothing leaks over many runs.
TEST(ModelState, ReleaseFreesEverythingAndClosesEveryFile) {
  pluvo_test::scratch_dir dir;
  for (int run = 0; run < 3; ++run) {
    built_record r;
    model_state& m = *r.m;
    m.elevation.assign(1000, 1.0);
    // The last entry of the table, so a reset that stops short is caught below.
    m.layered_soil_table[99999].values[70] = 4.0;
    m.tvx_state = std::make_unique<pluvo::tvx_object>();
    m.tvx_soil_km_koc.assign(12, 1.0);
    pluvo::checked_array_grow_fill(m.OV_MASS_FINAL, 10, 0.0);
    ASSERT_TRUE(pluvo::checked_file_open(m.summary_fp, "run.sum", 'w'));
    ASSERT_TRUE(pluvo::checked_file_open(m.raingage_fp, "rain.txt", 'w'));
    // Points into the record itself. Release has to clear it, or it would dangle once the record
    // is destroyed at the end of the pass.
    pluvo::error_log_file = &m.summary_fp;

    pluvo::free_model_state(&m);
    EXPECT_FALSE(m.summary_fp.is_open());
    EXPECT_FALSE(m.raingage_fp.is_open());
    EXPECT_EQ(pluvo::error_log_file, nullptr);
    EXPECT_TRUE(m.elevation.empty());
    EXPECT_EQ(m.tvx_state, nullptr);
    EXPECT_TRUE(m.tvx_soil_km_koc.empty());
    EXPECT_EQ(m.OV_MASS_FINAL.count, 0);
    EXPECT_EQ(m.layered_soil_table[99999].values[70], 0.0);
    EXPECT_EQ(m.cfs_factor, 35.314667);  // an empty record again
  }
}

}  // namespace
