// Multi-level single linkage (-mlsl): samples drawn iteration after iteration, a local search
// from every good sample with no better one nearby, and a Bayesian estimate of when every
// minimum has been found.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "calibration/calibration_modes.hpp"
#include "calibration/file_clash.hpp"
#include "calibration/toolbox/global_common.hpp"
#include "calibration/toolbox/record_files.hpp"
#include "calibration/toolbox/sampling.hpp"
#include "calibration/toolbox/session.hpp"
#include "calibration/toolbox/upgrade.hpp"

namespace pluvo {

using namespace toolbox;

namespace {

// Settings of one run, in the order mlsl.in holds them. read_mlsl_settings fills and checks them.
// mlsl_search keeps only a reference, so the object has to outlive the search.
struct mlsl_settings {
  int n = 0;
  double gamma = 0.0, sigma = 0.0, d = 0.0;
  char letter[16] = "";
  unsigned int seed = 0;
  int max_iterations = 0, max_searches = 0, max_search_no_gain = 0, max_iteration_no_gain = 0;
  double f = 0.0;
};

// Euclidean distance of two 1-based points: element 0 is skipped and extra elements of the longer
// vector are ignored. The differences are taken on the stored values as they are, with no scaling
// by the bounds. Example: (unused, 1, 2) and (unused, 4, 6) give sqrt(9 + 16) = 5.
double distance(const std::vector<double>& a, const std::vector<double>& b) {
  double sum = 0.0;
  for (size_t k = 1; k < a.size() && k < b.size(); ++k) sum += (a[k] - b[k]) * (a[k] - b[k]);
  return std::sqrt(sum);
}

// mlsl.in: N, gamma, sigma, D, the seed mode, the seed, the four maxima and f, checked before
// anything is sized by them. False, with a message.
bool read_mlsl_settings(const toolbox_control& c, mlsl_settings& in) {
  std::FILE* f = open_toolbox_file("mlsl.in", "r");
  mode_setting settings[11] = {{"The sample size N"},
                               {"gamma"},
                               {"sigma"},
                               {"The end-point distance D"},
                               {"The seed mode"},
                               {"The seed"},
                               {"The maximum number of iterations"},
                               {"The maximum number of local searches"},
                               {"The maximum number of local searches without improvement"},
                               {"The maximum number of iterations without improvement"},
                               {"The improvement fraction f"}};
  // Each entry gets one destination, and the pointer that is set tells its kind: whole number,
  // real, word or seed. The indices follow the order of the file, so a new setting shifts those
  // after it and the counts 4 and 7 of the two reads below.
  settings[0].whole = &in.n;
  settings[1].real = &in.gamma;
  settings[2].real = &in.sigma;
  settings[3].real = &in.d;
  settings[4].word = in.letter;
  settings[5].seed = &in.seed;
  settings[6].whole = &in.max_iterations;
  settings[7].whole = &in.max_searches;
  settings[8].whole = &in.max_search_no_gain;
  settings[9].whole = &in.max_iteration_no_gain;
  settings[10].real = &in.f;
  // The read is split after D so that the seed announcement comes before the seed mode and the
  // remaining settings are read. The second read starts at entry 4 and runs only if the first gave
  // 1. A result of 0 gets its message here; any other result but 1 returns false without one.
  int got = read_mode_settings(f, "mlsl.in", settings, 4);
  announce_seed_choice();
  if (got == 1) got = read_mode_settings(f, "mlsl.in", settings + 4, 7);
  if (f) std::fclose(f);
  if (got == 0)
    std::printf("Error: mlsl.in must hold N, gamma, sigma, D, the seed mode, the seed, the four "
                "maxima and f\n");
  if (got != 1) return false;
  // The tables and the reduced sample are sized by these.
  if (!(in.gamma > 0.0 && in.gamma <= 1.0) || in.n < 1 || in.max_iterations < 1 || in.max_searches < 1) {
    // The gamma test is written as a negated range, so that a NaN, for which every comparison is
    // false, is rejected too.
    std::printf("Error: mlsl.in: gamma must lie in (0, 1] and N and the maximum numbers of "
                "iterations and local searches must be at least 1 (gamma %lf, N %d, iterations %d, "
                "local searches %d)\n",
                in.gamma, in.n, in.max_iterations, in.max_searches);
    return false;
  }
  // The checks stop at the first failure, so trajectory_fits sees a maximum of local searches that
  // is already in range. They have to come before an mlsl_search is built, because its constructor
  // multiplies that maximum into a column count held in an int.
  const bool fits =
      count_in_range("mlsl.in", "the sample size N", in.n, 1, global_count_limit) &&
      count_in_range("mlsl.in", "the maximum number of iterations", in.max_iterations, 1, global_count_limit) &&
      count_in_range("mlsl.in", "the maximum number of local searches", in.max_searches, 1, global_count_limit) &&
      trajectory_fits(c, in.max_searches, "mlsl.in");
  // The sign tests further down are one-sided and would let an infinite sigma or D through, hence
  // this separate check.
  const bool finite = std::isfinite(in.sigma) && std::isfinite(in.d) && std::isfinite(in.f);
  if (!finite)
    std::printf("Error: mlsl.in: sigma, D and f must be finite numbers (sigma %lf, D %lf, f %lf)\n", in.sigma, in.d,
                in.f);
  if (!fits || !finite) return false;
  // The critical distance takes a root of sigma; distances and the stop counts are not negative.
  if (!(in.sigma > 0.0)) {
    std::printf("Error: mlsl.in: sigma is %lf; it must be greater than 0\n", in.sigma);
    return false;
  }
  if (!(in.d >= 0.0)) {
    std::printf("Error: mlsl.in: the end-point distance D is %lf; it must not be negative\n", in.d);
    return false;
  }
  // The two maxima without improvement may be 0. Their counters start at 0 and are compared with
  // ==, so a 0 ends the run after the first local search, or after the first iteration.
  return real_in_range("mlsl.in", "the improvement fraction f", in.f, 0.0, 1.0) &&
         count_in_range("mlsl.in", "the maximum number of local searches without improvement",
                        in.max_search_no_gain, 0, global_count_limit) &&
         count_in_range("mlsl.in", "the maximum number of iterations without improvement", in.max_iteration_no_gain,
                        0, global_count_limit);
}

// Why the search stopped, in the numbering of its closing lines.
enum mlsl_stop { go_on = 0, searches_without_gain = 1, search_limit = 2, bayesian = 3, iteration_limit = 4,
                 iterations_without_gain = 5 };

// The multi-level single linkage search over its iterations; the state its steps share.
class mlsl_search {
 public:
  // Members are initialised in the order of their declaration, so capacity_ must stay declared
  // before the two matrices sized by it. Each local search gets room for its start point and
  // noptmax more, a negative noptmax counting as 0: noptmax 30 with 10 searches gives 31 * 10 =
  // 310 columns. The references to the settings, the session and the seed file must stay valid for
  // the life of the search.
  mlsl_search(int argc, char** argv, toolbox_control& c, toolbox_session& s, const mlsl_settings& in,
              std::FILE* rec, toolbox_output& seeds, std::vector<int32_t> stored_seeds)
      : argc_(argc), argv_(argv), c_(c), s_(s), in_(in), rec_(rec), seeds_(seeds),
        stored_seeds_(std::move(stored_seeds)), lambda_(c.rlambda1),
        capacity_((std::max(c.noptmax, 0) + 1) * in.max_searches), trajectory_(1, c.npar, 1, capacity_),
        trajectory_objective_(1, 1, 1, capacity_), generator_{in.seed} {}

