#include "Utilities/StatisticKernels/PValueCalc.h"

#include <cmath>
#include <limits>
#include <string>

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <boost/math/special_functions/erf.hpp>

#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace STAT {

void raiseBoostFailure(const std::exception& e) {
  const std::string msg = std::string("call boost math function failed: ") + e.what();
  KIB_TRACE(TRACE_KIB_BOOST, 1) << "Boost: " << msg;
  KIB_RAISE(ERR_KIB_BOOST, "MSG", msg);
}

double pvalueNormalDist(double x) {
  if (std::fabs(x) > std::numeric_limits<double>::max()) return x < 0 ? 1.0 : 0.0;
  return boostCall(
      [&] { return static_cast<double>(0.5L * boost::math::erfc(static_cast<long double>(x) / std::sqrt(2.0L))); });
}

double pvalueTdist(double t, std::uint32_t df) {
  if (df == 0) KIB_RAISE(ERR_KIB_STATISTIC_LOGIC_ERROR, "FUNCTION", "pvalueTdist");
  return boostCall([&] { return boost::math::cdf(boost::math::students_t_distribution<double>(df), -t); });
}

double pvalueTdistReal(double t, double df) {
  return boostCall([&] { return boost::math::cdf(boost::math::students_t_distribution<double>(df), -t); });
}

double pvalueFdist(double f, std::uint32_t d1, std::uint32_t d2) {
  if (f < 0 || d1 == 0 || d2 == 0) KIB_RAISE(ERR_KIB_STATISTIC_LOGIC_ERROR, "FUNCTION", "pvalueFdist");
  return boostCall(
      [&] { return boost::math::cdf(boost::math::complement(boost::math::fisher_f_distribution<double>(d1, d2), f)); });
}

double pvalueChisqDist(double x, std::uint32_t df) {
  if (x < 0 || df == 0) KIB_RAISE(ERR_KIB_STATISTIC_LOGIC_ERROR, "FUNCTION", "pvalueChisqDist");
  return boostCall(
      [&] { return boost::math::cdf(boost::math::complement(boost::math::chi_squared_distribution<double>(df), x)); });
}

long double pvalueChisqDist(long double x, std::uint32_t df) {
  if (x < 0 || df == 0) KIB_RAISE(ERR_KIB_STATISTIC_LOGIC_ERROR, "FUNCTION", "pvalueChisqDist");
  return pvalueChisqDist(static_cast<double>(x), df);
}

double tQuantile(double df, double p) {
  return boostCall([&] { return boost::math::quantile(boost::math::students_t_distribution<double>(df), p); });
}

double chisqQuantile(double p, double df) {
  return boostCall([&] { return boost::math::quantile(boost::math::chi_squared_distribution<double>(df), p); });
}

double normalQuantile(double p) {
  return boostCall([&] { return boost::math::quantile(boost::math::normal_distribution<double>(), p); });
}

double normalCdf(double x) {
  if (std::fabs(x) > std::numeric_limits<double>::max()) return x < 0 ? 0.0 : 1.0;
  return boostCall([&] { return boost::math::cdf(boost::math::normal_distribution<double>(), x); });
}

double foldPValue(double pu, int testType) {
  if (testType == 1) return 1.0 - pu;
  if (testType == 2) return pu;
  const double p = 2.0 * pu;
  return p > 1.0 ? 2.0 - p : p;
}

double erf(double x) {
  if (x < 0) return -erf(-x);
  const long double t = 1.0L / (1.0L + 0.3275911L * x);
  const long double poly =
      t * (0.254829592L + t * (-0.284496736L + t * (1.421413741L + t * (-1.453152027L + t * 1.061405429L))));
  return static_cast<double>(1.0L - poly * std::exp(-x * x));
}

double lngamma(double x) {
  constexpr double eps = 2.220446049250313e-16;
  if (std::fabs(x - 1) < eps || std::fabs(x - 2) < eps) return 0.0;
  if (x <= 0 && std::floor(x) == x) KIB_RAISE(ERR_KIB_STATISTIC_LOGIC_ERROR, "FUNCTION", "lngamma");
  double result;
  if (x < 0.5) {
    const double pi = 3.14159265358979323846;
    result = std::log(pi / std::sin(pi * x)) - lngamma(1 - x);
  } else {
    static const double c[9] = {0.9999999999998099,   676.5203681218851,     -1259.1392167224028,
                                771.3234287776531,    -176.6150291621406,    12.507343278686905,
                                -0.13857109526572012, 9.984369578019572e-06, 1.5056327351493116e-07};
    const double z = x - 1;
    double a = c[0];
    for (int i = 1; i < 9; ++i) a += c[i] / (z + i);
    const double u = z + 7 + 0.5;
    result = (z + 0.5) * std::log(u) + 0.9189385332046727 - u + std::log(a);
  }
  if (!std::isfinite(result)) KIB_RAISE(ERR_KIB_STATISTIC_SUM_OVERFLOW, "FUNCTION", "lngamma");
  return result;
}

}  // namespace STAT
}  // namespace ZFN_KIB
