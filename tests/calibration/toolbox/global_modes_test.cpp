// Multistart and trajectory repulsion on a function with one global and one local minimum, and
// the sampling routines they stand on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "calibration/random_generators.hpp"
#include "calibration/refusals.hpp"
#include "calibration/signalled_run.hpp"
#include "calibration/toolbox/lm_engine.hpp"
#include "calibration/toolbox/numerics.hpp"
#include "calibration/toolbox/sampling.hpp"
#include "estimation_fixture.hpp"

namespace pluvo_test {
namespace {

using pluvo::toolbox::toolbox_control;

TEST(GlobalSampling, CriticalDistanceUsesTheRealGammaFunction) {
  for (int n : {2, 3}) {
    toolbox_control c;
    c.npar = n;
    c.parameters.resize(size_t(n) + 1);
    for (int k = 1; k <= n; ++k) {
      c.parameters[size_t(k)].partrans = "none";
      c.parameters[size_t(k)].upper = 1.0 + k;  // box sides 2, 3, 4
    }
    c.mlsl_sigma = 2.0;
    double r = 0.0;
    pluvo::toolbox::mlsl_critical_distance(c, 10, r);
    const double volume = n == 2 ? 6.0 : 24.0;
    const double pi = 4.0 * std::atan(1.0);
    const double expected =
        std::pow(std::tgamma(n / 2.0 + 1.0) * volume * 2.0 * std::log(10.0) / 10.0, 1.0 / n) /
        std::sqrt(pi);
    EXPECT_NEAR(r, expected, 1e-12 * expected) << n;
  }
}

TEST(GlobalSampling, RandomVectorsFollowRan1WithinTheBoundsAndLeaveTiedAndFixedAlone) {
  toolbox_control c;
  c.npar = 4;
  c.parameters.resize(5);
  const char* kinds[] = {"", "none", "log", "fixed", "tied"};
  for (int k = 1; k <= 4; ++k) {
    c.parameters[size_t(k)].partrans = kinds[k];
    c.parameters[size_t(k)].value = 7.0;
  }
  c.parameters[1].upper = 10.0;
  c.parameters[2].upper = 2.0;  // 1 to 100
  for (long start : {-1L, -506952111L}) {
    long seed = start;
    pluvo::shuffle_generator draws;
    const double u1 = draws.next(seed);
    const double u2 = draws.next(seed);
    // Twice from the same seed: the same vector, whatever was drawn before it.
    for (int pass = 0; pass < 2; ++pass) {
      seed = start;
      pluvo::toolbox::random_parameter_vector(c, seed);
      EXPECT_DOUBLE_EQ(c.parameters[1].value, 10.0 * u1);
      EXPECT_DOUBLE_EQ(c.parameters[2].value, std::log10(1.0 + u2 * 99.0));
      EXPECT_EQ(c.parameters[3].value, 7.0);
      EXPECT_EQ(c.parameters[4].value, 7.0);
    }
  }
  pluvo::toolbox::sample_seed_generator g{0};
  EXPECT_EQ(g.next(), -506952111);
}

TEST(GlobalSampling, NearPreviousPointRepelsWithinTheNormalisedDistanceOnly) {
  toolbox_control c;
  c.npar = 3;
  c.parameters.resize(4);
  const char* kinds[] = {"", "none", "log", "fixed"};
  for (int k = 1; k <= 3; ++k) {
    c.parameters[size_t(k)].partrans = kinds[k];
    c.parameters[size_t(k)].upper = k == 1 ? 10.0 : 1.0;  // sides 10, 1 and 1
  }
  // Two stored points; the current point is point 1 moved by (dp1, dp2).
  pluvo::toolbox::matrix_cal trajectory(1, 3, 1, 2);
  const double stored[2][3] = {{5.0, 0.5, 0.2}, {1.0, 0.1, 0.2}};
  for (int t = 1; t <= 2; ++t)
    for (int q = 1; q <= 3; ++q) trajectory[q][t] = stored[t - 1][q - 1];
  const struct {
    double dp1, dp2;
    int m;
    double repulsion;
    int repelled;
  } cases[] = {
      {0.0, 0.0, 2, 0.1, 0},        // the stored point itself
      {1e-10, 0.0, 2, 0.1, 0},      // normalised 1e-11: the same point
      {0.5, 0.0, 2, 0.1, 1},        // normalised 0.05
      {0.0, 0.05, 2, 0.1, 1},       // normalised 0.05 on the unit side
      {0.9, 0.06, 2, 0.1, 0},       // normalised 0.108
      {0.5, 0.0, 2, 1e-10, 0},      // a distance of 1e-10 never repels
      {-3.9, -0.4, 1, 0.1, 0},      // near point 2, which is not compared
      {-3.9, -0.4, 2, 0.1, 1},
  };
  for (const auto& k : cases) {
    c.parameters[1].value = 5.0 + k.dp1;
    c.parameters[2].value = 0.5 + k.dp2;
    c.parameters[3].value = 0.2;
    c.repulsion_distance = k.repulsion;
    int terminate = -1;
    EXPECT_EQ(pluvo::toolbox::near_previous_point(k.m, trajectory, 2, c, terminate), 0);
    EXPECT_EQ(terminate, k.repelled) << k.dp1 << " " << k.dp2 << " " << k.m << " " << k.repulsion;
  }
}

std::string run_mode(const char* mode) {
  char program[] = "pluvo", name[] = "case.pst";
  std::string m = mode;
  char* argv[] = {program, m.data(), name, nullptr};
  return pluvo::printed_by([&] { pluvo::pluvo_main(3, argv); });
}

double after(const std::string& text, const std::string& label) { return number_after(text, label); }

// SIGTERM during a model run of an estimation ends the process with the signal's status: the cut
// run gives no observations, and no further run, search or local search of a global mode starts.
TEST(GlobalModesDeathTest, ASignalDuringAModelRunEndsTheEstimationWithItsStatus) {
  const struct {
    const char* mode;
    int (*main)(int, char**, pluvo::model_run_function);
  } cases[] = {{"-slm", pluvo::slm_vyn_main}, {"-ms", pluvo::multistart_main}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    scratch_dir dir;
    write_estimation_case(two_minima());
    write_file("ms.in", "0 3\n");
    char program[] = "pluvo", name[] = "case.pst";
    std::string m = c.mode;
    char* argv[] = {program, m.data(), name, nullptr};
    signal_during_run(2);
    EXPECT_EXIT(c.main(3, argv, run_cut_by_signal), testing::ExitedWithCode(143), "");
    // The command after each model run counted the first; the cut run had none.
    EXPECT_EQ(read_file("runs.txt"), "run\n");
  }
}

TEST(GlobalModes, MultistartFindsTheGlobalMinimumAndRepeatsFromItsSeed) {
  scratch_dir dir;
  write_estimation_case(two_minima());
  write_file("ms.in", "0 3\n");
  run_mode("-ms");
  const std::string rec = read_file("slm_vyn_ms1.rec");
  EXPECT_EQ(rec.rfind("                        CT_MS1 CONTROL INFORMATION\n\n"
                      "Input unsigned long random seed                             : 0\n"
                      "Number of pre-inversion runs to carry out                   : 3\n",
                      0),
            0u)
      << rec;
  EXPECT_EQ(read_file("RandomNumberSeeds.prn").substr(0, 11), "-506952111\n");
  // Some inversion ends at the global minimum.
  double best = 1e300;
  for (size_t at = rec.find("\ttotal\t"); at != std::string::npos; at = rec.find("\ttotal\t", at + 1)) {
    char* end = nullptr;
    std::strtod(rec.c_str() + at + 7, &end);
    best = std::fmin(best, std::strtod(end, nullptr));
  }
  EXPECT_LT(best, 1e-6) << rec;
  run_mode("-ms");
  EXPECT_EQ(read_file("slm_vyn_ms1.rec"), rec);
}

TEST(GlobalModes, TrajectoryRepulsionReportsTheGlobalMinimumAndReproducesItsSamples) {
  scratch_dir dir;
  write_estimation_case(two_minima());
  write_file("tr.in", "Y 3 6 3 2 0.01\n");
  run_mode("-tr");
  const std::string rec = read_file("slm_vyn_ms2.rec");
  EXPECT_NE(rec.find("                        CT_MS2 CONTROL INFORMATION\n\n"), std::string::npos);
  EXPECT_LT(after(rec, "The global search process yielded a total objective function value of "), 1e-6)
      << rec;
  // The model was run last at the global minimum (1, 0.5), whichever inversion found it.
  char* end = nullptr;
  const std::string values = read_file("values.in");
  EXPECT_NEAR(std::strtod(values.c_str(), &end), 1.0, 1e-3) << values;
  EXPECT_NEAR(std::strtod(end, nullptr), 0.5, 1e-3) << values;
  // "N" reads the seeds back and draws the same samples; K = 0 ends the search after its first
  // inversion.
  const std::string samples = rec.substr(0, rec.find("RESULTS OF CT OPTIMIZATION RUNS"));
  write_file("tr.in", "N 3 6 3 0 0.01\n");
  run_mode("-tr");
  const std::string one = read_file("slm_vyn_ms2.rec");
  const std::string header_k = "Number of CT runs with no objective function improvement    : ";
  EXPECT_EQ(one.substr(0, samples.size()).replace(one.find(header_k) + header_k.size(), 1, "2"),
            samples);
  EXPECT_NE(one.find(" Results of CT inversion run number 1 --->"), std::string::npos);
  EXPECT_EQ(one.find(" Results of CT inversion run number 2 --->"), std::string::npos);
  EXPECT_NE(one.find("This value was obtained from inversion run number 1\n"), std::string::npos);
}

TEST(GlobalModes, TrajectoryRepulsionKeepsTheEarlierOfEqualInversions) {
  scratch_dir dir;
  // Observations the parameters cannot move: every inversion ends with the same objective.
  estimation_case e = two_minima();
  e.model = "1";
  write_estimation_case(e);
  write_file("tr.in", "Y 3 3 3 5 0.0\n");
  run_mode("-tr");
  const std::string rec = read_file("slm_vyn_ms2.rec");
  EXPECT_NE(rec.find(" Results of CT inversion run number 3 --->"), std::string::npos) << rec;
  EXPECT_EQ(after(rec, "The global search process yielded a total objective function value of "), 3.0);
  EXPECT_NE(rec.find("This value was obtained from inversion run number 1\n"), std::string::npos) << rec;
}

TEST(GlobalModes, MissingOrBadInputFilesEndWithTheirMessage) {
  scratch_dir dir;
  write_estimation_case(two_minima());
  const struct {
    const char* mode;
    const char* file;
    const char* text;  // null: no file
    const char* message;
  } cases[] = {
      {"-ms", "ms.in", nullptr, "Error: ms.in must hold the random seed and the number of pre-inversion runs\n"},
      {"-ms", "ms.in", "5\n", "Error: ms.in must hold the random seed and the number of pre-inversion runs\n"},
      {"-tr", "tr.in", "Y 3 6\n", "Error: tr.in must hold the seed mode, the seed, N, M, K and f\n"},
      {"-tr", "tr.in", "Y 3 2 3 1 0.01\n",
       "Error: tr.in asks for 2 samples and 3 inversions; both must be at least 1 and the inversions no "
       "more than the samples\n"},
      {"-tr", "tr.in", "N 3 6 3 1 0.01\n", "Error: RandomNumberSeeds.prn holds 0 seeds; 6 samples need one each\n"},
      // The seeds of that tr.in, one of them not whole: named, not taken as the end of the seeds.
      {"-tr", "RandomNumberSeeds.prn", "11 12\n13 1e\n",
       "Error: Seed 4 on line 2 of the toolbox input file RandomNumberSeeds.prn is \"1e\", which is not a whole "
       "number.\n"},
      // A word or text after a number is never read as its digits.
      {"-ms", "ms.in", "0 3x\n",
       "Error: The number of pre-inversion runs on line 1 of the toolbox input file ms.in is \"3x\", which is not a "
       "whole number.\n"},
      {"-tr", "tr.in", "Y 3 6\n3 2 0.01f\n",
       "Error: The improvement fraction f on line 2 of the toolbox input file tr.in is \"0.01f\", which is not a "
       "number.\n"},
      {"-mlsl", "mlsl.in", "6 0.5 2.0 0.01 Y five 3 4 3 2 0.01\n",
       "Error: The seed on line 1 of the toolbox input file mlsl.in is \"five\", which is not a whole number.\n"},
  };
  for (const auto& k : cases) {
    std::remove(k.file);
    std::remove("RandomNumberSeeds.prn");
    if (k.text) write_file(k.file, k.text);
    int status = 0;
    const std::string out =
        run_command(std::string(PLUVO_BINARY) + " " + k.mode + " case.pst 2>&1", status);
    EXPECT_NE(out.find(k.message), std::string::npos) << out;
    EXPECT_EQ(status, 1) << k.message;
  }
}

}  // namespace
}  // namespace pluvo_test

