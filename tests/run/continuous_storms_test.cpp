// The demo basin as a continuous run of three storms, read by the real project reader: every
// storm's water is followed to the outlet before its event closes, the run ends with its
// weather, and water put into sleeping channels wakes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "output/continuous_demos.hpp"
#include "run/full_disk.hpp"
#include "run/scratch_dir.hpp"
#include "run/whole_project.hpp"
#include "soil/long_term_project.hpp"

namespace {

using pluvo_test::read_file;
using pluvo_test::write_file;

// The demo storm (two hours from 12:00) on each of the given June 2020 days.
std::string demo_storms(const std::vector<int>& days) {
  const std::string storm = read_file("demo_storm.gag");
  std::string storms;
  for (int day : days) {
    const std::string date = "2020 6 " + std::to_string(day) + " ";
    std::string s = storm;
    for (size_t at = s.find("2026 6 1 "); at != std::string::npos; at = s.find("2026 6 1 ", at)) s.replace(at, 9, date);
    storms += s;
  }
  return storms;
}

// The demo project made continuous: the storms of storms.gag, `days` days of June weather,
// Penman-Monteith and Green and Ampt with redistribution on a soil (1.2 cm/h) that takes most
// of the rain, one-minute steps and a hydrograph line at each.
std::string demo_continuous_cards(int days, const std::vector<int>& storm_days) {
  pluvo_test::copy_demo_project();
  write_file("met.kal", pluvo_test::june_weather(days));
  write_file("storms.gag", demo_storms(storm_days));
  pluvo_test::write_long_term_maps(pluvo_test::luxa_map);
  const std::string soil = pluvo_test::redistribution_soil("0.2", pluvo_test::luxa_map, "1.2");
  std::istringstream in(read_file("demo.prj"));
  std::string cards, line;
  std::getline(in, line);  // PLUVOPROJECT
  while (std::getline(in, line)) {
    const std::string card = line.substr(0, line.find(' '));
    if (card == "TOT_TIME" || card == "DEPTH" || card == "TIMESTEP" || card == "HYD_FREQ") continue;
    if (card == "PRECIP_FILE") line = "PRECIP_FILE storms.gag";
    if (card[0] != '#') cards += line + "\n";
  }
  return cards + "TIMESTEP 60\nHYD_FREQ 1\nLONG_TERM\nHMET_KAL met.kal\nLATITUDE 40\nLONGITUDE -105\nGMT -7\n"
                 "ET_CALC_PENMAN\nALBEDO a.map\nVHEIGHT v.map\nTCOEFF t.map\nCANOPY c.map\nWILTING_POINT wp.map\n" +
         soil;
}

// The discharges of the outlet hydrograph, one a line.
std::vector<double> outlet_series(const std::string& file) {
  std::istringstream in(read_file(file));
  std::vector<double> q;
  double time = 0.0, value = 0.0;
  while (in >> time >> value) q.push_back(value);
  return q;
}

double julian(int year, int month, int day, int hour) {
  // Days from 1 June 2020 00:00 (Julian 2459001.5).
  EXPECT_EQ(year * 100 + month, 202006);
  return 2459001.5 + (day - 1) + hour / 24.0;
}

TEST(ContinuousStorms, EveryStormIsFollowedToTheOutletAndTheRunEndsWithItsWeather) {
  pluvo_test::scratch_dir dir;
  // The first storm's peak stays below the cut-off: its event used to close 30 s after the
  // rain, with its runoff still on the land and in the streams.
  const std::string cards = demo_continuous_cards(4, {1, 2, 3}) + "EVENT_MIN_Q 0.5\n";
  const pluvo_test::project_result run = pluvo_test::run_project_cards(cards, 2);
  ASSERT_FALSE(run.stopped) << run.out;
  EXPECT_NE(run.out.find("simulation ended normally; "), std::string::npos);
  EXPECT_EQ(run.out.find("Elevation Bands"), std::string::npos) << "no snow model asks for bands";
  const std::string sum = read_file("demo.sum");
  const std::vector<double> peaks = pluvo_test::numbers_after(sum, "Event peak discharge (cubic meters per second):");
  const std::vector<double> volumes = pluvo_test::numbers_after(sum, "volume of discharge:");
  const std::vector<double> ends = pluvo_test::numbers_after(sum, "Event ended on strict Julian date:");
  ASSERT_EQ(peaks.size(), 3u);
  ASSERT_EQ(volumes.size(), 3u);
  ASSERT_EQ(ends.size(), 3u);
  EXPECT_GT(peaks[0], 0.05);
  EXPECT_LT(peaks[0], 0.5);
  // Each storm's water is followed until it has passed, after the rain (two hours from 12:00)
  // and before the next storm; the last event ends before the weather does (4 June 23:00).
  for (int k = 0; k < 3; ++k) {
    EXPECT_GT(ends[size_t(k)], julian(2020, 6, 1 + k, 14)) << k;
    EXPECT_LT(ends[size_t(k)], julian(2020, 6, 2 + k, 12)) << k;
  }
  // Every drop that left the outlet belongs to an event or to a dry spell, and the largest flow
  // of the series is the largest event peak.
  const std::vector<double> q = outlet_series("demo.hyd");
  double series_volume = 0.0;
  for (size_t i = 1; i < q.size(); ++i) series_volume += q[i] * 60.0;
  double window_volume = 0.0;
  for (double v : pluvo_test::numbers_after(sum, "Volume of discharge=")) window_volume += v;
  EXPECT_NEAR(series_volume, window_volume, 0.01 * window_volume);
  EXPECT_GT(volumes[0] + volumes[1] + volumes[2], 0.5 * window_volume);
  EXPECT_NEAR(*std::max_element(q.begin(), q.end()), std::max({peaks[0], peaks[1], peaks[2]}), 1e-4);

  // The first storm alone, over the same window.
  write_file("storms.gag", demo_storms({1}));
  const pluvo_test::project_result alone = pluvo_test::run_project_cards(cards + "END_TIME 2020 6 2 11 59\n", 2);
  ASSERT_FALSE(alone.stopped) << alone.out;
  const std::string alone_sum = read_file("demo.sum");
  const double alone_peak = pluvo_test::number_after(alone_sum, "Event peak discharge (cubic meters per second):");
  const double alone_volume = pluvo_test::number_after(alone_sum, "volume of discharge:");
  EXPECT_NEAR(peaks[0], alone_peak, 0.01 * alone_peak);
  EXPECT_NEAR(volumes[0], alone_volume, 0.01 * alone_volume);
}

// The weather ends (3 June 23:00) in the last event's long recession: the event runs on past it
// to its end, and its summary says so.
TEST(ContinuousStorms, AnOutletSlowToFallBelowATinyCutoffRunsOnPastTheWeather) {
  pluvo_test::scratch_dir dir;
  const std::string cards = demo_continuous_cards(3, {1, 2}) + "EVENT_MIN_Q 0.001\n";
  const pluvo_test::project_result run = pluvo_test::run_project_cards(cards, 1);
  ASSERT_FALSE(run.stopped) << run.out;
  EXPECT_NE(run.out.find("simulation ended normally; end of data for last event reached\n"), std::string::npos);
  const std::vector<double> ends = pluvo_test::numbers_after(read_file("demo.sum"), "Event ended on strict Julian date:");
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_GT(ends[1], julian(2020, 6, 4, 1));
  EXPECT_NE(read_file("demo.sum").find("\n-The weather of met.kal ends with its record of 2020/6/3 23:00, during "
                                       "event 2: the event runs on past it, without further weather or hourly "
                                       "evapotranspiration updates.\n"),
            std::string::npos);
}

// A fixed-stage cell beside the outlet's stream keeps the outlet flowing above the cut-off for
// ever, so the event never closes on its flow: past the weather, its outflow steady for an hour,
// it is cut. It runs as the program, under a time limit: such a run used to step on past its data
// without end.
TEST(ContinuousStorms, AFixedStageThatKeepsTheOutletFlowingIsCutAnHourPastTheWeather) {
  pluvo_test::scratch_dir dir;
  const std::string cards = demo_continuous_cards(2, {1}) +
                            "EVENT_MIN_Q 0.01\nMAPPING_TABLE b.cmt\nOV_BOUNDARY\nSTRICT_JULIAN_DATE\n";
  // Row 18, column 26 (ground 353 m, draining to the stream cells of rows 18 and 19) is held
  // 2 cm deep: more than its neighbours' soil takes in, so its water reaches the outlet.
  std::string index = pluvo_test::luxa_map("1");
  size_t row_18 = 0;
  for (int line = 0; line < 6 + 17; ++line) row_18 = index.find('\n', row_18) + 1;
  index[row_18 + 2 * 25] = '2';
  write_file("b.idx", index);
  const std::string description(80, ' ');
  write_file("b.cmt", "PLUVO_INDEX_MAP_TABLES\nINDEX_MAP b.idx Boundaries\nOVERLAND_BOUNDARY Boundaries\nNUM_IDS 2\n"
                      "id type value\n     1" + description + "0 0\n     2" + description + "2 353.02\n");
  write_file("w.prj", "PLUVOPROJECT\n" + cards);
  int status = -1;
  const std::string out = pluvo_test::run_command("timeout 300 " + std::string(PLUVO_BINARY) + " w.prj 2>&1", status);
  EXPECT_EQ(status, 0) << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
  EXPECT_NE(out.find("simulation ended normally; end of data for last event reached\n"), std::string::npos);
  // The last record is 2 June 23:00: the hourly phase finds no further record at 3 June 00:00,
  // and the outflow holds through the hour after it.
  std::istringstream hydrograph(read_file("demo.hyd"));
  double time = 0.0, q = 0.0, last_time = 0.0, last_q = 0.0, least_q_on_day_2 = 1e30;
  while (hydrograph >> time >> q) {
    last_time = time, last_q = q;
    if (time >= julian(2020, 6, 2, 0)) least_q_on_day_2 = std::min(least_q_on_day_2, q);
  }
  EXPECT_NEAR(last_time, julian(2020, 6, 3, 1), 1e-6);
  // The boundary holds the outlet above the cut-off (0.01) all through the second day.
  EXPECT_GT(least_q_on_day_2, 0.1);
  EXPECT_GT(last_q, 0.1);
  const std::vector<double> ends =
      pluvo_test::numbers_after(read_file("demo.sum"), "Event ended on strict Julian date:");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_NEAR(ends[0], julian(2020, 6, 3, 1), 1e-6);
  EXPECT_NE(read_file("demo.sum").find(": its outflow held steady for an hour past the end of the weather.\n"),
            std::string::npos);
}

TEST(ContinuousStorms, APointInputInADrySpellWakesTheChannelsAndReachesTheOutlet) {
  pluvo_test::scratch_dir dir;
  // No storm before 2 June: the channels sleep when the input starts at 06:00 on 1 June.
  std::string cards = demo_continuous_cards(2, {2});
  write_file("points.txt", "NUMPT 1\nPOINT 1 40 0.0\nNRPDS 2\nINPUT 2020 6 1 6 0\n0.01\nINPUT 2020 6 1 8 0\n0.0\n");
  cards += "CHAN_POINT_INPUT points.txt\nCHAN_DISCHARGE q.lnk\nEND_TIME 2020 6 2 11 0\n";
  const pluvo_test::project_result run = pluvo_test::run_project_cards(cards, 1);
  ASSERT_FALSE(run.stopped) << run.out;
  const std::string sum = read_file("demo.sum");
  EXPECT_NEAR(pluvo_test::number_after(sum, "Total channel point sources="), 72.0, 1e-6);
  const std::vector<double> q = outlet_series("demo.hyd");
  double out = 0.0;
  for (double v : q) out += v * 60.0;
  EXPECT_GT(out, 0.5 * 72.0) << "the input never reached the outlet";
  // The discharge series of a long-term run states its record count and its first time.
  const std::string lnk = read_file("q.lnk");
  size_t records = 0;
  for (size_t at = lnk.find("\nTS "); at != std::string::npos; at = lnk.find("\nTS ", at + 1)) ++records;
  EXPECT_EQ(pluvo_test::number_after(lnk, "NUM_TS"), double(records));
  EXPECT_NE(lnk.find("START_TIME     1  6 2020  0  0  0\n"), std::string::npos) << lnk.substr(0, 200);
}

// QIR calls a long-term project event by event: the stream series it opened as a long-term run's,
// with the count and start left for the end, state them when the call ends.
TEST(ContinuousStorms, AQirEventCallOfALongTermProjectStatesItsStreamRecords) {
  pluvo_test::scratch_dir dir;
  std::filesystem::create_directory("exchange");
  const std::string cards =
      demo_continuous_cards(2, {1}) + "QIR\nOMBA ctl.txt\nQIR_EVENT_NUM 1\nCHAN_DEPTH d.lnk\n";
  const pluvo_test::project_result run = pluvo_test::run_project_cards(cards, 1);
  ASSERT_FALSE(run.stopped) << run.out;
  const std::string lnk = read_file("d.lnk");
  size_t records = 0;
  for (size_t at = lnk.find("\nTS "); at != std::string::npos; at = lnk.find("\nTS ", at + 1)) ++records;
  EXPECT_GT(records, 0u);
  EXPECT_EQ(pluvo_test::number_after(lnk, "NUM_TS"), double(records)) << lnk.substr(0, 200);
  EXPECT_EQ(lnk.find("START_TIME     0  0    0"), std::string::npos) << lnk.substr(0, 200);
}

// QIR's summary call lists the storms of the precipitation file and runs nothing. A summary lost
// on a full disk is named as lost, and not announced as written.
TEST(ContinuousStorms, AQirSummaryCallSaysItWroteTheSummaryOnlyWhenItDid) {
  const char* const written = "PLUVO wrote precipitation data event summary to file: exchange/QIR_PRECIP.SUM\n";
  for (const bool full_disk : {false, true}) {
    SCOPED_TRACE(full_disk ? "full disk" : "room on the disk");
    pluvo_test::scratch_dir dir;
    std::filesystem::create_directory("exchange");
    const std::string cards = demo_continuous_cards(2, {1}) + "QIR\nOMBA ctl.txt\nQIR_EVENT_NUM 0\n";
    pluvo_test::full_disk_under full(full_disk ? "exchange/QIR_PRECIP.SUM" : "no file of the run");
    const pluvo_test::project_result run = pluvo_test::run_project_cards(cards, 1);
    EXPECT_TRUE(run.stopped);
    EXPECT_EQ(run.out.find(written) != std::string::npos, !full_disk) << run.out;
    if (full_disk)
      EXPECT_NE(run.out.find(full.message("(QIR precipitation summary)")), std::string::npos) << run.out;
    else
      EXPECT_EQ(read_file("exchange/QIR_PRECIP.SUM").substr(0, 2), "1\n");
  }
}

}  // namespace
