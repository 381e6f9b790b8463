// Convergence tests of the optimizer's solve loop.
#pragma once

#include <cstddef>
#include <deque>
#include <vector>

#include "Utilities/Optimization/State.h"

namespace ZFN_KIB {

class ConvergenceBase {
public:
  virtual ~ConvergenceBase() = default;
  // A vector the gradient test reads instead of the current gradient (the
  // orthant-wise pseudo-gradient); the base ignores it.
  virtual void initGrad(const OptimVector*) {}
  virtual bool testConvergence(const State& previous, const State& current) const = 0;
};

// |f - f_prev| <= tolF (|f| + 1e-8) and |g|^2 <= tolG^2 max(1, |x|^2).
class ConvStrict : public ConvergenceBase {
public:
  ConvStrict(double tolF, double tolG) : m_tolF(tolF), m_tolG(tolG) {}
  void initGrad(const OptimVector* g) override { m_grad = g; }
  bool testConvergence(const State& previous, const State& current) const override;

private:
  double m_tolF;
  double m_tolG;
  const OptimVector* m_grad = nullptr;
};

// |f - f_prev| <= tolF (|f| + 1e-8) and mean squared step <= tolS^2.
class ConvLR : public ConvergenceBase {
public:
  ConvLR(double tolF, double tolS) : m_tolF(tolF), m_tolS(tolS) {}
  bool testConvergence(const State& previous, const State& current) const override;

private:
  double m_tolF;
  double m_tolS;
};

// Every coordinate settled: |x_i - x_prev_i| <= tol (|x_i| + 1e-8); an
// empty point counts as settled.
class ConvPar : public ConvergenceBase {
public:
  explicit ConvPar(double tol) : m_tol(tol) {}
  bool testConvergence(const State& previous, const State& current) const override;

private:
  double m_tol;
};

// |f - f_prev| <= tol.
class ConvAbsDiff : public ConvergenceBase {
public:
  explicit ConvAbsDiff(double tol) : m_tol(tol) {}
  bool testConvergence(const State& previous, const State& current) const override;

private:
  double m_tol;
};

// Average relative improvement of the objective below the tolerance: with
// at least six values kept (at most window + 1), |(f0 - f) / n / f| < tol,
// where f is the newest value, f0 the value 9 places before it (the oldest
// one while fewer than ten are kept) and n = min(values kept, 10).
class ConvAveImprove : public ConvergenceBase {
public:
  ConvAveImprove(double tol, std::size_t window = 10) : m_tol(tol), m_window(window) {}
  bool testConvergence(const State& previous, const State& current) const override;

private:
  double m_tol;
  std::size_t m_window;
  mutable std::deque<double> m_values;
};

}  // namespace ZFN_KIB
