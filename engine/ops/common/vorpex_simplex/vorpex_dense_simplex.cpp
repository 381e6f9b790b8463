/*
 * Solves a small linear program on a dense tableau in two passes. solve turns each row to a
 * nonnegative right-hand side and gives it a unit column as starting basis, drives the artificials
 * to zero with pivotLoop, then runs the same loop on the real costs. No objective row is stored:
 * reduced costs are worked out from the basis when needed. Solution, duals and reduced costs are
 * written just before Optimal is returned, so after other outcomes the getters still hold what an
 * earlier run left.
 */
#include "vorpex_simplex/vorpex_dense_simplex.h"

#include <algorithm>
#include <cmath>

namespace VORPEX {

namespace {
constexpr double kPivotEps = 1e-9;
constexpr double kCostEps = 1e-9;
}  // namespace

void VorpexDenseSimplex::pivot(std::size_t r, std::size_t c) {
  std::vector<double>& pr = m_T[r];
  const double p = pr[c];
  for (double& v : pr) v /= p;
  pr[c] = 1.0;
  for (std::size_t i = 0; i < m_m; ++i) {
    if (i == r) continue;
    const double f = m_T[i][c];
    if (f == 0.0) continue;
    std::vector<double>& ri = m_T[i];
    for (std::size_t j = 0; j <= m_cols; ++j) {
      if (pr[j] == 0.0) continue;
      ri[j] -= f * pr[j];
      // Clears rounding residue, so that the tests for 0.0 above can skip these entries in later
      // pivots.
      if (std::fabs(ri[j]) < 1e-12) ri[j] = 0.0;
    }
    ri[c] = 0.0;
  }
  m_basis[r] = c;
  ++m_iterations;
}

// Reduced cost of column j under the current basis: cost_j - c_B' B^-1 A_j.
static double reducedCost(const std::vector<std::vector<double>>& T, const std::vector<std::size_t>& basis,
                          const std::vector<double>& cost, std::size_t j) {
  double d = cost[j];
  for (std::size_t i = 0; i < T.size(); ++i) d -= cost[basis[i]] * T[i][j];
  return d;
}

// Returns true when no column improves; otherwise outcome says why it ended. The limit covers the
// pivots of both phases, as solve resets m_iterations just once.
bool VorpexDenseSimplex::pivotLoop(std::vector<double>& cost, bool phaseOne, std::size_t limit, Outcome& outcome) {
  for (;;) {
    // Bland's rule: the lowest-index improving column enters.
    std::size_t enter = m_cols;
    for (std::size_t j = 0; j < m_cols; ++j) {
      // Phase two must not let an artificial back in, yet its column stays in the tableau because
      // the duals are read from it.
      if (!phaseOne && m_artificial[j]) continue;
      if (reducedCost(m_T, m_basis, cost, j) < -kCostEps) {
        enter = j;
        break;
      }
    }
    if (enter == m_cols) return true;
    std::size_t leave = m_m;
    double best = 0.0;
    for (std::size_t i = 0; i < m_m; ++i) {
      const double a = m_T[i][enter];
      if (a <= kPivotEps) continue;
      const double ratio = m_T[i][m_cols] / a;
      // Near-equal ratios go to the row whose basic column has the lower index; Bland's rule needs
      // this tie-break as well as the entering choice to rule out cycling.
      if (leave == m_m || ratio < best - 1e-12 || (std::fabs(ratio - best) <= 1e-12 && m_basis[i] < m_basis[leave])) {
        leave = i;
        best = ratio;
      }
    }
    if (leave == m_m) {
      outcome = Unbounded;
      return false;
    }
    if (m_iterations >= limit) {
      outcome = IterationLimit;
      return false;
    }
    if (m_stopCheck && (m_iterations + 1) % m_stopEvery == 0 && m_stopCheck()) {
      outcome = Stopped;
      return false;
    }
    pivot(leave, enter);
  }
}

VorpexDenseSimplex::Outcome VorpexDenseSimplex::solve(const std::vector<std::vector<double>>& A,
                                                      const std::vector<int>& sense, const std::vector<double>& b,
                                                      const std::vector<double>& c, std::size_t limit) {
  const std::size_t m = A.size(), n = c.size();
  m_m = m;
  m_iterations = 0;
  if (m_stopCheck && m_stopCheck()) return Stopped;
  // Column layout: n structural, then per row a slack/surplus (LE, GE) and an
  // artificial (GE, EQ).
  std::vector<double> f(m, 1.0);
  std::vector<int> nsense(sense);
  std::size_t extra = 0;
  for (std::size_t i = 0; i < m; ++i) {
    // Negating such a row flips its sense: -x <= -3 becomes x >= 3 with f = -1, so the starting
    // basis has no negative value.
    if (b[i] < 0) {
      f[i] = -1.0;
      if (nsense[i] == LE)
        nsense[i] = GE;
      else if (nsense[i] == GE)
        nsense[i] = LE;
    }
    extra += (nsense[i] == EQ) ? 1 : (nsense[i] == GE ? 2 : 1);
  }
  m_cols = n + extra;
  m_T.assign(m, std::vector<double>(m_cols + 1, 0.0));
  m_basis.assign(m, 0);
  m_artificial.assign(m_cols, false);
  std::vector<std::size_t> unitCol(m);
  std::size_t next = n;
  for (std::size_t i = 0; i < m; ++i) {
    for (std::size_t j = 0; j < n; ++j) m_T[i][j] = f[i] * A[i][j];
    m_T[i][m_cols] = f[i] * b[i];
    if (nsense[i] == LE) {
      m_T[i][next] = 1.0;
      unitCol[i] = next++;
    } else {
      if (nsense[i] == GE) m_T[i][next++] = -1.0;
      m_T[i][next] = 1.0;
      m_artificial[next] = true;
      unitCol[i] = next++;
    }
    m_basis[i] = unitCol[i];
  }

  Outcome outcome = Optimal;
  // Phase one: minimize the sum of the artificials.
  std::vector<double> cost1(m_cols, 0.0);
  bool anyArtificial = false;
  for (std::size_t j = 0; j < m_cols; ++j)
    if (m_artificial[j]) cost1[j] = 1.0, anyArtificial = true;
  if (anyArtificial) {
    if (!pivotLoop(cost1, true, limit, outcome)) return outcome == Unbounded ? Infeasible : outcome;
    double infeas = 0.0, scale = 1.0;
    for (std::size_t i = 0; i < m; ++i) {
      if (m_artificial[m_basis[i]]) infeas += m_T[i][m_cols];
      scale = std::max(scale, std::fabs(b[i]));
    }
    // The allowance grows with the largest |b|: at 1000, a remaining sum of up to 1e-6 still
    // counts as feasible.
    if (infeas > 1e-9 * scale) return Infeasible;
    // Drive remaining artificials out of the basis where a real column can
    // take their place; rows without such a column are redundant.
    for (std::size_t i = 0; i < m; ++i) {
      if (!m_artificial[m_basis[i]]) continue;
      for (std::size_t j = 0; j < m_cols; ++j) {
        if (!m_artificial[j] && std::fabs(m_T[i][j]) > kPivotEps) {
          // A pivot of either sign will do, because the row's right-hand side is zero within the
          // tolerance.
          pivot(i, j);
          break;
        }
      }
    }
  }
  // Phase two.
  std::vector<double> cost2(m_cols, 0.0);
  for (std::size_t j = 0; j < n; ++j) cost2[j] = c[j];
  if (!pivotLoop(cost2, false, limit, outcome)) return outcome;

  m_x.assign(n, 0.0);
  for (std::size_t i = 0; i < m; ++i)
    if (m_basis[i] < n) m_x[m_basis[i]] = m_T[i][m_cols];
  m_objective = 0.0;
  for (std::size_t j = 0; j < n; ++j) m_objective += c[j] * m_x[j];
  m_duals.assign(m, 0.0);
  // The unit column began as +1 in row i at zero cost, so its reduced cost is minus the dual of
  // the scaled row, and f undoes the scaling. For minimize x with -x <= -3 the reduced cost is -1
  // and f is -1, giving a dual of -1: raising -3 to -2 lowers the optimum from 3 to 2.
  for (std::size_t i = 0; i < m; ++i) m_duals[i] = -f[i] * reducedCost(m_T, m_basis, cost2, unitCol[i]);
  m_reducedCosts.assign(n, 0.0);
  for (std::size_t j = 0; j < n; ++j) m_reducedCosts[j] = reducedCost(m_T, m_basis, cost2, j);
  return Optimal;
}

}  // namespace VORPEX
