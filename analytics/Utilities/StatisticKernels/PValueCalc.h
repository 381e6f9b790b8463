// Upper-tail p-values of the normal, t, F and chi-squared distributions on
// Boost.Math, and two closed-form special functions. Argument errors raise
// ERR_KIB_STATISTIC_LOGIC_ERROR naming the function; a failure inside Boost
// is traced on TRACE_KIB_BOOST and raised as ERR_KIB_BOOST.
#pragma once

#include <cstdint>
#include <exception>

namespace ZFN_KIB {
namespace STAT {

// Inside a catch block of a Boost call: traces "Boost: call boost math
// function failed: <what>" and raises ERR_KIB_BOOST with that MSG.
[[noreturn]] void raiseBoostFailure(const std::exception& e);

// Runs f(); any standard exception (as Boost throws) becomes ERR_KIB_BOOST.
template <class F>
auto boostCall(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const std::exception& e) {
    raiseBoostFailure(e);
  }
}

double pvalueNormalDist(double x);                                 // P(Z > x)
double pvalueTdist(double t, std::uint32_t df);                    // P(T > t)
double pvalueTdistReal(double t, double df);                       // P(T > t), real df (Welch)
double pvalueFdist(double f, std::uint32_t d1, std::uint32_t d2);  // P(X > F)
double pvalueChisqDist(double x, std::uint32_t df);                // P(X > x)
long double pvalueChisqDist(long double x, std::uint32_t df);
double tQuantile(double df, double p);      // Student t quantile
double chisqQuantile(double p, double df);  // chi-squared quantile (lower tail p)
double normalQuantile(double p);
double normalCdf(double x);

// Folds an upper tail pu by TEST_TYPE: 0 two-sided, 1 lower, 2 upper.
double foldPValue(double pu, int testType);

double erf(double x);      // Abramowitz-Stegun 7.1.26
double lngamma(double x);  // Lanczos, g = 7

}  // namespace STAT
}  // namespace ZFN_KIB
