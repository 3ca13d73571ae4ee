// One local estimation: initial run (or restart), iterations of Jacobian and lambda trials, a
// final run with the best parameters, and the results.
#include "calibration/toolbox/lm_engine.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "calibration/file_clash.hpp"
#include "calibration/toolbox/estimation_tests.hpp"
#include "calibration/toolbox/model_runs.hpp"
#include "calibration/toolbox/record_files.hpp"
#include "calibration/toolbox/upgrade.hpp"

namespace pluvo::toolbox {

namespace {

// The count serves as the order n of the square matrices below, and columns a = 1..n of the
// sensitivity matrix belong to these parameters alone. Fixed or tied ones that is_adjustable turns
// down have no column.
int adjustable_count(const toolbox_control& c) {
  int n = 0;
  for (int k = 1; k <= c.npar; ++k) n += is_adjustable(c.parameters[size_t(k)]);
  return n;
}

// Screen and record file alike.
void both(std::FILE* rec, const char* text) {
  std::fputs(text, stdout);
  if (rec) std::fputs(text, rec);
}

// Nothing goes to the screen here, unlike both(); without a record file the call does nothing.
void final_lines(std::FILE* rec) {
  if (!rec) return;
  std::fputs("The model has been run one final time using best parameters.\n", rec);
  std::fputs("Thus all model input files contain best parameter values, and model\n", rec);
  std::fputs("output files contain model results based on these parameters.\n", rec);
}

}  // namespace

// A rank-one (Broyden) update: it corrects the slopes from one step already taken, without any
// extra model run. The step runs from previous_value to value, and slots 0 and 1 must hold the
// simulated values at those two ends. The return value is 0 in every case; the result is j itself,
// changed in place.
int slm_update_jacobian(const toolbox_control& c, matrix_cal& j, const matrix_cal& p,
                        const std::vector<int>& adj) {
  const int n = int(adj.size()) - 1;
  const int m = c.nobs + c.nprior;
  // s is the step of the adjustable parameters. x_now and x_prev are its two ends, kept whole
  // because the prior rows are evaluated at both points rather than read from a slot.
  std::vector<double> s(size_t(n) + 1, 0.0), x_now(size_t(n) + 1, 0.0), x_prev(size_t(n) + 1, 0.0);
  double ss = 0.0;
  for (int k = 1; k <= n; ++k) {
    const toolbox_parameter& prm = c.parameters[size_t(adj[size_t(k)])];
    x_now[size_t(k)] = prm.value;
    x_prev[size_t(k)] = prm.previous_value;
    s[size_t(k)] = prm.value - prm.previous_value;
    ss += s[size_t(k)] * s[size_t(k)];
  }
  if (ss == 0.0) return 0;  // no step, nothing learnt about the slopes
  const std::vector<double> pi_now = prior_values_at(p, c, x_now);
  const std::vector<double> pi_prev = prior_values_at(p, c, x_prev);
  for (int i = 1; i <= m; ++i) {
    // The change that really happened over the step: observation rows take it from the two
    // simulation slots, the prior rows after them from the prior equations.
    const double y = i <= c.nobs ? c.observations[size_t(i)].simulated[1] -
                                       c.observations[size_t(i)].simulated[0]
                                 : pi_now[size_t(i - c.nobs)] - pi_prev[size_t(i - c.nobs)];
    double js = 0.0;
    for (int k = 1; k <= n; ++k) js += j[i][k] * s[size_t(k)];
    // The row's prediction error is spread along the step so that the new row times s gives
    // exactly y. With one parameter, slope 2, s = 0.5 and y = 1.5, js is 1 and ss is 0.25, so d =
    // 2 and the slope becomes 2 + 2 * 0.5 = 3, and 3 * 0.5 = 1.5.
    const double d = (y - js) / ss;
    for (int k = 1; k <= n; ++k) j[i][k] += d * s[size_t(k)];
  }
  return 0;
}

// Forms the normal matrix J'QJ, inverts it and scales the inverse by the variance phi / (k - n).
// When singular comes back nonzero, covariance is left as the caller passed it, so the flag has to
// be looked at before the matrix is used.
void calc_covariance_matrix(const matrix_cal& best_j, const matrix_cal& q, double phi,
                            matrix_cal& covariance, const toolbox_control& c, int& singular) {
  const int n = adjustable_count(c);
  const bool with_prior = c.pestmode == "estimation" && c.nprior >= 1;
  const int rows = with_prior ? c.nobs + c.nprior : c.nobs;
  matrix_cal normal(1, n, 1, n), inverse(1, n, 1, n);
  for (int a = 1; a <= n; ++a)
    for (int b = 1; b <= n; ++b) {
      double sum = 0.0;
      // Only the diagonal of q is read, so the weights are taken as uncorrelated. A row of zero
      // weight adds nothing to the sum.
      for (int i = 1; i <= rows; ++i) sum += best_j[i][a] * q[i][i] * best_j[i][b];
      normal[a][b] = sum;
    }
  singular = 0;
  dminverse(normal, n, inverse, singular);
  // k counts the rows that carry weight, since the others give no information. With 12 such rows,
  // 2 parameters and phi = 20, the factor is 20 / 10 = 2.
  int k = 0;
  for (int i = 1; i <= c.nobs; ++i) k += c.observations[size_t(i)].weight > 0.0;
  for (int j = 1; j <= c.nprior; ++j) k += c.prior[size_t(j)].weight > 0.0;
  // No degrees of freedom left: no covariance can be formed, as for a singular matrix.
  if (!singular && k - n <= 0) singular = 1;
  if (singular) return;
  covariance = matrix_cal(1, n, 1, n);
  for (int a = 1; a <= n; ++a)
    for (int b = 1; b <= n; ++b) covariance[a][b] = phi / double(k - n) * inverse[a][b];
}

// Writes one line per parameter, adjustable or not, with logarithms turned back into plain values:
// a stored 2 of a log parameter appears as 100. The values are a 1-based vector of stored values,
// not the current ones in c.
void rewrite_par(toolbox_output& par, const toolbox_control& c, const std::vector<double>& values) {
  // The earlier contents are closed checked before the file is emptied, so a lost write is named.
  if (!par) return;
  // start_over can leave the file closed, hence the second test before anything is written.
  par.start_over();
  if (!par) return;
  for (int k = 1; k <= c.npar; ++k) {
    const toolbox_parameter& p = c.parameters[size_t(k)];
    const double v = values[size_t(k)];
    std::fprintf(par.get(), "%lf\n", p.partrans == "log" ? std::pow(10.0, v) : v);
  }
  // Flushed at once, so the best values so far can be read on disk while the search is still
  // running.
  std::fflush(par.get());
}

// Turns covariances into correlations by dividing each by the two standard deviations. Variances 4
// and 9 with covariance 3 give 3 / sqrt(36) = 0.5. r is made anew here, so its earlier size does
// not matter.
void scale_by_diagonal(const matrix_cal& c2, matrix_cal& r, const toolbox_control& c) {
  const int n = adjustable_count(c);
  r = matrix_cal(1, n, 1, n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      // An exact fit has no variance: its correlations are 0, never 0/0.
      const double scale = std::sqrt(c2[i][i] * c2[j][j]);
      r[i][j] = scale > 0.0 ? c2[i][j] / scale : 0.0;
    }
}

// Compares the current point with the first m columns of the trajectory. The answer is in
// terminate; the return value is 0 either way.
int near_previous_point(int m, const matrix_cal& trajectory, int, const toolbox_control& c,
                        int& terminate) {
  terminate = 0;
  for (int k = 1; k <= m; ++k) {
    double sum = 0.0;
    for (int q = 1; q <= c.npar; ++q) {
      const toolbox_parameter& p = c.parameters[size_t(q)];
      // Each difference is taken as a fraction of the parameter's range, so parameters of
      // different size weigh alike. With bounds 0 and 10, the values 3 and 3.5 lie 0.05 apart.
      const double d = (p.value - trajectory[q][k]) / (p.upper - p.lower);
      sum += d * d;
    }
    const double d = std::sqrt(sum);
    // A distance of practically zero is the same point, not a neighbour, and does not stop the
    // search. One stored neighbour within the repulsion distance is enough, so the loop ends at
    // the first.
    if (d > 1e-10 && d < c.repulsion_distance) {
      terminate = 1;
      return 0;
    }
  }
  return 0;
}

// The trajectory and the count belong to the caller and are extended by the search as it goes. The
// store lives in this frame and outlasts the search, which only points to it; *runs is filled when
// the search object is destroyed, so it is valid once this returns, on failure too.
int lm_optimise_tr(int argc, char** argv, toolbox_control& c, const toolbox_output_names& names,
                   toolbox_files& files, toolbox_file_handles& templates,
                   toolbox_file_handles& instructions, matrix_cal& trajectory, int* count,
                   int* runs) {
  local_search_store store;
  store.trajectory = &trajectory;
  store.count = count;
  store.capacity = trajectory.cols();
  store.runs = runs;
  return lm_optimise(argc, argv, c, names, files, templates, instructions, &store);
}

// Works as lm_optimise_tr does, but also records the objective function of every stored point in
// row 1 of trajectory_objective, in the same column as the point. The mlsl flag changes how
// measure_change reckons the relative parameter change.
int lm_optimise_mlsl(int argc, char** argv, toolbox_control& c, const toolbox_output_names& names,
                     toolbox_files& files, toolbox_file_handles& templates,
                     toolbox_file_handles& instructions, matrix_cal& trajectory,
                     matrix_cal& trajectory_objective, int* count, int* runs) {
  local_search_store store;
  store.trajectory = &trajectory;
  store.objectives = &trajectory_objective;
  store.count = count;
  store.capacity = trajectory.cols();
  store.runs = runs;
  store.mlsl = true;
  return lm_optimise(argc, argv, c, names, files, templates, instructions, &store);
}

namespace {

// One local estimation, its steps as member functions over the state they share.
class lm_search {
 public:
  // Members are initialised in the order of their declaration, not of this list: m_, adj_ and n_
  // must stay declared before the matrices they size, and numlam_ before the trial tables. The
  // vectors are 1-based, so 3 trials get 5 entries with 1 to 3 in use, and points_at_entry_ fixes
  // how many points were visited before this search.
  lm_search(int argc, char** argv, toolbox_control& c, const toolbox_output_names& names, toolbox_files& files,
            toolbox_file_handles& templates, toolbox_file_handles& instructions, local_search_store* store)
      : argv_(argv), c_(c), names_(names), files_(files), templates_(templates), instructions_(instructions),
        store_(store), rec_(files.rec.get()), m_(c.nobs + c.nprior), adj_(adjustable_list(c)), n_(int(adj_.size()) - 1),
        restart_(argc >= 4 && argv[3] && std::strcmp(argv[3], "/r") == 0),
        j_(1, m_, 1, n_), best_j_(1, m_, 1, n_), q_(1, m_, 1, m_), p_(1, c.nprior, 1, n_),
        x0_(size_t(n_) + 1, 0.0), u_(size_t(n_) + 1, 0.0), numlam_(c.numlam >= 1 ? c.numlam : 1),
        trial_phi_(size_t(numlam_) + 2, 0.0), trial_lambda_(size_t(numlam_) + 2, 0.0),
        trial_u_(size_t(numlam_) + 2), trial_sim_(size_t(numlam_) + 2), iter_best_sim_(size_t(c.nobs) + 1, 0.0),
        best_sim_(size_t(c.nobs) + 1, 0.0), best_values_(size_t(c.npar) + 1, 0.0),
        history_(size_t(c.noptmax >= 1 ? c.noptmax : 0) + 2, 0.0), points_at_entry_(store ? *store->count : 0) {}
  // A global mode learns how many runs this search made, whichever way it ends.
  ~lm_search() {
    if (store_ && store_->runs) *store_->runs = model_calls_;
  }
  // A copy would write its own run count to the caller when destroyed, so copying is ruled out.
  lm_search(const lm_search&) = delete;
  lm_search& operator=(const lm_search&) = delete;

