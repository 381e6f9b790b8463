// The two objectives of ARMA estimation over the parameter vector
// x = [beta_(1-iota) .. beta_(k-1), AR, MA, SAR, SMA] (iota = 1 when the mean
// is estimated): the conditional sum of squares, 0.5 ln(S/u), and the
// concentrated exact Gaussian likelihood, 0.5 (ln(S/u) + sum ln F_t / u),
// through the Kalman filter. With the transform the coefficient blocks are
// unconstrained values mapped into the stationary and invertible region.
// Gradients by finite differences (host jobs when threads > 1): the
// evaluations of a gradient write nothing shared. Each gradient job has its
// own evaluation memory (the coefficients and lag polynomials, the adjusted
// series, residuals and the dense filter's), made once with the objective
// in its allocator and reused by
// every evaluation; evaluations outside the gradient use the first job's.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <qtk/containers.h>

#include "TimeSeries/ARIMA/KalmanFilter.h"
#include "Utilities/Optimization/State.h"

namespace qtk {
class allocator;
}

namespace ZFN_KIB::kib_arima {

enum class ObjectiveKind { CSS, ML };

struct ARMASetup {
  std::uint32_t p = 0, q = 0, P = 0, Q = 0, s = 1;
  bool includeMean = false;
  bool transform = true;
  bool sparse = false;  // the likelihood through KFSparse instead of the dense filter
  int finiteDifference = 1;
  double displacement = 1e-8;
  std::uint32_t threads = 1;
  std::span<const double> y;  // the working series (n values)
  std::span<const double> X;  // n x k, column 0 the intercept
  std::size_t k = 1;
};

struct ARMACoefficients {
  std::vector<double> beta, ar, ma, sar, sma;
};

class ARIMAObjective {
public:
  // Asks the allocator for the evaluation memory of every gradient job
  // (ERR_KIB_MEMORY_ERROR when it does not fit) and makes it.
  ARIMAObjective(ObjectiveKind kind, const ARMASetup& setup, qtk::allocator& allocator);

  int updateObjective(State& st);
  // The same inside gradient job `job` (its own memory).
  int updateObjective(State& st, std::size_t job);
  int updateGradient(State& st);

  // Unpacks x (transform applied when set).
  ARMACoefficients unpack(std::span<const double> x) const;
  // Value at x; sigma2, negLogLik and residuals of that point when asked.
  double evaluate(std::span<const double> x, double* sigma2, double* negLogLik, qtk::vector<double>* residuals) const;

  // The number of gradient jobs (each with its evaluation memory).
  std::size_t jobs() const { return m_memory.size(); }

private:
  // One job's evaluation memory.
  struct Evaluation {
    explicit Evaluation(qtk::allocator& allocator);
    qtk::vector<double> beta, ar, ma, sar, sma, work;  // the coefficients at x, the transform's work
    qtk::vector<double> plain, seas, a, b;             // the lag polynomials' factors, AR and MA products
    qtk::vector<double> w, e;                          // the series less the regression, the CSS residuals
    qtk::vector<double> phi, theta;                    // the filter's coefficients
    KalmanWork filter;
  };
  double evaluate(std::span<const double> x, double* sigma2, double* negLogLik, qtk::vector<double>* residuals,
                  Evaluation& memory) const;

  ObjectiveKind m_kind;
  const ARMASetup& m_setup;
  qtk::allocator& m_allocator;
  mutable std::vector<Evaluation, qtk::stl_allocator<Evaluation>> m_memory;
};

}  // namespace ZFN_KIB::kib_arima
