/*
 * Runs the project-file reader on small sets of cards and checks the record it fills. read_project
 * writes the cards to p.prj, clears the global error record, reads with stdout captured and hands
 * back the record with the printed text. One long table pairs card sets with lambdas that look at
 * the derived values, and shorter tests cover the choice of schemes, the stops with an error code
 * and the files opened during the read. The two tables bind a fresh run context before a case is
 * read and free the time series while it is still bound.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "common/checked_file.hpp"
#include "common/error_state.hpp"
#include "common/julian.hpp"
#include "common/process.hpp"
#include "common/replace_params.hpp"
#include "common/run_context.hpp"
#include "common/time_series.hpp"
#include "input/input_phases.hpp"
#include "output/output_options.hpp"
#include "record/model_state.hpp"
#include "run/run_phases.hpp"
#include "run/scratch_dir.hpp"

namespace {

using pluvo_test::read_file;
using pluvo_test::scratch_dir;
using pluvo_test::write_file;

// Owns the record on the heap, so returning the result moves a pointer and not the record. A const
// read_result still gives write access to the record, because constness stops at the unique_ptr;
// the last test relies on this to open the summary file.
struct read_result {
  std::unique_ptr<pluvo::model_state> m = std::make_unique<pluvo::model_state>();
  std::string console;
};

// The first line, PLUVOPROJECT, is supplied here, so callers pass only cards, each ended by a
// newline. The file name is relative and overwritten by the next call, which is why the tests set
// up a scratch_dir first.
read_result read_project(const std::string& cards) {
  write_file("p.prj", "PLUVOPROJECT\n" + cards);
  read_result r;
  // The error record is global. Clearing it before the read means that the codes a test looks at
  // afterwards come from this read and not from an earlier case.
  pluvo::error_state = pluvo::error_state_record();
  testing::internal::CaptureStdout();
  pluvo::read_run_parameters("p.prj", *r.m);
  r.console = testing::internal::GetCapturedStdout();
  return r;
}

// The cards are a std::string and not a literal because some rows are put together from
// weather_cards at run time. The check runs after the read and sees the record as const.
struct derivation_case {
  const char* label;
  std::string cards;
  std::function<void(const pluvo::model_state&)> check;
};

// The weather and snow cards of a long-term run, each with the file or value it takes.
const std::string weather_cards =
    "HMET_KAL met.kal\nHMET_OROG_GAGES g.txt\nNWSRFS_ELEV_SNOW bands.txt\nEB_SNOW\nNWSRFS_SNOW\n"
    "SNOW_CANOPY_INTERCEPT\nROUTE_LAT_SNOW\nNWSRFS_SCF 1.1\nSNOW_PXTEMP 0.5\nSNOW_CALIBRATE\n";

// What the families read of weather_cards: on and named in a long-term run, off and unnamed in an
// event run (which has no hourly weather and keeps no snow).
void expect_weather_cards(const pluvo::model_state& m, int on) {
  // The argument serves both as the expected flag value and as the switch between the given file
  // name and an empty one, so one function covers both kinds of run.
  EXPECT_EQ(m.hmet_kal_flag, on);
  EXPECT_EQ(m.hmet_file, on ? "met.kal" : "");
  // The single card HMET_OROG_GAGES raises two flags, hence 2 * 1 = 2 in a long-term run and 0 in
  // an event run.
  EXPECT_EQ(m.hmet_orog_gages_flag + m.orogvar_hmet, 2 * on);
  EXPECT_EQ(m.hmet_orog_gages_file, on ? "g.txt" : "");
  EXPECT_EQ(m.nwsrfs_elev_snow_flag, on);
  EXPECT_EQ(m.nwsrfs_elev_snow_file, on ? "bands.txt" : "");
  // Four flags are checked as one sum, 4 or 0. A failure here tells that a flag is off, not which
  // one, so look at the four fields in turn.
  EXPECT_EQ(m.eb_snow + m.nwsrfs_snow + m.snow_canopy_intercept + m.route_lat_snow, 4 * on);
  EXPECT_EQ(m.nwsrfs_scf_flag + m.snow_pxtemp_flag, 2 * on);
  EXPECT_EQ(m.snow_calibrate, on);
}

TEST(ReadRunParameters, Derivations) {
  scratch_dir dir;
  // A row tells whether a card is kept, set aside or replaced by a default. EVENT_MIN_Q shows all
  // three: 0.4 is kept as 0.4 in a long-term run, the same 0.4 gives 0.05 in an event run, and 0
  // gives 0.05 even in a long-term run. When adding a row, name the condition in the label, since
  // the label is what a failure prints.
  const derivation_case cases[] = {
      {"weather and snow cards set aside in an event run", weather_cards,
       [](const auto& m) { expect_weather_cards(m, 0); }},
      {"weather and snow cards of a long-term run", "LONG_TERM\n" + weather_cards,
       [](const auto& m) { expect_weather_cards(m, 1); }},
      {"channel discharge map needs the explicit routing", "CHAN_DISCHARGE cq.out\n",
       [](const auto& m) { EXPECT_FALSE(pluvo::channel_discharge_mapped(m)); }},
      {"channel discharge map with the explicit routing", "CHAN_DISCHARGE cq.out\nCHAN_EXPLIC\n",
       [](const auto& m) { EXPECT_TRUE(pluvo::channel_discharge_mapped(m)); }},
      {"uniform rain starts at the start date", "START_DATE 2021 6 30\nSTART_TIME 13 45\nRAIN_INTENSITY 12.5\nRAIN_DURATION 45\n",
       [](const auto& m) {
         // The expected start comes from the same julian_date call with seconds 0.0, so the
         // doubles can be compared exactly.
         const double start = pluvo::julian_date(2021, 6, 30, 13, 45, 0.0);
         EXPECT_EQ(m.uniform_rain_on, 1);
         // Uniform rain and gauge rain have separate flags: RAIN_INTENSITY leaves precip_on at 0
         // while rain_on goes to 1, and the gauge-file row below has the two sources the other way
         // round.
         EXPECT_EQ(m.precip_on, 0);
         EXPECT_EQ(m.rain_on, 1);
         EXPECT_EQ(m.rain_intensity, 12.5);
         EXPECT_EQ(m.uniform_rain_duration, 45.0);
         EXPECT_EQ(m.cur_julian, start);
         EXPECT_EQ(m.start_julian, start);
         // The event start dates count from 1, so the first event is in element 1.
         EXPECT_EQ(m.event_start_dates[1], start);
         EXPECT_EQ(m.event_start, start);
         EXPECT_EQ(m.event_start_hour, 13);
       }},
      {"gauge file with inverse distance", "PRECIP_FILE rain.gag\nRAIN_INV_DISTANCE\n",
       [](const auto& m) {
         EXPECT_EQ(m.precip_on, 1);
         EXPECT_EQ(m.uniform_rain_on, 0);
         EXPECT_EQ(m.rain_inv_distance_on, 1);
         EXPECT_EQ(m.rain_thiessen_on, 0);
         EXPECT_EQ(m.precip_file, "rain.gag");
       }},
      {"a long-term run goes on between its storms", "LONG_TERM\n",
       [](const auto& m) { EXPECT_EQ(m.continuous_run_on, 1); }},
      {"a long-term project called by QIR runs event by event", "LONG_TERM\nQIR\n",
       [](const auto& m) {
         // QIR leaves long_term itself at 1 and turns off only the continuous run, so the two
         // flags can't stand in for each other.
         EXPECT_EQ(m.long_term, 1);
         EXPECT_EQ(m.continuous_run_on, 0);
       }},
      {"contaminants moved overland", "OV_CON_TRANS\n",
       [](const auto& m) { EXPECT_EQ(m.contaminant_transport_on + m.overland_transport_on, 2); }},
      {"sediment classes carried as constituents", "SOIL_EROSION 12\n",
       [](const auto& m) { EXPECT_EQ(m.contaminant_transport_on + m.overland_transport_on, 2); }},
      {"sediment classes apart from the constituents", "SOIL_EROSION 2\n",
       [](const auto& m) { EXPECT_EQ(m.contaminant_transport_on + m.overland_transport_on, 0); }},
      {"nutrients moved overland after the contaminants' set-up", "NUTRIENTS\n",
       [](const auto& m) {
         // NUTRIENTS raises only the overland flag, whereas OV_CON_TRANS and SOIL_EROSION 12 raise
         // both, which is why the rows above expect a sum of 2.
         EXPECT_EQ(m.contaminant_transport_on, 0);
         EXPECT_EQ(m.overland_transport_on, 1);
       }},
      {"long-term cut-off flow of 0", "LONG_TERM\nEVENT_MIN_Q 0\n",
       [](const auto& m) { EXPECT_EQ(m.event_cutoff_q, 0.05); }},
      {"long-term cut-off flow", "LONG_TERM\nEVENT_MIN_Q 0.4\n",
       [](const auto& m) { EXPECT_EQ(m.event_cutoff_q, 0.4); }},
      {"event run cut-off flow", "EVENT_MIN_Q 0.4\n",
       [](const auto& m) { EXPECT_EQ(m.event_cutoff_q, 0.05); }},
      {"Penman and seasonal retention outside a long-term run",
       "ET_CALC_PENMAN\nSEASONAL_RS\nSEASONAL_RS_SPRING 3\nSEASONAL_RS_FALL 10\n",
       [](const auto& m) {
         EXPECT_EQ(m.et_calc_penman_on, 0);
         EXPECT_EQ(m.seasonal_rs_on, 0);
         // The months 3 and 10 were given, yet the record keeps 0 because the seasonal cards count
         // only in a long-term run.
         EXPECT_EQ(m.rs_spring_month, 0);
         EXPECT_EQ(m.rs_fall_month, 0);
       }},
      {"Penman and seasonal retention months in a long-term run",
       "LONG_TERM\nET_CALC_PENMAN\nSEASONAL_RS\nSEASONAL_RS_SPRING 3\nSEASONAL_RS_FALL 10\n"
       "SEASONAL_RS_SUMMER_START 6\nSEASONAL_RS_SUMMER_END 8\n",
       [](const auto& m) {
         EXPECT_EQ(m.et_calc_penman_on, 1);
         EXPECT_EQ(m.seasonal_rs_on, 1);
         EXPECT_EQ(m.rs_spring_month, 3);
         EXPECT_EQ(m.rs_fall_month, 10);
         EXPECT_EQ(m.rs_summer_start_month, 6);
         EXPECT_EQ(m.rs_summer_end_month, 8);
       }},
      {"seasonal retention by the latitude without a spring month",
       "LONG_TERM\nSEASONAL_RS\nSEASONAL_RS_FALL 10\n",
       [](const auto& m) {
         EXPECT_EQ(m.seasonal_rs_on, 1);
         // The fall month depends on the spring one: with SEASONAL_RS_SPRING left out, the given
         // 10 is dropped to 0 although seasonal retention stays on.
         EXPECT_EQ(m.rs_fall_month, 0);
       }},
      {"constituents at points without explicit routing", "OUT_CON_LOCATION c.out\nOUT_MASS_LOCATION m.out\n",
       [](const auto& m) {
         EXPECT_EQ(m.con_location_on, 0);
         EXPECT_EQ(m.mass_location_on, 0);
       }},
      {"constituents at points with explicit routing", "CHAN_EXPLIC\nOUT_CON_LOCATION c.out\nOUT_MASS_LOCATION m.out\n",
       [](const auto& m) {
         EXPECT_EQ(m.con_location_on, 1);
         EXPECT_EQ(m.mass_location_on, 1);
       }},
      {"calibration output asked by the card", "OPTIMIZE opt.out\nOPTIMIZE_SED\n",
       [](const auto& m) {
         EXPECT_EQ(m.optimize_on, 1);
         EXPECT_EQ(m.optimize_sed, 1);
       }},
      {"depths in centimetres", "SOIL_MOIST_DEPTH 0.3\n",
       [](const auto& m) {
         // The card is in metres and the record in centimetres: 0.3 * 100 = 30. EXPECT_DOUBLE_EQ
         // leaves room for the rounding of that product.
         EXPECT_DOUBLE_EQ(m.soil_moist_depth_cm, 30.0);
         EXPECT_DOUBLE_EQ(m.top_layer_depth_cm, 0.0);
       }},
      {"exchange files", "OMBA ctl.txt\nQIR\n",
       [](const auto& m) {
         EXPECT_EQ(m.omba_flag, 1);
         // The control file name gets the exchange directory in front, so ctl.txt becomes
         // exchange/ctl.txt.
         EXPECT_EQ(m.omba_control_file, "exchange/ctl.txt");
       }},
      {"channel hotstart names", "READ_CHAN_HOTSTART hs\n",
       [](const auto& m) {
         // One base name yields two paths, hs.dht and hs.qht. They are filled here without
         // CHAN_EXPLIC, so a path that isn't empty doesn't mean that a hotstart will be read;
         // chan_hotstart_read tells that.
         EXPECT_EQ(m.chan_hotstart_in_depth_path, "hs.dht");
         EXPECT_EQ(m.chan_hotstart_in_flow_path, "hs.qht");
       }},
      {"groundwater needs both cards", "WATER_TABLE wt.asc\nGW_SIMULATION\n",
       [](const auto& m) {
         EXPECT_EQ(m.gw_simulation_on, 1);
         // Stream loss comes on here without a STREAM_LOSS card, as a result of the simulated
         // groundwater.
         EXPECT_EQ(m.stream_loss_on, 1);
         EXPECT_DOUBLE_EQ(m.aquifer_layer_dz, -999.9);
         EXPECT_EQ(m.water_table_file, "wt.asc");
       }},
      {"groundwater card alone", "GW_SIMULATION\n",
       [](const auto& m) {
         EXPECT_EQ(m.gw_simulation_on, 0);
         // The -999.9 of the row above is stored only when the simulation is on. With
         // GW_SIMULATION alone the field keeps 0.0.
         EXPECT_EQ(m.aquifer_layer_dz, 0.0);
       }},
      {"head maps only of a simulated aquifer", "GW_OUTPUT gw\nWATER_TABLE wt.asc\n",
       [](const auto& m) {
         // The output flag records that the card was given, while gw_head_maps_on also needs the
         // simulation, which is missing here because WATER_TABLE comes without GW_SIMULATION.
         EXPECT_EQ(m.gw_output_flag, 1);
         EXPECT_EQ(m.gw_head_maps_on, 0);
       }},
      {"frozen-ground and bare-soil cards in an event run", "CFGI\nGTFSM\nET_CALC_DEARDORFF\n",
       [](const auto& m) {
         EXPECT_EQ(m.long_term_cfgi_on, 0);
         EXPECT_EQ(m.long_term_gtfsm_on, 0);
         EXPECT_EQ(m.long_term_deardorff_on, 0);
       }},
      {"frozen-ground cards in a long-term run", "LONG_TERM\nCFGI\nGTFSM\n",
       [](const auto& m) {
         EXPECT_EQ(m.long_term_cfgi_on, 1);
         EXPECT_EQ(m.long_term_gtfsm_on, 1);
         EXPECT_EQ(m.cfgi_index, 83.0);  // the reader's defaults
         EXPECT_EQ(m.cfgi_k, 0.5);
       }},
      {"explicit router's cards without it",
       "OVERBANK_FLOW\nOVERLAND_BACKWATER\nHEAD_BOUND\nFIRST_ORDER_CHAN_Q 0.2\nSTREAM_LOSS\nCHAN_CON_TRANS\n"
       "READ_CHAN_HOTSTART hs\n",
       [](const auto& m) {
         // The cards are accepted without an error, as the loop's check for code 0 shows, but they
         // have no effect until CHAN_EXPLIC is given.
         EXPECT_EQ(m.overbank_flow_on + m.overland_backwater_on + m.head_bound_on + m.stream_loss_on, 0);
         EXPECT_EQ(m.first_order_inflow_q, 0.0);
         EXPECT_EQ(m.chan_con_trans_on, 0);
         EXPECT_EQ(m.chan_hotstart_read, pluvo::chan_hotstart_form::none);
       }},
      {"explicit router's cards",
       "CHAN_EXPLIC\nOVERBANK_FLOW\nOVERLAND_BACKWATER\nHEAD_BOUND\nFIRST_ORDER_CHAN_Q 0.2\nCHAN_CON_TRANS\n"
       "READ_CHAN_HOTSTART hs\n",
       [](const auto& m) {
         EXPECT_EQ(m.overbank_flow_on + m.overland_backwater_on + m.head_bound_on, 3);
         EXPECT_EQ(m.overbank_max_dv, 0.01);  // without OVERBANK_MAX_DV
         EXPECT_EQ(m.first_order_inflow_q, 0.2);
         EXPECT_EQ(m.chan_con_trans_on, 1);
         // READ_CHAN_HOTSTART selects the surface_pair form, and EXPLIC_HOTSTART with
         // HOTSTART_IS_DEPTH selects depth_list in the next row. The list's file name is kept as
         // given, with no suffix added.
         EXPECT_EQ(m.chan_hotstart_read, pluvo::chan_hotstart_form::surface_pair);
       }},
      {"channel hotstart as a list of node depths", "CHAN_EXPLIC\nEXPLIC_HOTSTART hs.lst\nHOTSTART_IS_DEPTH\n",
       [](const auto& m) {
         EXPECT_EQ(m.chan_hotstart_read, pluvo::chan_hotstart_form::depth_list);
         EXPECT_EQ(m.chan_hotstart_in_file, "hs.lst");
       }},
      {"snow roughness alone", "LONG_TERM\nSNOW_ROUGHNESS 0.2\n",
       [](const auto& m) {
         EXPECT_EQ(m.overland.snow_roughness_on, 1);
         // Without SNOW_DARCY the value is -1.0, which keeps an absent card apart from a given one
         // such as 0.002.
         EXPECT_EQ(m.overland.snow_darcy_value, -1.0);
       }},
      {"snow Darcy law passes the snow roughness over", "LONG_TERM\nSNOW_ROUGHNESS 0.2\nSNOW_DARCY 0.002\n",
       [](const auto& m) {
         // Both cards are present, and the Darcy value wins by switching the roughness flag off.
         EXPECT_EQ(m.overland.snow_roughness_on, 0);
         EXPECT_EQ(m.overland.snow_darcy_value, 0.002);
       }},
      {"infiltration rate map needs a method", "RATE_OF_INFIL rate.out\n",
       [](const auto& m) { EXPECT_FALSE(pluvo::infiltration_rate_mapped(m)); }},
      {"infiltration rate map with Green and Ampt", "RATE_OF_INFIL rate.out\nGREEN_AMPT\n",
       [](const auto& m) {
         EXPECT_TRUE(pluvo::infiltration_rate_mapped(m));
         EXPECT_EQ(m.inf_method, pluvo::infiltration_method::green_ampt);
       }},
      {"explicit channel routing", "CHAN_EXPLIC\nM_RIVER\n",
       [](const auto& m) {
         EXPECT_TRUE(m.channel_routing->routes_network);
         EXPECT_EQ(m.gst_mode_on, 1);
         EXPECT_EQ(m.m_river, 0.0);  // the card alone stores 0
       }},
      {"end date", "END_TIME 2021 7 2 6 30\n",
       [](const auto& m) {
         EXPECT_EQ(m.end_date_on, 1);
         // The fields of END_TIME are year, month, day, hour and minute, so 2021 7 2 6 30 is 2
         // July 2021 at 06:30.
         EXPECT_EQ(m.end_date_julian, pluvo::julian_date(2021, 7, 2, 6, 30, 0.0));
       }},
      {"manning value and roughness map", "MANNING_N 0.035\nROUGHNESS n.asc\n",
       [](const auto& m) {
         // The single value and the map don't exclude each other: both flags are up and the 0.035
         // is kept.
         EXPECT_EQ(m.manning_n_flag, 1);
         EXPECT_EQ(m.manning_n, 0.035);
         EXPECT_EQ(m.roughness_map_on, 1);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The context is declared before its binding, so it is destroyed after it and the binding
    // never outlives what it refers to.
    pluvo::run_context context;
    const pluvo::run_context_binding bound(context);
    const read_result r = read_project(c.cards);
    // EXPECT and not ASSERT, so that a failing case still runs its own check, reaches
    // free_time_series and lets the later rows run.
    EXPECT_EQ(pluvo::error_state.error_code, 0);
    c.check(*r.m);
    pluvo::free_time_series();
  }
}

// The record answers with the entry of the scheme the cards chose: OVERTYPE by word or number
// (ADE without the card), and the channel routing's summary line.
TEST(ReadRunParameters, TheCardsChooseTheSchemesTheRunAsks) {
  scratch_dir dir;
  const struct {
    const char* cards;
    int overland;
    // Does two jobs: nullptr means that no channel network is routed and also that no summary line
    // exists. CHAN_EXPLIC and DIFFUSIVE_WAVE lead to the same line.
    const char* channel_line;
  } cases[] = {
      {"", 2, nullptr},
      {"OVERTYPE explicit\n", 1, nullptr},
      {"OVERTYPE 1\nCHAN_EXPLIC\n", 1, "Explicit diffusive-wave channel routing."},
      {"OVERTYPE ADE\n", 2, nullptr},
      {"OVERTYPE ade-pc\nDIFFUSIVE_WAVE\n", 3, "Explicit diffusive-wave channel routing."},
      {"OVERTYPE 3\n", 3, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cards);
    pluvo::run_context context;
    const pluvo::run_context_binding bound(context);
    const read_result r = read_project(c.cards);
    EXPECT_EQ(pluvo::error_state.error_code, 0);
    // ASSERT is needed because the next line goes through the pointer.
    ASSERT_NE(r.m->overland.routing, nullptr);
    EXPECT_EQ(r.m->overland.routing->number, c.overland);
    EXPECT_EQ(r.m->channel_routing->routes_network, c.channel_line != nullptr);
    // EXPECT_STREQ takes two null pointers as equal and a null against a text as a failure, so the
    // rows without routing need no branch of their own.
    EXPECT_STREQ(r.m->channel_routing->summary_line, c.channel_line);
    pluvo::free_time_series();
  }
}

TEST(ReadRunParameters, Failures) {
  scratch_dir dir;
  // The depth card follows the bad MAP_TYPE on purpose. Had it been copied, the record would hold
  // 30.0; the 40.0 below is the value that was there before.
  const read_result map_type = read_project("MAP_TYPE 4\nSOIL_MOIST_DEPTH 0.3\n");
  EXPECT_EQ(pluvo::error_state.error_code, 5);
  EXPECT_EQ(pluvo::error_state.error_terminate, 1);
  EXPECT_EQ(map_type.m->soil_moist_depth_cm, 40.0);  // nothing after the stop is copied

  // read_project would create its file, so the reader is called directly for an absent one, and
  // the reset and the captures have to be repeated here.
  pluvo::error_state = pluvo::error_state_record();
  auto m = std::make_unique<pluvo::model_state>();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  pluvo::read_run_parameters("absent.prj", *m);
  testing::internal::GetCapturedStderr();
  const std::string console = testing::internal::GetCapturedStdout();
  // rfind with position 0 can match only at the very start, so this asks whether the output begins
  // with the line and lets more text follow.
  EXPECT_EQ(console.rfind("reading run parameters from project file: absent.prj\n", 0), 0u);
  EXPECT_EQ(pluvo::error_state.error_code, 3);
  EXPECT_EQ(pluvo::error_state.error_terminate, 1);
}

TEST(ReadRunParameters, FilesReadWhileTheProjectIsRead) {
  scratch_dir dir;
  write_file("ts.txt",
             "PLUVO_TS\nup\nABSOLUTE\n2020 1 1 0 0 1.0\nEND_TS\nPLUVO_TS\ndown\nRELATIVE\n0 0 0 0 0 2.0\nEND_TS\n");
  write_file("pairs.txt", "1\n[STEP] %d\n");
  // REPLACE_LINE 2 picks the second line of this file, so [STEP] becomes 30 and not 5, and
  // TIMESTEP [STEP] is read as 30.
  write_file("values.txt", "5\n30\n");
  pluvo::run_context context;
  const pluvo::run_context_binding bound(context);
  const read_result r = read_project(
      "TIME_SERIES_FILE ts.txt\nREPLACE_LINE 2\nREPLACE_PARAMS pairs.txt\nREPLACE_VALS values.txt\nTIMESTEP [STEP]\n");
  EXPECT_NE(r.console.find("Read time series up\nRead time series down\n2 time series read from file ts.txt\n"),
            std::string::npos)
      << r.console;
  EXPECT_EQ(pluvo::time_series_list.size(), 2u);
  EXPECT_EQ(r.m->timestep, 30.0);  // the key was replaced by the value line of REPLACE_LINE

  pluvo::checked_file& summary = r.m->summary_fp;
  // The start-up text also goes to the record's summary file, so that file must be open before the
  // print call.
  ASSERT_TRUE(pluvo::checked_file_open(summary, "summary.txt", 'w'));
  testing::internal::CaptureStdout();
  pluvo::print_startup_information(*r.m, "p.prj");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nUsing replacement values:\n [STEP]         = 30\n\n");
  // Closing writes out what is still buffered; read_file below could otherwise see an incomplete
  // file.
  pluvo::checked_file_close(summary);
  // The console and the file differ: the file has the heading and the project line, and indents
  // the replacement by two spaces instead of one.
  EXPECT_EQ(read_file("summary.txt"),
            "\n\n_________PLUVO start-up information________\nRun parameters read from VOK project file: p.prj\n"
            "\nUsing replacement values:\n  [STEP]         = 30\n\n");
}

}  // namespace
