// Water retention and conductivity of soil columns.
#include "soil/hydraulic_functions.hpp"

#include <algorithm>
#include <cmath>

#include "record/model_state.hpp"

namespace pluvo {

namespace {

// Converts between pressure head and water content at single nodes, and fills relative
// conductivity (KHEAD) and water capacity (WATCAP) down a cell's column, for two families of
// retention curve. Unsaturated heads are negative. Both column functions take PHEAD as given; the
// Brooks and Corey one also reads THETA near saturation, so contents must already match the heads
// there. Below saturation, retention_head and retention_content invert each other.
constexpr double least_conductivity_ratio = 1e-6;
// A node at (or, by round-off, below) its residual content takes the head of this saturation: a
// very dry head that holds its water, where no head at all would leave it as wet as it was.
constexpr double residual_saturation_floor = 1e-6;

// Nodes 1..numcells of the cell's column; 0 when the column is not set up.
int column_nodes(const model_state& m, int cell) {
  if (size_t(cell) >= m.numcells.size()) return 0;
  // Capped by KHEAD's width; the loops index the other node matrices with the same count.
  return std::min(int(m.numcells[size_t(cell)]), m.KHEAD.cols());
}

// Node 0 mirrors node 1, so this runs after the loop has refreshed node 1.
void copy_node_one(model_state& m, int cell) {
  if (m.KHEAD.cols() < 1 || m.WATCAP.cols() < 1) return;
  m.KHEAD[cell][0] = m.KHEAD[cell][1];
  m.WATCAP[cell][0] = m.WATCAP[cell][1];
}

// The saturation where the Brooks and Corey curve meets the parabola.
double transition_saturation(double theta_c, double theta_r, double theta_s) {
  return (theta_c - theta_r) / (theta_s - theta_r);
}

}  // namespace

// A power law through the point (1e-6, 1e-6), worked in logarithms and capped at x: x = 0.01 gives
// 1e-4 for b = 0.5, and stays 0.01 for b = 2.
double bounded_power(double x, double b) {
  return std::min(x, std::exp((1.0 - b) * std::log(least_conductivity_ratio) + b * std::log(x)));
}

void brooks_corey_layer_functions(model_state& m, int c) {
  const int nodes = column_nodes(m, c);
  for (int j = 1; j <= nodes; j++) {
    const double h = m.PHEAD[c][j], hb = m.BP[c][j], lam = m.LAM[c][j];
    const double ts = m.THETAS[c][j], tr = m.THETAR[c][j];
    if (h > 0.0) {
      m.KHEAD[c][j] = 1.0;
      m.WATCAP[c][j] = 0.0;
    } else if (h <= m.BChc[c][j]) {
      // h and hb are both negative, so the ratio is positive: hb = -20, h = -80, lam = 0.5 gives
      // 4^-3.5 = 1/128.
      m.KHEAD[c][j] = std::pow(h / hb, -3.0 * lam - 2.0);
      m.WATCAP[c][j] = -(ts - tr) * (lam / hb) * std::pow(h / hb, -lam - 1.0);
    } else {
      const double se = (m.THETA[c][j] - tr) / (ts - tr);
      const double sc = transition_saturation(m.thehac[c][j], tr, ts);
      const double scale = hb * std::pow(sc, -1.0 / lam);
      m.KHEAD[c][j] = std::pow(se, 3.0 + 2.0 / lam);
      // Slope of the parabola in retention_content; it falls to 0 at h = 0, meeting the saturated
      // branch.
      m.WATCAP[c][j] = -2.0 * h * (ts - tr) * (1.0 - sc) / (scale * scale);
    }
  }
  copy_node_one(m, c);
}

// THETA is set only at saturated nodes; elsewhere it keeps its old value, and retention_content
// supplies the content for a head.
void soil_retention_curve(model_state& m, int c) {
  const int nodes = column_nodes(m, c);
  for (int j = 1; j <= nodes; j++) {
    const double h = m.PHEAD[c][j];
    if (h >= 0.0) {
      m.KHEAD[c][j] = 1.0;
      m.WATCAP[c][j] = 0.0;
      m.THETA[c][j] = m.THETAS[c][j];
      continue;
    }
    const double a = m.ALPHA[c][j], beta = m.BETA[c][j], x = std::fabs(h) / a;
    const double denominator = std::pow(x, beta) + 1.0;
    m.KHEAD[c][j] = m.AHAV[c][j] / (m.AHAV[c][j] + std::pow(std::fabs(h), m.BHAV[c][j]));
    // The derivative of retention_content's alpha-beta curve with respect to head, so a change to
    // either formula must be made in both.
    m.WATCAP[c][j] = (m.THETAS[c][j] - m.THETAR[c][j]) * (beta / a) * std::pow(x, beta - 1.0) /
                     (denominator * denominator);
  }
  copy_node_one(m, c);
}

void retention_head(node_matrix<double>& head, const node_matrix<double>& theta,
                    const node_matrix<double>& theta_s, const node_matrix<double>& theta_r,
                    const node_matrix<double>& theta_c, const node_matrix<double>& alpha,
                    const node_matrix<double>& beta, const node_matrix<double>& lambda,
                    const node_matrix<double>& bubbling, int c, int j, int option) {
  const double ts = theta_s[c][j], tr = theta_r[c][j], t = theta[c][j];
  // The floor also keeps the divisions and powers below finite at zero saturation.
  const double se = std::max((t - tr) / (ts - tr), residual_saturation_floor);
  if (option != brooks_corey_option) {
    head[c][j] = -alpha[c][j] * std::pow(1.0 / se - 1.0, 1.0 / beta[c][j]);
    return;
  }
  const double hb = bubbling[c][j], lam = lambda[c][j];
  if (t > theta_c[c][j]) {
    const double sc = transition_saturation(theta_c[c][j], tr, ts);
    // With hb = -20, lam = 0.5 and sc = 0.8 the scale is -31.25, so se = 0.95 gives half of it,
    // -15.625.
    head[c][j] = hb * std::pow(sc, -1.0 / lam) * std::sqrt((1.0 - se) / (1.0 - sc));
  } else {
    head[c][j] = hb / std::pow(se, 1.0 / lam);
  }
}

int retention_content(const node_matrix<double>& head, node_matrix<double>& theta,
                      const node_matrix<double>& theta_s, const node_matrix<double>& theta_r,
                      const node_matrix<double>& theta_c, const node_matrix<double>& alpha,
                      const node_matrix<double>& beta, const node_matrix<double>& lambda,
                      const node_matrix<double>& bubbling, const node_matrix<double>& transition,
                      int c, int j, int option) {
  const double h = head[c][j], ts = theta_s[c][j], tr = theta_r[c][j];
  if (h >= 0.0) {
    theta[c][j] = ts;
  } else if (option != brooks_corey_option) {
    theta[c][j] = tr + (ts - tr) / (1.0 + std::pow(std::fabs(h) / alpha[c][j], beta[c][j]));
  } else {
    const double hb = bubbling[c][j], lam = lambda[c][j];
    // The transition head has to correspond to theta_c, or the two branches do not join.
    if (h <= transition[c][j]) {
      theta[c][j] = tr + (ts - tr) * std::pow(hb / h, lam);
    } else {
      const double sc = transition_saturation(theta_c[c][j], tr, ts);
      // At x = 1 the parabola gives saturation sc, the same as the power curve at that head.
      const double x = h / (hb * std::pow(sc, -1.0 / lam));
      theta[c][j] = tr + (ts - tr) * (1.0 - (1.0 - sc) * x * x);
    }
  }
  return 0;
}

}  // namespace pluvo