  int run();

 private:
  // How the iterations ended, which decides the last run. With results there is none: that is the
  // case when NOPTMAX is 0 and no iteration is made, or -1 and only the sensitivities are wanted.
  enum class ending { results, after_limits, after_test };
  // What the lambda trials of one iteration leave for their end.
  struct trials_outcome {
    double lambda_start = 0.0;
    int trials = 0;
    // 0 is an acceptance too: it keeps the iteration's starting point instead of a trial, which is
    // why end_trials asks for b >= 1 before it reads a trial's entry.
    int keep = -1;            // the trial to keep, -1 when none was accepted
    bool unaccepted = false;  // every parameter at a limit, or the trials ran out
  };

  // Entry 0 is a dummy, so that adj[a] is the parameter of matrix column a, both counted from 1.
  static std::vector<int> adjustable_list(const toolbox_control& c) {
    std::vector<int> adj(1, 0);
    list_adjustable_parameters(c, adj);
    return adj;
  }

  void prepare();
  int first_run();
  void load_restart();
  void reset_bounds();
  void track_objective();
  bool termination_reached();
  int sensitivity_step();
  int lambda_trials(trials_outcome& t);
  void end_trials(const trials_outcome& t);
  void measure_change();
  void write_restart();
  int iterate(ending& end);
  int final_run(ending end);
  void write_results();

