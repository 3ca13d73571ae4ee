/*
 * Scores the simulated peaks and volumes of one model run against the observed ones held in an
 * objective_record, and keeps the scores. The observations are read first, into arrays whose
 * entries count from 1. Each evaluation then computes its criteria from the same arrays, stores
 * them in the record, and adds a result that six lists point to, each sorted by its own criterion.
 * A separate collecting step appends the results to a file and empties the lists. The record also
 * carries the volume scale, which is worked out again from the observations where needed, and
 * flags telling whether this calibration has already written to an output.
 */
#include "calibration/objectives.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "common/console.hpp"
#include "common/error_state.hpp"
#include "common/line_reader.hpp"
#include "common/text_numbers.hpp"

namespace pluvo {

namespace {

// The test is "greater than", so a weight of exactly 1e-6 is off and 2e-6 is on.
constexpr double weight_floor = 1e-6;      // a weight at or below it switches its comparison off
// Leaves room for rounding: -1e-17 still passes as zero, while -1e-15 makes a criterion bad.
constexpr double negative_floor = -1e-16;  // a simulated value below it is negative

// i runs from 1 to entry_count; element 0 of each array is a filler.
bool peak_weighted(const objective_record& r, int i) { return r.peak_weight[size_t(i)] > weight_floor; }
bool volume_weighted(const objective_record& r, int i) { return r.volume_weight[size_t(i)] > weight_floor; }
bool negative(double value) { return value < negative_floor; }

// The largest simulated value of the weighted entries, the scan stopping at the first negative one.
double max_simulated(objective_record& r, const double* sim, bool (*weighted)(const objective_record&, int)) {
  if (!sim) return no_maximum;
  compute_volume_scale(r);
  if (r.entry_count < 1) return no_maximum;
  double largest = no_maximum;
  for (int i = 1; i <= r.entry_count; ++i) {
    // Tested before the weight, so a negative value ends the scan even at an entry that is
    // switched off. What was found so far stands: 3, 7, -1, 9 gives 7.
    if (negative(sim[i])) break;
    if (weighted(r, i) && sim[i] > largest) largest = sim[i];
  }
  return largest;
}

// |ln(simulated scale) - ln(observed scale)|. A dry event (both 0) matches exactly; a flow where
// none was observed, or none where one was, has no finite log distance (the sum then takes the
// bad-data value).
double log_distance(double simulated, double observed, double scale) {
  // The scale falls out of the difference: simulated 2 against observed 1 gives ln 2, about 0.693,
  // with any positive finite scale that keeps the products in range.
  if (simulated > 0.0 && observed > 0.0) return std::fabs(std::log(simulated * scale) - std::log(observed * scale));
  return simulated <= 0.0 && observed <= 0.0 ? 0.0 : HUGE_VAL;
}

// The HMLE lambda condition: zero at the transformation exponent that makes the weighted
// errors homoscedastic.
double hmle_lambda_condition(double lambda, const std::vector<double>& q, const std::vector<double>& e,
                             const std::vector<double>& rel_log) {
  // Each squared error is weighted by q^(2(lambda-1)), which is 1 for every peak at lambda 1.
  // Peaks 10 and 1000 have rel_log 0.5 and 1.5; with errors of 1 each, lambda 1 gives 2 / (0.5 +
  // 1.5) - 1 = 0, so it meets the condition.
  double num = 0.0, den = 0.0;
  for (size_t j = 0; j < q.size(); ++j) {
    const double w = std::pow(q[j], 2.0 * (lambda - 1.0));
    num += w * e[j] * e[j];
    den += w * e[j] * e[j] * rel_log[j];
  }
  return num / den - 1.0;
}

}  // namespace

// begun belongs to the calibration and outlives the call; created tells the caller whether column
// headings are due. A file that already holds lines gets one blank line before the first lines of
// this calibration, and later opens with the same flag add none.
bool open_appending(checked_file& file, const char* name, bool& begun, bool& created) {
  const std::string path = planned_file_path(name, 'a');
  std::error_code ec;
  // Existence and size must be asked before the open, because opening for append creates a missing
  // file.
  created = path.empty() || !std::filesystem::exists(path, ec);
  // file_size returns a huge value when it fails, so the size counts only when ec is clear.
  const bool earlier_lines = !created && std::filesystem::file_size(path, ec) > 0 && !ec;
  if (!checked_file_open(file, name, 'a')) return false;
  if (!begun && earlier_lines) std::fputc('\n', file.stream);
  begun = true;
  return true;
}

// Returns 1 when all announced entries were read, otherwise -1. The arrays are refilled as the
// lines come in, so the record is fit for scoring only after a return of 1.
int read_calibration_observations(objective_record& record, const char* file_name, std::string* problem) {
  // What was wrong, for the caller to print: a file that does not open leaves it empty.
  const auto refuse = [&](const std::string& text) {
    if (problem) *problem = text;
    return -1;
  };
  checked_file file;
  if (!checked_file_open(file, file_name, 'r')) return -1;
  std::vector<char> line(line_buffer_size + token_buffer_size, 0);
  int32_t count = 0;
  const bool first = read_line(line.data(), file) != 0;
  // Copied before the parser works on the buffer, so that the message can quote the line as it was
  // read.
  const std::string first_line = first ? line.data() : "";
  if (!first || !next_int(line.data(), count) || count < 1)
    return refuse(format_text("Error: the observation file %s holds \"%.40s\" on its line 1, where its entry count, a "
                              "whole number of 1 or more, stands.\n",
                              file_name, first_line.c_str()));
  // Element 0 is a filler that lets entry i stand at index i; values left from an earlier read are
  // dropped here too.
  for (std::vector<double>* v :
       {&record.observed_peak, &record.peak_weight, &record.observed_volume, &record.volume_weight})
    v->assign(1, 0.0);
  // The arrays grow with the lines read, so a count larger than the file allocates nothing.
  for (int i = 1; i <= count; ++i) {
    if (!read_line(line.data(), file))
      return refuse(format_text("Error: the observation file %s ends after %d of the %d entries its line 1 "
                                "announces.\n",
                                file_name, i - 1, count));
    double values[4] = {};
    int found = 0;
    std::string token;
    static const char* const columns[4] = {"observed peak", "peak weight", "observed volume", "volume weight"};
    // Takes at most four values and ignores whatever follows them on the line.
    while (found < 4 && next_token(line.data(), token)) {
      // A word would be read as 0: an observed peak of 0, or a comparison switched off unseen.
      if (!read_whole_real(token.c_str(), token.c_str() + token.size(), values[found]))
        return refuse(format_text("Error: the observation file %s: line %d gives the %s as \"%s\", which is not a "
                                  "number.\n",
                                  file_name, i + 1, columns[found], token.c_str()));
      ++found;
    }
    if (found < 4) {
      error_state.error_code = 135;
      return refuse(format_text("Error: the observation file %s: line %d holds %d of the four numbers of an entry "
                                "(observed peak, peak weight, observed volume, volume weight).\n",
                                file_name, i + 1, found));
    }
    // Observed values and weights are finite and not negative; NaN fails this test too.
    for (int c = 0; c < 4; ++c)
      if (!(values[c] >= 0.0 && values[c] < HUGE_VAL))
        return refuse(format_text("Error: the observation file %s: line %d holds the value %g; observations and "
                                  "weights must be finite and not negative.\n",
                                  file_name, i + 1, values[c]));
    // A line "12.5 1 300 0" observes a peak of 12.5 with weight 1 and a volume of 300 whose
    // comparison is off.
    record.observed_peak.push_back(values[0]);
    record.peak_weight.push_back(values[1]);
    record.observed_volume.push_back(values[2]);
    record.volume_weight.push_back(values[3]);
  }
  // Set last, so a refused file does not change the count.
  record.entry_count = count;
  return 1;
}

// Counts peaks and volumes apart: an entry with both weights on adds 2. Zero means that no run
// could be scored.
int weighted_comparisons(const objective_record& r) {
  int compared = 0;
  for (int i = 1; i <= r.entry_count; ++i) compared += int(peak_weighted(r, i)) + int(volume_weighted(r, i));
  return compared;
}

// Brings volumes to the size of the peaks: a largest observed peak of 50 and a largest volume of
// 200 give 0.25. Entries that are switched off take part as well. The result is also stored in the
// record.
double compute_volume_scale(objective_record& r) {
  if (r.entry_count < 1) return r.volume_scale = 1.0;
  double peak = -1.0, volume = -1.0;
  for (int i = 1; i <= r.entry_count; ++i) {
    peak = std::max(peak, r.observed_peak[size_t(i)]);
    volume = std::max(volume, r.observed_volume[size_t(i)]);
  }
  // Dry events observe no volume: with nothing to scale by, volumes are compared as they are.
  if (!(volume > 0.0)) return r.volume_scale = 1.0;
  // This is 0 when volumes were observed but every peak is 0; a caller that takes logarithms must
  // allow for it.
  return r.volume_scale = peak / volume;
}

namespace {

// The criterion and its lines in f; it does not depend on the file: null writes nothing.
double cost_with_lines(const objective_record& r, const double* sp, const double* sv, std::FILE* f) {
  // The cost is the sum of weighted absolute relative errors. A peak of 25 against an observed 20
  // with weight 0.5 adds 5 / 20 * 0.5 = 0.125.
  if (r.entry_count < 1) return no_comparison;
  double sum = 0.0;
  int points = 0;
  for (int i = 1; i <= r.entry_count; ++i) {
    if (peak_weighted(r, i)) {
      // A negative value matters here only where its comparison is on. The return leaves the lines
      // already written for earlier entries without a total below them.
      if (negative(sp[i])) return bad_criterion;
      ++points;
      const double d = sp[i] - r.observed_peak[size_t(i)];
      if (f) std::fprintf(f, "p:%lf, %lf  ", sp[i], d);
      // A dry event has nothing to divide by, so the plain difference is taken instead.
      const double rel = r.observed_peak[size_t(i)] > 1e-16 ? d / r.observed_peak[size_t(i)] : d;
      sum += std::fabs(rel * r.peak_weight[size_t(i)]);
    }
    if (volume_weighted(r, i)) {
      if (negative(sv[i])) return bad_criterion;
      ++points;
      const double d = sv[i] - r.observed_volume[size_t(i)];
      if (f) std::fprintf(f, "v:%lf, %lf  \n", sv[i], d);
      const double rel = r.observed_volume[size_t(i)] > 0.0 ? d / r.observed_volume[size_t(i)] : d;
      sum += std::fabs(rel * r.volume_weight[size_t(i)]);
    }
  }
  // Entries exist but none is weighted: a sum of 0 would look like a perfect match.
  if (points == 0) return no_comparison;
  // Values too large for the sum (an observation of 1e300) have no cost that can be written.
  if (!std::isfinite(sum)) return bad_criterion;
  if (f) std::fprintf(f, "Total Points: %d\ncost: %lf\n%s\n", points, sum, std::string(79, '-').c_str());
  return sum;
}

}  // namespace

// A null array returns before the open, so a run without results leaves no trace in the cost file.
double compute_cost(objective_record& r, const double* sp, const double* sv, int run) {
  if (!sp || !sv) return bad_criterion;
  char name[32];
  std::snprintf(name, sizeof name, "%d_cost.out", run);
  checked_file out;
  bool created = false;
  // The return value is not tested because the cost is needed even when its file cannot be opened.
  open_appending(out, name, r.files_begun.cost, created);
  const double cost = cost_with_lines(r, sp, sv, out.stream);
  checked_file_close(out);
  return cost;
}

// The square root of the summed squared differences. With a scale of 0.5, a peak off by 3 and a
// volume off by 8 give sqrt(9 + 16) = 5. The weights serve only as switches here and do not
// multiply the terms.
double compute_rmse(objective_record& r, const double* sp, const double* sv) {
  if (!sp || !sv) return bad_criterion;
  const double scale = compute_volume_scale(r);
  double sum = 0.0;
  for (int i = 1; i <= r.entry_count; ++i) {
    // Unlike in the cost, a negative value spoils the result even at an entry whose comparison is
    // off.
    if (negative(sp[i])) return bad_criterion;
    if (peak_weighted(r, i)) sum += std::pow(sp[i] - r.observed_peak[size_t(i)], 2);
    if (negative(sv[i])) return bad_criterion;
    if (volume_weighted(r, i)) sum += std::pow((sv[i] - r.observed_volume[size_t(i)]) * scale, 2);
  }
  return std::isfinite(sum) ? std::sqrt(sum) : bad_criterion;
}

// Sums the log distances of the weighted comparisons, again with the weights as switches. One
// event that is dry on one side only makes the sum infinite, and the whole criterion becomes
// bad_criterion.
double compute_log_error(objective_record& r, const double* sp, const double* sv) {
  if (!sp || !sv) return bad_criterion;
  // The scale cancels in the difference of logs; a scale of 0 (no peak observed) would not.
  const double computed = compute_volume_scale(r);
  // With a scale of 0 both logarithms would be minus infinity and their difference NaN, so 1
  // stands in.
  const double scale = computed > 0.0 && std::isfinite(computed) ? computed : 1.0;
  double sum = 0.0;
  for (int i = 1; i <= r.entry_count; ++i) {
    if (negative(sp[i])) return bad_criterion;
    if (peak_weighted(r, i)) sum += log_distance(sp[i], r.observed_peak[size_t(i)], 1.0);
    if (negative(sv[i])) return bad_criterion;
    if (volume_weighted(r, i)) sum += log_distance(sv[i], r.observed_volume[size_t(i)], scale);
  }
  return std::isfinite(sum) ? sum : bad_criterion;
}

double max_simulated_peak(objective_record& r, const double* sp) { return max_simulated(r, sp, peak_weighted); }

double max_simulated_volume(objective_record& r, const double* sv) {
  return max_simulated(r, sv, volume_weighted);
}

// A golden-section search for the lambda between a and b where the condition comes closest to 0.
// Each step keeps about 0.618 of the interval and evaluates one new point, so a width of 10 falls
// below 1e-6 after 34 steps.
double hmle_lambda_search(const std::function<double(double)>& condition, double a, double b) {
  constexpr double lower_fraction = 0.381966012, upper_fraction = 0.618033988;
  double x1 = a + lower_fraction * (b - a), x2 = a + upper_fraction * (b - a);
  // If the condition is NaN at a, as when every error is 0, no later comparison succeeds and a is
  // returned.
  double best = a, best_size = std::fabs(condition(a));
  auto offer = [&](double lambda, double c) {
    if (std::fabs(c) < best_size) {
      best = lambda;
      best_size = std::fabs(c);
    }
  };
  double f1 = condition(x1);
  offer(x1, f1);
  double f2 = condition(x2);
  offer(x2, f2);
  // The loop evaluates inner points only, so the upper end has to be offered here.
  offer(b, condition(b));
  if (b - a <= 1e-6) return best;
  double lower = a, upper = b, width = 0.0;
  do {
    // The smaller size lies at x2, so the part below x1 is dropped and the old x2 serves as the
    // new x1. From 0 to 1, with points 0.382 and 0.618, the interval becomes 0.382 to 1 and the
    // new x2 is about 0.764.
    if (std::fabs(f1) > std::fabs(f2)) {
      lower = x1;
      x1 = x2;
      f1 = f2;
      width = upper - lower;
      x2 = lower + upper_fraction * width;
      f2 = condition(x2);
      offer(x2, f2);
    } else {
      // Also taken when f1 or f2 is NaN, since the comparison is then false; the interval still
      // shrinks and the loop can end.
      upper = x2;
      x2 = x1;
      f2 = f1;
      width = upper - lower;
      x1 = lower + lower_fraction * width;
      f1 = condition(x1);
      offer(x1, f1);
    }
  } while (width > 1e-6);
  // The best point of all those tried, not the last interval: the size of the condition may dip
  // more than once, and the search may have closed in on a lesser dip.
  return best;
}

// Checks the weighted values first, then finds lambda from the weighted peaks and computes the
// criterion with it. The early returns do not touch r.hmle; evaluate_objectives stores what is
// returned.
double compute_hmle(objective_record& r, const double* sp, const double* sv) {
  if (!sp || !sv) return bad_criterion;
  compute_volume_scale(r);
  if (r.entry_count < 1) return no_comparison;
  int compared = 0;
  for (int i = 1; i <= r.entry_count; ++i) {
    if (peak_weighted(r, i)) {
      if (negative(sp[i])) return bad_criterion;
      ++compared;
    }
    if (volume_weighted(r, i)) {
      if (negative(sv[i])) return bad_criterion;
      ++compared;
    }
  }
  if (compared == 0) return no_comparison;
  // The estimate takes the peaks alone; it needs positive observed peaks whose mean log is not 0.
  std::vector<double> q, e;
  double mean_log = 0.0;
  for (int i = 1; i <= r.entry_count; ++i) {
    if (!peak_weighted(r, i)) continue;
    // The logarithm below needs a positive peak, so one weighted dry event rules out the estimate
    // for the whole run.
    if (r.observed_peak[size_t(i)] <= 0.0) return bad_criterion;
    q.push_back(r.observed_peak[size_t(i)]);
    e.push_back(r.observed_peak[size_t(i)] - sp[i]);
    mean_log += std::log(q.back());
  }
  // Reached when volumes alone are weighted; the other criteria can still be computed.
  if (q.empty()) return bad_criterion;
  const double m = double(q.size());
  mean_log /= m;
  // The next step divides by it. A single observed peak of 1 is enough to get here, as ln 1 is 0.
  if (mean_log == 0.0) return bad_criterion;
  std::vector<double> rel_log;
  for (double v : q) rel_log.push_back(std::log(v) / mean_log);
  const double lambda =
      hmle_lambda_search([&](double l) { return hmle_lambda_condition(l, q, e, rel_log); });
  double sum = 0.0;
  for (size_t j = 0; j < q.size(); ++j) sum += std::pow(q[j], 2.0 * (lambda - 1.0)) * e[j] * e[j];
  // The mean weighted squared error over the geometric mean of the peaks raised to 2(lambda-1). At
  // lambda 1 both weights and divisor are 1, so errors of 1 and 3 give (1 + 9) / 2 = 5.
  const double hmle = (sum / m) / std::exp(2.0 * (lambda - 1.0) * mean_log);
  return r.hmle = std::isfinite(hmle) ? hmle : bad_criterion;
}

void add_result(objective_record& record, double cost, double hmle, double rmse, double log_error,
                double max_peak, double max_volume, const double* x, int n) {
  calibration_result result;
  result.cost = cost;
  result.hmle = hmle;
  result.rmse = rmse;
  result.log_error = log_error;
  result.max_peak = max_peak;
  result.max_volume = max_volume;
  result.parameter_count = n;
  // x counts from 1 like the other arrays, so n + 1 values are copied and x[0] must be readable.
  if (x && n >= 0) result.parameters.assign(x, x + n + 1);
  else result.parameters.assign(size_t(n > 0 ? n : 0) + 1, 0.0);
  calibration_result_lists& lists = record.results;
  // The sorted lists keep the address of this element, so the container must not move its elements
  // when others are added.
  const calibration_result& kept = lists.results.emplace_back(std::move(result));
  // The order must match of_c below and the key indexes used with lists.ordered, or a list would
  // be sorted by the wrong value.
  const double keys[6] = {kept.cost, kept.hmle, kept.rmse, kept.log_error, kept.max_peak, kept.max_volume};
  for (int k = 0; k < 6; ++k) {
    auto& list = lists.ordered[size_t(k)];
    // Finds the first larger key, so equal results stay in the order they were added: a new 5 in
    // 2, 5, 5 goes last.
    auto at = std::upper_bound(list.begin(), list.end(), keys[k], [k](double key, const calibration_result* c) {
      const double of_c[6] = {c->cost, c->hmle, c->rmse, c->log_error, c->max_peak, c->max_volume};
      return key < of_c[k];
    });
    list.insert(at, &kept);
  }
}

namespace {

void write_results(objective_record& record) {
  checked_file out;
  bool created = false;
  if (!open_appending(out, "results_all.out", record.files_begun.results, created)) return;
  // The headings go in once, when the file is new; later calibrations append below them.
  if (created)
    std::fputs("--Cost--\t----HMLE----\t----RMSE----\t-Log Error--\t--Max Peak--\t--Max Vol---\t: params\n",
               out.stream);
  // Rows come out by rising largest simulated volume, not in the order of the runs.
  for (const calibration_result* c : record.results.ordered[key_max_volume]) {
    std::fprintf(out.stream, "%-8.2lf\t%-12.4lf\t%-12.2lf\t%-12.6lf\t%-12.2lf\t%-12.2lf\t: ", c->cost, c->hmle,
                 c->rmse, c->log_error, c->max_peak, c->max_volume);
    for (int j = 1; j <= c->parameter_count; ++j) std::fprintf(out.stream, "%-6.4lf  ", c->parameters[size_t(j)]);
    std::fputc('\n', out.stream);
  }
  checked_file_close(out);
}

}  // namespace

void collect_calibration_results(objective_record& record, int process) {
  // An evaluation that made no run has no result: nothing to append.
  if (process == 0 && !record.results.results.empty()) write_results(record);
  // Both must be emptied together: the sorted lists hold pointers into results, which dangle from
  // here on. This happens in every process, though only process 0 writes.
  record.results.results.clear();
  for (auto& list : record.results.ordered) list.clear();
}

void write_observation_log(objective_record& r, const double* sp, const double* sv, int run) {
  if (!sp || !sv) return;  // no simulated values to set beside the observed ones
  char name[32];
  std::snprintf(name, sizeof name, "%d_obs.log", run);
  checked_file out;
  bool created = false;
  if (!open_appending(out, name, r.files_begun.observations, created)) return;
  std::fprintf(out.stream, "%s\n", std::string(55, '-').c_str());
  std::fputs("Event\tWeight\tObs Peak   \tSim Peak    \tDiff        \tWeight\tObs Vol     \tSim Vol     \tDiff\n",
             out.stream);
  for (int i = 1; i <= r.entry_count; ++i) {
    const double op = r.observed_peak[size_t(i)], ov = r.observed_volume[size_t(i)];
    // Matched entries carry their storm number, so runs of storms 2 and 5 at one place print 2 and
    // 5 rather than 1 and 2. Without such a list the entry's own index is printed.
    const int storm = size_t(i) < r.entry_storm.size() ? r.entry_storm[size_t(i)] : i;
    std::fprintf(out.stream, "%-5d\t%-6.2lf\t%-12.2lf\t%-12.2lf\t%-12.2lf\t%-6.2lf\t%-12.2lf\t%-12.2lf\t%-12.2lf\n", storm,
                 r.peak_weight[size_t(i)], op, sp[i], op - sp[i], r.volume_weight[size_t(i)], ov, sv[i],
                 ov - sv[i]);
  }
  std::fputs("\n\n", out.stream);
  checked_file_close(out);
}

// Null sp and sv stand for a failed run: the criteria become bad_criterion and the maxima
// no_maximum, yet a result is still added, so the run shows among the others.
double evaluate_objectives(objective_record& record, const double* sp, const double* sv, int run, int n,
                           const double* x) {
  record.hmle = compute_hmle(record, sp, sv);
  record.rmse = compute_rmse(record, sp, sv);
  record.cost = compute_cost(record, sp, sv, run);
  record.max_peak = max_simulated_peak(record, sp);
  record.max_volume = max_simulated_volume(record, sv);
  record.log_error = compute_log_error(record, sp, sv);
  // Must follow the criteria above, since it copies their values from the record.
  add_result(record, record.cost, record.hmle, record.rmse, record.log_error, record.max_peak, record.max_volume,
             x, n);
  write_observation_log(record, sp, sv, run);
  return record.cost;
}

}  // namespace pluvo
