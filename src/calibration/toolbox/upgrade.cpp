// Damped, scaled normal equations and the bounded step of the Levenberg-Marquardt engines.
#include "calibration/toolbox/upgrade.hpp"

#include <cmath>

namespace pluvo::toolbox {

// Works out a parameter step from the Jacobian, the weights and the residuals, then applies it
// within the bounds. The calc functions solve for the step u and the optimal length functions
// rescale it, so u has to be solved, and may be scaled, before upgrade_parameters moves the
// values. That last stage freezes parameters held at a bound and solves again for the free ones.
// The stages share the control structure: stored values, bound flags, frozen marks and counts.
// Vectors count from 1 and leave element 0 unused.
std::vector<double> adjustable_values(const toolbox_control& c, const std::vector<int>& adj) {
  std::vector<double> x(adj.size(), 0.0);
  for (size_t k = 1; k < adj.size(); ++k) x[k] = c.parameters[size_t(adj[k])].value;
  return x;
}

// Without prior items the result is still one element long, so residuals can take it
// unconditionally.
std::vector<double> prior_values_at(const matrix_cal& p, const toolbox_control& c,
                                    const std::vector<double>& x) {
  std::vector<double> pi(size_t(c.nprior) + 1, 0.0);
  if (c.nprior > 0) dmvmult(p, c.nprior, int(x.size()) - 1, x, int(x.size()) - 1, pi);
  return pi;
}

void follow_parents(toolbox_control& c) {
  for (int k = 1; k <= c.npar; ++k) {
    toolbox_parameter& t = c.parameters[size_t(k)];
    if (t.parent_index < 1 || t.parent_index > c.npar) continue;
    const toolbox_parameter& parent = c.parameters[size_t(t.parent_index)];
    // A log parent is stored as its base-10 logarithm, so it is converted back before the ratio
    // applies: stored 2 with ratio 0.5 gives 50, not 1.
    t.value = t.tied_ratio * (parent.partrans == "log" ? std::pow(10.0, parent.value) : parent.value);
  }
}

namespace {

int rows_of(const toolbox_control& c) { return c.nobs + c.nprior; }

// Residuals: measured minus the base run for observations, provided minus P x for prior items.
std::vector<double> residuals(const toolbox_control& c, const std::vector<double>& pi) {
  // Observations fill rows 1 to nobs and prior items follow: with 3 observations, prior item 1 is
  // row 4. The Jacobian rows and q must use this same order.
  std::vector<double> r(size_t(rows_of(c)) + 1, 0.0);
  for (int i = 1; i <= c.nobs; ++i)
    r[size_t(i)] = c.observations[size_t(i)].measured - c.observations[size_t(i)].simulated[0];
  for (int j = 1; j <= c.nprior; ++j)
    r[size_t(c.nobs + j)] = c.prior[size_t(j)].provided - pi[size_t(j)];
  return r;
}

double row_weight(const toolbox_control& c, int i) {
  return i <= c.nobs ? c.observations[size_t(i)].weight : c.prior[size_t(i - c.nobs)].weight;
}

// u = S z with (S A S + mu D) z = S B r, A = Jt Q J, B = Jt Q, mu = lambda x the smallest
// positive diagonal of A. A column with a zero diagonal gets no step.
void solve_damped(const matrix_cal& j, int m, int k, const matrix_cal& q,
                  const std::vector<double>& r, double lambda, std::vector<double>& u) {
  u.assign(size_t(k) + 1, 0.0);
  // With no columns to solve for, u is left as the single unused element.
  if (k < 1) return;
  matrix_cal jt(1, k, 1, m), b(1, k, 1, m), a(1, k, 1, k);
  dmtranspose(j, m, k, jt);
  dmmult(jt, k, m, q, m, m, b);
  dmmult(b, k, m, j, m, k, a);
  std::vector<double> s(size_t(k) + 1, 0.0), d(size_t(k) + 1, 0.0);
  double dmax = 0.0;
  for (int i = 1; i <= k; ++i) {
    if (a[i][i] > 0.0) {
      s[size_t(i)] = 1.0 / std::sqrt(a[i][i]);
      d[size_t(i)] = 1.0 / a[i][i];
      dmax = std::fmax(dmax, d[size_t(i)]);
    }
  }
  // dmax is the largest reciprocal, so lambda / dmax is lambda times the smallest positive
  // diagonal. For diagonals 4 and 100 with lambda 2, dmax is 0.25 and mu is 8; the scaled
  // diagonals of 1 then grow by 8 x 0.25 = 2 and 8 x 0.01 = 0.08. The least sensitive parameter is
  // damped most.
  const double mu = dmax > 0.0 ? lambda / dmax : 0.0;
  matrix_cal mm(1, k, 1, k);
  for (int i = 1; i <= k; ++i)
    for (int l = 1; l <= k; ++l) mm[i][l] = s[size_t(i)] * a[i][l] * s[size_t(l)];
  for (int i = 1; i <= k; ++i) {
    mm[i][i] += mu * d[size_t(i)];
    // A zero scale has already cleared this row, this column and the right-hand side, so the 1
    // gives the factorisation a positive pivot and z comes out 0.
    if (s[size_t(i)] == 0.0) mm[i][i] = 1.0;  // keeps the system definite; its step is 0
  }
  std::vector<double> br(size_t(k) + 1, 0.0), g(size_t(k) + 1, 0.0), z(size_t(k) + 1, 0.0),
      p(size_t(k) + 1, 0.0);
  dmvmult(b, k, m, r, m, br);
  for (int i = 1; i <= k; ++i) g[size_t(i)] = s[size_t(i)] * br[size_t(i)];
  // The factorisation has to come first, because cholsl solves from the mm and p it leaves behind.
  choldc(mm, k, p);
  cholsl(mm, k, p, g, z);
  for (int i = 1; i <= k; ++i) u[size_t(i)] = s[size_t(i)] * z[size_t(i)];
}

// u scaled by the factor that minimises the weighted residual along it.
void optimal_length(const matrix_cal& j, int k, const toolbox_control& c,
                    const std::vector<double>& r, std::vector<double>& u) {
  const int m = rows_of(c);
  std::vector<double> v(size_t(m) + 1, 0.0);
  // v is the change of the simulated rows that the linear model predicts for the step u.
  dmvmult(j, m, k, u, k, v);
  double num = 0.0, den = 0.0;
  for (int i = 1; i <= m; ++i) {
    const double w = row_weight(c, i);
    num += w * w * r[size_t(i)] * v[size_t(i)];
    den += (w * v[size_t(i)]) * (w * v[size_t(i)]);
  }
  if (den == 0.0) return;  // no change of the residuals along u: keep it as solved
  // Setting the derivative of the sum of (w (r - beta v)) squared to zero gives this ratio. A
  // single row with weight 1, r = 6 and v = 4 gives beta 1.5, which stretches the step until it
  // covers the whole residual.
  const double beta = num / den;
  for (int i = 1; i <= k; ++i) u[size_t(i)] *= beta;
}

// The columns of the adjustable parameters that are still free.
matrix_cal reduced_columns(const matrix_cal& j, const toolbox_control& c,
                           const std::vector<int>& adj, bool skip_frozen, int& k) {
  const int m = rows_of(c);
  k = 0;
  // The first pass only counts, to size the matrix. The second must apply the same test and keep
  // the order of adj, since callers map the solution back by counting through adj with that test.
  for (size_t a = 1; a < adj.size(); ++a) {
    const toolbox_parameter& p = c.parameters[size_t(adj[a])];
    if (!p.no_effect && !(skip_frozen && p.frozen)) ++k;
  }
  matrix_cal jr(1, m, 1, k > 0 ? k : 0);
  int col = 0;
  for (size_t a = 1; a < adj.size(); ++a) {
    const toolbox_parameter& p = c.parameters[size_t(adj[a])];
    if (p.no_effect || (skip_frozen && p.frozen)) continue;
    ++col;
    for (int i = 1; i <= m; ++i) jr[i][col] = j[i][int(a)];
  }
  return jr;
}

std::vector<double> gradient(const matrix_cal& j, const matrix_cal& q, const toolbox_control& c,
                             int n, const std::vector<double>& r) {
  const int m = rows_of(c);
  std::vector<double> g(size_t(n) + 1, 0.0);
  for (int k = 1; k <= n; ++k) {
    double sum = 0.0;
    for (int i = 1; i <= m; ++i) sum += j[i][k] * q[i][i] * r[size_t(i)];
    // With residuals as measured minus simulated, a positive value means that raising the
    // parameter lowers the objective. Only the diagonal of q enters.
    g[size_t(k)] = 2.0 * sum;
  }
  return g;
}

void freeze(toolbox_parameter& p, toolbox_control& c, std::FILE* record, bool gradient_out) {
  // A repeated call must not raise frozen_count again: the count sets the column number in
  // optimal_upgrade_length and ends the re-solve loop.
  if (p.frozen) return;
  p.frozen = 1;
  ++c.frozen_count;
  const char* format = gradient_out
                           ? "      parameter \"%s\" frozen: gradient and update vectors out of bounds\n"
                           : "      parameter \"%s\" frozen: update vectors out of bounds\n";
  std::printf(format, p.name.c_str());
  if (record) std::fprintf(record, format, p.name.c_str());
}

// Adds the step and pulls a parameter that leaves a bound it was not on back onto it.
void step_within_bounds(toolbox_parameter& p, double& uk) {
  p.value += uk;
  // A bound flag is dropped once the value is strictly inside that bound. A parameter that started
  // on a bound and moves outward keeps its flag and stays outside, for the caller to judge.
  if (p.upper > p.value && p.at_upper) p.at_upper = 0;
  if (p.value > p.lower && p.at_lower) p.at_lower = 0;
  if (p.value > p.upper && !p.at_upper) {
    // uk is cut to the step really taken, which later code subtracts to get back to the start.
    // From 8 with upper bound 10 and a step of 5, the value reaches 13, uk becomes 2 and the value
    // 10.
    uk -= p.value - p.upper;
    p.value = p.upper;
    p.at_upper = 1;
  }
  if (p.lower > p.value && !p.at_lower) {
    uk += p.lower - p.value;
    p.value = p.lower;
    p.at_lower = 1;
  }
}

}  // namespace

int calc_upgrade_vector(const matrix_cal& j, const matrix_cal& p, const matrix_cal& q,
                        const toolbox_control& c, std::vector<double>& u) {
  std::vector<int> adj(1, 0);
  list_adjustable_parameters(c, adj);
  const std::vector<double> x = adjustable_values(c, adj);
  const std::vector<double> r = residuals(c, prior_values_at(p, c, x));
  solve_damped(j, rows_of(c), int(adj.size()) - 1, q, r, c.rlambda1, u);
  return 0;
}

// The prior values are passed in because the reduced system lacks the full parameter vector, and
// the stored values may already have moved. m must equal nobs plus nprior, the length of the
// residuals.
int calc_upgrade_vector_reduced(const matrix_cal& jr, const std::vector<double>& prior_values,
                                int m, int k, const matrix_cal& q, const toolbox_control& c,
                                std::vector<double>& u) {
  solve_damped(jr, m, k, q, residuals(c, prior_values), c.rlambda1, u);
  return 0;
}

// The weight matrix goes unused here, since the length is worked out from the row weights in the
// control structure.
int optimal_upgrade_length_all(const matrix_cal& j, const matrix_cal& p, const matrix_cal&,
                               const toolbox_control& c, std::vector<double>& u) {
  std::vector<int> adj(1, 0);
  list_adjustable_parameters(c, adj);
  const std::vector<double> x = adjustable_values(c, adj);
  optimal_length(j, int(adj.size()) - 1, c, residuals(c, prior_values_at(p, c, x)), u);
  return 0;
}

int optimal_upgrade_length(const matrix_cal& jr, const std::vector<double>& prior_values,
                           const matrix_cal&, const toolbox_control& c, std::vector<double>& u) {
  int n = 0;
  for (int k = 1; k <= c.npar; ++k) n += is_adjustable(c.parameters[size_t(k)]);
  // The column count is derived, not passed, so jr must leave out both the no-effect and the
  // frozen parameters.
  optimal_length(jr, n - c.no_effect_count - c.frozen_count, c, residuals(c, prior_values), u);
  return 0;
}

int optimal_upgrade_length_2(const matrix_cal& jr, const std::vector<double>& prior_values,
                             const matrix_cal&, const toolbox_control& c,
                             std::vector<double>& u) {
  int n = 0;
  for (int k = 1; k <= c.npar; ++k) n += is_adjustable(c.parameters[size_t(k)]);
  // Frozen parameters are not subtracted, so this fits a jr that leaves out only those without
  // effect.
  optimal_length(jr, n - c.no_effect_count, c, residuals(c, prior_values), u);
  return 0;
}

namespace {

// The objective's gradient, worked out the first time a bound asks for it.
struct lazy_gradient {
  // These are references, so the matrices and residuals must outlive this object. Because r is
  // fixed before the step, a gradient worked out late still belongs to the starting point.
  const matrix_cal& j;
  const matrix_cal& q;
  const toolbox_control& c;
  int n;
  const std::vector<double>& r;
  std::vector<double> g{};