  // The objective function of a slot, prior part included.
  double evaluate(int slot) {
    double measured = 0.0, prior = 0.0;
    calc_phi(c_, slot, measured);
    if (c_.nprior >= 1) calc_prior_values(c_, p_, prior);
    return measured + prior;
  }
  // Slot 0 holds the simulated values at the iteration's starting point, slot 1 those of a trial.
  // The next trial overwrites slot 1, so whatever must survive it is copied out with this and put
  // back with set_slot.
  std::vector<double> slot_values(int slot) const {
    std::vector<double> v(size_t(c_.nobs) + 1, 0.0);
    for (int i = 1; i <= c_.nobs; ++i) v[size_t(i)] = c_.observations[size_t(i)].simulated[slot];
    return v;
  }
  void set_slot(int slot, const std::vector<double>& v) {
    for (int i = 1; i <= c_.nobs; ++i) c_.observations[size_t(i)].simulated[slot] = v[size_t(i)];
  }
  // Stored values, so logarithms for log parameters; take_values puts them back in the same form.
  // Tied parameters are included, so no follow_parents is needed after a take_values.
  std::vector<double> stored_values() const {
    std::vector<double> v(size_t(c_.npar) + 1, 0.0);
    for (int k = 1; k <= c_.npar; ++k) v[size_t(k)] = c_.parameters[size_t(k)].value;
    return v;
  }
  void take_values(const std::vector<double>& v) {
    for (int k = 1; k <= c_.npar; ++k) c_.parameters[size_t(k)].value = v[size_t(k)];
  }
  void trial_lines(double lambda, double phi, double phi_start) {
    char line[160];
    std::snprintf(line, sizeof line, "\n\tLambda = %E ----->\n\trunning model ...\n", lambda);
    both(rec_, line);
    std::snprintf(line, sizeof line, "\tPhi =\t%E\t\t(%E of starting phi)\n", phi, phi / phi_start);
    both(rec_, line);
    both(rec_, "\n");
  }

