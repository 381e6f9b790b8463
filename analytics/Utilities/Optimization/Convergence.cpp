/*
 * Decides from two successive solver states whether to stop, judging the objective value, the
 * gradient, the step or the recent improvement. Tests that pair the value with a vector check the
 * value first, so the vector work is skipped until it settles. The averaging test instead keeps
 * its own value history, so it must be called once per iteration.
 */
#include "Utilities/Optimization/Convergence.h"

#include <algorithm>
#include <cmath>

namespace ZFN_KIB {

namespace {
bool valueSettled(double f, double fPrev, double tol) { return std::fabs(f - fPrev) <= tol * (std::fabs(f) + 1e-8); }
}  // namespace

bool ConvStrict::testConvergence(const State& previous, const State& current) const {
  if (!valueSettled(current.value, previous.value, m_tolF)) return false;
  const OptimVector& g = (m_grad != nullptr && !m_grad->empty()) ? *m_grad : current.gradient;
  // Compares squares, which avoids two square roots; the floor of 1 keeps the bound from vanishing
  // near the origin.
  return dot(g, g) <= m_tolG * m_tolG * std::max(1.0, dot(current.point, current.point));
}

bool ConvLR::testConvergence(const State& previous, const State& current) const {
  if (!valueSettled(current.value, previous.value, m_tolF)) return false;
  const std::size_t n = current.point.size();
  // Without two points of equal, nonzero size there is no step to measure, so the settled value
  // alone decides.
  if (n == 0 || previous.point.size() != n) return true;
  double s = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double d = current.point[i] - previous.point[i];
    s += d * d;
  }
  return s / static_cast<double>(n) <= m_tolS * m_tolS;
}

bool ConvPar::testConvergence(const State& previous, const State& current) const {
  const OptimVector& x1 = current.point;
  const OptimVector& x0 = previous.point;
  const std::size_t n = std::min<std::size_t>(current.dimension, x1.size());
  for (std::size_t i = 0; i < n; ++i) {
    const double x0i = i < x0.size() ? x0[i] : 0.0;
    // Written as a negated <= so that a NaN coordinate counts as unsettled.
    if (!(std::fabs(x1[i] - x0i) <= (std::fabs(x1[i]) + 1e-8) * m_tol)) return false;
  }
  return true;
}

bool ConvAbsDiff::testConvergence(const State& previous, const State& current) const {
  return m_tol >= std::fabs(current.value - previous.value);
}

bool ConvAveImprove::testConvergence(const State&, const State& current) const {
  m_values.push_back(current.value);
  if (m_values.size() > m_window + 1) m_values.pop_front();
  if (m_values.size() < 6) return false;
  // f0: the value 9 places before the newest, or the oldest kept one.
  const std::size_t count = m_values.size();
  const std::size_t n = std::min<std::size_t>(count, 10);
  const double f0 = count >= 10 ? m_values[count - 10] : m_values.front();
  const double f = m_values.back();
  // Falling from 110 to 100 over ten kept values gives 10 / 10 / 100 = 0.01. A zero f yields NaN
  // or infinity, and neither passes below.
  const double q = (f0 - f) / static_cast<double>(n) / f;
  return !std::isnan(q) && std::fabs(q) < m_tol;
}

}  // namespace ZFN_KIB