namespace pluvo_test {
namespace {

TEST(GlobalModes, MlslFindsBothMinimaAndStopsForEachReason) {
  scratch_dir dir;
  write_estimation_case(two_minima());
  // N gamma sigma D, seed mode, seed, iterations, searches, no-gain searches, no-gain iterations, f.
  write_file("mlsl.in", "6 0.5 2.0 0.01 Y 5 3 4 3 2 0.01\n");
  run_mode("-mlsl");
  const std::string rec = read_file("slm_vyn_mlsl.rec");
  EXPECT_NE(rec.find("                        CT_MLSL CONTROL INFORMATION\n\n"), std::string::npos);
  EXPECT_LT(after(rec, "The global search process yielded a total objective function value of "), 1e-6)
      << rec;
  EXPECT_EQ(after(rec, "The number of local searches that yielded distinct local minima: "), 2.0) << rec;
  const struct {
    const char* input;
    const char* reason;
  } stops[] = {
      {"6 0.5 2.0 0.01 Y 5 3 4 0 2 0.01\n",
       "Stopped because there have been 0 actual local searches with no objective function improvement.\n"},
      {"6 0.5 2.0 0.01 Y 5 3 4 3 0 0.01\n",
       "Stopped because there have been 0 MLSL iterations with no objective function improvement.\n"},
      {"6 0.5 2.0 0.01 Y 5 3 1 3 2 0.01\n",
       "Stopped because there have been 1 local searches, the maximum set with input.\n"},
  };
  for (const auto& stop : stops) {
    write_file("mlsl.in", stop.input);
    run_mode("-mlsl");
    const std::string text = read_file("slm_vyn_mlsl.rec");
    EXPECT_NE(text.find(stop.reason), std::string::npos) << stop.input << text.substr(text.size() > 600 ? text.size() - 600 : 0);
    EXPECT_EQ(after(text, "The number of MLSL iterations is: "), 1.0) << stop.input;
  }
}

// The search's answer is the best end of its local searches: with one parameter it is the ".par"
// file's only line, at the global minimum p1 = 1 and not at the local one near -1.
TEST(GlobalModes, MlslLeavesTheBestPointInTheParFile) {
  scratch_dir dir;
  estimation_case e = two_minima();
  e.parameters = {"p1 none factor 0.0 -2.0 2.0 g 1.0 0.0 1"};
  e.model = "(x == 1 ? p1 * p1 - 1 : 0.3 * (p1 - 1))";
  e.x = {1, 2};
  e.y = {0, 0};
  write_estimation_case(e);
  write_file("mlsl.in", "6 0.5 2.0 0.01 Y 5 3 4 3 2 0.01\n");
  run_mode("-mlsl");
  const std::string rec = read_file("slm_vyn_mlsl.rec");
  ASSERT_LT(after(rec, "The global search process yielded a total objective function value of "), 1e-6) << rec;
  const std::string par = read_file("case.par");
  ASSERT_EQ(std::count(par.begin(), par.end(), '\n'), 1) << par;
  EXPECT_NEAR(std::strtod(par.c_str(), nullptr), 1.0, 1e-3) << par;
  // The model was run last with it: its values file and outputs are the answer's.
  EXPECT_NEAR(std::strtod(read_file("values.in").c_str(), nullptr), 1.0, 1e-3) << read_file("values.in");
  EXPECT_NEAR(std::strtod(read_file("out.txt").c_str(), nullptr), 0.0, 1e-3) << read_file("out.txt");
}

// A failed model run, or output that is no number, ends the local search it belongs to. When every
// search of a global mode failed, whether from its first run (the elevation grid is gone) or after
// sound samples (the command writes "nan" from the first search on), there is no minimum: the
// mode says so and exits with status 1 and reports no global result, while the sound case exits 0
// with its result.
TEST(GlobalModes, NoSuccessfulLocalSearchEndsWithExitStatusOne) {
  const auto none = [](const char* mode, int searches) {
    return "Error: none of the " + std::to_string(searches) + " local searches of the " + mode +
           " estimation succeeded; there is no best result.\n";
  };
  const struct {
    const char* mode;
    const char* file;
    const char* settings;
    int samples;  // model runs before the first local search
    const char* rec;
    std::string all_fail, searches_fail;  // the messages of the two spoilt cases
  } cases[] = {
      {"-ms", "ms.in", "0 2\n", 2, "slm_vyn_ms1.rec", none("multistart", 2), none("multistart", 2)},
      {"-tr", "tr.in", "Y 3 3 2 5 0.01\n", 3, "slm_vyn_ms2.rec", none("trajectory repulsion", 2),
       none("trajectory repulsion", 2)},
      {"-mlsl", "mlsl.in", "4 0.5 2.0 0.01 Y 5 1 2 3 2 0.01\n", 4, "slm_vyn_mlsl.rec", none("MLSL", 2),
       none("MLSL", 1)},
  };
  const char* global = "RESULTS OF GLOBAL SEARCH PROCESS";
  for (const auto& k : cases) {
    for (int spoilt = 0; spoilt <= 2; ++spoilt) {
      SCOPED_TRACE(std::string(k.mode) + " spoilt " + std::to_string(spoilt));
      scratch_dir dir;
      estimation_case e = two_minima();
      e.noptmax = 2;
      write_estimation_case(e);
      write_file(k.file, k.settings);
      const std::string arguments = std::string(k.mode) + " case.pst";
      if (spoilt == 0) {
        int status = -1;
        const std::string out = run_command(std::string(PLUVO_BINARY) + " " + arguments + " 2>&1 </dev/null", status);
        EXPECT_EQ(status, 0) << out.substr(out.size() > 1500 ? out.size() - 1500 : 0);
        EXPECT_EQ(out.find("Error:"), std::string::npos) << out;
        EXPECT_NE(read_file("case.par"), "");
        if (k.mode != std::string("-ms")) {
          EXPECT_NE(read_file(k.rec).find(global), std::string::npos);
        }
        continue;
      }
      if (spoilt == 1) std::remove("w.ele");
      if (spoilt == 2) no_numbers_from_run(k.samples + 1, "nan");
      expect_refused(arguments, spoilt == 1 ? k.all_fail : k.searches_fail);
      EXPECT_EQ(read_file(k.rec).find(global), std::string::npos);
      // The samples' values stand in it after sound samples; nothing, when no run succeeded.
      if (spoilt == 1) {
        EXPECT_EQ(read_file("case.par"), "");
      }
    }
  }
  // A reduced sample that stays empty (N gamma below 1) starts no local search: no minimum either.
  scratch_dir dir;
  estimation_case e = two_minima();
  e.noptmax = 2;
  write_estimation_case(e);
  write_file("mlsl.in", "3 0.3 2.0 0.01 Y 5 1 2 3 2 0.01\n");
  expect_refused("-mlsl case.pst", none("MLSL", 0));
  EXPECT_EQ(read_file("slm_vyn_mlsl.rec").find(global), std::string::npos);
}

// The first inversion fails at its first run, after sound samples; the second succeeds. The
// failed one shows the failed-value marker as its optimised objective, not the last sample's, and
// the search's best is the second one's end.
TEST(GlobalModes, AFailedInversionIsNeverTheBest) {
  scratch_dir dir;
  estimation_case e = two_minima();
  e.noptmax = 2;
  write_estimation_case(e);
  write_file("tr.in", "Y 3 3 2 5 0.01\n");
  no_numbers_from_run(4, "nan", 4);
  int status = -1;
  const std::string out = run_command(std::string(PLUVO_BINARY) + " -tr case.pst 2>&1 </dev/null", status);
  EXPECT_EQ(status, 0) << out.substr(out.size() > 1500 ? out.size() - 1500 : 0);
  const std::string rec = read_file("slm_vyn_ms2.rec");
  const size_t first = rec.find(" Results of CT inversion run number 1 --->");
  const size_t second = rec.find(" Results of CT inversion run number 2 --->");
  ASSERT_NE(second, std::string::npos) << rec;
  const size_t total = rec.find("\ttotal\t", first);
  ASSERT_LT(total, second);
  EXPECT_EQ(rec.substr(rec.find('\t', total + 7), 15), "\t-9.999990E+02\n") << rec.substr(first, second - first);
  EXPECT_NE(rec.find("This value was obtained from inversion run number 2\n"), std::string::npos) << rec;
  const size_t end_total = rec.find("\ttotal\t", second);
  const double second_end = std::strtod(rec.c_str() + rec.find('\t', end_total + 7) + 1, nullptr);
  EXPECT_NEAR(after(rec, "The global search process yielded a total objective function value of "), second_end,
              1e-6 * (1.0 + std::fabs(second_end)));
}

TEST(GlobalModes, MlslRefusesSettingsThatOverrunItsTables) {
  scratch_dir dir;
  write_estimation_case(two_minima());
  write_file("mlsl.in", "6 1.5 2.0 0.01 Y 5 3 4 3 2 0.01\n");
  int status = 0;
  const std::string out = run_command(std::string(PLUVO_BINARY) + " -mlsl case.pst 2>&1", status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("Error: mlsl.in: gamma must lie in (0, 1]"), std::string::npos) << out;
}

}  // namespace
}  // namespace pluvo_test