  char** argv_;
  toolbox_control& c_;
  const toolbox_output_names& names_;
  toolbox_files& files_;
  toolbox_file_handles& templates_;
  toolbox_file_handles& instructions_;
  local_search_store* store_;
  std::FILE* rec_;
  // From here on the order of declaration matters, as later members are sized by earlier ones.
  const int m_;
  const std::vector<int> adj_;
  const int n_;
  const bool restart_;
  matrix_cal j_, best_j_, q_, p_;
  std::vector<double> x0_, u_;
  const int numlam_;  // at least one trial per iteration
  // Indexed by trial number, so entry t of all four tables describes the same trial: its objective
  // function, lambda, upgrade vector and simulated values.
  std::vector<double> trial_phi_, trial_lambda_;
  std::vector<std::vector<double>> trial_u_, trial_sim_;
  // Two levels of best: iter_best_sim_ belongs to the trials of one iteration, while the best_
  // members belong to the whole search and are what the final run uses.
  std::vector<double> iter_best_sim_, best_sim_, best_values_, history_;
  double phi_ = 0.0, phi_prev_ = 0.0, best_phi_ = 0.0, largest_change_ = 0.0, last_change_ = 0.0;
  double previous_lambda_ = 0.0;
  int iteration_ = 0, model_calls_ = 0, switched_ = 0, all_at_limits_ = 0, cyclic_position_ = 0;
  int small_changes_ = 0, best_iteration_ = 0, direction_ = 0, switch_available_ = 0;
  const int points_at_entry_;
};

// 1. The switch to three-point derivatives, the flags afresh, the prior rows of the sensitivity
// matrix and the weights.
void lm_search::prepare() {
  // One adjustable parameter whose group says "switch" is enough to allow the change to
  // three-point derivatives. Only the first group of the matching name is looked at.
  for (int a = 1; a <= n_; ++a) {
    const toolbox_parameter& prm = c_.parameters[size_t(adj_[size_t(a)])];
    for (int g = 1; g <= c_.npargp; ++g) {
      if (c_.groups[size_t(g)].name != prm.group) continue;
      if (c_.groups[size_t(g)].forcen == "switch") switch_available_ = 1;
      break;
    }
  }
  c_.no_effect_count = 0;
  for (int k = 1; k <= c_.npar; ++k) {
    toolbox_parameter& prm = c_.parameters[size_t(k)];
    prm.at_upper = prm.at_lower = prm.frozen = prm.no_effect = 0;
    prm.sensitivity = 0.0;
    // The starting values are the best known until an iteration improves on them, so there is an
    // answer even if none does.
    best_values_[size_t(k)] = prm.value;
  }
  // The coefficients go into the rows below the observations in both sensitivity matrices and into
  // p_. A term naming a parameter that is not adjustable finds no column and is passed over.
  for (int pj = 1; pj <= c_.nprior; ++pj) {
    const toolbox_prior_item& item = c_.prior[size_t(pj)];
    for (int t = 1; t <= item.term_count && t < int(item.term_names.size()); ++t)
      for (int a = 1; a <= n_; ++a)
        if (c_.parameters[size_t(adj_[size_t(a)])].name == item.term_names[size_t(t)]) {
          j_[c_.nobs + pj][a] = best_j_[c_.nobs + pj][a] = p_[pj][a] = item.coefficients[size_t(t)];
          break;
        }
  }
  // The objective function sums squared weighted residuals, so the weights enter squared: a weight
  // of 0.5 becomes 0.25.
  for (int i = 1; i <= c_.nobs; ++i)
    q_[i][i] = c_.observations[size_t(i)].weight * c_.observations[size_t(i)].weight;
  for (int pj = 1; pj <= c_.nprior; ++pj)
    q_[c_.nobs + pj][c_.nobs + pj] = c_.prior[size_t(pj)].weight * c_.prior[size_t(pj)].weight;
}

// 2. The run at the starting values, unless the search restarts.
int lm_search::first_run() {
  // The result goes into slot 0, the base from which the first iteration's trials are measured.
  const int status = run_toolbox_model(c_, value_field::stored, 0, names_, instructions_, argv_, model_calls_);
  if (status) return status;
  double measured = 0.0, prior = 0.0;
  calc_phi(c_, 0, measured);
  if (c_.nprior >= 1) calc_prior_values(c_, p_, prior);
  phi_ = measured + prior;
  print_run_record(names_, measured, prior, phi_, c_);
  write_initial_record(rec_, files_.par.get(), measured, prior, phi_, c_);
  iteration_ = 1;
  // history_[i] is the objective function at the start of iteration i, so the initial run fills
  // entry 1.
  if (c_.noptmax >= 1) history_[1] = phi_;
  // The caller has already stored the start point in column *count; only its objective function
  // was still unknown. Later points get theirs in termination_reached.
  if (store_ && store_->objectives && c_.noptmax > 0 && *store_->count >= 1)
    (*store_->objectives)[1][*store_->count] = phi_;
  best_phi_ = phi_;
  best_sim_ = slot_values(0);
  return 0;
}

// 3. A restart takes the state the restart file kept.
void lm_search::load_restart() {
  // This stands in for first_run, so every member that the iterations carry from one to the next
  // has to be set here and, likewise, saved in write_restart. A new member of that kind must be
  // added to both.
  restart_state s;
  read_restart_file(s, c_, names_);
  j_ = s.jacobian;
  best_j_ = s.jacobian_2;
  iteration_ = s.iteration;
  phi_ = s.phi;
  phi_prev_ = s.previous_phi;
  // The kept iteration may lie beyond what NOPTMAX sized the history for, so it grows before
  // entries are copied.
  if (history_.size() < size_t(iteration_) + 2) history_.resize(size_t(iteration_) + 2, 0.0);
  for (int k = 1; k <= iteration_ && k < int(s.iteration_phi.size()); ++k)
    history_[size_t(k)] = s.iteration_phi[size_t(k)];
  best_values_ = s.best_parameters;
  best_sim_ = s.best_simulated;
  best_phi_ = s.lowest_phi;
  best_iteration_ = s.lowest_reference;
  switched_ = s.three_point;
  largest_change_ = s.largest_relative_change;
  small_changes_ = s.small_change_count;
  last_change_ = s.last_relative_change;
  x0_ = s.start_values;
  model_calls_ = s.model_calls;
  cyclic_position_ = s.cyclic_position;
  if (rec_) std::fprintf(rec_, "\n\n%29s.....RESTART.....\n\n", "");
}

// 4. Bounds and flags afresh.
void lm_search::reset_bounds() {
  // Parameters frozen in one iteration get a new chance in the next, so the counts and flags start
  // from zero. lambda_trials compares the sum of the two counts with n_, and a leftover would end
  // the search too soon.
  c_.frozen_count = 0;
  c_.no_effect_count = 0;
  for (int k = 1; k <= c_.npar; ++k) {
    toolbox_parameter& prm = c_.parameters[size_t(k)];
    prm.no_effect = 0;
    // A value within 1e-8 of a bound is put exactly on it, so rounding does not hide that it is
    // there. With an upper bound of 5, 4.999999995 becomes 5 and at_upper is set.
    if (std::fabs(prm.value - prm.upper) < 1e-8) prm.value = prm.upper;
    if (std::fabs(prm.value - prm.lower) < 1e-8) prm.value = prm.lower;
    prm.at_upper = prm.value >= prm.upper;
    prm.at_lower = prm.lower >= prm.value;
    prm.frozen = 0;
  }
}

// 5. The ratio to the previous iteration, a new best, and the switch to three-point derivatives
// when the objective function stalls; the iteration's start point kept.
void lm_search::track_objective() {
  // There is no previous iteration at first, phi_prev_ is 0 and the ratio is infinite; a fall from
  // 100 to 80 gives 0.8. From the next line on, phi_prev_ is this iteration's starting value,
  // against which the trials are judged.
  c_.phi_ratio = phi_prev_ == 0.0 ? std::numeric_limits<double>::infinity() : phi_ / phi_prev_;
  phi_prev_ = phi_;
  if (c_.noptmax > 0) {
    if (history_.size() < size_t(iteration_) + 2) history_.resize(size_t(iteration_) + 2, 0.0);
    history_[size_t(iteration_)] = phi_;
  }
  if (phi_ < best_phi_) {
    best_phi_ = phi_;
    // The improvement was made by the upgrade of the iteration before, as this runs at the start
    // of the new one. For the same reason the simulated values come from slot 1 and j_ is still
    // the matrix that led here.
    best_iteration_ = iteration_ - 1;
    best_values_ = stored_values();
    best_sim_ = slot_values(1);
    rewrite_par(files_.par, c_, best_values_);
    best_j_ = j_;
  }
  // The fall is measured relative to the earlier value. From 100 to 95 it is 0.05, so a PHIREDSWH
  // of 0.1 brings the switch; a rise is negative and does so for any limit from 0 up. Once made,
  // the switch is not undone.
  if (!switched_ && switch_available_ && iteration_ > 1 &&
      c_.phiredswh >= (history_[size_t(iteration_ - 1)] - history_[size_t(iteration_)]) /
                          history_[size_t(iteration_ - 1)])
    switched_ = 1;
  // What slot 1 was left with becomes the new base. It must come after the best values were taken
  // from slot 1 and before the trials overwrite it.
  if (iteration_ > 1) set_slot(0, slot_values(1));
  // previous_value is the near end of the step in slm_update_jacobian, and x0_ the point to which
  // end_trials adds the kept upgrade. Both need the values after reset_bounds has moved them onto
  // their bounds.
  for (int k = 1; k <= c_.npar; ++k) c_.parameters[size_t(k)].previous_value = c_.parameters[size_t(k)].value;
  for (int a = 1; a <= n_; ++a) x0_[size_t(a)] = c_.parameters[size_t(adj_[size_t(a)])].value;
}

// 6. Termination tests; a global mode's search also stores its iterate and ends near a point
// stored before it began.
bool lm_search::termination_reached() {
  // Iteration 1 stands at the start point, which the caller stores, so storing begins with the
  // second.
  if (store_ && iteration_ >= 2) {
    // A search with no column left for its iterate ends as a repelled one does.
    if (*store_->count >= store_->capacity) return true;
    // The count is the caller's own, so the columns used here stay taken for its next search.
    const int col = ++*store_->count;
    for (int k = 1; k <= c_.npar; ++k) (*store_->trajectory)[k][col] = c_.parameters[size_t(k)].value;
    if (store_->objectives) (*store_->objectives)[1][col] = phi_;
  }
  int stop = 0;
  check_termination(rec_, iteration_, best_iteration_, small_changes_, history_, best_phi_, phi_, c_, stop,
                    model_calls_);
  // Only the points stored before this search began are compared; its own iterates lie close
  // together as it converges and would otherwise stop it.
  if (!stop && store_ && iteration_ >= 2) near_previous_point(points_at_entry_, *store_->trajectory, *store_->count, c_, stop);
  return stop != 0;
}

// 7. The sensitivity matrix of the iteration, its sensitivities and, for a lone search, jac.txt.
int lm_search::sensitivity_step() {
  print_iteration_header(c_, iteration_, model_calls_, phi_, 0.0, phi_);
  write_iteration_header(c_, rec_, iteration_, model_calls_, phi_, 0.0, phi_);
  const int status = calc_jacobian(c_, adj_, names_, j_, model_calls_, switched_, templates_, instructions_,
                                   iteration_, cyclic_position_, argv_);
  // The starting point is the best so far, so its sensitivities are the best ones until
  // track_objective replaces them.
  if (iteration_ == 1) best_j_ = j_;
  check_parameter_effect(c_, j_, p_, rec_);
  write_sensitivities(c_, j_, j_, names_, iteration_, files_.sen.get(), 0);
  toolbox_output jac;
  // The test of store_ comes first, so a global mode's many searches do not open jac.txt at all.
  if (!store_ && jac.open("jac.txt", "w") && status == 0) {
    for (int i = 1; i <= m_; ++i) {
      for (int a = 1; a <= n_; ++a) std::fprintf(jac.get(), "%lf\t", j_[i][a]);
      std::fputs("\n", jac.get());
    }
  }
  return status;
}

// 8. Lambda trials: upgrade vectors tried until one is accepted, every parameter sits at a limit,
// or the trials run out.
int lm_search::lambda_trials(trials_outcome& t) {
  // The lambda that adjust_lambda needs as its reference, since rlambda1 itself changes from trial
  // to trial.
  t.lambda_start = c_.rlambda1;
  double iter_best_phi = phi_;
  // Until a trial does better, the best simulation of the iteration is that of its starting point.
  // end_trials relies on this when no trial is kept.
  iter_best_sim_ = slot_values(0);
  const double phi_start = phi_;
  for (;;) {
    if (c_.no_effect_count == 0) {
      calc_upgrade_vector(j_, p_, q_, c_, u_);
      optimal_upgrade_length_all(j_, p_, q_, c_, u_);
    }
    upgrade_parameters(j_, p_, q_, c_, u_, adj_, rec_);
    // Nothing is left to move: with 3 adjustable parameters, 2 frozen and 1 without effect make 3.
    // No model run is made, and iterate ends the search on all_at_limits_.
    if (c_.frozen_count + c_.no_effect_count == n_) {
      all_at_limits_ = 1;
      t.unaccepted = true;
      return 0;
    }
    char line[160];
    std::snprintf(line, sizeof line, "\n\tLambda = %E ----->\n\trunning model ...\n", c_.rlambda1);
    both(rec_, line);
    const int status = run_toolbox_model(c_, value_field::stored, 1, names_, instructions_, argv_, model_calls_);
    // A failed run has no objective function, so the lines below show the value from before it.
    double trial = phi_;
    if (status == 0) {
      trial = evaluate(1);
      // The trial just run also improves the slopes, so the next upgrade vector is already worked
      // out from the updated matrix. It must happen before the step is taken back below, while
      // value minus previous_value is still the step of this trial.
      if (c_.method == 1 && iteration_ >= 2 &&
          (c_.full_update == 0 || (c_.full_update == 1 && c_.phi_ratio < c_.full_update_threshold)))
        slm_update_jacobian(c_, j_, p_, adj_);
      // Only runs that succeeded are counted, so the tables have no gaps.
      ++t.trials;
      trial_phi_[size_t(t.trials)] = trial;
      trial_lambda_[size_t(t.trials)] = c_.rlambda1;
      trial_u_[size_t(t.trials)] = u_;
      trial_sim_[size_t(t.trials)] = slot_values(1);
      if (trial < iter_best_phi) {
        iter_best_phi = trial;
        iter_best_sim_ = slot_values(1);
      }
    }
    std::snprintf(line, sizeof line, "\tPhi =\t%E\t\t(%E of starting phi)\n", trial, trial / phi_start);
    std::fputs(line, stdout);
    std::fputs("\n", stdout);
    if (rec_) {
      std::fputs(line, rec_);
      std::fputs("\n", rec_);
    }
    if (status) {
      // The remaining trials print their lines and run nothing.
      for (int k = t.trials + 2; k <= numlam_; ++k) trial_lines(c_.rlambda1, phi_, phi_start);
      return status;
    }
    phi_ = trial;
    check_lambda_termination(rec_, phi_prev_, t.trials, trial_phi_, c_, t.keep);
    // The parameters are left at the last trial; end_trials sets them from x0_ and the kept
    // trial's vector.
    if (t.keep >= 0) return 0;
    // Takes the rejected step back, so that each trial starts from the same point. This needs u_
    // to hold the step as it was applied. A parameter back inside its bounds loses its flag and
    // may move again under the next lambda.
    for (int a = 1; a <= n_; ++a) {
      toolbox_parameter& prm = c_.parameters[size_t(adj_[size_t(a)])];
      prm.value -= u_[size_t(a)];
      if (prm.value < prm.upper) prm.at_upper = 0;
      if (prm.value > prm.lower) prm.at_lower = 0;
    }
    follow_parents(c_);
    adjust_lambda(t.lambda_start, previous_lambda_, direction_, phi_, trial_phi_, t.trials, c_);
    if (t.trials >= numlam_) {
      t.unaccepted = true;
      return 0;
    }
  }
}

// 9. The end of the accepted trials: the values to go on from, and the lambda of the next
// iteration.
void lm_search::end_trials(const trials_outcome& t) {
  // Without a kept trial phi_b equals phi_prev_, so each test for a worse result below fails and
  // the last branch restores the starting point.
  const int b = t.keep;
  const double phi_b = b >= 1 ? trial_phi_[size_t(b)] : phi_prev_;
  if (b >= 1 && iteration_ == 1 && phi_b > phi_prev_ && switch_available_ && !switched_) {
    // The first iteration failed with two-point derivatives: it is taken again with three.
    switched_ = 1;
    // Back to the first trial's lambda, the parameters to x0_ and phi_ to the starting value, so
    // the next pass works from the same point and differs in its derivatives. The pass still
    // counts as an iteration.
    c_.rlambda1 = trial_lambda_[1];
    set_slot(1, iter_best_sim_);
    evaluate(1);
    phi_ = phi_prev_;
    for (int a = 1; a <= n_; ++a) c_.parameters[size_t(adj_[size_t(a)])].value = x0_[size_t(a)];
    follow_parents(c_);
  } else {
    if (b >= 1 && !switched_ && switch_available_ && iteration_ > 1 && phi_b > phi_prev_) {
      // Worse than the start of the iteration, with the switch still to come: the search goes back
      // to the best point found, values and simulation together, rather than on from the poorer
      // one.
      take_values(best_values_);
      set_slot(1, best_sim_);
    } else {
      // A trial to keep; none when every trial failed, and then the starting point.
      for (int a = 1; a <= n_; ++a)
        c_.parameters[size_t(adj_[size_t(a)])].value = x0_[size_t(a)] + (b >= 1 ? trial_u_[size_t(b)][size_t(a)] : 0.0);
      follow_parents(c_);
      // iter_best_sim_ only ever takes a trial that improves, so a kept trial that is worse than
      // the start needs its own simulated values from the table.
      set_slot(1, b >= 1 && phi_b > phi_prev_ ? trial_sim_[size_t(b)] : iter_best_sim_);
    }
    // Worked out again after the values and slot 1 have been set, so that phi_ belongs to the
    // point the next iteration starts from.
    phi_ = evaluate(1);
    if (direction_ && b >= 1)
      c_.rlambda1 = trial_lambda_[size_t(b)];
    else if (!direction_)
      adjust_lambda(t.lambda_start, previous_lambda_, direction_, phi_, trial_phi_, t.trials, c_);
  }
  // The direction holds for one iteration's trials only; the next set has to find its own.
  direction_ = 0;
  if (!rec_) return;
  std::fputs("      Current parameter values                 Previous parameter values\n", rec_);
  for (int k = 1; k <= c_.npar; ++k) {
    const toolbox_parameter& prm = c_.parameters[size_t(k)];
    const double prev = prm.partrans == "log" ? std::pow(10.0, prm.previous_value) : prm.previous_value;
    std::fprintf(rec_, "      %s             %10lf                %s               %lf\n", prm.name.c_str(),
                 untransformed(prm), prm.name.c_str(), prev);
  }
  std::fputs("\n", rec_);
}

// 10. The next iteration, and the relative parameter change of this one.
void lm_search::measure_change() {
  ++iteration_;
  // For a log parameter the plain values are compared: from 1 to 1.3 stored is 10 to 19.95, a
  // change of 0.995, whereas the multi-level search sees 0.3. A change away from exactly 0 counts
  // as infinite, so it is not taken for a small one.
  largest_change_ = 0.0;
  for (int a = 1; a <= n_; ++a) {
    const toolbox_parameter& prm = c_.parameters[size_t(adj_[size_t(a)])];
    // The multi-level search measures the change on the stored values, logarithms included.
    const bool lg = prm.partrans == "log" && !(store_ && store_->mlsl);
    const double from = lg ? std::pow(10.0, x0_[size_t(a)]) : x0_[size_t(a)];
    const double to = lg ? std::pow(10.0, prm.value) : prm.value;
    last_change_ = from != 0.0 ? std::fabs((from - to) / from)
                               : (to == 0.0 ? 0.0 : std::numeric_limits<double>::infinity());
    if (last_change_ > largest_change_) largest_change_ = last_change_;
  }
  // Counts small changes in a row for check_termination; a single larger one starts it again.
  if (c_.relparstp > largest_change_)
    ++small_changes_;
  else
    small_changes_ = 0;
}

// 11. The restart file of the iteration.
void lm_search::write_restart() {
  restart_state s;
  s.jacobian = j_;
  s.jacobian_2 = best_j_;
  // measure_change has already moved on, so a restart begins with the next iteration and does not
  // repeat this one.
  s.iteration = iteration_;
  s.phi = phi_;
  s.previous_phi = phi_prev_;
  s.iteration_phi = history_;
  // The entry of the coming iteration is not known yet; it is kept as 0 and filled by
  // track_objective after the restart.
  s.iteration_phi.resize(std::max(history_.size(), size_t(iteration_) + 1), 0.0);
  s.best_parameters = best_values_;
  s.best_simulated = best_sim_;
  s.lowest_phi = best_phi_;
  s.lowest_reference = best_iteration_;
  s.three_point = switched_;
  s.largest_relative_change = largest_change_;
  s.small_change_count = small_changes_;
  s.last_relative_change = last_change_;
  s.start_values = x0_;
  s.model_calls = model_calls_;
  s.cyclic_position = cyclic_position_;
  write_restart_file(s, c_, names_);
}

// The iterations; 0, or the status of a step that failed.
int lm_search::iterate(ending& end) {
  if (restart_ && iteration_ == 0) load_restart();
  for (;;) {
    // Comes before track_objective, which copies the values as the base of the iteration.
    reset_bounds();
    track_objective();
    if (c_.noptmax != -1 && termination_reached()) {
      end = ending::after_test;
      return 0;
    }
    if (const int status = sensitivity_step()) return status;
    // With NOPTMAX at -1 one sensitivity matrix at the starting values is all that is made: no
    // tests, no trials, no restart file.
    if (c_.noptmax != -1) {
      trials_outcome t;
      if (const int status = lambda_trials(t)) return status;
      if (!t.unaccepted) end_trials(t);
    }
    measure_change();
    if (c_.rstfle == "restart" && c_.noptmax >= 1) write_restart();
    if (c_.noptmax == -1) {
      best_j_ = j_;
      return 0;
    }
    // iteration_ already names the next iteration: with NOPTMAX 5 it is 6 after the fifth, and the
    // search stops.
    if (iteration_ > c_.noptmax || all_at_limits_) {
      end = ending::after_limits;
      return 0;
    }
  }
}

// 12. The model run one last time with the best parameters, so that its files hold them; its
// status, since files of a failed run hold no estimate.
int lm_search::final_run(ending end) {
  if (end == ending::after_limits) {
    // The last iteration's result has not been through track_objective, which runs at the start of
    // an iteration, so it is compared with the best here.
    if (phi_ < best_phi_) {
      best_phi_ = phi_;
      best_values_ = stored_values();
      best_j_ = j_;
    }
    remove_toolbox_file(names_.rst);
    std::printf("\nRunning model one last time with best parameters...\n\n\n");
    if (!all_at_limits_ && rec_) {
      std::fputs("Optimization complete: Maximum number of optimization iterations completed.\n", rec_);
      std::fprintf(rec_, "Total Model Calls:\t%d\n", model_calls_);
      std::fputs("\n", rec_);
      final_lines(rec_);
      std::fputs("\n\n", rec_);
    }
    rewrite_par(files_.par, c_, best_values_);
    take_values(best_values_);
    if (const int status = run_toolbox_model(c_, value_field::stored, 0, names_, instructions_, argv_, model_calls_,
                                             true))
      return status;
    // Slot 0 received the final run, so phi_ and the residuals reported in the results are those
    // of the best parameters.
    phi_ = evaluate(0);
    if (all_at_limits_) {
      std::printf("Optimisation complete: all parameters at their limits.\n");
      std::printf("Total Model Calls:\t%d\n", model_calls_);
      if (rec_) {
        std::fputs("Optimisation complete: all parameters at their limits.\n", rec_);
        std::fprintf(rec_, "Total Model Calls:\t%d\n", model_calls_);
        std::fputs("\n", rec_);
        final_lines(rec_);
        std::fputs("\n\n", rec_);
      }
    }
  } else if (end == ending::after_test) {
    remove_toolbox_file(names_.rst);
    // The search may have ended away from its best point, so the best values are put back before
    // the run.
    take_values(best_values_);
    std::printf("\nRunning model one last time with best parameters...\n\n\n");
    if (rec_) {
      std::fputs("\n", rec_);
      final_lines(rec_);
      std::fputs("\n\n", rec_);
    }
    rewrite_par(files_.par, c_, best_values_);
    const int status =
        run_toolbox_model(c_, value_field::stored, 0, names_, instructions_, argv_, model_calls_, true);
    ++model_calls_;
    if (status) return status;
    phi_ = evaluate(0);
  }
  return 0;
}

// 13. Covariance, correlation and eigen analysis of the best sensitivities, and the results.
void lm_search::write_results() {
  matrix_cal cov(1, n_, 1, n_), c2, r(1, n_, 1, n_), e(1, n_, 1, n_);
  std::vector<double> eigen(size_t(n_) + 1, 0.0);
  int singular = 0;
  // Without iterations there are no sensitivities to analyse; the results are then written with
  // the flag at 0.
  if (c_.noptmax != 0) {
    write_sensitivities(c_, best_j_, best_j_, names_, iteration_, files_.sen.get(), 1);
    calc_covariance_matrix(best_j_, q_, phi_, cov, c_, singular);
    // jacobi is given a copy, so cov reaches the results whole whatever is done to its argument.
    // The correlations are taken from c2 before that call.
    c2 = cov;
    if (!singular) {
      scale_by_diagonal(c2, r, c_);
      int rotations = 0;
      jacobi(c2, n_, eigen, e, rotations);
      eigsrt(eigen, e, n_);
    }
  }
  write_optimisation_results(rec_, phi_, cov, r, e, eigen, c_, c_.noptmax == 0 ? 0 : singular, p_);
}

// A nonzero status leaves at once without results, and the destructor still reports the runs made.
// The order is fixed: the first run needs the prior rows and weights of prepare, and the results
// need the phi_ of the final run.
int lm_search::run() {
  prepare();
  if (!restart_)
    if (const int status = first_run()) return status;
  ending end = ending::results;
  if (c_.noptmax != 0)
    if (const int status = iterate(end)) return status;
  if (const int status = final_run(end)) return status;
  write_results();
  return 0;
}

}  // namespace

// The entry for a lone search and, through the two functions above, for the global modes. All
// state of the search lives in the object, so repeated calls share only what c, the files and the
// store carry over; NOPTMAX and lambda are the caller's to set.
int lm_optimise(int argc, char** argv, toolbox_control& c, const toolbox_output_names& names,
                toolbox_files& files, toolbox_file_handles& templates,
                toolbox_file_handles& instructions, local_search_store* store) {
  lm_search search(argc, argv, c, names, files, templates, instructions, store);
  return search.run();
}

}  // namespace pluvo::toolbox
