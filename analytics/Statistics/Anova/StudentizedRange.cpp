/*
 * Evaluates the studentized range distribution by summing over a fixed grid and inverts it by a
 * search. The quantile function starts from the closed-form guess, calls the distribution function
 * at each step and moves along secants until the probability is close enough. For probabilities
 * near one it works on the upper tail instead, which keeps its precision there.
 */
#include "Statistics/Anova/StudentizedRange.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <boost/math/policies/error_handling.hpp>

#include "Utilities/StatisticKernels/PValueCalc.h"

namespace ZFN_KIB {

double studentized_range_cdf(double q, int df, int k, bool upper) {
  if (q <= 0) return 0.0;
  // A range that is not a number fails in the normal probabilities it is
  // integrated over, as the statistics library refuses such an argument.
  if (std::isnan(q))
    STAT::boostCall([&] {
      return boost::math::policies::raise_domain_error<double>("boost::math::erfc<%1%>(%1%)",
                                                               "Expected a finite argument but got %1%", q,
                                                               boost::math::policies::policy<>());
    });
  const double kd = k;
  // The 31 points are centred on half the log of k, with a step that narrows as k grows. For k = 3
  // the step is 0.361 and t runs from about -4.87 to 5.97.
  const double g = 0.45 / std::pow(kd, 0.2);
  const double lnk = 0.5 * std::log(kd);
  double t[31], a[31];
  for (int i = -15; i <= 15; ++i) {
    t[i + 15] = i * g + lnk;
    // This is the limit of the term b for a very large q. Summing a - b therefore gives the upper
    // tail directly, without subtracting from a total near one.
    a[i + 15] = std::pow(1 - (1 - STAT::pvalueNormalDist(-t[i + 15])), k - 1);
  }
  auto B = [&](double x, int i) {
    return (1 - STAT::pvalueNormalDist(x - t[i])) - (1 - STAT::pvalueNormalDist(-t[i]));
  };
  double sum = 0;
  // Above 120 degrees of freedom the standard error is treated as exact, so the inner sum over its
  // scale s is dropped.
  if (df > 120) {
    for (int i = 0; i < 31; ++i) {
      const double w = std::exp(std::log(kd * g / 2.5066282746310002) - t[i] * t[i] / 2);
      const double b = std::pow(B(q, i), k - 1);
      sum += upper ? w * (a[i] - b) : w * b;
    }
    return sum;
  }
  const double dd = df;
  // The spread of s shrinks with df, and the step follows it: df = 100 gives h = 0.045 and s
  // between about 0.51 and 1.96.
  const double h = 0.45 / std::sqrt(dd);
  // Kept as a logarithm so that its large terms cancel with those of the grid point inside a
  // single exponent.
  const double G =
      std::log(kd * 0.7978845608028654 * g * h) - dd / 2 + (dd / 2) * std::log(dd / 2) - STAT::lngamma(dd / 2);
  for (int i = 0; i < 31; ++i) {
    for (int j = -15; j <= 15; ++j) {
      const double u = j * h;
      const double s = std::exp(u);
      const double w = std::exp(G - t[i] * t[i] / 2 + dd * ((1 - s * s) / 2 + u));
      const double b = std::pow(B(s * q, i), k - 1);
      sum += upper ? w * (a[i] - b) : w * b;
    }
  }
  return sum;
}

// With upper set, p is a tail probability: 0.05 with upper and 0.95 without lead to the same z of
// 1.96. For k = 2 the log term is zero and the guess is 1.4142 * z.
double studentized_range_quantile_initial(double p, int df, int k, bool upper) {
  double z = STAT::normalQuantile(upper ? 0.5 + 0.5 * (1 - p) : 0.5 + 0.5 * p);
  double b;
  if (df <= 119) {
    z = z + (z * z * z + z) * 0.25 / df;
    b = (0.8843 - 0.2368 * z) + (1.208 * z - 1.214) / df;
  } else {
    b = 0.8843 - 0.2368 * z;
  }
  return (b * std::log(k - 1.0) + 1.4142) * z;
}

double studentized_range_quantile(double p, int df, int k) {
  // No finite quantile exists for p = 1, and a NaN p would slip through the comparisons below.
  if (df < 1 || k < 2 || p >= 1 || std::isnan(p)) return std::numeric_limits<double>::quiet_NaN();
  if (p <= 0) return 0.0;
  double x0 = studentized_range_quantile_initial(p, df, k, false);
  const bool up = p >= 0.99;
  const double tau = up ? 1 - p : p;
  auto F = [&](double x) { return x <= 0 ? 0.0 : studentized_range_cdf(x, df, k, up); };
  double f0 = F(x0);
  double d0 = f0 - tau;
  // The tolerance is relative to the target: p = 0.995 is solved as a tail of 0.005 to within
  // 5e-8.
  const double eps = 1e-5 * tau;
  if (std::fabs(d0) <= eps) return x0;
  double p1;
  // The second point aims past the target on the other side. For a target of 0.95, a first value
  // of 0.96 gives p1 = 0.9425 and 0.94 gives 0.95625; the scaling in the second case keeps p1
  // below one.
  if (f0 > tau)
    p1 = std::max(tau + 0.75 * (tau - f0), 0.75 * tau);
  else
    p1 = tau + 0.75 * (tau - f0) * (1 - tau) / (1 - f0);
  double x1 = studentized_range_quantile_initial(p1, df, k, up);
  double xNew = x1;
  for (int it = 0; it < 19; ++it) {
    const double f1 = F(x1);
    const double d1 = f1 - tau;
    // When both errors are almost equal the secant would divide by nearly zero, so the midpoint is
    // taken.
    if (std::fabs(d1 - d0) > 1e-6 * tau)
      xNew = (d1 * x0 - d0 * x1) / (d1 - d0);
    else
      xNew = (x0 + x1) / 2;
    // The point with the smaller error is kept as x0 for the next secant. d0 is refreshed only
    // after the convergence test, which needs the errors of both points.
    if (std::fabs(d0) > std::fabs(d1)) {
      x0 = x1;
      f0 = f1;
    }
    const double r = std::min(std::fabs(d0), std::fabs(d1));
    if (r < eps) return xNew;
    x1 = xNew;
    d0 = f0 - tau;
  }
  return xNew;
}

}  // namespace ZFN_KIB