  // The argument is a position in adj, not a parameter number.
  double operator()(int a) {
    if (g.empty()) g = gradient(j, q, c, n, r);
    return g[size_t(a)];
  }
};

// The upgrade of the parameters that have an effect, solved without the others (which stay).
void upgrade_without_no_effect(const matrix_cal& j, const matrix_cal& q, toolbox_control& c,
                               const std::vector<int>& adj, const std::vector<double>& pi,
                               std::vector<double>& u) {
  const int n = int(adj.size()) - 1;
  int k = 0;
  const matrix_cal jr = reduced_columns(j, c, adj, false, k);
  std::vector<double> ur;
  calc_upgrade_vector_reduced(jr, pi, rows_of(c), k, q, c, ur);
  optimal_upgrade_length_2(jr, pi, q, c, ur);
  int next = 0;
  // The solution has no entry for a no-effect parameter, so next advances only on the others. If
  // the second of three has no effect, u becomes ur[1], 0, ur[2].
  for (int a = 1; a <= n; ++a)
    u[size_t(a)] = c.parameters[size_t(adj[size_t(a)])].no_effect ? 0.0 : ur[size_t(++next)];
}

// A parameter the step takes past a bound it stood on, and that the gradient keeps pushing out,
// stays on the bound, frozen.
void freeze_past_bounds(toolbox_control& c, std::vector<double>& u, const std::vector<int>& adj,
                        lazy_gradient& grad, std::FILE* record) {
  const int n = int(adj.size()) - 1;
  for (int a = 1; a <= n; ++a) {
    toolbox_parameter& prm = c.parameters[size_t(adj[size_t(a)])];
    if (prm.frozen) continue;
    double& uk = u[size_t(a)];
    step_within_bounds(prm, uk);
    // The value can still be outside only if the parameter began on the bound. value - uk is that
    // start: with bound and start at 10, a step of 2 and gradient 3, 13 exceeds 10 and it freezes.
    // With gradient -1 it stays at 12 for the next stage.
    if (prm.value > prm.upper && prm.at_upper && prm.value - uk + grad(a) > prm.upper) {
      prm.value = prm.upper;
      freeze(prm, c, record, true);
    }
    if (prm.lower > prm.value && prm.at_lower && prm.lower > prm.value - uk + grad(a)) {
      prm.value = prm.lower;
      freeze(prm, c, record, true);
    }
  }
}

// With none frozen: a parameter pushed outward from a bound although the gradient points inward.
void freeze_pushed_outward(toolbox_control& c, const std::vector<int>& adj, std::FILE* record) {
  // Checked once before the loop, so this stage can still freeze several parameters in one pass.
  if (c.frozen_count != 0) return;
  const int n = int(adj.size()) - 1;
  for (int a = 1; a <= n; ++a) {
    toolbox_parameter& prm = c.parameters[size_t(adj[size_t(a)])];
    // An excess of up to 1e-8 counts as rounding and is left to clamp_to_bounds.
    if (prm.value - prm.upper > 1e-8 && prm.at_upper) {
      prm.value = prm.upper;
      freeze(prm, c, record, false);
    }
    if (prm.lower - prm.value > 1e-8 && prm.at_lower) {
      prm.value = prm.lower;
      freeze(prm, c, record, false);
    }
  }
}

// Re-solves without the frozen parameters until no more freeze.
void resolve_without_frozen(const matrix_cal& j, const matrix_cal& q, toolbox_control& c,
                            std::vector<double>& u, const std::vector<int>& adj,
                            const std::vector<double>& pi, lazy_gradient& grad, std::FILE* record) {
  const int n = int(adj.size()) - 1;
  // Runs only while something is frozen and at least one parameter remains free to solve for.
  while (c.frozen_count >= 1 && c.frozen_count + c.no_effect_count < n) {
    for (int a = 1; a <= n; ++a) {
      toolbox_parameter& prm = c.parameters[size_t(adj[size_t(a)])];
      if (prm.frozen || prm.no_effect) continue;
      // Takes back the previous step so that the new one starts from the original point. This
      // relies on u holding the step as cut at the bounds.
      prm.value -= u[size_t(a)];
      // The last step may have changed the flags, so they are set afresh from the restored value.
      // The tolerance absorbs rounding from adding and subtracting the step.
      prm.at_upper = prm.value >= prm.upper || std::fabs(prm.value - prm.upper) < 1e-8;
      prm.at_lower = prm.lower >= prm.value || std::fabs(prm.value - prm.lower) < 1e-8;
    }
    int k = 0;
    const matrix_cal jr = reduced_columns(j, c, adj, true, k);
    std::vector<double> ur;
    calc_upgrade_vector_reduced(jr, pi, rows_of(c), k, q, c, ur);
    optimal_upgrade_length(jr, pi, q, c, ur);
    int next = 0, newly_frozen = 0;
    for (int a = 1; a <= n; ++a) {
      toolbox_parameter& prm = c.parameters[size_t(adj[size_t(a)])];
      double& uk = u[size_t(a)];
      if (prm.frozen || prm.no_effect) {
        uk = 0.0;
        continue;
      }
      uk = ur[size_t(++next)];
      step_within_bounds(prm, uk);
      if (prm.value > prm.upper && prm.at_upper) {
        // Must be evaluated before uk and the value are reset. In this loop the parameter freezes
        // whatever the gradient says; out only chooses the message.
        const bool out = prm.value - uk + grad(a) > prm.upper;
        uk = 0.0;
        prm.value = prm.upper;
        // Counted before freeze sets the mark, otherwise the sum would stay 0 and the loop would
        // stop early.
        newly_frozen += !prm.frozen;
        freeze(prm, c, record, out);
      } else if (prm.lower > prm.value && prm.at_lower) {
        const bool out = prm.lower > prm.value - uk + grad(a);
        uk = 0.0;
        prm.value = prm.lower;
        newly_frozen += !prm.frozen;
        freeze(prm, c, record, out);
      }
    }
    // The step just applied stands when nothing new froze. Otherwise each further pass has fewer
    // free parameters, so the loop ends.
    if (newly_frozen == 0) break;
  }
}

// A free parameter past a bound it stood on is put back on it, without a step.
void clamp_to_bounds(toolbox_control& c, std::vector<double>& u, const std::vector<int>& adj) {
  const int n = int(adj.size()) - 1;
  for (int a = 1; a <= n; ++a) {
    toolbox_parameter& prm = c.parameters[size_t(adj[size_t(a)])];
    if (prm.frozen) continue;
    if (prm.at_lower && prm.lower > prm.value) {
      prm.value = prm.lower;
      // The parameter started on this bound, so returning to it means no step was taken.
      u[size_t(a)] = 0.0;
    }
    if (prm.at_upper && prm.value > prm.upper) {
      prm.value = prm.upper;
      u[size_t(a)] = 0.0;
    }
  }
}

}  // namespace

int upgrade_parameters(const matrix_cal& j, const matrix_cal& p, const matrix_cal& q,
                       toolbox_control& c, std::vector<double>& u, const std::vector<int>& adj,
                       std::FILE* record) {
  const int n = int(adj.size()) - 1;
  // Keeps the step the caller solved, which is used as it stands unless some parameter has no
  // effect.
  u.resize(size_t(n) + 1, 0.0);
  // The prior values and residuals must be taken before any value moves, because they are reused
  // by each re-solve and by the gradient.
  const std::vector<double> x = adjustable_values(c, adj);
  const std::vector<double> pi = prior_values_at(p, c, x);
  const std::vector<double> r = residuals(c, pi);
  if (c.no_effect_count >= 1) upgrade_without_no_effect(j, q, c, adj, pi, u);
  lazy_gradient grad{j, q, c, n, r};
  freeze_past_bounds(c, u, adj, grad, record);
  freeze_pushed_outward(c, adj, record);
  resolve_without_frozen(j, q, c, u, adj, pi, grad, record);
  clamp_to_bounds(c, u, adj);
  // Comes last so that tied parameters follow the final values of their parents, after freezing
  // and clamping.
  follow_parents(c);
  return 0;
}

}  // namespace pluvo::toolbox
