/*
 * Evaluates lower-tail probabilities one value at a time, without shared state. The gamma law is
 * scaled to the regularised incomplete gamma function, which carries the iterative work, while the
 * other laws are direct expressions. Apart from incGamma_P, the functions do not check their
 * parameters, so callers must pass a positive scale or variance.
 */
#include "Statistics/DistributionProbability/DistrProbabilityImpl.h"

#include <cmath>

#include "Utilities/StatisticKernels/PValueCalc.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace DistrProbabilityImpl {

double incGamma_P(double a, double z) {
  constexpr double tiny = 4.450147717014403e-308;  // 2^-1021
  constexpr double big = 2.247116418577895e307;    // 2^1021
  constexpr double eps = 2.220446049250313e-16;    // 2^-52
  constexpr int steps = 512;
  if (!(a > 0) || z < 0) KIB_RAISE(ERR_KIB_STATISTIC_LOGIC_ERROR, "FUNCTION", "incGamma_P");
  if (z == 0) return 0.0;
  double result;
  // Below a + 1 the series converges quickly; from there on the fraction does, and its leading
  // term b is about 2 or more.
  if (z < a + 1) {
    // series: sum over n of z^n / ((a + 1) ... (a + n)), in logarithms
    const double lz = std::log(z);
    double L = std::log(a + 1), M = lz;
    // The sum starts with the terms for n = 0 and n = 1. For a = z = 1 it grows as 1 + 1/2 + 1/6 +
    // ... towards 1.718, and the factor exp(-1) makes the result 0.632.
    double sum = 1.0 + std::exp(M - L);
    bool converged = false;
    for (int n = 2; n <= steps; ++n) {
      L += std::log(a + n);
      M += lz;
      const double term = std::exp(M - L);
      sum += term;
      if (term < eps * sum) {
        converged = true;
        break;
      }
    }
    // Running out of steps is not an error: the last partial sum is still used.
    if (!converged) {
      KIB_TRACE(TRACE_KIB_STATISTICS, 3) << "warning!!! not coverge in incGamma_P!!!!!!!!!";
    }
    result = sum * std::exp(a * lz - z - std::log(a) - STAT::lngamma(a));
  } else {
    // continued fraction of the upper tail (modified Lentz)
    const double b = z - a + 1;
    double f = std::fabs(b) < tiny ? tiny : b;
    double g = f, h = 0.0;
    bool converged = false;
    for (int i = 1; i <= steps; ++i) {
      // For a = 1, z = 2 the start is f = 2 and the first ai is 0, so delta is 1 and the result is
      // 1 - 2 * exp(-2) / 2 = 0.865.
      const double ai = i * (a - i), bi = z - a + 2.0 * i + 1.0;
      h = h * ai + bi;
      g = ai / g + bi;
      if (std::fabs(h) < tiny) {
        if (std::fabs(g) < tiny) {
          converged = true;
          break;
        }
        h = big;
      } else {
        h = 1.0 / h;
        if (std::fabs(g) < tiny) g = tiny;
      }
      const double delta = g * h;
      f *= delta;
      if (std::fabs(1.0 - delta) < eps) {
        converged = true;
        break;
      }
    }
    if (!converged) {
      KIB_TRACE(TRACE_KIB_STATISTICS, 3) << "warning!!! not coverge in incGamma_P!!!!!!!!!";
    }
    result = 1.0 - std::exp(a * std::log(z) - z - STAT::lngamma(a)) / f;
  }
  if (!std::isfinite(result)) KIB_RAISE(ERR_KIB_STATISTIC_SUM_OVERFLOW, "FUNCTION", "incGamma_P");
  return result;
}

// Returning early for x <= 0 keeps a negative z from raising in incGamma_P.
double gammaLower(double x, double shape, double scale) { return x <= 0 ? 0.0 : incGamma_P(shape, x / scale); }

double normalLower(double x, double mean, double variance) {
  return (STAT::erf((x - mean) / std::sqrt(2.0 * variance)) + 1.0) * 0.5;
}

double uniformLower(double x, double min, double max) {
  if (x >= max) return 1.0;
  if (x >= min) return (x - min) / (max - min);
  return 0.0;
}

double weibullLower(double x, double shape, double scale) {
  if (x <= 0) return 0.0;
  const double t = std::pow(x / scale, shape);
  // For tiny t, 1 - exp(-t) would cancel most digits, so two Taylor terms are used: t = 1e-6 gives
  // 9.999995e-7.
  return std::fabs(t) < 1e-5 ? t - t * t / 2.0 : 1.0 - std::exp(-t);
}

}  // namespace DistrProbabilityImpl
}  // namespace ZFN_KIB
