// The Monte Carlo sampler: its draws, its best run and its files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "calibration/calibration_modes.hpp"
#include "common/printed.hpp"
#include "run/driver.hpp"
#include "run/scratch_dir.hpp"

namespace pluvo {
namespace {

using pluvo_test::read_file;
using pluvo_test::write_file;

// Parameters are numbered from 1, so slot 0 of the arrays here is never looked at. Entries 1 to 3
// have two bounds and are drawn afresh on each call; entries 4 and 5 have a single value and must
// stay at it exactly.
TEST(MonteCarlo, EveryDrawLiesWithinItsBounds) {
  pluvo_test::scratch_dir dir;
  // Three file names come first, then the parameter count, then one line per parameter. The bounds
  // are separated by a space, a comma or a tab in turn, and text after a fixed value must not
  // disturb the reading.
  write_file("mc.in", "w.prj\npairs.in\nobs.in\n5\n0.5 0.75\n-10, 10\n1e-3\t2e-3\n0.25 # fixed\n0.25\n");
  montecarlo sampler(1, "mc.in", row_decomposition, nullptr);  // draws only, no run
  ASSERT_EQ(sampler.input_ok, 1);
  ASSERT_EQ(sampler.parameter_count, 5);
  double smallest[4] = {1e300, 1e300, 1e300, 1e300}, largest[4] = {-1e300, -1e300, -1e300, -1e300};
  for (int draw = 0; draw < 100000; ++draw) {
    sampler.sample_parameters();
    for (int i = 1; i <= 3; ++i) {
      const double p = sampler.parameters[size_t(i)];
      ASSERT_GE(p, sampler.lower[size_t(i)]) << i;
      // The range is half open: a draw may equal its lower bound but must stay below its upper
      // one.
      ASSERT_LT(p, sampler.upper[size_t(i)]) << i;
      smallest[i] = std::min(smallest[i], p);
      largest[i] = std::max(largest[i], p);
    }
    ASSERT_EQ(sampler.parameters[4], 0.25);
    ASSERT_EQ(sampler.parameters[5], 0.25);
  }
  // The draws fill their range.
  for (int i = 1; i <= 3; ++i) {
    const double range = sampler.upper[size_t(i)] - sampler.lower[size_t(i)];
    // With evenly spread draws, about 100 of the 100000 fall in this lowest thousandth of the
    // range, so a miss points to a skewed or narrowed range rather than to bad luck.
    EXPECT_LT(smallest[i] - sampler.lower[size_t(i)], 1e-3 * range) << i;
    EXPECT_LT(sampler.upper[size_t(i)] - largest[i], 1e-3 * range) << i;
  }
}

// The absolute values are 3, 2 and 2, so the second run becomes the best and the third only ties
// with it.
double scripted_costs[] = {-3.0, 2.0, -2.0};
int cost_calls = 0;
double scripted(model_run_function, run_context&, const char*, const char*, const double*, objective_record&, int, const char*) {
  return scripted_costs[cost_calls++ % 3];
}

TEST(MonteCarlo, TheSmallestAbsoluteCostIsBestAndTheLogIsAppended) {
  pluvo_test::scratch_dir dir;
  write_file("pairs.in", "2\n[A] \"%lf\"\n[B] \"%d\"\n");
  write_file("obs.in", "1\n1 1 1 0\n");
  write_file("mc.in", "w.prj\npairs.in\nobs.in\n2\n1 2\n3 4\n");
  // Both passes share one directory, so the second sampler finds the log the first one left.
  for (int pass = 0; pass < 2; ++pass) {
    // The scripted costs stand in for the model's runs.
    montecarlo sampler(3, "mc.in", row_decomposition, nullptr);
    sampler.set_model_run(scripted);
    // Restarts the script at -3.0, so both passes see the same three costs.
    cost_calls = 0;
    std::string out = printed_by([&] {
      EXPECT_EQ(sampler.run(), 1);
      sampler.write_best();
    });
    // A later equal absolute cost does not replace the best.
    EXPECT_EQ(sampler.best_cost, 2.0);
    EXPECT_NE(out.find("\n\nBest objective function value: 2.000000\nParameters:\n "), std::string::npos) << out;
    EXPECT_EQ(read_file("best.out").substr(0, 11), "2.000000:  ");
  }
  const std::string log = read_file("log_file_p0.log");
  EXPECT_EQ(log.substr(0, 16), "Cost  \t[A]\t[B]\t\n");
  EXPECT_EQ(log.find("Cost", 1), std::string::npos);  // one header for both samplers
  int lines = 0;
  for (char c : log) lines += c == '\n';
  // One header, three runs, one empty line and three more runs make 8.
  EXPECT_EQ(lines, 8);
  // The second sampler's lines follow the first's three after an empty line.
  size_t fourth = 0;
  // Steps past four newlines, the header's and the first three runs', so fourth is the start of
  // the fifth line. That line is empty, which puts the double newline at fourth - 1.
  for (int line = 0; line < 4; ++line) fourth = log.find('\n', fourth) + 1;
  EXPECT_EQ(log.find("\n\n"), fourth - 1) << log;
  EXPECT_EQ(log.find("\n\n", fourth), std::string::npos) << log;
  // The log keeps the sign of a cost; only the choice of the best uses its absolute value.
  EXPECT_NE(log.find("-3.000000\t"), std::string::npos);
}

TEST(MonteCarlo, InputThatCannotBeUsedMakesNoRun) {
  pluvo_test::scratch_dir dir;
  write_file("pairs.in", "2\n[A] \"%lf\"\n[B] \"%lf\"\n");
  write_file("obs.in", "1\n1 1 1 0\n");
  const struct {
    const char* input;
    const char* message;
  } cases[] = {
      {nullptr, "Error: unable to read the input monte carlo file.\n"},
      {"w.prj\npairs.in\nobs.in\n2\n1 2\n", "Error: unable to read the input monte carlo file.\n"},
      {"w.prj\npairs.in\nnone.obs\n2\n1 2\n1 2\n",
       "Error: unable to open the observation file for reading or problem while reading it.\n"
       "Attempted to read file: none.obs\n"},
      {"w.prj\nnone.in\nobs.in\n1\n1 2\n",
       "Error: unable to read the replacement parameter file none.in; the calibration ends.\n"},
      {"w.prj\npairs.in\nobs.in\n1\n1 2\n",
       "Error: the replacement parameter file pairs.in holds 2 parameters, but the calibration gives values for "
       "only 1; the model is not run.\n"},
  };
  for (const auto& k : cases) {
    std::remove("mc.in");
    if (k.input) write_file("mc.in", k.input);
    cost_calls = 0;
    // Starts at a value other than the expected 0, so the 0 has to come from the call.
    int made = -1;
    const std::string out = printed_by([&] { made = run_monte_carlo(row_decomposition, 5, "mc.in", run_pluvo); });
    EXPECT_EQ(made, 0) << out;
    EXPECT_NE(out.find(k.message), std::string::npos) << out;
    // The best-run report must be absent as well, so a refusal cannot pass for a finished
    // calibration.
    EXPECT_EQ(out.find("Best objective"), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace pluvo
