// The -c and -m modes end to end: the strip project with its roughness as a replacement key, and
// an observed peak made by a run at a known roughness that both modes must find again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "calibration/calibration_modes.hpp"
#include "calibration/refusals.hpp"
#include "calibration/signalled_run.hpp"
#include "calibration/toolbox/estimation_fixture.hpp"
#include "common/printed.hpp"
#include "common/process.hpp"
#include "common/replace_params.hpp"
#include "record/run_state.hpp"
#include "run/card_fixtures.hpp"
#include "run/driver.hpp"
#include "run/entry.hpp"
#include "run/full_disk.hpp"
#include "run/whole_project.hpp"
#include "soil/long_term_project.hpp"

namespace pluvo {
namespace {

using pluvo_test::read_file;
using pluvo_test::write_file;

constexpr double known_n = 0.05;

int line_count(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// The strip project with a storm whose outlet peak depends on the roughness (a two-minute gauged
// storm, or the strip's own uniform rain); the observation file holds the peak the model gives at
// the known roughness.
void write_calibration_case(bool uniform_rain = false) {
  pluvo_test::write_strip_grid();
  std::string cards = pluvo_test::strip_cards();
  cards.replace(cards.find("MANNING_N 0.03"), 14, "MANNING_N [N]");
  cards.replace(cards.find("TOT_TIME 30"), 11, "TOT_TIME 10");
  const std::string uniform = "PRECIP_UNIF\nRAIN_INTENSITY 36\nRAIN_DURATION 10\nSTART_DATE 2020 6 1\nSTART_TIME 10 0\n";
  if (!uniform_rain) {
    cards.replace(cards.find(uniform), uniform.size(), "PRECIP_FILE w.gag\nRAIN_THIESSEN\n");
    write_file("w.gag", "EVENT \"storm\"\nNRGAG 1\nNRPDS 3\nCOORD 15 20 gauge\nGAGES 2020 6 1 10 0 0\n"
                        "GAGES 2020 6 1 10 2 1.2\nGAGES 2020 6 1 10 4 0\n");
  }
  write_file("w.prj", "PLUVOPROJECT\n" + cards);
  write_file("pairs.in", "1\n[N] \"%.8lf\"\n");
  const double x[] = {0, known_n};
  calibration_results made;
  run_context context;
  printed_by([&] {
    ASSERT_EQ(load_calibration_pairs(context, "pairs.in", x, 1), 0);
    run_pluvo("w.prj", &made, "temp", context);
  });
  ASSERT_EQ(made.event_peaks.size(), 3u);
  ASSERT_EQ(made.num_events * made.num_columns, 1);
  char obs[128];
  std::snprintf(obs, sizeof obs, "1\n%.9f 1 %.9f 0\n", made.event_peaks[1], made.event_volumes[1]);
  write_file("obs.in", obs);
}

// Through the program entry, on one thread: six cells need no team.
std::string run_mode(const char* option, const char* file) {
  run_stopped_on_error = false;
  char program[] = "pluvo";
  std::string o = option, f = file;
  char* argv[] = {program, o.data(), f.data(), nullptr};
  const int threads = thread_count;
  set_thread_count(1);
  std::string out = printed_by([&] { pluvo_main(3, argv); });
  set_thread_count(threads);
  return out;
}

// The gauged storm and the uniform rain (one event without a rain file) both calibrate.
TEST(CalibrationModes, SceFindsTheRoughnessThatGaveTheObservedPeak) {
  for (const bool uniform_rain : {false, true}) {
  SCOPED_TRACE(uniform_rain ? "uniform rain" : "gauged storm");
  pluvo_test::scratch_dir dir;
  write_calibration_case(uniform_rain);
  write_file("sce.in", "w.prj\npairs.in\nobs.in\n20 3 0.1 2 1969 0 1\n0 0 0 0 0 0\n0.03 0.02 0.1\n");
  const std::string out = run_mode("-c", "sce.in");
  EXPECT_FALSE(run_stopped_on_error);
  EXPECT_EQ(out.find("unknown card"), std::string::npos) << out;
  EXPECT_EQ(out.find("scored as bad data"), std::string::npos) << out;
  const std::string best = read_file("0000_sce_best.out");
  const size_t at = out.find("The best results of the SCE calibration after ");
  ASSERT_NE(at, std::string::npos) << out.substr(out.size() > 3000 ? out.size() - 3000 : 0);
  const int runs = std::atoi(out.c_str() + at + 46);
  EXPECT_GE(runs, 6);
  EXPECT_EQ(best.substr(0, best.find('\n') + 1),
            "The best results of the SCE calibration " + std::to_string(runs) + " runs:\n");
  const double n = std::strtod(best.c_str() + best.find('\n') + 1, nullptr);
  EXPECT_NEAR(n, known_n, 0.01 * known_n) << best;  // 0.3 % after 25 runs
  // One line per model run below the header.
  EXPECT_EQ(line_count(read_file("0000_results_all.out")), runs + 1);
  EXPECT_NE(read_file("sce_output.out").find("ENTER THE SHUFFLED COMPLEX EVOLUTION GLOBAL SEARCH\n"),
            std::string::npos);
  }
}

// The peak falls as the roughness grows, so on each side of the known roughness the cost grows
// with the distance from it: the run kept is the one of least cost, and no draw on its side lies
// nearer the known roughness, whatever draws the clock-seeded generator made. (Across the known
// value the cost is not symmetric, so a farther draw on the other side may cost less.)
TEST(CalibrationModes, MonteCarloKeepsTheDrawNearestTheKnownRoughness) {
  pluvo_test::scratch_dir dir;
  write_calibration_case();
  write_file("mc.in", "w.prj\npairs.in\nobs.in\n1\n0.02 0.1\n");
  run_mode("-m8", "mc.in");
  EXPECT_FALSE(run_stopped_on_error);
  const std::string best = read_file("0000_best.out");
  const double n = std::strtod(best.c_str() + best.find(":  ") + 3, nullptr);
  const std::string log = read_file("0000_log_file_p0.log");
  EXPECT_EQ(log.substr(0, 11), "Cost  \t[N]\t");
  EXPECT_EQ(line_count(log), 9);
  EXPECT_EQ(line_count(read_file("0000_results_all.out")), 9);
  const double best_cost = std::strtod(best.c_str(), nullptr);
  for (size_t at = log.find('\n') + 1; at < log.size(); at = log.find('\n', at) + 1) {
    char* end = nullptr;
    const double cost = std::strtod(log.c_str() + at, &end);
    const double drawn = std::strtod(end, nullptr);
    EXPECT_GE(drawn, 0.02);
    EXPECT_LT(drawn, 0.1);
    EXPECT_LE(std::fabs(best_cost), std::fabs(cost) * (1 + 1e-6) + 1e-9) << log;
    if ((drawn < known_n) == (n < known_n)) {
      EXPECT_LE(std::fabs(n - known_n), std::fabs(drawn - known_n) * (1 + 1e-6) + 1e-9) << log;
    }
  }
}

// A project made for a batch of chosen values (REPLACE_PARAMS, REPLACE_VALS, REPLACE_LINE) calibrates
// as it is: the calibration's values go into the keys, never the value file's, each run saying
// that the cards are passed over. The value file holds the known roughness, outside the bounds.
TEST(CalibrationModes, TheCalibrationsValuesGoIntoTheKeysWhateverTheReplacementCards) {
  const struct {
    const char* option;
    const char* file;
    const char* input;
  } cases[] = {
      {"-m3", "mc.in", "w.prj\npairs.in\nobs.in\n1\n0.02 0.025\n"},
      {"-c", "sce.in", "w.prj\npairs.in\nobs.in\n8 3 0.1 2 1969 0 1\n0 0 0 0 0 0\n0.022 0.02 0.025\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    pluvo_test::scratch_dir dir;
    write_calibration_case();
    write_file("values.in", "0.05\n");
    const std::string project = read_file("w.prj");
    write_file("w.prj", "PLUVOPROJECT\nREPLACE_LINE 1\nREPLACE_PARAMS pairs.in\nREPLACE_VALS values.in\n" +
                            project.substr(project.find('\n') + 1));
    write_file(c.file, c.input);
    const std::string out = run_mode(c.option, c.file);
    EXPECT_FALSE(run_stopped_on_error) << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
    for (const char* card : {"REPLACE_LINE", "REPLACE_PARAMS", "REPLACE_VALS"})
      EXPECT_NE(out.find(std::string("Warning: Project card ") + card +
                         " is passed over: the calibration puts its own values into the keys of its pair file.\n"),
                std::string::npos)
          << card;
    // Every run's roughness lies within the bounds, as its summary lists it.
    const std::string results = read_file("0000_results_all.out");
    int runs = 0;
    for (size_t at = results.find(": ", results.find('\n')); at != std::string::npos; at = results.find(": ", at + 1)) {
      const double n = std::strtod(results.c_str() + at + 2, nullptr);
      EXPECT_GE(n, 0.02) << results;
      EXPECT_LE(n, 0.025) << results;
      ++runs;
    }
    EXPECT_GE(runs, 3) << results;
    const std::string summary = read_file("0000_w.sum");
    const size_t listed = summary.find("Using replacement values:\n  [N]            = 0.02");
    EXPECT_NE(listed, std::string::npos) << summary;
  }
}

// SIGTERM during a model run of -m or -c: that run is cut and scored as failed, no further run
// starts, and the best kept is a run that ran to its end, or there is none.
TEST(CalibrationModes, ASignalEndsTheCalibrationWithTheRunItCut) {
  const struct {
    const char* mode;
    int signal_at;
    const char* best_file;  // nullptr: no run ran to its end
  } cases[] = {
      {"Monte Carlo", 1, nullptr},
      {"Monte Carlo", 3, "0000_best.out"},
      {"SCE", 1, nullptr},
      {"SCE", 3, "0000_sce_best.out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " cut in run " + std::to_string(c.signal_at));
    pluvo_test::scratch_dir dir;
    write_calibration_case();
    write_file("mc.in", "w.prj\npairs.in\nobs.in\n1\n0.02 0.1\n");
    write_file("sce.in", "w.prj\npairs.in\nobs.in\n20 3 0.1 2 1969 0 1\n0 0 0 0 0 0\n0.03 0.02 0.1\n");
    const bool monte_carlo = std::string(c.mode) == "Monte Carlo";
    const int threads = thread_count;
    set_thread_count(1);
    pluvo_test::signal_during_run(c.signal_at);
    int made = -1;
    const std::string out = printed_by([&] {
      made = monte_carlo ? run_monte_carlo(row_decomposition, 6, "mc.in", pluvo_test::run_cut_by_signal)
                         : run_sce_calibration(row_decomposition, "sce.in", pluvo_test::run_cut_by_signal);
    });
    stop_signal = 0;
    set_thread_count(threads);
    const std::string tail = out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
    EXPECT_EQ(pluvo_test::runs_started, c.signal_at) << tail;
    EXPECT_NE(out.find("Warning: The " + std::string(c.mode) + " calibration was stopped by signal SIGTERM after " +
                       std::to_string(c.signal_at) + " model runs; the last counts as failed, and no further run "
                       "was started.\n"),
              std::string::npos)
        << tail;
    // One line per run below the header, the cut run's with the bad-data cost.
    const std::string results = read_file("0000_results_all.out");
    EXPECT_EQ(line_count(results), c.signal_at + 1) << results;
    EXPECT_EQ(results.substr(results.rfind('\n', results.size() - 2) + 1, 9), "999999.99") << results;
    EXPECT_EQ(made, c.best_file ? 1 : 0) << tail;
    if (!c.best_file) {
      EXPECT_FALSE(std::filesystem::exists(monte_carlo ? "0000_best.out" : "0000_sce_best.out"));
      continue;
    }
    const std::string best = read_file(c.best_file);
    ASSERT_FALSE(best.empty()) << tail;
    if (monte_carlo) EXPECT_LT(std::strtod(best.c_str(), nullptr), 999999.0) << best;
    else EXPECT_EQ(best.substr(0, best.find('\n')), "The best results of the SCE calibration 3 runs:");
  }
}

TEST(CalibrationModes, InputsThatDoNotFitTheRunAreRefused) {
  pluvo_test::scratch_dir dir;
  write_calibration_case();
  const double x[] = {0, known_n};
  objective_record r;
  run_context context;
  // More observed entries than the run's one event at the outlet: the calibration ends.
  write_file("obs3.in", "3\n1 1 1 0\n1 1 1 0\n1 1 1 0\n");
  ASSERT_EQ(read_calibration_observations(r, "obs3.in"), 1);
  double cost = 0.0;
  std::string out = printed_by([&] { cost = calibration_objective(run_pluvo, context, "pairs.in", "w.prj", x, r, 1, "temp"); });
  EXPECT_EQ(cost, bad_criterion);
  EXPECT_NE(out.find("Error: the observation file holds 3 entries, but the run simulated 1 of the 1 storms of its rain "
                     "file at 1 places each (the outlet and the hydrograph points): one entry per place of every "
                     "storm simulated gives 1, of every storm of the file 1; the calibration ends.\n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(r.entries_refused);
  run_stopped_on_error = false;
  // More pairs than values: no run at all.
  write_file("pairs2.in", "2\n[N] \"%lf\"\n[M] \"%lf\"\n");
  out = printed_by([&] { cost = calibration_objective(run_pluvo, context, "pairs2.in", "w.prj", x, r, 1, "temp"); });
  EXPECT_EQ(cost, bad_criterion);
  EXPECT_EQ(out.find("Running...."), std::string::npos) << out;
  EXPECT_NE(out.find("holds 2 parameters, but the calibration gives values for only 1"), std::string::npos);
  // A pair file that cannot be read ends the calibration before its first run.
  write_file("sce.in", "w.prj\nmissing.in\nobs.in\n60 3 0.1 2 1969 0 1\n0 0 0 0 0 0\n0.03 0.01 0.2\n");
  out = run_mode("-c", "sce.in");
  EXPECT_TRUE(run_stopped_on_error);
  EXPECT_EQ(out.find("Running...."), std::string::npos) << out;
  EXPECT_NE(out.find("Error: unable to read the replacement parameter file missing.in; the calibration ends.\n"),
            std::string::npos)
      << out;
  run_stopped_on_error = false;
}

// A pair key the project lacks leaves its card unreadable: every run fails, and neither search
// may call one of them its best.
TEST(CalibrationModes, ACalibrationWithoutOneSuccessfulRunEndsWithExitStatusOne) {
  const struct {
    const char* arguments;
    const char* message;
  } cases[] = {
      {"-c sce.in", "Error: none of the 6 model runs of the SCE calibration succeeded; there is no best result.\n"},
      {"-m3 mc.in", "Error: none of the 3 model runs of the Monte Carlo calibration succeeded; there is no best "
                    "result.\n"},
  };
  for (const auto& k : cases) {
    pluvo_test::scratch_dir dir;
    write_calibration_case(true);
    write_file("pairs.in", "1\n[M] \"%.8lf\"\n");
    write_file("sce.in", "w.prj\npairs.in\nobs.in\n6 3 0.1 2 1969 0 1\n0 0 0 0 0 0\n0.03 0.02 0.1\n");
    write_file("mc.in", "w.prj\npairs.in\nobs.in\n1\n0.02 0.1\n");
    pluvo_test::expect_refused(k.arguments, k.message);
    const std::string best = read_file("0000_sce_best.out") + read_file("0000_best.out");
    EXPECT_EQ(best, "") << k.arguments;
  }
}

// Without observations, or without model runs that give numbers, there is nothing to score: each
// mode ends with its message and exit status 1, while the sound cases exit 0. The estimation
// stops at the first run without numbers, whether that is its first run, a run of its
// sensitivity matrix or its final run.
TEST(CalibrationModes, ACalibrationWithNothingToScoreEndsWithExitStatusOne) {
  const char* no_observations =
      "Error: unable to open the observation file for reading or problem while reading it.\n"
      "Attempted to read file: obs.in\n";
  const char* no_number = "Error: m.ins: no number for observation y1 in out.txt\n";
  int good_runs = 0;  // model runs of the sound estimation
  const struct {
    const char* arguments;
    std::function<void()> spoil;  // none: the calibration is sound
    const char* message;
    std::function<int()> runs;  // the model runs an estimation makes
  } cases[] = {
      {"-m3 mc.in", nullptr, "\n\nBest objective function value: ", nullptr},
      {"-m3 mc.in", [] { std::remove("obs.in"); }, no_observations, nullptr},
      {"-m3 mc.in", [] { write_file("obs.in", "0\n"); },
       "Error: the observation file obs.in holds \"0\" on its line 1, where its entry count, a whole number of 1 or "
       "more, stands.\n",
       nullptr},
      {"-c sce.in", [] { std::remove("obs.in"); }, no_observations, nullptr},
      // A continuous run: its first storm is scored, but its second stops every run on a negative
      // depth.
      {"-m3 mc.in",
       [] {
         std::string cards = pluvo_test::long_term_cards(pluvo_test::redistribution_soil("0.2"));
         cards.replace(cards.find("MANNING_N 0.03"), 14, "MANNING_N [N]");
         write_file("w.prj", "PLUVOPROJECT\n" + cards);
         pluvo_test::write_long_term_inputs(3);
         std::string storms = pluvo_test::two_storms();
         storms.replace(storms.find("6 2 14 01 60.0"), 14, "6 2 14 01 -60.0");
         write_file("storms.gag", storms);
       },
       "Error: none of the 3 model runs of the Monte Carlo calibration succeeded; there is no best result.\n",
       nullptr},
      {"-slm case.pst", nullptr, "The model has been run one final time using best parameters.\n",
       [&] { return good_runs; }},
      // The elevation grid is gone: every model run stops on it, and the command that would
      // still write numbers is not run.
      {"-slm case.pst", [] { std::remove("w.ele"); },
       "Error: the model run of the project w.prj stopped on an error; a failed run gives no observations, and "
       "the estimation ends.\n",
       [] { return 0; }},
      {"-slm case.pst", [] { pluvo_test::no_numbers_from_run(1, "abc"); }, no_number, [] { return 1; }},
      {"-slm case.pst", [] { pluvo_test::no_numbers_from_run(2, "nan"); }, no_number, [] { return 2; }},
      {"-slm case.pst", [&] { pluvo_test::no_numbers_from_run(good_runs, "nan"); }, no_number, [&] { return good_runs; }},
  };
  for (const auto& k : cases) {
    pluvo_test::scratch_dir dir;
    if (std::string(k.arguments).substr(0, 4) == "-slm") {
      pluvo_test::estimation_case e = pluvo_test::two_minima();
      e.noptmax = 2;
      pluvo_test::write_estimation_case(e);
    } else {
      write_calibration_case(true);
      write_file("sce.in", "w.prj\npairs.in\nobs.in\n6 3 0.1 2 1969 0 1\n0 0 0 0 0 0\n0.03 0.02 0.1\n");
      write_file("mc.in", "w.prj\npairs.in\nobs.in\n1\n0.02 0.1\n");
    }
    if (!k.spoil) {
      int status = -1;
      const std::string out =
          pluvo_test::run_command(std::string(PLUVO_BINARY) + " " + k.arguments + " 2>&1 </dev/null", status);
      EXPECT_EQ(status, 0) << k.arguments << "\n" << out.substr(out.size() > 1500 ? out.size() - 1500 : 0);
      EXPECT_NE((out + read_file("case.rec")).find(k.message), std::string::npos) << k.arguments;
      good_runs = line_count(read_file("runs.txt"));
    } else {
      k.spoil();
      pluvo_test::expect_refused(k.arguments, k.message);
      // No run was called the best.
      EXPECT_EQ(read_file("0000_best.out") + read_file("0000_sce_best.out"), "") << k.arguments;
    }
    if (k.runs) {
      EXPECT_EQ(line_count(read_file("runs.txt")), k.runs()) << k.arguments;
    }
  }
  EXPECT_GE(good_runs, 4);  // the base run, the sensitivities, a trial and the final run
}

// Each bad number or huge count of the -c and -m inputs stops the calibration before its first run.
TEST(CalibrationModes, BadNumbersAndHugeCountsAreRefusedBeforeAnyRun) {
  const std::string sce = "w.prj\npairs.in\nobs.in\n20 3 0.1 2 1969 0 1\n0 0 0 0 0 0\n0.03 0.02 0.1\n";
  const struct {
    const char* arguments;
    const char* file;
    std::string text;
    const char* message;
  } cases[] = {
      {"-c sce.in", "sce.in", "w.prj\npairs.in\nobs.in\n20 3 0.1 2 1969 0 1\n0 0 0 0 0 0\n0.03 nan 0.1\n",
       "Error in your input file. Parameter 1 has the values 0.03 nan 0.1; they must be finite numbers.\n"},
      {"-c sce.in", "sce.in", "w.prj\npairs.in\nobs.in\n20 3 0.1 2 1969 0 1\n0 0 0 0 0 0\ninf 0.02 0.1\n",
       "Error in your input file. Parameter 1 has the values inf 0.02 0.1; they must be finite numbers.\n"},
      {"-c sce.in", "sce.in", "w.prj\npairs.in\nobs.in\n20 3 nan 2 1969 0 1\n0 0 0 0 0 0\n0.03 0.02 0.1\n",
       "The percentage change PCENTO is nan; it must be a finite number, not negative.\n"},
      {"-c sce.in", "pairs.in", "1\n[N] \"%999999999.3lf\"\n",
       "---> The format %999999999.3lf asks for a width or precision above 100 characters\n"},
      {"-c sce.in", "pairs.in", "1\n[N] \"%.3q\"\n",
       "Error: the replacement parameter file pairs.in: line 2 is not a well-formed pair; the calibration ends.\n"},
      {"-m3 mc.in", "pairs.in", "2\n\n[N] \"%999999999.3lf\"\n[N] \"%.8lf\"\n",
       "Error: the replacement parameter file pairs.in: line 3 is not a well-formed pair; the calibration ends.\n"},
      {"-c sce.in", "pairs.in", "2\n[N] \"%.8lf\"\nN \"%.3lf\"\n",
       "Error: the replacement parameter file pairs.in: line 3 is not a well-formed pair; the calibration ends.\n"},
      {"-m3 mc.in", "mc.in", "w.prj\npairs.in\nobs.in\n2\n0.02 0.1\n1 2\n",
       "Error: the replacement parameter file pairs.in: line 1 gives 1 pairs, but the calibration has 2 parameters; "
       "the calibration ends.\n"},
      {"-c sce.in", "obs.in", "1\nnan 1 1 0\n",
       "Error: the observation file obs.in: line 2 holds the value nan; observations and weights must be finite"},
      {"-m3 mc.in", "mc.in", "w.prj\npairs.in\nobs.in\n1\n0.02 inf\n",
       "Error: the Monte Carlo input file mc.in: parameter 1 has the bounds 0.02 and inf; they must be finite"},
      {"-m3 mc.in", "mc.in", "w.prj\npairs.in\nobs.in\n1\n0.1 0.02\n",
       "Error: the Monte Carlo input file mc.in: parameter 1 has the bounds 0.1 and 0.02;"},
      // Words where numbers must be would be read as zeros.
      {"-m3 mc.in", "obs.in", "1\n0.5 1 abc 0\n",
       "Error: the observation file obs.in: line 2 gives the observed volume as \"abc\", which is not a number.\n"},
      {"-c sce.in", "sce.in", "w.prj\npairs.in\nobs.in\n20 3 0.1 2 1969 0 1\n0 0 0 0 0 0\n0.5 0.02 0.1\n",
       "Error in your input file. Parameter 1 has the initial value 0.5 outside its bounds 0.02 to 0.1.\n"},
      // A bound whose text would make a project line longer than the reader takes.
      {"-c sce.in", "sce.in", "w.prj\npairs.in\nobs.in\n20 3 0.1 2 1969 0 1\n0 0 0 0 0 0\n0.03 0.02 1e300\n",
       "Error: the pair file pairs.in writes parameter 1, key [N], at its bound 1e+300 as 310 characters with the "
       "format %.8lf; a value may take at most 100. Narrow the bounds or give a format such as \"%.8g\".\n"},
      {"-m3 mc.in", "mc.in", "w.prj\npairs.in\nobs.in\n1\n-1e300 0.1\n",
       "Error: the pair file pairs.in writes parameter 1, key [N], at its bound -1e+300 as 311 characters with the "
       "format %.8lf; a value may take at most 100. Narrow the bounds or give a format such as \"%.8g\".\n"},
  };
  for (const auto& k : cases) {
    pluvo_test::scratch_dir dir;
    write_calibration_case(true);
    write_file("sce.in", sce);
    write_file("mc.in", "w.prj\npairs.in\nobs.in\n1\n0.02 0.1\n");
    write_file(k.file, k.text);
    pluvo_test::expect_refused(k.arguments, k.message);
    EXPECT_EQ(read_file("0000_results_all.out"), "") << k.arguments << " " << k.text;  // no model run
  }
}

// A dry event (no peak, no volume observed), or observations too large to square, still give
// every run a written criterion that is a number, and the calibration its best run.
TEST(CalibrationModes, DryOrHugeObservationsGiveFiniteCriteria) {
  for (const char* observed : {"1\n0 1 0 1\n", "1\n0 1 0 0\n", "1\n1e300 1 1e300 1\n"}) {
    pluvo_test::scratch_dir dir;
    write_calibration_case(true);
    write_file("obs.in", observed);
    write_file("mc.in", "w.prj\npairs.in\nobs.in\n1\n0.02 0.1\n");
    int status = -1;
    const std::string out = pluvo_test::run_command(std::string(PLUVO_BINARY) + " -m2 mc.in 2>&1 </dev/null", status);
    EXPECT_EQ(status, 0) << observed << out.substr(out.size() > 1500 ? out.size() - 1500 : 0);
    const std::string results = read_file("0000_results_all.out");
    ASSERT_EQ(line_count(results), 3) << observed << results;
    // Each run's line: cost, HMLE, RMSE, log error, largest peak and volume, then n.
    size_t at = results.find('\n') + 1;
    for (int run = 0; run < 2; ++run) {
      const std::string line = results.substr(at, results.find('\n', at) - at);
      at = results.find('\n', at) + 1;
      const char* p = line.c_str();
      for (int column = 0; column < 6; ++column) {
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        ASSERT_NE(end, p) << observed << line;
        EXPECT_TRUE(std::isfinite(v)) << observed << line;
        p = end;
      }
    }
    EXPECT_NE(read_file("0000_best.out"), "") << observed;
  }
}

// An input named as one of the files a -c or -m calibration writes (the numbered ones as its runs
// write them) stops it before any file is written.
TEST(CalibrationModes, AnOutputThatWouldOverwriteAnInputIsRefused) {
  const struct {
    const char* arguments;
    const char* input;     // the SCE or Monte Carlo input file's text
    const char* copy_of;   // an input, copied to the name of an output
    const char* as;
    const char* message;
  } cases[] = {
      {"-c sce_output.out", "w.prj\npairs.in\nobs.in\n", "sce.in", "sce_output.out",
       "Error: an output of the calibration, sce_output.out, would overwrite the SCE input file, sce_output.out; "
       "the SCE input file sce_output.out must name other files. No file was written.\n"},
      {"-c sce.in", "w.prj\n0000_sce_best.out\nobs.in\n", "pairs.in", "0000_sce_best.out",
       "Error: an output of the calibration, 0000_sce_best.out, would overwrite the pair file, 0000_sce_best.out;"},
      {"-c sce.in", "w.prj\npairs.in\n./0000_sce_log_file.txt\n", "obs.in", "0000_sce_log_file.txt",
       "Error: an output of the calibration, 0000_sce_log_file.txt, would overwrite the observation file, "
       "./0000_sce_log_file.txt;"},
      {"-c sce.in", "0000_0_cost.out\npairs.in\nobs.in\n", "w.prj", "0000_0_cost.out",
       "Error: an output of the calibration, 0000_0_cost.out, would overwrite the project file, 0000_0_cost.out;"},
      {"-m3 0000_log_file_p0.log", "w.prj\npairs.in\nobs.in\n", "mc.in", "0000_log_file_p0.log",
       "Error: an output of the calibration, 0000_log_file_p0.log, would overwrite the Monte Carlo input file, "
       "0000_log_file_p0.log; the Monte Carlo input file 0000_log_file_p0.log must name other files."},
      {"-m3 mc.in", "w.prj\npairs.in\n0000_best.out\n", "obs.in", "0000_best.out",
       "Error: an output of the calibration, 0000_best.out, would overwrite the observation file, 0000_best.out;"},
      {"-m3 mc.in", "w.prj\n0000_results_all.out\nobs.in\n", "pairs.in", "0000_results_all.out",
       "Error: an output of the calibration, 0000_results_all.out, would overwrite the pair file, "
       "0000_results_all.out;"},
      {"-m3 mc.in", "0000_0_obs.log\npairs.in\nobs.in\n", "w.prj", "0000_0_obs.log",
       "Error: an output of the calibration, 0000_0_obs.log, would overwrite the project file, 0000_0_obs.log;"},
  };
  for (const auto& k : cases) {
    pluvo_test::scratch_dir dir;
    write_calibration_case(true);
    const bool sce = std::string(k.arguments).substr(0, 2) == "-c";
    const std::string input = std::string(k.input) + (sce ? "20 3 0.1 2 1969 0 1\n0 0 0 0 0 0\n0.03 0.02 0.1\n"
                                                          : "1\n0.02 0.1\n");
    write_file(sce ? "sce.in" : "mc.in", input);
    write_file(k.as, read_file(k.copy_of));
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(".")) files += entry.is_regular_file();
    pluvo_test::expect_refused(k.arguments, k.message);
    int after = 0;
    for (const auto& entry : std::filesystem::directory_iterator(".")) after += entry.is_regular_file();
    EXPECT_EQ(after, files) << k.arguments << ": no file was written";
  }
}

// A project's own output named like a log of the calibration (as its numbered runs write it) is
// refused in every run, and the calibration, left without a run, stops with exit status 1.
TEST(CalibrationModes, AProjectOutputNamedLikeACalibrationLogIsRefused) {
  pluvo_test::scratch_dir dir;
  write_calibration_case(true);
  std::string project = read_file("w.prj");
  project.replace(project.find("SUMMARY w.sum"), 13, "SUMMARY best.out");
  write_file("w.prj", project);
  write_file("mc.in", "w.prj\npairs.in\nobs.in\n1\n0.02 0.1\n");
  pluvo_test::expect_refused("-m2 mc.in",
                             "Error: Card SUMMARY names the output file best.out, which is also an output of the "
                             "calibration, 0000_best.out (");
}

// Every write of the calibration and of its model runs fails, as on a full disk (a file-size limit
// of nothing, its signal ignored): the calibration names the files it lost and exits 1.
TEST(CalibrationModes, AResultThatCannotBeWrittenFailsTheCalibration) {
  pluvo_test::scratch_dir dir;
  write_calibration_case(true);
  write_file("mc.in", "w.prj\npairs.in\nobs.in\n1\n0.02 0.1\n");
  int status = -1;
  const std::string out = pluvo_test::run_bounded(
      "ulimit -f 0; trap '' XFSZ; exec timeout -s KILL 10 " + std::string(PLUVO_BINARY) + " -m2 mc.in 2>&1 </dev/null",
      status);
  EXPECT_EQ(status, 1) << out;
  for (const char* message :
       {"Error: The output file 0000_w.sum of card SUMMARY could not be written whole (a write or its close failed: "
        "a full disk, a file-size limit or a lost device); what the run wrote to it is lost or cut short.\n",
        "Error: The output file 0000_results_all.out of an output of the calibration could not be written whole (a "
        "write or its close failed: a full disk, a file-size limit or a lost device); what the run wrote to it is lost "
        "or cut short.\n"})
    EXPECT_NE(out.find(message), std::string::npos) << message << out;
}

// One log or result of the calibration on a full disk: its loss is reported as it happens, naming
// the file, and the calibration fails with exit status 1, the other files written whole.
TEST(CalibrationModes, ALostLogOrResultIsReportedAsItHappens) {
  const struct {
    const char* option;
    const char* file;
    const char* lost;
  } cases[] = {
      {"-m2", "mc.in", "log_file_p0.log"},
      {"-m1", "mc.in", "best.out"},
      {"-c", "sce.in", "sce_log_file.txt"},
      {"-c", "sce.in", "sce_best.out"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.lost);
    pluvo_test::scratch_dir dir;
    write_calibration_case(true);
    write_file("mc.in", "w.prj\npairs.in\nobs.in\n1\n0.02 0.1\n");
    write_file("sce.in", "w.prj\npairs.in\nobs.in\n6 3 0.1 2 1969 0 1\n0 0 0 0 0 0\n0.03 0.02 0.1\n");
    pluvo_test::full_disk_under full(k.lost);
    const std::string out = run_mode(k.option, k.file);
    EXPECT_TRUE(run_stopped_on_error || result_write_failed) << out;
    ASSERT_FALSE(full.path().empty()) << out;
    const std::string message = full.message("an output of the calibration");
    const size_t at = out.find(message);
    EXPECT_NE(at, std::string::npos) << message << out;
    EXPECT_EQ(out.find("Error: The output file "), out.rfind("Error: The output file ")) << out;
    // Reported as it happens: no model run starts after it.
    EXPECT_EQ(out.find("Running....", at), std::string::npos) << out.substr(at);
    run_stopped_on_error = false;
  }
}

// NSPL far beyond MAXN (with IDEFLT 1 it is taken as given): the budget still ends the search.
// MAXN is the number of model runs the search may make, and every report counts the runs made.
TEST(CalibrationModes, SceStopsAtItsBudgetWhateverItsEvolutionSteps) {
  pluvo_test::scratch_dir dir;
  write_calibration_case(true);
  write_file("sce.in", "w.prj\npairs.in\nobs.in\n8 3 0.1 1 1969 1 1\n3 2 2000000000 1 0 0\n0.03 0.02 0.1\n");
  const std::string out = run_mode("-c", "sce.in");
  EXPECT_FALSE(run_stopped_on_error);
  const int runs = line_count(read_file("0000_results_all.out")) - 1;
  EXPECT_GE(runs, 8);
  EXPECT_LE(runs, 8 + 2);  // the simplex step that crosses the budget ends its own trials
  EXPECT_NE(out.find(" MAXIMUM NUMBER OF TRIALS 8 EXCEEDED.  SEARCH WAS STOPPED AT\n"), std::string::npos) << out;
  EXPECT_NE(out.find("The best results of the SCE calibration after " + std::to_string(runs) + " runs:\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(line_count(read_file("0000_sce_log_file.txt")), runs + 1);
  // The last loop's line of the output file: loop, runs, complexes, best, worst, range.
  const std::string output = read_file("sce_output.out");
  int loop_runs = -1;
  for (size_t at = 0; at < output.size(); at = output.find('\n', at) + 1) {
    int loop = 0, counted = 0, complexes = 0;
    double best = 0, worst = 0, range = 0;
    if (std::sscanf(output.c_str() + at, "%d %d %d %lf %lf %lf", &loop, &counted, &complexes, &best, &worst,
                    &range) == 6)
      loop_runs = counted;
    if (output.find('\n', at) == std::string::npos) break;
  }
  EXPECT_EQ(loop_runs, runs) << output;
}

// An observation file whose weights switch every comparison off (0, or at most 1e-06) would
// score every run alike: each mode refuses it, naming it, before its first run.
TEST(CalibrationModes, ObservationsThatWeightNoComparisonAreRefusedBeforeAnyRun) {
  const struct {
    const char* text;
    const char* message;
  } files[] = {
      {"1\n300.0 0 3200000 0\n",
       "Error: the observation file obs.in weights none of its 1 entries: every peak and volume weight is at most "
       "1e-06, which switches its comparison off, so no run could be scored. No run was made.\n"},
      {"2\n300 1e-6 3200000 0\n100 0 100 0.0000009\n",
       "Error: the observation file obs.in weights none of its 2 entries: every peak and volume weight is at most "
       "1e-06, which switches its comparison off, so no run could be scored. No run was made.\n"},
  };
  for (const char* arguments : {"-m3 mc.in", "-c sce.in", "-s mc.in"})
    for (const auto& f : files) {
      SCOPED_TRACE(std::string(arguments) + ": " + f.text);
      pluvo_test::scratch_dir dir;
      write_calibration_case(true);
      write_file("sce.in", "w.prj\npairs.in\nobs.in\n6 3 0.1 2 1969 0 1\n0 0 0 0 0 0\n0.03 0.02 0.1\n");
      write_file("mc.in", "w.prj\npairs.in\nobs.in\n1\n0.02 0.1\n");
      write_file("obs.in", f.text);
      pluvo_test::expect_refused(arguments, f.message);
      // A model run numbers every file it writes.
      for (const auto& entry : std::filesystem::directory_iterator("."))
        EXPECT_NE(entry.path().filename().string().substr(0, 5), "0000_") << entry.path();
    }
}

std::vector<std::string> split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + separator.size())
    parts.push_back(text.substr(from, at - from));
  parts.push_back(text.substr(from));
  return parts;
}

// Calibrations made one after another in a folder add their runs to the same files, each
// calibration's lines after an empty line: two Monte Carlo calibrations of 3 runs, then an SCE
// search of one population of 6.
TEST(CalibrationModes, EachCalibrationsLinesAreMarkedInTheFilesItAddsTo) {
  pluvo_test::scratch_dir dir;
  write_calibration_case(true);
  write_file("mc.in", "w.prj\npairs.in\nobs.in\n1\n0.02 0.1\n");
  write_file("sce.in", "w.prj\npairs.in\nobs.in\n6 3 0.1 2 1969 0 1\n0 0 0 0 0 0\n0.03 0.02 0.1\n");
  std::string first_best;
  for (int calibration = 1; calibration <= 2; ++calibration) {
    run_mode("-m3", "mc.in");
    ASSERT_FALSE(run_stopped_on_error);
    // The log's least cost of this calibration is the best it reports.
    const std::vector<std::string> blocks = split(read_file("0000_log_file_p0.log"), "\n\n");
    ASSERT_EQ(blocks.size(), size_t(calibration));
    const std::string best = read_file("0000_best.out");
    std::string least;
    for (const std::string& line : split(blocks.back(), "\n")) {
      if (line.empty() || line[0] == 'C') continue;  // the header, the end of the file
      const std::string cost = line.substr(0, line.find('\t'));
      if (least.empty() || std::fabs(std::strtod(cost.c_str(), nullptr)) < std::fabs(std::strtod(least.c_str(), nullptr)))
        least = cost;
    }
    EXPECT_EQ(least + ":", best.substr(0, best.find(':') + 1)) << blocks.back();
  }
  run_mode("-c", "sce.in");
  ASSERT_FALSE(run_stopped_on_error);
  const std::string log = read_file("0000_log_file_p0.log");
  EXPECT_EQ(log.substr(0, 11), "Cost  \t[N]\t");
  EXPECT_EQ(pluvo_test::occurrences(log, "Cost"), 1u);
  EXPECT_EQ(line_count(log), 1 + 3 + 1 + 3);
  // Per file, the runs of each calibration between the empty lines that mark their starts.
  const struct {
    const char* name;
    const char* separator;  // an observation log's run already ends in two empty lines
    std::string per_run;
  } files[] = {
      {"0000_results_all.out", "\n\n", "  \n"},
      {"0000_0_cost.out", "\n\n", "Total Points: 1\ncost: "},
      {"0000_0_obs.log", "\n\n\n\n", std::string(55, '-') + "\nEvent\t"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const std::string text = read_file(f.name);
    const std::vector<std::string> blocks = split(text, f.separator);
    ASSERT_EQ(blocks.size(), 3u) << text;
    const std::string& per_run = f.per_run;
    // Each block but the last lost its last line end to the separator.
    EXPECT_EQ(pluvo_test::occurrences(blocks[0] + "\n", per_run), 3u);
    EXPECT_EQ(pluvo_test::occurrences(blocks[1] + "\n", per_run), 3u);
    EXPECT_EQ(pluvo_test::occurrences(blocks[2], per_run), 6u);
  }
  const std::string results = read_file("0000_results_all.out");
  EXPECT_EQ(results.substr(0, 9), "--Cost--\t");
  EXPECT_EQ(pluvo_test::occurrences(results, "--Cost--"), 1u);
}

}  // namespace
}  // namespace pluvo