  // 0, or 1 when the stored seeds ran out or no local search succeeded.
  int run();

 private:
  void control_information();
  bool sample(int k);
  int walk_reduced_sample(int k, const std::vector<int>& sorted, int reduced, double r);
  bool search_is_skipped(int i, const std::vector<int>& sorted, int reduced, double r);
  void local_search_from(int k, int si, int first_point);
  int stop_reason(int k, int total, int walk_reason);
  void global_results(int reason);
  void adjustable_names();
  void values_of(const std::vector<double>& v);
  void trajectory_line(int t);

  int argc_;
  char** argv_;
  toolbox_control& c_;
  toolbox_session& s_;
  const mlsl_settings& in_;
  std::FILE* rec_;
  toolbox_output& seeds_;  // written in mode "Y"
  const std::vector<int32_t> stored_seeds_;
  // The lambda at the start of the run, kept so that each local search begins with it, whatever an
  // earlier search left in c_.
  const double lambda_;
  const int capacity_;
  matrix_cal trajectory_, trajectory_objective_;
  // Trajectory columns in use, shared by all local searches. lm_optimise_mlsl gets its address and
  // moves it on.
  int points_ = 0;
  // Element 0 of each list is a placeholder, so samples and ends are numbered from 1 and the count
  // is size() - 1. sample_objectives_ and sort_key_ grow in step with samples_, and end_objective_
  // with ends_; an index means the same item in each list of its group.
  std::vector<std::vector<double>> samples_{1}, sample_objectives_{1}, ends_{1}, starts_{1};
  std::vector<double> sort_key_ = std::vector<double>(1, 0.0), end_objective_ = std::vector<double>(1, 0.0);
  sample_seed_generator generator_;
  // searches_ counts every local search started, failed ones included. minima_ is raised before a
  // search and taken back if the search brings no new end point.
  int k_ = 0, searches_ = 0, minima_ = 0, model_calls_ = 0, search_no_gain_ = 0, iteration_no_gain_ = 0;
  // best_ is the lowest objective of all local searches, reference_ the level the next iteration
  // has to beat, and iteration_best_ the lowest of the current iteration, reset to 1e300 before
  // each walk.
  double best_ = failed_objective, reference_ = failed_objective, iteration_best_ = 1e300;
  // 0 until a local search succeeds, which is how the other steps tell that best_ holds a real
  // value.
  int best_search_ = 0;
  std::vector<double> best_point_;  // the parameters of the best search's end
};

void mlsl_search::adjustable_names() {
  for (int q = 1; q <= c_.npar; ++q)
    if (is_adjustable(c_.parameters[size_t(q)])) std::fprintf(rec_, "%s\t", c_.parameters[size_t(q)].name.c_str());
}

// Uses the same filter and order as adjustable_names, so that the values stand under their
// headings.
void mlsl_search::values_of(const std::vector<double>& v) {
  for (int q = 1; q <= c_.npar; ++q) {
    const toolbox_parameter& p = c_.parameters[size_t(q)];
    if (is_adjustable(p)) std::fprintf(rec_, "%lf\t", shown(p, v[size_t(q)]));
  }
}

// A point the search visited, its objective function, and the groups' failed-value markers.
void mlsl_search::trajectory_line(int t) {
  for (int q = 1; q <= c_.npar; ++q) {
    const toolbox_parameter& p = c_.parameters[size_t(q)];
    if (is_adjustable(p)) std::fprintf(rec_, "%lf\t", shown(p, trajectory_[q][t]));
  }
  std::fprintf(rec_, "%lf\t", trajectory_objective_[1][t]);
  // Only the total objective is stored for a visited point, so the marker fills the group columns
  // and keeps the line as wide as the sampling table.
  for (int g = 1; g <= c_.nobsgp; ++g) std::fprintf(rec_, "%lf\t", failed_objective);
  std::fputs("\n", rec_);
}

void mlsl_search::control_information() {
  std::fputs("                        CT_MLSL CONTROL INFORMATION\n\n", rec_);
  std::fprintf(rec_, "Input unsigned long random seed                             : %u\n", in_.seed);
  std::fprintf(rec_, "Uniform random sample size at step k                        : %d\n", in_.n);
  std::fprintf(rec_, "Value for reduction of the sample                           : %lf\n", in_.gamma);
  std::fprintf(rec_, "Value for sigma                                             : %lf\n", in_.sigma);
  std::fprintf(rec_, "Maximum MLSL iterations to carry out                        : %d\n", in_.max_iterations);
  std::fprintf(rec_, "Maximum number of local search inversions to carry out      : %d\n", in_.max_searches);
  std::fprintf(rec_, "Maximum number of CT runs with no objective function improvement    : %d\n",
               in_.max_search_no_gain);
  std::fprintf(rec_, "Maximum number of MLSL iterations with no objective function improvement    : %d\n",
               in_.max_iteration_no_gain);
  std::fprintf(rec_, "Improvement fraction judged to be negligible                : %lf\n", in_.f);
  std::fprintf(rec_, "Name of existing control file : %s\n\n", s_.names.case_name.c_str());
}

// The sampling phase of iteration k: N new samples, each evaluated once. False, with a message,
// when the stored seeds run out.
bool mlsl_search::sample(int k) {
  // With noptmax at 0 lm_optimise only evaluates the point it is given. The old value is put back
  // after the loop, since the local searches that follow need the real limit.
  const int noptmax = c_.noptmax;
  c_.noptmax = 0;
  std::fprintf(rec_, "\nSampling Phase: Iteration %d\n\n", k);
  adjustable_names();
  std::fputs("Total\t", rec_);
  for (int g = 1; g <= c_.nobsgp; ++g) std::fprintf(rec_, "%s\t", c_.observation_groups[size_t(g)].name.c_str());
  std::fputs("\n", rec_);
  for (int i = 1; i <= in_.n; ++i) {
    // The generator is advanced in every mode; in mode "N" its value is then replaced by the
    // stored seed.
    int32_t sample_seed = generator_.next();
    if (c_.seed_mode == "Y") std::fprintf(seeds_.get(), "%d\n", sample_seed);
    if (c_.seed_mode == "N") {
      // Because of the placeholder, size() is the number of the sample about to be drawn. With 20
      // stored seeds sample 20 takes element 19, and sample 21 stops here. The numbering runs on
      // over the iterations, so the file must cover N samples for each of them.
      if (samples_.size() > stored_seeds_.size()) {
        std::printf("Error: RandomNumberSeeds.prn holds %d seeds; sample %d needs one more\n",
                    int(stored_seeds_.size()), int(samples_.size()));
        return false;
      }
      sample_seed = stored_seeds_[samples_.size() - 1];
    }
    long draw = sample_seed;
    random_parameter_vector(c_, draw);
    follow_parents(c_);
    // Copied after the dependent parameters are set and before the model runs, so the stored point
    // is the one evaluated, whatever the run does to the values in c_.
    samples_.push_back(current_point(c_));
    const bool ok = lm_optimise(argc_, argv_, c_, s_.names, s_.files, s_.templates, s_.instructions) == 0;
    sample_objectives_.push_back(objectives_of(c_, !ok));
    // A failed sample sorts last and never starts a search.
    sort_key_.push_back(ok ? sample_objectives_.back()[0] : 1e300);
    values_of(samples_.back());
    for (double v : sample_objectives_.back()) std::fprintf(rec_, "%lf\t", v);
    std::fputs("\n", rec_);
  }
  std::fputs("\n", rec_);
  model_calls_ += in_.n;
  c_.noptmax = noptmax;
  return true;
}

// True, with its record line, when no local search starts from vector i of the reduced sample:
// a better vector of the sample, or an earlier search's end or start, lies near it.
bool mlsl_search::search_is_skipped(int i, const std::vector<int>& sorted, int reduced, double r) {
  const int si = sorted[size_t(i)];
  const std::vector<double>& x = samples_[size_t(si)];
  const double phi = sort_key_[size_t(si)];
  bool matched = false;
  // The whole reduced sample is scanned without an early exit, so each blocking vector gets its
  // own record line. The strict comparison of objectives means that two close vectors with equal
  // values do not block each other.
  for (int j = 1; j <= reduced; ++j) {
    const int sj = sorted[size_t(j)];
    if (j == i || !(distance(x, samples_[size_t(sj)]) <= r && sort_key_[size_t(sj)] < phi)) continue;
    std::fprintf(rec_, "No LS for vector %d of the reduced sample. It is within an alpha distance of the "
                       "vector %d with a lower obj. function value\n", i, j);
    matched = true;
  }
  if (!matched && minima_ >= 1) {
    bool near = false;
    // Within the critical distance an earlier end blocks the start only if its objective is lower
    // than that of the sample.
    for (size_t e = 1; e < ends_.size(); ++e) {
      if (!(distance(x, ends_[e]) <= r && end_objective_[e] < phi)) continue;
      std::fprintf(rec_, "No LS for vector %d of the reduced sample. It is within an alpha distance of "
                         "a previous LS end point\n", i);
      near = true;
    }
    if (!near)
      for (size_t e = 1; e < ends_.size(); ++e) {
        // Within D an earlier end blocks the start whatever its objective. The comparison is
        // strict, so D = 0 turns this test off.
        if (!(distance(x, ends_[e]) < in_.d)) continue;
        std::fprintf(rec_, "No LS for vector %d of the reduced sample. It is within a distance %lf of a "
                           "previous LS end point\n", i, in_.d);
        near = true;
      }
    matched = near;
  }
  if (!matched && searches_ >= 1) {
    // Samples are kept over the iterations, so one that already started a search can turn up in a
    // later reduced sample. This test stops it from starting the same search again.
    for (size_t e = 1; e < starts_.size(); ++e) {
      if (!(distance(x, starts_[e]) < 1e-08)) continue;
      std::fprintf(rec_, "No LS for vector %d of the reduced sample. It is too close to a previous LS "
                         "start point\n", i);
      matched = true;
    }
  }
  return matched;
}

// One local search from sample si in iteration k, its record block, and the best so far.
void mlsl_search::local_search_from(int k, int si, int first_point) {
  const std::vector<double>& x = samples_[size_t(si)];
  int runs = 0;
  const bool ok = lm_optimise_mlsl(argc_, argv_, c_, s_.names, s_.files, s_.templates, s_.instructions, trajectory_,
                                   trajectory_objective_, &points_, &runs) == 0;
  model_calls_ += runs;
  // A failed search found no minimum: it keeps no end point (whose marker objective would turn
  // later searches away from its neighbourhood), brings no improvement and is never the best.
  const std::vector<double> end = objectives_of(c_, !ok);
  const std::vector<double> here = current_point(c_);
  bool known = !ok;
  // minima_ already includes this search, so a value above 1 means that there are earlier ends to
  // compare with. An end within 1e-6 of one of them is the same minimum found again.
  if (ok && minima_ > 1)
    for (size_t e = 1; e < ends_.size() && !known; ++e) known = distance(here, ends_[e]) < 1e-6;
  if (known) {
    --minima_;
    std::fputs("\n THIS LOCAL SEARCH DID NOT RESULT IN A NEW LOCAL MINIMUM\n", rec_);
    std::fprintf(rec_, "\n Results of MLSL supervised local search which occured in step %d --->\n\n", k);
  } else {
    ends_.push_back(here);
    end_objective_.push_back(end[0]);
    std::fprintf(rec_, "\n Results of MLSL supervised local search %d which occured in step %d --->\n\n", minima_, k);
  }
  write_search_results(rec_, c_, x, sample_objectives_[size_t(si)], end, record_numbers::fixed);
  write_search_runs(rec_, "Local Search", runs, model_calls_);
  if (!known) {
    std::fprintf(rec_, "Upgrade vectors for Local Search %d which occured during step %d of MLSL\n\n", minima_, k);
    for (int t = first_point; t <= points_; ++t) trajectory_line(t);
    std::fputs("\n\n", rec_);
  }
  if (!ok) {
    // The first search has nothing to improve on, so it never counts as one without gain, whether
    // it fails or succeeds.
    if (searches_ > 1) ++search_no_gain_;
    return;
  }
  // A successful search that ends in a known minimum still takes part in the comparisons from here
  // on.
  iteration_best_ = std::min(iteration_best_, end[0]);
  if (searches_ > 1) {
    // Compared before best_ is updated. With f = 0.01 and best_ = 100 the limit is 99: an end at
    // 99.5 counts as no gain, though it still becomes the best below, while 98 resets the counter.
    // If all earlier searches failed, the first success resets it too.
    if (best_search_ > 0 && end[0] >= (1.0 - in_.f) * best_)
      ++search_no_gain_;
    else
      search_no_gain_ = 0;
  }
  if (best_search_ == 0 || end[0] < best_) {
    best_ = end[0];
    // This is the running number among all searches, not the number of the minimum.
    best_search_ = searches_;
    best_point_ = here;
  }
}

// The local searches of iteration k over the reduced sample, until the searches without gain or
// the searches allowed run out; gives that reason, or 0.
int mlsl_search::walk_reduced_sample(int k, const std::vector<int>& sorted, int reduced, double r) {
  int walk_reason = go_on;
  // Vectors are taken from the lowest objective upwards, so a search from a good vector can leave
  // an end that rules out later ones.
  for (int i = 1; i <= reduced && walk_reason == go_on; ++i) {
    const int si = sorted[size_t(i)];
    if (search_is_skipped(i, sorted, reduced, r)) continue;
    const std::vector<double>& x = samples_[size_t(si)];
    std::fprintf(rec_, "\nA LS will be performed from vector %d of the reduced sample in iteration %d\n", i, k);
    ++searches_;
    ++minima_;
    // The previous search leaves its own lambda and parameter values in c_, so both are set anew
    // for this start.
    c_.rlambda1 = lambda_;
    for (int q = 1; q <= c_.npar; ++q) c_.parameters[size_t(q)].value = x[size_t(q)];
    starts_.push_back(x);
    if (points_ >= capacity_) break;
    // The start point takes the first column of the search, since lm_optimise_mlsl expects it
    // stored and counted at entry. first_point later marks where this search's record lines begin.
    const int first_point = ++points_;
    for (int q = 1; q <= c_.npar; ++q) trajectory_[q][points_] = x[size_t(q)];
    local_search_from(k, si, first_point);
    // The counter carries over from one iteration to the next. If both limits are reached at once,
    // the searches without gain are the reason given.
    if (search_no_gain_ == in_.max_search_no_gain) walk_reason = searches_without_gain;
    else if (searches_ >= in_.max_searches) walk_reason = search_limit;
  }
  return walk_reason;
}

// The end of iteration k: the gain over the earlier iterations, and why the search stops, or 0.
int mlsl_search::stop_reason(int k, int total, int walk_reason) {
  // The first iteration only sets the reference. From the second on, an iteration has to beat it
  // by more than the fraction f: with f = 0.01 and a reference of 50, a best of 49.6 is above 49.5
  // and counts as no gain, yet 49.6 becomes the new reference. An iteration without a successful
  // search keeps 1e300 and leaves the reference alone.
  if (k == 1) {
    if (searches_ >= 1 && reference_ == failed_objective) reference_ = best_;
  } else {
    if (iteration_best_ >= (1.0 - in_.f) * reference_)
      ++iteration_no_gain_;
    else
      iteration_no_gain_ = 0;
    if (iteration_best_ < reference_) reference_ = iteration_best_;
  }
  // The reduced sample size before truncation, over all samples so far.
  const double nk = total * in_.gamma;
  // The order decides which reason is reported when several hold; that of the walk comes last.
  if (iteration_no_gain_ == in_.max_iteration_no_gain) return iterations_without_gain;
  if (k >= in_.max_iterations) return iteration_limit;
  // Stops when the estimated number of minima exceeds the number found by at most one half. With N
  // = 100, gamma = 0.1 and 2 minima, iteration 1 gives 9 * 2 / 6 = 3, above 2.5, and goes on;
  // iteration 2 gives 19 * 2 / 16 = 2.375 and stops. The first condition keeps the divisor
  // positive.
  if (nk > minima_ + 2 && (nk - 1.0) * minima_ / (nk - minima_ - 2.0) <= minima_ + 0.5) return bayesian;
  return walk_reason;
}

void mlsl_search::global_results(int reason) {
  std::fputs("\n\n\n\n                   RESULTS OF GLOBAL SEARCH PROCESS\n\n", rec_);
  std::fprintf(rec_, "Actual number of local searches performed is: %d\n", searches_);
  std::fprintf(rec_, "The number of local searches that yielded distinct local minima: %d\n", minima_);
  std::fprintf(rec_, "The number of MLSL iterations is: %d\n", k_);
  std::fprintf(rec_, "The global search process yielded a total objective function value of %lf\n", best_);
  std::fprintf(rec_, "This value was obtained from reported inversion run number %d\n\n", best_search_);
  std::fprintf(rec_, "Total model calls    = %d\n", model_calls_);
  switch (reason) {
    case searches_without_gain:
      std::fprintf(rec_, "Stopped because there have been %d actual local searches with no objective function "
                         "improvement.\n\n", search_no_gain_);
      break;
    case search_limit:
      std::fprintf(rec_, "Stopped because there have been %d local searches, the maximum set with input.\n\n",
                   searches_);
      break;
    case bayesian:
      std::fputs("Stopped because Bayesian stopping criteria were satisfied.\n\n", rec_);
      break;
    case iteration_limit:
      std::fprintf(rec_, "Stopped because the maximum MLSL iterations, %d, to carry out were carried out\n\n",
                   in_.max_iterations);
      break;
    // Reached for iterations_without_gain, because run() comes here only with a non-zero reason.
    default:
      std::fprintf(rec_, "Stopped because there have been %d MLSL iterations with no objective function "
                         "improvement.\n\n", iteration_no_gain_);
      break;
  }
}

// Each iteration adds N samples, ranks all samples drawn so far, walks the best part of them and
// then decides whether to stop. The global results are written only if some local search
// succeeded.
int mlsl_search::run() {
  control_information();
  int reason = go_on;
  while (reason == go_on) {
    const int k = ++k_;
    if (!sample(k)) return 1;
    const int total = int(samples_.size()) - 1;
    std::vector<int> sorted(size_t(total) + 1, 0);
    indexx(total, sort_key_, sorted);
    // Truncated, so a small sample can leave nothing to walk: 25 samples at gamma 0.1 give 2
    // vectors, 5 samples give none and the iteration starts no search.
    const int reduced = int(total * in_.gamma);
    std::fprintf(rec_, "Reduced Sample Set: Iteration %d\n\n", k);
    adjustable_names();
    std::fputs("Total\t\n", rec_);
    for (int i = 1; i <= reduced; ++i) {
      values_of(samples_[size_t(sorted[size_t(i)])]);
      std::fprintf(rec_, "%lf\t\n", sample_objectives_[size_t(sorted[size_t(i)])][0]);
    }
    double r = 0.0;
    mlsl_critical_distance(c_, total, r);
    std::fprintf(rec_, "\n\nFor iteration %d, alpha equals %lf\n\n", k, r);
    iteration_best_ = 1e300;
    // The walk is an argument, so it is complete before stop_reason looks at the minima and the
    // best of the iteration. The reset above must stay ahead of it.
    reason = stop_reason(k, total, walk_reduced_sample(k, sorted, reduced, r));
  }
  seeds_.close();
  // Without a successful search best_point_ is empty, so there is no point to finish at.
  if (best_search_ == 0) return no_successful_search("MLSL", searches_);
  global_results(reason);
  return finish_at_best_point(c_, s_, best_point_, argv_);
}

}  // namespace

int mlsl_main(int argc, char** argv, model_run_function run) {
  if (argc < 2) return no_command_line_arguments();
  announce_global_mode("Multi Level Single Linkage (MLSL)", "MLSL");
  if (int status = check_toolbox_arguments(argc, argv, "-mlsl")) return status;
  toolbox_control c;
  c.run_function = run;
  toolbox_session s;
  session_guard session(c, s);
  if (int status = open_toolbox_session(argc, argv, c, s, ms2_prediction_lines)) return status;
  mlsl_settings in;
  if (!read_mlsl_settings(c, in)) return 1;
  // mlsl_critical_distance receives c but not the settings, so the values have to be copied there
  // before the search runs.
  c.mlsl_n = in.n;
  c.mlsl_gamma = in.gamma;
  c.mlsl_sigma = in.sigma;
  c.mlsl_d = in.d;
  c.seed_mode = in.letter;
  std::vector<int32_t> stored_seeds;
  toolbox_output seeds, rec;
  // Mode "Y" writes the seed of each sample to the file and mode "N" takes the seeds from it. With
  // any other letter the file is not touched and the generator's seeds are used.
  if (c.seed_mode == "Y") {
    seeds.open("RandomNumberSeeds.prn", "w");
  } else if (c.seed_mode == "N") {
    const mode_file f(open_toolbox_file("RandomNumberSeeds.prn", "r"));
    if (!read_seed_file(f.get(), std::numeric_limits<long>::max(), stored_seeds)) return 1;
  }
  if (!rec.open("slm_vyn_mlsl.rec", "w") || (c.seed_mode == "Y" && !seeds)) {
    std::printf("Error: cannot create the MLSL record files\n");
    return 1;
  }
  // The search holds references to c, s, in and seeds and the raw handle of rec, so all of them
  // are declared before it and outlive it.
  mlsl_search search(argc, argv, c, s, in, rec.get(), seeds, std::move(stored_seeds));
  return search.run();
}

}  // namespace pluvo
