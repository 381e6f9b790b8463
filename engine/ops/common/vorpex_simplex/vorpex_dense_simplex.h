// A small dense two-phase primal tableau simplex for
//   minimize c'x  subject to  A x (<=, >=, =) b,  x >= 0,
// with Bland's rule (no cycling), an iteration limit, and real duals.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace VORPEX {

class VorpexDenseSimplex {
public:
  enum RowSense { LE = 0, GE = 1, EQ = 2 };
  enum Outcome { Optimal, Infeasible, Unbounded, IterationLimit, Stopped };

  // A is dense, one vector of n coefficients per row.
  Outcome solve(const std::vector<std::vector<double>>& A, const std::vector<int>& sense, const std::vector<double>& b,
                const std::vector<double>& c, std::size_t iterationLimit);

  // Asked before the first pivot and then every `every` pivots; true ends the
  // run with the outcome Stopped.
  void setStopCheck(std::function<bool()> check, std::size_t every) {
    m_stopCheck = std::move(check);
    m_stopEvery = every == 0 ? 1 : every;
  }

  const std::vector<double>& x() const { return m_x; }
  // Duals: the change of the optimal objective per unit increase of each
  // row's right-hand side.
  const std::vector<double>& duals() const { return m_duals; }
  // Reduced costs of the n columns.
  const std::vector<double>& reducedCosts() const { return m_reducedCosts; }
  double objective() const { return m_objective; }
  std::size_t iterations() const { return m_iterations; }

private:
  bool pivotLoop(std::vector<double>& cost, bool phaseOne, std::size_t iterationLimit, Outcome& outcome);
  void pivot(std::size_t row, std::size_t col);

  std::size_t m_m = 0, m_cols = 0;
  std::vector<std::vector<double>> m_T;  // m rows of m_cols + 1 (last: rhs)
  std::vector<std::size_t> m_basis;
  std::vector<bool> m_artificial;
  std::vector<double> m_x, m_duals, m_reducedCosts;
  double m_objective = 0.0;
  std::size_t m_iterations = 0;
  std::function<bool()> m_stopCheck;
  std::size_t m_stopEvery = 1;
};

}  // namespace VORPEX
