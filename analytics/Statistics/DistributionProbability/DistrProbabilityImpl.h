// The library's own formulas of the cumulative probabilities (DISTRPROB with
// _LIB_TYPE 0 or 1): the regularised lower incomplete gamma function by its
// series or continued fraction, the normal law by the rational
// approximation of erf (absolute error about 1.5e-7), and the closed forms
// of the uniform and Weibull laws.
#pragma once

namespace ZFN_KIB {
namespace DistrProbabilityImpl {

// P(a, z) for a > 0, z >= 0 (at most 512 terms or fraction steps; a slow
// convergence is traced as a warning). a <= 0 or z < 0 raise
// ERR_KIB_STATISTIC_LOGIC_ERROR, a result that is not finite
// ERR_KIB_STATISTIC_SUM_OVERFLOW (FUNCTION "incGamma_P").
double incGamma_P(double a, double z);

// Lower-tail probabilities P(X <= x).
double gammaLower(double x, double shape, double scale);
double normalLower(double x, double mean, double variance);
double uniformLower(double x, double min, double max);
double weibullLower(double x, double shape, double scale);

}  // namespace DistrProbabilityImpl
}  // namespace ZFN_KIB
